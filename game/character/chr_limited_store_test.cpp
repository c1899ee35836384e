#include "game/character/chr_limited_store.h"

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "game/data/testsupport/limit_report_capture.h"

#include "game/character/chr_static.h"
#include "game/character/testsupport/test_chr.h"
#include "system/memory/heap.h"
#include "system/navi/navi_agent.h"

namespace {

class ChrLimitedStoreTest : public LimitReportCapture {};

struct StoreCase {
  const char* name;
  std::function<double()> run; // runs the store on a fresh field, answers what it holds
  double stored;
  const char* report;          // the line without its address; null: none
};

// A store on a field that starts at old, answering the field as a double.
template <class Field, class Store>
std::function<double()> on(Field old, Store store) {
  return [=]() {
    Field field = old;
    Field* back = store(&field);
    EXPECT_EQ(back, &field);
    return static_cast<double>(field);
  };
}

TEST_F(ChrLimitedStoreTest, StoresKeepTheFieldInRangeAndReportReplacements) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const StoreCase cases[] = {
      {"u8 from int 300", on<uint8_t>(12, [](uint8_t* f) { return assignLimitedU8FromInt(f, 300); }), 255,
       "12=300 > [0:255]\n"},
      {"u8 from int -5", on<uint8_t>(12, [](uint8_t* f) { return assignLimitedU8FromInt(f, -5); }), 0,
       "12=-5 < [0:255]\n"},
      {"u8 from int 255", on<uint8_t>(12, [](uint8_t* f) { return assignLimitedU8FromInt(f, 255); }), 255, nullptr},
      {"percent u8 101", on<uint8_t>(5, [](uint8_t* f) { return assignPercentU8(f, 101); }), 100, "5=101 > [0:100]\n"},
      {"percent u8 100", on<uint8_t>(5, [](uint8_t* f) { return assignPercentU8(f, 100); }), 100, nullptr},
      {"percent u8 from int -1", on<uint8_t>(5, [](uint8_t* f) { return assignPercentU8FromInt(f, -1); }), 0,
       "5=-1 < [0:100]\n"},
      {"s16 from int 40000", on<int16_t>(3, [](int16_t* f) { return assignLimitedS16FromInt(f, 40000); }), 32767,
       "3=40000 > [-1:32767]\n"},
      {"s16 from int -2", on<int16_t>(3, [](int16_t* f) { return assignLimitedS16FromInt(f, -2); }), -1,
       "3=-2 < [-1:32767]\n"},
      // The families without a separator end the line after the old value.
      {"s8 128", on<int8_t>(4, [](int8_t* f) { return assignLimitedS8(f, 128); }), 127, "4"},
      {"s8 -2", on<int8_t>(-1, [](int8_t* f) { return assignLimitedS8(f, -2); }), -1, "-1"},
      {"s8 -1", on<int8_t>(4, [](int8_t* f) { return assignLimitedS8(f, -1); }), -1, nullptr},
      {"s8 from u8 200", on<int8_t>(4, [](int8_t* f) { return assignS8FromUnsignedByte(f, 200); }), 127, "4"},
      {"s8 from u8 127", on<int8_t>(4, [](int8_t* f) { return assignS8FromUnsignedByte(f, 127); }), 127, nullptr},
      {"s64 -1", on<int64_t>(9, [](int64_t* f) { return assignNonNegativeS64(f, -1); }), 0, "9"},
      {"s64 alt min", on<int64_t>(9, [](int64_t* f) { return assignNonNegativeS64Alt(f, INT64_MIN); }), 0, "9"},
      {"s64 max", on<int64_t>(9, [](int64_t* f) { return assignNonNegativeS64(f, INT64_MAX); }),
       static_cast<double>(INT64_MAX), nullptr},
      {"s16 from float above", on<int16_t>(7, [](int16_t* f) { return assignS16FromFloat(f, 40000.5f); }), 32767, "7"},
      {"s16 from float below", on<int16_t>(7, [](int16_t* f) { return assignS16FromFloat(f, -1e6f); }), -32768, "7"},
      {"s16 from float truncates", on<int16_t>(7, [](int16_t* f) { return assignS16FromFloat(f, -2.9f); }), -2,
       nullptr},
      {"s16 from float NaN", on<int16_t>(7, [nan](int16_t* f) { return assignS16FromFloat(f, nan); }), 0, nullptr},
      {"s16 10000", on<int16_t>(1, [](int16_t* f) { return assignLimitedS16(f, 10000); }), 9999, "1"},
      {"s16 -2", on<int16_t>(1, [](int16_t* f) { return assignLimitedS16(f, -2); }), -1, "1"},
      {"s16 min3 -3", on<int16_t>(1, [](int16_t* f) { return assignLimitedS16Min3(f, -3); }), -3, nullptr},
      {"s16 min3 -4", on<int16_t>(1, [](int16_t* f) { return assignLimitedS16Min3(f, -4); }), -3, "1"},
      {"u32 7 over 5", on<uint32_t>(9, [](uint32_t* f) { return assignLimitedU32(f, 7, 5, 1, 5, 1); }), 5,
       "9=7 > [1:5]\n"},
      {"u32 0 under 1", on<uint32_t>(9, [](uint32_t* f) { return assignLimitedU32(f, 0, 5, 1, 5, 1); }), 1,
       "9=0 < [1:5]\n"},
      {"u32 compared unsigned",
       on<uint32_t>(0xFFFFFFF0u, [](uint32_t* f) { return assignLimitedU32(f, 0xFFFFFFFFu, 0xFFFFFFFEu, 0, 77, 0); }),
       77, "4294967280=4294967295 > [0:4294967294]\n"},
      {"u8 own substitutes above", on<uint8_t>(2, [](uint8_t* f) { return assignLimitedU8(f, 250, 200, 10, 111, 222); }),
       111, "2=250 > [10:200]\n"},
      {"u8 own substitutes below", on<uint8_t>(2, [](uint8_t* f) { return assignLimitedU8(f, 5, 200, 10, 111, 222); }),
       222, "2=5 < [10:200]\n"},
      // 300 is compared whole, not by its low byte (44).
      {"u8 range 300", on<uint8_t>(2, [](uint8_t* f) { return assignLimitedU8Range(f, 300, 255, 0, 255, 0); }), 255,
       "2=300 > [0:255]\n"},
      {"u8 range -1", on<uint8_t>(2, [](uint8_t* f) { return assignLimitedU8Range(f, -1, 255, 0, 255, 0); }), 0,
       "2=-1 < [0:255]\n"},
      {"u16 range", on<uint16_t>(8, [](uint16_t* f) { return assignLimitedU16Range(f, 60000, 50000, 0, 50000, 0); }),
       50000, "8"},
      {"s16 range", on<int16_t>(8, [](int16_t* f) { return assignLimitedS16Range(f, -5, 100, -1, 100, -1); }), -1,
       "8"},
      {"s8 range", on<int8_t>(8, [](int8_t* f) { return assignLimitedS8Range(f, 300, 100, 0, 99, 0); }), 99, "8"},
      {"s8 range inside", on<int8_t>(8, [](int8_t* f) { return assignLimitedS8Range(f, 100, 100, 0, 99, 0); }), 100,
       nullptr},
      {"int to float 123456", on<float>(0, [](float* f) { return clampIntToFloat99999(f, 123456); }), 99999.0,
       nullptr},
      {"int to float -123456", on<float>(0, [](float* f) { return clampIntToFloat99999(f, -123456); }), -99999.0,
       nullptr},
  };
  for (const StoreCase& c : cases) {
    SCOPED_TRACE(c.name);
    lines().clear();
    EXPECT_EQ(c.run(), c.stored);
    if (c.report == nullptr) {
      EXPECT_TRUE(lines().empty());
    } else {
      ASSERT_EQ(lines().size(), 1u);
      EXPECT_EQ(body(lines()[0]), c.report);
    }
  }
}

