#include "game/character/chr_records.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/character/chr_bonds.h"
#include "game/character/chr_data_set.h"
#include "game/character/chr_equip_rules.h"
#include "game/character/chr_growth.h"
#include "game/character/chr_party.h"
#include "game/data/limited_value.h"
#include "game/data/message_table.h"
#include "game/data/owned_items.h"
#include "game/data/sys_tables.h"
#include "game/online/coop_host_copy.h"
#include "system/math/math_helpers.h"
#include "system/text/utf_text.h"

namespace {

enum : int32_t { kTableExpParam = 46 };

CHR_PERSONAL_EX_DATA* g_archived = nullptr;
ChrRecordHooks g_hooks;

// Stores value, or the bound it crossed, with the range report.
template <class Field>
Field* storeClamped(Field* field, int64_t value, int64_t minimum, int64_t maximum) {
  return LimitDetail::apply<Field>(field, value, value < minimum, value > maximum, static_cast<Field>(minimum),
                                   static_cast<Field>(maximum), LimitReportKind::S32, minimum, maximum);
}

// Level setter 1-32767.
void storeLevel(int16_t* field, int64_t value) { storeClamped<int16_t>(field, value, 1, 32767); }

CHR_PROGRESS_DATA* sectionRecord(uint16_t charaId) { return getChrProgressData(charaId, true); }

// The limit of experience at level L of a track ("exp_param.dat" u32 at
// base + 4L, L within 1-255); 1 when the table is absent or too short.
uint32_t expLimit(int32_t base, int32_t level) {
  const int32_t l = std::clamp(level, 1, 255);
  const int64_t offset = base + 4 * static_cast<int64_t>(l);
  const uint8_t* table = getSysTable(kTableExpParam);
  if (table == nullptr || offset + 4 > sysTableSize[kTableExpParam])
    return 1;
  uint32_t v;
  std::memcpy(&v, table + offset, 4);
  return v;
}
constexpr int32_t kExpBaseTrack0 = 384;
constexpr int32_t kExpBaseTrack2 = 1404;

void defaultExperienceRule(int32_t base, int32_t gain, int32_t* experience, int32_t* level) {
  const int64_t sum = static_cast<int64_t>(*experience) + gain;
  *experience = static_cast<int32_t>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
  while (*level < getLevelCap() && *experience >= 0 &&
         static_cast<uint32_t>(*experience) >= expLimit(base, *level) && expLimit(base, *level) > 1)
    ++*level;
}
void defaultRule0(int32_t gain, int32_t* experience, int32_t* level) {
  defaultExperienceRule(kExpBaseTrack0, gain, experience, level);
}
void defaultRule2(int32_t gain, int32_t* experience, int32_t* level) {
  defaultExperienceRule(kExpBaseTrack2, gain, experience, level);
}

void addTrackExperience(uint16_t charaId, int32_t track, int32_t gain, int32_t* levelsGained) {
  CHR_PROGRESS_DATA* r = getChrProgressData(charaId);
  if (r == nullptr)
    return;
  CHR_PROGRESS_LEVEL_TRACK& t = r->tracks[track];
  const int32_t oldLevel = t.level;
  int32_t experience = t.experience;
  int32_t level = t.level;
  applyChrExperienceRule(track, gain, &experience, &level);
  level = std::min(level, getLevelCap());
  storeLevel(&t.level, level);
  storeClamped<int32_t>(&t.experience, experience, 0, INT32_MAX);
  if (levelsGained != nullptr)
    *levelsGained = t.level - oldLevel;
}

} // namespace

void applyChrExperienceRule(int32_t track, int32_t gain, int32_t* experience, int32_t* level) {
  auto rule = track == 0 ? (g_hooks.experienceRule0 != nullptr ? g_hooks.experienceRule0 : defaultRule0)
                         : (g_hooks.experienceRule2 != nullptr ? g_hooks.experienceRule2 : defaultRule2);
  rule(gain, experience, level);
}

