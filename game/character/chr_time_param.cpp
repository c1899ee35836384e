#include "game/character/chr_time_param.h"

#include <new>

#include "game/character/chr_limited_store.h"
#include "system/memory/heap.h"

namespace {

constexpr float kValueMax = 100.0f;
constexpr float kValueMin = 0.0f;
constexpr float kDecayPerStep = 0.0055f;

enum class Kind : uint8_t { One, Accum };
struct Slot {
  Kind kind;
  uint32_t mask;
};
constexpr Slot kLayout[CChrTimeParamSet::kCount] = {
    {Kind::One, CChrTimeParamSet::kMaskAll},       {Kind::One, CChrTimeParamSet::kMaskAll},
    {Kind::One, CChrTimeParamSet::kMaskAll},       {Kind::Accum, CChrTimeParamSet::kMaskIndex3},
    {Kind::Accum, CChrTimeParamSet::kMaskAll},     {Kind::Accum, CChrTimeParamSet::kMaskAll},
    {Kind::Accum, CChrTimeParamSet::kMaskAll},     {Kind::Accum, CChrTimeParamSet::kMaskNoBit15},
    {Kind::One, CChrTimeParamSet::kMaskAll},       {Kind::One, CChrTimeParamSet::kMaskAll},
    {Kind::One, CChrTimeParamSet::kMaskNoBit15},
};

template <class T, class First>
CHR_TIME_PARAM_BASE* makeParam(First* first, CChrTimeParamSet* set) {
  void* memory = sysMemAlloc(sizeof(T), 16, CChrTimeParamSet::kHeapArea, CChrTimeParamSet::kHeapMode);
  return memory != nullptr ? new (memory) T(first, set) : nullptr;
}

static_assert([] {
  uint32_t accum = 0;
  for (int32_t i = 0; i < CChrTimeParamSet::kCount; ++i)
    accum |= kLayout[i].kind == Kind::Accum ? 1u << i : 0u;
  return accum == CChrTimeParamSet::kAccumIndexes;
}());

} // namespace

void noteTimeParamChange(CChrTimeParamSet& set) {
  const uint64_t count = set.changes.fetch_add(1, std::memory_order_acq_rel) + 1;
  // When the count's tag bits come round to 0 every cached word is dropped,
  // so no word made that many changes ago can match again.
  if ((count & chr_time_param_detail::kCountTagMask) == 0)
    for (std::atomic<uint64_t>& word : set.cachedProducts)
      word.store(0, std::memory_order_relaxed);
}

void CHR_TIME_PARAM_BASE::noteChange() {
  if (m_set != nullptr)
    noteTimeParamChange(*m_set);
}

int32_t CHR_TIME_PARAM_ONE::setValue(float value, int32_t) {
  assignLimitedFloat(&m_entry->value, value, kValueMax, kValueMin);
  noteChange();
  return -1;
}

void CHR_TIME_PARAM_ONE::resetAll() {
  assignLimitedFloat(&m_entry->value, 1.0f, kValueMax, kValueMin);
  resetFlag = 1;
  noteChange();
}

CHR_TIME_PARAM_ENTRY* CHR_TIME_PARAM_ACCUM::getEntry(int32_t position) {
  if (position == 0)
    noteChange();
  return position >= 0 && position < kEntryCount ? &at(position) : nullptr;
}

int32_t CHR_TIME_PARAM_ACCUM::setValue(float value, int32_t position) {
  if (position == -1) {
    for (int32_t i = 0; i < kEntryCount; ++i) {
      if (at(i).inUse == 0) {
        position = i;
        break;
      }
    }
  }
  if (position < 0 || position >= kEntryCount)
    return -1;
  Entry& e = at(position);
  assignLimitedFloat(&e.value, value, kValueMax, kValueMin);
  e.inUse = 1;
  if (position == 0)
    noteChange();
  return position;
}

float CHR_TIME_PARAM_ACCUM::getValue(int32_t position) const {
  if (position == -1) {
    float product = 1.0f;
    for (int32_t i = 0; i < kEntryCount; ++i) {
      const Entry& e = at(i);
      if (e.inUse != 0)
        product *= e.value;
    }
    return product;
  }
  if (position < 0 || position >= kEntryCount)
    return 1.0f;
  const Entry& e = at(position);
  return e.inUse != 0 ? e.value : 1.0f;
}

