// Skill records, buff holders and the revision calculation the battle rules
// read.
//
// SKILL_DATA is the 392-byte record of "skill_data.dat". The battle code reads
// single fields by offset (class, type, stage percents and thresholds, hit
// count, attribute, element, flags, ...), so the record is kept as bytes with
// named readers. The record's own id field is not one the battle code reads,
// so the registry maps ids to records: the skill tables install one registry
// (tests install their own through CSkillDataScope) and findSkillData answers
// from it. Reads take no lock: a registry is installed before the frames that
// read it and removed after them.
//
// calcParamRevision is the one revision sum of the battle rules: it takes the
// entries of a list of revision ids (from a revision set, or already picked as
// (id, entry) pairs on the stack) plus the character's buff entry, and answers
// the (value, percent) pair applied by the revision rule.
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/battle/util_handle.h"
#include <cstring>
#include <map>
#include <vector>

#include "game/battle/chr_buff.h"
#include "game/character/chr_param.h"

struct SKILL_DATA {
  static constexpr size_t kSize = 392;
  uint8_t bytes[kSize];

  uint8_t u8(size_t o) const { return o < kSize ? bytes[o] : 0; }
  int8_t s8(size_t o) const { return static_cast<int8_t>(u8(o)); }
  uint16_t u16(size_t o) const {
    uint16_t v = 0;
    if (o + 2 <= kSize)
      std::memcpy(&v, bytes + o, 2);
    return v;
  }
  int16_t s16(size_t o) const { return static_cast<int16_t>(u16(o)); }
  uint32_t u32(size_t o) const {
    uint32_t v = 0;
    if (o + 4 <= kSize)
      std::memcpy(&v, bytes + o, 4);
    return v;
  }

  // The record's own skill id.
  uint32_t id() const { return u32(0); }
  uint8_t skillClass() const { return u8(21); }
  // The use-counter class byte: 1, 2, 3, 5, 10 and 15 count uses.
  uint8_t useCounterClass() const { return u8(23); }
  // Interrupt priority of the skill and resistance of a running one; the
  // alternative priority that level-3 permission uses.
  uint8_t interruptPriority() const { return u8(52); }
  uint8_t interruptResistance() const { return u8(53); }
  uint8_t altInterruptPriority() const { return u8(366); }
  uint16_t category() const { return u16(276); }
  // The type (kind) byte: 8 gauge skills, 11 and 38-45 break skills.
  uint8_t type() const { return u8(22); }
  uint8_t hitCount() const { return u8(156); }
  uint8_t attribute() const { return u8(158); }
  uint8_t element() const { return u8(159); }
  uint32_t flags() const { return u32(272); }
  // The action kind byte (13: support skills that register a support link).
  uint8_t kind() const { return u8(45); }
  // The lock-on kind byte (3: the skill's last step ends a lock-on).
  uint8_t lockOnKind() const { return u8(46); }
  // Effect id i (0-3; 0 none) and linked skill id i (0-7; 0 none).
  uint16_t effectId(int32_t i) const { return i >= 0 && i < 4 ? u16(228 + 4 * static_cast<size_t>(i)) : 0; }
  // Effect entry i's chance byte and flag byte.
  uint8_t effectChance(int32_t i) const { return i >= 0 && i < 4 ? u8(230 + 4 * static_cast<size_t>(i)) : 0; }
  uint8_t effectFlags(int32_t i) const { return i >= 0 && i < 4 ? u8(231 + 4 * static_cast<size_t>(i)) : 0; }
  // The linked skill ids are the skill's upgrades too: bit i of a learned
  // level mask unlocks linked skill i.
  uint16_t linkedSkillId(int32_t i) const { return i >= 0 && i < 8 ? u16(168 + 2 * static_cast<size_t>(i)) : 0; }
  // Costs and grouping: gauge cost (pool A), point cost (pool B), charge
  // value, the buff the skill requires (0 none), skill group and tier, and
  // the base skill its variants share a cool-down with (0: itself).
  int16_t gaugeCost() const { return s16(184); }
  int16_t pointCost() const { return s16(186); }
  uint16_t chargeValue() const { return u16(188); }
  uint16_t requiredBuffId() const { return u16(190); }
  uint16_t groupId() const { return u16(192); }
  uint16_t tier() const { return u16(194); }
  uint16_t baseSkillId() const { return u16(196); }
  // The power its effects are given with.
  float effectPower() const {
    float v = 0.0f;
    std::memcpy(&v, bytes + 288, 4);
    return v;
  }
  bool isBreakType() const { return type() == 11 || (type() >= 38 && type() <= 45); }
  // The linked entries: a count byte and 16-byte entries with a skill id (the
  // count is capped by the room the record has for entries). Apart from the
  // eight linked skill ids above.
  int32_t linkedEntryCount() const;
  uint16_t linkedEntrySkillId(int32_t index) const;
};
static_assert(sizeof(SKILL_DATA) == 392);

