#include "engine/framework/framework_main.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <immintrin.h>

#include "engine/core/timer.h"
#include "engine/core/tty.h"
#include "engine/framework/application.h"
#include "engine/framework/engine_startup.h"
#include "engine/framework/framework_window.h"
#include "engine/renderer/render_interface.h"
#include "engine/renderer/render_state.h"
#include "engine/renderer/render_thread.h"
#include "engine/renderer/renderer.h"
#include "engine/vr/hmd_device.h"
#include "engine/vr/vr_tracker.h"
#include "platform/os/os.h"
#include "platform/window/messages.h"

namespace Radad::PFramework {

using namespace Platform::Window;

const char* scriptPath = nullptr;
const char* logPath = nullptr;
const char* inputPath = nullptr;
float fixedTimestep = 0.0f;
int32_t hostWindow = 0;
bool hostGiven = false;
int32_t testNumber = 0;
bool inputDeviceRescanRequested = false;

bool frameLimiterEnabled = false;
uint32_t presentInterval = 1;
uint32_t processorCount = 1;
bool renderContextStarted = false;
bool utilitiesDisabled = false;

namespace {

// The driver's slot for the headset in use.
PVr::PHmdDevice* g_deviceInUse = nullptr;

bool startsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// A C decimal integer: optional sign, leading digits, 0 when there are none.
int32_t decimal(const char* text) {
  while (*text == ' ' || *text == '\t') {
    ++text;
  }
  bool negative = false;
  if (*text == '+' || *text == '-') {
    negative = *text == '-';
    ++text;
  }
  int64_t value = 0;
  while (*text >= '0' && *text <= '9') {
    value = value * 10 + (*text - '0');
    if (value > 0x7FFFFFFFLL) {
      value = 0x80000000LL;
      break;
    }
    ++text;
  }
  return static_cast<int32_t>(negative ? -value : value);
}

// A decimal number in the "C" locale whatever LC_NUMERIC says; 0 when none.
float decimalFloat(const char* text) {
  float value = 0.0f;
  const char* end = text + std::strlen(text);
  if (*text == '+') {
    ++text;
  }
  const std::from_chars_result parsed = std::from_chars(text, end, value, std::chars_format::general);
  if (parsed.ec != std::errc()) {
    return 0.0f;
  }
  return value;
}

struct Resolution {
  const char* name;
  uint32_t width;
  uint32_t height;
  uint32_t id;
};
constexpr Resolution kResolutions[] = {
    {"480i", 720, 480, 0},    {"480p", 720, 480, 0},    {"576i", 720, 576, 1},     {"576p", 720, 576, 1},
    {"720i", 1280, 720, 2},   {"720p", 1280, 720, 2},   {"1080i", 1920, 1080, 3},  {"1080p", 1920, 1080, 3},
    {"2160p", 3840, 2160, 11},
};

bool equalsIgnoringCase(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    char x = *a;
    char y = *b;
    if (x >= 'A' && x <= 'Z') {
      x = static_cast<char>(x - 'A' + 'a');
    }
    if (y >= 'A' && y <= 'Z') {
      y = static_cast<char>(y - 'A' + 'a');
    }
    if (x != y) {
      return false;
    }
  }
  return *a == *b;
}

// A result that ends the loop without being a failure: the application
// script's end, and an application that was stopped.
bool isNormalEnd(PResult result) {
  constexpr PResult kNothingMoreToDo = 17;
  PApplication* app = PApplication::getInstance();
  if (result == kNothingMoreToDo) {
    // A script that stopped on a broken line or an unknown name did not end normally.
    return app == nullptr || !app->scriptEndedOnError();
  }
  return result == kResultFailed && app != nullptr && app->m_stopped;
}

// The headset in use: the active one or the one to follow.
PVr::PHmdDevice* switchingDevice() {
  PVr::PHmdDevice* device = hmdDeviceInUse();
  return device != nullptr ? device : activeHmdDevice();
}

int32_t pump(PFrameworkLoopState* state, bool all) {
  state->inPump = true;
  Message message;
  int32_t waiting = 0;
  for (;;) {
    if (!peekMessage(&message, false)) {
      waiting = 0;
      break;
    }
    if (message.message == WM_QUIT) {
      waiting = 1;
      break;
    }
    peekMessage(&message, true);
    translateMessage(message);
    dispatchMessage(message);
    if (!all) {
      waiting = 1;
      break;
    }
  }
  state->inPump = false;
  return waiting;
}

} // namespace

