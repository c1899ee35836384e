// Guide arrows, field markers, the move-surface test, swim blend, team
// effects, group lines and the presentation values.
#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "game/ai/target_gauge.h"
#include "game/battle/blt_services.h"
#include "game/battle/skill_data.h"
#include "game/battle/testsupport/skill_record.h"
#include "game/character/chr_ai_objects.h"
#include "game/character/chr_base.h"
#include "game/character/chr_controller.h"
#include "game/character/chr_data_set.h"
#include "game/character/chr_game_view.h"
#include "game/character/chr_manager.h"
#include "game/character/chr_param.h"
#include "game/character/chr_progress_data.h"
#include "game/character/chr_team.h"
#include "game/character/model/chr_model.h"
#include "game/character/testsupport/cell_chr.h"
#include "game/map/physics_test_world.h"
#include "game/ui/ui_ar_draw_manager.h"
#include "system/render/light_set.h"

namespace {

// Records the effects and lines the character asks for.
class CPresentChr : public CCellChr {
public:
  using CChrBase::sayLine;
  void onSkillEffects(CChrBase* /*target*/, uint16_t skillId) override { effects.push_back(skillId); }
  void sayLine(int32_t line, int32_t value) override {
    lines.push_back(line);
    lineValues.push_back(value);
  }
  std::vector<int32_t> effects;
  std::vector<int32_t> lines;
  std::vector<int32_t> lineValues;
};

class ChrPresentationTest : public ::testing::Test {
protected:
  void SetUp() override { chrGameView().chrManager = &manager; }
  void TearDown() override { resetChrGameView(); }
  CChrManagerCm manager;
};

// ---- Guide arrows

TEST_F(ChrPresentationTest, HighestActiveSlotWinsAndTheNextTakesOverWithANewStart) {
  CPresentChr chr;
  CCellChr targets[CChrBase::kArrowSlots];
  for (int32_t i = 0; i < CChrBase::kArrowSlots; ++i)
    chr.setArrowToCharacter(i, &targets[i], 2);
  chr.updateArrow();
  EXPECT_EQ(6, chr.arrowSlotDrawn);
  EXPECT_EQ(1, chr.arrowDrawer.starts);
  EXPECT_EQ(1, chr.arrowDrawer.modeWord);
  EXPECT_EQ(&targets[6], chr.arrowDrawer.targets[1].get());
  EXPECT_FLOAT_EQ(0.15f, chr.arrowDrawer.fadeTime);

  // The same winner next frame: no new start.
  chr.updateArrow();
  EXPECT_EQ(1, chr.arrowDrawer.starts);

  EXPECT_EQ(6, chr.clearArrowSlot(6));
  chr.updateArrow();
  EXPECT_EQ(5, chr.arrowSlotDrawn);
  EXPECT_EQ(2, chr.arrowDrawer.starts);
  EXPECT_EQ(1, chr.arrowDrawer.stops);
  EXPECT_EQ(&targets[5], chr.arrowDrawer.targets[1].get());
  EXPECT_EQ(0, chr.arrowDrawer.count);
  EXPECT_FLOAT_EQ(1.0f, chr.arrowDrawer.elapsed);

  // -3 clears slots 3, 4 and 6 only.
  chr.setArrowToCharacter(6, &targets[6], 2);
  EXPECT_EQ(-3, chr.clearArrowSlot(-3));
  for (int32_t i = 0; i < CChrBase::kArrowSlots; ++i)
    EXPECT_EQ(i == 3 || i == 4 || i == 6 ? 0 : CChrBase::kArrowToChr, chr.arrowSlots[i].kind) << i;

  // Every slot cleared: the drawer stops and nothing wins.
  for (int32_t i = 0; i < CChrBase::kArrowSlots; ++i)
    chr.clearArrowSlot(i);
  chr.updateArrow();
  EXPECT_EQ(-1, chr.arrowSlotDrawn);
  EXPECT_EQ(2, chr.arrowDrawer.stops);
  EXPECT_EQ(0, chr.arrowDrawer.running);
}

TEST_F(ChrPresentationTest, ArrowSlotStaysTakenUntilItsArrowWasShown) {
  struct Case {
    const char* name;
    bool drawn;       // the draw step ran after the start
    int32_t reStyle;  // set again with this style afterwards (-1: not)
    bool free;
  };
  const Case cases[] = {
      {"set, not drawn yet", false, -1, false},
      {"drawn once", true, -1, true},
      {"set again alike keeps it shown", true, 2, true},
      {"another style is a new arrow", true, 3, false},
  };
  for (const Case& c : cases) {
    CPresentChr chr;
    CCellChr target;
    chr.setArrowToCharacter(1, &target, 2);
    EXPECT_FALSE(chr.isArrowSlotFree(1)) << c.name;
    chr.updateArrow();
    EXPECT_FALSE(chr.isArrowSlotFree(1)) << c.name;
    if (c.drawn)
      chr.arrowDrawer.draw();
    chr.updateArrow();
    if (c.reStyle >= 0)
      chr.setArrowToCharacter(1, &target, c.reStyle);
    EXPECT_EQ(c.free, chr.isArrowSlotFree(1)) << c.name;
    EXPECT_TRUE(chr.isArrowSlotFree(0)) << c.name;
  }
}

TEST_F(ChrPresentationTest, ArrowRequestsOutsideTheRulesAreIgnored) {
  CPresentChr chr;
  CCellChr target;
  chr.setArrowToCharacter(7, &target, 2);
  chr.setArrowToCharacter(-1, &target, 2);
  chr.setArrowToCharacter(2, nullptr, 2);
  chrGameView().chrManager = nullptr;
  chr.setArrowToCharacter(3, &target, 2);
  for (const CChrBase::ArrowSlot& s : chr.arrowSlots)
    EXPECT_EQ(0, s.kind);
  EXPECT_TRUE(chr.isArrowSlotFree(7));
  EXPECT_TRUE(chr.isArrowSlotFree(40));
  EXPECT_EQ(9, chr.clearArrowSlot(9));
}

// ---- Field markers

TEST(ChrMarkerRole, RoleByteSelectsKindAndRadius) {
  struct Case {
    uint8_t role;
    int32_t kind;
    int32_t radius;
  };
  const Case cases[] = {{70, 0, 0}, {73, 0, 0}, {74, 0, 0}, {71, 7, 1}, {77, 7, 1}, {72, 2, 3},
                        {75, 2, 3}, {76, 3, 4}, {78, 1, 2}, {0, 6, 0},  {69, 6, 0}, {255, 6, 0}};
  for (const Case& c : cases) {
    int32_t radius = -1;
    EXPECT_EQ(c.kind, CChrBase::markerKindOfRole(c.role, &radius)) << int{c.role};
    EXPECT_EQ(c.radius, radius) << int{c.role};
  }
}

class ChrFieldMarkerTest : public ChrPresentationTest {
protected:
  void SetUp() override {
    ChrPresentationTest::SetUp();
    std::memset(&setting, 0, sizeof setting);
    for (int32_t i = 0; i < 5; ++i) {
      const int32_t bits = std::bit_cast<int32_t>(1.0f + static_cast<float>(i));
      std::memcpy(setting.bytes + 112 + 4 * i, &bits, 4);
    }
    chr.setting = &setting;
    chr.progressRecord = &progress;
    chr.position = float4{10.0f, 2.0f, 5.0f, 0.0f};
    chr.yaw = 0.0f;
  }
  int32_t liveEntries() const {
    int32_t n = 0;
    for (const CUiArDrawManager::Entry& e : markers.entries)
      n += e.state == 1 ? 1 : 0;
    return n;
  }
  CUiArDrawManager markers;
  CHR_PARAM_SETTING setting;
  CHR_PROGRESS_DATA progress{};
  CPresentChr chr;
};

TEST_F(ChrFieldMarkerTest, RadiiComeFromTheSettingRecord) {
  for (int32_t i = 0; i < 5; ++i) {
    EXPECT_FLOAT_EQ(1.0f + static_cast<float>(i), chr.getMarkerRadius(i));
    EXPECT_FLOAT_EQ(1.0f + static_cast<float>(i), chr.getAiRangeValue(3 + i));
  }
  EXPECT_FLOAT_EQ(0.0f, chr.getMarkerRadius(5));
  EXPECT_FLOAT_EQ(0.0f, chr.getMarkerRadius(-1));
  EXPECT_FLOAT_EQ(0.0f, chr.getAiRangeValue(8));
  chr.setting = nullptr;
  EXPECT_FLOAT_EQ(0.0f, chr.getMarkerRadius(0));
}

TEST_F(ChrFieldMarkerTest, RoleSeventyThreeKeepsNoMarkerAndSeventyEightAKindOne) {
  progress.byte262 = 73;
  chr.updateFieldMarkers();
  EXPECT_EQ(0, liveEntries());

  progress.byte262 = 78;
  chr.updateFieldMarkers();
  ASSERT_EQ(0, chr.markerHandles[1]);
  const CUiArDrawManager::Entry& e = markers.entries[0];
  EXPECT_EQ(1, e.kind);
  EXPECT_FLOAT_EQ(1.0f, e.scale);
  // Radius index 2 (3.0) along the facing (+z).
  EXPECT_FLOAT_EQ(10.0f, e.position.x);
  EXPECT_FLOAT_EQ(8.0f, e.position.z);
  EXPECT_EQ(1, liveEntries());

  // An existing marker is moved, not made again.
  chr.position.x = 12.0f;
  chr.updateFieldMarkers();
  EXPECT_EQ(1, liveEntries());
  EXPECT_EQ(1, e.moves);
  EXPECT_FLOAT_EQ(12.0f, e.position.x);

  // A role without a marker releases the one kept.
  progress.byte262 = 70;
  chr.updateFieldMarkers();
  EXPECT_EQ(-1, chr.markerHandles[1]);
  EXPECT_EQ(CUiArDrawManager::kStateReleaseRequested, e.state);
}

TEST_F(ChrFieldMarkerTest, RuleBitAndMissingRecordsKeepNoMarker) {
  progress.byte262 = 78;
  chrGameView().globalRuleBits = 1u << 21;
  chr.updateFieldMarkers();
  EXPECT_EQ(0, liveEntries());
  chrGameView().globalRuleBits = 0;
  chr.progressRecord = nullptr;
  chr.updateFieldMarkers();
  EXPECT_EQ(0, liveEntries());
}

TEST_F(ChrFieldMarkerTest, RoleMarkerFlagAndReleaseOfTheSecondMarker) {
  struct Case {
    uint8_t role;
    int32_t stored;
  };
  for (const Case& c : {Case{71, 5}, Case{77, 5}, Case{72, 0}, Case{0, 0}}) {
    progress.byte262 = c.role;
    chr.setRoleMarkerFlag(5);
    EXPECT_EQ(c.stored, chr.roleMarkerFlag) << int{c.role};
  }
  chr.arDrawIndex = 4;
  chr.releaseMarker();
  EXPECT_EQ(-1, chr.arDrawIndex);
  EXPECT_EQ(CUiArDrawManager::kStateReleaseRequested, markers.entries[4].state);
  EXPECT_EQ(1, markers.entries[4].releaseFlag);
}

// ---- Move surface

TEST(ChrMoveSurface, RayAlongTheMoveClassifiesWhatItMeets) {
  PhysicsTestWorld world;
  PhysicsWorld* previous = installPhysicsWorld(&world);
  world.addPlane(-10.0f, -10.0f, 10.0f, 10.0f, 3.0f, 0.0f, 0.0f);   // ceiling at 3
  world.addPlane(-10.0f, -10.0f, 10.0f, 10.0f, -3.0f, 0.0f, 0.0f);  // floor at -3
  world.addBox(float4{5.0f, -3.0f, -10.0f, 0.0f}, float4{6.0f, 3.0f, 10.0f, 0.0f});  // wall at x 5
  struct Case {
    const char* name;
    float4 from;
    float4 to;
    int32_t expected;
  };
  const Case cases[] = {
      {"up into the ceiling", {0, 0, 0, 0}, {0, 2.5f, 0, 0}, 2},
      {"down onto the floor", {0, 0, 0, 0}, {0, -2.5f, 0, 0}, 3},
      {"into the wall", {0, 0, 0, 0}, {4.5f, 0, 0, 0}, 1},
      {"nothing ahead", {0, 0, 0, 0}, {0, 0, 1.0f, 0}, 1},
      {"too short to test", {0, 0, 0, 0}, {0, 0.005f, 0, 0}, 1},
  };
  for (const Case& c : cases) {
    CPresentChr chr;
    chr.moveSurfaceClass = 0;
    chr.classifyMoveSurface(c.to, c.from);
    EXPECT_EQ(c.expected, chr.moveSurfaceClass) << c.name;
  }
  installPhysicsWorld(previous);
}

// ---- Swim blend

TEST(ChrSwimBlend, MinusOneTakesTheDefaultOthersAreClamped) {
  struct Case {
    float a, b;
    float wantA, wantB;
    uint8_t changed;
  };
  const Case cases[] = {{-1.0f, -1.0f, 0.25f, 0.25f, 0},
                        {0.5f, -1.0f, 0.5f, 0.25f, 1},
                        {2.0f, -0.5f, 1.0f, 0.0f, 1}};
  for (const Case& c : cases) {
    CPresentChr chr;
    chr.swimBlend.defaultValue = 0.25f;
    chr.setSwimBlend(c.a, c.b);
    EXPECT_FLOAT_EQ(c.wantA, chr.swimBlend.values[0]);
    EXPECT_FLOAT_EQ(c.wantB, chr.swimBlend.values[1]);
    EXPECT_EQ(c.changed, chr.swimBlend.changed);
  }
}

// ---- Team effects and lines

class ChrTeamEffectTest : public ChrPresentationTest {
protected:
  void SetUp() override {
    ChrPresentationTest::SetUp();
    for (uint32_t id = 20501; id <= 20514; ++id)
      SkillRecord().addTo(registry, id);
  }
  CSkillDataRegistry registry;
  CSkillDataScope scope{&registry};
};

TEST_F(ChrTeamEffectTest, KindsApplyTheirEffectAndSayTheirLine) {
  struct Case {
    int32_t kind;
    int32_t chance;
    std::vector<int32_t> effects;
    std::vector<int32_t> lines;
  };
  const Case cases[] = {
      {185, 0, {20501}, {10}},    {186, 0, {20502}, {2}},     {187, 0, {20503}, {1}},
      {213, 0, {20504}, {9}},     {377, 0, {20513}, {}},      {378, 0, {20514}, {}},
      {1000000, 0, {20508}, {}},  {1000004, 0, {20512}, {}},  {1000005, 0, {}, {}},
      {195, 0, {}, {}},           {42, 100, {}, {}},
  };
  for (const Case& c : cases) {
    chrGameView().teamEffectChance = c.chance;
    CPresentChr chr;
    chr.applyTeamEffect(c.kind);
    EXPECT_EQ(c.effects, chr.effects) << c.kind;
    EXPECT_EQ(c.lines, chr.lines) << c.kind;
    for (int32_t v : chr.lineValues)
      EXPECT_EQ(120, v);
  }
}

TEST_F(ChrTeamEffectTest, RandomKindAtFullChanceAppliesOneOfFive) {
  chrGameView().teamEffectChance = 100;
  for (int32_t round = 0; round < 20; ++round) {
    CPresentChr chr;
    chr.applyTeamEffect(195);
    ASSERT_EQ(1u, chr.effects.size());
    EXPECT_GE(chr.effects[0], 20508);
    EXPECT_LE(chr.effects[0], 20512);
    EXPECT_EQ(std::vector<int32_t>{3010}, chr.lines);
  }
}

TEST(ChrGroupLine, SaidOnceForAMatchingFlaggedSlot) {
  struct Case {
    const char* name;
    int32_t slot;
    int32_t value;
    uint8_t flag;
    int32_t asked;
    size_t said;
  };
  const Case cases[] = {
      {"slot 0", 0, 7, 1, 7, 1}, {"slot 3", 3, 7, 1, 7, 1}, {"slot 4", 4, 7, 1, 7, 1},
      {"slot 1 is not read", 1, 7, 1, 7, 0}, {"flag not 1", 0, 7, 2, 7, 0}, {"other value", 0, 7, 1, 8, 0},
  };
  for (const Case& c : cases) {
    CPresentChr chr;
    chr.groupLineSlots[c.slot] = {c.value, c.flag};
    chr.sayGroupLine(c.asked);
    chr.sayGroupLine(c.asked);
    EXPECT_EQ(c.said, chr.lines.size()) << c.name;
    if (c.said != 0) {
      EXPECT_EQ(1011, chr.lines[0]) << c.name;
    }
  }
  CPresentChr fresh;
  EXPECT_EQ(-1, fresh.groupLineSlots[5].value);
  EXPECT_EQ(0, fresh.groupLineSlots[5].flag);
}

// ---- Values

TEST(ChrPresentationValues, AiRangeFromTheGraphicRecord) {
  CPresentChr chr;
  EXPECT_FLOAT_EQ(0.0f, chr.getAiRangeValue(0));
  CHR_GRAPHIC_SETTING graphic;
  for (int32_t i = 0; i < 3; ++i)
    graphic.setReach(i, 4.0f + static_cast<float>(i));
  chr.graphicRecord = &graphic;
  for (int32_t i = 0; i < 3; ++i)
    EXPECT_FLOAT_EQ(4.0f + static_cast<float>(i), chr.getAiRangeValue(i));
  EXPECT_FLOAT_EQ(0.0f, chr.getAiRangeValue(3));  // no setting record
  EXPECT_FLOAT_EQ(0.0f, chr.getAiRangeValue(-1));
}

} // namespace

