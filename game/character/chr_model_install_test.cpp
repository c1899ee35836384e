#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "game/character/chr_base.h"
#include "game/character/chr_data_set.h"
#include "game/character/chr_static.h"
#include "game/character/model/chr_model.h"
#include "game/character/model/chr_model_data.h"
#include "game/character/model/chr_model_manager.h"
#include "game/character/testsupport/chr_model_fixture.h"
#include "game/character/testsupport/test_chr.h"

namespace {

class ChrModelInstallTest : public ::testing::Test {
protected:
  void SetUp() override {
    resetChrModelView();
    bindChrModelParamTables(CChrModelParamTables{});
    chr = std::make_unique<CTestChr>(&cell, 0x00200001u);
    graphic.setModelId(5);
    chr->graphicRecord = &graphic;
  }
  void TearDown() override {
    chr.reset();
    bindChrModelParamTables(CChrModelParamTables{});
    resetChrModelView();
  }

  CChrModel* model(std::initializer_list<CChrMotionEntry> motions = {}) {
    return makeTestChrModel(skeleton, motions);
  }
  // Hands a model over for a slot and installs it at once.
  CChrModel* install(int32_t slot, CChrModel* m = nullptr) {
    if (m == nullptr)
      m = model();
    chr->setPendingModel(m, slot, true);
    chr->applyModelSetRequests();
    return m;
  }

