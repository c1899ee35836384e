// Character world demo: characters dropped onto the physics test world land,
// then walk: up the 0.5 step, at the 60 degree slope (which refuses them),
// over the rim of the 4 deep pit, and into the 1.4 deep water where they
// swim. Every 30 frames it prints each character's position, airborne byte,
// swim mode, fall distance and blocked timer. The crowd scene adds the
// local player's character with two high-rank enemies walking into it, and
// prints the push-outs and the player's battle records too.
//   chr_world_demo [--scene steps|crowd] [--frames F]
#include <cstdio>
#include <cstring>
#include <map>
#include <utility>

#include "game/character/testsupport/chr_world_scenario.h"
#include "game/data/testsupport/recording_pool.h"
#include "tools/tool_args.h"

namespace {

constexpr int32_t kReportFrames = 30;
constexpr int32_t kMaxFrames = 1000000;

void printState(const ChrWorldScenario& s) {
  std::printf("frame %d:\n", s.frame());
  for (int32_t i = 0; i < s.count(); ++i) {
    const CChrBase& c = s.chr(i);
    std::printf("  %2d %-6s x %7.3f y %7.3f z %7.3f airborne %d swim mode %d fall %6.3f blocked %4.1f\n", i,
                ChrWorldScenario::roleName(ChrWorldScenario::roleOf(i)), static_cast<double>(c.position.x),
                static_cast<double>(c.position.y), static_cast<double>(c.position.z), c.airborne, c.swimMode,
                static_cast<double>(c.airborne != 0 ? 0.0f : c.takeOffHeight),
                static_cast<double>(c.collisionHoldTimer));
  }
}

} // namespace

int main(int argc, char** argv) {
  ChrWorldScenario::Scene scene = ChrWorldScenario::Scene::Steps;
  int32_t frames = 1200;
  for (int i = 1; i < argc; i += 2) {
    if (i + 1 >= argc) {
      std::fprintf(stderr, "chr_world_demo: %s takes a value\n", argv[i]);
      return 1;
    }
    const char* value = argv[i + 1];
    if (std::strcmp(argv[i], "--scene") == 0) {
      if (std::strcmp(value, "steps") == 0) {
        scene = ChrWorldScenario::Scene::Steps;
      } else if (std::strcmp(value, "crowd") == 0) {
        scene = ChrWorldScenario::Scene::Crowd;
      } else {
        std::fprintf(stderr, "chr_world_demo: --scene takes steps or crowd, not \"%s\"\n", value);
        return 1;
      }
    } else if (std::strcmp(argv[i], "--frames") == 0) {
      if (!parseCount(value, 0, kMaxFrames, &frames)) {
        std::fprintf(stderr, "chr_world_demo: --frames takes a whole number from 0 to %d, not \"%s\"\n", kMaxFrames,
                     value);
        return 1;
      }
    } else {
      std::fprintf(stderr, "chr_world_demo: unknown option %s\n", argv[i]);
      return 1;
    }
  }

  RecordingPool pool(RecordingPool::Mode::Workers, 2);
  if (!pool.initialized()) {
    std::fprintf(stderr, "chr_world_demo: the pool did not start\n");
    return 1;
  }
  ChrWorldScenario scenario(scene);
  const bool crowd = scene == ChrWorldScenario::Scene::Crowd;
  // Push-outs of the current report block: (pushed, pusher) -> frames.
  std::map<std::pair<int32_t, int32_t>, int32_t> pushes;
  for (int32_t f = 0; f < frames; ++f) {
    pool.clear();
    scenario.step(&pool);
    for (const ChrWorldScenario::Push& p : scenario.pushes())
      ++pushes[{p.pushed, p.pusher}];
    if (scenario.frame() % kReportFrames != 0 && f + 1 != frames)
      continue;
    printState(scenario);
    if (!crowd)
      continue;
    std::printf("  push-outs (pushed<-pusher x frames):");
    for (const auto& [pair, n] : pushes)
      std::printf(" %d<-%d x%d", pair.first, pair.second, n);
    std::printf(pushes.empty() ? " none\n" : "\n");
    pushes.clear();
    std::printf("  battle records (opponent chara ids, 0 in battle):");
    const std::vector<uint16_t> opponents = scenario.battleOpponents();
    for (const uint16_t id : opponents)
      std::printf(" 0x%02x", id);
    std::printf(opponents.empty() ? " none\n" : "\n");
  }
  std::printf("characters %d, frames %d\n", scenario.count(), scenario.frame());
  return 0;
}
