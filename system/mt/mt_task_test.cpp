#include "system/mt/mt_task.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "platform/os/os.h"
#include "system/mt/mt.h"
#include "system/thread/worker_thread_pool.h"

namespace {

// What one worker micro-thread writes down; only its own block touches it while
// a batch runs, and the main thread reads it after waiting for the batch.
struct WorkerRecord {
  int32_t frames = 0;                // frames to run before returning
  std::vector<uint32_t> threads;     // the OS thread of every resumption
  std::vector<int32_t> seenFrames;   // the frame number of every resumption
  int32_t exits = 0;
  bool currentIsWorkerHead = false;
  int32_t listIndex = -1;
  int32_t waitFrames = 0;            // MtWait argument
  bool exitMidway = false;
  MTCB* created = nullptr;           // a block made from the worker
};

int32_t g_frame = 0; // written by the main thread before each kick

void noteExit(MTCB* block) { ++static_cast<WorkerRecord*>(block->user)->exits; }

void workerBody(MTCB* block) {
  WorkerRecord* r = static_cast<WorkerRecord*>(block->user);
  r->currentIsWorkerHead = MtFind(kMtCurrentId) == MtGetList(1);
  r->listIndex = MtGetListIndex();
  for (int32_t i = 0; i < r->frames; ++i) {
    r->threads.push_back(Platform::Os::currentThreadId());
    r->seenFrames.push_back(g_frame);
    if (r->exitMidway && i == 1) {
      MtExit();
      r->threads.push_back(0); // never reached
    }
    MtWait(r->waitFrames);
  }
}

class WorkerListTest : public ::testing::Test {
protected:
  void SetUp() override {
    MtInit();
    ASSERT_TRUE(pool.create("RenderMixing", 0));
    MtSetWorkerPool(&pool);
  }
  void TearDown() override {
    MtReapWorkerList();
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
  }
  // One frame as the application drives it: reap the last batch, hand out this one.
  void frame() {
    MtReapWorkerList();
    ++g_frame;
    MtSubmitWorkerList();
    pool.kick();
  }
  MTCB* createWorker(WorkerRecord* record, const char* name, int32_t priority = 10) {
    MTCB* block = MtCreate(workerBody, name, 0, priority, 0, 1);
    EXPECT_NE(block, nullptr);
    block->user = record;
    block->exitCallback = noteExit;
    return block;
  }
  int32_t workerListSize() {
    int32_t n = 0;
    for (MTCB* b = MtGetList(1)->next; b != nullptr; b = b->next) {
      ++n;
    }
    return n;
  }

