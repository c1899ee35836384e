// Character movement demo: characters warp onto the physics test ground,
// a leader walks a loop with a follower behind it, one character steers back
// and forth, one walks to a point and stops, and the rest crowd through the
// gap between two wall boxes to their spots. Every 60 frames it prints each
// character's position and facing and the push-outs of those frames (who
// was pushed by whom, how often); with --csv it writes every character's
// position of every frame for a plot.
//   chr_move_demo [--chars N] [--frames F] [--csv <file>]
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

#include "game/character/testsupport/chr_move_scenario.h"
#include "game/data/testsupport/recording_pool.h"
#include "tools/tool_args.h"

namespace {

constexpr int32_t kReportFrames = 60;
constexpr int32_t kMaxFrames = 1000000;
constexpr float kDegrees = 57.29578f;

void printPositions(const ChrMoveScenario& s) {
  std::printf("frame %d:\n", s.frame());
  for (int32_t i = 0; i < s.count(); ++i) {
    const CChrBase& c = s.chr(i);
    std::printf("  %2d %-8s x %7.3f y %6.3f z %7.3f facing %7.1f\n", i,
                ChrMoveScenario::roleName(ChrMoveScenario::roleOf(i)), static_cast<double>(c.position.x),
                static_cast<double>(c.position.y), static_cast<double>(c.position.z),
                static_cast<double>(c.yaw * kDegrees));
  }
}

} // namespace

int main(int argc, char** argv) {
  int32_t chars = 16, frames = 900;
  const char* csvPath = nullptr;
  for (int i = 1; i < argc; i += 2) {
    if (i + 1 >= argc) {
      std::fprintf(stderr, "chr_move_demo: %s takes a value\n", argv[i]);
      return 1;
    }
    const char* value = argv[i + 1];
    if (std::strcmp(argv[i], "--chars") == 0) {
      if (!parseCount(value, 1, ChrMoveScenario::kMaxChars, &chars)) {
        std::fprintf(stderr, "chr_move_demo: --chars takes a whole number from 1 to %d, not \"%s\"\n",
                     ChrMoveScenario::kMaxChars, value);
        return 1;
      }
    } else if (std::strcmp(argv[i], "--frames") == 0) {
      if (!parseCount(value, 0, kMaxFrames, &frames)) {
        std::fprintf(stderr, "chr_move_demo: --frames takes a whole number from 0 to %d, not \"%s\"\n", kMaxFrames,
                     value);
        return 1;
      }
    } else if (std::strcmp(argv[i], "--csv") == 0) {
      csvPath = value;
    } else {
      std::fprintf(stderr, "chr_move_demo: unknown option %s\n", argv[i]);
      return 1;
    }
  }

  std::FILE* csv = nullptr;
  if (csvPath != nullptr) {
    csv = std::fopen(csvPath, "w");
    if (csv == nullptr) {
      std::fprintf(stderr, "chr_move_demo: cannot write %s: %s\n", csvPath, std::strerror(errno));
      return 1;
    }
    std::fprintf(csv, "frame,character,x,y,z\n");
  }

  RecordingPool pool(RecordingPool::Mode::Workers, 2);
  if (!pool.initialized()) {
    std::fprintf(stderr, "chr_move_demo: the pool did not start\n");
    if (csv != nullptr)
      std::fclose(csv);
    return 1;
  }
  ChrMoveScenario scenario(chars);
  // Push-outs of the current report block: (pushed, pusher) -> frames.
  std::map<std::pair<int32_t, int32_t>, int32_t> pushes;
  int32_t pushTotal = 0;
  for (int32_t f = 0; f < frames; ++f) {
    pool.clear();
    scenario.step(&pool);
    for (const ChrMoveScenario::Push& p : scenario.pushes())
      ++pushes[{p.pushed, p.pusher}];
    pushTotal += static_cast<int32_t>(scenario.pushes().size());
    if (csv != nullptr)
      for (int32_t i = 0; i < scenario.count(); ++i) {
        const float4& p = scenario.chr(i).position;
        std::fprintf(csv, "%d,%d,%.4f,%.4f,%.4f\n", f, i, static_cast<double>(p.x), static_cast<double>(p.y),
                     static_cast<double>(p.z));
      }
    // The first frame shows the warps landed.
    if (scenario.frame() == 1 || scenario.frame() % kReportFrames == 0 || f + 1 == frames) {
      printPositions(scenario);
      std::printf("  push-outs (pushed<-pusher x frames):");
      for (const auto& [pair, n] : pushes)
        std::printf(" %d<-%d x%d", pair.first, pair.second, n);
      std::printf(pushes.empty() ? " none\n" : "\n");
      pushes.clear();
    }
  }
  int32_t arrived = 0, crowd = 0;
  for (int32_t i = 0; i < scenario.count(); ++i)
    if (ChrMoveScenario::roleOf(i) == ChrMoveScenario::Role::Crowd) {
      ++crowd;
      arrived += scenario.crowdStage(i) == 3 ? 1 : 0;
    }
  std::printf("characters %d, frames %d, push-outs %d, crowd at their spots %d of %d\n", scenario.count(),
              scenario.frame(), pushTotal, arrived, crowd);
  if (csv != nullptr && std::fclose(csv) != 0) {
    std::fprintf(stderr, "chr_move_demo: writing %s failed\n", csvPath);
    return 1;
  }
  return 0;
}
