#include "system/input/app_input_action.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "system/file/sys_file.h"
#include "system/input/input_action.h"

namespace {
AppInputGameLink* g_link = nullptr;
std::vector<uint8_t> g_actionFile;
std::vector<uint8_t> g_nameFile;
std::vector<CSysInputBindingRecord> g_workingCopy;
AppInputAction::CInputActionJob* g_job = nullptr;
AppKeyConfig g_keyConfig = [] {
  AppKeyConfig config{};
  for (AppKeyConfigEntry& e : config.pad)
    e.slotId = -1;
  for (AppKeyConfigEntry& e : config.key)
    e.slotId = -1;
  return config;
}();
// The saved tables in use: the system data block's once it binds them.
AppKeyConfig* g_savedKeyConfig = &g_keyConfig;

// Sets that share their inputs with the sets under them.
constexpr int32_t kNonExclusiveSets[] = {1, 4, 12, 37};
constexpr int32_t kAction33 = 33, kAction172 = 172, kProgressUnlocksAction33 = 75;

struct GameStateSource {
  const AppInputGameState* state = nullptr;
  AppInputFlagStore flags;
};

// Which copy this machine reads and writes: during a co-op session the host
// uses its local state and a guest the host's shared copy; outside a session
// the local state while the two owner bytes agree, else the shared copy.
GameStateSource gameStateSource(AppInputGameLink* link) {
  GameStateSource source{link->localGameState(), link->localFlags()};
  const AppInputCoopShare* coop = link->coopShare();
  if (!coop)
    return source;
  bool useShared = coop->inSession ? !coop->isHost : coop->owners[0] != coop->owners[1];
  if (useShared) {
    source.state = coop->sharedState;
    source.flags = coop->ownFlags;
  }
  return source;
}

// Flags change with atomic operations: other flags of the same words may be
// written concurrently.
void changeFlags(const AppInputFlagStore& store, int32_t first, int32_t count, bool set) {
  for (int32_t flag = first; flag < first + count && flag < store.flagCount; ++flag) {
    std::atomic_ref<uint32_t> word(store.words[flag >> 5]);
    uint32_t mask = 1u << (flag & 31);
    if (set)
      word.fetch_or(mask, std::memory_order_acq_rel);
    else
      word.fetch_and(~mask, std::memory_order_acq_rel);
  }
}

int16_t clampSlot(int32_t slot) { return static_cast<int16_t>(std::clamp(slot, 0, kAppKeyConfigSlotMax)); }

void clearEntry(AppKeyConfigEntry& e) {
  std::memset(&e, 0, sizeof(e));
  e.slotId = -1;
}

void storeBinding(AppKeyConfigEntry& e, const CSysInputBinding& b) {
  e.id1 = b.id1;
  e.query1 = b.query1;
  e.mode = b.mode;
  e.id2 = b.id2;
  e.query2 = b.query2;
}

void loadBinding(CSysInputBinding& b, const AppKeyConfigEntry& e) {
  b.id1 = e.id1;
  b.query1 = e.query1;
  b.mode = e.mode;
  b.id2 = e.id2;
  b.query2 = e.query2;
}

AppKeyConfigEntry* findEntry(AppKeyConfigEntry* table, int32_t slot) {
  for (int32_t i = 0; i < kAppKeyConfigEntries; ++i)
    if (table[i].slotId >= 0 && table[i].slotId == slot)
      return &table[i];
  return nullptr;
}

bool inSavedConfig(const CSysInputBindingRecord& r) { return r.configSlot == r.configSlot2; }

// Copies the working copy over the mapping's bindings.
void workingCopyToMapping() {
  CSysInputAction* mapping = CSysInputAction::instance();
  if (!mapping)
    return;
  int32_t count = 0;
  CSysInputBindingRecord* table = mapping->getBindingTable(&count);
  size_t n = std::min(static_cast<size_t>(count), g_workingCopy.size());
  if (table && n > 0)
    std::memcpy(table, g_workingCopy.data(), n * sizeof(CSysInputBindingRecord));
  mapping->recountInvalidInputs();
}

void mappingToWorkingCopy() {
  CSysInputAction* mapping = CSysInputAction::instance();
  int32_t count = 0;
  CSysInputBindingRecord* table = mapping ? mapping->getBindingTable(&count) : nullptr;
  if (!table) {
    g_workingCopy.clear();
    return;
  }
  g_workingCopy.assign(table, table + count);
}
} // namespace

