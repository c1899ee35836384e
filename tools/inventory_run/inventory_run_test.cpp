// The inventory run's printed lines: the crafted item and what it cost, the
// shop's stock, the drop draws of a fixed counter and the story clear's marks,
// reward and dialogs under scripted choices.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "game/data/testsupport/le_record.h"
#include "system/testsupport/data_folder.h"
#include "system/testsupport/offs3_builder.h"
#include "system/testsupport/run_command.h"

namespace {

struct ToolRun {
  int32_t status = -1;
  std::string output;
  std::vector<std::string> lines;

  bool has(const std::string& line) const {
    for (const std::string& l : lines) {
      if (l == line) {
        return true;
      }
    }
    return false;
  }
  std::vector<std::string> starting(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& l : lines) {
      if (l.rfind(prefix, 0) == 0) {
        out.push_back(l);
      }
    }
    return out;
  }
};

ToolRun runTool(const std::string& arguments) {
  ToolRun run;
  run.status = sysTestRunCommand(sysTestShellQuote(INVENTORY_RUN_EXECUTABLE) + " " + arguments, &run.output);
  std::istringstream in(run.output);
  for (std::string line; std::getline(in, line);) {
    run.lines.push_back(line);
  }
  return run;
}

TEST(InventoryRun, CraftsTheRecipeAndListsTheShop) {
  const ToolRun run = runTool("--draws 0");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(run.has("craft data: state 2 recipes 2 params 1")) << run.output;
  // Crafting builds with a zeroed random source: the same parameters every time.
  ASSERT_EQ(run.starting("craft recipe 1: made outcome 0 item 3/804 count 1").size(), 1u) << run.output;
  EXPECT_TRUE(run.has("craft money: 1000 -> 700")) << run.output;
  EXPECT_TRUE(run.has("craft material 100/2 left 3")) << run.output;
  EXPECT_TRUE(run.has("craft material 100/3 left 0")) << run.output;
  // Shop 5: its unconditioned rows built in the middle of their ranges; the
  // row behind a clear flag and the other shop's row are left out.
  EXPECT_TRUE(run.has("shop 5: 5 rows, 3 items, list type 0")) << run.output;
  const std::vector<std::string> items = run.starting("shop item ");
  ASSERT_EQ(items.size(), 3u) << run.output;
  EXPECT_EQ(items[0].rfind("shop item 0: 3/1 count 1 plus 0 values 15 ", 0), 0u) << items[0];
  EXPECT_EQ(items[1].rfind("shop item 1: 3/2 ", 0), 0u) << items[1];
  EXPECT_EQ(items[2].rfind("shop item 2: 100/1 ", 0), 0u) << items[2];
}

TEST(InventoryRun, DrawsFromAFixedCounterRepeatAndFollowTheWeights) {
  const ToolRun first = runTool("--counter 77 --draws 1000");
  const ToolRun again = runTool("--counter 77 --draws 1000");
  const ToolRun other = runTool("--counter 78 --draws 1000");
  ASSERT_EQ(first.status, 0) << first.output;
  ASSERT_EQ(again.status, 0);
  ASSERT_EQ(other.status, 0);
  const std::vector<std::string> draws = first.starting("drop ");
  EXPECT_EQ(first.starting("drop groups 2, counter 77, draws 1000").size(), 1u) << first.output;
  EXPECT_EQ(draws, again.starting("drop ")) << "one counter, one sequence";
  EXPECT_NE(draws, other.starting("drop "));

  // Every draw is one of the group's rows or nothing; weights 20, 30, 10 leave 40 % empty.
  int32_t total = 0;
  int32_t lines = 0;
  for (const std::string& line : draws) {
    char what[32] = {};
    int32_t index = 0;
    if (std::sscanf(line.c_str(), "drop %d: %31s", &index, what) == 2) {
      EXPECT_EQ(index, lines) << line;
      ++lines;
      const std::string w = what;
      EXPECT_TRUE(w == "3/5" || w == "3/6" || w == "3/9" || w == "none") << line;
    }
    int32_t n = 0;
    if (std::sscanf(line.c_str(), "drop total %31[^:]: %d", what, &n) == 2) {
      total += n;
      const std::string w = what;
      const struct {
        const char* what;
        int32_t expected;
      } shares[] = {{"3/5", 200}, {"3/6", 300}, {"3/9", 100}, {"none", 400}};
      for (const auto& share : shares) {
        if (w == share.what) {
          EXPECT_NEAR(n, share.expected, 60) << line;
        }
      }
    }
  }
  EXPECT_EQ(lines, 1000);
  EXPECT_EQ(total, 1000);
}