  Utility::Core::WorkerThreadPool pool{4096};
};

TEST_F(WorkerListTest, EightMicroThreadsRunOnTheWorkersOverSeveralFrames) {
  constexpr int32_t kCount = 8;
  WorkerRecord records[kCount];
  std::vector<int32_t> ids;
  for (int32_t i = 0; i < kCount; ++i) {
    records[i].frames = 3 + i % 4;
    ids.push_back(createWorker(&records[i], "worker", 10 - i % 3)->id);
  }
  EXPECT_EQ(MtGetList(2)->next != nullptr, true);
  g_frame = 0;
  for (int32_t f = 0; f < 8; ++f) {
    frame();
    if (f == 0) {
      EXPECT_EQ(MtGetList(2)->next, nullptr); // the pending list was drained
    }
  }
  MtReapWorkerList();
  EXPECT_EQ(workerListSize(), 0);

  const uint32_t mainThread = Platform::Os::currentThreadId();
  for (int32_t i = 0; i < kCount; ++i) {
    const WorkerRecord& r = records[i];
    EXPECT_EQ(static_cast<int32_t>(r.threads.size()), r.frames) << i;
    for (uint32_t thread : r.threads) {
      EXPECT_NE(thread, mainThread);
      EXPECT_NE(thread, 0u);
    }
    std::vector<int32_t> expectedFrames;
    for (int32_t f = 1; f <= r.frames; ++f) {
      expectedFrames.push_back(f);
    }
    EXPECT_EQ(r.seenFrames, expectedFrames) << i;
    EXPECT_EQ(r.exits, 1) << i;
    EXPECT_TRUE(r.currentIsWorkerHead);
    EXPECT_EQ(r.listIndex, 1);
    EXPECT_EQ(MtFind(ids[i]), nullptr);
  }
}

TEST_F(WorkerListTest, WaitCountsAreKeptAcrossWorkers) {
  WorkerRecord record;
  record.frames = 3;
  record.waitFrames = 3;
  createWorker(&record, "waiting");
  g_frame = 0;
  for (int32_t f = 0; f < 9; ++f) {
    frame();
  }
  MtReapWorkerList();
  EXPECT_EQ(record.seenFrames, (std::vector<int32_t>{1, 4, 7}));
}

TEST_F(WorkerListTest, SuspendedWorkerBlocksAreNotQueued) {
  WorkerRecord record;
  record.frames = 100;
  MTCB* block = createWorker(&record, "suspended");
  frame();
  MtReapWorkerList();
  MtSuspend(block->id);
  frame();
  frame();
  MtReapWorkerList();
  EXPECT_EQ(record.seenFrames.size(), 1u);
  MtResume(block->id);
  frame();
  MtReapWorkerList();
  EXPECT_EQ(record.seenFrames.size(), 2u);
}

TEST_F(WorkerListTest, ExitOnAWorkerEndsTheMicroThread) {
  WorkerRecord record;
  record.frames = 10;
  record.exitMidway = true;
  const int32_t id = createWorker(&record, "exiting")->id;
  for (int32_t f = 0; f < 4; ++f) {
    frame();
  }
  MtReapWorkerList();
  EXPECT_EQ(record.threads.size(), 2u);
  EXPECT_EQ(record.exits, 1);
  EXPECT_EQ(MtFind(id), nullptr);
}

std::atomic<bool> g_started{false};
std::atomic<bool> g_proceed{false};

void blockingBody(MTCB* /*block*/) {
  g_started.store(true);
  while (!g_proceed.load()) {
    Platform::Os::yieldThread();
  }
  for (;;) {
    MtWait(0);
  }
}

TEST_F(WorkerListTest, KillDuringTheBatchIsDeferredToTheReap) {
  g_started = false;
  g_proceed = false;
  WorkerRecord record;
  MTCB* block = MtCreate(blockingBody, "busy", 0, 1, 0, 1);
  ASSERT_NE(block, nullptr);
  block->user = &record;
  block->exitCallback = noteExit;
  const int32_t id = block->id;
  frame();
  while (!g_started.load()) {
    Platform::Os::yieldThread();
  }
  MtKill(id); // the block runs on a worker right now
  EXPECT_EQ(MtFind(id), block);
  EXPECT_TRUE(block->killDeferred);
  g_proceed = true;
  MtReapWorkerList();
  EXPECT_EQ(MtFind(id), nullptr);
  EXPECT_EQ(record.exits, 0);
  // Outside a batch a kill releases at once.
  WorkerRecord idle;
  idle.frames = 100;
  const int32_t idleId = createWorker(&idle, "idle")->id;
  frame();
  MtReapWorkerList();
  MtKill(idleId);
  EXPECT_EQ(MtFind(idleId), nullptr);
}

void spawnBody(MTCB* block) {
  WorkerRecord* r = static_cast<WorkerRecord*>(block->user);
  // From a worker, list -1 means the pending list.
  r->created = MtCreate(workerBody, "spawned", 0, 5, 0, -1);
  if (r->created != nullptr) {
    r->created->user = r + 1;
    r->created->exitCallback = noteExit;
  }
}

TEST_F(WorkerListTest, MicroThreadCreatedOnAWorkerWaitsInThePendingList) {
  WorkerRecord records[2];
  records[1].frames = 1;
  MTCB* spawner = MtCreate(spawnBody, "spawner", 0, 1, 0, 1);
  ASSERT_NE(spawner, nullptr);
  spawner->user = &records[0];
  g_frame = 0;
  frame();
  MtReapWorkerList();
  ASSERT_NE(records[0].created, nullptr);
  EXPECT_EQ(MtGetList(2)->next, records[0].created);
  EXPECT_EQ(MtGetList(1)->next, nullptr);
  frame();
  MtReapWorkerList();
  EXPECT_EQ(records[1].seenFrames, std::vector<int32_t>{2});
  frame(); // it returns and is reaped
  MtReapWorkerList();
  EXPECT_EQ(MtGetList(1)->next, nullptr);
  EXPECT_EQ(records[1].exits, 1);
}

TEST_F(WorkerListTest, SubmitWithoutAPoolOnlyMovesThePendingBlocks) {
  MtSetWorkerPool(nullptr);
  WorkerRecord record;
  record.frames = 1;
  MTCB* block = createWorker(&record, "nopool");
  MtSubmitWorkerList();
  EXPECT_EQ(MtGetList(1)->next, block);
  MtReapWorkerList();
  EXPECT_EQ(MtGetList(1)->next, block);
  EXPECT_TRUE(record.seenFrames.empty());
}

// ---------------------------------------------------------------- task entry and end hook

struct HookTask : sysMtClass {
  void run(MTCB* block) override { ranWith = block; }
  ~HookTask() override { ++destroyed; }
  MTCB* ranWith = nullptr;
  static int32_t destroyed;
  static int32_t idSeenByHook;
};
int32_t HookTask::destroyed = 0;
int32_t HookTask::idSeenByHook = 0;

void endHookNote(MTCB* block) { HookTask::idSeenByHook = static_cast<HookTask*>(block->user)->mtId; }

TEST(MtTaskHooks, EntryRunsTheTaskAndEndHookResetsThenDestroysFlaggedTasks) {
  MTCB block{};
  sysMtTaskEntry(&block); // no user object: nothing
  sysMtTaskEndHook(&block);

  HookTask kept;
  kept.mtId = 42;
  kept.endHook = endHookNote;
  block.user = &kept;
  sysMtTaskEntry(&block);
  EXPECT_EQ(kept.ranWith, &block);
  HookTask::idSeenByHook = 0;
  sysMtTaskEndHook(&block);
  EXPECT_EQ(HookTask::idSeenByHook, -1); // resetId ran first
  EXPECT_EQ(kept.mtId, -1);
  EXPECT_EQ(block.user, &kept);

  HookTask::destroyed = 0;
  HookTask* owned = new HookTask();
  owned->mtFlags = static_cast<int32_t>(kMtOwnsUser);
  block.user = owned;
  sysMtTaskEndHook(&block);
  EXPECT_EQ(HookTask::destroyed, 1);
  EXPECT_EQ(block.user, nullptr);
}

} // namespace
