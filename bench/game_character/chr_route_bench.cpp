// Received co-op commands routed to their characters: n command-4 nodes
// (the 16-byte character head and a 4-byte step) taken by receiveCharaCommand
// and moved into the received lists of 64 synchronised characters found by
// key, the lists handed back to the source list after each round; beside a
// std::unordered_map from key to a std::vector of the same records.
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include <benchmark/benchmark.h>

#include "game/character/chr_base_cm.h"
#include "game/character/chr_cm_cmd_route.h"
#include "game/character/chr_game_view.h"
#include "game/character/chr_manager.h"
#include "game/online/testsupport/coop_fixture.h"

namespace {

constexpr int32_t kChrs = 64;
constexpr uint16_t kFirstId = 1000;
constexpr uint32_t kRecordSize = 20;
constexpr uint32_t kNoPlacement = 0x4FFFFFFE;

// A synchronised character whose received list is a locked node list, as
// every synchronised character's is.
class RouteChr final : public CChrBaseCm_ {
public:
  RouteChr() {
    m_lock.create(nullptr);
    received.setLock(&m_lock);
  }
  ~RouteChr() override {
    received.setLock(nullptr);
    m_lock.close();
  }
  bool pushReceivedCmCmd(CCmCmdNode* node) override { return received.pushBack(node, true); }
  CCmCmdList received;

private:
  CmCmdListLock m_lock;
};

uint32_t keyOf(int32_t i) { return static_cast<uint32_t>(kFirstId + i % kChrs) << 16; }

void writeRecord(uint8_t* out, int32_t i) {
  writeCmCmdHeader(out, 4, 0x81, 1);
  const uint32_t key = keyOf(i), placement = kNoPlacement, step = static_cast<uint32_t>(i);
  std::memcpy(out + 8, &key, 4);
  std::memcpy(out + 12, &placement, 4);
  std::memcpy(out + 16, &step, 4);
}

void BM_ReceiveRoute(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  CoopFixture offline;
  CChrManagerCm world;
  chrGameView().chrManager = &world;
  std::vector<std::unique_ptr<RouteChr>> chrs;
  for (int32_t i = 0; i < kChrs; ++i) {
    chrs.push_back(std::make_unique<RouteChr>());
    chrs.back()->setKey(keyOf(i));
    world.addChr(chrs.back().get());
  }
  CCmCmdList source;
  std::vector<CCmCmdFixed> nodes(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    uint8_t bytes[kRecordSize];
    writeRecord(bytes, i);
    nodes[static_cast<size_t>(i)].setPayload(bytes, kRecordSize, kCmTargetNone);
    source.pushBack(&nodes[static_cast<size_t>(i)], false);
  }
  int64_t taken = 0;
  for (auto _ : state) {
    while (CCmCmdNode* node = source.front()) {
      source.remove(node, false);
      taken += receiveCharaCommand(node);
    }
    for (auto& chr : chrs)
      source.takeAll(chr->received, true);
  }
  if (taken != static_cast<int64_t>(state.iterations()) * n)
    state.SkipWithError("a node was not routed");
  for (auto& chr : chrs)
    world.removeChr(chr.get());
  resetChrGameView();
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * n);
}
BENCHMARK(BM_ReceiveRoute)->Arg(1000);

void BM_ReceiveRouteReference(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  struct Record {
    uint8_t bytes[kRecordSize];
  };
  std::vector<Record> records(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i)
    writeRecord(records[static_cast<size_t>(i)].bytes, i);
  std::unordered_map<uint32_t, std::vector<const Record*>> byKey;
  for (int32_t i = 0; i < kChrs; ++i)
    byKey[keyOf(i)].reserve(static_cast<size_t>(n / kChrs + 1));
  for (auto _ : state) {
    for (const Record& r : records) {
      uint32_t key;
      std::memcpy(&key, r.bytes + 8, 4);
      byKey[key].push_back(&r);
    }
    benchmark::DoNotOptimize(byKey);
    for (auto& [key, list] : byKey)
      list.clear();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * n);
}
BENCHMARK(BM_ReceiveRouteReference)->Arg(1000);

} // namespace
