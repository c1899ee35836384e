#include "game/main/field_world.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "engine/core/tty.h"
#include "game/battle/blt_manager.h"
#include "game/character/chr_manager.h"
#include "game/character/model/chr_model_manager.h"
#include "game/main/game_spine.h"
#include "platform/os/os.h"
#include "system/mt/mt.h"

namespace MapInfo {

uint8_t byteAt(const MAP_INFO_DATA* info, int32_t offset) {
  return info != nullptr && offset >= 0 && offset < static_cast<int32_t>(sizeof(info->bytes)) ? info->bytes[offset]
                                                                                              : 0;
}

int16_t int16At(const MAP_INFO_DATA* info, int32_t offset, int16_t fallback) {
  if (info == nullptr || offset < 0 || offset + 2 > static_cast<int32_t>(sizeof(info->bytes))) {
    return fallback;
  }
  return static_cast<int16_t>(info->bytes[offset] | info->bytes[offset + 1] << 8);
}

int32_t int32At(const MAP_INFO_DATA* info, int32_t offset, int32_t fallback) {
  if (info == nullptr || offset < 0 || offset + 4 > static_cast<int32_t>(sizeof(info->bytes))) {
    return fallback;
  }
  uint32_t value = 0;
  for (int32_t i = 3; i >= 0; --i) {
    value = value << 8 | info->bytes[offset + i];
  }
  return static_cast<int32_t>(value);
}

} // namespace MapInfo

// ---------------------------------------------------------------- time-scale mixer

CTimeScaleMixer::CTimeScaleMixer() {
  for (int32_t i = 0; i < kEntryCount; ++i) {
    m_factors[i] = 1.0f;
    m_seconds[i] = 1.0f;
    uint32_t mask = 0xFFFE0u;
    switch (i) {
    case 2: mask = 0xFFFFFu; break;
    case 3: mask = 0xFFEC4u; break;
    case 5: mask = 0u; break;
    case 11: mask = 0xF7FE0u; break;
    case 16: case 18: case 19: mask = 0xFFFE5u; break;
    case 17: mask = 0xFFFE7u; break;
    case 20: case 21: case 22: case 23: mask = 0u; break;
    default: break;
    }
    m_masks[i] = mask;
  }
}

void CTimeScaleMixer::setFactor(int32_t entry, float factor) {
  if (entry < 0 || entry >= kEntryCount) {
    return;
  }
  // NaN fails both comparisons: it takes the lower bound.
  m_factors[entry] = factor > 100.0f ? 100.0f : (factor >= 0.0f ? factor : 0.0f);
}

namespace {
float clampMixerFactor(float factor) {
  // NaN fails both comparisons: it takes the lower bound.
  return factor > 100.0f ? 100.0f : (factor >= 0.0f ? factor : 0.0f);
}
} // namespace

void CTimeScaleMixer::setEntry(int32_t entry, float factor, float second) {
  if (entry < 0 || entry >= kEntryCount) {
    return;
  }
  m_factors[entry] = clampMixerFactor(factor);
  m_seconds[entry] = clampMixerFactor(second);
}

float CTimeScaleMixer::second(int32_t entry) const {
  return entry >= 0 && entry < kEntryCount ? m_seconds[entry] : 1.0f;
}

float CTimeScaleMixer::factor(int32_t entry) const {
  return entry >= 0 && entry < kEntryCount ? m_factors[entry] : 1.0f;
}

uint32_t CTimeScaleMixer::mask(int32_t entry) const { return entry >= 0 && entry < kEntryCount ? m_masks[entry] : 0u; }

float CTimeScaleMixer::scale(uint32_t categories) const {
  float product = 1.0f;
  for (int32_t i = 0; i < kEntryCount; ++i) {
    if ((m_masks[i] & categories) != 0) {
      product *= m_factors[i];
    }
  }
  return product;
}

// ---------------------------------------------------------------- tables

int32_t keyRecordCount(int32_t tableBytes) {
  return std::clamp(tableBytes / kKeyRecordSize, 0, kKeyRecordMax);
}

