#include "platform/store/p2p_udp.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Platform::Store {
namespace {

constexpr uint32_t kDatagramMax = kP2PDatagramHeaderSize + kP2PStateMax;

void setError(std::string* error, const char* what) {
  if (error != nullptr)
    *error = std::string(what) + ": " + std::strerror(errno);
}

sockaddr_in loopbackAddress(uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

void addStats(UdpP2PStats& into, const UdpP2PStats& from) {
  for (uint8_t k = 0; k < kP2PKindCount; ++k) {
    into.sent[k] += from.sent[k];
    into.received[k] += from.received[k];
  }
  into.injectedLoss += from.injectedLoss;
  into.injectedDuplicates += from.injectedDuplicates;
  into.injectedReorders += from.injectedReorders;
  into.unreliableGaps += from.unreliableGaps;
  into.unreliableLate += from.unreliableLate;
  into.reliableErrors += from.reliableErrors;
  into.dropped += from.dropped;
  into.sendFailures += from.sendFailures;
}

} // namespace

void writeP2PDatagramHeader(uint8_t* out, const P2PDatagramHeader& header) {
  out[0] = header.kind;
  out[1] = header.sender;
  out[2] = header.reliable ? 1 : 0;
  out[3] = 0;
  for (uint32_t i = 0; i < 4; ++i)
    out[4 + i] = static_cast<uint8_t>(header.sequence >> (8 * i));
}

bool readP2PDatagramHeader(const uint8_t* data, uint32_t size, P2PDatagramHeader* out) {
  if (data == nullptr || size < kP2PDatagramHeaderSize || data[2] > 1 || data[3] != 0 ||
      data[1] >= static_cast<uint32_t>(kP2PMembers) || !isP2PPacketSizeValid(data[0], size - kP2PDatagramHeaderSize))
    return false;
  if (out != nullptr) {
    out->kind = data[0];
    out->sender = data[1];
    out->reliable = data[2] == 1;
    out->sequence = static_cast<uint32_t>(data[4]) | static_cast<uint32_t>(data[5]) << 8 |
                    static_cast<uint32_t>(data[6]) << 16 | static_cast<uint32_t>(data[7]) << 24;
  }
  return true;
}

int32_t bindLoopbackUdpSocket(uint16_t port, uint16_t* boundPort, std::string* error) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    setError(error, "socket");
    return -1;
  }
  const sockaddr_in address = loopbackAddress(port);
  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
    setError(error, "bind");
    ::close(fd);
    return -1;
  }
  if (boundPort != nullptr)
    *boundPort = ntohs(bound.sin_port);
  return fd;
}

std::unique_ptr<UdpP2PTransport> UdpP2PTransport::adopt(int32_t fd, int32_t ownIndex, std::string* error) {
  if (fd < 0) {
    if (error != nullptr)
      *error = "no socket";
    return nullptr;
  }
  auto fail = [&](const char* what) {
    setError(error, what);
    ::close(fd);
    return std::unique_ptr<UdpP2PTransport>();
  };
  if (ownIndex < 0 || ownIndex >= kP2PMembers) {
    errno = EINVAL;
    return fail("member index");
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0 || ::fcntl(fd, F_SETFD, FD_CLOEXEC) != 0)
    return fail("descriptor");
  int type = 0;
  socklen_t typeLength = sizeof type;
  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeLength) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) != 0)
    return fail("not a socket");
  if (type != SOCK_DGRAM || bound.sin_family != AF_INET || bound.sin_port == 0) {
    errno = EINVAL;
    return fail("not a bound UDP socket");
  }
  // Ask for a large receive buffer; past the system limit only a privileged
  // process gets it. The loopback loses no datagram while the buffer holds.
  int want = static_cast<int>(kP2PReceiveBufferBytes);
  int granted = 0;
  socklen_t grantedLength = sizeof granted;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &want, sizeof want);
  ::getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &granted, &grantedLength);
  if (granted < want) {
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &want, sizeof want);
    grantedLength = sizeof granted;
    ::getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &granted, &grantedLength);
  }
  return std::unique_ptr<UdpP2PTransport>(
      new UdpP2PTransport(fd, ownIndex, ntohs(bound.sin_port), granted > 0 ? static_cast<uint32_t>(granted) : 0));
}

std::unique_ptr<UdpP2PTransport> UdpP2PTransport::open(int32_t ownIndex, std::string* error) {
  const int32_t fd = bindLoopbackUdpSocket(0, nullptr, error);
  return fd < 0 ? nullptr : adopt(fd, ownIndex, error);
}

UdpP2PTransport::UdpP2PTransport(int32_t fd, int32_t ownIndex, uint16_t localPort, uint32_t receiveBuffer)
    : m_fd(fd), m_own(ownIndex), m_localPort(localPort), m_receiveBuffer(receiveBuffer),
      m_sendBuffer(kDatagramMax), m_buffer(kDatagramMax + 1) {}

UdpP2PTransport::~UdpP2PTransport() { ::close(m_fd); }

bool UdpP2PTransport::setPeerPort(int32_t member, uint16_t port) {
  if (member < 0 || member >= kP2PMembers || member == m_own)
    return false;
  m_ports[member].store(port, std::memory_order_release);
  return true;
}

uint16_t UdpP2PTransport::peerPort(int32_t member) const {
  return member >= 0 && member < kP2PMembers ? m_ports[member].load(std::memory_order_acquire) : 0;
}

