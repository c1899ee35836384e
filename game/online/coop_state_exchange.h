// The shared-state exchange of a co-op session: once a frame, after the
// characters published their state, each member sends its state messages
// to the other members, and what arrives from them becomes their part of
// the shared state.
//
//   member entry (unreliable, every frame): this machine's 104-byte entry;
//     the receiver copies it into the sender's entry under the session lock
//     (an entry older than the last one taken is dropped).
//   member block (reliable, at session start and whenever this machine's
//     block was stored since the last send: the changed mark of
//     CCmShareData): the whole 10,236-byte block; the receiver stores it as
//     the sender's incoming block, marked complete, for the member upkeep.
//   game state (host only, reliable, at session start and whenever its
//     bytes changed since the last send): the host's party record, script
//     areas and per-character entries as CoopHostCopy holds them; a guest
//     keeps it as its host copy.
//
// A message longer than one packet goes in parts (every part carries the
// message's generation, its index and the count); the receiver assembles
// them whatever their order, ignores repeats and drops parts of an older
// generation. Packets of the exchange start with kCoopStateTag, a byte no
// co-op command starts with, so one transport carries both.
//
// Threads: sendFrame, startSession and applyReceived run on the game
// thread; receive runs wherever the transport is polled (the co-op command
// thread). A received host copy is applied by applyReceived, between frames.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "game/online/coop_host_copy.h"
#include "platform/store/p2p.h"

constexpr uint8_t kCoopStateTag = 0xC5;

enum class CoopStateKind : uint8_t { Entry = 0, MemberBlock = 1, GameState = 2 };
constexpr int32_t kCoopStateKinds = 3;

// The fixed head of every packet of the exchange.
struct CoopStateHead {
  uint8_t tag = kCoopStateTag;
  uint8_t kind = 0;
  uint8_t part = 0;
  uint8_t parts = 1;
  uint32_t generation = 0; // per sender and kind, counting from 1
  uint32_t total = 0;      // the whole message's size
};
static_assert(sizeof(CoopStateHead) == 12);
// Message bytes per part.
constexpr uint32_t kCoopStatePartBytes = 2000;
static_assert(sizeof(CoopStateHead) + kCoopStatePartBytes <= Platform::Store::kP2PPacketMax);
// Every message stays below this size.
constexpr uint32_t kCoopStateMessageMax = 16 * 1024;

// Whether a packet is one of the exchange's.
bool isCoopStatePacket(const uint8_t* data, uint32_t size);

class CCoopStateExchange {
public:
  // The messages (whole, not parts) sent and received per kind, and the
  // packets refused as malformed.
  struct Counters {
    uint32_t sent[kCoopStateKinds] = {};
    uint32_t received[kCoopStateKinds] = {};
    uint32_t malformed = 0;
  };
  // Fills the host's game state from this machine's own records.
  using GameStateSource = void (*)(CoopHostCopy* out);

  explicit CCoopStateExchange(Platform::Store::P2PTransport* transport);
  CCoopStateExchange(const CCoopStateExchange&) = delete;
  CCoopStateExchange& operator=(const CCoopStateExchange&) = delete;

  // Without a source the script areas are read from the event globals and
  // the party record and character entries stay zero.
  void setGameStateSource(GameStateSource source) { m_source = source; }
  // Fills out with this machine's game state (the source's view).
  void gatherGameState(CoopHostCopy* out) const;

  // The session started: the next sendFrame sends the member block and, on
  // the host, the game state, changed or not.
  void startSession();
  // This frame's messages to every other member of the session: the entry,
  // the block when due, the game state when due (host). Nothing outside a
  // session or without other members.
  void sendFrame();
  // A packet from sender: false when it is not the exchange's (the caller
  // hands it on). A malformed one is counted and dropped (true).
  bool receive(int32_t sender, const uint8_t* data, uint32_t size);
  bool receive(const Platform::Store::P2PPacket& packet) {
    return receive(packet.sender, packet.bytes.data(), static_cast<uint32_t>(packet.bytes.size()));
  }
  // Game thread: a host copy received whole since the last call becomes the
  // one readers see (hostCopy()); true when one did.
  bool applyReceived();
  // The host copy kept here; the session installs it for a guest.
  CoopHostCopy* hostCopy() { return &m_hostCopy; }
  Counters counters() const;

private:
  struct Assembly {
    uint32_t generation = 0;
    uint32_t total = 0;
    uint32_t partsSeen = 0; // bit per part
    uint8_t parts = 0;
    std::vector<uint8_t> bytes;
  };
  bool sendMessage(CoopStateKind kind, const uint8_t* bytes, uint32_t size, bool reliable);
  void complete(int32_t sender, CoopStateKind kind, const uint8_t* bytes, uint32_t size);

  Platform::Store::P2PTransport* m_transport;
  GameStateSource m_source = nullptr;
  bool m_blockDue = false;
  bool m_stateDue = false;
  uint32_t m_generation[kCoopStateKinds] = {};
  std::unique_ptr<CoopHostCopy> m_lastSentState;

  mutable std::mutex m_mutex; // the fields below
  Assembly m_assembly[Platform::Store::kP2PMembers][kCoopStateKinds];
  CoopHostCopy m_receivedState;
  bool m_stateReady = false;
  Counters m_counters;

  CoopHostCopy m_hostCopy;
};
