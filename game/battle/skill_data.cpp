#include "game/battle/skill_data.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "game/battle/battle_util.h"
#include "game/data/sys_tables.h"

namespace {
constexpr int32_t kHolySkillTable = 75;  // "holy_skill.dat"

std::atomic<CSkillDataRegistry*>& registrySlot() {
  static std::atomic<CSkillDataRegistry*> slot{nullptr};
  return slot;
}

struct HolyTable {
  std::atomic<const uint8_t*> data{nullptr};
  std::atomic<int32_t> count{0};
};
HolyTable& holyTable() {
  static HolyTable table;
  return table;
}

std::map<uint32_t, BUFF_DATA>& buffTable() {
  static std::map<uint32_t, BUFF_DATA> table;
  return table;
}
} // namespace

int32_t SKILL_DATA::linkedEntryCount() const {
  return std::min<int32_t>(u8(SkillField::kLinkedCount), SkillField::kLinkedMax);
}

uint16_t SKILL_DATA::linkedEntrySkillId(int32_t index) const {
  if (index < 0 || index >= linkedEntryCount())
    return 0;
  return u16(SkillField::kLinkedEntries + static_cast<size_t>(index) * SkillField::kLinkedEntrySize +
             SkillField::kLinkedSkillId);
}

void CSkillDataRegistry::add(uint32_t id, const SKILL_DATA& record, uint8_t baseByte) {
  Entry& entry = m_records[id];
  entry = Entry{record, baseByte};
  const auto at = std::lower_bound(m_index.begin(), m_index.end(), id,
                                   [](const IndexEntry& e, uint32_t key) { return e.id < key; });
  if (at == m_index.end() || at->id != id)
    m_index.insert(at, IndexEntry{id, &entry.record});
  if (id < kDirectIds) {
    if (id >= m_direct.size())
      m_direct.resize(std::min<size_t>(std::max<size_t>(id + 1, m_direct.size() * 2), kDirectIds), nullptr);
    m_direct[id] = &entry.record;
  }
}

const SKILL_DATA* CSkillDataRegistry::findOrdered(uint32_t id) const {
  // Branch-free halving over the ordered ids.
  const IndexEntry* base = m_index.data();
  size_t n = m_index.size();
  if (n == 0)
    return nullptr;
  while (n > 1) {
    const size_t half = n / 2;
    base = base[half].id <= id ? base + half : base;
    n -= half;
  }
  return base->id == id ? base->record : nullptr;
}

uint8_t CSkillDataRegistry::baseByte(uint32_t id) const {
  const auto it = m_records.find(id);
  return it != m_records.end() ? it->second.baseByte : 0;
}

CSkillDataRegistry* installedSkillData() { return registrySlot().load(std::memory_order_acquire); }

void installSkillData(CSkillDataRegistry* registry) { registrySlot().store(registry, std::memory_order_release); }

const SKILL_DATA* findSkillData(uint32_t skillId) {
  if (skillId == 0)
    return nullptr;
  const CSkillDataRegistry* registry = installedSkillData();
  return registry != nullptr ? registry->find(skillId) : nullptr;
}

int32_t getSkillRevisedValue(uint32_t skillId) {
  const CSkillDataRegistry* registry = installedSkillData();
  return skillId != 0 && registry != nullptr ? registry->baseByte(skillId) : 0;
}

bool isSkillTypeGroupA(int32_t type) {
  switch (type) {
  case 1: case 2: case 6: case 7: case 9: case 10: case 17: return true;
  default: return false;
  }
}

bool isGroupASkill(const SKILL_DATA* record) {
  return record != nullptr && record->skillClass() == 1 && isSkillTypeGroupA(record->type());
}

void bindHolySkillTable(const uint8_t* data, int32_t size) {
  HolyTable& t = holyTable();
  const int32_t count = data != nullptr && size >= 100 ? size / 100 : 0;
  t.count.store(0, std::memory_order_release);
  t.data.store(count > 0 ? data : nullptr, std::memory_order_release);
  t.count.store(count, std::memory_order_release);
}

