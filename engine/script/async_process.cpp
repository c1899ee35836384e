#include "engine/script/async_process.h"

#include <cstring>

#include "engine/core/tty.h"
#include "engine/memory/allocation.h"
#include "engine/reflection/class_templates.h"
#include "engine/script/callers.h"
#include "engine/script/scheduler.h"
#include "engine/script/script.h"
#include "platform/os/os.h"

namespace Radad::PScripting {

namespace {

constexpr uint32_t kHeaderBytes = sizeof(PAsyncProcessHeader);
constexpr uint32_t kBlockHeaderBytes = sizeof(PAsyncProcessBufferBlock);

uint32_t blockBytes(uint32_t n) { return ((n + 15u) & ~15u) + kBlockHeaderBytes; }

PScriptTargetResolver g_resolver = nullptr;

void registerHeader(PClassDescriptor& d) {
  static PMethodCallerConcrete<decltype(&PAsyncProcessHeader::getAsyncResult)> result(
      &PAsyncProcessHeader::getAsyncResult);
  static PClassCallable record;
  d.addMethod(record, "getAsyncResult", &result);
}

} // namespace

// ---- Headers ----

PTypedObject PAsyncProcessHeader::getAsyncResult() {
  uint32_t state = m_state.load(std::memory_order_acquire);
  while (state == kPending || state == kPendingQueued) {
    if (m_state.compare_exchange_weak(state, kProcessing, std::memory_order_acq_rel, std::memory_order_acquire)) {
      if (m_process != nullptr) {
        m_process(*this);
      }
      m_state.store(kDone, std::memory_order_release);
      break;
    }
  }
  while (m_state.load(std::memory_order_acquire) != kDone) {
    Platform::Os::sleepMs(1);
  }
  PTypedObject result;
  result.m_base = m_resultObject;
  result.m_class = m_resultClass;
  return result;
}

PClassDescriptor& PAsyncProcessHeader::staticClassDescriptor() {
  static PClassDescriptorAbstract<PAsyncProcessHeader> d("PAsyncProcessHeader", registerHeader);
  return d;
}

// ---- Batches ----

PAsyncProcessBatch::PAsyncProcessBatch() : m_lastNext(&m_first) {}

PAsyncProcessBatch::~PAsyncProcessBatch() {
  if (m_owner != nullptr) {
    m_owner->unregisterBatch(*this);
  }
}

void PAsyncProcessBatch::appendHeader(PAsyncProcessHeader& header) {
  header.m_next = nullptr;
  *m_lastNext = &header;
  m_lastNext = &header.m_next;
}

void PAsyncProcessBatch::clearHeaders() {
  m_first = nullptr;
  m_lastNext = &m_first;
}

// ---- Buffer ----

PAsyncProcessBuffer::PAsyncProcessBuffer() { m_owner = nullptr; }

PAsyncProcessBuffer::~PAsyncProcessBuffer() {
  while (m_batches != nullptr) {
    PAsyncProcessBatch* batch = m_batches;
    m_batches = batch->m_nextBatch;
    batch->m_nextBatch = nullptr;
    batch->m_owner = nullptr;
  }
  dropStorage();
  closeLock();
}

PResult PAsyncProcessBuffer::process() {
  for (PAsyncProcessHeader* header = m_first; header != nullptr; header = header->m_next) {
    uint32_t state = header->m_state.load(std::memory_order_acquire);
    if (state != PAsyncProcessHeader::kPending && state != PAsyncProcessHeader::kPendingQueued) {
      continue;
    }
    if (!header->m_state.compare_exchange_strong(state, PAsyncProcessHeader::kProcessing,
                                                 std::memory_order_acq_rel)) {
      continue;
    }
    const PResult result = header->m_process != nullptr ? header->m_process(*header) : kResultOk;
    header->m_state.store(PAsyncProcessHeader::kDone, std::memory_order_release);
    if (result != kResultOk) {
      return result;
    }
  }
  return kResultOk;
}

PResult PAsyncProcessBuffer::setStorage(uint32_t capacity) {
  capacity &= ~15u;
  uint8_t* storage = capacity != 0 ? static_cast<uint8_t*>(engineAllocate(capacity, 16, -1)) : nullptr;
  if (capacity != 0 && storage == nullptr) {
    return kResultOutOfMemory;
  }
  PScopedLock hold(m_lock);
  engineFree(m_start);
  m_start = storage;
  m_end = storage != nullptr ? storage + capacity : nullptr;
  m_capacity = storage != nullptr ? capacity : 0;
  m_insert = m_start;
  m_oldest = reinterpret_cast<PAsyncProcessBufferBlock*>(m_start);
  m_last = nullptr;
  return kResultOk;
}

void PAsyncProcessBuffer::dropStorage() {
  PScopedLock hold(m_lock);
  engineFree(m_start);
  m_start = m_end = m_insert = nullptr;
  m_oldest = m_last = nullptr;
  m_capacity = 0;
}

void PAsyncProcessBuffer::waitUntilIdle() {
  for (;;) {
    bool busy = false;
    {
      PScopedLock hold(m_lock);
      const uint32_t counter = PScheduler::frameCounter();
      uint8_t* at = reinterpret_cast<uint8_t*>(m_oldest);
      while (at != nullptr && at != m_insert) {
        auto* block = reinterpret_cast<PAsyncProcessBufferBlock*>(at);
        if (isStampBusy(block->m_stamp, counter)) {
          busy = true;
          break;
        }
        at = reinterpret_cast<uint8_t*>(block->m_next);
      }
    }
    if (!busy) {
      return;
    }
    Platform::Os::sleepMs(1);
  }
}

void PAsyncProcessBuffer::closeLock() {
  if (m_lock.isCreated()) {
    m_lock.close();
  }
}

bool PAsyncProcessBuffer::wouldOverlap(uint32_t bytes) const {
  auto* oldest = reinterpret_cast<uint8_t*>(m_oldest);
  if (m_insert < oldest && m_insert + bytes >= oldest) {
    return true;
  }
  return m_insert + bytes >= m_end && oldest == m_start;
}

bool PAsyncProcessBuffer::retire(PAsyncProcessBufferBlock** stoppedAt) {
  const uint32_t counter = PScheduler::frameCounter();
  bool first = true;
  while (reinterpret_cast<uint8_t*>(m_oldest) != m_insert) {
    if (isStampBusy(m_oldest->m_stamp, counter)) {
      *stoppedAt = m_oldest;
      return !first;
    }
    first = false;
    m_oldest = m_oldest->m_next;
  }
  *stoppedAt = nullptr;
  return true;
}

PAsyncProcessBufferBlock* PAsyncProcessBuffer::makeSpace(uint32_t n) {
  const uint32_t bytes = blockBytes(n);
  if (m_start == nullptr || bytes >= m_capacity) {
    return nullptr;
  }
  PScopedLock hold(m_lock);
  if (m_start == nullptr || bytes >= m_capacity) {
    return nullptr;
  }
  for (;;) {
    if (wouldOverlap(bytes)) {
      if (reinterpret_cast<uint8_t*>(m_oldest) == m_insert) {
        return nullptr;
      }
      PAsyncProcessBufferBlock* stoppedAt = nullptr;
      if (!retire(&stoppedAt)) {
        return nullptr;
      }
      uint32_t attempts = 0;
      while (wouldOverlap(bytes)) {
        if (reinterpret_cast<uint8_t*>(m_oldest) == m_insert) {
          return nullptr;
        }
        if (++attempts % 1024 == 0) {
          ttyPrintf(1, "Trying to make space in PAsyncProcessBuffer, waiting on PAsyncProcessBufferBlock %p to be not busy\n",
                    static_cast<void*>(stoppedAt));
        }
        Platform::Os::sleepMs(1);
        if (!retire(&stoppedAt)) {
          return nullptr;
        }
      }
    }
    if (m_insert + bytes > m_end) {
      // The tail is too short: a filler block skips it and the ring goes on
      // at the storage start.
      auto* filler = reinterpret_cast<PAsyncProcessBufferBlock*>(m_insert);
      filler->m_stamp = 0;
      filler->m_size = static_cast<uint32_t>(m_end - m_insert);
      filler->m_next = reinterpret_cast<PAsyncProcessBufferBlock*>(m_start);
      m_last = filler;
      m_insert = m_start;
      continue;
    }
    auto* block = reinterpret_cast<PAsyncProcessBufferBlock*>(m_insert);
    m_insert += bytes;
    if (m_insert == m_end) {
      m_insert = m_start;
    }
    block->m_stamp = 0;
    block->m_size = n;
    block->m_next = reinterpret_cast<PAsyncProcessBufferBlock*>(m_insert);
    m_last = block;
    return block;
  }
}

void PAsyncProcessBuffer::registerBatch(PAsyncProcessBatch& batch) {
  if (batch.m_owner == this) {
    return;
  }
  if (batch.m_owner != nullptr) {
    batch.m_owner->unregisterBatch(batch);
  }
  batch.m_nextBatch = m_batches;
  batch.m_owner = this;
  m_batches = &batch;
}

void PAsyncProcessBuffer::unregisterBatch(PAsyncProcessBatch& batch) {
  for (PAsyncProcessBatch** link = &m_batches; *link != nullptr; link = &(*link)->m_nextBatch) {
    if (*link == &batch) {
      *link = batch.m_nextBatch;
      batch.m_nextBatch = nullptr;
      batch.m_owner = nullptr;
      return;
    }
  }
}

PResult PAsyncProcessBuffer::processBatches() {
  for (PAsyncProcessBatch* batch = m_batches; batch != nullptr; batch = batch->m_nextBatch) {
    const PResult result = batch->process();
    if (result != kResultOk) {
      return result;
    }
    batch->clearHeaders();
  }
  return kResultOk;
}

void* allocateAsyncProcess(PAsyncProcessBuffer& buffer, uint32_t size) {
  uint32_t stamp = PScheduler::frameCounter() + 1;
  if (stamp == 0) {
    stamp = 1;
  }
  PAsyncProcessBufferBlock* block = buffer.makeSpace(size + kHeaderBytes);
  if (block == nullptr) {
    return nullptr;
  }
  block->m_stamp = stamp;
  auto* header = reinterpret_cast<uint8_t*>(block + 1);
  std::memset(header, 0, kHeaderBytes);
  return header + kHeaderBytes;
}

// ---- Script targets ----

PScriptTargetResolver setScriptTargetResolver(PScriptTargetResolver resolver) {
  const PScriptTargetResolver previous = g_resolver;
  g_resolver = resolver;
  return previous;
}

PScript* getScriptFromTypedObject(const PScriptCallbackHandler& handler, lua_State** privateState) {
  if (privateState != nullptr) {
    *privateState = nullptr;
  }
  const PTypedObject& target = handler.m_handler;
  if (target.m_base == nullptr || target.m_class == nullptr) {
    return nullptr;
  }
  if (target.m_class->isTypeOf(PScript::staticClassDescriptor())) {
    return static_cast<PScript*>(static_cast<PBase*>(target.m_base));
  }
  PScript* script = nullptr;
  lua_State* state = nullptr;
  if (g_resolver != nullptr && g_resolver(target, &script, &state)) {
    if (privateState != nullptr) {
      *privateState = state;
    }
    return script;
  }
  return nullptr;
}

void registerAsyncProcessClasses() { PAsyncProcessHeader::staticClassDescriptor().registerClass(); }

} // namespace Radad::PScripting
