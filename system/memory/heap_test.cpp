#include "system/memory/heap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "platform/os/os.h"
#include "system/memory/heap_layout.h"
#include "system/testsupport/heap_fixture.h"
#include "system/thread/sys_mutex.h"

namespace {

constexpr int kArea = 26; // on demand, so each test can start from a fresh area
constexpr uint64_t kH = 64;

sysMemArea& area(int index) { return sysMemAreaTable()[index]; }
uint8_t* areaBegin(int index) { return area(index).block; }
uint8_t* areaEnd(int index) { return area(index).block + area(index).size; }
sysMemBlockHeader* header(const void* p) { return static_cast<sysMemBlockHeader*>(sysMemHeaderOf(p)); }

uint16_t tagWord(const void* p, int which) {
  uint16_t words[2];
  std::memcpy(words, static_cast<const uint8_t*>(p) - 4, sizeof words);
  return words[which];
}

// A freshly created on-demand area, released again after the test.
class HeapFreshArea : public ::testing::Test {
protected:
  void SetUp() override {
    sysMemCreateArea(kArea);
    ASSERT_NE(areaBegin(kArea), nullptr);
    m_payload = static_cast<uint64_t>(area(kArea).size) - kH;
  }
  void TearDown() override {
    EXPECT_TRUE(sysMemCheckArea(kArea));
    sysMemReleaseArea(kArea);
  }

  // Cuts a block from the top of the fresh area so that the one free block left
  // at its bottom has exactly `payload` bytes.
  void leaveFreeBlock(uint64_t payload) {
    const uint64_t need = m_payload - kH - payload;
    m_top = sysMemAlloc(need - 16, 16, kArea, 0);
    ASSERT_NE(m_top, nullptr);
    ASSERT_EQ(sysMemGetFreeTotal(kArea), payload);
  }

