// How a character looks, as records: the appearance record (colours,
// selection and body-proportion bytes; its first 28 bytes travel to co-op
// peers), the graphic override record (eight 16-bit fields over the graphic
// record, -1 = no override) and the chara's graphic setting record of the
// character data that both start from.
//
// The records are plain data owned by their character (or the data set);
// they are written by the character's own jobs and the frame thread only.
#pragma once

#include <cstddef>
#include <cstdint>

struct CHR_GRAPHIC_SETTING;

// The appearance (profile) record. Byte image:
//   0 i32 id (-1)            4 i8 value (-1)         5 i8 colour kind (1)
//   6 u8 state (0; 255 once defaulted without profile data)
//   7 i8 selection byte (-1..127, 0)
//   8 four colours {r, g, b, pad} (127, 127, 127, 0)
//  24 three percent bytes (50; the second is the height byte)
//  27 a further byte (0)    28 four bytes that stay with the character
struct CHR_APPEARANCE_RECORD {
  static constexpr int32_t kWireSize = 28;
  static constexpr int32_t kColourCount = 4;
  static constexpr uint8_t kStateDefaulted = 255;
  static constexpr uint8_t kColourDefault = 127;
  static constexpr uint8_t kPercentDefault = 50;

  int32_t id = -1;
  int8_t value = -1;
  int8_t colourKind = 1;
  uint8_t state = 0;
  int8_t selection = 0;
  uint8_t colours[kColourCount][4] = {{127, 127, 127, 0}, {127, 127, 127, 0}, {127, 127, 127, 0}, {127, 127, 127, 0}};
  uint8_t percents[3] = {kPercentDefault, kPercentDefault, kPercentDefault};
  uint8_t extra = 0;
  uint8_t tail[4] = {};

  // Every field back to its default (state 0).
  void reset() { *this = CHR_APPEARANCE_RECORD{}; }
  // The height byte (the second percent byte).
  uint8_t heightByte() const { return percents[1]; }
  // Takes the values a graphic setting gives over the defaults: the three
  // percent bytes (value x 0.1 x 100 in float, truncated, at most 100), the
  // colour-kind byte (above 127 stored as 127), colours 1-3 from the setting's
  // three RGB triples (each float x 255, truncated) with colour 4 repeating
  // colour 3, pad bytes 0. The other fields are left as they are.
  void applyGraphicSetting(const CHR_GRAPHIC_SETTING& setting);
};
static_assert(sizeof(CHR_APPEARANCE_RECORD) == 32);
static_assert(offsetof(CHR_APPEARANCE_RECORD, state) == 6 && offsetof(CHR_APPEARANCE_RECORD, selection) == 7 &&
              offsetof(CHR_APPEARANCE_RECORD, colours) == 8 && offsetof(CHR_APPEARANCE_RECORD, percents) == 24 &&
              offsetof(CHR_APPEARANCE_RECORD, extra) == 27);

// A percent byte from a graphic setting value: value x 0.1 x 100 in float,
// truncated (NaN and out-of-range values convert as x86 does), kept within
// 0..100 through the percent store.
uint8_t appearancePercentFromSetting(float value);

// The graphic override record: eight signed 16-bit fields, -1 = no override.
// Fields 4 and 5 override the model id (first and second choice); field 7 is
// never sent. Its 16-byte image is the graphic block of the progress record.
struct CHR_GRAPHIC_OVERRIDE {
  static constexpr int32_t kFieldCount = 8;
  static constexpr int32_t kModelFirst = 4, kModelSecond = 5;

  int16_t fields[kFieldCount] = {-1, -1, -1, -1, -1, -1, -1, -1};

  // Every field -1.
  void clear() { *this = CHR_GRAPHIC_OVERRIDE{}; }
  // Field 4 when it is 0 or more, else field 5 when it is, else -1.
  int32_t modelOverride() const {
    return fields[kModelFirst] >= 0 ? fields[kModelFirst] : fields[kModelSecond] >= 0 ? fields[kModelSecond] : -1;
  }
};
static_assert(sizeof(CHR_GRAPHIC_OVERRIDE) == 16);

// A chara's graphic setting record of the character data: the values the
// character's looks start from.
struct CHR_GRAPHIC_SETTING {
  uint16_t charaId = 0;
  int16_t modelId = -1;          // the model the graphic record names
  uint8_t bodyType = 0;          // 1: a body without costume variants
  uint8_t shading = 0;           // shading (colour) kind of non-humanoid models
  int32_t settingIndex = -1;     // the setting's own graphic index (selection lookup)
  float percents[3] = {};        // tenths: 5.0 gives 50
  uint8_t colourKind = 0;        // the appearance record's colour-kind byte
  float colours[3][3] = {};      // three RGB triples, 0..1
};

// Binds the graphic setting records (any order); null unbinds. Set before
// characters are made and not changed while they are.
void bindChrGraphicSettings(const CHR_GRAPHIC_SETTING* records, int32_t count);
// The graphic setting record of a chara id, or null.
const CHR_GRAPHIC_SETTING* findGraphicSetting(uint16_t charaId);
