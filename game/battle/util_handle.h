// Handles of characters and bullets, and character keys.
//
// A handle is {pointer to the holder cell of an object, the serial the object
// carried when the handle was taken}. It is resolved on every use and misses
// once the object is gone (its cell cleared) or the cell holds another object
// (different serial). Across peers characters are named by a 32-bit key:
// byte 0 owner peer, byte 1 flags (only bit 6 is identity), bytes 2-3 chara id.
#pragma once

#include <cstdint>
#include <functional>

#include "game/battle/chr_key.h"
#include "game/character/chr_static.h"

class CChrBase;
class CBltBase;
struct CChrSerial;
struct CBltSerial;

// A serial of objects of one family; -1 is none.
template <class Tag>
struct TUtilSerial {
  int32_t value = -1;
  friend bool operator==(TUtilSerial a, TUtilSerial b) { return a.value == b.value; }
};

template <class T, class Tag>
struct TUtilHandle {
  using Serial = TUtilSerial<Tag>;
  using SerialCheck = std::function<bool(const T*, Serial)>;

  T** slot = nullptr;
  Serial serial;

  bool isEmpty() const { return slot == nullptr || serial.value == -1; }
  void clear() {
    slot = nullptr;
    serial.value = -1;
  }
  // True when the cell holds an object and check accepts (object, serial).
  bool checkSerial(const SerialCheck& check) const {
    const T* object = *slot;
    return object != nullptr && check(object, serial);
  }
  // The object, or null. Objects other than characters carry their serial:
  // T::getSerial() is compared with the handle's.
  T* get() const {
    if (isEmpty())
      return nullptr;
    // Cells may change by compare-and-swap on other threads (bullet nodes):
    // an atomic read, a plain load on the machine.
    T* object = __atomic_load_n(slot, __ATOMIC_ACQUIRE);
    return object != nullptr && object->getSerial() == serial.value ? object : nullptr;
  }
};

struct ChrHandleWithKey;
struct ChrRef;

// Character handles resolve through CChrStatic's serial check.
template <>
struct TUtilHandle<CChrBase, CChrSerial> {
  using Serial = TUtilSerial<CChrSerial>;
  using SerialCheck = std::function<bool(const CChrBase*, Serial)>;

  CChrBase** slot = nullptr;
  Serial serial;

  bool isEmpty() const { return slot == nullptr || serial.value == -1; }
  void clear() {
    slot = nullptr;
    serial.value = -1;
  }
  bool checkSerial(const SerialCheck& check) const;
  // The character, or null. Inline: the hottest lookup of the game.
  CChrBase* get() const {
    if (slot == nullptr)
      return nullptr;
    CChrBase* object = *slot;
    const CChrStatic* table = CChrStatic::instance();
    // The table's check also refuses serial -1; an empty cell answers null.
    if (table != nullptr)
      return table->holdsSerial(object, serial.value) ? object : nullptr;
    return serial.value != -1 ? object : nullptr;
  }
  // pred(object, serial); false for an empty handle or an empty cell.
  bool test(const SerialCheck& pred) const;
  // test with the CChrStatic serial check.
  bool isAlive() const;
  ChrHandleWithKey copyWithKey() const;
};

using ChrHandle = TUtilHandle<CChrBase, CChrSerial>;
using BltHandle = TUtilHandle<CBltBase, CBltSerial>;

// A handle and the key of its character (0 when it did not resolve).
struct ChrHandleWithKey {
  ChrHandle handle;
  CChrKey key;
};

// A resolved character: the handle part stays empty, only the pointer is carried.
struct ChrRef {
  ChrHandle handle;
  CChrBase* resolved = nullptr;
};

// The CChrStatic serial check: accepts every object while no CChrStatic exists.
inline bool chrStaticSerialCheck(const CChrBase* chr, TUtilSerial<CChrSerial> serial) {
  const CChrStatic* table = CChrStatic::instance();
  return table == nullptr || table->checkSerial(chr, serial.value);
}

ChrRef resolveChrRef(const ChrHandle& handle);
// A value of 0x10000 or more is a packed key and copied; a bare chara id gets
// the owner CChrStatic reports (0 for id 0 or without CChrStatic), flags 0.
CChrKey makeChrKey(uint32_t value);
bool isChrKeyDifferent(CChrKey a, CChrKey b);
// A value of 0x10000 or more compares the three identity fields; a smaller one
// only the chara id.
bool isChrKeyDifferentFromValue(CChrKey key, uint32_t value);
bool isChrKeyEqualToValue(CChrKey key, uint32_t value);
bool isChrKeyEqual(CChrKey key, uint32_t packed);
