#include "platform/store/p2p_udp.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace Platform::Store {
namespace {

using Bytes = std::vector<uint8_t>;

std::unique_ptr<UdpP2PTransport> openMember(int32_t index) {
  std::string error;
  std::unique_ptr<UdpP2PTransport> wire = UdpP2PTransport::open(index, &error);
  EXPECT_NE(nullptr, wire) << error;
  return wire;
}

// Two wires that know each other's port: member 0 and member 1.
struct Pair {
  std::unique_ptr<UdpP2PTransport> a = openMember(0);
  std::unique_ptr<UdpP2PTransport> b = openMember(1);
  Pair() {
    a->setPeerPort(1, b->localPort());
    b->setPeerPort(0, a->localPort());
  }
};

// Polls until count packets came or a second went by.
std::vector<P2PPacket> receive(P2PTransport* wire, size_t count) {
  std::vector<P2PPacket> got;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  P2PPacket packet;
  while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
    if (wire->pollPacket(&packet))
      got.push_back(packet);
    else
      std::this_thread::yield();
  }
  return got;
}

// Everything that arrives until the wire stays quiet for 100 ms.
std::vector<P2PPacket> drain(P2PTransport* wire) {
  std::vector<P2PPacket> got;
  P2PPacket packet;
  auto quietSince = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - quietSince < std::chrono::milliseconds(100)) {
    if (wire->pollPacket(&packet)) {
      got.push_back(packet);
      quietSince = std::chrono::steady_clock::now();
    } else {
      std::this_thread::yield();
    }
  }
  return got;
}

Bytes datagram(uint8_t kind, uint8_t sender, uint8_t reliable, uint32_t sequence, const Bytes& body) {
  Bytes out(kP2PDatagramHeaderSize);
  writeP2PDatagramHeader(out.data(), P2PDatagramHeader{kind, sender, reliable != 0, sequence});
  out[2] = reliable; // also values other than 0 and 1
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// A bare socket that plays a member by sending handmade datagrams.
struct RawPeer {
  int fd = -1;
  uint16_t port = 0;
  RawPeer() { fd = bindLoopbackUdpSocket(0, &port, nullptr); }
  ~RawPeer() { ::close(fd); }
  void send(uint16_t to, const Bytes& bytes) const {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(to);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(static_cast<ssize_t>(bytes.size()),
              ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&address), sizeof address));
  }
};

TEST(UdpP2PHeaderTest, WritesTheLayoutAndReadsItBack) {
  uint8_t bytes[kP2PDatagramHeaderSize + 1] = {};
  writeP2PDatagramHeader(bytes, P2PDatagramHeader{kP2PKindState, 2, true, 0x0A0B0C0Du});
  const uint8_t expected[kP2PDatagramHeaderSize] = {1, 2, 1, 0, 0x0D, 0x0C, 0x0B, 0x0A};
  EXPECT_EQ(0, std::memcmp(expected, bytes, sizeof expected));
  P2PDatagramHeader header;
  ASSERT_TRUE(readP2PDatagramHeader(bytes, sizeof bytes, &header));
  EXPECT_EQ(kP2PKindState, header.kind);
  EXPECT_EQ(2, header.sender);
  EXPECT_TRUE(header.reliable);
  EXPECT_EQ(0x0A0B0C0Du, header.sequence);
}

