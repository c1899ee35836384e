// The world-update demonstration's world run frame by frame as an
// application's animate would run it: the timer, the script line, the trigger
// crossings appear at fixed frames, the same on every run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/events/event.h"
#include "engine/framework/application.h"
#include "engine/testsupport/demo_world.h"

namespace Radad::PFramework {
namespace {

constexpr float kTimeStep = 0.0166667f;

std::vector<std::string> runDemo(uint32_t frames, float (&lastNode)[3], float (&lastCamera)[3]) {
  PApplication app;
  TestSupport::DemoWorld demo;
  EXPECT_TRUE(demo.ok());
  demo.attach(app);
  EXPECT_TRUE(demo.ok()) << "the demo's cluster entered the application's world";
  for (uint32_t frame = 1; frame <= frames; ++frame) {
    demo.setFrame(frame);
    const PResult result = app.updateWorld(kTimeStep);
    EXPECT_TRUE(result == kResultOk || result == kResultMissing) << frame;  // 21: render skipped
  }
  demo.positions(lastNode, lastCamera);
  return demo.log();
}

TEST(WorldDemo, EventsAppearAtTheSameFramesOnEveryRun) {
  PEvent::utilityEvent().initialize();
  float node[2][3];
  float camera[2][3];
  const std::vector<std::string> first = runDemo(300, node[0], camera[0]);
  const std::vector<std::string> second = runDemo(300, node[1], camera[1]);
  EXPECT_EQ(first, second);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(node[0][i], node[1][i]);
    EXPECT_EQ(camera[0][i], camera[1][i]);
  }
  // Two timer periods (each with its line a frame later) and the trigger
  // crossed at least once each way in five seconds on a loop of about 32 units at 8 per second.
  auto count = [&](const std::string& what) {
    uint32_t n = 0;
    for (const std::string& line : first) {
      n += line.find(what) != std::string::npos ? 1u : 0u;
    }
    return n;
  };
  EXPECT_EQ(count("TimerElapsed"), 2u);
  EXPECT_EQ(count("tick"), 2u);
  EXPECT_GE(count("TriggerEntered"), 1u);
  EXPECT_GE(count("TriggerExited"), 1u);
  ASSERT_FALSE(first.empty());
  for (const std::string& line : first) {
    std::printf("%s\n", line.c_str());
  }
  // The camera stays near the node it follows.
  float distance = 0.0f;
  for (int i = 0; i < 3; ++i) {
    distance += (camera[0][i] - node[0][i]) * (camera[0][i] - node[0][i]);
  }
  EXPECT_LT(distance, 8.0f * 8.0f);
  EXPECT_GT(distance, 0.0f);
  PEvent::utilityEvent().terminate();
}

} // namespace
} // namespace Radad::PFramework