  uint64_t m_payload = 0; // payload of the fresh area's single block
  void* m_top = nullptr;
};

TEST(HeapSetup, TableAndStartState) {
  EXPECT_TRUE(sysMemHeapsReady());
  EXPECT_EQ(sysMemAreaCountNow(), kSysMemAreaCount);
  const char* names[kSysMemAreaCount] = {
      "mem:General",   "mem:MtStack",   "mem:VramHeader", "mem:Shader",    "mem:Sound",      "mem:Chara",
      "mem:Map",       "mem:Effect",    "mem:UI",         "mem:Init",      "mem:Radad",      "mem:PModels",
      "mem:PResident", "mem:RadadWork", "mem:RadadWork",  "mem:RadadWork", "mem:RadadWork",  "mem:RadadWork",
      "mem:RadadWork", "mem:Physics",   "mem:RomIdx",     "mem:Net",       "mem:LoadTmp",    "mem:Garlic",
      "mem:Movie",     "mem:EffectVram", "mem:Tutorial"};
  for (int i = 0; i < kSysMemAreaCount; ++i) {
    SCOPED_TRACE(i);
    sysMemAreaStats stats{};
    ASSERT_TRUE(sysMemGetAreaStats(i, &stats));
    EXPECT_STREQ(stats.name, names[i]);
    EXPECT_EQ(area(i).index, i);
    EXPECT_EQ(area(i).extendedHeaders, 1);
    EXPECT_EQ(stats.size, sysTestAreaSize(i));
    const bool atStart = i < 24;
    EXPECT_EQ(stats.created, atStart);
    EXPECT_EQ(stats.available, atStart && i != 2); // area 2 is reserved, never managed
  }
  EXPECT_FALSE(sysMemGetAreaStats(27, nullptr));
  // Sizes are fixed once the heaps exist.
  int64_t sizes[kSysMemAreaCount] = {};
  EXPECT_FALSE(sysMemConfigureAreaSizes(sizes));
  EXPECT_EQ(area(0).size, sysTestAreaSize(0));
}

TEST(HeapSetup, SecondInitChangesNothing) {
  void* p = sysMemAlloc(100, 16, 0, -1);
  ASSERT_NE(p, nullptr);
  const size_t freeBefore = sysMemGetFreeTotal(0);
  sysMemInit();
  EXPECT_EQ(sysMemGetFreeTotal(0), freeBefore);
  EXPECT_EQ(header(p)->state, kSysMemStateUsed);
  sysMemFree(p);
  EXPECT_TRUE(sysMemCheckArea(0));
}

TEST(HeapSetup, ThreadDefaults) {
  // The test program's start-up ran on this thread.
  EXPECT_EQ(sysMemGetCurrentArea(), 9);
  EXPECT_EQ(sysMemGetCurrentMode(), -1);
  int seen[4] = {};
  std::thread other([&seen] {
    seen[0] = sysMemGetCurrentArea();
    seen[1] = sysMemGetCurrentMode();
    seen[2] = sysMemGetPendingArea();
    seen[3] = sysMemGetPendingMode();
    sysMemSetCurrent(21, 1);
    sysMemSetPending(5, 2);
  });
  other.join();
  EXPECT_EQ(seen[0], 10);
  EXPECT_EQ(seen[1], -1);
  EXPECT_EQ(seen[2], 10);
  EXPECT_EQ(seen[3], -1);
  // The other thread's settings stay its own.
  EXPECT_EQ(sysMemGetCurrentArea(), 9);
  EXPECT_EQ(sysMemGetPendingArea(), 10);
  sysMemSetPending(22, 1);
  EXPECT_EQ(sysMemGetPendingArea(), 22);
  EXPECT_EQ(sysMemGetPendingMode(), 1);
  sysMemSetPending(10, -1);
}

TEST_F(HeapFreshArea, FreshAreaEndsAndBlockFormat) {
  // Mode 1 takes the lowest address, mode 0 the highest possible block.
  void* low = sysMemAlloc(100, 16, kArea, 1);
  void* high = sysMemAlloc(100, 16, kArea, 0);
  ASSERT_NE(low, nullptr);
  ASSERT_NE(high, nullptr);
  EXPECT_EQ(low, areaBegin(kArea) + kH);
  const uint64_t need = 112 + 16;
  EXPECT_EQ(high, areaEnd(kArea) - need);
  for (void* p : {low, high}) {
    const sysMemBlockHeader* h = header(p);
    EXPECT_EQ(h->state, kSysMemStateUsed);
    EXPECT_EQ(h->area, kArea);
    EXPECT_EQ(h->payload, need);
    EXPECT_EQ(tagWord(p, 0), kSysMemTag);
    EXPECT_EQ(tagWord(p, 1), kH);
    EXPECT_EQ(h->tagWord, (uint32_t{kH} << 16) | kSysMemTag); // the tag is the header's last word
    EXPECT_EQ(sysMemAreaOf(p), kArea);
  }
  // The area was filled with 0x55 when it was created.
  EXPECT_EQ(static_cast<uint8_t*>(low)[need - 1], 0x55);
  sysMemFree(low);
  sysMemFree(high);
  EXPECT_EQ(sysMemGetFreeTotal(kArea), m_payload);
}

// Pages of the area's block that take memory.
size_t residentPages(int index) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t pages = (static_cast<size_t>(area(index).size) + page - 1) / page;
  std::vector<unsigned char> map(pages);
  if (mincore(areaBegin(index), static_cast<size_t>(area(index).size), map.data()) != 0)
    return SIZE_MAX;
  size_t resident = 0;
  for (unsigned char m : map)
    resident += m & 1;
  return resident;
}

