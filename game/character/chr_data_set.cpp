#include "game/character/chr_data_set.h"

#include <algorithm>
#include <atomic>
#include <iterator>

#include "game/data/sys_tables.h"
#include "game/online/tuning_data.h"

namespace {

// Sys-table indices of the character tables.
enum : int32_t {
  kTableAttach = 5,
  kTableProfileNpc = 10,
  kTableGraphicNpc = 11,
  kTableParamNpc = 12,
  kTableProfileEnemy = 16,
  kTableGraphicEnemy = 17,
  kTableParamEnemy = 18,
  kTableLoiter = 31,
  kTableSensor = 33,
  kTableChrMaterial = 66,
};

CChrMaterialTable g_material;

struct TableBytes {
  const uint8_t* data = nullptr;
  int32_t size = 0;
};

TableBytes tableBytes(int32_t index) {
  if (sysTableState != kSysTableReady || sysTableData[index] == nullptr || sysTableSize[index] <= 0)
    return {};
  return {sysTableData[index], sysTableSize[index]};
}

// Attaches a table's bytes; true when the table was present (had records).
template <class Table>
bool bindTableBytes(Table& table, int32_t index) {
  const TableBytes t = tableBytes(index);
  const uint32_t count = table.countFromSize(t.size);
  if (t.data == nullptr || count == 0)
    return false;
  table.attach(t.data, count);
  return true;
}

uint32_t load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

} // namespace

void initChrParamSetting(CHR_PARAM_SETTING* record) {
  if (record == nullptr)
    return;
  auto put32 = [](uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); };
  auto put16 = [](uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); };
  for (int32_t i = 0; i < CHR_PARAM_SETTING::kEntryCount; ++i) {
    uint8_t* e = record->bytes + CHR_PARAM_SETTING::kEntryOffset + CHR_PARAM_SETTING::kEntrySize * i;
    put32(e + 0, 0xFFFFu);
    put32(e + 4, 0xFF0000u);
    put16(e + 8, 0);
    e[10] = 0;
    put32(e + 12, 25600u);
    put16(e + 16, 0);
    put16(e + 19, 0);
    put32(e + 24, 0xFFFFFFFFu);
    put32(e + 28, 0xFFFFu);
    put32(e + 32, 0);
  }
  std::memset(record->bytes + 596, 0, 32);
}

CChrDataSet::CChrDataSet() { std::fill(std::begin(m_progressSlots), std::end(m_progressSlots), uint16_t{0xFFFF}); }

void CChrDataSet::rebuildSlotIndex() {
  // Tuning records shadow the tables, so they are written last.
  std::fill(std::begin(m_progressSlots), std::end(m_progressSlots), uint16_t{0xFFFF});
  for (int32_t t = 0; t < 2; ++t) {
    const CChrParamData& table = m_param[t];
    for (uint32_t i = 0; i < table.count(); ++i) {
      const CHR_PARAM_SETTING& r = table.records()[i];
      // Only the record the lookup finds answers: the table the id selects,
      // and of duplicate or unsorted keys the one its search lands on.
      if ((isEnemyId(r.charaId()) ? 1 : 0) == t && table.lookup(r.charaId()) == &r)
        m_progressSlots[r.charaId()] = progressSlotOfRecord(&r);
    }
  }
  const TuningView* view = m_tuning.load(std::memory_order_acquire);
  for (uint32_t i = 0; i < view->count; ++i) {
    // The tuning lookup answers the first record of a key.
    const uint16_t id = view->records[i].charaId();
    if (findOwnParamSetting(id) == &view->records[i])
      m_progressSlots[id] = progressSlotOfRecord(&view->records[i]);
  }
}

bool CChrDataSet::attachParamTable(int32_t i, const void* records, uint32_t count) {
  const bool attached = m_param[i & 1].attach(records, count);
  rebuildSlotIndex();
  return attached;
}

void CChrDataSet::clear() {
  m_attach = CAttachTable{};
  for (int32_t i = 0; i < 2; ++i) {
    m_graphic[i].detach();
    m_param[i].detach();
    m_profile[i].detach();
  }
  m_loiter.detach();
  m_sensor.detach();
  setTuningView(nullptr, 0);
}

