// The player's and party's characters staging a skill use and sending it in
// their late phase: n source characters each stage one action record and
// flush it (the 48-byte command-4 packet with the position and facing read
// at flush time) through the command manager onto a recording wire, beside n
// 48-byte records built with memcpy into a vector.
#include <cstring>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "game/character/chr_controller.h"
#include "game/character/chr_player_cm.h"
#include "game/online/testsupport/coop_fixture.h"

namespace {

constexpr uint32_t kRecordSize = 48;

void BM_StageAndFlush(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  {
    // A guest: every command goes to the host over the wire.
    CoopFixture coop(1, 0b011);
    coop.manager();
    CChrControllerBase player(CChrControllerBase::kKindPlayer);
    std::vector<std::unique_ptr<CChrBaseCm>> chrs;
    for (int32_t i = 0; i < n; ++i) {
      chrs.push_back(std::make_unique<CChrBaseCm>());
      chrs.back()->setKeyDefault(1u | static_cast<uint32_t>(2 + i) << 16);
      chrs.back()->controller = &player;
      chrs.back()->position = float4{static_cast<float>(i), 0.0f, 1.0f, 1.0f};
    }
    coop.wire.packets.reserve(static_cast<size_t>(n));
    for (auto _ : state) {
      coop.wire.packets.clear();
      for (auto& chr : chrs) {
        chr->stageActionState(static_cast<uint16_t>(100 + chr->managerIndex), 0, 1, 0, 1);
        chr->flushStagedState();
      }
      benchmark::DoNotOptimize(coop.wire.packets.data());
    }
    if (coop.wire.packets.size() != static_cast<size_t>(n) || coop.wire.packets[0].bytes.size() != kRecordSize)
      state.SkipWithError("not every character sent its record");
    if (coop.manager().freeFixedCount() != CCmCmdManager::kFixedPoolSize)
      state.SkipWithError("sent nodes did not return to the pool");
    for (auto& chr : chrs)
      chr->controller = nullptr;
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_StageAndFlush)->Arg(64);

struct Record {
  uint8_t bytes[kRecordSize];
};

// n records of 48 bytes: a template head and payload copied, the key and
// position written in, appended to a vector.
void BM_StageAndFlushReference(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  std::vector<Record> out;
  out.reserve(static_cast<size_t>(n));
  Record templ{};
  templ.bytes[0] = 4;
  templ.bytes[1] = 0x81;
  templ.bytes[16] = 2;
  templ.bytes[18] = 32;
  for (auto _ : state) {
    out.clear();
    for (int32_t i = 0; i < n; ++i) {
      Record r;
      std::memcpy(r.bytes, templ.bytes, kRecordSize);
      const uint32_t key = 1u | static_cast<uint32_t>(2 + i) << 16;
      const float x = static_cast<float>(i);
      std::memcpy(r.bytes + 8, &key, 4);
      std::memcpy(r.bytes + 28, &x, 4);
      out.push_back(r);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_StageAndFlushReference)->Arg(64);

} // namespace
