#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/character/model/chr_model.h"
#include "game/character/testsupport/chr_motion_scenario.h"
#include "game/data/testsupport/recording_pool.h"

namespace {

using Gait = ChrMotionScenario::Gait;

constexpr int32_t kChars = 8;
constexpr int32_t kFrames = 600;

// Every character's state after every frame.
struct MotionRun {
  struct Sample {
    float x;
    int32_t requested, playing;
    float phase, speed, rate, playSpeed;
  };
  std::vector<Sample> samples;  // frame-major
  const Sample& at(int32_t frame, int32_t chr) const { return samples[static_cast<size_t>(frame * kChars + chr)]; }
};

MotionRun runMotion(RecordingPool::Mode mode) {
  RecordingPool pool(mode, 3);
  EXPECT_TRUE(pool.initialized());
  MotionRun run;
  ChrMotionScenario s(kChars);
  EXPECT_EQ(s.count(), kChars);
  for (int32_t f = 0; f < kFrames; ++f) {
    pool.clear();
    s.step(&pool);
    for (int32_t i = 0; i < kChars; ++i) {
      const CChrBase& c = s.chr(i);
      run.samples.push_back({c.position.x, s.requestedMotion(i), c.getMotionId(0), c.getCyclePhase(0.0f),
                             s.gaitSpeed(i), s.gaitRate(i), c.getMotionPlaySpeed()});
    }
  }
  return run;
}

class ChrMotionScenarioTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { s_run = new MotionRun(runMotion(RecordingPool::Mode::Inline)); }
  static void TearDownTestSuite() {
    delete s_run;
    s_run = nullptr;
  }
  static const MotionRun& run() { return *s_run; }

private:
  static MotionRun* s_run;
};
MotionRun* ChrMotionScenarioTest::s_run = nullptr;

TEST_F(ChrMotionScenarioTest, EachGaitPlaysItsMotionAtItsRate) {
  // Land gaits from the start, swimmers once they are past the shore.
  const int32_t motions[4] = {100, 200, 300, 360};
  const int32_t settled = ChrMotionScenario::kStartFrame + 120;
  for (int32_t i = 0; i < kChars; ++i) {
    SCOPED_TRACE(i);
    const MotionRun::Sample& before = run().at(ChrMotionScenario::kStartFrame - 2, i);
    EXPECT_EQ(before.playing, 50);  // standing while they land
    EXPECT_EQ(before.speed, 0.0f);
    for (int32_t f = settled; f < kFrames; ++f) {
      const MotionRun::Sample& s = run().at(f, i);
      ASSERT_EQ(s.playing, motions[i % 4]) << f;
      ASSERT_EQ(s.requested, s.playing) << f;
      ASSERT_FLOAT_EQ(s.playSpeed, s.rate) << f;
      ASSERT_GT(s.speed, 0.0f) << f;
    }
  }
  // Player-driven characters match the fixed strides at rate 1 (walk, run,
  // swim); the others play at the record's factors.
  EXPECT_FLOAT_EQ(run().at(kFrames - 1, 0).rate, 1.0f);
  EXPECT_FLOAT_EQ(run().at(kFrames - 1, 1).rate, 1.0f);
  EXPECT_FLOAT_EQ(run().at(kFrames - 1, 3).rate, 1.0f);
  EXPECT_FLOAT_EQ(run().at(kFrames - 1, 4).rate, 1.2f);
  EXPECT_FLOAT_EQ(run().at(kFrames - 1, 5).rate, 1.1f);
}

TEST_F(ChrMotionScenarioTest, TheCyclePhaseAdvancesByTheRateOverTheCycle) {
  // Cycle frames: walk 30, run and dash a third of 60 and 45, swim run a third of 60.
  const float cycle[4] = {30.0f, 20.0f, 15.0f, 20.0f};
  for (int32_t i = 0; i < kChars; ++i) {
    SCOPED_TRACE(i);
    for (int32_t f = ChrMotionScenario::kStartFrame + 121; f < kFrames; ++f) {
      const MotionRun::Sample& a = run().at(f - 1, i);
      const MotionRun::Sample& b = run().at(f, i);
      float advance = b.phase - a.phase;
      advance -= std::floor(advance);
      ASSERT_NEAR(advance, b.rate / cycle[i % 4] - std::floor(b.rate / cycle[i % 4]), 2e-4f) << f;
    }
  }
}

TEST_F(ChrMotionScenarioTest, CharactersPaceBetweenTheirEnds) {
  // Each one first makes for its far end, then stays between its two ends
  // and reaches the near one as well.
  for (int32_t i = 0; i < kChars; ++i) {
    SCOPED_TRACE(i);
    const float a = ChrMotionScenario::endPoint(i, false).x;
    const float b = ChrMotionScenario::endPoint(i, true).x;
    int32_t f = ChrMotionScenario::kStartFrame;
    while (f < kFrames && std::fabs(run().at(f, i).x - b) > 0.6f)
      ++f;
    ASSERT_LT(f, kFrames);
    float nearest = 1e9f;
    for (; f < kFrames; ++f) {
      const float x = run().at(f, i).x;
      ASSERT_GT(x, std::fmin(a, b) - 0.6f) << f;
      ASSERT_LT(x, std::fmax(a, b) + 0.6f) << f;
      nearest = std::fmin(nearest, std::fabs(x - a));
    }
    EXPECT_LT(nearest, 0.6f);
  }
}

TEST_F(ChrMotionScenarioTest, WorkerThreadsGiveTheSameRun) {
  const MotionRun workers = runMotion(RecordingPool::Mode::Workers);
  ASSERT_EQ(workers.samples.size(), run().samples.size());
  for (size_t k = 0; k < workers.samples.size(); ++k) {
    const MotionRun::Sample& w = workers.samples[k];
    const MotionRun::Sample& s = run().samples[k];
    ASSERT_EQ(w.x, s.x) << k;
    ASSERT_EQ(w.playing, s.playing) << k;
    ASSERT_EQ(w.phase, s.phase) << k;
  }
}

} // namespace
