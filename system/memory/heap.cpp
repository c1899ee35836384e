#include "system/memory/heap.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include <sys/mman.h>
#include <sys/single_threaded.h>
#include <unistd.h>

#include "platform/os/os.h"
#include "system/memory/free_index.h"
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

// What the allocator keeps beside each area's block: the index over its free
// blocks and the part of the block never handed out yet. A new area is reserved
// untouched and reads as if filled with 0x55; the fill happens when bytes are
// handed out for the first time. First fit from both ends only ever cuts the
// untouched part from one of its ends, so it stays one range inside one free
// block: [freshLow, freshHigh).
struct AreaRuntime {
  sysMemFreeIndex index;
  void* indexMemory = nullptr;
  size_t indexBytes = 0;
  uint8_t* freshLow = nullptr;
  uint8_t* freshHigh = nullptr;
  uint32_t freeCount = 0; // blocks on the free list
  bool indexed = false;   // the index is kept (see kIndexFrom)
};
AreaRuntime g_runtime[kSysMemAreaCount];

sysMutex g_locks[kSysMemAreaCount];
using AreaHook = void (*)(int area);
std::atomic<AreaHook> g_lockHook{nullptr};
std::atomic<AreaHook> g_unlockHook{nullptr};

thread_local int32_t t_currentArea = 10;
thread_local int32_t t_currentMode = -1;
thread_local int32_t t_pendingArea = 10;
thread_local int32_t t_pendingMode = -1;

// Reads and clears the recorded-caller slot; a slot that is already empty is
// only read, so allocations without a recorded caller write nothing shared.
const void* takeCaller() {
  const void* caller = g_caller.load(std::memory_order_relaxed);
  if (caller != nullptr)
    g_caller.store(nullptr, std::memory_order_relaxed);
  return caller;
}

// The platform objects behind the area mutexes, opened a second time by name
// (the same objects): every allocation takes its area's lock, and this way
// without the calls through the mutex records. Null where the record's mutex
// is not valid, or where the second opening failed (the record is used then).
Platform::Os::Mutex* g_lockObjects[kSysMemAreaCount];
// Their states, which allocation and free lock and unlock inline.
Platform::Os::MutexState* g_lockStates[kSysMemAreaCount];

void openLockObject(int area, const char* name) {
  g_lockObjects[area] = g_locks[area].isValid() ? Platform::Os::createMutex(name) : nullptr;
  g_lockStates[area] = Platform::Os::mutexState(g_lockObjects[area]);
}

void closeLockObject(int area) {
  g_lockStates[area] = nullptr;
  if (g_lockObjects[area] != nullptr)
    Platform::Os::closeMutex(g_lockObjects[area]);
  g_lockObjects[area] = nullptr;
}

// The next allocation serial. Areas have locks of their own, so the counter is
// shared atomically; while the process has one thread (the C library's flag,
// cleared for good by the first thread made) a load and a store give the same numbers.
uint32_t takeSerial() {
  if (__libc_single_threaded) {
    const uint32_t serial = g_serial.load(std::memory_order_relaxed);
    g_serial.store(serial + 1, std::memory_order_relaxed);
    return serial;
  }
  return g_serial.fetch_add(1, std::memory_order_relaxed);
}

int lockIndex(int area) { return (area < 0 || area >= kSysMemAreaCount) ? 0 : area; }

void lockHook(int area) {
  const int index = lockIndex(area);
  if (Platform::Os::Mutex* object = g_lockObjects[index])
    Platform::Os::lockMutex(object, Platform::Os::kInfinite); // failures are ignored, as by the record
  else
    g_locks[index].lock();
}

void unlockHook(int area) {
  const int index = lockIndex(area);
  if (Platform::Os::Mutex* object = g_lockObjects[index])
    Platform::Os::unlockMutex(object);
  else
    g_locks[index].unlock();
}

