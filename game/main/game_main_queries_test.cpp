// The game main's small queries and services over a fake field world and a
// scripted periphery: map records and class rules, connection keys, the
// finish art's targets, sound packs, light and the small requests.
#include "game/main/game_main_queries.h"

#include <cmath>

#include <gtest/gtest.h>

#include "game/battle/util_handle.h"
#include "game/event/script_globals.h"
#include "game/main/field_fake_world.h"
#include "game/main/field_world.h"
#include "game/main/game_periphery_fake.h"
#include "game/main/game_progress.h"
#include "game/main/game_spine.h"
#include "game/map/field_map_set.h"
#include "game/map/game_camera.h"

namespace {

class GameMainQueriesTest : public ::testing::Test {
protected:
  void SetUp() override {
    clearFlags();
    game.setupWorld();
    ASSERT_NE(game.fieldMapSet, nullptr);
    ASSERT_NE(game.fieldWorld, nullptr);
  }
  void TearDown() override { clearFlags(); }
  static void clearFlags() {
    for (int32_t flag : {576, 1006, 1022}) {
      setScriptFlag(flag, false);
    }
    setScriptVar(52, 0);
  }
  void placeMap(int32_t slot, int32_t mapId) {
    game.fieldMapSet->maps[slot].mapId = mapId;
    game.fieldMapSet->maps[slot].state = CFieldMapSet::kStateInPlay;
  }

