// Micro-thread scheduler demo: drives the system core by hand for a few
// frames: main-list micro-threads, procs under the proc manager, worker
// micro-threads on the "RenderMixing" pool and the heap areas.
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/core/crash.h"
#include "game/main/crash_hook.h"
#include "platform/os/os.h"
#include "system/memory/heap.h"
#include "system/mt/mt.h"
#include "system/proc/proc_manager.h"
#include "system/proc/sys_proc.h"
#include "system/mt/mt_task.h"
#include "system/thread/worker_thread_pool.h"

namespace {

constexpr int32_t kFrames = 10;
constexpr int32_t kWorkerMicroThreads = 8;

// Names of the main-list micro-threads that ran in this round.
std::string g_roundLog;

void namedLoop(MTCB* block) {
  for (;;) {
    g_roundLog += ' ';
    g_roundLog += block->shortName;
    MtWait(0);
  }
}

// A proc that stays for a number of frames, then switches to the next one.
class DemoProc : public sysProc {
public:
  DemoProc(const char* name, const char* next, int32_t frames)
      : sysProc(name, 0x4000, true, 0, 0), m_next(next), m_frames(frames) {}
  void run(MTCB* /*block*/) override {
    for (int32_t i = 0; i < m_frames; ++i) {
      if (i > 0) {
        MtWait(0);
      }
      g_roundLog += ' ';
      g_roundLog += name;
    }
    sysProcManager::changeProc(m_next);
  }

private:
  const char* m_next;
  int32_t m_frames;
};

// Where each worker micro-thread ran in the last batch; written on the worker,
// read by the main thread after the batch.
uint32_t g_workerThread[kWorkerMicroThreads];

void workerLoop(MTCB* block) {
  const intptr_t slot = reinterpret_cast<intptr_t>(block->user);
  // Each resumption may come on another worker: read the thread id afresh.
  for (int32_t frame = 0; frame < kFrames - 1 - slot % 3; ++frame) {
    g_workerThread[slot] = Platform::Os::currentThreadId();
    MtWait(0);
  }
}

void printWorkers() {
  std::printf("  workers:");
  for (int32_t i = 0; i < kWorkerMicroThreads; ++i) {
    if (g_workerThread[i] != 0) {
      std::printf(" w%d@%s", i, Platform::Os::threadName(g_workerThread[i]));
      g_workerThread[i] = 0;
    }
  }
  std::printf("\n");
}

void showHeaps() {
  const int32_t areas[] = {0, 1, 9, 10};
  void* blocks[4] = {};
  for (int32_t i = 0; i < 4; ++i) {
    blocks[i] = sysMemAlloc(static_cast<size_t>(4096) << i, 16, areas[i], -1);
  }
  for (int32_t area : areas) {
    sysMemAreaStats stats{};
    if (sysMemGetAreaStats(area, &stats)) {
      std::printf("heap %2d %-16s size %lld free %zu largest %zu used %d\n", area, stats.name,
                  static_cast<long long>(stats.size), stats.freeTotal, stats.largestFree, stats.usedBlocks);
    }
  }
  for (void* block : blocks) {
    sysMemFree(block);
  }
}

} // namespace

int main(int /*argc*/, char** /*argv*/) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  installGameCrashHook();
  Radad::crashFilter = Radad::crashFilterCallingHook;
  Radad::installCrashGuard();
  MtInit();

  MtCreate(namedLoop, "5a", 0, 5, 0, 0);
  MtCreate(namedLoop, "3", 0, 3, 0, 0);
  MtCreate(namedLoop, "5b", 0, 5, 0, 0);

  DemoProc a("ProcA", "ProcB", 1);
  DemoProc b("ProcB", "ProcC", 2);
  DemoProc c("ProcC", "ProcA", 2);
  auto* manager = new sysProcManager(&a);

  Utility::Core::WorkerThreadPool pool(4096);
  if (!pool.create("RenderMixing", 0)) {
    std::printf("RenderMixing pool could not be created\n");
    return 1;
  }
  MtSetWorkerPool(&pool);
  for (intptr_t i = 0; i < kWorkerMicroThreads; ++i) {
    MTCB* block = MtCreate(workerLoop, "worker", 0, 10, 0, 1);
    if (block != nullptr) {
      block->user = reinterpret_cast<void*>(i);
    }
  }

  for (int32_t frame = 1; frame <= kFrames; ++frame) {
    // Update: finish the worker batch, then one round of the main list.
    MtReapWorkerList();
    if (frame > 1) {
      printWorkers();
    }
    MtSortList(0);
    g_roundLog.clear();
    MtWait(0);
    const char* proc = sysProcManager::getCurrentName();
    const char* previous = sysProcManager::getPreviousName();
    std::printf("frame %2d: ran%s | current proc %s, previous %s\n", frame, g_roundLog.c_str(),
                proc != nullptr ? proc : "(none)", previous != nullptr ? previous : "(none)");
    // Render: hand the worker list to the pool.
    MtSubmitWorkerList();
    pool.kick();
  }
  MtReapWorkerList();
  printWorkers();

  showHeaps();

  delete manager;
  for (int32_t list = 0; list < 3; ++list) {
    MTCB* head = MtGetList(list);
    while (head->next != nullptr) {
      MtRelease(head->next);
    }
  }
  MtSetWorkerPool(nullptr);
  pool.destroy();
  pool.closeSemaphores();
  MtTerm();
  std::printf("done\n");
  return 0;
}
