#include "system/mt/mt.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/os.h"

namespace {

// What the micro-threads of a test write down; reached through the block's user field.
struct Log {
  std::vector<std::string> entries;
  int32_t round = 0;
  int32_t exitCalls = 0;
};

Log* g_log = nullptr;

void record(const std::string& text) { g_log->entries.push_back(text); }

// Runs every round, naming itself, until killed.
void loopNamed(MTCB* block) {
  for (;;) {
    record(block->shortName);
    MtWait(0);
  }
}

void countExit(MTCB* /*block*/) { ++g_log->exitCalls; }

class MtTest : public ::testing::Test {
protected:
  void SetUp() override {
    g_log = &log;
    MtInit();
  }
  void TearDown() override {
    MtSetBlockHooks(nullptr, nullptr);
    for (int32_t list = 0; list < 3; ++list) {
      MTCB* head = MtGetList(list);
      while (head->next != nullptr) {
        MtRelease(head->next);
      }
    }
    MtTerm();
    Platform::Os::clearFaults();
    g_log = nullptr;
  }
  // One dispatch round of the main list, numbered for the micro-threads.
  void round() {
    ++log.round;
    MtWait(0);
  }
  MTCB* create(MtEntry entry, const char* name, int32_t priority = 10, uint32_t flags = 0) {
    MTCB* block = MtCreate(entry, name, 0, priority, flags, 0);
    EXPECT_NE(block, nullptr);
    return block;
  }

