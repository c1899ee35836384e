// Feeds arbitrary bytes to the hate record unpacker as a guest of a session
// in a small world (the player, an ally, two enemies and the host's
// character), so records that name them reach every check and push. The
// input buffer has exactly the given size: any read past it is an
// address-sanitizer report. The manager's pool is emptied after each input.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/ai/hate_commu.h"
#include "game/character/chr_game_view.h"
#include "game/character/testsupport/chr_query_scene.h"
#include "game/online/testsupport/coop_fixture.h"

namespace {

struct World {
  World()
      : scene({{"player", 1, 0, 0, 0, 1, 1},
               {"ally", 2, 0, 0, 0, 1, 1},
               {"wolf", 20001, 0, 0, 0, 2, 1},
               {"bear", 20002, 0, 0, 0, 2, 1, false, -1, 0, 100},
               {"host", 12, 0, 0, 0, 1, 0}}) {
    chrGameView().chrManager = &scene.manager;
    chrGameView().currentMapId = 7;
    coop.state.cmReady = true;
    coop.apply();
    CHateManager::install(&hate);
  }
  CoopFixture coop{1, 0b0011};
  CChrQueryScene scene;
  CHateManager hate;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World* world = new World;
  std::vector<uint8_t> copy(data, data + size);
  HateCommu::unpackRecord(copy.data(), static_cast<uint32_t>(copy.size()));
  world->hate.clearRequests();
  return 0;
}
