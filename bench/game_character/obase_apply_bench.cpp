// Other members' characters following their member entries: three
// operated characters (members 1-3) each receive and apply a new entry per
// round (position walking on, HP changing), beside a reference that decodes
// the same entries' half-float positions and copies their HP fields into
// plain structs.
#include <cstring>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "game/character/chr_controller.h"
#include "game/character/chr_coop_identity.h"
#include "game/character/chr_game_view.h"
#include "game/character/chr_obase_cm.h"
#include "game/online/cm_utils.h"
#include "game/online/testsupport/coop_fixture.h"
#include "system/math/math_helpers.h"

namespace {

constexpr uint16_t kCharaId = 100;

// Writes a new publication of member m for round r into the shared state.
void publishEntry(CCmShareData& share, int32_t m, uint32_t round, uint32_t placement) {
  CmMemberEntry& e = *share.memberEntry(m);
  const float x = static_cast<float>(round % 64) * 0.5f;
  e.write<uint16_t>(0, floatToHalfBits(x));
  e.write<uint16_t>(2, floatToHalfBits(0.0f));
  e.write<uint16_t>(4, floatToHalfBits(static_cast<float>(m)));
  e.write<int16_t>(CmMemberEntry::kFacing, static_cast<int16_t>(round % 360));
  e.write<uint32_t>(CmMemberEntry::kPlacement, placement);
  e.write<uint16_t>(CmMemberEntry::kCharaId, kCharaId);
  e.write<uint16_t>(CmMemberEntry::kLevel, 10);
  e.write<uint32_t>(CmMemberEntry::kSequence, round);
  e.write<int64_t>(36, 100 + static_cast<int64_t>(round % 7));
  e.write<int64_t>(44, 200);
  e.bytes[CmMemberEntry::kMainState] = 0;
}

struct Scene {
  explicit Scene(int32_t n) : coop(0, 0b1111), ctrl(CChrControllerBase::kKindOtherPlayer) {
    chrGameView().currentMapId = 7;
    placement = getCurrentMapPlacementId();
    for (int32_t m = 1; m <= n; ++m) {
      auto chr = std::make_unique<CChrObaseCm>();
      chr->setKey(CChrKey::make(static_cast<uint8_t>(m), 0x80, kCharaId).value);
      chr->controller = &ctrl;
      chr->param.param.level = 10;
      chrs.push_back(std::move(chr));
    }
  }
  ~Scene() {
    for (auto& chr : chrs)
      chr->controller = nullptr;
    chrGameView().currentMapId = 0;
  }
  CoopFixture coop;
  CChrControllerBase ctrl;
  uint32_t placement = 0;
  std::vector<std::unique_ptr<CChrObaseCm>> chrs;
};

void BM_ApplyOperatedState(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  Scene scene(n);
  uint32_t round = 0;
  for (auto _ : state) {
    ++round;
    for (int32_t m = 1; m <= n; ++m)
      publishEntry(scene.coop.share(), m, round, scene.placement);
    for (auto& chr : scene.chrs) {
      chr->receiveSyncState(true);
      chr->applySyncState(false);
      benchmark::DoNotOptimize(chr->receivedPosition);
    }
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ApplyOperatedState)->Arg(3);

// The decoding alone: the same entries' halves to floats and the HP fields
// copied into plain structs.
struct Decoded {
  float4 position;
  int64_t hp;
  int64_t maxHp;
};

void BM_ApplyOperatedStateReference(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  Scene scene(0);
  std::vector<Decoded> out(static_cast<size_t>(n));
  uint32_t round = 0;
  for (auto _ : state) {
    ++round;
    for (int32_t m = 1; m <= n; ++m)
      publishEntry(scene.coop.share(), m, round, scene.placement);
    for (int32_t m = 1; m <= n; ++m) {
      const CmMemberEntry& e = *scene.coop.share().memberEntry(m);
      Decoded& d = out[static_cast<size_t>(m - 1)];
      d.position = unpackHalf4(e.read<uint64_t>(0) & 0xFFFFFFFFFFFFull);
      std::memcpy(&d.hp, e.bytes + 36, sizeof d.hp);
      std::memcpy(&d.maxHp, e.bytes + 44, sizeof d.maxHp);
      benchmark::DoNotOptimize(d);
    }
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ApplyOperatedStateReference)->Arg(3);

} // namespace
