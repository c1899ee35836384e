#include "system/thread/spin_lock.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(SpinLock, WordValues) {
  uint32_t word = 0;
  EXPECT_EQ(spinLockAcquire(&word), 0u);
  EXPECT_EQ(word, 0x00010001u);
  EXPECT_EQ(spinLockRelease(&word), 0x00010001u);
  EXPECT_EQ(word, 0x00020000u);
}

TEST(SpinLock, VersionWraps) {
  uint32_t word = 0xFFFF0000u;
  spinLockAcquire(&word);
  EXPECT_EQ(word, 0x00000001u);
  word = 0xFFFF0001u;
  spinLockRelease(&word);
  EXPECT_EQ(word, 0u);
}

TEST(SpinLock, TryAcquireAndGuard) {
  uint32_t word = 0x00050000u;
  {
    sysSpinLockGuard guard(&word);
    EXPECT_EQ(word, 0x00060001u);
    EXPECT_FALSE(spinLockTryAcquire(&word)); // held: no change
    EXPECT_EQ(word, 0x00060001u);
  }
  EXPECT_EQ(word, 0x00070000u);
  EXPECT_TRUE(spinLockTryAcquire(&word));
  EXPECT_EQ(word, 0x00080001u);
  spinLockRelease(&word);
}

TEST(SpinLock, MutualExclusion) {
  uint32_t word = 0;
  int64_t counter = 0; // guarded by word only
  constexpr int kThreads = 4;
  constexpr int kRounds = 20000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        sysSpinLockGuard guard(&word);
        ++counter;
      }
    });
  }
  for (std::thread& t : threads)
    t.join();
  EXPECT_EQ(counter, int64_t{kThreads} * kRounds);
  // Two version steps per acquire/release pair, wrapping at 16 bits.
  EXPECT_EQ(word, ((2u * kThreads * kRounds) & 0xFFFFu) << 16);
}

} // namespace
