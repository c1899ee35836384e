// The character-status layer over the generic status machine: an enabled
// flag, reservation and forced changes, and the per-frame hooks every
// character status answers. Concrete statuses (game/character/status) derive
// from TChrStatusBase<CChrBase>; the character keeps them in 33 numbered
// holders (TChrObjBase, game/character/chr_obj_base.h).
#pragma once

#include <cstdint>

#include "game/character/status/util_status.h"

template <class Chr>
class TChrStatusBase : public TUtilStatusNext<StatusSet, Chr> {
public:
  static constexpr uint8_t kFlagEnabled = 1u << 0;

  // A reservation: the admission check's refusal is answered and the pending
  // reservation stays; on 0 the pair becomes the reserved pair.
  virtual uint8_t reserveStatus(StatusSet pair, Chr& owner) {
    const uint8_t result = this->checkReserveStatus(pair, owner);
    if (result != kStatusAccepted)
      return result;
    this->reserved = pair;
    return kStatusAccepted;
  }
  // Requests the reserved pair; cleared when accepted, kept pending (and
  // retried at the next call) when refused.
  virtual void applyReserved(Chr& owner) {
    if (this->reserved.state == StatusSet::kNoReservation)
      return;
    if (!isStatusRefused(this->requestStatus(this->reserved, owner)))
      this->reserved.word = StatusSet::kNoReservationWord;
  }

  // Called by setEnabled with the old bit.
  virtual void onEnabledChanged(bool /*oldEnabled*/, Chr& /*owner*/) {}
  // Copies flags, counter, previous, current and reserved pairs.
  virtual void assign(const TChrStatusBase& other) {
    flags = other.flags;
    this->stepCount = other.stepCount;
    this->previous = other.previous;
    this->current = other.current;
    this->reserved = other.reserved;
  }
  // Requests the pair; when refused stores it anyway without checks or
  // handlers (the previous pair is still recorded). The reservation is
  // cleared either way. Answers the request's result.
  virtual uint8_t forceStatus(uint8_t state, uint8_t subState, Chr& owner) {
    const StatusSet pair = StatusSet::make(state, subState);
    const uint8_t result = this->requestStatus(pair, owner);
    if (isStatusRefused(result))
      this->setStatusSet(pair);
    this->reserved.word = StatusSet::kNoReservationWord;
    return result;
  }
  virtual bool isEnabled() const { return (flags & kFlagEnabled) != 0; }
  // Sets or clears the enabled bit, then onEnabledChanged with the old bit.
  virtual void setEnabled(bool enabled, Chr& owner) {
    const bool old = (flags & kFlagEnabled) != 0;
    flags = enabled ? static_cast<uint8_t>(flags | kFlagEnabled) : static_cast<uint8_t>(flags & ~kFlagEnabled);
    onEnabledChanged(old, owner);
  }
  // Per-frame hook (most statuses run the step runner here).
  virtual void update(Chr& /*owner*/) {}
  // What the holder loop calls each frame: the same as update. A status whose
  // update is one run of the step runner with a fixed state count (it set
  // runnerStateCount) is run here directly, so the frame costs one virtual
  // call per status (its step) instead of two.
  void updateFrame(Chr& owner) {
    if (runnerStateCount >= 0)
      this->runFixedStates(owner, static_cast<uint8_t>(runnerStateCount));
    else
      update(owner);
  }
  virtual void resetFromOwner(Chr& /*owner*/) { this->reset(); }
  virtual void clearReserved() { this->reserved.word = StatusSet::kNoReservationWord; }
  // Another character was removed from the manager.
  virtual void onChrRemoved(Chr* /*removed*/, Chr& /*owner*/) {}
  // The owner hands a motion request of a channel to its models. Called only
  // for statuses that set takesMotionRequests (in their constructor) before
  // they are registered.
  virtual void onMotionRequest(int32_t /*motionSet*/, int32_t /*motionId*/, int32_t /*channel*/, uint8_t /*flag*/,
                               int32_t /*serial*/, Chr& /*owner*/) {}
  virtual int32_t queryHookA() { return 0; }
  virtual void onHookB() {}
  virtual int32_t queryHookC() { return 0; }

  // Bit 0 enabled. reset leaves it alone.
  uint8_t flags = kFlagEnabled;
  // The status wants onMotionRequest.
  uint8_t takesMotionRequests = 0;

protected:
  // Not negative: update is exactly one run of the step runner with this many
  // states (set by the constructor of such a class, whose update is final).
  int8_t runnerStateCount = -1;
};

// A sub-status of a character status (movement controls, swimming): the
// same machine without the character layer's per-frame hooks.
template <class Chr>
class TChrSubStatusBase : public TUtilStatusNext<StatusSet, Chr> {
public:
  virtual void hookA() {}
  virtual void hookB() {}
  virtual void hookC() {}
  virtual void hookD() {}
};

// The second interface of the statuses that steer AI movement (command move,
// prowl, team trace, trace move, schedule).
template <class Chr>
class IChrStatusAiMove {
public:
  virtual ~IChrStatusAiMove() = default;
  // The move motion for (state, sub-state); up to three optional outputs.
  // True when a value was produced.
  virtual bool getMoveMotion(Chr& owner, const void* position, uint8_t state, uint8_t subState, int32_t flag,
                             int32_t* outA, int32_t* outB, int32_t* outC) = 0;
  virtual bool getMovePosition(Chr& owner, void* out) = 0;
  bool getMoveMotionA(Chr& owner, const void* position, uint8_t state, uint8_t subState, int32_t flag, int32_t* out) {
    return getMoveMotion(owner, position, state, subState, flag, out, nullptr, nullptr);
  }
  bool getMoveMotionB(Chr& owner, const void* position, uint8_t state, uint8_t subState, int32_t flag, int32_t* out) {
    return getMoveMotion(owner, position, state, subState, flag, nullptr, out, nullptr);
  }
  bool getMoveMotionC(Chr& owner, const void* position, uint8_t state, uint8_t subState, int32_t flag, int32_t* out) {
    return getMoveMotion(owner, position, state, subState, flag, nullptr, nullptr, out);
  }
  // The status's 2-bit flag (0..3).
  virtual uint8_t getAiMoveFlag() const { return 0; }
};
