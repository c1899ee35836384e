// Timed character parameters: eleven scale factors that slow a character down
// or speed it up (hit stops, slow motion of skills and battle modes, script
// control of the game speed). Each factor applies to the time categories of
// its mask (bits 10 to 19 of a 32-bit category mask); the time-scale service
// multiplies its global factors with calcScaleProduct for the character.
//
// A factor object holds one value (CHR_TIME_PARAM_ONE) or up to eight stacked
// values (CHR_TIME_PARAM_ACCUM). Values are kept within 0..100 by the clamping
// store. The objects live in heap area 5.
//
// Threads: no locks. Values are written from the character's own jobs and the
// game main's jobs; the product is read by the time-scale service during the
// character's phases.
#pragma once

#include <cstdint>

#include "game/battle/battle_clock.h"

// A factor and the categories it applies to.
struct CHR_TIME_PARAM_ENTRY {
  float value = 1.0f;
  uint32_t mask = 0;
};

// Entry 0 of a factor with its in-use byte (an accumulating factor's first
// entry counts only while in use; a single value always counts).
struct CHR_TIME_PARAM_FIRST : CHR_TIME_PARAM_ENTRY {
  uint8_t inUse = 0;
};

class CHR_TIME_PARAM_BASE {
public:
  virtual ~CHR_TIME_PARAM_BASE() = default;
  // The entry at position, or null when the object has none there.
  virtual CHR_TIME_PARAM_ENTRY* getEntry(int32_t position) = 0;
  // Stores value (clamped to 0..100); the position used, or -1.
  virtual int32_t setValue(float value, int32_t position) = 0;
  virtual float getValue(int32_t position) const = 0;
  // Releases the value at position; by default everything is reset.
  virtual void clearValue(int32_t /*position*/) { resetAll(); }
  virtual void resetAll() = 0;

  // Set to 1 for the set's index 4; nothing reads it.
  uint8_t baseByte = 0;

protected:
  CHR_TIME_PARAM_BASE() = default;
  CHR_TIME_PARAM_BASE(const CHR_TIME_PARAM_BASE&) = delete;
  CHR_TIME_PARAM_BASE& operator=(const CHR_TIME_PARAM_BASE&) = delete;
};

// One value, whatever the position. A factor of a set keeps its entry in the
// set (see CChrTimeParamSet::firsts); a factor made alone keeps it in entry.
class CHR_TIME_PARAM_ONE final : public CHR_TIME_PARAM_BASE {
public:
  CHR_TIME_PARAM_ONE() : m_entry(&entry) {}
  // The entry lives at first (which outlives the object).
  explicit CHR_TIME_PARAM_ONE(CHR_TIME_PARAM_ENTRY* first) : m_entry(first) {}
  CHR_TIME_PARAM_ENTRY* getEntry(int32_t) override { return m_entry; }
  // Stores the clamped value; always -1.
  int32_t setValue(float value, int32_t position) override;
  float getValue(int32_t) const override { return m_entry->value; }
  // Value 1.0 and the reset flag 1.
  void resetAll() override;

  CHR_TIME_PARAM_ENTRY entry;
  uint8_t resetFlag = 0; // set by resetAll; nothing reads it

private:
  CHR_TIME_PARAM_ENTRY* m_entry;
};

// Up to eight stacked values; the object's categories are entry 0's mask. A
// factor of a set keeps entry 0 in the set; one made alone in entries[0].
class CHR_TIME_PARAM_ACCUM final : public CHR_TIME_PARAM_BASE {
public:
  static constexpr int32_t kEntryCount = 8;
  using Entry = CHR_TIME_PARAM_FIRST;

  CHR_TIME_PARAM_ACCUM() : m_first(&entries[0]) {}
  // Entry 0 lives at first (which outlives the object).
  explicit CHR_TIME_PARAM_ACCUM(Entry* first) : m_first(first) {}

  // Entry 0..7; null for any other position.
  CHR_TIME_PARAM_ENTRY* getEntry(int32_t position) override;
  // Position -1 takes the first free entry; the position stored at, or -1
  // when none is free or the position is above 7.
  int32_t setValue(float value, int32_t position) override;
  // 0..7: the entry's value when in use, else 1.0; -1: the product of all
  // entries in use; any other position 1.0.
  float getValue(int32_t position) const override;
  // 0..7: value 1.0, entry free; other positions nothing.
  void clearValue(int32_t position) override;
  // Every value 1.0, every entry free (masks kept).
  void resetAll() override;

