// Records of the item tables at their documented offsets, for tests and tools.
#pragma once

#include <cstdint>

#include "game/data/testsupport/le_record.h"

// A craft recipe (136 bytes): no materials, no alternative, flag index id.
inline LeRecord craftRecipeRecord(int32_t id, uint8_t category, uint16_t number, int32_t bonus, int32_t price) {
  return LeRecord(136)
      .i32(0, id)
      .u8(4, 1)
      .i32(56, price)
      .u8(60, category)
      .u16(62, number)
      .i32(64, bonus)
      .i32(72, -1)
      .u32(76, static_cast<uint32_t>(id));
}

// A shop row (40 bytes): both conditions off, no quest, regular stock.
inline LeRecord shopItemRow(int16_t shop, uint8_t category, int16_t number, uint8_t listType = 0) {
  return LeRecord(40)
      .i16(0, shop)
      .u8(2, listType)
      .u8(3, category)
      .i16(4, number)
      .i32(8, -1)
      .u16(14, 0x8000)
      .u16(26, 0x8000)
      .i16(36, -1);
}

// A drop row (24 bytes) of table 116.
inline LeRecord dropItemRow(int16_t start, int16_t key1, int16_t key2, int16_t category, int16_t number, float weight,
                            int32_t roll = 0, float bonus = 0.0f) {
  return LeRecord(24)
      .i16(0, start)
      .i16(2, key1)
      .i16(4, key2)
      .i16(6, category)
      .i16(8, number)
      .f32(12, weight)
      .i32(16, roll)
      .f32(20, bonus);
}