void buildKeyConfig(const uint8_t* records, int32_t count, uint16_t out[kKeyIdCount]) {
  std::fill(out, out + kKeyIdCount, uint16_t{0});
  if (records == nullptr) {
    return;
  }
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* record = records + static_cast<size_t>(i) * kKeyRecordSize;
    const uint8_t id = record[9];
    const uint16_t value = static_cast<uint16_t>(record[12] | record[13] << 8);
    if (id >= kKeyIdCount) {
      continue;
    }
    out[id] = out[id] == 0 ? value : std::min(out[id], value);
  }
}

std::vector<QuestIndexEntry> buildQuestIndex(const uint8_t* table, int32_t bytes) {
  std::vector<QuestIndexEntry> index;
  if (table == nullptr || bytes < kQuestRecordSize) {
    return index;
  }
  const int32_t count = bytes / kQuestRecordSize;
  index.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* record = table + static_cast<size_t>(i) * kQuestRecordSize;
    int32_t id = 0;
    std::memcpy(&id, record, sizeof(id));
    if (id != 0 && id != 999999) {
      index.push_back(QuestIndexEntry{id, record});
    }
  }
  std::stable_sort(index.begin(), index.end(),
                   [](const QuestIndexEntry& a, const QuestIndexEntry& b) { return a.questId < b.questId; });
  return index;
}

const FieldShell* CFieldWorld::shell(const char* name) const {
  for (const FieldShell& s : shells) {
    if (std::strcmp(s.name, name) == 0) {
      return &s;
    }
  }
  return nullptr;
}

// ---------------------------------------------------------------- neighbours, null form

namespace {
bool g_fieldTrace = false;
} // namespace

void fieldSetTrace(bool on) { g_fieldTrace = on; }

void CFieldNeighbours::note(const char* step, int32_t value) {
  if (g_fieldTrace) {
    Radad::ttyPrintf(0, "field: %s %d\n", step, value);
  }
}

void CFieldNeighbours::waitFrame() {
  const MTCB* current = MtGetCurrent();
  if (current != nullptr && (current->flags & kMtThreadContext) == 0) {
    MtWait(0);
  }
}

void CFieldNeighbours::waitPending(const char* what, int32_t frames) {
  Radad::ttyPrintf(0, "field: still waiting for %s (%d frames)\n", what, frames);
}

const MAP_INFO_DATA* CFieldNeighbours::mapInfo(int32_t /*mapId*/) { return nullptr; }
bool CFieldNeighbours::mapStartPosition(int32_t /*mapId*/, float out[4]) {
  std::fill(out, out + 4, 0.0f);
  return false;
}
bool CFieldNeighbours::routeSearch(int32_t /*mapId*/, int32_t /*entryPoint*/, float /*out*/[4]) { return false; }
bool CFieldNeighbours::routeManagerExists() { return true; }
bool CFieldNeighbours::fileExists(const char* /*path*/) { return false; }
bool CFieldNeighbours::assetManagerBusy() { return false; }
bool CFieldNeighbours::loaderPending() { return false; }
bool CFieldNeighbours::modelThreadBusy() {
  const CChrModelManager* manager = CChrModelManager::instance();
  return manager != nullptr && manager->isBusy();
}
bool CFieldNeighbours::saManagerActive() { return false; }
bool CFieldNeighbours::arrangementLoading() { return false; }
int32_t CFieldNeighbours::trVectorJobs() { return 0; }
bool CFieldNeighbours::systemDialogOpen() { return false; }
bool CFieldNeighbours::eventScriptRunning() { return false; }
int32_t CFieldNeighbours::eventStartKind() { return -1; }
bool CFieldNeighbours::checkEventTriggers(int32_t /*kind*/) { return false; }
void CFieldNeighbours::abortEvents() {}
void CFieldNeighbours::stopKeptEvents() {}
bool CFieldNeighbours::sessionPresent() { return false; }
bool CFieldNeighbours::serverEventsPending() { return false; }
bool CFieldNeighbours::coopSession() { return false; }
bool CFieldNeighbours::graphicsQuality() { return true; }
void CFieldNeighbours::setPresentInterval(int32_t /*interval*/) {}
void CFieldNeighbours::placeParty(const float position[4]) {
  // The entry's fourth value is the facing. A party already on the field is
  // moved; otherwise it is created there.
  CGameMain* game = CGameMain::getInstance();
  CChrManagerCm* characters = game != nullptr ? game->chrManager : nullptr;
  if (characters == nullptr)
    return;
  const float4 at{position[0], position[1], position[2], 0.0f};
  if (characters->getPlayerChr() != nullptr)
    characters->placeParty(at, position[3]);
  else
    characters->createParty(at, position[3], false);
}