namespace {

// Learns the rebuilt character's initial skills: of each group and grade
// the skill that is always learned or that the main character knows, then
// the same test over its weapon style's list.
void learnRebuiltSkills(uint16_t charaId) {
  if (g_hooks.learnChrSkill == nullptr)
    return;
  auto wanted = [](int32_t skill) {
    return (g_hooks.isSkillAlwaysLearned != nullptr && g_hooks.isSkillAlwaysLearned(skill)) ||
           (g_hooks.isMainChrSkillLearned != nullptr && g_hooks.isMainChrSkillLearned(skill));
  };
  if (g_hooks.findChrListSkillOfType != nullptr) {
    for (int32_t group = 1; group <= 8; ++group)
      for (int32_t grade = 1; grade <= 3; ++grade) {
        const int32_t skill = g_hooks.findChrListSkillOfType(charaId, group, grade);
        if (skill >= 0 && wanted(skill))
          g_hooks.learnChrSkill(charaId, skill);
      }
  }
  if (g_hooks.listChrStyleSkills != nullptr) {
    int32_t skills[48];
    const int32_t n = std::clamp(g_hooks.listChrStyleSkills(charaId, skills, 48), 0, 48);
    for (int32_t i = 0; i < n; ++i)
      if (skills[i] >= 0 && wanted(skills[i]))
        g_hooks.learnChrSkill(charaId, skills[i]);
  }
}

void equipInitialItems(uint16_t charaId) {
  if (g_hooks.equipChrInitialItems != nullptr)
    g_hooks.equipChrInitialItems(charaId);
  else
    equipChrInitialItems(getChrProgressData(charaId));
}

// Binds section for the duration of a reset that was handed one.
class SectionScope {
public:
  explicit SectionScope(CHR_SECTION* section) : m_previous(ChrRecordDetail::section) {
    ChrRecordDetail::section = section;
  }
  ~SectionScope() { ChrRecordDetail::section = m_previous; }
  SectionScope(const SectionScope&) = delete;
  SectionScope& operator=(const SectionScope&) = delete;

private:
  CHR_SECTION* m_previous;
};

} // namespace

CHR_SECTION* ChrRecordDetail::section = nullptr;
void bindChrSection(CHR_SECTION* section) { ChrRecordDetail::section = section; }
void bindChrArchivedPersonalEx(CHR_PERSONAL_EX_DATA* records) { g_archived = records; }
void setChrRecordHooks(const ChrRecordHooks& hooks) { g_hooks = hooks; }
const ChrRecordHooks& chrRecordHooks() { return g_hooks; }

const ChrRecordDetail::DummyRecords* ChrRecordDetail::dummy = nullptr;

// ---- Lookup -------------------------------------------------------------------

CHR_PROGRESS_DATA* getChrProgressDataById(int32_t charaId) {
  return charaId >= 0 && charaId <= 0xFFFF ? getChrProgressData(static_cast<uint16_t>(charaId)) : nullptr;
}

CHR_PERSONAL_DATA* getChrPersonalData(uint16_t charaId, bool skipDummy) {
  const uint16_t slot = getChrPersonalSlot(charaId);
  if (ChrRecordDetail::section == nullptr || slot >= CHR_SECTION::kPersonalCount)
    return nullptr;
  if (!skipDummy && isChrSaveDummyActive(charaId))
    return &ChrRecordDetail::dummy->personal[slot];
  return &ChrRecordDetail::section->personal[slot];
}

CHR_PERSONAL_EX_DATA* getChrPersonalExDataEx(uint16_t charaId, bool skipDummy) {
  const uint16_t slot = getChrPersonalSlot(charaId);
  if (ChrRecordDetail::section == nullptr || slot >= CHR_SECTION::kPersonalCount)
    return nullptr;
  if (!skipDummy && isChrSaveDummyActive(charaId))
    return &ChrRecordDetail::dummy->personalEx[slot];
  return &ChrRecordDetail::section->personalEx[slot];
}

CHR_PERSONAL_EX_DATA* getChrPersonalExData(uint16_t charaId, bool skipDummy) {
  return charaId == 1 ? nullptr : getChrPersonalExDataEx(charaId, skipDummy);
}

CHR_PERSONAL_EX_DATA* getChrPersonalExDataBySlot(int32_t slot) {
  if (ChrRecordDetail::section == nullptr || slot < 0 || slot >= CHR_SECTION::kPersonalCount)
    return nullptr;
  return &ChrRecordDetail::section->personalEx[slot];
}

