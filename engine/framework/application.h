// The engine's application object: owns the renderer, starts the render
// thread, holds the viewports, the window and device settings and the frame
// clock, and runs one frame at a time in a fixed order of overridable steps.
// Exactly one application exists per process; its constructor publishes it as
// the application instance the driver, the window procedure and scripts use.
// Everything here runs on the main thread; the render thread only consumes
// the renderer's commands, and stepFrame and shutdown wait for it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/result.h"
#include "engine/framework/input_mapper.h"
#include "engine/particle/particle_app_objects.h"
#include "engine/reflection/type.h"
#include "engine/world/world.h"
#include "engine/world_rendering/world_rendering_state.h"

namespace Radad::PRendering {
class PMaterial;
class PTexture2D;
class PRenderer;
class PRendererForJobs;
struct PRenderInterfaceParams;
} // namespace Radad::PRendering

namespace Radad::PVr {
class PVrTracker;
}

namespace Radad {
class PCluster;
class PSpatialPartition;
class PWorldMatrixController;
}

namespace Radad::PSprite {
class PSpriteCollection;
}

namespace Radad::PSerialization {
class PStreamWriterFile;
}

namespace Radad::PFramework {

class PApplication;
class PApplicationScriptProxy;
class PDebugUtils;

// One area of the back buffer the application draws into, in window pixels
// (y from the top). Each frame the application renders every viewport in
// order and restores the full-window renderer viewport after each.
class PApplicationViewport : public PBase {
public:
  PApplicationViewport(uint32_t x_, uint32_t y_, uint32_t width_, uint32_t height_)
      : x(x_), y(y_), width(width_), height(height_) {}
  // An empty viewport drawing with the application's renderer (how the loader builds one).
  explicit PApplicationViewport(PApplication& application);
  PApplicationViewport(const PApplicationViewport&) = default;
  PApplicationViewport& operator=(const PApplicationViewport&) = default;
  virtual ~PApplicationViewport() = default;

  // A hook for derived viewports; 0.
  virtual PResult hook1();
  // Called by the application's shutdown before the viewport is deleted; 0.
  virtual PResult release();
  // Makes this rectangle the renderer's viewport (y counted from the bottom
  // of the window; the application's renderer when the viewport has none):
  // 21 without an application, else setViewport's result.
  virtual PResult render();
  // Called after the rectangle changed (setRect, the application's resize); 0.
  virtual PResult rectChanged();

  // Places the viewport in the given rectangle: unchanged with aspect 1.0,
  // otherwise the largest centred rectangle of the aspect (bars above and
  // below, or left and right); then rectChanged.
  void setRect(uint32_t x_, uint32_t y_, uint32_t width_, uint32_t height_);

  float getAspect() const { return aspect; }
  uint32_t getWidth() const { return width; }
  uint32_t getHeight() const { return height; }
  uint32_t getX() const { return x; }
  uint32_t getY() const { return y; }

  static PClassDescriptor& staticClassDescriptor();

  // The parameters the application copies in each frame when stereoscopic
  // rendering is on.
  PWorldRendering::PStereoscopicSupport stereoscopic;
  PRendering::PRenderer* renderer = nullptr;
  float aspect = 1.0f;  // width / height kept when placed; 1.0 means any
  uint32_t x = 0;
  uint32_t y = 0;
  uint32_t width = 0;
  uint32_t height = 0;
};

// The window and device settings, member of the application.
struct PApplicationSettings {
  uint32_t width = 1280;
  uint32_t height = 720;
  uint32_t colorBits = 24;
  uint32_t alphaBits = 8;
  uint32_t depthBits = 24;
  uint32_t stencilBits = 8;
  uint32_t msaaSamples = 0;
  uint32_t gpuTimerQuerySets = 0;
  bool vsync = true;        // present with interval 1
  uint32_t resolutionId = 2;
  uint8_t reserved = 0;
  bool hidden = false;
  bool startInMonitorMode = false;
  bool tenBitOutput = false;
  uint64_t existingWindow = 0; // when set no window is created
  uint32_t last = 1;
};

// Initialises, in order, the ten engine modules the application object
// prepares itself (object model, geometry, rendering, serialization, inputs,
// game, developer extensions, post-processing, event, statistics), stopping
// when utilitiesDisabled is set. Each initialize may run again at engine start-up.
void initializeApplicationUtilities();

class PApplication : public PBase {
public:
  // A frame entry: stepFrame or the script-driven callback.
  using FrameCallback = PResult (PApplication::*)();