  Log log;
};

TEST_F(MtTest, StackSizeIsAtLeast32KAndRoundedTo16) {
  struct Case {
    int32_t requested;
    int32_t expected;
  };
  const Case cases[] = {{0, 32768}, {-5, 32768}, {32767, 32768}, {40001, 40016}, {40016, 40016}, {INT32_MAX, INT32_MAX - 15}};
  for (const Case& c : cases) {
    EXPECT_EQ(MtRoundStackSize(c.requested), c.expected) << c.requested;
  }
  MTCB* block = MtCreate(loopNamed, "stack", 40001, 1, 0, 0);
  ASSERT_NE(block, nullptr);
  EXPECT_GE(Platform::Os::fiberStackSize(block->fiber), 40016u);
}

TEST_F(MtTest, NamesKeepFifteenShortAndThirtyOneLongCharacters) {
  const char* twenty = "abcdefghijklmnopqrst";
  MTCB* block = create(loopNamed, twenty);
  EXPECT_STREQ(block->shortName, "abcdefghijklmno");
  EXPECT_STREQ(block->longName, twenty);
  const std::string forty(40, 'x');
  block = create(loopNamed, forty.c_str());
  EXPECT_EQ(std::strlen(block->longName), 31u);
  EXPECT_EQ(std::strlen(block->shortName), 15u);
  block = create(loopNamed, nullptr);
  EXPECT_STREQ(block->longName, "");
}

TEST_F(MtTest, CreationFillsTheBlock) {
  MTCB* block = create(loopNamed, "fill", 7, kMtOwnsUser);
  EXPECT_EQ(block->flags, kMtAlive | kMtOwnsUser);
  EXPECT_EQ(block->priority, 7);
  EXPECT_EQ(block->wait, 0);
  EXPECT_EQ(block->id, 1);
  EXPECT_EQ(block->user, nullptr);
  EXPECT_EQ(block->exitCallback, nullptr);
  EXPECT_EQ(block->result[0] | block->result[1] | block->result[2] | block->result[3], 0);
  EXPECT_EQ(create(loopNamed, "second")->id, 2);
  EXPECT_EQ(MtCreateId(loopNamed, "third", 0, 1, 0), 3);
  // The heads: thread context, exempt, id 0.
  for (int32_t list = 0; list < 3; ++list) {
    EXPECT_EQ(MtGetList(list)->flags, kMtAlive | kMtThreadContext | kMtExempt);
    EXPECT_EQ(MtGetList(list)->id, 0);
  }
  EXPECT_EQ(MtGetList(-1), MtGetList(0));
  EXPECT_EQ(MtGetListIndex(), 0);
  EXPECT_EQ(MtCreate(loopNamed, "bad list", 0, 1, 0, 2), nullptr);
}

// The last MtTerm releases the heads of the main and worker lists only; a new
// MtInit starts over with fresh lists and a working "MicroThread" mutex.
TEST_F(MtTest, TermReleasesTheMainAndWorkerHeadsAndInitStartsOver) {
  MTCB* pending = MtGetList(2);
  MtTerm();
  EXPECT_EQ(MtGetList(0), nullptr);
  EXPECT_EQ(MtGetList(1), nullptr);
  EXPECT_EQ(MtGetList(2), pending);
  MtInit();
  ASSERT_NE(MtGetList(0), nullptr);
  ASSERT_NE(MtGetList(1), nullptr);
  ASSERT_NE(MtGetList(2), nullptr);
  EXPECT_EQ(create(loopNamed, "after")->id, 1);
  round();
  EXPECT_EQ(log.entries, (std::vector<std::string>{"after"}));
}

TEST_F(MtTest, EqualPrioritiesRunInCreationOrderAfterLowerOnes) {
  create(loopNamed, "5a", 5);
  create(loopNamed, "3", 3);
  create(loopNamed, "5b", 5);
  round();
  EXPECT_EQ(log.entries, (std::vector<std::string>{"3", "5a", "5b"}));
}

TEST_F(MtTest, IdsWrapTo1000AndSkipIdsInUse) {
  MtSetNextId(0x70000000);
  EXPECT_EQ(create(loopNamed, "last")->id, 0x70000000);
  MTCB* first = create(loopNamed, "wrapped");
  EXPECT_EQ(first->id, 1000);
  MTCB* second = create(loopNamed, "next");
  EXPECT_EQ(second->id, 1001);
  MtRelease(second);
  MtSetNextId(1000);
  // 1000 is still in use, 1001 is free again.
  EXPECT_EQ(create(loopNamed, "reuse")->id, 1001);
  EXPECT_EQ(create(loopNamed, "after")->id, 1002);
}

void waitPattern(MTCB* /*block*/) {
  const int32_t waits[] = {0, 1, 3, 2};
  record(std::to_string(g_log->round));
  for (int32_t frames : waits) {
    MtWait(frames);
    record(std::to_string(g_log->round));
  }
}

TEST_F(MtTest, WaitFramesSkipRounds) {
  create(waitPattern, "wait");
  for (int32_t i = 0; i < 10; ++i) {
    round();
  }
  // 0 and 1: next round; 3: two rounds skipped; 2: one skipped.
  EXPECT_EQ(log.entries, (std::vector<std::string>{"1", "2", "3", "6", "8"}));
}

TEST_F(MtTest, WaitWithNothingRunnableReturnsAtOnce) {
  round(); // empty list: the thread context is the only block
  MTCB* block = create(loopNamed, "s");
  MtSuspend(block->id);
  round();
  EXPECT_TRUE(log.entries.empty());
  EXPECT_EQ(MtGetCurrent(), MtGetList(0));
}

TEST_F(MtTest, SuspendedBlockKeepsItsWaitCount) {
  MTCB* block = create(waitPattern, "w");
  round();
  round();
  round(); // MtWait (3) leaves wait 3
  EXPECT_EQ(block->wait, 3);
  MtSuspend(block->id);
  round();
  round();
  EXPECT_EQ(block->wait, 3);
  MtResume(block->id);
  round();
  round();
  EXPECT_EQ(log.entries.size(), 3u);
  round();
  EXPECT_EQ(log.entries.back(), "8");
}

TEST_F(MtTest, SuspendAndResumeById) {
  MTCB* block = create(loopNamed, "a");
  EXPECT_EQ(MtSuspend(block->id), block->id);
  round();
  EXPECT_TRUE(log.entries.empty());
  EXPECT_EQ(MtResume(block->id), block->id);
  round();
  EXPECT_EQ(log.entries.size(), 1u);
  for (int32_t id : {0, 12345, -1}) {
    EXPECT_EQ(MtSuspend(id), -1) << id;
    EXPECT_EQ(MtResume(id), -1) << id;
  }
}

TEST_F(MtTest, SuspendOthersNestsAndResumeAllClearsEverySuspension) {
  MTCB* keep = create(loopNamed, "keep");
  MTCB* other = create(loopNamed, "other");
  MTCB* exempt = create(loopNamed, "exempt", 10, kMtExempt);
  MTCB* manual = create(loopNamed, "manual");
  MtSuspend(manual->id);

  EXPECT_EQ(MtSuspendOthers(keep->id), 4);
  EXPECT_EQ(MtSuspendOthers(keep->id), 0);
  EXPECT_EQ(keep->flags & kMtSuspended, 0u);
  EXPECT_NE(other->flags & kMtSuspended, 0u);
  EXPECT_EQ(exempt->flags & kMtSuspended, 0u);

  MTCB* late = create(loopNamed, "late");
  MTCB* lateExempt = create(loopNamed, "lateExempt", 10, kMtExempt);
  EXPECT_NE(late->flags & kMtSuspended, 0u);
  EXPECT_EQ(lateExempt->flags & kMtSuspended, 0u);

  round();
  EXPECT_EQ(log.entries, (std::vector<std::string>{"keep", "exempt", "lateExempt"}));

  EXPECT_EQ(MtResumeAll(), 0);
  EXPECT_NE(other->flags & kMtSuspended, 0u);
  EXPECT_EQ(MtResumeAll(), 6);
  for (MTCB* b : {keep, other, exempt, manual, late, lateExempt}) {
    EXPECT_EQ(b->flags & kMtSuspended, 0u) << b->shortName;
  }
  // Unbalanced: the level stays at 0, so suspension still works afterwards.
  EXPECT_EQ(MtResumeAll(), 0);
  MtSuspendOthers(keep->id);
  EXPECT_NE(other->flags & kMtSuspended, 0u);
  EXPECT_EQ(MtResumeAll(), 6);
}

struct FindResult {
  MTCB* self = nullptr;
  MTCB* found = nullptr;
};
FindResult g_find;

void findSelf(MTCB* block) {
  g_find.self = block;
  g_find.found = MtFind(kMtCurrentId);
  for (;;) {
    MtWait(0);
  }
}

TEST_F(MtTest, FindCurrentGivesTheRunningContext) {
  g_find = {};
  EXPECT_EQ(MtFind(kMtCurrentId), MtGetList(0));
  MTCB* block = create(findSelf, "find");
  round();
  EXPECT_EQ(g_find.self, block);
  EXPECT_EQ(g_find.found, block);
  EXPECT_EQ(MtFind(kMtCurrentId), MtGetList(0));
  EXPECT_EQ(MtFind(-1), nullptr);
  EXPECT_EQ(MtFind(block->id), block);
  EXPECT_EQ(MtFind(999), nullptr);
}

void returnAtOnce(MTCB* /*block*/) { record("ran"); }
void exitAtOnce(MTCB* /*block*/) {
  record("ran");
  MtExit();
  record("after exit");
}
void killSelfCurrent(MTCB* /*block*/) {
  record("ran");
  MtKill(kMtCurrentId);
  record("after kill");
}
void killSelfById(MTCB* block) {
  record("ran");
  MtKill(block->id);
  record("after kill");
}

TEST_F(MtTest, SelfEndedMicroThreadsRunTheirExitCallbackAndAreReleased) {
  const MtEntry entries[] = {returnAtOnce, exitAtOnce, killSelfCurrent};
  for (MtEntry entry : entries) {
    log.entries.clear();
    log.exitCalls = 0;
    MTCB* block = create(entry, "self");
    block->exitCallback = countExit;
    const int32_t id = block->id;
    round();
    EXPECT_EQ(log.entries, std::vector<std::string>{"ran"});
    EXPECT_EQ(log.exitCalls, 1);
    EXPECT_EQ(MtFind(id), nullptr);
  }
}

TEST_F(MtTest, KilledByIdNeverRunsTheExitCallback) {
  MTCB* block = create(loopNamed, "victim");
  block->exitCallback = countExit;
  const int32_t id = block->id;
  round();
  MtKill(id);
  EXPECT_EQ(MtFind(id), nullptr);
  round();
  EXPECT_EQ(log.exitCalls, 0);
  EXPECT_EQ(log.entries.size(), 1u);
  MtKill(id);   // unknown id: nothing
  MtKill(-1);   // none
  MtKill(0);    // a head: never released
  EXPECT_EQ(MtGetList(0)->flags & kMtAlive, kMtAlive);
}

TEST_F(MtTest, KillingTheRunningBlockByItsOwnIdEndsItWithoutExitCallback) {
  MTCB* block = create(killSelfById, "own");
  block->exitCallback = countExit;
  const int32_t id = block->id;
  round();
  EXPECT_EQ(log.entries, std::vector<std::string>{"ran"});
  EXPECT_EQ(log.exitCalls, 0);
  EXPECT_EQ(MtFind(id), nullptr);
}

TEST_F(MtTest, EndedBlockBeforeOthersIsReleasedByTheNextContext) {
  create(returnAtOnce, "first", 1)->exitCallback = countExit;
  create(loopNamed, "second", 2);
  round();
  round();
  EXPECT_EQ(log.entries, (std::vector<std::string>{"ran", "second", "second"}));
  EXPECT_EQ(MtGetList(0)->next->priority, 2);
  EXPECT_EQ(MtGetList(0)->next->next, nullptr);
}

TEST_F(MtTest, ExitOnTheThreadContextDoesNothing) {
  MtExit();
  MtKill(kMtCurrentId);
  EXPECT_EQ(MtGetCurrent(), MtGetList(0));
}

void waitForEnd(MTCB* block) {
  MtWaitEnd(static_cast<int32_t>(reinterpret_cast<intptr_t>(block->user)));
  record("ended at " + std::to_string(g_log->round));
}

void endAfterThreeRounds(MTCB* /*block*/) {
  MtWait(0);
  MtWait(0);
}

TEST_F(MtTest, WaitEndYieldsUntilTheOtherIsGone) {
  MTCB* target = create(endAfterThreeRounds, "target", 5);
  MTCB* waiter = create(waitForEnd, "waiter", 1);
  waiter->user = reinterpret_cast<void*>(static_cast<intptr_t>(target->id));
  for (int32_t i = 0; i < 5; ++i) {
    round();
  }
  EXPECT_EQ(log.entries, std::vector<std::string>{"ended at 4"});
}

TEST_F(MtTest, SortListRestoresPriorityOrder) {
  MTCB* a = create(loopNamed, "a", 1);
  MTCB* b = create(loopNamed, "b", 2);
  MTCB* c = create(loopNamed, "c", 3);
  c->priority = 0;
  a->priority = 3;
  MtSortList(0);
  round();
  EXPECT_EQ(log.entries, (std::vector<std::string>{"c", "b", "a"}));
  EXPECT_EQ(b->previous, c);
}

TEST_F(MtTest, TickWaitCountsDownAndSkipsSuspended) {
  MTCB block{};
  EXPECT_TRUE(MtTickWait(&block));
  block.wait = 2;
  EXPECT_FALSE(MtTickWait(&block));
  EXPECT_TRUE(MtTickWait(&block));
  EXPECT_TRUE(MtTickWait(&block));
  block.flags = kMtSuspended;
  EXPECT_FALSE(MtTickWait(&block));
}

// ---------------------------------------------------------------- failures

int32_t g_allocs = 0;
int32_t g_frees = 0;
void* countingAlloc(std::size_t size) {
  ++g_allocs;
  return std::aligned_alloc(16, (size + 15) & ~std::size_t{15});
}
void countingFree(void* block) {
  ++g_frees;
  std::free(block);
}
void* refusingAlloc(std::size_t) { return nullptr; }

TEST_F(MtTest, RefusedFiberFreesTheBlockAndReturnsNull) {
  g_allocs = g_frees = 0;
  MtSetBlockHooks(countingAlloc, countingFree);
  Platform::Os::injectFault(Platform::Os::Fault::FiberCreate, 1);
  EXPECT_EQ(MtCreate(loopNamed, "nofiber", 0, 1, 0, 0), nullptr);
  EXPECT_EQ(g_allocs, 1);
  EXPECT_EQ(g_frees, 1);
  EXPECT_EQ(MtGetList(0)->next, nullptr);
  // The id was not consumed and the next creation works.
  MTCB* block = MtCreate(loopNamed, "fiber", 0, 1, 0, 0);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->id, 1);
  MtRelease(block);
  EXPECT_EQ(g_frees, 2);
}