  CChrModelManager manager;
  CChrStatic table;
  CChrBase* cell = nullptr;
  CTestSkeleton skeleton = oneJointSkeleton();
  CHR_GRAPHIC_SETTING graphic;
  std::unique_ptr<CTestChr> chr;
};

TEST_F(ChrModelInstallTest, PendingModelsAreInstalledOnceAndReplacedOnesGoToTheDeferredDelete) {
  CChrModel* first = model();
  CChrModel* second = model();
  chr->setPendingModel(first, 0, true);
  chr->setPendingModel(second, 0, true);  // the first was never taken
  EXPECT_EQ(manager.waitingDeletes(), 1);
  EXPECT_FALSE(chr->hasModel());

  chr->applyModelSetRequests();
  ASSERT_TRUE(chr->hasModel());
  EXPECT_EQ(chr->getModel(), second);
  EXPECT_EQ(chr->modelSet->current, 0);
  EXPECT_EQ(chr->modelReadyCountdown, 30);
  EXPECT_EQ(chr->getModelBase(), second->getBaseObject());
  // Nothing is pending any more: a second pass installs nothing.
  chr->applyModelSetRequests();
  EXPECT_EQ(chr->getModel(), second);
  EXPECT_EQ(manager.waitingDeletes(), 1);
  // The first model is freed two steps later, never the installed one.
  manager.step();
  manager.step();
  EXPECT_EQ(manager.deletedCount(), 1);

  // A new model for an occupied slot replaces the one there, which is released.
  CChrModel* third = install(0);
  EXPECT_EQ(chr->getModel(), third);
  EXPECT_EQ(manager.waitingDeletes(), 1);
  manager.step();
  manager.step();
  EXPECT_EQ(manager.deletedCount(), 2);

  // A slot above 2 refuses the model.
  CChrModel* stray = model();
  chr->installModel(stray, 3);
  EXPECT_EQ(manager.waitingDeletes(), 1);
  chr->setPendingModel(model(), -1, true);
  EXPECT_EQ(manager.waitingDeletes(), 2);
}

TEST_F(ChrModelInstallTest, AModelWithoutJointsIsDeletedAndItsSlotForgetsItsSource) {
  install(0);
  CTestSkeleton empty;
  CChrModel* bare = makeTestChrModel(empty);
  chr->modelSourceIndex[1] = 1;
  chr->modelLoadPendingBits = 0x2;
  install(1, bare);
  EXPECT_EQ(chr->modelSet->models[1], nullptr);
  EXPECT_EQ(chr->modelSourceIndex[1], -1);
  EXPECT_EQ(chr->modelLoadPendingBits, 0);
  EXPECT_EQ(manager.waitingDeletes(), 1);

  // A model without a base object is refused the same way.
  CChrModel* noBase = new CChrModel();
  install(2, noBase);
  EXPECT_EQ(chr->modelSet->models[2], nullptr);
  EXPECT_EQ(manager.waitingDeletes(), 2);
}

TEST_F(ChrModelInstallTest, AFailedLoadWhileShownAsksAgainLater) {
  struct Case {
    uint8_t displayBits;
    bool hide;
    uint8_t requested;
    uint8_t delay;
  };
  const Case cases[] = {{3, true, 0x4, 10}, {3, false, 0, 0}, {2, true, 0, 0}};
  for (const Case& c : cases) {
    chr->displayModeBits = c.displayBits;
    chr->modelLoadRequestedBits = 0;
    chr->modelShowDelay = 0;
    chr->modelLoadPendingBits = 0x4;
    chr->setPendingModel(nullptr, 2, c.hide);
    chr->applyModelSetRequests();
    EXPECT_EQ(chr->modelLoadRequestedBits, c.requested) << int(c.displayBits) << c.hide;
    EXPECT_EQ(chr->modelShowDelay, c.delay);
    EXPECT_EQ(chr->modelLoadPendingBits, 0);
  }
}

TEST_F(ChrModelInstallTest, ClearingASlotPromotesThePreviousIndexOrTheLowestModel) {
  struct Case {
    int8_t current, previous;
    int32_t cleared;
    int8_t wantCurrent, wantPrevious;
  };
  const Case cases[] = {
      {1, 2, 1, 2, -1},   // the previous index becomes current
      {1, -1, 1, 0, -1},  // no previous index: the lowest non-empty slot
      {0, 2, 2, 0, 1},    // the previous slot: the lowest other non-empty slot
      {0, 1, 2, 0, 1},    // neither: nothing moves
  };
  for (const Case& c : cases) {
    chr->clearModels();
    for (int32_t s = 0; s < 3; ++s)
      chr->modelSet->models[s] = model();
    chr->modelSet->current = c.current;
    chr->modelSet->fallback = c.previous;
    chr->clearModelSlot(c.cleared);
    EXPECT_EQ(chr->modelSet->models[c.cleared], nullptr);
    EXPECT_EQ(chr->modelSet->current, c.wantCurrent) << int(c.cleared);
    EXPECT_EQ(chr->modelSet->fallback, c.wantPrevious) << int(c.cleared);
  }
  chr->clearModels();
  EXPECT_FALSE(chr->hasModel());
  EXPECT_EQ(chr->modelSet->current, -1);
}

TEST_F(ChrModelInstallTest, DisplayBitsOtherThanThreeClearTheModels) {
  struct Case {
    uint8_t bits;
    bool withRecord;
    uint8_t stored;
    bool keeps;
  };
  const Case cases[] = {{3, true, 3, true}, {1, true, 1, false}, {3, false, 0, false}, {0, true, 0, false}};
  for (const Case& c : cases) {
    chr->graphicRecord = c.withRecord ? &graphic : nullptr;
    install(0);
    CChrModel* pending = model();
    chr->setPendingModel(pending, 1, true);
    chr->modelLoadRequestedBits = 0x2;
    chr->displayModeBits = 3;
    chr->setDisplayModeBits(c.bits);
    EXPECT_EQ(chr->displayModeBits, c.stored) << int(c.bits);
    EXPECT_EQ(chr->hasModel(), c.keeps) << int(c.bits);
    if (!c.keeps) {
      EXPECT_EQ(chr->modelLoadRequestedBits, 0);
      EXPECT_EQ(chr->modelSet->pending[1].load(), 0u);  // the pending model went too
    }
    chr->clearModels();
  }
}

TEST_F(ChrModelInstallTest, FadePresetsFromEighteenOnHoldAndReturnFullOpacity) {
  struct Case {
    int32_t current;
    int32_t requested;
    bool withModel;
    float opacity;
    int32_t stored;
    int32_t fadeFrames; // -1: no fade started
  };
  const Case cases[] = {
      {18, 5, true, 1.0f, 18, -1}, {21, 0, true, 1.0f, 21, -1}, {0, 0, true, 1.0f, 0, -1},
      {0, 2, true, 0.0f, 2, 10},   {0, 9, true, 0.0f, 9, 30},   {0, 2, false, 0.0f, 0, -1},
      {17, 18, true, 0.0f, 18, 60},
  };
  for (const Case& c : cases) {
    chr->clearModels();
    CChrModel* m = nullptr;
    if (c.withModel)
      m = install(0);
    chr->fadePreset = c.current;
    const int32_t fadesBefore = m != nullptr ? m->countCalls("fade") : 0;
    EXPECT_EQ(chr->setFadePreset(c.requested), c.opacity) << c.current << " " << c.requested;
    EXPECT_EQ(chr->fadePreset, c.stored);
    if (m != nullptr) {
      EXPECT_EQ(m->countCalls("fade") - fadesBefore, c.fadeFrames >= 0 ? 1 : 0);
      if (c.fadeFrames >= 0) {
        EXPECT_EQ(m->fadeFrames(), c.fadeFrames);
      }
    }
  }
  EXPECT_EQ(CChrBase::fadePresetValue(15, 0), 1.0f);
  EXPECT_EQ(CChrBase::fadePresetValue(15, 1), 30.0f);
  EXPECT_EQ(CChrBase::fadePresetValue(22, 0), 0.0f);
}

TEST_F(ChrModelInstallTest, TheBattleLookFadesOutAndBackIn) {
  CChrModel* m = install(0);
  chr->fadePreset = 0;
  chr->setBattleLookActive(true);
  EXPECT_EQ(chr->fadePreset, 5);
  EXPECT_EQ(chr->battleLook, 1);
  EXPECT_EQ(m->fadeTarget(), 0.0f);
  // Preset 5 is not one the battle look changes from.
  chr->setBattleLookActive(false);
  EXPECT_EQ(chr->fadePreset, 5);
  chr->fadePreset = 6;
  chr->setBattleLookActive(false);
  EXPECT_EQ(chr->fadePreset, 4);
  EXPECT_EQ(chr->battleLook, 0);
  EXPECT_EQ(m->fadeTarget(), 1.0f);
}

TEST_F(ChrModelInstallTest, ReinstallsRunThroughTheManagerAndKeepTheModelState) {
  CChrModel* old = install(0, model({{7, 40.0f, 0.0f, 1u}}));
  ASSERT_TRUE(old->playMotion(7, 0, -1.0f, 12.0f, true));
  chr->updateModelVisibility();
  EXPECT_EQ(chr->modelReinstallBits, 0x1);
  EXPECT_EQ(chr->modelSourceIndex[0], 0);
  EXPECT_EQ(chr->modelSet->busy, 1);

  manager.loadFrames = 2;
  manager.makeModel = [this](uint32_t, int32_t) { return model({{7, 40.0f, 0.0f, 1u}}); };
  manager.collectRequests(*chr);
  EXPECT_EQ(chr->modelReinstallBits, 0);
  EXPECT_EQ(chr->modelLoadPendingBits, 0x1);
  EXPECT_TRUE(manager.isBusy());
  // While a load is pending a further re-install waits.
  chr->updateModelVisibility();
  EXPECT_EQ(chr->modelRefreshDeferred, 1);

  manager.step();
  EXPECT_EQ(manager.deliveredCount(), 0);
  manager.step();
  EXPECT_EQ(manager.deliveredCount(), 1);
  EXPECT_FALSE(manager.isBusy());
  chr->applyModelSetRequests();
  CChrModel* now = chr->getModel();
  ASSERT_NE(now, old);
  EXPECT_EQ(now->motionId(), 7);
  EXPECT_EQ(now->motionFrame(), 12.0f);
  EXPECT_EQ(chr->modelSet->current, 0);
  EXPECT_EQ(chr->modelLoadPendingBits, 0);
  // The deferred refresh ran once the load finished.
  EXPECT_EQ(chr->modelRefreshDeferred, 0);
  EXPECT_EQ(chr->modelReinstallBits, 0x1);
  EXPECT_EQ(manager.waitingDeletes(), 1);

  // Cancelling clears the requests and holds the next show for 10 frames.
  chr->cancelModelLoads();
  EXPECT_EQ(chr->modelReinstallBits, 0);
  EXPECT_EQ(chr->modelShowDelay, 10);
  EXPECT_EQ(chr->modelSet->busy, 0);
}

TEST_F(ChrModelInstallTest, TheShowStaggerReinstallsOneWaitingSlotPerFrame) {
  install(1);
  install(2);
  chr->modelLoadRequestedBits = 0x6;
  chr->modelShowDelay = 2;
  chr->updateModelShowStagger();
  EXPECT_EQ(chr->modelShowDelay, 1);
  EXPECT_EQ(chr->modelReinstallBits, 0);
  chr->updateModelShowStagger();
  EXPECT_EQ(chr->modelReinstallBits, 0x2);
  EXPECT_EQ(chr->modelSourceIndex[1], 1);
  EXPECT_EQ(chr->modelSet->busy, 1);
  EXPECT_EQ(chr->modelLoadRequestedBits, 0x4);
  chr->updateModelShowStagger();
  EXPECT_EQ(chr->modelReinstallBits, 0x6);
  EXPECT_EQ(chr->modelLoadRequestedBits, 0);
  EXPECT_EQ(chr->modelShowDelay, 0);

  // A load in flight restarts the delay.
  chr->modelReinstallBits = 0;
  chr->modelLoadRequestedBits = 0x2;
  chr->modelLoadPendingBits = 0x1;
  chr->modelShowDelay = 1;
  chr->updateModelShowStagger();
  EXPECT_EQ(chr->modelShowDelay, 10);
  EXPECT_EQ(chr->modelReinstallBits, 0);

  // No waiting slot holds a model: the models are re-installed as they are.
  chr->modelLoadPendingBits = 0;
  chr->modelLoadRequestedBits = 0x1;
  chr->modelShowDelay = 1;
  chr->updateModelShowStagger();
  EXPECT_EQ(chr->modelLoadRequestedBits, 0);
  EXPECT_EQ(chr->modelReinstallBits, 0x6);
}

TEST_F(ChrModelInstallTest, ThePerFrameUpdateAdvancesTheCurrentAndTheBlendingModel) {
  CChrModel* near = install(0, model({{3, 100.0f, 0.0f, 1u}}));
  CChrModel* far = install(1, model({{3, 100.0f, 0.0f, 1u}}));
  near->playMotion(3, 0, -1.0f, 0.0f, true);
  far->playMotion(3, 0, -1.0f, 0.0f, true);
  chr->modelSet->desired = 1;
  chr->updateModels(2.0f, 0.5f);
  EXPECT_EQ(chr->modelSet->current, 1);
  EXPECT_EQ(chr->modelSet->fallback, 0);
  EXPECT_EQ(far->motionFrame(), 2.0f);
  EXPECT_EQ(near->motionFrame(), 2.0f);  // blending out
  EXPECT_EQ(near->secondarySpeed[1], 0.5f);
  for (int32_t i = 0; i < 12; ++i)
    chr->updateModels(1.0f, 1.0f);
  EXPECT_EQ(chr->modelSet->blend, 0.0f);
  EXPECT_EQ(far->motionFrame(), 14.0f);
  EXPECT_LT(near->motionFrame(), 14.0f);  // no longer updated once the blend ended
  EXPECT_FALSE(chr->isModelFadeRunning());
  chr->setFadePreset(2);
  EXPECT_TRUE(chr->isModelFadeRunning());
}

TEST_F(ChrModelInstallTest, CancelledLoadsAreNeverHandedOver) {
  chr->displayModeBits = 3;
  chr->modelReinstallBits = 0x3;
  manager.collectRequests(*chr);
  EXPECT_EQ(manager.queuedLoads(), 2);
  chr->cancelModelLoads();
  EXPECT_EQ(manager.queuedLoads(), 0);
  EXPECT_EQ(chr->modelLoadPendingBits, 0);
  for (int32_t i = 0; i < 10; ++i)
    manager.step();
  EXPECT_EQ(manager.deliveredCount(), 0);
}

TEST_F(ChrModelInstallTest, ADestroyedCharacterReleasesItsModelsAndPendingModels) {
  install(0);
  install(1);
  chr->setPendingModel(model(), 2, true);
  const int32_t releases = chrModelReleaseCount();
  chr.reset();
  EXPECT_EQ(chrModelReleaseCount(), releases + 3);
  EXPECT_EQ(manager.waitingDeletes(), 3);
}

// Parameter table: set 7 {colour 100, value 200, value-3, vector 300, kind 9
// (skipped), colour 999 (missing key)}, set 8 {value 200 on part 2, named}.
class ChrModelParamSetTest : public ChrModelInstallTest {
protected:
  void SetUp() override {
    ChrModelInstallTest::SetUp();
    entries = {
        {7, -1, 1, {}, 100, 5, -1}, {7, 0, 2, {}, 200, 5, -1}, {7, 1, 3, {}, 0, 5, 0},
        {7, 2, 4, {}, 300, 5, -1},  {7, 0, 9, {}, 100, 5, -1}, {7, 0, 1, {}, 999, 5, -1},
        {8, 2, 2, {}, 200, 5, 1},
    };
    colours = {{100, {0.1f, 0.2f, 0.3f}}};
    values = {{200, 42u}};
    values3.assign(entries.size(), CHR_MODEL_PARAM_VALUE3{{4.0f, 5.0f, 6.0f}});
    vectors = {{300, {1.0f, 2.0f, 3.0f}, {4.0f, 5.0f, 6.0f}}};
    CChrModelParamTables t;
    t.entries = entries.data();
    t.entryCount = static_cast<int32_t>(entries.size());
    t.colours = colours.data();
    t.colourCount = 1;
    t.values = values.data();
    t.valueCount = 1;
    t.values3 = values3.data();
    t.value3Count = static_cast<int32_t>(values3.size());
    t.vectors = vectors.data();
    t.vectorCount = 1;
    t.names = names;
    t.nameCount = 2;
    bindChrModelParamTables(t);
  }
  std::vector<CHR_MODEL_PARAM_ENTRY> entries;
  std::vector<CHR_MODEL_PARAM_COLOUR> colours;
  std::vector<CHR_MODEL_PARAM_VALUE> values;
  std::vector<CHR_MODEL_PARAM_VALUE3> values3;
  std::vector<CHR_MODEL_PARAM_VECTORS> vectors;
  const char* names[2] = {"arm", nullptr};
};

TEST_F(ChrModelParamSetTest, ApplyingASetCallsEachKindOnEveryModel) {
  CChrModel* a = install(0);
  CChrModel* b = install(1);
  chr->applyModelParamSet(7, 1, true, true);
  for (CChrModel* m : {a, b}) {
    ASSERT_EQ(m->countCalls("setPartColour"), 1);
    const CChrModelCall* c = m->lastCall("setPartColour");
    EXPECT_EQ(c->a, -1);
    EXPECT_EQ(c->f[2], 0.3f);
    EXPECT_EQ(c->f[3], 5.0f);  // timed: the entry's frames
    EXPECT_EQ(m->lastCall("setPartValue")->f[0], 42.0f);
    EXPECT_EQ(m->lastCall("setPartValue3")->f[1], 5.0f);
    EXPECT_EQ(m->lastCall("setPartVectorA")->f[3], 0.0f);
    EXPECT_EQ(m->lastCall("setPartVectorB")->f[3], 1.0f);  // B gets a fourth component of 1
    EXPECT_EQ(m->lastCall("setPartVectorB")->f[0], 4.0f);
  }
  EXPECT_EQ(chr->timedParamSets[0].id, 7u);
  EXPECT_EQ(chr->timedParamSets[0].active, 1);

  // Resetting calls each kind's reset (both vector resets) and drops the timed entry.
  chr->applyModelParamSet(7, 1, false, true);
  EXPECT_EQ(a->countCalls("resetPartColour"), 2);  // the missing key's entry resets too
  EXPECT_EQ(a->countCalls("resetPartVectorA"), 1);
  EXPECT_EQ(a->countCalls("resetPartVectorB"), 1);
  EXPECT_EQ(chr->timedParamSets[0].active, 0);

  // A named part: found gives kind 1, a missing name kind 2.
  chr->applyModelParamSet(8, 0, false, false);
  EXPECT_EQ(a->lastCall("resetPartValue")->f[1], 2.0f);  // name index 1 is null
  EXPECT_EQ(a->lastCall("resetPartValue")->f[0], 0.0f);  // not timed: no frames
  chr->applyModelParamSet(-1, 0, true, true);            // a negative id does nothing
}

TEST_F(ChrModelParamSetTest, TheTimedListHoldsTwentySetsInOrder) {
  for (int32_t id = 100; id < 120; ++id)
    chr->applyModelParamSet(id, 1, true, true);
  chr->applyModelParamSet(120, 1, true, true);  // the 21st finds no free entry
  for (int32_t i = 0; i < CChrBase::kTimedParamSets; ++i) {
    EXPECT_EQ(chr->timedParamSets[i].id, static_cast<uint32_t>(100 + i));
    EXPECT_EQ(chr->timedParamSets[i].active, 1);
  }
  // Applying an active set again leaves it; removing one compacts in order.
  chr->applyModelParamSet(105, 1, true, true);
  chr->applyModelParamSet(103, 1, false, true);
  EXPECT_EQ(chr->timedParamSets[3].id, 104u);
  EXPECT_EQ(chr->timedParamSets[18].id, 119u);
  EXPECT_EQ(chr->timedParamSets[19].active, 0);
  // The same id with another variant is a separate entry.
  chr->applyModelParamSet(104, 3, true, true);
  EXPECT_EQ(chr->timedParamSets[19].id, 104u);
  EXPECT_EQ(chr->timedParamSets[19].variant, 3);

  // Resetting every set drops the variant-3 entries only.
  CChrModel* m = install(0);
  chr->resetModelParamSets();
  EXPECT_EQ(m->countCalls("resetPartVisibility"), 1);
  EXPECT_EQ(m->countCalls("resetPartVectorB"), 0);
  EXPECT_EQ(chr->timedParamSets[18].active, 1);
  EXPECT_EQ(chr->timedParamSets[19].active, 0);
}

TEST_F(ChrModelInstallTest, TheFirstModelTakesLimitsAndTheHumanoidAnswer) {
  CHR_GRAPHIC_MODEL_DATA data;
  data.jointLimits[2][0] = 30.0f;
  data.jointLimits[2][1] = -30.0f;
  data.jointLimits[2][6] = 2.0f;
  data.scale = 1.5f;
  chr->graphicModelData = &data;
  CChrModel* m = makeTestChrModel(skeleton, {}, false);
  install(0, m);
  float limit[2];
  chr->getJointLimitX(2, limit);
  EXPECT_FLOAT_EQ(limit[0], -30.0f * 0.017453292f * 2.0f);
  EXPECT_FLOAT_EQ(limit[1], 30.0f * 0.017453292f * 2.0f);
  chr->getJointLimit(3, 2, limit);
  EXPECT_EQ(limit[0], 0.0f);
  EXPECT_FLOAT_EQ(m->lookLimits[1][0], -20.0f * 0.017453292f);
  EXPECT_EQ(m->countCalls("rescale"), 1);
  EXPECT_FALSE(chr->isHumanModel());
  EXPECT_FALSE(chr->humanModel);
  graphic.setBodyType(1);
  EXPECT_TRUE(chr->isMonsterBody());
  chr->clearModels();
  // Without a model the graphic record's body type answers.
  EXPECT_FALSE(chr->isHumanModel());
  EXPECT_EQ(chr->getModelParam37(), 0.5f);
  chr->graphicModelData = nullptr;
}

} // namespace

