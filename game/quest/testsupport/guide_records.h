// Guide records of "guide.dat" built in code for tests: 176 bytes each with
// the type, the two chara ids and the attack id at their offsets.
#pragma once

#include <cstdint>
#include <vector>

#include "game/quest/guide_manager.h"

namespace guidefix {

struct GuideRow {
  uint8_t type = 0;
  uint16_t targetChrId = 0;  // byte 84
  uint16_t secondChrId = 0;  // byte 124
  uint32_t attackId = 0;     // byte 128
};

inline std::vector<uint8_t> guideRecords(std::initializer_list<GuideRow> rows) {
  std::vector<uint8_t> bytes;
  for (const GuideRow& row : rows) {
    uint8_t r[Quest::CGuideManagerJob::kRecordSize] = {};
    r[123] = row.type;
    r[84] = static_cast<uint8_t>(row.targetChrId);
    r[85] = static_cast<uint8_t>(row.targetChrId >> 8);
    r[124] = static_cast<uint8_t>(row.secondChrId);
    r[125] = static_cast<uint8_t>(row.secondChrId >> 8);
    for (int32_t i = 0; i < 4; ++i)
      r[128 + i] = static_cast<uint8_t>(row.attackId >> (8 * i));
    bytes.insert(bytes.end(), r, r + sizeof(r));
  }
  return bytes;
}

} // namespace guidefix
