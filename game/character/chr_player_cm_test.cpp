// The player's and party's synchronised character: who sends, the received
// list (own echoes marking the command queue, waiting results kept, the lock
// under a pushing thread), the command queue slots and the send machine, the
// link state.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "game/character/chr_controller.h"
#include "game/character/chr_player_cm.h"
#include "game/online/testsupport/coop_fixture.h"

namespace {

constexpr uint32_t chrKey(int32_t owner, uint16_t id) { return static_cast<uint32_t>(owner) | uint32_t{id} << 16; }

// A packet: header {id, flags, sender}, then the key, placement and payload bytes.
std::vector<uint8_t> packet(uint8_t id, uint8_t flags, int16_t sender, std::vector<uint8_t> payload = {}) {
  std::vector<uint8_t> body(8, 0);
  body.insert(body.end(), payload.begin(), payload.end());
  return makeCmCommand(id, flags, sender, body);
}

// Installs a scripted runner for the life of the fixture: each command's
// code comes from the script by its id (0 when absent); runs are counted per node.
class PlayerCmTest : public ::testing::Test {
protected:
  static constexpr int32_t kNodes = 8;

  void SetUp() override {
    s_self = this;
    ChrCmCmdObjHooks hooks;
    hooks.run = [](CChrBaseCm&, CCmCmdNode& node) {
      ++s_self->runs[&node];
      const auto it = s_self->codes.find(node.commandId());
      return it != s_self->codes.end() ? it->second : uint8_t{0};
    };
    m_previous = CChrBaseCm::setCmCmdObjHooks(hooks);
    for (CCmCmdFixed& node : nodes) {
      node.homeList = &home;
      home.pushBack(&node, false);
    }
  }
  void TearDown() override {
    CChrBaseCm::setCmCmdObjHooks(m_previous);
    s_self = nullptr;
  }

  CCmCmdNode* take(const std::vector<uint8_t>& bytes) {
    CCmCmdNode* node = home.front();
    home.remove(node, false);
    node->setPayload(bytes.data(), static_cast<uint32_t>(bytes.size()), kCmTargetNone);
    return node;
  }
  // A character owned by member owner (networked through its chain controller).
  static void makeOwned(CChrBaseCm& chr, CChrControllerBase& controller, int32_t owner) {
    chr.setKeyDefault(chrKey(owner, 2));
    chr.controller = &controller;
  }

