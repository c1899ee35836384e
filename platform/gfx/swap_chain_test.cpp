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

namespace {
using namespace Platform::Gfx;

// Reads the whole back buffer of a small headless swap chain.
std::vector<uint8_t> readAll(HeadlessGfx& gfx, uint32_t width, uint32_t height) {
  std::vector<uint8_t> rgb(3 * width * height, 0xAB);
  EXPECT_EQ(kOk, gfx.ReadBackBuffer(0, 0, width, height, rgb.data(), rgb.size()));
  return rgb;
}

TEST(HeadlessGfxBackBuffer, NewBuffersShowQuadrantsBottomRowFirst) {
  HeadlessGfx gfx;
  ASSERT_EQ(kOk, gfx.ResizeBuffers(4, 2));
  const std::vector<uint8_t> rgb = readAll(gfx, 4, 2);
  // Row 0 is the bottom row: blue, blue, white, white; then red, red, green, green.
  const std::vector<uint8_t> expected = {0,   0, 255, 0, 0,   255, 255, 255, 255, 255, 255, 255,
                                         255, 0, 0,   255, 0, 0,   0,   255, 0,   0,   255, 0};
  EXPECT_EQ(expected, rgb);
}

TEST(HeadlessGfxBackBuffer, ClearFillsAndAResizeBringsTheQuadrantsBack) {
  HeadlessGfx gfx;
  ASSERT_EQ(kOk, gfx.ResizeBuffers(3, 3));
  ASSERT_EQ(kOk, gfx.ClearBackBuffer(10, 20, 30));
  const std::vector<uint8_t> cleared = readAll(gfx, 3, 3);
  for (size_t i = 0; i < 9; ++i) {
    const std::vector<uint8_t>& rgb = cleared;
    EXPECT_EQ(10, rgb[3 * i]);
    EXPECT_EQ(20, rgb[3 * i + 1]);
    EXPECT_EQ(30, rgb[3 * i + 2]);
  }
  ASSERT_EQ(kOk, gfx.ResizeBuffers(2, 2));
  EXPECT_EQ(255, readAll(gfx, 2, 2)[3 * 3 + 1]);  // top right is green again

  // A region reaching past the buffer reads black there; bad arguments are refused.
  std::vector<uint8_t> rgb(3 * 2 * 1, 0xAB);
  ASSERT_EQ(kOk, gfx.ReadBackBuffer(1, 0, 2, 1, rgb.data(), rgb.size()));
  EXPECT_EQ((std::vector<uint8_t>{0, 255, 0, 0, 0, 0}), rgb);
  EXPECT_EQ(kInvalidCall, gfx.ReadBackBuffer(0, 0, 2, 1, nullptr, 6));
  EXPECT_EQ(kInvalidCall, gfx.ReadBackBuffer(0, 0, 0, 1, rgb.data(), 6));
  EXPECT_EQ(kInvalidCall, gfx.ReadBackBuffer(0, 0, 2, 1, rgb.data(), 5));
}
} // namespace