CHR_PERSONAL_EX_DATA* getChrArchivedPersonalEx(uint16_t charaId) {
  const uint16_t slot = getChrPersonalSlot(charaId);
  if (g_archived == nullptr || slot >= CHR_SECTION::kPersonalCount)
    return nullptr;
  return &g_archived[slot];
}

bool isChrSectionRecord(const CHR_PROGRESS_DATA* record) {
  return record != nullptr && ChrRecordDetail::section != nullptr && sectionRecord(record->charaId) == record;
}

// ---- Reset values ---------------------------------------------------------------

void resetChrProgressRecord(CHR_PROGRESS_DATA* r) {
  std::memset(static_cast<void*>(r), 0, sizeof *r);
  for (CHR_PROGRESS_LEVEL_TRACK& t : r->tracks)
    t.level = 1;
  r->mainPoints = 10;
  r->costumeSlotA = 0xFFFF;
  r->costumeSlotB = 0xFFFF;
  r->appearanceA = r->appearanceB = r->costumeKind0 = r->appearanceC = r->costumeKind4 = r->value234 = -1;
  r->side = 1;
  r->byte242 = -1;
  r->bondCategoryA = 255;
  r->bondCategoryB = 255;
}

void resetChrPersonalRecord(CHR_PERSONAL_DATA* r) {
  std::memset(static_cast<void*>(r), 0, sizeof *r);
  std::memset(r->appearance, 0xFF, 8); // u16 at 8 and 10, bytes 12-15
  std::memset(r->counters, 0xFF, sizeof r->counters);
}

void resetChrPersonalExRecord(CHR_PERSONAL_EX_DATA* r) {
  std::memset(static_cast<void*>(r), 0, sizeof *r);
  r->value32 = 0xFFFFFFFu;
  for (uint32_t& d : r->dates)
    d = 0xFFFFFFFu;
  for (int32_t& v : r->values)
    v = -1;
}

void resetChrPartyRecord(CHR_PARTY_DATA* party) {
  std::memset(static_cast<void*>(party), 0, sizeof *party);
  party->mainId = 1;
  party->side = 1;
  party->mainSlot = -1;
  party->operatedSlot = 0;
}

// ---- Initialisation ---------------------------------------------------------------

void CHR_PROGRESS_DATA::initFromParam(const CHR_PARAM_SETTING* param, bool setSideThroughParty) {
  if (param == nullptr)
    return;
  storeClamped<uint16_t>(&charaId, param->charaId(), 0, 59999);
  storeLevel(&tracks[0].level, param->initialLevel());
  storeLevel(&tracks[2].level, param->initialTrack2Level());
  const uint8_t rank = param->initialFriendRank();
  storeClamped<int16_t>(&friendPoints, rank == 0 ? 0 : static_cast<int64_t>(getFriendRankThreshold(rank)), 0, 9999);
  if (ChrRecordDetail::section != nullptr && ChrRecordDetail::section->party.mainId == charaId)
    flags |= kChrFlagPartyMain;
  if (charaId == 1) {
    const int32_t count = getFriendRankCount();
    storeClamped<int16_t>(&friendPoints, count < 2 ? 0 : static_cast<int64_t>(getFriendRankThreshold(count - 1)), 0,
                          9999);
  }
  if (setSideThroughParty)
    setChrSide(charaId, param->initialSide());
  else
    side = std::min<uint8_t>(param->initialSide(), 110);
  revision = param->revision();
  storeClamped<int8_t>(&byte242, param->initialByte242(), -1, 100);
  applyChrGrowthAppearance(charaId, true);
  storeClamped<int16_t>(&counter246, param->initialCounter246(), 0, 9999);
  setChrBondCategoryA(this, param->bondCategoryA(), nullptr);
  setChrBondCategoryB(this, param->bondCategoryB(), nullptr);
  byte262 = param->initialByte262();
  if (param->setsFlag10())
    flags |= kChrFlagMarked10;
  if (const CHR_GROWTH_DATA* entry = findChrGrowthEntry(charaId, 0, tracks[0].level, 0, false, isChrSectionRecord(this)))
    raiseLevel(entry->level, true);
}

void CHR_PROGRESS_DATA::raiseLevel(int32_t level, bool force) {
  if (level == 0) {
    const CHR_PARAM_SETTING* param = findChrParamSetting(charaId);
    level = param != nullptr ? param->initialLevel() : 1;
  }
  if (tracks[0].level >= level && !force)
    return;
  storeLevel(&tracks[0].level, level);
  tracks[0].experience = 0;
}

