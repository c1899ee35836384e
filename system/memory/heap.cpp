#include "system/memory/heap.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/mman.h>

#include "system/memory/heap_layout.h"
#include "system/thread/sys_mutex.h"

namespace {

constexpr int64_t kMB = 1048576;

// The area table, in the game's layout. Sizes may be replaced before sysMemInit.
sysMemArea g_areas[kSysMemAreaCount] = {
    {0, "mem:General", nullptr, 486 * kMB, true, true, false, 1, nullptr, nullptr},
    {1, "mem:MtStack", nullptr, 14 * kMB, true, true, false, 1, nullptr, nullptr},
    {2, "mem:VramHeader", nullptr, 2 * kMB, false, true, false, 1, nullptr, nullptr},
    {3, "mem:Shader", nullptr, 4 * kMB, true, true, false, 1, nullptr, nullptr},
    {4, "mem:Sound", nullptr, 40 * kMB, true, true, false, 1, nullptr, nullptr},
    {5, "mem:Chara", nullptr, 50 * kMB, true, true, false, 1, nullptr, nullptr},
    {6, "mem:Map", nullptr, 100 * kMB, true, true, false, 1, nullptr, nullptr},
    {7, "mem:Effect", nullptr, 70 * kMB, true, true, false, 1, nullptr, nullptr},
    {8, "mem:UI", nullptr, 12 * kMB, true, true, false, 1, nullptr, nullptr},
    {9, "mem:Init", nullptr, 40 * kMB, true, true, false, 1, nullptr, nullptr},
    {10, "mem:Radad", nullptr, 765 * kMB, true, true, false, 1, nullptr, nullptr},
    {11, "mem:PModels", nullptr, 500 * kMB, true, true, false, 1, nullptr, nullptr},
    {12, "mem:PResident", nullptr, 375 * kMB, true, true, false, 1, nullptr, nullptr},
    {13, "mem:RadadWork", nullptr, 50 * kMB, true, true, false, 1, nullptr, nullptr},
    {14, "mem:RadadWork", nullptr, 40 * kMB, true, true, false, 1, nullptr, nullptr},
    {15, "mem:RadadWork", nullptr, 40 * kMB, true, true, false, 1, nullptr, nullptr},
    {16, "mem:RadadWork", nullptr, 40 * kMB, true, true, false, 1, nullptr, nullptr},
    {17, "mem:RadadWork", nullptr, 40 * kMB, true, true, false, 1, nullptr, nullptr},
    {18, "mem:RadadWork", nullptr, 40 * kMB, true, true, false, 1, nullptr, nullptr},
    {19, "mem:Physics", nullptr, 250 * kMB, true, true, false, 1, nullptr, nullptr},
    {20, "mem:RomIdx", nullptr, 10 * kMB, true, true, false, 1, nullptr, nullptr},
    {21, "mem:Net", nullptr, 50 * kMB, true, true, false, 1, nullptr, nullptr},
    {22, "mem:LoadTmp", nullptr, 80 * kMB, true, true, false, 1, nullptr, nullptr},
    {23, "mem:Garlic", nullptr, 2 * kMB, true, true, false, 1, nullptr, nullptr},
    {24, "mem:Movie", nullptr, 100 * kMB, true, false, false, 1, nullptr, nullptr},
    {25, "mem:EffectVram", nullptr, 100 * kMB, true, false, false, 1, nullptr, nullptr},
    {26, "mem:Tutorial", nullptr, 64 * kMB, true, false, false, 1, nullptr, nullptr},
};

std::atomic<int32_t> g_areaCount{0};
std::atomic<bool> g_heapsReady{false};
std::atomic<bool> g_initStarted{false};
// Only feed the allocation record, shared by all areas without a lock of their own.
std::atomic<uint32_t> g_serial{0};
std::atomic<const void*> g_caller{nullptr};

// Address range of every created block, readable without the area lock so that
// a pointer can be classified before anything is read through it.
std::atomic<uintptr_t> g_rangeBegin[kSysMemAreaCount];
std::atomic<uintptr_t> g_rangeEnd[kSysMemAreaCount];

sysMutex g_locks[kSysMemAreaCount];
using AreaHook = void (*)(int area);
std::atomic<AreaHook> g_lockHook{nullptr};
std::atomic<AreaHook> g_unlockHook{nullptr};

thread_local int32_t t_currentArea = 10;
thread_local int32_t t_currentMode = -1;
thread_local int32_t t_pendingArea = 10;
thread_local int32_t t_pendingMode = -1;

int lockIndex(int area) { return (area < 0 || area >= kSysMemAreaCount) ? 0 : area; }
void lockHook(int area) { g_locks[lockIndex(area)].lock(); }
void unlockHook(int area) { g_locks[lockIndex(area)].unlock(); }

class AreaLock {
public:
  explicit AreaLock(int area) : m_area(area) { sysMemLockArea(area); }
  ~AreaLock() { sysMemUnlockArea(m_area); }
  AreaLock(const AreaLock&) = delete;
  AreaLock& operator=(const AreaLock&) = delete;

private:
  int m_area;
};

sysMemBlockHeader* headerAt(uint8_t* address) { return reinterpret_cast<sysMemBlockHeader*>(address); }
uint8_t* bytes(sysMemBlockHeader* h) { return reinterpret_cast<uint8_t*>(h); }

// Index of the created area whose block holds p, or -1.
int areaHolding(const void* p) {
  const uintptr_t address = reinterpret_cast<uintptr_t>(p);
  for (int i = 0; i < kSysMemAreaCount; ++i) {
    const uintptr_t begin = g_rangeBegin[i].load(std::memory_order_acquire);
    if (begin != 0 && address >= begin && address < g_rangeEnd[i].load(std::memory_order_relaxed))
      return i;
  }
  return -1;
}

void writeHeader(sysMemBlockHeader* h, uint32_t headerSize, int area, uint16_t state, uint64_t payload) {
  std::memset(h, 0, headerSize);
  h->payload = payload;
  h->area = static_cast<uint16_t>(area);
  h->state = state;
}

// Makes the whole block of a created managed area one free block.
void formatLocked(sysMemArea& a) {
  const uint32_t headerSize = sysMemHeaderSize(a);
  sysMemBlockHeader* first = headerAt(a.block);
  writeHeader(first, headerSize, a.index, kSysMemStateFree, static_cast<uint64_t>(a.size) - headerSize);
  a.freeHighest = first;
  a.freeLowest = first;
  a.available = true;
}

// Free list, kept in descending address order from freeHighest to freeLowest.
void insertFree(sysMemArea& a, sysMemBlockHeader* b) {
  b->freeHigher = nullptr;
  b->freeLower = nullptr;
  sysMemBlockHeader* first = a.freeHighest;
  if (first == nullptr || b > first) {
    b->freeLower = first;
    if (first != nullptr)
      first->freeHigher = b;
    else
      a.freeLowest = b;
    a.freeHighest = b;
    return;
  }
  sysMemBlockHeader* cur = first;
  while (cur->freeLower != nullptr && cur->freeLower > b)
    cur = cur->freeLower;
  b->freeLower = cur->freeLower;
  b->freeHigher = cur;
  if (cur->freeLower != nullptr)
    cur->freeLower->freeHigher = b;
  else
    a.freeLowest = b;
  cur->freeLower = b;
}

void unlinkFree(sysMemArea& a, sysMemBlockHeader* b) {
  if (b->freeHigher != nullptr)
    b->freeHigher->freeLower = b->freeLower;
  else
    a.freeHighest = b->freeLower;
  if (b->freeLower != nullptr)
    b->freeLower->freeHigher = b->freeHigher;
  else
    a.freeLowest = b->freeHigher;
  b->freeHigher = nullptr;
  b->freeLower = nullptr;
}

// Mode 1: first fit from the low end; a split leaves the remainder above.
sysMemBlockHeader* takeLow(sysMemArea& a, uint64_t need, uint32_t headerSize) {
  sysMemBlockHeader* b = a.freeLowest;
  while (b != nullptr && b->payload < need)
    b = b->freeHigher;
  if (b == nullptr)
    return nullptr;
  unlinkFree(a, b);
  if (b->payload - need >= 2ull * headerSize) {
    sysMemBlockHeader* rest = headerAt(bytes(b) + headerSize + need);
    writeHeader(rest, headerSize, a.index, kSysMemStateFree, b->payload - headerSize - need);
    rest->prev = b;
    rest->next = b->next;
    if (b->next != nullptr)
      b->next->prev = rest;
    b->next = rest;
    b->payload = need;
    insertFree(a, rest);
  }
  return b;
}

// Modes 0 and 2: first fit from the high end; a split cuts the new block from the
// top of the free block, which keeps its place in the free list.
sysMemBlockHeader* takeHigh(sysMemArea& a, uint64_t need, uint32_t headerSize) {
  sysMemBlockHeader* b = a.freeHighest;
  while (b != nullptr && b->payload < need)
    b = b->freeLower;
  if (b == nullptr)
    return nullptr;
  if (b->payload - need < 2ull * headerSize) {
    unlinkFree(a, b);
    return b;
  }
  const uint64_t oldPayload = b->payload;
  sysMemBlockHeader* top = headerAt(bytes(b) + oldPayload - need);
  b->payload = oldPayload - headerSize - need;
  writeHeader(top, headerSize, a.index, kSysMemStateUsed, need);
  top->prev = b;
  top->next = b->next;
  if (b->next != nullptr)
    b->next->prev = top;
  b->next = top;
  return top;
}

void writeTag(uint8_t* user, uint16_t distance) {
  const uint16_t tag[2] = {kSysMemTag, distance};
  std::memcpy(user - 4, tag, sizeof tag);
}

void readTag(const uint8_t* user, uint16_t* word, uint16_t* distance) {
  uint16_t tag[2];
  std::memcpy(tag, user - 4, sizeof tag);
  *word = tag[0];
  *distance = tag[1];
}

// Header of a pointer handed out by the area, or null when p carries no valid tag.
sysMemBlockHeader* validHeader(const sysMemArea& a, const void* p) {
  const uint32_t headerSize = sysMemHeaderSize(a);
  const uintptr_t begin = reinterpret_cast<uintptr_t>(a.block);
  const uintptr_t user = reinterpret_cast<uintptr_t>(p);
  if (a.block == nullptr || user % 16 != 0 || user < begin + headerSize ||
      user >= begin + static_cast<uint64_t>(a.size))
    return nullptr;
  uint16_t word = 0;
  uint16_t distance = 0;
  readTag(static_cast<const uint8_t*>(p), &word, &distance);
  if (word != kSysMemTag || distance < headerSize || distance % 16 != 0 || distance > user - begin)
    return nullptr;
  sysMemBlockHeader* h = reinterpret_cast<sysMemBlockHeader*>(user - distance);
  if (h->area != a.index)
    return nullptr;
  return h;
}

// Frees p in area `area`, whose lock the caller holds (or needs none).
uint32_t freeInArea(int area, void* p) {
  sysMemArea& a = g_areas[area];
  if (!a.managed || a.block == nullptr)
    return kSysMemTag;
  sysMemBlockHeader* h = validHeader(a, p);
  if (h == nullptr)
    return kSysMemTag;
  if (h->state != kSysMemStateUsed)
    return kSysMemStateUsed;
  const uint32_t headerSize = sysMemHeaderSize(a);
  h->state = kSysMemStateFree;
  const uint16_t cleared = 0;
  std::memcpy(static_cast<uint8_t*>(p) - 4, &cleared, sizeof cleared);

  sysMemBlockHeader* b = h;
  sysMemBlockHeader* prev = h->prev;
  if (prev != nullptr && prev->state == kSysMemStateFree) {
    prev->payload += headerSize + h->payload;
    prev->next = h->next;
    if (h->next != nullptr)
      h->next->prev = prev;
    b = prev;
  } else {
    insertFree(a, h);
  }
  sysMemBlockHeader* next = b->next;
  if (next != nullptr && next->state == kSysMemStateFree) {
    unlinkFree(a, next);
    b->payload += headerSize + next->payload;
    b->next = next->next;
    if (next->next != nullptr)
      next->next->prev = b;
  }
  return 0;
}

// Reserves an area's block. Large blocks start on a huge-page boundary and ask for
// huge pages, which makes filling the full-size table at start-up many times
// faster; the advice is only a hint.
void* reserveBlock(size_t size) {
  constexpr size_t kHugePage = size_t{2} << 20;
  const size_t align = size >= kHugePage ? kHugePage : 16;
  void* block = nullptr;
  if (posix_memalign(&block, align, size) != 0)
    return nullptr;
  if (align == kHugePage)
    madvise(block, size & ~(kHugePage - 1), MADV_HUGEPAGE);
  return block;
}

int normaliseArea(int area) { return area == -1 ? 0 : area; }

bool validIndex(int area) { return area >= 0 && area < kSysMemAreaCount; }

} // namespace

