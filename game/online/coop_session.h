// The co-op session of two members over a peer-to-peer transport: member 0
// hosts, member 1 joins.
//
// Until it has heard a hello from its peer, each side sends one every 100 ms.
// A hello carries one byte: 1 when its sender has joined. A side answers when
// it joins and, once joined, each hello of a peer that has not (hellos are
// unreliable: a lost answer is made good by the peer's next hello). On the
// peer's hello the session is
// established: both members in the mask with join order = member index,
// session platform value 3, co-op flow idle (127), sync started, transport
// ready, the matching object set up with its co-op flag and its thread
// running, and the co-op session start of the character layer runs (its hook:
// command handlers at priority 101, the upkeep's state cleared, the upkeep
// started); the co-op ready flag follows its answer. A guest reads the host's
// game state from the session's host copy.
//
// A bye from the peer, or 2 s without any packet from it, makes the peer
// gone: its bit leaves the member mask and the character layer hears that it
// left (its hook: the left-member mask); NetMatching::isHostGone answers true
// once member 0 went. The session's timing reads a real clock, as the two
// processes run frames at their own pace.
//
// Threads: onPacket and acceptsPackets run on the co-op command thread (this
// session is its listener) and only note what arrived; tick, leave and the
// queries run on the game thread, which alone changes the session state.
// Between a hello's arrival and the tick that joins, the thread leaves
// packets waiting in the transport, so no co-op command reaches the manager
// before its handlers are registered. A peer sends state messages and co-op
// commands only once it has joined, so one that comes before any of its
// hellos (hellos are unreliable) counts as its hello: the session keeps it
// and the thread hands it over again after the join, ahead of the packets
// that waited behind it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

#include "game/online/cm_cmd_thread.h"
#include "game/online/coop_host_copy.h"
#include "platform/store/p2p.h"

// What the session asks of the character layer (there: startCoopCharaCommands
// and markMemberLeft).
struct CoopSessionHooks {
  // The co-op session start; true when the command handlers are registered.
  bool (*start)() = nullptr;
  // Member 0-3 left the session.
  void (*memberLeft)(int32_t member) = nullptr;
};

class CoopSession final : public ICmPacketListener {
public:
  static constexpr uint64_t kHelloIntervalMs = 100;
  static constexpr uint64_t kSilenceLimitMs = 2000;
  static constexpr uint32_t kSessionMask = 0b11;
  static constexpr int32_t kPlatformValue = 3;
  static constexpr uint8_t kFlowIdle = 127;

  // Milliseconds of a monotonic clock.
  using Clock = std::function<uint64_t()>;
  // A state message from the peer (co-op command thread).
  using StateReceiver = std::function<void(int32_t sender, const uint8_t* data, uint32_t size)>;

  enum class Gone : uint8_t { No, Bye, Silence };

  // Member 0 or 1 of a session over transport; installs the offline state of
  // that role (own and host index, cached own and host index). Without a
  // clock the session reads the steady clock.
  CoopSession(Platform::Store::P2PTransport* transport, int32_t member, const CoopSessionHooks& hooks,
              Clock clock = {});
  // Puts back the session state found at construction.
  ~CoopSession() override;
  CoopSession(const CoopSession&) = delete;
  CoopSession& operator=(const CoopSession&) = delete;

  // "0" or "1" (the value of --member) into out; false for anything else.
  static bool parseMember(const char* text, int32_t* out);
  // Whether member and transport make a session (member 0 or 1, a transport).
  bool isValid() const { return m_transport != nullptr && (m_member == 0 || m_member == 1); }

  // Game thread, once a frame: hellos until joined, the join, the peer's departure.
  void tick();
  // Sends a bye to the peer (reliable); the session stops watching the peer.
  // False when the transport refused it or the session is not valid.
  bool leave();

  int32_t member() const { return m_member; }
  int32_t peer() const { return 1 - m_member; }
  bool isJoined() const { return m_joined; }
  Gone peerGone() const { return m_gone; }
  bool hasLeft() const { return m_left; }
  // The guest's copy of the host's game state (installed at the join).
  CoopHostCopy* hostCopy() { return &m_hostCopy; }
  // Where state messages go once joined (set before the thread starts).
  void setStateReceiver(StateReceiver receiver) { m_stateReceiver = std::move(receiver); }

  uint32_t hellosSent() const { return m_hellosSent; }
  // State messages that came while no receiver was set.
  uint32_t statesDropped() const { return m_statesDropped.load(std::memory_order_relaxed); }

  // ICmPacketListener (co-op command thread).
  bool acceptsPackets() override;
  bool onPacket(const Platform::Store::P2PPacket& packet) override;
  bool takeHeldPacket(Platform::Store::P2PPacket* out) override;

private:
  uint64_t now() const;
  void join(uint64_t now);
  void markGone(Gone reason);
  bool sendHello();

  Platform::Store::P2PTransport* m_transport;
  const int32_t m_member;
  const CoopSessionHooks m_hooks;
  Clock m_clock;
  StateReceiver m_stateReceiver;
  CoopSessionState m_previous;
  CoopHostCopy m_hostCopy;

  // Game thread.
  bool m_joined = false;
  bool m_left = false;
  Gone m_gone = Gone::No;
  bool m_helloSentOnce = false;
  uint64_t m_lastHello = 0;
  uint32_t m_hellosSent = 0;

  // Written by the co-op command thread.
  std::atomic<bool> m_helloHeard{false};
  std::atomic<bool> m_answerDue{false};
  std::atomic<bool> m_joinedForThread{false};
  std::atomic<bool> m_byeHeard{false};
  std::atomic<uint64_t> m_lastHeard{0};
  std::atomic<uint32_t> m_statesDropped{0};
  // The peer's packet that came before the join (co-op command thread only).
  std::optional<Platform::Store::P2PPacket> m_held;
};
