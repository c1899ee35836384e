// Runs offs3_dump on files a user might hand it: a table, a folder, a device,
// a container nested far deeper than its depth limit, and bad depth arguments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "system/testsupport/data_folder.h"
#include "system/testsupport/offs3_builder.h"
#include "system/testsupport/run_command.h"

namespace {

SysTestOutcome dump(const std::string& arguments) { return sysTestRun(OFFS3_DUMP_EXECUTABLE, arguments); }

// levels containers, each the only row of the one around it, around a plain table.
std::vector<uint8_t> nested(int32_t levels) {
  std::vector<uint8_t> bytes = Offs3Builder(kOffs3Plain, false).add(offs3Bytes("leaf")).build();
  for (int32_t i = 0; i < levels; ++i) {
    bytes = Offs3Builder(kOffs3Plain, false).add(std::move(bytes)).build();
  }
  return bytes;
}

// How many container lines the dump printed.
int32_t containerLines(const std::string& output) {
  int32_t count = 0;
  for (size_t at = output.find("OFS3 kind"); at != std::string::npos; at = output.find("OFS3 kind", at + 1)) {
    ++count;
  }
  return count;
}

TEST(Offs3Dump, ReadsOnlyRegularFilesAndChecksItsArguments) {
  sysTestDataFolder folder;
  ASSERT_TRUE(folder.write("table.bin", Offs3Builder(kOffs3NameColumn, true)
                                            .add(3, offs3Bytes("abc"), "first")
                                            .add(7, offs3Bytes("xyz"), "second")
                                            .build()));
  ASSERT_TRUE(folder.write("text.bin", std::string("not a table")));
  const std::string table = sysTestShellQuote(folder.file("table.bin"));
  struct Case {
    std::string arguments;
    int32_t status;
    std::string part;  // of the output
  };
  const Case cases[] = {
      {table, 0, "OFS3 kind 2, ids, 2 rows, ids 3..7"},
      {table + " 0", 0, "\"second\""},
      {sysTestShellQuote(folder.file("text.bin")), 1, "not a valid OFS3 container (11 bytes)"},
      {sysTestShellQuote(folder.path()), 1, "offs3_dump: '" + folder.path() + "' is not a regular file"},
      {"/dev/zero", 1, "offs3_dump: '/dev/zero' is not a regular file"},
      {sysTestShellQuote(folder.file("none.bin")), 1, "' cannot be opened"},
      {table + " 65", 2, "the depth must be a number from 0 to 64, not '65'"},
      {table + " -1", 2, "the depth must be a number from 0 to 64"},
      {table + " deep", 2, "the depth must be a number from 0 to 64"},
      {"", 2, "usage:"},
  };
  for (const Case& c : cases) {
    const SysTestOutcome outcome = dump(c.arguments);
    EXPECT_EQ(c.status, outcome.status) << c.arguments << "\n" << outcome.output;
    EXPECT_TRUE(sysTestContains(outcome.output, c.part)) << c.arguments << "\n" << outcome.output;
  }
}

TEST(Offs3Dump, DeepNestingStopsAtTheDepthLimit) {
  sysTestDataFolder folder;
  ASSERT_TRUE(folder.write("deep.bin", nested(2000)));
  const std::string deep = sysTestShellQuote(folder.file("deep.bin"));
  struct Case {
    const char* depth;
    int32_t containers;  // printed: the outer one and one per level descended
  };
  for (const Case& c : {Case{"", 5}, Case{" 0", 1}, Case{" 64", 65}}) {
    const SysTestOutcome outcome = dump(deep + c.depth);
    EXPECT_EQ(0, outcome.status) << c.depth << "\n" << outcome.output.substr(0, 2000);
    EXPECT_EQ(c.containers, containerLines(outcome.output)) << c.depth;
    EXPECT_TRUE(sysTestContains(outcome.output, "container not shown: depth limit reached")) << c.depth;
  }
}

} // namespace
