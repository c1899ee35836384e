// Character world demo: characters dropped onto the physics test world land,
// then walk: up the 0.5 step, at the 60 degree slope (which refuses them),
// over the rim of the 4 deep pit, and into the 1.4 deep water where they
// swim. Every 30 frames it prints each character's position, airborne byte,
// swim mode, fall distance and blocked timer. The crowd scene adds the
// local player's character with two high-rank enemies walking into it, and
// prints the push-outs and the player's battle records too. The town scene
// has townspeople pace between stone and shallow water, the player lock on
// to one of them with a guide arrow, and its companion follow and place
// itself beside it; every 60 frames it prints the sounds and effects that
// started (ids and positions), the voices played, the arrow slot, the
// markers and the event slots; --takeover re-creates a townsperson mid-walk
// (at the middle frame) and prints the state the new one took over.
//   chr_world_demo [--scene steps|crowd|town] [--frames F] [--takeover]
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

constexpr int32_t kTownReportFrames = 60;
constexpr int32_t kTakeoverIndex = 2;

void printStarted(const char* what, const std::vector<ChrTownScenario::Started>& list) {
  std::printf("  %s:", what);
  for (const ChrTownScenario::Started& s : list)
    std::printf(" %d@(%.2f,%.2f,%.2f)", s.id, static_cast<double>(s.position.x), static_cast<double>(s.position.y),
                static_cast<double>(s.position.z));
  std::printf(list.empty() ? " none\n" : "\n");
}

// What the take-over print compares: the old character's state as it left.
struct TakenState {
  long long hp;
  uint32_t targetKey;
  int battle;
  float4 position;
  float yaw;
  explicit TakenState(const CChrBase& c)
      : hp(static_cast<long long>(c.getHp())), targetKey(c.getTargetKey()), battle(c.battleStatus.isActive() ? 1 : 0),
        position(c.position), yaw(c.yaw) {}
};

void printTakeover(int32_t frame, const TakenState& old, const TakenState& now, uint16_t charaId) {
  std::printf("frame %d: takeover of chara %u\n", frame, static_cast<unsigned>(charaId));
  std::printf("  hp %lld -> %lld, target key 0x%08x -> 0x%08x, battle %d -> %d\n", old.hp, now.hp, old.targetKey,
              now.targetKey, old.battle, now.battle);
  std::printf("  position (%.3f,%.3f,%.3f) -> (%.3f,%.3f,%.3f), facing %.4f -> %.4f\n",
              static_cast<double>(old.position.x), static_cast<double>(old.position.y),
              static_cast<double>(old.position.z), static_cast<double>(now.position.x),
              static_cast<double>(now.position.y), static_cast<double>(now.position.z), static_cast<double>(old.yaw),
              static_cast<double>(now.yaw));
}

int runTown(int32_t frames, bool takeover, RecordingPool& pool) {
  ChrTownScenario town;
  std::vector<ChrTownScenario::Started> sounds, effects;
  const int32_t takeoverFrame = frames / 2;
  for (int32_t f = 0; f < frames; ++f) {
    pool.clear();
    town.step(&pool);
    sounds.insert(sounds.end(), town.sounds().begin(), town.sounds().end());
    effects.insert(effects.end(), town.effects().begin(), town.effects().end());
    if (takeover && f + 1 == takeoverFrame) {
      // Kept for the print: the old character leaves with the re-creation.
      const TakenState before(town.chr(kTakeoverIndex));
      const CTestChr& c = town.recreate(kTakeoverIndex);
      printTakeover(town.frame(), before, TakenState(c), c.getCharaId());
    }
    if (town.frame() % kTownReportFrames != 0 && f + 1 != frames)
      continue;
    std::printf("frame %d:\n", town.frame());
    for (int32_t i = 0; i < town.count(); ++i) {
      const CTestChr& c = town.chr(i);
      std::printf("  %d %-9s x %7.3f y %7.3f z %7.3f in water %d swim mode %d\n", i, ChrTownScenario::roleName(i),
                  static_cast<double>(c.position.x), static_cast<double>(c.position.y),
                  static_cast<double>(c.position.z), c.inWater, c.swimMode);
    }
    printStarted("sounds", sounds);
    printStarted("effects", effects);
    sounds.clear();
    effects.clear();
    const CTestChr& player = town.chr(ChrTownScenario::kPlayer);
    std::printf("  voices %d, placements %d, arrow slot %d (shown once %d)\n", town.voicesPlayed(),
                town.placements(), player.arrowSlotDrawn, player.arrowSlots[0].shownOnce);
    std::printf("  markers:");
    for (int32_t i = 0; i < town.count(); ++i)
      for (int32_t k = 0; k < CChrBase::kMarkerKinds; ++k)
        if (town.chr(i).markerHandles[k] >= 0)
          std::printf(" %d:%d=%d", i, k, town.chr(i).markerHandles[k]);
    std::printf("\n  event slots (chr: armed/active chapter-number):");
    for (int32_t i = 0; i < town.count(); ++i)
      for (int32_t k = 0; k < CChrBase::kEventSlots; ++k) {
        const CTestChr& c = town.chr(i);
        if (c.eventSlotArmed[k] != 0 || c.eventSlotActive[k] != 0)
          std::printf(" %d: %d/%d %d-%d", i, c.eventSlotArmed[k], c.eventSlotActive[k], c.eventSlotChapter[k],
                      c.eventSlotNumber[k]);
      }
    std::printf("\n");
  }
  std::printf("characters %d, frames %d\n", town.count(), town.frame());
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  ChrWorldScenario::Scene scene = ChrWorldScenario::Scene::Steps;
  bool town = false, takeover = false;
  int32_t frames = 1200;
  for (int i = 1; i < argc; i += 2) {
    if (std::strcmp(argv[i], "--takeover") == 0) {
      takeover = true;
      --i;
      continue;
    }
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
      } else if (std::strcmp(value, "town") == 0) {
        town = true;
      } else {
        std::fprintf(stderr, "chr_world_demo: --scene takes steps, crowd or town, not \"%s\"\n", value);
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
  if (takeover && !town) {
    std::fprintf(stderr, "chr_world_demo: --takeover needs --scene town\n");
    return 1;
  }
  if (town)
    return runTown(frames, takeover, pool);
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
