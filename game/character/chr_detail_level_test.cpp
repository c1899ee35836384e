#include "game/character/chr_detail_level.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "game/character/chr_base.h"
#include "game/character/chr_data_set.h"
#include "game/character/chr_static.h"
#include "game/character/model/chr_model.h"
#include "game/character/model/chr_model_data.h"
#include "game/character/model/chr_model_manager.h"
#include "game/character/testsupport/chr_model_fixture.h"
#include "game/character/testsupport/chr_tables.h"
#include "game/character/testsupport/test_chr.h"
#include "system/testsupport/offs3_builder.h"

namespace {

class ChrDetailLevelTest : public ::testing::Test {
protected:
  void SetUp() override {
    resetChrModelView();
    chr = std::make_unique<CTestChr>(&cell, 0x00300001u);
  }
  void TearDown() override {
    chr.reset();
    resetChrModelView();
  }
  CChrModel* install(int32_t slot) {
    CChrModel* m = makeTestChrModel(skeleton, {{1, 30.0f, 0.0f, 0u}, {2, 30.0f, 0.0f, 0u}, {5, 30.0f, 0.0f, 0u}});
    chr->setPendingModel(m, slot, true);
    chr->applyModelSetRequests();
    return m;
  }

  CChrModelManager manager;
  CChrStatic table;
  CChrBase* cell = nullptr;
  CTestSkeleton skeleton = oneJointSkeleton();
  std::unique_ptr<CTestChr> chr;
};

TEST_F(ChrDetailLevelTest, TheLevelFollowsTheCameraDistanceWithinCaps) {
  struct Case {
    float distanceSq;
    float nearDistance, farDistance;
    bool forced;
    uint8_t forcedLevel;
    bool finishArts, timeline;
    int32_t level;
  };
  const Case cases[] = {
      {700.0f, 15.0f, 25.0f, false, 0, false, false, 2}, // above 625
      {400.0f, 15.0f, 25.0f, false, 0, false, false, 1},
      {200.0f, 15.0f, 25.0f, false, 0, false, false, 0},
      {1700.0f, 15.0f, 50.0f, false, 0, false, false, 2}, // far 50 is capped at 40
      {1500.0f, 15.0f, 50.0f, false, 0, false, false, 1},
      {500.0f, 30.0f, 50.0f, false, 0, false, false, 1},     // near 30 is capped at 20
      {700.0f, 15.0f, 25.0f, true, 1, false, false, 1},
      {10.0f, 15.0f, 25.0f, true, 1, false, false, 1},
      {700.0f, 15.0f, 25.0f, true, 3, false, false, 2},    // not a level: distance decides
      {700.0f, 15.0f, 25.0f, true, 1, true, false, 0},     // the finishing-arts focus
      {700.0f, 15.0f, 25.0f, true, 1, false, true, 0},     // an event timeline plays
  };
  for (const Case& c : cases) {
    chr->cameraDistanceSq = c.distanceSq;
    chr->motionScalars[3] = c.nearDistance;
    chr->motionScalars[4] = c.farDistance;
    chr->forcedLevelFlag = c.forced ? 1 : 0;
    chr->forcedLevel = c.forcedLevel;
    chrModelView().finishArtsActive = c.finishArts;
    chrModelView().finishArtsChr = c.finishArts ? chr.get() : nullptr;
    chrModelView().timelinePlaying = c.timeline;
    EXPECT_EQ(chr->selectDetailLevel(), c.level) << c.distanceSq << " far " << c.farDistance;
  }
}

TEST_F(ChrDetailLevelTest, AFirstUpdateRequestsTheLevelAndItsNeighbour) {
  struct Case {
    float distanceSq;
    bool timeline;
    uint8_t requested;
  };
  const Case cases[] = {{200.0f, false, 0x3}, {400.0f, false, 0x6}, {700.0f, false, 0x6}, {700.0f, true, 0x1}};
  for (const Case& c : cases) {
    chr->modelReinstallBits = 0;
    chr->displayModeBits = 3;
    chr->cameraDistanceSq = c.distanceSq;
    chrModelView().timelinePlaying = c.timeline;
    chr->updateDetailLevel(false);
    EXPECT_EQ(chr->modelReinstallBits, c.requested) << c.distanceSq;
    EXPECT_EQ(chr->modelSet->desired, c.timeline ? 0 : chr->selectDetailLevel());
  }
}

TEST_F(ChrDetailLevelTest, TheUpdateWaitsForItsModelStateAndThrottle) {
  chr->cameraDistanceSq = 200.0f;
  chr->displayModeBits = 1;
  chr->updateDetailLevel(false);
  EXPECT_EQ(chr->modelReinstallBits, 0);
  chr->displayModeBits = 3;
  chr->modelLoadRequestedBits = 0x1;
  chr->updateDetailLevel(false);
  EXPECT_EQ(chr->modelReinstallBits, 0);
  chr->modelLoadRequestedBits = 0;
  chr->mainTimers.detailThrottle = 3.0f;
  chr->updateDetailLevel(true);
  EXPECT_EQ(chr->modelReinstallBits, 0);
  chr->mainTimers.detailThrottle = 0.0f;
  chr->updateDetailLevel(true);
  EXPECT_EQ(chr->modelReinstallBits, 0x3);
  EXPECT_EQ(chr->mainTimers.detailThrottle, 30.0f);
}

TEST_F(ChrDetailLevelTest, ModelsArriveThroughTheManagerAndTheSetSwitchesLevels) {
  chr->displayModeBits = 3;
  chr->cameraDistanceSq = 200.0f;
  manager.loadFrames = 5;
  chr->updateDetailLevel(false);
  manager.collectRequests(*chr);
  for (int32_t frame = 0; frame < 5; ++frame) {
    EXPECT_FALSE(chr->hasModel());
    manager.step();
    chr->applyModelSetRequests();
  }
  ASSERT_TRUE(chr->hasModel());
  EXPECT_NE(chr->modelSet->models[0], nullptr);
  EXPECT_NE(chr->modelSet->models[1], nullptr);
  EXPECT_EQ(chr->modelSet->current, 0);
  // Farther away the set switches to level 1 and blends level 0 out.
  chr->cameraDistanceSq = 400.0f;
  chr->updateDetailLevel(false);
  chr->modelSet->update(1.0f);
  EXPECT_EQ(chr->modelSet->current, 1);
  EXPECT_EQ(chr->modelSet->fallback, 0);
  EXPECT_GT(chr->modelSet->blend, 0.0f);
  EXPECT_EQ(chr->modelReinstallBits, 0);  // two levels loaded: nothing more to load
}

TEST_F(ChrDetailLevelTest, CurrentModelQueriesFallBackToThePreviousIndex) {
  EXPECT_EQ(chr->getCurrentModelValue(), 0.0f);
  EXPECT_EQ(chr->getCurrentModelFactor(), 1.0f);
  EXPECT_EQ(chr->getCurrentModelAttachTable(), nullptr);
  EXPECT_FALSE(chr->areElementsSettled());
  EXPECT_FALSE(chr->hasNegativeElementTarget());
  CChrModel* m = install(1);
  chr->modelSet->current = 0;  // an empty current slot
  chr->modelSet->fallback = 1;
  EXPECT_EQ(chr->getModel(), m);
  m->value = 3.0f;
  m->factor = 0.5f;
  m->attachTable.pointIds = {10, 11};
  m->elements = {{2.0f, 2}, {-1.0f, -1}};
  EXPECT_EQ(chr->getCurrentModelValue(), 3.0f);
  EXPECT_EQ(chr->getCurrentModelFactor(), 0.5f);
  EXPECT_EQ(chr->findModelAttachIndex(11), 1);
  EXPECT_EQ(chr->findModelAttachIndex(12), 0xFFFF);
  EXPECT_TRUE(chr->areElementsSettled());
  EXPECT_TRUE(chr->hasNegativeElementTarget());
  m->elements[0].value = 1.5f;
  EXPECT_FALSE(chr->areElementsSettled());
}

TEST_F(ChrDetailLevelTest, MotionFiltersKeepTheOrderOfTheRest) {
  install(0);
  std::vector<int32_t> ids = {5, 9, 1, 7, 2, 5};
  // A model without a motion state has no motion at all.
  std::vector<int32_t> none = ids;
  EXPECT_EQ(removeMissingMotions(none.data(), none.data() + none.size(), *chr), none.data());
  chr->getModel()->hasMotionState = 1;
  ids.erase(removeMissingMotions(ids.data(), ids.data() + ids.size(), *chr) - ids.data() + ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<int32_t>{5, 1, 2, 5}));
  // Motion id -1 (a model without a motion state) takes nothing out of a list without -1.
  chr->getModel()->hasMotionState = 0;
  ids.erase(removeCurrentMotion(ids.data(), ids.data() + ids.size(), *chr) - ids.data() + ids.begin(), ids.end());
  EXPECT_EQ(ids.size(), 4u);
  std::vector<int32_t> withNone = {-1, 3, -1};
  withNone.erase(removeCurrentMotion(withNone.data(), withNone.data() + 3, *chr) - withNone.data() + withNone.begin(),
                 withNone.end());
  EXPECT_EQ(withNone, (std::vector<int32_t>{3}));
}

