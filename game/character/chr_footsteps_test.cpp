// Footsteps and landing: the strike tests by cycle percent (walk, run, dash,
// swim-run, the frame table of motion 360 and the variants with their own
// strike points), the sounds and footprints a strike makes, and the landing.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "game/battle/blt_services.h"
#include "game/character/chr_base.h"
#include "game/character/chr_controller.h"
#include "game/character/model/chr_model.h"
#include "game/character/testsupport/cell_chr.h"
#include "game/event/script_contexts.h"
#include "game/map/physics_test_world.h"
#include "system/media/sound.h"

namespace {

constexpr uint32_t kLoops = 1u, kStep = 0x40u, kHeavy = 0x80u;
constexpr int32_t kWalk = 100, kRun = 200, kSwimRun = 360, kLanding = 540;
constexpr int16_t kSoundBase = 30;

class CPlayerController final : public CChrControllerBase {
public:
  CPlayerController() : CChrControllerBase(kKindPlayer) {}
};

// A walker whose model has walk, run, swim and landing clips; the walk clip
// steps (flag bit 6), motion 201 steps heavily (bit 7).
struct Walker {
  Walker() {
    model.motions = {
        {kWalk, 60.0f, 0.0f, kLoops | kStep, 0}, {kRun, 90.0f, 0.0f, kLoops | kStep, 0},
        {101, 58.0f, 0.0f, kLoops | kStep, 0},   {201, 38.0f, 0.0f, kLoops | kHeavy, 0},
        {210, 76.0f, 0.0f, kLoops | kStep, 0},   {kSwimRun, 90.0f, 0.0f, kLoops, 0},
        {kLanding, 20.0f, 0.0f, kStep, 0},       {102, 30.0f, 0.0f, kStep, 0},
        {300, 90.0f, 0.0f, kLoops, 0},           {350, 60.0f, 0.0f, kLoops | kStep, 0},
    };
    model.hasMotionState = 1;
    chr.useModel(&model);
    chr.mainStatus.setStatusSet(StatusSet::make(0, 0));
    chr.moveStatus.setStatusSet(StatusSet::make(0, 0));
    chr.footstepSoundBase = kSoundBase;
    chr.position = float4{1.0f, 2.0f, 3.0f, 1.0f};
    chr.resolvedPosition = chr.position;
    chr.groundHeight = 2.0f;
  }
  // Plays motion at frame with the previous cycle percent prev.
  void at(int32_t motion, float frame, float prev) {
    ASSERT_TRUE(model.playMotion(motion, 0, -1.0f, frame, true));
    chr.prevCyclePercent = prev;
  }
  CChrModel model;
  CCellChr chr{7};
};

class ChrFootstepsTest : public ::testing::Test {
protected:
  void SetUp() override {
    SeLog::reset();
    resetScriptVmContexts();
  }
  void TearDown() override { resetScriptVmContexts(); }
  CBltRecorder effects;
  CBltServicesScope scope{&effects};
};

// ---- Strike tests

struct StrikeCase {
  const char* name;
  int32_t motion;
  uint8_t swimMode;
  float frame;
  float prev;
  int32_t foot;
};

TEST_F(ChrFootstepsTest, FootByCyclePercent) {
  const StrikeCase cases[] = {
      // Walk: strike points 100 (foot 0) and 50 (foot 1), 60 frames.
      {"walk wraps 95 -> 3", kWalk, 0, 1.8f, 95.0f, 0},
      {"walk 45 -> 55", kWalk, 0, 33.0f, 45.0f, 1},
      {"walk 55 -> 60", kWalk, 0, 36.0f, 55.0f, 2},
      {"walk reaches 100", kWalk, 0, 60.0f, 99.0f, 0},
      {"walk exactly at 50 from below", kWalk, 0, 30.0f, 49.9f, 1},
      {"walk 50 already passed", kWalk, 0, 31.2f, 50.0f, 2},
      // Run: three cycles of 30 frames in the 90-frame clip.
      {"run second third 45 -> 55", kRun, 0, 46.5f, 45.0f, 1},
      {"run second third wraps", kRun, 0, 60.9f, 95.0f, 0},
      {"run between strikes", kRun, 0, 80.0f, 60.0f, 2},
      // Dash (300) counts thirds like the run.
      {"dash wraps", 300, 0, 30.9f, 97.0f, 0},
      // Landing and run-start motions never strike.
      {"landing", kLanding, 0, 19.0f, 95.0f, 2},
      {"run start 102", 102, 0, 29.0f, 95.0f, 2},
      // Swim run (360 outside swim modes 2 and 4): foot 0 at 100; the entry
      // of 0 strikes only before the first motion (prev negative).
      {"swim run wraps", kSwimRun, 0, 0.9f, 95.0f, 0},
      {"swim run before the first motion", kSwimRun, 0, 3.0f, -1.0f, 1},
      {"swim run mid cycle", kSwimRun, 0, 15.0f, 40.0f, 2},
      // Motion 360 in swim mode 2: frames 210, 30, 60 ... of a 240-frame clip.
      {"frames: 30 passed", kSwimRun, 2, 35.0f, 100.0f * 20.0f / 240.0f, 1},
      {"frames: 60 passed", kSwimRun, 2, 65.0f, 100.0f * 50.0f / 240.0f, 0},
      {"frames: 90 passed", kSwimRun, 2, 95.0f, 100.0f * 80.0f / 240.0f, 1},
      {"frames: 150 passed", kSwimRun, 2, 155.0f, 100.0f * 140.0f / 240.0f, 1},
      {"frames: 210 passed", kSwimRun, 2, 215.0f, 100.0f * 200.0f / 240.0f, 0},
      {"frames: wrapped", kSwimRun, 2, 5.0f, 100.0f * 205.0f / 240.0f, 0},
      {"frames: past 210 does not wrap", kSwimRun, 2, 5.0f, 100.0f * 230.0f / 240.0f, 2},
      {"frames: none", kSwimRun, 2, 25.0f, 100.0f * 10.0f / 240.0f, 2},
      // Other motions.
      {"swim wait", 350, 0, 1.0f, 95.0f, 2},
  };
  for (const StrikeCase& c : cases) {
    Walker w;
    if (c.motion == kSwimRun && c.swimMode == 2)
      w.model.motions[5].length = 240.0f;
    w.chr.swimMode = c.swimMode;
    w.at(c.motion, c.frame, c.prev);
    EXPECT_EQ(w.chr.getFootstepFoot(c.motion, c.frame), c.foot) << c.name;
  }
}

TEST_F(ChrFootstepsTest, ZeroLengthClipGivesNoFoot) {
  Walker w;
  w.model.motions[0].length = 0.0f;
  w.at(kWalk, 0.0f, 95.0f);
  EXPECT_EQ(w.chr.getFootstepFoot(kWalk, 0.0f), 2);
  EXPECT_EQ(w.chr.getFootstepFoot(kRun, 0.0f), 2);
}

TEST_F(ChrFootstepsTest, RunStrikesSixTimesPerClip) {
  for (const int32_t motion : {kRun, 300}) {
    Walker w;
    w.at(motion, 0.0f, 0.0f);
    int32_t strikes[3] = {0, 0, 0};
    for (int32_t i = 1; i <= 90; ++i) {
      const float frame = static_cast<float>(i % 90);
      w.model.seekMotion(frame);
      ++strikes[w.chr.getFootstepFoot(motion, frame)];
      w.chr.prevCyclePercent = 100.0f * w.chr.getCyclePhase(0.0f);
    }
    EXPECT_EQ(strikes[0], 3) << motion;
    EXPECT_EQ(strikes[1], 3) << motion;
  }
}

struct SpecialCase {
  const char* name;
  int32_t motion;
  bool battle;
  float percent; // this frame
  float prev;
  int32_t foot;
};

TEST_F(ChrFootstepsTest, SpecialMotionsStrikeAtTheirOwnPoints) {
  const SpecialCase cases[] = {
      {"101 at 77", 101, false, 80.0f, 70.0f, 1},
      {"101 before 77", 101, true, 70.0f, 60.0f, 2},
      {"201 field 26", 201, false, 30.0f, 20.0f, 1},
      {"201 field 94", 201, false, 96.0f, 90.0f, 0},
      {"201 field wraps to the first pair", 201, false, 5.0f, 96.0f, 1},
      {"201 field between", 201, false, 40.0f, 30.0f, 2},
      {"201 battle 83", 201, true, 85.0f, 80.0f, 1},
      {"201 battle between", 201, true, 50.0f, 40.0f, 2},
      {"210 field 15", 210, false, 20.0f, 10.0f, 0},
      {"210 field 60", 210, false, 65.0f, 50.0f, 1},
      {"210 field 94", 210, false, 95.0f, 70.0f, 0},
      {"210 battle 90", 210, true, 92.0f, 85.0f, 1},
  };
  for (const SpecialCase& c : cases) {
    Walker w;
    if (c.battle)
      w.chr.battleStatus.setStatusSet(StatusSet::make(0, 0));
    const float length = w.model.findMotion(c.motion)->length;
    w.at(c.motion, c.percent * length / 100.0f, c.prev);
    EXPECT_EQ(w.chr.getSpecialFootstepFoot(c.motion), c.foot) << c.name;
    EXPECT_EQ(w.chr.getFootstepFoot(c.motion, w.model.motionFrame()), c.foot) << c.name;
  }
}

TEST_F(ChrFootstepsTest, FullCyclePerFrameGivesTheNextPairEveryFrame) {
  Walker w;
  // 201 in the field: 38 frames per cycle; at 50 x speed a frame passes 131 percent.
  w.model.motionSpeed = 50.0f;
  const struct {
    float percent, prev;
    int32_t foot;
  } frames[] = {{31.0f, 30.0f, 0}, {32.0f, 95.0f, 1}, {10.0f, 20.0f, 1}, {50.0f, 26.0f, 0}};
  for (const auto& f : frames) {
    w.at(201, f.percent * 38.0f / 100.0f, f.prev);
    EXPECT_EQ(w.chr.getSpecialFootstepFoot(201), f.foot) << f.prev;
  }
}

// ---- Sounds and footprints

TEST_F(ChrFootstepsTest, StrikePlaysTheMaterialSoundAtTheFoot) {
  Walker w;
  w.chr.moveRequested = 1;
  w.at(kWalk, 33.0f, 45.0f);
  w.chr.updateFootsteps();
  ASSERT_EQ(SeLog::playCount(), 1);
  sysSePlay play;
  ASSERT_TRUE(SeLog::play(0, &play));
  EXPECT_EQ(play.id, kSoundBase);
  EXPECT_EQ(play.ownerKey, w.chr.getKey());
  EXPECT_FLOAT_EQ(play.volume, 0.5f) << "an NPC steps at half volume";
  EXPECT_FLOAT_EQ(play.position.x, 1.0f) << "a model without joints puts the foot at the position";

  // The heavy step plays the next id; a player-controlled character at full volume.
  Walker h;
  CPlayerController pad;
  h.chr.controller = &pad;
  h.at(201, 30.0f * 38.0f / 100.0f, 20.0f);
  h.chr.updateFootsteps();
  h.chr.controller = nullptr;
  ASSERT_EQ(SeLog::playCount(), 2);
  ASSERT_TRUE(SeLog::play(1, &play));
  EXPECT_EQ(play.id, kSoundBase + 1);
  EXPECT_FLOAT_EQ(play.volume, 1.0f);
}

TEST_F(ChrFootstepsTest, SwimStrokeAlwaysPlays240) {
  for (const int16_t base : {int16_t{0}, int16_t{30}, int16_t{77}}) {
    SeLog::reset();
    Walker w;
    w.chr.footstepSoundBase = base;
    w.at(kSwimRun, 0.9f, 95.0f);
    w.chr.updateFootsteps();
    ASSERT_EQ(SeLog::playCount(), 1) << base;
    sysSePlay play;
    ASSERT_TRUE(SeLog::play(0, &play));
    EXPECT_EQ(play.id, 240) << base;
  }
}

struct GateCase {
  const char* name;
  void (*apply)(Walker&);
};

TEST_F(ChrFootstepsTest, NothingStepsWhileAGateIsClosed) {
  const GateCase cases[] = {
      {"both switches off", [](Walker& w) { w.chr.footstepSoundOn = w.chr.footprintOn = 0; }},
      {"hidden", [](Walker& w) { w.chr.effectHideCount = -1; }},
      {"hidden by the second count", [](Walker& w) { w.chr.effectHideCount2 = -1; }},
      {"airborne", [](Walker& w) { w.chr.airborne = 1; }},
      {"not moving in a walk", [](Walker& w) { w.chr.moveRequested = 0; }},
      {"clip without footstep flags", [](Walker& w) { w.model.motions[0].flags = kLoops; }},
      {"no foot strikes", [](Walker& w) { w.chr.prevCyclePercent = 54.0f; }},
      {"no sound base", [](Walker& w) { w.chr.footstepSoundBase = -1; }},
      {"sound switch off", [](Walker& w) { w.chr.footstepSoundOn = 0; }},
      {"event script without event control",
       [](Walker&) { setScriptVmContext(3, CScriptVmContextState{1, 0, {}}); }},
  };
  for (const GateCase& c : cases) {
    SeLog::reset();
    resetScriptVmContexts();
    Walker w;
    w.chr.moveRequested = 1;
    w.at(kWalk, 33.0f, 45.0f);
    c.apply(w);
    w.chr.updateFootsteps();
    EXPECT_EQ(SeLog::playCount(), 0) << c.name;
  }
}

TEST_F(ChrFootstepsTest, EventControlledStepsPlayAtFullVolumeDuringAScript) {
  Walker w;
  w.chr.moveRequested = 1;
  w.chr.eventControlCount = 1;
  setScriptVmContext(3, CScriptVmContextState{1, 0, {}});
  w.at(kWalk, 33.0f, 45.0f);
  w.chr.updateFootsteps();
  sysSePlay play;
  ASSERT_TRUE(SeLog::play(0, &play));
  EXPECT_FLOAT_EQ(play.volume, 1.0f);
}

TEST_F(ChrFootstepsTest, FootprintTakesTheFootsEffectOnTheGround) {
  const struct {
    float frame, prev;
    int16_t expected;
  } feet[] = {{1.8f, 95.0f, 901}, {33.0f, 45.0f, 900}};
  for (const auto& f : feet) {
    effects.effects.clear();
    Walker w;
    w.chr.moveRequested = 1;
    w.chr.footprintEffectId = 900;
    w.chr.footprintEffectIdAlt = 901;
    w.chr.yaw = 0.75f;
    w.at(kWalk, f.frame, f.prev);
    w.chr.updateFootsteps();
    ASSERT_EQ(effects.effects.size(), 1u);
    const ATTACK_DESC& d = effects.effects[0];
    EXPECT_EQ(d.effectId, f.expected);
    EXPECT_FLOAT_EQ(d.position.y, 2.01f);
    EXPECT_FLOAT_EQ(d.rotation.y, 0.75f);
    EXPECT_EQ(d.chrKey, w.chr.getKey());
  }
}

TEST_F(ChrFootstepsTest, FootprintOnWaterDependsOnTheDepth) {
  const struct {
    float above; // water surface above the position
    bool swimming;
    size_t made;
  } cases[] = {{0.4f, false, 1u}, {0.5f, false, 1u}, {0.6f, false, 0u}, {0.2f, true, 0u}};
  for (const auto& c : cases) {
    effects.effects.clear();
    Walker w;
    w.chr.moveRequested = 1;
    w.chr.footprintEffectId = 900;
    w.chr.inWater = 1;
    w.chr.waterHeight = w.chr.position.y + c.above;
    w.chr.swimming = c.swimming ? 1 : 0;
    w.at(kWalk, 33.0f, 45.0f);
    w.chr.updateFootsteps();
    EXPECT_EQ(effects.effects.size(), c.made) << c.above;
  }
}

TEST_F(ChrFootstepsTest, FootprintFollowsTheProbedSlope) {
  PhysicsTestWorld world;
  world.addPlane(-10.0f, -10.0f, 10.0f, 10.0f, -3.0f, 0.5f, 0.0f);
  PhysicsWorld* previous = installPhysicsWorld(&world);
  Walker w;
  w.chr.moveRequested = 1;
  w.chr.footprintEffectId = 900;
  w.at(kWalk, 33.0f, 45.0f);
  w.chr.updateFootsteps();
  installPhysicsWorld(previous);
  ASSERT_EQ(effects.effects.size(), 1u);
  const ATTACK_DESC& d = effects.effects[0];
  EXPECT_NEAR(d.position.y, world.planeHeightAt(0, 1.0f, 3.0f) + 0.01f, 1e-4f);
  const float lean = std::fabs(d.rotation.x) + std::fabs(d.rotation.z);
  EXPECT_NEAR(lean, std::atan(0.5f), 1e-3f) << "tilted onto the slope";
}

// ---- Landing

TEST_F(ChrFootstepsTest, LandingPlaysSoundAndEffect) {
  const struct {
    bool water;
    float height;
  } cases[] = {{false, 2.0f}, {true, 2.3f}};
  for (const auto& c : cases) {
    SeLog::reset();
    effects.effects.clear();
    Walker w;
    w.chr.landingEffectId = 450;
    w.chr.resolvedPosition = float4{5.0f, 2.2f, 6.0f, 1.0f};
    w.chr.inWater = c.water ? 1 : 0;
    w.chr.waterHeight = 2.3f;
    w.chr.playLanding();
    sysSePlay play;
    ASSERT_TRUE(SeLog::play(0, &play));
    EXPECT_EQ(play.id, kSoundBase + 2);
    EXPECT_FLOAT_EQ(play.volume, 1.0f);
    EXPECT_FLOAT_EQ(play.position.x, 5.0f);
    ASSERT_EQ(effects.effects.size(), 1u);
    EXPECT_EQ(effects.effects[0].effectId, 450);
    EXPECT_FLOAT_EQ(effects.effects[0].position.y, c.height);
    EXPECT_FLOAT_EQ(effects.effects[0].position.z, 6.0f);
  }
}

TEST_F(ChrFootstepsTest, LandingSwitchesAndIds) {
  const struct {
    const char* name;
    void (*apply)(Walker&);
    int32_t sounds;
    size_t made;
  } cases[] = {
      {"sound off", [](Walker& w) { w.chr.landingSoundOn = 0; }, 0, 1u},
      {"no sound base", [](Walker& w) { w.chr.footstepSoundBase = -1; }, 0, 1u},
      {"effect off", [](Walker& w) { w.chr.landingEffectOn = 0; }, 1, 0u},
      {"effects off", [](Walker& w) { w.chr.effectsOff = 1; }, 1, 0u},
      {"no effect id", [](Walker& w) { w.chr.landingEffectId = -1; }, 1, 0u},
  };
  for (const auto& c : cases) {
    SeLog::reset();
    effects.effects.clear();
    Walker w;
    w.chr.landingEffectId = 450;
    c.apply(w);
    w.chr.playLanding();
    EXPECT_EQ(SeLog::playCount(), c.sounds) << c.name;
    EXPECT_EQ(effects.effects.size(), c.made) << c.name;
  }
}

} // namespace

