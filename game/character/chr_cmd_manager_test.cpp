// The command manager: submission modes, the order of the drain and run,
// pending commands, the kind masks and the pending queries, and submitters
// on several threads against the drain-and-run loop.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "game/character/testsupport/chr_cmd_fixture.h"

namespace {

constexpr uint8_t kQueue = CChrCmdManager::kModeQueue;
constexpr uint8_t kRun = CChrCmdManager::kModeRun;

class ChrCmdManagerTest : public ::testing::Test, public ChrCmdFixture {};

TEST_F(ChrCmdManagerTest, NewCommandsRunOldestFirstAheadOfPendingOnes) {
  codes[9] = 1; // pending: stays in list 0
  ASSERT_TRUE(submitData(9, kQueue));
  commands->drainRequests();
  commands->runLists();
  EXPECT_EQ(order, (std::vector<uint32_t>{9}));
  order.clear();
  for (uint32_t id : {1u, 2u, 3u})
    ASSERT_TRUE(submitData(id, kQueue));
  commands->drainRequests();
  EXPECT_EQ(commands->list(2).count(), 3);
  commands->runLists();
  EXPECT_EQ(order, (std::vector<uint32_t>{1, 2, 3, 9}));
  // The finished ones are idle again; the pending one is stepped on every run.
  EXPECT_EQ(commands->list(0).count(), 1);
  EXPECT_EQ(commands->activePoolNodes(), 1);
  order.clear();
  codes[9] = 0;
  commands->runLists();
  EXPECT_EQ(order, (std::vector<uint32_t>{9}));
  EXPECT_EQ(commands->activePoolNodes(), 0);
}

TEST_F(ChrCmdManagerTest, PendingCodesKeepTheNodeAndItsKindBit) {
  const struct {
    uint8_t code;
    bool kept;
  } cases[] = {{0, false}, {1, true}, {9, true}, {10, false}, {58, false}, {2, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.code));
    codes[7] = c.code;
    ASSERT_TRUE(submitData(7, kQueue));
    EXPECT_NE(commands->mask(0) & 1u << 14, 0u);
    commands->drainRequests();
    EXPECT_EQ(commands->mask(0) & CChrCmdManager::kKindBits, 0u);
    EXPECT_NE(commands->mask(3) & 1u << 14, 0u);
    commands->runLists();
    EXPECT_EQ(commands->mask(3) & CChrCmdManager::kKindBits, 0u);
    EXPECT_EQ((commands->mask(1) & 1u << 14) != 0, c.kept);
    EXPECT_EQ(commands->list(0).count(), c.kept ? 1 : 0);
    codes[7] = 0;
    commands->runLists(); // finishes a kept one
    EXPECT_EQ(commands->mask(1) & CChrCmdManager::kKindBits, 0u);
    EXPECT_EQ(commands->activePoolNodes(), 0);
  }
}

TEST_F(ChrCmdManagerTest, SubmitModes) {
  {
    SCOPED_TRACE("run only, answered later: false, not queued");
    codes[5] = 1;
    EXPECT_FALSE(submitData(5, kRun));
    EXPECT_FALSE(commands->hasRequests());
    EXPECT_EQ(commands->activePoolNodes(), 0); // mode 1 always releases
  }
  {
    SCOPED_TRACE("run or queue, done at once: the request list is never touched");
    codes[5] = 0;
    order.clear();
    EXPECT_TRUE(submitData(5, kRun | kQueue));
    EXPECT_EQ(order, (std::vector<uint32_t>{5}));
    EXPECT_FALSE(commands->hasRequests());
    EXPECT_EQ(commands->mask(0), 0u);
    EXPECT_EQ(commands->activePoolNodes(), 0);
  }
  {
    SCOPED_TRACE("run or queue, answered later: queued and kept until it finishes");
    codes[5] = 1;
    EXPECT_TRUE(submitData(5, kRun | kQueue));
    EXPECT_TRUE(commands->hasRequests());
    EXPECT_EQ(commands->activePoolNodes(), 1);
    codes[5] = 0;
    commands->drainRequests();
    commands->runLists();
    EXPECT_EQ(commands->activePoolNodes(), 0);
  }
  {
    SCOPED_TRACE("queue and run the lists at once");
    order.clear();
    EXPECT_TRUE(submitData(6, kQueue | CChrCmdManager::kModeRunLists));
    EXPECT_TRUE(order.empty()); // not drained yet: the run finds list 2 empty
    commands->drainRequests();
    commands->runLists();
    EXPECT_EQ(order, (std::vector<uint32_t>{6}));
  }
  {
    SCOPED_TRACE("a node whose link is still marked taken is refused");
    CChrCmdNode* node = commands->acquirePoolNode(false);
    ASSERT_NE(node, nullptr);
    node->requestLink.next = sysLockFreeList::kRemoved;
    EXPECT_FALSE(commands->submit(node, kQueue));
    EXPECT_FALSE(commands->hasRequests());
    EXPECT_EQ(node->subState(), 0xFF); // still the issuer's
    node->release();
  }
}