// Offsets of the skill fields the battle rules read.
namespace SkillField {
constexpr size_t kClass = 21, kType = 22;
constexpr size_t kPart0 = 140, kPart1 = 141;
constexpr size_t kStagePercent = 142;  // 142..144 signed
constexpr size_t kStageUse = 145;      // 1 damage, 2 effect chance
constexpr size_t kStageT1 = 146, kStageT2 = 148, kStageT3 = 154;  // uint16
constexpr size_t kHitCount = 156, kHitCap = 157, kAttribute = 158, kElement = 159;
constexpr size_t kAttackAdd = 244, kAttackPct = 246;  // int16
constexpr size_t kStatRatio = 248;                    // 248..254
constexpr size_t kSumAdd = 256, kSumPct = 258, kLastAdd = 260, kLastPct = 262;  // int16
constexpr size_t kCriticalBonus = 264, kHitBonus = 265;
constexpr size_t kFlags = 272;        // uint32: bit 19 staged, bit 26 sure hit
constexpr size_t kFlagByte = 274;     // bit 0 sure hit
constexpr size_t kCategory = 276;     // u16 (read as int16 by the battle values)
constexpr size_t kReleaseLimit = 326; // uint16
constexpr size_t kKind = 45;
constexpr size_t kId = 0, kUseCounterClass = 23, kPriority = 52, kResistance = 53, kAltPriority = 366;
constexpr size_t kEffectPower = 288;  // float
// The skill-action play of a skill: its action id and play value (16-bit
// each), its cool-down length (frames), the three charge-level thresholds,
// the alternate skill id and the byte that announces progress bands.
constexpr size_t kPlayActionId = 282, kPlayValue = 284, kCooldownLength = 286;
constexpr size_t kChargeThresholds = 292;  // 3 x uint16
constexpr size_t kAlternateSkillId = 298;
constexpr size_t kAnnounceBands = 300;
// Flag bits of skill use: 0x100 logs the use, 0x400 gives the skill's effects
// to the user, bit 4 keeps the skill from interruption, bit 5 holds the play
// for a player (bit 16, kFlagReviseExempt, also forces a play's offered use).
constexpr uint32_t kFlagLogUse = 0x100u;
constexpr uint32_t kFlagSelfEffects = 0x400u;
constexpr uint32_t kFlagNoInterrupt = 1u << 4;
constexpr uint32_t kFlagHoldPlay = 1u << 5;
// A linked entry's byte that marks it for automatic use by a play.
constexpr size_t kLinkedAutoUse = 14;
// Flag bits the effect requests read: a flag-record skill, the spread to team members.
constexpr uint32_t kFlagFlagRecord = 0x2000u;
constexpr uint32_t kFlagSpread = 0x2000000u;
constexpr uint32_t kFlagStaged = 1u << 19;
constexpr uint32_t kFlagSureHit = 1u << 26;
// Flag bit 16: character revisions of skill use leave the skill's values alone.
constexpr uint32_t kFlagReviseExempt = 1u << 16;
// Flag bits 24 and 25: the skill takes the revision groups of its values.
constexpr uint32_t kFlagReviseGroupA = 1u << 24;
constexpr uint32_t kFlagReviseGroupB = 1u << 25;
// The linked skills: a count byte and 16-byte entries, the linked skill id
// (16-bit) at byte 12 of an entry.
constexpr size_t kLinkedCount = 328, kLinkedEntries = 332, kLinkedEntrySize = 16, kLinkedSkillId = 12;
constexpr int32_t kLinkedMax = 3;
// Costs and grouping (see the readers above).
constexpr size_t kGaugeCost = 184, kPointCost = 186, kChargeValue = 188, kRequiredBuff = 190;
constexpr size_t kGroupId = 192, kTier = 194, kBaseSkill = 196;
// Flag bit 1: the skill needs the stance part (byte 2 of part entry 0 is 45).
constexpr uint32_t kFlagStance = 1u << 1;
// Flag bit 12: always available, learned or not.
constexpr uint32_t kFlagAlwaysAvailable = 1u << 12;
} // namespace SkillField

