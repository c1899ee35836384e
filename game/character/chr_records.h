// The per-character records of the character section (chr_progress_data.h):
// lookup by chara id, the new-game reset, initialisation from the parameter
// records, the repair after a load, and the field accessors the rest of the
// game calls.
//
// A character has records only when its parameter record keeps them (byte
// 21): its progress slot is the u16 at 724 (below 420), its personal slot the
// u16 at 728 (up to 300). Lookups answer null without the world's data set,
// a bound section, a parameter record or a valid slot; setters then do
// nothing. Out-of-range values are clamped with the range report.
//
// The section belongs to the game-main thread; character jobs read it during
// the phases.
#pragma once

#include <cstdint>
#include <mutex>

#include "game/character/chr_data_set.h"
#include "game/character/chr_progress_data.h"

// The section the accessors use (the game main binds the live block's).
void bindChrSection(CHR_SECTION* section);
namespace ChrRecordDetail {
extern CHR_SECTION* section;
// The save dummy's copies, by progress and personal slot, and its active
// mask (bit k: guest index k); null while no dummy exists.
struct DummyRecords {
  CHR_PROGRESS_DATA* progress;
  CHR_PERSONAL_DATA* personal;
  CHR_PERSONAL_EX_DATA* personalEx;
  const uint64_t* activeMask; // 5 words, 300 bits
};
extern const DummyRecords* dummy;
} // namespace ChrRecordDetail
inline CHR_SECTION* chrSection() { return ChrRecordDetail::section; }
// The archived personal extra records (301), elsewhere in the block.
void bindChrArchivedPersonalEx(CHR_PERSONAL_EX_DATA* records);

// What the records need of modules that are not built yet: each member is
// optional and takes the default noted when null.
struct ChrRecordHooks {
  // Runs after the section reset (default: nothing).
  void (*postReset)(CHR_SECTION* section) = nullptr;
  // Experience rules of tracks 0 and 2: turn a gain into experience and
  // level (default: experience adds up and the level rises while it reaches
  // the level's limit in "exp_param.dat").
  void (*experienceRule0)(int32_t gain, int32_t* experience, int32_t* level) = nullptr;
  void (*experienceRule2)(int32_t gain, int32_t* experience, int32_t* level) = nullptr;
  // Gives a character its initial equipment (default: its growth items,
  // equipChrInitialItems).
  void (*equipChrInitialItems)(uint16_t charaId) = nullptr;
  // Skills: the character's skill of a group (1-8) and grade (1-3), -1 when
  // none; whether the skill carries the always-learned flag (0x1000); whether
  // the main character has it learned; the learn step; the skills of the
  // character's list for its own weapon style (up to 48). Default: no skills.
  int32_t (*findChrListSkillOfType)(uint16_t charaId, int32_t group, int32_t grade) = nullptr;
  bool (*isSkillAlwaysLearned)(int32_t skill) = nullptr;
  bool (*isMainChrSkillLearned)(int32_t skill) = nullptr;
  void (*learnChrSkill)(uint16_t charaId, int32_t skill) = nullptr;
  int32_t (*listChrStyleSkills)(uint16_t charaId, int32_t* out, int32_t capacity) = nullptr;
  // Fills the 28-byte appearance record from the chara's graphic record
  // (default: left as it is).
  void (*initAppearance)(uint8_t* appearance, uint16_t charaId) = nullptr;
  // The number of distinct condition keys of "skill_count_cond.dat" (default 0).
  int32_t (*skillCountKeyCount)() = nullptr;
};
void setChrRecordHooks(const ChrRecordHooks& hooks);
const ChrRecordHooks& chrRecordHooks();
// Runs the experience rule of track 0 or 2 (any other track: 2) on a gain.
void applyChrExperienceRule(int32_t track, int32_t gain, int32_t* experience, int32_t* level);

// ---- Lookup -------------------------------------------------------------------

// The guest index (0-299) of a guest companion's chara id: id - 2001 for
// 2001-2150, id - 2351 for 2501-2650; -1 for any other id.
constexpr int32_t chrGuestIndex(uint16_t charaId) {
  return charaId >= 2001 && charaId <= 2150   ? charaId - 2001
         : charaId >= 2501 && charaId <= 2650 ? charaId - 2351
                                              : -1;
}
// Whether the save dummy holds a copy of this chara id's records.
inline bool isChrSaveDummyActive(uint16_t charaId) {
  const ChrRecordDetail::DummyRecords* d = ChrRecordDetail::dummy;
  const int32_t k = chrGuestIndex(charaId);
  return d != nullptr && k >= 0 && (d->activeMask[k / 64] >> (k % 64) & 1u) != 0;
}