TEST(ChrCurveTest, TheSlowWindowScalesThePartOfTheStepInsideIt) {
  struct Case {
    int32_t mode;
    float elapsed, step;
    float factor, start, length;
    float want;
  };
  const Case cases[] = {
      {0, 12.0f, 1.0f, 0.5f, 10.0f, 5.0f, 1.0f},  // mode 0: unchanged
      {1, 12.0f, 1.0f, 0.5f, 10.0f, 5.0f, 0.5f},  // inside the window
      {1, 14.5f, 1.0f, 0.5f, 10.0f, 5.0f, 0.75f}, // leaves it: 0.5 + 0.5 x 0.5
      {1, 9.5f, 1.0f, 0.5f, 10.0f, 5.0f, 0.75f},  // enters it: 0.5 + 0.5 x 0.5
      {1, 20.0f, 1.0f, 0.5f, 10.0f, 5.0f, 1.0f},  // after it
      {1, 12.0f, 1.0f, 0.0f, 10.0f, 5.0f, 1.0f},  // no slow factor
  };
  for (const Case& c : cases) {
    CChrVerticalCurve curve;
    curve.mode = c.mode;
    curve.elapsed = c.elapsed;
    curve.slowFactor = c.factor;
    curve.slowStart = c.start;
    curve.slowLength = c.length;
    EXPECT_FLOAT_EQ(scaleCurveStep(curve, c.step), c.want) << c.elapsed;
  }
}

