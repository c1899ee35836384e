// The UDP wire: peer-to-peer packets between processes on one machine. Each
// process owns one non-blocking datagram socket bound to 127.0.0.1 and knows
// the port of every other member; one packet travels as one datagram.
//
// A datagram is an 8-byte header, then the packet's bytes:
//   byte 0  kind (kP2PKind*)
//   byte 1  sender member index
//   byte 2  reliable (0 or 1)
//   byte 3  0
//   4-7     u32 little-endian sequence, counted per receiver and per
//           reliability class from 0
// There is no acknowledgement or resend: on loopback with a large receive
// buffer no datagram is lost. The receiver checks the sequence of reliable
// packets and reports a gap or a reordering as an infrastructure error (the
// packet is still delivered); for unreliable packets it only counts them.
// Datagrams that are malformed, name this member or a member without a port
// as sender, or come from another address than that member's port are
// dropped and counted.
//
// Fault injection (P2PFaultInjector, seeded) applies to unreliable packets in
// the send path: a lost packet is not sent, a duplicated one is sent twice,
// a reordered one is held back and sent right after the next packet to the
// same member. Reliable packets are never touched.
//
// Threads: sends may come from any thread (one lock); polling from any
// thread (another lock); port changes are atomic.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/store/p2p.h"

namespace Platform::Store {

constexpr uint32_t kP2PDatagramHeaderSize = 8;
// The receive buffer asked of the kernel.
constexpr uint32_t kP2PReceiveBufferBytes = 4u * 1024u * 1024u;

struct P2PDatagramHeader {
  uint8_t kind = 0;
  uint8_t sender = 0;
  bool reliable = false;
  uint32_t sequence = 0;
};

// Writes the 8-byte header at out.
void writeP2PDatagramHeader(uint8_t* out, const P2PDatagramHeader& header);
// Reads the header of a datagram of size bytes; false when it is shorter than
// the header, the kind is unknown, the reliable byte is not 0 or 1, byte 3 is
// not 0, the sender is outside 0-3 or the body's size is not valid for the kind.
bool readP2PDatagramHeader(const uint8_t* data, uint32_t size, P2PDatagramHeader* out);

// Binds a UDP socket to 127.0.0.1:port (0: any free port), non-blocking and
// close-on-exec; the port it got into boundPort (may be null). -1 on failure
// (the reason into error when given). A process handing the socket to a child
// duplicates it to the child's descriptor number, which clears close-on-exec.
int32_t bindLoopbackUdpSocket(uint16_t port, uint16_t* boundPort, std::string* error);

// What the wire did, per packet kind where it matters.
struct UdpP2PStats {
  uint32_t sent[kP2PKindCount] = {};     // datagrams handed to the socket
  uint32_t received[kP2PKindCount] = {}; // packets delivered by pollPacket
  uint32_t injectedLoss = 0;             // unreliable packets not sent
  uint32_t injectedDuplicates = 0;
  uint32_t injectedReorders = 0;
  uint32_t unreliableGaps = 0;      // unreliable packets that never came (sequence gaps)
  uint32_t unreliableLate = 0;      // unreliable packets that came after a later one
  uint32_t reliableErrors = 0;      // reliable packets out of sequence
  uint32_t dropped = 0;             // malformed or foreign datagrams
  uint32_t sendFailures = 0;        // the socket refused a datagram
};

class UdpP2PTransport final : public P2PTransport {
public:
  // The wire of member ownIndex (0-3) on socket fd, which it owns from then on
  // (closed with the wire, also on failure): a socket made by
  // bindLoopbackUdpSocket or one inherited from the parent process, which is
  // made non-blocking and close-on-exec here. Null when the index or the
  // descriptor is not usable (the reason into error when given).
  static std::unique_ptr<UdpP2PTransport> adopt(int32_t fd, int32_t ownIndex, std::string* error);
  // A wire on a fresh socket bound to 127.0.0.1 (any port).
  static std::unique_ptr<UdpP2PTransport> open(int32_t ownIndex, std::string* error);

  ~UdpP2PTransport() override;
  UdpP2PTransport(const UdpP2PTransport&) = delete;
  UdpP2PTransport& operator=(const UdpP2PTransport&) = delete;

  // The port member 0-3 listens on at 127.0.0.1 (0: unreachable); false for
  // this member or another index.
  bool setPeerPort(int32_t member, uint16_t port);
  uint16_t peerPort(int32_t member) const;
  uint16_t localPort() const { return m_localPort; }
  int32_t ownIndex() const { return m_own; }
  // The receive buffer the kernel granted (bytes as getsockopt reports them).
  uint32_t receiveBufferBytes() const { return m_receiveBuffer; }

  void setFaults(const P2PFaults& faults, uint32_t seed);

  bool sendMessage(int32_t member, uint8_t kind, const uint8_t* data, uint32_t size, bool reliable) override;
  bool pollPacket(P2PPacket* out) override;

  // Whether a reliable packet came out of sequence, and the first such report
  // ("reliable packet from member M out of sequence: expected E, got S (gap)").
  bool hasInfrastructureError() const { return m_infraError.load(std::memory_order_acquire); }
  std::string infrastructureError() const;
  UdpP2PStats stats() const;

private:
  UdpP2PTransport(int32_t fd, int32_t ownIndex, uint16_t localPort, uint32_t receiveBuffer);
  bool sendDatagram(int32_t member, const uint8_t* datagram, uint32_t size); // under m_sendLock
  void flushHeld(int32_t member);                                            // under m_sendLock
  void checkSequence(const P2PDatagramHeader& header);                       // under m_recvLock

  const int32_t m_fd;
  const int32_t m_own;
  const uint16_t m_localPort;
  const uint32_t m_receiveBuffer;
  std::atomic<uint16_t> m_ports[kP2PMembers] = {};

  mutable std::mutex m_sendLock; // sequences, faults, held packets, send counters
  uint32_t m_nextSequence[kP2PMembers][2] = {}; // [member][reliable]
  P2PFaultInjector m_faults;
  std::vector<uint8_t> m_sendBuffer;
  std::vector<uint8_t> m_held[kP2PMembers]; // a datagram held back by reordering
  UdpP2PStats m_sendStats;

  mutable std::mutex m_recvLock; // expected sequences, receive buffer, receive counters
  uint32_t m_expected[kP2PMembers][2] = {};
  std::vector<uint8_t> m_buffer;
  UdpP2PStats m_recvStats;
  std::string m_firstError;
  std::atomic<bool> m_infraError{false};
};

} // namespace Platform::Store