  static PlayerCmTest* s_self;
  ChrCmCmdObjHooks m_previous;
  CCmCmdList home;
  CCmCmdFixed nodes[kNodes];
  std::map<int32_t, uint8_t> codes;
  std::map<const CCmCmdNode*, int32_t> runs;
};
PlayerCmTest* PlayerCmTest::s_self = nullptr;

TEST_F(PlayerCmTest, WhoSends) {
  struct Case {
    const char* name;
    bool session;
    int32_t kind; // -1: no controller
    bool source;
    int32_t owner;
  };
  const Case cases[] = {
      {"player input in a session", true, CChrControllerBase::kKindPlayer, true, 255},
      {"player input offline", false, CChrControllerBase::kKindPlayer, false, 255},
      {"chain controller in a session", true, CChrControllerBase::kKindChain, false, 1},
      {"chain controller offline", false, CChrControllerBase::kKindChain, false, 255},
      {"no controller", true, -1, false, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<CoopFixture> coop = c.session ? std::make_unique<CoopFixture>(1, 0b011) : std::make_unique<CoopFixture>();
    CChrControllerBase controller(c.kind < 0 ? 0 : c.kind);
    CChrBaseCm chr;
    chr.setKeyDefault(chrKey(1, 2));
    chr.controller = c.kind < 0 ? nullptr : &controller;
    EXPECT_EQ(chr.isSyncSource(), c.source);
    EXPECT_EQ(chr.getOwnerIndex(), c.owner);
    chr.controller = nullptr;
  }
}

TEST_F(PlayerCmTest, EchoMarks) {
  struct Case {
    const char* name;
    uint8_t frontId;
    uint8_t echoId;
    uint8_t flags;
    bool payload; // bytes after the character head
    uint8_t mark;
  };
  const Case cases[] = {
      {"different command ids", 82, 81, 0x21, true, kCmNodeIdle},
      {"no payload", 82, 82, 0x21, false, kCmNodeDone},
      {"flags 0x60", 82, 82, 0x60, true, kCmNodeReplyB},
      {"flags 0x81 (top bits 2, but 0x60 or more first)", 82, 82, 0x81, true, kCmNodeReplyB},
      {"flags 0x21, the seat request's echo", 82, 82, 0x21, true, kCmNodeDone},
      {"flags 0x41", 82, 82, 0x41, true, kCmNodeDone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CCmCmdFixed front;
    const std::vector<uint8_t> frontBytes = packet(c.frontId, 0x21, 1, {1, 0, 4, 0});
    front.setPayload(frontBytes.data(), static_cast<uint32_t>(frontBytes.size()), kCmTargetNone);
    CCmCmdFixed echo;
    const std::vector<uint8_t> echoBytes = packet(c.echoId, c.flags, 1, c.payload ? std::vector<uint8_t>{1, 0, 4, 0} : std::vector<uint8_t>{});
    echo.setPayload(echoBytes.data(), static_cast<uint32_t>(echoBytes.size()), kCmTargetNone);
    EXPECT_EQ(CChrBaseCm::echoMark(front, echo), c.mark);
  }
}

TEST_F(PlayerCmTest, OwnEchoMarksTheQueueFrontAndIsNeverRun) {
  CoopFixture coop(1, 0b011);
  CChrControllerBase chain(CChrControllerBase::kKindChain);
  CChrBaseCm chr;
  makeOwned(chr, chain, 1);
  CCmCmdNode* slot = chr.getCmdQueueSlot();
  ASSERT_NE(slot, nullptr);
  const std::vector<uint8_t> request = packet(82, 0x21, 1, {1, 0, 4, 0});
  slot->setPayload(request.data(), static_cast<uint32_t>(request.size()), kCmTargetHost);
  slot->state = kCmNodeSent;

  CCmCmdNode* echo = take(packet(82, 0x21, 1, {1, 0, 4, 0}));
  CCmCmdNode* other = take(packet(82, 0x21, 0, {1, 0, 4, 0}));
  chr.pushReceivedCmCmd(echo);
  chr.pushReceivedCmCmd(other);
  EXPECT_TRUE(chr.processReceivedCmds());
  EXPECT_EQ(chr.getCmdQueueFront()->state, kCmNodeDone);
  EXPECT_EQ(runs.count(echo), 0u);
  EXPECT_EQ(runs[other], 1);
  EXPECT_EQ(chr.receivedList().count(), 0u);
  EXPECT_EQ(home.count(), static_cast<uint32_t>(kNodes));
  EXPECT_FALSE(chr.processReceivedCmds());
  chr.controller = nullptr;
}

TEST_F(PlayerCmTest, OwnStateSubKind19RunsOnTheSource) {
  CoopFixture coop(1, 0b011);
  CChrControllerBase player(CChrControllerBase::kKindPlayer);
  CChrBaseCm chr;
  chr.setKeyDefault(chrKey(1, 2));
  chr.controller = &player;
  // The player's own character has no networked parameter record: owner 255.
  std::vector<uint8_t> bytes = packet(4, 0x01, 255, {19, 0, 24, 0});
  bytes.resize(bytes.size() + 20, 0);
  CCmCmdNode* state19 = take(bytes);
  CCmCmdNode* state2 = take(packet(4, 0x01, 255, {2, 0, 4, 0}));
  chr.pushReceivedCmCmd(state19);
  chr.pushReceivedCmCmd(state2);
  chr.processReceivedCmds();
  EXPECT_EQ(runs[state19], 1);
  EXPECT_EQ(runs.count(state2), 0u);
  chr.controller = nullptr;
}

TEST_F(PlayerCmTest, ResultsKeepOrReleaseTheNode) {
  struct Case {
    const char* name;
    uint8_t code;
    bool kept;
  };
  const Case cases[] = {
      {"done", 0, false},      {"waiting", 1, true},   {"waiting 9", 9, true}, {"busy", 26, true},
      {"refused", 18, false},  {"bad request", 10, false}, {"no node", 58, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    codes[40] = c.code;
    CChrBaseCm chr;
    CCmCmdNode* node = take(packet(40, 0x81, 2, {1, 0, 4, 0}));
    chr.pushReceivedCmCmd(node);
    chr.processReceivedCmds();
    EXPECT_EQ(chr.receivedList().count(), c.kept ? 1u : 0u);
    EXPECT_EQ(node->ownerList(), c.kept ? &chr.receivedList() : &home);
    codes.clear();
  }
}

TEST_F(PlayerCmTest, WaitingNodesStayAheadOfNewArrivals) {
  CChrBaseCm chr;
  codes[40] = 1;
  CCmCmdNode* first = take(packet(40, 0x81, 2));
  CCmCmdNode* second = take(packet(41, 0x81, 2));
  chr.pushReceivedCmCmd(first);
  chr.pushReceivedCmCmd(second);
  chr.processReceivedCmds();
  CCmCmdNode* third = take(packet(42, 0x81, 2));
  chr.pushReceivedCmCmd(third);
  EXPECT_EQ(chr.receivedList().front(), first);
  EXPECT_EQ(chr.receivedList().nextOf(first), third);
}

TEST_F(PlayerCmTest, PushMovesTheNodeFromItsList) {
  CChrBaseCm chr;
  EXPECT_FALSE(chr.pushReceivedCmCmd(nullptr));
  CCmCmdNode* node = home.front();
  const uint32_t before = home.count();
  EXPECT_TRUE(chr.pushReceivedCmCmd(node));
  EXPECT_EQ(home.count(), before - 1);
  EXPECT_EQ(chr.receivedList().count(), 1u);
}

TEST_F(PlayerCmTest, DestructorReturnsReceivedNodesHome) {
  {
    CChrBaseCm chr;
    codes[40] = 1;
    chr.pushReceivedCmCmd(take(packet(40, 0x81, 2)));
    chr.pushReceivedCmCmd(take(packet(40, 0x81, 2)));
    chr.processReceivedCmds();
    EXPECT_EQ(chr.receivedList().count(), 2u);
  }
  EXPECT_EQ(home.count(), static_cast<uint32_t>(kNodes));
}

TEST_F(PlayerCmTest, CommandQueueSlots) {
  CChrBaseCm chr;
  EXPECT_EQ(chr.getCmdQueueFront(), nullptr);
  EXPECT_FALSE(chr.hasQueuedCmd());
  std::vector<CCmCmdNode*> slots;
  for (uint32_t i = 0; i < CChrBaseCm::kCmdQueueSize; ++i)
    slots.push_back(chr.getCmdQueueSlot());
  for (CCmCmdNode* s : slots)
    EXPECT_NE(s, nullptr);
  // The ninth request finds the queue full.
  EXPECT_EQ(chr.getCmdQueueSlot(), nullptr);
  EXPECT_TRUE(chr.hasQueuedCmd());
  EXPECT_EQ(chr.getCmdQueueFront(), slots[0]);
  chr.popCmdQueue();
  EXPECT_EQ(chr.getCmdQueueFront(), slots[1]);
  EXPECT_NE(chr.getCmdQueueSlot(), nullptr);
}

TEST_F(PlayerCmTest, LinkState) {
  CChrBaseCm chr;
  EXPECT_EQ(chr.linkState(), CChrBaseCm::kLinkNone);
  EXPECT_TRUE(chr.confirmLink());
  EXPECT_EQ(chr.linkState(), CChrBaseCm::kLinkNone);
  chr.setLinkState(CChrBaseCm::kLinkRequested);
  EXPECT_TRUE(chr.confirmLink());
  EXPECT_EQ(chr.linkState(), CChrBaseCm::kLinkConfirmed);
}

// The accessor of the send machine over a character's command queue: the
// front node's state becomes the poll result.
class QueueAccessor : public ICmCmdAccessor {
public:
  explicit QueueAccessor(CChrBaseCm& chr) : m_chr(chr) {}
  bool hasCurrentNode() const override { return m_chr.hasQueuedCmd(); }
  CCmCmdNode* acquireNode(const CmCmdRequest&) override { return m_chr.getCmdQueueSlot(); }
  uint8_t submitNode(CCmCmdNode*, uint8_t) override {
    ++submits;
    return kCmResultDone;
  }
  uint8_t checkWait() override { return kCmResultDone; }
  uint8_t getNodeResult() override {
    const CCmCmdNode* front = m_chr.getCmdQueueFront();
    if (front == nullptr)
      return kCmResultNoNode;
    switch (front->state) {
    case kCmNodeDone: return kCmResultDone;
    case kCmNodeReplyA: return kCmResultBusy;
    case kCmNodeReplyB: return kCmResultTimedOut;
    default: return kCmResultWaiting;
    }
  }
  uint8_t checkNode() override { return m_chr.hasQueuedCmd() ? kCmResultDone : kCmResultNoNode; }
  void releaseNode() override {
    ++releases;
    m_chr.getCmdQueueFront()->process();
    m_chr.popCmdQueue();
  }
  uint8_t createCommand(CCmCmdNode* node, const CmCmdRequest&) override {
    const std::vector<uint8_t> bytes = packet(82, 0x21, 1, {1, 0, 4, 0});
    return node->setPayload(bytes.data(), static_cast<uint32_t>(bytes.size()), kCmTargetHost) ? kCmResultDone
                                                                                                : kCmResultNoMemory;
  }
  int32_t submits = 0;
  int32_t releases = 0;

private:
  CChrBaseCm& m_chr;
};

TEST_F(PlayerCmTest, SendMachineCompletesOnTheEchoMark) {
  struct Case {
    const char* name;
    uint8_t mark;
    bool released;
    int32_t submits; // after the second step
  };
  const Case cases[] = {
      {"done", kCmNodeDone, true, 1},
      {"retry (reply A)", kCmNodeReplyA, false, 2},
      {"timed out (reply B)", kCmNodeReplyB, true, 1},
      {"still waiting", kCmNodeSent, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CChrBaseCm chr;
    QueueAccessor accessor(chr);
    CmCmdRequest request;
    request.id = 82;
    request.mode = kCmModeQueued;
    EXPECT_TRUE(runCmCmdRequest(&chr.sendMachine(), accessor, request, kCmSendNow));
    EXPECT_EQ(accessor.submits, 1);
    EXPECT_TRUE(chr.sendMachine().isActive());
    chr.getCmdQueueFront()->state = c.mark;
    chr.sendMachine().run(accessor);
    if (c.mark == kCmNodeReplyA)
      chr.sendMachine().run(accessor);
    EXPECT_EQ(accessor.submits, c.submits);
    EXPECT_EQ(accessor.releases, c.released ? 1 : 0);
    EXPECT_EQ(chr.hasQueuedCmd(), !c.released);
  }
}

// Records the requests the character hands to its command object, for the
// life of the fixture; makeSource gives a source character in a session.
class PlayerCmSendsTest : public ::testing::Test {
protected:
  struct SentRequest {
    uint8_t id;
    uint8_t mode;
    std::vector<uint8_t> payload; // by the record's length word
    CmCmdArgTag args;
  };

  void SetUp() override {
    s_self = this;
    ChrCmCmdObjHooks hooks;
    hooks.send = [](CChrBaseCm&, const CmCmdRequest& request, const CmCmdArgTag& args) {
      SentRequest r{request.id, request.mode, {}, args};
      if (request.payload != nullptr) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(request.payload);
        r.payload.assign(bytes, bytes + request.payload->length);
      }
      s_self->sent.push_back(r);
      return true;
    };
    hooks.run = [](CChrBaseCm& chr, CCmCmdNode&) {
      if (s_self->onRun != nullptr)
        s_self->onRun(chr);
      return uint8_t{0};
    };
    m_previous = CChrBaseCm::setCmCmdObjHooks(hooks);
  }
  void TearDown() override {
    CChrBaseCm::setCmCmdObjHooks(m_previous);
    s_self = nullptr;
  }
  std::unique_ptr<CChrBaseCm> makeChr() {
    auto chr = std::make_unique<CChrBaseCm>();
    chr->setKeyDefault(chrKey(1, 2));
    chr->controller = &player;
    return chr;
  }

  static PlayerCmSendsTest* s_self;
  ChrCmCmdObjHooks m_previous;
  CChrControllerBase player{CChrControllerBase::kKindPlayer};
  std::vector<SentRequest> sent;
  void (*onRun)(CChrBaseCm& chr) = nullptr;
};
PlayerCmSendsTest* PlayerCmSendsTest::s_self = nullptr;

TEST_F(PlayerCmSendsTest, OperationsThatSend) {
  struct Case {
    const char* name;
    void (*op)(CChrBaseCm& chr);
    uint8_t id;
    uint8_t mode;
    int32_t subKind; // -1: no payload record
    uint16_t length;
    uint32_t value = 0; // the request's values
    uint8_t byteValue = 0;
  };
  static uint8_t buffer[256];
  const Case cases[] = {
      {"appearance byte", [](CChrBaseCm& c) { EXPECT_EQ(c.writeAppearanceHeader(buffer, 5), 4); }, 27, 4, 4, 8},
      {"appearance image", [](CChrBaseCm& c) { EXPECT_EQ(c.writeAppearance(buffer), 204); }, 27, 4, 5, 208},
      {"value list, bits 0 and 7", [](CChrBaseCm& c) { EXPECT_EQ(c.writeGraphicOverrides(buffer, 0x81), 4); }, 27, 4,
       2, 8},
      {"value list, all seven", [](CChrBaseCm& c) { EXPECT_EQ(c.writeGraphicOverrides(buffer, 0x7F), 28); }, 27, 4, 2,
       32},
      {"appearance and parts, slots 0 and 3",
       [](CChrBaseCm& c) { EXPECT_EQ(c.writePartEntries(buffer, 0x09), 60); }, 27, 4, 3, 64},
      {"appearance and parts, mask 0: the header",
       [](CChrBaseCm& c) { EXPECT_EQ(c.writePartEntries(buffer, 0), 20); }, 27, 4, 3, 24},
      {"parts only, every slot", [](CChrBaseCm& c) { EXPECT_EQ(c.writePartEntriesOnly(buffer, 0xFF), 160); }, 27, 4,
       1, 164},
      {"battle state reset", [](CChrBaseCm& c) { c.resetBattleState(); }, 30, 1, -1, 0},
      {"bullet end", [](CChrBaseCm& c) { c.onBulletEnded(0x43, 0x12345, 0); }, 83, 0, -1, 0, 0x2345, 3},
      {"reaction request", [](CChrBaseCm& c) { c.sendReactionRequest(0x1122334455667788ull, 6); }, 75, 0, 1, 12},
      {"sit request, queued with the state", [](CChrBaseCm& c) { c.requestSitState(5); }, 82, 2, -1, 0, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      CoopFixture offline;
      auto chr = makeChr();
      sent.clear();
      c.op(*chr);
      EXPECT_TRUE(sent.empty()) << "offline";
    }
    CoopFixture coop(1, 0b011);
    auto chr = makeChr();
    sent.clear();
    c.op(*chr);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, c.id);
    EXPECT_EQ(sent[0].mode, c.mode);
    if (c.subKind < 0) {
      EXPECT_TRUE(sent[0].payload.empty());
    } else {
      ASSERT_EQ(sent[0].payload.size(), c.length);
      EXPECT_EQ(sent[0].payload[0], c.subKind);
    }
    EXPECT_EQ(sent[0].args.value, c.value);
    EXPECT_EQ(sent[0].args.byteValue, c.byteValue);
  }
}

TEST_F(PlayerCmSendsTest, ValueListWithMaskZeroSendsNothing) {
  CoopFixture coop(1, 0b011);
  auto chr = makeChr();
  uint8_t buffer[32];
  EXPECT_EQ(chr->writeGraphicOverrides(buffer, 0), 0);
  EXPECT_EQ(chr->writePartEntriesOnly(buffer, 0), 0);
  EXPECT_TRUE(sent.empty());
}

TEST_F(PlayerCmSendsTest, AReplayedCommandSendsNothing) {
  // A received command that re-runs a sending operation on this character
  // (origin 2): nothing goes out again.
  onRun = [](CChrBaseCm& chr) {
    uint8_t buffer[256];
    chr.writeAppearance(buffer);
    chr.resetBattleState();
  };
  CoopFixture coop(1, 0b011);
  auto chr = makeChr();
  CCmCmdFixed node;
  const std::vector<uint8_t> bytes = packet(27, 0x81, 0, {5, 0, 4, 0});
  node.setPayload(bytes.data(), static_cast<uint32_t>(bytes.size()), kCmTargetNone);
  chr->pushReceivedCmCmd(&node);
  EXPECT_TRUE(chr->processReceivedCmds());
  EXPECT_TRUE(sent.empty());
  EXPECT_FALSE(chr->isReplaying());
}

TEST(PlayerCmQueued, SeatRequestLeavesThroughTheManager) {
  // The queued request goes from the command queue to the host over the wire.
  CoopFixture coop(1, 0b011);
  coop.manager();
  CChrControllerBase player(CChrControllerBase::kKindPlayer);
  CChrBaseCm chr;
  chr.setKeyDefault(chrKey(1, 2));
  chr.controller = &player;
  chr.requestSitState(5);
  for (int32_t frame = 0; frame < 3; ++frame)
    chr.stepSendMachine();
  const auto sent = coop.wire.sent();
  ASSERT_EQ(sent.size(), 1u);
  const std::vector<uint8_t>& bytes = sent[0].bytes;
  ASSERT_EQ(bytes.size(), 28u);
  EXPECT_EQ(bytes[0], 82);
  EXPECT_EQ(bytes[1], 0x21);
  EXPECT_EQ(bytes[24], 5);
  EXPECT_EQ(sent[0].mask, 1u); // the host
  EXPECT_FALSE(chr.sendMachine().isActive());
  EXPECT_FALSE(chr.hasQueuedCmd());
  chr.controller = nullptr;
}

TEST(PlayerCmThreads, CommandsPushedWhileTheListRuns) {
  // The co-op command thread pushes while the phase-2 step runs the list:
  // every command runs exactly once, none is lost or run twice.
  static std::atomic<int32_t> runs{0};
  runs = 0;
  ChrCmCmdObjHooks hooks;
  hooks.run = [](CChrBaseCm&, CCmCmdNode&) {
    runs.fetch_add(1, std::memory_order_relaxed);
    return uint8_t{0};
  };
  const ChrCmCmdObjHooks previous = CChrBaseCm::setCmCmdObjHooks(hooks);
  constexpr int32_t kCount = 2000;
  CCmCmdList home;
  std::vector<std::unique_ptr<CCmCmdFixed>> nodes;
  for (int32_t i = 0; i < kCount; ++i) {
    nodes.push_back(std::make_unique<CCmCmdFixed>());
    const std::vector<uint8_t> bytes = packet(40, 0x81, 2);
    nodes.back()->setPayload(bytes.data(), static_cast<uint32_t>(bytes.size()), kCmTargetNone);
  }
  {
    CChrBaseCm chr;
    std::thread pusher([&] {
      for (auto& node : nodes)
        chr.pushReceivedCmCmd(node.get());
    });
    while (runs.load(std::memory_order_relaxed) < kCount)
      chr.processReceivedCmds();
    pusher.join();
    EXPECT_EQ(chr.receivedList().count(), 0u);
  }
  EXPECT_EQ(runs.load(), kCount);
  CChrBaseCm::setCmCmdObjHooks(previous);
}

} // namespace
