// Command nodes: the gated status word (gate, checks, hooks, previous pair,
// counter), the fixed and fluid argument buffers, and claim exclusivity.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "game/character/chr_cmd_node.h"

namespace {

// A status over the gated word that records which check and hook ran.
class TracedStatus final : public TUtilStatusLoop<StatusD78Gate, int> {
public:
  uint8_t checkChangeStatus(StatusSet, int&) override { return note("change", refuse); }
  uint8_t checkChangeSubStatus(StatusSet, int&) override { return note("sub", refuse); }
  uint8_t checkSameStatus(StatusSet, int&) override { return note("same", refuse); }
  void onStatusChanged(uint8_t, uint8_t, int&) override { note("onChange", 0); }
  void onSubStatusChanged(uint8_t, int&) override { note("onSub", 0); }
  void onSameStatus(uint8_t, uint8_t, int&) override { note("onSame", 0); }

  uint8_t note(const char* what, uint8_t code) {
    trace += trace.empty() ? what : std::string(" ") + what;
    return code;
  }
  std::string trace;
  uint8_t refuse = 0;
};

StatusSet pair(uint8_t state, uint8_t sub) { return StatusSet::make(state, sub); }

TEST(ChrCmdStatus, RequestStatusRunsOneCheckAndOneHook) {
  struct Case {
    const char* name;
    StatusSet start;
    StatusSet request;
    uint8_t refuse;
    uint8_t code;
    const char* trace;
    StatusSet end;
  };
  const Case cases[] = {
      {"idle to state 0", pair(0x7F, 0xFF), pair(0, 0xFF), 0, 0, "change onChange", pair(0, 0xFF)},
      {"sub-state only", pair(0, 0xFF), pair(0, 0), 0, 0, "sub onSub", pair(0, 0)},
      {"same pair", pair(3, 4), pair(3, 4), 0, 0, "same onSame", pair(3, 4)},
      {"refused change keeps the word", pair(0, 0xFF), pair(5, 0), 18, 18, "change", pair(0, 0xFF)},
      // 0x7F and 0xFF are the same 7-bit state (-1): only the sub-state differs.
      {"state bit 7 is not compared", pair(0x7F, 1), pair(0xFF, 2), 0, 0, "sub onSub", pair(0x7F, 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TracedStatus s;
    s.setStatusSet(c.start);
    s.refuse = c.refuse;
    int owner = 0;
    EXPECT_EQ(s.requestStatus(c.request, owner), c.code);
    EXPECT_EQ(s.trace, c.trace);
    EXPECT_EQ(s.state(), c.end.state);
    EXPECT_EQ(s.subState(), c.end.subState);
    EXPECT_EQ(s.word() & StatusD78Gate::kGateBit, 0u); // the gate is open again
  }
}

TEST(ChrCmdStatus, GateHistoryAndCounter) {
  int owner = 0;
  {
    SCOPED_TRACE("a closed gate answers 26 and changes nothing");
    TracedStatus s;
    s.setStatusSet(pair(2, 3));
    s.status.word.fetch_or(StatusD78Gate::kGateBit);
    const uint32_t before = s.word();
    const uint8_t prevState = s.previousState(), prevSub = s.previousSubState();
    EXPECT_EQ(s.requestStatus(pair(4, 0), owner), 26);
    EXPECT_EQ(s.word(), before);
    EXPECT_EQ(s.previousState(), prevState);
    EXPECT_EQ(s.previousSubState(), prevSub);
    EXPECT_TRUE(s.trace.empty());
  }
  {
    SCOPED_TRACE("the same pair again records itself as the previous pair");
    TracedStatus s;
    s.setStatusSet(pair(2, 3));
    EXPECT_FALSE(s.hasPrevious() && s.previousState() == 2);
    EXPECT_EQ(s.requestStatus(pair(2, 3), owner), 0);
    EXPECT_EQ(s.trace, "same onSame");
    EXPECT_EQ(s.previousState(), 2);
    EXPECT_EQ(s.previousSubState(), 3);
  }
  {
    SCOPED_TRACE("every store raises the counter; reset by one");
    TracedStatus s;
    EXPECT_EQ(StatusD78Gate::counter(s.word()), 0);
    s.setStatusSet(pair(1, 1));
    EXPECT_EQ(StatusD78Gate::counter(s.word()), 1);
    s.setStatusSet(pair(1, 1)); // same pair: still a store
    EXPECT_EQ(StatusD78Gate::counter(s.word()), 2);
    EXPECT_EQ(s.requestStatus(pair(2, 2), owner), 0); // close, swap, open
    EXPECT_EQ(StatusD78Gate::counter(s.word()), 5);
    s.stepCount = 9;
    const uint16_t before = StatusD78Gate::counter(s.word());
    s.reset();
    EXPECT_EQ(StatusD78Gate::counter(s.word()), before + 1);
    EXPECT_FALSE(s.isActive());
    EXPECT_FALSE(s.hasPrevious());
    EXPECT_EQ(s.stepCount, 0);
  }
  {
    SCOPED_TRACE("setStatusSet answers the replaced pair; the counter wraps");
    TracedStatus s;
    s.status.word.store(0xFFFF0000u | 0x0305u);
    const StatusSet old = s.setStatusSet(pair(7, 8));
    EXPECT_EQ(old.state, 5);
    EXPECT_EQ(old.subState, 3);
    EXPECT_EQ(s.word(), 0x0807u);
    EXPECT_EQ(s.previousState(), 5);
    EXPECT_EQ(s.previousSubState(), 3);
  }
}

// ---------------------------------------------------------------- argument buffers

std::vector<uint8_t> bytes(uint32_t n, uint8_t first = 1) {
  std::vector<uint8_t> v(n);
  for (uint32_t i = 0; i < n; ++i)
    v[i] = static_cast<uint8_t>(first + i);
  return v;
}

TEST(ChrCmdArgs, FixedNodeTakesOneTo64Bytes) {
  const struct {
    uint32_t length;
    bool accepted;
  } cases[] = {{0, false}, {1, true}, {64, true}, {65, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    CChrCmdFixed node;
    const std::vector<uint8_t> old = bytes(4, 100);
    ASSERT_TRUE(node.setArgs(old.data(), 4));
    const std::vector<uint8_t> src = bytes(c.length + 1);
    EXPECT_EQ(node.setArgs(src.data(), c.length), c.accepted);
    EXPECT_EQ(node.args, node.inlineArgs);
    if (c.accepted) {
      EXPECT_EQ(node.argLength, c.length);
      EXPECT_EQ(std::memcmp(node.args, src.data(), c.length), 0);
    } else {
      EXPECT_EQ(node.argLength, 4u); // the old arguments stay
      EXPECT_EQ(node.args[0], 100);
    }
    EXPECT_EQ(node.allocArgs(nullptr, c.length) != nullptr, c.accepted);
  }
  CChrCmdFixed node;
  EXPECT_FALSE(node.setArgs(nullptr, 4));
  const std::vector<uint8_t> src = bytes(8);
  node.setArgs(src.data(), 8);
  node.clearArgs();
  uint32_t head = 0;
  std::memcpy(&head, node.args, 4);
  EXPECT_EQ(head, 1u);
  EXPECT_EQ(node.argLength, 0u);
}

TEST(ChrCmdArgs, FluidNodeReusesItsBufferForTheSameLength) {
  CChrCmdFluid node;
  EXPECT_EQ(node.allocArgs(nullptr, 0), nullptr);
  const std::vector<uint8_t> a = bytes(300);
  uint8_t* first = node.allocArgs(a.data(), 300);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(node.args, first);
  EXPECT_EQ(node.heapArgs, first);
  const std::vector<uint8_t> b = bytes(300, 7);
  EXPECT_EQ(node.allocArgs(b.data(), 300), first); // same length: same buffer, new bytes
  EXPECT_EQ(std::memcmp(first, b.data(), 300), 0);
  EXPECT_EQ(node.allocArgs(first, 300), first); // its own buffer is not copied onto itself
  const std::vector<uint8_t> c = bytes(12);
  ASSERT_TRUE(node.setArgs(c.data(), 12));
  EXPECT_EQ(node.argLength, 12u);
  EXPECT_EQ(std::memcmp(node.args, c.data(), 12), 0);
  node.clearArgs();
  EXPECT_EQ(node.args, nullptr);
  EXPECT_EQ(node.heapArgs, nullptr);
  EXPECT_EQ(node.argLength, 0u);
}

TEST(ChrCmdArgs, CopyArgsFrom) {
  {
    SCOPED_TRACE("fluid to fluid moves the buffer");
    CChrCmdFluid from, to;
    const std::vector<uint8_t> a = bytes(100);
    uint8_t* buffer = from.allocArgs(a.data(), 100);
    EXPECT_TRUE(to.copyArgsFrom(&from));
    EXPECT_EQ(to.heapArgs, buffer);
    EXPECT_EQ(to.args, buffer);
    EXPECT_EQ(to.argLength, 100u);
    EXPECT_EQ(from.heapArgs, nullptr);
    EXPECT_EQ(from.args, nullptr);
    EXPECT_EQ(from.argLength, 0u);
  }
  {
    SCOPED_TRACE("fixed to fluid copies and clears the source");
    CChrCmdFixed from;
    CChrCmdFluid to;
    const std::vector<uint8_t> a = bytes(20);
    from.setArgs(a.data(), 20);
    EXPECT_TRUE(to.copyArgsFrom(&from));
    EXPECT_NE(to.heapArgs, nullptr);
    EXPECT_EQ(std::memcmp(to.args, a.data(), 20), 0);
    EXPECT_EQ(from.argLength, 0u);
  }
  {
    SCOPED_TRACE("fluid to fixed refuses more than 64 bytes and keeps the source");
    CChrCmdFluid from;
    CChrCmdFixed to;
    from.allocArgs(bytes(80).data(), 80);
    EXPECT_FALSE(to.copyArgsFrom(&from));
    EXPECT_EQ(from.argLength, 80u);
    EXPECT_FALSE(to.copyArgsFrom(nullptr));
  }
}

// ---------------------------------------------------------------- claim

TEST(ChrCmdNode, ClaimReleaseAndDetach) {
  CChrCmdFixed node;
  EXPECT_FALSE(node.isActive());
  EXPECT_TRUE(node.claim());
  EXPECT_EQ(node.state(), 0);
  EXPECT_EQ(node.subState(), 0xFF);
  EXPECT_FALSE(node.claim()); // active
  node.status.word.fetch_or(StatusD78Gate::kGateBit); // an idle node whose gate another request holds
  node.release();
  EXPECT_FALSE(node.claim());
  node.status.word.fetch_and(~StatusD78Gate::kGateBit);
  EXPECT_TRUE(node.claim());
  const std::vector<uint8_t> a = bytes(8);
  node.setArgs(a.data(), 8);
  node.release();
  EXPECT_FALSE(node.isActive());
  EXPECT_EQ(node.argLength, 0u);
  EXPECT_EQ(node.result, nullptr);
  // A taken mark left in the request link goes with the next claim.
  node.requestLink.next = sysLockFreeList::kRemoved;
  EXPECT_TRUE(node.claim());
  EXPECT_FALSE(sysLockFreeList::isRemoved(&node.requestLink));
  node.detach();
  EXPECT_FALSE(node.isActive());
}

TEST(ChrCmdNode, OnlyOneOfManyClaimersWins) {
  CChrCmdFixed node;
  for (int32_t round = 0; round < 200; ++round) {
    std::atomic<int32_t> winners{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int32_t t = 0; t < 4; ++t) {
      threads.emplace_back([&] {
        while (!go.load()) {
        }
        if (node.claim())
          ++winners;
      });
    }
    go = true;
    for (std::thread& t : threads)
      t.join();
    EXPECT_EQ(winners.load(), 1);
    node.release();
  }
}

} // namespace