void CHR_TIME_PARAM_ACCUM::clearValue(int32_t position) {
  if (position < 0 || position >= kEntryCount)
    return;
  Entry& e = at(position);
  assignLimitedFloat(&e.value, 1.0f, kValueMax, kValueMin);
  e.inUse = 0;
  if (position == 0)
    noteChange();
}

void CHR_TIME_PARAM_ACCUM::resetAll() {
  for (int32_t i = 0; i < kEntryCount; ++i) {
    Entry& e = at(i);
    e.value = 1.0f;
    e.inUse = 0;
  }
  noteChange();
}

CChrTimeParamSet::~CChrTimeParamSet() { destroyTimeParams(*this); }

void buildTimeParams(CChrTimeParamSet& set) {
  destroyTimeParams(set);
  for (int32_t i = 0; i < CChrTimeParamSet::kCount; ++i) {
    CHR_TIME_PARAM_FIRST& first = set.firsts[i];
    CHR_TIME_PARAM_BASE* param = kLayout[i].kind == Kind::One ? makeParam<CHR_TIME_PARAM_ONE>(&first, &set)
                                                               : makeParam<CHR_TIME_PARAM_ACCUM>(&first, &set);
    set.params[i] = param;
    if (param == nullptr)
      continue;
    // A single value always counts: its in-use byte stays 1.
    first.inUse = kLayout[i].kind == Kind::One ? 1 : 0;
    if (i == CChrTimeParamSet::kOptional4)
      param->baseByte = 1;
    param->getEntry(0)->mask = kLayout[i].mask;
    param->resetAll();
  }
  set.decay = 0;
  set.overrideTimeScale = -1.0f;
}

void resetTimeParams(CChrTimeParamSet& set) {
  for (CHR_TIME_PARAM_BASE* param : set.params)
    if (param != nullptr)
      param->resetAll();
  set.decay = 0;
  set.overrideTimeScale = -1.0f;
}

void destroyTimeParams(CChrTimeParamSet& set) {
  for (CHR_TIME_PARAM_BASE*& param : set.params) {
    if (param == nullptr)
      continue;
    param->~CHR_TIME_PARAM_BASE();
    sysMemFree(param);
    param = nullptr;
  }
  // Without objects the entries meet no category.
  for (CHR_TIME_PARAM_FIRST& first : set.firsts)
    first = CHR_TIME_PARAM_FIRST{};
  noteTimeParamChange(set);
}

float chr_time_param_detail::fillCachedProduct(const CChrTimeParamSet& set, uint32_t mask, uint32_t skip,
                                               uint64_t tag) {
  const float product = scaleProductOver(set, mask, skip);
  const uint64_t word = (static_cast<uint64_t>(std::bit_cast<uint32_t>(product)) << 32) | tag;
  set.cachedProducts[__builtin_ctz(mask)].store(word, std::memory_order_relaxed);
  return product;
}

float calcScaleProduct(const CChrTimeParamSet& set, uint32_t mask, bool include4, bool include3, bool exclude7) {
  float product = 1.0f;
  for (int32_t i = 0; i < CChrTimeParamSet::kCount; ++i) {
    if ((i == CChrTimeParamSet::kOptional4 && !include4) || (i == CChrTimeParamSet::kOptional3 && !include3) ||
        (i == CChrTimeParamSet::kExcludable7 && exclude7) || (i == CChrTimeParamSet::kDecaying && set.decay == 0))
      continue;
    const CHR_TIME_PARAM_BASE* param = set.params[i];
    if (param == nullptr || (param->readEntry(0)->mask & mask) == 0)
      continue;
    product *= param->getValue(0);
  }
  return product;
}

void decayTimeParam2(CChrTimeParamSet& set, float frameStep) {
  CHR_TIME_PARAM_BASE* param = set.params[CChrTimeParamSet::kDecaying];
  if (set.decay == 0 || param == nullptr)
    return;
  const float v = param->getValue(0) - kDecayPerStep * frameStep;
  if (v >= 0.0f) {
    param->setValue(v, 0);
  } else {
    param->setValue(0.0f, 0);
    set.decay = 0;
  }
}
