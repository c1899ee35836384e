#include "game/online/cm_cmd_node.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/online/cm_cmd_queue.h"

namespace {

std::vector<uint8_t> bytesOf(const CCmCmdNode& node) { return {node.payload, node.payload + node.size}; }

// A command of n bytes whose kind is id and whose body counts up.
std::vector<uint8_t> command(uint8_t id, uint32_t n) {
  std::vector<uint8_t> b(n);
  for (uint32_t i = 0; i < n; ++i)
    b[i] = static_cast<uint8_t>(i * 7 + 1);
  b[0] = id;
  return b;
}

TEST(CmCmdNode, FreshNodesCarryTheEmptyState) {
  CCmCmdFixed fixed;
  const uint8_t empty[8] = {0x00, 0x01, 0xFE, 0xFF, 0xFF, 0xFF, 0x00, 0x00};
  EXPECT_EQ(0, std::memcmp(fixed.payload, empty, 8));
  EXPECT_EQ(fixed.inlineBuf, fixed.payload);
  EXPECT_EQ(0u, fixed.size);
  EXPECT_EQ(-2, fixed.target);
  EXPECT_EQ(-2, fixed.savedTarget);
  EXPECT_EQ(-1, fixed.age);
  EXPECT_EQ(-1, fixed.waitCounter);
  EXPECT_EQ(0, fixed.state);
  EXPECT_EQ(0, fixed.ownsPayload);
  EXPECT_FALSE(fixed.isLinked());

  CCmCmdFluid fluid;
  EXPECT_EQ(nullptr, fluid.payload);
  EXPECT_EQ(1, fluid.ownsPayload);
  EXPECT_EQ(-2, fluid.target);

  // The header struct reads the empty header as its fields.
  CmCmdHeader h{};
  ASSERT_TRUE(readCmCmdHeader(fixed.payload, 8, &h));
  EXPECT_EQ(0, h.id);
  EXPECT_EQ(1, h.flags);
  EXPECT_EQ(-2, h.sender);
  EXPECT_EQ(0xFFFF, h.serial);
  EXPECT_EQ(0, h.lengthField);
  EXPECT_FALSE(readCmCmdHeader(fixed.payload, 7, &h));
}

TEST(CmCmdNode, FixedSetPayloadTakesOneTo64Bytes) {
  struct Case {
    uint32_t size;
    bool accepted;
  };
  for (const Case c : {Case{0, false}, Case{1, true}, Case{64, true}, Case{65, false}}) {
    SCOPED_TRACE(c.size);
    CCmCmdFixed node;
    ASSERT_TRUE(node.setPayload(command(9, 8).data(), 8, 3));
    const std::vector<uint8_t> before = bytesOf(node);
    const std::vector<uint8_t> data = command(20, c.size + 1);
    EXPECT_EQ(c.accepted, node.setPayload(data.data(), c.size, -4));
    if (c.accepted) {
      EXPECT_EQ(c.size, node.size);
      EXPECT_EQ(0, std::memcmp(node.payload, data.data(), c.size));
      EXPECT_EQ(-4, node.target);
      EXPECT_EQ(-4, node.savedTarget);
    } else {
      EXPECT_EQ(before, bytesOf(node));
      EXPECT_EQ(3, node.target);
    }
  }
  CCmCmdFixed node;
  EXPECT_FALSE(node.setPayload(nullptr, 8, 0));
  EXPECT_EQ(nullptr, node.allocPayload(nullptr, 65, 0));
  EXPECT_EQ(node.inlineBuf, node.allocPayload(nullptr, 64, 1));
}

TEST(CmCmdNode, ResetRewritesTheFixedHeaderAndKeepsTheTicket) {
  CCmCmdFixed node;
  const std::vector<uint8_t> data = command(27, 40);
  node.setPayload(data.data(), 40, 1);
  node.state = kCmNodeSent;
  node.age = 5;
  const char16_t text[] = u"hi";
  node.ticket.text = text;
  node.ticket.length = 2;
  node.reset();
  const uint8_t empty[8] = {0x00, 0x01, 0xFE, 0xFF, 0xFF, 0xFF, 0x00, 0x00};
  EXPECT_EQ(0, std::memcmp(node.payload, empty, 8));
  EXPECT_EQ(0u, node.size);
  EXPECT_EQ(-2, node.target);
  EXPECT_EQ(-1, node.age);
  EXPECT_EQ(0, node.state);
  EXPECT_EQ(text, node.ticket.text);
}

TEST(CmCmdNode, FluidAllocatesOneTo2047BytesOnTheNetHeap) {
  CCmCmdFluid node;
  EXPECT_EQ(nullptr, node.allocPayload(nullptr, 0, 0));
  EXPECT_EQ(nullptr, node.allocPayload(nullptr, 2048, 0));
  const std::vector<uint8_t> data = command(64, 2047);
  uint8_t* buffer = node.allocPayload(data.data(), 2047, -4);
  ASSERT_NE(nullptr, buffer);
  EXPECT_EQ(buffer, node.payload);
  EXPECT_EQ(data, bytesOf(node));
  EXPECT_EQ(-4, node.savedTarget);
  // The same size reuses the buffer.
  EXPECT_EQ(buffer, node.allocPayload(nullptr, 2047, 0));
  node.reset();
  EXPECT_EQ(nullptr, node.payload);
  EXPECT_EQ(nullptr, node.heapBuf());
}

TEST(CmCmdNode, CopyFromMovesOrCopiesAndResetsTheSource) {
  // Fluid from fluid: the owned payload changes owner.
  CCmCmdFluid from;
  const std::vector<uint8_t> big = command(64, 300);
  uint8_t* buffer = from.allocPayload(big.data(), 300, 2);
  CCmCmdFluid to;
  ASSERT_TRUE(to.copyFrom(&from));
  EXPECT_EQ(buffer, to.payload);
  EXPECT_EQ(big, bytesOf(to));
  EXPECT_EQ(2, to.target);
  EXPECT_EQ(nullptr, from.payload);
  EXPECT_EQ(nullptr, from.heapBuf());

  // Fluid from fixed: the bytes are copied before the fixed node's reset
  // rewrites its header.
  CCmCmdFixed fixed;
  const std::vector<uint8_t> small = command(27, 20);
  fixed.setPayload(small.data(), 20, 1);
  CCmCmdFluid copy;
  ASSERT_TRUE(copy.copyFrom(&fixed));
  EXPECT_EQ(small, bytesOf(copy));
  EXPECT_EQ(0u, fixed.size);

  // Fixed from fluid: up to 64 bytes; a longer payload fails, the source is reset either way.
  CCmCmdFixed target;
  EXPECT_TRUE(target.copyFrom(&copy));
  EXPECT_EQ(small, bytesOf(target));
  CCmCmdFluid longer;
  longer.allocPayload(big.data(), 100, 0);
  EXPECT_FALSE(target.copyFrom(&longer));
  EXPECT_EQ(small, bytesOf(target));
  EXPECT_EQ(nullptr, longer.payload);
}

// ---- Lists

struct ListKit {
  CmCmdListLock lockA;
  CCmCmdList a;
  CCmCmdList b;
  CCmCmdFixed nodes[4];
  ListKit() {
    lockA.create(nullptr);
    a.setLock(&lockA);
  }
};

std::vector<const CCmCmdNode*> order(const CCmCmdList& list) {
  std::vector<const CCmCmdNode*> out;
  for (const CCmCmdNode* n = list.front(); n != nullptr; n = list.nextOf(n))
    out.push_back(n);
  return out;
}

TEST(CmCmdList, WholeChainsMoveInOneStep) {
  struct Case {
    const char* name;
    int32_t inA;    // nodes 0.. in a
    int32_t inB;    // the next nodes in b
    bool take;      // b.takeAll(a), else a.putFrontAll(b)
    std::vector<int32_t> a, b; // node numbers afterwards
  };
  const Case cases[] = {
      {"take two into an empty list", 2, 0, true, {}, {0, 1}},
      {"take appends after what b holds", 2, 2, true, {}, {2, 3, 0, 1}},
      {"take from an empty list", 0, 2, true, {}, {0, 1}},
      {"put in front of what a holds", 2, 2, false, {2, 3, 0, 1}, {}},
      {"put into an empty list", 0, 3, false, {0, 1, 2}, {}},
      {"put an empty list", 3, 0, false, {0, 1, 2}, {}},
  };
  for (const Case& c : cases) {
    for (const bool lock : {false, true}) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(lock);
      ListKit k;
      for (int32_t i = 0; i < c.inA + c.inB; ++i)
        (i < c.inA ? k.a : k.b).pushBack(&k.nodes[i], lock);
      if (c.take)
        k.b.takeAll(k.a, lock);
      else
        k.a.putFrontAll(k.b, lock);
      std::vector<const CCmCmdNode*> wantA, wantB;
      for (int32_t i : c.a)
        wantA.push_back(&k.nodes[i]);
      for (int32_t i : c.b)
        wantB.push_back(&k.nodes[i]);
      EXPECT_EQ(order(k.a), wantA);
      EXPECT_EQ(order(k.b), wantB);
      EXPECT_EQ(k.a.count(), wantA.size());
      EXPECT_EQ(k.b.count(), wantB.size());
      for (const CCmCmdNode* n : wantA)
        EXPECT_EQ(n->ownerList(), &k.a);
      for (const CCmCmdNode* n : wantB)
        EXPECT_EQ(n->ownerList(), &k.b);
      // The lists stay usable: a node moves out of its new list.
      if (!wantB.empty()) {
        k.a.pushBack(const_cast<CCmCmdNode*>(wantB.front()), lock);
        EXPECT_EQ(k.b.count(), wantB.size() - 1);
      }
    }
  }
}

