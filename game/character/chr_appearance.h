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

#include "game/character/chr_progress_data.h"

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

// The item entry of the parameter setting record that holds the weapon of a
// motion set (weapon style): 1 -> 2, 2 -> 6, 4 -> 5, 5 -> 7, 6 -> 9, 10 -> 4,
// 11 -> 3, 14 -> 8, 35 -> 10; any other motion set -> 1.
int32_t weaponItemEntryOfMotionSet(uint32_t motionSet);

// The weapon style of two hands' weapon types: 35 for two type-1 weapons, 20
// when unarmed is allowed and neither hand is armed (type 0), else the main
// hand's type when it is armed and below 45, the off hand's when that is; 0
// otherwise.
int32_t getWeaponStyle(int32_t mainType, int32_t offType, bool unarmedAllowed);

// The override field that holds appearance value i (0-6): the order in which
// peers number the values (bit i of a change mask, index i of a value list).
constexpr int32_t kAppearanceValueField[7] = {4, 5, 2, 3, 0, 1, 6};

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

// The graphic record of a chara id through the world's character data set,
// or null (no world, no parameter or graphic record).
const CHR_GRAPHIC_SETTING* findGraphicSetting(uint16_t charaId);

// A profile text record: its message ids (position 0 is not a text; text
// index i is the id at position i + 1).
struct CHR_PROFILE_TEXT_RECORD {
  const int32_t* ids = nullptr;
  int32_t count = 0;
};

// The chara's personal record (CHR_PERSONAL_DATA, in the game progress
// block) as the appearance code reads it: its 8-byte header, the appearance
// image (whose byte 7 is the selection byte the character writes back), the
// 64 selection bytes and the two names.
namespace ChrPersonal {
constexpr int32_t kSize = sizeof(CHR_PERSONAL_DATA);
constexpr int32_t kHeaderSize = offsetof(CHR_PERSONAL_DATA, appearance);
constexpr int32_t kProfile = offsetof(CHR_PERSONAL_DATA, appearance); // 32 bytes copied into the appearance record
constexpr int32_t kBodyType = kProfile + 5;      // the appearance colour-kind byte: 2 female
constexpr int32_t kSelectionByte = kProfile + 7; // the appearance selection byte
constexpr int32_t kSelections = offsetof(CHR_PERSONAL_DATA, counters); // 64 signed bytes
constexpr int32_t kSelectionCount = CHR_PERSONAL_DATA::kCounterCount;
constexpr int32_t kAltName = offsetof(CHR_PERSONAL_DATA, altName); // UTF-8, zero-terminated
constexpr int32_t kName = offsetof(CHR_PERSONAL_DATA, name);       // UTF-8, zero-terminated
constexpr int32_t kNameSize = CHR_PERSONAL_DATA::kNameBytes;
} // namespace ChrPersonal

// The display name of a personal record: its name when the record names one
// (terminated within its 32 bytes); null otherwise.
const char* personalDisplayName(const uint8_t* personal);

// One pair of the global costume pair list: {costume key x 2 + female flag,
// second key}.
struct CHR_COSTUME_PAIR {
  uint32_t keyAndFemale = 0;
  uint32_t secondKey = 0;
};

// What the appearance code reads of the character data and the world. The
// owners install them at start-up (setChrRecordLinks); a null member answers
// as the game does when that data is missing (no record, no entry, no world).
// Frame thread and the characters' own jobs; installed before characters run.
struct ChrRecordLinks {
  // The chara's personal record (ChrPersonal layout), or null.
  uint8_t* (*personalData)(int32_t charaId) = nullptr;
  // The world's target record of a table id, or null (null link: no world).
  const void* (*targetRecord)(int32_t tableId) = nullptr;
  // Costume tables: the entry for (chara id, model index, colour kind) or
  // -1; the entry's current variant; its costume key (0 outside the game
  // mode that fills the costume table); the chara's body gender (2 female);
  // stores the chara's variant of pair index `pair`.
  int32_t (*findCostumeEntry)(int32_t charaId, int32_t modelIndex, int32_t colourKind) = nullptr;
  uint8_t (*getCostumeVariant)(int32_t charaId, int32_t entry) = nullptr;
  uint32_t (*getCostumeKey)(int32_t charaId, int32_t entry) = nullptr;
  int32_t (*getBodyGender)(int32_t charaId) = nullptr;
  void (*setCostumeVariant)(int32_t charaId, int32_t pair, uint8_t variant) = nullptr;
  // The global costume pair list.
  const CHR_COSTUME_PAIR* costumePairs = nullptr;
  int32_t costumePairCount = 0;
};
void setChrRecordLinks(const ChrRecordLinks& links);
const ChrRecordLinks& chrRecordLinks();
// Back to no links.
void resetChrRecordLinks();