  PApplication();
  // Releases the members; does not shut down.
  virtual ~PApplication();
  PApplication(const PApplication&) = delete;
  PApplication& operator=(const PApplication&) = delete;

  // The application instance (null before one was constructed).
  static PApplication* getInstance();
  // The descriptor scripts see the application through ("PApplication").
  static PClassDescriptor& staticClassDescriptor();

  // ---- slots 1..30
  // Start-up: clock, render interface, shared resources, render thread,
  // devices, renderer, command and scratch blocks, initApplication, initScene,
  // the clock restarted. 0 or the failing step's result.
  virtual PResult run(char** arguments, int32_t count);
  // Waits for the render thread, releases the viewports, exitScene,
  // exitApplication, then stops the render thread and frees what run made.
  virtual PResult shutdown();
  // 9 when stopped; otherwise the input mapper's update (none yet); 0.
  virtual PResult updateInputs();
  // 9 when stopped; otherwise the installed frame callback's result.
  virtual PResult frameCallback();
  // Raises the resize-pending flag and stores the size, each side at least 1.
  virtual void requestResize(uint32_t width, uint32_t height);
  // Stores the value and raises the activation-pending flag.
  virtual void setActive(bool active);
  // Runs before the window exists; non-zero refuses the start.
  virtual PResult registerScriptFunctions();
  virtual PResult initApplication(char** arguments, int32_t count);
  virtual PResult initScene();
  virtual PResult animate();
  // The world update over the loaded clusters; 0 (nothing to update yet).
  virtual PResult updateWorld(float timeStep);
  virtual PResult exitScene();
  // Releases the world-rendering state's buffers.
  virtual PResult exitApplication();
  virtual PResult preAnimate();
  virtual PResult render();
  // Under the device-context lock: the swap chain and the viewports follow
  // the settings' size (one viewport: the full size; several: each keeps its
  // proportion of the window).
  virtual PResult resize();
  // Shows m_readmeText under the overlay's "Readme" header; 0.
  virtual PResult drawDebugOverlay();
  virtual PResult active();
  virtual PResult onDisplayChange();
  virtual void setCloseRequested(bool flag);
  virtual void onConsoleTextChanged();
  virtual bool isConsoleEnabled();
  // Fixed step (> 0): adds it to the total and makes it the elapsed time;
  // otherwise the total is the clock since m_startTime and the elapsed time the
  // difference to the previous total.
  virtual void updateTime();
  virtual void setCamera(void* camera);
  virtual PResult hook25();
  virtual PSpatialPartition* getSpatialPartition();
  virtual void hook27();
  virtual void hook28();
  virtual void hook29();
  virtual void hook30();

  // One frame (the default frame callback): time, first-frame resize, input
  // latch, preAnimate, frame rate, animate, headset update, pending resize or
  // activation, viewports, render, end of frame and flush.
  PResult stepFrame();
  // The frame callback while an application script runs: 9 when stopped; on
  // the first frame resize; counts the frame and runs the script's next step.
  PResult scriptFrameCallback();
  // Writes the back buffer (both eyes with a headset) as a 24-bit BMP named
  // name, with "-%03d" of the test number before its first "." and the name
  // cut at its first "," (from the second character on). 13 without memory,
  // the stream's error when the file cannot be opened, 9 when writing fails.
  PResult screenshot(const char* name);
  // Makes the script proxy over the text; with text, the script drives the frames.
  void startScript(const char* text, uint64_t length);
  // Whether the running script ended on a broken line or an unknown command
  // or argument.
  bool scriptEndedOnError() const;
  // Creates the VR tracker for the headset in use (or the active one) once.
  void createVrTracker();
  // The developer camera: this frame's mouse movement, the first pad and the
  // first touch device steer the controller (time step dt, move and rotation
  // scales); the mouse is left alone while the debug interface has it.
  void updateCamera(PWorldMatrixController& controller, float dt, float moveScale, float turnScale);
  // The world of the loaded clusters.
  const PWorld* getWorld() const { return &m_world; }
  // Makes a sprite collection of capacity sprites in the application's own
  // cluster, drawing the shared sprite quad with the texture and material
  // (sorted by depth when sort is set), and lists it; null when any step
  // fails, with nothing left in the cluster.
  PSprite::PSpriteCollection* addSpriteCollection(PRendering::PTexture2D* texture, PRendering::PMaterial* material,
                                                  uint32_t capacity, bool sort);
  // Takes every entry of the collection out of the list and removes all its
  // sprites; the collection stays in its cluster.
  void removeSpriteCollection(PSprite::PSpriteCollection* collection);
  // Forgets the input mapper's maps.
  void releaseInputMap() { m_inputMapper.releaseInputMap(); }

