// The render thread: one OS thread ("RadadEngineRenderThread", 64 KB stack)
// that executes items posted to its 16-slot queue in order. Posters take a
// free slot (counting semaphore of 16), serialise on a semaphore of 1, fill
// the slot and reset its fence event; the thread runs the item and sets the
// fence, so a flush waits on the fence of the last item posted. An empty item
// (no function) is the quit signal. Also records which OS thread renders:
// code that waits for the render thread (data-block destroy) checks that it is
// not running on it.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/core/result.h"
#include "engine/core/semaphore.h"
#include "engine/core/thread.h"
#include "engine/render/event.h"

namespace Radad::PRendering {

// Records the render thread's id (Platform::Os::currentThreadId of that thread); 0 clears it.
void setRenderThreadId(uint32_t threadId);
uint32_t renderThreadId();
// Whether the calling thread is the render thread.
bool isRenderThread();

// Work for the render thread: function(data, record).
using PRenderFunction = void (*)(void* data, void* record);

struct PRenderItem {
  PRenderFunction m_function;  // null: the quit signal
  void* m_data;
  void* m_record;
};

class PRenderThread {
public:
  static constexpr uint32_t kQueueSlots = 16;
  static constexpr uint32_t kStackSize = 64 * 1024;
  static constexpr uint32_t kStateNone = 0;     // never started
  static constexpr uint32_t kStateRunning = 1;
  static constexpr uint32_t kStateStopped = 2;

  // The process's render thread record.
  static PRenderThread& getInstance();

  // Creates the semaphores, the 16 fence events (manual reset, not signalled)
  // and the thread: 0, 18 when it runs already, 9 when a semaphore, an event
  // or the thread cannot be created (what was made is closed again).
  PResult start();
  // Queues one item, waiting for a free slot: 0, or 21 when the thread is not
  // running. Items run in posting order.
  PResult post(PRenderFunction function, void* data, void* record);
  // Waits until every item posted before the call has run. Returns at once
  // when the thread is not running or when called on the render thread.
  void flush();
  // Flushes, posts the quit item, joins the thread and closes its events and
  // semaphores; the state becomes 2. Nothing when it is not running.
  void stop();
  // Marks the thread as rendering and posts its start item, which records it
  // as the render thread: 0, or post's result.
  PResult beginRendering();

  uint32_t state() const { return m_state.load(std::memory_order_acquire); }
  bool isRunning() const { return state() == kStateRunning; }
  bool isRendering() const { return m_rendering.load(std::memory_order_acquire); }
  // Items the thread has run since it started (quit item excluded).
  uint32_t executedCount() const { return m_executed.load(std::memory_order_acquire); }

private:
  static uint32_t threadMain(void* self);
  void closeObjects();

  PThread m_thread;
  PSemaphore m_freeSlots;   // 16: slots a poster may fill
  PSemaphore m_postLock;    // 1: one poster at a time
  PSemaphore m_pending;     // items waiting for the thread
  PEvent m_fences[kQueueSlots];
  PRenderItem m_items[kQueueSlots] = {};
  uint32_t m_writeIndex = 0;                 // next slot to fill, under m_postLock
  std::atomic<int32_t> m_lastPosted{-1};     // slot of the last item posted
  std::atomic<uint32_t> m_state{kStateNone};
  std::atomic<bool> m_rendering{false};
  std::atomic<uint32_t> m_executed{0};
};

} // namespace Radad::PRendering
