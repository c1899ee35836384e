#include "game/character/equip_abilities.h"

#include <cstring>

#include "game/battle/battle_param.h"
#include "game/character/chr_base.h"
#include "game/character/chr_progress_data.h"
#include "game/data/info_message.h"
#include "game/data/item_craft.h"
#include "game/data/item_data.h"
#include "game/data/item_links.h"
#include "game/data/item_registry.h"
#include "game/data/limited_value.h"
#include "game/data/owned_items.h"
#include "game/event/script_globals.h"

namespace {

constexpr int32_t kAbilitySlots = 3;
constexpr int32_t kWeaponSlots = 2;
constexpr int32_t kProficiencyCondition = 379;
constexpr int32_t kProficiencyRevision = 229;
constexpr int32_t kProficiencyItemCategory = 155;
constexpr int32_t kScriptVar42Max = 99999;

// The ability record's fields past the common master record.
struct AbilityRecord {
  float chance;
  float threshold;
  uint8_t kind;
  uint8_t required;
  uint8_t rank;
};

bool readAbility(int32_t abilityId, AbilityRecord* out) {
  const ITEM_FIX_DATA* record = getItemFixDataById(kAbilityCategory, abilityId);
  if (record == nullptr)
    return false;
  const auto* bytes = reinterpret_cast<const uint8_t*>(record);
  std::memcpy(&out->chance, bytes + 180, 4);
  std::memcpy(&out->threshold, bytes + 184, 4);
  out->kind = bytes[188];
  out->required = bytes[189];
  out->rank = record->unknown32;
  return true;
}

void defaultPostInfo(int32_t infoId, const InfoMsgValues& values, const CChrBase* chr) {
  postInfoMessageRecord(nullptr, infoId, &values, chr, -1, -1);
}

EquipAbilityLinks& links() {
  static EquipAbilityLinks installed{defaultPostInfo, nullptr};
  return installed;
}

bool isPlayerControlled(const CChrBase* chr) {
  return (chr->controller != nullptr && chr->controller->getKind() == CChrControllerBase::kKindPlayer) ||
         chr->isPlayerChara();
}

bool hasPersonalExRecord(const CChrBase* chr) {
  if (links().personalExData == nullptr)
    return false;
  const uint8_t* record = links().personalExData(chr->getCharaId());
  if (record == nullptr)
    return false;
  for (int32_t i = 0; i < 8; ++i)
    if (record[i] != 0)
      return true;
  return false;
}

// The kind's condition on the event's values.
bool conditionHolds(int32_t kind, float threshold, int64_t intArg, float floatArg) {
  if (kind < 1 || kind > 22)
    return false;
  if (threshold == 0.0f)
    return true;
  switch (kind) {
  case 3:
  case 15:
  case 16:
    return static_cast<double>(intArg) >= static_cast<double>(threshold);
  case 10:
  case 11:
    return intArg == truncFloatToInt32(threshold);
  case 17:
  case 18:
    return floatArg >= threshold;
  default:
    return true;
  }
}

// The owned instance behind the character's copy of a slot (null when none).
ITEM_DATA* ownedOf(const ITEM_DATA& copy) {
  return copy.uniqueNumber != 0 ? findOwnedItem(copy.uniqueNumber, kFindEquipment, false) : nullptr;
}

void setCounter(ITEM_DATA* item, int32_t j, int32_t value) {
  if (item != nullptr)
    item->setTwoBitField(j + 1, value);
}

void clearAbility(ITEM_DATA* item, int32_t j) {
  if (item == nullptr)
    return;
  item->abilitySlot[j] = 0xFFFF;
  item->setTwoBitField(j + 1, 0);
}

} // namespace

void setEquipAbilityLinks(const EquipAbilityLinks& given) {
  links().postInfo = given.postInfo != nullptr ? given.postInfo : defaultPostInfo;
  links().personalExData = given.personalExData;
}