TEST(ChrCurveTest, AdvancingRisesPassesTheApexAndFalls) {
  CChrVerticalCurve off;
  off.base = 2.0f;
  off.height = 9.0f;
  EXPECT_EQ(advanceCurve(off, 1.0f), 2.0f);
  EXPECT_EQ(off.elapsed, 1.0f);
  EXPECT_EQ(off.mode, 0);

  // Rising: 3600 units/s^2 gives t^2/2 per frame squared.
  CChrVerticalCurve rise;
  rise.mode = 1;
  rise.riseAccel = -3600.0f;
  rise.initialSpeed = 10.0f;
  rise.apexFrame = 10;
  rise.height = 0.0f;
  EXPECT_FLOAT_EQ(advanceCurve(rise, 2.0f), -2.0f + 20.0f);
  EXPECT_EQ(rise.mode, 1);
  // Past the apex frame the fall takes over from the apex offset.
  rise.apexOffset = 50.0f;
  rise.fallAccel = -3600.0f;
  rise.elapsed = 9.0f;
  EXPECT_FLOAT_EQ(advanceCurve(rise, 2.0f), 0.5f * -1.0f + 50.0f);
  EXPECT_EQ(rise.mode, 2);
  // A height that no longer grows marks the apex at once.
  CChrVerticalCurve top;
  top.mode = 1;
  top.apexFrame = 30;
  top.base = 1.0f;
  top.height = 100.0f;
  EXPECT_EQ(advanceCurve(top, 1.0f), 100.0f);
  EXPECT_EQ(top.mode, 2);
  EXPECT_EQ(top.apexOffset, 99.0f);
  EXPECT_EQ(top.elapsed, 30.0f);
  // Falling without an apex frame: offset x t / 60 + base + t^2 x a / 7200.
  CChrVerticalCurve fall;
  fall.mode = 2;
  fall.apexOffset = 60.0f;
  fall.base = 1.0f;
  fall.fallAccel = -7200.0f;
  EXPECT_FLOAT_EQ(advanceCurve(fall, 3.0f), 3.0f + 1.0f - 9.0f);
}

