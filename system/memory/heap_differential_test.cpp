// The heap against a plain model of the same allocator: the area filled with
// 0x55 when it is made, first fit by walking the free list from either end,
// insertion by walking it from the top. Long random traces run on both, and
// after every step the two areas must hold the same blocks, the same free list
// and, in every block handed out, the same bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <sys/mman.h>

#include "system/memory/heap.h"
#include "system/memory/heap_layout.h"
#include "system/testsupport/heap_fixture.h"

namespace {

constexpr int kArea = 26; // on demand: each trace starts from a fresh area
constexpr uint64_t kH = kSysMemLongHeaderSize;

// The allocator in its plain form, over its own buffer.
class PlainHeap {
public:
  // The model's buffer lies a multiple of 4 GB away from `twin`, the block of the
  // real area: addresses in both agree in their low 32 bits, so alignment
  // works out the same, and the two differ by a constant in their high half.
  PlainHeap(const uint8_t* twin, size_t size) : m_size(size) {
    constexpr uintptr_t k4G = uintptr_t{1} << 32;
    for (uintptr_t step = 1; step <= 64 && m_base == nullptr; ++step) {
      for (uintptr_t hint : {reinterpret_cast<uintptr_t>(twin) + step * k4G, reinterpret_cast<uintptr_t>(twin) - step * k4G}) {
        void* p = mmap(reinterpret_cast<void*>(hint), size, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
        if (p == MAP_FAILED)
          continue;
        if (p == reinterpret_cast<void*>(hint)) {
          m_base = static_cast<uint8_t*>(p);
          break;
        }
        munmap(p, size); // an older kernel treats the address as a hint only
      }
    }
    if (m_base == nullptr)
      return;
    std::memset(m_base, 0x55, m_size);
    format();
  }
  ~PlainHeap() {
    if (m_base != nullptr)
      munmap(m_base, m_size);
  }
  PlainHeap(const PlainHeap&) = delete;
  PlainHeap& operator=(const PlainHeap&) = delete;

  uint8_t* base() const { return m_base; }
  size_t size() const { return m_size; }
  sysMemBlockHeader* freeHighest() const { return m_freeHighest; }
  sysMemBlockHeader* freeLowest() const { return m_freeLowest; }

  void format() {
    sysMemBlockHeader* first = at(m_base);
    writeHeader(first, kSysMemStateFree, m_size - kH);
    m_freeHighest = first;
    m_freeLowest = first;
  }

  uint8_t* alloc(size_t size, int alignment, int mode) {
    if (mode == -1)
      mode = 0;
    const size_t align = alignment < 16 ? 16 : static_cast<size_t>(alignment);
    if (mode < 0 || mode > 2 || (align & (align - 1)) != 0 || align > 32768 || size > SIZE_MAX - 2 * align)
      return nullptr;
    const uint64_t need = ((size + align - 1) & ~(align - 1)) + align;
    sysMemBlockHeader* b = mode == 1 ? takeLow(need) : takeHigh(need);
    if (b == nullptr)
      return nullptr;
    b->state = kSysMemStateUsed;
    b->tagWord = 0;
    uint8_t* user = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(b) + kH + align - 1) & ~(align - 1));
    const uint16_t tag[2] = {kSysMemTag, static_cast<uint16_t>(user - reinterpret_cast<uint8_t*>(b))};
    std::memcpy(user - 4, tag, sizeof tag);
    return user;
  }

  void free(uint8_t* p) {
    const uintptr_t user = reinterpret_cast<uintptr_t>(p);
    const uintptr_t begin = reinterpret_cast<uintptr_t>(m_base);
    if (user % 16 != 0 || user < begin + kH || user >= begin + m_size)
      return;
    uint16_t tag[2];
    std::memcpy(tag, p - 4, sizeof tag);
    if (tag[0] != kSysMemTag || tag[1] < kH || tag[1] % 16 != 0 || tag[1] > user - begin)
      return;
    sysMemBlockHeader* h = at(p - tag[1]);
    if (h->area != kArea || h->state != kSysMemStateUsed)
      return;
    h->state = kSysMemStateFree;
    const uint16_t cleared = 0;
    std::memcpy(p - 4, &cleared, sizeof cleared);
    sysMemBlockHeader* b = h;
    if (h->prev != nullptr && h->prev->state == kSysMemStateFree) {
      sysMemBlockHeader* prev = h->prev;
      prev->payload += kH + h->payload;
      prev->next = h->next;
      if (h->next != nullptr)
        h->next->prev = prev;
      b = prev;
    } else {
      insertFree(h);
    }
    sysMemBlockHeader* next = b->next;
    if (next != nullptr && next->state == kSysMemStateFree) {
      unlinkFree(next);
      b->payload += kH + next->payload;
      b->next = next->next;
      if (next->next != nullptr)
        next->next->prev = b;
    }
  }

