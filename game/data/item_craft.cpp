#include "game/data/item_craft.h"

#include <cstring>

#include "game/data/item_create.h"
#include "game/data/item_data.h"
#include "game/data/item_links.h"
#include "game/data/item_registry.h"
#include "game/data/limited_value.h"
#include "game/data/owned_items.h"
#include "game/event/script_globals.h"
#include "system/file/offs3.h"
#include "system/file/sys_file.h"
#include "system/memory/heap.h"
#include "system/time/sys_rand.h"

int32_t craftResultCode = 0;

namespace {

constexpr int32_t kQuestEventCrafted = 8;
constexpr int32_t kTrophyCraftRecord = 36;
constexpr int32_t kTrophyGrade5Enhance = 35;
constexpr int32_t kTrophyRich = 37;
constexpr int32_t kRichMoney = 1000000;
constexpr int32_t kCraftBagCapacity = 1000;
constexpr int32_t kEnhanceWorkByte = 99;
constexpr int32_t kUnlockFlagBase = 2000;
constexpr int32_t kDiscoveryFlagBase = 2500;
constexpr int32_t kChrDiscoveryFlagBase = 3000;
constexpr int32_t kCraftVariableBase = 100;
constexpr int32_t kCraftVariableMax = 1000;
constexpr int32_t kScriptVar42 = 42;
constexpr int32_t kScriptVar42Max = 99999;

bool isCraftEquipmentCategory(int32_t category) {
  return (category >= 1 && category <= 17) || category == 45 || category == 52;
}

bool isKeyItemCategory(int32_t category) { return category == 112 || category == 113; }

// The count of number held in the paid store (store 1).
int32_t paidItemCount(int32_t number) {
  const ITEM_DATA* store = ownedItemStores().store1;
  int32_t count = 0;
  for (int32_t i = 0; i < kStore1Slots; ++i) {
    const ITEM_DATA& item = store[i];
    if (item.category == kPaidMaterialCategory && item.number == number && !isItemDataInvalid(&item))
      count += getItemDataCount(&item);
  }
  return count;
}

bool holdsPaidItem(int32_t number) { return number >= 0 && paidItemCount(number) > 0; }

// The file's buffer, taken when its read finished with data; false while busy.
bool collect(int32_t* request, void** buffer, int32_t* size) {
  if (*request < 0)
    return true;
  CSysFile* files = CSysFile::instance();
  int32_t bytes = 0, result = 0;
  if (files != nullptr && files->pollRequest(*request, false, &bytes, &result))
    return false;
  *request = -1;
  if (files == nullptr || result != 0 || bytes <= 0) {
    if (*buffer != nullptr)
      sysMemFree(*buffer);
    *buffer = nullptr;
    *size = 0;
    return true;
  }
  *size = bytes;
  return true;
}

struct PaidState {
  PaidItemBackend backend;
  PaidItemConsumption pending;
};

PaidState& paidState() {
  static PaidState state;
  return state;
}

} // namespace

// ------------------------------------------------------------------ loading

void CItemCraftData::loadItemCraftData() {
  if (m_recipeBuffer != nullptr)
    return;
  CSysFile* files = CSysFile::instance();
  if (files == nullptr)
    return;
  m_recipeRequest = files->requestLoad(&m_recipeBuffer, kItemCraftPath, 1, 0, 4);
  m_chrRecipeRequest = files->requestLoad(&m_chrRecipeBuffer, kChrRecipePath, 1, 0, 4);
  m_billingRequest = files->requestLoad(&m_billingBuffer, kBillingMatPath, 1, 0, 4);
  m_state = kLoading;
}

