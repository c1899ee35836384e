#include "game/save/graphics_settings_process.h"

#include <cstring>

#include "platform/window/window.h"
#include "system/app/app_main_base.h"
#include "system/mt/mt.h"

namespace {

// The record every run starts from (before any file is read).
sysGraphicsSettings g_applied = kDefaultGraphicsSettings;
sysGraphicsSettings g_previous{};
bool g_displayOption = true;
bool g_changed = false;
GraphicsSettingsStore g_store;

constexpr uint32_t kRenderTargetSizes[3] = {8192, 4096, 1024};

class CGraphicsSettingsProc : public sysMtClass {
public:
  void run(MTCB* block) override {
    while ((block->flags & kMtStopRequested) == 0) {
      processGraphicsSettings();
      MtWait(1);
    }
  }
};
CGraphicsSettingsProc* g_proc = nullptr;

uint32_t displayModeToWindowMode(uint8_t displayMode) {
  // Record: 0 windowed, 1 borderless at desktop size, 2 exclusive fullscreen
  // (which keeps the windowed style underneath).
  return displayMode == 1 ? CAppMainBase::kBorderlessDesktop : CAppMainBase::kWindowed;
}

} // namespace

void applyGraphicsSettings(const sysGraphicsSettings& settings) {
  CAppMainBase* app = CAppMainBase::getInstance();
  if (app == nullptr) {
    return;
  }
  // A width or height below 1 (a hand-edited file) would make an empty target.
  const uint32_t width = settings.windowWidth > 0 ? static_cast<uint32_t>(settings.windowWidth) : 1u;
  const uint32_t height = settings.windowHeight > 0 ? static_cast<uint32_t>(settings.windowHeight) : 1u;
  app->setRenderSizeAndResize(width, height, 1);
  app->setWindowMode(displayModeToWindowMode(settings.displayMode));
  app->requestFullscreen(settings.displayMode == 2);
  app->setKeepAspect(settings.letterbox != 0);
  app->setVsync(settings.vsync != 0);
  const uint32_t index = settings.renderTargetSizeIndex < 3 ? settings.renderTargetSizeIndex : 1;
  app->setRenderTargetSize(kRenderTargetSizes[index]);
  applyGraphicsSettingsToScene(settings);
  g_applied = settings;
  g_displayOption = settings.fieldOption == 1;
}

void fitGraphicsSettings(sysGraphicsSettings* settings) {
  CAppMainBase* app = CAppMainBase::getInstance();
  if (settings == nullptr || app == nullptr) {
    return;
  }
  uint32_t screenWidth = 0;
  uint32_t screenHeight = 0;
  Platform::Window::current()->screenSize(&screenWidth, &screenHeight);
  if (settings->windowWidth > 0 && settings->windowHeight > 0 &&
      static_cast<uint32_t>(settings->windowWidth) <= screenWidth &&
      static_cast<uint32_t>(settings->windowHeight) <= screenHeight) {
    return;
  }
  const Radad::PArray<sysDisplayMode>& modes = app->enumerateDisplayModes();
  uint64_t bestArea = 0;
  for (uint32_t i = 0; i < modes.count(); ++i) {
    const sysDisplayMode& mode = modes[i];
    const uint64_t area = static_cast<uint64_t>(mode.width) * mode.height;
    if (mode.width <= screenWidth && mode.height <= screenHeight && area > bestArea) {
      bestArea = area;
      settings->windowWidth = static_cast<int32_t>(mode.width);
      settings->windowHeight = static_cast<int32_t>(mode.height);
    }
  }
}

bool processGraphicsSettings() {
  if (!g_changed) {
    return false;
  }
  g_changed = false;
  if (CAppMainBase* app = CAppMainBase::getInstance()) {
    uint32_t width = 0;
    uint32_t height = 0;
    app->getWindowedSize(&width, &height);
    if (width != 0 && height != 0) {
      g_applied.windowWidth = static_cast<int32_t>(width);
      g_applied.windowHeight = static_cast<int32_t>(height);
    }
    g_applied.displayMode = app->isFullscreen() ? 2 : (app->getWindowMode() == CAppMainBase::kWindowed ? 0 : 1);
    g_applied.letterbox = app->getKeepAspect() ? 1 : 0;
    g_applied.vsync = app->getVsync() ? 1 : 0;
  }
  // The flag is raised every frame the window is active: only a record that
  // differs from the one saved last is written.
  if (std::memcmp(&g_applied, &g_previous, sizeof g_applied) == 0) {
    return false;
  }
  if (g_store.save == nullptr || !g_store.save(g_applied)) {
    return false; // the previous copy stays, so the next raise tries again
  }
  g_previous = g_applied;
  return true;
}

const sysGraphicsSettings& appliedGraphicsSettings() { return g_applied; }
void resetPreviousGraphicsSettings() { g_previous = sysGraphicsSettings{}; }
const sysGraphicsSettings& previousGraphicsSettings() { return g_previous; }
bool graphicsDisplayOption() { return g_displayOption; }

void raiseGraphicsSettingsChanged() { g_changed = true; }
bool graphicsSettingsChanged() { return g_changed; }

void setGraphicsSettingsStore(const GraphicsSettingsStore& store) { g_store = store; }

bool loadGraphicsSettingsRecord(sysGraphicsSettings* settings) {
  return settings != nullptr && g_store.load != nullptr && g_store.load(settings);
}

bool startGraphicsSettingsProcess() {
  if (g_proc != nullptr) {
    return true;
  }
  g_proc = new CGraphicsSettingsProc();
  if (!g_proc->start("GraphicsSettings", 0x4000, 200)) {
    delete g_proc;
    g_proc = nullptr;
    return false;
  }
  return true;
}

void stopGraphicsSettingsProcess() {
  delete g_proc; // the base kills its micro-thread
  g_proc = nullptr;
}
