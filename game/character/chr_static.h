// Character static data: the slot table every character handle resolves
// through and the character data set's views.
#pragma once

#include <cstdint>

#include "game/character/singleton_ptr.h"

class CChrBase;

// One slot: the character, the serial its handles carry, its key and the
// peer that owns it. A freed slot keeps its serial, so old handles miss.
struct CChrStaticSlot {
  CChrBase* chr = nullptr;
  uint32_t serial = 0;
  uint32_t key = 0;
  int32_t ownerPeer = -1;
  // The serial the character drew at construction (all bits set when free).
  uint32_t chrSerial = 0xFFFFFFFFu;
};

// The singleton base: CChrStatic::instance() is null before the table is made
// and after it is destroyed.
class _CChrStaticBase : public TSingletonPtr<_CChrStaticBase> {
public:
  virtual ~_CChrStaticBase() = default;
};

class CChrStatic : public _CChrStaticBase {
public:
  static constexpr int32_t kSlotCount = 512;
  static constexpr int32_t kSlotBits = 9;

  CChrStatic() {
    for (int32_t& serial : m_checkSerial)
      serial = -1;
  }

  static CChrStatic* instance() { return static_cast<CChrStatic*>(TSingletonPtr<_CChrStaticBase>::instance()); }

  // Takes a free slot for chr; its index, or -1 when the table is full or
  // chr is null. The slot's serial goes up by one (never 0).
  int32_t registerChr(CChrBase* chr, uint32_t key, int32_t ownerPeer);
  // Frees the slot when the serial matches.
  void releaseChr(int32_t index, uint32_t serial);
  // The character of a handle {index, serial}; null when freed or reused.
  CChrBase* resolve(int32_t index, uint32_t serial) const;
  const CChrStaticSlot* slot(int32_t index) const;

  // The serial character handles of slot index carry: the slot's serial
  // (low 22 bits) above the index, never negative; -1 for a free slot.
  int32_t handleSerial(int32_t index) const {
    if (index < 0 || index >= kSlotCount || m_slots[index].chr == nullptr)
      return -1;
    return static_cast<int32_t>((m_slots[index].serial & 0x3fffffu) << kSlotBits | static_cast<uint32_t>(index));
  }
  // True when chr still holds the slot and serial that handleSerial gave.
  // Inline: every handle resolution asks it.
  bool checkSerial(const CChrBase* chr, int32_t serial) const { return holdsSerial(chr, serial) & (chr != nullptr); }
  // checkSerial without the null test, for callers that answer chr itself
  // (a null chr answers null either way).
  bool holdsSerial(const CChrBase* chr, int32_t serial) const {
    // Two arrays indexed by the slot bits of the serial (scaled loads, no
    // slot address to build); a negative serial never matches (stored ones
    // are not negative).
    const uint32_t index = static_cast<uint32_t>(serial) & (kSlotCount - 1);
    return (m_checkChr[index] == chr) & (m_checkSerial[index] == serial);
  }
  // The key registered for chr; 0 when chr holds no slot.
  uint32_t getChrKey(const CChrBase* chr) const;
  // The owner peer of the character with this chara id; 0 when none is
  // registered (or its owner is unknown).
  uint8_t getOwnerPeer(uint32_t charaId) const;
  int32_t count() const { return m_count; }
  // True when no registered character drew this serial (frame thread).
  bool isSerialFree(uint32_t serial) const;

private:
  // What a handle check reads of each slot, kept apart from the slots: its
  // character (null when free) and the serial its handles carry.
  const CChrBase* m_checkChr[kSlotCount] = {};
  int32_t m_checkSerial[kSlotCount];
  CChrStaticSlot m_slots[kSlotCount];
  int32_t m_count = 0;
};

// One chara's entry of the character data: the idle-timer bounds (frames; both
// 0: the timer never runs out), the category and the AI-unit category byte.
struct CHR_DATA_ENTRY {
  uint16_t charaId = 0;
  int32_t idleMin = 300;
  int32_t idleMax = 600;
  uint8_t category = 255;
  uint8_t aiCategory = 0;
  // The value a cool-down-finished notice of the chara carries.
  int32_t cooldownNoticeValue = 0;
  // Hit-range tests of the chara may ask for a clear line of sight.
  uint8_t lineOfSight = 1;
  // The sound played when the chara is hit (negative: none).
  int32_t hitSound = -1;
  // Withdrawn through the arrangement slot's alternative withdraw.
  uint8_t alternativeWithdraw = 0;
};
// Binds the chara entries (any order); null unbinds. Set before characters
// are made and not changed while they are.
void bindChrDataEntries(const CHR_DATA_ENTRY* entries, int32_t count);
// The entry of a chara id, or null.
const CHR_DATA_ENTRY* findChrDataEntry(uint16_t charaId);
// The category byte of a chara id; 255 without an entry.
uint8_t getChrCategory(uint16_t charaId);