namespace AppInputAction {

Radad::PResult CInputActionJob::execute(void*, uint32_t, uint32_t) {
  run();
  return 0;
}

void CInputActionJob::run() {
  publishActionFlags();
  if (g_link)
    g_link->updatePlayerActionConditions();
}

void setGameLink(AppInputGameLink* link) { g_link = link; }
AppInputGameLink* gameLink() { return g_link; }

void release() {
  CSysInputAction::destroy();
  delete g_job;
  g_job = nullptr;
  g_workingCopy.clear();
  g_workingCopy.shrink_to_fit();
  g_actionFile.clear();
  g_actionFile.shrink_to_fit();
  g_nameFile.clear();
  g_nameFile.shrink_to_fit();
}

bool loadFiles() {
  release();
  CSysFile* file = CSysFile::instance();
  if (!file)
    return false;
  int32_t actionSize = file->getFileSize(kActionFilePath);
  int32_t nameSize = file->getFileSize(kNameFilePath);
  if (actionSize <= 0 || nameSize <= 0)
    return false;
  std::vector<uint8_t> action(static_cast<size_t>(actionSize)), names(static_cast<size_t>(nameSize));
  int32_t actionId = file->requestReadIntoChecked(kActionFilePath, action.data(), actionSize, actionSize);
  int32_t nameId = file->requestReadIntoChecked(kNameFilePath, names.data(), nameSize, nameSize);
  int32_t actionRead = 0, nameRead = 0, actionResult = kSysFileResultMissing, nameResult = kSysFileResultMissing;
  if (actionId >= 0)
    file->pollRequest(actionId, true, &actionRead, &actionResult);
  if (nameId >= 0)
    file->pollRequest(nameId, true, &nameRead, &nameResult);
  if (actionId < 0 || nameId < 0 || actionResult != kSysFileResultOk || nameResult != kSysFileResultOk ||
      actionRead != actionSize || nameRead != nameSize)
    return false;
  g_actionFile = std::move(action);
  g_nameFile = std::move(names);
  return true;
}

bool loadBuffers(const void* actionFile, int64_t actionSize, const void* nameFile, int64_t nameSize) {
  release();
  if (!actionFile || actionSize <= 0 || !nameFile || nameSize <= 0)
    return false;
  const uint8_t* a = static_cast<const uint8_t*>(actionFile);
  const uint8_t* n = static_cast<const uint8_t*>(nameFile);
  g_actionFile.assign(a, a + actionSize);
  g_nameFile.assign(n, n + nameSize);
  return true;
}

bool start() {
  if (g_actionFile.empty())
    return false;
  CSysInputAction* mapping = CSysInputAction::create();
  if (!g_nameFile.empty())
    mapping->loadNameTable(g_nameFile.data(), static_cast<int64_t>(g_nameFile.size()));
  if (!mapping->loadActionTable(g_actionFile.data(), static_cast<int64_t>(g_actionFile.size())))
    return false;
  mapping->setActionSet(kSysActionNoInputSet);
  mappingToWorkingCopy();
  for (int32_t set : kNonExclusiveSets)
    mapping->setSetEnabled(set, false);
  if (!g_job)
    g_job = new CInputActionJob;
  return true;
}

CInputActionJob* getJob() { return g_job; }

bool getAction(int32_t action, bool inMenu, bool force) {
  AppInputGameLink* link = g_link;
  if (!link || !link->gameMainExists())
    return false;
  if (!force && link->timeRate(kTimeRateCategory) <= 0.0f)
    return false;
  int32_t mode = link->gameMode();
  bool modeOk = inMenu ? mode != 4 : (mode == 2 || mode == 3 || link->gashaProcRunning());
  if (!modeOk)
    return false;
  CSysInputAction* mapping = CSysInputAction::instance();
  if (!mapping)
    return false;
  const AppInputGameState* state = gameStateSource(link).state;
  if (state) {
    if (action == kAction33 && state->progress > kProgressUnlocksAction33)
      return mapping->getActionState(action) != 0;
    if (action >= 0 && action < AppInputGameState::kDisabledActionCount &&
        ((state->disabledActions[action >> 5] >> (action & 31)) & 1u) != 0)
      return false;
    if (action == kAction172 && (state->action172Lock & 1u) != 0)
      return false;
  }
  return mapping->getActionState(action) != 0;
}

bool getAnalog(int32_t action, float* x, float* y) {
  CSysInputAction* mapping = CSysInputAction::instance();
  if (!mapping) {
    if (x)
      *x = 0.0f;
    if (y)
      *y = 0.0f;
    return false;
  }
  return mapping->getAnalog(action, x, y);
}

void publishActionFlags() {
  AppInputGameLink* link = g_link;
  if (!link)
    return;
  AppInputFlagStore store = gameStateSource(link).flags;
  if (!store.words)
    return;
  changeFlags(store, kFirstActionFlag, kActionFlagCount, false);
  CSysInputAction* mapping = CSysInputAction::instance();
  int32_t count = mapping ? std::min<int32_t>(mapping->getActionCount(), kActionFlagCount) : 0;
  for (int32_t id = 0; id < count; ++id)
    if (getAction(id, false, false))
      changeFlags(store, kFirstActionFlag + id, 1, true);
}

// ---- key configuration

CSysInputBindingRecord* getWorkingCopy(int32_t* count) {
  if (count)
    *count = static_cast<int32_t>(g_workingCopy.size());
  return g_workingCopy.empty() ? nullptr : g_workingCopy.data();
}

AppKeyConfig& savedKeyConfig() { return *g_savedKeyConfig; }

void bindSavedKeyConfig(AppKeyConfig* storage) { g_savedKeyConfig = storage != nullptr ? storage : &g_keyConfig; }

const AppDefaultKeyRecord* defaultKeyTable(int32_t* count) {
  // No default bindings are shipped yet: both saved lists stay free.
  if (count != nullptr)
    *count = 0;
  return nullptr;
}

bool resetKeyConfig() {
  CSysInputAction* mapping = CSysInputAction::instance();
  if (!mapping || g_actionFile.empty())
    return false;
  if (!mapping->resetBindings(g_actionFile.data(), static_cast<int64_t>(g_actionFile.size())))
    return false;
  mappingToWorkingCopy();
  return true;
}

void exportKeyConfig() {
  AppKeyConfig& config = *g_savedKeyConfig;
  for (int32_t i = 0; i < kAppKeyConfigEntries; ++i) {
    clearEntry(config.pad[i]);
    clearEntry(config.key[i]);
  }
  int32_t next = 0;
  for (const CSysInputBindingRecord& r : g_workingCopy) {
    if (!inSavedConfig(r) || next >= kAppKeyConfigEntries)
      continue;
    AppKeyConfigEntry& pad = config.pad[next];
    AppKeyConfigEntry& key = config.key[next];
    pad.slotId = key.slotId = clampSlot(r.configSlot);
    storeBinding(pad, r.pad);
    storeBinding(key, r.key);
    pad.flags = key.flags = kAppKeyConfigWhole;
    ++next;
  }
  for (const CSysInputBindingRecord& r : g_workingCopy) {
    if (inSavedConfig(r))
      continue;
    int16_t second = clampSlot(r.configSlot2);
    for (int32_t i = 0; i < kAppKeyConfigEntries; ++i) {
      if (config.pad[i].slotId == second)
        clearEntry(config.pad[i]);
      if (config.key[i].slotId == second)
        clearEntry(config.key[i]);
    }
  }
}

void applyKeyConfig() {
  AppKeyConfig& config = *g_savedKeyConfig;
  auto merge = [](AppKeyConfigEntry* table, int16_t slot, const CSysInputBinding& binding) {
    if (AppKeyConfigEntry* e = findEntry(table, slot)) {
      if ((e->flags & kAppKeyConfigChanged) == 0) {
        if (e->flags & kAppKeyConfigWhole)
          storeBinding(*e, binding);
        else
          e->id1 = binding.id1;
      }
      return;
    }
    for (int32_t i = 0; i < kAppKeyConfigEntries; ++i) {
      if (table[i].slotId < 0) {
        table[i].slotId = slot;
        storeBinding(table[i], binding);
        table[i].flags |= kAppKeyConfigWhole;
        return;
      }
    }
  };
  for (const CSysInputBindingRecord& r : g_workingCopy) {
    if (!inSavedConfig(r))
      continue;
    int16_t slot = clampSlot(r.configSlot);
    merge(config.pad, slot, r.pad);
    merge(config.key, slot, r.key);
  }
  for (const CSysInputBindingRecord& r : g_workingCopy) {
    if (inSavedConfig(r))
      continue;
    int16_t second = clampSlot(r.configSlot2);
    for (AppKeyConfigEntry* table : {config.pad, config.key}) {
      if (AppKeyConfigEntry* e = findEntry(table, second)) {
        e->id1 = e->query1 = e->mode = e->id2 = e->query2 = 0;
        e->flags &= static_cast<uint8_t>(~kAppKeyConfigWhole);
      }
    }
  }
  auto takeBack = [](AppKeyConfigEntry* table, int16_t slot, CSysInputBinding& binding) {
    const AppKeyConfigEntry* e = findEntry(table, slot);
    if (!e || (e->flags & kAppKeyConfigChanged) == 0)
      return;
    if (e->flags & kAppKeyConfigWhole)
      loadBinding(binding, *e);
    else
      binding.id1 = e->id1;
  };
  for (CSysInputBindingRecord& r : g_workingCopy) {
    if (!inSavedConfig(r))
      continue;
    int16_t slot = clampSlot(r.configSlot);
    takeBack(config.pad, slot, r.pad);
    takeBack(config.key, slot, r.key);
  }
  workingCopyToMapping();
}

namespace {
bool setInput(AppKeyConfigEntry* table, int32_t slotId, int32_t value) {
  AppKeyConfigEntry* e = findEntry(table, clampSlot(slotId));
  if (!e)
    return false;
  e->id1 = static_cast<uint8_t>(std::clamp(value, 0, 255));
  e->flags |= kAppKeyConfigChanged;
  return true;
}
} // namespace

bool setPadInput(int32_t slotId, int32_t value) { return setInput(g_savedKeyConfig->pad, slotId, value); }
bool setKeyInput(int32_t slotId, int32_t value) { return setInput(g_savedKeyConfig->key, slotId, value); }

bool isKeyInputChanged(int32_t slotId) {
  const AppKeyConfigEntry* e = findEntry(g_savedKeyConfig->key, clampSlot(slotId));
  return e && (e->flags & kAppKeyConfigChanged) != 0;
}

} // namespace AppInputAction