TEST_F(MtTest, RefusedBlockAllocationReturnsNull) {
  MtSetBlockHooks(refusingAlloc, countingFree);
  EXPECT_EQ(MtCreate(loopNamed, "x", 0, 1, 0, 0), nullptr);
  EXPECT_EQ(MtCreateId(loopNamed, "x", 0, 1, 0), -1);
}

TEST_F(MtTest, CreationFromAnotherThreadGoesToThePendingList) {
  MTCB* fromThread = nullptr;
  MTCB* explicitPending = nullptr;
  int32_t listIndex = -1;
  std::thread other([&] {
    fromThread = MtCreate(loopNamed, "other", 0, 5, 0, -1);
    explicitPending = MtCreate(loopNamed, "pending", 0, 1, 0, 1);
    listIndex = MtGetListIndex();
  });
  other.join();
  ASSERT_NE(fromThread, nullptr);
  ASSERT_NE(explicitPending, nullptr);
  EXPECT_EQ(listIndex, 1);
  EXPECT_EQ(MtGetList(1)->next, nullptr);
  EXPECT_EQ(MtGetList(2)->next, explicitPending);
  EXPECT_EQ(explicitPending->next, fromThread);
  EXPECT_EQ(MtFind(fromThread->id), fromThread);
  // The main list does not run them.
  round();
  EXPECT_TRUE(log.entries.empty());
  // On the main thread, list -1 is the main list.
  EXPECT_EQ(MtCreate(loopNamed, "main", 0, 1, 0, -1), MtGetList(0)->next);
}