namespace {

TEST(ChrAttachedLights, SlotsWithALightIndexRegisterTurnedWithTheFacing) {
  sysLightSet lights;
  sysLightSet* previous = sysLightSet::current();
  sysLightSet::setCurrent(&lights);
  CPresentChr chr;
  chr.position = float4{1.0f, 0.0f, 0.0f, 0.0f};
  chr.yaw = 1.5707964f;  // +z turns to +x
  chr.scale = 2.0f;
  CChrBase::AttachedLight& light = chr.attachedLights[0];
  light.colour[0] = 0.5f;
  light.radius = 5.0f;
  light.value = 0.25f;
  light.offset = float4{0.0f, 1.0f, 1.0f, 0.0f};
  light.lightIndex = 2;
  CChrBase::AttachedLight& unset = chr.attachedLights[1];
  unset.lightIndex = 3;  // offset left unset: at the position
  chr.attachedLights[2].lightIndex = 4;  // outside 0..3: not registered
  chr.updateAttachedLights();

  const sysLightSlot* a = lights.findOn(62);
  ASSERT_NE(nullptr, a);
  EXPECT_NEAR(3.0f, a->position[0], 1e-5f);
  EXPECT_NEAR(2.0f, a->position[1], 1e-5f);
  EXPECT_NEAR(0.0f, a->position[2], 1e-5f);
  EXPECT_FLOAT_EQ(0.5f, a->colour[0]);
  EXPECT_FLOAT_EQ(5.0f, a->range);
  const sysLightSlot* b = lights.findOn(63);
  ASSERT_NE(nullptr, b);
  EXPECT_FLOAT_EQ(1.0f, b->position[0]);
  EXPECT_EQ(nullptr, lights.findOn(64));
  EXPECT_EQ(nullptr, lights.findOn(60));
  sysLightSet::setCurrent(previous);
}

} // namespace

