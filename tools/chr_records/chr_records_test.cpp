// Runs chr_records on the built-in fixture, on a data folder whose sys pack
// holds character tables, and with bad arguments.
#include <gtest/gtest.h>

#include <string>

#include "game/character/testsupport/chr_tables.h"
#include "game/data/testsupport/sys_pack_writer.h"
#include "system/testsupport/data_folder.h"
#include "system/testsupport/run_command.h"

namespace {

SysTestOutcome run(const std::string& arguments) { return sysTestRun(CHR_RECORDS_EXECUTABLE, arguments); }

TEST(ChrRecordsTool, FixturePrintsRecordsAndPartySteps) {
  const SysTestOutcome outcome = run("--data fixture --id 1 --id 2001 --id 20001 --party");
  EXPECT_EQ(outcome.status, 0) << outcome.output;
  EXPECT_TRUE(sysTestContains(outcome.output, "chara 1 (npc tables)")) << outcome.output;
  EXPECT_TRUE(sysTestContains(outcome.output, "friend points 30 (rank 2)")) << outcome.output;
  EXPECT_TRUE(sysTestContains(outcome.output, "chara 20001 (enemy tables)")) << outcome.output;
  EXPECT_TRUE(sysTestContains(outcome.output, "add 2 again                  -> false")) << outcome.output;
  EXPECT_TRUE(sysTestContains(outcome.output, "remove 3 (operated)          -> true  members 2 0 0 0 0 0 0 | main 1 side 1 "
                                       "main slot 0 operated slot 0 operated id 1"))
      << outcome.output;
}

TEST(ChrRecordsTool, FriendsAndSaveDummy) {
  const SysTestOutcome outcome = run("--data fixture --friends --dummy");
  EXPECT_EQ(outcome.status, 0) << outcome.output;
  for (const char* line : {"give 2 +30 -> granted 30", "give 2 -12 -> granted -12",
                           "chara 2: points 33 rank 2 | gauge A 4000/0 B 0/0 cap 4000 complete A no",
                           "chara 3: points 30 rank 2 | gauge A 10000/0 B 0/0 cap 10000 complete A yes",
                           "rebuild -> 2 foreign guests", "chara 2: real record (level shown 8, real 8)",
                           "chara 2001: dummy copy (level shown 20, real 90)",
                           "chara 2002: real record (level shown 90, real 90)"})
    EXPECT_TRUE(sysTestContains(outcome.output, line)) << line << "\n" << outcome.output;
}

TEST(ChrRecordsTool, DataFolderTablesAndAMissingId) {
  sysTestDataFolder folder;
  const SysPackWriter pack = SysPackWriter::sysPack()
                                 .set(12, chrTable({chrParamRecord(1, 0, 0), chrParamRecord(5, 4, 4).u16(24, 7)}))
                                 .set(11, chrTable({chrGraphicRecord(1), chrGraphicRecord(5).u8(66, 3)}))
                                 .set(10, chrTable({chrProfileRecord(1), chrProfileRecord(5, 42)}));
  ASSERT_TRUE(folder.write("sys/sys", pack.build()));
  ASSERT_TRUE(folder.write("sys/sysp", SysPackWriter::uiPack().build()));
  const SysTestOutcome outcome = run("--data " + sysTestShellQuote(folder.path()) + " --id 5 --id 6");
  EXPECT_EQ(outcome.status, 1) << outcome.output;
  EXPECT_TRUE(sysTestContains(outcome.output, "sys tables: ready")) << outcome.output;
  EXPECT_TRUE(sysTestContains(outcome.output, "graphic: 5 weapons 0/0 body 3")) << outcome.output;
  EXPECT_TRUE(sysTestContains(outcome.output, "profile: 5 name message 42")) << outcome.output;
  EXPECT_TRUE(sysTestContains(outcome.output, "progress: level 7")) << outcome.output;
  EXPECT_TRUE(sysTestContains(outcome.output, "chara 6 (npc tables)\n  param: none")) << outcome.output;
}

TEST(ChrRecordsTool, RejectsBadArguments) {
  EXPECT_EQ(run("").status, 2);
  EXPECT_EQ(run("--id 5").status, 2);
  EXPECT_EQ(run("--data fixture --id 70000").status, 2);
}

} // namespace