TEST_F(ChrDetailLevelTest, ATimedTurnOfThirtyFramesEndsOnTheThirtiethStep) {
  CChrBase* otherCell = nullptr;
  CTestChr other(&otherCell, 0x00310001u);
  CChrTimedTurn turn;
  turn.target = other.handle();
  turn.duration = 30;
  turn.startValue = 0.0f;
  turn.endValue = 1.0f;
  int32_t running = 0;
  int32_t step = 0;
  while (chr->stepTimedTurn(turn) == 1 && step < 100) {
    ++running;
    ++step;
  }
  EXPECT_EQ(running, 29);
  EXPECT_EQ(turn.elapsed, 30.0f);
  // An expired target handle or a zero duration ends at once.
  CChrTimedTurn none;
  none.duration = 30;
  EXPECT_EQ(chr->stepTimedTurn(none), 0);
  turn.duration = 0;
  EXPECT_EQ(chr->stepTimedTurn(turn), 0);
}

TEST_F(ChrDetailLevelTest, AttachSlotsTakeTheirKindOrAFreeSlot) {
  std::vector<uint8_t> point(84, 0);
  const uint32_t id = 10;
  std::memcpy(point.data(), &id, 4);
  const int16_t bone = 0;
  std::memcpy(point.data() + 80, &bone, 2);
  const std::vector<uint8_t> bones = Offs3Builder(kOffs3Plain, false).add(offs3Bytes("0root")).build();
  const std::vector<uint8_t> pack = Offs3Builder(kOffs3Plain, false).addNoData(0).add(point).add(bones).build();
  CAttachTable attach;
  ASSERT_TRUE(bindAttachTable(&attach, pack.data(), static_cast<int64_t>(pack.size())));
  bindChrAttachSlotTable(&attach);
  CChrModel* m = install(0);
  m->attachTable.pointIds = {3, 10};

  struct Case {
    int32_t kind;
    int32_t id;
    bool started;
    uint8_t kindByte;
  };
  const Case cases[] = {{2, 10, false, 0}, {-1, 10, true, 1}, {0, 10, true, 2}, {1, 11, false, 0}, {1, 10, true, 3}};
  CChrAttachSlot slots[3];
  const float values[3] = {2.0f, 3.0f, 4.0f};
  for (const Case& c : cases) {
    EXPECT_EQ(startAttachSlot(slots, values, m, c.id, 7, c.kind, chr.get()), c.started) << c.kind;
    if (c.started) {
      bool found = false;
      for (const CChrAttachSlot& s : slots)
        if (s.kind == c.kindByte) {
          found = true;
          EXPECT_EQ(s.modelAttachIndex, 1);
          EXPECT_EQ(s.values[2], 4.0f);
          EXPECT_EQ(s.value, 7);
        }
      EXPECT_TRUE(found) << c.kind;
    }
  }
  // All three slots are taken: kind -1 reuses its own slot, no fourth starts.
  EXPECT_TRUE(startAttachSlot(slots, values, m, 10, 8, -1, chr.get()));
  EXPECT_EQ(slots[0].value, 8);
  resetAttachSlot(slots, -1);
  EXPECT_EQ(slots[0].kind, 0);
  EXPECT_EQ(slots[0].value, 255);
  EXPECT_EQ(slots[0].modelAttachIndex, 0xFFFF);
  EXPECT_EQ(slots[1].kind, 2);
  bindChrAttachSlotTable(nullptr);
  EXPECT_FALSE(startAttachSlot(slots, values, m, 10, 8, -1, chr.get()));
}