// The skill records by id, and the per-record base byte that
// getSkillRevisedValue answers (kept beside the record: the record's own
// offset for it is not one the battle rules fix).
class CSkillDataRegistry {
public:
  // Adds or replaces a record; baseByte is what getSkillRevisedValue answers.
  void add(uint32_t id, const SKILL_DATA& record, uint8_t baseByte = 0);
  // Ids below kDirectIds read one slot of a table indexed by id; larger ids
  // search the ordered index.
  const SKILL_DATA* find(uint32_t id) const {
    if (id < m_direct.size())
      return m_direct[id];
    return id < kDirectIds ? nullptr : findOrdered(id);
  }
  // The same answer from the ordered index alone, for every id.
  const SKILL_DATA* findOrdered(uint32_t id) const;
  // 0 without a record.
  uint8_t baseByte(uint32_t id) const;
  void clear() {
    m_records.clear();
    m_index.clear();
    m_direct.clear();
  }

  // Skill numbers are 16-bit: every id a skill number can name has a slot.
  static constexpr uint32_t kDirectIds = 0x10000;

private:
  struct Entry {
    SKILL_DATA record;
    uint8_t baseByte;
  };
  // The records (their addresses stay put while others are added) and, for
  // the lookups every usability and cost check makes, their ids in order
  // with the record beside each, searched in one contiguous array.
  struct IndexEntry {
    uint32_t id;
    const SKILL_DATA* record;
  };
  std::map<uint32_t, Entry> m_records;
  std::vector<IndexEntry> m_index;
  // The record of each id below kDirectIds up to the largest added (null: none).
  std::vector<const SKILL_DATA*> m_direct;
};

// The installed registry (null: none, every lookup misses).
CSkillDataRegistry* installedSkillData();
void installSkillData(CSkillDataRegistry* registry);

// Installs a registry for a scope and puts the previous one back.
class CSkillDataScope {
public:
  explicit CSkillDataScope(CSkillDataRegistry* registry) : m_previous(installedSkillData()) {
    installSkillData(registry);
  }
  ~CSkillDataScope() { installSkillData(m_previous); }
  CSkillDataScope(const CSkillDataScope&) = delete;
  CSkillDataScope& operator=(const CSkillDataScope&) = delete;

private:
  CSkillDataRegistry* m_previous;
};

// The record of a skill id, or null (id 0, no registry, unknown id).
const SKILL_DATA* findSkillData(uint32_t skillId);
// The record's base byte; 0 without a record.
int32_t getSkillRevisedValue(uint32_t skillId);
// True for the group-A skill types 1, 2, 6, 7, 9, 10 and 17.
bool isSkillTypeGroupA(int32_t type);
// Class 1 with a group-A type; false for null.
bool isGroupASkill(const SKILL_DATA* record);