TEST(CmCmdList, PushBackMovesBetweenListsWithCounts) {
  for (const bool lock : {false, true}) {
    SCOPED_TRACE(lock);
    ListKit k;
    EXPECT_TRUE(k.a.isEmpty());
    EXPECT_FALSE(k.a.pushBack(nullptr, lock));
    for (CCmCmdFixed& n : k.nodes)
      ASSERT_TRUE(k.a.pushBack(&n, lock));
    EXPECT_EQ(4u, k.a.count());
    EXPECT_EQ(&k.a, k.nodes[2].ownerList());

    ASSERT_TRUE(k.b.pushBack(&k.nodes[1], lock));
    EXPECT_EQ(3u, k.a.count());
    EXPECT_EQ(1u, k.b.count());
    EXPECT_EQ(&k.b, k.nodes[1].ownerList());
    EXPECT_EQ((std::vector<const CCmCmdNode*>{&k.nodes[0], &k.nodes[2], &k.nodes[3]}), order(k.a));

    // remove ignores a node of another list.
    k.a.remove(&k.nodes[1], lock);
    EXPECT_EQ(1u, k.b.count());
    k.a.remove(&k.nodes[2], lock);
    EXPECT_EQ(2u, k.a.count());
    EXPECT_FALSE(k.nodes[2].isLinked());
    EXPECT_EQ(nullptr, k.nodes[2].ownerList());

    // unlinkAny takes the node from whichever list holds it and gives the next one.
    EXPECT_EQ(&k.nodes[3], k.b.unlinkAny(&k.nodes[0], lock));
    EXPECT_EQ(nullptr, k.a.unlinkAny(&k.nodes[3], lock));
    EXPECT_EQ(0u, k.a.count());
    EXPECT_TRUE(k.a.isEmpty());
  }
}

