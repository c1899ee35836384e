// The command handler: direct submissions and what becomes of their nodes,
// the queued request machine from submission to release, pool exhaustion
// and the step limit of one run.
#include <gtest/gtest.h>

#include <vector>

#include "game/character/testsupport/chr_cmd_fixture.h"

namespace {

constexpr uint8_t kRun = CChrCmdManager::kModeRun, kQueue = CChrCmdManager::kModeQueue;

class ChrCmdHandlerTest : public ::testing::Test, public ChrCmdFixture {};

TEST_F(ChrCmdHandlerTest, UnsupportedKindsReturnTheNode) {
  for (uint8_t kind : {uint8_t{0}, uint8_t{11}, uint8_t{15}}) {
    SCOPED_TRACE(static_cast<int>(kind));
    ChrCmdDesc r;
    r.kind = kind;
    r.flags = ChrCmdDesc::kFlagDirect;
    EXPECT_FALSE(executeChrCmdNow(r, kQueue));
    EXPECT_EQ(commands->activePoolNodes(), 0);
    TChrCmdQueueFixed queue;
    CChrCmdHandler handler(&queue, nullptr);
    r.flags = 0;
    EXPECT_FALSE(handler.execute(r, 0));
    EXPECT_TRUE(queue.isEmpty());
    EXPECT_FALSE(queue.node().isActive());
  }
  ChrCmdDesc r;
  r.kind = 14;
  EXPECT_FALSE(executeChrCmdNow(r, kQueue)); // not a direct request
}

TEST_F(ChrCmdHandlerTest, DirectSubmissionsKeepOrReleaseTheNode) {
  struct Case {
    const char* name;
    uint8_t mode;
    bool keep;
    uint8_t step; // the command's code when run at once
    bool answer;
    bool queued; // left with the manager
  };
  const Case cases[] = {
      {"queue", kQueue, false, 0, true, true},
      {"queue, keep", kQueue, true, 0, true, true},
      {"run, done", kRun, false, 0, true, false},
      {"run, later", kRun, false, 1, false, false},
      {"run, failed", kRun, true, 58, false, false},
      {"run or queue, done", kRun | kQueue, false, 0, true, false},
      {"run or queue, failed", kRun | kQueue, false, 58, false, false},
      // Queued by submit: the manager's until it finishes.
      {"run or queue, later", kRun | kQueue, false, 1, true, true},
      {"no mode bits", 0, false, 0, false, false},
  };
  uint32_t id = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    codes[id] = c.step;
    ChrCmdDesc r = dataRequest(&id, ChrCmdDesc::kFlagDirect | (c.keep ? ChrCmdDesc::kFlagKeep : 0));
    EXPECT_EQ(executeChrCmdNow(r, c.mode), c.answer);
    EXPECT_EQ(commands->hasRequests(), c.queued);
    EXPECT_EQ(commands->activePoolNodes(), c.queued ? 1 : 0);
    codes[id] = 0;
    commands->drainRequests();
    commands->runLists();
    EXPECT_EQ(commands->activePoolNodes(), 0);
  }
}

TEST_F(ChrCmdHandlerTest, AQueuedCommandIsPolledUntilTheManagerLetsItGo) {
  TChrCmdQueueFixed queue;
  CChrCmdHandler handler(&queue, nullptr);
  const uint32_t id = 8;
  ASSERT_TRUE(handler.execute(dataRequest(&id, 0), 0));
  // 0 -> 1 (submitted) -> 2 (polling); the node waits on the request list.
  EXPECT_EQ(handler.requestStatus.current, StatusSet::make(0, 2));
  EXPECT_EQ(handler.requestStatus.previous, StatusSet::make(0, 1));
  EXPECT_EQ(queue.node().subState(), 0);
  EXPECT_TRUE(commands->hasRequests());
  // Busy: a second request neither restarts the machine nor finds room.
  EXPECT_TRUE(handler.execute(dataRequest(&id, 0), 0) == false);
  EXPECT_EQ(handler.requestStatus.current, StatusSet::make(0, 2));
  for (int32_t frame = 0; frame < 3; ++frame) {
    handler.update();
    EXPECT_EQ(handler.requestStatus.current, StatusSet::make(0, 2));
  }
  commands->drainRequests();
  codes[id] = 1; // still pending after a run
  commands->runLists();
  handler.update();
  EXPECT_EQ(handler.requestStatus.current, StatusSet::make(0, 2));
  codes[id] = 0;
  commands->runLists();
  EXPECT_FALSE(queue.node().isActive()); // released by the manager
  handler.update();                      // 58 -> 4 -> none
  EXPECT_FALSE(handler.isBusy());
  EXPECT_EQ(handler.requestStatus.previous, StatusSet::make(0, 4));
  EXPECT_TRUE(queue.isEmpty());
  EXPECT_EQ(order, (std::vector<uint32_t>{8, 8}));
}

