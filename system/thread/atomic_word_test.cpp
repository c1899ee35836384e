#include "system/thread/atomic_word.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(AtomicWord, Operations) {
  struct Case {
    const char* name;
    int32_t before;
    int32_t (*op)(int32_t*);
    int32_t after;
  };
  const Case cases[] = {
      {"decrement", 5, [](int32_t* w) { return sysAtomicFetchDecrement(w); }, 4},
      {"decrement below zero", 0, [](int32_t* w) { return sysAtomicFetchDecrement(w); }, -1},
      {"increment", -1, [](int32_t* w) { return sysAtomicFetchIncrement(w); }, 0},
      {"add", 10, [](int32_t* w) { return sysAtomicFetchAdd(w, -15); }, -5},
      {"exchange", 7, [](int32_t* w) { return sysAtomicExchange(w, 0x12345678); }, 0x12345678},
      {"exchange byte positive", 7, [](int32_t* w) { return sysAtomicExchangeByte(w, 0x7F); }, 0x7F},
      {"exchange byte sign-extends", 7, [](int32_t* w) { return sysAtomicExchangeByte(w, 0x80); },
       static_cast<int32_t>(0xFFFFFF80u)},
      {"or", 0x0F00, [](int32_t* w) { return sysAtomicFetchOr(w, 0x00F0); }, 0x0FF0},
      {"or byte positive", 0x1000, [](int32_t* w) { return sysAtomicFetchOrByte(w, 0x01); }, 0x1001},
      {"or byte sign-extends", 0x1000, [](int32_t* w) { return sysAtomicFetchOrByte(w, 0x81); },
       static_cast<int32_t>(0xFFFFFF81u)},
      {"and", 0x0FF0, [](int32_t* w) { return sysAtomicFetchAnd(w, 0x00FF); }, 0x00F0},
      {"and byte positive", 0x12345678, [](int32_t* w) { return sysAtomicFetchAndByte(w, 0x0F); }, 0x08},
      {"and byte sign-extends", 0x12345678, [](int32_t* w) { return sysAtomicFetchAndByte(w, 0xF0); }, 0x12345670},
      {"masked store", 0x11223344, [](int32_t* w) { return sysAtomicMaskedStore(w, 0x7788AABB, 0x00FF00FF); },
       0x118833BB},
  };
  for (const Case& c : cases) {
    int32_t word = c.before;
    EXPECT_EQ(c.op(&word), c.before) << c.name;
    EXPECT_EQ(word, c.after) << c.name;
  }
}

TEST(AtomicWord, CompareExchange) {
  struct Case {
    const char* name;
    int32_t before;
    bool (*op)(int32_t*);
    bool swapped;
    int32_t after;
  };
  const Case cases[] = {
      {"match", 3, [](int32_t* w) { return sysAtomicCompareExchange(w, 3, 9); }, true, 9},
      {"mismatch", 4, [](int32_t* w) { return sysAtomicCompareExchange(w, 3, 9); }, false, 4},
      {"byte match sign-extended", -1, [](int32_t* w) { return sysAtomicCompareExchangeByte(w, 0xFF, 0x80); }, true,
       -128},
      {"byte 0xFF is not 255", 255, [](int32_t* w) { return sysAtomicCompareExchangeByte(w, 0xFF, 0x01); }, false,
       255},
      {"byte positive", 0x7F, [](int32_t* w) { return sysAtomicCompareExchangeByte(w, 0x7F, 0x00); }, true, 0},
  };
  for (const Case& c : cases) {
    int32_t word = c.before;
    EXPECT_EQ(c.op(&word), c.swapped) << c.name;
    EXPECT_EQ(word, c.after) << c.name;
  }
}

TEST(AtomicWord, ConcurrentUpdatesAreNotLost) {
  int32_t counter = 0;
  int32_t bits = 0;
  constexpr int kThreads = 4;
  constexpr int kRounds = 10000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        sysAtomicFetchIncrement(&counter);
        sysAtomicFetchAdd(&counter, 2);
        sysAtomicFetchDecrement(&counter);
        // Each thread owns one byte of the word.
        const uint32_t shift = 8u * static_cast<uint32_t>(t);
        sysAtomicMaskedStore(&bits, static_cast<int32_t>((static_cast<uint32_t>(i) & 0xFFu) << shift),
                             static_cast<int32_t>(0xFFu << shift));
      }
    });
  }
  for (std::thread& t : threads)
    t.join();
  EXPECT_EQ(counter, 2 * kThreads * kRounds);
  const uint32_t lastByte = (kRounds - 1) & 0xFF;
  EXPECT_EQ(static_cast<uint32_t>(bits), lastByte * 0x01010101u);
}

} // namespace