// sysMemLockArea for an allocation or a free (area within 0..26): the caller's
// id is read once, here, and handed to lockedAreaRelease. 0 when the area was
// not locked through its platform object.
inline uint32_t lockAreaForCall(int area) {
  const AreaHook hook = g_lockHook.load(std::memory_order_acquire);
  if (hook == lockHook) {
    if (Platform::Os::MutexState* state = g_lockStates[area]) {
      const uint32_t self = Platform::Os::mutexOwnerId();
      Platform::Os::lockMutexAs(state, self); // failures are ignored, as by the record
      return self;
    }
    g_locks[area].lock();
  } else if (hook != nullptr) {
    hook(area);
  }
  return 0;
}

// sysMemUnlockArea after lockAreaForCall returned self.
inline void unlockAreaForCall(int area, uint32_t self) {
  const AreaHook hook = g_unlockHook.load(std::memory_order_acquire);
  if (hook == unlockHook && self != 0) {
    if (Platform::Os::MutexState* state = g_lockStates[area]) {
      Platform::Os::unlockMutexAs(state, self);
      return;
    }
  }
  sysMemUnlockArea(area);
}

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

// The area this thread found last: most frees land in the same area as the
// one before them.
thread_local int t_lastArea = 0;

// Index of the created area whose block holds p, or -1.
int areaHolding(const void* p) {
  const uintptr_t address = reinterpret_cast<uintptr_t>(p);
  const int hint = t_lastArea;
  const uintptr_t hintBegin = g_rangeBegin[hint].load(std::memory_order_acquire);
  if (hintBegin != 0 && address >= hintBegin && address < g_rangeEnd[hint].load(std::memory_order_relaxed))
    return hint;
  for (int i = 0; i < kSysMemAreaCount; ++i) {
    const uintptr_t begin = g_rangeBegin[i].load(std::memory_order_acquire);
    if (begin != 0 && address >= begin && address < g_rangeEnd[i].load(std::memory_order_relaxed)) {
      t_lastArea = i;
      return i;
    }
  }
  return -1;
}

void writeHeader(sysMemBlockHeader* h, uint32_t headerSize, int area, uint16_t state, uint64_t payload) {
  // Constant sizes let the compiler clear the header with a few wide stores.
  if (headerSize == kSysMemLongHeaderSize)
    std::memset(h, 0, kSysMemLongHeaderSize);
  else
    std::memset(h, 0, kSysMemShortHeaderSize);
  h->payload = payload;
  h->area = static_cast<uint16_t>(area);
  h->state = state;
}

// The index is kept while the free list is long: from more than kIndexFrom free
// blocks until fewer than kIndexUntil are left. Shorter lists are walked, which
// costs less than keeping the index up to date.
constexpr uint32_t kIndexFrom = 32;
constexpr uint32_t kIndexUntil = 16;

// Builds the index over the free list.
void buildIndex(sysMemArea& a, AreaRuntime& r) {
  r.index.clear();
  uint8_t* lower = nullptr;
  uint8_t* higher = nullptr;
  for (sysMemBlockHeader* b = a.freeHighest; b != nullptr; b = b->freeLower)
    r.index.insert(bytes(b), b->payload, &lower, &higher);
  r.indexed = true;
}

// Starts or stops the index once an operation has changed the free list.
inline void reviewIndex(sysMemArea& a, AreaRuntime& r) {
  if (r.indexed) {
    if (r.freeCount < kIndexUntil)
      r.indexed = false;
  } else if (r.freeCount > kIndexFrom) {
    buildIndex(a, r);
  }
}

// Makes the whole block of a created managed area one free block.
void formatLocked(sysMemArea& a) {
  const uint32_t headerSize = sysMemHeaderSize(a);
  sysMemBlockHeader* first = headerAt(a.block);
  writeHeader(first, headerSize, a.index, kSysMemStateFree, static_cast<uint64_t>(a.size) - headerSize);
  a.freeHighest = first;
  a.freeLowest = first;
  a.available = true;
  AreaRuntime& r = g_runtime[a.index];
  r.freeCount = 1;
  r.indexed = false;
}

