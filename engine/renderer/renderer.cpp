#include "engine/renderer/renderer.h"

#include <cstring>
#include <mutex>
#include <new>

#include "engine/core/tty.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_instance.h"
#include "engine/renderer/render_state.h"
#include "engine/renderer/render_thread.h"
#include "platform/gfx/device.h"

namespace Radad::PRendering {

namespace {

// Guards the statistics the render thread writes and the main thread reads.
std::mutex& statisticsLock() {
  static std::mutex lock;
  return lock;
}

} // namespace

PRendererBase::~PRendererBase() { terminate(); }

void PRendererBase::setBackBufferSize(uint32_t width, uint32_t height) {
  m_backBufferWidth = width;
  m_backBufferHeight = height;
}

PResult PRendererBase::bind() {
  if (Platform::Gfx::currentDevice() == nullptr)
    return 21;
  m_bound = true;
  return 0;
}

PResult PRendererBase::createSemaphore() {
  if (m_slotSemaphore.m_handle != nullptr)
    return 0;
  PResult result = m_slotSemaphore.create(kCommandSlots, kCommandSlots);
  if (result == 0 && !m_frameDone.m_created)
    result = PEvent::create(m_frameDone, PEvent::kAutoReset);
  return result == 0 ? 0 : 9;
}

PResult PRendererBase::init(uint8_t* commandArea, size_t commandAreaSize, uint8_t* dataArea, size_t dataAreaSize,
                            uint32_t slotCount) {
  if (commandArea == nullptr || dataArea == nullptr)
    return 1;
  if (slotCount == 0 || slotCount > kCommandSlots || commandAreaSize / slotCount < sizeof(PRenderCommand))
    return 5;
  if (m_slotSemaphore.m_handle == nullptr)
    return 21;
  m_commandArea = commandArea;
  m_commandAreaSize = commandAreaSize;
  m_dataArea = dataArea;
  m_dataAreaSize = dataAreaSize;
  m_slotCount = slotCount;
  m_currentSlot = 0;
  m_commandCount = 0;
  m_dataUsed = 0;
  m_slotTaken = false;
  m_slotHasPresent = false;
  m_initialized = true;
  return 0;
}

void PRendererBase::takeSlot() {
  if (!m_slotTaken) {
    m_slotSemaphore.wait();
    m_slotTaken = true;
  }
}

void PRendererBase::record(const PRenderCommand& command) {
  if (!m_initialized)
    return;
  takeSlot();
  const size_t perSlot = m_commandAreaSize / m_slotCount / sizeof(PRenderCommand);
  if (m_commandCount >= perSlot) {
    ++m_droppedCommands;  // the slot is full: later commands of the frame are dropped
    return;
  }
  PRenderCommand* commands =
      reinterpret_cast<PRenderCommand*>(m_commandArea + (m_commandAreaSize / m_slotCount) * m_currentSlot);
  commands[m_commandCount++] = command;
}

PResult PRendererBase::renderMeshInstance(const PMeshInstance* instance, PMaterial* const* materials,
                                          uint32_t materialCount) {
  if (instance == nullptr || (materials == nullptr && materialCount != 0)) {
    return kResultNullArgument;
  }
  PRenderCommand command{};
  command.m_kind = kCommandMeshInstance;
  command.m_values[0] = static_cast<uint32_t>(m_sceneRenderPassType);
  command.m_values[1] = materialCount;
  command.m_pointer = reinterpret_cast<uintptr_t>(instance);
  if (m_initialized && materialCount != 0) {
    // The caller's list may change before the render thread runs: the
    // command reads a copy in the slot's frame data.
    const uint64_t bytes = uint64_t{materialCount} * sizeof(PMaterial*);
    uint8_t* data = bytes <= 0xFFFFFFFFu ? allocateFrameData(static_cast<uint32_t>(bytes)) : nullptr;
    if (data == nullptr) {
      return kResultOutOfMemory;
    }
    std::memcpy(data, materials, static_cast<size_t>(bytes));
    const size_t perSlot = (m_dataAreaSize / m_slotCount) & ~size_t{15};
    command.m_values[2] = static_cast<uint32_t>(data - (m_dataArea + perSlot * m_currentSlot));
    command.m_values[3] = 1;
  }
  record(command);
  ++m_meshInstancesRecorded;
  m_lastMeshInstance = instance;
  m_lastMaterials = materials;
  return kResultOk;
}

uint8_t* PRendererBase::allocateFrameData(uint32_t byteCount) {
  if (!m_initialized)
    return nullptr;
  takeSlot();
  const size_t perSlot = (m_dataAreaSize / m_slotCount) & ~size_t{15};
  const uint32_t aligned = (byteCount + 15u) & ~15u;
  if (aligned < byteCount || m_dataUsed + size_t{aligned} > perSlot)
    return nullptr;
  uint8_t* data = m_dataArea + perSlot * m_currentSlot + m_dataUsed;
  m_dataUsed += aligned;
  return data;
}

PResult PRendererBase::setViewport(int32_t x, int32_t y, uint32_t width, uint32_t height) {
  if (width == 0 || height == 0)
    return 5;
  m_viewport = PViewportRect{x, y, width, height};
  record(PRenderCommand{kCommandViewport, {static_cast<uint32_t>(x), static_cast<uint32_t>(y), width, height, 0}, 0});
  return 0;
}

void PRendererBase::setScissor(const PScissorRect& rect) {
  record(PRenderCommand{kCommandScissor,
                        {static_cast<uint32_t>(rect.left), static_cast<uint32_t>(rect.top),
                         static_cast<uint32_t>(rect.right), static_cast<uint32_t>(rect.bottom), 0},
                        0});
}

void PRendererBase::setBlendState(uint32_t state) {
  if (state == m_blendState)
    return;
  m_blendState = state;
  record(PRenderCommand{kCommandBlendState, {state, 0, 0, 0, 0}, 0});
}

void PRendererBase::bindTexture(const void* texture, uint32_t sampler) {
  record(PRenderCommand{kCommandTexture, {sampler, 0, 0, 0, 0}, reinterpret_cast<uint64_t>(texture)});
}

void PRendererBase::drawIndexed(uint32_t indexCount, uint32_t firstIndex) {
  record(PRenderCommand{kCommandDrawIndexed, {indexCount, firstIndex, 0, 0, 0}, 0});
}

void PRendererBase::clearBackBuffer(float red, float green, float blue) {
  // NaN reads as 0.
  auto byte = [](float v) { return static_cast<uint32_t>(v > 0.0f ? (v < 1.0f ? v * 255.0f + 0.5f : 255.0f) : 0.0f); };
  record(PRenderCommand{kCommandClear, {byte(red), byte(green), byte(blue), 0, 0}, 0});
}

PResult PRendererBase::endFrame() {
  if (!m_initialized)
    return 21;
  // The previous frame first: keep the window answering while the render
  // thread finishes it.
  while (m_framesInFlight.load(std::memory_order_acquire) > 0) {
    if (!m_frameDone.waitFor(kWaitStepMs))
      pumpOneMessage();
  }
  record(PRenderCommand{kCommandPresent, {0, 0, 0, 0, 0}, 0});
  m_slotHasPresent = true;
  return 0;
}

PResult PRendererBase::flush() {
  if (!m_initialized)
    return 21;
  PRenderThread& thread = PRenderThread::getInstance();
  if (!thread.isRunning())
    return 21;
  if (!m_slotTaken || m_commandCount == 0)
    return 0;
  if (m_droppedCommands != 0) {
    ttyPrintf(1, "Renderer: command slot full, %u commands of this frame were dropped\n", m_droppedCommands);
    m_droppedCommands = 0;
  }
  const uint32_t slot = m_currentSlot;
  m_slotCommandCounts[slot] = m_commandCount;
  m_slotPresents[slot] = m_slotHasPresent;
  if (m_slotHasPresent)
    m_framesInFlight.fetch_add(1, std::memory_order_acq_rel);
  const PResult result = thread.post(&PRendererBase::executeSlot, this, reinterpret_cast<void*>(uintptr_t{slot}));
  if (result != 0) {
    if (m_slotHasPresent)
      m_framesInFlight.fetch_sub(1, std::memory_order_acq_rel);
    return result;
  }
  m_currentSlot = (m_currentSlot + 1) % m_slotCount;
  m_commandCount = 0;
  m_dataUsed = 0;
  m_slotTaken = false;
  m_slotHasPresent = false;
  return 0;
}

void PRendererBase::executeMeshInstance(PRenderStatistics& stats, const PMeshInstance* instance,
                                        PMaterial* const* materials, uint32_t materialCount) {
  ++stats.meshInstancesDrawn;
  PGeometry::PMesh* mesh = instance != nullptr ? instance->m_mesh : nullptr;
  const uint32_t segments = mesh != nullptr ? mesh->segmentCount() : 0;
  for (uint32_t i = 0; i < segments; ++i) {
    const PGeometry::PMeshSegment* segment = mesh->segment(i);
    const PMaterial* material = materials != nullptr && i < materialCount ? materials[i] : nullptr;
    const uint32_t indices = segment->m_indexData.m_indexCount;
    if (material == nullptr || indices == 0) {
      ++stats.segmentsSkipped;
      continue;
    }
    ++stats.drawCalls;
    stats.indicesDrawn += indices;
  }
}

void PRendererBase::executeSlot(void* rendererPointer, void* slotValue) {
  PRendererBase* renderer = static_cast<PRendererBase*>(rendererPointer);
  const uint32_t slot = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(slotValue));
  const PRenderCommand* commands = reinterpret_cast<const PRenderCommand*>(
      renderer->m_commandArea + (renderer->m_commandAreaSize / renderer->m_slotCount) * slot);
  const uint32_t count = renderer->m_slotCommandCounts[slot];
  bool presented = false;
  {
    std::lock_guard<std::mutex> guard(statisticsLock());
    PRenderStatistics& stats = renderer->m_statistics;
    for (uint32_t i = 0; i < count; ++i) {
      const PRenderCommand& command = commands[i];
      ++stats.commandsExecuted;
      switch (command.m_kind) {
        case kCommandViewport:
          stats.lastViewport = PViewportRect{static_cast<int32_t>(command.m_values[0]),
                                             static_cast<int32_t>(command.m_values[1]), command.m_values[2],
                                             command.m_values[3]};
          break;
        case kCommandScissor:
          stats.lastScissor = PScissorRect{static_cast<int32_t>(command.m_values[0]),
                                           static_cast<int32_t>(command.m_values[1]),
                                           static_cast<int32_t>(command.m_values[2]),
                                           static_cast<int32_t>(command.m_values[3])};
          break;
        case kCommandBlendState: stats.lastBlendState = command.m_values[0]; break;
        case kCommandTexture: stats.lastSampler = command.m_values[0]; break;
        case kCommandDrawIndexed:
          ++stats.drawCalls;
          stats.indicesDrawn += command.m_values[0];
          break;
        case kCommandPresent: presented = true; break;
        case kCommandMeshInstance: {
          const size_t perSlot = (renderer->m_dataAreaSize / renderer->m_slotCount) & ~size_t{15};
          PMaterial* const* materials =
              command.m_values[3] != 0
                  ? reinterpret_cast<PMaterial* const*>(renderer->m_dataArea + perSlot * slot + command.m_values[2])
                  : nullptr;
          executeMeshInstance(stats, reinterpret_cast<const PMeshInstance*>(command.m_pointer), materials,
                              command.m_values[1]);
          break;
        }
        case kCommandClear:
          // The swap chain is shared with the main thread's resize and read-back.
          lockDeviceContext();
          clearBackBufferNow(static_cast<uint8_t>(command.m_values[0]), static_cast<uint8_t>(command.m_values[1]),
                             static_cast<uint8_t>(command.m_values[2]));
          unlockDeviceContext();
          break;
        default: break;
      }
    }
  }
  if (presented) {
    // The swap chain is shared with the main thread's resize.
    lockDeviceContext();
    presentFrame();
    unlockDeviceContext();
    {
      std::lock_guard<std::mutex> guard(statisticsLock());
      ++renderer->m_statistics.framesPresented;
    }
  }
  if (renderer->m_slotPresents[slot]) {
    renderer->m_framesInFlight.fetch_sub(1, std::memory_order_acq_rel);
    renderer->m_frameDone.set();
  }
  renderer->m_slotSemaphore.signal(1);
}

