#include "game/online/coop_session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

#include "game/online/testsupport/coop_fixture.h"
#include "platform/os/os.h"
#include "platform/store/p2p_udp.h"

namespace {

using Platform::Store::InMemoryP2PHub;
using Platform::Store::kP2PKindBye;
using Platform::Store::kP2PKindCommand;
using Platform::Store::kP2PKindHello;
using Platform::Store::kP2PKindState;
using Platform::Store::P2PPacket;
using Platform::Store::P2PTransport;

// What the character layer's hooks saw.
std::atomic<int32_t> g_starts{0};
std::vector<int32_t> g_left;
bool startHook() {
  ++g_starts;
  return true;
}
bool failingStartHook() {
  ++g_starts;
  return false;
}
void leftHook(int32_t member) { g_left.push_back(member); }

std::vector<P2PPacket> drain(P2PTransport* wire) {
  std::vector<P2PPacket> out;
  P2PPacket packet;
  while (wire->pollPacket(&packet))
    out.push_back(packet);
  return out;
}

uint32_t countKind(const std::vector<P2PPacket>& packets, uint8_t kind) {
  uint32_t n = 0;
  for (const P2PPacket& p : packets)
    n += p.kind == kind ? 1u : 0u;
  return n;
}

// One session (this process as member `member`) and its peer's end of an
// in-memory wire, which the test plays by hand; a manual clock in ms; the
// co-op command thread's pass is run by hand.
struct SessionScene {
  explicit SessionScene(int32_t member, bool (*start)() = startHook)
      : fixture(), local(hub.endpoint(member)), peer(hub.endpoint(1 - member)),
        session(local, member, CoopSessionHooks{start, leftHook}, [this] { return now.load(); }),
        thread(&fixture.manager(), local) {
    g_starts = 0;
    g_left.clear();
    thread.setListener(&session);
  }
  void peerSends(uint8_t kind, std::vector<uint8_t> bytes = {}, bool reliable = false) {
    ASSERT_TRUE(peer->sendMessage(session.member(), kind, bytes.empty() ? nullptr : bytes.data(),
                                  static_cast<uint32_t>(bytes.size()), reliable));
  }
  // The peer's hello reaches the session, which joins on its tick.
  void join() {
    peerSends(kP2PKindHello);
    thread.pollOnce();
    session.tick();
    ASSERT_TRUE(session.isJoined());
    drain(peer);
  }

