// The renderer the application owns. It records commands into one of 16
// command slots carved from its first command area (4 MB) and per-frame data
// into its second area (16 MB); a flush hands the current slot to the render
// thread, which executes the commands against the headless device and frees
// the slot. endFrame waits until the render thread has finished the previous
// frame, pumping one window message per 1000 ms step, then records the
// present. Main thread only, except for the execution on the render thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "engine/core/result.h"
#include "engine/core/semaphore.h"
#include "engine/render/event.h"

namespace Radad::PRendering {

class PMaterial;
class PMeshInstance;

// A viewport rectangle; y counts from the bottom of the back buffer.
struct PViewportRect {
  int32_t x;
  int32_t y;
  uint32_t width;
  uint32_t height;
};

// A scissor rectangle in back-buffer pixels, y from the top.
struct PScissorRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

// One recorded command (fixed size, so a slot holds a known number).
struct PRenderCommand {
  uint32_t m_kind;  // PRenderCommandKind
  uint32_t m_values[5];
  uint64_t m_pointer;
};
static_assert(sizeof(PRenderCommand) == 32);

enum PRenderCommandKind : uint32_t {
  kCommandViewport = 1,   // x, y, width, height
  kCommandScissor = 2,    // left, top, right, bottom
  kCommandBlendState = 3, // state number
  kCommandTexture = 4,    // sampler number; pointer: texture
  kCommandDrawIndexed = 5,// index count, first index
  kCommandPresent = 6,
  // scene render pass type, material count, byte offset of the material list
  // in the slot's data area, 1 when the list was stored; pointer: mesh instance
  kCommandMeshInstance = 7,
  kCommandClear = 8,      // red, green, blue (0..255)
};

// What the render thread has executed, for tests and the overlay.
struct PRenderStatistics {
  uint32_t framesPresented;
  uint32_t drawCalls;
  uint64_t indicesDrawn;
  uint32_t commandsExecuted;
  uint32_t lastBlendState;
  uint32_t lastSampler;
  uint32_t meshInstancesDrawn;  // mesh-instance commands executed
  uint32_t segmentsSkipped;     // mesh segments not drawn: no material or no indices
  PScissorRect lastScissor;
  PViewportRect lastViewport;
};

class PRendererBase {
public:
  static constexpr uint32_t kCommandSlots = 16;
  static constexpr uint32_t kWaitStepMs = 1000;

  PRendererBase() = default;
  virtual ~PRendererBase();
  PRendererBase(const PRendererBase&) = delete;
  PRendererBase& operator=(const PRendererBase&) = delete;

  // Slot 1: waits for the work handed over, closes the semaphore and event
  // and forgets the areas; 0. Nothing to do when not initialised.
  virtual PResult terminate();
  // Slot 2: hands the recorded commands to the render thread (an empty slot
  // is not posted): 0, 21 when not initialised or the thread is not running.
  // Commands that did not fit the slot are reported here at level 1.
  virtual PResult flush();

  // Sets the back-buffer size (copied from the device state under its lock).
  void setBackBufferSize(uint32_t width, uint32_t height);
  uint32_t backBufferWidth() const { return m_backBufferWidth; }
  uint32_t backBufferHeight() const { return m_backBufferHeight; }
  // Binds the renderer to the current graphics device: 0, or 21 without one.
  PResult bind();
  bool isBound() const { return m_bound; }
  // Creates the counting semaphore of 16 that limits the command slots in
  // flight: 0, or 9.
  PResult createSemaphore();
  // Takes the two command areas and the slot count (at most 16): 0, 1 for a
  // null area, 5 for a bad count or an area too small for its slots, 21
  // without the semaphore. Success marks the renderer initialised.
  PResult init(uint8_t* commandArea, size_t commandAreaSize, uint8_t* dataArea, size_t dataAreaSize,
               uint32_t slotCount);
  bool isInitialized() const { return m_initialized; }

  // Records a viewport (y from the bottom) and makes it current: 0, or 5 for
  // a zero size.
  PResult setViewport(int32_t x, int32_t y, uint32_t width, uint32_t height);
  const PViewportRect& viewport() const { return m_viewport; }
  // Vertical reference of the current viewport: its top edge counted from the
  // bottom of the back buffer (y + height).
  int32_t verticalReference() const { return m_viewport.y + static_cast<int32_t>(m_viewport.height); }

  // Waits until the render thread has finished the previous frame (1000 ms
  // steps, pumping one message per step), then records the present: 0, or
  // 21 when not initialised.
  PResult endFrame();