  CFakeFieldWorld world;
  CFakePeriphery periphery;
  CGameMain game;
};

TEST(MapClassRulesTest, RegularClassesAreTwentyToTwentyNineExceptOneMap) {
  struct Case {
    int32_t mapId;
    bool regular;
  };
  const Case cases[] = {
      {121000, false}, // class 21, but excluded by id
      {120000, true},  {129999, true},   {130000, false}, {119999, false},
      {-1, false},     {1021000, true},  {0, false},      {622500, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isRegularMapClass(c.mapId), c.regular) << c.mapId;
  }
}

TEST(MapClassRulesTest, ExcludedUnlessPlainAndNotSentToTheBlockedDestination) {
  CFakePeriphery periphery;
  struct Case {
    int32_t mapId;
    int32_t travel;
    bool excluded;
  };
  const Case cases[] = {
      {510000, -1, false},     // class 10, ending in 0
      {-5, -1, false},         // negative ids are plain
      {530000, -1, true},      // class 30
      {549990, -1, true},      // class 49
      {550000, -1, false},     // class 50
      {510001, -1, true},      // not ending in 0
      {521000, -1, true},      {106900, -1, true},
      {510000, 422000, true},  // the travel destination decides last
      {510000, 422001, false},
  };
  for (const Case& c : cases) {
    periphery.travel = c.travel;
    EXPECT_EQ(isExcludedMapClass(c.mapId, true), c.excluded) << c.mapId << " " << c.travel;
  }
  // The flag chooses the travel source.
  periphery.log.clear();
  isExcludedMapClass(510000, false);
  EXPECT_TRUE(periphery.has("travel 0"));
}

TEST_F(GameMainQueriesTest, MapRecordQueriesReadTheirBytesAndFallBackWithoutARecord) {
  EXPECT_EQ(game.getFirstMapId(), -1);
  EXPECT_EQ(game.getMapSoundCategory(), -1);
  EXPECT_FALSE(game.isCurrentMapMarked());
  EXPECT_EQ(game.getMapSlot(0), nullptr);

  world.maps[301000] = MapInfoBuilder().marked(1).effectBank(7).limitFlag(1).build();
  world.maps[401000] = MapInfoBuilder().areaFlag(2).flag84(1).build();
  placeMap(0, 301000);
  placeMap(1, 401000);
  game.fieldMapSet->current = 1;
  EXPECT_EQ(game.getFirstMapId(), 301000);
  EXPECT_TRUE(game.isCurrentMapMarked()); // the first map's byte
  EXPECT_EQ(game.getMapSoundCategory(), 7);
  EXPECT_TRUE(game.getMapLimitFlag(0));
  EXPECT_FALSE(game.getMapLimitFlag(1));
  EXPECT_FALSE(game.getMapLimitFlag(5)); // the current slot (1)
  EXPECT_TRUE(game.getMapFlag84());      // the current map's byte
  bool isTwo = false;
  EXPECT_TRUE(game.getMapAreaFlag(&isTwo));
  EXPECT_TRUE(isTwo);
  EXPECT_TRUE(game.getMapAreaFlag(nullptr));
  EXPECT_EQ(game.getMapSlot(7), game.getMapSlot(1));
  EXPECT_FALSE(game.isMapId680000());
  placeMap(0, 680000);
  EXPECT_TRUE(game.isMapId680000());
}

TEST_F(GameMainQueriesTest, MapClassIsCachedFromTheFirstMap) {
  placeMap(0, 530000);
  EXPECT_TRUE(game.updateMapClass());
  EXPECT_EQ(game.cachedMapClass, 1);
  placeMap(0, 510000);
  EXPECT_FALSE(game.updateMapClass());
  EXPECT_EQ(game.cachedMapClass, 0);
}

TEST_F(GameMainQueriesTest, SpecialMapUseNeedsThePermissionAndANonRegularMap) {
  placeMap(0, 510000);
  EXPECT_FALSE(game.isSpecialMapUseAllowed(false)); // not allowed yet
  game.allowSpecialMapUse = 1;
  EXPECT_TRUE(game.isSpecialMapUseAllowed(false));
  setScriptFlag(576, true);
  EXPECT_FALSE(game.isSpecialMapUseAllowed(false));
  setScriptFlag(576, false);
  placeMap(0, 611000);
  EXPECT_FALSE(game.isSpecialMapUseAllowed(false));
  placeMap(0, 125000);
  EXPECT_FALSE(game.isSpecialMapUseAllowed(false)); // regular
  // Asked outside modes 2 and 3, the request's map decides.
  game.requestRecord->mapId = 510000;
  game.mode = CGameMain::kModeLoad;
  EXPECT_TRUE(game.isSpecialMapUseAllowed(true));
  game.mode = CGameMain::kModeField;
  EXPECT_FALSE(game.isSpecialMapUseAllowed(true));
}

TEST_F(GameMainQueriesTest, ConnectionEntriesCloseFromEachState) {
  struct Case {
    int32_t from, to;
  };
  const Case cases[] = {{0, 0}, {1, 0}, {2, 2}, {3, 2}, {4, 5}, {5, 5}};
  for (const Case& c : cases) {
    game.connectionKeys.states[0] = game.connectionKeys.states[1] = game.connectionKeys.states[2] = c.from;
    game.closeConnectionEntry0();
    game.closeConnectionEntry1();
    EXPECT_EQ(game.closeConnectionEntry2(), 1);
    for (int32_t entry = 0; entry < 3; ++entry) {
      EXPECT_EQ(game.connectionKeys.states[entry], c.to) << c.from << " entry " << entry;
    }
  }
}

TEST_F(GameMainQueriesTest, ClosingTheThirdEntryCancelsAStoredDrawModeRequest) {
  ASSERT_EQ(game.requestDrawMode(5, 0.0f).code, 0);
  ASSERT_GE(game.drawModeSerial, 0);
  game.connectionKeys.states[2] = 3;
  EXPECT_EQ(game.closeConnectionEntry2(), 1);
  EXPECT_EQ(game.drawModeSerial, -1);
  EXPECT_EQ(game.drawModeStatus.requestedSerial, -1);
}

TEST_F(GameMainQueriesTest, TheConnectionMenuOpensUnlessRefusedOnItsMap) {
  game.openConnectionMenu();
  EXPECT_EQ(game.connectionKeys.states[3], 1);
  EXPECT_TRUE(game.isConnectionMenuOpen());
  game.connectionKeys.states[3] = 2;
  EXPECT_FALSE(game.isConnectionMenuOpen());
  game.openConnectionMenu(); // only from closed
  EXPECT_EQ(game.connectionKeys.states[3], 2);

  game.connectionKeys.states[3] = 0;
  placeMap(0, 510990);
  setScriptFlag(1022, true);
  game.openConnectionMenuFromMap();
  EXPECT_EQ(game.connectionKeys.states[3], 0);
  EXPECT_EQ(game.connectionKeys.menuFlag, 0);
  EXPECT_TRUE(periphery.has("playSe -4"));
  setScriptFlag(1022, false);
  game.openConnectionMenuFromMap();
  EXPECT_EQ(game.connectionKeys.states[3], 1);
  EXPECT_EQ(game.connectionKeys.menuFlag, 1);
  EXPECT_EQ(game.connectionKeys.menuValue, 5);

  EXPECT_FALSE(game.isConnectionKeyBusy());
  game.connectionKeys.active = 1;
  game.connectionKeys.states[0] = 1;
  game.connectionKeys.values[0] = 3;
  EXPECT_TRUE(game.isConnectionKeyBusy());
  game.connectionKeys.values[0] = 2;
  EXPECT_FALSE(game.isConnectionKeyBusy());
}

TEST_F(GameMainQueriesTest, TheNinthAndLaterTargetsShareTheRecordsLastSlot) {
  EXPECT_FALSE(game.addFinishArtsTarget(7)); // no finish art
  periphery.hasFinishArts = true;
  periphery.arts.actingChara = 1;
  periphery.arts.partnerChara = 2;
  EXPECT_FALSE(game.addFinishArtsTarget(0));
  for (int32_t chara = 10; chara < 22; ++chara) {
    periphery.currentTargets[chara] = 100 + chara;
    EXPECT_TRUE(game.addFinishArtsTarget(chara));
  }
  EXPECT_EQ(periphery.arts.targetCount, FinishArtsState::kTargetMax);
  for (int32_t i = 0; i < FinishArtsState::kTargetMax; ++i) {
    EXPECT_EQ(periphery.arts.targets[i].charaId, 110 + i);
  }
  EXPECT_EQ(periphery.arts.targets[FinishArtsState::kTargetMax].charaId, 121); // the last one added
  // A participant (through its owner) and a character without a target add nothing.
  periphery.owners[30] = 2;
  periphery.currentTargets[2] = 555;
  EXPECT_TRUE(game.addFinishArtsTarget(30));
  EXPECT_TRUE(game.addFinishArtsTarget(31));
  EXPECT_EQ(periphery.arts.targets[FinishArtsState::kTargetMax].charaId, 121);
}

TEST_F(GameMainQueriesTest, FinishArtQueries) {
  EXPECT_EQ(game.getFinishArtsPartner(), 0);
  periphery.hasFinishArts = true;
  periphery.arts.partnerChara = 4;
  periphery.arts.participantPartner = 9;
  EXPECT_EQ(game.getFinishArtsPartner(), 4);
  periphery.arts.partnerHandleStale = 1;
  EXPECT_EQ(game.getFinishArtsPartner(), 9);
  periphery.arts.actingChara = 3;
  periphery.acting.insert(3);
  EXPECT_FALSE(game.isFinishArtsActing());
  periphery.arts.active = 1;
  EXPECT_TRUE(game.isFinishArtsActing());
}

TEST_F(GameMainQueriesTest, MapDrawingIsSuspendedInDrawState8OrTheAlliedSkillsShow) {
  struct Case {
    int32_t drawState, allied, sub;
    bool suspended;
  };
  const Case cases[] = {{-1, -1, 0, false}, {8, -1, 0, true},  {7, -1, 0, false}, {-1, 0, 3, true},
                        {-1, 0, 23, true},  {-1, 0, 2, false}, {-1, 0, 24, false}, {-1, 1, 5, false}};
  for (const Case& c : cases) {
    game.drawModeStatus.active = c.drawState >= 0 ? 1 : 0;
    game.drawModeStatus.state = static_cast<uint8_t>(c.drawState >= 0 ? c.drawState : 0);
    periphery.alliedStatus = c.allied;
    periphery.alliedSubStatus = c.sub;
    EXPECT_EQ(game.isMapDrawSuspended(), c.suspended) << c.drawState << " " << c.allied << " " << c.sub;
    EXPECT_EQ(game.isAlliedSkillActive(), c.allied >= 0);
  }
}

TEST_F(GameMainQueriesTest, VoicePacksAreRequestedOncePerField) {
  game.requestChrSoundPacks(true);
  game.requestChrSoundPacks(true);
  EXPECT_EQ(periphery.starting("voicePack"),
            (std::vector<std::string>{"voicePack /sound/se/_vs", "voicePack /sound/se/_vs_v1",
                                      "voicePack /sound/se/_vs_v2"}));
  EXPECT_EQ(periphery.count("claimSharedBank"), 1);
  game.releaseChrSoundPacks();
  EXPECT_TRUE(periphery.has("stopVoices 5"));
  EXPECT_EQ(game.soundPackRequested, 0);
  game.requestChrSoundPacks(false);
  EXPECT_EQ(periphery.starting("voicePack").size(), 6u);
  EXPECT_EQ(periphery.count("claimSharedBank"), 2);
}

TEST_F(GameMainQueriesTest, WaitingForSoundBanksYieldsUntilTheyAreLoaded) {
  periphery.bankLoadingFrames = 3;
  game.requestChrSoundPacks(true);
  EXPECT_EQ(periphery.frames, 3);
}

TEST_F(GameMainQueriesTest, BgmRequestsStoreTheIdUnlessTheSoundIsLocked) {
  game.requestBgm(12, 1, 2);
  EXPECT_EQ(game.bgmRequestId, 12);
  EXPECT_TRUE(periphery.has("playBgm 12 1 2"));
  periphery.soundFlags = 1u << 6;
  game.requestBgm(13, 0, 0);
  EXPECT_EQ(game.bgmRequestId, 12);
  EXPECT_FALSE(periphery.has("playBgm 13 0 0"));
  game.requestBgm(0, 0, 0); // stopping is never locked
  EXPECT_EQ(game.bgmRequestId, 0);
  EXPECT_TRUE(periphery.has("stopBgm"));
}

TEST_F(GameMainQueriesTest, MapSoundCategoryLoadsOnlyAPositiveCategory) {
  world.maps[301000] = MapInfoBuilder().effectBank(0).build();
  placeMap(0, 301000);
  game.startMapSoundCategory();
  EXPECT_TRUE(periphery.starting("loadSoundCategory").empty());
  world.maps[301000] = MapInfoBuilder().effectBank(4).build();
  game.startMapSoundCategory();
  EXPECT_TRUE(periphery.has("loadSoundCategory 4"));
  game.releaseMapSounds();
  EXPECT_TRUE(periphery.has("releaseSoundCategories"));
}

TEST_F(GameMainQueriesTest, LightPointsFromTheEyeToTheTarget) {
  game.camera->eye[0] = 0.0f;
  game.camera->eye[1] = 3.0f;
  game.camera->eye[2] = 0.0f;
  game.camera->target[0] = 4.0f;
  game.camera->target[1] = 0.0f;
  game.camera->target[2] = 0.0f;
  game.updateLightDirection();
  EXPECT_TRUE(periphery.has("light 0 800 -600 0"));
  // A hidden field and an eye on its target leave the light alone.
  periphery.log.clear();
  game.fieldHiddenFlags = 1;
  game.updateLightDirection();
  game.fieldHiddenFlags = 0;
  for (int32_t k = 0; k < 3; ++k) {
    game.camera->eye[k] = game.camera->target[k];
  }
  game.updateLightDirection();
  EXPECT_TRUE(periphery.starting("light").empty());
}

TEST_F(GameMainQueriesTest, TeamExperienceGoesToMembersWithPersonalRecords) {
  periphery.teams[4] = {10, 11, 12};
  periphery.personalExtras = {10, 12};
  periphery.experienceAmount = 250;
  setScriptVar(52, -1);
  game.grantTeamExperience();
  EXPECT_TRUE(periphery.starting("giveExperience").empty());
  setScriptVar(52, 4);
  game.grantTeamExperience();
  EXPECT_EQ(periphery.starting("giveExperience"),
            (std::vector<std::string>{"giveExperience 10 250", "giveExperience 12 250"}));
}

TEST_F(GameMainQueriesTest, ArrangementRequestsTurnIdsIntoKeysAndSetFlag1006) {
  periphery.peer = 3;
  const int32_t none[4] = {0, -2, 0, 0};
  game.queueArrangementRequest(6, none, 4);
  EXPECT_TRUE(periphery.starting("arrangement").empty());
  EXPECT_FALSE(getScriptFlag(1006));
  const int32_t ids[4] = {5, 0, 0x12345, 0xFFFF};
  game.queueArrangementRequest(6, ids, 4);
  const uint32_t key5 = CChrKey::make(3, 0, 5).value;
  const uint32_t keyFfff = CChrKey::make(3, 0, 0xFFFF).value;
  EXPECT_TRUE(periphery.has("arrangement 6 " + std::to_string(key5) + " " + std::to_string(0x12345) + " " +
                            std::to_string(keyFfff)));
  EXPECT_TRUE(getScriptFlag(1006));
}

TEST_F(GameMainQueriesTest, OnlineMapEntryStepsAreSkippedForKeptSessionsAndTwoMaps) {
  struct Case {
    uint8_t startMap;
    uint8_t kind;
    int32_t mapId;
    bool runs;
  };
  const Case cases[] = {{0, 0, 301000, true}, {1, 0, 301000, false}, {0, 4, 301000, false},
                        {0, 6, 301000, false}, {0, 5, 301000, true}, {0, 0, 2000, false},
                        {0, 0, 502010, false}};
  for (const Case& c : cases) {
    periphery.log.clear();
    game.startMapFlag = c.startMap;
    game.requestRecord->kind = c.kind;
    game.requestRecord->mapId = c.mapId;
    game.runMapEntryOnlineSteps();
    EXPECT_EQ(periphery.has("onlineMapEntry"), c.runs) << c.mapId << " kind " << int(c.kind);
    EXPECT_EQ(periphery.has("loadingOnlineFlag"), c.runs);
  }
}

TEST_F(GameMainQueriesTest, LoadingInTheFieldDefersTheCloseUnlessAKind3EventRuns) {
  game.mode = CGameMain::kModeField;
  periphery.eventRunning = true;
  periphery.eventKind = 3;
  game.showLoadingInField();
  EXPECT_FALSE(game.loadingCloseDeferred);
  periphery.eventKind = 0;
  game.showLoadingInField();
  EXPECT_TRUE(game.loadingCloseDeferred);
  EXPECT_EQ(game.coopWaitState, 1);
}

} // namespace