TEST_F(MtTest, ManyThreadsCreatingAtOnceGetDistinctIds) {
  constexpr int32_t kThreads = 4;
  constexpr int32_t kEach = 25;
  std::vector<std::thread> threads;
  for (int32_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([] {
      for (int32_t i = 0; i < kEach; ++i) {
        EXPECT_NE(MtCreate(loopNamed, "many", 0, i % 3, 0, -1), nullptr);
      }
    });
  }
  for (std::thread& t : threads) {
    t.join();
  }
  std::vector<bool> seen(kThreads * kEach + 1, false);
  int32_t count = 0;
  int32_t lastPriority = -1;
  for (MTCB* b = MtGetList(2)->next; b != nullptr; b = b->next, ++count) {
    ASSERT_GE(b->id, 1);
    ASSERT_LE(b->id, kThreads * kEach);
    EXPECT_FALSE(seen[b->id]);
    seen[b->id] = true;
    EXPECT_GE(b->priority, lastPriority);
    lastPriority = b->priority;
  }
  EXPECT_EQ(count, kThreads * kEach);
}

// ---------------------------------------------------------------- sysMtClass

struct Task : sysMtClass {
  explicit Task(bool exempt = false) : sysMtClass(exempt) {}
  ~Task() override { ++destroyed; }
  void run(MTCB* /*block*/) override {
    ++runs;
    while (!isStopped() && runs < rounds) {
      MtWait(0);
      ++runs;
    }
  }
  int32_t runs = 0;
  int32_t rounds = 1000;
  static int32_t destroyed;
};
int32_t Task::destroyed = 0;

