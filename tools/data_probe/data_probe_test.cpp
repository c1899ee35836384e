// Runs data_probe on data folders: a full one with an item record, one without
// "/sys/sys", and bad arguments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/data/testsupport/le_record.h"
#include "game/data/testsupport/sys_pack_writer.h"
#include "system/testsupport/data_folder.h"
#include "system/testsupport/offs3_builder.h"
#include "system/testsupport/run_command.h"

namespace {

SysTestOutcome probe(const std::string& arguments) { return sysTestRun(DATA_PROBE_EXECUTABLE, arguments); }

// The table line of index and name, with runs of spaces squeezed to one.
std::string tableLine(const std::string& output, int32_t index, const std::string& name) {
  const std::string key = " " + std::to_string(index) + " " + name + " ";
  const size_t at = output.find(key);
  if (at == std::string::npos)
    return "";
  const size_t end = output.find('\n', at);
  std::string squeezed;
  for (size_t i = at + 1; i < end; ++i) {
    if (output[i] != ' ' || squeezed.empty() || squeezed.back() != ' ')
      squeezed += output[i];
  }
  return squeezed;
}

// Table 9 with one weapon record, category 3 number 1804 (a base plus of 1).
std::vector<uint8_t> fixItemTable() {
  const std::vector<uint8_t> record = LeRecord(212)
                                          .u16(0, 1804)
                                          .u16(2, 3)
                                          .u32(4, 700)
                                          .u32(8, 701)
                                          .u32(24, 1500)
                                          .u32(28, 40)
                                          .i32(192, -1)
                                          .bytes();
  return Offs3Builder(kOffs3Plain, false).add(record).add(LeRecord(132).u16(0, 3).bytes()).add(LeRecord(12).bytes())
      .build();
}

TEST(DataProbe, ReadyFolderShowsTablesItemAndNewGame) {
  sysTestDataFolder folder;
  ASSERT_TRUE(folder.write("sys/sys", SysPackWriter::sysPack().set(9, fixItemTable()).leaveEmpty(20).build()));
  ASSERT_TRUE(folder.write("sys/sys_data/skill_data.dat", std::string("loose skill table")));
  ASSERT_TRUE(folder.write("sys/sysp", SysPackWriter::uiPack().build()));
  const SysTestOutcome outcome = probe(sysTestShellQuote(folder.path()) + " --item 3 1804 --newgame");
  EXPECT_EQ(outcome.status, 0) << outcome.output;
  for (const char* part :
       {"start: state 0 (not started)", "state 1 (loading)", "state 2 (ready)", "item 3 1804:",
        "price 1500 base value 40", "display name \"+1\"", "started 1 data version 43 new-game version 43",
        "money 2000 home map 511000", "quest state 0 0 255 -1", "craft levels 1 1 1 1 1 1", "words at 5197072 -1 -1"})
    EXPECT_TRUE(sysTestContains(outcome.output, part)) << part << "\n" << outcome.output;
  EXPECT_EQ(tableLine(outcome.output, 9, "fix_item.dat").substr(0, 20), "9 fix_item.dat pack ");
  EXPECT_EQ(tableLine(outcome.output, 20, "skill_data.dat"), "20 skill_data.dat loose file 17 bytes");
  EXPECT_FALSE(sysTestContains(outcome.output, "files looked for"));

  const SysTestOutcome missing = probe(sysTestShellQuote(folder.path()) + " --item 3 1805");
  EXPECT_EQ(missing.status, 1);
  EXPECT_TRUE(sysTestContains(missing.output, "item 3 1805: no record")) << missing.output;
}

// Without "/sys/sys" the load ends in state 3, every table absent, and the
// probe names the pack and then each loose file it looked for.
TEST(DataProbe, MissingPackEndsInState3AndNamesTheFiles) {
  sysTestDataFolder folder;
  const SysTestOutcome outcome = probe(sysTestShellQuote(folder.path()));
  EXPECT_EQ(outcome.status, 1);
  EXPECT_TRUE(sysTestContains(outcome.output, "state 3 (failed)")) << outcome.output;
  EXPECT_EQ(tableLine(outcome.output, 116, "item_drop_table.dat"), "116 item_drop_table.dat absent 0 bytes");
  const size_t list = outcome.output.find("files looked for:\n  /sys/sys\n  /sys/sys_data/flag_init.dat\n");
  EXPECT_NE(list, std::string::npos) << outcome.output;
  EXPECT_TRUE(sysTestContains(outcome.output, "  /sys/sys_data/item_drop_table.dat\n"));
}

TEST(DataProbe, WrongArguments) {
  for (const char* arguments : {"", "/tmp --item 3", "/tmp --item x 1", "/tmp --what"}) {
    EXPECT_EQ(probe(arguments).status, 2) << arguments;
  }
}

} // namespace
