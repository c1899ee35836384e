// The saved game's progress block, GAME_PROGRESS_DATA: everything a saved
// game carries, in one fixed block of 5,332,872 bytes that the save code
// writes and reads as it is. It holds the script globals, the item stores,
// the character records, the skill lists, the technical recordings, the quest
// progress and a number of smaller tables. Every offset below is part of the
// save format and pinned by a static_assert; regions other modules own stay
// raw bytes here until those modules name them.
//
// The block is plain bytes: no member has a constructor or a virtual table,
// the objects that work on it (owned-item stores, script globals) live beside
// it and are bound to its regions. One live block exists for the whole run
// (liveGameProgress); the save code keeps working copies of the same layout.
//
// Threads: the game-main micro-thread writes the block; character jobs read
// it during the frame; the script areas change only through the atomic word
// operations of game/event/script_globals.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "game/character/chr_progress_data.h"
#include "game/data/craft_skill.h"
#include "game/data/item_data.h"

constexpr int32_t kGameProgressDataVersion = 43;
constexpr uint32_t kNewGameHomeMapId = 511000;
constexpr int32_t kWeaponStyleRecordCount = 40;
constexpr int32_t kQuestProgressCount = 2000;
constexpr int32_t kProgressValueEntryCount = 1500;
constexpr int32_t kProgressClampedValueMax = 9999;
constexpr uint16_t kCountedActionMax = 60000;

// A weapon style's record: the style byte first, its play seconds at byte 12.
struct WEAPON_STYLE_RECORD {
  uint8_t style;          // 0
  uint8_t skillData[11];  // 1
  uint32_t playSeconds;   // 12
  uint8_t rest[32];       // 16
};
static_assert(sizeof(WEAPON_STYLE_RECORD) == 48 && offsetof(WEAPON_STYLE_RECORD, playSeconds) == 12);

// One quest's progress entry. An unused entry reads 0xFF00 in its first word:
// not in use, status 255, step 0.
struct QuestProgress {
  uint8_t inUse;        // 0
  uint8_t status;       // 1: 255 none
  uint16_t step;        // 2
  uint32_t time;        // 4
  uint8_t counters[32]; // 8
};
static_assert(sizeof(QuestProgress) == 40);

// The quest progress state after the entries.
struct QuestProgressState {
  uint16_t current;   // 0
  uint8_t flags;      // 2
  uint8_t status;     // 3: 255 none
  int32_t questId;    // 4: -1 none
};
static_assert(sizeof(QuestProgressState) == 8);

struct ProgressValueEntry {
  float value;
  uint8_t flag;
  uint8_t spare[3];
};
static_assert(sizeof(ProgressValueEntry) == 8);

// A list entry of the character extra records: empty is {0, 0xFFFF0000}.
struct ProgressListEntry {
  uint32_t value;
  uint32_t link;
};
static_assert(sizeof(ProgressListEntry) == 8);
constexpr uint32_t kProgressListEntryEmptyLink = 0xFFFF0000u;

struct ChrExtraProgress {
  uint8_t head[36];               // 0
  ProgressListEntry entries[2];   // 36
  uint8_t tail[48];               // 52
};
static_assert(sizeof(ChrExtraProgress) == 100);