// The progress record of a chara id, or null: the save dummy's copy while it
// stands in for the character, unless skipDummy. Inline: among the most
// called functions of the game.
inline CHR_PROGRESS_DATA* getChrProgressData(uint16_t charaId, bool skipDummy = false) {
  CHR_SECTION* section = ChrRecordDetail::section;
  const CChrDataSet* set = worldChrDataSet();
  if (section == nullptr || set == nullptr)
    return nullptr;
  const uint16_t slot = set->progressSlotOf(charaId);
  if (slot >= CHR_SECTION::kProgressCount)
    return nullptr;
  if (ChrRecordDetail::dummy != nullptr && !skipDummy && isChrSaveDummyActive(charaId)) [[unlikely]]
    return &ChrRecordDetail::dummy->progress[slot];
  return &section->progress[slot];
}
// The same through the item code's signature.
CHR_PROGRESS_DATA* getChrProgressDataById(int32_t charaId);
CHR_PERSONAL_DATA* getChrPersonalData(uint16_t charaId, bool skipDummy = false);
CHR_PERSONAL_EX_DATA* getChrPersonalExDataEx(uint16_t charaId, bool skipDummy = false);
// As getChrPersonalExDataEx, null for chara id 1.
CHR_PERSONAL_EX_DATA* getChrPersonalExData(uint16_t charaId, bool skipDummy = false);
// Record n of the section (null outside 0-300).
CHR_PERSONAL_EX_DATA* getChrPersonalExDataBySlot(int32_t slot);
// The archived record of a chara id, or null.
CHR_PERSONAL_EX_DATA* getChrArchivedPersonalEx(uint16_t charaId);
// Whether the record is the section's own record of its chara id (not a copy).
bool isChrSectionRecord(const CHR_PROGRESS_DATA* record);

// ---- Maintenance ----------------------------------------------------------------

// New game: every record reset, the party record reset, the records of the
// NPC parameter table initialised. Records naming a slot outside the section
// are skipped.
void resetChrProgressSection(CHR_SECTION* section);
// A record's reset values.
void resetChrProgressRecord(CHR_PROGRESS_DATA* record);
void resetChrPersonalRecord(CHR_PERSONAL_DATA* record);
void resetChrPersonalExRecord(CHR_PERSONAL_EX_DATA* record);
// The party record's reset values.
void resetChrPartyRecord(CHR_PARTY_DATA* party);
// Rebuilds a character's records from its parameter record.
void rebuildChrRecords(uint16_t charaId);
// After a load: records of characters added to the table since the save are
// built, records older than the table's revision rebuilt and re-equipped.
void upgradeChrRecordsAfterLoad();
// Whether a record from outside (a peer, the back end) holds impossible values.
bool isChrProgressDataInvalid(const CHR_PROGRESS_DATA* record);

// One record of "ADVENTURER.BIN".
struct CHR_GUEST_COMPANION_RECORD {
  uint8_t userId[8];
  uint8_t platformId[8];
  uint8_t platformKind; // 16
  uint8_t zero;         // 17
  uint16_t charaId;     // 18
};
static_assert(sizeof(CHR_GUEST_COMPANION_RECORD) == 20);
// Fills out (300 records, zeroed first) from the personal extra records of
// characters other than 0 and 1; the count written.
int32_t exportGuestCompanionRecords(CHR_GUEST_COMPANION_RECORD* out);

// ---- Field accessors (no record: nothing, or the "none" answer) --------------

bool getChrLevel(uint16_t charaId, int32_t* level, bool skipDummy = false);
void setChrLevel(uint16_t charaId, int32_t level);
void setChrTrackLevel(uint16_t charaId, int32_t track, int32_t level);
void addChrExperience(uint16_t charaId, int32_t gain, int32_t* levelsGained);
void addChrTrack2Experience(uint16_t charaId, int32_t gain, int32_t* levelsGained);
// Value n (0 for n of 32 or more) + delta, capped at 9999 for n 2-9 and
// 10000 otherwise; the new value (0 without a record).
int32_t addChrParamPoints(uint16_t charaId, int32_t n, int32_t delta);
void setChrCostumeSlot0(uint16_t charaId, int32_t number, int32_t variant);
void setChrCostumeSlot1(uint16_t charaId, int32_t number, int32_t variant);
int32_t getChrCostumeSlot0Number(uint16_t charaId);
int32_t getChrCostumeSlot1Number(uint16_t charaId);
int32_t getChrCostumeSlot0Variant(uint16_t charaId);
int32_t getChrCostumeSlot1Variant(uint16_t charaId);
// The appearance field at offset 224, 226, 228 or 230.
void setChrAppearanceValue(uint16_t charaId, int32_t offset, int32_t value);
void setChrProgressFlag10(uint16_t charaId, bool on);
// Held while the level-up points are read and stored.
std::mutex& chrProgressMutex();
int32_t getMainChrPoints();
void setMainChrPoints(int32_t value);
void addMainChrPoints(int32_t delta);
void setChrTimedEffect(uint16_t charaId, int32_t effectId, int32_t minutes);
void clearChrTimedEffect(uint16_t charaId);
// Counts seconds towards the timed effect; true when it ran out now.
bool tickChrTimedEffect(uint16_t charaId, float seconds);
// Counts seconds (up to 3600 kept) towards the record's timed effect, one
// minute off per 60; true when the remaining minutes changed.
bool advanceProgressTimer(CHR_PROGRESS_DATA* record, float seconds);
bool addChrProgressCounter246(uint16_t charaId, int32_t delta);
void addChrPersonalCounter(uint16_t charaId, int32_t n, int32_t delta);
void setChrPersonalExValue(uint16_t charaId, uint32_t value);
// The name to show: the own name, or for another player's character the
// main character's alternative name when online play is allowed, else its
// kept alternative name. Null without a personal record.
const char* getChrDisplayName(uint16_t charaId);
