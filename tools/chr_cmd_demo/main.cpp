// Character command demo: submitter threads issue data commands (kind 14)
// through the manager's pools while two micro-threads create characters
// (kind 1) and remove them again (kind 2) through handlers of their own; the
// main loop drains and runs the lists once a frame, as the game main does.
// Prints the pending counts of the first frames, the order the commands ran
// in (each submitter's commands must run in the order it issued them), and
// the pool occupancy at the end (all idle).
//   chr_cmd_demo [--threads N] [--commands N]
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "../tool_args.h"
#include "game/character/chr_cmd_handler.h"
#include "game/character/chr_cmd_kinds.h"
#include "game/character/chr_cmd_manager.h"
#include "game/character/chr_manager.h"
#include "system/memory/heap.h"
#include "system/mt/mt.h"

namespace {

constexpr int32_t kMaxThreads = 16;
constexpr int32_t kMicroThreads = 2;
constexpr int32_t kFramesShown = 8;

struct Issued {
  uint32_t thread;
  uint32_t sequence;
};

// Run order, written by the main loop only.
std::vector<Issued> g_order;
ChrCmdKindRow g_dataRow;
CChrManagerCm* g_world = nullptr;
std::atomic<int32_t> g_microDone{0};

uint8_t recordDataStep(CChrCmdNode& node) {
  Issued issued{};
  if (node.argLength >= 8 + sizeof issued)
    std::memcpy(&issued, node.args + 8, sizeof issued);
  g_order.push_back(issued);
  return g_dataRow.process(node);
}

void submitter(uint32_t thread, int32_t count) {
  for (int32_t i = 0; i < count;) {
    const Issued issued{thread, static_cast<uint32_t>(i)};
    ChrCmdDesc request;
    request.kind = 14;
    request.flags = ChrCmdDesc::kFlagDirect;
    request.data = &issued;
    request.dataLength = sizeof issued;
    if (executeChrCmdNow(request, CChrCmdManager::kModeQueue))
      ++i;
    else
      std::this_thread::yield(); // every pool node is out: wait for the next run
  }
}

// Creates a character by a kind 1 command, waits for it, then removes it by
// a kind 2 command driven from the micro-thread's own queue.
void creatorLoop(MTCB* block) {
  const auto index = static_cast<uint16_t>(reinterpret_cast<intptr_t>(block->user));
  const uint32_t key = CChrKey::make(0, 0, static_cast<uint16_t>(500 + index)).value;
  CChrCreateInfo info;
  info.key = key;
  TChrCmdResult<ChrCmdResChara> created;
  CChrCmdHandler direct(nullptr, &created);
  ChrCmdDesc create;
  create.kind = 1;
  create.flags = ChrCmdDesc::kFlagDirect | ChrCmdDesc::kFlagFluid;
  create.createInfo = &info;
  if (direct.execute(create, CChrCmdManager::kModeQueue)) {
    while (!created.hasResult && CChrCmdManager::get()->broadcastKey(key))
      MtWait(0);
  }
  std::printf("  micro-thread %u: created chara %u: %s\n", index, 500u + index,
              created.hasResult ? "yes" : "no");
  TChrCmdQueueFixed queue;
  CChrCmdHandler queued(&queue, nullptr);
  ChrCmdDesc remove;
  remove.kind = 2;
  remove.handle = created.value.handle;
  remove.key = key;
  queued.execute(remove, 0);
  int32_t frames = 0;
  while (queued.isBusy()) {
    MtWait(0);
    queued.update();
    ++frames;
  }
  std::printf("  micro-thread %u: removed after %d frames, listed: %s\n", index, frames,
              g_world->findChrById(key) != nullptr ? "yes" : "no");
  ++g_microDone;
}

int32_t requestCount(const CChrCmdManager& commands) {
  return commands.hasRequests() ? 1 : 0; // the request list is only known to be empty or not
}

} // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  int32_t threads = 4;
  int32_t commandCount = 10000;
  for (int32_t i = 1; i < argc; ++i) {
    const bool hasValue = i + 1 < argc;
    if (std::strcmp(argv[i], "--threads") == 0 && hasValue && parseCount(argv[i + 1], 1, kMaxThreads, &threads)) {
      ++i;
    } else if (std::strcmp(argv[i], "--commands") == 0 && hasValue &&
               parseCount(argv[i + 1], 1, 10000000, &commandCount)) {
      ++i;
    } else {
      std::fprintf(stderr, "usage: chr_cmd_demo [--threads 1-%d] [--commands N]\n", kMaxThreads);
      return 2;
    }
  }
  sysMemInit();
  MtInit();
  CChrCmdManager* commands = CChrCmdManager::instance();
  if (commands == nullptr) {
    std::fprintf(stderr, "chr_cmd_demo: no command manager (heap area \"mem:Chara\" refused)\n");
    return 1;
  }
  CChrManagerCm world;
  g_world = &world;
  ChrCmdLinks links = chrCmdLinks();
  links.worldChrManager = [] { return g_world; };
  setChrCmdLinks(links);
  g_dataRow = chrCmdKindRow(14);
  ChrCmdKindRow recording = g_dataRow;
  recording.process = recordDataStep;
  setChrCmdKindRow(14, recording);
  g_order.reserve(static_cast<size_t>(commandCount));

  std::printf("chr_cmd_demo: %d submitter threads, %d data commands, %d micro-threads\n", threads, commandCount,
              kMicroThreads);
  for (intptr_t i = 0; i < kMicroThreads; ++i) {
    if (MTCB* block = MtCreate(creatorLoop, "ChrCmdCreator", 0, 10, 0, 0))
      block->user = reinterpret_cast<void*>(i);
  }
  std::vector<std::thread> pool;
  for (int32_t t = 0; t < threads; ++t) {
    const int32_t share = commandCount / threads + (t < commandCount % threads ? 1 : 0);
    pool.emplace_back(submitter, static_cast<uint32_t>(t), share);
  }
  int32_t frame = 0;
  while (static_cast<int32_t>(g_order.size()) < commandCount || g_microDone.load() < kMicroThreads) {
    MtWait(0); // the micro-threads' round
    const bool requested = requestCount(*commands) != 0;
    commands->drainRequests();
    const int32_t drained = commands->list(2).count();
    const size_t before = g_order.size();
    commands->runLists();
    if (frame < kFramesShown)
      std::printf("  frame %d: requests waiting %s, drained %d, ran %zu data commands, still pending %d\n", frame,
                  requested ? "yes" : "no", drained, g_order.size() - before, commands->list(0).count());
    ++frame;
  }
  for (std::thread& t : pool)
    t.join();

  // Each submitter's commands must have run in the order it issued them.
  std::vector<int64_t> last(static_cast<size_t>(threads), -1);
  int32_t outOfOrder = 0;
  for (const Issued& issued : g_order) {
    if (static_cast<int64_t>(issued.sequence) <= last[issued.thread])
      ++outOfOrder;
    last[issued.thread] = issued.sequence;
  }
  std::printf("order: first commands run:");
  for (size_t i = 0; i < g_order.size() && i < 12; ++i)
    std::printf(" t%u#%u", g_order[i].thread, g_order[i].sequence);
  std::printf("\norder: %zu data commands in %d frames, %d out of issue order per submitter\n", g_order.size(), frame,
              outOfOrder);
  const int32_t active = commands->activePoolNodes();
  std::printf("pools: %d of %d nodes active%s\n", active, CChrCmdManager::kFixedCount + CChrCmdManager::kFluidCount,
              active == 0 ? " (all idle)" : "");
  setChrCmdKindRow(14, g_dataRow);
  CChrCmdManager::destroy();
  return outOfOrder == 0 && active == 0 ? 0 : 1;
}
