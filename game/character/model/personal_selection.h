// The selection byte a personal record keeps for a graphic index: the global
// selection table lists, per position 0..63 of the record's selection bytes,
// the graphic index and whether it is the female variant.
#pragma once

#include <cstdint>

struct CHR_SELECTION_ENTRY {
  int32_t graphicIndex = -1;
  uint8_t female = 0;
};

// Binds the global selection table (at most 64 entries are read); null
// unbinds. Set before characters run.
void bindPersonalSelectionTable(const CHR_SELECTION_ENTRY* entries, int32_t count);
// The selection byte of the personal record for graphicIndex: the byte at the
// position of the first table entry with that index whose female flag matches
// the record's body type (2 female); 0 when none matches or without a record.
int8_t getPersonalSelection(const uint8_t* personal, int32_t graphicIndex);