TEST(InventoryRun, StoryClearUnderScriptedChoices) {
  struct Case {
    const char* choices;
    std::vector<std::string> dialogs;
    int32_t saves;
    int32_t clearByte;
  };
  const Case cases[] = {
      {"1,1,0",
       {"story dialog 0: yes/no \"Save now?\" choice 1", "story dialog 1: yes/no \"Leave without saving?\" choice 1",
        "story dialog 2: yes/no \"Save now?\" choice 0", "story dialog 3: notice \"Reward 1-816\" choice 0"},
       1,
       1},
      {"1,0",
       {"story dialog 0: yes/no \"Save now?\" choice 1",
        "story dialog 1: yes/no \"Leave without saving?\" choice 0"},
       0,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choices);
    const ToolRun run = runTool(std::string("--draws 0 --choices ") + c.choices);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.starting("story dialog "), c.dialogs) << run.output;
    EXPECT_TRUE(run.has("story saves started " + std::to_string(c.saves))) << run.output;
    EXPECT_EQ(run.starting("story save started: ").size(), static_cast<size_t>(c.saves));
    // The marks and the reward do not depend on the answers.
    EXPECT_TRUE(run.has("story marks after 0x00400001: story cleared, first clear")) << run.output;
    for (int32_t flag : {2, 3, 5, 1990}) {
      EXPECT_TRUE(run.has("story flag " + std::to_string(flag) + ": 1")) << flag;
    }
    EXPECT_TRUE(run.has("story flag 10: 0"));
    EXPECT_TRUE(run.has("story value 6170, clear byte " + std::to_string(c.clearByte))) << run.output;
    EXPECT_TRUE(run.has("story reward 1/816 in the bag: 1")) << run.output;
    // 100 hours of play exactly, and the reward's own achievement.
    EXPECT_EQ(run.starting("story achievement "),
              (std::vector<std::string>{"story achievement 39", "story achievement 36"}));
  }
}

TEST(InventoryRun, GivenCraftFilesReplaceTheFixtures) {
  // Recipe 9 makes the potion 100/1 and pays 500 out; recipe 10 makes an item without a record.
  const auto recipe = [](int32_t id, uint8_t category, uint16_t number, int32_t price) {
    return LeRecord(136).i32(0, id).u8(4, 1).i32(56, price).u8(60, category).u16(62, number).i32(64, -1).i32(72, -1);
  };
  sysTestDataFolder folder;
  ASSERT_TRUE(folder.write("craft.dat", Offs3Builder(kOffs3Plain, false)
                                            .add(leConcat({recipe(9, 100, 1, -500), recipe(10, 100, 77, 40)}))
                                            .add({})
                                            .build()));
  const std::string craft = "--draws 0 --craft " + sysTestShellQuote(folder.file("craft.dat"));
  struct Case {
    const char* recipe;
    const char* craftLine;
    const char* money;
  };
  const Case cases[] = {
      {"9", "craft recipe 9: made outcome 0 item 100/1 count 1", "craft money: 1000 -> 1500"},
      {"10", "craft recipe 10: made outcome 5 item ", "craft money: 1000 -> 960"},
      {"1", "craft recipe 1: refused outcome -1 item none", "craft money: 1000 -> 1000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.recipe);
    const ToolRun run = runTool(craft + " --recipe " + c.recipe);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.starting("craft file /item/item_craft.dat: " + folder.file("craft.dat")).size(), 1u) << run.output;
    EXPECT_EQ(run.starting(c.craftLine).size(), 1u) << run.output;
    EXPECT_TRUE(run.has(c.money)) << run.output;
  }
  const ToolRun missing = runTool("--craft " + sysTestShellQuote(folder.file("absent.dat")));
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.starting("error: ").size(), 1u) << missing.output;
}

TEST(InventoryRun, RejectsBadArguments) {
  for (const char* arguments : {"--draws -1", "--counter x", "--choices 0,2", "--choices", "--what 1"}) {
    EXPECT_EQ(runTool(arguments).status, 2) << arguments;
  }
}

} // namespace