void CItemCraftData::updateItemCraftData() {
  if (m_state == kReleasePending) {
    if (m_recipeBuffer == nullptr)
      m_state = kEmpty;
    return;
  }
  if (m_state != kLoading)
    return;
  // Every read is polled each frame; the holder waits for all three.
  const bool recipesDone = collect(&m_recipeRequest, &m_recipeBuffer, &m_recipeSize);
  const bool chrDone = collect(&m_chrRecipeRequest, &m_chrRecipeBuffer, &m_chrRecipeSize);
  const bool billingDone = collect(&m_billingRequest, &m_billingBuffer, &m_billingSize);
  if (!recipesDone || !chrDone || !billingDone)
    return;
  if (m_recipeBuffer == nullptr || m_chrRecipeBuffer == nullptr || m_billingBuffer == nullptr) {
    releaseItemCraftData();
    m_state = kEmpty;
    return;
  }
  COffs3 container;
  if (container.parse(m_recipeBuffer, m_recipeSize)) {
    m_recipes = reinterpret_cast<const CRAFT_RECIPE*>(container.getByIndex(0, true));
    m_recipeCount = m_recipes != nullptr ? container.getSize(0, true) / kCraftRecipeSize : 0;
    m_params = reinterpret_cast<const CRAFT_SKILL_PARAM*>(container.getByIndex(1, true));
    m_paramCount = m_params != nullptr ? container.getSize(1, true) / kCraftSkillParamSize : 0;
  }
  // The row counts come from the bytes actually read, so a file that changed
  // size after it was read is never read past.
  m_chrRecipes = static_cast<const CHR_RECIPE_ROW*>(m_chrRecipeBuffer);
  m_chrRecipeCount = m_chrRecipeSize / kChrRecipeRowSize;
  m_billing = static_cast<const BILLING_MAT_ROW*>(m_billingBuffer);
  m_billingCount = m_billingSize / kBillingMatRowSize;
  m_state = kReady;
}

void CItemCraftData::releaseItemCraftData() {
  m_recipeRequest = m_chrRecipeRequest = m_billingRequest = -1;
  m_recipes = nullptr;
  m_params = nullptr;
  m_chrRecipes = nullptr;
  m_billing = nullptr;
  m_recipeCount = m_paramCount = m_chrRecipeCount = m_billingCount = 0;
  m_recipeSize = m_chrRecipeSize = m_billingSize = 0;
  for (void** buffer : {&m_recipeBuffer, &m_chrRecipeBuffer, &m_billingBuffer}) {
    if (*buffer != nullptr)
      sysMemFree(*buffer);
    *buffer = nullptr;
  }
}

// ------------------------------------------------------------------ recipes

const CRAFT_RECIPE* CItemCraftData::findCraftRecipe(int32_t recipeId) const {
  for (int32_t i = 0; i < m_recipeCount; ++i)
    if (m_recipes[i].id == recipeId)
      return &m_recipes[i];
  return nullptr;
}

const CRAFT_RECIPE* CItemCraftData::findCraftRecipeByItemKind(int32_t itemCategory, int32_t itemNumber,
                                                              int32_t tier) const {
  int32_t equipmentClass = 0;
  switch (itemCategory) {
  case 1: equipmentClass = 1; break;
  case 2: equipmentClass = 2; break;
  case 4: equipmentClass = 3; break;
  case 5: equipmentClass = 4; break;
  case 6: equipmentClass = 5; break;
  case 10: equipmentClass = 6; break;
  case 11: equipmentClass = 7; break;
  case 14: equipmentClass = 8; break;
  case 52: equipmentClass = 9; break;
  case 13: equipmentClass = 10; break;
  default: break;
  }
  const int32_t grade = tier < 5 ? itemNumber / 1000 + 1 : tier + 1;
  for (int32_t i = 0; i < m_recipeCount; ++i)
    if (m_recipes[i].materialKind == equipmentClass && m_recipes[i].grade == grade)
      return &m_recipes[i];
  return nullptr;
}

const CRAFT_RECIPE* CItemCraftData::findCraftRecipeByResult(int32_t category, int32_t itemNumber) const {
  for (int32_t i = 0; i < m_recipeCount; ++i)
    if (m_recipes[i].resultCategory == category && m_recipes[i].resultNumber == itemNumber)
      return &m_recipes[i];
  return nullptr;
}

void CItemCraftData::removeMaterials(const CRAFT_RECIPE* recipe) {
  for (const CRAFT_MATERIAL& material : recipe->materials)
    if (material.category != 0)
      removeOwnedItemById(material.category, material.number, material.count);
}

