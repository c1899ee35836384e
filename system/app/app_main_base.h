// The system layer's application class: boots the system core, runs its part of
// every frame (input, micro-threads, the render-mixing hand-off, render passes),
// owns the window and display-mode state and tears everything down at exit.
// Exactly one object of the most derived class exists per process.
#pragma once

#include <cstdint>

#include "engine/container/array.h"
#include "engine/framework/application.h"
#include "engine/memory/allocation.h"
#include "platform/gfx/swap_chain.h"
#include "system/thread/worker_thread_pool.h"

class sysProcMenu;
class sysProcManager;
class CSysPrimJob;
class CRandMT;
class CVblankEvent;

using sysDisplayMode = Platform::Gfx::DisplayMode;

class CAppMainBase : public Radad::PFramework::PApplication, public Radad::PMemoryBase {
public:
  // Window modes: windowed with caption, borderless at the chosen size,
  // borderless over the monitor at its desktop resolution.
  static constexpr uint32_t kWindowed = 0;
  static constexpr uint32_t kBorderless = 1;
  static constexpr uint32_t kBorderlessDesktop = 2;

  CAppMainBase();
  ~CAppMainBase() override;

  static CAppMainBase* getInstance();

  // ---- engine operations
  // Raises the render-context flag, then the engine's run.
  Radad::PResult run(char** arguments, int32_t count) override;
  // Before the window exists: boot parameters, "FileMapping", directories and
  // path slots (the start-up files), the store platform. 0 or 9.
  Radad::PResult registerScriptFunctions() override;
  // System initialisation once the device exists; always 0.
  Radad::PResult initApplication(char** arguments, int32_t count) override;
  Radad::PResult initScene() override { return Radad::kResultOk; }
  // The system's frame update; 3 when the frame time is negative.
  Radad::PResult animate() override;
  Radad::PResult exitScene() override;
  Radad::PResult exitApplication() override;
  Radad::PResult preAnimate() override;
  // Once per viewport; the frame's hand-off to the render-mixing pool runs once per frame.
  Radad::PResult render() override;
  Radad::PResult resize() override;
  // Window activation: pauses or resumes sound, minimises from fullscreen.
  Radad::PResult active() override;

  // ---- operations this class adds
  Radad::PResult onDisplayChange() override { return Radad::kResultOk; }
  virtual void frameHookA() {}
  virtual void frameHookB() {}
  virtual void clearPause() { pauseFlag = 0; }
  virtual void setPause() { pauseFlag = 1; }
  // Passes renderWidth and renderHeight to the render system.
  virtual void applyRenderSize();
  virtual void mountDirectories() {}
  // The text service's per-frame step.
  virtual void updateText();
  virtual void onFlip() {}
  virtual void onVblank() {}
  virtual void onEngineCallback() {}
  virtual double filterFrameTime(double frameTime) { return frameTime; }

  // Display modes and window.
  virtual bool setDisplayMode(const sysDisplayMode& mode, bool apply, Platform::Gfx::SwapChain* swapChain);
  virtual bool setDisplaySize(uint32_t width, uint32_t height, bool apply, Platform::Gfx::SwapChain* swapChain);
  virtual bool setFullscreen(const sysDisplayMode& mode, bool on, Platform::Gfx::SwapChain* swapChain);
  virtual bool setWindowStyle(uint32_t mode);
  virtual bool setRenderSize(uint32_t width, uint32_t height);
  virtual Radad::PResult setOutputSize(uint32_t width, uint32_t height);
  virtual void renderHookA() {}
  virtual void renderHookB() {}
  virtual void renderHookC() {}
  virtual void finishRender();
  virtual void stopActivity() {}
  virtual void translatePath() {}
  // Development data path: the path itself when it starts with the data root,
  // else the root followed by it. Returns the length plus 1 (0 for a null path).
  virtual int32_t makeDataPath(char* destination, const char* path);
  virtual void mountArchives() {}
  virtual void mountHook() {}
  virtual bool isDialogActive() { return false; }
  // Lists the output's R8G8B8A8 modes without scaling, without repeats of the last one.
  virtual const Radad::PArray<sysDisplayMode>& enumerateDisplayModes();
  sysDisplayMode* getSwapChainMode(sysDisplayMode* destination);
  void setWindowedMode(const sysDisplayMode& mode);
  void getWindowedSize(uint32_t* width, uint32_t* height) const;
  void setWindowedSize(uint32_t width, uint32_t height);
  void getRenderSize(uint32_t* width, uint32_t* height) const;
  void setRenderSizeAndResize(uint32_t width, uint32_t height, int32_t windowFollows);
  bool getRenderSizeFollowsWindow() const { return renderSizeFollowsWindow != 0; }
  void setRenderSizeFollowsWindow(bool follows);
  bool getKeepAspect() const { return keepAspect != 0; }
  void setKeepAspect(bool keep) { keepAspect = keep ? 1 : 0; }
  bool isFullscreen() const { return fullscreen != 0; }
  void requestFullscreen(bool on);
  void applyFullscreenState();
  bool isFullscreenChangePending() const { return fullscreenRequested != fullscreen; }
  uint32_t getWindowMode() const { return windowMode; }
  void setWindowMode(uint32_t mode);
  bool getVsync() const { return vsync != 0; }
  void setVsync(bool on);
  uint32_t getRenderTargetSize() const { return renderTargetSize; }
  void setRenderTargetSize(uint32_t size);
  bool getAltEnterEnabled() const { return altEnterEnabled != 0; }
  void setAltEnterEnabled(bool enabled) { altEnterEnabled = enabled ? 1 : 0; }
  // Alt+Enter: switches windowed and borderless-desktop (not in exclusive fullscreen).
  virtual void toggleWindowMode();
  bool getActiveStepDone() const { return activeStepDone != 0; }
  void clearActiveStepDone() { activeStepDone = 0; }
  // Posts a close to the window; the driver ends after the frame.
  void requestClose();
  double getRefreshRate();
  bool isNotPaused() const { return pauseFlag == 0; }
  bool isPaused() const { return pauseFlag != 0; }

