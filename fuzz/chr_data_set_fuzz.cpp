// Feeds arbitrary table bytes to the character data set: the parameter,
// graphic, profile, loitering and sensor tables, the attach table,
// "chr_material", and a tuning container, each in a buffer of exactly its
// size, so any read past one is an address-sanitizer report. Then every
// lookup runs over ids around the table keys and the range edges, and the
// progress-slot index is checked against the plain lookup.
//
// Input: for each of the 12 slots below, a little-endian u16 length and that
// many bytes (cut at the end of the input); the rest feeds material entries.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "game/character/chr_data_set.h"
#include "game/data/sys_tables.h"
#include "game/online/tuning_data.h"
#include "system/memory/heap.h"

// The sys-table store the data set reads: the harness fills it directly.
int32_t sysTableState = kSysTableNotStarted;
const uint8_t* sysTableData[kSysTableCount] = {};
int32_t sysTableSize[kSysTableCount] = {};
const uint8_t* getSysTable(int32_t index) {
  return sysTableState == kSysTableReady && index >= 0 && index < kSysTableCount ? sysTableData[index] : nullptr;
}
// The attach postures' state blocks (not built by the data set).
void* sysMemAlloc(size_t size, int, int, int) { return ::operator new(size); }
void sysMemFree(void* p) { ::operator delete(p); }

namespace {
constexpr int32_t kTables[] = {5, 10, 11, 12, 16, 17, 18, 31, 33, 66};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::vector<uint8_t>> chunks;
  size_t at = 0;
  for (int32_t i = 0; i < 12; ++i) {
    size_t length = 0;
    if (at + 2 <= size) {
      length = static_cast<size_t>(data[at] | data[at + 1] << 8);
      at += 2;
    }
    length = length < size - at ? length : size - at;
    chunks.emplace_back(data + at, data + at + length);
    at += length;
  }
  for (int32_t& s : sysTableSize)
    s = 0;
  for (const uint8_t*& d : sysTableData)
    d = nullptr;
  sysTableState = kSysTableReady;
  for (size_t i = 0; i < sizeof kTables / sizeof kTables[0]; ++i) {
    if (!chunks[i].empty()) {
      sysTableData[kTables[i]] = chunks[i].data();
      sysTableSize[kTables[i]] = static_cast<int32_t>(chunks[i].size());
    }
  }

  CChrDataSet set;
  set.initialize();
  tuningData().reset();
  tuningData().deliver(chunks[10]);
  set.refreshTuningParams(true);

  auto probe = [&](uint16_t id) {
    // The slot index answers what the plain lookup answers.
    if (set.progressSlotOf(id) != CChrDataSet::progressSlotOfRecord(set.findParamSetting(id)))
      __builtin_trap();
    set.findGraphicSetting(id);
    set.findProfileSetting(id);
    set.findLoiterData(id);
    set.findSensorData(id);
  };
  for (uint16_t id : {0, 1, 255, 256, 19999, 20000, 49998, 49999, 59999, 65535})
    probe(id);
  for (int32_t t = 0; t < 2; ++t) {
    const CChrParamData& table = set.paramData(t);
    for (uint32_t i = 0; i < table.count(); ++i) {
      const uint16_t key = table.records()[i].charaId();
      probe(key);
      probe(static_cast<uint16_t>(key + 1));
      probe(static_cast<uint16_t>(key - 1));
    }
  }

  // Material entries from the rest of the input.
  const std::vector<uint8_t>& entryBytes = chunks[11];
  const int32_t entries = static_cast<int32_t>(entryBytes.size() / sizeof(CHR_MATERIAL_ENTRY));
  std::vector<CHR_MATERIAL_ENTRY> list(static_cast<size_t>(entries));
  if (entries > 0)
    std::memcpy(list.data(), entryBytes.data(), static_cast<size_t>(entries) * sizeof(CHR_MATERIAL_ENTRY));
  for (int32_t n = 0; n <= entries; ++n) {
    float values[4];
    CChrMaterialSection section;
    findChrMaterialValues(list.data(), entries, n, values);
    findChrMaterialSection(list.data(), entries, n, &section);
  }
  set.clear();
  loadChrMaterialTable(nullptr, 0);
  tuningData().reset();
  return 0;
}
