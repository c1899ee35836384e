// The co-op layer as the application reads it: whether a session runs, whether
// this machine hosts it, and the shared game state. No co-op session is made
// yet: there is never a session, and the shared state is a local record.
#pragma once

#include <cstdint>

namespace NetMatching {
// A co-op session is established (offline until the co-op layer exists;
// tests install a session state, game/online/coop_host_copy.h).
bool isInSession();
// This machine hosts the session.
bool isHost();
// The co-op matching thread exists and no stop was asked of it.
bool isMatchingThreadRunning();
// The co-op command handlers are registered (session start until release).
bool isCmReady();
// The session data lock: the member entries of the shared state and the
// enemy sync tables. isSessionLocked answers whether some thread holds it.
void lockSession();
void unlockSession();
bool isSessionLocked();
} // namespace NetMatching

// The co-op shared game state, zeroed at start.
struct CmShareData {
  static constexpr uint32_t kOnlineSuspended = 1u << 1; // bit of flags
  uint32_t flags;
};

// The shared state: the host's copy in a session, the local record otherwise.
CmShareData* GetCmShareData();
// Whether the shared state holds the online-suspended bit, read as the
// application reads it: from the host's copy as a guest, the local record otherwise.
bool cmOnlineSuspended();

// The game-state block for reading (the host's copy for a co-op guest; the
// local block otherwise): the party's 7 chara ids, the local player's chara
// id and the selected party index.
struct CmShareReadBlock {
  uint16_t partyCharaIds[7];  // bytes 0-13
  uint16_t playerCharaId;     // byte 14
  uint8_t reserved[2];        // bytes 16-17
  uint8_t selectedIndex;      // byte 18
  uint8_t pad;
};
static_assert(sizeof(CmShareReadBlock) == 20);

// The block for reading, or null when there is none (the local block while
// no session runs; tests may switch it off).
CmShareReadBlock* getCmShareDataForRead();
// Tests: whether getCmShareDataForRead answers the local block (true at start).
void setCmShareReadBlockPresent(bool present);