TEST_F(HeapFreshArea, BytesAreFilledWhenFirstHandedOut) {
  // A new area takes memory for its first header only.
  EXPECT_LE(residentPages(kArea), 1u);
  const size_t size = 40000;
  uint8_t* high = static_cast<uint8_t*>(sysMemAlloc(size, 16, kArea, 0));
  uint8_t* low = static_cast<uint8_t*>(sysMemAlloc(size, 4096, kArea, 1));
  ASSERT_NE(high, nullptr);
  ASSERT_NE(low, nullptr);
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  EXPECT_LE(residentPages(kArea), 2 * (size + 2 * 4096) / page + 4);
  // Every byte of both blocks past the tag reads 0x55, up to the block's end.
  for (uint8_t* p : {high, low}) {
    const sysMemBlockHeader* h = header(p);
    const uint8_t* end = reinterpret_cast<const uint8_t*>(h) + kH + h->payload;
    size_t other = 0;
    for (const uint8_t* q = p; q < end; ++q)
      other += *q != 0x55;
    EXPECT_EQ(other, 0u);
  }
  // Written bytes stay as written when the block comes back; bytes never
  // handed out still read 0x55 when a later block reaches them.
  std::memset(high, 0x11, size);
  sysMemFree(high);
  uint8_t* again = static_cast<uint8_t*>(sysMemAlloc(2 * size, 16, kArea, 0));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again[2 * size - 1], 0x11);
  EXPECT_EQ(again[0], 0x55);
  // A format forgets the blocks, not their bytes.
  sysMemFormatArea(kArea);
  uint8_t* whole = static_cast<uint8_t*>(sysMemAlloc(m_payload - 16, 16, kArea, 1));
  ASSERT_EQ(whole, areaBegin(kArea) + kH);
  EXPECT_EQ(whole[static_cast<uint8_t*>(again) - whole + 2 * size - 1], 0x11);
  EXPECT_EQ(whole[m_payload / 2], 0x55);
  sysMemFree(whole);
}

TEST_F(HeapFreshArea, ZeroBytesGiveDistinctPointers) {
  void* a = sysMemAlloc(0, 16, kArea, 0);
  void* b = sysMemAlloc(0, 0, kArea, 0);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(header(a)->payload, 16u); // need = A
  EXPECT_EQ(sysMemGetFreeTotal(kArea), m_payload - 2 * (kH + 16));
  sysMemFree(a);
  sysMemFree(b);
}

TEST_F(HeapFreshArea, Alignment) {
  struct Case {
    int alignment;
    bool ok;
    uintptr_t expected;
  };
  const Case cases[] = {{-8, true, 16},  {0, true, 16},   {1, true, 16},      {3, true, 16},
                        {8, true, 16},   {16, true, 16},  {32, true, 32},     {64, true, 64},
                        {4096, true, 4096}, {32768, true, 32768}, {24, false, 0}, {48, false, 0},
                        {65536, false, 0}};
  for (int mode : {0, 1}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "alignment " << c.alignment << " mode " << mode);
      void* p = sysMemAlloc(40, c.alignment, kArea, mode);
      if (!c.ok) {
        EXPECT_EQ(p, nullptr);
        continue;
      }
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % c.expected, 0u);
      EXPECT_EQ(tagWord(p, 0), kSysMemTag);
      const sysMemBlockHeader* h = header(p);
      ASSERT_NE(h, nullptr);
      EXPECT_EQ(static_cast<const uint8_t*>(p) - reinterpret_cast<const uint8_t*>(h), tagWord(p, 1));
      // The user range lies inside the block's payload.
      EXPECT_LE(static_cast<const uint8_t*>(p) + 40, reinterpret_cast<const uint8_t*>(h) + kH + h->payload);
      sysMemFree(p);
    }
  }
  EXPECT_EQ(sysMemGetFreeTotal(kArea), m_payload);
}

TEST_F(HeapFreshArea, AreaAndModeArguments) {
  void* p = sysMemAlloc(32, 16, -1, -1);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(sysMemAreaOf(p), 0); // area -1 is area 0
  sysMemFree(p);
  for (int bad : {2, 24, 25, 27, 1000, -2})
    EXPECT_EQ(sysMemAlloc(32, 16, bad, 0), nullptr) << bad;

  // Modes -1, 0 and 2 give the same block; other modes nothing.
  void* first = sysMemAlloc(64, 16, kArea, -1);
  sysMemFree(first);
  for (int mode : {0, 2}) {
    void* again = sysMemAlloc(64, 16, kArea, mode);
    EXPECT_EQ(again, first) << mode;
    sysMemFree(again);
  }
  for (int mode : {3, -2, 100})
    EXPECT_EQ(sysMemAlloc(64, 16, kArea, mode), nullptr) << mode;
}