TEST_F(ChrLimitedStoreTest, ReportLineNamesTheCallerInSixteenHexDigits) {
  uint8_t field = 12;
  assignLimitedU8FromInt(&field, 300);
  ASSERT_EQ(lines().size(), 1u);
  const std::string& line = lines()[0];
  const std::string head = "LimitValueOver(0x";
  ASSERT_EQ(line.rfind(head, 0), 0u);
  const std::string digits = line.substr(head.size(), 16);
  EXPECT_EQ(digits.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(digits, "0000000000000000");
  EXPECT_EQ(line.substr(head.size() + 16), ") 12=300 > [0:255]\n");

  // Without a sink nothing is formatted; the replacement is stored all the same.
  setLimitReportSink(nullptr);
  lines().clear();
  assignLimitedU8FromInt(&field, -7);
  EXPECT_EQ(field, 0);
  EXPECT_TRUE(lines().empty());
}

TEST(ChrKeyHandle, CopyTakesTheKeyOnlyFromALiveCharacter) {
  constexpr uint32_t kOldKey = 0x12345678u;
  CChrBase* cells[1] = {};
  {
    CChrStatic table;
    auto chr = std::make_unique<CTestChr>(&cells[0], 0x00070301u);
    const ChrHandle live = chr->handle();
    CChrKeyHandle copy;
    copy.key.value = kOldKey;
    copyChrHandle(&copy, live);
    EXPECT_EQ(copy.handle.slot, live.slot);
    EXPECT_EQ(copy.handle.serial, live.serial);
    EXPECT_EQ(copy.key.value, 0x00070301u);

    copy.key.value = kOldKey;
    copyChrHandle(&copy, ChrHandle{});
    EXPECT_TRUE(copy.handle.isEmpty());
    EXPECT_EQ(copy.key.value, kOldKey) << "an empty handle keeps the key";

    chr.reset();
    copyChrHandle(&copy, live);
    EXPECT_EQ(copy.handle.slot, live.slot);
    EXPECT_EQ(copy.key.value, kOldKey) << "a gone character keeps the key";
  }
  // Without the table the key is never looked up.
  CTestChr loose(&cells[0], 0x00090000u);
  ChrHandle h;
  h.slot = &cells[0];
  h.serial.value = 5;
  CChrKeyHandle copy;
  copy.key.value = kOldKey;
  copyChrHandle(&copy, h);
  EXPECT_EQ(copy.handle.serial.value, 5);
  EXPECT_EQ(copy.key.value, kOldKey);
}

TEST(SeqLock, TakesAndGivesBackKeepingTheOwnerByteAndCountingChanges) {
  struct Case {
    uint32_t start;
    uint32_t held;
    uint32_t released;
  } const cases[] = {
      {0x000000A5u, 0x000101A5u, 0x000200A5u},
      {0xFFFF0011u, 0x00000111u, 0x00010011u}, // the count wraps at 16 bits
      {0x12340200u, 0x12350100u, 0x12360000u}, // a lock byte other than 1 does not hold the lock
  };
  for (const Case& c : cases) {
    std::atomic<uint32_t> word{c.start};
    EXPECT_EQ(seqLockAcquire(word), c.held);
    EXPECT_EQ(word.load(), c.held);
    EXPECT_EQ(seqLockRelease(word), c.released);
    EXPECT_EQ(word.load(), c.released);
  }
}

TEST(SeqLock, ExcludesOtherThreads) {
  constexpr int32_t kThreads = 4;
  constexpr int32_t kRounds = 2000;
  std::atomic<uint32_t> word{0x3Cu};
  int64_t guarded = 0; // changed only while the lock is held
  std::vector<std::thread> threads;
  for (int32_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int32_t i = 0; i < kRounds; ++i) {
        seqLockAcquire(word);
        const int64_t seen = guarded;
        guarded = seen + 1;
        seqLockRelease(word);
      }
    });
  }
  for (std::thread& t : threads)
    t.join();
  EXPECT_EQ(guarded, kThreads * kRounds);
  const uint32_t changes = (2u * kThreads * kRounds) & 0xFFFFu;
  EXPECT_EQ(word.load(), changes << 16 | 0x3Cu);
}