// Holy-skill records ("holy_skill.dat", 100 bytes each, sorted by their first
// byte, the element id; the second byte is its class). The table is bound by
// the skill tables; getElementClass searches it.
// The holy charge reads the same first byte as the charge level and the
// three 16-bit stage thresholds at bytes 8, 10 and 12.
struct HOLY_SKILL_DATA {
  uint8_t element;
  uint8_t classByte;
  uint8_t rest[98];
  // Stage threshold 0-2 (0 outside).
  uint16_t stageThreshold(int32_t i) const {
    if (i < 0 || i > 2)
      return 0;
    const uint8_t* b = rest + 6 + 2 * i;
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
  }
};
static_assert(sizeof(HOLY_SKILL_DATA) == 100);
// Binds a table (bytes, byte size); null or a size below one record unbinds,
// and lookups then read sys table 75 while the sys tables are ready.
void bindHolySkillTable(const uint8_t* data, int32_t size);
// Element class of an element id: class byte 1, 2, 3 -> 0, 1, 2; 3 for an
// element outside 1-8, no table, an unknown id or another class byte.
int32_t getElementClass(int32_t element);
// The record whose first byte is key (a halving search), or null without a
// table or such a record.
const HOLY_SKILL_DATA* findHolySkillRecord(int32_t key);
// The effective skill id of a skill record for a level slot (0 for a null
// record or a negative slot): the record's own id until skill levels cap it.
uint16_t checkSkillLevelCap(uint16_t* out, const SKILL_DATA* record, int32_t slot, bool capped);

// ---- The character skill lists ------------------------------------------------

// What the battle rules ask of the characters' skill lists and palettes. The
// skill code installs these; until then every answer is "none" (null, 0).
struct SkillLinks {
  // The character's 780-byte skill list of a type (its weapon style), or null.
  const uint8_t* (*findChrSkillList)(uint32_t charaId, uint32_t listType) = nullptr;
  // The 16-bit progress value of a skill in the character's skill list.
  int32_t (*getChrSkillProgressValue)(uint32_t charaId, uint32_t skillId, uint32_t flag) = nullptr;
  // The skill set in a palette slot for a weapon style, 0 when none.
  uint32_t (*getChrSlotSkill)(uint32_t charaId, int32_t slotCode, uint32_t style) = nullptr;
  // The 244-byte palette page of a chara and weapon style, or null.
  const uint8_t* (*findChrPalette)(uint32_t charaId, uint32_t style, int32_t page) = nullptr;
  // The 137-entry skill set of a chara and weapon style, or null.
  const uint8_t* (*findChrSkillSet)(uint32_t charaId, uint32_t style) = nullptr;
  // The chara's own weapon style (0 when unknown).
  uint32_t (*getChrWeaponStyle)(uint32_t charaId) = nullptr;
  // Adds a use of a skill to the character's progress (rate: its learn rate;
  // mayLevel: the use may raise the skill's level); the progress gained.
  int32_t (*addChrSkillProgress)(uint32_t charaId, uint32_t skillId, float rate, bool mayLevel) = nullptr;
  // The networked class's skill-set record of a chara: its two value words (false: none).
  bool (*findSkillSetOfChr)(uint32_t charaId, uint16_t* first, uint16_t* second) = nullptr;
  // Whether skills of a weapon-style byte are bound to that style.
  bool (*isStyleBoundSkill)(uint8_t style) = nullptr;
};
void setSkillLinks(const SkillLinks& links);
const SkillLinks& skillLinks();
const uint8_t* findChrSkillList(uint32_t charaId, uint32_t listType);
int32_t getChrSkillProgressValue(uint32_t charaId, uint32_t skillId, uint32_t flag);
uint32_t getChrSlotSkill(uint32_t charaId, int32_t slotCode, uint32_t style);
int32_t addChrSkillProgress(uint32_t charaId, uint32_t skillId, float rate, bool mayLevel);
bool findSkillSetOfChr(uint32_t charaId, uint16_t* first, uint16_t* second);