void CHR_PERSONAL_DATA::initFromParam(const CHR_PARAM_SETTING* param) {
  if (param == nullptr)
    return;
  storeClamped<uint16_t>(&charaId, param->charaId(), 0, 59999);
  storeClamped<uint16_t>(&charaId2, param->charaId(), 0, 59999);
  byte4 = 4;
  if (g_hooks.initAppearance != nullptr)
    g_hooks.initAppearance(appearance, charaId);
  const int32_t keys = g_hooks.skillCountKeyCount != nullptr ? g_hooks.skillCountKeyCount() : 0;
  for (int32_t i = 0; i < std::clamp(keys, 0, kCounterCount); ++i)
    counters[i] = 0;
  std::memset(altName, 0, sizeof altName);
  std::memset(name, 0, sizeof name);
  const CChrDataSet* set = worldChrDataSet();
  const CHR_PROFILE_SETTING* profile = set != nullptr ? set->findProfileSetting(param->charaId()) : nullptr;
  if (profile != nullptr) {
    utf8CopyTrim(altName, getMessageText(profile->altNameMessageId()), kNameBytes);
    utf8CopyTrim(name, getMessageText(profile->nameMessageId()), kNameBytes);
  }
}

void CHR_PERSONAL_EX_DATA::initFromParam(const CHR_PARAM_SETTING* param) {
  if (param == nullptr)
    return;
  storeClamped<uint16_t>(&charaId, param->charaId(), 0, 59999);
  storeClamped<uint32_t>(&value32, param->initialExValue(), 0, 0xFFFFFFF);
  // The world's record book does not exist yet: dates and values keep theirs.
}

void resetChrProgressSection(CHR_SECTION* section) {
  if (section == nullptr)
    return;
  SectionScope scope(section);
  for (CHR_PROGRESS_DATA& r : section->progress)
    resetChrProgressRecord(&r);
  for (CHR_PERSONAL_DATA& r : section->personal)
    resetChrPersonalRecord(&r);
  for (CHR_PERSONAL_EX_DATA& r : section->personalEx)
    resetChrPersonalExRecord(&r);
  resetChrPartyRecord(&section->party);
  chrBondCompletionMasks() = ChrBondCompletionMasks{};

  const CChrDataSet* set = worldChrDataSet();
  const CChrParamData* table = set != nullptr ? &set->paramData(0) : nullptr;
  const uint32_t count = table != nullptr ? table->count() : 0;
  // A record naming a slot outside the section would land on another
  // character's record: it has no records and is skipped.
  for (uint32_t i = 0; i < count; ++i) {
    const CHR_PARAM_SETTING& param = table->records()[i];
    if (param.progressSlot() < CHR_SECTION::kProgressCount)
      section->progress[param.progressSlot()].initFromParam(&param, true);
  }
  for (uint32_t i = 0; i < count; ++i) {
    const CHR_PARAM_SETTING& param = table->records()[i];
    if (param.personalSlot() < CHR_SECTION::kPersonalCount) {
      section->personal[param.personalSlot()].initFromParam(&param);
      section->personalEx[param.personalSlot()].initFromParam(&param);
    }
  }
  if (g_hooks.postReset != nullptr)
    g_hooks.postReset(section);
}

void rebuildChrRecords(uint16_t charaId) {
  const CHR_PARAM_SETTING* param = findChrParamSetting(charaId);
  if (param == nullptr)
    return;
  if (CHR_PROGRESS_DATA* r = getChrProgressData(charaId, true)) {
    resetChrProgressRecord(r);
    r->initFromParam(param, true);
  }
  if (CHR_PERSONAL_DATA* p = getChrPersonalData(charaId, true)) {
    p->charaId = 0;
    std::memset(p->appearance, 0xFF, 7); // u32 at 8, u16 at 12, byte at 14
    std::memset(reinterpret_cast<uint8_t*>(p) + 16, 0, 19);
    p->initFromParam(param);
  }
  if (CHR_PERSONAL_EX_DATA* x = getChrPersonalExDataEx(charaId))
    x->initFromParam(param);
}

