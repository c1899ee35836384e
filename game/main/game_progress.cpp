#include "game/main/game_progress.h"

#include <algorithm>
#include <iterator>
#include <cstring>

#include "game/character/chr_records.h"
#include "game/data/limited_value.h"
#include "game/data/owned_items.h"
#include "game/event/script_globals.h"
#include "platform/os/os.h"
#include "system/time/sys_rand.h"

namespace {

constexpr int32_t kKeptScriptFlag = 1025;
constexpr uint32_t kStartedMark = 1;
constexpr uint8_t kQuestStatusNone = 255;
constexpr int32_t kStoryProgressVar = 1;

NewGameLinks g_newGameLinks;
PlayClock g_playClock;
int32_t (*g_weaponStyleSource)() = nullptr;

// The three clamped values of the block: -9999..9999, the crossed bound kept.
int32_t* setProgressClampedValue(int32_t* field, int32_t value) {
  return LimitDetail::apply<int32_t>(field, value, value < -kProgressClampedValueMax,
                                     value > kProgressClampedValueMax, -kProgressClampedValueMax,
                                     kProgressClampedValueMax, LimitReportKind::S32, -kProgressClampedValueMax,
                                     kProgressClampedValueMax);
}

void emptyItems(ITEM_DATA* items, int32_t count) {
  for (int32_t i = 0; i < count; ++i)
    initItemRecord(&items[i]);
}

// Microseconds of the play clock now: the performance counter in seconds
// from the clock base.
uint64_t playClockNow() {
  const double seconds = static_cast<double>(Platform::Os::queryPerformanceCounter()) /
                         static_cast<double>(Platform::Os::kCounterFrequency);
  const double micro = (seconds - g_playClock.base) * 1000000.0;
  return micro > 0.0 ? static_cast<uint64_t>(micro) : 0;
}

} // namespace

void constructGameProgress(GAME_PROGRESS_DATA* block) {
  std::memset(static_cast<void*>(block), 0, sizeof(GAME_PROGRESS_DATA));
  emptyItems(block->mainBag, 5000);
  emptyItems(block->chrItems, 310);
  emptyItems(block->overflow, 7);
  emptyItems(block->specialOffers, 300);
  emptyItems(block->store1, 1024);
  for (QuestProgress& entry : block->questProgress)
    entry.status = kQuestStatusNone;
  for (ChrExtraProgress& extra : block->chrExtra) {
    for (ProgressListEntry& entry : extra.entries)
      entry = ProgressListEntry{0, kProgressListEntryEmptyLink};
  }
}

void bindGameProgress(GAME_PROGRESS_DATA* block) {
  if (block == nullptr) {
    bindOwnedItemStores(OwnedItemStores{});
    bindScriptGlobals(ScriptGlobalAreas{});
    bindCraftSkills(nullptr);
    bindChrSection(nullptr);
    return;
  }
  bindCraftSkills(block->craftSkills);
  bindChrSection(&block->chrSection);
  OwnedItemStores stores;
  stores.mainBag = block->mainBag;
  stores.store1 = block->store1;
  stores.overflow = block->overflow;
  stores.specialOffers = block->specialOffers;
  stores.money = &block->money;
  stores.keyBits = block->keyItemBits;
  stores.uidCounter = &block->itemUidCounter;
  stores.onlineItemCounters = block->onlineItemCounters;
  bindOwnedItemStores(stores);
  bindScriptGlobals(ScriptGlobalAreas{block->scriptWork, block->scriptFlags, block->scriptVars});
}

GAME_PROGRESS_DATA* liveGameProgress() {
  static GAME_PROGRESS_DATA* live = [] {
    GAME_PROGRESS_DATA* made = new GAME_PROGRESS_DATA;
    constructGameProgress(made);
    bindGameProgress(made);
    return made;
  }();
  return live;
}

void setNewGameLinks(const NewGameLinks& links) { g_newGameLinks = links; }

