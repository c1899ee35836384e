#include "game/data/testsupport/installed_tables.h"

#include "game/data/item_registry.h"
#include "game/data/sys_tables.h"
#include "system/testsupport/offs3_builder.h"

InstalledSysTables::InstalledSysTables() {
  for (int32_t i = 0; i < kSysTableCount; ++i) {
    sysTableData[i] = nullptr;
    sysTableSize[i] = 0;
  }
  sysTableState = kSysTableReady;
}

InstalledSysTables::~InstalledSysTables() {
  for (int32_t i = 0; i < kSysTableCount; ++i) {
    sysTableData[i] = nullptr;
    sysTableSize[i] = 0;
  }
  sysTableState = kSysTableNotStarted;
  buildItemCategoryRegistry();
}

InstalledSysTables& InstalledSysTables::set(int32_t index, std::vector<uint8_t> bytes) {
  if (index < 0 || index >= kSysTableCount)
    return *this;
  std::vector<uint8_t>& kept = m_tables[index];
  kept = std::move(bytes);
  sysTableData[index] = kept.empty() ? nullptr : kept.data();
  sysTableSize[index] = static_cast<int32_t>(kept.size());
  return *this;
}

InstalledSysTables& InstalledSysTables::setItems(const std::vector<LeRecord>& records) {
  set(9, Offs3Builder(kOffs3Plain, false).add(leConcat(records)).add({}).add({}).build());
  buildItemCategoryRegistry();
  return *this;
}

InstalledSysTables& InstalledSysTables::clear(int32_t index) {
  if (index >= 0 && index < kSysTableCount) {
    m_tables.erase(index);
    sysTableData[index] = nullptr;
    sysTableSize[index] = 0;
  }
  return *this;
}

LeRecord fixRecord(uint16_t category, uint16_t number, uint32_t flags, uint8_t rank) {
  return LeRecord(212).u16(0, number).u16(2, category).u8(32, rank).i32(192, -1).u32(204, flags);
}
