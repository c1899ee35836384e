// Party demo: enters a small fixture field headless. The party record holds
// the given members; the party is created at the entry point (the player,
// then each member through a creation request at its spawn point, a post
// behind the player blocking the first spawn direction), the operated
// member is switched when asked, and twenty townsfolk walk a circle around
// the player while the manager hands out its full-detail budget and the four
// character light slots every frame.
//   party_demo [--data fixture] [--party 2,3,8] [--frames 300] [--switch 3]
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/battle/chr_key.h"
#include "game/character/chr_base.h"
#include "game/character/chr_controller.h"
#include "game/character/chr_manager.h"
#include "game/character/chr_roster.h"
#include "game/character/chr_team.h"
#include "game/character/testsupport/chr_budget_fixture.h"
#include "game/character/testsupport/test_chr.h"
#include "game/map/physics_objects.h"
#include "game/map/physics_test_world.h"
#include "tools/tool_args.h"

namespace {

constexpr uint16_t kMainChara = 1;
constexpr int32_t kTownsfolk = 20;
constexpr int32_t kPrintEvery = 60;

CChrManagerCm* g_manager = nullptr;

struct Options {
  std::vector<uint16_t> party{2, 3, 8};
  int32_t frames = 300;
  int32_t switchTo = -1;
};

bool parseParty(const char* text, std::vector<uint16_t>* out) {
  out->clear();
  std::string list = text;
  size_t start = 0;
  while (start <= list.size()) {
    const size_t comma = list.find(',', start);
    const std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    int32_t id = 0;
    if (!parseCount(item.c_str(), 2, 59999, &id) || out->size() >= CHR_PARTY_DATA::kSlotCount)
      return false;
    out->push_back(static_cast<uint16_t>(id));
    if (comma == std::string::npos)
      break;
    start = comma + 1;
  }
  return !out->empty();
}

bool parseOptions(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    if (std::strcmp(a, "--data") == 0 && v != nullptr) {
      if (std::strcmp(v, "fixture") != 0)
        return false;
    } else if (std::strcmp(a, "--party") == 0 && v != nullptr) {
      if (!parseParty(v, &o->party))
        return false;
    } else if (std::strcmp(a, "--frames") == 0 && v != nullptr) {
      if (!parseCount(v, 1, 100000, &o->frames))
        return false;
    } else if (std::strcmp(a, "--switch") == 0 && v != nullptr) {
      if (!parseCount(v, 1, 59999, &o->switchTo))
        return false;
    } else {
      return false;
    }
    ++i;
  }
  return true;
}

void printCharacter(const CChrBase& chr, const char* role) {
  const CChrKey key{chr.getKey()};
  std::printf("  %-8s key %08x  chara %5u  owner %3u  at (%7.3f, %6.3f, %7.3f)\n", role, chr.getKey(),
              key.charaId(), key.owner(), chr.position.x, chr.position.y, chr.position.z);
}

