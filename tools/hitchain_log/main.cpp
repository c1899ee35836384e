// Hit-chain log: counts a sequence of hits into one chain and prints every
// listener call (codes 0 first hit, 1 second, 2 later, 3 ended) and the
// arguments of the chain-end info message 1084.
//
//   hitchain_log [damage ...]
//
// The chained character reels (attacked reaction 2) while the hits land and
// for two frames after the last one, then recovers: the chain ends in the
// next frame. A second chain is then started and its character removed.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "game/battle/hit_chain.h"
#include "game/character/chr_manager.h"
#include "game/character/chr_static.h"

namespace {

struct Scene {
  CChrStatic table;
  CChrBase target;
  CChrBase* cell = nullptr;
  int32_t slot = -1;
  int32_t reaction = 0;
  int32_t frame = 0;
};
Scene* g_scene = nullptr;

constexpr uint16_t kTargetId = 100;

void printChain(const char* what, const HIT_CHAIN& chain) {
  std::printf("frame %d: %s hits %d total %d rate %.7f peak %.1f\n", g_scene->frame, what, chain.hits, chain.total,
              static_cast<double>(chain.rate), static_cast<double>(chain.peak));
}

void listener(HIT_CHAIN chain, int32_t code) {
  std::printf("frame %d: listener code %d\n", g_scene->frame, code);
  printChain("  chain", chain);
}

HitChainQueries sceneQueries() {
  HitChainQueries q;
  q.findChrByKey = [](CChrKey key) {
    ChrHandle handle;
    if (key.charaId() == kTargetId && g_scene->cell != nullptr) {
      handle.slot = &g_scene->cell;
      handle.serial.value = g_scene->table.handleSerial(g_scene->slot);
    }
    return handle;
  };
  q.resolveChrId = [](uint16_t id, uint8_t) { return id == kTargetId ? g_scene->cell : nullptr; };
  q.attackedReaction = [](const CChrBase*) { return g_scene->reaction; };
  q.postChainEnd = [](int32_t hits, int32_t total) {
    std::printf("frame %d: info 1084 (%d, %d)\n", g_scene->frame, hits, total);
  };
  return q;
}

} // namespace

int main(int argc, char** argv) {
  std::vector<int32_t> damages;
  for (int i = 1; i < argc; ++i)
    damages.push_back(static_cast<int32_t>(std::strtol(argv[i], nullptr, 10)));
  if (damages.empty())
    damages = {100, 200, 50};

  Scene scene;
  g_scene = &scene;
  const CChrKey key = CChrKey::make(1, 0, kTargetId);
  scene.slot = scene.table.registerChr(&scene.target, key.value, 1);
  scene.cell = &scene.target;
  setHitChainQueries(sceneQueries());
  CHitChainMng manager;
  CHitChainMng::setInstance(&manager);
  manager.setListener(listener);

  scene.reaction = 2;
  for (int32_t damage : damages) {
    const bool counted = addChainHit(key, damage, static_cast<float>(damage), false);
    std::printf("frame %d: hit damage %d %s\n", scene.frame, damage, counted ? "counted" : "refused");
    updateHitChains();
    ++scene.frame;
  }
  for (int i = 0; i < 2; ++i, ++scene.frame)
    updateHitChains();
  scene.reaction = 0;
  updateHitChains();
  printChain("after recovery:", manager.chain(0));
  ++scene.frame;

  // A second chain whose character goes.
  addChainHit(key, 10, 10.0f, false);
  manager.onChrRemoved(key);
  printChain("after removal:", manager.chain(0));

  CHitChainMng::setInstance(nullptr);
  setHitChainQueries(HitChainQueries{});
  scene.table.releaseChr(scene.slot, scene.table.slot(scene.slot)->serial);
  return 0;
}