PVr::PHmdDevice* hmdDeviceInUse() {
  PVr::PHmdDevice** slot = PVr::getVrOutput().m_deviceInUse;
  return slot != nullptr ? *slot : nullptr;
}

void setHmdDeviceInUse(PVr::PHmdDevice* device) {
  PVr::PVrOutput& output = PVr::getVrOutput();
  if (output.m_deviceInUse == nullptr) {
    output.m_deviceInUse = &g_deviceInUse;
  }
  *output.m_deviceInUse = device;
}

PVr::PHmdDevice* activeHmdDevice() { return PVr::getVrOutput().m_activeDevice; }
void setActiveHmdDevice(PVr::PHmdDevice* device) { PVr::getVrOutput().m_activeDevice = device; }

void resetCommandLineSettings() {
  scriptPath = nullptr;
  logPath = nullptr;
  inputPath = nullptr;
  fixedTimestep = 0.0f;
  hostWindow = 0;
  hostGiven = false;
  testNumber = 0;
  inputDeviceRescanRequested = false;
}

void parseCommandLineArgument(PDriverOptions* options, const char* argument, PApplicationSettings* settings) {
  if (argument == nullptr || (argument[0] != '-' && argument[0] != '/')) {
    return;
  }
  const char* s = argument + 1;
  if (std::strcmp(s, "h") == 0 || std::strcmp(s, "help") == 0 || std::strcmp(s, "?") == 0) {
    options->helpRequested = true;
  } else if (std::strcmp(s, "novr") == 0) {
    options->noVr = true;
  } else if (std::strcmp(s, "forcevr") == 0) {
    options->forceVr = true;
  } else if (startsWith(s, "10bitoutput=")) {
    settings->tenBitOutput = decimal(s + 12) != 0;
  } else if (startsWith(s, "script=")) {
    scriptPath = s + 7;
  } else if (startsWith(s, "log=")) {
    logPath = s + 4;
  } else if (startsWith(s, "input=")) {
    inputPath = s + 6;
  } else if (startsWith(s, "timestep=")) {
    fixedTimestep = decimalFloat(s + 9);
  } else if (startsWith(s, "checkerBoard=")) {
    // accepted and ignored
  } else if (startsWith(s, "resolution=")) {
    const char* name = s + 11;
    const Resolution* found = nullptr;
    for (const Resolution& r : kResolutions) {
      if (equalsIgnoringCase(name, r.name)) {
        found = &r;
        break;
      }
    }
    if (found == nullptr) {
      ttyPrintf(1, "The window output resolution is unsupported\n");
      return;
    }
    if (settings->width != found->width) {
      ttyPrintf(0,
                "The window width has been changed from %d to %d due to the \"resolution\" command line argument\n",
                settings->width, found->width);
    }
    if (settings->height != found->height) {
      ttyPrintf(0,
                "The window height has been changed from %d to %d due to the \"resolution\" command line argument\n",
                settings->height, found->height);
    }
    settings->width = found->width;
    settings->height = found->height;
    settings->resolutionId = found->id;
  } else if (startsWith(s, "msaa=")) {
    const uint32_t samples = static_cast<uint32_t>(decimal(s + 5));
    if (samples != settings->msaaSamples) {
      ttyPrintf(0,
                "The number of MSAA samples has been changed from %d to %d due to the \"msaa\" command line "
                "argument\n",
                settings->msaaSamples, samples);
    }
    settings->msaaSamples = samples;
  } else if (startsWith(s, "vsync=")) {
    // 0 turns vertical sync on, 1 turns it off; any other number leaves it on
    // and the message says so.
    const bool vsync = decimal(s + 6) != 1;
    if (vsync != settings->vsync) {
      ttyPrintf(0, "V sync has been toggled due to the \"vsync\" command line argument (now %s)\n",
                vsync ? "ON" : "OFF");
    }
    settings->vsync = vsync;
  } else if (startsWith(s, "host=")) {
    hostWindow = decimal(s + 5);
  } else if (startsWith(s, "hidden")) {
    settings->hidden = true;
  } else if (startsWith(s, "testNum=")) {
    testNumber = decimal(s + 8);
  }
}

void printUsage(const char* programPath) {
  const char* name = programPath != nullptr ? programPath : "";
  for (const char* p = name; *p != '\0'; ++p) {
    if (*p == '/' || *p == '\\') {
      name = p + 1;
    }
  }
  ttyPrintf(2, "Usage: %s -resolution=<resolution> -msaa=<msaa> -vsync<vsync> -host=<host> -script=<C:\\script.txt>\n",
            name);
  ttyPrintf(2, "-? -help\n");
  ttyPrintf(2, "\n");
}