const HOLY_SKILL_DATA* findHolySkillRecord(int32_t key) {
  if (key < 0 || key > 255)
    return nullptr;
  HolyTable& t = holyTable();
  const uint8_t* data = t.data.load(std::memory_order_acquire);
  int32_t count = t.count.load(std::memory_order_acquire);
  if (data == nullptr && sysTableState == kSysTableReady) {
    // Nothing bound: the loaded sys table, read where it lies.
    data = sysTableData[kHolySkillTable];
    count = data != nullptr ? sysTableSize[kHolySkillTable] / 100 : 0;
  }
  if (data == nullptr || count <= 0)
    return nullptr;
  // Records sorted by their first byte: binary search.
  int32_t lo = 0, hi = count;
  while (lo < hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    if (data[static_cast<size_t>(mid) * 100] < key)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo >= count || data[static_cast<size_t>(lo) * 100] != key)
    return nullptr;
  return reinterpret_cast<const HOLY_SKILL_DATA*>(data + static_cast<size_t>(lo) * 100);
}

int32_t getElementClass(int32_t element) {
  if (element < 1 || element > 8)
    return 3;
  const HOLY_SKILL_DATA* record = findHolySkillRecord(element);
  if (record == nullptr)
    return 3;
  const uint8_t c = record->classByte;
  return c >= 1 && c <= 3 ? c - 1 : 3;
}

uint16_t checkSkillLevelCap(uint16_t* out, const SKILL_DATA* record, int32_t slot, bool) {
  const uint16_t id = record != nullptr && slot >= 0 ? static_cast<uint16_t>(record->id()) : 0;
  if (out != nullptr)
    *out = id;
  return id;
}

namespace {
SkillLinks& linkSlot() {
  static SkillLinks links;
  return links;
}
} // namespace

void setSkillLinks(const SkillLinks& links) { linkSlot() = links; }

const SkillLinks& skillLinks() { return linkSlot(); }

const uint8_t* findChrSkillList(uint32_t charaId, uint32_t listType) {
  const SkillLinks& l = skillLinks();
  return l.findChrSkillList != nullptr ? l.findChrSkillList(charaId, listType) : nullptr;
}

int32_t getChrSkillProgressValue(uint32_t charaId, uint32_t skillId, uint32_t flag) {
  const SkillLinks& l = skillLinks();
  return l.getChrSkillProgressValue != nullptr ? l.getChrSkillProgressValue(charaId, skillId, flag) : 0;
}

uint32_t getChrSlotSkill(uint32_t charaId, int32_t slotCode, uint32_t style) {
  const SkillLinks& l = skillLinks();
  return l.getChrSlotSkill != nullptr ? l.getChrSlotSkill(charaId, slotCode, style) : 0;
}

int32_t addChrSkillProgress(uint32_t charaId, uint32_t skillId, float rate, bool mayLevel) {
  const SkillLinks& l = skillLinks();
  return l.addChrSkillProgress != nullptr ? l.addChrSkillProgress(charaId, skillId, rate, mayLevel) : 0;
}

bool findSkillSetOfChr(uint32_t charaId, uint16_t* first, uint16_t* second) {
  const SkillLinks& l = skillLinks();
  return l.findSkillSetOfChr != nullptr && l.findSkillSetOfChr(charaId, first, second);
}

void registerBuffData(uint32_t id, uint8_t kind) {
  BUFF_DATA record;
  record.id = id;
  record.kind = kind;
  buffTable()[id] = record;
}

void registerBuffRecord(const BUFF_DATA& record) { buffTable()[record.id] = record; }

void clearBuffData() { buffTable().clear(); }

const BUFF_DATA* findBuffData(uint32_t id) {
  const auto& table = buffTable();
  const auto it = table.find(id);
  return it != table.end() ? &it->second : nullptr;
}

