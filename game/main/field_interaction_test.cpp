// The field interaction hooks over a scripted periphery: refusals and their
// cooldown, gimmick requests, gathering, area scripts and the talk, approach
// and call requests, with and without the talk trigger table.
#include "game/main/field_interaction.h"

#include <gtest/gtest.h>

#include "game/data/sys_tables.h"
#include "game/main/game_periphery_fake.h"
#include "game/main/game_spine.h"
#include "game/map/field_map_set.h"
#include "system/testsupport/offs3_builder.h"

namespace {

constexpr int32_t kPlayer = 1;
constexpr int32_t kSecondary = 2;
constexpr int32_t kNpc = 40;

class FieldInteractionTest : public ::testing::Test {
protected:
  void SetUp() override {
    periphery.player = kPlayer;
    game.setupWorld();
    game.mode = game.requestedMode = CGameMain::kModeField;
  }
  void TearDown() override { useTalkTable(nullptr); }
  // Installs a talk trigger table (null: the tables are not loaded).
  void useTalkTable(const std::vector<uint8_t>* image) {
    if (image == nullptr) {
      sysTableState = savedState;
      sysTableData[61] = savedData;
      sysTableSize[61] = savedSize;
      return;
    }
    sysTableState = kSysTableReady;
    sysTableData[61] = image->data();
    sysTableSize[61] = static_cast<int32_t>(image->size());
  }
  void frames(int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
      game.updateFieldInteraction();
    }
  }
  void placeMap(int32_t mapId) {
    game.fieldMapSet->maps[0].mapId = mapId;
    game.fieldMapSet->maps[0].state = CFieldMapSet::kStateInPlay;
  }

  int32_t savedState = sysTableState;
  const uint8_t* savedData = sysTableData[61];
  int32_t savedSize = sysTableSize[61];
  CFakePeriphery periphery;
  CGameMain game;
};

TEST(AreaScriptNameTest, OnlyFullNamesCarryANumber) {
  struct Case {
    const char* name;
    int32_t number;
  };
  const Case cases[] = {
      {"MCScript_0012", 12}, {"MCScript_0049", 49}, {"MCScript_0050", 50},   {"MCScript_12345", 1234},
      {"MCScript_12", -1},   {"MCScript_", -1},     {"Other_0001", -1},      {"MCScript_12ab", 12},
      {"", -1},              {"MCScri", -1},        {"MCScript_ -7x", -7},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(areaScriptNumber(c.name), c.number) << c.name;
  }
}

TEST_F(FieldInteractionTest, ASecondRefusalWithin120FramesIsSilent) {
  periphery.hateTargets[kPlayer] = 77;
  game.refuseInteraction(kPlayer);
  EXPECT_EQ(periphery.count("playSe -4"), 1);
  EXPECT_TRUE(periphery.has("turnToward 1 77"));
  EXPECT_TRUE(periphery.has("infoMessage 12021 77"));
  EXPECT_FLOAT_EQ(game.interactionCooldown, 120.0f);
  EXPECT_FALSE(game.canInteract(kPlayer));
  // The hook takes one fixed step per frame off the cooldown.
  frames(119);
  game.refuseInteraction(kPlayer);
  EXPECT_EQ(periphery.count("playSe -4"), 1);
  EXPECT_EQ(periphery.count("infoMessage 12021 77"), 1);
  frames(1);
  EXPECT_FLOAT_EQ(game.interactionCooldown, 0.0f);
  EXPECT_TRUE(game.canInteract(kPlayer));
  // Without a hate target, or while an event runs, only the sound plays.
  periphery.eventRunning = true;
  periphery.eventKind = 1;
  game.refuseInteraction(kPlayer);
  EXPECT_EQ(periphery.count("playSe -4"), 2);
  EXPECT_EQ(periphery.count("infoMessage 12021 77"), 1);
}

TEST_F(FieldInteractionTest, CanInteractNeedsACharacterOutOfCombat) {
  EXPECT_FALSE(game.canInteract(0));
  EXPECT_TRUE(game.canInteract(kPlayer));
  periphery.inCombat.insert(kPlayer);
  EXPECT_FALSE(game.canInteract(kPlayer));
}

TEST_F(FieldInteractionTest, GimmickRequestRunsMatchingGroupsAndPostsTheQuestEvent) {
  periphery.interaction.gimmickRequest = 1;
  periphery.interaction.gimmickType = 11;
  periphery.interaction.gimmickSubId = 3;
  periphery.interaction.gimmickId = 500;
  periphery.interaction.gimmickKind = 2;
  GimmickTriggerGroup any;
  any.type = 11;
  any.subId = 3;
  any.action = 1;
  GimmickTriggerGroup exact = any;
  exact.id = 500;
  exact.kind = 2;
  exact.conditions = {7, 8};
  exact.action = 2;
  GimmickTriggerGroup failing = exact;
  failing.conditions = {7, 9};
  failing.action = 3;
  GimmickTriggerGroup otherSub = any;
  otherSub.subId = 4;
  otherSub.action = 4;
  GimmickTriggerGroup otherId = any;
  otherId.id = 501;
  otherId.action = 5;
  periphery.groups = {any, exact, failing, otherSub, otherId};
  periphery.passingConditions = {7, 8};
  game.updateFieldInteraction();
  EXPECT_EQ(periphery.starting("gimmickAction"), (std::vector<std::string>{"gimmickAction 1", "gimmickAction 2"}));
  EXPECT_TRUE(periphery.has("mapIcons 1")); // field mode: flagged for the rebuild
  EXPECT_TRUE(periphery.has("questEvent 5 500 2 0"));
  EXPECT_EQ(periphery.interaction.gimmickRequest, 0);
  EXPECT_EQ(periphery.interaction.gimmickKind, -1);
}

