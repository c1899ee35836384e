#include "game/battle/skill_lists.h"

#include "game/data/info_message.h"
#include "game/data/item_create.h"
#include "game/data/item_data.h"
#include "game/data/item_links.h"
#include "game/data/owned_items.h"
#include "system/time/sys_rand.h"

namespace {

constexpr int32_t kRefusalSe = -4;

const CHR_SKILL_LIST* skillList(uint32_t charaId, uint32_t style) {
  return reinterpret_cast<const CHR_SKILL_LIST*>(findChrSkillList(charaId, style));
}

void defaultPost(int32_t infoId, const InfoMsgValues& values, const CChrBase* chr) {
  postInfoMessageRecord(nullptr, infoId, &values, chr, -1, -1);
}

void defaultPlaySe(int32_t id, float volume) { itemLinks().playSe(id, volume, 0, 0); }

SkillRefusalLinks& refusalLinks() {
  static SkillRefusalLinks links{defaultPost, defaultPlaySe};
  return links;
}

} // namespace

int32_t paletteSlotIndex(int32_t code) {
  for (int32_t i = 0; i < static_cast<int32_t>(sizeof kPaletteSlotCodes); ++i)
    if (kPaletteSlotCodes[i] == code)
      return i;
  return -1;
}

bool buildPaletteGearItem(ITEM_DATA* out, uint32_t cell, bool /*noPersonalData*/) {
  if (out == nullptr || cell == 0)
    return false;
  if ((cell & CHR_PALETTE_DATA::kGearCellOwned) != 0) {
    const ITEM_DATA* owned = findOwnedItem(cell & 0xFFFFFFu, kFindEquipment, false);
    if (owned == nullptr)
      return false;
    *out = *owned;
    return true;
  }
  const int32_t number = static_cast<int32_t>(cell & 0xFFFFu);
  const int32_t category = static_cast<int32_t>((cell >> 16) & 0xFFu);
  ITEM_DATA made;
  initItemRecord(&made);
  if (!createItemDataFromFix(&made, CRandRef{}, category, number, 3, 0, 0, nullptr, 1, nullptr))
    return false;
  *out = made;
  return true;
}

const CHR_PALETTE_DATA* findChrPalette(uint32_t charaId, uint32_t style, int32_t page) {
  const SkillLinks& l = skillLinks();
  return l.findChrPalette != nullptr ? reinterpret_cast<const CHR_PALETTE_DATA*>(l.findChrPalette(charaId, style, page))
                                     : nullptr;
}

const SKILL_SET_DATA* findChrSkillSet(uint32_t charaId, uint32_t style) {
  const SkillLinks& l = skillLinks();
  if (l.findChrSkillSet == nullptr)
    return nullptr;
  return reinterpret_cast<const SKILL_SET_DATA*>(l.findChrSkillSet(charaId, style != 0 ? style : getChrWeaponStyle(charaId)));
}

const CHR_SKILL_LIST* lowerBoundChrSkillList(uint32_t category, uint32_t style) { return skillList(category, style); }

bool isStyleBoundSkill(uint8_t style) {
  const SkillLinks& l = skillLinks();
  return l.isStyleBoundSkill != nullptr && l.isStyleBoundSkill(style);
}

uint32_t getChrWeaponStyle(uint32_t charaId) {
  const SkillLinks& l = skillLinks();
  return l.getChrWeaponStyle != nullptr ? l.getChrWeaponStyle(charaId) : 0;
}

const LEARNED_SKILL_ENTRY* findLearnedSkillEntry(uint32_t charaId, const SKILL_DATA* record, uint32_t style) {
  if (record == nullptr)
    return nullptr;
  const CHR_SKILL_LIST* list = skillList(charaId, style != 0 ? style : getChrWeaponStyle(charaId));
  if (list == nullptr)
    return nullptr;
  const uint16_t id = static_cast<uint16_t>(record->id());
  for (const LEARNED_SKILL_ENTRY& e : list->entries)
    if (e.skillId == id && id != 0)
      return &e;
  return nullptr;
}

int32_t getLearnedSkillList(uint32_t charaId, uint16_t* out) {
  const CHR_SKILL_LIST* list = skillList(charaId, getChrWeaponStyle(charaId));
  int32_t n = 0;
  if (list == nullptr || out == nullptr)
    return 0;
  for (const LEARNED_SKILL_ENTRY& e : list->entries)
    if (e.skillId != 0)
      out[n++] = e.skillId;
  return n;
}

