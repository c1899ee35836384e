// A character's parameter block and its parameter setting record.
//
// CHR_PARAM is the block every character carries and every battle view copies
// at binding: HP, the second current/maximum pair, experience and levels, the
// seven stats and the revision set. The revision set holds 11 layers of 312
// revision entries; an entry is two (value, percent) pairs, and a fresh set
// holds only neutral pairs (0, 0), which leave a value unchanged.
//
// CHR_PARAM_SETTING is the per-character record of the parameter table: the
// battle views read single bytes of it by offset (category, resist and class
// bytes, the attacked-state immunities), so it is kept as bytes with named
// readers rather than a struct of guessed fields.
//
// The block is plain data owned by its character; a copy belongs to the view
// that made it. Nothing here locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "game/battle/battle_util.h"

// Selects the constructors that leave the block unset, for an owner that
// writes every byte of it straight after (a battle view copies a character's
// whole block when it binds; clearing first would write 55 KB for nothing).
struct CChrParamUnset {
  explicit CChrParamUnset() = default;
};

// One revision entry: two (value, percent) pairs.
struct CHR_PARAM_REVISE_ENTRY {
  RevisionPair pair[2];
};
static_assert(sizeof(CHR_PARAM_REVISE_ENTRY) == 16);

// The revision set: 11 layers x 312 entries, all neutral when constructed.
class CChrParamReviseSet {
public:
  static constexpr int32_t kLayerCount = 11;
  static constexpr int32_t kEntryCount = 312;
  // The id that stands for "no revision".
  static constexpr int32_t kNoId = 312;

  CChrParamReviseSet() { clear(); }
  // Entries unset: the owner writes them before any read.
  explicit CChrParamReviseSet(CChrParamUnset) {}

  // Every entry of every layer neutral again.
  void clear() { std::memset(m_entries, 0, sizeof(m_entries)); }
  // Entry id of a layer; null outside 0..10 / 0..311.
  CHR_PARAM_REVISE_ENTRY* entry(int32_t layer, int32_t id);
  const CHR_PARAM_REVISE_ENTRY* entry(int32_t layer, int32_t id) const;
  // The id summed over the 11 layers, each pair's value clamped to +-99999
  // and its percent to +-100. The neutral entry for an id outside 0..311.
  CHR_PARAM_REVISE_ENTRY getTotal(int32_t id) const;
  // The raw sum over the layers (no clamp): the input of calcParamRevision.
  CHR_PARAM_REVISE_ENTRY getSum(int32_t id) const;

private:
  // In an anonymous union so that only the constructors write the entries
  // (the pairs' own member initialisers would zero 55 KB on every construction).
  union {
    CHR_PARAM_REVISE_ENTRY m_entries[kLayerCount][kEntryCount];
  };
};
static_assert(sizeof(CChrParamReviseSet) == 11 * 312 * 16);