int32_t g_endHooks = 0;
void countEndHook(MTCB* /*block*/) { ++g_endHooks; }

TEST_F(MtTest, TaskStartsJoinsAndStops) {
  Task task;
  EXPECT_EQ(task.mtId, -1);
  EXPECT_EQ(task.mtFlags, 0);
  EXPECT_EQ(Task(true).mtFlags, static_cast<int32_t>(kMtExempt));
  ASSERT_TRUE(task.start("task", 0, 10));
  MTCB* block = MtFind(task.mtId);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->user, &task);
  EXPECT_EQ(block->exitCallback != nullptr, true);
  round();
  EXPECT_EQ(task.runs, 1);
  EXPECT_FALSE(task.join(false));
  EXPECT_FALSE(task.isStopped());

  g_endHooks = 0;
  task.endHook = countEndHook;
  task.requestStop(false);
  EXPECT_TRUE(task.isStopped());
  EXPECT_NE(block->flags & kMtStopRequested, 0u);
  round();
  EXPECT_EQ(task.mtId, -1); // resetId from the end hook
  EXPECT_EQ(g_endHooks, 1);
  EXPECT_TRUE(task.join(false));
  EXPECT_TRUE(task.isStopped());
}

// Joins the task given through user from a micro-thread.
void joinTask(MTCB* block) {
  Task* task = static_cast<Task*>(block->user);
  task->requestStop(true);
  record("joined at " + std::to_string(g_log->round));
}

