#include "engine/renderer/render_state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/renderer/scene_render_pass_type.h"
#include "platform/gfx/swap_chain.h"

namespace Radad {
namespace {

TEST(RenderStateTest, PresentUsesThePublishedVsyncAndFailsWithoutSwapChain) {
  Platform::Gfx::HeadlessGfx gfx;
  Platform::Gfx::ScopedGfx guard(&gfx);
  EXPECT_EQ(PRendering::getD3D11RenderState()->swapChain, gfx.swapChain());

  const uint32_t before = presentedFrames();
  publishVsync(0);
  EXPECT_EQ(presentFrame(), 0u);
  EXPECT_EQ(gfx.lastSyncInterval(), 0u);
  publishVsync(1);
  EXPECT_EQ(presentFrame(), 0u);
  EXPECT_EQ(gfx.lastSyncInterval(), 1u);
  EXPECT_EQ(gfx.presentCount(), 2u);
  EXPECT_EQ(presentedFrames() - before, 2u);

  EXPECT_EQ(resizeBackBuffers(2560, 1440), 0u);
  Platform::Gfx::SwapChainDesc desc{};
  gfx.GetDesc(&desc);
  EXPECT_EQ(desc.bufferDesc.width, 2560u);

  gfx.setHasSwapChain(false);
  EXPECT_EQ(PRendering::getD3D11RenderState()->swapChain, nullptr);
  EXPECT_EQ(presentFrame(), 9u);
  EXPECT_EQ(resizeBackBuffers(1, 1), 9u);
}

TEST(RenderStateTest, DeviceContextLockIsRecursiveAndExcludesOtherThreads) {
  PRendering::lockDeviceContext();
  PRendering::lockDeviceContext();
  std::atomic<bool> taken{false};
  std::thread other([&] {
    PRendering::lockDeviceContext();
    taken.store(true);
    PRendering::unlockDeviceContext();
  });
  PRendering::unlockDeviceContext();
  // Still held once: the other thread cannot have it yet.
  EXPECT_FALSE(taken.load());
  PRendering::unlockDeviceContext();
  other.join();
  EXPECT_TRUE(taken.load());
}

TEST(SceneRenderPassTypeTest, KeepsRegistrationOrder) {
  const char* names[] = {"CopyBuffer", "CopyBufferResize", "CopyBufferFlip", "StencilPass"};
  const int32_t first = PRendering::PSceneRenderPassType::typeCount();
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(PRendering::PSceneRenderPassType::registerType(names[i]), first + i);
  }
  EXPECT_EQ(PRendering::PSceneRenderPassType::registerType("CopyBufferFlip"), first + 2);
  EXPECT_EQ(PRendering::PSceneRenderPassType::typeCount(), first + 4);
  EXPECT_STREQ(PRendering::PSceneRenderPassType::typeName(first + 3), "StencilPass");
  EXPECT_EQ(PRendering::PSceneRenderPassType::typeName(first + 4), nullptr);
  EXPECT_EQ(PRendering::PSceneRenderPassType::registerType(nullptr), -1);
  EXPECT_EQ(PRendering::PSceneRenderPassType::findType("Nope"), -1);
}

} // namespace
} // namespace Radad
