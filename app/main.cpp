// Process entry: engine settings that must be fixed before start-up, the crash
// guard, engine start-up with the game's modules, then the application driver
// over the one application object, and engine termination.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/app_main.h"
#include "engine/core/crash.h"
#include "engine/framework/application.h"
#include "engine/framework/engine_startup.h"
#include "engine/framework/worker_count.h"
#include "engine/world/world.h"
#include "game/main/game_modules.h"
#include "platform/os/os.h"
#include "platform/window/window.h"
#include "game/main/game_spine.h"
#include "game/save/bumper_proc.h"
#include "system/render/event_hooks.h"

namespace {

// The one application object; the game's processes (the first one,
// "InitProc", among them) are made by its start-up pass.
CAppMain g_application;

struct Options {
  bool hideWindow = false;
  bool verbose = false;
  uint64_t frameLimit = 0;  // test option: end after this many frames
  float fixedStep = -1.0f;  // test option: run with this fixed time step
  const char* startProcess = nullptr; // the process the boot screen switches to
};

void closeHeadlessRun() { g_application.requestClose(); }

bool parseOptions(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "-hidewindow") == 0) {
      options->hideWindow = true;
    } else if (std::strcmp(arg, "-verbose") == 0) {
      options->verbose = true;
    } else if (std::strcmp(arg, "-frames") == 0 && i + 1 < argc) {
      options->frameLimit = std::strtoull(argv[++i], nullptr, 10);
    } else if (std::strcmp(arg, "-start") == 0 && i + 1 < argc) {
      options->startProcess = argv[++i];
    } else if (std::strcmp(arg, "-fixedstep") == 0 && i + 1 < argc) {
      options->fixedStep = std::strtof(argv[++i], nullptr);
    } else {
      std::fprintf(stderr, "usage: zephal [-hidewindow] [-verbose] [-frames N] [-fixedstep SECONDS] [-start NAME]\n");
      return false;
    }
  }
  return true;
}

} // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parseOptions(argc, argv, &options)) {
    return 2;
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // The game's crash hook is installed by the application on a beta branch only.
  Radad::installCrashGuard();

  // The default pool reads the worker count when it is first used.
  const uint32_t processors = Platform::Os::processorCount();
  if (processors >= 2) {
    Radad::PFramework::setWorkerCountSetting(processors);
  }
  registerGameModules();
  const Radad::PResult started = Radad::initializeEngine();
  if (started != Radad::kResultOk) {
    std::fprintf(stderr, "engine start-up failed (%u)\n", started);
    return 1;
  }
  std::printf("engine started: %u classes numbered\n", Radad::numberedClassCount());

  Platform::Window::installCloseSignals();
  appInstallInterruptEnd();
  g_application.verbose = options.verbose;
  CGameMain::setTrace(true);
  gameSetStartProcess(options.startProcess);
  // Headless, nothing waits for a player where a screen would show.
  if (options.hideWindow) {
    gameSetHeadlessClose(closeHeadlessRun);
  }
  if (options.fixedStep > 0.0f) {
    requestFixedStep(options.fixedStep);
  }
  Radad::PFramework::PApplicationDriverOptions driverOptions;
  // The application ends a frame-limited run itself (a running game ends
  // through the title first).
  g_application.endAfterFrames = options.frameLimit;
  // A test run with a frame limit runs its frames back to back.
  if (options.frameLimit != 0) {
    driverOptions.frameRate = 0;
  }
  const int32_t result = Radad::PFramework::applicationDriver(g_application, driverOptions);

  // Explicitly, not only at exit: descriptors built after start-up are
  // destroyed before the exit handlers run.
  Radad::terminateEngine();
  return result;
}