bool CChrDataSet::initialize() {
  clear();
  bool ok = false;
  const bool ready = sysTableState == kSysTableReady;
  const TableBytes attach = tableBytes(kTableAttach);
  if (ready && attach.data != nullptr) {
    bindAttachTable(&m_attach, attach.data, attach.size);
    ok = true;
  }
  const TableBytes material = tableBytes(kTableChrMaterial);
  if (ready && material.data != nullptr)
    loadChrMaterialTable(material.data, material.size);
  else
    ok = false;

  bool all = true;
  all &= bindTableBytes(m_graphic[0], kTableGraphicNpc);
  all &= bindTableBytes(m_graphic[1], kTableGraphicEnemy);
  all &= bindTableBytes(m_param[0], kTableParamNpc);
  all &= bindTableBytes(m_param[1], kTableParamEnemy);
  rebuildSlotIndex();
  all &= bindTableBytes(m_profile[0], kTableProfileNpc);
  all &= bindTableBytes(m_profile[1], kTableProfileEnemy);
  refreshTuningParams(false);
  all &= bindTableBytes(m_loiter, kTableLoiter);
  all &= bindTableBytes(m_sensor, kTableSensor);
  return ok && all;
}

void CChrDataSet::setTuningView(const CHR_PARAM_SETTING* records, uint32_t count) {
  const TuningView* current = m_tuning.load(std::memory_order_relaxed);
  TuningView* next = current == &m_tuningSlots[0] ? &m_tuningSlots[1] : &m_tuningSlots[0];
  *next = TuningView{records != nullptr ? records : nullptr, records != nullptr ? count : 0};
  m_tuning.store(next, std::memory_order_release);
  rebuildSlotIndex();
}

bool CChrDataSet::refreshTuningParams(bool onlyIfPending) {
  CTuningData& tuning = tuningData();
  bool reloaded = false;
  if (tuning.isPending()) {
    tuning.lock();
    tuning.parsePending();
    setTuningView(nullptr, 0);
    tuning.unlock();
    reloaded = true;
  }
  if (onlyIfPending && !reloaded)
    return false;
  // The array comes from the back end: only whole records inside it count.
  const int32_t size = tuning.paramSize();
  if (size > 0 && tuning.paramBytes() != nullptr)
    setTuningView(reinterpret_cast<const CHR_PARAM_SETTING*>(tuning.paramBytes()),
                  static_cast<uint32_t>(size / static_cast<int32_t>(sizeof(CHR_PARAM_SETTING))));
  return true;
}

const CHR_PARAM_SETTING* CChrDataSet::findOwnParamSetting(uint16_t charaId) const {
  const TuningView* view = m_tuning.load(std::memory_order_acquire);
  if (view->records == nullptr || view->count == 0)
    return nullptr;
  const CHR_PARAM_SETTING* end = view->records + view->count;
  const CHR_PARAM_SETTING* found = std::lower_bound(
      view->records, end, charaId, [](const CHR_PARAM_SETTING& r, uint16_t id) { return r.charaId() < id; });
  return found != end && found->charaId() == charaId ? found : nullptr;
}

const CHR_PARAM_SETTING* CChrDataSet::findParamSetting(uint16_t charaId) const {
  if (const CHR_PARAM_SETTING* own = findOwnParamSetting(charaId))
    return own;
  return m_param[isEnemyId(charaId) ? 1 : 0].lookup(charaId);
}

bool CChrDataSet::tryFindParamSetting(uint16_t charaId, const CHR_PARAM_SETTING** out) const {
  const CHR_PARAM_SETTING* r = findParamSetting(charaId);
  if (out != nullptr)
    *out = r;
  return r != nullptr;
}

namespace {
// The record of id in an NPC/enemy table pair: the enemy table when id is at
// least that table's first key.
template <class Table>
auto findInTablePair(const Table (&tables)[2], uint16_t id) {
  const Table& enemy = tables[1];
  const bool useEnemy = enemy.records() != nullptr && enemy.count() > 0 && id >= chrRecordKey(enemy.records()[0]);
  return tables[useEnemy ? 1 : 0].lookup(id);
}
} // namespace