PRenderStatistics PRendererBase::statistics() const {
  std::lock_guard<std::mutex> guard(statisticsLock());
  return m_statistics;
}

PResult PRendererBase::terminate() {
  if (m_initialized) {
    PRenderThread::getInstance().flush();
    // A slot taken for recording that was never handed over is given back.
    if (m_slotTaken) {
      m_slotSemaphore.signal(1);
      m_slotTaken = false;
    }
  }
  m_initialized = false;
  m_bound = false;
  m_commandArea = nullptr;
  m_dataArea = nullptr;
  m_commandCount = 0;
  m_slotSemaphore.close();
  m_frameDone.close();
  return 0;
}

PResult createJobRenderers(uint32_t count, PRendererForJobs** renderers) {
  if (renderers == nullptr || count == 0 || count > kMaxJobRenderers)
    return 5;
  for (uint32_t i = 0; i < count; ++i) {
    renderers[i] = new (std::nothrow) PRendererForJobs();
    if (renderers[i] == nullptr) {
      releaseJobRenderers(i, renderers);
      return 13;
    }
  }
  return 0;
}

void releaseJobRenderers(uint32_t count, PRendererForJobs** renderers) {
  if (renderers == nullptr)
    return;
  for (uint32_t i = 0; i < count && i < kMaxJobRenderers; ++i) {
    delete renderers[i];
    renderers[i] = nullptr;
  }
}

} // namespace Radad::PRendering
