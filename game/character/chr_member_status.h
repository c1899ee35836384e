// The member status a co-op member publishes for the character it plays: the
// full 76-byte status of a player-driven character and the 28-byte short
// status of the player's leader character otherwise, written into the
// member's own entry of the shared state (layout: CmMemberEntry). The other
// members' copies of that character follow these bytes.
//
// The publish sequence counter and the last published flag bytes (68, 69
// and the mode byte 73) are one set for the process, written only by
// CChrBaseCm::publishSyncState (the frame thread, phase-5 start); readers on
// other threads load them relaxed.
#pragma once

#include <cstdint>

#include "system/math/vec_math.h"

class CChrBase;
class CChrBaseCm_;

// Frames the published position and facing look ahead.
constexpr int32_t kMemberStatusLookAheadFrames = 6;
// Turn step per frame (fraction of the remaining angle) when the turn has no rate.
constexpr float kMemberStatusTurnFraction = 0.075f;
// One degree in radians: a remaining turn below it is taken whole.
constexpr float kMemberStatusOneDegree = 0.017453292f;

// The process's last published flag bytes.
struct PublishedMemberFlags {
  uint8_t flags68 = 0;
  uint8_t flags69 = 0;
  uint8_t mode = 0;
};
PublishedMemberFlags publishedMemberFlags();
// The sequence number the next full publish carries.
uint32_t nextMemberStatusSequence();
// Clears the published flags and restarts the sequence at 0 (session start, tests).
void resetMemberStatusPublishing();

// The position chr publishes: its own, or, while it walks toward its move
// target on the ground, where it will be in six frames (at most
// L = max(6 x (6 x acceleration + speed), 0) along the horizontal
// direction; the target's x and z with its own height when nearer).
float4 predictSyncPosition(const CChrBase& chr);
// The facing chr publishes: its own, or, while it turns toward a target
// facing under the same conditions, the facing six frames on.
float predictSyncFacing(const CChrBase& chr);

// The 76-byte full status and the 28-byte short status of chr (what the
// character's slots 299 and 298 write). out is written whole.
void writeMemberStatusOf(const CChrBaseCm_& chr, uint8_t* out);
void writeMemberStatusShortOf(const CChrBaseCm_& chr, uint8_t* out);