TEST_F(FieldInteractionTest, AFiredGimmickTriggerSkipsTheGroups) {
  periphery.interaction.gimmickRequest = 1;
  periphery.firingKinds[12] = 0;
  GimmickTriggerGroup any;
  any.type = 4;
  periphery.groups = {any};
  game.updateFieldInteraction();
  EXPECT_TRUE(periphery.has("checkTriggers 12 0 -1"));
  EXPECT_TRUE(periphery.starting("gimmickAction").empty());
}

TEST_F(FieldInteractionTest, AGimmickInCombatIsRefusedAndDropped) {
  periphery.interaction.gimmickRequest = 1;
  periphery.inCombat.insert(kPlayer);
  game.updateFieldInteraction();
  EXPECT_TRUE(periphery.has("playSe -4"));
  EXPECT_TRUE(periphery.starting("questEvent").empty());
  EXPECT_EQ(periphery.interaction.gimmickRequest, 0);
}

TEST_F(FieldInteractionTest, AClosedGateGimmickKeepsItsRequest) {
  placeMap(520030);
  periphery.interaction.gimmickRequest = 1;
  periphery.interaction.gimmickId = 9;
  periphery.closedGimmicks.insert(9);
  periphery.inCombat.insert(kPlayer); // the gate maps do not ask for combat
  game.updateFieldInteraction();
  EXPECT_EQ(periphery.interaction.gimmickRequest, 1);
  EXPECT_FALSE(periphery.has("playSe -4"));
  periphery.closedGimmicks.clear();
  game.updateFieldInteraction();
  EXPECT_TRUE(periphery.has("questEvent 5 9 -1 0"));
  EXPECT_EQ(periphery.interaction.gimmickRequest, 0);
}

TEST_F(FieldInteractionTest, GatheringStartsWithAShortCooldownAndIsRefusedInCombat) {
  periphery.interaction.gathering[0] = 1;
  periphery.interaction.gatheringKind = 5;
  game.updateFieldInteraction();
  EXPECT_TRUE(periphery.has("startGathering"));
  EXPECT_FLOAT_EQ(game.interactionCooldown, 10.0f);
  EXPECT_EQ(periphery.interaction.gathering[0], 0);
  frames(10);
  periphery.inCombat.insert(kPlayer);
  periphery.interaction.gathering[0] = 1;
  game.updateFieldInteraction();
  EXPECT_EQ(periphery.count("startGathering"), 1);
  EXPECT_TRUE(periphery.has("playSe -4"));
}

TEST_F(FieldInteractionTest, NothingHappensWhileTheHooksAreBlocked) {
  periphery.interaction.gathering[0] = 1;
  periphery.interaction.gatheringKind = 5;
  periphery.idleForEvent = false;
  game.updateFieldInteraction();
  periphery.idleForEvent = true;
  periphery.uiReady = false;
  game.updateFieldInteraction();
  periphery.uiReady = true;
  periphery.hasFinishArts = true;
  periphery.arts.active = 1;
  periphery.arts.actingChara = kPlayer;
  game.updateFieldInteraction();
  periphery.hasFinishArts = false;
  periphery.eventRunning = true;
  periphery.eventKind = 3;
  game.updateFieldInteraction();
  EXPECT_FALSE(periphery.has("startGathering"));
  EXPECT_EQ(periphery.interaction.gathering[0], 1);
}

TEST_F(FieldInteractionTest, AreaScriptsStartBelow50AndTheSecondaryPlayerTellsThePeer) {
  periphery.areaNames[kPlayer] = {"Town", "MCScript_0050", "MCScript_12"};
  game.updateFieldInteraction();
  EXPECT_TRUE(periphery.starting("startEvent").empty());

  periphery.secondary = kSecondary;
  periphery.areaNames[kSecondary] = {"MCScript_0049", "MCScript_0001"};
  game.updateFieldInteraction();
  EXPECT_EQ(periphery.starting("startEvent"), (std::vector<std::string>{"startEvent 0 49 0"}));
  EXPECT_TRUE(periphery.has("coopCommand 2 2"));
}

TEST_F(FieldInteractionTest, ReactionTriggersEndTheStepBeforeAreaScripts) {
  periphery.reactions[kPlayer] = 1;
  periphery.firingKinds[8] = 0x20;
  periphery.areaNames[kPlayer] = {"MCScript_0001"};
  game.updateFieldInteraction();
  EXPECT_TRUE(periphery.has("coopCommand 2 1"));
  EXPECT_TRUE(periphery.starting("startEvent").empty());
}

