// The program's global allocation operators over the full-size heap table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "system/memory/heap.h"
#include "system/memory/heap_layout.h"
#include "system/memory/sys_new.h"

namespace {

struct alignas(64) Aligned64 {
  char bytes[100];
};

int* g_early = nullptr;
Aligned64* g_earlyAligned = nullptr;
bool g_readyEarly = true;

// Runs before the heaps' own initialiser, as an object constructed before them would.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wprio-ctor-dtor"
__attribute__((constructor(100))) void allocateBeforeHeaps() {
  g_readyEarly = sysMemHeapsReady();
  g_early = new int(42);
  g_earlyAligned = new Aligned64;
}
#pragma GCC diagnostic pop

const sysMemBlockHeader* header(const void* p) { return static_cast<const sysMemBlockHeader*>(sysMemHeaderOf(p)); }

TEST(NewOperators, FullTableAtStart) {
  EXPECT_TRUE(sysMemHeapsReady());
  EXPECT_EQ(sysMemGetCurrentArea(), 9);
  EXPECT_EQ(sysMemGetCurrentMode(), -1);
  struct Row {
    int area;
    int64_t megabytes;
    bool created;
  };
  const Row rows[] = {{0, 486, true}, {1, 14, true},  {9, 40, true},  {10, 765, true}, {12, 375, true},
                      {19, 250, true}, {23, 2, true}, {24, 100, false}, {25, 100, false}, {26, 64, false}};
  for (const Row& r : rows) {
    sysMemAreaStats stats{};
    ASSERT_TRUE(sysMemGetAreaStats(r.area, &stats));
    EXPECT_EQ(stats.size, r.megabytes * 1048576) << r.area;
    EXPECT_EQ(stats.created, r.created) << r.area;
  }
  EXPECT_EQ(sysMemGetFreeTotal(10), 765u * 1048576 - 64);
}

TEST(NewOperators, MemoryFromBeforeTheHeapsGoesBackToTheCHeap) {
  ASSERT_FALSE(g_readyEarly);
  ASSERT_NE(g_early, nullptr);
  EXPECT_EQ(*g_early, 42);
  EXPECT_FALSE(sysMemOwns(g_early));
  EXPECT_FALSE(sysMemOwns(g_earlyAligned));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(g_earlyAligned) % 64, 0u);
  delete g_early; // free(); the sanitizers would object to anything else
  delete g_earlyAligned;
  g_early = nullptr;
  g_earlyAligned = nullptr;

  // Memory the C library handed out directly takes the same way.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
  void* fromC = std::malloc(48);
  ::operator delete(fromC);
  void* alignedFromC = std::aligned_alloc(256, 256);
  ::operator delete(alignedFromC, std::align_val_t{256});
#pragma GCC diagnostic pop
}

TEST(NewOperators, FormsLandInTheGeneralArea) {
  struct Form {
    const char* name;
    void* (*make)();
    void (*drop)(void*);
    uintptr_t alignment;
  };
  const Form forms[] = {
      {"new", [] { return static_cast<void*>(new int(1)); }, [](void* p) { delete static_cast<int*>(p); }, 16},
      {"new[]", [] { return static_cast<void*>(new int[37]); }, [](void* p) { delete[] static_cast<int*>(p); }, 16},
      {"aligned new", [] { return static_cast<void*>(new Aligned64); },
       [](void* p) { delete static_cast<Aligned64*>(p); }, 64},
      {"aligned new[]", [] { return static_cast<void*>(new Aligned64[3]); },
       [](void* p) { delete[] static_cast<Aligned64*>(p); }, 64},
      {"nothrow new", [] { return static_cast<void*>(new (std::nothrow) double(2.0)); },
       [](void* p) { delete static_cast<double*>(p); }, 16},
      {"nothrow new[]", [] { return static_cast<void*>(new (std::nothrow) char[5000]); },
       [](void* p) { delete[] static_cast<char*>(p); }, 16},
      {"aligned nothrow new", [] { return static_cast<void*>(new (std::nothrow) Aligned64); },
       [](void* p) { delete static_cast<Aligned64*>(p); }, 64},
      {"sized delete", [] { return ::operator new(200); }, [](void* p) { ::operator delete(p, size_t{200}); }, 16},
      {"aligned sized delete", [] { return ::operator new(200, std::align_val_t{128}); },
       [](void* p) { ::operator delete(p, size_t{200}, std::align_val_t{128}); }, 128},
  };
  for (const Form& f : forms) {
    SCOPED_TRACE(f.name);
    const size_t freeBefore = sysMemGetFreeTotal(0);
    void* p = f.make();
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(sysMemOwns(p));
    EXPECT_EQ(sysMemAreaOf(p), 0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % f.alignment, 0u);
    EXPECT_NE(header(p)->caller, 0u); // the operator recorded its caller
    f.drop(p);
    EXPECT_EQ(sysMemGetFreeTotal(0), freeBefore);
  }
  // The slot is cleared by each allocation.
  void* plain = sysMemAlloc(16, 16, 0, 0);
  EXPECT_EQ(header(plain)->caller, 0u);
  sysMemFree(plain);
}

struct Counted {
  static int live;
  int value = 7;
  Counted() { ++live; }
  virtual ~Counted() { --live; }
};
int Counted::live = 0;

struct Derived : Counted {
  char more[40] = {};
};

TEST(NewOperators, PlacedForms) {
  Counted* a = new (16, 5) Counted;
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(sysMemAreaOf(a), 5);
  Counted* b = new (64, 21, 1) Derived;
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(sysMemAreaOf(b), 21);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 64, 0u);
  int* array = new (16, 7, 1) int[10];
  EXPECT_EQ(sysMemAreaOf(array), 7);
  EXPECT_EQ(Counted::live, 2);

  // An area that cannot serve gives null and constructs nothing.
  EXPECT_EQ(new (16, 2) Counted, nullptr);
  EXPECT_EQ(new (16, 5, 3) Counted, nullptr);
  EXPECT_EQ(new (48, 5) Counted, nullptr);
  EXPECT_EQ(Counted::live, 2);

  const size_t free21 = sysMemGetFreeTotal(21);
  delete a; // the global delete finds the heap by address
  sysMemDestroy(b);
  delete[] array;
  EXPECT_EQ(Counted::live, 0);
  EXPECT_GT(sysMemGetFreeTotal(21), free21);
}

TEST(NewOperators, ExhaustionAndOddAlignments) {
  const size_t tooBig = size_t{4} << 30;
  EXPECT_EQ(::operator new(tooBig, std::nothrow), nullptr);
  EXPECT_EQ(::operator new[](tooBig, std::align_val_t{64}, std::nothrow), nullptr);
  // Alignments beyond the heaps' reach come from the C heap and go back there.
  void* huge = ::operator new(100, std::align_val_t{65536});
  EXPECT_EQ(reinterpret_cast<uintptr_t>(huge) % 65536, 0u);
  EXPECT_FALSE(sysMemOwns(huge));
  ::operator delete(huge, std::align_val_t{65536});
}

TEST(NewOperatorsDeathTest, ThrowingNewAbortsWhenExhausted) {
  EXPECT_DEATH(
      {
        void* volatile p = ::operator new(size_t{4} << 30);
        (void)p;
      },
      "out of memory");
}

} // namespace