  uint64_t largestFree() const {
    uint64_t largest = 0;
    for (const sysMemBlockHeader* b = m_freeHighest; b != nullptr; b = b->freeLower)
      largest = b->payload > largest ? b->payload : largest;
    return largest > 64 ? largest - 64 : largest;
  }

private:
  static sysMemBlockHeader* at(uint8_t* p) { return reinterpret_cast<sysMemBlockHeader*>(p); }
  static uint8_t* bytes(sysMemBlockHeader* h) { return reinterpret_cast<uint8_t*>(h); }

  static void writeHeader(sysMemBlockHeader* h, uint16_t state, uint64_t payload) {
    std::memset(h, 0, kH);
    h->payload = payload;
    h->area = kArea;
    h->state = state;
  }

  void insertFree(sysMemBlockHeader* b) {
    b->freeHigher = nullptr;
    b->freeLower = nullptr;
    sysMemBlockHeader* first = m_freeHighest;
    if (first == nullptr || b > first) {
      b->freeLower = first;
      if (first != nullptr)
        first->freeHigher = b;
      else
        m_freeLowest = b;
      m_freeHighest = b;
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
      m_freeLowest = b;
    cur->freeLower = b;
  }

  void unlinkFree(sysMemBlockHeader* b) {
    if (b->freeHigher != nullptr)
      b->freeHigher->freeLower = b->freeLower;
    else
      m_freeHighest = b->freeLower;
    if (b->freeLower != nullptr)
      b->freeLower->freeHigher = b->freeHigher;
    else
      m_freeLowest = b->freeHigher;
    b->freeHigher = nullptr;
    b->freeLower = nullptr;
  }

  sysMemBlockHeader* takeLow(uint64_t need) {
    sysMemBlockHeader* b = m_freeLowest;
    while (b != nullptr && b->payload < need)
      b = b->freeHigher;
    if (b == nullptr)
      return nullptr;
    unlinkFree(b);
    if (b->payload - need >= 2 * kH) {
      sysMemBlockHeader* rest = at(bytes(b) + kH + need);
      writeHeader(rest, kSysMemStateFree, b->payload - kH - need);
      rest->prev = b;
      rest->next = b->next;
      if (b->next != nullptr)
        b->next->prev = rest;
      b->next = rest;
      b->payload = need;
      insertFree(rest);
    }
    return b;
  }

  sysMemBlockHeader* takeHigh(uint64_t need) {
    sysMemBlockHeader* b = m_freeHighest;
    while (b != nullptr && b->payload < need)
      b = b->freeLower;
    if (b == nullptr)
      return nullptr;
    if (b->payload - need < 2 * kH) {
      unlinkFree(b);
      return b;
    }
    const uint64_t oldPayload = b->payload;
    sysMemBlockHeader* top = at(bytes(b) + oldPayload - need);
    b->payload = oldPayload - kH - need;
    writeHeader(top, kSysMemStateUsed, need);
    top->prev = b;
    top->next = b->next;
    if (b->next != nullptr)
      b->next->prev = top;
    b->next = top;
    return top;
  }

  size_t m_size;
  uint8_t* m_base = nullptr;
  sysMemBlockHeader* m_freeHighest = nullptr;
  sysMemBlockHeader* m_freeLowest = nullptr;
};

// Compares the heap's area with the model after each step.
class HeapDifferential : public ::testing::Test {
protected:
  void SetUp() override {
    sysMemCreateArea(kArea);
    ASSERT_NE(area().block, nullptr);
    m_model = std::make_unique<PlainHeap>(area().block, static_cast<size_t>(area().size));
    ASSERT_NE(m_model->base(), nullptr) << "no room for the model 4 GB away from the area";
  }
  void TearDown() override { sysMemReleaseArea(kArea); }

  static sysMemArea& area() { return sysMemAreaTable()[kArea]; }

  // Offset of a pointer into either area; -1 for null.
  int64_t realOffset(const void* p) const {
    return p == nullptr ? -1 : static_cast<const uint8_t*>(p) - area().block;
  }
  int64_t modelOffset(const void* p) const {
    return p == nullptr ? -1 : static_cast<const uint8_t*>(p) - m_model->base();
  }

