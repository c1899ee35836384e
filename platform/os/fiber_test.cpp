#include "platform/os/os.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace Os = Platform::Os;

namespace {

constexpr std::size_t kStack = 65536;

// Converts the calling thread for the life of the guard.
struct ThreadFiber {
  ThreadFiber() : fiber(Os::convertThreadToFiber()) {}
  ~ThreadFiber() { Os::convertFiberToThread(); }
  Os::Fiber* fiber;
};

struct PingPong {
  Os::Fiber* home = nullptr;
  Os::Fiber* ping = nullptr;
  Os::Fiber* pong = nullptr;
  std::vector<std::string> log;
  int32_t rounds = 3;
};

void pingEntry(void* argument) {
  auto* game = static_cast<PingPong*>(argument);
  for (int32_t i = 0; i < game->rounds; ++i) {
    game->log.push_back("ping" + std::to_string(i) + (Os::currentFiber() == game->ping ? "" : "?"));
    Os::switchToFiber(game->pong);
  }
  for (;;)
    Os::switchToFiber(game->home);
}

void pongEntry(void* argument) {
  auto* game = static_cast<PingPong*>(argument);
  for (int32_t i = 0;; ++i) {
    game->log.push_back("pong" + std::to_string(i) + (Os::currentFiber() == game->pong ? "" : "?"));
    Os::switchToFiber(game->ping);
  }
}

TEST(OsFiber, PingPongBetweenTwoFibersAndBack) {
  ThreadFiber thread;
  ASSERT_NE(thread.fiber, nullptr);
  EXPECT_EQ(Os::convertThreadToFiber(), thread.fiber);
  EXPECT_EQ(Os::currentFiber(), thread.fiber);

  PingPong game;
  game.home = thread.fiber;
  game.ping = Os::createFiber(kStack, pingEntry, &game);
  game.pong = Os::createFiber(kStack, pongEntry, &game);
  ASSERT_NE(game.ping, nullptr);
  ASSERT_NE(game.pong, nullptr);
  EXPECT_EQ(Os::fiberArgument(game.ping), &game);

  Os::switchToFiber(game.ping);

  EXPECT_EQ(Os::currentFiber(), thread.fiber);
  const std::vector<std::string> expected{"ping0", "pong0", "ping1", "pong1", "ping2", "pong2"};
  EXPECT_EQ(game.log, expected);
  Os::deleteFiber(game.ping);
  Os::deleteFiber(game.pong);
}

TEST(OsFiber, StackSizeIsRoundedUpToWholePages) {
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  Os::Fiber* fiber = Os::createFiber(32768 + 1, [](void*) {}, nullptr);
  ASSERT_NE(fiber, nullptr);
  EXPECT_EQ(Os::fiberStackSize(fiber), (32768 + page) / page * page);
  Os::deleteFiber(fiber);
}

TEST(OsFiber, ConvertedThreadIsUndoneAndNotCurrentAnyMore) {
  EXPECT_EQ(Os::currentFiber(), nullptr);
  Os::Fiber* fiber = Os::convertThreadToFiber();
  ASSERT_NE(fiber, nullptr);
  EXPECT_EQ(Os::fiberStackSize(fiber), 0u);
  Os::convertFiberToThread();
  EXPECT_EQ(Os::currentFiber(), nullptr);
}

// One fiber resumed alternately by two OS threads. Each resumption must see the
// resuming thread's per-thread values, and the fiber's own stack must survive.
struct Migration {
  std::mutex lock;
  std::condition_variable turnChanged;
  int32_t turn = 0; // which thread resumes the fiber next
  Os::Fiber* fiber = nullptr;
  Os::Fiber* back = nullptr;       // where the fiber returns to, set by the resumer
  uint32_t resumerThread = 0;      // currentThreadId of the resumer
  std::vector<uint32_t> seenInFiber;
  std::vector<uint32_t> expected;
  int32_t resumptions = 0;
};

constexpr int32_t kMigrations = 20;

void migratingEntry(void* argument) {
  auto* state = static_cast<Migration*>(argument);
  int32_t onMyStack = 0;
  for (;;) {
    EXPECT_EQ(Os::currentFiber(), state->fiber);
    state->seenInFiber.push_back(Os::currentThreadId());
    ++onMyStack;
    state->resumptions = onMyStack;
    Os::switchToFiber(state->back);
  }
}

void migrationWorker(Migration* state, int32_t me) {
  ThreadFiber thread;
  for (int32_t round = me; round < kMigrations; round += 2) {
    std::unique_lock<std::mutex> guard(state->lock);
    state->turnChanged.wait(guard, [&] { return state->turn == round; });
    if (state->fiber == nullptr)
      state->fiber = Os::createFiber(kStack, migratingEntry, state);
    state->back = thread.fiber;
    state->expected.push_back(Os::currentThreadId());
    Os::switchToFiber(state->fiber);
    // The fiber is switched out: only now may the other thread take it.
    ++state->turn;
    guard.unlock();
    state->turnChanged.notify_all();
  }
}

TEST(OsFiber, MigratesBetweenThreads) {
  Migration state;
  std::thread first(migrationWorker, &state, 0);
  std::thread second(migrationWorker, &state, 1);
  first.join();
  second.join();
  ASSERT_NE(state.fiber, nullptr);
  EXPECT_EQ(state.resumptions, kMigrations);
  EXPECT_EQ(state.seenInFiber, state.expected);
  ASSERT_EQ(state.expected.size(), static_cast<std::size_t>(kMigrations));
  EXPECT_NE(state.expected[0], state.expected[1]);
  Os::deleteFiber(state.fiber);
}

TEST(OsFiber, RefusedCreationReturnsNull) {
  Os::clearFaults();
  Os::injectFault(Os::Fault::FiberCreate, 1);
  EXPECT_EQ(Os::createFiber(kStack, [](void*) {}, nullptr), nullptr);
  Os::Fiber* fiber = Os::createFiber(kStack, [](void*) {}, nullptr);
  EXPECT_NE(fiber, nullptr);
  Os::deleteFiber(fiber);
  EXPECT_EQ(Os::createFiber(kStack, nullptr, nullptr), nullptr);
}

size_t mappingCount() {
  FILE* maps = std::fopen("/proc/self/maps", "r");
  if (maps == nullptr)
    return 0;
  size_t lines = 0;
  for (int c = std::fgetc(maps); c != EOF; c = std::fgetc(maps))
    lines += c == '\n';
  std::fclose(maps);
  return lines;
}

struct Bounce {
  Os::Fiber* home = nullptr;
  int32_t runs = 0;
};

void bounceEntry(void* argument) {
  auto* bounce = static_cast<Bounce*>(argument);
  for (;;) {
    ++bounce->runs;
    Os::switchToFiber(bounce->home);
  }
}

TEST(OsFiber, ManyCreateRunDeleteCyclesLeaveNoMappingsBehind) {
  ThreadFiber thread;
  Bounce bounce;
  bounce.home = thread.fiber;
  auto cycle = [&] {
    Os::Fiber* fiber = Os::createFiber(kStack, bounceEntry, &bounce);
    ASSERT_NE(fiber, nullptr);
    Os::switchToFiber(fiber);
    Os::deleteFiber(fiber);
  };
  cycle(); // let lazily made allocations settle first
  const size_t before = mappingCount();
  constexpr int32_t kCycles = 1000;
  for (int32_t i = 0; i < kCycles; ++i)
    cycle();
  EXPECT_EQ(bounce.runs, kCycles + 1);
  // A leaked stack leaves two mappings (guard and stack); sanitizers map a little of their own.
  EXPECT_LT(mappingCount(), before + kCycles / 4);
}

volatile int64_t g_depthLeft = INT64_MAX;

void recurseDeep(volatile char* previous) {
  volatile char frame[512];
  frame[0] = previous != nullptr ? previous[0] : 1;
  const int64_t left = g_depthLeft - 1;
  g_depthLeft = left;
  if (left > 0)
    recurseDeep(frame);
  frame[1] = 0; // keeps the call from becoming a jump
}

TEST(OsFiberDeathTest, OverflowHitsTheGuardPage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        ThreadFiber thread;
        Os::Fiber* fiber = Os::createFiber(32768, [](void*) { recurseDeep(nullptr); }, nullptr);
        Os::switchToFiber(fiber);
      },
      "");
}

TEST(OsFiberDeathTest, ReturningEntryAbortsWithAMessage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        ThreadFiber thread;
        Os::Fiber* fiber = Os::createFiber(kStack, [](void*) {}, nullptr);
        Os::switchToFiber(fiber);
      },
      "fiber entry returned");
}

} // namespace
