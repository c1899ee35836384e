// Another member's character running its received co-op commands: n nodes
// of a command-24-style record (the 16-byte character head and 8 bytes) are
// pushed into one CChrObaseCm's received list and run in its phase-2 step,
// each answered done and sent back to its pool (which resets it, so every
// round fills the nodes again), beside a std::list of the same records
// copied in, walked, answered and erased the same way.
#include <cstring>
#include <list>
#include <vector>

#include <benchmark/benchmark.h>

#include "game/character/chr_obase_cm.h"

namespace {

constexpr uint8_t kCommand = 24;
constexpr uint32_t kRecordSize = 24;

// The work each command does: its bytes after the head summed into the sink.
uint32_t g_sink = 0;
uint8_t applyRecord(const uint8_t* payload) {
  uint32_t value = 0;
  std::memcpy(&value, payload + sizeof(CmCmdChrHead), 4);
  g_sink += value;
  return 0;
}

struct Record {
  uint8_t bytes[kRecordSize];
};

std::vector<Record> makeRecords(int32_t n) {
  std::vector<Record> records(static_cast<size_t>(n), Record{{kCommand}});
  for (size_t i = 0; i < records.size(); ++i) {
    const uint32_t value = static_cast<uint32_t>(i);
    std::memcpy(records[i].bytes + sizeof(CmCmdChrHead), &value, 4);
  }
  return records;
}

struct NodePool {
  explicit NodePool(int32_t n) : nodes(static_cast<size_t>(n)) {
    for (CCmCmdFixed& node : nodes) {
      node.homeList = &home;
      home.pushBack(&node, false);
    }
  }
  CCmCmdList home;
  std::vector<CCmCmdFixed> nodes;
};

void BM_ObaseReceivedList(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  NodePool pool(n);
  const std::vector<Record> records = makeRecords(n);
  const CChrObaseCm::CmCmdApplier previous =
      CChrObaseCm::setCmCmdApplier([](CChrObaseCm&, CCmCmdNode& node) { return applyRecord(node.payload); });
  CChrObaseCm chr;
  for (auto _ : state) {
    for (size_t i = 0; i < records.size(); ++i) {
      pool.nodes[i].setPayload(records[i].bytes, kRecordSize, kCmTargetNone);
      chr.pushReceivedCmCmd(&pool.nodes[i]);
    }
    chr.runReceivedCmCmdsA(1);
    benchmark::DoNotOptimize(g_sink);
  }
  if (pool.home.count() != static_cast<uint32_t>(n))
    state.SkipWithError("nodes not returned");
  CChrObaseCm::setCmCmdApplier(previous);
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ObaseReceivedList)->Arg(256);

// The same records in a std::list: appended, walked, answered and erased.
void BM_ObaseReceivedListReference(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  const std::vector<Record> records = makeRecords(n);
  std::list<Record> received;
  for (auto _ : state) {
    for (const Record& r : records)
      received.push_back(r);
    for (auto it = received.begin(); it != received.end();) {
      if (applyRecord(it->bytes) == 0)
        it = received.erase(it);
      else
        ++it;
    }
    benchmark::DoNotOptimize(g_sink);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ObaseReceivedListReference)->Arg(256);

} // namespace
