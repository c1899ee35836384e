#include <gtest/gtest.h>

#include "game/battle/battle_clock.h"
#include "game/battle/chr_key.h"
#include "game/character/chr_upkeep.h"
#include "game/character/chr_game_view.h"
#include "game/character/chr_records.h"
#include "game/character/testsupport/chr_tables.h"
#include "game/character/testsupport/test_chr.h"
#include "game/event/script_contexts.h"
#include "game/ai/hate_manager.h"
#include "game/character/chr_team.h"

namespace {

TEST(ChrUpkeep, ProximityRenderFlagNeedsANearCharacterAndSpareLoad) {
  struct Case {
    const char* name;
    bool loadBefore;  // the render-load byte going in
    int32_t measure;
    float distanceSq;  // of the one listed character
    bool loadAfter;
    bool flag;
  };
  const Case cases[] = {
      {"set stays set at 80", true, 80, 4.0f, true, true},
      {"clear stays clear at 80", false, 80, 4.0f, false, false},
      {"set stays set at 90", true, 90, 4.0f, true, true},
      {"set clears above 90", true, 91, 4.0f, false, false},
      {"clear is set below 70", false, 69, 4.0f, true, true},
      {"clear stays clear at 70", false, 70, 4.0f, false, false},
      {"exactly 81 is not near", false, 10, 81.0f, true, false},
      {"exactly 0 is not near", false, 10, 0.0f, true, false},
      {"just inside 9 units", false, 10, 80.99f, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CChrManagerCm manager;
    CChrBase* cell = nullptr;
    CTestChr chr(&cell, CChrKey::make(0, 0, 20).value);
    ASSERT_TRUE(manager.insertChr(&chr));
    chr.cameraDistanceSq = 4.0f;
    // Bring the byte to its starting state.
    manager.updateProximityRenderFlag(c.loadBefore ? 0 : 100);
    ASSERT_EQ(manager.renderLoadByte(), c.loadBefore);
    chr.cameraDistanceSq = c.distanceSq;
    chrProximityRenderFlag = !c.flag;
    manager.updateProximityRenderFlag(c.measure);
    EXPECT_EQ(manager.renderLoadByte(), c.loadAfter);
    EXPECT_EQ(chrProximityRenderFlag, c.flag);
  }
  chrProximityRenderFlag = false;
}

TEST(ChrUpkeep, ProximityRenderFlagWithNobodyListedIsClear) {
  CChrManagerCm manager;
  chrProximityRenderFlag = true;
  manager.updateProximityRenderFlag(0);
  EXPECT_TRUE(manager.renderLoadByte());
  EXPECT_FALSE(chrProximityRenderFlag);
}

// Fifteen progress records (chara ids 100-114) each running a 10-minute timed
// effect; chara 103 is present.
class AbsentChrTime : public ::testing::Test {
protected:
  void SetUp() override {
    resetChrProgressSection(&world.section());
    for (int32_t i = 0; i < 15; ++i) {
      CHR_PROGRESS_DATA& r = world.section().progress[i];
      r.charaId = static_cast<uint16_t>(100 + i);
      r.timedEffectId = 9;
      r.timedMinutes = 10;
    }
    ASSERT_TRUE(manager.insertChr(&present));
    resetChrGameView();
    chrGameView().gameMainMode = 3;
  }
  void TearDown() override { resetChrGameView(); }
  int32_t minutes(int32_t record) { return world.section().progress[record].timedMinutes; }

  ChrWorldScope world;
  CChrManagerCm manager;
  CChrBase* cell = nullptr;
  CTestChr present{&cell, CChrKey::make(0, 0, 103).value};
};

TEST_F(AbsentChrTime, TenRecordsAFrameHandOverTheirTimeUnlessTheCharacterIsPresent) {
  manager.updateAbsentChrTime(30.0f, 2.0f);  // 60 s for every record
  for (int32_t i = 0; i < 10; ++i)
    EXPECT_EQ(minutes(i), i == 3 ? 10 : 9) << i;
  EXPECT_EQ(minutes(12), 10);
  EXPECT_FLOAT_EQ(manager.absentChrTime(12), 60.0f);
  EXPECT_FLOAT_EQ(manager.absentChrTime(3), 0.0f);  // dropped
  EXPECT_EQ(manager.absentChrCursor(), 10);
  // The second pass reaches records 10-14, wraps over the empty ones and stops at 10 visited.
  manager.updateAbsentChrTime(30.0f, 2.0f);
  EXPECT_EQ(minutes(12), 8);  // 120 s gathered
  EXPECT_EQ(minutes(0), 8);
  EXPECT_EQ(minutes(5), 9);
  EXPECT_FLOAT_EQ(manager.absentChrTime(5), 60.0f);
  EXPECT_EQ(manager.absentChrCursor(), 5);
}

TEST_F(AbsentChrTime, NothingOutsideTheFieldOrDuringAnEventScript) {
  chrGameView().gameMainMode = 1;
  manager.updateAbsentChrTime(30.0f, 2.0f);
  ScriptVmContextStore::holding.store(1);
  chrGameView().gameMainMode = 3;
  manager.updateAbsentChrTime(30.0f, 2.0f);
  ScriptVmContextStore::holding.store(0);
  EXPECT_FLOAT_EQ(manager.absentChrTime(0), 0.0f);
  EXPECT_EQ(minutes(0), 10);
  EXPECT_EQ(manager.absentChrCursor(), 0);
}

TEST_F(AbsentChrTime, TheFrameStartAndThePhase2UpkeepRunTheirSteps) {
  const float step = battleFrameStep();
  manager.updateFrameStartBudgets();
  EXPECT_FLOAT_EQ(manager.absentChrTime(12), step);  // the world's rate is 1 without a service
  EXPECT_EQ(manager.absentChrCursor(), 10);
  chrProximityRenderFlag = true;
  manager.updateBeforePhase2Wait();
  EXPECT_FLOAT_EQ(manager.fieldTimeTotal(), step);  // in the field, no player: the world's rate
  EXPECT_TRUE(manager.renderLoadByte());             // the load measure 0 is below 70
  EXPECT_FALSE(chrProximityRenderFlag);              // nobody is near the camera
}

TEST(ChrUpkeep, ThePartyEngagementTimerHoldsWhileAMemberHasAHateTarget) {
  CTeamManager teams;
  CTeamManager* previousTeams = CTeamManager::install(&teams);
  CHateManager hate;
  CHateManager* previousHate = CHateManager::install(&hate);
  hate.setThreshold(1.0f);
  CChrManagerCm manager;
  CSelfHeldTestChr player(1), member(2), enemy(900);
  CTeamBase team;
  team.id = 5;
  teams.registerTeam(&team);
  for (CSelfHeldTestChr* c : {&player, &member}) {
    ASSERT_TRUE(manager.insertChr(c));
    c->teamId = team.id;
    team.addMember(c->handle());
  }
  manager.setPlayer(&player);

  struct Step {
    const char* name;
    float hateOfMember;  // 0: none
    float step;
    float expected;
  };
  const Step steps[] = {
      {"a member engages: held at 120", 5.0f, 1.0f, 120.0f},
      {"still engaged", 5.0f, 30.0f, 120.0f},
      {"the member lets go: runs down", 0.0f, 30.0f, 90.0f},
      {"below 0.0001 becomes 0", 0.0f, 89.99995f, 0.0f},
      {"stays at 0", 0.0f, 1.0f, 0.0f},
  };
  for (const Step& s : steps) {
    hate.setHate(&member, &enemy, s.hateOfMember);
    manager.updateEngagementTimer(s.step);
    EXPECT_FLOAT_EQ(manager.partyEngagementTimer(), s.expected) << s.name;
  }
  // The player's own hate does not count: only the other members'.
  hate.setHate(&member, &enemy, 0.0f);
  hate.setHate(&player, &enemy, 5.0f);
  manager.updateEngagementTimer(1.0f);
  EXPECT_FLOAT_EQ(manager.partyEngagementTimer(), 0.0f);

  manager.removeChr(&member);
  manager.removeChr(&player);
  teams.unregisterTeam(&team);
  CHateManager::install(previousHate);
  CTeamManager::install(previousTeams);
}

TEST(ChrUpkeep, FieldTimeGrowsInTheFieldWithinItsRange) {
  CChrManagerCm manager;
  manager.updateFieldTime(100.0f, 3, 0.5f);
  manager.updateFieldTime(100.0f, 1, 1.0f);  // not in the field
  EXPECT_FLOAT_EQ(manager.fieldTimeTotal(), 50.0f);
  manager.updateFieldTime(1.0e9f, 2, 1.0f);
  EXPECT_FLOAT_EQ(manager.fieldTimeTotal(), 5184000.0f);
  manager.updateFieldTime(-1.0e9f, 2, 1.0f);
  EXPECT_FLOAT_EQ(manager.fieldTimeTotal(), 0.0f);
}

} // namespace