// ---------------------------------------------------------------- layout access

sysMemArea* sysMemAreaTable() { return g_areas; }
int32_t sysMemAreaCountNow() { return g_areaCount.load(std::memory_order_acquire); }

void sysMemLockArea(int area) {
  if (AreaHook hook = g_lockHook.load(std::memory_order_acquire))
    hook(area);
}

void sysMemUnlockArea(int area) {
  if (AreaHook hook = g_unlockHook.load(std::memory_order_acquire))
    hook(area);
}

bool sysMemRecreateAreaLock(int area) {
  if (!validIndex(area))
    return false;
  char name[32];
  std::snprintf(name, sizeof name, "memory_sync%02d", area);
  g_locks[area].close();
  return g_locks[area].create(name);
}

uint32_t sysMemNextSerial() { return g_serial.load(std::memory_order_relaxed); }
const void* sysMemPendingCaller() { return g_caller.load(std::memory_order_relaxed); }

// ---------------------------------------------------------------- set-up

bool sysMemConfigureAreaSizes(const int64_t sizes[kSysMemAreaCount]) {
  if (g_initStarted.load(std::memory_order_acquire) || g_areaCount.load(std::memory_order_acquire) != 0)
    return false;
  for (int i = 0; i < kSysMemAreaCount; ++i) {
    if (sizes[i] < 0 || (sizes[i] != 0 && sizes[i] < 4096))
      return false;
  }
  for (int i = 0; i < kSysMemAreaCount; ++i) {
    if (g_areas[i].block == nullptr)
      g_areas[i].size = sizes[i] & ~int64_t{15};
  }
  return true;
}