TEST_F(FieldInteractionTest, TalkFallsThroughToTheSectionCheckWithoutTables) {
  sysTableState = kSysTableNotStarted;
  periphery.controller.target = kNpc;
  periphery.controller.approach[0] = 1;
  periphery.sectionCheckStarts = true;
  game.updateTalkInteraction();
  EXPECT_TRUE(periphery.starting("talkTable").empty());
  EXPECT_EQ(periphery.starting("sectionTalk").size(), 1u);
  EXPECT_EQ(periphery.controller.approach[0], 2);
}

TEST_F(FieldInteractionTest, TalkLoadsTheTargetsSectionThenTheGenericOne) {
  // Sections keyed by chara id and 90000 + NPC type; their first byte names them.
  const std::vector<uint8_t> table =
      Offs3Builder(kOffs3Plain, true).add(kNpc, {1, 0, 0, 0}).add(90003, {2, 0, 0, 0}).build();
  useTalkTable(&table);
  periphery.npcTypes[kNpc] = 3;
  periphery.controller.target = kNpc;

  periphery.firingTables = {2};
  periphery.controller.approach[0] = 1;
  game.updateTalkInteraction();
  EXPECT_EQ(periphery.starting("talkTable"), (std::vector<std::string>{"talkTable 11 1", "talkTable 11 2"}));
  EXPECT_EQ(periphery.controller.approach[0], 2);
  EXPECT_TRUE(periphery.starting("sectionTalk").empty());

  // The talk request: the target's own section with kind 22, then the quest event.
  periphery.eventRunning = false;
  periphery.log.clear();
  periphery.firingTables = {1};
  periphery.eventName = "12_0034";
  periphery.controller.talk = 1;
  game.updateTalkInteraction();
  EXPECT_EQ(periphery.controller.talk, 2);
  EXPECT_TRUE(periphery.has("talkTable 22 1"));
  EXPECT_TRUE(periphery.has("questEvent 4 " + std::to_string(0x10000 | kNpc) + " 120034 0"));
}

TEST_F(FieldInteractionTest, ATalkThatStartsNothingIsRefused) {
  periphery.controller.target = kNpc;
  periphery.controller.talk = 1;
  periphery.controller.approach[0] = 1;
  periphery.controller.approach[1] = 1;
  game.updateTalkInteraction();
  EXPECT_EQ(periphery.controller.talk, 3);
  EXPECT_EQ(periphery.controller.approach[0], 3);
  EXPECT_EQ(periphery.controller.approach[1], 3);
  EXPECT_EQ(periphery.count("refusalReaction 40 120"), 2);
}

TEST_F(FieldInteractionTest, ATargetTalkedToOftenStartsNoTalk) {
  periphery.controller.target = kNpc;
  periphery.controller.approach[0] = 1;
  periphery.talkCounts[kNpc] = 5;
  periphery.firingKinds[11] = 0;
  game.updateTalkInteraction();
  EXPECT_EQ(periphery.controller.approach[0], 3);
  EXPECT_TRUE(periphery.starting("checkTriggers").empty());
  periphery.talkCounts[kNpc] = 4;
  periphery.controller.approach[0] = 1;
  game.updateTalkInteraction();
  EXPECT_EQ(periphery.controller.approach[0], 2);
}

TEST_F(FieldInteractionTest, QuestTalkStartsItsEventWithTheTwoParameters) {
  periphery.controller.target = kNpc;
  periphery.controller.approach[1] = 1;
  periphery.questTalk[kNpc] = {6, 20};
  game.updateTalkInteraction();
  EXPECT_EQ(periphery.controller.approach[1], 2);
  EXPECT_TRUE(periphery.has("startEvent 6 20 0"));
  EXPECT_TRUE(periphery.has("eventParameter 0 1"));
  EXPECT_TRUE(periphery.has("eventParameter 1 196608"));
}

TEST_F(FieldInteractionTest, CallStartsEvent3_1000UnlessAnEventRuns) {
  periphery.controller.target = kNpc;
  periphery.controller.call = 1;
  game.updateTalkInteraction();
  EXPECT_EQ(periphery.controller.call, 2);
  EXPECT_TRUE(periphery.has("callTarget " + std::to_string(0x10000 | kNpc)));
  EXPECT_TRUE(periphery.has("startEvent 3 1000 0"));
  periphery.eventKind = 1; // a running event that does not block the hook
  periphery.controller.call = 1;
  game.updateTalkInteraction();
  EXPECT_EQ(periphery.controller.call, 3);
}

TEST_F(FieldInteractionTest, TalkWaitsForAnIdleFieldAndNoModeChange) {
  periphery.controller.target = kNpc;
  periphery.controller.call = 1;
  periphery.fieldUiIdle = false;
  game.updateTalkInteraction();
  periphery.fieldUiIdle = true;
  game.requestedMode = CGameMain::kModeFadeOut;
  game.updateTalkInteraction();
  EXPECT_EQ(periphery.controller.call, 1);
}

} // namespace