class ReleasePathQueryTest : public ::testing::Test {
protected:
  void TearDown() override { sysNavi::setGameNaviMng(nullptr); }
  sysNavi::CAgentMng agents;
  sysNavi::CNaviMng navi;
};

TEST_F(ReleasePathQueryTest, FreesTheAgentOnlyWhereNavigationExists) {
  // No navigation object: the handle keeps its agent, the state clears.
  CNaviAgentHandle handle{4, 40, 3};
  EXPECT_FALSE(releasePathQueryChecked(&handle));
  EXPECT_EQ(handle.slot, 4);
  EXPECT_EQ(handle.id, 40);
  EXPECT_EQ(handle.state, 0);

  // A navigation object without an agent manager: let go without removal.
  sysNavi::setGameNaviMng(&navi);
  handle.state = 2;
  EXPECT_TRUE(releasePathQueryChecked(&handle));
  EXPECT_EQ(handle.slot, -1);
  EXPECT_EQ(handle.id, -1);
  EXPECT_EQ(handle.state, 0);
  EXPECT_TRUE(agents.removedSlots().empty());

  // With the manager: the slot is freed there.
  navi.agentMng = &agents;
  handle = CNaviAgentHandle{6, 60, 1};
  releasePathQuery(&handle);
  EXPECT_EQ(handle.slot, -1);
  EXPECT_EQ(agents.removedSlots(), std::vector<int32_t>{6});

  // Slot -1 only clears the state.
  handle = CNaviAgentHandle{-1, 9, 5};
  EXPECT_TRUE(releasePathQueryChecked(&handle));
  EXPECT_EQ(handle.id, 9);
  EXPECT_EQ(handle.state, 0);
  EXPECT_EQ(agents.removedSlots().size(), 1u);
}