void constructLoopState(PFrameworkLoopState* state, PApplicationSettings* settings) {
  state->settings = settings;
  state->deviceContext = nullptr;
  state->inPump = false;
  state->lastFrameMark = 0.0;
  state->loopStartTime = -1.0;
  PVr::getVrOutput().m_deviceInUse = &g_deviceInUse;
  g_deviceInUse = nullptr;
  PApplication* app = PApplication::getInstance();
  if (app != nullptr && (app->m_vrRequest & 1u) != 0) {
    setHmdDeviceInUse(new PVr::PHmdDevice());
  }
}

PResult startApplication(PFrameworkLoopState* state, char** arguments, int32_t count) {
  PApplication* app = PApplication::getInstance();
  // 1. The first argument naming "-host" with a value embeds the window.
  for (int32_t i = 0; i < count; ++i) {
    const char* argument = arguments[i];
    if (argument == nullptr) {
      continue;
    }
    const char* equals = std::strchr(argument, '=');
    if (equals != nullptr && std::strstr(argument, "-host") != nullptr) {
      hostGiven = true;
      hostWindow = decimal(equals + 1);
      break;
    }
  }
  // 2. A headset to use is initialised for the window size.
  PVr::PHmdDevice* device = hmdDeviceInUse();
  if (device != nullptr && device != activeHmdDevice()) {
    if (device->initialize(state->settings->width, state->settings->height)) {
      setActiveHmdDevice(device);
    } else {
      delete device;
      setHmdDeviceInUse(nullptr);
    }
  }
  // 3-4. Window and render-interface parameters.
  if (createMainWindow(state) < 0) {
    return kResultFailed;
  }
  static PRendering::PRenderInterfaceParams params;
  params.m_window = reinterpret_cast<void*>(static_cast<uintptr_t>(mainWindow));
  params.m_msaaSamples = state->settings->msaaSamples == 0 ? 1 : state->settings->msaaSamples;
  params.m_reserved = 0;
  params.m_vsync = state->settings->vsync ? 1 : 0;
  app->m_renderInterfaceParams = &params;
  // 5. The application's start-up.
  const PResult result = app->run(arguments, count);
  if (result != kResultOk) {
    app->shutdown();
  }
  // 6. A game that starts on the monitor leaves the headset for later.
  device = hmdDeviceInUse();
  if (device != nullptr && state->settings->startInMonitorMode) {
    ttyPrintf(0, "Starting in non VR mode...");
    app->requestResize(device->m_monitorWidth, device->m_monitorHeight);
    device->m_displayMode = PVr::PHmdDevice::kModeMonitor;
    device->m_requestedDisplayMode = PVr::PHmdDevice::kModeMonitor;
    setHmdDeviceInUse(nullptr);
  }
  return result;
}

PResult idleUpdate() {
  PApplication* app = PApplication::getInstance();
  // 1. The headset switch.
  if (activeHmdDevice() != nullptr) {
    PVr::PHmdDevice* device = switchingDevice();
    if (device->m_displayMode != device->m_requestedDisplayMode) {
      app->m_renderer->flush();
      PRendering::PRenderThread::getInstance().flush();
      if (device->m_displayMode == PVr::PHmdDevice::kModeMonitor &&
          device->m_requestedDisplayMode == PVr::PHmdDevice::kModeVr) {
        ttyPrintf(0, "Switching into VR mode...");
        setHmdDeviceInUse(activeHmdDevice());
        app->createVrTracker();
        app->requestResize(device->m_vrWidth, device->m_vrHeight);
        device->m_displayMode = device->m_requestedDisplayMode;
      } else if (device->m_displayMode == PVr::PHmdDevice::kModeVr &&
                 device->m_requestedDisplayMode == PVr::PHmdDevice::kModeMonitor) {
        ttyPrintf(0, "Switching out of VR mode...");
        app->requestResize(device->m_monitorWidth, device->m_monitorHeight);
        device->m_displayMode = device->m_requestedDisplayMode;
        setHmdDeviceInUse(nullptr);
      }
      ttyPrintf(2, "Finished!\n");
    }
  }
  // 2-3. A device arrival only enumerates: devices are made at start-up,
  // and the framework has no input devices of its own to poll yet.
  if (inputDeviceRescanRequested) {
    inputDeviceRescanRequested = false;
  }
  // 4.
  return app->updateInputs();
}