void printBudget(int32_t frame, const std::vector<std::unique_ptr<CModelPresenceChr>>& folk, int32_t lightsLeft) {
  std::printf("frame %d: lights switched off %d\n", frame, lightsLeft);
  for (const auto& c : folk) {
    std::printf("  chara %5u rank %2d %s", CChrKey{c->getKey()}.charaId(), c->priorityKey,
                c->reducedDetail != 0 ? "reduced" : "full   ");
    for (int32_t s = 0; s < CChrBase::kModelSlots; ++s)
      if (c->modelLightSlot[s] != CChrBase::kNoLightSlot)
        std::printf("  light %d -> slot %u", s, c->modelLightSlot[s]);
    std::printf("\n");
  }
}

} // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parseOptions(argc, argv, &options)) {
    std::fprintf(stderr,
                 "usage: party_demo [--data fixture] [--party id,id,...] [--frames 1-100000] [--switch id]\n");
    return 2;
  }

  ScopedPlayerParty party({});
  party.party().mainId = kMainChara;
  party.party().operatedSlot = CHR_PARTY_DATA::kSlotCount;
  for (size_t i = 0; i < options.party.size(); ++i)
    party.party().members[i] = options.party[i];

  PhysicsTestWorld world;
  PhysicsWorld* previousWorld = installPhysicsWorld(&world);
  const float4 entry{0.0f, 0.0f, 0.0f, 0.0f};
  // A post 1.5 behind the entry point: the spawn direction straight behind is blocked.
  world.addBox(float4{-0.3f, -1.0f, -1.7f, 0.0f}, float4{0.3f, 3.0f, -1.3f, 0.0f});

  CTeamManager teams;
  CTeamManager* previousTeams = CTeamManager::install(&teams);
  CChrManagerCm manager;
  g_manager = &manager;
  ChrRosterLinks links;
  links.requestCharaCreate = [](const CChrCreateInfo& info) { return g_manager->createChr(info, nullptr).get() != nullptr; };
  setChrRosterLinks(links);

  std::printf("entering the fixture field: party main %u, members", kMainChara);
  for (const uint16_t id : options.party)
    std::printf(" %u", id);
  std::printf("\n");
  manager.createParty(entry, 0.0f, false);
  CChrControllerBase playerInput(CChrControllerBase::kKindPlayer);
  if (CChrBase* player = manager.getPlayerChr(); player != nullptr && manager.playerController == nullptr) {
    playerInput.attach(CChrManagerCm::handleOf(player));
    manager.playerController = &playerInput;
  }
  std::printf("created %d characters:\n", manager.count());
  for (const CChrBase* c : manager.chrs())
    printCharacter(*c, c == manager.getPlayerChr() ? "player" : "member");

  if (options.switchTo >= 0) {
    CChrBase* target = manager.findChrById(CChrKey::make(0, 0, static_cast<uint16_t>(options.switchTo)).value);
    if (target == nullptr) {
      std::printf("switch: chara %d is not on the field\n", options.switchTo);
    } else {
      manager.changePlayerChr(CChrManagerCm::handleOf(target));
      const CChrBase* now = manager.getPlayerChr();
      std::printf("switch: the operated member is chara %u\n", now != nullptr ? CChrKey{now->getKey()}.charaId() : 0);
    }
  }

  // The townsfolk: ranks follow their distance to the player, every third
  // carries a light on model slot 0 and every fifth also on slot 1.
  std::vector<std::unique_ptr<CModelPresenceChr>> folk;
  for (int32_t i = 0; i < kTownsfolk; ++i) {
    folk.push_back(std::make_unique<CModelPresenceChr>(static_cast<uint16_t>(500 + i)));
    CModelPresenceChr& c = *folk.back();
    c.modelHasLight[0] = i % 3 == 0 ? 1 : 0;
    c.modelHasLight[1] = i % 5 == 0 ? 1 : 0;
    manager.insertChr(&c);
  }
  std::vector<int32_t> switchedOff;
  manager.switchOffLight = [&switchedOff](int32_t id) { switchedOff.push_back(id); };
  for (int32_t frame = 0; frame < options.frames; ++frame) {
    const CChrBase* player = manager.getPlayerChr();
    const float4 centre = player != nullptr ? player->position : entry;
    for (int32_t i = 0; i < kTownsfolk; ++i) {
      CModelPresenceChr& c = *folk[static_cast<size_t>(i)];
      const float angle = 0.01f * static_cast<float>(frame) + 0.314159f * static_cast<float>(i);
      const float radius = 3.0f + static_cast<float>((i * 7) % 20);
      c.position = float4{centre.x + radius * std::cos(angle), 0.0f, centre.z + radius * std::sin(angle), 0.0f};
      c.priorityKey = 1 + static_cast<int32_t>(std::floor(radius + 5.0f * std::sin(angle)));
    }
    switchedOff.clear();
    const int32_t left = manager.updateDetailBudget();
    if (frame % kPrintEvery == 0)
      printBudget(frame, folk, left);
  }

  for (auto& c : folk)
    manager.removeChr(c.get());
  if (manager.playerController == &playerInput) {
    playerInput.detach();
    manager.playerController = nullptr;
  }
  manager.releaseLocalPlayerChr();
  for (CChrBase* c : std::vector<CChrBase*>(manager.chrs()))
    manager.releaseChr(c);
  setChrRosterLinks(ChrRosterLinks{});
  CTeamManager::install(previousTeams);
  installPhysicsWorld(previousWorld);
  return 0;
}