void upgradeChrRecordsAfterLoad() {
  const CChrDataSet* set = worldChrDataSet();
  if (set == nullptr || ChrRecordDetail::section == nullptr)
    return;
  const CChrParamData& table = set->paramData(0);
  // Characters added to the table after the save was made.
  for (uint32_t i = 0; i < table.count(); ++i) {
    const uint16_t id = table.records()[i].charaId();
    const CHR_PROGRESS_DATA* r = getChrProgressData(id, true);
    if (r == nullptr || r->charaId != 0)
      continue;
    rebuildChrRecords(id);
    equipInitialItems(id);
    learnRebuiltSkills(id);
  }
  // Records older than their table entry.
  for (CHR_PROGRESS_DATA& r : ChrRecordDetail::section->progress) {
    if (r.charaId == 0)
      continue;
    const CHR_PARAM_SETTING* param = table.lookup(r.charaId);
    if (param == nullptr || param->revision() <= r.revision)
      continue;
    const uint16_t id = r.charaId;
    for (uint32_t uid : r.equipment)
      if (uid != 0)
        removeOwnedItemByUid(uid, 1);
    rebuildChrRecords(id);
    equipInitialItems(id);
    r.revision = param->revision();
    learnRebuiltSkills(id);
  }
}

bool isChrProgressDataInvalid(const CHR_PROGRESS_DATA* r) {
  if (r == nullptr || r->charaId == 0 || r->charaId > 9999)
    return true;
  for (uint32_t uid : r->equipment)
    if (uid > 0xFFFFFFu)
      return true;
  const CHR_PROGRESS_LEVEL_TRACK& t0 = r->tracks[0];
  const CHR_PROGRESS_LEVEL_TRACK& t2 = r->tracks[2];
  if (t0.level > 110 || static_cast<uint32_t>(t0.experience) > expLimit(kExpBaseTrack0, t0.level))
    return true;
  if (t2.level > 110 || static_cast<uint32_t>(t2.experience) > expLimit(kExpBaseTrack2, t2.level))
    return true;
  return r->byte242 >= 4 || static_cast<int8_t>(r->side) >= 3 || r->conditionState >= 15 || r->byte256 >= 9 ||
         r->bytes257[1] >= 100 || r->bytes257[2] >= 100 || r->byte262 >= 100 || r->value244 >= 10000;
}

int32_t exportGuestCompanionRecords(CHR_GUEST_COMPANION_RECORD* out) {
  if (out == nullptr)
    return 0;
  std::memset(static_cast<void*>(out), 0, sizeof(CHR_GUEST_COMPANION_RECORD) * 300);
  if (ChrRecordDetail::section == nullptr)
    return 0;
  int32_t n = 0;
  for (const CHR_PERSONAL_EX_DATA& x : ChrRecordDetail::section->personalEx) {
    if (n >= 300)
      break;
    if (x.charaId == 0 || x.charaId == 1)
      continue;
    CHR_GUEST_COMPANION_RECORD& o = out[n++];
    std::memcpy(o.userId, x.userIdBytes, 8);
    std::memcpy(o.platformId, x.platformIdBytes, 8);
    o.platformKind = x.platformKind;
    o.zero = 0;
    o.charaId = x.charaId;
  }
  return n;
}

// ---- Field accessors -----------------------------------------------------------

bool getChrLevel(uint16_t charaId, int32_t* level, bool skipDummy) {
  const CHR_PROGRESS_DATA* r = getChrProgressData(charaId, skipDummy);
  if (r == nullptr)
    return false;
  if (level != nullptr)
    *level = r->tracks[0].level;
  return true;
}

void setChrLevel(uint16_t charaId, int32_t level) { setChrTrackLevel(charaId, 0, level); }

void setChrTrackLevel(uint16_t charaId, int32_t track, int32_t level) {
  CHR_PROGRESS_DATA* r = getChrProgressData(charaId);
  if (r == nullptr)
    return;
  CHR_PROGRESS_LEVEL_TRACK& t = r->tracks[track >= 0 && track < CHR_PROGRESS_DATA::kTrackCount ? track : 0];
  storeLevel(&t.level, level);
  t.experience = 0;
}

void addChrExperience(uint16_t charaId, int32_t gain, int32_t* levelsGained) {
  addTrackExperience(charaId, 0, gain, levelsGained);
}
void addChrTrack2Experience(uint16_t charaId, int32_t gain, int32_t* levelsGained) {
  addTrackExperience(charaId, 2, gain, levelsGained);
}