  // The keyboard hook of the window's thread: Alt+Enter toggles the window mode.
  static int32_t keyboardHookProc(int32_t code, uint32_t virtualKey, uint32_t keyFlags);

  // Computes the viewport for the window size (animate step 2).
  void updateViewport();

  // ---- state
  // The text shader's load at initialisation: 0, 10 when the file is missing,
  // else why the file did not load (unchanged when a hook loads it).
  uint32_t textShaderResult = Radad::kResultCannotOpen;
  sysProcMenu* procMenu = nullptr;
  sysProcManager* procManager = nullptr;
  int32_t flipCallbackSlot = -1;
  int32_t vblankCallbackSlot = -1;
  CSysPrimJob* primJob = nullptr;
  CRandMT* random = nullptr;
  uint32_t viewportX = 0;
  uint32_t viewportY = 0;
  uint32_t viewportWidth = 0;
  uint32_t viewportHeight = 0;
  Utility::Core::WorkerThreadPool renderMixingPool;
  Radad::PArray<sysDisplayMode> displayModes;
  sysDisplayMode currentMode{};
  sysDisplayMode windowedMode{};
  uint32_t windowedSize[2] = {0, 0};
  uint32_t windowMode = kWindowed;
  uint32_t renderTargetSize = 4096;
  uint8_t modeChangePending = 0;
  uint8_t renderSizeFollowsWindow = 1;
  uint8_t keepAspect = 1;
  uint8_t fullscreen = 0;
  uint8_t fullscreenRequested = 0;
  uint8_t fullscreenChangePending = 0;
  uint8_t vsync = 1;
  uint8_t minimisedFromFullscreen = 0;
  uint8_t altEnterEnabled = 1;
  uint8_t inactive = 0;
  uint8_t activeStepDone = 0;
  uint32_t renderWidth = 0;
  uint32_t renderHeight = 0;
  uint8_t hdrOutput = 0;
  uint8_t pauseFlag = 0;

  // The vblank thread record (started by initApplication).
  CVblankEvent* vblank = nullptr;

private:
  // The render-mixing hand-off of the frame is done (cleared by animate).
  bool m_frameHandOffDone = false;
  // Worker-count setting saved by render and restored by finishRender.
  uint32_t m_savedWorkerCount = 0;
  bool m_keyboardHookInstalled = false;
  bool m_initialised = false;
  // Master volume saved while the window is inactive.
  bool m_volumeSaved = false;
  float m_savedVolume = 0.0f;
};

// Global frame values, read by game code (maintained by animate).
struct sysFrameValues {
  static constexpr int32_t kHistory = 10;
  float frameTime = 0.0f;             // last frame time (seconds)
  float frameRate = 60.0f;            // frames per second of the last frame
  float totalTime = 0.0f;             // sum of the time steps since start
  float frameScale = 0.0f;            // last frame time in 60 Hz frames, 0..60
  float frameScaleMin = 0.0f;         // lower bound of frameScale
  double frameScaleHistory[kHistory] = {}; // newest first
  float frameScaleAverage = 0.0f;
  uint32_t keepAwakeCounter = 600;    // frames until the next keep-awake pulse
};
extern sysFrameValues appFrame;

// The game's inactive flag: raised while the window is not the active one.
extern bool appGameInactive;

// The keep-awake step: counts down; at 0 sends one pulse and starts again at 600.
// Returns whether it pulsed.
bool sendKeepAwakePulse(uint32_t* counter);
// The application clock's seconds since start.
double getAppTime();

// The input-layer stack: the base entry and up to four layers above it.
void pushInputLayer();
void popInputLayer();
// Whether a layer stands above the base (mouse buttons are then disregarded).
bool isInputLayerLocked();
int32_t inputLayerIndex();
