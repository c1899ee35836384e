#include "engine/renderer/renderer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/scoped_lock.h"
#include "engine/core/tty.h"
#include "engine/render/data_block.h"
#include "engine/render/gpu/effect.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_instance.h"
#include "engine/renderer/preprocess_ring_buffer.h"
#include "engine/renderer/render_interface.h"
#include "engine/renderer/render_state.h"
#include "engine/renderer/render_thread.h"
#include "platform/gfx/device.h"
#include "platform/gfx/swap_chain.h"
#include "platform/os/os.h"
#include "platform/window/window.h"

namespace Radad::PRendering {
namespace {

// Stops the process's render thread whatever a test left behind.
struct RenderThreadGuard {
  ~RenderThreadGuard() { PRenderThread::getInstance().stop(); }
};

// Installs pump hooks that count their calls and run an action on each call.
struct PumpRecorder {
  std::atomic<int32_t> allCalls{0};
  std::atomic<int32_t> oneCalls{0};
  std::function<void()> onPump;
  static int32_t pumpAll(void* self) {
    auto* recorder = static_cast<PumpRecorder*>(self);
    ++recorder->allCalls;
    if (recorder->onPump)
      recorder->onPump();
    return 0;
  }
  static int32_t pumpOne(void* self) {
    auto* recorder = static_cast<PumpRecorder*>(self);
    ++recorder->oneCalls;
    if (recorder->onPump)
      recorder->onPump();
    return 0;
  }
  PumpRecorder() { setPumpHooks(&pumpAll, this, &pumpOne, this); }
  ~PumpRecorder() { clearPumpHooks(); }
};

// A renderer over its own areas, initialised as the application does.
struct TestRenderer {
  static constexpr size_t kCommandBytes = 16 * 4096;
  static constexpr size_t kDataBytes = 16 * 4096;
  std::unique_ptr<uint8_t[]> commands{new uint8_t[kCommandBytes]};
  std::unique_ptr<uint8_t[]> data{new uint8_t[kDataBytes]};
  PRenderer renderer;
  TestRenderer() {
    renderer.setBackBufferSize(1280, 720);
    EXPECT_EQ(renderer.bind(), 0u);
    EXPECT_EQ(renderer.createSemaphore(), 0u);
    EXPECT_EQ(renderer.init(commands.get(), kCommandBytes, data.get(), kDataBytes, 16), 0u);
  }
};

TEST(RenderThreadTest, RunsPostedItemsInOrderAndStopsByTheEmptyItem) {
  RenderThreadGuard guard;
  PRenderThread& thread = PRenderThread::getInstance();
  EXPECT_NE(thread.state(), PRenderThread::kStateRunning);
  EXPECT_EQ(thread.post([](void*, void*) {}, nullptr, nullptr), 21u);

  ASSERT_EQ(thread.start(), 0u);
  EXPECT_EQ(thread.state(), PRenderThread::kStateRunning);
  EXPECT_EQ(thread.start(), 18u);

  // More items than queue slots: posters wait for free slots, order holds.
  std::vector<int32_t> order;
  static constexpr int32_t kItems = 40;
  int32_t values[kItems];
  for (int32_t i = 0; i < kItems; ++i) {
    values[i] = i;
    ASSERT_EQ(thread.post([](void* data, void* record) {
                static_cast<std::vector<int32_t>*>(record)->push_back(*static_cast<int32_t*>(data));
              },
                          &values[i], &order),
              0u);
  }
  thread.flush();
  ASSERT_EQ(order.size(), static_cast<size_t>(kItems));
  for (int32_t i = 0; i < kItems; ++i)
    EXPECT_EQ(order[i], i);
  EXPECT_EQ(thread.executedCount(), static_cast<uint32_t>(kItems));

  // The start item records the thread as the render thread; a flush there
  // returns at once instead of waiting for itself.
  EXPECT_FALSE(isRenderThread());
  ASSERT_EQ(thread.beginRendering(), 0u);
  EXPECT_TRUE(thread.isRendering());
  std::atomic<bool> sawRenderThread{false};
  ASSERT_EQ(thread.post([](void* flag, void*) {
              static_cast<std::atomic<bool>*>(flag)->store(isRenderThread());
              PRenderThread::getInstance().flush();
            },
                        &sawRenderThread, nullptr),
            0u);
  thread.flush();
  EXPECT_TRUE(sawRenderThread);
  EXPECT_STREQ(Platform::Os::threadName(renderThreadId()), "RadadEngineRenderThread");

  thread.stop();
  EXPECT_EQ(thread.state(), PRenderThread::kStateStopped);
  EXPECT_EQ(renderThreadId(), 0u);
  EXPECT_EQ(thread.post([](void*, void*) {}, nullptr, nullptr), 21u);
  thread.flush();  // not running: returns at once
  thread.stop();   // stopping twice does nothing
  EXPECT_EQ(thread.state(), PRenderThread::kStateStopped);

  // It starts again after a stop.
  ASSERT_EQ(thread.start(), 0u);
  thread.stop();
}

// Another thread holds the device-context lock; the main thread's wait pumps
// all messages after each 1000 ms step, and the pump releases the holder.
TEST(DeviceContextLockTest, WaitPumpsAllMessagesBetweenSteps) {
  ASSERT_EQ(ensureDeviceContextLockEvent(), 0u);
  PumpRecorder pumps;
  std::atomic<bool> held{false};
  std::atomic<bool> release{false};
  pumps.onPump = [&] { release = true; };
  std::thread holder([&] {
    lockDeviceContext();
    held = true;
    while (!release)
      Platform::Os::sleepMs(1);
    unlockDeviceContext();
  });
  while (!held)
    Platform::Os::yieldThread();
  lockDeviceContext();
  EXPECT_GE(pumps.allCalls.load(), 1);
  EXPECT_EQ(pumps.oneCalls.load(), 0);
  unlockDeviceContext();
  holder.join();
}

TEST(DeviceContextLockTest, HooksRunOnlyOnTheirThread) {
  PumpRecorder pumps;
  EXPECT_EQ(pumpAllMessages(), 0);
  EXPECT_EQ(pumps.allCalls.load(), 1);
  std::thread other([] {
    pumpAllMessages();
    pumpOneMessage();
  });
  other.join();
  EXPECT_EQ(pumps.allCalls.load(), 1);
  EXPECT_EQ(pumps.oneCalls.load(), 0);
  clearPumpHooks();
  pumpAllMessages();
  EXPECT_EQ(pumps.allCalls.load(), 1);
}

// endFrame waits for the previous frame: while a blocker holds the render
// thread it pumps one message per 1000 ms step; the pump lets the blocker go.
TEST(RendererTest, EndFrameWaitsForThePreviousFramePumpingOneMessage) {
  Platform::Gfx::HeadlessGfx gfx;
  Platform::Gfx::ScopedGfx gfxGuard(&gfx);
  RenderThreadGuard guard;
  ASSERT_EQ(PRenderThread::getInstance().start(), 0u);
  TestRenderer test;
  PumpRecorder pumps;
  std::atomic<bool> release{false};
  pumps.onPump = [&] { release = true; };

  ASSERT_EQ(PRenderThread::getInstance().post(
                [](void* flag, void*) {
                  while (!static_cast<std::atomic<bool>*>(flag)->load())
                    Platform::Os::sleepMs(1);
                },
                &release, nullptr),
            0u);
  ASSERT_EQ(test.renderer.setViewport(0, 0, 1280, 720), 0u);
  ASSERT_EQ(test.renderer.endFrame(), 0u);  // no frame before: no wait
  EXPECT_EQ(pumps.oneCalls.load(), 0);
  ASSERT_EQ(test.renderer.flush(), 0u);
  ASSERT_EQ(test.renderer.endFrame(), 0u);  // waits for the first frame
  EXPECT_GE(pumps.oneCalls.load(), 1);
  EXPECT_EQ(pumps.allCalls.load(), 0);
  EXPECT_EQ(test.renderer.statistics().framesPresented, 1u);
  ASSERT_EQ(test.renderer.flush(), 0u);
  PRenderThread::getInstance().flush();
  EXPECT_EQ(test.renderer.statistics().framesPresented, 2u);
  EXPECT_EQ(gfx.presentCount(), 2u);
  EXPECT_EQ(test.renderer.terminate(), 0u);
}

TEST(RendererTest, InitChecksItsAreasAndFlushNeedsTheRenderThread) {
  uint8_t area[4096];
  PRenderer renderer;
  EXPECT_EQ(renderer.flush(), 21u);
  EXPECT_EQ(renderer.endFrame(), 21u);
  EXPECT_EQ(renderer.init(area, sizeof(area), area, sizeof(area), 16), 21u);  // no semaphore yet
  ASSERT_EQ(renderer.createSemaphore(), 0u);
  EXPECT_EQ(renderer.init(nullptr, sizeof(area), area, sizeof(area), 16), 1u);
  EXPECT_EQ(renderer.init(area, sizeof(area), area, sizeof(area), 0), 5u);
  EXPECT_EQ(renderer.init(area, sizeof(area), area, sizeof(area), 17), 5u);
  EXPECT_EQ(renderer.init(area, 16 * 31, area, sizeof(area), 16), 5u);  // a slot must hold a command
  EXPECT_FALSE(renderer.isInitialized());
  ASSERT_EQ(renderer.init(area, sizeof(area), area + 0, sizeof(area), 16), 0u);
  EXPECT_TRUE(renderer.isInitialized());
  EXPECT_EQ(renderer.flush(), 21u);  // the render thread is not running
  {
    Platform::Gfx::ScopedDevice none(nullptr);
    EXPECT_EQ(renderer.bind(), 21u);
  }
  EXPECT_EQ(renderer.bind(), 0u);
}

TEST(RendererTest, ViewportCountsFromTheBottomAndBlendStatesAreRecordedOnChange) {
  TestRenderer test;
  PRenderer& renderer = test.renderer;
  EXPECT_EQ(renderer.setViewport(10, 20, 0, 5), 5u);
  ASSERT_EQ(renderer.setViewport(10, 20, 640, 360), 0u);
  EXPECT_EQ(renderer.viewport().y, 20);
  EXPECT_EQ(renderer.verticalReference(), 380);
  const uint32_t before = renderer.recordedCommands();
  renderer.setBlendState(35);
  renderer.setBlendState(35);
  renderer.setBlendState(4);
  EXPECT_EQ(renderer.recordedCommands() - before, 2u);
  EXPECT_EQ(renderer.allocateFrameData(100) != nullptr, true);
  EXPECT_EQ(renderer.allocateFrameData(1u << 20), nullptr);  // more than a slot's data area
  renderer.terminate();
}

struct TtyCapture : PTTYCallback {
  std::string text;
  TtyCapture() { ttySetCallback(this); }
  ~TtyCapture() override { ttySetCallback(nullptr); }
  int32_t print(uint32_t level, const char* message) override {
    if (level == 1)
      text += message;
    return 0;
  }
  bool isLevelEnabled(uint32_t) override { return true; }
};

// A slot holds what its share of the command area holds; the rest of the
// frame is dropped and the flush says how much.
TEST(RendererTest, CommandsPastTheSlotAreDroppedAndReported) {
  RenderThreadGuard guard;
  ASSERT_EQ(PRenderThread::getInstance().start(), 0u);
  uint8_t commands[16 * 2 * sizeof(PRenderCommand)];
  uint8_t data[16 * 16];
  PRenderer renderer;
  ASSERT_EQ(renderer.createSemaphore(), 0u);
  ASSERT_EQ(renderer.init(commands, sizeof(commands), data, sizeof(data), 16), 0u);
  for (uint32_t state = 1; state <= 5; ++state)
    renderer.setBlendState(state);
  EXPECT_EQ(renderer.recordedCommands(), 2u);
  TtyCapture capture;
  ASSERT_EQ(renderer.flush(), 0u);
  PRenderThread::getInstance().flush();
  EXPECT_NE(capture.text.find("3 commands of this frame were dropped"), std::string::npos) << capture.text;
  EXPECT_EQ(renderer.statistics().commandsExecuted, 2u);
  EXPECT_EQ(renderer.statistics().lastBlendState, 2u);
  renderer.terminate();
}

// The render thread draws a recorded mesh instance segment by segment: one
// draw per segment with a material and indices, from the material list as
// it was when recorded.
TEST(RendererTest, MeshInstanceDrawsExecuteOnTheRenderThread) {
  RenderThreadGuard guard;
  ASSERT_EQ(PRenderThread::getInstance().start(), 0u);
  TestRenderer test;
  PRenderer& renderer = test.renderer;
  PGeometry::PMesh mesh;
  ASSERT_EQ(mesh.resizeSegments(4), 0u);
  const uint32_t indices[] = {6, 0, 9, 12};  // segment 1 has no indices
  for (uint32_t i = 0; i < 4; ++i)
    mesh.segment(i)->m_indexData.m_indexCount = indices[i];
  PMeshInstance instance(&mesh);
  PMeshInstance empty(nullptr);
  PMaterial a;
  PMaterial b;
  struct Case {
    std::vector<PMaterial*> materials;
    uint32_t draws;
    uint64_t indices;
    uint32_t skipped;
  };
  const Case cases[] = {
      {{&a, &a, &b, &b}, 3, 27, 1},   // the segment without indices is skipped
      {{&a, nullptr, nullptr}, 1, 6, 3},  // no material: segments 1 to 3
      {{}, 0, 0, 4},
  };
  for (const Case& c : cases) {
    const PRenderStatistics before = renderer.statistics();
    std::vector<PMaterial*> list = c.materials;
    ASSERT_EQ(renderer.renderMeshInstance(&instance, list.data(), static_cast<uint32_t>(list.size())), 0u);
    // The caller's list may change once recorded.
    for (PMaterial*& material : list)
      material = nullptr;
    ASSERT_EQ(renderer.flush(), 0u);
    PRenderThread::getInstance().flush();
    const PRenderStatistics after = renderer.statistics();
    EXPECT_EQ(after.meshInstancesDrawn - before.meshInstancesDrawn, 1u);
    EXPECT_EQ(after.drawCalls - before.drawCalls, c.draws);
    EXPECT_EQ(after.indicesDrawn - before.indicesDrawn, c.indices);
    EXPECT_EQ(after.segmentsSkipped - before.segmentsSkipped, c.skipped);
  }
  // An instance without mesh draws nothing; a list larger than the frame data is refused.
  ASSERT_EQ(renderer.renderMeshInstance(&empty, nullptr, 0), 0u);
  std::vector<PMaterial*> huge(TestRenderer::kDataBytes, &a);
  EXPECT_EQ(renderer.renderMeshInstance(&instance, huge.data(), static_cast<uint32_t>(huge.size())), 13u);
  EXPECT_EQ(renderer.renderMeshInstance(nullptr, nullptr, 0), 1u);
  ASSERT_EQ(renderer.flush(), 0u);
  PRenderThread::getInstance().flush();
  EXPECT_EQ(renderer.statistics().meshInstancesDrawn, 4u);
  EXPECT_EQ(renderer.statistics().drawCalls, 4u);
  renderer.terminate();
}

TEST(JobRenderersTest, OnePerProcessorAndReleased) {
  PRendererForJobs* renderers[kMaxJobRenderers] = {};
  EXPECT_EQ(createJobRenderers(0, renderers), 5u);
  EXPECT_EQ(createJobRenderers(kMaxJobRenderers + 1, renderers), 5u);
  ASSERT_EQ(createJobRenderers(4, renderers), 0u);
  for (uint32_t i = 0; i < 4; ++i)
    EXPECT_NE(renderers[i], nullptr);
  EXPECT_EQ(renderers[4], nullptr);
  releaseJobRenderers(4, renderers);
  for (uint32_t i = 0; i < 4; ++i)
    EXPECT_EQ(renderers[i], nullptr);
}

TEST(RenderInterfaceTest, DeviceForTheClientSizeWithClampedSamplesAndPresentInterval) {
  Platform::Gfx::HeadlessGfx gfx;
  Platform::Gfx::ScopedGfx gfxGuard(&gfx);
  Platform::Window::HeadlessWindow window;
  Platform::Window::ScopedWindow windowGuard(&window);
  window.setClientSize(800, 600);

  struct Case {
    uint32_t samples;
    uint8_t vsync;
    uint32_t wantSamples;
    uint32_t wantInterval;
  };
  const Case cases[] = {{0, 1, 1, 1}, {1, 0, 1, 0}, {4, 1, 4, 1}, {16, 0, 16, 0}, {64, 7, 16, 1}};
  const PRenderInterfaceSizes sizes{1048576, 262144};
  for (const Case& c : cases) {
    const PRenderInterfaceParams params{nullptr, c.samples, 0, c.vsync};
    ASSERT_EQ(initializeRenderInterface(&params, nullptr, &sizes), 0u);
    const PRenderInterfaceInfo info = renderInterfaceInfo();
    EXPECT_EQ(info.msaaSamples, c.wantSamples) << c.samples;
    EXPECT_EQ(info.presentInterval, c.wantInterval) << c.samples;
    EXPECT_TRUE(info.windowed);
    EXPECT_FALSE(info.usedRect);
    EXPECT_EQ(info.sizes.m_first, 1048576u);
    EXPECT_EQ(publishedVsync(), c.wantInterval);
  }
  PD3D11RenderState* state = getD3D11RenderState();
  EXPECT_EQ(state->backBufferWidth, 800u);
  EXPECT_EQ(state->backBufferHeight, 600u);
  EXPECT_TRUE(state->deviceCreated);

  const PSwapChainRect rect{{0, 0, 640, 480}};
  const PRenderInterfaceParams params{nullptr, 1, 0, 1};
  ASSERT_EQ(initializeRenderInterface(&params, &rect, nullptr), 0u);
  EXPECT_TRUE(renderInterfaceInfo().usedRect);
  EXPECT_EQ(renderInterfaceInfo().rect.m_values[2], 640u);
  EXPECT_EQ(initializeRenderInterface(nullptr, &rect, nullptr), 1u);

  // Read-back: 24-bit rows of the capture region, bottom row first, or of
  // both eyes side by side. The new back buffer shows its quadrants.
  std::vector<uint8_t> pixels(3 * 800 * 600, 0xAB);
  EXPECT_EQ(state->readBackBuffer(pixels.data(), pixels.size()), 0u);
  EXPECT_EQ((std::vector<uint8_t>(pixels.end() - 3, pixels.end())), (std::vector<uint8_t>{0, 255, 0}));  // top right
  EXPECT_EQ((std::vector<uint8_t>(pixels.begin(), pixels.begin() + 3)), (std::vector<uint8_t>{0, 0, 255}));  // bottom left
  EXPECT_EQ(state->readBackBuffer(nullptr, 0), 1u);
  EXPECT_EQ(state->readBackBuffer(pixels.data(), pixels.size() - 1), 5u);
  state->setCaptureRegion(0, 0, 100, 50);
  std::vector<uint8_t> eyes(3 * 200 * 50 + 1, 0xAB);
  EXPECT_EQ(state->readEyes(eyes.data(), eyes.size()), 0u);
  EXPECT_EQ(eyes[3 * 200 * 50 - 1], 0u);  // red: the top left quadrant
  EXPECT_EQ(eyes[3 * 200 * 50 - 3], 255u);
  EXPECT_EQ(eyes.back(), 0xAB);  // nothing past the image
  state->setCaptureRegion(0, 0, 0, 0);

  ASSERT_EQ(createGpuTimerQuerySets(3), 0u);
  EXPECT_EQ(gpuTimerQuerySetCount(), 3u);
  EXPECT_EQ(createGpuTimerQuerySets(5), 0u);  // the device has sets already
  EXPECT_EQ(gpuTimerQuerySetCount(), 3u);
  EXPECT_EQ(initializeSharedRenderResources(), 0u);

  state->releaseDevice();
  EXPECT_FALSE(state->deviceCreated);
  EXPECT_EQ(gpuTimerQuerySetCount(), 0u);
  EXPECT_EQ(state->readBackBuffer(pixels.data(), pixels.size()), 9u);
  EXPECT_EQ(ensureDeviceContextLockEvent(), 0u);  // the driver makes the event again
  EXPECT_TRUE(getDeviceContextLock().isCreated());
}

TEST(PreprocessRingBufferTest, HandsOutInOrderWrapsAndEmpties) {
  std::unique_ptr<uint8_t[]> block(new uint8_t[256]);
  PPreprocessRingBuffer& ring = PPreprocessRingBuffer::getInstance();
  ring.setBlock(block.get(), 256);
  ASSERT_EQ(ring.createEvent(), 0u);
  EXPECT_TRUE(ring.isEmpty());
  uint8_t* a = ring.allocate(100);  // 112 bytes
  uint8_t* b = ring.allocate(100);  // 112 bytes
  EXPECT_EQ(a, block.get());
  EXPECT_EQ(b, block.get() + 112);
  EXPECT_EQ(ring.allocate(48), nullptr);  // 32 left at the end, the start is taken
  ring.release(b);                        // a given back
  uint8_t* c = ring.allocate(48);
  EXPECT_EQ(c, block.get());  // wrapped
  EXPECT_FALSE(ring.isEmpty());
  EXPECT_EQ(ring.allocate(64), nullptr);  // would reach the read position
  ring.release(c + 48);
  EXPECT_TRUE(ring.isEmpty());
  ring.waitUntilEmpty();
  ring.closeEvent();
  ring.clear();
  EXPECT_EQ(ring.allocate(16), nullptr);
}

} // namespace
} // namespace Radad::PRendering
