// The act_cancel row search against std::lower_bound over random sorted
// tables with repeated kinds, and the table's read rules.
#include <algorithm>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "game/data/act_cancel.h"
#include "game/data/sys_tables.h"
#include "game/data/testsupport/act_cancel_fixture.h"
#include "game/data/testsupport/installed_tables.h"

namespace {

TEST(ActCancel, RowSearchMatchesLowerBound) {
  std::mt19937 random(33);
  for (int32_t round = 0; round < 300; ++round) {
    const int32_t count = 1 + static_cast<int32_t>(random() % 60);
    std::vector<int16_t> kinds(static_cast<size_t>(count));
    for (int16_t& k : kinds)
      k = static_cast<int16_t>(static_cast<int32_t>(random() % 40) - 5);
    std::sort(kinds.begin(), kinds.end());
    std::vector<LeRecord> rows;
    for (size_t i = 0; i < kinds.size(); ++i)
      rows.push_back(actCancelRow(kinds[i], 0).u8(50, static_cast<uint8_t>(i)));
    const std::vector<uint8_t> bytes = leConcat(rows);
    const auto* table = reinterpret_cast<const ACT_CANCEL_DATA*>(bytes.data());
    for (int32_t kind = -8; kind <= 38; ++kind) {
      const auto plain = std::lower_bound(kinds.begin(), kinds.end(), kind);
      const ACT_CANCEL_DATA* found = findActCancelKind(table, count, kind);
      if (plain == kinds.end() || *plain != kind) {
        EXPECT_EQ(found, nullptr) << "round " << round << " kind " << kind;
      } else {
        ASSERT_NE(found, nullptr) << "round " << round << " kind " << kind;
        EXPECT_EQ(found->unused[0], plain - kinds.begin()) << "round " << round << " kind " << kind;
      }
    }
  }
  EXPECT_EQ(findActCancelKind(nullptr, 4, 1), nullptr);
}

TEST(ActCancel, TheLoadedTableIsReadInReadyStateOnly) {
  InstalledSysTables tables;
  EXPECT_EQ(findActCancelKind(4), nullptr) << "absent table";
  const std::vector<uint8_t> bytes = leConcat({actCancelRow(2, 0), actCancelRow(4, 0).u8(actCancelCell(47), 9)});
  // A trailing partial row is not read.
  std::vector<uint8_t> withTail = bytes;
  withTail.resize(bytes.size() + 30, 0xEE);
  tables.set(kActCancelTable, withTail);
  const ACT_CANCEL_DATA* row = findActCancelKind(4);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->kind(), 4);
  EXPECT_EQ(row->permission[47], 9);
  EXPECT_EQ(findActCancelKind(3), nullptr);
  sysTableState = kSysTableFailed;
  EXPECT_EQ(findActCancelKind(4), nullptr);
  sysTableState = kSysTableReady;
  // The kind is little-endian and signed.
  tables.set(kActCancelTable, leConcat({actCancelRow(-300, 0), actCancelRow(300, 0)}));
  EXPECT_NE(findActCancelKind(-300), nullptr);
  EXPECT_NE(findActCancelKind(300), nullptr);
  EXPECT_EQ(findActCancelKind(44), nullptr);
}

} // namespace
