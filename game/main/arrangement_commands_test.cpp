// The arrangement command record, the raid-group commands of the map entry
// and the limit accessors.
#include <gtest/gtest.h>

#include <cstring>

#include "game/main/arrangement_commands.h"
#include "game/main/field_fake_world.h"
#include "game/main/field_world.h"

namespace {

class ArrangementCommandsTest : public ::testing::Test {
protected:
  void SetUp() override { std::memset(raidGroupRecords(), 0, sizeof(RaidGroupRecord) * kRaidGroupRecordCount); }
  void TearDown() override { SetUp(); }
  static void setGroup(int32_t group, std::initializer_list<int32_t> handles, int32_t value) {
    RaidGroupRecord& record = raidGroupRecords()[group];
    int32_t i = 0;
    for (int32_t h : handles) {
      record.handles[i++] = h;
    }
    record.value = value;
  }
  CFakeFieldWorld fake;
};

TEST_F(ArrangementCommandsTest, ACommandStartsAndResetsToItsDefaults) {
  CHR_ARRANGEMENT_CMD command;
  std::memset(static_cast<void*>(&command), 0x5A, sizeof(command));
  initChrArrangementCmd(&command);
  EXPECT_EQ(command.command, 0u);
  EXPECT_EQ(command.id, -1);
  EXPECT_EQ(command.object, nullptr);
  EXPECT_EQ(command.kind, -1);
  for (int32_t r = 0; r < 4; ++r) {
    for (int32_t c = 0; c < 4; ++c) {
      EXPECT_FLOAT_EQ(command.transform[r][c], r == c ? 1.0f : 0.0f);
    }
  }
  EXPECT_EQ(command.ids[0], -1);
  EXPECT_EQ(command.ids[2], -1);
  EXPECT_EQ(command.values[8], 0u);
  EXPECT_EQ(command.id2, -1);
  EXPECT_FLOAT_EQ(command.time, 60.0f);
  EXPECT_EQ(command.object2, nullptr);
  EXPECT_EQ(command.id3, -1);
  const int32_t members[6] = {-1, -1, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(command.members.values, members, sizeof(members)), 0);

  ChrArrangementMembers list{{2, 7, 11, 12, 13, 14}};
  command.time = 5.0f;
  setChrArrangementMembers(&command, list);
  EXPECT_EQ(command.kind, 0);
  EXPECT_FLOAT_EQ(command.time, 60.0f);
  EXPECT_EQ(std::memcmp(command.members.values, list.values, sizeof(list.values)), 0);
}

TEST_F(ArrangementCommandsTest, PresetGroupMemberBeyondIndex6IsNone) {
  setGroup(1, {5, 6, 7, 8, 9, 10, 11}, 0);
  EXPECT_EQ(getPresetGroupMember(1, 6), 11);
  EXPECT_EQ(getPresetGroupMember(1, 7), 0);
  EXPECT_EQ(getPresetGroupMember(9, 0), 0);
}

TEST_F(ArrangementCommandsTest, RaidGroupsQueueTheirValidMembers) {
  struct Case {
    const char* name;
    bool flag84;
    int32_t group1[4], group2[4], group3[4];
    // Expected commands: group number, value, handles.
    std::vector<std::vector<int32_t>> commands;
  };
  const Case cases[] = {
      {"flag 84 keeps four", true, {1, 2, 3, 4}, {}, {}, {{0, 100, 1, 2, 3, 4}}},
      {"flag 84 clear keeps two", false, {1, 2, 3, 4}, {}, {}, {{0, 100, 1, 2, 0, 0}}},
      {"gaps are skipped", true, {0, 7, 0, 9}, {}, {}, {{0, 100, 7, 9, 0, 0}}},
      {"an empty group does not advance the number", true, {}, {0, 0, 0, 0}, {5, 0, 0, 0},
       {{0, 300, 5, 0, 0, 0}}},
      {"three groups numbered in turn", false, {1, 0, 0, 0}, {2, 3, 4, 0}, {6, 0, 0, 0},
       {{0, 100, 1, 0, 0, 0}, {1, 200, 2, 3, 0, 0}, {2, 300, 6, 0, 0, 0}}},
  };
  for (const Case& c : cases) {
    SetUp();
    fake.commands.clear();
    setGroup(1, {c.group1[0], c.group1[1], c.group1[2], c.group1[3]}, 100);
    setGroup(2, {c.group2[0], c.group2[1], c.group2[2], c.group2[3]}, 200);
    setGroup(3, {c.group3[0], c.group3[1], c.group3[2], c.group3[3]}, 300);
    raidGroupRecords()[1].handles[4] = 99; // beyond the first four: never read
    EXPECT_EQ(queuePresetGroups(c.flag84), static_cast<int32_t>(c.commands.size())) << c.name;
    ASSERT_EQ(fake.commands.size(), c.commands.size()) << c.name;
    for (size_t i = 0; i < c.commands.size(); ++i) {
      EXPECT_EQ(fake.commands[i].kind, 0) << c.name;
      EXPECT_EQ(std::vector<int32_t>(fake.commands[i].members.values, fake.commands[i].members.values + 6),
                c.commands[i])
          << c.name << " command " << i;
    }
  }
}

TEST_F(ArrangementCommandsTest, NoQueueNoCommands) {
  setGroup(1, {1, 2}, 0);
  fake.arrangementQueue = false;
  EXPECT_EQ(queuePresetGroups(true), 0);
  EXPECT_TRUE(fake.commands.empty());
}

TEST_F(ArrangementCommandsTest, EffectLimitSettersClamp) {
  CFieldWorld world;
  struct Case {
    int32_t value, group200, other;
  };
  for (const Case& c : {Case{-1, 8, 24}, Case{40, 16, 40}, Case{100, 16, 48}, Case{0, 0, 0}, Case{12, 12, 12}}) {
    setEffectLimitGroup200(&world, c.value);
    setEffectLimitOther(&world, c.value);
    EXPECT_EQ(getEffectLimitGroup200(&world), c.group200) << c.value;
    EXPECT_EQ(getEffectLimitOther(&world), c.other) << c.value;
  }
}

} // namespace
