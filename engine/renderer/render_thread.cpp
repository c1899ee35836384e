#include "engine/renderer/render_thread.h"

#include "platform/os/os.h"

namespace Radad::PRendering {

namespace {
std::atomic<uint32_t> g_renderThreadId{0};
}

void setRenderThreadId(uint32_t threadId) { g_renderThreadId.store(threadId, std::memory_order_release); }

uint32_t renderThreadId() { return g_renderThreadId.load(std::memory_order_acquire); }

bool isRenderThread() {
  const uint32_t id = renderThreadId();
  return id != 0 && id == Platform::Os::currentThreadId();
}

PRenderThread& PRenderThread::getInstance() {
  // Never destroyed: renderers of static objects still ask for it at exit.
  static PRenderThread* instance = new PRenderThread();
  return *instance;
}

void PRenderThread::closeObjects() {
  for (PEvent& fence : m_fences)
    fence.close();
  m_pending.close();
  m_postLock.close();
  m_freeSlots.close();
}

PResult PRenderThread::start() {
  if (isRunning())
    return 18;
  m_writeIndex = 0;
  m_lastPosted.store(-1);
  m_executed.store(0);
  PResult result = m_freeSlots.create(kQueueSlots, kQueueSlots);
  if (result == 0)
    result = m_postLock.create(1, 1);
  if (result == 0)
    result = m_pending.create(0, kQueueSlots);
  for (uint32_t i = 0; result == 0 && i < kQueueSlots; ++i)
    result = PEvent::create(m_fences[i], 0);
  if (result != 0) {
    closeObjects();
    return 9;
  }
  PThreadCreateParams params;
  params.entry = &PRenderThread::threadMain;
  params.argument = this;
  params.stackSize = kStackSize;
  params.name = "RadadEngineRenderThread";
  m_state.store(kStateRunning, std::memory_order_release);
  result = PThread::create(m_thread, params);
  if (result != 0) {
    m_state.store(kStateStopped, std::memory_order_release);
    closeObjects();
    return result;
  }
  return 0;
}

uint32_t PRenderThread::threadMain(void* argument) {
  PRenderThread* self = static_cast<PRenderThread*>(argument);
  uint32_t readIndex = 0;
  for (;;) {
    self->m_pending.wait();
    const PRenderItem item = self->m_items[readIndex];
    if (item.m_function != nullptr) {
      item.m_function(item.m_data, item.m_record);
      self->m_executed.fetch_add(1, std::memory_order_acq_rel);
    }
    self->m_fences[readIndex].set();
    readIndex = (readIndex + 1) % kQueueSlots;
    self->m_freeSlots.signal(1);
    if (item.m_function == nullptr)
      break;
  }
  return 0;
}

PResult PRenderThread::post(PRenderFunction function, void* data, void* record) {
  if (!isRunning())
    return 21;
  m_freeSlots.wait();
  m_postLock.wait();
  const uint32_t slot = m_writeIndex;
  m_writeIndex = (m_writeIndex + 1) % kQueueSlots;
  m_fences[slot].reset();
  m_items[slot] = PRenderItem{function, data, record};
  m_lastPosted.store(static_cast<int32_t>(slot), std::memory_order_release);
  m_postLock.signal(1);
  m_pending.signal(1);
  return 0;
}

void PRenderThread::flush() {
  if (!isRunning() || isRenderThread())
    return;
  const int32_t slot = m_lastPosted.load(std::memory_order_acquire);
  if (slot < 0)
    return;
  m_fences[slot].wait();
}

void PRenderThread::stop() {
  if (!isRunning())
    return;
  flush();
  // The quit item: the thread leaves its loop after setting its fence.
  m_freeSlots.wait();
  m_postLock.wait();
  const uint32_t slot = m_writeIndex;
  m_writeIndex = (m_writeIndex + 1) % kQueueSlots;
  m_fences[slot].reset();
  m_items[slot] = PRenderItem{nullptr, nullptr, nullptr};
  m_postLock.signal(1);
  m_pending.signal(1);
  m_thread.join();
  closeObjects();
  m_rendering.store(false, std::memory_order_release);
  setRenderThreadId(0);
  m_state.store(kStateStopped, std::memory_order_release);
}

PResult PRenderThread::beginRendering() {
  m_rendering.store(true, std::memory_order_release);
  return post([](void*, void*) { setRenderThreadId(Platform::Os::currentThreadId()); }, nullptr, nullptr);
}

} // namespace Radad::PRendering
