// One frame of enemy state sync for n enemies: each source enemy builds and
// publishes its record (the manager's local table), and a replica fetches
// that record and decodes its half floats (no move step). Beside it the same
// n records written field by field from plain structs into a vector and
// their half floats decoded.
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "game/battle/blt_services.h"
#include "game/battle/testsupport/quiet_blt_services.h"
#include "game/character/chr_enemy_cm.h"
#include "game/character/enemy_manager_cm.h"
#include "game/online/cm_utils.h"
#include "system/math/math_helpers.h"

namespace {

void BM_EnemyPublishApply(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  QuietBltServices quiet(false);
  CBltServicesScope scope(&quiet);
  CEnemyManagerCm* manager = CEnemyManagerCm::getInstance();
  if (manager == nullptr) {
    state.SkipWithError("no manager");
    return;
  }
  std::vector<std::unique_ptr<CChrEnemyCm>> sources;
  std::vector<std::unique_ptr<CChrEnemyCm>> replicas;
  for (int32_t i = 0; i < n; ++i) {
    auto source = std::make_unique<CChrEnemyCm>();
    source->setKeyDefault(static_cast<uint32_t>(20000 + i) << 16);
    source->factorySyncFlag = 1;
    source->spawnRecordId = 0x100u + static_cast<uint32_t>(i);
    source->position = float4{static_cast<float>(i), 1.5f, -static_cast<float>(i) * 0.5f, 0.0f};
    source->yaw = 0.01f * static_cast<float>(i);
    source->param.param.hp = 1000 + i;
    source->param.param.level = 20;
    source->mainStatus.forceStatus(0, 0, *source);
    auto replica = std::make_unique<CChrEnemyCm>();
    replica->setKeyDefault(source->getKey());
    replica->spawnRecordId = source->spawnRecordId;
    sources.push_back(std::move(source));
    replicas.push_back(std::move(replica));
  }
  float sum = 0.0f;
  for (auto _ : state) {
    for (int32_t i = 0; i < n; ++i) {
      sources[static_cast<size_t>(i)]->publishSyncState(false);
      CChrEnemyCm& replica = *replicas[static_cast<size_t>(i)];
      EnemySyncRecord& received = replica.receivedRecord();
      received.write<uint32_t>(EnemySyncRecord::kKey, replica.getKey());
      received.write<uint32_t>(EnemySyncRecord::kPlacement, replica.getPlacementId());
      if (manager->readRecord(0, &received, false))
        sum += replica.decodeReceived().position.x;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * n);
  sources.clear();
  replicas.clear();
  CEnemyManagerCm::destroyInstance();
}
BENCHMARK(BM_EnemyPublishApply)->Arg(64);

// The plain form: the fields of an enemy as a struct.
struct PlainEnemy {
  uint32_t key;
  uint32_t placement;
  float x, y, z;
  float yaw;
  float moveSpeed;
  int16_t motion;
  int64_t hp;
  uint8_t mainState;
  uint8_t subState;
  uint16_t level;
};

void BM_EnemyPublishApplyReference(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  std::vector<PlainEnemy> enemies(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i)
    enemies[static_cast<size_t>(i)] =
        PlainEnemy{static_cast<uint32_t>(20000 + i) << 16, 0x100u + static_cast<uint32_t>(i), static_cast<float>(i),
                   1.5f, -static_cast<float>(i) * 0.5f, 0.01f * static_cast<float>(i), 0.0f, 0, 1000 + i, 0, 255, 20};
  std::vector<EnemySyncRecord> records(static_cast<size_t>(n));
  uint32_t sequence = 0;
  float sum = 0.0f;
  for (auto _ : state) {
    ++sequence;
    for (int32_t i = 0; i < n; ++i) {
      const PlainEnemy& e = enemies[static_cast<size_t>(i)];
      EnemySyncRecord& r = records[static_cast<size_t>(i)];
      std::memset(r.bytes, 0, sizeof r.bytes);
      r.bytes[0] = 2;
      r.write<uint16_t>(2, 64);
      r.write<uint32_t>(4, e.key);
      r.write<uint16_t>(8, floatToHalfBits(e.x));
      r.write<uint16_t>(10, floatToHalfBits(e.y));
      r.write<uint16_t>(12, floatToHalfBits(e.z));
      r.write<int16_t>(14, static_cast<int16_t>(e.yaw * 57.29578f));
      r.write<uint32_t>(16, e.placement);
      r.write<uint16_t>(20, floatToHalfBits(e.moveSpeed));
      r.write<int16_t>(26, e.motion);
      r.write<int16_t>(28, static_cast<int16_t>(e.yaw * 57.29578f));
      r.write<uint32_t>(32, sequence);
      r.write<int64_t>(36, e.hp);
      r.bytes[46] = e.mainState;
      r.bytes[47] = e.subState;
      r.bytes[52] = 1;
      r.write<uint16_t>(56, e.level);
      r.bytes[59] = 255;
    }
    for (int32_t i = 0; i < n; ++i) {
      const EnemySyncRecord& r = records[static_cast<size_t>(i)];
      const float4 p = unpackHalf4(r.read<uint64_t>(8) & 0xFFFFFFFFFFFFull);
      const float speed = unpackHalf4(r.read<uint16_t>(20)).x;
      sum += p.x + speed;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_EnemyPublishApplyReference)->Arg(64);

} // namespace