void CItemCraftData::pay(bool free, int32_t areaId, int32_t price) {
  const ItemLinks& links = itemLinks();
  const int32_t cost = free ? 0 : links.applyAreaDiscount(areaId, price, 1);
  int32_t* money = ownedItemStores().money;
  int64_t next = static_cast<int64_t>(*money) - cost;
  if (next < 0)
    next = 0;
  if (next > kMoneyMax)
    next = kMoneyMax;
  setLimitedCount(money, static_cast<int32_t>(next));
  moneyChangeFrames = 3;
  if (cost < 0) {
    if (*money >= kRichMoney)
      links.requestTrophyUnlock(kTrophyRich);
    links.playDataAddCount(-static_cast<int64_t>(cost));
  }
}

bool CItemCraftData::craftRecipe(int32_t recipeId, bool useAlternative, bool free, ITEM_DATA* out, int32_t areaId,
                                 bool keepMaterials) {
  const ItemLinks& links = itemLinks();
  if (areaId == -1)
    areaId = links.currentMapId();
  const CRAFT_RECIPE* recipe = findCraftRecipe(recipeId);
  if (recipe == nullptr)
    return false;
  craftResultCode = kCraftAdded;
  const int32_t category = useAlternative ? recipe->altCategory : recipe->resultCategory;
  const int32_t number = useAlternative ? recipe->altNumber : recipe->resultNumber;
  const int32_t bonus = useAlternative ? recipe->altBonus : recipe->resultBonus;

  const bool plain = bonus == -1 && isCraftEquipmentCategory(category);
  const int32_t mode = plain ? kItemCreateRandomPlain : kItemCreateRandom;
  const int32_t bonusArgument = plain || bonus == -1 ? 0 : bonus;
  ITEM_DATA item;
  initItemRecord(&item);
  createItemDataFromFix(&item, CRandRef{}, category, number, mode, bonusArgument, 0, nullptr, 1, nullptr);

  int32_t outcome = kCraftNoRecord;
  if (const ITEM_FIX_DATA* record = getItemFixData(&item)) {
    itemChangeFrames = 3;
    int32_t notFitted = 0;
    if (!isKeyItemCategory(category)) {
      if (record->trophyOnObtain != 0 && category >= 1 && category <= 60)
        links.requestTrophyUnlock(kTrophyCraftRecord);
      notFitted = addItemToArray(ownedItemStores().mainBag, kMainBagSlots, &item, 1, nullptr, false, kCraftBagCapacity);
      if (notFitted == 0) {
        links.setPaletteSkillFlag(item.uniqueNumber, category, 0);
        if (category >= 1 && category <= 17)
          links.unlockCostume(0, static_cast<uint16_t>(record->costumeId), 3, category,
                              static_cast<int16_t>(record->appearanceId));
      }
    } else if (!setKeyItemBit(category, number, true)) {
      notFitted = 1;
    }
    links.postQuestEvent(kQuestEventItemGained, category, number, notFitted == 0 ? 1 : 0);
    if (notFitted != 0) {
      addToOverflow(&item, 1);
      outcome = kCraftOverflow;
    } else {
      outcome = kCraftAdded;
    }
  }
  craftResultCode = outcome;
  if (out != nullptr)
    *out = item;
  links.postQuestEvent(kQuestEventCrafted, recipe->resultCategory, recipe->resultNumber, 1);
  if (!keepMaterials)
    removeMaterials(recipe);
  pay(free, areaId, recipe->price);
  return true;
}

bool CItemCraftData::enhanceWithRecipe(int32_t recipeId, ITEM_DATA* target, bool keepMaterials) {
  const CRAFT_RECIPE* recipe = findCraftRecipe(recipeId);
  if (recipe == nullptr || target == nullptr)
    return false;
  craftResultCode = kCraftAdded;
  const int32_t number = target->plus < 5 ? target->number + 1000 : target->number;
  ITEM_DATA next;
  initItemRecord(&next);
  // Without a record of the next number nothing is built: the target keeps
  // what it is rather than taking an empty item's place.
  if (createItemDataFromFix(&next, CRandRef{}, target->category, number, kItemCreateRandom, 0, 0, nullptr, 1, nullptr))
    target->refreshFrom(next);
  const ItemLinks& links = itemLinks();
  links.postQuestEvent(kQuestEventCrafted, recipe->resultCategory, recipe->resultNumber, 1);
  if (recipe->grade == 5)
    links.requestTrophyUnlock(kTrophyGrade5Enhance);
  if (getScriptWorkByte(kEnhanceWorkByte) == 0)
    setScriptWorkByte(kEnhanceWorkByte, 1);
  if (!keepMaterials)
    removeMaterials(recipe);
  pay(false, links.currentMapId(), recipe->price);
  return true;
}