// Fills with 0x55 whatever part of [from, to) was never handed out, before the
// allocator writes a header there or hands the bytes out.
void fillFresh(AreaRuntime& r, uint8_t* from, uint8_t* to) {
  if (to <= r.freshLow || from >= r.freshHigh)
    return;
  if (from <= r.freshLow) {
    uint8_t* end = to < r.freshHigh ? to : r.freshHigh;
    std::memset(r.freshLow, 0x55, static_cast<size_t>(end - r.freshLow));
    r.freshLow = end;
  } else {
    // Cuts always take the untouched range from one of its ends; from the top
    // here (and, were it ever cut in the middle, everything above is filled).
    std::memset(from, 0x55, static_cast<size_t>(r.freshHigh - from));
    r.freshHigh = from;
  }
}

// Free list, kept in descending address order from freeHighest to freeLowest.
// Links b in just below `higher` (at the top when higher is null).
void linkFree(sysMemArea& a, AreaRuntime& r, sysMemBlockHeader* b, sysMemBlockHeader* higher) {
  sysMemBlockHeader* lower = higher != nullptr ? higher->freeLower : a.freeHighest;
  b->freeHigher = higher;
  b->freeLower = lower;
  if (lower != nullptr)
    lower->freeHigher = b;
  else
    a.freeLowest = b;
  if (higher != nullptr)
    higher->freeLower = b;
  else
    a.freeHighest = b;
  ++r.freeCount;
}

// Takes b off the free list (the index is the caller's).
void unlinkFree(sysMemArea& a, AreaRuntime& r, sysMemBlockHeader* b) {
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
  --r.freeCount;
}

// Puts b on the free list (and the index) in address order.
void insertFree(sysMemArea& a, AreaRuntime& r, sysMemBlockHeader* b) {
  sysMemBlockHeader* higher = nullptr;
  if (r.indexed) {
    uint8_t* lowerBlock = nullptr;
    uint8_t* higherBlock = nullptr;
    r.index.insert(bytes(b), b->payload, &lowerBlock, &higherBlock);
    higher = higherBlock != nullptr ? headerAt(higherBlock) : nullptr;
  } else if (a.freeHighest != nullptr && b < a.freeHighest) {
    higher = a.freeHighest;
    while (higher->freeLower != nullptr && higher->freeLower > b)
      higher = higher->freeLower;
  }
  linkFree(a, r, b, higher);
}

// First fit: the first block on the free list, counted from one end, whose
// payload is at least need. A few blocks are walked, where most requests find
// theirs; the index answers beyond that when there is one.
constexpr int kShortWalk = 4;

sysMemBlockHeader* lowestFit(const sysMemArea& a, const AreaRuntime& r, uint64_t need) {
  sysMemBlockHeader* b = a.freeLowest;
  for (int i = 0; b != nullptr && (i < kShortWalk || !r.indexed); ++i, b = b->freeHigher) {
    if (b->payload >= need)
      return b;
  }
  if (b == nullptr)
    return nullptr;
  const uint32_t x = r.index.lowestFit(need);
  return x == 0 ? nullptr : headerAt(r.index.node(x).block);
}

sysMemBlockHeader* highestFit(const sysMemArea& a, const AreaRuntime& r, uint64_t need) {
  sysMemBlockHeader* b = a.freeHighest;
  for (int i = 0; b != nullptr && (i < kShortWalk || !r.indexed); ++i, b = b->freeLower) {
    if (b->payload >= need)
      return b;
  }
  if (b == nullptr)
    return nullptr;
  const uint32_t x = r.index.highestFit(need);
  return x == 0 ? nullptr : headerAt(r.index.node(x).block);
}

