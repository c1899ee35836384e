#include "system/thread/locked_record.h"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(LockedRecord, RunningNumbersGoOnAcrossAClear) {
  LockedRecord<int> record;
  EXPECT_EQ(record.append(7), 0u);
  EXPECT_EQ(record.append(8), 1u);
  EXPECT_EQ(record.items(), (std::vector<int>{7, 8}));
  record.clear();
  EXPECT_TRUE(record.items().empty());
  EXPECT_EQ(record.append(9), 2u);
  EXPECT_EQ(record.items(), (std::vector<int>{9}));
}

TEST(LockedRecord, EveryThreadsAppendIsKeptWithItsOwnNumber) {
  constexpr int kThreads = 4, kAppends = 500;
  LockedRecord<int> record;
  std::vector<std::vector<size_t>> numbers(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kAppends; ++i)
        numbers[t].push_back(record.append(t));
    });
  for (std::thread& th : threads)
    th.join();
  EXPECT_EQ(record.items().size(), static_cast<size_t>(kThreads * kAppends));
  std::vector<bool> seen(kThreads * kAppends, false);
  for (const std::vector<size_t>& list : numbers)
    for (size_t n : list) {
      ASSERT_LT(n, seen.size());
      EXPECT_FALSE(seen[n]) << n;
      seen[n] = true;
    }
}

} // namespace
