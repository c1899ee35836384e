#include "game/data/item_links.h"

#include <cstring>
#include <map>

#include "game/character/chr_progress_data.h"

namespace {

struct LinkState {
  ItemLinks links;
  std::map<int32_t, CHR_PROGRESS_DATA*> progress;
  EquipmentChangeCallback callbacks[kEquipmentChangeCallbackCount] = {};
  ItemLinkLog log;
};

ItemLinks defaults();

LinkState& state() {
  static LinkState* s = [] {
    LinkState* made = new LinkState;
    made->links = defaults();
    return made;
  }();
  return *s;
}

// The log keeps the first calls only: it is for tests, and a game that runs
// without the owners installed must not grow it without end.
constexpr size_t kLogLimit = 4096;

void note(const char* what, int64_t a = 0, int64_t b = 0, int64_t c = 0, int64_t d = 0) {
  if (state().log.calls.size() < kLogLimit)
    state().log.calls.push_back(ItemLinkCall{what, a, b, c, d});
}

CHR_PROGRESS_DATA* defaultProgress(int32_t charaId) {
  const auto found = state().progress.find(charaId);
  return found != state().progress.end() ? found->second : nullptr;
}
void defaultUnlockCostume(int32_t charaId, uint32_t costumeId, int32_t kind, int32_t subKind, int32_t variant) {
  note("unlockCostume", charaId, costumeId, kind, subKind * 100000 + variant);
}
bool defaultExclusiveOf(int32_t, const ITEM_FIX_DATA*) { return false; }
void defaultSetPaletteSkillFlag(uint32_t uid, int32_t category, int32_t value) {
  note("setPaletteSkillFlag", uid, category, value);
}
void defaultUpdatePaletteItemRefs(uint32_t uid, int32_t category, int32_t number, int32_t value) {
  note("updatePaletteItemRefs", uid, category, number, value);
}
void defaultRefreshPaletteSlotSkills(int32_t charaId, int32_t slot, const ITEM_DATA* item) {
  note("refreshPaletteSlotSkills", charaId, slot, item != nullptr ? 1 : 0);
}
void defaultPostQuestEvent(int32_t kind, int32_t category, int32_t number, int32_t value) {
  note("postQuestEvent", kind, category, number, value);
}
void defaultRequestTrophyUnlock(int32_t id) { note("requestTrophyUnlock", id); }
void defaultPlayDataAddCount(int64_t value) { note("playDataAddCount", value); }
void defaultOnStore1ItemRemoved(const ITEM_DATA*) { note("onStore1ItemRemoved"); }
void defaultEvaluateItemEffects(const ITEM_DATA*, int32_t* values) {
  std::memset(values, 0, sizeof(int32_t) * kItemEffectValueCount);
}
int32_t defaultCurrentMapId() { return -1; }
int32_t defaultApplyAreaDiscount(int32_t, int32_t, int32_t) { return 0; }
bool defaultIsQuestProgressFlagged(int32_t questId) {
  note("isQuestProgressFlagged", questId);
  return false;
}
void defaultPlaySe(int32_t id, float volume, int32_t a, int32_t b) {
  note("playSe", id, static_cast<int64_t>(volume * 1000.0f), a, b);
}

ItemLinks defaults() {
  ItemLinks l;
  l.getChrProgressData = defaultProgress;
  l.unlockCostume = defaultUnlockCostume;
  l.isExclusiveEquipmentOf = defaultExclusiveOf;
  l.setPaletteSkillFlag = defaultSetPaletteSkillFlag;
  l.updatePaletteItemRefs = defaultUpdatePaletteItemRefs;
  l.refreshPaletteSlotSkills = defaultRefreshPaletteSlotSkills;
  l.postQuestEvent = defaultPostQuestEvent;
  l.requestTrophyUnlock = defaultRequestTrophyUnlock;
  l.playDataAddCount = defaultPlayDataAddCount;
  l.onStore1ItemRemoved = defaultOnStore1ItemRemoved;
  l.evaluateItemEffects = defaultEvaluateItemEffects;
  l.currentMapId = defaultCurrentMapId;
  l.applyAreaDiscount = defaultApplyAreaDiscount;
  l.isQuestProgressFlagged = defaultIsQuestProgressFlagged;
  l.playSe = defaultPlaySe;
  return l;
}

template <class F>
void take(F& slot, F given, F fallback) {
  slot = given != nullptr ? given : fallback;
}

} // namespace

void setItemLinks(const ItemLinks& links) {
  const ItemLinks d = defaults();
  ItemLinks& l = state().links;
  take(l.getChrProgressData, links.getChrProgressData, d.getChrProgressData);
  take(l.unlockCostume, links.unlockCostume, d.unlockCostume);
  take(l.isExclusiveEquipmentOf, links.isExclusiveEquipmentOf, d.isExclusiveEquipmentOf);
  take(l.setPaletteSkillFlag, links.setPaletteSkillFlag, d.setPaletteSkillFlag);
  take(l.updatePaletteItemRefs, links.updatePaletteItemRefs, d.updatePaletteItemRefs);
  take(l.refreshPaletteSlotSkills, links.refreshPaletteSlotSkills, d.refreshPaletteSlotSkills);
  take(l.postQuestEvent, links.postQuestEvent, d.postQuestEvent);
  take(l.requestTrophyUnlock, links.requestTrophyUnlock, d.requestTrophyUnlock);
  take(l.playDataAddCount, links.playDataAddCount, d.playDataAddCount);
  take(l.onStore1ItemRemoved, links.onStore1ItemRemoved, d.onStore1ItemRemoved);
  take(l.evaluateItemEffects, links.evaluateItemEffects, d.evaluateItemEffects);
  take(l.currentMapId, links.currentMapId, d.currentMapId);
  take(l.applyAreaDiscount, links.applyAreaDiscount, d.applyAreaDiscount);
  take(l.isQuestProgressFlagged, links.isQuestProgressFlagged, d.isQuestProgressFlagged);
  take(l.playSe, links.playSe, d.playSe);
}

const ItemLinks& itemLinks() { return state().links; }

void setEquipmentChangeCallback(int32_t index, EquipmentChangeCallback callback) {
  if (index >= 0 && index < kEquipmentChangeCallbackCount)
    state().callbacks[index] = callback;
}

void runEquipmentChangeCallbacks(int32_t ownerId) {
  for (EquipmentChangeCallback callback : state().callbacks)
    if (callback != nullptr)
      callback(ownerId, 0);
}

std::vector<ItemLinkCall> ItemLinkLog::of(const char* what) const {
  std::vector<ItemLinkCall> out;
  for (const ItemLinkCall& call : calls)
    if (std::strcmp(call.what, what) == 0)
      out.push_back(call);
  return out;
}

ItemLinkLog& itemLinkLog() { return state().log; }

void setDefaultChrProgressData(int32_t charaId, CHR_PROGRESS_DATA* record) {
  if (record != nullptr)
    state().progress[charaId] = record;
  else
    state().progress.erase(charaId);
}

void resetItemLinks() {
  LinkState& s = state();
  s.progress.clear();
  s.log.calls.clear();
  for (EquipmentChangeCallback& callback : s.callbacks)
    callback = nullptr;
  setItemLinks(ItemLinks{});
}
