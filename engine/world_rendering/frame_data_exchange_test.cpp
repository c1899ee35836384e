// The frame-data exchange: a hand-off is taken by the render thread after
// what was posted before it, so the exchange is ready again only then.
#include "engine/world_rendering/frame_data_exchange.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/job/job_test_fixtures.h"
#include "engine/renderer/render_thread.h"

namespace Radad::PWorldRendering {
namespace {

TEST(FrameDataExchange, TheRenderThreadConsumesAHandOffAfterWhatWasPostedBefore) {
  PRendering::PRenderThread& thread = PRendering::PRenderThread::getInstance();
  ASSERT_FALSE(thread.isRunning());
  ASSERT_EQ(kResultOk, thread.start());
  std::atomic<bool> gate{false};
  JobTest::GateOpener opener(gate);
  // An item that holds the render thread until the gate opens.
  ASSERT_EQ(kResultOk, thread.post(
                           [](void* data, void*) {
                             auto* open = static_cast<std::atomic<bool>*>(data);
                             while (!open->load(std::memory_order_acquire)) {
                               std::this_thread::yield();
                             }
                           },
                           &gate, nullptr));
  PFrameDataExchange exchange;
  EXPECT_TRUE(exchange.isReady());
  exchange.handOff(nullptr);
  EXPECT_FALSE(exchange.isReady()) << "the render thread has not taken the frame";
  opener.open();
  thread.flush();
  EXPECT_TRUE(exchange.isReady());
  thread.stop();
}

} // namespace
} // namespace Radad::PWorldRendering