  Entry entries[kEntryCount];

private:
  Entry& at(int32_t position) { return position == 0 ? *m_first : entries[position]; }
  const Entry& at(int32_t position) const { return position == 0 ? *m_first : entries[position]; }

  Entry* m_first;
};

// The character's set: eleven factors, the decay flag of index 2 and the
// override time scale (-1: none; the time-scale query returns it when it is
// 0 or more).
struct CChrTimeParamSet {
  static constexpr int32_t kCount = 11;
  // Indexes with a rule of their own in calcScaleProduct.
  static constexpr int32_t kDecaying = 2, kOptional3 = 3, kOptional4 = 4, kExcludable7 = 7;
  static constexpr uint32_t kMaskAll = 0xFFC00;      // bits 10-19
  static constexpr uint32_t kMaskIndex3 = 0x1F000;   // bits 12-16
  static constexpr uint32_t kMaskNoBit15 = 0xF7C00;  // bits 10-14 and 16-19
  // The heap area and mode the factor objects come from.
  static constexpr int32_t kHeapArea = 5, kHeapMode = 1;
  // Bit i: index i is an accumulating factor (the others hold one value).
  static constexpr uint32_t kAccumIndexes = 0xF8;  // 3-7

  CChrTimeParamSet() = default;
  ~CChrTimeParamSet();
  CChrTimeParamSet(const CChrTimeParamSet&) = delete;
  CChrTimeParamSet& operator=(const CChrTimeParamSet&) = delete;

  CHR_TIME_PARAM_BASE* params[kCount] = {};
  // Entry 0 of each factor object, in index order: the objects keep it here so
  // that the product reads one small array instead of eleven objects. The
  // entry of a missing object has mask 0 (it meets no category).
  CHR_TIME_PARAM_FIRST firsts[kCount] = {};
  uint8_t decay = 0;
  float overrideTimeScale = -1.0f;
};

// Creates the eleven factor objects (an object whose allocation fails stays
// null and is skipped), stores each one's categories into its entry 0 and
// resets it; clears the decay flag and the override. Objects already there
// are destroyed first.
void buildTimeParams(CChrTimeParamSet& set);
// Every existing object back to 1.0 (reset), the decay flag cleared and no
// override, without re-creating the objects.
void resetTimeParams(CChrTimeParamSet& set);
// Destroys every object and clears its pointer. Repeating it is harmless.
void destroyTimeParams(CChrTimeParamSet& set);

// The product of the factors for a category mask: index 4 and 3 only when
// asked for, index 7 unless excluded, index 2 only while the decay flag is
// set; every other object whose entry-0 mask meets mask counts with its value
// at position 0 (an accumulating object's first entry alone).
float calcScaleProduct(const CChrTimeParamSet& set, uint32_t mask, bool include4, bool include3, bool exclude7);
// The same product read from the set's entry-0 array (no virtual calls); the
// character's time scales use it, inline.
inline float calcScaleProductFast(const CChrTimeParamSet& set, uint32_t mask, bool include4, bool include3,
                                  bool exclude7) {
  // The indexes the flags leave out, as one skip mask.
  const uint32_t skip = (include4 ? 0u : 1u << CChrTimeParamSet::kOptional4) |
                        (include3 ? 0u : 1u << CChrTimeParamSet::kOptional3) |
                        (exclude7 ? 1u << CChrTimeParamSet::kExcludable7 : 0u) |
                        (set.decay == 0 ? 1u << CChrTimeParamSet::kDecaying : 0u);
  // A factor left out multiplies by 1.0, which changes no bit of the product:
  // every index takes part in index order, as in the plain form. A single
  // value's in-use byte is always 1 (a missing object's mask is 0), so only
  // the accumulating factors' is read.
  float product = 1.0f;
  for (int32_t i = 0; i < CChrTimeParamSet::kCount; ++i) {
    const CHR_TIME_PARAM_FIRST& first = set.firsts[i];
    const bool counts = ((skip >> i) & 1u) == 0 && (first.mask & mask) != 0 &&
                        (((CChrTimeParamSet::kAccumIndexes >> i) & 1u) == 0 || first.inUse != 0);
    product *= counts ? first.value : 1.0f;
  }
  return product;
}

// One frame of index 2's decay while the decay flag is set: the value falls
// by 0.0055 per 1/60 s step (frameStep steps this frame); on reaching below 0
// it becomes 0 and the flag clears, which takes index 2 out of the product.
// Called each frame by the game main's back job.
void decayTimeParam2(CChrTimeParamSet& set, float frameStep = battleFrameStep());