struct GAME_PROGRESS_DATA {
  uint32_t started;                  // 0: 1 for a started game
  uint8_t header4[64];               // 4
  uint16_t dataVersion;              // 68
  uint16_t newGameVersion;           // 70
  uint16_t lastSaveKind;             // 72
  uint8_t header74[2];               // 74
  uint32_t header76;                 // 76
  uint16_t header80[2];              // 80
  uint32_t playTime;                 // 84: seconds
  uint32_t onlinePlayTime;           // 88: seconds
  uint32_t scriptWork[224];          // 92: script work bytes 0-895
  uint32_t scriptFlags[128];         // 988: script flags 0-4095
  int32_t scriptVars[256];           // 1500: variable 1 is the story progress value
  // Item stores.
  ITEM_DATA mainBag[5000];           // 2524
  ITEM_DATA chrItems[310];           // 482524: emptied by a reset, used by the character code
  ITEM_DATA overflow[7];             // 512284
  int32_t money;                     // 512956
  uint8_t keyItemBits[19];           // 512960
  uint8_t keyItemSpare;              // 512979
  uint8_t onlineItemCounters[80];    // 512980: ten little-endian uint64 (not 8-aligned)
  ITEM_DATA specialOffers[300];      // 513060
  uint32_t itemUidCounter;           // 541860
  // Characters and skills.
  CHR_SECTION chrSection;                 // 541864: progress, personal, personal extra, party
  uint8_t chrSkillLists[850][780];        // 945480
  uint8_t chrSkillPalettes[680][244];     // 1608480
  WEAPON_STYLE_RECORD weaponStyles[40];   // 1774400
  uint8_t skillRecord1776320[240];        // 1776320
  uint32_t homeMapId;                     // 1776560
  uint32_t randomValue;                   // 1776564
  uint64_t home1776568[2];                // 1776568
  uint32_t home1776584;                   // 1776584
  uint8_t home1776588;                    // 1776588
  uint8_t homeSpare[3];                   // 1776589
  uint8_t techRecordings[3139368];        // 1776592: header, 62 character blocks, 240 recordings
  QuestProgress questProgress[2000];      // 4915960
  QuestProgressState questState;          // 4995960
  ProgressValueEntry values[1500];        // 4995968
  uint8_t coopRecords[128][1476];         // 5007968
  CraftSkillEntry craftSkills[6];         // 5196896
  uint16_t words5197040[14];              // 5197040: -1 after a reset
  uint32_t word5197068;                   // 5197068
  uint16_t words5197072[2];               // 5197072: -1 after a reset
  uint8_t entries5197076[64][32];         // 5197076
  int32_t clampedValues[3];               // 5199124: each -9999..9999
  uint32_t word5199136;                   // 5199136
  uint8_t byte5199140;                    // 5199140
  uint8_t spare5199141[3];                // 5199141
  uint8_t tables5199144[5208];            // 5199144
  uint16_t countedActions;                // 5204352: at most 60000
  uint8_t countedSpare[6];                // 5204354
  ChrExtraProgress chrExtra[301];         // 5204360
  uint8_t chrExtraSpare[108];             // 5234460
  ITEM_DATA store1[1024];                 // 5234568: items the online services hold
};
static_assert(sizeof(GAME_PROGRESS_DATA) == 5332872);
static_assert(std::is_trivially_copyable_v<GAME_PROGRESS_DATA> && std::is_standard_layout_v<GAME_PROGRESS_DATA>);
static_assert(offsetof(GAME_PROGRESS_DATA, dataVersion) == 68 && offsetof(GAME_PROGRESS_DATA, newGameVersion) == 70 &&
              offsetof(GAME_PROGRESS_DATA, lastSaveKind) == 72 && offsetof(GAME_PROGRESS_DATA, header76) == 76 &&
              offsetof(GAME_PROGRESS_DATA, playTime) == 84 && offsetof(GAME_PROGRESS_DATA, onlinePlayTime) == 88);
static_assert(offsetof(GAME_PROGRESS_DATA, scriptWork) == 92 && offsetof(GAME_PROGRESS_DATA, scriptFlags) == 988 &&
              offsetof(GAME_PROGRESS_DATA, scriptVars) == 1500);
static_assert(offsetof(GAME_PROGRESS_DATA, mainBag) == 2524 && offsetof(GAME_PROGRESS_DATA, chrItems) == 482524 &&
              offsetof(GAME_PROGRESS_DATA, overflow) == 512284 && offsetof(GAME_PROGRESS_DATA, money) == 512956 &&
              offsetof(GAME_PROGRESS_DATA, keyItemBits) == 512960 &&
              offsetof(GAME_PROGRESS_DATA, onlineItemCounters) == 512980 &&
              offsetof(GAME_PROGRESS_DATA, specialOffers) == 513060 &&
              offsetof(GAME_PROGRESS_DATA, itemUidCounter) == 541860);
static_assert(offsetof(GAME_PROGRESS_DATA, chrSection) == 541864 &&
              offsetof(GAME_PROGRESS_DATA, chrSection.personal) == 682984 &&
              offsetof(GAME_PROGRESS_DATA, chrSection.personalEx) == 915356 &&
              offsetof(GAME_PROGRESS_DATA, chrSection.party) == 945456 &&
              offsetof(GAME_PROGRESS_DATA, chrSkillLists) == 945480 &&
              offsetof(GAME_PROGRESS_DATA, chrSkillPalettes) == 1608480 &&
              offsetof(GAME_PROGRESS_DATA, weaponStyles) == 1774400 &&
              offsetof(GAME_PROGRESS_DATA, skillRecord1776320) == 1776320);