TEST_F(ChrCmdManagerTest, PendingQueries) {
  CChrBase* a = addChr(CChrKey::make(0, 0, 20).value);
  ASSERT_NE(a->selfHandle.get(), nullptr);
  const auto pendingKind = [&](uint8_t kind, uint32_t key, uint32_t keyB) {
    ChrCmdDesc r;
    r.kind = kind;
    r.flags = ChrCmdDesc::kFlagDirect;
    r.key = key;
    r.keyB = keyB;
    return executeChrCmdNow(r, kQueue);
  };
  {
    SCOPED_TRACE("kind 6 alone is never searched");
    ASSERT_TRUE(pendingKind(6, a->getKey(), 0));
    EXPECT_FALSE(commands->broadcastHandle(a->selfHandle));
    commands->drainRequests();
    EXPECT_FALSE(commands->broadcastHandle(a->selfHandle));
    // A kind 2 command beside it opens the list: then kind 6 answers too.
    ASSERT_TRUE(pendingKind(2, CChrKey::make(0, 0, 99).value, 0));
    commands->drainRequests();
    EXPECT_TRUE(commands->broadcastHandle(a->selfHandle));
    commands->runLists();
    EXPECT_FALSE(commands->broadcastHandle(a->selfHandle));
  }
  {
    SCOPED_TRACE("kind 2 on the request list and in list 2");
    ASSERT_TRUE(pendingKind(2, a->getKey(), 0));
    EXPECT_TRUE(commands->broadcastHandle(a->selfHandle));
    commands->drainRequests();
    EXPECT_TRUE(commands->broadcastHandle(a->selfHandle));
    commands->runLists();
    EXPECT_FALSE(commands->broadcastHandle(a->selfHandle));
    EXPECT_EQ(world->count(), 0); // removed by the run
  }
  {
    SCOPED_TRACE("keys: kind 7 is found only beside a kind 1 command");
    const uint32_t key = CChrKey::make(0, 0, 30).value;
    ASSERT_TRUE(pendingKind(7, key, 0));
    EXPECT_FALSE(commands->broadcastKey(key));
    CChrCreateInfo info;
    info.key = CChrKey::make(0, 0, 31).value;
    ChrCmdDesc create;
    create.kind = 1;
    create.flags = ChrCmdDesc::kFlagDirect | ChrCmdDesc::kFlagFluid;
    create.createInfo = &info;
    ASSERT_TRUE(executeChrCmdNow(create, kQueue));
    EXPECT_TRUE(commands->broadcastKey(key));
    EXPECT_TRUE(commands->broadcastKey(info.key));
    EXPECT_FALSE(commands->broadcastKey(CChrKey::make(0, 0, 32).value));
    commands->drainRequests();
    commands->runLists();
    EXPECT_FALSE(commands->broadcastKey(info.key));
  }
  {
    SCOPED_TRACE("an operated-character change is pending from submit to finish");
    CChrBase* b = addChr(CChrKey::make(0, 0, 40).value);
    EXPECT_FALSE(commands->isOperatedChangePending());
    ChrCmdDesc r;
    r.kind = 4;
    r.flags = ChrCmdDesc::kFlagDirect;
    r.handle = b->selfHandle;
    ASSERT_TRUE(executeChrCmdNow(r, kQueue));
    EXPECT_TRUE(commands->isOperatedChangePending());
    commands->drainRequests();
    EXPECT_TRUE(commands->isOperatedChangePending());
    commands->runLists();
    EXPECT_FALSE(commands->isOperatedChangePending());
    EXPECT_EQ(chrCmdLinkRecord().operatedChanges, 1);
    EXPECT_EQ(chrCmdLinkRecord().lastOperatedKey, b->getKey());
  }
}