TEST_F(ChrCmdHandlerTest, ExecuteOnABusyHandlerWithRoomAnswersTrueWithoutRestarting) {
  // A queue of two: the second request waits behind the running command.
  class QueueOfTwo final : public IChrCmdQueue<CChrCmdNode> {
  public:
    bool isEmpty() const override { return used == 0; }
    bool isFull() const override { return used == 2; }
    CChrCmdNode* pushBack() override { return used < 2 ? &nodes[(first + used++) % 2] : nullptr; }
    void popFront() override {
      first = (first + 1) % 2;
      --used;
    }
    CChrCmdNode* front() override { return used > 0 ? &nodes[first] : nullptr; }
    CChrCmdFixed nodes[2];
    int32_t used = 0, first = 0;
  } queue;
  CChrCmdHandler handler(&queue, nullptr);
  const uint32_t a = 1, b = 2;
  ASSERT_TRUE(handler.execute(dataRequest(&a, 0), 0));
  const StatusSet previous = handler.requestStatus.previous;
  EXPECT_TRUE(handler.execute(dataRequest(&b, 0), 0));
  EXPECT_EQ(handler.requestStatus.previous, previous);
  EXPECT_EQ(queue.used, 2);
  EXPECT_EQ(queue.nodes[1].subState(), 0xFF); // claimed and packed, not submitted
  // The first finishes; the machine goes straight on with the second.
  commands->drainRequests();
  commands->runLists();
  handler.update();
  EXPECT_TRUE(handler.isBusy());
  EXPECT_EQ(queue.nodes[1].subState(), 0);
  commands->drainRequests();
  commands->runLists();
  handler.update();
  EXPECT_FALSE(handler.isBusy());
  EXPECT_EQ(order, (std::vector<uint32_t>{1, 2}));
}

TEST_F(ChrCmdHandlerTest, ExhaustedPoolAndTheStepLimit) {
  {
    SCOPED_TRACE("every fixed node claimed: false, the cursor stays");
    for (int32_t i = 0; i < 5; ++i)
      commands->acquirePoolNode(false)->release();
    ASSERT_EQ(commands->fixedCursor(), 5u);
    for (int32_t i = 0; i < CChrCmdManager::kFixedCount; ++i)
      ASSERT_TRUE(commands->fixedNode(i).claim());
    const uint32_t id = 1;
    EXPECT_FALSE(executeChrCmdNow(dataRequest(&id), kQueue));
    EXPECT_EQ(commands->fixedCursor(), 5u);
    // A fluid request still finds a node.
    EXPECT_TRUE(executeChrCmdNow(dataRequest(&id, ChrCmdDesc::kFlagDirect | ChrCmdDesc::kFlagFluid), kRun));
    for (int32_t i = 0; i < CChrCmdManager::kFixedCount; ++i)
      commands->fixedNode(i).release();
  }
  {
    SCOPED_TRACE("a run stops after 32 steps");
    // A queue that never empties, and no manager: every submission fails,
    // the front is released and the machine starts again on the same node.
    class EndlessQueue final : public IChrCmdQueue<CChrCmdNode> {
    public:
      bool isEmpty() const override { return false; }
      bool isFull() const override { return false; }
      CChrCmdNode* pushBack() override { return &node; }
      void popFront() override { ++pops; }
      CChrCmdNode* front() override { return &node; }
      CChrCmdFixed node;
      int32_t pops = 0;
    } queue;
    CChrCmdManager::destroy();
    CChrCmdHandler handler(&queue, nullptr);
    const uint32_t id = 1;
    EXPECT_TRUE(handler.execute(dataRequest(&id, 0), 0));
    EXPECT_EQ(handler.requestStatus.stepCount, 32);
    EXPECT_EQ(queue.pops, 16);
    commands = CChrCmdManager::instance();
  }
}

TEST_F(ChrCmdHandlerTest, WithoutAManagerNothingIsIssued) {
  CChrCmdManager::destroy();
  const uint32_t id = 1;
  EXPECT_FALSE(executeChrCmdNow(dataRequest(&id), kQueue));
  TChrCmdQueueFixed queue;
  CChrCmdHandler handler(&queue, nullptr);
  EXPECT_TRUE(handler.execute(dataRequest(&id, 0), 0)); // queued, then 66 -> released
  EXPECT_FALSE(handler.isBusy());
  EXPECT_TRUE(queue.isEmpty());
  commands = CChrCmdManager::instance();
}

} // namespace
