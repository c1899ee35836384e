// Process entry: the per-user single-instance lock, the crash guard, the
// worker-count setting and the game's modules, then the framework's driver
// over the one application object (it boots the game, reads the options,
// starts the engine, creates the window and runs frames until WM_QUIT).
//
// Three switches are the executable's own and the framework ignores them:
// "-frames N" ends the run after N frames (a running game main ends through
// the title first), "-verbose" prints a frame counter and the exit steps,
// "-start NAME" names the process the boot screen switches to.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/app_main.h"
#include "engine/core/crash.h"
#include "engine/framework/engine_startup.h"
#include "engine/framework/framework_main.h"
#include "engine/framework/worker_count.h"
#include "game/main/game_modules.h"
#include "game/main/game_spine.h"
#include "game/save/bumper_proc.h"
#include "platform/os/os.h"
#include "platform/window/window.h"

namespace {

// The one application object; the game's processes (the first one,
// "InitProc", among them) are made by its start-up pass.
CAppMain g_application;

constexpr const char* kInstanceLockName = "ZEPHAL_PC_APP";

void closeHeadlessRun() { g_application.requestClose(); }

// The framework's "hidden" option, as its option table reads it: "-" or "/",
// then a name starting with "hidden".
bool isHiddenOption(const char* arg) {
  return (arg[0] == '-' || arg[0] == '/') && std::strncmp(arg + 1, "hidden", 6) == 0;
}

void readOwnSwitches(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-verbose") == 0) {
      g_application.verbose = true;
    } else if (std::strcmp(argv[i], "-frames") == 0 && i + 1 < argc) {
      g_application.endAfterFrames = std::strtoull(argv[++i], nullptr, 10);
    } else if (std::strcmp(argv[i], "-start") == 0 && i + 1 < argc) {
      gameSetStartProcess(argv[++i]);
    } else if (isHiddenOption(argv[i])) {
      // Headless, nothing waits for a player where a screen would show.
      gameSetHeadlessClose(closeHeadlessRun);
    }
  }
}

} // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // One instance per user: a second one ends at once.
  const int32_t instanceLock = Platform::Os::acquireSingleInstanceLock(kInstanceLockName);
  if (instanceLock == Platform::Os::kLockHeldElsewhere) {
    return -1;
  }
  // A debugger sees crashes itself; otherwise the guard consults the crash
  // filter, which the game's initialisation may replace.
  if (!Platform::Os::debuggerAttached()) {
    Radad::installCrashGuard();
  }

  // The default pool reads the worker count when it is first used.
  const uint32_t processors = Platform::Os::processorCount();
  if (processors >= 2) {
    Radad::PFramework::setWorkerCountSetting(processors);
  }
  registerGameModules();
  readOwnSwitches(argc, argv);
  // SIGTERM closes the window; SIGINT ends a running game through the title
  // first (a second one closes at once).
  Platform::Window::installCloseSignals();
  appInstallInterruptEnd();
  CGameMain::setTrace(true);

  const int32_t result = Radad::PFramework::frameworkMain(argc, argv);

  // The close handling terminated the engine; a run that never started it
  // finds nothing to do here.
  Radad::terminateEngine();
  Platform::Os::releaseSingleInstanceLock(instanceLock);
  return result;
}