  // ---- state (the driver, the window and the game read and write these)
  PWorldRendering::PStereoscopicSupport m_stereoscopic;
  bool m_resizePending = false;
  bool m_activationPending = false;
  bool m_active = false;
  double m_totalElapsedTime = 0.0;
  double m_elapsedTime = 0.0;
  double m_startTime = 0.0;
  void* m_physicsWorld = nullptr;
  void* m_scheduler = nullptr;
  PApplicationScriptProxy* m_scriptProxy = nullptr;
  uint32_t m_scriptFramesStepped = 0;  // frames the script's "Frames" steps ran
  float m_frameRate = 0.0f;
  uint32_t m_frameCount = 0;
  bool m_frameRateValid = false;
  bool m_stopped = false;
  bool m_closeRequested = false;
  float m_fixedTimestep = 0.0f; // 0: real time
  std::vector<PRendering::PRendererForJobs*> m_jobRenderers;
  float m_clockTime = 0.0f;
  PRendering::PRenderer* m_renderer = nullptr;
  PApplicationSettings m_settings;
  uint32_t m_vrRequest = 0; // bit 0: use a headset
  PVr::PVrTracker* m_vrTracker = nullptr;
  PRendering::PRenderInterfaceParams* m_renderInterfaceParams = nullptr;
  FrameCallback m_frameCallback = nullptr;
  PSerialization::PStreamWriterFile* m_inputLog = nullptr;
  uint64_t m_inputLogBytes = 0;
  uint32_t m_swapChainRect[4] = {0, 0, 0, 0};
  uint32_t m_renderInterfaceSizes[2] = {1048576, 262144};
  std::vector<PApplicationViewport*> m_viewports;
  PWorldRendering::PWorldRenderingState m_worldRenderingState;
  PParticle::PParticleAppObject m_particleObjects[PParticle::kParticleAppObjectCount];
  uint8_t* m_commandBlock = nullptr;
  uint8_t* m_scratchBlock = nullptr;
  const char* m_title = "RadadFrameworkApplication";
  std::string m_readmeText;
  uint16_t m_iconId = 0;
  PInputMapper m_inputMapper;
  PDebugUtils* m_debugUtils = nullptr;  // none until the debug drawing gives the application one
  PCluster* m_cluster = nullptr;        // the application's own objects; made with the first of them
  std::vector<PSprite::PSpriteCollection*> m_spriteCollections;
  PWorld m_world;                       // the loaded clusters

  // Kept for the system's application class until its own records take them.
  void* m_scenes = nullptr;           // scene array storage
  uint32_t m_sceneCount = 0;          // its count word; bit 31 marks borrowed storage
  uint8_t m_windowFlag = 0;           // window byte flag
  void (*m_callback)(PApplication* app) = nullptr; // the application's engine callback

  // Sizes of the blocks run makes: the command block holds the renderer's
  // command area and its data area.
  static constexpr uint32_t kCommandAreaSize = 4194304;
  static constexpr uint32_t kDataAreaSize = 16777216;
  static constexpr uint32_t kScratchBlockSize = 4194304;
  // The sizes in use; programs under the scaled test heap table make them smaller.
  uint32_t m_commandAreaSize = kCommandAreaSize;
  uint32_t m_dataAreaSize = kDataAreaSize;
  uint32_t m_scratchBlockSize = kScratchBlockSize;

private:
  // The running frame rate: seconds and frames since the last measurement.
  float m_rateSeconds = 0.0f;
  uint32_t m_rateFrames = 0;
};

} // namespace Radad::PFramework