const CHR_GRAPHIC_SETTING* CChrDataSet::findGraphicSetting(uint16_t charaId) const {
  const CHR_PARAM_SETTING* param = findParamSetting(charaId);
  return param != nullptr ? findInTablePair(m_graphic, param->graphicId()) : nullptr;
}

const CHR_PROFILE_SETTING* CChrDataSet::findProfileSetting(uint16_t charaId) const {
  const CHR_PARAM_SETTING* param = findParamSetting(charaId);
  return param != nullptr ? findInTablePair(m_profile, param->profileId()) : nullptr;
}

std::atomic<CChrDataSet*> ChrDataDetail::worldDataSet{nullptr};
void setWorldChrDataSet(CChrDataSet* dataSet) { ChrDataDetail::worldDataSet.store(dataSet, std::memory_order_release); }

const CHR_PARAM_SETTING* findChrParamSetting(uint16_t charaId) {
  const CChrDataSet* set = worldChrDataSet();
  return set != nullptr ? set->findParamSetting(charaId) : nullptr;
}

uint16_t getChrPersonalSlot(uint16_t charaId) {
  const CHR_PARAM_SETTING* param = findChrParamSetting(charaId);
  if (param == nullptr || !param->hasRecords() || param->personalSlot() > 300)
    return 0xFFFF;
  return param->personalSlot();
}

// ---- chr_material ----------------------------------------------------------

const CChrMaterialTable& chrMaterialTable() { return g_material; }

bool loadChrMaterialTable(const void* container, int64_t size) {
  g_material = CChrMaterialTable{};
  if (container == nullptr)
    return true;
  COffs3 outer;
  if (!outer.parse(container, size))
    return true;
  static constexpr uint32_t kRecordSizes[5] = {16, 16, 8, 20, 28};
  const int32_t sections = outer.getCount(true);
  for (int32_t i = 0; i < 6 && i < sections; ++i) {
    const uint8_t* data = outer.getByIndex(i, true);
    const int32_t bytes = outer.getSize(i, true);
    if (data == nullptr || bytes <= 0)
      continue;
    if (i < 5) {
      g_material.sections[i] = data;
      g_material.counts[i] = static_cast<uint32_t>(bytes) / kRecordSizes[i];
    } else {
      g_material.nested.parse(data, bytes);
    }
  }
  return true;
}

bool findChrMaterialSection(const CHR_MATERIAL_ENTRY* entries, int32_t count, int32_t n, CChrMaterialSection* out) {
  if (entries == nullptr || n < 0 || n >= count)
    return false;
  int16_t index;
  std::memcpy(&index, entries[n].bytes + 14, 2);
  CChrMaterialSection result;
  const COffs3& nested = g_material.nested;
  if (nested.isValid() && index >= 0 && index < nested.getCount(true)) {
    if (const uint8_t* section = nested.getByIndex(index, true)) {
      result.kind = 1;
      result.section = section;
    }
  }
  if (out != nullptr)
    *out = result;
  return true;
}

bool findChrMaterialValues(const CHR_MATERIAL_ENTRY* entries, int32_t count, int32_t n, float out[4]) {
  if (entries == nullptr || n < 0 || n >= count)
    return false;
  const uint8_t kind = entries[n].bytes[5];
  const uint32_t key = load32(entries[n].bytes + 8);
  if (kind != 3 && kind != 4)
    return false;
  const uint8_t* base = g_material.sections[kind];
  const uint32_t records = g_material.counts[kind];
  const uint32_t stride = kind == 3 ? 20 : 28;
  if (base == nullptr || records == 0)
    return false;
  // Lower bound by key over records read in place.
  uint32_t low = 0;
  uint32_t high = records;
  while (low < high) {
    const uint32_t mid = low + (high - low) / 2;
    if (load32(base + static_cast<size_t>(mid) * stride) < key)
      low = mid + 1;
    else
      high = mid;
  }
  if (low >= records || load32(base + static_cast<size_t>(low) * stride) != key)
    return false;
  if (out != nullptr)
    std::memcpy(out, base + static_cast<size_t>(low) * stride + 4, 16);
  return true;
}