  // Draw recording used by dynamic meshes.
  void setScissor(const PScissorRect& rect);
  // Records a blend state when it differs from the last one recorded.
  void setBlendState(uint32_t state);
  uint32_t blendState() const { return m_blendState; }
  void bindTexture(const void* texture, uint32_t sampler);
  void drawIndexed(uint32_t indexCount, uint32_t firstIndex);
  // Records filling the back buffer with a colour (each channel clamped to 0..1).
  void clearBackBuffer(float red, float green, float blue);
  // Reserves bytes (16-byte aligned) of the current slot's data area: null
  // when it does not fit or before init.
  uint8_t* allocateFrameData(uint32_t byteCount);

  // The vertical projection scale of the camera rendered with (1 until a
  // camera sets it); the developer camera scales its sideways moves by it.
  void setProjectionScale(float scale) { m_projectionScale = scale; }
  float projectionScale() const { return m_projectionScale; }

  // The scene render pass type later mesh-instance draws are recorded for.
  void setSceneRenderPassType(int32_t type) { m_sceneRenderPassType = type; }
  int32_t sceneRenderPassType() const { return m_sceneRenderPassType; }
  // Records the draw of a mesh instance with the given materials (one per
  // segment, copied into the frame data) under the current scene render pass
  // type: 0, 1 for a null instance or materials, 13 when the material list
  // does not fit the frame data (nothing recorded). The render thread draws
  // each segment of the instance's mesh that has a material and indices; the
  // instance and its mesh stay alive until the draw has executed.
  PResult renderMeshInstance(const PMeshInstance* instance, PMaterial* const* materials, uint32_t materialCount);
  // Mesh-instance draws recorded so far and the last one's instance and materials.
  uint32_t meshInstancesRecorded() const { return m_meshInstancesRecorded; }
  const PMeshInstance* lastMeshInstance() const { return m_lastMeshInstance; }
  PMaterial* const* lastMaterials() const { return m_lastMaterials; }

  // Commands recorded into the current slot so far.
  uint32_t recordedCommands() const { return m_commandCount; }
  // What the render thread executed so far (read after a flush of the render thread).
  PRenderStatistics statistics() const;

protected:
  void record(const PRenderCommand& command);

private:
  // Waits for the current slot to be free of the render thread (once per slot).
  void takeSlot();
  static void executeSlot(void* renderer, void* slot);
  // Draws each segment of the instance's mesh that has a material and
  // indices, counting into the statistics (render thread).
  static void executeMeshInstance(PRenderStatistics& stats, const PMeshInstance* instance,
                                  PMaterial* const* materials, uint32_t materialCount);

  uint8_t* m_commandArea = nullptr;
  size_t m_commandAreaSize = 0;
  uint8_t* m_dataArea = nullptr;
  size_t m_dataAreaSize = 0;
  uint32_t m_slotCount = 0;
  uint32_t m_currentSlot = 0;
  uint32_t m_commandCount = 0;
  uint32_t m_dataUsed = 0;
  uint32_t m_droppedCommands = 0;  // past the slot's room; reported at the flush
  uint32_t m_backBufferWidth = 0;
  uint32_t m_backBufferHeight = 0;
  bool m_bound = false;
  bool m_initialized = false;
  bool m_slotTaken = false;
  bool m_slotHasPresent = false;
  uint32_t m_blendState = 0xFFFFFFFFu;
  PViewportRect m_viewport = {0, 0, 0, 0};
  int32_t m_sceneRenderPassType = -1;
  float m_projectionScale = 1.0f;
  uint32_t m_meshInstancesRecorded = 0;
  const PMeshInstance* m_lastMeshInstance = nullptr;
  PMaterial* const* m_lastMaterials = nullptr;
  PSemaphore m_slotSemaphore;   // 16: command slots not in flight
  PEvent m_frameDone;           // set when a slot with a present ran
  std::atomic<uint32_t> m_framesInFlight{0};
  uint32_t m_slotCommandCounts[kCommandSlots] = {};
  bool m_slotPresents[kCommandSlots] = {};
  // Written by the render thread, read after a flush.
  PRenderStatistics m_statistics = {};
};

// The application's main renderer.
class PRenderer final : public PRendererBase {};

// A renderer for job threads, one per processor.
class PRendererForJobs final : public PRendererBase {};

// Creates count job renderers into the array (count at most kMaxJobRenderers):
// 0, 5 for a bad count, 13 out of memory.
constexpr uint32_t kMaxJobRenderers = 64;
PResult createJobRenderers(uint32_t count, PRendererForJobs** renderers);
// Deletes the job renderers made by createJobRenderers and nulls the entries.
void releaseJobRenderers(uint32_t count, PRendererForJobs** renderers);

} // namespace Radad::PRendering