namespace {

std::atomic<int32_t> g_liveModels{0};
std::atomic<int32_t> g_installs{0};
std::atomic<int32_t> g_doubleInstalls{0};

// A model that counts its installs (the install applies its colours once).
class CCountingModel final : public CChrModel {
public:
  CCountingModel() { g_liveModels.fetch_add(1); }
  ~CCountingModel() override { g_liveModels.fetch_sub(1); }
  void applyColours() override {
    if (++installs > 1)
      g_doubleInstalls.fetch_add(1);
    g_installs.fetch_add(1);
  }
  int32_t installs = 0;
};

TEST(ChrModelHandOffTest, ModelsOfferedWhileTheMainUpdateTakesThemAreInstalledOnceAndNeverLost) {
  constexpr int32_t kModels = 3000;
  g_liveModels = 0;
  g_installs = 0;
  g_doubleInstalls = 0;
  const int32_t releasesBefore = chrModelReleaseCount();
  {
    CChrModelManager manager;
    CChrStatic table;
    CChrBase* cell = nullptr;
    CTestChr chr(&cell, 0x00400001u);
    const CTestSkeleton skeleton = oneJointSkeleton();
    std::atomic<bool> done{false};
    std::thread loader([&] {
      for (int32_t i = 0; i < kModels; ++i) {
        CCountingModel* m = new CCountingModel();
        m->base = std::make_unique<CModelBase>();
        m->base->setJoints(skeleton.joints);
        chr.setPendingModel(m, i % 3, true);
      }
      done.store(true, std::memory_order_release);
    });
    while (!done.load(std::memory_order_acquire))
      chr.applyModelSetRequests();
    loader.join();
    chr.applyModelSetRequests();
    chr.clearModels();
    EXPECT_EQ(g_doubleInstalls.load(), 0);
    EXPECT_GE(g_installs.load(), 3);
    // Every model was released exactly once: installed ones on replacement
    // or clearing, never-taken ones when a newer one replaced them.
    EXPECT_EQ(chrModelReleaseCount() - releasesBefore, kModels);
  }
  EXPECT_EQ(g_liveModels.load(), 0);
}

} // namespace