TEST(UdpP2PHeaderTest, RefusesMalformedDatagrams) {
  struct Case {
    const char* name;
    Bytes bytes;
    bool valid;
  } cases[] = {
      {"command of one byte", datagram(kP2PKindCommand, 1, 1, 0, {7}), true},
      {"empty hello", datagram(kP2PKindHello, 0, 0, 0, {}), true},
      {"empty bye", datagram(kP2PKindBye, 3, 1, 9, {}), true},
      {"largest command", datagram(kP2PKindCommand, 1, 0, 0, Bytes(kP2PPacketMax, 1)), true},
      {"largest state message", datagram(kP2PKindState, 1, 0, 0, Bytes(kP2PStateMax, 1)), true},
      {"shorter than the header", Bytes{0, 1, 0, 0, 0, 0, 0}, false},
      {"empty command", datagram(kP2PKindCommand, 1, 0, 0, {}), false},
      {"empty state message", datagram(kP2PKindState, 1, 0, 0, {}), false},
      {"command too long", datagram(kP2PKindCommand, 1, 0, 0, Bytes(kP2PPacketMax + 1, 1)), false},
      {"state message too long", datagram(kP2PKindState, 1, 0, 0, Bytes(kP2PStateMax + 1, 1)), false},
      {"unknown kind", datagram(4, 1, 0, 0, {1}), false},
      {"reliable byte 2", datagram(kP2PKindCommand, 1, 2, 0, {1}), false},
      {"sender 4", datagram(kP2PKindCommand, 4, 0, 0, {1}), false},
  };
  for (Case& c : cases) {
    EXPECT_EQ(c.valid, readP2PDatagramHeader(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), nullptr))
        << c.name;
  }
  Bytes reserved = datagram(kP2PKindCommand, 1, 0, 0, {1});
  reserved[3] = 1;
  EXPECT_FALSE(readP2PDatagramHeader(reserved.data(), static_cast<uint32_t>(reserved.size()), nullptr));
  EXPECT_FALSE(readP2PDatagramHeader(nullptr, 8, nullptr));
}

TEST(UdpP2PTest, PacketsOfEveryKindCrossWithTheirSenderInOrder) {
  Pair pair;
  const Bytes command(64, 0x11);
  const Bytes state(kP2PStateMax, 0x22);
  struct Send {
    uint8_t kind;
    const Bytes* bytes;
    bool reliable;
  } sends[] = {{kP2PKindHello, nullptr, false},  {kP2PKindCommand, &command, true}, {kP2PKindState, &state, false},
               {kP2PKindState, &state, true},    {kP2PKindCommand, &command, false}, {kP2PKindBye, nullptr, true}};
  for (const Send& s : sends) {
    const uint8_t* data = s.bytes != nullptr ? s.bytes->data() : nullptr;
    const uint32_t size = s.bytes != nullptr ? static_cast<uint32_t>(s.bytes->size()) : 0;
    ASSERT_TRUE(pair.a->sendMessage(1, s.kind, data, size, s.reliable));
  }
  const std::vector<P2PPacket> got = receive(pair.b.get(), std::size(sends));
  ASSERT_EQ(std::size(sends), got.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(0, got[i].sender) << i;
    EXPECT_EQ(sends[i].kind, got[i].kind) << i;
    EXPECT_EQ(sends[i].bytes != nullptr ? *sends[i].bytes : Bytes(), got[i].bytes) << i;
  }
  EXPECT_FALSE(pair.b->hasInfrastructureError()) << pair.b->infrastructureError();
  const UdpP2PStats sent = pair.a->stats();
  EXPECT_EQ(2u, sent.sent[kP2PKindState]);
  EXPECT_EQ(2u, pair.b->stats().received[kP2PKindCommand]);
  EXPECT_EQ(0u, pair.b->stats().unreliableGaps);
  // The way back.
  const uint8_t one = 1;
  ASSERT_TRUE(pair.b->sendPacket(0, &one, 1, true));
  const std::vector<P2PPacket> back = receive(pair.a.get(), 1);
  ASSERT_EQ(1u, back.size());
  EXPECT_EQ(1, back[0].sender);
  EXPECT_EQ(kP2PKindCommand, back[0].kind);
}