void UdpP2PTransport::setFaults(const P2PFaults& faults, uint32_t seed) {
  std::lock_guard guard(m_sendLock);
  m_faults.setFaults(faults, seed);
}

bool UdpP2PTransport::sendDatagram(int32_t member, const uint8_t* datagram, uint32_t size) {
  const sockaddr_in address = loopbackAddress(peerPort(member));
  ssize_t sent;
  do {
    sent = ::sendto(m_fd, datagram, size, 0, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  } while (sent < 0 && errno == EINTR);
  if (sent != static_cast<ssize_t>(size)) {
    ++m_sendStats.sendFailures;
    return false;
  }
  ++m_sendStats.sent[datagram[0]];
  return true;
}

void UdpP2PTransport::flushHeld(int32_t member) {
  std::vector<uint8_t>& held = m_held[member];
  if (held.empty())
    return;
  sendDatagram(member, held.data(), static_cast<uint32_t>(held.size()));
  held.clear();
}

bool UdpP2PTransport::sendMessage(int32_t member, uint8_t kind, const uint8_t* data, uint32_t size, bool reliable) {
  if ((data == nullptr && size != 0) || !isP2PPacketSizeValid(kind, size) || member < 0 || member >= kP2PMembers ||
      member == m_own || peerPort(member) == 0)
    return false;
  std::lock_guard guard(m_sendLock);
  uint8_t* datagram = m_sendBuffer.data();
  uint32_t& sequence = m_nextSequence[member][reliable ? 1 : 0];
  writeP2PDatagramHeader(datagram, P2PDatagramHeader{kind, static_cast<uint8_t>(m_own), reliable, sequence++});
  if (size != 0)
    std::memcpy(datagram + kP2PDatagramHeaderSize, data, size);
  const uint32_t total = kP2PDatagramHeaderSize + size;
  if (!reliable) {
    if (m_faults.rollLoss()) {
      ++m_sendStats.injectedLoss;
      return true; // the sender cannot tell
    }
    if (m_held[member].empty() && m_faults.rollReorder()) {
      ++m_sendStats.injectedReorders;
      m_held[member].assign(datagram, datagram + total);
      return true;
    }
    if (m_faults.rollDuplicate()) {
      ++m_sendStats.injectedDuplicates;
      sendDatagram(member, datagram, total);
    }
  }
  const bool sent = sendDatagram(member, datagram, total);
  flushHeld(member);
  return sent;
}

void UdpP2PTransport::checkSequence(const P2PDatagramHeader& header) {
  uint32_t& expected = m_expected[header.sender][header.reliable ? 1 : 0];
  if (header.sequence == expected) {
    ++expected;
    return;
  }
  if (!header.reliable) {
    if (header.sequence > expected) {
      m_recvStats.unreliableGaps += header.sequence - expected;
      expected = header.sequence + 1;
    } else {
      ++m_recvStats.unreliableLate;
    }
    return;
  }
  ++m_recvStats.reliableErrors;
  if (!m_infraError.load(std::memory_order_relaxed)) {
    char text[128];
    std::snprintf(text, sizeof text, "reliable packet from member %u out of sequence: expected %u, got %u (%s)",
                  static_cast<unsigned>(header.sender), expected, header.sequence,
                  header.sequence > expected ? "gap" : "reordered");
    m_firstError = text;
    m_infraError.store(true, std::memory_order_release);
  }
  if (header.sequence > expected)
    expected = header.sequence + 1;
}

bool UdpP2PTransport::pollPacket(P2PPacket* out) {
  if (out == nullptr)
    return false;
  std::lock_guard guard(m_recvLock);
  for (;;) {
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    // MSG_TRUNC: the datagram's real length, so an overlong one is seen as such.
    const ssize_t got = ::recvfrom(m_fd, m_buffer.data(), m_buffer.size(), MSG_TRUNC,
                                   reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (got < 0) {
      if (errno == EINTR)
        continue;
      return false; // EAGAIN: nothing waits
    }
    const uint32_t size = static_cast<uint32_t>(got);
    P2PDatagramHeader header;
    if (size > kDatagramMax || !readP2PDatagramHeader(m_buffer.data(), size, &header) ||
        header.sender == static_cast<uint8_t>(m_own) || from.sin_family != AF_INET ||
        from.sin_addr.s_addr != htonl(INADDR_LOOPBACK) || ntohs(from.sin_port) != peerPort(header.sender) ||
        peerPort(header.sender) == 0) {
      ++m_recvStats.dropped;
      continue;
    }
    checkSequence(header);
    ++m_recvStats.received[header.kind];
    out->sender = header.sender;
    out->kind = header.kind;
    out->bytes.assign(m_buffer.data() + kP2PDatagramHeaderSize, m_buffer.data() + size);
    return true;
  }
}

std::string UdpP2PTransport::infrastructureError() const {
  std::lock_guard guard(m_recvLock);
  return m_firstError;
}

UdpP2PStats UdpP2PTransport::stats() const {
  UdpP2PStats total;
  {
    std::lock_guard guard(m_sendLock);
    addStats(total, m_sendStats);
  }
  std::lock_guard guard(m_recvLock);
  addStats(total, m_recvStats);
  return total;
}

} // namespace Platform::Store