  // Same bytes in [offset, offset + length) of both areas, where a byte of the
  // high half of an address inside the model area (a stale link left in a
  // block, perhaps partly overwritten since) matches the same byte of the real
  // area's addresses.
  ::testing::AssertionResult sameBytes(uint64_t offset, uint64_t length) const {
    const uint8_t* real = area().block + offset;
    const uint8_t* model = m_model->base() + offset;
    const uintptr_t realBase = reinterpret_cast<uintptr_t>(area().block);
    const uintptr_t modelBase = reinterpret_cast<uintptr_t>(m_model->base());
    for (uint64_t i = 0; i < length; ++i) {
      if (real[i] == model[i])
        continue;
      const uint32_t shift = static_cast<uint32_t>((offset + i) % 8) * 8;
      if (shift >= 32 && real[i] == static_cast<uint8_t>(realBase >> shift) &&
          model[i] == static_cast<uint8_t>(modelBase >> shift))
        continue;
      return ::testing::AssertionFailure() << "bytes differ at offset " << offset + i << ": " << int{real[i]}
                                           << " against " << int{model[i]};
    }
    return ::testing::AssertionSuccess();
  }

  // Same block chain, headers and free list.
  ::testing::AssertionResult sameLayout() const {
    const sysMemBlockHeader* r = reinterpret_cast<const sysMemBlockHeader*>(area().block);
    const sysMemBlockHeader* m = reinterpret_cast<const sysMemBlockHeader*>(m_model->base());
    for (int32_t i = 0; r != nullptr || m != nullptr; ++i) {
      if (r == nullptr || m == nullptr || realOffset(r) != modelOffset(m))
        return ::testing::AssertionFailure() << "block " << i << " at " << realOffset(r) << " against " << modelOffset(m);
      if (realOffset(r->prev) != modelOffset(m->prev) || realOffset(r->freeHigher) != modelOffset(m->freeHigher) ||
          realOffset(r->freeLower) != modelOffset(m->freeLower) || r->payload != m->payload ||
          r->area != m->area || r->state != m->state || r->reserved != m->reserved || r->tagWord != m->tagWord)
        return ::testing::AssertionFailure() << "header of block " << i << " at offset " << realOffset(r) << " differs";
      r = r->next;
      m = m->next;
    }
    if (realOffset(area().freeHighest) != modelOffset(m_model->freeHighest()) ||
        realOffset(area().freeLowest) != modelOffset(m_model->freeLowest()))
      return ::testing::AssertionFailure() << "ends of the free list differ";
    return ::testing::AssertionSuccess();
  }

  struct Live {
    uint8_t* real;
    uint8_t* model;
    size_t size;
  };

  // One allocation on both; false when the results differ.
  ::testing::AssertionResult allocBoth(size_t size, int alignment, int mode, std::mt19937& rng) {
    uint8_t* real = static_cast<uint8_t*>(sysMemAlloc(size, alignment, kArea, mode));
    uint8_t* model = m_model->alloc(size, alignment, mode);
    if (realOffset(real) != modelOffset(model))
      return ::testing::AssertionFailure() << "alloc(" << size << ", " << alignment << ", mode " << mode << ") gave offset "
                                           << realOffset(real) << ", the model " << modelOffset(model);
    if (real == nullptr)
      return ::testing::AssertionSuccess();
    uint16_t tag[2];
    std::memcpy(tag, real - 4, sizeof tag);
    sysMemBlockHeader* rh = reinterpret_cast<sysMemBlockHeader*>(real - tag[1]);
    sysMemBlockHeader* mh = reinterpret_cast<sysMemBlockHeader*>(model - tag[1]);
    // The allocation record comes from process-wide counters; the model copies it.
    mh->serial = rh->serial;
    mh->caller = rh->caller;
    // Every byte of the block as handed out: 0x55 where nothing was ever written.
    ::testing::AssertionResult same = sameBytes(static_cast<uint64_t>(realOffset(rh)), kH + rh->payload);
    if (!same)
      return same << " in the block of alloc(" << size << ", " << alignment << ", mode " << mode << ")";
    // The owner writes some of its bytes and leaves the rest as they are.
    if (size != 0 && rng() % 4 != 0) {
      const size_t from = rng() % size;
      const size_t length = 1 + rng() % (size - from);
      const uint8_t fill = static_cast<uint8_t>(rng());
      std::memset(real + from, fill, length);
      std::memset(model + from, fill, length);
    }
    m_live.push_back({real, model, size});
    return ::testing::AssertionSuccess();
  }

  // Frees every other block allocated since m_live held `first` entries.
  void freeEveryOther(size_t first) {
    std::vector<Live> keep(m_live.begin(), m_live.begin() + static_cast<std::ptrdiff_t>(first));
    for (size_t i = first; i < m_live.size(); ++i) {
      if ((i - first) % 2 == 1) {
        sysMemFree(m_live[i].real);
        m_model->free(m_live[i].model);
      } else {
        keep.push_back(m_live[i]);
      }
    }
    m_live = keep;
  }