int32_t addChrParamPoints(uint16_t charaId, int32_t n, int32_t delta) {
  CHR_PROGRESS_DATA* r = getChrProgressData(charaId);
  if (r == nullptr)
    return 0;
  const int32_t index = n >= 0 && n < 32 ? n : 0;
  const int64_t cap = index >= 2 && index <= 9 ? 9999 : 10000;
  const int64_t value = std::min<int64_t>(static_cast<int64_t>(r->params[index]) + delta, cap);
  return *storeClamped<int16_t>(&r->params[index], value, 0, 10000);
}

namespace {
void setCostumeSlot(uint16_t* slot, int32_t number, int32_t variant) {
  const uint32_t v = variant < 0 ? 63u : static_cast<uint32_t>(variant);
  *slot = static_cast<uint16_t>((static_cast<uint32_t>(number) & 0x3FFu) | (v << 10));
}
int32_t costumeNumber(const CHR_PROGRESS_DATA* r, bool b) {
  if (r == nullptr)
    return -1;
  const uint32_t bits = (b ? r->costumeSlotB : r->costumeSlotA) & 0x3FFu;
  return bits == 0x3FFu ? -1 : static_cast<int32_t>(bits);
}
int32_t costumeVariant(const CHR_PROGRESS_DATA* r, bool b) {
  if (r == nullptr)
    return -1;
  const uint16_t slot = b ? r->costumeSlotB : r->costumeSlotA;
  return slot < 0xFC00 ? slot >> 10 : -1;
}
} // namespace

void setChrCostumeSlot0(uint16_t charaId, int32_t number, int32_t variant) {
  if (CHR_PROGRESS_DATA* r = getChrProgressData(charaId))
    setCostumeSlot(&r->costumeSlotA, number, variant);
}
void setChrCostumeSlot1(uint16_t charaId, int32_t number, int32_t variant) {
  if (CHR_PROGRESS_DATA* r = getChrProgressData(charaId))
    setCostumeSlot(&r->costumeSlotB, number, variant);
}
int32_t getChrCostumeSlot0Number(uint16_t charaId) { return costumeNumber(getChrProgressData(charaId), false); }
int32_t getChrCostumeSlot1Number(uint16_t charaId) { return costumeNumber(getChrProgressData(charaId), true); }
int32_t getChrCostumeSlot0Variant(uint16_t charaId) { return costumeVariant(getChrProgressData(charaId), false); }
int32_t getChrCostumeSlot1Variant(uint16_t charaId) { return costumeVariant(getChrProgressData(charaId), true); }

void setChrAppearanceValue(uint16_t charaId, int32_t offset, int32_t value) {
  CHR_PROGRESS_DATA* r = getChrProgressData(charaId);
  if (r == nullptr)
    return;
  switch (offset) {
  case 224: storeClamped<int16_t>(&r->appearanceA, value, -3, 9999); break;
  case 226: storeClamped<int16_t>(&r->appearanceB, value, -3, 9999); break;
  case 228: storeClamped<int16_t>(&r->costumeKind0, value, -1, 9999); break;
  case 230: storeClamped<int16_t>(&r->appearanceC, value, -1, 9999); break;
  default: break;
  }
}

void setChrProgressFlag10(uint16_t charaId, bool on) {
  if (CHR_PROGRESS_DATA* r = getChrProgressData(charaId))
    r->flags = static_cast<uint16_t>(on ? r->flags | kChrFlagMarked10 : r->flags & ~kChrFlagMarked10);
}

namespace {
CHR_PROGRESS_DATA* mainChrRecord() {
  const CHR_PARTY_DATA* party = getReadPartyData();
  return party != nullptr ? getChrProgressData(party->mainId) : nullptr;
}
} // namespace

int32_t getMainChrPoints() {
  const CHR_PROGRESS_DATA* r = mainChrRecord();
  return r != nullptr ? r->mainPoints : 0;
}
void setMainChrPoints(int32_t value) {
  if (CHR_PROGRESS_DATA* r = mainChrRecord())
    storeClamped<int16_t>(&r->mainPoints, value, 0, 1000);
}
void addMainChrPoints(int32_t delta) {
  if (CHR_PROGRESS_DATA* r = mainChrRecord())
    storeClamped<int16_t>(&r->mainPoints, static_cast<int64_t>(r->mainPoints) + delta, 0, 1000);
}

