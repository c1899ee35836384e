// Character lists of the hit path: filtering a range of characters, the range
// of a sorted array with one side flag, side comparisons, and the part
// cylinders of an object (the shape tests over them are chr_shape_query.h's).
//
// Everything here reads characters without locks, from the phase jobs.
#pragma once

#include <cstdint>
#include <utility>

#include "system/math/vec_math.h"

class CAtkObjBase;
class CChrBase;

// The characters of range[0..count) that pass the flag test (flagValue -1:
// any; 0 or 1: key flag bit 6 equals it) and hold every condition of the
// list; with sideFilter, only those on the other side than the attacker. At
// most maximum, in range order, written to out. Answers the count.
int32_t filterChrList(CChrBase* const* range, int32_t count, int32_t flagValue, const CChrBase* attacker,
                      CAtkObjBase** out, int32_t maximum, const int32_t* conditionIds, int32_t conditionCount,
                      bool sideFilter);
// In an array sorted by key flag bit 6 (clear first), the index range
// [first, second) of the characters whose bit equals flag.
std::pair<int32_t, int32_t> equalRangeChrsByFlag(CChrBase* const* sorted, int32_t count, bool flag);
// 1 when the two report the same side, else 2 (also when either is null).
int32_t compareChrSides(const CChrBase* a, const CChrBase* b);

// The cylinder of part `part` of an object: posture cylinder, else body
// cylinder at its position; false when it has none.
class CColCylinder;
bool getBodyCylinder(const CAtkObjBase* object, CColCylinder* out, int32_t part);