// ------------------------------------------------------------------ paid materials

bool CItemCraftData::getBillingMaterial(const CRAFT_RECIPE* recipe, int32_t* outCategory,
                                        int32_t* outItemNumber) const {
  if (recipe == nullptr || recipe->materialKind < 1 || recipe->materialKind > 10 || recipe->grade < 1 ||
      recipe->grade > 5)
    return false;
  for (int32_t i = 0; i < m_billingCount; ++i) {
    if (m_billing[i].kind != recipe->materialKind)
      continue;
    const int32_t number = m_billing[i].numbers[recipe->grade - 1];
    if (!holdsPaidItem(number))
      return false;
    *outCategory = kPaidMaterialCategory;
    *outItemNumber = number;
    return true;
  }
  return false;
}

bool CItemCraftData::getResultBillingMaterial(const CRAFT_RECIPE* recipe, int32_t* outCategory,
                                              int32_t* outItemNumber) const {
  if (recipe == nullptr)
    return false;
  const int32_t category = recipe->resultCategory;
  const ITEM_FIX_DATA* record = getItemFixDataById(category, recipe->resultNumber);
  const int32_t rank = record != nullptr ? record->unknown32 : -1;
  int32_t number = -1;
  if ((category >= 1 && category <= 6) || (category >= 10 && category <= 14) || (category >= 16 && category <= 18)) {
    number = rank == 1 ? 7219 : rank == 2 ? 7218 : rank == 3 ? 7217 : rank == 4 ? 7216 : -1;
  } else if ((category >= 51 && category <= 54) || (category >= 56 && category <= 60)) {
    number = rank == 2 ? 7221 : rank == 3 ? 7220 : -1;
  } else if (category == 100) {
    number = 7222;
  } else if (category == 102) {
    number = 7224;
  } else if (category == 105) {
    number = 7223;
  }
  if (!holdsPaidItem(number))
    return false;
  *outCategory = kPaidMaterialCategory;
  *outItemNumber = number;
  return true;
}

ITEM_DATA* CItemCraftData::findBillingMaterialItem(int32_t recipeId) const {
  int32_t category = 0, number = 0;
  if (!getBillingMaterial(findCraftRecipe(recipeId), &category, &number))
    return nullptr;
  ITEM_DATA* store = ownedItemStores().store1;
  int32_t held = 0;
  for (int32_t i = 0; i < kStore1Slots; ++i) {
    const ITEM_DATA& item = store[i];
    if (isItemKnown(item.category, item.number) && item.number >= 7000 && item.number <= 7999 &&
        item.uniqueNumber != 0)
      ++held;
  }
  for (int32_t i = 0; i < held; ++i)
    if (store[i].category == category && store[i].number == number && !isItemDataInvalid(&store[i]))
      return &store[i];
  return nullptr;
}

namespace {

bool consumeMaterial(bool found, int32_t category, int32_t number, bool* outFailed) {
  if (!found)
    return false;
  ITEM_DATA key;
  initItemRecord(&key);
  key.category = static_cast<uint8_t>(category);
  setLimitedItemCount(&key.number, number);
  setItemDataCount(&key, 1);
  const int32_t result = consumePaidItem(&key);
  if (outFailed != nullptr)
    *outFailed = result != kPaidConsumeStarted;
  return true;
}

} // namespace

bool CItemCraftData::consumeEnhanceBillingMaterial(int32_t recipeId, bool* outFailed) const {
  int32_t category = 0, number = 0;
  const CRAFT_RECIPE* recipe = findCraftRecipe(recipeId);
  const bool found = recipe != nullptr && getBillingMaterial(recipe, &category, &number);
  return consumeMaterial(found, category, number, outFailed);
}

bool CItemCraftData::consumeCraftBillingMaterial(int32_t recipeId, bool* outFailed) const {
  int32_t category = 0, number = 0;
  const CRAFT_RECIPE* recipe = findCraftRecipe(recipeId);
  const bool found = recipe != nullptr && getResultBillingMaterial(recipe, &category, &number);
  return consumeMaterial(found, category, number, outFailed);
}