TEST_F(ChrDetailLevelTest, AppearanceDefaultsComeFromTheGraphicSetting) {
  CHR_GRAPHIC_SETTING setting;
  setting.setGraphicId(0x30);
  setting.setPercent(0, 5.0f);
  setting.setPercent(1, 20.0f); // 200 is clamped to 100
  setting.setPercent(2, 0.0f);
  setting.setColourKind(200); // above 127 stored as 127
  setting.setColour(0, 0, 1.0f);
  setting.setColour(2, 1, 0.5f);
  auto world = std::make_unique<ChrWorldScope>();
  world->install({chrParamRecord(0x30)}, {setting});
  CHR_APPEARANCE_RECORD r;
  r.selection = 9;
  initAppearanceFromCharaData(r, 0x30);
  EXPECT_EQ(r.percents[0], 50);
  EXPECT_EQ(r.percents[1], 100);
  EXPECT_EQ(r.percents[2], 0);
  EXPECT_EQ(r.colourKind, 127);
  EXPECT_EQ(r.colours[0][0], 255);
  EXPECT_EQ(r.colours[2][1], 127);
  EXPECT_EQ(r.colours[3][1], 127);
  EXPECT_EQ(r.selection, 0);
  EXPECT_EQ(r.state, 0);

  // Without profile data the character takes the defaults and marks them.
  chr->refreshProfileRecord(false);
  EXPECT_EQ(chr->appearance.state, CHR_APPEARANCE_RECORD::kStateDefaulted);
  EXPECT_EQ(chr->appearance.percents[0], 50);
  // A remote character changes nothing without the flag.
  chr->appearance.state = 0;
  chr->remote = true;
  chr->refreshProfileRecord(false);
  EXPECT_EQ(chr->appearance.state, 0);
  chr->refreshProfileRecord(true);
  EXPECT_EQ(chr->appearance.state, CHR_APPEARANCE_RECORD::kStateDefaulted);
  world.reset();
  initAppearanceFromCharaData(r, 0x30);
  EXPECT_EQ(r.percents[1], 50);
}

} // namespace

namespace {

// A character with profile data, graphic data and a personal selection answer.
class CProfileChr final : public CChrBase {
public:
  explicit CProfileChr(uint32_t key) {
    setKeyDefault(key);
    charaId = static_cast<int32_t>(key >> 16);
  }
  ~CProfileChr() override { waitJob(); }
  void updateMain() override {}
  void updateMove() override {}
  void updateMapCollision() override {}
  void updateChrCollision() override {}
  void updateLate() override {}
  const uint8_t* getProfileData() const override { return profile; }
  const int16_t* getGraphicData() const override { return graphic; }
  int8_t lookUpPersonalSelection(int32_t index) override {
    askedIndex = index;
    return 9;
  }
  const uint8_t* profile = nullptr;
  const int16_t* graphic = nullptr;
  int32_t askedIndex = -2;
};

TEST(ChrProfileRecordTest, ProfileDataIsCopiedAndTheSelectionLooksUpTheGraphicIndex) {
  struct Case {
    uint16_t charaId;
    int8_t value;
    bool withGraphic;
    int16_t graphic[2];
    int8_t wantValue;
    int32_t wantIndex;
  };
  const Case cases[] = {
      {1, -3, true, {-1, 7}, 0, 7},     // chara 1: a negative value byte becomes 0
      {5, -3, true, {2, 7}, -3, 2},     // the first graphic index wins
      {5, 4, false, {0, 0}, 4, 6},      // no graphic data: the setting's own index
  };
  CHR_GRAPHIC_SETTING setting;
  setting.setSettingIndex(6);
  for (const Case& c : cases) {
    CProfileChr chr(static_cast<uint32_t>(c.charaId) << 16);
    chr.graphicRecord = &setting;
    uint8_t profile[32] = {};
    std::memset(profile, 0x11, sizeof(profile));
    profile[4] = static_cast<uint8_t>(c.value);
    profile[7] = 0;
    chr.profile = profile;
    chr.graphic = c.withGraphic ? c.graphic : nullptr;
    chr.refreshProfileRecord(false);
    EXPECT_EQ(chr.appearance.value, c.wantValue) << c.charaId;
    EXPECT_EQ(chr.appearance.id, 0x11111111);
    EXPECT_EQ(chr.appearance.state, 0x11);
    EXPECT_EQ(chr.askedIndex, c.wantIndex);
    EXPECT_EQ(chr.appearance.selection, 9);
  }
}

} // namespace
