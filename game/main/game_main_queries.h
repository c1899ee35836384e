// The map-class digit rules the game main's queries answer by (free of any
// game-main state, so other modules may ask them of any map id).
#pragma once

#include <cstdint>

// The class of a map id: its last five digits' thousands part (id mod 100000 div 1000).
int32_t mapIdClass(int32_t mapId);
// False for 121000, for negative ids and for classes outside 20-29; true otherwise.
bool isRegularMapClass(int32_t mapId);
// False only when the id is negative or of a class outside 30-49 ending in 0,
// is neither 521000 nor 106900, and the travel destination (the first active
// travel entry with useActiveEntry, else the first travel source that
// answers) is not map 422000; true otherwise.
bool isExcludedMapClass(int32_t mapId, bool useActiveEntry);