int32_t consumePaidItem(const ITEM_DATA* key) {
  PaidState& state = paidState();
  const char* user = state.backend.userId != nullptr ? state.backend.userId() : nullptr;
  if (user == nullptr || user[0] == '\0' || state.pending.pending)
    return kPaidConsumeBusy;
  if (key == nullptr || key->category != kPaidMaterialCategory || key->number < 7000 || key->number > 7999 ||
      !isItemKnown(key->category, key->number))
    return kPaidConsumeNotHeld;
  const ITEM_DATA* held = nullptr;
  const ITEM_DATA* store = ownedItemStores().store1;
  for (int32_t i = 0; i < kStore1Slots && held == nullptr; ++i)
    if (store[i].category == key->category && store[i].number == key->number && getItemDataCount(&store[i]) > 0)
      held = &store[i];
  if (held == nullptr)
    return kPaidConsumeNotHeld;
  const uint32_t status =
      state.backend.postConsume != nullptr ? state.backend.postConsume(kPaidConsumeCommand, held) : 1u;
  if ((status & 7u) != 0)
    return kPaidConsumePostFailed;
  state.pending.pending = true;
  state.pending.category = held->category;
  state.pending.number = held->number;
  uint32_t uid = held->uniqueNumber;
  if (uid > kItemUidMax) {
    if (limitReportSink != nullptr)
      reportLimitValueOver(LimitReportKind::U32Unknown, 0, uid, 0, kItemUidMax, '=', '>');
    uid = kItemUidMax;
  }
  state.pending.uniqueNumber = uid;
  return kPaidConsumeStarted;
}

const PaidItemConsumption& pendingPaidItemConsumption() { return paidState().pending; }

void finishPaidItemConsumption() { paidState().pending = PaidItemConsumption{}; }

void setPaidItemBackend(const PaidItemBackend& backend) { paidState().backend = backend; }

// ------------------------------------------------------------------ character recipes

int32_t CItemCraftData::findGroup(int32_t charaId, int32_t* outHead) const {
  int32_t head = -1, count = 0;
  for (int32_t i = 0; i < m_chrRecipeCount; ++i) {
    const CHR_RECIPE_ROW& row = m_chrRecipes[i];
    if (row.inUse == 0)
      continue;
    if (row.charaId == charaId && charaId != 0) {
      // A later row with the chara id becomes the head.
      head = i;
      count = 1;
    } else if (row.charaId == 0) {
      count += head >= 0 ? 1 : 0;
    } else if (head >= 0) {
      break;
    }
  }
  *outHead = head;
  return count;
}

const CHR_RECIPE_ROW* CItemCraftData::groupRow(int32_t* cursor) const {
  while (*cursor < m_chrRecipeCount && m_chrRecipes[*cursor].inUse == 0)
    ++*cursor;
  return *cursor < m_chrRecipeCount ? &m_chrRecipes[(*cursor)++] : nullptr;
}

const CHR_RECIPE_ROW* CItemCraftData::findChrRecipeGroup(int32_t charaId, int32_t* outCount) const {
  int32_t head = -1;
  const int32_t count = findGroup(charaId, &head);
  if (outCount != nullptr)
    *outCount = count;
  return head >= 0 ? &m_chrRecipes[head] : nullptr;
}

bool CItemCraftData::unlockChrRecipe(int32_t charaId, int32_t recipeId) const {
  int32_t cursor = -1;
  const int32_t count = findGroup(charaId, &cursor);
  const CHR_RECIPE_ROW* head = cursor >= 0 ? &m_chrRecipes[cursor] : nullptr;
  const CHR_RECIPE_ROW* match = nullptr;
  for (int32_t i = 0; i < count && match == nullptr; ++i) {
    const CHR_RECIPE_ROW* row = groupRow(&cursor);
    if (row->recipeId == recipeId)
      match = row;
  }
  if (match == nullptr)
    return false;
  const CRAFT_RECIPE* recipe = findCraftRecipe(recipeId);
  if (recipe == nullptr)
    return false;
  const int32_t flagIndex = static_cast<int32_t>(recipe->flagIndex);
  setScriptFlag(match->discoveryFlag == -1 ? kDiscoveryFlagBase + flagIndex : kChrDiscoveryFlagBase + match->discoveryFlag,
                true);
  const int32_t value = getScriptVar(head->variable + kCraftVariableBase);
  if (value < match->required || getScriptFlag(kUnlockFlagBase + flagIndex))
    return false;
  setScriptFlag(kUnlockFlagBase + flagIndex, true);
  return true;
}

