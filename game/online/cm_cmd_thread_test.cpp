#include "game/online/cm_cmd_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "game/online/testsupport/coop_fixture.h"

namespace {

using Platform::Store::InMemoryP2PHub;
using Platform::Store::P2PFaults;
using Platform::Store::P2PPacket;

// Records the commands the receive stage hands over and takes them.
struct Taker {
  std::mutex mutex;
  std::vector<std::vector<uint8_t>> seen;
  std::atomic<uint32_t> count{0};
  CCmCmdProcNode node{[this](CCmCmdNode* n) {
                        std::lock_guard guard(mutex);
                        seen.emplace_back(n->payload, n->payload + n->size);
                        count.fetch_add(1);
                        n->process();
                        return 1;
                      },
                      100};
};

TEST(CmCmdThread, PacketsFromThePeerReachTheReceiveHandlers) {
  CoopFixture coop(0, 0b0011);
  InMemoryP2PHub hub;
  Platform::Store::P2PTransport* local = hub.endpoint(0);
  Platform::Store::P2PTransport* peer = hub.endpoint(1);
  CCmCmdManager& manager = coop.manager();
  Taker taker;
  manager.addProcNode(&taker.node);
  CCmCmdThread thread(&manager, local);

  const std::vector<uint8_t> small = makeCmCommand(40, 0, 1, {1, 2, 3, 4});
  const std::vector<uint8_t> large = makeCmCommand(80, kCmFlagLarge | 0x81, 1, std::vector<uint8_t>(864, 9));
  ASSERT_TRUE(peer->sendPacket(0, small.data(), static_cast<uint32_t>(small.size()), true));
  ASSERT_TRUE(peer->sendPacket(0, large.data(), static_cast<uint32_t>(large.size()), true));
  EXPECT_EQ(2u, thread.pollOnce());
  // The manager empties its long-command ring before the short one.
  ASSERT_EQ(2u, taker.seen.size());
  EXPECT_EQ(large, taker.seen[0]);
  EXPECT_EQ(small, taker.seen[1]);
  EXPECT_EQ(0u, thread.dropped());
}

TEST(CmCmdThread, PacketsTheManagerCannotHoldAreDroppedAndCounted) {
  CoopFixture coop(0, 0b0011);
  InMemoryP2PHub hub;
  Platform::Store::P2PTransport* peer = hub.endpoint(1);
  CCmCmdManager& manager = coop.manager();
  Taker taker;
  manager.addProcNode(&taker.node);
  CCmCmdThread thread(&manager, hub.endpoint(0));
  const std::vector<uint8_t> cases[] = {
      {1, 2, 3},                                              // shorter than a header
      makeCmCommand(40, 0, 1, std::vector<uint8_t>(100, 1)),  // longer than 64 without the large flag
      makeCmCommand(40, kCmFlagFragmented, 1, {1, 2, 3, 4}),  // fragments are not reassembled here
  };
  for (const std::vector<uint8_t>& bytes : cases)
    ASSERT_TRUE(peer->sendPacket(0, bytes.data(), static_cast<uint32_t>(bytes.size()), true));
  thread.pollOnce();
  EXPECT_EQ(3u, thread.dropped());
  EXPECT_TRUE(taker.seen.empty());
}

TEST(CmCmdThread, TheManagerSendsThroughTheTransport) {
  CoopFixture coop(0, 0b0101);
  InMemoryP2PHub hub;
  CmP2PWire wire(hub.endpoint(0));
  Platform::Store::P2PTransport* peer = hub.endpoint(2);
  CCmCmdManager& manager = coop.manager();
  manager.setWire(&wire);
  CCmCmdFixed* node = manager.allocFixed();
  const std::vector<uint8_t> bytes = makeCmCommand(40, 0, 0, {7, 7, 7, 7});
  ASSERT_TRUE(node->setPayload(bytes.data(), static_cast<uint32_t>(bytes.size()), kCmTargetOthers));
  ASSERT_TRUE(manager.send(node, true));
  node->process();
  P2PPacket got;
  ASSERT_TRUE(peer->pollPacket(&got));
  EXPECT_EQ(0, got.sender);
  EXPECT_EQ(40, got.bytes[0]);
  EXPECT_EQ(bytes.size(), got.bytes.size());
}

// The thread runs the stages while the peer sends over a faulty wire: every
// packet that arrived (duplicates included) reaches the handler, none twice more.
TEST(CmCmdThread, RunsTheStagesOnItsOwnThreadOverAFaultyWire) {
  CoopFixture coop(0, 0b0011);
  InMemoryP2PHub hub;
  hub.setFaults(P2PFaults{20, 10, 10}, 99);
  Platform::Store::P2PTransport* peer = hub.endpoint(1);
  CCmCmdManager& manager = coop.manager();
  Taker taker;
  manager.addProcNode(&taker.node);
  CCmCmdThread thread(&manager, hub.endpoint(0));
  ASSERT_TRUE(thread.start());
  constexpr uint32_t kCount = 300;
  for (uint32_t i = 0; i < kCount; ++i) {
    const std::vector<uint8_t> bytes = makeCmCommand(40, 0, 1, {static_cast<uint8_t>(i), 0, 0, 0});
    peer->sendPacket(0, bytes.data(), static_cast<uint32_t>(bytes.size()), i % 3 == 0);
    if (i % 50 == 0)
      std::this_thread::yield();
  }
  const uint32_t expected = hub.delivered;
  for (int spin = 0; spin < 5000 && taker.count.load() < expected; ++spin)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  thread.stopAndWait();
  EXPECT_EQ(expected, taker.count.load());
  EXPECT_GT(thread.passes(), 0u);
  EXPECT_EQ(0u, hub.pending(0));
}

} // namespace