void sysMemInit() {
  if (g_initStarted.exchange(true, std::memory_order_acq_rel))
    return;
  // The mutexes come first: creating an area already takes its lock.
  for (int i = 0; i < kSysMemAreaCount; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "memory_sync%02d", i);
    g_locks[i].create(name); // on failure the area runs without a lock
  }
  g_lockHook.store(lockHook, std::memory_order_release);
  g_unlockHook.store(unlockHook, std::memory_order_release);
  for (int i = 0; i < kSysMemAreaCount; ++i) {
    if (g_areas[i].createAtStart)
      sysMemCreateArea(i);
  }
  sysMemResetAreas();
  g_heapsReady.store(true, std::memory_order_release);
}

void sysMemResetAreas() {
  for (sysMemArea& a : g_areas) {
    if (!a.managed || a.block == nullptr)
      continue;
    // Only an area whose single block is still free is laid out again: a block
    // spanning the whole area may be in use and must stay so.
    const sysMemBlockHeader* first = headerAt(a.block);
    if (first->next == nullptr && first->state == kSysMemStateFree)
      formatLocked(a);
  }
  g_areaCount.store(kSysMemAreaCount, std::memory_order_release);
}

void sysMemCreateArea(int area) {
  if (!validIndex(area))
    return;
  sysMemArea& a = g_areas[area];
  if (a.size == 0 || a.block != nullptr)
    return;
  void* block = reserveBlock(static_cast<size_t>(a.size));
  if (block == nullptr)
    return; // the area stays absent and its allocations yield null
  std::memset(block, 0x55, static_cast<size_t>(a.size));
  {
    AreaLock lock(area);
    if (a.block == nullptr) {
      a.block = static_cast<uint8_t*>(block);
      block = nullptr;
      if (a.managed)
        formatLocked(a);
      g_rangeEnd[area].store(reinterpret_cast<uintptr_t>(a.block) + static_cast<uint64_t>(a.size),
                             std::memory_order_relaxed);
      g_rangeBegin[area].store(reinterpret_cast<uintptr_t>(a.block), std::memory_order_release);
    }
  }
  std::free(block); // another thread created the area first
}