TEST_F(HeapFreshArea, OnDemandAreaOnlyWhileCreated) {
  EXPECT_EQ(sysMemAlloc(16, 16, 25, 0), nullptr);
  EXPECT_EQ(sysMemGetLargestFree(25), 0u);
  sysMemCreateArea(25);
  void* p = sysMemAlloc(16, 16, 25, 0);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(sysMemOwns(p));
  EXPECT_EQ(sysMemAreaOf(p), 25);
  uint8_t* block = areaBegin(25);
  sysMemCreateArea(25); // an existing area keeps its block and its allocations
  EXPECT_EQ(areaBegin(25), block);
  EXPECT_EQ(header(p)->state, kSysMemStateUsed);
  EXPECT_TRUE(sysMemCheckArea(25));
  sysMemReleaseArea(25);
  EXPECT_FALSE(sysMemOwns(p));
  EXPECT_EQ(sysMemAlloc(16, 16, 25, 0), nullptr);
  EXPECT_EQ(sysMemGetFreeTotal(25), 0u);
  sysMemFree(p); // lies outside every area now: ignored
}

TEST_F(HeapFreshArea, SplitThresholds) {
  struct Case {
    int mode;
    uint64_t extra; // free payload above need
    bool split;
  };
  const Case cases[] = {{0, 2 * kH, true}, {0, 2 * kH - 16, false}, {1, 2 * kH, true}, {1, 2 * kH - 16, false},
                        {0, 0, false},     {1, 0, false}};
  const uint64_t need = 256 + 16;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " extra " << c.extra);
    sysMemFormatArea(kArea);
    leaveFreeBlock(need + c.extra);
    uint8_t* bottom = areaBegin(kArea);
    void* p = sysMemAlloc(256, 16, kArea, c.mode);
    ASSERT_NE(p, nullptr);
    const sysMemBlockHeader* h = header(p);
    if (c.split) {
      EXPECT_EQ(h->payload, need);
      EXPECT_EQ(sysMemGetFreeTotal(kArea), kH); // the remainder has a payload of H
      // Mode 1 keeps the low part, mode 0 cuts from the top.
      EXPECT_EQ(reinterpret_cast<const uint8_t*>(h), c.mode == 1 ? bottom : bottom + kH + kH);
    } else {
      EXPECT_EQ(h->payload, need + c.extra); // handed out whole
      EXPECT_EQ(reinterpret_cast<const uint8_t*>(h), bottom);
      EXPECT_EQ(sysMemGetFreeTotal(kArea), 0u);
    }
    EXPECT_TRUE(sysMemCheckArea(kArea));
    sysMemFree(p);
    sysMemFree(m_top);
    EXPECT_EQ(sysMemGetFreeTotal(kArea), m_payload);
  }
}

TEST_F(HeapFreshArea, LargestFree) {
  struct Case {
    uint64_t payload;
    size_t reported;
  };
  for (const Case& c : {Case{112, 48}, Case{64, 64}, Case{80, 16}}) {
    sysMemFormatArea(kArea);
    leaveFreeBlock(c.payload);
    EXPECT_EQ(sysMemGetLargestFree(kArea), c.reported) << c.payload;
  }
  sysMemFormatArea(kArea);
  EXPECT_EQ(sysMemGetLargestFree(kArea), m_payload - 64);
  EXPECT_EQ(sysMemGetLargestFree(27), 0u);
  EXPECT_EQ(sysMemGetLargestFree(2), 0u); // not managed
  EXPECT_EQ(sysMemGetLargestFree(-1), sysMemGetLargestFree(0));
}

