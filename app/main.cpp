// Process entry: the per-user single-instance lock, the crash guard, the
// worker-count setting and the game's modules, then the framework's driver
// over the one application object (it boots the game, reads the options,
// starts the engine, creates the window and runs frames until WM_QUIT).
//
// Two switches are the executable's own and the framework ignores them:
// "-frames N" ends the run after N frames, "-verbose" prints proc changes.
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
#include "platform/os/os.h"
#include "platform/window/window.h"
#include "system/proc/init_proc.h"

namespace {

// The one application object and the first proc.
CAppMain g_application;
CInitProc g_initProc;

constexpr const char* kInstanceLockName = "ZEPHAL_PC_APP";

void readOwnSwitches(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-verbose") == 0) {
      g_application.verbose = true;
    } else if (std::strcmp(argv[i], "-frames") == 0 && i + 1 < argc) {
      g_application.frameLimit = std::strtoull(argv[++i], nullptr, 10);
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
  Platform::Window::installCloseSignals();

  const int32_t result = Radad::PFramework::frameworkMain(argc, argv);

  // The close handling terminated the engine; a run that never started it
  // finds nothing to do here.
  Radad::terminateEngine();
  Platform::Os::releaseSingleInstanceLock(instanceLock);
  return result;
}