inline CHR_PARAM_REVISE_ENTRY CChrParamReviseSet::getSum(int32_t id) const {
  CHR_PARAM_REVISE_ENTRY sum{};
  if (id < 0 || id >= kEntryCount)
    return sum;
  // The four floats of an entry summed lane by lane, layer after layer (one
  // vector add per layer; the order of the additions per float is the same).
  float lanes[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  for (int32_t layer = 0; layer < kLayerCount; ++layer) {
    float e[4];
    std::memcpy(e, &m_entries[layer][id], sizeof e);
    for (int32_t k = 0; k < 4; ++k)
      lanes[k] += e[k];
  }
  std::memcpy(&sum, lanes, sizeof sum);
  return sum;
}

class CChrBase;

// What an experience gain did: whether the level rose, the level and the
// experience after it.
struct ChrExperienceResult {
  bool rose = false;
  uint16_t level = 0;
  uint32_t experience = 0;
};

// The maxima a character's data, level and equipment give (see setupFromChr).
struct ChrParamMaxima {
  int64_t hp = 0;
  int32_t poolA = 0;
  int32_t poolB = 0;
  int32_t poolC = 0;
};
// Answers the maxima of a character; false leaves the block's maxima as
// they are. Installed once at start-up or by a test (null: none).
using ChrParamMaximaSource = bool (*)(const CChrBase& chr, ChrParamMaxima* out);
void setChrParamMaximaSource(ChrParamMaximaSource source);

// The parameter block proper (what a view copies). Point pool A is the
// gauge pair (hp2, paid by gauge costs), pool B the point pair (paid by point
// costs); pool C, the stamina, is kept by the character (poolCCurrent).
struct CHR_PARAM {
  CHR_PARAM() = default;
  // Every field unset: the owner writes the whole block before any read.
  explicit CHR_PARAM(CChrParamUnset unset) : revise(unset) {}

  int64_t hp;          // current HP
  int64_t hpMax;       // maximum HP
  int32_t hp2;         // point pool A current (the gauge pair)
  int32_t hp2Max;      // point pool A maximum
  int32_t experience;
  uint16_t level;
  uint16_t subLevel;
  int32_t subExperience;
  int32_t stats[7];
  CChrParamReviseSet revise;
  uint32_t lastWord;
  int32_t poolB;       // point pool B current
  int32_t poolBMax;    // point pool B maximum
  uint32_t spare;

  // Adds delta to current HP, keeping it within 0 and maximum HP (no
  // overflow: the sum saturates first).
  void applyHpChange(int64_t delta);
  // Current HP back to maximum HP (0 for a negative maximum, reported).
  void restoreHp();
  // Current HP as a percentage of maximum HP, rounded up (0 without a
  // positive maximum), as a signed byte.
  int8_t progressPercentCeil() const;
  // Adds amount to the level's or the second level's experience through the
  // experience rules of the character records (the level table of
  // "exp_param.dat" unless a test installs its own); the block itself is not
  // changed: the caller stores level and experience.
  ChrExperienceResult addExperience(uint32_t amount) const;
  ChrExperienceResult addSecondExperience(uint32_t amount) const;
  // Recomputes the maxima of chr from the installed maxima source (nothing
  // without one) and keeps HP and the pools within them; pool C is chr's.
  void setupFromChr(CChrBase& chr);
};
static_assert(sizeof(CHR_PARAM) == 64 + 11 * 312 * 16 + 16);
static_assert(offsetof(CHR_PARAM, stats) == 36 && offsetof(CHR_PARAM, revise) == 64);

// The parameter block's type: the block plus the stat bonus hook (0 here;
// character classes with stat bonuses answer their own). A view copies only
// `param`, so the copy keeps the view's own behaviour.
class CChrParamBase {
public:
  static constexpr int32_t kStatCount = 7;

  CChrParamBase() { clear(); }
  // The block unset: the owner copies or clears it before any read.
  explicit CChrParamBase(CChrParamUnset unset) : param(unset) {}
  virtual ~CChrParamBase() = default;
  CChrParamBase(const CChrParamBase& other) : param(other.param) {}
  CChrParamBase& operator=(const CChrParamBase& other) {
    param = other.param;
    return *this;
  }

  // Zero block, neutral revisions.
  void clear();
  // Stat 0..6 plus its bonus; 0 outside.
  int32_t getStat(int32_t index) const;
  // The bonus the base class adds to a stat: none.
  virtual int32_t getStatBonus(int32_t index) const;
  // The weak value of a hit: trunc(v + v*T1 (skill action) + v*T2
  // (collaboration) + v*T3 (back hit)) + ceil(cap * Lk / 100 + Hk), with the
  // tuning of the game constants (Hk, Lk: kinds 1-5, else 0).
  int32_t calcWeakFormula(float value, bool skillAction, bool collaboration, bool backHit, int32_t kind,
                          float cap) const;

  CHR_PARAM param;
};

// The parameter setting record of a character: one 760-byte row of the
// parameter tables, sorted by chara id. The battle rules read single bytes by
// offset; the character data reads the named fields below. Little-endian,
// read in place at any alignment.
struct CHR_PARAM_SETTING {
  static constexpr size_t kSize = 760;
  // Eight 36-byte entries from 308 (defaults from initChrParamSetting).
  static constexpr size_t kEntryOffset = 308;
  static constexpr size_t kEntrySize = 36;
  static constexpr int32_t kEntryCount = 8;
  uint8_t bytes[kSize];

  uint8_t byteAt(size_t offset) const { return offset < kSize ? bytes[offset] : 0; }
  int8_t signedByteAt(size_t offset) const { return static_cast<int8_t>(byteAt(offset)); }
  uint16_t u16At(size_t offset) const {
    uint16_t v = 0;
    if (offset + 2 <= kSize)
      std::memcpy(&v, bytes + offset, sizeof v);
    return v;
  }
  int32_t i32At(size_t offset) const {
    int32_t v = 0;
    if (offset + 4 <= kSize)
      std::memcpy(&v, bytes + offset, sizeof v);
    return v;
  }
  // Signed 16-bit category at 12.
  int16_t category() const {
    int16_t v;
    std::memcpy(&v, bytes + 12, sizeof v);
    return v;
  }
  void setCategory(int16_t v) { std::memcpy(bytes + 12, &v, sizeof v); }
  // Item entry 0..10 as (category, number); false (both -1) outside.
  bool itemEntry(int32_t index, int32_t* category, int32_t* number) const {
    *category = -1;
    *number = -1;
    if (index < 0 || index >= 11)
      return false;
    const size_t at = 60 + static_cast<size_t>(index) * 4;
    int16_t n;
    std::memcpy(&n, bytes + at + 2, sizeof n);
    *category = static_cast<int8_t>(bytes[at]);
    *number = n;
    return true;
  }
  // True when the attacked state is one of the five immune states (bytes 252-256).
  bool isImmuneState(int32_t attackedState) const {
    for (size_t o = 252; o <= 256; ++o)
      if (bytes[o] == attackedState)
        return true;
    return false;
  }

  uint16_t charaId() const { return u16At(0); }         // the table key
  uint16_t graphicId() const { return u16At(4); }
  uint16_t profileId() const { return u16At(6); }
  uint8_t chrType() const { return bytes[14]; }          // 1, 3, 6 may fight unarmed
  uint8_t kind() const { return bytes[20]; }             // 1: uses weapon styles
  bool hasRecords() const { return bytes[21] != 0; }     // keeps progress/personal records
  uint16_t initialLevel() const { return u16At(24); }
  uint8_t initialFriendRank() const { return bytes[26]; }
  uint16_t initialTrack2Level() const { return u16At(28); }
  bool setsFlag10() const { return bytes[32] != 0; }
  uint8_t initialSide() const { return bytes[33]; }
  uint16_t initialCounter246() const { return u16At(36); }
  bool neverAvailable() const { return bytes[45] != 0; }
  uint8_t bondCategoryA() const { return bytes[49]; }    // 255 none
  uint8_t bondCategoryB() const { return bytes[50]; }
  int8_t initialByte242() const { return static_cast<int8_t>(bytes[109]); }
  uint8_t initialByte262() const { return bytes[288]; }
  uint16_t progressSlot() const { return u16At(724); }   // valid below 420
  uint8_t revision() const { return bytes[726]; }
  uint16_t personalSlot() const { return u16At(728); }   // valid up to 300
  int32_t initialExValue() const { return i32At(732); }

  // Bytes of movement, turning, gating and set-up.
  uint8_t shapeKind() const { return bytes[20]; }      // 116 multi-body, 253-255 special
  uint8_t runStrideFlag() const { return bytes[21]; }  // 0: battle run strides
  uint8_t rank() const { return bytes[22]; }           // 1 rank-1 enemy, 2-4 high ranks
  uint8_t moveCategory() const { return bytes[141]; }  // 4, 10, 16 steer; 6-11 fly
  uint8_t angleToleranceDegrees() const { return bytes[142]; }
  uint8_t sightKind() const { return bytes[144]; }     // 0 sees all round
  uint8_t sightHalfAngleDegrees() const { return bytes[145]; }
  uint8_t collisionFlag() const { return bytes[150]; }
  // Record flag word (bit n -> state flag, see setParamRecord), the
  // status-display byte, the wide-body byte and the spawn HP (0: none).
  static constexpr size_t kFlagWord = 152, kDisplayByte = 156, kWideBody = 157, kSpawnHp = 168;
  uint32_t flagWord() const { return static_cast<uint32_t>(i32At(kFlagWord)); }
  uint8_t displayByte() const { return bytes[kDisplayByte]; }
  uint8_t wideBody() const { return bytes[kWideBody]; }
  int32_t spawnHp() const { return i32At(kSpawnHp); }
};
static_assert(sizeof(CHR_PARAM_SETTING) == 760);

// Default fill of a zeroed record: the eight entries at 308 and the 32 bytes
// at 596 (the training room builds a test character's record this way).
void initChrParamSetting(CHR_PARAM_SETTING* record);

// Offsets of the setting bytes the battle views read.
namespace ChrSetting {
constexpr size_t kCategory = 12;          // int16
constexpr size_t kSubLevelMode = 20;      // 1: sub-level based attack and defence
constexpr size_t kWeaponClass = 212;      // 212..219: status table class bytes
constexpr size_t kCriticalBase = 220;
constexpr size_t kResist1 = 229, kResist3 = 230, kResist2 = 231;
constexpr size_t kEffectResist0 = 232;    // 233..241 kinds 1..8
constexpr size_t kElementDefence = 245;   // signed, + class 0..2
constexpr size_t kClassResist = 249;      // signed, + class 0..2
constexpr size_t kImmuneStates = 252;     // 252..256
constexpr size_t kFlag730 = 730;
// Looks: name-plate side kind, icon kind, the item entries (4 bytes each:
// i8 category, a pad byte, i16 number; entry 0 the held item, 1 the default
// weapon, 2-10 the weapons of the motion sets) and the target table ids of
// positions 1..3 (signed bytes).
constexpr size_t kSideKind = 23;
constexpr size_t kIconKind = 24;
constexpr size_t kItemEntries = 60;
constexpr int32_t kItemEntryCount = 11;
constexpr size_t kTargetTables = 160;
// The hold gauge: minimum and maximum (16-bit; the maximum and value are drawn
// between them), the refill delay (16-bit, frames) and the refill rate (float).
constexpr size_t kHoldGaugeMin = 736, kHoldGaugeMax = 738, kHoldGaugeDelay = 740, kHoldGaugeRate = 744;
} // namespace ChrSetting