namespace {

int32_t withBonus(int32_t points, bool bonus) { return bonus ? static_cast<int32_t>(points * 1.2) : points; }

} // namespace

int32_t CItemCraftData::getChrRecipePoints(int32_t charaId, int32_t recipeId, bool bonus) const {
  int32_t cursor = -1;
  const int32_t count = findGroup(charaId, &cursor);
  if (count == 0)
    return 0;
  int32_t points = withBonus(m_chrRecipes[cursor].points, bonus);
  for (int32_t i = 0; i < count; ++i) {
    const CHR_RECIPE_ROW* row = groupRow(&cursor);
    if (row->recipeId == recipeId)
      points = withBonus(row->points, bonus);
  }
  return points;
}

bool CItemCraftData::advanceChrRecipes(int32_t charaId, int32_t recipeId, bool bonus, int32_t* outLevel,
                                       int32_t* outIds, int32_t* outCount) const {
  int32_t head = -1;
  const int32_t count = findGroup(charaId, &head);
  if (count == 0)
    return false;
  const int32_t variable = m_chrRecipes[head].variable + kCraftVariableBase;
  const int32_t current = getScriptVar(variable);
  int32_t points = 0;
  int32_t cursor = head;
  for (int32_t i = 0; i < count; ++i) {
    const CHR_RECIPE_ROW* row = groupRow(&cursor);
    if (row->recipeId == recipeId) {
      points = withBonus(row->points, bonus);
      break;
    }
  }
  const int64_t sum = static_cast<int64_t>(current) + points;
  const int32_t value = sum > kCraftVariableMax ? kCraftVariableMax : static_cast<int32_t>(sum);
  setScriptVar(variable, value);

  bool unlocked = false;
  cursor = head;
  for (int32_t i = 0; i < count; ++i) {
    const CHR_RECIPE_ROW& row = *groupRow(&cursor);
    if (row.required > value)
      continue;
    if (outLevel != nullptr)
      *outLevel = i + 1;
    const CRAFT_RECIPE* recipe = findCraftRecipe(row.recipeId);
    if (recipe == nullptr)
      continue;
    const int32_t flagIndex = static_cast<int32_t>(recipe->flagIndex);
    const int32_t discovery =
        row.discoveryFlag == -1 ? kDiscoveryFlagBase + flagIndex : kChrDiscoveryFlagBase + row.discoveryFlag;
    if (!getScriptFlag(discovery) || getScriptFlag(kUnlockFlagBase + flagIndex))
      continue;
    setScriptFlag(kUnlockFlagBase + flagIndex, true);
    unlocked = true;
    if (outCount != nullptr) {
      if (outIds != nullptr && *outCount >= 0 && *outCount < kChrRecipeMaxIds)
        outIds[*outCount] = row.recipeId;
      ++*outCount;
      if (*outCount >= kChrRecipeMaxIds)
        return true;
    }
  }
  return unlocked;
}

float CItemCraftData::getChrRecipeProgress(int32_t charaId, int32_t recipeId) const {
  int32_t cursor = -1;
  const int32_t count = findGroup(charaId, &cursor);
  if (count == 0)
    return 0.0f;
  const int32_t value = getScriptVar(m_chrRecipes[cursor].variable + kCraftVariableBase);
  if (value == 0)
    return 0.0f;
  for (int32_t i = 0; i < count; ++i) {
    const CHR_RECIPE_ROW* row = groupRow(&cursor);
    if (row->recipeId != recipeId)
      continue;
    if (row->required == 0)
      return 1.0f;
    const float progress = static_cast<float>(value) / static_cast<float>(row->required);
    return progress > 1.0f ? 1.0f : progress;
  }
  return 0.0f;
}

int32_t setScriptVar42Capped(int32_t value) {
  const int32_t previous = getScriptVar(kScriptVar42);
  setScriptVar(kScriptVar42, value > kScriptVar42Max ? kScriptVar42Max : value);
  return previous;
}