TEST(CmCmdList, ProcessSendsANodeHomeAndDestructionUnlinks) {
  CCmCmdList home;
  CCmCmdList busy;
  CCmCmdFixed node;
  node.homeList = &home;
  busy.pushBack(&node, true);
  node.setPayload(command(4, 16).data(), 16, 0);
  node.process();
  EXPECT_EQ(&home, node.ownerList());
  EXPECT_EQ(0u, busy.count());
  EXPECT_EQ(1u, home.count());
  EXPECT_EQ(0u, node.size);

  // A queue node (no home) is only reset.
  CCmCmdFixed loose;
  loose.setPayload(command(4, 16).data(), 16, 0);
  loose.process();
  EXPECT_EQ(0u, loose.size);
  EXPECT_FALSE(loose.isLinked());

  {
    CCmCmdFluid temp;
    busy.pushBack(&temp, true);
    EXPECT_EQ(1u, busy.count());
  }
  EXPECT_EQ(0u, busy.count());
  EXPECT_TRUE(busy.isEmpty());
}

TEST(CmCmdList, ReleaseAllSendsEveryNodeHome) {
  CCmCmdList home;
  CCmCmdList work;
  CCmCmdFixed pooled[3];
  CCmCmdFixed loose;
  for (CCmCmdFixed& n : pooled) {
    n.homeList = &home;
    work.pushBack(&n, false);
  }
  work.pushBack(&loose, false);
  work.releaseAll();
  EXPECT_EQ(0u, work.count());
  EXPECT_EQ(3u, home.count());
  EXPECT_FALSE(loose.isLinked());
}