TEST_F(HeapFreshArea, FreeMergesNeighboursAndKeepsListOrder) {
  // Six blocks from the low end, then the rest of the area stays free above them.
  void* blocks[6];
  for (void*& b : blocks) {
    b = sysMemAlloc(100, 16, kArea, 1);
    ASSERT_NE(b, nullptr);
  }
  sysMemBlockHeader* h[6];
  for (int i = 0; i < 6; ++i)
    h[i] = header(blocks[i]);
  for (int i = 1; i < 6; ++i)
    ASSERT_GT(blocks[i], blocks[i - 1]);
  // Free every other block, in scrambled order: four free blocks, listed high to low.
  sysMemFree(blocks[3]);
  sysMemFree(blocks[1]);
  sysMemFree(blocks[5]); // merges with the free rest above it
  ASSERT_TRUE(sysMemCheckArea(kArea));
  const sysMemArea& a = area(kArea);
  EXPECT_EQ(a.freeHighest, h[5]);
  EXPECT_EQ(a.freeLowest, h[1]);
  EXPECT_EQ(h[5]->freeLower, h[3]);
  EXPECT_EQ(h[3]->freeLower, h[1]);

  // Block 2 lies between two free blocks: one free block covers all three.
  sysMemFree(blocks[2]);
  ASSERT_TRUE(sysMemCheckArea(kArea));
  EXPECT_EQ(h[1]->state, kSysMemStateFree);
  EXPECT_EQ(h[1]->next, h[4]);
  EXPECT_EQ(h[4]->prev, h[1]);
  EXPECT_EQ(h[1]->payload, 3 * 128 + 2 * kH);
  EXPECT_EQ(a.freeLowest, h[1]);
  EXPECT_EQ(h[1]->freeHigher, h[5]);

  sysMemFree(blocks[0]);
  sysMemFree(blocks[4]);
  ASSERT_TRUE(sysMemCheckArea(kArea));
  EXPECT_EQ(a.freeHighest, a.freeLowest);
  EXPECT_EQ(sysMemGetFreeTotal(kArea), m_payload);
}

TEST_F(HeapFreshArea, BadPointersAreIgnored) {
  void* guardLow = sysMemAlloc(32, 16, kArea, 1);
  void* p = sysMemAlloc(64, 16, kArea, 1);
  void* guardHigh = sysMemAlloc(32, 16, kArea, 1);
  ASSERT_NE(guardHigh, nullptr);
  std::memset(p, 0, 64);
  const size_t freeBefore = sysMemGetFreeTotal(kArea);

  int onStack = 0;
  void* fromC = std::malloc(64);
  EXPECT_FALSE(sysMemOwns(&onStack));
  EXPECT_FALSE(sysMemOwns(fromC));
  EXPECT_TRUE(sysMemOwns(p));
  sysMemFree(&onStack);
  sysMemFree(fromC);
  sysMemFree(static_cast<uint8_t*>(p) + 16); // inside a block, no tag
  sysMemFree(static_cast<uint8_t*>(p) + 1);  // misaligned
  sysMemFree(areaBegin(2) + 4096);           // the unmanaged area
  sysMemFree(nullptr);
  EXPECT_EQ(sysMemGetFreeTotal(kArea), freeBefore);
  EXPECT_EQ(sysMemHeaderOf(fromC), nullptr);
  EXPECT_EQ(sysMemAreaOf(&onStack), 0xFFFF);
  std::free(fromC);

  // Status of the unlocked release step.
  EXPECT_EQ(sysMemFreeUnlocked(&onStack), kSysMemTag);
  EXPECT_EQ(sysMemFreeUnlocked(static_cast<uint8_t*>(p) + 16), kSysMemTag);
  EXPECT_EQ(sysMemFreeUnlocked(p), 0u);
  EXPECT_EQ(sysMemFreeUnlocked(p), kSysMemTag); // the tag word was cleared
  // A tag that looks right in front of a block that is not in use.
  const uint16_t tag = kSysMemTag;
  std::memcpy(static_cast<uint8_t*>(p) - 4, &tag, sizeof tag);
  EXPECT_EQ(sysMemFreeUnlocked(p), kSysMemStateUsed);

  // A second free of the same pointer is ignored.
  sysMemFree(guardLow);
  const size_t afterOne = sysMemGetFreeTotal(kArea);
  sysMemFree(guardLow);
  EXPECT_EQ(sysMemGetFreeTotal(kArea), afterOne);
  EXPECT_TRUE(sysMemCheckArea(kArea));
  sysMemFree(guardHigh);
  EXPECT_EQ(sysMemGetFreeTotal(kArea), m_payload);
}

