#include "game/character/chr_limited_store.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/character/chr_static.h"
#include "system/memory/heap.h"
#include "system/navi/navi_agent.h"

namespace {

constexpr uint32_t kLockByteMask = 0x0000FF00u;
constexpr uint32_t kLockHeld = 0x00000100u;
constexpr uint32_t kOwnerByteMask = 0x000000FFu;

// The word with byte 0 kept, the lock byte given and one more change counted.
uint32_t nextLockWord(uint32_t word, uint32_t lockByte) {
  const uint32_t count = ((word >> 16) + 1u) & 0xFFFFu;
  return (word & kOwnerByteMask) | lockByte | count << 16;
}

inline void spinPause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

} // namespace

void copyChrHandle(CChrKeyHandle* destination, const ChrHandle& source) {
  destination->handle = source;
  if (source.isEmpty())
    return;
  const CChrStatic* table = CChrStatic::instance();
  if (table == nullptr)
    return;
  const CChrBase* chr = source.get();
  if (chr != nullptr)
    destination->key.value = table->getChrKey(chr);
}

uint32_t seqLockAcquire(std::atomic<uint32_t>& word) {
  uint32_t current = word.load(std::memory_order_relaxed);
  for (;;) {
    while ((current & kLockByteMask) == kLockHeld) {
      spinPause();
      current = word.load(std::memory_order_relaxed);
    }
    const uint32_t next = nextLockWord(current, kLockHeld);
    if (word.compare_exchange_weak(current, next, std::memory_order_acquire, std::memory_order_relaxed))
      return next;
  }
}

uint32_t seqLockRelease(std::atomic<uint32_t>& word) {
  uint32_t current = word.load(std::memory_order_relaxed);
  for (;;) {
    const uint32_t next = nextLockWord(current, 0);
    if (word.compare_exchange_weak(current, next, std::memory_order_release, std::memory_order_relaxed))
      return next;
  }
}

void releasePathQuery(CNaviAgentHandle* handle) {
  if (handle->slot != -1) {
    if (sysNavi::CNaviMng* navi = sysNavi::gameNaviMng(); navi != nullptr) {
      if (navi->agentMng != nullptr)
        navi->agentMng->removeAgent(handle->slot);
      handle->slot = -1;
      handle->id = -1;
    }
  }
  handle->state = 0;
}

bool releasePathQueryChecked(CNaviAgentHandle* handle) {
  releasePathQuery(handle);
  return handle->slot == -1;
}

void resetBufferRecord(CChrBufferRecord* record) {
  if (record->buffer != nullptr)
    sysMemFree(record->buffer);
  *record = CChrBufferRecord{};
}

void throwBitsetPositionError() {
  std::fputs("invalid bitset<N> position\n", stderr);
  std::fflush(stderr);
  std::abort();
}

void zeroRecord164(void* record) { std::memset(record, 0, 164); }
