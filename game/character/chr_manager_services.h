// Services the character manager gives the UI, scripts and the records: the
// names of characters, a progress record by slot and the non-negative store.
// Game-main micro-thread.
#pragma once

#include <cstdint>
#include <string>

#include "game/character/chr_progress_data.h"

// Name n (0-5) of the character of key (chara id in the upper half) for the
// UI. In co-op (the matching thread runs) the owning peer's player name comes
// first unless profileOnly; then the character's display name (none for chara
// id 1 with profileOnly). Offline, the display name unless profileOnly and
// chara id 1; otherwise the profile record's name n (name 4 in place of 0
// while the progress flags carry the alternative-name bit). n of 6 or more,
// a null key or no profile record: the empty text.
std::string getChrNameText(int32_t nameIndex, const uint32_t* key, bool profileOnly);
// The name for menus: the owning peer's name in co-op, then chara 1's display
// name for a local chara id 1; otherwise the profile's name 0 (or 4 with the
// alternative-name bit); message 0 without a profile record.
std::string getChrMenuNameText(const uint32_t* key);
// The record of progress slot (slot 420 or more: record 0); null records: null.
CHR_PROGRESS_DATA* getProgressRecordAt(CHR_PROGRESS_DATA* records, uint32_t slot);
// Stores value when it is not negative; a negative one is reported and
// stored as 0.
void setNonNegativeInt(int32_t* field, int32_t value);
