// The super arts and finish arts modes of another member's character beside
// the local player's: what each asks of the game main's shared state, the
// remote time limit, the member colour effect on the team and the finish
// art's end.
#include "game/character/super_arts_cm.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/battle/testsupport/scoped_frame_step.h"
#include "game/character/chr_game_view.h"
#include "game/character/model/chr_model.h"
#include "game/character/testsupport/chr_query_scene.h"
#include "game/data/info_message.h"

namespace {

struct Posted {
  int32_t id;
  int32_t logOverride;
  int32_t lineOverride;
};
std::vector<Posted> g_posted;
int32_t recordPost(int32_t infoId, const InfoMsgValues*, const CChrBase*, int32_t log, int32_t line) {
  g_posted.push_back({infoId, log, line});
  return 1;
}

// A team (100) of a player-controlled leader, an NPC mate, a chained member,
// the local player's character (no controller) and an NPC without a model;
// every member but the last shows one model.
class SuperArtsScene : public ::testing::Test {
protected:
  SuperArtsScene()
      : scene({{"lead", 11, 0, 0, 0, 1, 0, false, 100, 100, 100, 0},
               {"mate", 12, 2, 0, 0, 1, 0, false, 100, 100, 100, 2},
               {"chained", 13, 4, 0, 0, 1, 0, false, 100, 100, 100, 7},
               {"player", 14, 6, 0, 0, 1, 0, false, 100, 100, 100, -1},
               {"bare", 15, 8, 0, 0, 1, 0, false, 100, 100, 100, 2},
               {"stranger", 16, 9, 0, 0, 1, 0, false, 101, 100, 100, 0},
               {"visitor", 17, 9, 0, 0, 1, 1, false, -1, 100, 100, 8}}) {
    resetBattleModeGameEffects();
    g_posted.clear();
    chrGameView().postInfoMessage = recordPost;
    for (const char* name : {"lead", "mate", "chained", "player", "stranger"}) {
      models.push_back(std::make_unique<CChrModel>());
      CChrBase* chr = scene.get(name);
      chr->modelSet->models[0] = models.back().get();
      chr->modelSet->current = 0;
    }
  }
  ~SuperArtsScene() override {
    for (const char* name : {"lead", "mate", "chained", "player", "stranger"}) {
      scene.get(name)->modelSet->models[0] = nullptr;
      scene.get(name)->modelSet->current = -1;
    }
    resetChrGameView();
    resetBattleModeGameEffects();
  }

  // The members whose model took the colour effect (setPartVectorA), in scene order.
  std::vector<std::string> coloured(const char* op = "setPartVectorA") const {
    std::vector<std::string> out;
    for (const char* name : {"lead", "mate", "chained", "player", "stranger"}) {
      for (const CChrModelCall& call : scene.get(name)->modelSet->models[0]->calls)
        if (call.op == op) {
          out.emplace_back(name);
          break;
        }
    }
    return out;
  }
  void clearCalls() {
    for (const auto& model : models)
      model->calls.clear();
  }

  // Chara 14 ("player") is in the local player's party.
  ScopedPlayerParty party{{14}};
  CChrQueryScene scene;
  std::vector<std::unique_ptr<CChrModel>> models;
};

TEST_F(SuperArtsScene, AnotherMembersSuperArtLeavesTheEventHoldAndHudAlone) {
  struct Case {
    const char* name;
    std::unique_ptr<CSuperArts> mode;
    int32_t holdsTaken, holdsReleased, hud, closing, lineOverride;
    float remoteLimit;
  };
  Case cases[] = {{"local player's", std::make_unique<CSuperArts>(), 1, 1, 2, 1, -1, 0.0f},
                  {"another member's", std::make_unique<CSuperArtsCm>(), 0, 0, 0, 0, 1, 3600.0f}};
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetBattleModeGameEffects();
    g_posted.clear();
    CChrBase& chr = *scene.get("lead");
    ASSERT_EQ(1, c.mode->begin(chr));
    EXPECT_EQ(CSuperArts::kModeTime, c.mode->modeTimer);
    EXPECT_EQ(c.remoteLimit, c.mode->remoteTimeLimit);
    c.mode->checkEventHold(chr);
    c.mode->startMemberEffect(chr, false, false);
    c.mode->end(chr);
    EXPECT_EQ(0.0f, c.mode->modeTimer);
    EXPECT_EQ(0.0f, c.mode->remoteTimeLimit);
    EXPECT_EQ(0, c.mode->memberEffect);
    const BattleModeGameEffects& effects = battleModeGameEffects();
    EXPECT_EQ(c.holdsTaken, effects.eventHoldsTaken);
    EXPECT_EQ(c.holdsReleased, effects.eventHoldsReleased);
    EXPECT_EQ(c.holdsTaken, effects.eventHoldChecks);
    EXPECT_EQ(c.hud, effects.hudUpdates);
    EXPECT_EQ(c.closing, effects.closingActions);
    ASSERT_EQ(1u, g_posted.size());
    EXPECT_EQ(kSuperArtsEndInfo, g_posted[0].id);
    EXPECT_EQ(-1, g_posted[0].logOverride);
    EXPECT_EQ(c.lineOverride, g_posted[0].lineOverride);
  }
}

