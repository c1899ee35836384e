#include "game/online/cm_cmd_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "game/online/testsupport/coop_fixture.h"

namespace {

TEST(CmCmdManager, TargetTagsResolveToMemberMasks) {
  struct Case {
    int32_t code;
    uint32_t guest1; // member 1 of {0, 1, 2}
    uint32_t offline;
  };
  const Case cases[] = {
      {kCmTargetSelf, 0b0010, 0b0001},
      {kCmTargetOthers, 0b0101, 0},
      {kCmTargetHost, 0b0001, 0b0001},
      {kCmTargetNone, 0, 0},
      {kCmTargetAll, 0b0111, 0b0001},
      {2, 0b0100, 0},
      {3, 0, 0}, // not a session member
      {static_cast<int32_t>(2 | kCmTargetAddSelf), 0b0110, 0b0001},
      {static_cast<int32_t>(2 | kCmTargetAddHost), 0b0101, 0b0001},
      {static_cast<int32_t>(kCmTargetMaskForm | 0b1100), 0b0100, 0},
      {static_cast<int32_t>(kCmTargetMaskForm | kCmTargetFlip | 0b0100), 0b0011, 0b0001},
      {static_cast<int32_t>(kCmTargetMaskForm | kCmTargetFlip | kCmTargetAddSelf), 0b0101, 0},
      {static_cast<int32_t>(kCmTargetMaskForm | 0x0FFFFFFF), 0b0111, 0b0001},
  };
  {
    CoopFixture coop(1, 0b0111);
    for (const Case& c : cases)
      EXPECT_EQ(c.guest1, coop.manager().resolveTargets(c.code)) << std::hex << c.code;
  }
  {
    CoopFixture offline;
    for (const Case& c : cases)
      EXPECT_EQ(c.offline, offline.manager().resolveTargets(c.code)) << std::hex << c.code;
  }
}

TEST(CmCmdManager, PoolsHandOutAndTakeBackNodes) {
  CoopFixture coop;
  CCmCmdManager& m = coop.manager();
  EXPECT_EQ(CCmCmdManager::kFixedPoolSize, m.freeFixedCount());
  CCmCmdFixed* fixed = m.allocFixed();
  CCmCmdFluid* fluid = m.allocFluid();
  ASSERT_NE(nullptr, fixed);
  ASSERT_NE(nullptr, fluid);
  EXPECT_EQ(CCmCmdManager::kFixedPoolSize - 1, m.freeFixedCount());
  EXPECT_EQ(CCmCmdManager::kFluidPoolSize - 1, m.freeFluidCount());
  ASSERT_NE(nullptr, fluid->allocPayload(nullptr, 500, 0));
  fixed->process();
  fluid->process();
  EXPECT_EQ(CCmCmdManager::kFixedPoolSize, m.freeFixedCount());
  EXPECT_EQ(CCmCmdManager::kFluidPoolSize, m.freeFluidCount());
}

// Receive handlers that record the commands they see.
struct Recorder {
  std::vector<std::string> seen;
  CCmCmdProcNode first{[this](CCmCmdNode* n) { return take(n, "first", 0); }, 100};
  CCmCmdProcNode second{[this](CCmCmdNode* n) { return take(n, "second", 1); }, 100};
  CCmCmdProcNode early{[this](CCmCmdNode* n) { return take(n, "early", 0); }, 50};
  int take(CCmCmdNode* n, const char* who, int answer) {
    seen.push_back(std::string(who) + ":" + std::to_string(n->payload[0]) + "@" + std::to_string(n->target));
    if (answer != 0)
      n->process();
    return answer;
  }
};

TEST(CmCmdManager, SendLoopsTheOwnCopyBackAndAssignsSerials) {
  CoopFixture coop(1, 0b0111);
  CCmCmdManager& m = coop.manager();
  Recorder rec;
  m.addProcNode(&rec.first);
  m.addProcNode(&rec.second);
  m.addProcNode(&rec.early);

  CCmCmdFixed* node = m.allocFixed();
  const std::vector<uint8_t> bytes = makeCmCommand(27, 0x00, 1, {1, 2, 3, 4});
  ASSERT_TRUE(node->setPayload(bytes.data(), static_cast<uint32_t>(bytes.size()), kCmTargetAll));
  ASSERT_TRUE(m.send(node, true));
  const uint16_t serial = node->header()->serial;
  EXPECT_EQ(4096, serial);
  node->process();

  const auto sent = coop.wire.sent();
  ASSERT_EQ(1u, sent.size());
  EXPECT_EQ(0b0101u, sent[0].mask);
  EXPECT_EQ(0x01, sent[0].bytes[1] & 0x01); // reliable
  for (const auto& p : coop.wire.packets) {
    EXPECT_TRUE(p.reliable);
  }

  // The own copy arrives through the receive stage, as from this member;
  // handlers run by priority, equal ones in insertion order.
  EXPECT_EQ(1u, m.pendingReceived());
  m.receive();
  EXPECT_EQ((std::vector<std::string>{"early:27@1", "first:27@1", "second:27@1"}), rec.seen);
  EXPECT_EQ(CCmCmdManager::kFixedPoolSize, m.freeFixedCount());

  // The next serial follows; an unknown member mask sends nothing.
  CCmCmdFixed* next = m.allocFixed();
  next->setPayload(bytes.data(), static_cast<uint32_t>(bytes.size()), 3);
  EXPECT_FALSE(m.send(next, false));
  next->target = 2;
  EXPECT_TRUE(m.send(next, false));
  EXPECT_EQ(4097, next->header()->serial);
  next->process();
}

TEST(CmCmdManager, SerialsWrapWithinTheOwnBlock) {
  CoopFixture coop(2, 0b0111);
  CCmCmdManager& m = coop.manager();
  CCmCmdFixed node;
  const std::vector<uint8_t> bytes = makeCmCommand(28, 0, 2, {});
  uint16_t last = 0;
  for (int32_t i = 0; i < 4096; ++i) {
    node.setPayload(bytes.data(), 8, 0);
    ASSERT_TRUE(m.send(&node, false));
    const uint16_t serial = node.header()->serial;
    ASSERT_GE(serial, 2 * 4096);
    ASSERT_LE(serial, 2 * 4096 + 4094);
    EXPECT_EQ(i == 4095 ? 2 * 4096 : 2 * 4096 + i, serial); // after own index x 4096 + 4094: the block start
    last = serial;
  }
  EXPECT_EQ(2 * 4096, last);
}

TEST(CmCmdManager, ReceivedPacketsAreCheckedAndSorted) {
  CoopFixture coop(0, 0b0011);
  CCmCmdManager& m = coop.manager();
  Recorder rec;
  m.addProcNode(&rec.second);
  struct Case {
    std::vector<uint8_t> bytes;
    bool accepted;
  };
  std::vector<uint8_t> fragmented = makeCmCommand(30, kCmFlagFragmented, 1, {});
  std::vector<uint8_t> large = makeCmCommand(31, kCmFlagLarge, 1, std::vector<uint8_t>(400, 7));
  const Case cases[] = {
      {{1, 2, 3}, false},
      {makeCmCommand(29, 0, 1, std::vector<uint8_t>(56, 1)), true}, // 64 bytes: fixed ring
      {makeCmCommand(33, 0, 1, std::vector<uint8_t>(57, 1)), false}, // 65 without the large flag
      {fragmented, false},
      {large, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.accepted, coop.inject(1, c.bytes)) << c.bytes.size();
  EXPECT_FALSE(m.onReceive(4, cases[1].bytes.data(), 64));
  EXPECT_FALSE(m.onReceive(1, nullptr, 64));
  m.receive();
  EXPECT_EQ((std::vector<std::string>{"second:31@1", "second:29@1"}), rec.seen);
  EXPECT_EQ(CCmCmdManager::kFluidPoolSize, m.freeFluidCount());
}

TEST(CmCmdManager, UntakenCommandsAreReleased) {
  CoopFixture coop(0, 0b0011);
  CCmCmdManager& m = coop.manager();
  Recorder rec;
  m.addProcNode(&rec.first); // never takes
  ASSERT_TRUE(coop.inject(1, makeCmCommand(40, 0, 1, {9})));
  m.receive();
  EXPECT_EQ(1u, rec.seen.size());
  EXPECT_EQ(CCmCmdManager::kFixedPoolSize, m.freeFixedCount());
}

TEST(CmCmdManager, FullRingDropsThePacket) {
  CoopFixture coop(0, 0b0011);
  CCmCmdManager& m = coop.manager();
  const std::vector<uint8_t> bytes = makeCmCommand(41, 0, 1, {});
  for (int32_t i = 0; i < 512; ++i)
    ASSERT_TRUE(coop.inject(1, bytes));
  EXPECT_FALSE(coop.inject(1, bytes));
  EXPECT_EQ(512u, m.pendingReceived());
  m.receive();
  EXPECT_EQ(0u, m.pendingReceived());
  EXPECT_EQ(CCmCmdManager::kFixedPoolSize, m.freeFixedCount());
}

TEST(CmCmdManager, RequestsGoThroughTheDispatchStage) {
  // The host receives a guest's request and shares it with everyone.
  CoopFixture coop(0, 0b0111);
  CCmCmdManager& m = coop.manager();
  std::vector<int32_t> order;
  CCmCmdProcNode pass([&order](CCmCmdNode*) {
    order.push_back(1);
    return 0;
  }, 10);
  CCmCmdProcNode share([&order](CCmCmdNode* n) {
    order.push_back(n->payload[0]);
    return kCmDispatchShare;
  }, 20);
  m.addDispatchNode(&share);
  m.addDispatchNode(&pass);
  Recorder rec;
  m.addProcNode(&rec.second);

  ASSERT_TRUE(coop.inject(2, makeCmCommand(64, cmWithCategory(kCmFlagReliable, 1), 2, {5, 6})));
  m.receive();
  EXPECT_TRUE(rec.seen.empty());
  EXPECT_EQ(1u, m.pendingDispatch());
  m.dispatch();
  EXPECT_EQ((std::vector<int32_t>{1, 64}), order);
  const auto sent = coop.wire.sent();
  ASSERT_EQ(1u, sent.size());
  EXPECT_EQ(0b0110u, sent[0].mask);
  EXPECT_EQ(0, cmCategoryOf(sent[0].bytes[1]));
  // The host's own copy arrives as a plain command.
  m.receive();
  EXPECT_EQ((std::vector<std::string>{"second:64@0"}), rec.seen);
  EXPECT_EQ(CCmCmdManager::kFixedPoolSize, m.freeFixedCount());
}

TEST(CmCmdManager, GuestSharesThroughTheHostAndRunsItsOwnCopy) {
  CoopFixture coop(1, 0b0111);
  CCmCmdManager& m = coop.manager();
  CCmCmdProcNode share([](CCmCmdNode*) { return kCmDispatchShare; }, 0);
  m.addDispatchNode(&share);
  Recorder rec;
  m.addProcNode(&rec.second);
  // A request this guest loops back to itself.
  CCmCmdFixed* node = m.allocFixed();
  const std::vector<uint8_t> bytes = makeCmCommand(21, cmWithCategory(0, 1), 1, {1});
  node->setPayload(bytes.data(), static_cast<uint32_t>(bytes.size()), kCmTargetSelf);
  ASSERT_TRUE(m.send(node, false));
  node->process();
  m.runPass();
  const auto sent = coop.wire.sent();
  ASSERT_EQ(1u, sent.size());
  EXPECT_EQ(0b0001u, sent[0].mask);
  EXPECT_EQ(4, cmCategoryOf(sent[0].bytes[1]));
  m.receive();
  EXPECT_EQ((std::vector<std::string>{"second:21@1"}), rec.seen);
}

TEST(CmCmdManager, RelayedRequestNamesItsTargetsInTheSenderField) {
  CoopFixture coop(0, 0b0111);
  CCmCmdManager& m = coop.manager();
  int32_t seenTarget = 0;
  int16_t seenSender = 0;
  CCmCmdProcNode look([&](CCmCmdNode* n) {
    seenTarget = n->target;
    seenSender = n->header()->sender;
    return kCmDispatchDrop;
  }, 0);
  m.addDispatchNode(&look);
  std::vector<uint8_t> bytes = makeCmCommand(64, cmWithCategory(kCmFlagOriginMask, 5), 0b0110, {});
  ASSERT_TRUE(coop.inject(1, bytes));
  m.runPass();
  EXPECT_EQ(static_cast<int32_t>(kCmTargetMaskForm | 0b0110), seenTarget);
  EXPECT_EQ(1, seenSender);
  EXPECT_TRUE(coop.wire.packets.empty());
  EXPECT_EQ(CCmCmdManager::kFixedPoolSize, m.freeFixedCount());
}

TEST(NetProc, MatchingPassRunsKindsInOrder) {
  std::vector<std::string> runs;
  int32_t left = 2;
  CNetProcNode second([&runs] {
    runs.push_back("second");
    return kProceedPending;
  }, CNetProcNode::kKindSecond, 0);
  CNetProcNode firstLate([&runs] {
    runs.push_back("first-late");
    return kProceedPending;
  }, CNetProcNode::kKindFirst, 9);
  CNetProcNode firstEarly([&runs, &left] {
    runs.push_back("first-early");
    return --left > 0 ? kProceedPending : kProceedDone;
  }, CNetProcNode::kKindFirst, 1);
  CNetProcNode third([&runs] {
    runs.push_back("third");
    return kProceedPending;
  }, CNetProcNode::kKindThird, 0);
  NetMatching::setSessionStep([&runs] { runs.push_back("session"); });
  for (CNetProcNode* n : {&second, &firstLate, &firstEarly, &third})
    ASSERT_TRUE(NetMatching::registerProc(n));
  CNetProcNode bad([] { return kProceedDone; }, 4, 0);
  EXPECT_FALSE(NetMatching::registerProc(&bad));

  NetMatching::runMatchingPass();
  NetMatching::runMatchingPass();
  NetMatching::runMatchingPass();
  const std::vector<std::string> expected = {"first-early", "first-late", "session", "second",
                                             "first-early", "first-late", "session", "second",
                                             "first-late",  "session",    "second"};
  EXPECT_EQ(expected, runs);
  EXPECT_FALSE(firstEarly.isLinked());
  EXPECT_TRUE(third.isLinked());
  NetMatching::setSessionStep(nullptr);
  {
    CNetProcNode gone([&runs] {
      runs.push_back("gone");
      return kProceedPending;
    }, CNetProcNode::kKindFirst, 0);
    NetMatching::registerProc(&gone);
  }
  runs.clear();
  NetMatching::runMatchingPass();
  EXPECT_EQ((std::vector<std::string>{"first-late", "second"}), runs);
}

} // namespace

namespace {

// A matching thread runs the manager's passes through its net step while two
// game threads send commands to themselves and the wire path delivers packets.
TEST(CmCmdManager, MatchingThreadPassesBesideSendingThreads) {
  CoopFixture coop(0, 0b0011);
  CCmCmdManager& m = coop.manager();
  std::atomic<int32_t> handled{0};
  CCmCmdProcNode counter([&handled](CCmCmdNode* n) {
    handled.fetch_add(1);
    n->process();
    return 1;
  }, 0);
  m.addProcNode(&counter);
  CNetProcNode pass([&m] {
    m.runPass();
    return kProceedPending;
  }, CNetProcNode::kKindSecond, 0);
  ASSERT_TRUE(NetMatching::registerProc(&pass));

  std::atomic<bool> stop{false};
  std::thread matching([&stop] {
    while (!stop.load())
      NetMatching::runMatchingPass();
  });
  std::atomic<int32_t> sent{0};
  auto game = [&m, &sent] {
    const std::vector<uint8_t> bytes = makeCmCommand(50, 0, 0, {1, 2, 3});
    for (int32_t i = 0; i < 300; ++i) {
      CCmCmdFixed* node = m.allocFixed();
      if (node == nullptr)
        continue;
      node->setPayload(bytes.data(), static_cast<uint32_t>(bytes.size()), kCmTargetSelf);
      if (m.send(node, false))
        sent.fetch_add(1);
      node->process();
    }
  };
  std::atomic<int32_t> injected{0};
  auto wire = [&coop, &injected] {
    const std::vector<uint8_t> longer = makeCmCommand(51, kCmFlagLarge, 1, std::vector<uint8_t>(100, 4));
    for (int32_t i = 0; i < 300; ++i)
      if (coop.inject(1, longer))
        injected.fetch_add(1);
  };
  std::thread a(game);
  std::thread b(game);
  std::thread c(wire);
  a.join();
  b.join();
  c.join();
  stop = true;
  matching.join();
  NetMatching::unregisterProc(&pass);
  // The last pass handles what arrived after the thread's.
  m.runPass();
  EXPECT_GE(handled.load(), injected.load());
  EXPECT_LE(handled.load(), injected.load() + sent.load());
  EXPECT_EQ(0u, m.pendingReceived());
  EXPECT_EQ(CCmCmdManager::kFixedPoolSize, m.freeFixedCount());
  EXPECT_EQ(CCmCmdManager::kFluidPoolSize, m.freeFluidCount());
}

} // namespace
