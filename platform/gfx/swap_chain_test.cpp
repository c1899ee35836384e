#include "platform/gfx/swap_chain.h"

#include <gtest/gtest.h>

namespace Platform::Gfx {
namespace {

TEST(HeadlessGfxTest, AdapterZeroOutputZeroListsTheModes) {
  HeadlessGfx gfx;
  Factory* factory = gfx.createFactory();
  ASSERT_NE(factory, nullptr);
  Adapter* adapter = nullptr;
  ASSERT_EQ(factory->EnumAdapters(0, &adapter), kOk);
  Adapter* none = nullptr;
  EXPECT_EQ(factory->EnumAdapters(1, &none), kNotFound);
  Output* output = nullptr;
  ASSERT_EQ(adapter->EnumOutputs(0, &output), kOk);
  Output* noOutput = nullptr;
  EXPECT_EQ(adapter->EnumOutputs(1, &noOutput), kNotFound);

  uint32_t count = 0;
  ASSERT_EQ(output->GetDisplayModeList(kFormatR8G8B8A8Unorm, 0, &count, nullptr), kOk);
  ASSERT_EQ(count, 6u);
  DisplayMode modes[6];
  ASSERT_EQ(output->GetDisplayModeList(kFormatR8G8B8A8Unorm, 0, &count, modes), kOk);
  // The three 1920 x 1080 entries that exercise the refresh-rate de-duplication.
  EXPECT_EQ(modes[2].refreshNumerator, 60u);
  EXPECT_EQ(modes[3].refreshNumerator, 60000u);
  EXPECT_EQ(modes[3].refreshDenominator, 1000u);
  EXPECT_EQ(modes[4].refreshNumerator, 59940u);
  for (const DisplayMode& m : modes) {
    EXPECT_EQ(m.format, kFormatR8G8B8A8Unorm);
    EXPECT_EQ(m.scaling, kScalingUnspecified);
  }

  // A short buffer gets what fits; another format lists nothing.
  uint32_t two = 2;
  EXPECT_EQ(output->GetDisplayModeList(kFormatR8G8B8A8Unorm, 0, &two, modes), kMoreData);
  EXPECT_EQ(two, 2u);
  uint32_t other = 9;
  EXPECT_EQ(output->GetDisplayModeList(87, 0, &other, nullptr), kOk);
  EXPECT_EQ(other, 0u);
}

TEST(HeadlessGfxTest, TestsReplaceTheModeList) {
  HeadlessGfx gfx;
  const DisplayMode list[] = {{800, 600, 60, 1, kFormatR8G8B8A8Unorm, 0, kScalingCentered}};
  ASSERT_TRUE(gfx.setModeList(list, 1));
  uint32_t count = 0;
  gfx.GetDisplayModeList(kFormatR8G8B8A8Unorm, 0, &count, nullptr);
  EXPECT_EQ(count, 1u);
  DisplayMode tooMany[HeadlessGfx::kMaxModes + 1] = {};
  EXPECT_FALSE(gfx.setModeList(tooMany, HeadlessGfx::kMaxModes + 1));
  ASSERT_TRUE(gfx.setModeList(nullptr, 0));
  gfx.GetDisplayModeList(kFormatR8G8B8A8Unorm, 0, &count, nullptr);
  EXPECT_EQ(count, 0u);
}

TEST(HeadlessGfxTest, SwapChainFullscreenAndTargetTransitions) {
  HeadlessGfx gfx;
  SwapChain* swapChain = gfx.swapChain();
  ASSERT_NE(swapChain, nullptr);
  bool fullscreen = true;
  ASSERT_EQ(swapChain->GetFullscreenState(&fullscreen), kOk);
  EXPECT_FALSE(fullscreen);

  const DisplayMode mode{1920, 1080, 60, 1, kFormatR8G8B8A8Unorm, 0, 0};
  EXPECT_EQ(swapChain->ResizeTarget(mode), kOk);
  EXPECT_EQ(gfx.target().width, 1920u);
  EXPECT_EQ(swapChain->ResizeTarget(DisplayMode{}), kInvalidCall);
  EXPECT_EQ(swapChain->SetFullscreenState(true), kOk);
  swapChain->GetFullscreenState(&fullscreen);
  EXPECT_TRUE(fullscreen);
  SwapChainDesc desc{};
  swapChain->GetDesc(&desc);
  EXPECT_FALSE(desc.windowed);

  // A refused change leaves the state as it was.
  gfx.setFullscreenRefused(true);
  EXPECT_EQ(swapChain->SetFullscreenState(false), kFailed);
  swapChain->GetFullscreenState(&fullscreen);
  EXPECT_TRUE(fullscreen);
  gfx.setFullscreenRefused(false);
  EXPECT_EQ(swapChain->SetFullscreenState(false), kOk);
  swapChain->GetFullscreenState(&fullscreen);
  EXPECT_FALSE(fullscreen);
  EXPECT_EQ(gfx.setFullscreenCalls(), 3u);

  EXPECT_EQ(swapChain->ResizeBuffers(1920, 1080), kOk);
  swapChain->GetDesc(&desc);
  EXPECT_EQ(desc.bufferDesc.width, 1920u);
  EXPECT_EQ(desc.bufferDesc.height, 1080u);
  EXPECT_EQ(swapChain->Present(1), kOk);
  EXPECT_EQ(gfx.presentCount(), 1u);
  EXPECT_EQ(gfx.lastSyncInterval(), 1u);
}

TEST(HeadlessGfxTest, ParentFactoryAcceptsTheWindowAssociation) {
  HeadlessGfx gfx;
  Factory* factory = nullptr;
  ASSERT_EQ(gfx.swapChain()->GetParent(&factory), kOk);
  ASSERT_NE(factory, nullptr);
  EXPECT_EQ(factory->MakeWindowAssociation(kNoWindowChanges), kOk);
  EXPECT_EQ(gfx.windowAssociationFlags(), kNoWindowChanges);
}

TEST(HeadlessGfxTest, GuardInstallsABackendWithoutSwapChain) {
  HeadlessGfx gfx;
  gfx.setHasSwapChain(false);
  gfx.setFactoryFails(true);
  {
    ScopedGfx guard(&gfx);
    EXPECT_EQ(current()->swapChain(), nullptr);
    EXPECT_EQ(current()->createFactory(), nullptr);
  }
  EXPECT_NE(current(), &gfx);
  EXPECT_NE(current()->swapChain(), nullptr);
}

} // namespace
} // namespace Platform::Gfx
