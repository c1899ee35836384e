// Process-wide system state for game code: the system pad, the decide and
// cancel buttons, the region, the store language, the display option, the
// current system notice and a few forwarding helpers.
#pragma once

#include <cstdint>

struct sysMsgPackRequest;

// ---- system pad (0 while no pad exists)
// Newly pressed, held and auto-repeat button bits of the published pad state.
uint32_t sysPadGetTrigger();
uint32_t sysPadGetHold();
uint32_t sysPadGetRepeat();
// The left stick's x and y after the deadzone.
int16_t sysPadGetAxis0();
int16_t sysPadGetAxis1();

// ---- decide and cancel buttons (pad bit values: 2 Cross, 4 Circle)
// An installed hook answers first; -1 from it means "no opinion".
using sysButtonHook = int32_t (*)();
void sysSetDecideButtonHook(sysButtonHook hook);
void sysSetCancelButtonHook(sysButtonHook hook);
// Swaps the default assignment (Circle decides, Cross cancels).
void sysSetDecideCancelSwap(bool swapped);
bool sysGetDecideCancelSwap();
int32_t sysGetDecideButton();
int32_t sysGetCancelButton();
// Makes the pad's keyboard merge follow sysGetDecideButton.
void sysInstallPadDecideQuery();

// ---- region (index 0: none)
struct sysRegion {
  const char* countryCode;
  const char* languageCode;
  const char* countryName;
};
constexpr int32_t kSysRegionCount = 7; // index 0 and six regions
// Sets the current region; false (and no change) for an index outside 0..6.
bool sysSetRegion(int32_t index);
int32_t sysGetRegion();
bool sysHasRegion();
// Country code of the current region, null for index 0.
const char* sysGetRegionCode();
// The table row of an index, null for 0 or an index outside the table.
const sysRegion* sysGetRegionInfo(int32_t index);

// The store platform's language name (cached after the first non-empty answer), null while empty.
const char* sysGetStoreLanguage();

// A boolean display option written by the graphics settings (true at start).
bool sysGetDisplayOption();
void sysSetDisplayOption(bool on);

// ---- system notice
// The notice object shown now: a check on three values and a notification with two flags.
class sysSystemNotice {
public:
  virtual ~sysSystemNotice() = default;
  virtual bool check(int32_t flagB, int32_t c, int32_t d) = 0;
  virtual void notify(int32_t flagA, int32_t flagB) = 0;
};
// The current notice (null when none).
sysSystemNotice* sysGetCurrentNotice();
void sysSetCurrentNotice(sysSystemNotice* notice);
// Passes (flagA, flagB) to the current notice when its check with (flagB, c, d) succeeds.
void sysNotifyCurrentNotice(int32_t flagA, int32_t flagB, int32_t c, int32_t d);

// Debug text of release builds: discarded.
void sysDebugPrint(const char* text);
// Hands a request record to the back-end request worker; its result (-1 when refused).
int32_t sysMsgPackSubmit(const sysMsgPackRequest* request);

// ---- name tables
struct sysNameEntry {
  char name[128];
  int32_t id; // -1: unused
};
static_assert(sizeof(sysNameEntry) == 132);
struct sysNameTable {
  sysNameEntry* entries;
  int32_t count;
};
// The first entry whose id is -1 or whose name is empty; null without storage or without one.
sysNameEntry* sysFindUnusedName(const sysNameTable* table);
