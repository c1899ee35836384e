// Party vitals across map changes: characters are made anew on every field
// map, so the game main saves the HP and points of the main character and
// of party slots 0-2 into script globals before it leaves a map and puts
// them back once the next field map is active.
//
//   position   character            HP global  points global
//   0          the main character   30         32
//   1-3        party slot 0-2       33/36/39   35/38/41
//
// A saved 0 means "full"; any other value is the current value, with 0 HP or
// less than 1 point saved as 1 (a character that was down comes back with 1).
// HP is saved truncated to 32 bits. A co-op guest reads and writes the
// host's copy of the globals; every global word is replaced atomically.
// Game thread, inside the game-main mode steps.
#pragma once

#include <cstdint>

class CChrBase;
class CChrManagerCm;

// Reads or writes script global n through the co-op rule (index above 255:
// reads 0, never written).
int32_t readSharedScriptGlobal(int32_t n);
void writeSharedScriptGlobal(int32_t n, int32_t value);

// Saves positions 0-3; a position without a character writes 0 to both.
void saveVitalsToGlobals(const CChrManagerCm* manager);
// Puts the saved values back unless mapSkipsRestore (byte 77 of the new
// map's info record); the eight globals are cleared either way.
void restoreVitalsFromGlobals(CChrManagerCm* manager, bool mapSkipsRestore);
// Clears the timed effects of the four positions, fills every existing
// character's HP and points and clears the eight globals.
void restoreVitalsFull(CChrManagerCm* manager);
