#include "game/online/cm_cmd_request.h"

#include <gtest/gtest.h>

#include "game/online/cm_cmd_accessor.h"
#include "game/online/cm_cmd_manager.h"
#include "game/online/cm_cmd_node.h"
#include "game/online/cm_cmd_queue.h"
#include "game/online/testsupport/coop_fixture.h"

namespace {

// A command object over its own small pools and a one-entry queue.
class TestAccessor : public ICmCmdAccessor {
public:
  TestAccessor() {
    for (CCmCmdFixed& n : fixed) {
      n.homeList = &fixedFree;
      fixedFree.pushBack(&n, false);
    }
    for (CCmCmdFluid& n : fluid) {
      n.homeList = &fluidFree;
      fluidFree.pushBack(&n, false);
    }
  }
  bool hasCurrentNode() const override { return !queue.isEmpty(); }
  CCmCmdNode* acquireNode(const CmCmdRequest& request) override {
    if (request.mode == kCmModeQueued)
      return queue.isFull() ? nullptr : queue.pushSlot();
    CCmCmdList& list = request.mode >= kCmModeFluidOnce ? fluidFree : fixedFree;
    CCmCmdNode* node = list.front();
    list.remove(node, false);
    return node;
  }
  uint8_t submitNode(CCmCmdNode* node, uint8_t option) override {
    submitted = node;
    submitOption = option;
    return submitAnswer;
  }
  uint8_t checkWait() override { return 0; }
  uint8_t getNodeResult() override { return 0; }
  uint8_t checkNode() override { return queue.isEmpty() ? kCmResultNoNode : 0; }
  void releaseNode() override {
    ++releases;
    queue.front()->process();
    queue.pop();
  }
  uint8_t createCommand(CCmCmdNode* node, const CmCmdRequest& request) override {
    uint8_t bytes[12] = {};
    writeCmCmdHeader(bytes, request.id, static_cast<uint8_t>(request.extraFlag != 0 ? 0x09 : 0x01), 0);
    const uint32_t size = request.mode >= kCmModeFluidOnce ? 12 : 8;
    if (node->allocPayload(bytes, size, kCmTargetOthers) == nullptr)
      return kCmResultNoMemory;
    return buildAnswer;
  }

  CCmCmdList fixedFree;
  CCmCmdList fluidFree;
  CCmCmdFixed fixed[2];
  CCmCmdFluid fluid[2];
  TCmCmdQueueFixed<1> queue;
  CCmCmdNode* submitted = nullptr;
  uint8_t submitOption = 0xFF;
  uint8_t submitAnswer = kCmResultDone;
  uint8_t buildAnswer = kCmResultDone;
  int32_t releases = 0;
};

class TestMachine : public ICmCmdSendMachine {
public:
  bool isActive() const override { return active; }
  void run(ICmCmdAccessor& /*accessor*/) override { ++runs; }
  bool active = false;
  int32_t runs = 0;
};

TEST(RunCmCmdRequest, EveryModeAndOptionReturnsTheSentNodeHome) {
  // Nothing acknowledges a command: a node of a kept mode, or kept by option
  // 2, would never be freed, so every sent node goes home.
  struct Case {
    uint8_t mode;
    uint8_t option;
    uint8_t submitAnswer;
    bool result;
  };
  const Case cases[] = {
      {0, 3, kCmResultDone, true},      {1, 3, kCmResultDone, true},     {3, 3, kCmResultDone, true},
      {4, 3, kCmResultDone, true},      {3, 3, kCmResultAccepted, true}, {4, 3, kCmResultRefused, false},
      {1, 3, kCmResultRefused, false},  {0, 3, kCmResultRefused, false}, {0, 2, kCmResultDone, true},
      {0, 2, kCmResultRefused, false},  {3, 2, kCmResultAccepted, true}, {1, 1, kCmResultDone, true},
      {4, 1, kCmResultDone, true},      {0, 1, kCmResultDone, true},
      {4, 0x0B, kCmResultDone, true}, // option & 7 = 3
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << int{c.mode} << " option " << int{c.option} << " answer "
                                    << int{c.submitAnswer});
    TestAccessor accessor;
    accessor.submitAnswer = c.submitAnswer;
    CmCmdRequest request;
    request.id = 27;
    request.mode = c.mode;
    EXPECT_EQ(c.result, runCmCmdRequest(nullptr, accessor, request, c.option));
    ASSERT_NE(nullptr, accessor.submitted);
    EXPECT_EQ(c.option & 7, accessor.submitOption);
    EXPECT_EQ(2u, accessor.fixedFree.count());
    EXPECT_EQ(2u, accessor.fluidFree.count());
  }
}

