#include "system/testsupport/alloc_counter.h"

#include <atomic>

#include "system/memory/heap.h"

// Defined by the counting operators when the program links them.
extern "C" __attribute__((weak)) int sysTestCountingNewLinked();

namespace {

constinit std::atomic<bool> g_counting{false};
constinit std::atomic<int64_t> g_allocations[kSysMemAreaCount] = {};
constinit std::atomic<int64_t> g_frees[kSysMemAreaCount] = {};
constinit std::atomic<int64_t> g_bytes{0};
constinit std::atomic<int64_t> g_news{0};
constinit std::atomic<int64_t> g_deletes{0};

void observeHeaps(int area, size_t size, bool allocated) {
  if (area < 0 || area >= kSysMemAreaCount) {
    return;
  }
  if (allocated) {
    g_allocations[area].fetch_add(1, std::memory_order_relaxed);
    g_bytes.fetch_add(static_cast<int64_t>(size), std::memory_order_relaxed);
  } else {
    g_frees[area].fetch_add(1, std::memory_order_relaxed);
  }
}

int64_t sum(const std::atomic<int64_t> (&counts)[kSysMemAreaCount], int area) {
  if (area >= 0) {
    return area < kSysMemAreaCount ? counts[area].load(std::memory_order_relaxed) : 0;
  }
  int64_t total = 0;
  for (const auto& count : counts) {
    total += count.load(std::memory_order_relaxed);
  }
  return total;
}

} // namespace

sysTestAllocCounter::sysTestAllocCounter() {
  reset();
  g_counting.store(true, std::memory_order_release);
  sysMemSetObserver(observeHeaps);
}

sysTestAllocCounter::~sysTestAllocCounter() {
  sysMemSetObserver(nullptr);
  g_counting.store(false, std::memory_order_release);
}

int64_t sysTestAllocCounter::heapAllocations(int area) const { return sum(g_allocations, area); }
int64_t sysTestAllocCounter::heapFrees(int area) const { return sum(g_frees, area); }
int64_t sysTestAllocCounter::heapBytes() const { return g_bytes.load(std::memory_order_relaxed); }
int64_t sysTestAllocCounter::newCalls() const { return g_news.load(std::memory_order_relaxed); }
int64_t sysTestAllocCounter::deleteCalls() const { return g_deletes.load(std::memory_order_relaxed); }

bool sysTestAllocCounter::countsOperatorNew() {
  return sysTestCountingNewLinked != nullptr && sysTestCountingNewLinked() != 0;
}

void sysTestAllocCounter::reset() {
  for (int area = 0; area < kSysMemAreaCount; ++area) {
    g_allocations[area].store(0, std::memory_order_relaxed);
    g_frees[area].store(0, std::memory_order_relaxed);
  }
  g_bytes.store(0, std::memory_order_relaxed);
  g_news.store(0, std::memory_order_relaxed);
  g_deletes.store(0, std::memory_order_relaxed);
}

void sysTestNoteOperatorNew() {
  if (g_counting.load(std::memory_order_relaxed)) {
    g_news.fetch_add(1, std::memory_order_relaxed);
  }
}

void sysTestNoteOperatorDelete() {
  if (g_counting.load(std::memory_order_relaxed)) {
    g_deletes.fetch_add(1, std::memory_order_relaxed);
  }
}
