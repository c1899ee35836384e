// Runs hitchain_log: the listener codes in order and the chain-end message
// with the hit count and the total.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "system/testsupport/run_command.h"

namespace {
std::vector<std::string> run(const std::string& arguments) {
  std::string output;
  EXPECT_EQ(0, sysTestRunCommand(sysTestShellQuote(HITCHAIN_LOG_EXECUTABLE) + " " + arguments, &output));
  std::vector<std::string> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    if (line.find("listener code") != std::string::npos || line.find("info 1084") != std::string::npos)
      lines.push_back(line);
  }
  return lines;
}
} // namespace

TEST(HitChainLog, DefaultHitsGiveCodesZeroToThreeAndTheEndMessage) {
  const std::vector<std::string> expected = {
      "frame 0: listener code 0", "frame 1: listener code 1", "frame 2: listener code 2",
      "frame 5: info 1084 (3, 350)", "frame 5: listener code 3",
      "frame 6: listener code 0", "frame 6: listener code 3", // the removed character's chain
  };
  EXPECT_EQ(expected, run(""));
}

TEST(HitChainLog, GivenDamagesAndARefusedZero) {
  const std::vector<std::string> lines = run("40 0 60");
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ("frame 0: listener code 0", lines[0]);
  EXPECT_EQ("frame 2: listener code 1", lines[1]); // damage 0 counts nothing
  EXPECT_EQ("frame 5: info 1084 (2, 100)", lines[2]);
}
