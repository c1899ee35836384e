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
