#include "system/app/sys_accessors.h"

#include <atomic>

#include "system/input/pad.h"
#include "system/net/msgpack_worker.h"
#include "system/platform_services/store_language.h"

namespace {

constexpr int32_t kCross = 2;
constexpr int32_t kCircle = 4;

constinit std::atomic<sysButtonHook> g_decideHook{nullptr};
constinit std::atomic<sysButtonHook> g_cancelHook{nullptr};
constinit std::atomic<bool> g_swapped{false};
constinit std::atomic<int32_t> g_region{0};
constinit std::atomic<bool> g_displayOption{true};
constinit std::atomic<sysSystemNotice*> g_notice{nullptr};

// Index 0 stands for "no region". The country name of row 1 is stored as the
// platform reports it.
constexpr sysRegion kRegions[kSysRegionCount] = {
    {nullptr, nullptr, nullptr},
    {"US", "en", "UnitedStatss"},
    {"GB", "en", "United Kingdom"},
    {"FR", "fr", "France"},
    {"JP", "ja", "Japan"},
    {"TW", "zh-TW", "Taiwan"},
    {"KR", "ko", "Korea"},
};

const CSysPadState* padState() {
  const CSysPad* pad = CSysPad::instance();
  return pad != nullptr ? &pad->published() : nullptr;
}

int32_t askHook(const std::atomic<sysButtonHook>& hook) {
  sysButtonHook function = hook.load(std::memory_order_acquire);
  return function != nullptr ? function() : -1;
}

bool decideIsCross() { return sysGetDecideButton() == kCross; }

} // namespace

uint32_t sysPadGetTrigger() { return padState() != nullptr ? padState()->pressed : 0; }
uint32_t sysPadGetHold() { return padState() != nullptr ? padState()->held : 0; }
uint32_t sysPadGetRepeat() { return padState() != nullptr ? padState()->repeat : 0; }
int16_t sysPadGetAxis0() { return padState() != nullptr ? padState()->leftX : 0; }
int16_t sysPadGetAxis1() { return padState() != nullptr ? padState()->leftY : 0; }

void sysSetDecideButtonHook(sysButtonHook hook) { g_decideHook.store(hook, std::memory_order_release); }
void sysSetCancelButtonHook(sysButtonHook hook) { g_cancelHook.store(hook, std::memory_order_release); }
void sysSetDecideCancelSwap(bool swapped) { g_swapped.store(swapped, std::memory_order_relaxed); }
bool sysGetDecideCancelSwap() { return g_swapped.load(std::memory_order_relaxed); }

int32_t sysGetDecideButton() {
  const int32_t answer = askHook(g_decideHook);
  if (answer != -1) {
    return answer;
  }
  return sysGetDecideCancelSwap() ? kCircle : kCross;
}

int32_t sysGetCancelButton() {
  const int32_t answer = askHook(g_cancelHook);
  if (answer != -1) {
    return answer;
  }
  return sysGetDecideCancelSwap() ? kCross : kCircle;
}

void sysInstallPadDecideQuery() { sysSetPadDecideQuery(decideIsCross); }

bool sysSetRegion(int32_t index) {
  if (index < 0 || index >= kSysRegionCount) {
    return false;
  }
  g_region.store(index, std::memory_order_relaxed);
  return true;
}

int32_t sysGetRegion() { return g_region.load(std::memory_order_relaxed); }
bool sysHasRegion() { return sysGetRegion() != 0; }
const char* sysGetRegionCode() { return kRegions[sysGetRegion()].countryCode; }

const sysRegion* sysGetRegionInfo(int32_t index) {
  return index > 0 && index < kSysRegionCount ? &kRegions[index] : nullptr;
}

const char* sysGetStoreLanguage() { return getStoreLanguage(); }

bool sysGetDisplayOption() { return g_displayOption.load(std::memory_order_relaxed); }
void sysSetDisplayOption(bool on) { g_displayOption.store(on, std::memory_order_relaxed); }

sysSystemNotice* sysGetCurrentNotice() { return g_notice.load(std::memory_order_acquire); }
void sysSetCurrentNotice(sysSystemNotice* notice) { g_notice.store(notice, std::memory_order_release); }

void sysNotifyCurrentNotice(int32_t flagA, int32_t flagB, int32_t c, int32_t d) {
  sysSystemNotice* notice = sysGetCurrentNotice();
  if (notice != nullptr && notice->check(flagB, c, d)) {
    notice->notify(flagA, flagB);
  }
}

void sysDebugPrint(const char* /*text*/) {}

int32_t sysMsgPackSubmit(const sysMsgPackRequest* request) {
  return CSysMsgPackWorkerThread::submit(CSysMsgPackWorkerThread::getInstance(), request);
}

sysNameEntry* sysFindUnusedName(const sysNameTable* table) {
  if (table == nullptr || table->entries == nullptr) {
    return nullptr;
  }
  for (int32_t i = 0; i < table->count; ++i) {
    sysNameEntry& entry = table->entries[i];
    if (entry.id == -1 || entry.name[0] == '\0') {
      return &entry;
    }
  }
  return nullptr;
}
