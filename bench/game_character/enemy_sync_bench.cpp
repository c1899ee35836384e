// Storing received enemy sync records: the manager's peer tables (under the
// session lock, identities searched beside the records) beside a vector of
// 64-byte records searched field by field and overwritten with memcpy. Each
// round stores n records per member for three members, then the same n again
// (every second store an overwrite).
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "game/character/enemy_manager_cm.h"

namespace {

constexpr uint32_t kMapPlacement = 0x40000007;

// n records of member m: map-scoped, one chara id each, owned by m.
std::vector<EnemySyncRecord> makeRecords(int32_t member, int32_t n) {
  std::vector<EnemySyncRecord> records(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    EnemySyncRecord& r = records[static_cast<size_t>(i)];
    r.bytes[0] = 2;
    r.write<uint16_t>(2, 64);
    r.write<uint32_t>(4, static_cast<uint32_t>(member) | static_cast<uint32_t>(20000 + i) << 16);
    r.write<uint32_t>(16, kMapPlacement);
    r.write<uint32_t>(32, static_cast<uint32_t>(i));
    r.bytes[52] = 1;
  }
  return records;
}

void BM_EnemySyncStorePeer(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  CEnemyManagerCm* manager = CEnemyManagerCm::getInstance();
  if (manager == nullptr) {
    state.SkipWithError("no manager");
    return;
  }
  std::vector<EnemySyncRecord> records[3];
  for (int32_t m = 0; m < 3; ++m)
    records[m] = makeRecords(m + 1, n);
  for (auto _ : state) {
    for (int32_t m = 1; m <= 3; ++m)
      manager->clearPeerTable(m);
    for (int32_t pass = 0; pass < 2; ++pass)
      for (int32_t m = 1; m <= 3; ++m)
        for (const EnemySyncRecord& r : records[m - 1])
          manager->storePeerRecord(&r, m);
    benchmark::DoNotOptimize(manager->peerTable(1)->count);
  }
  state.SetItemsProcessed(state.iterations() * 6 * n);
  CEnemyManagerCm::destroyInstance();
}
BENCHMARK(BM_EnemySyncStorePeer)->Arg(64);

struct Record64 {
  uint8_t bytes[64];
};

// The same stores into one vector per member: the match read from each
// record's placement, chara id, owner and key flag, a hit overwritten whole.
void BM_EnemySyncStorePeerReference(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  std::vector<Record64> records[3];
  for (int32_t m = 0; m < 3; ++m)
    for (const EnemySyncRecord& r : makeRecords(m + 1, n)) {
      Record64 plain;
      std::memcpy(plain.bytes, r.bytes, 64);
      records[m].push_back(plain);
    }
  std::vector<Record64> tables[3];
  for (std::vector<Record64>& t : tables)
    t.reserve(64);
  const auto word = [](const Record64& r, uint32_t offset) {
    uint32_t v;
    std::memcpy(&v, r.bytes + offset, 4);
    return v;
  };
  for (auto _ : state) {
    for (std::vector<Record64>& t : tables)
      t.clear();
    for (int32_t pass = 0; pass < 2; ++pass)
      for (int32_t m = 0; m < 3; ++m)
        for (const Record64& r : records[m]) {
          std::vector<Record64>& t = tables[m];
          const uint32_t placement = word(r, 16), k = word(r, 4) & 0xFFFF40FFu;
          Record64* hit = nullptr;
          for (Record64& stored : t)
            if (word(stored, 16) == placement && (word(stored, 4) & 0xFFFF40FFu) == k) {
              hit = &stored;
              break;
            }
          if (hit != nullptr)
            std::memcpy(hit->bytes, r.bytes, 64);
          else
            t.push_back(r);
        }
    benchmark::DoNotOptimize(tables[0].size());
  }
  state.SetItemsProcessed(state.iterations() * 6 * n);
}
BENCHMARK(BM_EnemySyncStorePeerReference)->Arg(64);

} // namespace
