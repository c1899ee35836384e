// Water-surface and map-bound body effects: ripples while wading, the ring
// at the water line, the head wake while swimming, the face effect of one
// group of maps, and the script anchor point.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "game/ai/battle_notices.h"
#include "game/battle/blt_services.h"
#include "game/character/chr_base.h"
#include "game/character/chr_controller.h"
#include "game/character/chr_game_view.h"
#include "game/character/chr_param.h"
#include "game/character/model/chr_model.h"
#include "game/character/testsupport/cell_chr.h"
#include "game/character/testsupport/chr_model_fixture.h"

namespace {

constexpr int16_t kRipple = 5070, kRing = 5075, kWake = 5095;
constexpr int32_t kFace = 70039;

class CPlayerController final : public CChrControllerBase {
public:
  CPlayerController() : CChrControllerBase(kKindPlayer) {}
};

// A character standing in water: the surface `depth` above its position,
// its move status idle.
struct Wader {
  explicit Wader(float depth) {
    chr.position = float4{2.0f, 1.0f, -4.0f, 1.0f};
    chr.inWater = 1;
    chr.waterHeight = chr.position.y + depth;
    chr.mainStatus.setStatusSet(StatusSet::make(0, 0));
    chr.moveStatus.setStatusSet(StatusSet::make(0, 0));
    chr.useModel(&model);  // drawable
  }
  CChrModel model;
  CCellChr chr{9};
};

class ChrWaterEffectsTest : public ::testing::Test {
protected:
  void SetUp() override { resetChrGameView(); }
  void TearDown() override { resetChrGameView(); }
  std::vector<ATTACK_DESC> made(int32_t id) {
    std::vector<ATTACK_DESC> out;
    for (const ATTACK_DESC& d : effects.effects)
      if (d.effectId == id || d.wideEffectId == id)
        out.push_back(d);
    return out;
  }
  // The frames (1-based) in which a ripple was made over n frames.
  std::vector<int32_t> rippleFrames(CChrBase& chr, int32_t n) {
    std::vector<int32_t> frames;
    for (int32_t f = 1; f <= n; ++f) {
      const size_t before = made(kRipple).size();
      EXPECT_EQ(chr.updateWaterEffects(), 0);
      for (size_t i = before; i < made(kRipple).size(); ++i)
        frames.push_back(f);
    }
    return frames;
  }
  CBltRecorder effects;
  CBltServicesScope scope{&effects};
};

// ---- Ripples

TEST_F(ChrWaterEffectsTest, StandingInShallowWaterRipplesEvery60To50FramesAtEachFoot) {
  Wader w(0.3f);
  const std::vector<int32_t> frames = rippleFrames(w.chr, 600);
  ASSERT_GE(frames.size(), 2u);
  EXPECT_EQ(frames[0], 60);
  EXPECT_EQ(frames[1], 60) << "both feet ripple in the first frame their timers reach 60";
  // Each foot's ripples come 50 to 60 frames apart: 10 to 12 of them in 600 frames.
  EXPECT_GE(frames.size(), 20u);
  EXPECT_LE(frames.size(), 24u);
  const ATTACK_DESC first = made(kRipple)[0];
  EXPECT_FLOAT_EQ(first.position.y, w.chr.waterHeight + 0.01f);
  EXPECT_EQ(first.mode, 3);
  EXPECT_FLOAT_EQ(first.scale.x, 1.0f) << "no speed: 3 x 0 + the character's scale";
  EXPECT_GE(first.rotation.y, -3.1415927f);
  EXPECT_LE(first.rotation.y, 3.1415927f);
}

TEST_F(ChrWaterEffectsTest, RippleIntervalsAndStrength) {
  const struct {
    const char* name;
    bool moving;
    float speed;
    float depth;
    int32_t firstFrame;
    float scale;
    size_t perFrame;
  } cases[] = {
      {"standing", false, 0.0f, 0.3f, 60, 1.0f, 2u},
      {"moving toward a destination", true, 0.13f, 0.3f, 24, 1.0f + 3.0f * 0.7f, 2u},
      {"half speed", true, 0.065f, 0.3f, 24, 1.0f + 3.0f * 0.35f, 2u},
      {"deep: one ripple at the body", false, 0.0f, 0.8f, 60, 1.0f + 3.0f * 0.6f, 1u},
  };
  for (const auto& c : cases) {
    effects.effects.clear();
    Wader w(c.depth);
    w.chr.moveRequested = c.moving ? 1 : 0;
    w.chr.moveSpeed = c.speed;
    const std::vector<int32_t> frames = rippleFrames(w.chr, c.firstFrame);
    ASSERT_EQ(frames.size(), c.perFrame) << c.name;
    EXPECT_EQ(frames[0], c.firstFrame) << c.name;
    EXPECT_NEAR(made(kRipple)[0].scale.x, c.scale, 1e-5f) << c.name;
  }
}

TEST_F(ChrWaterEffectsTest, MovingStateRipplesAtThePosition) {
  Wader w(0.3f);
  w.chr.moveStatus.setStatusSet(StatusSet::make(5, 0));
  const std::vector<int32_t> frames = rippleFrames(w.chr, 60);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_FLOAT_EQ(made(kRipple)[0].position.x, 2.0f);
  EXPECT_FLOAT_EQ(made(kRipple)[0].position.z, -4.0f);
}

TEST_F(ChrWaterEffectsTest, FarFootRipplesWhereTheLegCrossesTheSurface) {
  // Feet 1 and 2 and the knee point (12) from a skeleton: foot 1 close to the
  // centre, foot 2 0.8 to the side; the knee 0.6 up.
  CTestSkeleton skeleton;
  const int32_t footL = skeleton.addJoint(float4{2.2f, 1.0f, -4.0f, 1.0f});
  const int32_t footR = skeleton.addJoint(float4{2.8f, 1.0f, -4.0f, 1.0f});
  const int32_t knee = skeleton.addJoint(float4{2.0f, 1.6f, -4.0f, 1.0f});
  std::unique_ptr<CChrModel> model(makeTestChrModel(skeleton));
  model->attachTable.joints[1] = footL;
  model->attachTable.joints[2] = footR;
  model->attachTable.joints[12] = knee;
  Wader w(0.3f);
  w.chr.useModel(model.get());
  rippleFrames(w.chr, 60);
  const std::vector<ATTACK_DESC> ripples = made(kRipple);
  ASSERT_EQ(ripples.size(), 2u);
  EXPECT_FLOAT_EQ(ripples[0].position.x, 2.2f) << "a foot within 0.5 of the centre stays";
  // The surface lies halfway between the far foot (1.0) and the knee (1.6).
  EXPECT_NEAR(ripples[1].position.x, 2.4f, 1e-5f);
}

// ---- The ring and the wake

TEST_F(ChrWaterEffectsTest, WadeRingIsMovedWhileAliveAndRemadeOnceDropped) {
  Wader w(0.8f);
  w.chr.moveStatus.setStatusSet(StatusSet::make(9, 0));
  w.chr.waterVariant = 2;
  w.chr.yaw = 1.25f;
  EXPECT_EQ(w.chr.updateWaterEffects(), 2);
  ASSERT_EQ(made(kRing + 2).size(), 1u);
  const int32_t first = w.chr.wadeRingEffect;
  EXPECT_GE(first, 0);
  EXPECT_EQ(made(kRing + 2)[0].mode, 3);
  EXPECT_FLOAT_EQ(made(kRing + 2)[0].rotation.y, 1.25f);
  // Without joints the waist is the position, below the surface: the ring sits there.
  EXPECT_FLOAT_EQ(made(kRing + 2)[0].position.y, 1.01f);

  EXPECT_EQ(w.chr.updateWaterEffects(), 2);
  EXPECT_EQ(made(kRing + 2).size(), 1u) << "a live ring is moved, not made again";
  ASSERT_EQ(effects.moves.size(), 1u);
  EXPECT_EQ(effects.moves[0].id, first);

  effects.killEffect(first);
  EXPECT_EQ(w.chr.updateWaterEffects(), 2);
  EXPECT_EQ(made(kRing + 2).size(), 2u) << "a dropped ring is made again in the next frame";
  EXPECT_NE(w.chr.wadeRingEffect, first);
  EXPECT_TRUE(made(kRipple).empty());
}

TEST_F(ChrWaterEffectsTest, RingSitsWhereTheBodyCrossesTheSurface) {
  CTestSkeleton skeleton;
  const int32_t waist = skeleton.addJoint(float4{2.0f, 2.0f, -3.0f, 1.0f});
  std::unique_ptr<CChrModel> model(makeTestChrModel(skeleton));
  model->attachTable.joints[5] = waist;
  Wader w(0.8f);
  w.chr.useModel(model.get());
  w.chr.moveStatus.setStatusSet(StatusSet::make(15, 0));
  w.chr.swimming = 1;
  EXPECT_EQ(w.chr.updateWaterEffects(), 3);
  const std::vector<ATTACK_DESC> rings = made(kRing);
  ASSERT_EQ(rings.size(), 1u);
  EXPECT_EQ(rings[0].mode, 8);
  EXPECT_GE(w.chr.swimRingEffect, 0);
  // The line from (2, 1, -4) to (2, 2, -3) meets the surface 1.8 at 80 percent.
  EXPECT_NEAR(rings[0].position.y, 1.81f, 1e-5f);
  EXPECT_NEAR(rings[0].position.z, -3.2f, 1e-5f);
}

TEST_F(ChrWaterEffectsTest, SwimModeTwoShowsOnlyTheHeadWake) {
  Wader w(1.343f);
  w.chr.swimMode = 2;
  w.chr.swimming = 1;
  w.chr.waterVariant = 1;
  w.chr.moveStatus.setStatusSet(StatusSet::make(10, 0));
  for (int32_t f = 0; f < 120; ++f)
    EXPECT_EQ(w.chr.updateWaterEffects(), 4);
  EXPECT_EQ(made(kWake + 1).size(), 1u) << "made once, then moved";
  EXPECT_EQ(made(kWake + 1)[0].mode, 8);
  EXPECT_EQ(effects.moves.size(), 119u);
  EXPECT_TRUE(made(kRipple).empty());
  EXPECT_TRUE(made(kRing + 1).empty());
}

TEST_F(ChrWaterEffectsTest, SettlingSwimModeOneWakesOnlyWhileBobbing) {
  const struct {
    float bob;
    int32_t kept;
  } cases[] = {{0.0f, 0}, {-1.0f, 4}};
  for (const auto& c : cases) {
    Wader w(0.3f);
    w.chr.swimMode = 1;
    w.chr.swimBobSpeed = c.bob;
    EXPECT_EQ(w.chr.updateWaterEffects(), c.kept) << c.bob;
  }
}

TEST_F(ChrWaterEffectsTest, NothingShowsWhileAGateIsClosed) {
  const struct {
    const char* name;
    void (*apply)(Wader&);
  } cases[] = {
      {"not wanted", [](Wader& w) { w.chr.waterEffectsOn = 0; }},
      {"out of the water", [](Wader& w) { w.chr.inWater = 0; }},
      {"hidden", [](Wader& w) { w.chr.effectHideCount = -1; }},
      {"hidden by the second count", [](Wader& w) { w.chr.effectHideCount2 = -1; }},
      {"airborne", [](Wader& w) { w.chr.airborne = 1; }},
      {"effects off", [](Wader& w) { w.chr.effectsOff = 1; }},
      {"world presentation", [](Wader&) { chrGameView().presentationModeState = 8; }},
  };
  for (const auto& c : cases) {
    resetChrGameView();
    effects.effects.clear();
    Wader w(0.3f);
    c.apply(w);
    for (int32_t f = 0; f < 61; ++f)
      EXPECT_EQ(w.chr.updateWaterEffects(), 0) << c.name;
    EXPECT_TRUE(effects.effects.empty()) << c.name;
  }
  // Swimming with effects off keeps no wake either.
  Wader s(1.343f);
  s.chr.swimMode = 2;
  s.chr.effectsOff = 1;
  EXPECT_EQ(s.chr.updateWaterEffects(), 0);
}

// ---- The map body effect

struct MapPlayer {
  MapPlayer() {
    std::memset(setting.bytes, 0, sizeof(setting.bytes));
    setting.bytes[20] = 1;
    chr.setting = &setting;
    chr.controller = &pad;
    chr.useModel(&model);
    chr.eyePoints[0] = float4{-0.1f, 1.6f, 0.0f, 1.0f};
    chr.eyePoints[1] = float4{0.1f, 1.6f, 0.0f, 1.0f};
  }
  ~MapPlayer() { chr.controller = nullptr; }
  CHR_PARAM_SETTING setting;
  CPlayerController pad;
  CChrModel model;
  CCellChr chr{1};
};

TEST_F(ChrWaterEffectsTest, MapEffectShowsOnItsMapGroupOnly) {
  const struct {
    uint32_t map;
    size_t made;
  } cases[] = {{351000u, 1u}, {10351999u, 1u}, {352000u, 0u}, {451000u, 0u}, {350999u, 0u}, {51000u, 0u}};
  for (const auto& c : cases) {
    effects.effects.clear();
    chrGameView().currentMapId = c.map;
    MapPlayer p;
    p.chr.updateMapBodyEffect();
    EXPECT_EQ(made(kFace).size(), c.made) << c.map;
  }
}

TEST_F(ChrWaterEffectsTest, MapEffectWaitsZeroTo60FramesAfterEachEnds) {
  chrGameView().currentMapId = 351000u;
  MapPlayer p;
  p.chr.updateMapBodyEffect();
  ASSERT_EQ(made(kFace).size(), 1u);
  EXPECT_NEAR(made(kFace)[0].position.y, 1.6f, 1e-6f) << "between the eyes";
  EXPECT_FLOAT_EQ(made(kFace)[0].rotation.x, 0.3926991f);
  for (int32_t round = 0; round < 8; ++round) {
    const int32_t id = p.chr.mapEffect;
    ASSERT_GE(id, 0);
    for (int32_t f = 0; f < 30; ++f)
      p.chr.updateMapBodyEffect();
    EXPECT_EQ(made(kFace).size(), static_cast<size_t>(round + 1)) << "nothing new while it runs";
    effects.killEffect(id);
    p.chr.updateMapBodyEffect();
    EXPECT_EQ(p.chr.mapEffect, -1);
    EXPECT_GE(p.chr.mapEffectTimer, 0.0f);
    EXPECT_LE(p.chr.mapEffectTimer, 60.0f);
    int32_t waited = 0;
    while (made(kFace).size() == static_cast<size_t>(round + 1) && waited < 100) {
      p.chr.updateMapBodyEffect();
      ++waited;
    }
    EXPECT_GE(waited, 1);
    EXPECT_LE(waited, 61);
  }
}

TEST_F(ChrWaterEffectsTest, MapEffectNeedsThePlayersHumanoid) {
  chrGameView().currentMapId = 351000u;
  const struct {
    const char* name;
    void (*apply)(MapPlayer&);
  } cases[] = {
      {"kind 2", [](MapPlayer& p) { p.setting.bytes[20] = 2; }},
      {"no setting record", [](MapPlayer& p) { p.chr.setting = nullptr; }},
      {"not a player", [](MapPlayer& p) { p.chr.controller = nullptr; }},
      {"not humanoid", [](MapPlayer& p) { p.model.human = false; }},
      {"effects off", [](MapPlayer& p) { p.chr.effectsOff = 1; }},
      {"hidden", [](MapPlayer& p) { p.chr.effectHideCount = -1; }},
  };
  for (const auto& c : cases) {
    effects.effects.clear();
    MapPlayer p;
    c.apply(p);
    p.chr.updateMapBodyEffect();
    EXPECT_TRUE(made(kFace).empty()) << c.name;
  }
}

// ---- The script anchor

TEST_F(ChrWaterEffectsTest, ScriptAnchorIsThePositionWithoutAnEngagedPosture) {
  CCellChr chr(3);
  chr.position = float4{4.0f, 5.0f, 6.0f, 1.0f};
  for (const int32_t body : {-1, 7}) {
    chr.physicsObjectId = body;
    float4 out{};
    chr.getScriptAnchorPosition(&out);
    EXPECT_FLOAT_EQ(out.x, 4.0f);
    EXPECT_FLOAT_EQ(out.y, 5.0f);
    EXPECT_FLOAT_EQ(out.z, 6.0f);
  }
  chr.physicsObjectId = -1;
}

} // namespace
