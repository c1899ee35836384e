#include "platform/os/os.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <sys/single_threaded.h>
#include <thread>
#include <vector>

namespace Os = Platform::Os;
using Os::WaitResult;

namespace {

class OsSync : public ::testing::Test {
protected:
  void SetUp() override { Os::clearFaults(); }
  void TearDown() override { Os::clearFaults(); }
};

// ---------------------------------------------------------------- mutex

TEST_F(OsSync, MutexIsRecursiveAndOnlyItsOwnerUnlocks) {
  Os::Mutex* mutex = Os::createMutex(nullptr);
  ASSERT_NE(mutex, nullptr);
  EXPECT_EQ(Os::lockMutex(mutex, Os::kInfinite), WaitResult::Signaled);
  EXPECT_EQ(Os::lockMutex(mutex, 0), WaitResult::Signaled);

  bool strangerUnlocked = true;
  WaitResult strangerLock = WaitResult::Signaled;
  std::thread([&] {
    strangerUnlocked = Os::unlockMutex(mutex);
    strangerLock = Os::lockMutex(mutex, 0);
  }).join();
  EXPECT_FALSE(strangerUnlocked);
  EXPECT_EQ(strangerLock, WaitResult::Timeout);

  EXPECT_TRUE(Os::unlockMutex(mutex));
  EXPECT_TRUE(Os::unlockMutex(mutex));
  EXPECT_FALSE(Os::unlockMutex(mutex)); // no longer owned
  std::thread([&] {
    strangerLock = Os::lockMutex(mutex, 0);
    Os::unlockMutex(mutex);
  }).join();
  EXPECT_EQ(strangerLock, WaitResult::Signaled);
  Os::closeMutex(mutex);
}

TEST_F(OsSync, TimedLockFromAnotherThreadTimesOut) {
  Os::Mutex* mutex = Os::createMutex("TimedLock");
  ASSERT_EQ(Os::lockMutex(mutex, Os::kInfinite), WaitResult::Signaled);
  WaitResult result = WaitResult::Signaled;
  std::thread([&] { result = Os::lockMutex(mutex, 20); }).join();
  EXPECT_EQ(result, WaitResult::Timeout);
  Os::unlockMutex(mutex);
  Os::closeMutex(mutex);
}

TEST_F(OsSync, SameNameGivesSameObjectUntilTheLastCloseFreesTheName) {
  Os::Mutex* first = Os::createMutex("Shared");
  Os::Mutex* second = Os::createMutex("Shared");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  EXPECT_EQ(Os::createEvent(false, false, "Shared"), nullptr);
  EXPECT_EQ(Os::createSemaphore(0, 1, "Shared"), nullptr);

  // Locked through one handle, owned through the other.
  ASSERT_EQ(Os::lockMutex(first, 0), WaitResult::Signaled);
  Os::closeMutex(first);
  EXPECT_TRUE(Os::unlockMutex(second));
  Os::closeMutex(second);

  Os::Event* event = Os::createEvent(false, false, "Shared");
  EXPECT_NE(event, nullptr);
  Os::closeEvent(event);
}

TEST_F(OsSync, NamedObjectHandlesCountsEveryOpenHandle) {
  EXPECT_EQ(Os::namedObjectHandles("Counted"), 0);
  Os::Mutex* first = Os::createMutex("Counted");
  Os::Mutex* second = Os::createMutex("Counted");
  EXPECT_EQ(Os::namedObjectHandles("Counted"), 2);
  Os::closeMutex(first);
  EXPECT_EQ(Os::namedObjectHandles("Counted"), 1);
  Os::closeMutex(second);
  EXPECT_EQ(Os::namedObjectHandles("Counted"), 0);
  EXPECT_EQ(Os::namedObjectHandles(""), 0);
  EXPECT_EQ(Os::namedObjectHandles(nullptr), 0);
}

struct Handshake {
  Os::Mutex* mutex;
  Os::Event* locked;
  Os::Event* finish;
};

uint32_t lockAndEnd(void* argument) {
  auto* handshake = static_cast<Handshake*>(argument);
  Os::lockMutex(handshake->mutex, Os::kInfinite);
  Os::lockMutex(handshake->mutex, Os::kInfinite); // ends holding it twice
  Os::setEvent(handshake->locked);
  Os::waitEvent(handshake->finish, Os::kInfinite);
  return 0;
}

TEST_F(OsSync, MutexHeldByAnEndedThreadIsAbandonedToTheNextWaiter) {
  Handshake handshake{Os::createMutex(nullptr), Os::createEvent(true, false, nullptr),
                      Os::createEvent(true, false, nullptr)};
  Os::Thread* thread = Os::createThread(lockAndEnd, &handshake, 0, "Abandoner");
  ASSERT_NE(thread, nullptr);
  ASSERT_EQ(Os::waitEvent(handshake.locked, Os::kInfinite), WaitResult::Signaled);
  EXPECT_EQ(Os::lockMutex(handshake.mutex, 0), WaitResult::Timeout);
  Os::setEvent(handshake.finish);
  // Blocks until the owner ends, then owns it with the abandonment reported once.
  EXPECT_EQ(Os::lockMutex(handshake.mutex, Os::kInfinite), WaitResult::Abandoned);
  EXPECT_TRUE(Os::unlockMutex(handshake.mutex));
  EXPECT_FALSE(Os::unlockMutex(handshake.mutex));
  EXPECT_EQ(Os::lockMutex(handshake.mutex, 0), WaitResult::Signaled);
  EXPECT_TRUE(Os::unlockMutex(handshake.mutex));
  EXPECT_TRUE(Os::waitThread(thread, Os::kInfinite));
  Os::closeThread(thread);
  Os::closeMutex(handshake.mutex);
  Os::closeEvent(handshake.locked);
  Os::closeEvent(handshake.finish);
}

TEST_F(OsSync, MutexHeldByAnEndedForeignThreadIsAbandonedToo) {
  Os::Mutex* mutex = Os::createMutex(nullptr);
  std::thread([&] { Os::lockMutex(mutex, Os::kInfinite); }).join();
  EXPECT_EQ(Os::lockMutex(mutex, 0), WaitResult::Abandoned);
  EXPECT_TRUE(Os::unlockMutex(mutex));
  Os::closeMutex(mutex);
}

TEST_F(OsSync, MutexExcludesConcurrentIncrements) {
  Os::Mutex* mutex = Os::createMutex("Counter");
  int32_t counter = 0;
  constexpr int32_t kThreads = 4;
  constexpr int32_t kRounds = 2000;
  std::vector<std::thread> threads;
  for (int32_t i = 0; i < kThreads; ++i)
    threads.emplace_back([&] {
      Os::Mutex* handle = Os::createMutex("Counter");
      for (int32_t round = 0; round < kRounds; ++round) {
        ASSERT_EQ(Os::lockMutex(handle, Os::kInfinite), WaitResult::Signaled);
        ++counter;
        Os::unlockMutex(handle);
      }
      Os::closeMutex(handle);
    });
  for (auto& thread : threads)
    thread.join();
  EXPECT_EQ(counter, kThreads * kRounds);
  Os::closeMutex(mutex);
}

// A mutex taken while the process has one thread (the plain-store path) is
// held as any other once a second thread exists: that thread cannot take it,
// waits for it, and gets it when the owner lets go. Runs in a child process,
// which starts with a single thread.
TEST_F(OsSync, MutexTakenWhileSingleThreadedHoldsAgainstLaterThreads) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // the child runs this test alone, from the start
  EXPECT_EXIT(
      {
        int code = __libc_single_threaded ? 0 : 10;
        Os::Mutex* mutex = Os::createMutex("SingleThreadedStart");
        if (Os::lockMutex(mutex, Os::kInfinite) != WaitResult::Signaled ||
            Os::lockMutex(mutex, 0) != WaitResult::Signaled)
          code = 1;
        WaitResult stranger = WaitResult::Signaled;
        WaitResult waited = WaitResult::Failed;
        std::thread([&] { stranger = Os::lockMutex(mutex, 0); }).join();
        if (stranger != WaitResult::Timeout)
          code = 2;
        std::thread waiter([&] {
          waited = Os::lockMutex(mutex, Os::kInfinite);
          Os::unlockMutex(mutex);
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!Os::unlockMutex(mutex) || !Os::unlockMutex(mutex) || Os::unlockMutex(mutex))
          code = 3;
        waiter.join();
        if (waited != WaitResult::Signaled)
          code = 4;
        std::_Exit(code);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(OsSync, InjectedMutexFailures) {
  Os::injectFault(Os::Fault::MutexCreate, 1);
  EXPECT_EQ(Os::createMutex("Faulty"), nullptr);
  Os::Mutex* mutex = Os::createMutex("Faulty");
  ASSERT_NE(mutex, nullptr);
  Os::injectFault(Os::Fault::Wait, 1);
  EXPECT_EQ(Os::lockMutex(mutex, 0), WaitResult::Failed);
  EXPECT_EQ(Os::lockMutex(mutex, 0), WaitResult::Signaled);
  Os::injectFault(Os::Fault::Release, 1);
  EXPECT_FALSE(Os::unlockMutex(mutex));
  EXPECT_TRUE(Os::unlockMutex(mutex)); // the failed unlock left it owned
  EXPECT_FALSE(Os::unlockMutex(mutex));
  Os::closeMutex(mutex);
}

// The inline lock and unlock share the state with lockMutex and unlockMutex:
// recursion across both forms, a stranger's unlock and try, a waiter blocked in
// the inline lock woken by the last unlock, abandonment by a thread that only
// ever locked inline, and injected failures.
TEST_F(OsSync, InlineLockAndUnlockActAsTheCalls) {
  Os::Mutex* mutex = Os::createMutex(nullptr);
  Os::MutexState* state = Os::mutexState(mutex);
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(Os::mutexState(nullptr), nullptr);
  const uint32_t self = Os::mutexOwnerId();
  EXPECT_EQ(self, Os::currentThreadId());
  EXPECT_EQ(Os::lockMutexAs(state, self), WaitResult::Signaled);
  EXPECT_EQ(Os::lockMutex(mutex, 0), WaitResult::Signaled);
  EXPECT_EQ(Os::lockMutexAs(state, self), WaitResult::Signaled);

  bool strangerUnlocked = true;
  WaitResult strangerLock = WaitResult::Signaled;
  std::thread([&] {
    strangerUnlocked = Os::unlockMutexAs(state, Os::mutexOwnerId());
    strangerLock = Os::lockMutex(mutex, 0);
  }).join();
  EXPECT_FALSE(strangerUnlocked);
  EXPECT_EQ(strangerLock, WaitResult::Timeout);

  std::atomic<bool> waiterHolds{false};
  WaitResult waited = WaitResult::Failed;
  std::thread waiter([&] {
    const uint32_t id = Os::mutexOwnerId();
    waited = Os::lockMutexAs(state, id);
    waiterHolds.store(true);
    Os::unlockMutexAs(state, id);
  });
  EXPECT_TRUE(Os::unlockMutexAs(state, self));
  EXPECT_TRUE(Os::unlockMutex(mutex));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(waiterHolds.load());  // one level is still held
  EXPECT_TRUE(Os::unlockMutexAs(state, self));
  waiter.join();
  EXPECT_EQ(waited, WaitResult::Signaled);
  EXPECT_FALSE(Os::unlockMutexAs(state, self));

  std::thread([&] { Os::lockMutexAs(state, Os::mutexOwnerId()); }).join();
  EXPECT_EQ(Os::lockMutexAs(state, self), WaitResult::Abandoned);
  EXPECT_TRUE(Os::unlockMutexAs(state, self));

  Os::injectFault(Os::Fault::Wait, 1);
  EXPECT_EQ(Os::lockMutexAs(state, self), WaitResult::Failed);
  EXPECT_EQ(Os::lockMutexAs(state, self), WaitResult::Signaled);
  Os::injectFault(Os::Fault::Release, 1);
  EXPECT_FALSE(Os::unlockMutexAs(state, self));
  Os::clearFaults();
  EXPECT_TRUE(Os::unlockMutexAs(state, self)); // the failed unlock left it owned
  EXPECT_FALSE(Os::unlockMutexAs(state, self));
  Os::closeMutex(mutex);
}

TEST_F(OsSync, InlineLockExcludesConcurrentIncrements) {
  Os::Mutex* mutex = Os::createMutex(nullptr);
  Os::MutexState* state = Os::mutexState(mutex);
  int32_t counter = 0;
  constexpr int32_t kThreads = 4;
  constexpr int32_t kRounds = 2000;
  std::vector<std::thread> threads;
  for (int32_t i = 0; i < kThreads; ++i)
    threads.emplace_back([&] {
      for (int32_t round = 0; round < kRounds; ++round) {
        const uint32_t self = Os::mutexOwnerId();
        ASSERT_EQ(Os::lockMutexAs(state, self), WaitResult::Signaled);
        ++counter;
        Os::unlockMutexAs(state, self);
      }
    });
  for (auto& thread : threads)
    thread.join();
  EXPECT_EQ(counter, kThreads * kRounds);
  Os::closeMutex(mutex);
}

// ---------------------------------------------------------------- semaphore

TEST_F(OsSync, SemaphoreCountsUpToTheLargestMaximum) {
  Os::Semaphore* semaphore = Os::createSemaphore(0, INT32_MAX, nullptr);
  ASSERT_NE(semaphore, nullptr);
  int32_t previous = -1;
  EXPECT_TRUE(Os::releaseSemaphore(semaphore, INT32_MAX - 1, &previous));
  EXPECT_EQ(previous, 0);
  EXPECT_TRUE(Os::releaseSemaphore(semaphore, 1, &previous));
  EXPECT_EQ(previous, INT32_MAX - 1);
  previous = -1;
  EXPECT_FALSE(Os::releaseSemaphore(semaphore, 1, &previous)); // no overflow past the maximum
  EXPECT_EQ(previous, -1);
  EXPECT_EQ(Os::waitSemaphore(semaphore, 0), WaitResult::Signaled);
  EXPECT_TRUE(Os::releaseSemaphore(semaphore, 1, &previous));
  EXPECT_EQ(previous, INT32_MAX - 1);
  Os::closeSemaphore(semaphore);
}

TEST_F(OsSync, ReleasePastTheMaximumChangesNothing) {
  Os::Semaphore* semaphore = Os::createSemaphore(1, 2, nullptr);
  EXPECT_FALSE(Os::releaseSemaphore(semaphore, 2));
  EXPECT_FALSE(Os::releaseSemaphore(semaphore, 0));
  EXPECT_FALSE(Os::releaseSemaphore(semaphore, -1));
  int32_t previous = -1;
  EXPECT_TRUE(Os::releaseSemaphore(semaphore, 1, &previous));
  EXPECT_EQ(previous, 1);
  EXPECT_EQ(Os::waitSemaphore(semaphore, 0), WaitResult::Signaled);
  EXPECT_EQ(Os::waitSemaphore(semaphore, 0), WaitResult::Signaled);
  EXPECT_EQ(Os::waitSemaphore(semaphore, 0), WaitResult::Timeout);
  EXPECT_EQ(Os::waitSemaphore(semaphore, 10), WaitResult::Timeout);
  Os::closeSemaphore(semaphore);
}

struct SemaphoreArguments {
  int32_t initial;
  int32_t maximum;
  bool made;
};

void PrintTo(const SemaphoreArguments& arguments, std::ostream* out) {
  *out << arguments.initial << " of " << arguments.maximum;
}

class OsSemaphoreCreation : public ::testing::TestWithParam<SemaphoreArguments> {};

TEST_P(OsSemaphoreCreation, RefusesCountsOutsideTheRange) {
  Os::Semaphore* semaphore = Os::createSemaphore(GetParam().initial, GetParam().maximum, nullptr);
  EXPECT_EQ(semaphore != nullptr, GetParam().made);
  Os::closeSemaphore(semaphore);
}

INSTANTIATE_TEST_SUITE_P(Os, OsSemaphoreCreation,
                         ::testing::Values(SemaphoreArguments{0, 1, true}, SemaphoreArguments{32, 32, true},
                                           SemaphoreArguments{0, INT32_MAX, true}, SemaphoreArguments{2, 1, false},
                                           SemaphoreArguments{-1, 1, false}, SemaphoreArguments{0, 0, false},
                                           SemaphoreArguments{0, -5, false}));

TEST_F(OsSync, SemaphoreWakesABlockedWaiterAndSharesItsName) {
  Os::Semaphore* semaphore = Os::createSemaphore(0, 4, "Work");
  Os::Semaphore* again = Os::createSemaphore(3, 9, "Work"); // counts of an existing object are ignored
  EXPECT_EQ(semaphore, again);
  WaitResult result = WaitResult::Failed;
  std::thread waiter([&] { result = Os::waitSemaphore(semaphore, Os::kInfinite); });
  EXPECT_TRUE(Os::releaseSemaphore(again, 1));
  waiter.join();
  EXPECT_EQ(result, WaitResult::Signaled);
  EXPECT_EQ(Os::waitSemaphore(semaphore, 0), WaitResult::Timeout);
  Os::closeSemaphore(semaphore);
  Os::closeSemaphore(again);
}

TEST_F(OsSync, InjectedSemaphoreFailures) {
  Os::injectFault(Os::Fault::SemaphoreCreate, 1);
  EXPECT_EQ(Os::createSemaphore(0, 1, nullptr), nullptr);
  Os::Semaphore* semaphore = Os::createSemaphore(1, 1, nullptr);
  ASSERT_NE(semaphore, nullptr);
  Os::injectFault(Os::Fault::Wait, 1);
  EXPECT_EQ(Os::waitSemaphore(semaphore, 0), WaitResult::Failed);
  EXPECT_EQ(Os::waitSemaphore(semaphore, 0), WaitResult::Signaled); // the failed wait took nothing
  Os::injectFault(Os::Fault::Release, 1);
  EXPECT_FALSE(Os::releaseSemaphore(semaphore, 1));
  EXPECT_EQ(Os::waitSemaphore(semaphore, 0), WaitResult::Timeout);
  Os::closeSemaphore(semaphore);
}

// ---------------------------------------------------------------- event

TEST_F(OsSync, AutoResetEventReleasesExactlyOneWaiterPerSet) {
  Os::Event* event = Os::createEvent(false, false, nullptr);
  std::mutex lock;
  std::condition_variable woke;
  int32_t released = 0;
  constexpr int32_t kWaiters = 4;
  std::vector<std::thread> waiters;
  for (int32_t i = 0; i < kWaiters; ++i)
    waiters.emplace_back([&] {
      EXPECT_EQ(Os::waitEvent(event, Os::kInfinite), WaitResult::Signaled);
      std::lock_guard<std::mutex> guard(lock);
      ++released;
      woke.notify_all();
    });
  for (int32_t set = 1; set <= kWaiters; ++set) {
    EXPECT_TRUE(Os::setEvent(event));
    std::unique_lock<std::mutex> guard(lock);
    woke.wait(guard, [&] { return released >= set; });
    // The waiter consumed the event: nothing is left for anyone else.
    EXPECT_EQ(released, set);
    EXPECT_EQ(Os::waitEvent(event, 0), WaitResult::Timeout);
  }
  for (auto& waiter : waiters)
    waiter.join();
  Os::closeEvent(event);
}

TEST_F(OsSync, AutoResetEventStaysSetUntilAWaiterComes) {
  Os::Event* event = Os::createEvent(false, true, nullptr);
  EXPECT_EQ(Os::waitEvent(event, 0), WaitResult::Signaled);
  EXPECT_EQ(Os::waitEvent(event, 0), WaitResult::Timeout);
  EXPECT_TRUE(Os::setEvent(event));
  EXPECT_TRUE(Os::setEvent(event)); // sets do not add up
  WaitResult later = WaitResult::Failed;
  std::thread([&] { later = Os::waitEvent(event, Os::kInfinite); }).join();
  EXPECT_EQ(later, WaitResult::Signaled);
  EXPECT_EQ(Os::waitEvent(event, 0), WaitResult::Timeout);
  Os::closeEvent(event);
}

TEST_F(OsSync, ManualResetEventReleasesEveryoneUntilReset) {
  Os::Event* event = Os::createEvent(true, false, "Gate");
  Os::Event* same = Os::createEvent(false, true, "Gate");
  EXPECT_EQ(event, same);
  EXPECT_EQ(Os::waitEvent(event, 0), WaitResult::Timeout);
  std::vector<std::thread> waiters;
  std::vector<WaitResult> results(3, WaitResult::Failed);
  for (std::size_t i = 0; i < results.size(); ++i)
    waiters.emplace_back([&, i] { results[i] = Os::waitEvent(same, Os::kInfinite); });
  EXPECT_TRUE(Os::setEvent(event));
  for (auto& waiter : waiters)
    waiter.join();
  for (WaitResult result : results)
    EXPECT_EQ(result, WaitResult::Signaled);
  EXPECT_EQ(Os::waitEvent(event, 0), WaitResult::Signaled);
  EXPECT_TRUE(Os::resetEvent(event));
  EXPECT_EQ(Os::waitEvent(event, 0), WaitResult::Timeout);
  Os::closeEvent(event);
  Os::closeEvent(same);
}

TEST_F(OsSync, InjectedEventFailures) {
  Os::injectFault(Os::Fault::EventCreate, 2);
  EXPECT_EQ(Os::createEvent(true, false, nullptr), nullptr);
  EXPECT_EQ(Os::createEvent(true, false, "Named"), nullptr);
  Os::Event* event = Os::createEvent(true, false, nullptr);
  ASSERT_NE(event, nullptr);
  Os::injectFault(Os::Fault::Release, 1);
  EXPECT_FALSE(Os::setEvent(event));
  EXPECT_EQ(Os::waitEvent(event, 0), WaitResult::Timeout);
  EXPECT_TRUE(Os::setEvent(event));
  Os::injectFault(Os::Fault::Wait, 1);
  EXPECT_EQ(Os::waitEvent(event, 0), WaitResult::Failed);
  EXPECT_EQ(Os::waitEvent(event, 0), WaitResult::Signaled);
  Os::closeEvent(event);
}

TEST_F(OsSync, NullHandlesFail) {
  EXPECT_EQ(Os::lockMutex(nullptr, 0), WaitResult::Failed);
  EXPECT_FALSE(Os::unlockMutex(nullptr));
  EXPECT_EQ(Os::waitSemaphore(nullptr, 0), WaitResult::Failed);
  EXPECT_FALSE(Os::releaseSemaphore(nullptr, 1));
  EXPECT_EQ(Os::waitEvent(nullptr, 0), WaitResult::Failed);
  EXPECT_FALSE(Os::setEvent(nullptr));
}

} // namespace