TEST(ChrBufferRecord, ResetFreesTheBufferAndClearsTheRecord) {
  const size_t freeBefore = sysMemGetFreeTotal(0);
  CChrBufferRecord record;
  record.buffer = sysMemAlloc(256, 16, 0, -1);
  ASSERT_NE(record.buffer, nullptr);
  record.words[8] = 7;
  record.counters[0] = 3;
  record.counters[1] = 4;
  resetBufferRecord(&record);
  EXPECT_EQ(sysMemGetFreeTotal(0), freeBefore);
  EXPECT_EQ(record.buffer, nullptr);
  EXPECT_EQ(record.words[8], 0u);
  EXPECT_EQ(record.counters[0], 0);
  EXPECT_EQ(record.counters[1], 0);
  resetBufferRecord(&record); // nothing to free
  EXPECT_EQ(record.buffer, nullptr);
}

TEST(BitsetPositionError, EndsTheProcessWithTheRangeMessage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(throwBitsetPositionError(), "invalid bitset<N> position");
}

TEST(ChrArrayHelpers, EraseRangeMovesTheRestDown) {
  struct Case {
    const char* name;
    int32_t first, last;
    std::vector<int32_t> left;
  } const cases[] = {
      {"middle", 1, 3, {10, 13, 14}},
      {"front", 0, 2, {12, 13, 14}},
      {"to the end", 3, 5, {10, 11, 12}},
      {"past the end is cut", 4, 9, {10, 11, 12, 13}},
      {"empty range", 2, 2, {10, 11, 12, 13, 14}},
      {"reversed range", 3, 1, {10, 11, 12, 13, 14}},
      {"outside the used items", 7, 9, {10, 11, 12, 13, 14}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TCountedArray<int32_t, 16> values;
    for (int32_t v = 10; v < 15; ++v)
      values.items[values.count++] = v;
    EXPECT_EQ(eraseRange32(values, c.first, c.last), c.first);
    EXPECT_EQ(std::vector<int32_t>(values.items, values.items + values.count), c.left);
  }

  struct Rec12 {
    int32_t a, b, c;
  };
  TCountedArray<Rec12, 4> records;
  records.items[0] = {1, 1, 1};
  records.items[1] = {2, 2, 2};
  records.items[2] = {3, 3, 3};
  records.count = 3;
  eraseRange12(records, 0, 1);
  ASSERT_EQ(records.count, 2);
  EXPECT_EQ(records.items[0].b, 2);
  EXPECT_EQ(records.items[1].c, 3);

  TCountedArray<uint8_t, 8> bytes;
  bytes.count = 5;
  eraseFront8(bytes);
  EXPECT_EQ(bytes.count, 0);
}

TEST(ChrArrayHelpers, RangesFillCopyAndSum) {
  int32_t values[6] = {};
  fill32(values, 3, 7);
  fill32Range(values + 3, values + 6, -2);
  EXPECT_EQ(sumInts(values, values + 6), 15);
  const int32_t wrapping[2] = {INT32_MAX, 1};
  EXPECT_EQ(sumInts(wrapping, wrapping + 2), INT32_MIN);

  const CIntPair pairs[2] = {{1, 2}, {3, 4}};
  CIntPair out[3] = {};
  EXPECT_EQ(copyIntPairs(pairs, pairs + 2, out), out + 2);
  EXPECT_EQ(out[1].second, 4);
  EXPECT_EQ(out[2].first, 0);

  int32_t* next = copyIntAdvance(values, 9);
  EXPECT_EQ(next, values + 1);
  copyInt2(5, next, values + 5);
  EXPECT_EQ(values[1], 5);
  EXPECT_EQ(values[5], 5);
}

TEST(ChrBitHelpers, LowBitsAndKindBytes) {
  uint8_t field = 0xF8;
  set3Bits(&field, 0x0D);
  EXPECT_EQ(field, 0xFD);
  set6Bits(&field, 0x41);
  EXPECT_EQ(field, 0xC1);
  storeLow3Bits(&field, 0x0E);
  EXPECT_EQ(field, 0xC6) << "a value not 0 changes only the low 3 bits";
  storeLow3Bits(&field, 0);
  EXPECT_EQ(field, 0);

  EXPECT_EQ(low3Bits(0x2F), 7u);
  const uint8_t kind = 0x1E;
  EXPECT_EQ(getLow3Bits(&kind), 6u);
  EXPECT_EQ(packKindByte(5), 42u);

  struct Match {
    int32_t value;
    uint8_t field;
    bool equal;
  } const matches[] = {{3, 0x03, true}, {-4, 0x04, true}, {4, 0x04, false}, {-1, 0xFF, true}, {7, 0x07, false}};
  for (const Match& m : matches)
    EXPECT_EQ(matchesLow3Bits(m.value, &m.field), m.equal) << m.value << " vs " << int(m.field);
}

} // namespace
