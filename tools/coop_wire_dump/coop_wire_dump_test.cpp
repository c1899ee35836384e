// The wire dump: every record it builds reads back as written, and the rows
// cover each form with its length and leading bytes.
#include "tools/coop_wire_dump/coop_wire_dump.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "game/character/chr_part_entry_record.h"

namespace {

TEST(CoopWireDump, EveryRowReadsBackAsWritten) {
  const std::vector<WireDumpRow> rows = buildCoopWireDump();
  ASSERT_FALSE(rows.empty());
  for (const WireDumpRow& row : rows)
    EXPECT_TRUE(row.roundTrip) << row.name << ": " << row.parsed;
}

TEST(CoopWireDump, RowsHaveTheirFormsLengthsAndLeadingBytes) {
  struct Case {
    const char* name;
    size_t size;
    std::vector<uint8_t> head;
  };
  const Case cases[] = {
      {"enemy full form, kind 2", 72, {64, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 2, 0, 64, 0}},
      {"enemy full form, kind 1", 68, {64, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 1, 0, 60, 0}},
      {"enemy short form", 28, {64, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 1, 0, 20, 0, 0x05, 0x00, 0x21, 0x4E}},
      {"hate kind 0", 24, {1, 1, 24, 0}},
      {"hate kind 4", 12, {1, 5, 12, 0}},
      {"hate kind 6", 20, {1, 7, 20, 0}},
      {"hate kind 10", 28, {1, 11, 28, 0}},
      {"hate kind 23", 20, {1, 24, 20, 0}},
      {"appearance byte (sub-kind 4)", 4, {5, 0, 0, 0}},
      {"value list (sub-kind 2)", 8, {0x11, 0, 0, 2}},
      {"equipment record (sub-kind 3)", 60, {5, 0, 0, 0, 3, 0}},
      {"equipment list (sub-kind 1)", 40, {120, 0, 2}},
      {"empty appearance image (sub-kind 5)", 204, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0}},
      {"command-4 node header", 8, {0x04, 0x01, 0xFE, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
  };
  std::map<std::string, const WireDumpRow*> byName;
  const std::vector<WireDumpRow> rows = buildCoopWireDump();
  for (const WireDumpRow& row : rows)
    byName[row.name] = &row;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(1u, byName.count(c.name));
    const WireDumpRow& row = *byName[c.name];
    ASSERT_EQ(c.size, row.bytes.size());
    EXPECT_EQ(c.head, std::vector<uint8_t>(row.bytes.begin(), row.bytes.begin() + static_cast<long>(c.head.size())));
  }
  // The empty image's eight entries are prepared part entries.
  const WireDumpRow& image = *byName["empty appearance image (sub-kind 5)"];
  uint8_t prepared[kPartEntryRecordSize];
  preparePartEntryRecord(prepared);
  for (int32_t i = 0; i < kPartEntryRecordMax; ++i)
    EXPECT_EQ(0, std::memcmp(prepared, image.bytes.data() + 44 + i * kPartEntryRecordSize, sizeof prepared)) << i;
  // One hate row for each kind that crosses: 24 kinds less the five local ones.
  int32_t hateRows = 0;
  for (const WireDumpRow& row : rows)
    hateRows += row.name.rfind("hate kind ", 0) == 0 ? 1 : 0;
  EXPECT_EQ(19, hateRows);
}

TEST(CoopWireDump, FormatPrintsBytesFieldsAndVerdict) {
  const std::vector<WireDumpRow> rows = {{"sample", {0x01, 0xAB}, "x 1", true}, {"bad", {}, "refused", false}};
  EXPECT_EQ("sample (2 bytes)\n  01 AB\n  parsed: x 1\n  round trip: ok\n"
            "bad (0 bytes)\n  parsed: refused\n  round trip: FAILED\n",
            formatCoopWireDump(rows));
}

} // namespace
