// Rows of "act_cancel.dat" written at the row's offsets: the action kind
// (i16 at 0) and one permission byte per action state code at 2 + code.
//
//   InstalledSysTables tables;
//   tables.set(kActCancelTable, leConcat({actCancelRow(4, 1).u8(actCancelCell(8), 2)}));
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/data/act_cancel.h"
#include "game/data/testsupport/le_record.h"

// The offset of the permission byte of an action state code.
constexpr std::size_t actCancelCell(int32_t code) { return 2 + static_cast<std::size_t>(code); }

// A row of kind whose 48 permission bytes all hold fill.
inline LeRecord actCancelRow(int16_t kind, uint8_t fill) {
  LeRecord row(sizeof(ACT_CANCEL_DATA));
  row.i16(0, kind).fill(actCancelCell(0), ACT_CANCEL_DATA::kCodes, fill);
  return row;
}