// ---- Buffs ----------------------------------------------------------------

// Buff records by buff id: the class (kind; 9 tells the controller, 10 marks
// support effects), the type its entries carry (the condition it sets, the
// special rules of types 137, 140, 228, 266, ...), the value and percent an
// entry takes, the list (0-2) and dirty category (0-9) it belongs to, its
// entry flags (CChrBuff::kFlag*) and its duration in seconds (negative:
// lasting). The buff table is bound by the skill tables, tests add records
// directly.
struct BUFF_DATA {
  uint32_t id = 0;
  uint8_t kind = 0;
  uint16_t type = 0;
  float value = 0.0f;
  float percent = 0.0f;
  uint8_t list = 0;
  uint8_t category = 0;
  uint32_t flags = 0;
  float duration = -1.0f;
};
void registerBuffData(uint32_t id, uint8_t kind);
void registerBuffRecord(const BUFF_DATA& record);
void clearBuffData();
// The buff record of an id, or null.
const BUFF_DATA* findBuffData(uint32_t id);

// ---- Condition-carried revisions --------------------------------------------

// The index (0-49) of a revision id among the 50 revision ids that conditions
// carry; -1 for any other id and for 312 and 313.
int32_t findConditionRevisionIndex(int32_t revisionId);
// The condition whose entries carry a revision index (0-49), or -1.
int32_t getConditionOfRevisionIndex(int32_t index);
// The revision entry the holder's active condition entries carry for a
// condition-carried revision id; the neutral entry otherwise.
CHR_PARAM_REVISE_ENTRY getConditionRevision(const CChrBuff& buff, int32_t revisionId);

// ---- The revision calculation -----------------------------------------------

// A revision id with its entry, picked by the caller.
struct CHR_REVISE_ID_ENTRY {
  int32_t id;
  CHR_PARAM_REVISE_ENTRY entry;
};

// The entries a conditional revision selects, on the stack: at most N ids
// (ids outside 0-311 are clamped). Like entries written into one revision
// set, adding an id that is already listed lists it again and the new entry
// stands for every listing of it. A full list ignores further ids.
template <int32_t N>
struct ReviseEntryList {
  CHR_REVISE_ID_ENTRY items[N];
  int32_t count = 0;
  void add(int32_t id, const CHR_PARAM_REVISE_ENTRY& entry) {
    const int32_t index = clampRevisionId(id);
    for (int32_t i = 0; i < count; ++i)
      if (items[i].id == index)
        items[i].entry = entry;
    if (count < N)
      items[count++] = CHR_REVISE_ID_ENTRY{index, entry};
  }
};

// The (value, percent) pair of the listed entries plus the buff entries of
// their ids. Each entry counts its two pairs; values are clamped to +-99999,
// percents to at most 2000. A sum below -100 is answered as it is (it means
// the revised value is 0); sums from -100 up are kept within [-100, 2000].
// Ids outside 0-311 are reported and clamped. No allocation.
RevisionPair calcParamRevision(const CHR_REVISE_ID_ENTRY* list, int32_t count, const CChrBuffEntry* buff);
// The same over a revision set: the ids' raw sums over its 11 layers.
RevisionPair calcParamRevision(const CChrParamReviseSet& set, const int32_t* ids, int32_t count,
                               const CChrBuffEntry* buff);
// The revision rule, in double precision and back to float: 0 when pct <
// -100; else w = x + add, d = w * pct * 0.01, and w + d for a positive w,
// w - d otherwise.
inline float applyRevision(float x, const RevisionPair& pair) {
  if (pair.percent < -100.0f)
    return 0.0f;
  const double w = static_cast<double>(pair.value) + static_cast<double>(x);
  const double d = w * static_cast<double>(pair.percent) * 0.01;
  return static_cast<float>(w > 0.0 ? w + d : w - d);
}
