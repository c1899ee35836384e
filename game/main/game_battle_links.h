// What the battle managers read of the game main: the frame timing and the
// characters the hit chains look up, answered from the game main's world.
#pragma once

// Installs the frame step and frame seconds of the pre-update as the battle
// clock, and the hit chains' character queries over the game main's
// character manager. Modules that do not exist yet answer their defaults.
void installGameBattleLinks();
// Back to the fixed step and no queries.
void removeGameBattleLinks();