int32_t pumpAllMessages(void* loopState) { return pump(static_cast<PFrameworkLoopState*>(loopState), true); }
int32_t pumpOneMessage(void* loopState) { return pump(static_cast<PFrameworkLoopState*>(loopState), false); }

void paceFrame(PFrameworkLoopState* state) {
  const double period = presentInterval == 0 ? 0.0 : static_cast<double>(presentInterval) / 60.0;
  if (state->loopStartTime < 0.0) {
    state->loopStartTime = PTimer::readClock() - PTimer::startTime();
  }
  double t = PTimer::readClock() - PTimer::startTime() - state->loopStartTime;
  while (period > t - state->lastFrameMark) {
    _mm_pause();
    t = PTimer::readClock() - PTimer::startTime() - state->loopStartTime;
  }
  state->lastFrameMark = t;
}

int32_t runMainLoop(PFrameworkLoopState* state) {
  PRendering::setPumpHooks(&pumpAllMessages, state, &pumpOneMessage, state);
  PApplication* app = PApplication::getInstance();
  bool failed = false;
  // Posts the close for a failing result; remembers whether it was a failure.
  auto closeFor = [&](PResult result) {
    if (!isNormalEnd(result)) {
      failed = true;
    }
    postMessage(mainWindow, WM_CLOSE, 0, 0);
  };
  Message message;
  uint32_t last = WM_NULL;
  if (peekMessage(&message, false)) {
    last = message.message;
  }
  while (last != WM_QUIT) {
    if (takeDeferredClose() && mainWindow != 0) {
      // A close recorded inside a wait runs now, outside every wait.
      PWindowWin32Base::onClose(mainWindow, state);
    }
    if (peekMessage(&message, true)) {
      last = message.message;
      if (last == WM_QUIT) {
        break;
      }
      translateMessage(message);
      dispatchMessage(message);
      continue;
    }
    last = WM_NULL;
    if (mainWindow == 0) {
      continue; // closing: only WM_QUIT is still to come
    }
    PResult result = idleUpdate();
    if (result != kResultOk) {
      closeFor(result);
      continue;
    }
    if (frameLimiterEnabled) {
      paceFrame(state);
    }
    result = app->frameCallback();
    if (result != kResultOk) {
      closeFor(result);
    }
  }
  PRendering::clearPumpHooks();
  return failed ? 1 : 0;
}

PResult releaseGraphics() {
  if (PVr::PHmdDevice* active = activeHmdDevice()) {
    setHmdDeviceInUse(active);
    delete active;
    setActiveHmdDevice(nullptr);
    setHmdDeviceInUse(nullptr);
  }
  terminateEngine();
  PRendering::getD3D11RenderState()->releaseDevice();
  return kResultOk;
}

int32_t frameworkMain(int32_t argc, char** argv) {
  PApplication* app = PApplication::getInstance();
  if (app == nullptr || argc < 1) {
    return 0;
  }
  // 3. The application's boot; non-zero refuses the start.
  if (app->registerScriptFunctions() != kResultOk) {
    return 0;
  }
  // 4-5. Options and help.
  PDriverOptions options;
  if (argc > 1) {
    for (int32_t i = 0; i < argc; ++i) {
      parseCommandLineArgument(&options, argv[i], &app->m_settings);
    }
  }
  if (options.helpRequested) {
    printUsage(argv[0]);
    return 0;
  }
  // 6. The VR request: forcevr is tested first.
  if (options.forceVr) {
    app->m_vrRequest |= 1u;
    app->m_settings.startInMonitorMode = false;
  } else if (options.noVr) {
    app->m_vrRequest = 0;
  }
  // 7-9.
  PFrameworkLoopState state;
  constructLoopState(&state, &app->m_settings);
  const uint32_t processors = Platform::Os::processorCount();
  if (processors > 1) {
    processorCount = processors;
  }
  renderContextStarted = false;
  // 10-12. Lock event, engine, window and application.
  PResult result = PRendering::ensureDeviceContextLockEvent();
  if (result == kResultOk) {
    result = initializeEngine();
  }
  if (result == kResultOk) {
    result = startApplication(&state, argv, argc);
  }
  if (result != kResultOk) {
    // The failure path: headset, engine, device.
    releaseGraphics();
    return 1;
  }
  // 13.
  return runMainLoop(&state);
}

} // namespace Radad::PFramework
