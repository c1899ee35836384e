// Peer-to-peer packets between the members of a session: a member sends whole
// packets to another member and polls the packets that reached it. Every
// packet has a kind (co-op command, state message, hello, bye) by which the
// receiver routes it.
//
// Two backends: the UDP wire of p2p_udp.h (one socket per process) and the
// in-memory wire below, the default of unit tests: one hub joins up to four
// endpoints (one per member index). Tests and tools inject loss, duplication
// and reordering through the hub; the injection is driven by a seeded
// generator so a run can be replayed. Reliable packets are never lost (the
// transport resends them), but they may be duplicated or reordered like any
// other packet: the receiver must cope with both.
//
// Threads: every operation of the hub and its endpoints may be called from
// any thread; one mutex guards the hub.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace Platform::Store {

constexpr uint32_t kP2PPacketMax = 2047;
constexpr int32_t kP2PMembers = 4;

// Packet kinds.
constexpr uint8_t kP2PKindCommand = 0; // a co-op command (up to kP2PPacketMax bytes)
constexpr uint8_t kP2PKindState = 1;   // a state message (up to kP2PStateMax bytes)
constexpr uint8_t kP2PKindHello = 2;   // session hello (may be empty)
constexpr uint8_t kP2PKindBye = 3;     // session bye (may be empty)
constexpr uint8_t kP2PKindCount = 4;
// A state message with the UDP wire's 8-byte header stays within 16 KB.
constexpr uint32_t kP2PStateMax = 16 * 1024 - 8;

// Whether size bytes make a packet of kind: commands and state messages hold
// 1 byte or more, hello and bye may be empty; none is longer than its kind's
// limit. False for an unknown kind.
constexpr bool isP2PPacketSizeValid(uint8_t kind, uint32_t size) {
  switch (kind) {
  case kP2PKindCommand: return size >= 1 && size <= kP2PPacketMax;
  case kP2PKindState: return size >= 1 && size <= kP2PStateMax;
  case kP2PKindHello:
  case kP2PKindBye: return size <= kP2PPacketMax;
  default: return false;
  }
}

// A packet that reached this member.
struct P2PPacket {
  int32_t sender = -1; // member index 0-3 of the sending peer
  uint8_t kind = kP2PKindCommand;
  std::vector<uint8_t> bytes;
};

class P2PTransport {
public:
  virtual ~P2PTransport() = default;
  // Sends a packet of kind to member 0-3; false when the member is not
  // reachable, the kind is unknown, the size is not valid for the kind
  // (isP2PPacketSizeValid) or the bytes are null while size is not 0.
  virtual bool sendMessage(int32_t member, uint8_t kind, const uint8_t* data, uint32_t size, bool reliable) = 0;
  // A co-op command packet.
  bool sendPacket(int32_t member, const uint8_t* data, uint32_t size, bool reliable) {
    return sendMessage(member, kP2PKindCommand, data, size, reliable);
  }
  // Takes the oldest packet that arrived; false when none waits.
  virtual bool pollPacket(P2PPacket* out) = 0;
};

// Fault injection of a wire, in percent per packet.
struct P2PFaults {
  uint32_t lossPercent = 0;      // unreliable packets dropped
  uint32_t duplicatePercent = 0; // delivered twice
  uint32_t reorderPercent = 0;   // put before the packet that arrived last
};

// The seeded decisions of fault injection, shared by both wires: the same
// faults and seed give the same run. Not locked: its wire's lock guards it.
class P2PFaultInjector {
public:
  void setFaults(const P2PFaults& faults, uint32_t seed);
  const P2PFaults& faults() const { return m_faults; }
  // Whether a packet is hit by a fault of percent (draws only when percent is not 0).
  bool roll(uint32_t percent);
  bool rollLoss() { return roll(m_faults.lossPercent); }
  bool rollDuplicate() { return roll(m_faults.duplicatePercent); }
  bool rollReorder() { return roll(m_faults.reorderPercent); }

private:
  P2PFaults m_faults;
  uint32_t m_rng = 1;
};

class InMemoryP2PHub;

// One member's end of the in-memory wire.
class InMemoryP2PEndpoint final : public P2PTransport {
public:
  bool sendMessage(int32_t member, uint8_t kind, const uint8_t* data, uint32_t size, bool reliable) override;
  bool pollPacket(P2PPacket* out) override;
  int32_t memberIndex() const { return m_index; }

private:
  friend class InMemoryP2PHub;
  InMemoryP2PHub* m_hub = nullptr;
  int32_t m_index = -1;
};

class InMemoryP2PHub {
public:
  InMemoryP2PHub();
  InMemoryP2PHub(const InMemoryP2PHub&) = delete;
  InMemoryP2PHub& operator=(const InMemoryP2PHub&) = delete;

  // The endpoint of member 0-3 (null outside); connects it.
  InMemoryP2PEndpoint* endpoint(int32_t member);
  // A member that leaves: its queue is emptied and packets to it are refused.
  void disconnect(int32_t member);
  bool isConnected(int32_t member) const;

  void setFaults(const P2PFaults& faults, uint32_t seed);
  // Packets waiting for member (0 outside 0-3).
  uint32_t pending(int32_t member) const;

  // What the wire did (for tests and tools).
  uint32_t delivered = 0;
  uint32_t lost = 0;
  uint32_t duplicated = 0;
  uint32_t reordered = 0;

private:
  friend class InMemoryP2PEndpoint;
  bool deliver(int32_t from, int32_t to, uint8_t kind, const uint8_t* data, uint32_t size, bool reliable);
  bool take(int32_t member, P2PPacket* out);

  mutable std::mutex m_mutex;
  InMemoryP2PEndpoint m_endpoints[kP2PMembers];
  bool m_connected[kP2PMembers] = {};
  std::deque<P2PPacket> m_queues[kP2PMembers];
  P2PFaultInjector m_faults;
};

} // namespace Platform::Store