TEST_F(HeapFreshArea, UnrepresentableSizesYieldNull) {
  struct Case {
    size_t size;
    int alignment;
  };
  const Case cases[] = {{SIZE_MAX, 16},        {SIZE_MAX - 15, 16},        {SIZE_MAX - 31, 16},
                        {SIZE_MAX - 4096, 4096}, {SIZE_MAX / 2, 32768},     {size_t{1} << 40, 16}};
  for (const Case& c : cases) {
    sysMemRecordCaller(&cases);
    EXPECT_EQ(sysMemAlloc(c.size, c.alignment, kArea, 0), nullptr) << c.size;
    EXPECT_EQ(sysMemAlloc(c.size, c.alignment, kArea, 1), nullptr) << c.size;
    EXPECT_EQ(sysMemPendingCaller(), nullptr); // a failed request drops the recorded caller
  }
  // The whole payload is still one request that fits.
  void* all = sysMemAlloc(m_payload - 16, 16, kArea, 0);
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(sysMemAlloc(0, 16, kArea, 0), nullptr);
  sysMemFree(all);
}

TEST_F(HeapFreshArea, AllocationRecord) {
  static const int marker = 0;
  const uint32_t serial = sysMemNextSerial();
  sysMemRecordCaller(&marker);
  sysMemRecordCaller(&serial); // the slot is taken: the first caller stays
  void* a = sysMemAlloc(16, 16, kArea, 0);
  void* b = sysMemAlloc(16, 16, kArea, 0);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(header(a)->caller, reinterpret_cast<uint64_t>(&marker));
  EXPECT_EQ(header(b)->caller, 0u);
  EXPECT_EQ(header(b)->serial, header(a)->serial + 1);
  EXPECT_GE(header(a)->serial, serial);
  sysMemFree(a);
  sysMemFree(b);
}

TEST_F(HeapFreshArea, ResetKeepsAWholeAreaBlockInUse) {
  // One allocation takes the whole area: its header has no next block.
  void* all = sysMemAlloc(m_payload - 16, 16, kArea, 1);
  ASSERT_NE(all, nullptr);
  ASSERT_EQ(header(all)->next, nullptr);
  sysMemResetAreas();
  EXPECT_EQ(header(all)->state, kSysMemStateUsed);
  EXPECT_EQ(sysMemAlloc(16, 16, kArea, 0), nullptr);
  EXPECT_TRUE(sysMemCheckArea(kArea));
  sysMemFree(all);
  // A free whole-area block is laid out again and stays available.
  sysMemResetAreas();
  EXPECT_EQ(sysMemGetFreeTotal(kArea), m_payload);
  EXPECT_TRUE(sysMemCheckArea(0));
}

TEST_F(HeapFreshArea, DisableAndFormat) {
  void* p = sysMemAlloc(100, 16, kArea, 0);
  ASSERT_NE(p, nullptr);
  sysMemDisableArea(kArea);
  EXPECT_EQ(sysMemAlloc(100, 16, kArea, 0), nullptr);
  EXPECT_EQ(sysMemGetLargestFree(kArea), 0u);
  sysMemFormatArea(kArea); // forgets p
  EXPECT_EQ(sysMemGetFreeTotal(kArea), m_payload);
  EXPECT_EQ(area(kArea).freeHighest, area(kArea).freeLowest);
  void* q = sysMemAlloc(100, 16, kArea, 0);
  EXPECT_EQ(q, p);
  sysMemFree(q);
}

TEST_F(HeapFreshArea, Statistics) {
  void* a = sysMemAlloc(100, 16, kArea, 0);
  void* b = sysMemAlloc(100, 16, kArea, 1);
  sysMemAreaStats stats{};
  ASSERT_TRUE(sysMemGetAreaStats(kArea, &stats));
  EXPECT_STREQ(stats.name, "mem:Tutorial");
  EXPECT_EQ(stats.size, area(kArea).size);
  EXPECT_TRUE(stats.available);
  EXPECT_EQ(stats.usedBlocks, 2);
  EXPECT_EQ(stats.freeBlocks, 1);
  EXPECT_EQ(stats.freeTotal, sysMemGetFreeTotal(kArea));
  EXPECT_EQ(stats.largestFree, stats.freeTotal);
  sysMemFree(a);
  sysMemFree(b);
}