TEST_F(SuperArtsScene, RemoteTimeLimitRunsOutAfterOneMinuteAndNotBackwards) {
  CSuperArtsCm mode;
  CChrBase& chr = *scene.get("mate");
  ASSERT_EQ(1, mode.begin(chr));
  {
    const ScopedFrameStep back(-2.0f);
    EXPECT_FALSE(mode.isTimeUp(chr));
    EXPECT_EQ(CSuperArtsCm::kRemoteTimeLimit, mode.remoteTimeLimit);
  }
  const ScopedFrameStep step(600.0f);
  for (int32_t i = 1; i < 6; ++i)
    ASSERT_FALSE(mode.isTimeUp(chr)) << i;
  EXPECT_EQ(600.0f, mode.remoteTimeLimit);
  EXPECT_TRUE(mode.isTimeUp(chr));
  EXPECT_EQ(0.0f, mode.remoteTimeLimit);
  // The local player's mode follows the game main's time instead.
  CSuperArts local;
  EXPECT_FALSE(local.isTimeUp(chr));
  battleModeGameEffects().superArtTimeUp = true;
  EXPECT_TRUE(local.isTimeUp(chr));
}

TEST_F(SuperArtsScene, MemberEffectReachesTheTeamMembersEachModeAccepts) {
  struct Case {
    const char* name;
    bool remote;
    const char* chr;
    std::vector<std::string> coloured;
  };
  const Case cases[] = {
      {"local, player-controlled", false, "lead", {"lead", "player"}},
      {"local, NPC: nothing", false, "mate", {}},
      {"remote, player-controlled", true, "lead", {"lead", "mate", "player"}},
      {"remote, NPC", true, "mate", {"lead", "mate", "player"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clearCalls();
    std::unique_ptr<CSuperArts> mode =
        c.remote ? std::unique_ptr<CSuperArts>(new CSuperArtsCm) : std::make_unique<CSuperArts>();
    CChrBase& chr = *scene.get(c.chr);
    mode->startMemberEffect(chr, true, false);
    EXPECT_EQ(c.coloured, coloured());
    EXPECT_EQ(c.coloured.empty() ? 0 : 1, mode->memberEffect);
    EXPECT_EQ(c.coloured.empty() ? 0.0f : CSuperArts::kEffectTime, mode->effectTimer);
    if (c.coloured.empty())
      continue;
    const CChrModelCall& call = scene.get(c.coloured[0].c_str())->modelSet->models[0]->calls.back();
    EXPECT_EQ(-1, call.a);
    EXPECT_EQ(0.2f, call.f[0]);
    EXPECT_EQ(2.0f, call.f[3]);
    // A restart ends the running effect first.
    clearCalls();
    mode->startMemberEffect(chr, false, true);
    EXPECT_FALSE(coloured("resetPartVectorA").empty());
    EXPECT_EQ(0.1f, scene.get(c.coloured[0].c_str())->modelSet->models[0]->calls.back().f[0]);
  }
}

TEST_F(SuperArtsScene, AnotherMembersFinishArtKeepsTheGlobalStateAndClearsTheTarget) {
  struct Case {
    const char* name;
    std::unique_ptr<CFinishArtsMode> mode;
    int32_t resets;
    bool targetCleared;
  };
  Case cases[] = {{"game main's", std::make_unique<CFinishArtsMode>(), 1, false},
                  {"another member's", std::make_unique<CFinishArtsModeCm>(), 0, true}};
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetBattleModeGameEffects();
    CChrBase& chr = *scene.get("visitor");
    chr.setTargetHandle(scene.get("lead")->selfHandle);
    c.mode->setActive(true);
    c.mode->endMode(chr);
    EXPECT_FALSE(c.mode->isActive());
    EXPECT_EQ(c.resets, battleModeGameEffects().finishArtResets);
    EXPECT_EQ(c.resets, battleModeGameEffects().uiSwitches);
    EXPECT_EQ(c.targetCleared, chr.getTargetChr() == nullptr);
  }
}

} // namespace
