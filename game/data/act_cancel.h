// The action-permission table "act_cancel.dat" (sys table 63): one 52-byte
// row per action kind, sorted ascending by kind; several rows may share a
// kind and the first of them counts. A row holds one permission byte per
// action state code 0..47 (0 conditional, 1 allowed, 2 allowed when the new
// skill outranks the running one, 3 as 2 and also allowed without a skill
// record at level 3; anything else refuses). The last two bytes are not read.
//
// Read in place from the sys-table store, and only while the store is ready:
// in any other state every lookup misses.
#pragma once

#include <cstddef>
#include <cstdint>

// Bytes only (alignment 1), so a row can be read wherever the table lies.
struct ACT_CANCEL_DATA {
  static constexpr int32_t kCodes = 48;
  uint8_t kindBytes[2];
  uint8_t permission[kCodes];
  uint8_t unused[2];
  // The action kind (little-endian i16 at offset 0).
  int16_t kind() const { return static_cast<int16_t>(kindBytes[0] | (kindBytes[1] << 8)); }
};
static_assert(sizeof(ACT_CANCEL_DATA) == 52);
static_assert(alignof(ACT_CANCEL_DATA) == 1);
static_assert(offsetof(ACT_CANCEL_DATA, permission) == 2);

constexpr int32_t kActCancelTable = 63;

// The first row of kind in rows (count rows sorted by kind), or null. A kind
// below the first key or above the last fails at once.
const ACT_CANCEL_DATA* findActCancelKind(const ACT_CANCEL_DATA* rows, int32_t count, int32_t kind);
// The same over the loaded table; null while the sys tables are not ready
// or the table is absent.
const ACT_CANCEL_DATA* findActCancelKind(int32_t kind);
