// Look and gaze upkeep (timers, re-aims, the direction marker, the automatic
// look at the battle target) and the head controls on the model set.
#include <cmath>

#include <gtest/gtest.h>

#include "game/character/chr_base.h"
#include "game/character/chr_controller.h"
#include "game/character/chr_game_view.h"
#include "game/character/model/chr_model.h"
#include "game/character/testsupport/cell_chr.h"
#include "game/event/script_contexts.h"

namespace {

class CPlayerController final : public CChrControllerBase {
public:
  CPlayerController() : CChrControllerBase(kKindPlayer) {}
};

// A character with a model, in play; its target has a model and head and eye points.
struct Looker {
  Looker() {
    chr.useModel(&model);
    target.useModel(&targetModel);
    chr.selfHandle = chr.handle();
    target.selfHandle = target.handle();
    chr.mainStatus.setStatusSet(StatusSet::make(0, 0));
    target.mainStatus.setStatusSet(StatusSet::make(0, 0));
    target.headPoint = float4{5.0f, 1.7f, 5.0f, 1.0f};
    target.eyePoints[0] = float4{4.9f, 1.6f, 5.0f, 1.0f};
    target.eyePoints[1] = float4{5.1f, 1.6f, 5.0f, 1.0f};
  }
  // The motion allows head look on layer 0.
  void allowHeadLook() { model.motionLookWeights[0][0] = 1.0f; }
  CChrModel model;
  CChrModel targetModel;
  CCellChr chr{4};
  CCellChr target{5};
};

class ChrLookTest : public ::testing::Test {
protected:
  void SetUp() override {
    resetChrGameView();
    resetScriptVmContexts();
  }
  void TearDown() override {
    resetChrGameView();
    resetScriptVmContexts();
  }
};

TEST_F(ChrLookTest, LookAtATargetBeingRemovedClearsAndFadesOver60) {
  const struct {
    uint8_t state, subState;
    bool cleared;
  } cases[] = {{255, 254, true}, {255, 255, true}, {255, 0, false}, {7, 254, false}, {0, 254, false}};
  for (const auto& c : cases) {
    Looker l;
    l.chr.lookAtCharacter(&l.target, 100.0f, 0.0f, 0.1f);
    l.target.mainStatus.current = StatusSet::make(c.state, c.subState);
    l.chr.updateLookAndGaze();
    EXPECT_EQ(l.chr.lookHandle.isEmpty(), c.cleared) << int(c.state) << "/" << int(c.subState);
    if (c.cleared) {
      EXPECT_EQ(l.chr.lookWeight, 0.0f);
      EXPECT_FLOAT_EQ(l.model.look.fadeFrames, 60.0f);
    } else {
      EXPECT_FLOAT_EQ(l.chr.lookWeight, 99.0f);
    }
  }
}

TEST_F(ChrLookTest, LookReAimsAtTheMovingTargetWhenItsWaitRunsOut) {
  Looker l;
  l.chr.lookAtCharacter(&l.target, 100.0f, 3.0f, 0.1f);
  l.target.headPoint = float4{6.0f, 1.7f, 5.0f, 1.0f};
  l.chr.updateLookAndGaze();
  l.chr.updateLookAndGaze();
  EXPECT_FLOAT_EQ(l.model.look.point.x, 5.0f) << "no re-aim while the wait runs";
  l.chr.updateLookAndGaze();
  EXPECT_FLOAT_EQ(l.model.look.point.x, 6.0f);
  EXPECT_FLOAT_EQ(l.model.look.frames, 30.0f);
  EXPECT_FLOAT_EQ(l.model.look.param, l.chr.modelSet->lookSpeed);
  EXPECT_EQ(l.model.look.target, static_cast<int32_t>(l.target.getKey()));
}

TEST_F(ChrLookTest, MarkerZeroKeepsLookingStraightAhead10UnitsAway) {
  Looker l;
  l.chr.position = float4{1.0f, 0.5f, 2.0f, 1.0f};
  l.chr.yaw = 0.5f;
  l.chr.lookMarker = 0.0f;
  l.chr.lookWeight = 3.0f;
  for (int32_t f = 0; f < 2; ++f) {
    l.model.look = CChrModel::LookController{};
    l.chr.updateLookAndGaze();
    EXPECT_EQ(l.model.look.active, 1) << f;
    EXPECT_NEAR(l.model.look.point.x, 1.0f + 10.0f * std::sin(0.5f), 1e-5f);
    EXPECT_NEAR(l.model.look.point.z, 2.0f + 10.0f * std::cos(0.5f), 1e-5f);
    EXPECT_FLOAT_EQ(l.model.look.frames, -1.0f);
  }
  l.chr.updateLookAndGaze();
  EXPECT_EQ(l.chr.lookWeight, 0.0f);
  EXPECT_EQ(l.chr.lookMarker, -10000.0f) << "the look ran out and was cleared";
}

TEST_F(ChrLookTest, GazeFollowsTheEyesOfItsTarget) {
  const struct {
    bool keep;
    float frames;
  } cases[] = {{false, 60.0f}, {true, -1.0f}};
  for (const auto& c : cases) {
    Looker l;
    l.chr.gazeAtCharacter(&l.target, 50.0f, 0.0f, 0.1f, c.keep);
    l.target.eyePoints[0].x = 7.9f;
    l.target.eyePoints[1].x = 8.1f;
    l.chr.updateLookAndGaze();
    EXPECT_FLOAT_EQ(l.model.eyes.point.x, 8.0f);
    EXPECT_FLOAT_EQ(l.model.eyes.frames, c.frames);
    l.target.mainStatus.current = StatusSet::make(255, 254);
    l.chr.updateLookAndGaze();
    EXPECT_TRUE(l.chr.gazeHandle.isEmpty());
  }
}

TEST_F(ChrLookTest, AutomaticLookFollowsTheTargetWhileTheMotionAllowsIt) {
  Looker l;
  l.chr.targetHandle = l.target.handle();
  l.chr.updateLookAndGaze();
  EXPECT_TRUE(l.chr.lookHandle.isEmpty()) << "the motion allows no head look";

  l.allowHeadLook();
  l.chr.updateLookAndGaze();
  EXPECT_EQ(l.chr.lookHandle.get(), &l.target);
  EXPECT_EQ(l.chr.gazeHandle.get(), &l.target);
  EXPECT_FLOAT_EQ(l.chr.lookWeight, 10.0f);
  EXPECT_FLOAT_EQ(l.model.look.param, 0.06981317f);

  // The target loses its model: the look runs out after 10 frames, then fades.
  l.target.modelSet->models[0] = nullptr;
  l.target.modelSet->current = -1;
  for (int32_t f = 0; f < 9; ++f) {
    l.chr.updateLookAndGaze();
    ASSERT_FALSE(l.chr.lookHandle.isEmpty()) << f;
  }
  l.chr.updateLookAndGaze();
  EXPECT_TRUE(l.chr.lookHandle.isEmpty());
  EXPECT_FLOAT_EQ(l.model.look.fadeFrames, 60.0f);
}

TEST_F(ChrLookTest, AutomaticLookStaysOffWhileSomethingElseDrivesTheHead) {
  const struct {
    const char* name;
    void (*apply)(Looker&);
  } cases[] = {
      {"event control", [](Looker& l) { l.chr.eventControlCount = 1; }},
      {"event presentation", [](Looker&) { chrGameView().eventPresentationActive = true; }},
      {"out of play", [](Looker& l) { l.chr.mainStatus.current = StatusSet::make(7, 254); }},
      {"no target", [](Looker& l) { l.chr.targetHandle.clear(); }},
  };
  for (const auto& c : cases) {
    resetChrGameView();
    Looker l;
    l.allowHeadLook();
    l.chr.targetHandle = l.target.handle();
    c.apply(l);
    l.chr.updateLookAndGaze();
    EXPECT_TRUE(l.chr.lookHandle.isEmpty()) << c.name;
  }
  Looker p;
  CPlayerController pad;
  p.allowHeadLook();
  p.chr.controller = &pad;
  p.chr.targetHandle = p.target.handle();
  p.chr.updateLookAndGaze();
  p.chr.controller = nullptr;
  EXPECT_TRUE(p.chr.lookHandle.isEmpty()) << "player-controlled";
}

TEST_F(ChrLookTest, FaceAndEyeTracksEndTheLookUnlessTheHeadIsOverridden) {
  for (const bool overridden : {false, true}) {
    Looker l;
    l.allowHeadLook();
    l.chr.lookAtCharacter(&l.target, 100.0f, 0.0f, 0.1f);
    l.chr.gazeAtCharacter(&l.target, 100.0f, 0.0f, 0.1f, false);
    l.model.faceLookTracks[1].enabled = 1;
    l.model.faceLookTracks[1].entryFlags[2] = 1;
    l.model.gazeTracks[0] = 1.0f;
    l.chr.modelSet->headOverride = overridden ? 1 : 0;
    l.chr.updateLookAndGaze();
    EXPECT_EQ(l.chr.lookHandle.isEmpty(), !overridden);
    EXPECT_EQ(l.chr.gazeHandle.isEmpty(), !overridden);
  }
}

// ---- Head controls

TEST_F(ChrLookTest, RefreshBattleLookPicksTheFaceOutsideEvents) {
  const struct {
    bool battle;
    bool script;
    bool skip;
    int32_t pattern; // -1: unchanged
  } cases[] = {
      {true, false, true, 1},  {false, false, true, 0}, {true, true, true, -1},
      {true, true, false, 1},  {false, true, false, 0},
  };
  for (const auto& c : cases) {
    resetScriptVmContexts();
    Looker l;
    l.model.head.patterns[0] = l.model.head.patterns[1] = 7;
    l.model.head.animEnabled = 0;
    if (c.battle)
      l.chr.battleStatus.setStatusSet(StatusSet::make(0, 0));
    if (c.script)
      setScriptVmContext(0, CScriptVmContextState{1, 0, {}});
    l.chr.refreshBattleLook(c.skip);
    const int32_t expected = c.pattern < 0 ? 7 : c.pattern;
    EXPECT_EQ(l.model.head.patterns[0], expected);
    EXPECT_EQ(l.model.head.patterns[1], expected);
    EXPECT_EQ(l.model.head.animEnabled, c.pattern < 0 ? 0 : 1);
    EXPECT_EQ(l.model.head.part10Flag, c.pattern < 0 ? 0 : 1);
  }
}

TEST_F(ChrLookTest, HeadControlsReachEveryHumanoidModel) {
  CChrModel second;
  CChrModel beast;
  beast.human = false;
  Looker l;
  l.chr.modelSet->models[1] = &second;
  l.chr.modelSet->models[2] = &beast;

  l.chr.setHeadPattern(3, -1);
  l.chr.setHeadPattern2(-1, 4);
  l.chr.setHeadMaskBits(0x6u, true);
  l.chr.setHeadMaskBits(0x2u, false);
  l.chr.setHeadLookParams(2, 0.5f, 1.5f, 9u);
  l.chr.setModelValueA(0.25f);
  l.chr.setModelValueB(0.75f);
  l.chr.setModelSubFlag(3);
  l.chr.setModelFlagByte(5);
  for (const CChrModel* m : {&l.model, &second}) {
    EXPECT_EQ(m->head.patterns[0], 3);
    EXPECT_EQ(m->head.patternValues[0], 0) << "-1 keeps the value";
    EXPECT_EQ(m->head.patternValues[1], 4);
    EXPECT_EQ(m->head.holdMask, 0x4u);
    EXPECT_EQ(m->head.lookKind, 2);
    EXPECT_FLOAT_EQ(m->valueA, 0.25f);
    EXPECT_FLOAT_EQ(m->valueB, 0.75f);
    EXPECT_EQ(m->subFlags[1], 3);
  }
  EXPECT_EQ(l.model.flagByte, 5) << "the current model takes the flag byte";
  EXPECT_EQ(second.flagByte, 0);
  EXPECT_EQ(l.chr.modelFlagByte, 5);
  EXPECT_EQ(beast.head.patterns[0], 0) << "other models ignore the head";
  EXPECT_EQ(beast.head.holdMask, 0u);
  EXPECT_TRUE(l.chr.isHeadMaskSet());
  l.chr.setHeadMaskBits(0x4u, false);
  EXPECT_FALSE(l.chr.isHeadMaskSet());

  l.chr.setHeadPartFlag(true);
  EXPECT_EQ(second.head.currentPartOn, 1);
  EXPECT_EQ(second.head.part10Flag, 0);
  const int32_t restarts = second.head.animRestarts;
  l.chr.setHeadAnimEnabled(true);
  EXPECT_EQ(second.head.animRestarts, restarts + 1);
  l.chr.modelSet->models[1] = nullptr;
  l.chr.modelSet->models[2] = nullptr;
}

TEST_F(ChrLookTest, HeadControlsDoNothingWithoutACurrentModel) {
  CChrModel parked;
  CCellChr chr(6);
  chr.modelSet->models[1] = &parked;
  chr.setHeadPattern(2, 2);
  chr.setHeadMaskBits(1u, true);
  EXPECT_EQ(parked.head.patterns[0], 0);
  EXPECT_FALSE(chr.isHeadMaskSet());
  chr.modelSet->models[1] = nullptr;
}

} // namespace