void sysMemReleaseArea(int area) {
  if (!validIndex(area))
    return;
  sysMemArea& a = g_areas[area];
  if (a.size == 0)
    return;
  uint8_t* block = nullptr;
  {
    AreaLock lock(area);
    if (a.managed)
      a.available = false;
    g_rangeBegin[area].store(0, std::memory_order_release);
    g_rangeEnd[area].store(0, std::memory_order_relaxed);
    block = a.block;
    a.block = nullptr;
    a.freeHighest = nullptr;
    a.freeLowest = nullptr;
  }
  std::free(block);
}

void sysMemDisableArea(int area) {
  if (!validIndex(area))
    return;
  AreaLock lock(area);
  if (g_areas[area].managed)
    g_areas[area].available = false;
}

void sysMemFormatArea(int area) {
  if (!validIndex(area))
    return;
  AreaLock lock(area);
  sysMemArea& a = g_areas[area];
  if (a.managed && a.block != nullptr)
    formatLocked(a);
}

// ---------------------------------------------------------------- allocation

void* sysMemAlloc(size_t size, int alignment, int area, int mode) {
  area = normaliseArea(area);
  if (mode == -1)
    mode = 0;
  const size_t align = alignment < 16 ? 16 : static_cast<size_t>(alignment);
  // The distance from header to pointer is a 16-bit word, which bounds the alignment.
  const bool alignOk = (align & (align - 1)) == 0 && align <= 32768;
  if (!validIndex(area) || mode < 0 || mode > 2 || !alignOk || size > SIZE_MAX - 2 * align) {
    g_caller.store(nullptr, std::memory_order_relaxed);
    return nullptr;
  }
  const uint64_t need = ((size + align - 1) & ~(align - 1)) + align;

  sysMemLockArea(area);
  sysMemArea& a = g_areas[area];
  if (area >= g_areaCount.load(std::memory_order_acquire) || !a.available) {
    g_caller.store(nullptr, std::memory_order_relaxed);
    sysMemUnlockArea(area);
    return nullptr;
  }
  const uint32_t headerSize = sysMemHeaderSize(a);
  sysMemBlockHeader* b = mode == 1 ? takeLow(a, need, headerSize) : takeHigh(a, need, headerSize);
  if (b == nullptr) {
    g_caller.store(nullptr, std::memory_order_relaxed);
    sysMemUnlockArea(area);
    return nullptr;
  }
  b->state = kSysMemStateUsed;
  if (a.extendedHeaders) {
    b->serial = g_serial.fetch_add(1, std::memory_order_relaxed);
    b->caller = reinterpret_cast<uint64_t>(g_caller.exchange(nullptr, std::memory_order_relaxed));
    b->tagWord = 0;
  } else {
    b->reserved = 0;
    g_caller.store(nullptr, std::memory_order_relaxed);
  }
  const uintptr_t payloadStart = reinterpret_cast<uintptr_t>(b) + headerSize;
  uint8_t* user = reinterpret_cast<uint8_t*>((payloadStart + align - 1) & ~(align - 1));
  writeTag(user, static_cast<uint16_t>(user - bytes(b)));
  sysMemUnlockArea(area);
  return user;
}

