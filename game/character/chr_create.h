// Creation helpers of the party: free standing points around a position and
// the data a party member is created with.
#pragma once

#include <cstdint>

#include "system/math/vec_math.h"

class CChrBase;

// A free point behind or beside origin for the start-th party member: up to
// seven directions relative to facing are tried from start (0 when it is 7
// or more), wrapping; the first whose test ray (2 units out for the first
// three, 3 for the others) meets nothing gives the point 1 (or 2) units out
// at the origin's height. All blocked: the origin.
float4 findPartySpawnPoint(const float4& origin, float facing, uint32_t start);
// The same in front of origin (0, +-pi/8, +-pi/4, +-3pi/8; test 2.5, point 1.5).
float4 findFrontSpawnPoint(const float4& origin, float facing);

// The level and second-track level of a party member: the progress record's
// when it has one, else the parameter record's initial values; 1 and 1 for
// id 0 or without either.
void getChrLevels(uint16_t charaId, int32_t* level, int32_t* secondLevel);

// Gives chr the parameter record of its chara id; whether one was found.
// The data ids and bytes name variants the appearance code reads.
bool bindChrData(CChrBase* chr, int32_t paramA, int32_t paramB, int32_t paramC, int32_t paramD);

// The parameter record exists and keeps progress and personal records.
bool isChrWithRecords(uint16_t charaId);

// Formation place limits used when none are given.
inline constexpr float kFormationPlaceLimits[4] = {2.5f, 0.7f, 1.5f, 1.5f};

// The formation place of chr in its team: only for a player-party character
// (or one whose controller asks for formations) whose team's leader is known
// by a packed key and whose team gives it a place (computed from limits, the
// defaults when null). With rotated the place turned by the leader's facing
// and added to its position, else the plain offset (height 0). False otherwise.
bool getChrFormationPosition(const CChrBase* chr, float4* out, bool rotated, const float* limits);

// A character outside the manager, for portraits and previews: keyed
// {0xFE, 0, charaId}, side 1, bound to its data, main status (0, none),
// motionId started, not displayed. The caller owns it (delete). Null when
// it cannot be made.
CChrBase* createStandaloneChr(uint16_t charaId, int32_t motionId);
