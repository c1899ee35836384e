// One 64-byte reliable packet through the UDP wire to a second wire of the
// same process and back, beside the same round trip with bare sendto and
// recvfrom on two sockets.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/store/p2p_udp.h"

namespace {

using Platform::Store::P2PPacket;
using Platform::Store::UdpP2PTransport;

constexpr uint32_t kPacketSize = 64;

// Spins until a packet arrives (the socket is non-blocking).
void waitPacket(UdpP2PTransport* wire, P2PPacket* packet) {
  while (!wire->pollPacket(packet)) {
  }
}

void BM_UdpWireRoundTrip(benchmark::State& state) {
  std::string error;
  std::unique_ptr<UdpP2PTransport> a = UdpP2PTransport::open(0, &error);
  std::unique_ptr<UdpP2PTransport> b = UdpP2PTransport::open(1, &error);
  if (!a || !b) {
    state.SkipWithError(error.c_str());
    return;
  }
  a->setPeerPort(1, b->localPort());
  b->setPeerPort(0, a->localPort());
  uint8_t bytes[kPacketSize];
  for (uint32_t i = 0; i < kPacketSize; ++i)
    bytes[i] = static_cast<uint8_t>(i);
  P2PPacket atB;
  P2PPacket atA;
  for (auto _ : state) {
    a->sendPacket(1, bytes, kPacketSize, true);
    waitPacket(b.get(), &atB);
    b->sendPacket(0, atB.bytes.data(), static_cast<uint32_t>(atB.bytes.size()), true);
    waitPacket(a.get(), &atA);
    benchmark::DoNotOptimize(atA.bytes.data());
  }
  if (a->hasInfrastructureError() || b->hasInfrastructureError())
    state.SkipWithError("packets out of sequence");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UdpWireRoundTrip);

struct BareSocket {
  int fd = -1;
  sockaddr_in address{};
  BareSocket() {
    fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  }
  ~BareSocket() {
    if (fd >= 0)
      ::close(fd);
  }
  ssize_t sendTo(const BareSocket& to, const uint8_t* data, size_t size) const {
    return ::sendto(fd, data, size, 0, reinterpret_cast<const sockaddr*>(&to.address), sizeof to.address);
  }
  ssize_t receive(uint8_t* data, size_t size) const {
    ssize_t got;
    sockaddr_in from{};
    do {
      socklen_t length = sizeof from;
      got = ::recvfrom(fd, data, size, 0, reinterpret_cast<sockaddr*>(&from), &length);
    } while (got < 0);
    return got;
  }
};

void BM_UdpWireRoundTripReference(benchmark::State& state) {
  BareSocket a;
  BareSocket b;
  if (a.fd < 0 || b.fd < 0 || a.address.sin_port == 0 || b.address.sin_port == 0) {
    state.SkipWithError("no socket");
    return;
  }
  uint8_t bytes[kPacketSize];
  for (uint32_t i = 0; i < kPacketSize; ++i)
    bytes[i] = static_cast<uint8_t>(i);
  uint8_t atB[2048];
  uint8_t atA[2048];
  for (auto _ : state) {
    a.sendTo(b, bytes, kPacketSize);
    const ssize_t got = b.receive(atB, sizeof atB);
    b.sendTo(a, atB, static_cast<size_t>(got));
    benchmark::DoNotOptimize(a.receive(atA, sizeof atA));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UdpWireRoundTripReference);

} // namespace
