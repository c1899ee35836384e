// "growth.dat" and "costume.dat" of arbitrary bytes: the input's first byte
// splits the rest into the two tables. The growth table goes through the
// range search, every search mode, the weapons, the appearance and the
// equipment update of each character; the costume table through the
// costume check. Each table buffer has exactly its given size (entry counts
// are size / 136 and size / 24): any read past it is an address-sanitizer
// report.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "game/character/testsupport/chr_growth_fixture.h"
#include "game/data/sys_tables.h"

namespace {

// A table buffer of exactly size bytes (null for 0).
struct Table {
  Table(const uint8_t* bytes, size_t size) : data(size > 0 ? new uint8_t[size] : nullptr), size(size) {
    if (size > 0)
      std::memcpy(data.get(), bytes, size);
  }
  void install(int32_t index) const {
    sysTableData[index] = data.get();
    sysTableSize[index] = static_cast<int32_t>(size);
  }
  std::unique_ptr<uint8_t[]> data;
  size_t size;
};

constexpr uint16_t kChrs[] = {GrowthWorld::kHero,  GrowthWorld::kFriend,    GrowthWorld::kNoBit,
                              GrowthWorld::kBeast, GrowthWorld::kCompanion, GrowthWorld::kGuest};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  [[maybe_unused]] static GrowthWorld* world = new GrowthWorld;
  if (size == 0 || size > 1 << 16)
    return 0;
  const size_t split = std::min<size_t>(size - 1, static_cast<size_t>(data[0]) * 136);
  const Table growth(data + 1, split);
  const Table costume(data + 1 + split, size - 1 - split);
  growth.install(kGrowthTable);
  costume.install(kCostumeTable);
  resetOwnedItems();
  volatile int32_t sink = 0;
  int32_t count = 0;
  const CHR_GROWTH_DATA* table = growthTable(&count);
  for (int32_t i = 0; i < count && i < 8; ++i) {
    int32_t n = 0;
    sink = sink + findGrowthRange(table, table[i].key, count, &n) + n;
    sink = sink + findGrowthRange(table, table[i].key + 1, count, &n) + n;
  }
  for (uint16_t id : kChrs) {
    for (int32_t mode = 0; mode <= 4; ++mode)
      sink = sink + (findChrGrowthEntry(id, mode, -1, 5, mode == 3, false) != nullptr);
    ITEM_DATA items[8];
    sink = sink + getChrGrowthItems(items, 8, id, -1, nullptr, false, false);
    sink = sink + getChrGrowthWeapons(items, id, -1);
    sink = sink + applyChrGrowthAppearance(id, true) + applyChrGrowthAppearance(id, false);
    sink = sink + updateChrEquipmentFromGrowth(id);
    validateChrCostumes(id, true);
    validateChrCostumes(id, false);
  }
  sysTableData[kGrowthTable] = nullptr;
  sysTableSize[kGrowthTable] = 0;
  sysTableData[kCostumeTable] = nullptr;
  sysTableSize[kCostumeTable] = 0;
  return 0;
}
