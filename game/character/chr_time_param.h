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
// character's phases (and by other characters' jobs). A set's factors count
// their changes in one atomic word, and the products cached for a category
// are tagged with that count (see calcScaleProductCached).
#pragma once

#include <atomic>
#include <bit>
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

struct CChrTimeParamSet;

class CHR_TIME_PARAM_BASE {
public:
  virtual ~CHR_TIME_PARAM_BASE() = default;
  // The entry at position, or null when the object has none there. Handing
  // out entry 0 of a set's factor counts as a change of it: write through it
  // at once and do not keep the pointer across product queries.
  virtual CHR_TIME_PARAM_ENTRY* getEntry(int32_t position) = 0;
  // The entry at position for reading (no change counted), or null.
  virtual const CHR_TIME_PARAM_ENTRY* readEntry(int32_t position) const = 0;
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
  explicit CHR_TIME_PARAM_BASE(CChrTimeParamSet* set) : m_set(set) {}
  CHR_TIME_PARAM_BASE(const CHR_TIME_PARAM_BASE&) = delete;
  CHR_TIME_PARAM_BASE& operator=(const CHR_TIME_PARAM_BASE&) = delete;
  // Counts a change of entry 0 in the set (a factor made alone has none).
  void noteChange();

private:
  CChrTimeParamSet* m_set = nullptr;
};

// One value, whatever the position. A factor of a set keeps its entry in the
// set (see CChrTimeParamSet::firsts); a factor made alone keeps it in entry.
class CHR_TIME_PARAM_ONE final : public CHR_TIME_PARAM_BASE {
public:
  CHR_TIME_PARAM_ONE() : m_entry(&entry) {}
  // The entry lives at first, in set (which outlives the object); changes of
  // it are counted in the set.
  CHR_TIME_PARAM_ONE(CHR_TIME_PARAM_ENTRY* first, CChrTimeParamSet* set) : CHR_TIME_PARAM_BASE(set), m_entry(first) {}
  CHR_TIME_PARAM_ENTRY* getEntry(int32_t) override {
    noteChange();
    return m_entry;
  }
  const CHR_TIME_PARAM_ENTRY* readEntry(int32_t) const override { return m_entry; }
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
  // Entry 0 lives at first, in set (which outlives the object); changes of it
  // are counted in the set.
  CHR_TIME_PARAM_ACCUM(Entry* first, CChrTimeParamSet* set) : CHR_TIME_PARAM_BASE(set), m_first(first) {}

  // Entry 0..7; null for any other position.
  CHR_TIME_PARAM_ENTRY* getEntry(int32_t position) override;
  const CHR_TIME_PARAM_ENTRY* readEntry(int32_t position) const override {
    return position >= 0 && position < kEntryCount ? &at(position) : nullptr;
  }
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

  // Changes of the entries above, counted by the factor objects (and by
  // building and destroying them).
  std::atomic<uint64_t> changes{0};
  // Products of single-bit categories, one word per category bit: the
  // product's bits high, and low a tag {change count (low bits), skip mask of
  // the flags, valid bit}. A word is only ever used for the count it was
  // made at; the words are cleared whenever the count's tag bits wrap.
  static constexpr int32_t kCachedCategories = 32;
  mutable std::atomic<uint64_t> cachedProducts[kCachedCategories] = {};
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
// Counts a change of the set's entries (the factor objects call it after
// each change of their entry 0), which retires every cached product.
void noteTimeParamChange(CChrTimeParamSet& set);

// The product of the factors for a category mask: index 4 and 3 only when
// asked for, index 7 unless excluded, index 2 only while the decay flag is
// set; every other object whose entry-0 mask meets mask counts with its value
// at position 0 (an accumulating object's first entry alone).
float calcScaleProduct(const CChrTimeParamSet& set, uint32_t mask, bool include4, bool include3, bool exclude7);
// The indexes a query's flags leave out of the product, as one skip mask
// over the factor indexes.
inline uint32_t scaleProductSkip(const CChrTimeParamSet& set, bool include4, bool include3, bool exclude7) {
  return (include4 ? 0u : 1u << CChrTimeParamSet::kOptional4) | (include3 ? 0u : 1u << CChrTimeParamSet::kOptional3) |
         (exclude7 ? 1u << CChrTimeParamSet::kExcludable7 : 0u) |
         (set.decay == 0 ? 1u << CChrTimeParamSet::kDecaying : 0u);
}

// The product of the factors that meet mask, leaving out the indexes of skip,
// read from the set's entry-0 array.
inline float scaleProductOver(const CChrTimeParamSet& set, uint32_t mask, uint32_t skip) {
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

// The same product read from the set's entry-0 array (no virtual calls).
inline float calcScaleProductFast(const CChrTimeParamSet& set, uint32_t mask, bool include4, bool include3,
                                  bool exclude7) {
  return scaleProductOver(set, mask, scaleProductSkip(set, include4, include3, exclude7));
}

namespace chr_time_param_detail {
// The tag bits of a cached product word: valid bit 0, the four flag bits of
// the skip mask (indexes 2, 3, 4, 7) in bits 1-4, the change count's low bits
// above them.
constexpr int32_t kCountShift = 5;
constexpr uint64_t kTagMask = 0xFFFFFFFFull;
constexpr uint64_t kCountTagMask = kTagMask >> kCountShift;
inline uint64_t productTag(uint64_t changes, uint32_t skip) {
  const uint32_t flags = ((skip >> CChrTimeParamSet::kDecaying) & 0x7u) |
                         (((skip >> CChrTimeParamSet::kExcludable7) & 1u) << 3);
  return ((changes & kCountTagMask) << kCountShift) | (static_cast<uint64_t>(flags) << 1) | 1u;
}
// Computes, stores and answers the word of a single-bit category.
float fillCachedProduct(const CChrTimeParamSet& set, uint32_t mask, uint32_t skip, uint64_t tag);
} // namespace chr_time_param_detail

// The product as calcScaleProductFast computes it, remembered per single-bit
// category and flag combination until a factor of the set changes; other
// masks are computed each time. The same bits as the plain form.
inline float calcScaleProductCached(const CChrTimeParamSet& set, uint32_t mask, bool include4, bool include3,
                                    bool exclude7) {
  namespace detail = chr_time_param_detail;
  const uint32_t skip = scaleProductSkip(set, include4, include3, exclude7);
  // Only single-bit categories are remembered; no factor meets an empty mask.
  if ((mask & (mask - 1u)) != 0) [[unlikely]]
    return scaleProductOver(set, mask, skip);
  if (mask == 0)
    return 1.0f;
  const uint64_t tag = detail::productTag(set.changes.load(std::memory_order_acquire), skip);
  const uint64_t word = set.cachedProducts[__builtin_ctz(mask)].load(std::memory_order_relaxed);
  if ((word & detail::kTagMask) == tag) [[likely]]
    return std::bit_cast<float>(static_cast<uint32_t>(word >> 32));
  return detail::fillCachedProduct(set, mask, skip, tag);
}

// One frame of index 2's decay while the decay flag is set: the value falls
// by 0.0055 per 1/60 s step (frameStep steps this frame); on reaching below 0
// it becomes 0 and the flag clears, which takes index 2 out of the product.
// Called each frame by the game main's back job.
void decayTimeParam2(CChrTimeParamSet& set, float frameStep = battleFrameStep());