void sysMemFree(void* p) {
  if (p == nullptr || g_areaCount.load(std::memory_order_acquire) == 0)
    return;
  const int area = areaHolding(p);
  if (area < 0)
    return;
  sysMemLockArea(area);
  freeInArea(area, p);
  sysMemUnlockArea(area);
}

uint32_t sysMemFreeUnlocked(void* p) {
  const int area = p == nullptr ? -1 : areaHolding(p);
  if (area < 0)
    return kSysMemTag;
  return freeInArea(area, p);
}

// ---------------------------------------------------------------- queries

size_t sysMemGetLargestFree(int area) {
  area = normaliseArea(area);
  if (!validIndex(area) || area >= g_areaCount.load(std::memory_order_acquire))
    return 0;
  AreaLock lock(area);
  const sysMemArea& a = g_areas[area];
  if (!a.available)
    return 0;
  uint64_t largest = 0;
  for (const sysMemBlockHeader* b = a.freeHighest; b != nullptr; b = b->freeLower) {
    if (b->payload > largest)
      largest = b->payload;
  }
  return largest > 64 ? largest - 64 : largest;
}

size_t sysMemGetFreeTotal(int area) {
  area = normaliseArea(area);
  if (!validIndex(area) || area >= g_areaCount.load(std::memory_order_acquire))
    return 0;
  AreaLock lock(area);
  const sysMemArea& a = g_areas[area];
  if (!a.available)
    return 0;
  uint64_t total = 0;
  for (const sysMemBlockHeader* b = headerAt(a.block); b != nullptr; b = b->next) {
    if (b->state == kSysMemStateFree)
      total += b->payload;
  }
  return total;
}

