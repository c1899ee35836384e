#include "game/data/line_message.h"

#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "game/data/sys_tables.h"
#include "game/data/testsupport/le_record.h"

namespace {

// A line record from the documented offsets: every column holds base + column.
LeRecord lineRecord(uint32_t key, int16_t position, uint16_t value, uint32_t base) {
  LeRecord record(444);
  record.u32(0, key).i16(4, position).u16(6, value);
  for (uint32_t column = 0; column < 109; ++column)
    record.u32(8 + 4 * column, base + column);
  return record;
}

int32_t g_level = 0;
int32_t levelOf(int32_t) { return g_level; }
int32_t profileKindOf(int32_t chara) { return chara >= 9000 && chara < 9100 ? chara - 9000 : -1; }
int32_t g_pick = 0;
int32_t pickNext(int32_t count) { return g_pick++ % count; }

// Installs table 41 as a ready sys table for the test.
class LineMessageTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_table = leConcat({
        lineRecord(0, -1, 1, 1000),
        lineRecord(10, -1, 2, 2000),
        lineRecord(20, 0, 3, 3000), // a group of three
        lineRecord(21, 1, 4, 4000),
        lineRecord(22, 2, 5, 5000),
        lineRecord(23, 5, 6, 6000), // claims a position it does not hold
        lineRecord(2000000000u, -1, 7, 7000),
        lineRecord(4000000000u, -1, 8, 8000), // out of reach of an int32 key
    });
    install(m_table);
    g_level = 0;
    g_pick = 0;
    setLineCharacterQueries({levelOf, profileKindOf, pickNext});
  }
  void TearDown() override {
    setLineCharacterQueries({});
    sysTableState = kSysTableNotStarted;
    sysTableData[kLineMsgTable] = nullptr;
    sysTableSize[kLineMsgTable] = 0;
  }
  static void install(const std::vector<uint8_t>& table) {
    sysTableState = kSysTableReady;
    sysTableData[kLineMsgTable] = table.data();
    sysTableSize[kLineMsgTable] = static_cast<int32_t>(table.size());
  }
  std::vector<uint8_t> m_table;
};

TEST_F(LineMessageTest, SpeakerKindsHaveSevenColumns) {
  const int32_t kinds[] = {0, 73, 74, 75, 81, 82, 83};
  for (int32_t i = 0; i < 7; ++i)
    EXPECT_EQ(i, getLineSpeakerColumnIndex(kinds[i]));
  for (const int32_t other : {-1, -73, 1, 72, 76, 80, 84})
    EXPECT_EQ(-1, getLineSpeakerColumnIndex(other)) << other;
}

TEST_F(LineMessageTest, ColumnsFollowTheSpeakerThenTheCharacterRules) {
  struct Case {
    int32_t character;
    int32_t speakerKind;
    int32_t level;
    int32_t column;
  };
  const Case cases[] = {
      {1, -1, 0, 0},     {30, -1, 0, 29},   {40, -1, 0, 30},   {50, -1, 1, 31},    {50, -1, 2, 41},
      {51, -1, 9, 32},   {55, -1, 0, 36},   {100, -1, 0, 37},  {101, -1, 0, 38},   {102, -1, 0, 39},
      {1010, -1, 0, 40}, {80, -1, 0, 42},   {60, -1, 0, 43},   {67, -1, 0, 50},    {1100, -1, 0, 1},
      {1000, -1, 0, 9},  {1003, -1, 0, 9},  {1090, -1, 0, 9},  {48801, -1, 0, 40}, {9000, -1, 0, 89},
      {9019, -1, 0, 108}, {9020, -1, 0, -1}, {31, -1, 0, -1},  {0, -1, 0, -1},     {1004, -1, 0, -1},
      {5, 73, 0, 89},    {5, 0, 0, 0},      {5, 83, 0, 101},   {5, 81, 0, 99},     {5, 7, 0, 4},
  };
  for (const Case& c : cases) {
    g_level = c.level;
    EXPECT_EQ(c.column, getLineColumn(c.character, c.speakerKind)) << c.character << " kind " << c.speakerKind;
  }
}

TEST_F(LineMessageTest, FindsTheRecordOfTheKeyForTheColumn) {
  uint32_t value = 99;
  EXPECT_EQ(2000 + 37, getLineMessageId(100, 10, &value, false, -1));
  EXPECT_EQ(2u, value);
  EXPECT_EQ(1000 + 0, getLineMessageId(1, -8, &value, false, -1)); // negative keys read key 0
  EXPECT_EQ(1u, value);
  EXPECT_EQ(7000 + 90, getLineMessageId(1, 2000000000, nullptr, false, 74));

  value = 99;
  EXPECT_EQ(0, getLineMessageId(100, 11, &value, false, -1)); // no such key
  EXPECT_EQ(99u, value);
  EXPECT_EQ(0, getLineMessageId(31, 10, &value, false, -1)); // no column
  sysTableState = kSysTableLoading;
  EXPECT_EQ(0, getLineMessageId(100, 10, &value, false, -1));
  EXPECT_EQ(99u, value);

  // A table whose size is not a whole number of records reads the whole ones only.
  std::vector<uint8_t> ragged(m_table.begin(), m_table.begin() + 444 * 2 + 100);
  install(ragged);
  EXPECT_EQ(2000, getLineMessageId(1, 10, nullptr, false, -1));
  EXPECT_EQ(0, getLineMessageId(1, 20, nullptr, false, -1));
}

TEST_F(LineMessageTest, VariantsOfAGroupArePickedAtRandom) {
  std::set<int32_t> seen;
  for (int32_t i = 0; i < 6; ++i)
    seen.insert(getLineMessageId(1, 21, nullptr, true, -1));
  EXPECT_EQ((std::set<int32_t>{3000, 4000, 5000}), seen);
  // Without pickVariant, the record itself.
  EXPECT_EQ(4000, getLineMessageId(1, 21, nullptr, false, -1));
  // Not in a group: no pick.
  EXPECT_EQ(2000, getLineMessageId(1, 10, nullptr, true, -1));
  // A position that points before the table's start is no group.
  EXPECT_EQ(6000, getLineMessageId(1, 23, nullptr, true, -1));

  // The default generator stays inside the group as well.
  setLineCharacterQueries({});
  for (int32_t i = 0; i < 50; ++i) {
    const int32_t id = getLineMessageId(1, 22, nullptr, true, -1);
    EXPECT_TRUE(id == 3000 || id == 4000 || id == 5000) << id;
  }
}

TEST_F(LineMessageTest, AGroupCountsAtMostTenVariants) {
  std::vector<LeRecord> records;
  for (int16_t i = 0; i < 12; ++i)
    records.push_back(lineRecord(static_cast<uint32_t>(100 + i), i, 0, static_cast<uint32_t>(100000 * (i + 1))));
  const std::vector<uint8_t> table = leConcat(records);
  install(table);
  std::set<int32_t> seen;
  for (int32_t i = 0; i < 24; ++i)
    seen.insert(getLineMessageId(1, 111, nullptr, true, -1));
  EXPECT_EQ(10u, seen.size());
  EXPECT_EQ(0u, seen.count(1100000));
  EXPECT_EQ(0u, seen.count(1200000));
}

} // namespace