TEST(UdpP2PTest, RefusesWhatCannotTravel) {
  Pair pair;
  const Bytes big(kP2PStateMax + 1, 1);
  const uint8_t one = 1;
  struct Case {
    const char* name;
    int32_t member;
    uint8_t kind;
    const uint8_t* data;
    uint32_t size;
    bool sent;
  } cases[] = {
      {"a command", 1, kP2PKindCommand, &one, 1, true},
      {"to itself", 0, kP2PKindCommand, &one, 1, false},
      {"member without a port", 2, kP2PKindCommand, &one, 1, false},
      {"member index 4", 4, kP2PKindCommand, &one, 1, false},
      {"negative member", -1, kP2PKindCommand, &one, 1, false},
      {"empty command", 1, kP2PKindCommand, &one, 0, false},
      {"command longer than a packet", 1, kP2PKindCommand, big.data(), kP2PPacketMax + 1, false},
      {"state message too long", 1, kP2PKindState, big.data(), kP2PStateMax + 1, false},
      {"null bytes", 1, kP2PKindState, nullptr, 4, false},
      {"unknown kind", 1, 9, &one, 1, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.sent, pair.a->sendMessage(c.member, c.kind, c.data, c.size, true)) << c.name;
  EXPECT_FALSE(pair.a->setPeerPort(0, 1234)) << "own index";
  EXPECT_FALSE(pair.a->setPeerPort(4, 1234));
  // Nothing refused reached the socket: only the one command arrives.
  EXPECT_EQ(1u, drain(pair.b.get()).size());
}

TEST(UdpP2PTest, ReliablePacketsOutOfSequenceAreAnInfrastructureError) {
  struct Case {
    const char* name;
    bool reliable;
    std::vector<uint32_t> sequences;
    const char* error; // null: none
    uint32_t gaps;
    uint32_t late;
  } cases[] = {
      {"reliable in order", true, {0, 1, 2, 3}, nullptr, 0, 0},
      {"reliable gap", true, {0, 1, 3}, "expected 2, got 3 (gap)", 0, 0},
      {"reliable reordered", true, {0, 2, 1}, "expected 1, got 2 (gap)", 0, 0},
      {"reliable repeated", true, {0, 1, 1}, "expected 2, got 1 (reordered)", 0, 0},
      {"reliable not starting at 0", true, {5}, "expected 0, got 5 (gap)", 0, 0},
      {"unreliable gap counted", false, {0, 3, 4}, nullptr, 2, 0},
      {"unreliable late counted", false, {0, 2, 1}, nullptr, 1, 1},
  };
  for (const Case& c : cases) {
    std::unique_ptr<UdpP2PTransport> wire = openMember(0);
    RawPeer peer;
    wire->setPeerPort(1, peer.port);
    for (uint32_t s : c.sequences)
      peer.send(wire->localPort(), datagram(kP2PKindCommand, 1, c.reliable ? 1 : 0, s, {static_cast<uint8_t>(s)}));
    const std::vector<P2PPacket> got = receive(wire.get(), c.sequences.size());
    // Every packet is delivered, also the ones out of sequence.
    ASSERT_EQ(c.sequences.size(), got.size()) << c.name;
    EXPECT_EQ(c.error != nullptr, wire->hasInfrastructureError()) << c.name;
    if (c.error != nullptr) {
      EXPECT_EQ(std::string("reliable packet from member 1 out of sequence: ") + c.error, wire->infrastructureError())
          << c.name;
      EXPECT_GE(wire->stats().reliableErrors, 1u) << c.name;
    }
    EXPECT_EQ(c.gaps, wire->stats().unreliableGaps) << c.name;
    EXPECT_EQ(c.late, wire->stats().unreliableLate) << c.name;
  }
}

TEST(UdpP2PTest, SequencesArePerSenderAndReliabilityClass) {
  std::unique_ptr<UdpP2PTransport> wire = openMember(0);
  RawPeer one;
  RawPeer two;
  wire->setPeerPort(1, one.port);
  wire->setPeerPort(2, two.port);
  // Each sender and class counts from 0 on its own.
  one.send(wire->localPort(), datagram(kP2PKindCommand, 1, 1, 0, {1}));
  one.send(wire->localPort(), datagram(kP2PKindCommand, 1, 0, 0, {2}));
  two.send(wire->localPort(), datagram(kP2PKindCommand, 2, 1, 0, {3}));
  one.send(wire->localPort(), datagram(kP2PKindState, 1, 1, 1, {4}));
  two.send(wire->localPort(), datagram(kP2PKindBye, 2, 1, 1, {}));
  EXPECT_EQ(5u, receive(wire.get(), 5).size());
  EXPECT_FALSE(wire->hasInfrastructureError()) << wire->infrastructureError();
  EXPECT_EQ(0u, wire->stats().unreliableGaps);

  // The sending side numbers per receiver: packets to member 2 leave no gap at member 1.
  Pair pair;
  std::unique_ptr<UdpP2PTransport> third = openMember(2);
  pair.a->setPeerPort(2, third->localPort());
  third->setPeerPort(0, pair.a->localPort());
  const uint8_t byte = 1;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(pair.a->sendPacket(1, &byte, 1, true));
    ASSERT_TRUE(pair.a->sendPacket(2, &byte, 1, true));
  }
  EXPECT_EQ(3u, receive(pair.b.get(), 3).size());
  EXPECT_EQ(3u, receive(third.get(), 3).size());
  EXPECT_FALSE(pair.b->hasInfrastructureError()) << pair.b->infrastructureError();
  EXPECT_FALSE(third->hasInfrastructureError()) << third->infrastructureError();
}