TEST_F(MtTest, RequestStopWithWaitJoinsFromAMicroThread) {
  Task task;
  ASSERT_TRUE(task.start("task", 0, 10));
  MTCB* joiner = create(joinTask, "joiner", 20);
  joiner->user = &task;
  round(); // task runs, then joiner requests the stop and waits
  round(); // task sees the stop and ends; joiner still finds the block until released
  round();
  EXPECT_EQ(task.runs, 2);
  ASSERT_EQ(log.entries.size(), 1u);
  EXPECT_EQ(task.mtId, -1);
}

TEST_F(MtTest, FlaggedTaskDestroysItselfWhenItEnds) {
  Task::destroyed = 0;
  Task* task = new Task();
  task->mtFlags |= kMtOwnsUser;
  task->rounds = 2;
  ASSERT_TRUE(task->start("owned", 0, 10));
  const int32_t id = task->mtId;
  round();
  EXPECT_EQ(Task::destroyed, 0);
  round();
  EXPECT_EQ(Task::destroyed, 1);
  EXPECT_EQ(MtFind(id), nullptr);
}

TEST_F(MtTest, ReleasingAFlaggedBlockDestroysItsTask) {
  Task::destroyed = 0;
  Task* task = new Task();
  task->mtFlags |= kMtOwnsUser;
  ASSERT_TRUE(task->start("owned", 0, 10));
  round();
  MtKill(task->mtId); // the destructor's own kill finds nothing
  EXPECT_EQ(Task::destroyed, 1);
}

TEST_F(MtTest, TaskKillAndDestructorReleaseTheMicroThread) {
  int32_t id;
  {
    Task task;
    ASSERT_TRUE(task.start("scoped", 0, 10));
    id = task.mtId;
    round();
  }
  EXPECT_EQ(MtFind(id), nullptr);
  Task task;
  ASSERT_TRUE(task.start("killed", 0, 10));
  id = task.mtId;
  task.kill();
  EXPECT_EQ(task.mtId, -1);
  EXPECT_EQ(MtFind(id), nullptr);
  Platform::Os::injectFault(Platform::Os::Fault::FiberCreate, 1);
  EXPECT_FALSE(task.start("refused", 0, 10));
  EXPECT_EQ(task.mtId, -1);
}

} // namespace