// ---- Rings

TEST(CmCmdQueue, FullRingGivesTheSpareWithoutCounting) {
  TCmCmdQueueFixed<8> ring;
  EXPECT_TRUE(ring.isEmpty());
  std::vector<CCmCmdNode*> slots;
  for (int32_t i = 0; i < 8; ++i) {
    CCmCmdFixed* slot = ring.pushSlot();
    slot->setPayload(command(static_cast<uint8_t>(10 + i), 8).data(), 8, 0);
    slots.push_back(slot);
  }
  EXPECT_TRUE(ring.isFull());
  EXPECT_EQ(8u, ring.getCount());
  CCmCmdFixed* spare = ring.pushSlot();
  EXPECT_EQ(8u, ring.getCount());
  EXPECT_TRUE(std::find(slots.begin(), slots.end(), spare) == slots.end());
  // The spare is the slot after the last entry: the next pushSlot after a pop gives it counted.
  EXPECT_EQ(slots[0], ring.pop());
  EXPECT_EQ(7u, ring.getCount());
  EXPECT_EQ(spare, ring.pushSlot());
  EXPECT_EQ(8u, ring.getCount());
  EXPECT_EQ(11, ring.front()->payload[0]);
}

TEST(CmCmdQueue, PopOnEmptyChangesNothing) {
  TCmCmdQueueFixed<2> ring;
  ring.pushSlot();
  ring.pop();
  CCmCmdFixed* front = ring.front();
  EXPECT_EQ(1u, ring.headIndex());
  EXPECT_EQ(front, ring.pop());
  EXPECT_EQ(0u, ring.getCount());
  EXPECT_EQ(1u, ring.headIndex());
  // clear keeps the head.
  ring.pushSlot();
  ring.clear();
  EXPECT_EQ(0u, ring.getCount());
  EXPECT_EQ(1u, ring.headIndex());
}

TEST(CmCmdQueue, ContainsForms) {
  TCmCmdQueueFixed<8> ring;
  struct Case {
    int32_t id;
    int32_t ignored;
    bool frontOnly;
    bool empty;
    bool filled;
  };
  // Filled: kinds 30, 31, 32 from the front.
  const Case cases[] = {
      {-1, 0, false, false, true}, {-1, 5, true, false, true},  {30, 0, true, false, true},
      {31, 0, true, false, false}, {31, 0, false, false, true}, {31, 99, false, false, true},
      {32, 0, false, false, true}, {33, 0, false, false, false}, {30 + 256, 0, true, false, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.empty, ring.contains(c.id, c.ignored, c.frontOnly)) << c.id;
  for (uint8_t kind : {30, 31, 32})
    ring.pushSlot()->setPayload(command(kind, 8).data(), 8, 0);
  for (const Case& c : cases)
    EXPECT_EQ(c.filled, ring.contains(c.id, c.ignored, c.frontOnly)) << c.id << " " << c.frontOnly;
  // A node popped from the ring is no longer searched, even though its bytes stay.
  ring.pop();
  EXPECT_FALSE(ring.contains(30, 0, false));
}

TEST(CmCmdQueue, PushCopiesAndWrapsAround) {
  TCmCmdQueueFluid<2> ring;
  for (int32_t round = 0; round < 5; ++round) {
    CCmCmdFluid source;
    source.allocPayload(command(static_cast<uint8_t>(40 + round), 100).data(), 100, round);
    ring.push(&source);
    EXPECT_EQ(nullptr, source.payload);
    CCmCmdFluid* front = ring.pop();
    EXPECT_EQ(40 + round, front->payload[0]);
    EXPECT_EQ(round, front->target);
    front->process();
  }
  ring.push(nullptr);
  EXPECT_TRUE(ring.isEmpty());
}

} // namespace
