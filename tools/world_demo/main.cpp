// The world-update demo: a test application on the framework's driver whose
// animate runs the world update on a small world (engine/testsupport's demo
// world): a follower carries a node round a looped square, a camera controller
// follows it, a quarry on it crosses a trigger, and a 2 s timer raises
// "TimerElapsed" and queues a script that prints "tick". Each event is printed
// with its frame:
//
//   world_demo -hidden -timestep=0.0166667 [-frames=300] [-workers=N]
//   frame 120: TimerElapsed
//   frame 121: tick
//   frame 121: TriggerEntered
//   ...
//
// With a fixed time step the lines are the same on every run and for every
// worker count. The demo ends after its frames with status 0 (or when an
// application script given with -script= quits: "Frames(300)" then "Quit()");
// a frame whose render hand-off was not ready counts as a skipped render, not
// a failure.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/framework/application.h"
#include "engine/framework/engine_startup.h"
#include "engine/framework/framework_main.h"
#include "engine/framework/worker_count.h"
#include "engine/testsupport/demo_world.h"

using namespace Radad;

namespace {

class DemoApplication final : public PFramework::PApplication {
public:
  explicit DemoApplication(uint32_t frames) : m_frames(frames) {}

  PResult initScene() override {
    m_demo = std::make_unique<TestSupport::DemoWorld>();
    if (m_demo->ok()) {
      m_demo->attach(*this);
    }
    if (!m_demo->ok()) {
      std::fprintf(stderr, "world_demo: the demo world could not be built\n");
      return kResultFailed;
    }
    return kResultOk;
  }
  PResult exitScene() override {
    m_demo.reset();
    return kResultOk;
  }
  PResult animate() override {
    if (m_demo == nullptr) {
      return kResultOk;
    }
    ++m_frame;
    m_demo->setFrame(m_frame);
    const PResult result = updateWorld(static_cast<float>(m_elapsedTime));
    if (result == kResultMissing) {
      ++m_skippedRenders;  // the renderer has not taken the last frame yet
    } else if (result != kResultOk) {
      return result;
    }
    const std::vector<std::string>& log = m_demo->log();
    for (; m_printed < log.size(); ++m_printed) {
      std::printf("%s\n", log[m_printed].c_str());
    }
    return kResultOk;
  }
  // Ends the loop normally once the frames have run.
  PResult frameCallback() override {
    if (m_frame >= m_frames) {
      return kResultNoStorage;  // 17: nothing more to do
    }
    return PApplication::frameCallback();
  }

  uint32_t framesRun() const { return m_frame; }
  uint32_t m_skippedRenders = 0;

private:
  std::unique_ptr<TestSupport::DemoWorld> m_demo;
  uint32_t m_frames;
  uint32_t m_frame = 0;
  size_t m_printed = 0;
};

} // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  uint32_t frames = 300;
  // The demo's own options are taken out before the driver reads the rest.
  std::vector<char*> arguments;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "-frames=", 8) == 0) {
      frames = static_cast<uint32_t>(std::strtoul(argv[i] + 8, nullptr, 10));
    } else if (std::strncmp(argv[i], "-workers=", 9) == 0) {
      PFramework::setWorkerCountSetting(static_cast<uint32_t>(std::strtoul(argv[i] + 9, nullptr, 10)));
    } else {
      arguments.push_back(argv[i]);
    }
  }
  DemoApplication application(frames);
  const int32_t status = PFramework::frameworkMain(static_cast<int32_t>(arguments.size()), arguments.data());
  std::printf("world_demo: %u frames, %u renders skipped, status %d\n", application.framesRun(),
              application.m_skippedRenders, status);
  terminateEngine();
  return status;
}
