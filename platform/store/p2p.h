// Peer-to-peer packets between the members of a session: a member sends whole
// packets to another member and polls the packets that reached it.
//
// The headless backend is an in-memory wire: one hub joins up to four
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

// A packet that reached this member.
struct P2PPacket {
  int32_t sender = -1; // member index 0-3 of the sending peer
  std::vector<uint8_t> bytes;
};

class P2PTransport {
public:
  virtual ~P2PTransport() = default;
  // Sends bytes to member 0-3; false when the member is not reachable, the
  // packet is empty or longer than kP2PPacketMax.
  virtual bool sendPacket(int32_t member, const uint8_t* data, uint32_t size, bool reliable) = 0;
  // Takes the oldest packet that arrived; false when none waits.
  virtual bool pollPacket(P2PPacket* out) = 0;
};

constexpr uint32_t kP2PPacketMax = 2047;
constexpr int32_t kP2PMembers = 4;

// Fault injection of the in-memory wire, in percent per packet.
struct P2PFaults {
  uint32_t lossPercent = 0;      // unreliable packets dropped
  uint32_t duplicatePercent = 0; // delivered twice
  uint32_t reorderPercent = 0;   // put before the packet that arrived last
};

class InMemoryP2PHub;

// One member's end of the in-memory wire.
class InMemoryP2PEndpoint final : public P2PTransport {
public:
  bool sendPacket(int32_t member, const uint8_t* data, uint32_t size, bool reliable) override;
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
  bool deliver(int32_t from, int32_t to, const uint8_t* data, uint32_t size, bool reliable);
  bool take(int32_t member, P2PPacket* out);
  bool roll(uint32_t percent);

  mutable std::mutex m_mutex;
  InMemoryP2PEndpoint m_endpoints[kP2PMembers];
  bool m_connected[kP2PMembers] = {};
  std::deque<P2PPacket> m_queues[kP2PMembers];
  P2PFaults m_faults;
  uint32_t m_rng = 1;
};

} // namespace Platform::Store
