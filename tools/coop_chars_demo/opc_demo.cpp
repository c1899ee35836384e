// The --opc part of the co-op character demo: another member's published
// record drives the manager of the other members' characters.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/battle/chr_key.h"
#include "game/character/chr_cmd_kinds.h"
#include "game/character/chr_cmd_manager.h"
#include "game/character/chr_controller.h"
#include "game/character/chr_manager.h"
#include "game/character/opc_manager.h"
#include "game/online/testsupport/coop_fixture.h"
#include "tools/coop_chars_demo/coop_chars_demo.h"

namespace {

constexpr uint16_t kHero = 100, kPartner = 200;

CChrManagerCm* g_world = nullptr;

std::string describe(const CChrBase* chr) {
  if (chr == nullptr)
    return "id=- ctrl=-";
  char text[48];
  const int32_t kind = chr->controller != nullptr ? chr->controller->getKind() : -1;
  if (kind < 0)
    std::snprintf(text, sizeof text, "id=%u ctrl=-", CChrKey{chr->getKey()}.charaId());
  else
    std::snprintf(text, sizeof text, "id=%u ctrl=%d", CChrKey{chr->getKey()}.charaId(), kind);
  return text;
}

} // namespace

std::string runOpcDemo(const CoopCharsDemoOptions& options) {
  const int32_t local = options.host ? 0 : 1;
  const int32_t member = 1 - local;
  CoopFixture coop(local, 0b011);
  auto world = std::make_unique<CChrManagerCm>();
  g_world = world.get();
  CChrCmdManager::instance();
  const ChrCmdLinks oldLinks = chrCmdLinks();
  ChrCmdLinks links = oldLinks;
  links.worldChrManager = [] { return g_world; };
  setChrCmdLinks(links);
  CChrCtrlManager controllers;
  CChrCtrlManager* oldControllers = CChrCtrlManager::install(&controllers);
  std::string out;
  {
    COpcManager opc;
    COpcManager* oldOpc = COpcManager::install(&opc);
    std::vector<uint8_t> operatedPart(COpcManager::kOperatedPartSize, 0);
    std::vector<uint8_t> partnerPart(COpcManager::kPartnerPartSize, 0);
    for (int32_t frame = 0; frame < options.frames; ++frame) {
      uint16_t operatedId = kHero, partnerId = kPartner;
      if (frame >= 2 * options.frames / 3 && options.frames >= 3) {
        operatedId = 0;
        partnerId = 0;
      } else if (frame >= options.frames / 3 && options.frames >= 3) {
        operatedId = kPartner;
        partnerId = kHero;
      }
      std::memcpy(operatedPart.data(), &operatedId, 2);
      std::memcpy(partnerPart.data() + 20, &partnerId, 2);
      coop.writePeer<uint16_t>(member, CmPeerRecord::kPartnerCharaId, partnerId);
      opc.applyMemberRecord(member, operatedPart.data(), partnerPart.data());
      char head[64];
      std::snprintf(head, sizeof head, "frame %d record op=%u partner=%u", frame, operatedId, partnerId);
      out += head;
      out += " | operated " + describe(opc.getOperatedChr(member));
      out += " | partner " + describe(opc.getPartnerChr(member));
      out += " | characters " + std::to_string(world->count()) + "\n";
    }
    opc.removeAll();
    COpcManager::install(oldOpc);
  }
  CChrCtrlManager::install(oldControllers);
  setChrCmdLinks(oldLinks);
  world.reset();
  g_world = nullptr;
  CChrCmdManager::destroy();
  return out;
}
