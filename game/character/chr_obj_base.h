// The status-holder layer of a character, between the job layer of the attack
// object and the character itself: the character key and its priority word,
// the serial, the character's own and target handles, its index in the
// manager's list and 33 numbered status holders (ids 0 to 32).
//
// Threads: a character's statuses are stepped only from its own jobs
// (updateStatuses in the pre-update job, applyReservedStatuses in the late
// phase); other characters reserve changes instead of requesting them.
#pragma once

#include <cassert>
#include <cstdint>

#include "game/battle/atk_obj_base.h"
#include "game/battle/util_handle.h"
#include "game/character/status/chr_status_base.h"

// The one-operation interface of a status holder.
template <class Chr>
class TChrStatusHolder {
public:
  virtual ~TChrStatusHolder() = default;
};

// The sort word of a character key: bits 0-13 kept, bits 15-31 moved down to
// 14-30 and bit 14 (the key flag) moved up to bit 31; all bits set for a key
// without a chara id.
constexpr uint32_t chrKeyPriorityWord(uint32_t key) {
  if ((key >> 16) == 0)
    return 0xFFFFFFFFu;
  return (key & 0x3FFFu) | ((key >> 1) & 0x7FFFC000u) | ((key & 0x4000u) << 17);
}

template <class Chr, class Base>
class TChrObjBase : public TJobObjBase<Base> {
public:
  static constexpr int32_t kStatusCount = 33;
  static constexpr uint8_t holderFlagOwned = 1u << 0;
  static constexpr uint8_t holderFlagEnabledAtStart = 1u << 1;

  using Status = TChrStatusBase<Chr>;

  class CStatusHolder : public TChrStatusHolder<Chr> {
  public:
    CStatusHolder() = default;
    // Deletes the status when the holder owns it.
    ~CStatusHolder() override { release(); }
    CStatusHolder(const CStatusHolder&) = delete;
    CStatusHolder& operator=(const CStatusHolder&) = delete;
    void release() {
      if ((flags & holderFlagOwned) != 0 && status != nullptr)
        delete status;
      status = nullptr;
    }
    Status* status = nullptr;
    uint8_t flags = 0;
  };

  TChrObjBase() = default;
  // Holders in descending id order delete the statuses they own.
  ~TChrObjBase() override {
    for (int32_t i = kStatusCount - 1; i >= 0; --i)
      m_holders[i].release();
  }

  // Stores the key and its priority word.
  virtual void setKeyDefault(uint32_t key) {
    chrKey = key;
    priorityWord = chrKeyPriorityWord(key);
  }
  // Copies the handle the manager registered.
  virtual void setSelfHandle(const ChrHandle& handle) { selfHandle = handle; }
  virtual void onHolderHook() {}
  // Tells every status (ids 0 to 32), then drops a target handle whose slot
  // holds the removed character. Answers the character the target slot held.
  virtual Chr* onChrRemoved(Chr* removed) {
    Chr& owner = static_cast<Chr&>(*this);
    for (int32_t i = 0; i < kStatusCount; ++i)
      if (Status* s = m_holders[i].status)
        s->onChrRemoved(removed, owner);
    Chr* held = targetHandle.slot != nullptr ? *targetHandle.slot : nullptr;
    if (held != nullptr && held == removed)
      targetHandle.clear();
    return held;
  }
  // Puts status under id: an owned previous status is deleted first. Null
  // empties the slot. An id of 33 or more addresses holder 0.
  virtual void registerStatus(Status* status, int32_t id, bool owned, bool enabledAtStart) {
    CStatusHolder& h = holder(id);
    h.release();
    h.status = status;
    const uint64_t bit = uint64_t{1} << (static_cast<uint32_t>(id) < kStatusCount ? id : 0);
    motionHookMask = status != nullptr && status->takesMotionRequests != 0 ? (motionHookMask | bit)
                                                                           : (motionHookMask & ~bit);
    h.flags = static_cast<uint8_t>((owned ? holderFlagOwned : 0u) | (enabledAtStart ? holderFlagEnabledAtStart : 0u));
  }
  // Every registered status's update, ids 0 to 32.
  virtual void updateStatuses() {
    Chr& owner = static_cast<Chr&>(*this);
    for (int32_t i = 0; i < kStatusCount; ++i)
      if (Status* s = m_holders[i].status)
        s->updateFrame(owner);
  }
  // Every registered status's applyReserved, ids 0 to 32.
  virtual void applyReservedStatuses() {
    Chr& owner = static_cast<Chr&>(*this);
    for (int32_t i = 0; i < kStatusCount; ++i)
      if (Status* s = m_holders[i].status)
        s->applyReserved(owner);
  }

  // The status of holder id, or null (ids of 33 or more address holder 0).
  Status* getStatus(int32_t id) const { return holder(id).status; }
  uint8_t getHolderFlags(int32_t id) const { return holder(id).flags; }

  // Phase bodies of the holder layer; the character replaces both and calls
  // the two operations from its pre-update job and its late phase.
  void updateMove() override { updateStatuses(); }
  void updateLate() override { applyReservedStatuses(); }

  // Holders whose statuses take motion requests (bit n: status id n).
  uint64_t motionHookMask = 0;
  uint8_t objectFlag = 0;
  // Owner peer (byte 0), flags (byte 1; bit 6 is key bit 14), chara id (upper 16 bits).
  uint32_t chrKey = 0;
  uint32_t priorityWord = 0xFFFFFFFFu;
  // Drawn at construction; unique among live characters (0 to 0x7FFFFFFF).
  uint32_t chrSerial = 0xFFFFFFFFu;
  ChrHandle selfHandle;
  ChrHandle targetHandle;
  int16_t managerIndex = -1;

private:
  CStatusHolder& holder(int32_t id) {
    assert(id >= 0 && id < kStatusCount && "status id out of range");
    return m_holders[static_cast<uint32_t>(id) < kStatusCount ? id : 0];
  }
  const CStatusHolder& holder(int32_t id) const {
    assert(id >= 0 && id < kStatusCount && "status id out of range");
    return m_holders[static_cast<uint32_t>(id) < kStatusCount ? id : 0];
  }

  CStatusHolder m_holders[kStatusCount];
};