int32_t getUpgradeSkills(uint16_t* out, uint32_t skillId, uint8_t levelMask) {
  const SKILL_DATA* record = findSkillData(skillId);
  int32_t n = 0;
  for (int32_t i = 0; i < 8 && record != nullptr; ++i)
    if ((levelMask >> i & 1u) != 0 && record->linkedSkillId(i) != 0)
      out[n++] = record->linkedSkillId(i);
  return n;
}

namespace {
// Sum of a 16-bit field over the record and the upgrades the mask unlocks.
template <class Field> int32_t sumWithUpgrades(const SKILL_DATA* record, uint8_t levelMask, Field field) {
  if (record == nullptr)
    return 0;
  int32_t sum = field(*record);
  uint16_t ids[8];
  const int32_t n = getUpgradeSkills(ids, static_cast<uint16_t>(record->id()), levelMask);
  for (int32_t i = 0; i < n; ++i)
    if (const SKILL_DATA* up = findSkillData(ids[i]))
      sum += field(*up);
  return sum;
}
} // namespace

int32_t calcGaugeCostWithUpgrades(const SKILL_DATA* record, uint8_t levelMask) {
  return sumWithUpgrades(record, levelMask, [](const SKILL_DATA& r) { return int32_t{r.gaugeCost()}; });
}

int32_t calcPointCostWithUpgrades(const SKILL_DATA* record, uint32_t charaId) {
  const LEARNED_SKILL_ENTRY* learned = findLearnedSkillEntry(charaId, record, 0);
  const uint8_t mask = learned != nullptr ? learned->levelMask : 0;
  const int32_t sum = sumWithUpgrades(record, mask, [](const SKILL_DATA& r) { return int32_t{r.pointCost()}; });
  return sum > 0 ? sum : 0;
}

uint8_t getSkillLevelPriority(const SKILL_DATA* record, uint8_t levelMask) {
  if (record == nullptr)
    return 1;
  uint16_t ids[8];
  const int32_t n = getUpgradeSkills(ids, static_cast<uint16_t>(record->id()), levelMask);
  for (int32_t i = 0; i < n; ++i)
    if (const SKILL_DATA* up = findSkillData(ids[i]); up != nullptr && up->interruptPriority() == 255)
      return 255;
  return record->interruptPriority();
}

bool isSkillAvailable(uint32_t charaId, uint32_t skillId, bool otherSide, int32_t level, uint32_t style,
                      bool checkAlways) {
  const SKILL_DATA* record = findSkillData(skillId);
  if (checkAlways && record != nullptr && (record->flags() & SkillField::kFlagAlwaysAvailable) != 0)
    return true;
  if (!otherSide) {
    const LEARNED_SKILL_ENTRY* learned = findLearnedSkillEntry(charaId, record, style);
    return learned != nullptr && learned->state == 1;
  }
  const SKILL_SET_DATA* set = findChrSkillSet(charaId, style);
  if (set == nullptr || skillId == 0)
    return false;
  for (const SKILL_SET_ENTRY& e : set->entries) {
    if (e.skillNo != static_cast<uint16_t>(skillId))
      continue;
    if (e.kind == 1 || (e.kind == 2 && e.requiredLevel <= level))
      return true;
  }
  return false;
}

bool skillEffectHasLink(const SKILL_DATA* record) {
  if (record == nullptr)
    return false;
  for (int32_t i = 0; i < 4; ++i)
    if (record->effectId(i) != 0)
      return true;
  for (int32_t i = 0; i < 8; ++i)
    if (record->linkedSkillId(i) != 0)
      return true;
  return record->linkedEntryCount() > 0;
}

void setSkillRefusalLinks(const SkillRefusalLinks& links) {
  SkillRefusalLinks& l = refusalLinks();
  l.post = links.post != nullptr ? links.post : defaultPost;
  l.playSe = links.playSe != nullptr ? links.playSe : defaultPlaySe;
}

void notifySkillRefusal(int32_t infoId, const InfoMsgValues& values, const CChrBase* chr) {
  const SkillRefusalLinks& l = refusalLinks();
  l.post(infoId, values, chr);
  l.playSe(kRefusalSe, 1.0f);
}