// Mode 1: first fit from the low end; a split leaves the remainder above, in
// the free block's place.
sysMemBlockHeader* takeLow(sysMemArea& a, uint64_t need, uint32_t headerSize) {
  AreaRuntime& r = g_runtime[a.index];
  sysMemBlockHeader* b = lowestFit(a, r, need);
  if (b == nullptr)
    return nullptr;
  if (b->payload - need >= 2ull * headerSize) {
    fillFresh(r, bytes(b) + headerSize, bytes(b) + 2 * headerSize + need);
    sysMemBlockHeader* higher = b->freeHigher;
    unlinkFree(a, r, b);
    sysMemBlockHeader* rest = headerAt(bytes(b) + headerSize + need);
    writeHeader(rest, headerSize, a.index, kSysMemStateFree, b->payload - headerSize - need);
    rest->prev = b;
    rest->next = b->next;
    if (b->next != nullptr)
      b->next->prev = rest;
    b->next = rest;
    b->payload = need;
    linkFree(a, r, rest, higher);
    if (r.indexed)
      r.index.move(r.index.nodeOf(b), bytes(rest), rest->payload);
  } else {
    fillFresh(r, bytes(b) + headerSize, bytes(b) + headerSize + b->payload);
    unlinkFree(a, r, b);
    if (r.indexed)
      r.index.erase(r.index.nodeOf(b));
    reviewIndex(a, r);
  }
  return b;
}

// Modes 0 and 2: first fit from the high end; a split cuts the new block from the
// top of the free block, which keeps its place in the free list.
sysMemBlockHeader* takeHigh(sysMemArea& a, uint64_t need, uint32_t headerSize) {
  AreaRuntime& r = g_runtime[a.index];
  sysMemBlockHeader* b = highestFit(a, r, need);
  if (b == nullptr)
    return nullptr;
  const uint64_t oldPayload = b->payload;
  uint8_t* end = bytes(b) + headerSize + oldPayload;
  if (oldPayload - need < 2ull * headerSize) {
    fillFresh(r, bytes(b) + headerSize, end);
    unlinkFree(a, r, b);
    if (r.indexed)
      r.index.erase(r.index.nodeOf(b));
    reviewIndex(a, r);
    return b;
  }
  sysMemBlockHeader* top = headerAt(bytes(b) + oldPayload - need);
  fillFresh(r, bytes(top), end);
  b->payload = oldPayload - headerSize - need;
  if (r.indexed)
    r.index.setPayload(r.index.nodeOf(b), b->payload);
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

// Joins the free block `next` to the block b right below it.
void absorbNext(sysMemBlockHeader* b, sysMemBlockHeader* next, uint32_t headerSize) {
  b->payload += headerSize + next->payload;
  b->next = next->next;
  if (next->next != nullptr)
    next->next->prev = b;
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

  AreaRuntime& r = g_runtime[area];
  sysMemBlockHeader* prev = h->prev;
  sysMemBlockHeader* next = h->next;
  const bool nextFree = next != nullptr && next->state == kSysMemStateFree;
  if (prev != nullptr && prev->state == kSysMemStateFree) {
    // Merges into the free block below, which keeps its place in the list.
    prev->payload += headerSize + h->payload;
    prev->next = next;
    if (next != nullptr)
      next->prev = prev;
    if (nextFree) {
      unlinkFree(a, r, next);
      if (r.indexed)
        r.index.erase(r.index.nodeOf(next));
      absorbNext(prev, next, headerSize);
    }
    if (r.indexed)
      r.index.setPayload(r.index.nodeOf(prev), prev->payload);
    if (nextFree)
      reviewIndex(a, r);
  } else if (nextFree) {
    // Goes on the list right below the free block above, then absorbs it: the
    // merged block takes that block's place.
    linkFree(a, r, h, next);
    unlinkFree(a, r, next);
    absorbNext(h, next, headerSize);
    if (r.indexed)
      r.index.move(r.index.nodeOf(next), bytes(h), h->payload);
  } else {
    insertFree(a, r, h);
    reviewIndex(a, r);
  }
  return 0;
}

// Reserves address space that takes memory only where it is written. Area
// blocks of 2 MB and more start on a 2 MB boundary, so that the addresses
// handed out with large alignments fall the same way in every run.
void* reserveMemory(size_t size, bool areaBlock) {
  constexpr size_t kBoundary = size_t{2} << 20;
  const size_t slack = areaBlock && size >= kBoundary ? kBoundary : 0;
  void* p = mmap(nullptr, size + slack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED)
    return nullptr;
  if (slack == 0)
    return p;
  uint8_t* start = static_cast<uint8_t*>(p);
  uint8_t* aligned = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(start) + kBoundary - 1) & ~(kBoundary - 1));
  if (aligned != start)
    munmap(start, static_cast<size_t>(aligned - start));
  // The tail from the first page boundary after the block on.
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  uint8_t* tail = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(aligned) + size + page - 1) & ~(page - 1));
  uint8_t* end = start + size + slack;
  if (tail < end)
    munmap(tail, static_cast<size_t>(end - tail));
  return aligned;
}