TEST(RunCmCmdRequest, FailedBuildReleasesWithoutSending) {
  for (const uint8_t mode : {0, 2, 3}) {
    SCOPED_TRACE(int{mode});
    TestAccessor accessor;
    accessor.buildAnswer = kCmResultBadRequest;
    TestMachine machine;
    CmCmdRequest request;
    request.mode = mode;
    EXPECT_FALSE(runCmCmdRequest(&machine, accessor, request, kCmSendNow));
    EXPECT_EQ(nullptr, accessor.submitted);
    EXPECT_EQ(0, machine.runs);
    EXPECT_EQ(2u, accessor.fixedFree.count());
    EXPECT_EQ(2u, accessor.fluidFree.count());
    EXPECT_EQ(mode == kCmModeQueued ? 1 : 0, accessor.releases);
    EXPECT_TRUE(accessor.queue.isEmpty());
  }
}

TEST(RunCmCmdRequest, QueuedModeStartsTheSendMachineOnlyWhenIdle) {
  TestAccessor accessor;
  TestMachine machine;
  CmCmdRequest request;
  request.mode = kCmModeQueued;
  EXPECT_TRUE(runCmCmdRequest(&machine, accessor, request, kCmSendNow));
  EXPECT_EQ(1, machine.runs);
  EXPECT_EQ(nullptr, accessor.submitted);
  EXPECT_EQ(1u, accessor.queue.getCount());
  // The queue is full: no node, false.
  EXPECT_FALSE(runCmCmdRequest(&machine, accessor, request, kCmSendNow));
  accessor.releaseNode();
  machine.active = true;
  EXPECT_TRUE(runCmCmdRequest(&machine, accessor, request, kCmSendNow));
  EXPECT_EQ(1, machine.runs);
}

TEST(RunCmCmdRequest, NoNodeGivesFalse) {
  TestAccessor accessor;
  accessor.fixedFree.remove(&accessor.fixed[0], false);
  accessor.fixedFree.remove(&accessor.fixed[1], false);
  CmCmdRequest request;
  EXPECT_FALSE(runCmCmdRequest(nullptr, accessor, request, kCmSendNow));
  EXPECT_EQ(nullptr, accessor.submitted);
}

// A sender over the real manager: a 24-byte command to the other members.
class PoolSender : public CCmCmdAccessor {
public:
  uint8_t createCommand(CCmCmdNode* node, const CmCmdRequest& request) override {
    uint8_t bytes[24] = {};
    writeCmCmdHeader(bytes, request.id, 0x81, 1);
    return node->setPayload(bytes, sizeof bytes, kCmTargetOthers) ? kCmResultDone : kCmResultNoMemory;
  }
};

TEST(RunCmCmdRequest, KeptModesDoNotDrainThePoolsOverALongRun) {
  // Every frame one command per kept mode for well beyond the pool sizes:
  // each send still finds a node and both pools end full.
  CoopFixture coop(1, 0b011);
  CCmCmdManager& manager = coop.manager();
  PoolSender sender;
  for (int32_t frame = 0; frame < 3000; ++frame) {
    for (const uint8_t mode : {kCmModeFixedKept, kCmModeFluidKept}) {
      CmCmdRequest request;
      request.id = 4;
      request.mode = mode;
      ASSERT_TRUE(runCmCmdRequest(nullptr, sender, request, kCmSendNow)) << "frame " << frame;
    }
  }
  EXPECT_EQ(CCmCmdManager::kFixedPoolSize, manager.freeFixedCount());
  EXPECT_EQ(CCmCmdManager::kFluidPoolSize, manager.freeFluidCount());
  EXPECT_EQ(6000u, coop.wire.packets.size());
}

} // namespace