namespace {
// Condition -> revision id pairs: the first table is indices 0-24, the second 25-49.
constexpr int16_t kConditionRevisions[50][2] = {
    {161, 274}, {162, 277}, {163, 275}, {164, 278}, {165, 276}, {166, 279}, {172, 280}, {173, 281}, {174, 282},
    {175, 283}, {179, 287}, {180, 288}, {181, 289}, {182, 313}, {183, 312}, {184, 291}, {205, 298}, {206, 299},
    {207, 300}, {208, 301}, {209, 302}, {210, 303}, {211, 304}, {212, 305}, {259, 308},
    {176, 284}, {177, 285}, {178, 286}, {185, 313}, {186, 313}, {187, 313}, {188, 293}, {189, 294}, {190, 295},
    {191, 296}, {192, 297}, {193, 312}, {194, 312}, {195, 313}, {196, 312}, {213, 313}, {257, 306}, {258, 307},
    {267, 309}, {268, 310}, {269, 311}, {270, 266}, {271, 264}, {377, 313}, {378, 313}};

// The index of each revision id 0-311 among the pairs (-1: not condition-carried).
struct ConditionRevisionIndex {
  int8_t index[312];
  constexpr ConditionRevisionIndex() : index() {
    for (int8_t& i : index)
      i = -1;
    for (int32_t i = 49; i >= 0; --i)
      if (kConditionRevisions[i][1] < 312)
        index[kConditionRevisions[i][1]] = static_cast<int8_t>(i);
  }
};
constexpr ConditionRevisionIndex kConditionRevisionIndex;
} // namespace

int32_t findConditionRevisionIndex(int32_t revisionId) {
  // 312 and 313 stand for several conditions at once and are never looked up.
  return revisionId >= 0 && revisionId < 312 ? kConditionRevisionIndex.index[revisionId] : -1;
}

int32_t getConditionOfRevisionIndex(int32_t index) {
  return index >= 0 && index < 50 ? kConditionRevisions[index][0] : -1;
}

CHR_PARAM_REVISE_ENTRY getConditionRevision(const CChrBuff& buff, int32_t revisionId) {
  const int32_t condition = getConditionOfRevisionIndex(findConditionRevisionIndex(revisionId));
  return condition >= 0 ? buff.getConditionEntry(condition) : CHR_PARAM_REVISE_ENTRY{};
}

namespace {
void addEntry(RevisionPair& sum, const CHR_PARAM_REVISE_ENTRY& e) {
  for (const RevisionPair& p : e.pair) {
    sum.value += p.value;
    sum.percent += p.percent;
  }
}

RevisionPair finishSum(RevisionPair sum) {
  sum.value = std::clamp(sum.value, -99999.0f, 99999.0f);
  // Below -100 stays as it is: the rule then answers 0.
  if (sum.percent >= -100.0f)
    sum.percent = std::min(sum.percent, 2000.0f);
  return sum;
}
} // namespace

RevisionPair calcParamRevision(const CHR_REVISE_ID_ENTRY* list, int32_t count, const CChrBuffEntry* buff) {
  RevisionPair sum;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t id = clampRevisionId(list[i].id);
    addEntry(sum, list[i].entry);
    if (buff != nullptr)
      if (const CHR_PARAM_REVISE_ENTRY* b = buff->find(id))
        addEntry(sum, *b);
  }
  return finishSum(sum);
}

RevisionPair calcParamRevision(const CChrParamReviseSet& set, const int32_t* ids, int32_t count,
                               const CChrBuffEntry* buff) {
  RevisionPair sum;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t id = clampRevisionId(ids[i]);
    addEntry(sum, set.getSum(id));
    if (buff != nullptr)
      if (const CHR_PARAM_REVISE_ENTRY* b = buff->find(id))
        addEntry(sum, *b);
  }
  return finishSum(sum);
}

