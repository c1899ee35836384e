// The character section of the game progress block: what the game remembers
// about each character from one play to the next. Four record types, laid
// back to back in CHR_SECTION (403,616 bytes, at block offset 541,864):
//
//   0        420 x CHR_PROGRESS_DATA (336)    progress slots 0-419
//   141120   301 x CHR_PERSONAL_DATA (772)    personal slots 0-300
//   373492   301 x CHR_PERSONAL_EX_DATA (100) personal slots 0-300
//   403592   CHR_PARTY_DATA (24)              the local party
//
// Plain little-endian records, saved and loaded whole; every field offset is
// part of the save format and pinned below. A record whose chara id is 0 is
// free. The section belongs to the game-main thread; character jobs read it
// during the phases.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

struct CHR_PARAM_SETTING;

struct CHR_PROGRESS_LEVEL_TRACK {
  int32_t experience;
  int16_t level;
  uint8_t spare[2];
};
static_assert(sizeof(CHR_PROGRESS_LEVEL_TRACK) == 8);

// Flags of CHR_PROGRESS_DATA::flags.
enum : uint16_t {
  kChrFlagPartyMain = 0x01,   // the party's main character when initialised
  kChrFlagAltName = 0x02,     // use the alternative name
  kChrFlagUnavailable = 0x04,
  kChrFlagMarked10 = 0x10,
};

struct CHR_PROGRESS_DATA {
  static constexpr int32_t kTrackCount = 13;
  CHR_PROGRESS_LEVEL_TRACK tracks[13]; // 0: track 0 is the character level, track 2 a second levelled track
  int32_t timedMinutes;                // 104: remaining minutes of the timed effect (0-172800)
  float timedSeconds;                  // 108: seconds towards the next minute (0-3600)
  uint16_t timedEffectId;              // 112: (0-40000, so kept unsigned)
  uint8_t spare114[6];                 // 114
  uint32_t equipment[8];               // 120: unique numbers of the equipped items, 0 empty
  int16_t params[32];                  // 152: parameter values 0-31
  int16_t mainPoints;                  // 216: kept on the main character's record (0-1000)
  uint16_t charaId;                    // 218: 0 record free
  uint16_t costumeSlotA;               // 220: number bits 0-9 (0x3FF none), variant bits 10-15 (63 none)
  uint16_t costumeSlotB;               // 222
  int16_t appearanceA;                 // 224: -3..9999
  int16_t appearanceB;                 // 226: -3..9999
  int16_t costumeKind0;                // 228: -1..9999
  int16_t appearanceC;                 // 230: -1..9999
  int16_t costumeKind4;                // 232
  int16_t value234;                    // 234
  int16_t friendPoints;                // 236: 0-9999
  uint8_t conditionState;              // 238: 0-127
  uint8_t side;                        // 239: 1-110
  uint16_t flags;                      // 240: kChrFlag*
  int8_t byte242;                      // 242: -1..100
  uint8_t revision;                    // 243: the parameter record's revision it was built from
  uint16_t value244;                   // 244
  int16_t counter246;                  // 246: 0-9999
  int32_t values248[2];                // 248
  uint8_t byte256;                     // 256
  uint8_t bytes257[3];                 // 257
  uint8_t bondCategoryA;               // 260: 255 take the parameter record's
  uint8_t bondCategoryB;               // 261
  uint8_t byte262;                     // 262
  uint8_t spare263;                    // 263
  uint16_t bondGaugeA[2];              // 264: 0-10000
  uint16_t bondGaugeB[2];              // 268
  uint8_t completionMaskA[3];          // 272: 24 bits
  uint8_t spare275[13];                // 275
  uint8_t completionMaskB[3];          // 288: 24 bits
  uint8_t spare291[45];                // 291

  // The graphic block (220-235) as eight int16 values, the form the
  // appearance code and the override record image read it in.
  int16_t* graphicBlock() { return reinterpret_cast<int16_t*>(&costumeSlotA); }
  const int16_t* graphicBlock() const { return reinterpret_cast<const int16_t*>(&costumeSlotA); }