TEST(HeapLocks, IndexAbove26LocksArea0) {
  sysMemLockArea(99);
  bool taken = true;
  std::thread other([&taken] {
    sysMutex m;
    ASSERT_TRUE(m.create("memory_sync00"));
    taken = m.tryLock();
    if (taken)
      m.unlock();
    m.close();
  });
  other.join();
  EXPECT_FALSE(taken);
  sysMemUnlockArea(99);
}

TEST(HeapLocks, FailedMutexLeavesAreaUnlocked) {
  Platform::Os::injectFault(Platform::Os::Fault::MutexCreate, 1);
  EXPECT_FALSE(sysMemRecreateAreaLock(kArea));
  Platform::Os::clearFaults();
  sysMemCreateArea(kArea);
  sysMemLockArea(kArea); // no mutex: takes nothing
  bool taken = false;
  std::thread other([&taken] {
    // Another thread still works in the area.
    void* p = sysMemAlloc(100, 16, kArea, 0);
    taken = p != nullptr;
    sysMemFree(p);
  });
  other.join();
  sysMemUnlockArea(kArea);
  EXPECT_TRUE(taken);
  EXPECT_TRUE(sysMemCheckArea(kArea));
  sysMemReleaseArea(kArea);
  EXPECT_TRUE(sysMemRecreateAreaLock(kArea));
}

// Random allocations and frees with every block filled by its owner and checked
// before it is freed, so overlapping blocks show up as corrupt contents.
void churn(int areaIndex, uint32_t seed, int rounds, bool* ok) {
  std::mt19937 rng(seed);
  struct Live {
    uint8_t* p;
    size_t size;
    uint8_t fill;
  };
  std::vector<Live> live;
  *ok = true;
  for (int i = 0; i < rounds; ++i) {
    if (live.size() < 64 && (live.empty() || rng() % 3 != 0)) {
      const size_t size = 16 + rng() % 2048;
      const int mode = static_cast<int>(rng() % 3);
      uint8_t* p = static_cast<uint8_t*>(sysMemAlloc(size, 16 << (rng() % 3), areaIndex, mode));
      if (p == nullptr)
        continue;
      const uint8_t fill = static_cast<uint8_t>(rng());
      std::memset(p, fill, size);
      live.push_back({p, size, fill});
    } else {
      const size_t at = rng() % live.size();
      const Live l = live[at];
      for (size_t k = 0; k < l.size; ++k) {
        if (l.p[k] != l.fill) {
          *ok = false;
          break;
        }
      }
      sysMemFree(l.p);
      live[at] = live.back();
      live.pop_back();
    }
  }
  for (const Live& l : live)
    sysMemFree(l.p);
}

TEST(HeapConcurrency, ThreadsShareOneArea) {
  const size_t freeBefore = sysMemGetFreeTotal(10);
  constexpr int kThreads = 4;
  bool ok[kThreads] = {};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back(churn, 10, 1234u + t, 3000, &ok[t]);
  for (std::thread& t : threads)
    t.join();
  for (bool b : ok)
    EXPECT_TRUE(b);
  EXPECT_TRUE(sysMemCheckArea(10));
  EXPECT_EQ(sysMemGetFreeTotal(10), freeBefore);
}

TEST(HeapConcurrency, ThreadsInDifferentAreas) {
  constexpr int kThreads = 4;
  size_t freeBefore[kThreads];
  for (int t = 0; t < kThreads; ++t)
    freeBefore[t] = sysMemGetFreeTotal(13 + t);
  bool ok[kThreads] = {};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back(churn, 13 + t, 99u + t, 3000, &ok[t]);
  for (std::thread& t : threads)
    t.join();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_TRUE(ok[t]);
    EXPECT_TRUE(sysMemCheckArea(13 + t));
    EXPECT_EQ(sysMemGetFreeTotal(13 + t), freeBefore[t]);
  }
}

} // namespace
