#include "platform/os/os.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <pthread.h>
#include <set>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace Os = Platform::Os;

namespace {

struct Observed {
  uint32_t id = 0;
  std::string fullName;
  std::string osName;
};

uint32_t observe(void* argument) {
  auto* observed = static_cast<Observed*>(argument);
  observed->id = Os::currentThreadId();
  observed->fullName = Os::threadName(observed->id);
  char osName[16] = {};
  ::pthread_getname_np(::pthread_self(), osName, sizeof(osName));
  observed->osName = osName;
  return 42;
}

TEST(OsThread, ReportsExitCodeAndIdAfterWait) {
  Observed observed;
  Os::Thread* thread = Os::createThread(observe, &observed, 0, "Observer");
  ASSERT_NE(thread, nullptr);
  EXPECT_TRUE(Os::waitThread(thread, Os::kInfinite));
  EXPECT_EQ(Os::threadExitCode(thread), 42u);
  EXPECT_NE(observed.id, 0u);
  EXPECT_EQ(Os::threadId(thread), observed.id);
  EXPECT_NE(observed.id, Os::currentThreadId());
  EXPECT_TRUE(Os::waitThread(thread, 0)); // waiting again on an ended thread is fine
  Os::closeThread(thread);
}

uint32_t waitForEvent(void* argument) {
  return Os::waitEvent(static_cast<Os::Event*>(argument), Os::kInfinite) == Os::WaitResult::Signaled ? 7 : 1;
}

TEST(OsThread, WaitTimesOutWhileThreadRuns) {
  Os::Event* go = Os::createEvent(true, false, nullptr);
  Os::Thread* thread = Os::createThread(waitForEvent, go, 0, "Waiter");
  ASSERT_NE(thread, nullptr);
  EXPECT_FALSE(Os::waitThread(thread, 0));
  EXPECT_FALSE(Os::waitThread(thread, 5));
  EXPECT_EQ(Os::threadExitCode(thread), 0u);
  Os::setEvent(go);
  EXPECT_TRUE(Os::waitThread(thread, Os::kInfinite));
  EXPECT_EQ(Os::threadExitCode(thread), 7u);
  Os::closeThread(thread);
  Os::closeEvent(go);
}

TEST(OsThread, ClosingARunningThreadDetachesIt) {
  Os::Event* go = Os::createEvent(true, false, nullptr);
  Os::Event* finished = Os::createEvent(true, false, nullptr);
  struct Pair {
    Os::Event* go;
    Os::Event* finished;
  } pair{go, finished};
  Os::Thread* thread = Os::createThread(
      [](void* argument) -> uint32_t {
        auto* events = static_cast<Pair*>(argument);
        Os::waitEvent(events->go, Os::kInfinite);
        Os::setEvent(events->finished);
        return 0;
      },
      &pair, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  Os::closeThread(thread);
  Os::setEvent(go);
  EXPECT_EQ(Os::waitEvent(finished, Os::kInfinite), Os::WaitResult::Signaled);
  Os::closeEvent(go);
  Os::closeEvent(finished);
}

struct NameCase {
  const char* name;
  const char* osName;
};

class OsThreadNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(OsThreadNames, FullNameInTableShortFormForTheOs) {
  Observed observed;
  Os::Thread* thread = Os::createThread(observe, &observed, 0, GetParam().name);
  ASSERT_NE(thread, nullptr);
  ASSERT_TRUE(Os::waitThread(thread, Os::kInfinite));
  Os::closeThread(thread);
  EXPECT_EQ(observed.fullName, GetParam().name);
  EXPECT_EQ(observed.osName, GetParam().osName);
  EXPECT_STREQ(Os::threadName(observed.id), ""); // the table forgets ended threads
}

INSTANTIATE_TEST_SUITE_P(Os, OsThreadNames,
                         ::testing::Values(NameCase{"Render", "Render"},
                                           NameCase{"FifteenCharName", "FifteenCharName"},
                                           NameCase{"JobWorkerThread12", "JobWorkerThre12"},
                                           NameCase{"ResourceLoaderThread", "ResourceLoaderT"},
                                           NameCase{"Pool1234567890123456", "234567890123456"}));

TEST(OsThread, NullNameLeavesTheTableEmpty) {
  Observed observed;
  Os::Thread* thread = Os::createThread(observe, &observed, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  ASSERT_TRUE(Os::waitThread(thread, Os::kInfinite));
  Os::closeThread(thread);
  EXPECT_EQ(observed.fullName, "");
}

TEST(OsThread, SetCurrentThreadNameFillsTheTable) {
  std::string seen;
  std::thread([&] {
    Os::setCurrentThreadName("SomeLongThreadName7");
    seen = Os::threadName(Os::currentThreadId());
  }).join();
  EXPECT_EQ(seen, "SomeLongThreadName7");
}

TEST(OsThread, StackSizesBelowTheMinimumAreRaised) {
  for (uint32_t size : {1u, 4096u, 200000u}) {
    Os::Thread* thread = Os::createThread(
        [](void*) -> uint32_t {
          pthread_attr_t attributes;
          std::size_t stack = 0;
          if (::pthread_getattr_np(::pthread_self(), &attributes) == 0) {
            ::pthread_attr_getstacksize(&attributes, &stack);
            ::pthread_attr_destroy(&attributes);
          }
          return static_cast<uint32_t>(stack);
        },
        nullptr, size, "Small");
    ASSERT_NE(thread, nullptr) << size;
    ASSERT_TRUE(Os::waitThread(thread, Os::kInfinite));
    EXPECT_GE(Os::threadExitCode(thread), size);
    EXPECT_GE(Os::threadExitCode(thread), static_cast<uint32_t>(::sysconf(_SC_THREAD_STACK_MIN)));
    Os::closeThread(thread);
  }
}

TEST(OsThread, RefusedCreationReturnsNull) {
  Os::clearFaults();
  Os::injectFault(Os::Fault::ThreadCreate, 1);
  EXPECT_EQ(Os::createThread(observe, nullptr, 0, "Refused"), nullptr);
}

// Hooks are process-wide and stay installed, so they record per thread.
thread_local bool t_startHookRan = false;
std::mutex g_hookLock;
std::set<uint32_t> g_exitHookThreads;

TEST(OsThread, StartAndExitHooksRunAroundTheEntry) {
  Os::addThreadStartHook([] { t_startHookRan = true; },
                         [] {
                           std::lock_guard<std::mutex> guard(g_hookLock);
                           g_exitHookThreads.insert(Os::currentThreadId());
                         });
  Os::Thread* thread = Os::createThread(
      [](void*) -> uint32_t {
        std::lock_guard<std::mutex> guard(g_hookLock);
        const bool exitRanEarly = g_exitHookThreads.count(Os::currentThreadId()) != 0;
        return t_startHookRan && !exitRanEarly ? 1 : 0;
      },
      nullptr, 0, "Hooked");
  ASSERT_NE(thread, nullptr);
  ASSERT_TRUE(Os::waitThread(thread, Os::kInfinite));
  EXPECT_EQ(Os::threadExitCode(thread), 1u);
  std::lock_guard<std::mutex> guard(g_hookLock);
  EXPECT_EQ(g_exitHookThreads.count(Os::threadId(thread)), 1u);
  Os::closeThread(thread);
}

int32_t ownNice() {
  errno = 0;
  return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
}

int32_t processNice() {
  return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::getpid()));
}

TEST(OsThread, LowerPrioritiesRaiseTheThreadsNiceValue) {
  const int32_t base = processNice();
  if (base > 9)
    GTEST_SKIP() << "process already runs at nice " << base;
  struct Run {
    Os::Event* go;
    int32_t niceAfterClass = 0;
    int32_t niceAfterFine = 0;
  } run{Os::createEvent(true, false, nullptr)};
  Os::Thread* thread = Os::createThread(
      [](void* argument) -> uint32_t {
        auto* state = static_cast<Run*>(argument);
        Os::waitEvent(state->go, Os::kInfinite);
        state->niceAfterClass = ownNice();
        Os::setCurrentThreadPriority(-2);
        state->niceAfterFine = ownNice();
        return 0;
      },
      &run, 0, "Low");
  ASSERT_NE(thread, nullptr);
  Os::setThreadPriorityClass(thread, Os::kPriorityBelowNormal);
  Os::setEvent(run.go);
  ASSERT_TRUE(Os::waitThread(thread, Os::kInfinite));
  Os::closeThread(thread);
  Os::closeEvent(run.go);
  EXPECT_EQ(run.niceAfterClass, base + 5);
  EXPECT_EQ(run.niceAfterFine, base + 10);
  EXPECT_EQ(processNice(), base); // the main thread is untouched
}

TEST(OsThread, CurrentThreadIdsAreNonZeroAndDistinct) {
  constexpr int32_t kThreads = 4;
  std::vector<uint32_t> ids(kThreads);
  std::vector<std::thread> threads;
  for (int32_t i = 0; i < kThreads; ++i)
    threads.emplace_back([&ids, i] { ids[i] = Os::currentThreadId(); });
  for (auto& thread : threads)
    thread.join();
  std::set<uint32_t> distinct(ids.begin(), ids.end());
  distinct.insert(Os::currentThreadId());
  EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kThreads + 1));
  EXPECT_EQ(distinct.count(0u), 0u);
  EXPECT_EQ(Os::currentThreadId(), Os::currentThreadId());
}

TEST(OsThread, ProcessorCountOverride) {
  const uint32_t real = Os::processorCount();
  EXPECT_GE(real, 1u);
  Os::setProcessorCountOverride(3);
  EXPECT_EQ(Os::processorCount(), 3u);
  Os::setProcessorCountOverride(0);
  EXPECT_EQ(Os::processorCount(), real);
}

} // namespace
