#include "game/data/text_swap_list.h"

#include <vector>

#include <gtest/gtest.h>

#include "game/data/sys_tables.h"
#include "game/data/testsupport/le_record.h"

namespace {

TEST(TextSwapListTest, SwapsListedIdsOfTheEventRangeOnly) {
  const std::vector<uint8_t> table = leConcat({
      LeRecord(8).i32(0, 1000).i32(4, 1),                     // outside the range: never swapped
      LeRecord(8).i32(0, kTextSwapFirstId).i32(4, 500),
      LeRecord(8).i32(0, 1100000500).i32(4, 501),
      LeRecord(8).i32(0, kTextSwapLastId).i32(4, 502),
      LeRecord(8).i32(0, 1110000000).i32(4, 503),
  });
  {
    CTextSwapList notReady;
    EXPECT_EQ(0, notReady.count());
    EXPECT_EQ(kTextSwapFirstId, notReady.swap(kTextSwapFirstId));
  }
  sysTableState = kSysTableReady;
  sysTableData[kTextSwapTable] = table.data();
  sysTableSize[kTextSwapTable] = static_cast<int32_t>(table.size());
  const CTextSwapList list;
  EXPECT_EQ(5, list.count());
  EXPECT_EQ(1000, list.swap(1000));
  EXPECT_EQ(500, list.swap(kTextSwapFirstId));
  EXPECT_EQ(501, list.swap(1100000500));
  EXPECT_EQ(502, list.swap(kTextSwapLastId));
  EXPECT_EQ(1110000000, list.swap(1110000000));
  EXPECT_EQ(1100000501, list.swap(1100000501));
  sysTableState = kSysTableNotStarted;
  sysTableData[kTextSwapTable] = nullptr;
  sysTableSize[kTextSwapTable] = 0;
}

} // namespace
