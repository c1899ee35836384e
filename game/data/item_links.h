// What the item code calls in modules above the game data: character
// progress records, costumes and exclusive equipment, equipment-change
// callbacks, the skill palette, quest events, achievements, the online
// services' counters, the area discount of the current map, quest progress
// and sound effects.
//
// The owners install their functions at start-up (setItemLinks). Until then
// each call takes the recorded default below: it notes what it was asked in
// itemLinkLog() and answers as the game does when that module has nothing
// (no progress records unless a test adds them, no exclusive use, effect
// values 0, no current map, no map records). Main thread only.
#pragma once

#include <cstdint>
#include <vector>

struct ITEM_DATA;
struct ITEM_FIX_DATA;
struct CHR_PROGRESS_DATA;

constexpr int32_t kItemEffectValueCount = 45;

// Quest event kinds posted by the item code.
enum : int32_t { kQuestEventItemGained = 2, kQuestEventItemLost = 11, kQuestEventItemEquipped = 13 };

struct ItemLinks {
  // Character code.
  CHR_PROGRESS_DATA* (*getChrProgressData)(int32_t charaId) = nullptr;
  void (*unlockCostume)(int32_t charaId, uint32_t costumeId, int32_t kind, int32_t subKind, int32_t variant) = nullptr;
  bool (*isExclusiveEquipmentOf)(int32_t charaId, const ITEM_FIX_DATA* record) = nullptr;
  // Skill palette.
  void (*setPaletteSkillFlag)(uint32_t uid, int32_t category, int32_t value) = nullptr;
  void (*updatePaletteItemRefs)(uint32_t uid, int32_t category, int32_t number, int32_t value) = nullptr;
  void (*refreshPaletteSlotSkills)(int32_t charaId, int32_t slot, const ITEM_DATA* item) = nullptr;
  // Quests, achievements, online services.
  void (*postQuestEvent)(int32_t kind, int32_t category, int32_t number, int32_t value) = nullptr;
  void (*requestTrophyUnlock)(int32_t id) = nullptr;
  void (*playDataAddCount)(int64_t value) = nullptr;
  void (*onStore1ItemRemoved)(const ITEM_DATA* item) = nullptr;
  // Inventory screens and the field map.
  void (*evaluateItemEffects)(const ITEM_DATA* item, int32_t* values) = nullptr;
  int32_t (*currentMapId)() = nullptr;
  int32_t (*applyAreaDiscount)(int32_t areaId, int32_t price, int32_t kind) = nullptr;
  // Quest progress of a quest id (shop rows); default: not flagged.
  bool (*isQuestProgressFlagged)(int32_t questId) = nullptr;
  // A sound effect (rare drops).
  void (*playSe)(int32_t id, float volume, int32_t a, int32_t b) = nullptr;
};
// Installs links; the null members keep their recorded defaults.
void setItemLinks(const ItemLinks& links);
const ItemLinks& itemLinks();

// The equipment-change callbacks of the character code: a fixed list, called
// with the record's owner id and 0 after an item leaves a slot.
using EquipmentChangeCallback = void (*)(int32_t ownerId, int32_t value);
constexpr int32_t kEquipmentChangeCallbackCount = 4;
void setEquipmentChangeCallback(int32_t index, EquipmentChangeCallback callback);
void runEquipmentChangeCallbacks(int32_t ownerId);

// What the defaults were asked (the first 4096 calls).
struct ItemLinkCall {
  const char* what;
  int64_t a, b, c, d;
};
struct ItemLinkLog {
  std::vector<ItemLinkCall> calls;
  // Calls of that name, in order.
  std::vector<ItemLinkCall> of(const char* what) const;
};
ItemLinkLog& itemLinkLog();

// The default progress lookup's records, by chara id (tests fill it).
void setDefaultChrProgressData(int32_t charaId, CHR_PROGRESS_DATA* record);
// Clears the default records, the log, the callbacks and the installed links.
void resetItemLinks();