void releaseMemory(void* p, size_t size) {
  if (p != nullptr)
    munmap(p, size);
}

int normaliseArea(int area) { return area == -1 ? 0 : area; }

bool validIndex(int area) { return area >= 0 && area < kSysMemAreaCount; }

} // namespace

// ---------------------------------------------------------------- layout access

sysMemArea* sysMemAreaTable() { return g_areas; }
int32_t sysMemAreaCountNow() { return g_areaCount.load(std::memory_order_acquire); }

// The installed hooks are called directly (inlined) rather than through the pointer.
void sysMemLockArea(int area) {
  if (AreaHook hook = g_lockHook.load(std::memory_order_acquire)) {
    if (hook == lockHook)
      lockHook(area);
    else
      hook(area);
  }
}

void sysMemUnlockArea(int area) {
  if (AreaHook hook = g_unlockHook.load(std::memory_order_acquire)) {
    if (hook == unlockHook)
      unlockHook(area);
    else
      hook(area);
  }
}

bool sysMemRecreateAreaLock(int area) {
  if (!validIndex(area))
    return false;
  char name[32];
  std::snprintf(name, sizeof name, "memory_sync%02d", area);
  closeLockObject(area);
  g_locks[area].close();
  const bool created = g_locks[area].create(name);
  openLockObject(area, name);
  return created;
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
    openLockObject(i, name);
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
  const size_t size = static_cast<size_t>(a.size);
  void* block = reserveMemory(size, true);
  if (block == nullptr)
    return; // the area stays absent and its allocations yield null
  // A managed area is filled as it is handed out; raw memory is filled now.
  const size_t indexBytes = a.managed ? sysMemFreeIndex::bytesFor(a.size) : 0;
  void* indexMemory = a.managed ? reserveMemory(indexBytes, false) : nullptr;
  if (a.managed && indexMemory == nullptr) {
    releaseMemory(block, size);
    return;
  }
  if (!a.managed)
    std::memset(block, 0x55, size);
  {
    AreaLock lock(area);
    if (a.block == nullptr) {
      AreaRuntime& r = g_runtime[area];
      a.block = static_cast<uint8_t*>(block);
      r.freshLow = a.block + (a.managed ? sysMemHeaderSize(a) : a.size);
      r.freshHigh = a.block + a.size;
      r.indexMemory = indexMemory;
      r.indexBytes = indexBytes;
      if (a.managed) {
        r.index.attach(indexMemory, a.block, a.size);
        formatLocked(a);
      }
      block = nullptr;
      indexMemory = nullptr;
      g_rangeEnd[area].store(reinterpret_cast<uintptr_t>(a.block) + static_cast<uint64_t>(a.size),
                             std::memory_order_relaxed);
      g_rangeBegin[area].store(reinterpret_cast<uintptr_t>(a.block), std::memory_order_release);
    }
  }
  // Another thread created the area first.
  releaseMemory(block, size);
  releaseMemory(indexMemory, indexBytes);
}

