#include "platform/store/p2p.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace Platform::Store {
namespace {

std::vector<uint8_t> bytesOf(uint8_t tag, uint32_t size) { return std::vector<uint8_t>(size, tag); }

std::vector<P2PPacket> drain(P2PTransport* t) {
  std::vector<P2PPacket> out;
  P2PPacket p;
  while (t->pollPacket(&p))
    out.push_back(p);
  return out;
}

TEST(InMemoryP2PTest, DeliversInOrderWithTheSenderIndex) {
  InMemoryP2PHub hub;
  P2PTransport* a = hub.endpoint(0);
  P2PTransport* b = hub.endpoint(2);
  for (uint8_t i = 1; i <= 3; ++i) {
    const std::vector<uint8_t> bytes = bytesOf(i, i * 10u);
    ASSERT_TRUE(a->sendPacket(2, bytes.data(), static_cast<uint32_t>(bytes.size()), i == 2));
  }
  const std::vector<P2PPacket> got = drain(b);
  ASSERT_EQ(3u, got.size());
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(0, got[i].sender);
    EXPECT_EQ(bytesOf(static_cast<uint8_t>(i + 1), (i + 1) * 10u), got[i].bytes);
  }
  EXPECT_TRUE(drain(a).empty());
}

TEST(InMemoryP2PTest, RefusesWhatCannotTravel) {
  InMemoryP2PHub hub;
  P2PTransport* a = hub.endpoint(0);
  hub.endpoint(1);
  const std::vector<uint8_t> big = bytesOf(1, kP2PPacketMax + 1);
  const std::vector<uint8_t> max = bytesOf(1, kP2PPacketMax);
  const uint8_t one = 1;
  struct Case {
    const char* name;
    int32_t member;
    const uint8_t* data;
    uint32_t size;
    bool sent;
  } cases[] = {
      {"largest packet", 1, max.data(), kP2PPacketMax, true},
      {"too long", 1, big.data(), kP2PPacketMax + 1, false},
      {"empty", 1, &one, 0, false},
      {"null", 1, nullptr, 1, false},
      {"member not connected", 3, &one, 1, false},
      {"member index 4", 4, &one, 1, false},
      {"negative member", -1, &one, 1, false},
      {"to itself", 0, &one, 1, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.sent, a->sendPacket(c.member, c.data, c.size, true)) << c.name;
  EXPECT_EQ(nullptr, hub.endpoint(4));
}

TEST(InMemoryP2PTest, PacketsKeepTheirKindAndItsSizeRules) {
  InMemoryP2PHub hub;
  P2PTransport* a = hub.endpoint(0);
  P2PTransport* b = hub.endpoint(1);
  const std::vector<uint8_t> state = bytesOf(3, kP2PStateMax);
  struct Case {
    const char* name;
    uint8_t kind;
    const uint8_t* data;
    uint32_t size;
    bool sent;
  } cases[] = {
      {"empty hello", kP2PKindHello, nullptr, 0, true},
      {"largest state message", kP2PKindState, state.data(), kP2PStateMax, true},
      {"empty bye", kP2PKindBye, nullptr, 0, true},
      {"state message too long", kP2PKindState, state.data(), kP2PStateMax + 1, false},
      {"command longer than a packet", kP2PKindCommand, state.data(), kP2PPacketMax + 1, false},
      {"empty state message", kP2PKindState, state.data(), 0, false},
      {"unknown kind", kP2PKindCount, state.data(), 1, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.sent, a->sendMessage(1, c.kind, c.data, c.size, false)) << c.name;
  const std::vector<P2PPacket> got = drain(b);
  ASSERT_EQ(3u, got.size());
  EXPECT_EQ(kP2PKindHello, got[0].kind);
  EXPECT_TRUE(got[0].bytes.empty());
  EXPECT_EQ(kP2PKindState, got[1].kind);
  EXPECT_EQ(state, got[1].bytes);
  EXPECT_EQ(kP2PKindBye, got[2].kind);
}

TEST(InMemoryP2PTest, DisconnectEmptiesTheQueueAndRefusesLaterPackets) {
  InMemoryP2PHub hub;
  P2PTransport* a = hub.endpoint(0);
  hub.endpoint(1);
  const uint8_t byte = 5;
  ASSERT_TRUE(a->sendPacket(1, &byte, 1, true));
  hub.disconnect(1);
  EXPECT_EQ(0u, hub.pending(1));
  EXPECT_FALSE(a->sendPacket(1, &byte, 1, true));
  EXPECT_FALSE(hub.isConnected(1));
}

TEST(InMemoryP2PTest, InjectedFaultsLoseDuplicateAndReorder) {
  InMemoryP2PHub hub;
  P2PTransport* a = hub.endpoint(0);
  P2PTransport* b = hub.endpoint(1);
  hub.setFaults(P2PFaults{30, 20, 20}, 1234);
  constexpr uint32_t kCount = 400;
  for (uint32_t i = 0; i < kCount; ++i) {
    const uint8_t bytes[2] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8)};
    ASSERT_TRUE(a->sendPacket(1, bytes, 2, i % 2 == 0)); // even ones reliable
  }
  const std::vector<P2PPacket> got = drain(b);
  EXPECT_GT(hub.lost, 0u);
  EXPECT_GT(hub.duplicated, 0u);
  EXPECT_GT(hub.reordered, 0u);
  EXPECT_EQ(hub.delivered, got.size());
  std::set<uint32_t> seen;
  bool outOfOrder = false;
  uint32_t last = 0;
  for (const P2PPacket& p : got) {
    const uint32_t n = p.bytes[0] | static_cast<uint32_t>(p.bytes[1]) << 8;
    outOfOrder = outOfOrder || n < last;
    last = n;
    seen.insert(n);
  }
  EXPECT_TRUE(outOfOrder);
  for (uint32_t i = 0; i < kCount; i += 2)
    EXPECT_EQ(1u, seen.count(i)) << "reliable packet " << i << " lost";
  EXPECT_EQ(kCount - hub.lost, seen.size());
}

TEST(InMemoryP2PTest, TheSameSeedReplaysTheSameRun) {
  auto run = [](uint32_t seed) {
    InMemoryP2PHub hub;
    P2PTransport* a = hub.endpoint(0);
    P2PTransport* b = hub.endpoint(3);
    hub.setFaults(P2PFaults{25, 25, 25}, seed);
    for (uint8_t i = 0; i < 100; ++i)
      a->sendPacket(3, &i, 1, false);
    std::vector<uint8_t> order;
    for (const P2PPacket& p : drain(b))
      order.push_back(p.bytes[0]);
    return order;
  };
  EXPECT_EQ(run(77), run(77));
  EXPECT_NE(run(77), run(78));
}

} // namespace
} // namespace Platform::Store