namespace {

// ---- Lock arrow

class CLockController : public CChrControllerBase {
public:
  bool isLockHeld() const override { return lock; }
  bool lock = false;
};

class CLockableChr : public CCellChr {
public:
  using CCellChr::CCellChr;
  bool canBeLockedOn() const override { return lockable; }
  bool lockable = true;
};

TEST_F(ChrPresentationTest, LockArrowPointsAtTheTargetOrThePlayer) {
  struct Case {
    const char* name;
    bool lockable;
    bool playerLocks;
    bool playerBattle;
    bool playerTargetsChr;
    bool chrTargetsPlayer;
    int32_t pointsAt;  // 0 none, 1 the character's target, 2 the player
  };
  const Case cases[] = {
      {"player locks on", true, true, false, true, false, 1},
      {"player in battle", true, false, true, true, false, 1},
      {"neither lock nor battle", true, false, false, true, false, 0},
      {"player targets another", true, true, false, false, false, 0},
      {"targets the player out of battle", true, false, false, false, true, 2},
      {"targets the player in battle", true, false, true, false, true, 0},
      {"cannot be locked on", false, true, false, true, false, 0},
  };
  for (const Case& c : cases) {
    CLockableChr player(1), chr(2), other(3);
    CLockController lock;
    lock.lock = c.playerLocks;
    player.controller = &lock;
    if (c.playerBattle)
      player.battleStatus.forceStatus(0, 0, player);
    manager.setPlayer(&player);
    chr.lockable = c.lockable;
    chr.setTargetHandle(c.chrTargetsPlayer ? player.handle() : other.handle());
    if (c.playerTargetsChr)
      player.setTargetHandle(chr.handle());
    // A slot left over from an earlier frame is cleared when nothing points.
    chr.setArrowToCharacter(1, &other, 2);
    chr.updateLockArrow();
    const CChrBase::ArrowSlot& slot = chr.arrowSlots[1];
    if (c.pointsAt == 0) {
      EXPECT_EQ(0, slot.kind) << c.name;
    } else {
      EXPECT_EQ(CChrBase::kArrowToChr, slot.kind) << c.name;
      EXPECT_EQ(2, slot.style) << c.name;
      EXPECT_EQ(c.pointsAt == 1 ? static_cast<CChrBase*>(&other) : &player, slot.targetChr.get()) << c.name;
      EXPECT_EQ(1, slot.active) << c.name;
    }
    player.controller = nullptr;
    manager.setPlayer(nullptr);
  }
}

TEST_F(ChrPresentationTest, ShownLockArrowStaysActiveOnlyFromTheLockDistanceOn) {
  CLockableChr player(1), chr(2);
  manager.setPlayer(&player);
  chrGameView().lockArrowDistance = 5.0f;
  chr.setTargetHandle(player.handle());
  struct Case {
    float distance;
    uint8_t active;
  };
  const Case cases[] = {{20.0f, 1}, {1.0f, 0}, {20.0f, 1}};
  for (const Case& c : cases) {
    player.position = float4{c.distance, 0.0f, 0.0f, 0.0f};
    chr.updateLockArrow();
    chr.arrowSlots[1].shownOnce = 1;  // the arrow was drawn
    chr.updateLockArrow();
    EXPECT_EQ(c.active, chr.arrowSlots[1].active) << c.distance;
  }
  manager.setPlayer(nullptr);
}

// ---- Model forwarders, hit flash and overlay

class ChrModelServicesTest : public ::testing::Test {
protected:
  void SetUp() override {
    for (int32_t i = 0; i < 2; ++i)
      chr.modelSet->models[i] = &models[i];
    chr.modelSet->current = 0;
    chr.graphicRecord = &graphic;
  }
  void TearDown() override { resetChrGameView(); }
  CCellChr chr;
  CChrModel models[2];
  CHR_GRAPHIC_SETTING graphic;
};

TEST_F(ChrModelServicesTest, ForwardersReachEveryModelOrTheCurrentOne) {
  chr.setModelPartsVector(1, 2, 3, float4{0.5f, 0.0f, 0.0f, 1.0f});
  chr.setModelPartsByte(7, 0x30u);
  chr.markModelParts();
  chr.setModelBytePair(4, 5);
  chr.setModelFlagBit0(1);
  for (const CChrModel& m : models) {
    EXPECT_EQ(1, m.countCalls("partsVector"));
    EXPECT_EQ(1, m.countCalls("partsByte"));
    EXPECT_EQ(1, m.countCalls("markParts"));
  }
  EXPECT_EQ(4, models[0].bytePair[0]);
  EXPECT_EQ(5, models[0].bytePair[1]);
  EXPECT_EQ(1u, models[0].flagBits);
  EXPECT_EQ(0, models[1].countCalls("bytePair"));
  chr.setModelFlagBit0(0);
  EXPECT_EQ(0u, models[0].flagBits);
  models[0].modelWord = 77;
  EXPECT_EQ(77, chr.getModelWord());

  // The fallback model answers while the current slot is empty.
  chr.modelSet->current = 2;
  chr.modelSet->fallback = 1;
  models[1].modelWord = 55;
  EXPECT_EQ(55, chr.getModelWord());

  // Without a current or fallback model nothing is forwarded.
  chr.modelSet->fallback = -1;
  chr.markModelParts();
  chr.setModelBytePair(9, 9);
  EXPECT_EQ(1, models[0].countCalls("markParts"));
  EXPECT_EQ(1, models[0].countCalls("bytePair"));
  EXPECT_EQ(-1, chr.getModelWord());
}

TEST_F(ChrModelServicesTest, PartsMotionSlotIsFreeUnlessListedAsActive) {
  struct Case {
    bool model;
    bool data;
    int32_t slot;
    bool free;
  };
  const Case cases[] = {{false, true, 3, true}, {true, false, 3, true}, {true, true, 3, false},
                        {true, true, 4, true},  {true, true, 18, true}, {true, true, 17, false}};
  for (const Case& c : cases) {
    models[0].hasPartsMotionData = c.data;
    models[0].activePartMotions = {3, 17, 18};
    chr.modelSet->current = c.model ? 0 : -1;
    EXPECT_EQ(c.free, chr.isPartsMotionSlotFree(c.slot)) << c.model << c.data << c.slot;
  }
}

TEST_F(ChrModelServicesTest, HitFlashStartsOnlyWhenAllowedAndNotRunning) {
  struct Case {
    const char* name;
    float strength;
    bool noFlashFlag;
    float running;
    int32_t flashes;
  };
  const Case cases[] = {{"starts", 0.8f, false, 0.0f, 1},
                        {"no strength", 0.0f, false, 0.0f, 0},
                        {"state flag 12", 0.8f, true, 0.0f, 0},
                        {"already running", 0.8f, false, 4.0f, 0}};
  for (const Case& c : cases) {
    CChrModel model;
    chr.modelSet->models[0] = &model;
    chr.modelSet->current = 0;
    graphic.setFlashStrength(c.strength);
    chr.flagBase = c.noFlashFlag ? 1u << 12 : 0u;
    model.flashTimers[0] = c.running;
    chr.startHitFlash();
    EXPECT_EQ(c.flashes, model.countCalls("flash")) << c.name;
    if (c.flashes == 1) {
      EXPECT_EQ(3, model.flashKind);
      EXPECT_FLOAT_EQ(0.8f, model.flashStrength);
      EXPECT_FLOAT_EQ(10.0f, model.flashTimers[0]);
      EXPECT_FLOAT_EQ(10.0f, model.flashTimers[1]);
    }
    chr.modelSet->models[0] = &models[0];
  }
}

TEST_F(ChrModelServicesTest, OverlayStartsOnceWithItsDurationAndEndsBackToRest) {
  chrGameView().overlayColours[0] = float4{0.2f, 0.3f, 0.4f, 1.0f};
  for (CChrModel& m : models)
    m.human = true;
  EXPECT_TRUE(chr.startOverlay(0, 0.75f, 0.0f));
  EXPECT_FLOAT_EQ(0.75f, chr.flashBlend.value);
  EXPECT_FLOAT_EQ(-1.0f, chr.flashBlend.duration);
  EXPECT_FLOAT_EQ(1.0f, chr.flashBlend.colours[0].x);  // no duration: the colours stay
  EXPECT_EQ(1, models[0].countCalls("setPartVectorA"));
  EXPECT_FALSE(chr.startOverlay(0, 0.5f, 3.0f));  // already started
  chr.endOverlay(6.0f);
  EXPECT_EQ(0, chr.flashBlend.started);
  EXPECT_FLOAT_EQ(-1.0f, chr.flashBlend.remaining);
  EXPECT_EQ(1, models[0].countCalls("resetPartVectorB"));

  EXPECT_TRUE(chr.startOverlay(0, 0.5f, 3.0f));
  EXPECT_FLOAT_EQ(0.2f, chr.flashBlend.colours[0].x);
  EXPECT_FLOAT_EQ(3.0f, chr.flashBlend.duration);
  EXPECT_FLOAT_EQ(3.0f, chr.flashBlend.remaining);
  EXPECT_EQ(0, chr.flashBlend.active);
  chr.endOverlay(0.0f);
  EXPECT_FLOAT_EQ(1.0f, chr.flashBlend.colours[0].x);

  for (CChrModel& m : models)
    m.human = false;
  EXPECT_FALSE(chr.startOverlay(0, 0.5f, 3.0f));  // humanoid characters only
  EXPECT_EQ(0, chr.flashBlend.started);
}

// ---- Target gauge, team marks and the target marker

class ChrTargetGaugeTest : public ChrPresentationTest {
protected:
  void SetUp() override {
    ChrPresentationTest::SetUp();
    previous = CChrTargetGaugeMng::install(&gauges);
  }
  void TearDown() override {
    CChrTargetGaugeMng::install(previous);
    ChrPresentationTest::TearDown();
  }
  CChrTargetGaugeMng gauges;
  CChrTargetGaugeMng* previous = nullptr;
};

TEST_F(ChrTargetGaugeTest, GaugeQueriesFollowTheEntry) {
  struct Case {
    const char* name;
    bool entry;
    uint8_t visible;
    uint8_t hidden;
    uint16_t value;
    uint16_t maximum;
    bool shown;
    float ratio;
    bool icon;
  };
  const Case cases[] = {
      {"no entry", false, 1, 0, 5, 10, false, 0.0f, false},
      {"visible", true, 1, 0, 5, 10, true, 0.5f, true},
      {"hidden", true, 1, 1, 5, 10, false, 0.5f, false},
      {"not visible", true, 0, 0, 10, 10, false, 1.0f, true},
      {"maximum 0", true, 1, 0, 5, 0, true, 0.0f, true},
      {"16-bit values", true, 1, 0, 65535, 65535, true, 1.0f, true},
  };
  gauges.firstIconId = 812;
  for (const Case& c : cases) {
    CCellChr chr(5);
    if (c.entry) {
      const ChrHandle h = CChrManagerCm::handleOf(&chr);
      CChrTargetGaugeMng::Entry* e = gauges.addEntry(h);
      ASSERT_NE(nullptr, e);
      *e = CChrTargetGaugeMng::Entry{h, c.visible, c.hidden, c.value, c.maximum};
    }
    EXPECT_EQ(c.entry, chr.hasTargetGauge()) << c.name;
    EXPECT_EQ(c.shown, chr.isTargetGaugeShown()) << c.name;
    EXPECT_FLOAT_EQ(c.ratio, chr.getTargetGaugeRatio()) << c.name;
    EXPECT_EQ(c.entry ? c.value : 0, chr.getTargetGaugeValue()) << c.name;
    int32_t icon = -5;
    EXPECT_EQ(c.icon, chr.getTargetGaugeIcon(&icon, true)) << c.name;
    EXPECT_EQ(c.icon ? 812 : -5, icon) << c.name;
    EXPECT_FALSE(chr.getTargetGaugeIcon(&icon, false)) << c.name;
    gauges.removeEntry(CChrManagerCm::handleOf(&chr));
  }
  CCellChr none;
  CChrTargetGaugeMng::install(nullptr);
  EXPECT_FALSE(none.hasTargetGauge());
  EXPECT_EQ(0, none.getTargetGaugeValue());
}

TEST_F(ChrTargetGaugeTest, HitsAreListedForGaugeOwnersOutsideMainStateSeven) {
  CCellChr owner(5), stranger(6);
  gauges.addEntry(CChrManagerCm::handleOf(&owner));
  owner.pushTargetGaugeHit(12, 3, nullptr, 0);
  stranger.pushTargetGaugeHit(12, 3, nullptr, 0);
  ASSERT_EQ(1, gauges.hitCount());
  const CChrTargetGaugeMng::HitRecord* hit = gauges.getHit(0);
  EXPECT_EQ(4, hit->kind);
  EXPECT_EQ(&owner, hit->chr.get());
  EXPECT_EQ(12, hit->reactionClass);
  EXPECT_EQ(3, hit->classByte);

  // The reaction-class service gets the correction bits of flags 7, 8 and 10.
  static uint8_t seenFlags = 0;
  chrGameView().getReactionClass = [](const CChrBase*, int32_t kind, int32_t, uint8_t flags,
                                      uint8_t* classByte) -> int32_t {
    seenFlags = flags;
    *classByte = 9;
    return kind + 100;
  };
  owner.flagBase = (1u << 7) | (1u << 10);
  owner.pushTargetGaugeHit(12, 3, nullptr, 0);
  ASSERT_EQ(2, gauges.hitCount());
  EXPECT_EQ(0x05, seenFlags);
  EXPECT_EQ(112, gauges.getHit(1)->reactionClass);
  EXPECT_EQ(9, gauges.getHit(1)->classByte);

  owner.mainStatus.current.state = 7;
  owner.pushTargetGaugeHit(12, 3, nullptr, 0);
  EXPECT_EQ(2, gauges.hitCount());
}

// Two characters of team 9 and one outside it.
class ChrTeamServicesTest : public ChrPresentationTest {
protected:
  void SetUp() override {
    ChrPresentationTest::SetUp();
    team.id = 9;
    team.addMember(a.handle());
    team.addMember(b.handle());
    previousTeams = CTeamManager::install(&teams);
    ASSERT_TRUE(teams.registerTeam(&team));
    a.teamId = 9;
    b.teamId = 9;
  }
  void TearDown() override {
    CTeamManager::install(previousTeams);
    ChrPresentationTest::TearDown();
  }
  CCellChr a{1}, b{2}, outsider{3};
  CTeamBase team;
  CTeamManager teams;
  CTeamManager* previousTeams = nullptr;
};

TEST_F(ChrTeamServicesTest, MarkTeamMarksEveryMemberAndTheMarkerEffectIsReplaced) {
  a.markTeam();
  EXPECT_EQ(1, a.teamMarkFlag);
  EXPECT_EQ(1, b.teamMarkFlag);
  EXPECT_EQ(0, outsider.teamMarkFlag);

  CBltRecorder effects;
  CBltServicesScope scope{&effects};
  // Without a model the character is not drawn: the team is marked, no marker.
  CCellChr bare(4);
  bare.showTargetMarker();
  EXPECT_EQ(1, bare.teamMarkFlag);
  EXPECT_EQ(-1, bare.targetMarkerEffect);
  EXPECT_TRUE(effects.effects.empty());

  CChrModel model;
  a.useModel(&model);
  a.showTargetMarker();
  ASSERT_NE(-1, a.targetMarkerEffect);
  const int32_t first = a.targetMarkerEffect;
  ASSERT_EQ(1u, effects.effects.size());
  EXPECT_EQ(6030, effects.effects.back().effectId);
  EXPECT_FLOAT_EQ(1.0f, effects.effects.back().vectors[0].x);
  EXPECT_FLOAT_EQ(0.0f, effects.effects.back().vectors[0].w);
  // A second marker replaces the first.
  a.showTargetMarker();
  EXPECT_NE(first, a.targetMarkerEffect);
  EXPECT_NE(effects.killed.end(), std::find(effects.killed.begin(), effects.killed.end(), first));
}

// ---- Value helpers

TEST_F(ChrTeamServicesTest, TeamMaximumStartsFromTheValueAndTakesTheBestMember) {
  EXPECT_FLOAT_EQ(40.0f, a.getTeamMaxRevisedValue(40.0f, 7));
  b.param.param.revise.entry(0, 7)->pair[0] = RevisionPair{10.0f, 0.0f};
  EXPECT_FLOAT_EQ(50.0f, a.getTeamMaxRevisedValue(40.0f, 7));
  // A member revising downwards does not lower the start value.
  b.param.param.revise.entry(0, 7)->pair[0] = RevisionPair{-10.0f, 0.0f};
  EXPECT_FLOAT_EQ(40.0f, a.getTeamMaxRevisedValue(40.0f, 7));
  EXPECT_FLOAT_EQ(40.0f, outsider.getTeamMaxRevisedValue(40.0f, 7));
}

TEST_F(ChrPresentationTest, CollaborationLeavesTheValueWithoutItsConditions) {
  struct Case {
    const char* name;
    int32_t condition;
    float want;
  };
  // Revision 114 adds 5; revision 275 is carried by condition 163 itself
  // (its buff entry, empty here), so the parameter entry of 275 is not read.
  const Case cases[] = {{"neither condition", 0, 120.0f}, {"condition 163", 163, 120.0f},
                        {"condition 224", 224, 125.0f}, {"other condition", 162, 120.0f}};
  for (const Case& c : cases) {
    CCellChr chr;
    chr.param.param.revise.entry(0, 275)->pair[0] = RevisionPair{30.0f, 0.0f};
    chr.param.param.revise.entry(0, 114)->pair[0] = RevisionPair{5.0f, 0.0f};
    if (c.condition != 0)
      chr.setCondition(c.condition);
    EXPECT_FLOAT_EQ(c.want, chr.reviseByCollaboration(120.0f)) << c.name;
    EXPECT_FALSE(chr.hasNearbySupport());
  }
}

TEST(ChrAttackedEntry, FlaggedWithoutAnAttackerOrByBitZeroOfTheEntry) {
  const ATTACKED_STATE_ENTRY entries[] = {{5, 0, 1u}, {6, 0, 2u}};
  bindAttackedStateTable(entries, 2);
  struct Case {
    bool attacker;
    int32_t entry;
    bool flagged;
  };
  const Case cases[] = {{false, 6, true}, {true, 5, true}, {true, 6, false}, {true, 99, false}};
  for (const Case& c : cases) {
    CCellChr chr(1), attacker(2);
    if (c.attacker)
      chr.attacked.attackerHandle = attacker.handle();
    chr.attacked.entryId = c.entry;
    EXPECT_EQ(c.flagged, chr.isAttackedEntryFlagged()) << c.attacker << " " << c.entry;
  }
  bindAttackedStateTable(nullptr, 0);
}

} // namespace
