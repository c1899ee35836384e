// Character motion demo: characters walk, run, dash and swim to and fro on
// the physics test world (gait i % 4; characters 0-3 and 8-11 under a
// player controller, the others under an NPC controller). Every 30 frames it prints for each
// character the motion it asked for and the one playing, the cycle phase,
// the gait's speed and the playback rate. With --effects, two sides of
// characters exchange buffs instead: every frame prints the pending effect
// lists before the flush and what each character holds after it.
//   chr_motion_demo [--chars N] [--frames F] [--effects]
#include <cstdio>
#include <cstring>

#include "game/character/testsupport/chr_effects_scenario.h"
#include "game/character/testsupport/chr_motion_scenario.h"
#include "game/data/testsupport/recording_pool.h"
#include "tools/tool_args.h"

namespace {

constexpr int32_t kReportFrames = 30;
constexpr int32_t kMaxFrames = 1000000;

void printState(const ChrMotionScenario& s) {
  std::printf("frame %d:\n", s.frame());
  for (int32_t i = 0; i < s.count(); ++i) {
    const CChrBase& c = s.chr(i);
    std::printf("  %2d %-4s requested %4d playing %4d phase %5.3f speed %6.4f rate %5.3f x %7.3f swim mode %d\n", i,
                ChrMotionScenario::gaitName(ChrMotionScenario::gaitOf(i)), s.requestedMotion(i), c.getMotionId(0),
                static_cast<double>(c.getCyclePhase(0.0f)), static_cast<double>(s.gaitSpeed(i)),
                static_cast<double>(c.getMotionPlaySpeed()), static_cast<double>(c.position.x), c.swimMode);
  }
}

} // namespace

int main(int argc, char** argv) {
  int32_t chars = 8;
  int32_t frames = 600;
  bool effects = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--effects") == 0) {
      effects = true;
      continue;
    }
    const bool known = std::strcmp(argv[i], "--chars") == 0 || std::strcmp(argv[i], "--frames") == 0;
    if (!known) {
      std::fprintf(stderr, "chr_motion_demo: unknown option %s\n", argv[i]);
      return 1;
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr, "chr_motion_demo: %s takes a value\n", argv[i]);
      return 1;
    }
    const char* value = argv[++i];
    if (std::strcmp(argv[i - 1], "--chars") == 0) {
      if (!parseCount(value, 1, ChrMotionScenario::kMaxChars, &chars)) {
        std::fprintf(stderr, "chr_motion_demo: --chars takes a whole number from 1 to %d, not \"%s\"\n",
                     ChrMotionScenario::kMaxChars, value);
        return 1;
      }
    } else if (!parseCount(value, 0, kMaxFrames, &frames)) {
      std::fprintf(stderr, "chr_motion_demo: --frames takes a whole number from 0 to %d, not \"%s\"\n", kMaxFrames,
                   value);
      return 1;
    }
  }

  if (effects) {
    // The exchange needs a character on each side and at least one frame.
    const int rc = runEffectsScenario(chars < 2 ? 2 : chars, frames < 1 ? 1 : frames, stdout);
    if (rc == 1)
      std::fprintf(stderr, "chr_motion_demo: a flush did not give what was asked\n");
    return rc == 0 ? 0 : 1;
  }

  RecordingPool pool(RecordingPool::Mode::Workers, 2);
  if (!pool.initialized()) {
    std::fprintf(stderr, "chr_motion_demo: the pool did not start\n");
    return 1;
  }
  ChrMotionScenario scenario(chars);
  for (int32_t f = 0; f < frames; ++f) {
    pool.clear();
    scenario.step(&pool);
    if (scenario.frame() % kReportFrames == 0 || f + 1 == frames)
      printState(scenario);
  }
  std::printf("characters %d, frames %d\n", scenario.count(), scenario.frame());
  return 0;
}