  // Fills the record from the character's parameter record (after a reset);
  // setSideThroughParty: the side goes through setChrSide.
  void initFromParam(const CHR_PARAM_SETTING* param, bool setSideThroughParty);
  // Raises track 0 to level (0: the initial level of the parameter record),
  // experience 0; without force only when the current level is lower.
  void raiseLevel(int32_t level, bool force);
  // The bond gauges' cap: min(10000, truncate(bond level x 10000 x 0.01)).
  int32_t getBondGaugeCap() const;
  // Completes category (0-23) of line 0 (A) or 1 (B): its bit in the own
  // mask (all 24 for the main character) and in the game-wide mask.
  void markBondComplete(int32_t line, int32_t category);
};
static_assert(sizeof(CHR_PROGRESS_DATA) == 336);
static_assert(offsetof(CHR_PROGRESS_DATA, timedMinutes) == 104 && offsetof(CHR_PROGRESS_DATA, timedSeconds) == 108 &&
              offsetof(CHR_PROGRESS_DATA, timedEffectId) == 112 && offsetof(CHR_PROGRESS_DATA, equipment) == 120 &&
              offsetof(CHR_PROGRESS_DATA, params) == 152 && offsetof(CHR_PROGRESS_DATA, mainPoints) == 216 &&
              offsetof(CHR_PROGRESS_DATA, charaId) == 218 && offsetof(CHR_PROGRESS_DATA, costumeSlotA) == 220 &&
              offsetof(CHR_PROGRESS_DATA, costumeSlotB) == 222 && offsetof(CHR_PROGRESS_DATA, appearanceA) == 224 &&
              offsetof(CHR_PROGRESS_DATA, appearanceB) == 226 && offsetof(CHR_PROGRESS_DATA, costumeKind0) == 228 &&
              offsetof(CHR_PROGRESS_DATA, appearanceC) == 230 && offsetof(CHR_PROGRESS_DATA, costumeKind4) == 232 &&
              offsetof(CHR_PROGRESS_DATA, value234) == 234 && offsetof(CHR_PROGRESS_DATA, friendPoints) == 236);
static_assert(offsetof(CHR_PROGRESS_DATA, conditionState) == 238 && offsetof(CHR_PROGRESS_DATA, side) == 239 &&
              offsetof(CHR_PROGRESS_DATA, flags) == 240 && offsetof(CHR_PROGRESS_DATA, byte242) == 242 &&
              offsetof(CHR_PROGRESS_DATA, revision) == 243 && offsetof(CHR_PROGRESS_DATA, value244) == 244 &&
              offsetof(CHR_PROGRESS_DATA, counter246) == 246 && offsetof(CHR_PROGRESS_DATA, values248) == 248 &&
              offsetof(CHR_PROGRESS_DATA, byte256) == 256 && offsetof(CHR_PROGRESS_DATA, bondCategoryA) == 260 &&
              offsetof(CHR_PROGRESS_DATA, bondCategoryB) == 261 && offsetof(CHR_PROGRESS_DATA, byte262) == 262 &&
              offsetof(CHR_PROGRESS_DATA, bondGaugeA) == 264 && offsetof(CHR_PROGRESS_DATA, bondGaugeB) == 268 &&
              offsetof(CHR_PROGRESS_DATA, completionMaskA) == 272 &&
              offsetof(CHR_PROGRESS_DATA, completionMaskB) == 288);

// Names, appearance and per-condition counters of a character.
struct CHR_PERSONAL_DATA {
  static constexpr int32_t kCounterCount = 64;
  static constexpr int32_t kNameBytes = 32; // UTF-8, at most 31 bytes and a NUL
  uint16_t charaId;              // 0
  uint16_t charaId2;             // 2
  uint8_t byte4;                 // 4: 4 after initialisation
  uint8_t spare5[3];             // 5
  uint8_t appearance[28];        // 8: the appearance record
  int8_t counters[64];           // 36: -1 unset
  char altName[32];              // 100
  char name[32];                 // 132
  uint8_t rest[608];             // 164

  // Chara ids, the byte at 4, appearance, counters and names from param.
  void initFromParam(const CHR_PARAM_SETTING* param);
};
static_assert(sizeof(CHR_PERSONAL_DATA) == 772);
static_assert(offsetof(CHR_PERSONAL_DATA, charaId2) == 2 && offsetof(CHR_PERSONAL_DATA, byte4) == 4 &&
              offsetof(CHR_PERSONAL_DATA, appearance) == 8 && offsetof(CHR_PERSONAL_DATA, counters) == 36 &&
              offsetof(CHR_PERSONAL_DATA, altName) == 100 && offsetof(CHR_PERSONAL_DATA, name) == 132);

