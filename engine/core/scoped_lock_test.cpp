#include "engine/core/scoped_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/os/os.h"

namespace Radad {
namespace {

// Several threads increment a plain counter under the lock, taking it again
// inside (recursion); any break of mutual exclusion loses increments.
TEST(PRecursiveMutexTest, ContendedRecursiveIncrementsStayExact) {
  struct Case {
    const char* label;
    bool eventFails; // without its event the lock spins instead of sleeping
  };
  const Case cases[] = {{"with event", false}, {"without event", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.eventFails)
      Platform::Os::injectFault(Platform::Os::Fault::EventCreate, 1);
    PRecursiveMutex lock;
    EXPECT_EQ(c.eventFails ? kResultFailed : kResultOk, lock.create());
    EXPECT_TRUE(lock.isCreated());

    constexpr int kThreads = 4;
    constexpr int kRounds = 5000;
    int64_t counter = 0;
    int64_t innerCounter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&] {
        for (int i = 0; i < kRounds; ++i) {
          PScopedLock outer(lock);
          const int64_t before = counter;
          {
            PScopedLock inner(lock);
            ++innerCounter;
          }
          // Still held after the inner release.
          counter = before + 1;
        }
      });
    }
    for (std::thread& t : threads)
      t.join();
    EXPECT_EQ(kThreads * kRounds, counter);
    EXPECT_EQ(kThreads * kRounds, innerCounter);
    lock.close();
    Platform::Os::clearFaults();
  }
}

TEST(PRecursiveMutexTest, EachTakeNeedsOneReleaseBeforeAnotherThreadGetsIt) {
  PRecursiveMutex lock;
  ASSERT_EQ(kResultOk, lock.create());
  lock.lock();
  lock.lock();
  lock.lock();
  lock.unlock();
  lock.unlock();

  Platform::Os::Event* attempting = Platform::Os::createEvent(true, false, nullptr);
  std::atomic<bool> mainHolds{true};
  bool takenWhileMainHeld = true;
  std::thread other([&] {
    Platform::Os::setEvent(attempting);
    PScopedLock guard(lock);
    takenWhileMainHeld = mainHolds.load();
  });
  Platform::Os::waitEvent(attempting, Platform::Os::kInfinite);
  // Still held once by this thread: the other thread cannot have it yet.
  lock.lock(); // re-entry works while the other thread waits
  lock.unlock();
  mainHolds.store(false);
  lock.unlock(); // last release hands it over
  other.join();
  EXPECT_FALSE(takenWhileMainHeld);
  Platform::Os::closeEvent(attempting);
  lock.close();
}

} // namespace
} // namespace Radad