void* sysMemHeaderOf(const void* p) {
  const int area = p == nullptr ? -1 : areaHolding(p);
  if (area < 0 || !g_areas[area].managed)
    return nullptr;
  return validHeader(g_areas[area], p);
}

uint16_t sysMemAreaOf(const void* p) {
  const sysMemBlockHeader* h = static_cast<const sysMemBlockHeader*>(sysMemHeaderOf(p));
  return h == nullptr ? 0xFFFF : h->area;
}

bool sysMemHeapsReady() { return g_heapsReady.load(std::memory_order_acquire); }

bool sysMemOwns(const void* p) { return p != nullptr && areaHolding(p) >= 0; }

void sysMemRecordCaller(const void* address) {
  if (g_caller.load(std::memory_order_relaxed) != nullptr)
    return;
  const void* expected = nullptr;
  g_caller.compare_exchange_strong(expected, address, std::memory_order_relaxed);
}

bool sysMemGetAreaStats(int area, sysMemAreaStats* out) {
  if (!validIndex(area) || out == nullptr)
    return false;
  AreaLock lock(area);
  const sysMemArea& a = g_areas[area];
  std::memcpy(out->name, a.name, sizeof out->name);
  out->size = a.size;
  out->created = a.block != nullptr;
  out->available = a.available;
  out->freeTotal = 0;
  out->largestFree = 0;
  out->usedBlocks = 0;
  out->freeBlocks = 0;
  if (!a.managed || a.block == nullptr)
    return true;
  for (const sysMemBlockHeader* b = headerAt(a.block); b != nullptr; b = b->next) {
    if (b->state == kSysMemStateFree) {
      out->freeTotal += b->payload;
      if (b->payload > out->largestFree)
        out->largestFree = b->payload;
      ++out->freeBlocks;
    } else {
      ++out->usedBlocks;
    }
  }
  return true;
}

// ---------------------------------------------------------------- thread-local defaults
// Out of line on purpose: see heap.h.

__attribute__((noinline)) int sysMemGetCurrentArea() { return t_currentArea; }
__attribute__((noinline)) int sysMemGetCurrentMode() { return t_currentMode; }
__attribute__((noinline)) void sysMemSetCurrent(int area, int mode) {
  t_currentArea = area;
  t_currentMode = mode;
}
__attribute__((noinline)) int sysMemGetPendingArea() { return t_pendingArea; }
__attribute__((noinline)) int sysMemGetPendingMode() { return t_pendingMode; }
__attribute__((noinline)) void sysMemSetPending(int area, int mode) {
  t_pendingArea = area;
  t_pendingMode = mode;
}