// What a character that came from another player keeps: whose it is, and the
// record dates and values. The two 64-bit ids are kept as bytes so that the
// record stays 4-aligned and 100 bytes long in its array.
struct CHR_PERSONAL_EX_DATA {
  uint8_t userIdBytes[8];        // 0: the other player's user id (0: the game's own character)
  uint8_t platformIdBytes[8];    // 8
  uint8_t platformKind;          // 16
  uint8_t byte17;                // 17
  uint8_t byte18;                // 18
  uint8_t spare19[11];           // 19
  uint16_t charaId;              // 30
  uint32_t value32;              // 32: 0-0xFFFFFFF
  uint32_t dates[8];             // 36: 0-0xFFFFFFF
  int32_t values[8];             // 68: -1..99999

  uint64_t userId() const { return load64(userIdBytes); }
  uint64_t platformId() const { return load64(platformIdBytes); }
  void setUserId(uint64_t v) { std::memcpy(userIdBytes, &v, 8); }
  void setPlatformId(uint64_t v) { std::memcpy(platformIdBytes, &v, 8); }
  // Chara id and the value at 32 from param (the record book's dates and
  // values when the world has one).
  void initFromParam(const CHR_PARAM_SETTING* param);

private:
  static uint64_t load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
  }
};
static_assert(sizeof(CHR_PERSONAL_EX_DATA) == 100);
static_assert(offsetof(CHR_PERSONAL_EX_DATA, platformIdBytes) == 8 &&
              offsetof(CHR_PERSONAL_EX_DATA, platformKind) == 16 && offsetof(CHR_PERSONAL_EX_DATA, byte17) == 17 &&
              offsetof(CHR_PERSONAL_EX_DATA, byte18) == 18 && offsetof(CHR_PERSONAL_EX_DATA, charaId) == 30 &&
              offsetof(CHR_PERSONAL_EX_DATA, value32) == 32 && offsetof(CHR_PERSONAL_EX_DATA, dates) == 36 &&
              offsetof(CHR_PERSONAL_EX_DATA, values) == 68);

// The party: seven member slots, the player's main character, the party's
// side, where the main character stands and which slot the player drives.
// The same layout heads the co-op shared state (the host's copy).
struct CHR_PARTY_DATA {
  static constexpr int32_t kSlotCount = 7;
  uint16_t members[7];  // 0: chara ids, 0 empty
  uint16_t mainId;      // 14: 1-59999
  uint8_t side;         // 16: 1-110
  int8_t mainSlot;      // 17: -1 none, 0-6
  uint8_t operatedSlot; // 18: 0-7 (7 or an empty slot: the main character)
  uint8_t spare19;      // 19
  int32_t value20;      // 20

  // The main character moves to slot n (-1: its own place); false when slot
  // n is empty or n is 7 or more.
  bool setMainSlot(int32_t n);
  // flag set: the operated slot goes back to the main slot; flag clear: the
  // main character leaves its slot. False when nothing changes.
  bool restoreMainSlot(bool flag);
};
static_assert(sizeof(CHR_PARTY_DATA) == 24);
static_assert(offsetof(CHR_PARTY_DATA, mainId) == 14 && offsetof(CHR_PARTY_DATA, side) == 16 &&
              offsetof(CHR_PARTY_DATA, mainSlot) == 17 && offsetof(CHR_PARTY_DATA, operatedSlot) == 18 &&
              offsetof(CHR_PARTY_DATA, value20) == 20);

struct CHR_SECTION {
  static constexpr int32_t kProgressCount = 420;
  static constexpr int32_t kPersonalCount = 301;
  CHR_PROGRESS_DATA progress[420];
  CHR_PERSONAL_DATA personal[301];
  CHR_PERSONAL_EX_DATA personalEx[301];
  CHR_PARTY_DATA party;
};
static_assert(sizeof(CHR_SECTION) == 403616);
static_assert(offsetof(CHR_SECTION, personal) == 141120 && offsetof(CHR_SECTION, personalEx) == 373492 &&
              offsetof(CHR_SECTION, party) == 403592);
