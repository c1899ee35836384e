// The engine's application driver: owns the window size, the frame clock, the
// viewports and the frame loop. An application derives from PApplication and
// fills the hooks; the engine calls them in a fixed order every frame.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/core/result.h"

namespace Radad::PFramework {

// One area of the back buffer the application draws into.
struct PApplicationViewport {
  uint32_t x = 0;
  uint32_t y = 0;
  uint32_t width = 0;
  uint32_t height = 0;
};

class PApplication {
public:
  static constexpr int32_t kMaxViewports = 4;

  PApplication();
  virtual ~PApplication();
  PApplication(const PApplication&) = delete;
  PApplication& operator=(const PApplication&) = delete;

  // Creates the render interface stand-in and the render thread record, then
  // initApplication, initScene and the first updateTime. 0 or the first failure.
  virtual PResult run();
  // Engine shutdown after the last frame: exitScene, then exitApplication.
  virtual void shutdown();
  virtual void updateInputs() {}
  virtual void frameCallback() {}
  // Records a pending resize (each side at least 1), applied after animate.
  virtual void requestResize(uint32_t width, uint32_t height);
  virtual void setSuspended(bool /*suspended*/) {}
  // Runs before the window exists; non-zero ends the program.
  virtual PResult boot() { return kResultOk; }
  virtual PResult initApplication() { return kResultOk; }
  virtual PResult initScene() { return kResultOk; }
  virtual PResult animate() { return kResultOk; }
  virtual void updateWorld() {}
  virtual PResult exitScene() { return kResultOk; }
  virtual PResult exitApplication() { return kResultOk; }
  virtual PResult preAnimate() { return kResultOk; }
  virtual PResult render() { return kResultOk; }
  // Resizes the swap chain, the back buffers and viewport 0 to the window size
  // under the device-context lock.
  virtual PResult resize();
  virtual void drawDebugOverlay() {}
  virtual PResult active() { return kResultOk; }
  virtual PResult applyDisplaySettings() { return kResultOk; }
  virtual const char* getPlatformString(int32_t /*which*/) { return nullptr; }
  virtual int32_t getPlatformValue(int32_t /*which*/) { return 0; }
  // The time step: a fixed step (> 0) advances the application time by it;
  // otherwise the application time is the clock since start less the offset.
  virtual void updateTime();

  // One engine frame: updateTime; resize on the first frame; preAnimate;
  // animate (non-zero is reported and fails the frame); a pending resize;
  // active; set-up and render of every viewport; end of the frame.
  PResult stepFrame();
  // Moves the free camera by the frame time (no camera exists yet).
  void updateCamera(double frameTime, float moveSpeed, float turnSpeed);
  // Frees the input-map state.
  void releaseInputMap();
  // The window's size message: requests a resize when the client size changed
  // since the last call and differs from the window size; a 0 x 0 client
  // (minimised) requests none.
  void pumpWindow();

  // Asks the driver loop to end after the current frame (any thread, signal safe).
  void requestClose() { m_closeRequested.store(true, std::memory_order_release); }
  bool isCloseRequested() const { return m_closeRequested.load(std::memory_order_acquire); }

  // Viewports drawn every frame; there is one from construction.
  int32_t viewportCount() const { return m_viewportCount; }
  PApplicationViewport& viewport(int32_t index) { return m_viewports[index]; }
  // Adds a viewport; its index, or -1 when all are in use.
  int32_t addViewport(const PApplicationViewport& viewport);
  // The viewport being rendered (valid inside render), -1 outside.
  int32_t currentViewport() const { return m_currentViewport; }
  // Frames stepped since run.
  uint64_t frameCount() const { return m_frameCount; }
  bool hasPendingResize() const { return m_resizePending; }

  // State the application reads and writes.
  const char* m_title = nullptr;      // window caption
  uint32_t m_windowWidth = 1280;      // client size of the window
  uint32_t m_windowHeight = 720;
  double m_frameTime = 0.0;           // seconds of the current frame
  float m_fixedTimeStep = -1.0f;      // seconds; negative selects the variable step
  double m_appTime = 0.0;             // application clock (seconds)
  double m_appTimeOffset = 0.0;       // clock seconds not counted as application time
  float m_appTimeFloat = 0.0f;        // the application time as the engine sees it
  bool m_renderContext = false;       // the render context is wanted
  int32_t m_resolutionPreset = 0;
  void* m_scenes = nullptr;           // scene array storage
  uint32_t m_sceneCount = 0;          // its count word; bit 31 marks borrowed storage
  uint8_t m_windowFlag = 0;           // window byte flag
  void (*m_callback)(PApplication* app) = nullptr; // the application's engine callback
  void* m_inputMap = nullptr;         // input-map state

protected:
  // The engine's part of the time step, kept for subclasses that replace updateTime.
  void engineUpdateTime();

private:
  PApplicationViewport m_viewports[kMaxViewports];
  int32_t m_viewportCount = 1;
  int32_t m_currentViewport = -1;
  uint64_t m_frameCount = 0;
  uint32_t m_pendingWidth = 0;
  uint32_t m_pendingHeight = 0;
  bool m_resizePending = false;
  uint32_t m_seenClientWidth = 0;  // client size of the last size message
  uint32_t m_seenClientHeight = 0;
  std::atomic<bool> m_closeRequested{false};
};

// Options of the driver loop: a frame limit for unattended runs (tests and CI).
struct PApplicationDriverOptions {
  uint64_t frameLimit = 0; // 0 runs until a close is requested
  // Frames per second the loop is paced to (60 divided by the vsync interval);
  // 0 runs frames back to back.
  uint32_t frameRate = 60;
};

// Boots the application, runs it and steps frames until a close is requested
// (or the frame limit is reached), then shuts it down. 0 on a clean run, else
// the failing boot or run result.
int32_t applicationDriver(PApplication& app, const PApplicationDriverOptions& options);

} // namespace Radad::PFramework