void setChrTimedEffect(uint16_t charaId, int32_t effectId, int32_t minutes) {
  CHR_PROGRESS_DATA* r = getChrProgressData(charaId);
  if (r == nullptr)
    return;
  storeClamped<uint16_t>(&r->timedEffectId, effectId, 0, 40000);
  storeClamped<int32_t>(&r->timedMinutes, minutes, 0, 172800);
}

void clearChrTimedEffect(uint16_t charaId) {
  if (CHR_PROGRESS_DATA* r = getChrProgressData(charaId)) {
    r->timedMinutes = 0;
    r->timedEffectId = 0;
  }
}

namespace {
// The timed-effect step: true in *ranOut when the effect ended now; answers
// whether the minutes changed.
bool stepTimedEffect(CHR_PROGRESS_DATA* r, float seconds, bool* ranOut) {
  *ranOut = false;
  if (r == nullptr || r->timedMinutes <= 0)
    return false;
  const int32_t before = r->timedMinutes;
  const float add = std::isnan(seconds) ? 0.0f : seconds;
  float accumulated = std::isnan(r->timedSeconds) ? 0.0f : r->timedSeconds;
  accumulated = std::clamp(accumulated + add, 0.0f, 3600.0f);
  while (accumulated >= 60.0f) {
    accumulated -= 60.0f;
    --r->timedMinutes;
    if (r->timedMinutes < 1) {
      r->timedMinutes = 0;
      r->timedSeconds = 0.0f;
      r->timedEffectId = 0;
      *ranOut = true;
      return true;
    }
  }
  r->timedSeconds = accumulated;
  return r->timedMinutes != before;
}
} // namespace

bool tickChrTimedEffect(uint16_t charaId, float seconds) {
  bool ranOut = false;
  stepTimedEffect(getChrProgressData(charaId), seconds, &ranOut);
  return ranOut;
}

bool advanceProgressTimer(CHR_PROGRESS_DATA* record, float seconds) {
  bool ranOut = false;
  return stepTimedEffect(record, seconds, &ranOut);
}

std::mutex& chrProgressMutex() {
  static std::mutex mutex;
  return mutex;
}

bool addChrProgressCounter246(uint16_t charaId, int32_t delta) {
  CHR_PROGRESS_DATA* r = getChrProgressData(charaId);
  if (r == nullptr)
    return false;
  const int64_t value = static_cast<int64_t>(r->counter246) + delta;
  if (value < 0)
    return false;
  storeClamped<int16_t>(&r->counter246, std::min<int64_t>(value, 9999), 0, 9999);
  return true;
}

void addChrPersonalCounter(uint16_t charaId, int32_t n, int32_t delta) {
  CHR_PERSONAL_DATA* p = getChrPersonalData(charaId);
  if (p == nullptr || n < 0 || n >= CHR_PERSONAL_DATA::kCounterCount || p->counters[n] < 0)
    return;
  storeClamped<int8_t>(&p->counters[n], static_cast<int64_t>(p->counters[n]) + delta, -1, 127);
}

void setChrPersonalExValue(uint16_t charaId, uint32_t value) {
  if (CHR_PERSONAL_EX_DATA* x = getChrPersonalExDataEx(charaId))
    LimitDetail::apply<uint32_t>(&x->value32, value, false, value > 0xFFFFFFFu, 0, 0xFFFFFFFu, LimitReportKind::U32,
                                 0, 0xFFFFFFF);
}

const char* getChrDisplayName(uint16_t charaId) {
  const CHR_PERSONAL_DATA* p = getChrPersonalData(charaId);
  if (p == nullptr)
    return nullptr;
  const CHR_PERSONAL_EX_DATA* x = getChrPersonalExDataEx(charaId);
  if (x == nullptr || x->userId() == 0)
    return p->name;
  if (NetMatching::isOnlineAllowed()) {
    const CChrDataSet* set = worldChrDataSet();
    const CHR_PROFILE_SETTING* main = set != nullptr ? set->findProfileSetting(1) : nullptr;
    return getMessageText(main != nullptr ? main->altNameMessageId() : -1);
  }
  return p->altName;
}