static_assert(offsetof(GAME_PROGRESS_DATA, homeMapId) == 1776560 &&
              offsetof(GAME_PROGRESS_DATA, randomValue) == 1776564 &&
              offsetof(GAME_PROGRESS_DATA, home1776568) == 1776568 &&
              offsetof(GAME_PROGRESS_DATA, home1776584) == 1776584 &&
              offsetof(GAME_PROGRESS_DATA, home1776588) == 1776588 &&
              offsetof(GAME_PROGRESS_DATA, techRecordings) == 1776592);
static_assert(offsetof(GAME_PROGRESS_DATA, questProgress) == 4915960 &&
              offsetof(GAME_PROGRESS_DATA, questState) == 4995960 && offsetof(GAME_PROGRESS_DATA, values) == 4995968 &&
              offsetof(GAME_PROGRESS_DATA, coopRecords) == 5007968 &&
              offsetof(GAME_PROGRESS_DATA, craftSkills) == 5196896);
static_assert(offsetof(GAME_PROGRESS_DATA, words5197040) == 5197040 &&
              offsetof(GAME_PROGRESS_DATA, word5197068) == 5197068 &&
              offsetof(GAME_PROGRESS_DATA, words5197072) == 5197072 &&
              offsetof(GAME_PROGRESS_DATA, entries5197076) == 5197076 &&
              offsetof(GAME_PROGRESS_DATA, clampedValues) == 5199124 &&
              offsetof(GAME_PROGRESS_DATA, word5199136) == 5199136 &&
              offsetof(GAME_PROGRESS_DATA, byte5199140) == 5199140 &&
              offsetof(GAME_PROGRESS_DATA, tables5199144) == 5199144);
static_assert(offsetof(GAME_PROGRESS_DATA, countedActions) == 5204352 &&
              offsetof(GAME_PROGRESS_DATA, chrExtra) == 5204360 &&
              offsetof(GAME_PROGRESS_DATA, chrExtraSpare) == 5234460 &&
              offsetof(GAME_PROGRESS_DATA, store1) == 5234568);

// Builds every table of a block with its element defaults: each ITEM_DATA an
// empty instance, each quest entry 0xFF00, each list entry {0, 0xFFFF0000};
// everything else zero.
void constructGameProgress(GAME_PROGRESS_DATA* block);

// The live block: made and constructed on first use, its item stores and
// script areas bound to it. Lives until exit.
GAME_PROGRESS_DATA* liveGameProgress();
// Binds the owned-item stores and the script globals to block (null: their own storage).
void bindGameProgress(GAME_PROGRESS_DATA* block);

// What the new game asks of modules that keep saved state of their own. A
// null member is a step whose module does not exist yet: it is skipped.
struct NewGameLinks {
  void (*resetChrTables)() = nullptr;            // character tables and the party record (null: the section reset)
  void (*applyChrStartData)(int32_t mode) = nullptr; // mode 1: a new game
  void (*resetChrSkillLists)() = nullptr;        // skill lists and palettes
  void (*raiseMasteryMinimums)() = nullptr;
  void (*initPlayerProgress)() = nullptr;        // the player's record unless already started
  void (*resetActiveQuests)() = nullptr;         // the quest manager, when it exists
  void (*refreshStore1Items)() = nullptr;        // the online services' item list
};
void setNewGameLinks(const NewGameLinks& links);

// The new-game reset of the live block and of the systems saved with it:
// pins the header, keeps script flag 1025 across the reset of script classes
// 0 and 6, resets the item stores, home map 511000, a fresh random value
// (generator 0 of the shared table, 0 without one), the quest state, craft
// levels 1, the -1 words, and restarts the play clock at 0.
void startNewGame();

// Script variable 1 of block / 1000, at least 1; 1 for a null block.
int32_t getStoryProgressLevel(const GAME_PROGRESS_DATA* block);

// ---- the play-time clock (process state, outside the block)
struct PlayClock {
  double base = 0.0;          // seconds of the clock taken as zero
  uint64_t lastSample = 0;    // microseconds
  uint32_t remainder = 0;     // microseconds not yet counted
  uint32_t playTime = 0;      // seconds
  uint32_t onlinePlayTime = 0; // seconds
};
PlayClock& playClock();
// The current weapon style of the player (0: none); the character code
// installs it, until then there is none.
void setCurrentWeaponStyleSource(int32_t (*source)());
// Remainder 0, last sample now.
void restartPlayClock();
// Counts the microseconds since the last sample into whole seconds (32-bit
// arithmetic, the rest kept), adds them to the play time (and the online play
// time when online), and to the current weapon style's record when the style
// is recorded (saturating); store copies both times into the live block.
void countPlayTime(bool online, bool store);