void startNewGame() {
  GAME_PROGRESS_DATA* block = liveGameProgress();
  const NewGameLinks& links = g_newGameLinks;

  // Flag 1025 survives the new game: it is read before the block is cleared,
  // since clearing first would always lose it.
  const bool keptFlag = getScriptFlag(kKeptScriptFlag);

  std::memset(static_cast<void*>(block), 0, sizeof(GAME_PROGRESS_DATA));
  block->started = kStartedMark;
  block->dataVersion = kGameProgressDataVersion;
  block->newGameVersion = kGameProgressDataVersion;

  resetScriptGlobalsByClass(kScriptResetNewGameA);
  resetScriptGlobalsByClass(kScriptResetNewGameB);
  setBitAtomic(block->scriptFlags, kKeptScriptFlag, keptFlag);

  resetOwnedItems();
  emptyItems(block->chrItems, 310);
  if (links.resetChrTables != nullptr)
    links.resetChrTables();
  else
    resetChrProgressSection(&block->chrSection);
  if (links.applyChrStartData != nullptr)
    links.applyChrStartData(1);
  if (links.resetChrSkillLists != nullptr)
    links.resetChrSkillLists();
  if (links.raiseMasteryMinimums != nullptr)
    links.raiseMasteryMinimums();
  if (links.initPlayerProgress != nullptr)
    links.initPlayerProgress();

  block->homeMapId = kNewGameHomeMapId;
  CRandMT* rand = CRandMT::registered(0);
  block->randomValue = rand != nullptr ? static_cast<uint32_t>(rand->getInt(1, 0x7FFFFFFF)) : 0;

  block->questState = QuestProgressState{0, 0, kQuestStatusNone, -1};
  for (QuestProgress& entry : block->questProgress) {
    std::memset(static_cast<void*>(&entry), 0, sizeof(entry));
    entry.status = kQuestStatusNone;
  }
  if (links.resetActiveQuests != nullptr)
    links.resetActiveQuests();

  for (CraftSkillEntry& craft : block->craftSkills)
    craft = CraftSkillEntry{1, {}, 0, {}};
  std::fill(std::begin(block->words5197040), std::end(block->words5197040), uint16_t{0xFFFF});
  std::fill(std::begin(block->words5197072), std::end(block->words5197072), uint16_t{0xFFFF});
  block->word5197068 = 0;

  for (int32_t& value : block->clampedValues)
    setProgressClampedValue(&value, 0);

  if (links.refreshStore1Items != nullptr)
    links.refreshStore1Items();
  block->countedActions = 0;

  restartPlayClock();
  g_playClock.playTime = 0;
  g_playClock.onlinePlayTime = 0;
}

int32_t getStoryProgressLevel(const GAME_PROGRESS_DATA* block) {
  if (block == nullptr)
    return 1;
  const int32_t level = block->scriptVars[kStoryProgressVar] / 1000;
  return level < 1 ? 1 : level;
}

PlayClock& playClock() { return g_playClock; }

void setCurrentWeaponStyleSource(int32_t (*source)()) { g_weaponStyleSource = source; }

void restartPlayClock() {
  g_playClock.remainder = 0;
  g_playClock.lastSample = playClockNow();
}

void countPlayTime(bool online, bool store) {
  const uint64_t now = playClockNow();
  const uint32_t elapsed =
      g_playClock.remainder + (static_cast<uint32_t>(now) - static_cast<uint32_t>(g_playClock.lastSample));
  const uint32_t seconds = elapsed / 1000000u;
  g_playClock.remainder = elapsed % 1000000u;
  g_playClock.playTime += seconds;
  if (online)
    g_playClock.onlinePlayTime += seconds;

  GAME_PROGRESS_DATA* block = liveGameProgress();
  const int32_t style = g_weaponStyleSource != nullptr ? g_weaponStyleSource() : 0;
  if (seconds > 0 && style > 0 && style <= 0xFF) {
    // The records are kept in style order; unused ones (style 0) sort first.
    WEAPON_STYLE_RECORD* first = std::begin(block->weaponStyles);
    WEAPON_STYLE_RECORD* last = std::end(block->weaponStyles);
    WEAPON_STYLE_RECORD* found = std::lower_bound(
        first, last, style, [](const WEAPON_STYLE_RECORD& record, int32_t key) { return record.style < key; });
    if (found != last && found->style == style) {
      const uint64_t sum = static_cast<uint64_t>(found->playSeconds) + seconds;
      found->playSeconds = sum > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(sum);
    }
  }
  g_playClock.lastSample = now;
  if (store) {
    block->playTime = g_playClock.playTime;
    block->onlinePlayTime = g_playClock.onlinePlayTime;
  }
}
