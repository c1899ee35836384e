#include "game/battle/chr_buff.h"

#include <algorithm>
#include <atomic>

#include "game/battle/battle_param.h"
#include "game/battle/skill_data.h"
#include "game/character/chr_base.h"

namespace {

int32_t defaultConditionMap(uint16_t buffType) {
  return buffType < CChrBuff::kConditionCount ? static_cast<int32_t>(buffType) : -1;
}

bool neverResists(const CChrBase*, uint16_t, float) { return false; }

std::atomic<BuffConditionMap>& conditionMapSlot() {
  static std::atomic<BuffConditionMap> slot{defaultConditionMap};
  return slot;
}

std::atomic<BuffResistTest>& resistTestSlot() {
  static std::atomic<BuffResistTest> slot{neverResists};
  return slot;
}

int32_t writesNothing(const CChrBuff&, int32_t, uint8_t*) { return 0; }

std::atomic<BuffListWriter>& listWriterSlot() {
  static std::atomic<BuffListWriter> slot{writesNothing};
  return slot;
}

uint32_t categoryBit(uint8_t category) { return category < 10 ? 1u << (category + 1) : CChrBuff::kDirtyAll; }

} // namespace

void setBuffConditionMap(BuffConditionMap map) {
  conditionMapSlot().store(map != nullptr ? map : defaultConditionMap, std::memory_order_release);
}

void setBuffResistTest(BuffResistTest test) {
  resistTestSlot().store(test != nullptr ? test : neverResists, std::memory_order_release);
}

void setBuffListWriter(BuffListWriter writer) {
  listWriterSlot().store(writer != nullptr ? writer : writesNothing, std::memory_order_release);
}

int32_t CChrBuff::writeListRecord(int32_t list, uint8_t* out) const {
  if ((list != 1 && list != 2) || out == nullptr)
    return 0;
  return listWriterSlot().load(std::memory_order_acquire)(*this, list, out);
}

int32_t buffConditionOfType(uint16_t buffType) {
  const int32_t c = conditionMapSlot().load(std::memory_order_acquire)(buffType);
  return c >= 0 && c < CChrBuff::kConditionCount ? c : -1;
}

bool buffResists(const CChrBase* target, uint16_t effectId, float margin) {
  return resistTestSlot().load(std::memory_order_acquire)(target, effectId, margin);
}

// ---- CChrBuffEntry --------------------------------------------------------------

bool CChrBuffEntry::set(int32_t id, const CHR_PARAM_REVISE_ENTRY& value) {
  if (id < 0 || id > 311)
    return false;
  for (int32_t i = 0; i < count; ++i)
    if (ids[i] == id) {
      values[i] = value;
      return true;
    }
  if (count >= kMax)
    return false;
  ids[count] = static_cast<uint16_t>(id);
  values[count] = value;
  ++count;
  return true;
}

const CHR_PARAM_REVISE_ENTRY* CChrBuffEntry::find(int32_t id) const {
  for (int32_t i = 0; i < count; ++i)
    if (ids[i] == id)
      return &values[i];
  return nullptr;
}

// ---- CChrBuff: the lists ------------------------------------------------------------

int32_t CChrBuff::capacity(int32_t list) const { return std::clamp(listCapacity[list], 0, kListMax[list]); }

const CHR_BUFF_RECORD* CChrBuff::at(int32_t list, int32_t index) const {
  return list >= 0 && list < kListCount && index >= 0 && index < m_counts[list] ? &m_lists[list][index] : nullptr;
}

CHR_BUFF_RECORD* CChrBuff::at(int32_t list, int32_t index) {
  return list >= 0 && list < kListCount && index >= 0 && index < m_counts[list] ? &m_lists[list][index] : nullptr;
}

bool CChrBuff::insert(int32_t list, const CHR_BUFF_RECORD& record) {
  if (m_counts[list] >= capacity(list))
    return false;
  m_lists[list][m_counts[list]++] = record;
  if (record.condition >= 0)
    conditions.set(static_cast<size_t>(record.condition));
  markDirty(categoryBit(record.category));
  return true;
}

void CChrBuff::removeAt(int32_t list, int32_t index) {
  markDirty(categoryBit(m_lists[list][index].category));
  for (int32_t i = index + 1; i < m_counts[list]; ++i)
    m_lists[list][i - 1] = m_lists[list][i];
  m_lists[list][--m_counts[list]] = CHR_BUFF_RECORD{};
}