void sysMemReleaseArea(int area) {
  if (!validIndex(area))
    return;
  sysMemArea& a = g_areas[area];
  if (a.size == 0)
    return;
  uint8_t* block = nullptr;
  void* indexMemory = nullptr;
  size_t indexBytes = 0;
  {
    AreaLock lock(area);
    if (a.managed)
      a.available = false;
    g_rangeBegin[area].store(0, std::memory_order_release);
    g_rangeEnd[area].store(0, std::memory_order_relaxed);
    AreaRuntime& r = g_runtime[area];
    block = a.block;
    indexMemory = r.indexMemory;
    indexBytes = r.indexBytes;
    a.block = nullptr;
    a.freeHighest = nullptr;
    a.freeLowest = nullptr;
    r.index.detach();
    r.indexed = false;
    r.freeCount = 0;
    r.indexMemory = nullptr;
    r.indexBytes = 0;
    r.freshLow = nullptr;
    r.freshHigh = nullptr;
  }
  releaseMemory(block, static_cast<size_t>(a.size));
  releaseMemory(indexMemory, indexBytes);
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

namespace {
std::atomic<sysMemObserver> g_observer{nullptr};

inline void observe(int area, size_t size, bool allocated) {
  if (const sysMemObserver observer = g_observer.load(std::memory_order_relaxed); observer != nullptr)
    observer(area, size, allocated);
}
} // namespace

void sysMemSetObserver(sysMemObserver observer) { g_observer.store(observer, std::memory_order_release); }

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

  const uint32_t self = lockAreaForCall(area);
  sysMemArea& a = g_areas[area];
  if (area >= g_areaCount.load(std::memory_order_acquire) || !a.available) {
    g_caller.store(nullptr, std::memory_order_relaxed);
    unlockAreaForCall(area, self);
    return nullptr;
  }
  const uint32_t headerSize = sysMemHeaderSize(a);
  sysMemBlockHeader* b = mode == 1 ? takeLow(a, need, headerSize) : takeHigh(a, need, headerSize);
  if (b == nullptr) {
    g_caller.store(nullptr, std::memory_order_relaxed);
    unlockAreaForCall(area, self);
    return nullptr;
  }
  b->state = kSysMemStateUsed;
  if (a.extendedHeaders) {
    b->serial = takeSerial();
    b->caller = reinterpret_cast<uint64_t>(takeCaller());
    b->tagWord = 0;
  } else {
    b->reserved = 0;
    takeCaller();
  }
  const uintptr_t payloadStart = reinterpret_cast<uintptr_t>(b) + headerSize;
  uint8_t* user = reinterpret_cast<uint8_t*>((payloadStart + align - 1) & ~(align - 1));
  writeTag(user, static_cast<uint16_t>(user - bytes(b)));
  unlockAreaForCall(area, self);
  observe(area, size, true);
  return user;
}

void sysMemFree(void* p) {
  if (p == nullptr || g_areaCount.load(std::memory_order_acquire) == 0)
    return;
  const int area = areaHolding(p);
  if (area < 0)
    return;
  const uint32_t self = lockAreaForCall(area);
  const uint32_t result = freeInArea(area, p);
  unlockAreaForCall(area, self);
  if (result == 0)
    observe(area, 0, false);
}

uint32_t sysMemFreeUnlocked(void* p) {
  const int area = p == nullptr ? -1 : areaHolding(p);
  if (area < 0)
    return kSysMemTag;
  const uint32_t result = freeInArea(area, p);
  if (result == 0)
    observe(area, 0, false);
  return result;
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
  if (g_runtime[area].indexed) {
    largest = g_runtime[area].index.largest();
  } else {
    for (const sysMemBlockHeader* b = a.freeHighest; b != nullptr; b = b->freeLower) {
      if (b->payload > largest)
        largest = b->payload;
    }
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