  CoopFixture fixture; // offline state and the command manager, both gone at the end
  InMemoryP2PHub hub;
  P2PTransport* local;
  P2PTransport* peer;
  std::atomic<uint64_t> now{1000};
  CoopSession session;
  CCmCmdThread thread;
};

TEST(CoopSessionTest, ParsesTheMemberArgument) {
  struct Case {
    const char* text;
    bool valid;
    int32_t member;
  } cases[] = {{"0", true, 0}, {"1", true, 1}, {"2", false, 0}, {"-1", false, 0},
               {"01", false, 0}, {"", false, 0}, {"1 ", false, 0}, {nullptr, false, 0}};
  for (const Case& c : cases) {
    int32_t member = -7;
    EXPECT_EQ(c.valid, CoopSession::parseMember(c.text, &member)) << (c.text ? c.text : "null");
    EXPECT_EQ(c.valid ? c.member : -7, member) << (c.text ? c.text : "null");
  }
}

TEST(CoopSessionTest, TheRoleSetsTheOfflineIndicesAndIsPutBackAfterwards) {
  CoopFixture fixture;
  const CoopSessionState before = coopSessionState();
  InMemoryP2PHub hub;
  {
    CoopSession guest(hub.endpoint(1), 1, CoopSessionHooks{});
    EXPECT_FALSE(NetMatching::isInSession());
    EXPECT_EQ(1, NetMatching::getLocalIndex());
    EXPECT_EQ(0, NetMatching::getHostIndex());
    EXPECT_FALSE(NetMatching::isAuthority());
    EXPECT_EQ(1, coopSessionState().cachedOwnIndex);
  }
  EXPECT_EQ(before.cachedOwnIndex, coopSessionState().cachedOwnIndex);
  EXPECT_TRUE(NetMatching::isAuthority());
  // Only members 0 and 1 make a session; an invalid one does nothing.
  CoopSession third(hub.endpoint(2), 2, CoopSessionHooks{startHook, leftHook});
  EXPECT_FALSE(third.isValid());
  third.tick();
  EXPECT_EQ(0u, hub.pending(0) + hub.pending(1));
  EXPECT_FALSE(third.leave());
  EXPECT_FALSE(CoopSession(nullptr, 0, CoopSessionHooks{}).isValid());
}

TEST(CoopSessionTest, SaysHelloEveryHundredMillisecondsUntilItHearsOne) {
  SessionScene scene(0);
  struct Step {
    uint64_t at;
    uint32_t hellos; // sent so far
  } steps[] = {{1000, 1}, {1050, 1}, {1099, 1}, {1100, 2}, {1150, 2}, {1230, 3}, {1329, 3}, {1330, 4}};
  for (const Step& s : steps) {
    scene.now = s.at;
    scene.session.tick();
    EXPECT_EQ(s.hellos, scene.session.hellosSent()) << "at " << s.at;
  }
  const std::vector<P2PPacket> sent = drain(scene.peer);
  EXPECT_EQ(4u, countKind(sent, kP2PKindHello));
  EXPECT_EQ(sent.size(), countKind(sent, kP2PKindHello));
  EXPECT_FALSE(scene.session.isJoined());
  EXPECT_FALSE(NetMatching::isInSession());

  // The peer's hello: the next tick joins and answers with one more hello;
  // after it no more hellos go out.
  scene.join();
  EXPECT_EQ(5u, scene.session.hellosSent());
  for (uint64_t t = 1400; t < 2000; t += 50) {
    scene.now = t;
    scene.session.tick();
  }
  EXPECT_EQ(5u, scene.session.hellosSent());
  EXPECT_TRUE(drain(scene.peer).empty());
}

TEST(CoopSessionTest, AHelloCarriesTheJoinAndAPeerNotYetJoinedGetsAnAnswer) {
  SessionScene scene(1);
  scene.session.tick();
  std::vector<P2PPacket> sent = drain(scene.peer);
  ASSERT_EQ(1u, sent.size());
  EXPECT_EQ(std::vector<uint8_t>{0}, sent[0].bytes) << "not joined yet";
  scene.join(); // the answer is lost
  struct Step {
    uint8_t peerJoined;
    bool answered;
  } steps[] = {{0, true}, {0, true}, {1, false}, {0, true}};
  for (const Step& s : steps) {
    scene.peerSends(kP2PKindHello, {s.peerJoined});
    scene.thread.pollOnce();
    scene.session.tick();
    sent = drain(scene.peer);
    ASSERT_EQ(s.answered ? 1u : 0u, sent.size()) << int{s.peerJoined};
    if (s.answered) {
      EXPECT_EQ(kP2PKindHello, sent[0].kind);
      EXPECT_EQ(std::vector<uint8_t>{1}, sent[0].bytes);
    }
  }
}

TEST(CoopSessionTest, AJoinedSessionSetsEveryFlagOfTheRole) {
  for (int32_t member : {0, 1}) {
    SCOPED_TRACE(member);
    SessionScene scene(member);
    scene.join();
    const CoopSessionState& state = coopSessionState();
    EXPECT_TRUE(NetMatching::isInSession());
    EXPECT_EQ(member == 0, NetMatching::isHost());
    EXPECT_EQ(member == 0, NetMatching::isAuthority());
    EXPECT_EQ(member, NetMatching::getLocalIndex());
    EXPECT_EQ(0, NetMatching::getHostIndex());
    EXPECT_EQ(member, state.cachedOwnIndex);
    EXPECT_EQ(0, state.cachedHostIndex);
    EXPECT_EQ(0b11u, NetMatching::getMemberMask());
    EXPECT_EQ(0b11u, state.cachedMemberMask);
    EXPECT_EQ(1u << (1 - member), NetMatching::getOtherMemberMask());
    for (int32_t i = 0; i < 2; ++i)
      EXPECT_EQ(static_cast<uint64_t>(i), NetMatching::getMemberJoinOrder(i));
    EXPECT_EQ(3, NetMatching::getPlatformValue());
    EXPECT_FALSE(isCoopFlowPending());
    EXPECT_TRUE(state.syncStarted);
    EXPECT_TRUE(state.transportReady);
    EXPECT_TRUE(NetMatching::isCoopActive());
    EXPECT_TRUE(NetMatching::isMatchingReady());
    EXPECT_TRUE(NetMatching::isMatchingThreadRunning());
    EXPECT_EQ(1, g_starts.load()) << "the co-op session start runs once";
    EXPECT_TRUE(NetMatching::isCmReady());
    EXPECT_FALSE(NetMatching::isHostGone());
    // A guest reads the host's game state from the session's copy.
    EXPECT_EQ(member == 1, isReadingHostCopy());
    EXPECT_EQ(member == 1 ? scene.session.hostCopy()->partyRecord : nullptr, hostPartyRecord());
  }
}

TEST(CoopSessionTest, TheReadyFlagFollowsTheSessionStart) {
  SessionScene scene(1, failingStartHook);
  scene.join();
  EXPECT_EQ(1, g_starts.load());
  EXPECT_TRUE(NetMatching::isInSession());
  EXPECT_FALSE(NetMatching::isCmReady());
}

// Records the commands the receive stage hands over.
struct CommandTaker {
  std::vector<uint8_t> ids;
  CCmCmdProcNode node{[this](CCmCmdNode* n) {
                        ids.push_back(n->commandId());
                        n->process();
                        return 1;
                      },
                      100};
};

TEST(CoopSessionTest, CommandsAfterTheHelloWaitForTheJoin) {
  SessionScene scene(1);
  CommandTaker taker;
  scene.fixture.manager().addProcNode(&taker.node);
  scene.peerSends(kP2PKindHello);
  const std::vector<uint8_t> command = makeCmCommand(40, 0, 0, {1, 2, 3, 4});
  scene.peerSends(kP2PKindCommand, command, true);
  // The pass stops at the hello: the command stays in the transport.
  EXPECT_EQ(1u, scene.thread.pollOnce());
  EXPECT_FALSE(scene.session.acceptsPackets());
  EXPECT_EQ(1u, scene.hub.pending(1));
  EXPECT_EQ(0u, scene.thread.pollOnce());
  EXPECT_EQ(1u, scene.hub.pending(1));
  EXPECT_TRUE(taker.ids.empty());
  scene.session.tick();
  ASSERT_TRUE(scene.session.isJoined());
  EXPECT_TRUE(scene.session.acceptsPackets());
  EXPECT_EQ(1u, scene.thread.pollOnce());
  EXPECT_EQ(std::vector<uint8_t>{40}, taker.ids);
  EXPECT_EQ(0u, scene.thread.dropped());
}

TEST(CoopSessionTest, StateMessagesReachTheReceiverOnlyOnceJoined) {
  SessionScene scene(0);
  std::vector<std::vector<uint8_t>> got;
  scene.session.setStateReceiver([&got](int32_t sender, const uint8_t* data, uint32_t size) {
    EXPECT_EQ(1, sender);
    got.emplace_back(data, data + size);
  });
  scene.join();
  scene.peerSends(kP2PKindState, {1, 2, 3});
  scene.thread.pollOnce();
  ASSERT_EQ(1u, got.size());
  EXPECT_EQ((std::vector<uint8_t>{1, 2, 3}), got[0]);
  EXPECT_EQ(0u, scene.thread.dropped());
  EXPECT_EQ(0u, scene.session.statesDropped());
}

// The peer joined and sent at once while every hello of its was lost: what
// it sent first stands for its hello, is kept over the join and arrives
// before what waited behind it; nothing is lost.
TEST(CoopSessionTest, APacketBeforeAnyHelloJoinsAndArrivesAfterTheJoin) {
  struct Case {
    const char* name;
    uint8_t firstKind;
    bool reliable;
  };
  const Case cases[] = {
      {"a reliable state message", kP2PKindState, true},
      {"an unreliable state message", kP2PKindState, false},
      {"a co-op command", kP2PKindCommand, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SessionScene scene(0);
    CommandTaker taker;
    scene.fixture.manager().addProcNode(&taker.node);
    std::vector<std::vector<uint8_t>> got;
    scene.session.setStateReceiver(
        [&got](int32_t, const uint8_t* data, uint32_t size) { got.emplace_back(data, data + size); });
    const std::vector<uint8_t> first =
        c.firstKind == kP2PKindState ? std::vector<uint8_t>{9, 9} : makeCmCommand(40, 0, 0, {1, 2, 3, 4});
    scene.peerSends(c.firstKind, first, c.reliable);
    scene.peerSends(kP2PKindState, {7}, true);
    // The first packet is taken and kept; the second waits in the transport.
    EXPECT_EQ(1u, scene.thread.pollOnce());
    EXPECT_FALSE(scene.session.acceptsPackets());
    EXPECT_EQ(1u, scene.hub.pending(0));
    EXPECT_TRUE(got.empty());
    EXPECT_TRUE(taker.ids.empty());
    EXPECT_EQ(0u, scene.thread.pollOnce());
    scene.session.tick();
    ASSERT_TRUE(scene.session.isJoined());
    EXPECT_EQ(1, g_starts.load());
    EXPECT_EQ(2u, scene.thread.pollOnce());
    std::vector<std::vector<uint8_t>> expected;
    if (c.firstKind == kP2PKindState)
      expected.push_back(first);
    else
      EXPECT_EQ(std::vector<uint8_t>{40}, taker.ids);
    expected.push_back({7});
    EXPECT_EQ(expected, got);
    EXPECT_EQ(0u, scene.thread.dropped());
    EXPECT_EQ(0u, scene.session.statesDropped());
    EXPECT_EQ(0u, scene.thread.pollOnce());
  }
}

TEST(CoopSessionTest, APeerGoesByByeOrSilence) {
  struct Case {
    const char* name;
    int32_t member;
    bool bye;
    uint64_t lastPacketAt; // 0: none after the join
    uint64_t stillThereAt;
    uint64_t goneAt;
    CoopSession::Gone reason;
  } cases[] = {
      {"host hears the guest's bye", 0, true, 0, 0, 1000, CoopSession::Gone::Bye},
      {"guest hears the host's bye", 1, true, 0, 0, 1000, CoopSession::Gone::Bye},
      {"guest silent for 2 s", 0, false, 0, 3000, 3001, CoopSession::Gone::Silence},
      {"host silent for 2 s", 1, false, 0, 3000, 3001, CoopSession::Gone::Silence},
      {"a state message keeps the host", 1, false, 2500, 4500, 4501, CoopSession::Gone::Silence},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SessionScene scene(c.member);
    scene.join(); // at 1000
    const int32_t peer = 1 - c.member;
    if (c.lastPacketAt != 0) {
      scene.now = c.lastPacketAt;
      scene.peerSends(kP2PKindState, {1});
      scene.thread.pollOnce();
    }
    if (c.bye) {
      scene.peerSends(kP2PKindBye, {}, true);
      scene.thread.pollOnce();
    }
    if (c.stillThereAt != 0) {
      scene.now = c.stillThereAt;
      scene.session.tick();
      EXPECT_EQ(CoopSession::Gone::No, scene.session.peerGone());
      EXPECT_EQ(0b11u, NetMatching::getMemberMask());
    }
    scene.now = c.goneAt;
    scene.session.tick();
    EXPECT_EQ(c.reason, scene.session.peerGone());
    EXPECT_EQ(1u << c.member, NetMatching::getMemberMask());
    EXPECT_EQ(std::vector<int32_t>{peer}, g_left);
    EXPECT_EQ(peer == 0, NetMatching::isHostGone());
    EXPECT_TRUE(NetMatching::isInSession());
    // Later ticks do not report the departure again.
    scene.now = c.goneAt + 5000;
    scene.session.tick();
    EXPECT_EQ(1u, g_left.size());
  }
}

TEST(CoopSessionTest, PacketsFromOutsideTheSessionAreDroppedAndKeepNobodyAlive) {
  SessionScene scene(0);
  scene.join();
  P2PTransport* stranger = scene.hub.endpoint(2);
  for (uint64_t t = 1500; t <= 3500; t += 500) {
    scene.now = t;
    const uint8_t byte = 1;
    ASSERT_TRUE(stranger->sendMessage(0, kP2PKindState, &byte, 1, false));
    ASSERT_TRUE(stranger->sendMessage(0, kP2PKindBye, nullptr, 0, true));
    scene.thread.pollOnce();
    scene.session.tick();
  }
  EXPECT_EQ(CoopSession::Gone::Silence, scene.session.peerGone());
  EXPECT_EQ(std::vector<int32_t>{1}, g_left);
}

TEST(CoopSessionTest, LeavingSendsAByeAndStopsWatchingThePeer) {
  SessionScene scene(1);
  scene.join();
  EXPECT_TRUE(scene.session.leave());
  const std::vector<P2PPacket> sent = drain(scene.peer);
  ASSERT_EQ(1u, sent.size());
  EXPECT_EQ(kP2PKindBye, sent[0].kind);
  EXPECT_EQ(1, sent[0].sender);
  scene.now = 10000;
  scene.session.tick();
  EXPECT_TRUE(scene.session.hasLeft());
  EXPECT_EQ(CoopSession::Gone::No, scene.session.peerGone());
  EXPECT_TRUE(g_left.empty());
}

} // namespace

namespace {

// Waits up to 5 s (real time) for done(), running step() in between.
template <class Step, class Done>
bool waitFor(Step step, Done done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    step();
    Platform::Os::sleepMs(1);
  }
  return true;
}

TEST(CoopSessionTest, JoinsAndPartsOverTheUdpWireWithTheCommandThreadRunning) {
  CoopFixture fixture;
  std::string error;
  std::unique_ptr<Platform::Store::UdpP2PTransport> guestWire = Platform::Store::UdpP2PTransport::open(1, &error);
  std::unique_ptr<Platform::Store::UdpP2PTransport> hostWire = Platform::Store::UdpP2PTransport::open(0, &error);
  ASSERT_TRUE(guestWire && hostWire) << error;
  guestWire->setPeerPort(0, hostWire->localPort());
  hostWire->setPeerPort(1, guestWire->localPort());
  g_left.clear();
  CoopSession session(guestWire.get(), 1, CoopSessionHooks{startHook, leftHook});
  std::mutex seenLock;
  std::vector<uint8_t> seen;
  CCmCmdProcNode taker(
      [&](CCmCmdNode* n) {
        std::lock_guard guard(seenLock);
        seen.push_back(n->commandId());
        n->process();
        return 1;
      },
      100);
  CCmCmdManager& manager = fixture.manager();
  manager.addProcNode(&taker);
  CCmCmdThread thread(&manager, guestWire.get());
  thread.setListener(&session);
  ASSERT_TRUE(thread.start());

  // The host (played here) answers the guest's first hello and sends a command at once.
  P2PPacket packet;
  ASSERT_TRUE(waitFor([&] { session.tick(); }, [&] { return hostWire->pollPacket(&packet); }));
  EXPECT_EQ(kP2PKindHello, packet.kind);
  ASSERT_TRUE(hostWire->sendMessage(1, kP2PKindHello, nullptr, 0, false));
  const std::vector<uint8_t> command = makeCmCommand(40, 0, 0, {1, 2, 3, 4});
  ASSERT_TRUE(hostWire->sendPacket(1, command.data(), static_cast<uint32_t>(command.size()), true));
  ASSERT_TRUE(waitFor([&] { session.tick(); }, [&] { return session.isJoined(); }));
  ASSERT_TRUE(waitFor([] {}, [&] {
    std::lock_guard guard(seenLock);
    return !seen.empty();
  }));
  EXPECT_EQ(std::vector<uint8_t>{40}, seen);
  ASSERT_TRUE(hostWire->sendMessage(1, kP2PKindBye, nullptr, 0, true));
  ASSERT_TRUE(waitFor([&] { session.tick(); }, [&] { return session.peerGone() != CoopSession::Gone::No; }));
  EXPECT_EQ(CoopSession::Gone::Bye, session.peerGone());
  EXPECT_TRUE(NetMatching::isHostGone());
  thread.join(true);
  EXPECT_FALSE(guestWire->hasInfrastructureError()) << guestWire->infrastructureError();
  EXPECT_EQ(0u, thread.dropped());
}

} // namespace
