// The map's icon list (256 entries the map screens draw). Its contents come
// from the field map's gimmicks and quests once those screens exist; until
// then a rebuild only counts, so callers and tests can see that one was asked for.
//
// Threads: characters' phase jobs may ask for a rebuild at the same time.
#pragma once

#include <cstdint>

// Rebuilds the map icon list.
void rebuildMapIconList();
// Rebuilds asked for since the start (or the last reset).
int32_t mapIconListRebuilds();
void resetMapIconListRebuilds();
