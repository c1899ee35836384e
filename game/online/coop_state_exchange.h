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
// Each message is one state packet (kP2PKindState) of the transport: an
// 8-byte head {kind, 0, 0, 0, u32 generation counted per sender and kind
// from 1}, then the message's bytes. A message older than the last one taken
// of its kind from its sender is dropped (unreliable entries may come late
// or twice).
//
// Threads: sendFrame, startSession and applyReceived run on the game
// thread; receive runs where the session hands state packets over (the
// co-op command thread). A received game state is applied by
// applyReceived, between frames.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "game/online/coop_host_copy.h"
#include "platform/store/p2p.h"

enum class CoopStateKind : uint8_t { Entry = 0, MemberBlock = 1, GameState = 2 };
constexpr int32_t kCoopStateKinds = 3;

struct CoopStateHead {
  uint8_t kind = 0;
  uint8_t zero[3] = {};
  uint32_t generation = 0;
};
static_assert(sizeof(CoopStateHead) == 8);

class CCoopStateExchange {
public:
  // The messages sent and received per kind, and the packets refused as
  // malformed.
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
  // A state packet from sender; a malformed one, or one from this machine,
  // is counted and dropped.
  void receive(int32_t sender, const uint8_t* data, uint32_t size);
  // Game thread: a game state received whole since the last call is copied
  // into target (the session's host copy); true when one was.
  bool applyReceived(CoopHostCopy* target);
  Counters counters() const;

private:
  bool sendMessage(CoopStateKind kind, const uint8_t* bytes, uint32_t size, bool reliable);

  Platform::Store::P2PTransport* m_transport;
  GameStateSource m_source = nullptr;
  bool m_blockDue = false;
  bool m_stateDue = false;
  uint32_t m_generation[kCoopStateKinds] = {};
  std::unique_ptr<CoopHostCopy> m_lastSentState;
  std::unique_ptr<CoopHostCopy> m_gathered;
  std::vector<uint8_t> m_packet;

  mutable std::mutex m_mutex; // the fields below
  uint32_t m_lastTaken[Platform::Store::kP2PMembers][kCoopStateKinds] = {};
  CoopHostCopy m_receivedState;
  bool m_stateReady = false;
  Counters m_counters;
};