TEST(UdpP2PTest, ForeignAndMalformedDatagramsAreDropped) {
  std::unique_ptr<UdpP2PTransport> wire = openMember(0);
  RawPeer member1;
  RawPeer stranger;
  wire->setPeerPort(1, member1.port);
  const uint16_t to = wire->localPort();
  stranger.send(to, datagram(kP2PKindCommand, 1, 1, 0, {1}));           // claims member 1 from another port
  member1.send(to, datagram(kP2PKindCommand, 2, 1, 0, {1}));            // claims member 2 (no port)
  member1.send(to, datagram(kP2PKindCommand, 0, 1, 0, {1}));            // claims this member
  member1.send(to, datagram(7, 1, 1, 0, {1}));                          // unknown kind
  member1.send(to, Bytes{0, 1, 1});                                     // short
  member1.send(to, datagram(kP2PKindState, 1, 0, 0, Bytes(kP2PStateMax + 1, 5))); // overlong
  member1.send(to, datagram(kP2PKindCommand, 1, 1, 0, {42}));           // the only good one
  const std::vector<P2PPacket> got = receive(wire.get(), 2);
  ASSERT_EQ(1u, got.size());
  EXPECT_EQ(Bytes{42}, got[0].bytes);
  EXPECT_EQ(6u, wire->stats().dropped);
  EXPECT_FALSE(wire->hasInfrastructureError()) << wire->infrastructureError();
}