namespace {

// The strike test as the character's public queries give it, one query per
// question: the plain form the footstep step's single look-ups must match.
int32_t plainFoot(const CChrBase& chr, int32_t m, float x) {
  auto strikes = [](float t, float now, float prev) {
    if (t < 100.0f)
      return now >= t && prev < t;
    return (now >= t && prev <= 100.0f) || (now <= prev && now >= 0.0f && prev < t);
  };
  float length = chr.getCurrentMotionLength();
  const float prev = chr.prevCyclePercent;
  const bool run = m == chr.getRunMotionId() || chr.isDashMotion(m);
  if (chr.isWalkMotion(m) || run) {
    if (run)
      length /= 3.0f;
    if (length == 0.0f)
      return 2;
    if (run)
      x = std::fmod(x, length);
    const float c = 100.0f * x / length;
    if (strikes(100.0f, c, prev))
      return 0;
    if (m != 210 && m != 220 && strikes(50.0f, c, prev))
      return 1;
    return 2;
  }
  if (m == 101 || m == 201 || m == 210 || m == 220)
    return chr.getSpecialFootstepFoot(m);
  if (m == 102 || m == 103 || m == 202 || m == 203 || chr.isLandingMotion(m))
    return 2;
  if (chr.isSwimRunMotion(m)) {
    length /= 3.0f;
    if (length == 0.0f)
      return 2;
    const float c = 100.0f * std::fmod(x, length) / length;
    if (strikes(100.0f, c, prev))
      return 0;
    return strikes(0.0f, c, prev) ? 1 : 2;
  }
  if (m == 360) {
    const float h = length * prev / 100.0f;
    static constexpr float kFrames[7] = {210.0f, 30.0f, 60.0f, 90.0f, 120.0f, 150.0f, 180.0f};
    if ((x >= kFrames[0] && h <= kFrames[0]) || (x <= h && x >= 0.0f && h < kFrames[0]))
      return 0;
    for (int32_t i = 1; i < 7; ++i)
      if (x >= kFrames[i] && kFrames[i] > h)
        return i == 1 ? 1 : i % 2;
  }
  return 2;
}

// Random motions, frames, previous percents, charas (8 dashes with its run
// motion) and battle states: the foot of the query and of the footstep step
// (a sound plays exactly on a strike) match the plain form.
TEST_F(ChrFootstepsTest, SingleLookUpStepMatchesThePlainQueries) {
  const int32_t motions[] = {kWalk, kRun, 101, 201, 210, kSwimRun, kLanding, 102, 300, 350, -1, 110, 999};
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (int32_t round = 0; round < 3000; ++round) {
    Walker w;
    w.chr.moveRequested = 1;
    w.chr.footprintOn = 0;
    if (next() % 2 == 0)
      w.chr.setKeyDefault(uint32_t{8} << 16);
    if (next() % 3 == 0)
      w.chr.battleStatus.setStatusSet(StatusSet::make(0, 0));
    const int32_t playing = motions[next() % 10];
    const float frame = static_cast<float>(next() % 9000) / 100.0f;
    const float prev = static_cast<float>(static_cast<int32_t>(next() % 12000) - 1000) / 100.0f;
    w.at(playing, frame, prev);
    const int32_t asked = next() % 4 == 0 ? motions[next() % 13] : playing;
    ASSERT_EQ(plainFoot(w.chr, asked, frame), w.chr.getFootstepFoot(asked, frame))
        << "round " << round << " motion " << asked << " playing " << playing;
    const int32_t before = SeLog::playCount();
    w.chr.updateFootsteps();
    // Stepping clips carry a step flag; 360 swims; 300 is the dash of charas other than 8.
    const bool steps = playing != 300 || w.chr.getCharaId() != 8;
    const int32_t foot = plainFoot(w.chr, playing, frame);
    EXPECT_EQ(steps && foot != 2 ? 1 : 0, SeLog::playCount() - before)
        << "round " << round << " playing " << playing << " foot " << foot;
  }
}

} // namespace
