#include "game/online/game_server.h"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

class GameServerEventTest : public ::testing::Test {
protected:
  void SetUp() override { GameServer::clearQueuedEvents(); }
  void TearDown() override { GameServer::clearQueuedEvents(); }
};

TEST_F(GameServerEventTest, EventsQueueInOrderWithTheirRequestNumbers) {
  GameServer::GameEvent defeat;
  defeat.kind = 10;
  defeat.subKind = 12;
  defeat.chrKey = 0x70001u;
  defeat.rank = 3;
  GameServer::GameEvent progress;
  progress.kind = 70;
  progress.value = 20;

  GameServer::GameServerRequest first;
  GameServer::GameServerRequest second;
  GameServer::postEvent(&first, defeat, 0);
  GameServer::postEvent(&second, progress, 0);
  GameServer::postEvent(nullptr, progress, 0);

  EXPECT_EQ(second.number, first.number + 1);
  EXPECT_EQ(first.event.chrKey, 0x70001u);
  EXPECT_EQ(first.event.rank, 3);
  const std::vector<GameServer::GameEvent> events = GameServer::queuedEvents();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].kind, 10);
  EXPECT_EQ(events[0].subKind, 12);
  EXPECT_EQ(events[1].kind, 70);
  EXPECT_EQ(events[1].value, 20);
}

// Character jobs post from several threads at once: nothing is lost.
TEST_F(GameServerEventTest, PostsFromManyThreadsAreAllKept) {
  constexpr int32_t kThreads = 4, kPosts = 200;
  std::vector<std::thread> threads;
  for (int32_t t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      GameServer::GameEvent e;
      e.kind = 10;
      e.value = t;
      for (int32_t i = 0; i < kPosts; ++i)
        GameServer::postEvent(nullptr, e, 0);
    });
  for (std::thread& th : threads)
    th.join();
  EXPECT_EQ(GameServer::queuedEvents().size(), static_cast<size_t>(kThreads * kPosts));
}

} // namespace
