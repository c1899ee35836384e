// What the attachment requests read of the data tables: the equipped item's
// record, the avoidance entry of a chara's second category and the category
// record of the second table. The owners install the lookups at start-up
// (setChrAttachLinks); a null member finds nothing. Installed before the
// characters run; read from their jobs.
#pragma once

#include <cstdint>
#include <cstring>

struct ChrAttachLinks {
  // The item record of an item id (at least kItemRecordSize bytes), or null.
  const uint8_t* (*findItemData)(int32_t itemId) = nullptr;
  // The avoidance entry of a second category (at least 67 bytes), or null.
  const uint8_t* (*findAvoidTableEntry)(uint8_t subCategory) = nullptr;
  // The 248-byte record whose byte key (offset 1) is category, or null.
  const uint8_t* (*findCategoryRecord)(uint8_t category) = nullptr;
};
void setChrAttachLinks(const ChrAttachLinks& links);
const ChrAttachLinks& chrAttachLinks();

// The item record: three 12-byte effect entries from byte 28 {kind byte (-1
// none, 0 buff effect, 1 attachment), 16-bit attachment value at 2} and a
// style table of fifteen 4-byte entries from byte 64 {style byte, byte b,
// 16-bit c}: the model-set override b * 10000 + c of that weapon style.
namespace ChrItemRecord {
constexpr int32_t kEffects = 3, kEffectOffset = 28, kEffectSize = 12;
constexpr int32_t kStyles = 15, kStyleOffset = 64, kStyleSize = 4;
constexpr int32_t kSize = kStyleOffset + kStyles * kStyleSize;
constexpr int8_t kEffectNone = -1, kEffectBuff = 0, kEffectAttachment = 1;
inline int8_t effectKind(const uint8_t* r, int32_t i) { return static_cast<int8_t>(r[kEffectOffset + kEffectSize * i]); }
inline uint16_t effectValue(const uint8_t* r, int32_t i) {
  uint16_t v = 0;
  std::memcpy(&v, r + kEffectOffset + kEffectSize * i + 2, sizeof v);
  return v;
}
// The model-set override of the style's entry (-1: none or not both valid).
inline int32_t modelSetOverride(const uint8_t* r, uint32_t style) {
  for (int32_t i = 0; i < kStyles; ++i) {
    const uint8_t* e = r + kStyleOffset + kStyleSize * i;
    if (e[0] != style)
      continue;
    int16_t c = 0;
    std::memcpy(&c, e + 2, sizeof c);
    const int8_t b = static_cast<int8_t>(e[1]);
    return b != -1 && c != -1 ? b * 10000 + c : -1;
  }
  return -1;
}
} // namespace ChrItemRecord

// The three {kind byte, 16-bit value} pairs of an avoidance entry and of a
// category record, at bytes 40, 52 and 64 (the value aligned, 2 bytes after
// the kind, as in the item record's effect entries); kind 2 names a data
// attachment.
namespace ChrAttachPairs {
constexpr int32_t kOffsets[3] = {40, 52, 64};
constexpr int32_t kValueOffset = 2;
constexpr uint8_t kKindAttachment = 2;
} // namespace ChrAttachPairs