bool fieldMapAssetsReady() {
  const CGameMain* game = CGameMain::getInstance();
  CFieldNeighbours* n = fieldNeighbours();
  return game != nullptr && game->fieldWorld != nullptr && n != nullptr && !n->assetManagerBusy();
}
void CFieldNeighbours::warpPlayer(const float /*position*/[4]) {}
void CFieldNeighbours::showMessage(int32_t /*messageId*/, int32_t /*windowId*/) {}
int32_t CFieldNeighbours::onlineSaveState() { return 0; }
bool CFieldNeighbours::mainMenuOpen() { return false; }
bool CFieldNeighbours::uiModeRequestBusy() { return false; }
void CFieldNeighbours::openResultWindow() {}
bool CFieldNeighbours::resultWindowOpen() { return false; }
bool CFieldNeighbours::startEvent(int32_t /*chapter*/, int32_t /*number*/) { return true; }
bool CFieldNeighbours::currentQuest(int32_t* /*questId*/, int32_t* /*objective*/) { return false; }
Quest::CGameOverRetry* CFieldNeighbours::createGameOverRetry() { return nullptr; }
bool CFieldNeighbours::arrangementQueueExists() { return true; }
void CFieldNeighbours::queueArrangementCommand(const CHR_ARRANGEMENT_CMD& /*command*/) {}
void CFieldNeighbours::startPlayerTime(float /*factor*/) {}
void CFieldNeighbours::restartPlayerTime() {}
float CFieldNeighbours::slowMotionSelector() { return 0.0f; }
bool CFieldNeighbours::focusPosition(float /*out*/[2]) { return false; }
bool CFieldNeighbours::hasFocusSource() { return false; }
bool CFieldNeighbours::playerHasAbility(int32_t /*ability*/) { return false; }

namespace {
CFieldNeighbours g_nullNeighbours;
CFieldNeighbours* g_neighbours = &g_nullNeighbours;

// The world set-up's named mutexes and the one handle kept on each.
struct FieldMutex {
  const char* name;
  Platform::Os::Mutex* handle;
};
std::mutex g_mutexLock;
std::vector<FieldMutex>& fieldMutexes() {
  static std::vector<FieldMutex>* list = new std::vector<FieldMutex>; // kept to the end, like the handles
  return *list;
}
} // namespace

CFieldNeighbours* fieldNeighbours() { return g_neighbours; }
void setFieldNeighbours(CFieldNeighbours* neighbours) {
  g_neighbours = neighbours != nullptr ? neighbours : &g_nullNeighbours;
}

bool openFieldMutex(const char* name) {
  if (std::strcmp(name, "Bullete") == 0) {
    openBulletMutex(); // the bullet manager keeps its own handle
    return isBulletMutexReady();
  }
  std::lock_guard<std::mutex> guard(g_mutexLock);
  for (const FieldMutex& m : fieldMutexes()) {
    if (std::strcmp(m.name, name) == 0) {
      return true;
    }
  }
  Platform::Os::Mutex* handle = Platform::Os::createMutex(name);
  if (handle == nullptr) {
    return false;
  }
  fieldMutexes().push_back(FieldMutex{name, handle});
  return true;
}

int32_t fieldMutexHandles(const char* name) { return Platform::Os::namedObjectHandles(name); }

int32_t scheduleTime(const int8_t bytes[5]) {
  return bytes[0] * 10'000'000 + bytes[1] * 100'000 + bytes[2] * 1'000 + bytes[3] * 10 + bytes[4];
}

void applyScheduleTime(int32_t* value, const int8_t bytes[5]) {
  const int32_t time = scheduleTime(bytes);
  if (time > 0) {
    *value = time;
  }
}