TEST_F(ChrCmdManagerTest, DetachTakesANodeOffEveryList) {
  TChrCmdQueueFixed queues[3];
  uint32_t ids[3] = {1, 2, 3};
  CChrCmdHandler handlers[3];
  for (int32_t i = 0; i < 3; ++i) {
    handlers[i].queue = &queues[i];
    ASSERT_TRUE(handlers[i].execute(dataRequest(&ids[i], 0), 0));
  }
  // The middle one leaves the request list.
  queues[1].node().detach();
  commands->drainRequests();
  EXPECT_EQ(commands->list(2).count(), 2);
  // And one leaves a process list.
  queues[0].node().detach();
  EXPECT_EQ(commands->list(2).count(), 1);
  commands->runLists();
  EXPECT_EQ(order, (std::vector<uint32_t>{3}));
}

TEST_F(ChrCmdManagerTest, FourSubmittersAgainstTheDrainAndRunLoop) {
  constexpr int32_t kThreads = 4;
  constexpr int32_t kPerThread = 25000;
  // The step (on the loop thread only) counts, and checks that each
  // submitter's commands run in the order it issued them.
  static int32_t s_done = 0;
  static int32_t s_outOfOrder = 0;
  static int64_t s_last[kThreads];
  s_done = 0;
  s_outOfOrder = 0;
  for (int64_t& last : s_last)
    last = -1;
  ChrCmdKindRow row = chrCmdKindRow(14);
  row.process = [](CChrCmdNode& node) {
    uint32_t issued[2] = {};
    std::memcpy(issued, node.args + 8, sizeof issued);
    if (static_cast<int64_t>(issued[1]) <= s_last[issued[0]])
      ++s_outOfOrder;
    s_last[issued[0]] = issued[1];
    ++s_done;
    return uint8_t{0};
  };
  const ChrCmdKindRow old = setChrCmdKindRow(14, row);
  std::atomic<bool> submittersDone{false};
  std::vector<std::thread> threads;
  for (int32_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      TChrCmdQueueFixed queue;
      CChrCmdHandler handler(&queue, nullptr);
      for (uint32_t i = 0; i < kPerThread;) {
        const uint32_t issued[2] = {static_cast<uint32_t>(t), i};
        ChrCmdDesc request;
        request.kind = 14;
        request.data = issued;
        request.dataLength = sizeof issued;
        // Every other command borrows a pool node; the rest go through the
        // thread's own queue, one at a time.
        if ((i & 1) == 0) {
          request.flags = ChrCmdDesc::kFlagDirect;
          if (executeChrCmdNow(request, kQueue))
            ++i;
          else
            std::this_thread::yield(); // every pool node is out for now
        } else if (!handler.isBusy()) {
          if (!handler.execute(request, 0))
            ADD_FAILURE() << "queue-mode execute refused";
          ++i;
        } else {
          handler.update();
          std::this_thread::yield();
        }
      }
      while (handler.isBusy()) {
        handler.update();
        std::this_thread::yield();
      }
    });
  }
  std::thread loop([&] {
    for (;;) {
      const bool last = submittersDone.load();
      commands->drainRequests();
      commands->runLists();
      if (last)
        break;
    }
  });
  for (std::thread& t : threads)
    t.join();
  submittersDone = true;
  loop.join();
  setChrCmdKindRow(14, old);
  EXPECT_EQ(s_done, kThreads * kPerThread);
  EXPECT_EQ(s_outOfOrder, 0);
  EXPECT_EQ(commands->activePoolNodes(), 0);
  EXPECT_FALSE(commands->hasRequests());
  for (int32_t i = 0; i < CChrCmdManager::kListCount; ++i)
    EXPECT_EQ(commands->list(i).count(), 0);
}

} // namespace