void triggerEquipAbilities(int32_t kind, CChrBase* chr, int64_t intArg, float floatArg, uint32_t slotMask) {
  if (chr == nullptr || chr->isKeyFlagSet() || chr->isRemote())
    return;
  if (!isPlayerControlled(chr) && !hasPersonalExRecord(chr))
    return;
  for (int32_t slot = 0; slot < kAbilitySlots; ++slot) {
    if (slot != 2 && (slotMask & (1u << slot)) == 0)
      continue;
    if (chr->getEquippedItem(slot) == nullptr)
      continue;
    ITEM_DATA& copy = chr->equipItems[slot];
    for (int32_t j = 0; j < 2; ++j) {
      const int32_t abilityId = static_cast<int16_t>(copy.abilitySlot[j]);
      AbilityRecord ability{};
      if (abilityId < 0 || !readAbility(abilityId, &ability) || ability.kind != kind)
        continue;
      if (!conditionHolds(kind, ability.threshold, intArg, floatArg))
        continue;
      const uint32_t u = BattleCalc::hashRandomCounter(chr->drawRandomCounter());
      const float r = static_cast<float>(static_cast<double>(u) * (1.0 / 4294967296.0) * 100.0);
      if (!(ability.chance >= r))
        continue;
      ITEM_DATA* owned = ownedOf(copy);
      const int32_t counter = copy.getTwoBitField(j + 1);
      if (counter + 1 < ability.required) {
        setCounter(&copy, j, counter + 1);
        if (owned != &copy)
          setCounter(owned, j, counter + 1);
        continue;
      }
      applyEquipAbilityProc(chr, abilityId);
      clearAbility(&copy, j);
      if (owned != &copy)
        clearAbility(owned, j);
      chr->equipDirty = true;
      chr->markBuffsDirty(0, true);
    }
  }
}

void applyEquipAbilityProc(CChrBase* chr, int32_t abilityId) {
  if (chr == nullptr)
    return;
  InfoMsgValues values;
  values.values[0] = kAbilityCategory;
  values.values[1] = abilityId;
  values.values[2] = static_cast<int32_t>(chr->getKey());
  links().postInfo(kInfoAbilityProc, values, chr);
  if (!isPlayerControlled(chr))
    return;
  int32_t sum = getScriptVar(42);
  AbilityRecord ability{};
  if (readAbility(abilityId, &ability)) {
    sum += ability.rank;
    if (sum <= kScriptVar42Max)
      links().postInfo(kInfoAbilityPoints, InfoMsgValues{}, chr);
  }
  setScriptVar42Capped(sum);
}

void addWeaponProficiency(uint16_t charaId, uint32_t slotMask, CChrBase* chr) {
  if (chr == nullptr) {
    const CHR_PROGRESS_DATA* record = itemLinks().getChrProgressData(charaId);
    if (record == nullptr)
      return;
    for (int32_t slot = 0; slot < kWeaponSlots; ++slot) {
      if ((slotMask & (1u << slot)) == 0)
        continue;
      if (ITEM_DATA* owned = findOwnedItem(record->equipment[slot], kFindEquipment, false))
        owned->addProficiency(1, charaId);
    }
    return;
  }
  if (chr->isKeyFlagSet() || chr->isRemote())
    return;
  for (int32_t slot = 0; slot < kWeaponSlots; ++slot) {
    if ((slotMask & (1u << slot)) == 0 || chr->getEquippedItem(slot) == nullptr)
      continue;
    const int32_t before = chr->getEquipProficiency(slot);
    int32_t gain = 1;
    if (chr->hasCondition(kProficiencyCondition))
      gain = truncFloatToInt32(chr->getRevisedValue(1.0f, kProficiencyRevision));
    ITEM_DATA& copy = chr->equipItems[slot];
    ITEM_DATA* owned = ownedOf(copy);
    copy.addProficiency(gain, charaId);
    if (owned != nullptr && owned != &copy)
      owned->addProficiency(gain, charaId);
    const int32_t after = chr->getEquipProficiency(slot);
    if (after > before && after % 100 == 0) {
      InfoMsgValues values;
      const bool unique = copy.uniqueNumber != 0;
      values.values[0] = unique ? kProficiencyItemCategory : copy.category;
      values.values[1] = unique ? static_cast<int32_t>(copy.uniqueNumber) : copy.number;
      values.values[2] = static_cast<int32_t>(chr->getKey());
      values.values[3] = after;
      links().postInfo(kInfoProficiencyStep, values, chr);
    }
  }
}
