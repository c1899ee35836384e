// Loads the game's sys tables from a data folder the way the boot screen does
// and prints what happened: the loader's state as it moves, then each table
// with where its bytes came from (pack, loose file, absent) and its size. When
// the load fails it names every file it looked for, in the order asked.
//
//   data_probe <data folder> [--item <category> <number>] [--newgame]
//
//   --item     prints the item's master record and its display name
//   --newgame  runs the new-game reset and prints the fields it pins
//
// Exit code 0 when the tables are ready (and the item was found), 1 when the
// load failed or the item has no record, 2 for wrong arguments or a folder
// that cannot be mounted.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "game/data/item_data.h"
#include "game/data/item_registry.h"
#include "game/data/owned_items.h"
#include "game/data/sys_data_loader.h"
#include "game/event/script_globals.h"
#include "game/main/game_progress.h"
#include "platform/os/os.h"
#include "system/file/cri_fs.h"
#include "system/file/sys_file.h"
#include "system/memory/heap.h"
#include "system/mt/mt.h"

namespace {

// The load gives up after this many frames (a frame is one step and one
// dispatch round); a healthy load takes a few hundred.
constexpr int32_t kMaxFrames = 2000000;

std::mutex g_pathLock;
std::vector<std::string> g_paths;

// Uses paths as they stand and remembers each one asked for once. The file
// layer asks for the length first (dest null), then for the text.
int32_t recordingPathMaker(char* dest, const char* path) {
  if (path == nullptr)
    return 0;
  const size_t length = std::strlen(path);
  if (dest != nullptr) {
    std::memcpy(dest, path, length + 1);
    std::lock_guard<std::mutex> lock(g_pathLock);
    bool seen = false;
    for (const std::string& known : g_paths)
      seen = seen || known == path;
    if (!seen)
      g_paths.emplace_back(path);
  }
  return static_cast<int32_t>(length) + 1;
}

const char* stateName(int32_t state) {
  switch (state) {
  case kSysTableNotStarted: return "not started";
  case kSysTableLoading: return "loading";
  case kSysTableReady: return "ready";
  case kSysTableFailed: return "failed";
  default: return "?";
  }
}

const char* sourceName(SysTableSource source) {
  switch (source) {
  case SysTableSource::Pack: return "pack";
  case SysTableSource::LooseFile: return "loose file";
  case SysTableSource::Absent: return "absent";
  }
  return "?";
}

int32_t runLoad() {
  int32_t shown = sysTableState;
  std::printf("start: state %d (%s)\n", shown, stateName(shown));
  for (int32_t frame = 0; frame < kMaxFrames; ++frame) {
    const int32_t state = runSysDataLoadStep();
    if (state != shown) {
      std::printf("frame %d: state %d (%s)\n", frame, state, stateName(state));
      shown = state;
    }
    if (state == kSysTableReady || state == kSysTableFailed)
      return state;
    MtWait(0);
    Platform::Os::sleepMs(0);
  }
  std::printf("the load did not end within %d frames\n", kMaxFrames);
  return shown;
}

void printTables() {
  std::printf("tables:\n");
  for (int32_t i = 0; i < kSysTableCount; ++i)
    std::printf("  %3d %-32s %-10s %d bytes\n", i, sysTableName(i), sourceName(sysTableSource(i)), sysTableSize[i]);
}

void printPathsLookedFor() {
  std::lock_guard<std::mutex> lock(g_pathLock);
  std::printf("files looked for:\n");
  for (const std::string& path : g_paths)
    std::printf("  %s\n", path.c_str());
}

bool printItem(int32_t category, int32_t number) {
  const ITEM_FIX_DATA* record = getItemFixDataById(category, number);
  if (record == nullptr) {
    std::printf("item %d %d: no record\n", category, number);
    return false;
  }
  std::printf("item %d %d:\n", category, number);
  std::printf("  number %u category %u name id %u description id %u costume id %u\n", record->number,
              record->category, record->nameId, record->descriptionId, record->costumeId);
  std::printf("  appearance %u price %u base value %u extra value %u required level %u\n", record->appearanceId,
              record->price, record->baseValue, record->extraValue, record->requiredLevel);
  std::printf("  back-end id %d flags 0x%08x flags2 0x%08x%s\n", record->backendId, record->flags, record->flags2,
              (record->flags & kItemFlagStackable) != 0 ? " stackable" : "");
  ITEM_DATA item;
  initItemDataAs(&item, category, number, 1, false);
  char name[256];
  getItemDisplayName(name, sizeof name, &item);
  std::printf("  display name \"%s\"\n", name);
  return true;
}

void printNewGame() {
  startNewGame();
  const GAME_PROGRESS_DATA* block = liveGameProgress();
  std::printf("new game:\n");
  std::printf("  started %u data version %u new-game version %u\n", block->started, block->dataVersion,
              block->newGameVersion);
  std::printf("  money %d home map %u random value %u\n", block->money, block->homeMapId, block->randomValue);
  std::printf("  quest state %u %u %u %d\n", block->questState.current, block->questState.flags,
              block->questState.status, block->questState.questId);
  std::printf("  craft levels");
  for (const CraftSkillEntry& craft : block->craftSkills)
    std::printf(" %u", craft.level);
  std::printf("\n  words at 5197040");
  for (const uint16_t word : block->words5197040)
    std::printf(" %d", static_cast<int16_t>(word));
  std::printf("\n  words at 5197072 %d %d\n", static_cast<int16_t>(block->words5197072[0]),
              static_cast<int16_t>(block->words5197072[1]));
  std::printf("  script flag 1025 %d\n", getScriptFlag(1025) ? 1 : 0);
}

int usage(const char* program) {
  std::fprintf(stderr, "usage: %s <data folder> [--item <category> <number>] [--newgame]\n", program);
  return 2;
}

bool parseInt(const char* text, int32_t* out) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < INT32_MIN || value > INT32_MAX)
    return false;
  *out = static_cast<int32_t>(value);
  return true;
}

} // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (argc < 2)
    return usage(argv[0]);
  const char* folder = argv[1];
  bool wantItem = false;
  bool wantNewGame = false;
  int32_t category = 0;
  int32_t number = 0;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--item") == 0 && i + 2 < argc && parseInt(argv[i + 1], &category) &&
        parseInt(argv[i + 2], &number)) {
      wantItem = true;
      i += 2;
    } else if (std::strcmp(argv[i], "--newgame") == 0) {
      wantNewGame = true;
    } else {
      return usage(argv[0]);
    }
  }

  sysMemInit();
  MtInit();
  CSysFile::setPathMaker(recordingPathMaker);
  CSysFile::createInstance();
  if (CSysFile::instance() == nullptr || CCriFs::instance() == nullptr ||
      CCriFs::instance()->bindDirectoryNormalised(folder, 0) == 0) {
    std::fprintf(stderr, "cannot mount \"%s\"\n", folder);
    CSysFile::shutdown();
    return 2;
  }
  std::printf("data folder %s\n", folder);

  const int32_t state = runLoad();
  printTables();
  bool ok = state == kSysTableReady;
  if (!ok)
    printPathsLookedFor();
  if (wantItem) {
    if (ok && buildItemCategoryRegistry()) {
      ok = printItem(category, number);
    } else {
      std::printf("item %d %d: no item registry\n", category, number);
      ok = false;
    }
  }
  if (wantNewGame)
    printNewGame();

  shutdownSysTables();
  CSysFile::shutdown();
  return ok ? 0 : 1;
}