template <class Pred> int32_t CChrBuff::removeIf(Pred pred) {
  int32_t removed = 0;
  for (int32_t list = 0; list < kListCount; ++list)
    for (int32_t i = 0; i < m_counts[list];) {
      if (pred(list, m_lists[list][i])) {
        removeAt(list, i);
        ++removed;
      } else {
        ++i;
      }
    }
  if (removed > 0)
    rebuildConditions();
  return removed;
}

bool CChrBuff::add(const AddRequest& request, CChrBase* target, const CChrBase* giver) {
  const BUFF_DATA* data = findBuffData(request.effectId);
  if (data == nullptr)
    return false;
  if (request.chance < 100.0f) {
    // A percent chance drawn from the target's random source (no target: no draw, no add).
    if (target == nullptr)
      return false;
    const uint32_t draw = BattleCalc::hashRandomCounter(target->drawRandomCounter());
    const float roll = static_cast<float>(static_cast<double>(draw) / 4294967296.0 * 100.0);
    if (!(roll < request.chance))
      return false;
  }
  CHR_BUFF_RECORD record;
  record.buffId = request.effectId;
  record.type = data->type;
  record.skillId = request.skillId;
  record.giverKey = giver != nullptr ? giver->getKey() : 0;
  record.value = request.power != 0.0f ? request.power : data->value;
  record.secondValue = data->percent;
  record.remaining = data->duration;
  record.flags = data->flags;
  record.condition = static_cast<int16_t>(buffConditionOfType(data->type));
  record.category = data->category;
  record.kind = data->kind;
  record.playId = request.playId;
  if (const SKILL_DATA* skill = findSkillData(request.skillId))
    for (int32_t i = 0; i < 4; ++i)
      record.effectIds[i] = skill->effectId(i);
  const int32_t list = std::min<int32_t>(data->list, kListCount - 1);
  // The same buff from the same giver is refreshed, never held twice.
  for (int32_t i = 0; i < m_counts[list]; ++i) {
    CHR_BUFF_RECORD& held = m_lists[list][i];
    if (held.buffId == record.buffId && held.giverKey == record.giverKey) {
      held = record;
      markDirty(categoryBit(record.category));
      rebuildConditions();
      return true;
    }
  }
  return insert(list, record);
}

bool CChrBuff::addBuff(uint32_t buffId) {
  CHR_BUFF_RECORD record;
  record.buffId = static_cast<uint16_t>(buffId);
  int32_t list = 0;
  if (const BUFF_DATA* data = findBuffData(buffId)) {
    record.type = data->type;
    record.value = data->value;
    record.secondValue = data->percent;
    record.flags = data->flags;
    record.category = data->category;
    record.kind = data->kind;
    record.condition = static_cast<int16_t>(buffConditionOfType(data->type));
    list = std::min<int32_t>(data->list, kListCount - 1);
  }
  return insert(list, record);
}

int32_t CChrBuff::removeBySkill(uint16_t skillId) {
  return removeIf([skillId](int32_t, const CHR_BUFF_RECORD& r) { return r.skillId == skillId; });
}

int32_t CChrBuff::removeById(uint16_t buffId, uint32_t giverKey) {
  return removeIf([=](int32_t, const CHR_BUFF_RECORD& r) {
    return r.buffId == buffId && (giverKey == 0 || r.giverKey == giverKey);
  });
}

int32_t CChrBuff::removeByGiver(uint32_t giverKey) {
  return removeIf([=](int32_t, const CHR_BUFF_RECORD& r) { return r.giverKey == giverKey; });
}

int32_t CChrBuff::clearByFlagMask(uint32_t mask) {
  return removeIf([mask](int32_t, const CHR_BUFF_RECORD& r) { return (r.flags & mask) != 0; });
}

int32_t CChrBuff::clearByFlagMask(uint32_t mask, std::initializer_list<uint16_t> keptTypes) {
  return removeIf([mask, keptTypes](int32_t, const CHR_BUFF_RECORD& r) {
    if ((r.flags & mask) == 0)
      return false;
    for (uint16_t type : keptTypes)
      if (r.type == type)
        return false;
    return true;
  });
}

int32_t CChrBuff::clearDebuffs(bool keepPersistent) {
  return removeIf([keepPersistent](int32_t list, const CHR_BUFF_RECORD& r) {
    return list == 1 && (r.flags & kFlagDebuff) != 0 && !(keepPersistent && (r.flags & kFlagPersistent) != 0);
  });
}

void CChrBuff::clearAll() {
  removeIf([](int32_t, const CHR_BUFF_RECORD&) { return true; });
}

bool CChrBuff::findByType(uint16_t type) {
  for (int32_t list = 0; list < kListCount; ++list)
    for (int32_t i = 0; i < m_counts[list]; ++i)
      if (m_lists[list][i].type == type && (m_lists[list][i].flags & kFlagOneTime) != 0) {
        removeAt(list, i);
        rebuildConditions();
        return true;
      }
  return false;
}

