#include "system/render/render_system.h"

#include <gtest/gtest.h>

#include <vector>

#include "system/model/sys_pcluster.h"
#include "system/render/event_hooks.h"
#include "system/render/sys_fade.h"

namespace {

class RenderSystemTest : public ::testing::Test {
protected:
  void SetUp() override {
    sysRenderStart();
    sysRenderSetSize(1920, 1080);
  }
  void TearDown() override {
    // Run any countdown out so the next test starts idle.
    while (sysRenderPendingFrames() != 0) {
      sysRenderPendingSizeStep();
    }
    sysRenderTeardown();
    sysRenderEnd();
    sysRenderSetDetachCluster(nullptr);
    sysRenderState() = sysRenderStateFlags{};
    sysRenderSetSize(1920, 1080);
  }
};

TEST_F(RenderSystemTest, StartMakesTwoParitiesOfFifteenListsWithTheirMarks) {
  for (int32_t parity = 0; parity < 2; ++parity) {
    for (int32_t pass = 0; pass < kRenderPassCount; ++pass) {
      const sysRenderPassList* list = sysRenderGetPassList(parity, pass);
      ASSERT_NE(list, nullptr);
      EXPECT_EQ(list->marked, pass == 1 || pass == 2 || pass == 11) << pass;
      EXPECT_EQ(list->retaining, pass == 11) << pass;
      EXPECT_EQ(list->count, 0);
    }
  }
  EXPECT_EQ(sysRenderGetPassList(2, 0), nullptr);
  EXPECT_EQ(sysRenderGetPassList(0, 15), nullptr);
  sysRenderEnd();
  EXPECT_EQ(sysRenderGetPassList(0, 0), nullptr);
}

TEST_F(RenderSystemTest, PassesSortByOrderKeyKeepingQueueOrderOfEqualKeys) {
  const uint32_t keys[] = {5, 1, 5, 3, 1, 5, 0, 3, 9, 1};
  std::vector<sysRenderPassEntry> entries(std::size(keys));
  sysRenderPassList* list = sysRenderGetPassList(sysRenderParity(), 4);
  for (size_t i = 0; i < entries.size(); ++i) {
    entries[i] = sysRenderPassEntry{nullptr, keys[i], &entries[i], nullptr};
    list->append(&entries[i]);
  }
  ASSERT_EQ(list->count, 10);
  sysRenderPasses();
  std::vector<size_t> order;
  for (const sysRenderPassEntry* e = list->head; e != nullptr; e = e->next) {
    order.push_back(static_cast<size_t>(e - entries.data()));
  }
  EXPECT_EQ(order, (std::vector<size_t>{6, 1, 4, 9, 3, 7, 0, 2, 5, 8}));
}

void* g_detachedWorld = nullptr;
std::vector<void*> g_detached;
void recordDetach(void* world, void* cluster) {
  g_detachedWorld = world;
  g_detached.push_back(cluster);
}

TEST_F(RenderSystemTest, ResetKeepsThePreviousHeadOnlyWhenRetainingOrKeepingTheFrame) {
  struct Case {
    const char* what;
    int32_t pass;
    bool keepFrame;
    bool saved;
  };
  const Case cases[] = {
      {"plain list", 4, false, false},
      {"retaining list", 11, false, true},
      {"plain list while the frame is kept", 4, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sysRenderPassList* list = sysRenderGetPassList(0, c.pass);
    list->previousHead = nullptr;
    int world = 0;
    int cluster = 0;
    list->world = &world;
    sysRenderPassEntry a{nullptr, 1, nullptr, &cluster};
    sysRenderPassEntry b{nullptr, 2, nullptr, nullptr};
    list->append(&a);
    list->append(&b);
    g_detached.clear();
    sysRenderSetDetachCluster(recordDetach);
    list->reset(c.keepFrame);
    EXPECT_EQ(list->head, nullptr);
    EXPECT_EQ(list->count, 0);
    EXPECT_EQ(list->previousHead, c.saved ? &a : nullptr);
    ASSERT_EQ(g_detached.size(), 1u);
    EXPECT_EQ(g_detached[0], &cluster);
    EXPECT_EQ(g_detachedWorld, &world);
    EXPECT_EQ(a.ownCluster, nullptr);
  }
}

TEST_F(RenderSystemTest, SizeChangeWaitsFiveFramesThenKeepsTheFrameFiveMore) {
  CSysFade fade;
  CSysFade::setInstance(&fade);
  sysRenderCreateTargets();
  sysRenderRequestSize(1680, 1050);
  EXPECT_TRUE(sysRenderState().rebuildingTargets);
  for (int32_t frame = 1; frame < kRenderSizeDelayFrames; ++frame) {
    sysRenderPendingSizeStep();
    uint32_t width = 0;
    sysRenderGetSize(&width, nullptr);
    EXPECT_EQ(width, 1920u) << frame;
  }
  sysRenderPendingSizeStep(); // the fifth frame applies the change
  uint32_t width = 0;
  uint32_t height = 0;
  sysRenderGetSize(&width, &height);
  EXPECT_EQ(width, 1680u);
  EXPECT_EQ(height, 1050u);
  EXPECT_FALSE(sysRenderSizeChangePending());
  sysRenderTargetSize(&width, &height);
  EXPECT_EQ(width, 1920u);
  EXPECT_EQ(height, 1200u); // 16:10 render size
  sysRenderUiCameraSize(&width, &height);
  EXPECT_EQ(height, 1200u);
  EXPECT_EQ(fade.screenHeight, 1200u);
  EXPECT_EQ(sysRenderTargetCount(), 5);

  for (int32_t frame = 1; frame < kRenderSizeDelayFrames; ++frame) {
    sysRenderPendingSizeStep();
    EXPECT_TRUE(sysRenderState().rebuildingTargets) << frame;
  }
  sysRenderPendingSizeStep();
  EXPECT_FALSE(sysRenderState().rebuildingTargets);
  EXPECT_EQ(sysRenderPendingFrames(), 0);
  sysRenderPendingSizeStep(); // idle
  EXPECT_FALSE(sysRenderState().rebuildingTargets);
  CSysFade::setInstance(nullptr);
}

TEST_F(RenderSystemTest, ScreenAspectClassesAndTheSixteenTenReplacement) {
  struct Case {
    uint32_t width;
    uint32_t height;
    int32_t aspect;
    uint32_t outWidth;
    uint32_t outHeight;
  };
  const Case cases[] = {
      {1920, 1080, kAspect16x9, 1920, 1080}, {1280, 720, kAspect16x9, 1280, 720},
      {1366, 768, kAspectOther, 1366, 768},  {1680, 1050, kAspect16x10, 1920, 1200},
      {1280, 800, kAspect16x10, 1920, 1200}, {1024, 768, kAspectOther, 1024, 768},
      {0, 0, kAspectOther, 0, 0},            {16, 0, kAspectOther, 16, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    uint32_t width = c.width;
    uint32_t height = c.height;
    EXPECT_EQ(getScreenAspect(&width, &height), c.aspect);
    EXPECT_EQ(width, c.outWidth);
    EXPECT_EQ(height, c.outHeight);
  }
  // Without a size the render size is classified and left alone.
  sysRenderSetSize(2560, 1600);
  EXPECT_EQ(getScreenAspect(), kAspect16x10);
  uint32_t width = 0;
  sysRenderGetSize(&width, nullptr);
  EXPECT_EQ(width, 2560u);
}

TEST_F(RenderSystemTest, TargetsAndSystemClustersAreCreatedAndReleased) {
  sysRenderCreateTargets();
  ASSERT_EQ(sysRenderTargetCount(), 5);
  EXPECT_STREQ(sysRenderTargetName(0), "Mask Buffer");
  EXPECT_STREQ(sysRenderTargetName(4), "UI Buffer");
  EXPECT_EQ(sysRenderTargetName(5), nullptr);
  sysRenderTeardown();
  EXPECT_EQ(sysRenderTargetCount(), 0);

  EXPECT_EQ(sysAddSystemCluster(nullptr), -1);
  for (int32_t i = 0; i < kSystemClusterCount; ++i) {
    EXPECT_EQ(sysAddSystemCluster(new Radad::sysPCluster), i);
  }
  auto* extra = new Radad::sysPCluster;
  EXPECT_EQ(sysAddSystemCluster(extra), -1);
  delete extra;
  sysReleaseSystemClusters(); // ASan checks all six are freed
  EXPECT_EQ(sysSystemClusterCount(), 0);
}

TEST(SysPClusterTest, LoadReportsCannotOpenUntilTheLoaderExists) {
  uint32_t result = 0;
  EXPECT_EQ(Radad::sysPCluster::loadFile("/Shaders/RadadText.fx.radad", &result), nullptr);
  EXPECT_EQ(result, 10u);
  EXPECT_EQ(Radad::sysPCluster::loadFile(nullptr, &result), nullptr);
  EXPECT_EQ(result, 1u);
}

TEST(EventHooksTest, FlipInvertsParityAndClearsTheCount) {
  std::atomic<uint32_t>& word = talkSceneFrameWord();
  word.store(0);
  EXPECT_EQ(talkSceneRaiseCount(), 1u);
  EXPECT_EQ(talkSceneRaiseCount(), 2u);
  talkSceneFlipFrame();
  EXPECT_EQ(word.load(), kTalkSceneParityBit);
  talkSceneRaiseCount();
  talkSceneFlipFrame();
  EXPECT_EQ(word.load(), 0u);
  // The count wraps inside its bits and leaves the parity alone.
  word.store(kTalkSceneParityBit | kTalkSceneCountMask);
  EXPECT_EQ(talkSceneRaiseCount(), 0u);
  EXPECT_EQ(word.load(), kTalkSceneParityBit);
  word.store(0);
}

TEST(EventHooksTest, FixedStepRequestIsRaisedAndLowered) {
  requestFixedStep(1.0f / 30.0f);
  EXPECT_TRUE(sysRenderState().fixedStepRequested);
  EXPECT_FLOAT_EQ(sysRenderState().requestedStep, 1.0f / 30.0f);
  cancelFixedStep();
  EXPECT_FALSE(sysRenderState().fixedStepRequested);
}

class SysFadeTest : public ::testing::Test {
protected:
  void SetUp() override { MtInit(); }
  void TearDown() override { MtTerm(); }
};

TEST_F(SysFadeTest, StartsWithItsDefaultsAndItsTaskOnlyYields) {
  auto* fade = new CSysFade;
  EXPECT_EQ(fade->setting, 6);
  EXPECT_EQ(fade->timer, 999000000);
  EXPECT_FLOAT_EQ(fade->alpha, -1.0f);
  EXPECT_EQ(fade->screenWidth, 1920u);
  EXPECT_EQ(fade->screenHeight, 1080u);
  ASSERT_TRUE(fade->startTask());
  MTCB* block = MtFind(fade->mtId);
  ASSERT_NE(block, nullptr);
  EXPECT_STREQ(block->longName, "SysFade");
  EXPECT_EQ(block->priority, 144);
  EXPECT_NE(block->flags & kMtExempt, 0u);
  for (int i = 0; i < 3; ++i) {
    MtWait(0);
  }
  EXPECT_EQ(fade->rounds, 3u);
  // A stop request ends the body at its next round.
  fade->requestStop(true);
  EXPECT_TRUE(fade->isStopped());
  delete fade;
}

TEST(SysFadeRequest, StepsToTheTargetOverTheFramesThenSettles) {
  const struct {
    float from;
    int32_t frames;
    int32_t level;
    int32_t movingState;
    int32_t endState;
  } cases[] = {{0.0f, 30, 255, 3, 1}, {255.0f, 30, 0, 2, 0}, {255.0f, 0, 0, 0, 0}, {0.0f, -5, 300, 1, 1}};
  for (const auto& c : cases) {
    CSysFade fade;
    fade.level = c.from;
    fade.request(c.frames, c.level, 0xFFFFFF);
    EXPECT_EQ(fade.colour, 0xFFFFFFu);
    const float target = static_cast<float>(c.level > 255 ? 255 : c.level);
    if (c.frames <= 0) {
      EXPECT_EQ(fade.state, c.endState);
      EXPECT_EQ(fade.level, target);
      continue;
    }
    EXPECT_EQ(fade.state, c.movingState);
    for (int32_t i = 0; i < c.frames - 1; ++i) {
      fade.step();
    }
    EXPECT_TRUE(fade.isMoving());
    fade.step();
    EXPECT_FALSE(fade.isMoving());
    EXPECT_EQ(fade.state, c.endState);
    EXPECT_EQ(fade.level, target);
    fade.step(); // settled: nothing moves
    EXPECT_EQ(fade.level, target);
  }
}

} // namespace