TEST(UdpP2PTest, InjectedFaultsHitOnlyUnreliablePackets) {
  auto run = [](const P2PFaults& faults, uint32_t seed, UdpP2PStats* sentStats, UdpP2PStats* receivedStats) {
    Pair pair;
    pair.a->setFaults(faults, seed);
    constexpr uint32_t kCount = 300;
    for (uint32_t i = 0; i < kCount; ++i) {
      const uint8_t bytes[2] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8)};
      const bool reliable = i % 3 == 0;
      EXPECT_TRUE(pair.a->sendMessage(1, reliable ? kP2PKindCommand : kP2PKindState, bytes, 2, reliable));
    }
    // A last reliable packet sends the one held back, if any.
    const uint8_t last[2] = {static_cast<uint8_t>(kCount), static_cast<uint8_t>(kCount >> 8)};
    EXPECT_TRUE(pair.a->sendPacket(1, last, 2, true));
    std::vector<uint32_t> order;
    for (const P2PPacket& p : drain(pair.b.get()))
      order.push_back(p.bytes[0] | static_cast<uint32_t>(p.bytes[1]) << 8);
    EXPECT_FALSE(pair.b->hasInfrastructureError()) << pair.b->infrastructureError();
    uint32_t lastReliable = 0;
    uint32_t reliableSeen = 0;
    for (uint32_t n : order) {
      if (n % 3 == 0) {
        EXPECT_TRUE(reliableSeen == 0 || n > lastReliable) << "reliable packets keep their order";
        lastReliable = n;
        ++reliableSeen;
      }
    }
    EXPECT_EQ(kCount / 3 + 1, reliableSeen) << "no reliable packet is lost";
    *sentStats = pair.a->stats();
    *receivedStats = pair.b->stats();
    return order;
  };
  UdpP2PStats sent;
  UdpP2PStats received;
  const std::vector<uint32_t> order = run(P2PFaults{20, 10, 20}, 99, &sent, &received);
  EXPECT_GT(sent.injectedLoss, 0u);
  EXPECT_GT(sent.injectedDuplicates, 0u);
  EXPECT_GT(sent.injectedReorders, 0u);
  EXPECT_GT(received.unreliableGaps, 0u);
  EXPECT_GT(received.unreliableLate, 0u);
  EXPECT_EQ(301u - sent.injectedLoss + sent.injectedDuplicates, order.size());
  // The same seed replays the same run; another seed does not.
  UdpP2PStats ignoredA;
  UdpP2PStats ignoredB;
  EXPECT_EQ(order, run(P2PFaults{20, 10, 20}, 99, &ignoredA, &ignoredB));
  EXPECT_NE(order, run(P2PFaults{20, 10, 20}, 100, &ignoredA, &ignoredB));
  // Every unreliable packet lost: the reliable ones all still come.
  EXPECT_EQ(101u, run(P2PFaults{100, 0, 0}, 5, &ignoredA, &ignoredB).size());
}

TEST(UdpP2PTest, AdoptsAnInheritedSocketAndRefusesOtherDescriptors) {
  // A socket as a parent hands it over: blocking and without close-on-exec.
  uint16_t port = 0;
  const int32_t fd = bindLoopbackUdpSocket(0, &port, nullptr);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(0, ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK));
  ASSERT_EQ(0, ::fcntl(fd, F_SETFD, 0));
  std::string error;
  std::unique_ptr<UdpP2PTransport> wire = UdpP2PTransport::adopt(fd, 1, &error);
  ASSERT_NE(nullptr, wire) << error;
  EXPECT_EQ(port, wire->localPort());
  EXPECT_EQ(1, wire->ownIndex());
  EXPECT_NE(0, ::fcntl(fd, F_GETFL) & O_NONBLOCK);
  EXPECT_NE(0, ::fcntl(fd, F_GETFD) & FD_CLOEXEC);
  P2PPacket packet;
  EXPECT_FALSE(wire->pollPacket(&packet)) << "an empty socket does not block";
  // The granted buffer: 4 MB when the system allows it (the kernel reports double).
  uint64_t systemMax = 0;
  std::ifstream("/proc/sys/net/core/rmem_max") >> systemMax;
  EXPECT_GE(wire->receiveBufferBytes(), std::min<uint64_t>(kP2PReceiveBufferBytes, systemMax));

  int pipeEnds[2];
  ASSERT_EQ(0, ::pipe(pipeEnds));
  const int unbound = ::socket(AF_INET, SOCK_DGRAM, 0);
  const int stream = ::socket(AF_INET, SOCK_STREAM, 0);
  const int32_t good = bindLoopbackUdpSocket(0, nullptr, nullptr);
  struct Case {
    const char* name;
    int32_t fd;
    int32_t index;
  } cases[] = {
      {"a pipe", pipeEnds[0], 0}, {"an unbound socket", unbound, 0}, {"a stream socket", stream, 0},
      {"member index 4", good, 4}, {"no descriptor", -1, 0},
  };
  for (const Case& c : cases) {
    error.clear();
    EXPECT_EQ(nullptr, UdpP2PTransport::adopt(c.fd, c.index, &error)) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
    if (c.fd >= 0) {
      EXPECT_EQ(-1, ::fcntl(c.fd, F_GETFD)) << c.name << ": closed on failure";
    }
  }
  ::close(pipeEnds[1]);
}

} // namespace
} // namespace Platform::Store
