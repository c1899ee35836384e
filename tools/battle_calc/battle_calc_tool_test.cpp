#include "tools/battle_calc/battle_calc_tool.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/battle/battle_calc.h"
#include "game/battle/testsupport/battle_calc_record.h"
#include "system/testsupport/data_folder.h"

namespace {

// The value after "key " on the report line that starts with key.
std::string field(const std::string& report, const std::string& key) {
  const std::size_t at = report.find("\n" + key);
  const std::size_t start = at == std::string::npos ? (report.rfind(key, 0) == 0 ? 0 : std::string::npos) : at + 1;
  if (start == std::string::npos)
    return "";
  const std::size_t end = report.find('\n', start);
  return report.substr(start, end - start);
}

class BattleCalcToolTest : public ::testing::Test {
protected:
  void TearDown() override { BattleCalcRecord().publish(); }
  std::string writeFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = m_folder.path() + "/" + name;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  sysTestDataFolder m_folder;
};

TEST_F(BattleCalcToolTest, FixtureRunReportsEveryFigureAndIsRepeatable) {
  BattleCalcToolOptions options;
  options.counter = 77;
  std::string first, second;
  ASSERT_EQ(runBattleCalc(options, &first), 0) << first;
  ASSERT_EQ(runBattleCalc(options, &second), 0);
  EXPECT_EQ(first, second);
  EXPECT_EQ(field(first, "battle_calc.dat:"), "battle_calc.dat: fixture (608 bytes)");
  EXPECT_EQ(field(first, "status_calc.dat:"), "status_calc.dat: fixture (1284 bytes)");
  EXPECT_NE(field(first, "hit "), "");
  EXPECT_NE(field(first, "critical "), "");
  EXPECT_NE(field(first, "damage over 10000 draws from counter 77: min "), "") << first;
  EXPECT_EQ(field(first, "counter after:"), "counter after: 10077") << "one draw per damage";

  options.counter = 78;
  std::string shifted;
  ASSERT_EQ(runBattleCalc(options, &shifted), 0);
  EXPECT_NE(field(shifted, "damage over"), field(first, "damage over"));
}

TEST_F(BattleCalcToolTest, BreakSkillsDrawNothingAndDoNotVary) {
  BattleCalcToolOptions options;
  options.skill = "break";
  options.draws = 100;
  std::string report;
  ASSERT_EQ(runBattleCalc(options, &report), 0) << report;
  EXPECT_EQ(field(report, "counter after:"), "counter after: 0");
  const std::string damage = field(report, "damage over");
  const std::size_t min = damage.find("min ");
  const std::size_t max = damage.find("max ");
  ASSERT_NE(min, std::string::npos);
  ASSERT_NE(max, std::string::npos);
  EXPECT_EQ(damage.substr(min + 4, damage.find(' ', min + 4) - min - 4), damage.substr(max + 4)) << damage;
}

TEST_F(BattleCalcToolTest, ReadsConstantFilesAndRefusesTheWrongSize) {
  BattleCalcToolOptions options;
  options.battleFile = writeFile("battle_calc.dat", BattleCalcRecord().plain().hitBounds(42, 42).bytes());
  options.draws = 10;
  std::string report;
  ASSERT_EQ(runBattleCalc(options, &report), 0) << report;
  EXPECT_EQ(field(report, "hit "), "hit 42 %");
  EXPECT_EQ(field(report, "battle_calc.dat:"), "battle_calc.dat: " + options.battleFile + " (608 bytes)");

  std::vector<uint8_t> shortBytes = BattleCalcRecord().plain().bytes();
  shortBytes.pop_back();
  options.battleFile = writeFile("short.dat", shortBytes);
  report.clear();
  EXPECT_EQ(runBattleCalc(options, &report), 1);
  EXPECT_EQ(report, "battle_calc.dat: " + options.battleFile + " holds 607 bytes, not 608\n");

  options.battleFile.clear();
  options.statusFile = m_folder.path() + "/missing.dat";
  report.clear();
  EXPECT_EQ(runBattleCalc(options, &report), 1);
  EXPECT_NE(report.find("status_calc.dat: cannot read"), std::string::npos) << report;
}

TEST_F(BattleCalcToolTest, CommandLine) {
  struct Case {
    std::vector<const char*> args;
    bool ok;
  };
  const Case cases[] = {
      {{"battle_calc"}, true},
      {{"battle_calc", "--skill", "break", "--counter", "0x10", "--draws", "5"}, true},
      {{"battle_calc", "--skill", "kick"}, false},
      {{"battle_calc", "--draws", "0"}, false},
      {{"battle_calc", "--counter", "4294967296"}, false},
      {{"battle_calc", "--battle"}, false},
      {{"battle_calc", "--frobnicate", "1"}, false},
  };
  for (const Case& c : cases) {
    BattleCalcToolOptions options;
    std::string error;
    EXPECT_EQ(parseBattleCalcArgs(static_cast<int>(c.args.size()), c.args.data(), &options, &error), c.ok)
        << c.args.size() << " " << error;
    if (c.ok && c.args.size() > 1) {
      EXPECT_EQ(options.skill, "break");
      EXPECT_EQ(options.counter, 16u);
      EXPECT_EQ(options.draws, 5);
    }
  }
}

} // namespace