  void freeAt(size_t index) {
    const Live l = m_live[index];
    sysMemFree(l.real);
    m_model->free(l.model);
    m_live[index] = m_live.back();
    m_live.pop_back();
  }

  // A random trace of allocations and frees with phases that leave many small
  // holes (so that the index is built, used and dropped again) and phases that
  // fill the area to its end.
  void runTrace(uint32_t seed, int steps) {
    std::mt19937 rng(seed);
    const int alignments[] = {0, 16, 16, 16, 32, 64, 128, 256, 4096, 24};
    const int modes[] = {-1, 0, 0, 1, 1, 1, 2, 3};
    for (int step = 0; step < steps; ++step) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << " step " << step);
      const uint32_t roll = rng() % 1000;
      if (roll < 8) {
        // Holes: a run of small blocks from one end, every other one freed.
        const int mode = rng() % 2 == 0 ? 1 : 0;
        const size_t first = m_live.size();
        const int count = 40 + static_cast<int>(rng() % 200);
        for (int i = 0; i < count; ++i)
          ASSERT_TRUE(allocBoth(16 + rng() % 64, 16, mode, rng));
        freeEveryOther(first);
      } else if (roll < 10) {
        // Everything allocated is forgotten.
        sysMemFormatArea(kArea);
        m_model->format();
        m_live.clear();
      } else if (roll < 14) {
        // A request near the size of the area, which often fails.
        ASSERT_TRUE(allocBoth(m_model->size() / (2 + rng() % 6), 16, modes[rng() % 7], rng));
      } else if (roll < 20 && !m_live.empty()) {
        // A pointer inside a block and a second free of the block. A tag left
        // in the block by an allocation forgotten in a format may make the
        // inner pointer free it: the same on both.
        const Live l = m_live[rng() % m_live.size()];
        sysMemFree(l.real + 16);
        m_model->free(l.model + 16);
        sysMemFree(l.real);
        m_model->free(l.model);
        sysMemFree(l.real);
        m_model->free(l.model);
        for (size_t i = 0; i < m_live.size(); ++i) {
          if (m_live[i].real == l.real) {
            m_live[i] = m_live.back();
            m_live.pop_back();
            break;
          }
        }
      } else if (roll < 540 && m_live.size() < 400) {
        const uint32_t kind = rng() % 10;
        const size_t size = kind < 7 ? rng() % 512 : (kind < 9 ? rng() % 8192 : rng() % 65536);
        ASSERT_TRUE(allocBoth(size, alignments[rng() % 10], modes[rng() % 8], rng));
      } else if (!m_live.empty()) {
        // Mostly the latest blocks first, some in random order.
        const size_t index = rng() % 3 == 0 ? rng() % m_live.size() : m_live.size() - 1 - rng() % (m_live.size() < 4 ? m_live.size() : 4);
        freeAt(index);
      }
      ASSERT_TRUE(sameLayout());
      ASSERT_EQ(sysMemGetLargestFree(kArea), m_model->largestFree());
    }
    while (!m_live.empty())
      freeAt(m_live.size() - 1);
    ASSERT_TRUE(sameLayout());
    EXPECT_TRUE(sysMemCheckArea(kArea));
  }

  std::unique_ptr<PlainHeap> m_model;
  std::vector<Live> m_live;
};

TEST_F(HeapDifferential, RandomTracesMatchThePlainAllocator) {
  for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
    runTrace(seed, 6000);
    if (HasFatalFailure())
      return;
  }
}

TEST_F(HeapDifferential, ManySmallHolesBelowAndAbove) {
  // Hundreds of small holes at both ends, then requests that fit only past
  // them, from either end and with every alignment.
  std::mt19937 rng(77);
  for (int mode : {1, 0}) {
    const size_t first = m_live.size();
    for (int i = 0; i < 600; ++i)
      ASSERT_TRUE(allocBoth(16 + 16 * (i % 5), 16, mode, rng));
    freeEveryOther(first);
    ASSERT_TRUE(sameLayout());
  }
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE(round);
    const int alignment = 16 << (rng() % 5);
    ASSERT_TRUE(allocBoth(32 + rng() % 300, alignment, static_cast<int>(rng() % 3), rng));
    if (rng() % 2 == 0)
      freeAt(rng() % m_live.size());
    ASSERT_TRUE(sameLayout());
  }
  while (!m_live.empty())
    freeAt(rng() % m_live.size());
  ASSERT_TRUE(sameLayout());
  EXPECT_EQ(sysMemGetFreeTotal(kArea), static_cast<size_t>(area().size) - kH);
}

} // namespace