const CHR_BUFF_RECORD* CChrBuff::findFirstOfType(uint16_t type) const {
  for (int32_t list = 0; list < kListCount; ++list)
    for (int32_t i = 0; i < m_counts[list]; ++i)
      if (m_lists[list][i].type == type)
        return &m_lists[list][i];
  return nullptr;
}

const CHR_BUFF_RECORD* CChrBuff::findById(uint16_t buffId, uint32_t giverKey) const {
  for (int32_t list = 0; list < kListCount; ++list)
    for (int32_t i = 0; i < m_counts[list]; ++i) {
      const CHR_BUFF_RECORD& r = m_lists[list][i];
      if (r.buffId == buffId && (giverKey == 0 || r.giverKey == giverKey))
        return &r;
    }
  return nullptr;
}

bool CChrBuff::hasSealingEntry() const {
  for (int32_t list = 0; list < kListCount; ++list)
    for (int32_t i = 0; i < m_counts[list]; ++i)
      if ((m_lists[list][i].flags & kFlagSealing) != 0)
        return true;
  return false;
}

int32_t CChrBuff::listBuffs(uint16_t* ids, uint32_t* giverKeys, int32_t maximum) const {
  const int32_t cap = std::min(maximum, kMaxBuffs);
  int32_t n = 0;
  for (int32_t list = 0; list < kListCount; ++list)
    for (int32_t i = 0; i < m_counts[list] && n < cap; ++i, ++n) {
      if (ids != nullptr)
        ids[n] = m_lists[list][i].buffId;
      if (giverKeys != nullptr)
        giverKeys[n] = m_lists[list][i].giverKey;
    }
  return n;
}

// ---- Conditions ----------------------------------------------------------------------

bool CChrBuff::setBaseCondition(int32_t id, bool on) {
  if (id < 0 || id >= kConditionCount)
    return false;
  baseConditions.set(static_cast<size_t>(id), on);
  rebuildConditions();
  return true;
}

void CChrBuff::mergeConditionBytes(const uint8_t* bytes) {
  for (int32_t id = 0; id < kConditionCount; ++id)
    if ((bytes[id >> 3] >> (id & 7) & 1u) != 0)
      baseConditions.set(static_cast<size_t>(id));
  rebuildConditions();
}

void CChrBuff::getConditionBytes(uint8_t* bytes) const {
  for (int32_t j = 0; j < kConditionBytes; ++j)
    bytes[j] = 0;
  for (int32_t id = 0; id < kConditionCount; ++id)
    if (conditions.test(static_cast<size_t>(id)))
      bytes[id >> 3] = static_cast<uint8_t>(bytes[id >> 3] | 1u << (id & 7));
}

void CChrBuff::rebuildConditions() {
  conditions = baseConditions;
  for (int32_t list = 0; list < kListCount; ++list)
    for (int32_t i = 0; i < m_counts[list]; ++i)
      if (m_lists[list][i].condition >= 0)
        conditions.set(static_cast<size_t>(m_lists[list][i].condition));
}

CHR_PARAM_REVISE_ENTRY CChrBuff::getConditionEntry(int32_t condition) const {
  CHR_PARAM_REVISE_ENTRY sum{};
  for (int32_t list = 0; list < kListCount; ++list)
    for (int32_t i = 0; i < m_counts[list]; ++i) {
      const CHR_BUFF_RECORD& r = m_lists[list][i];
      if (r.condition == condition) {
        sum.pair[0].value += r.value;
        sum.pair[0].percent += r.secondValue;
      }
    }
  return sum;
}

// ---- Dirty word, re-apply, the character's entry ------------------------------------------

bool CChrBuff::reapply() {
  const uint32_t bits = dirtyWord;
  dirtyWord = 0;
  if (bits == 0)
    return false;
  rebuildConditions();
  appliedDirty = bits;
  return true;
}

const CChrBuffEntry* CChrBuff::findEntryForChr(const CChrBase*) const { return entryActive ? &entry : nullptr; }

CHR_PARAM_REVISE_ENTRY CChrBuff::getReviseEntry(int32_t id) const {
  const CHR_PARAM_REVISE_ENTRY* e = entryActive ? entry.find(id) : nullptr;
  return e != nullptr ? *e : CHR_PARAM_REVISE_ENTRY{};
}

void CChrBuff::update(const CChrParamReviseSet&) {
  ++updateCount;
  const uint32_t bits = dirtyWord;
  if (reapply())
    paramDirty |= bits;
}
