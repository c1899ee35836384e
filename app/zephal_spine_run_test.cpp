// Runs the executable headless over the minimal data set and follows the game
// spine's process chain to the game main's field mode, then interrupts it: the
// game main ends with code 0 through the title and the run exits cleanly.
// Without a data folder the boot screen names what it looked for and the run
// closes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "system/testsupport/data_folder.h"
#include "system/testsupport/run_command.h"

namespace {

// The lines in this order in text (other lines may come between); the first
// one missing, or "" when all are there.
std::string firstMissingInOrder(const std::string& text, const std::vector<std::string>& lines) {
  std::string::size_type at = 0;
  for (const std::string& line : lines) {
    const std::string::size_type found = text.find(line, at);
    if (found == std::string::npos) {
      return line;
    }
    at = found + line.size();
  }
  return "";
}

// Starts the executable in folder run with args; once its output shows
// `until` (or after 60 s) sends it SIGINT, waits and prints "exit=<status>".
std::string runUntilThenInterrupt(const sysTestDataFolder& folder, const std::string& args, const std::string& until) {
  const std::string log = folder.file("run.log");
  const std::string script =
      "cd " + sysTestShellQuote(folder.file("run")) + " && XDG_DATA_HOME=" + sysTestShellQuote(folder.file("user")) +
      " XDG_RUNTIME_DIR=" + sysTestShellQuote(folder.file("user")) +
      " " + sysTestShellQuote(ZEPHAL_EXECUTABLE) + " " + args + " > " + sysTestShellQuote(log) + " 2>&1 & p=$!; i=0; " +
      "while kill -0 $p 2>/dev/null && ! grep -q " + sysTestShellQuote(until) + " " + sysTestShellQuote(log) +
      " && [ $i -lt 600 ]; do sleep 0.1; i=$((i+1)); done; kill -INT $p 2>/dev/null; wait $p; echo \"exit=$?\"; cat " +
      sysTestShellQuote(log);
  std::string output;
  sysTestRunCommand("sh -c " + sysTestShellQuote(script), &output);
  return output;
}

TEST(ZephalSpineRun, ReachesTheFieldThenEndsThroughTheTitle) {
  sysTestDataFolder folder;
  std::string output;
  ASSERT_EQ(0, sysTestRunCommand(sysTestShellQuote(MINIMAL_DATA_SET) + " " + sysTestShellQuote(folder.file("run")),
                                 &output))
      << output;
  ASSERT_TRUE(folder.write("run/configuration.x64path", "overlay1src=" + folder.file("run/data") + "\n"));

  output = runUntilThenInterrupt(folder, "-hidden -start ReplayStart", "game main: mode 2 -> 3");
  EXPECT_EQ("", firstMissingInOrder(output, {"exit=0", "proc: InitProc", "proc: BumperProc", "proc: ReplayStart",
                                             "proc: GameMainProc", "game main: mode 0 -> 1", "game main: mode 1 -> 2",
                                             "game main: mode 2 -> 3", "run end: the game main ends with code 0",
                                             "game main: mode 3 -> 4", "game main: mode 4 -> 6",
                                             "game main: mode 6 -> 0", "proc: Title"}))
      << output;
  // What the minimal set leaves out is reported, not fatal.
  EXPECT_NE(output.find("/script/script/_def not loaded"), std::string::npos) << output;
}

TEST(ZephalSpineRun, WithoutDataTheBootScreenNamesTheFilesAndCloses) {
  sysTestDataFolder folder;
  ASSERT_TRUE(folder.write("run/readme.txt", std::string("no data here\n")));
  const std::string output = runUntilThenInterrupt(folder, "-hidden -start ReplayStart", "boot: ");
  EXPECT_EQ("", firstMissingInOrder(output, {"exit=0", "proc: InitProc", "proc: BumperProc",
                                             "boot: the sys tables did not load (looked for /sys/sys"}))
      << output;
  EXPECT_EQ(output.find("proc: GameMainProc"), std::string::npos) << output;
}

} // namespace
