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
