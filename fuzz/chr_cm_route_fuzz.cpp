// A received co-op command of arbitrary bytes routed by receiveCharaCommand
// (and asked of dispatchCharaCommand), then run where it landed: the member
// character's and the local character's received lists, the pending
// member-data list and the waiting lists. Each node's payload is a heap block
// of exactly the command's size, so any read past it is an address-sanitizer
// report.
//
// Input: one byte choosing the key written at 8 (0 as given, 1 the member
// character's, 2 the local character's, 3 a member without a character
// yet), then the command. The session is hosted here (member 0 of 0-3).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "game/character/chr_cm_cmd_route.h"
#include "game/character/chr_game_view.h"
#include "game/character/chr_manager.h"
#include "game/character/chr_member_upkeep.h"
#include "game/character/chr_obase_cm.h"
#include "game/character/opc_manager.h"
#include "game/online/cm_cmd_manager.h"
#include "game/online/coop_host_copy.h"
#include "game/online/net_matching.h"
#include "game/online/raid_command_mng.h"

namespace {

constexpr uint16_t kMemberId = 100, kLocalId = 500, kWaitingId = 300;

struct Scene {
  Scene() {
    CoopSessionState state;
    state.inSession = true;
    state.isHost = true;
    state.coopFlag = true;
    state.matchingSetUp = true;
    state.memberMask = 0b1111;
    state.cachedMemberMask = 0b1111;
    scope = new CoopGuestScope(state);
    chrGameView().chrManager = &world;
    chrGameView().currentMapId = 0x123;
    COpcManager::install(&opc);
    CRaidCommandMngCm::install(&raid);
    CCmShareData* share = GetCmShareData();
    for (int32_t m = 1; m < 4; ++m) {
      CmPeerRecord* peer = share->peerRecord(m);
      peer->bytes[CmPeerRecord::kFlags] = CmPeerRecord::kReceived | (m == 1 ? CmPeerRecord::kAnnounced : 0);
      peer->write<uint16_t>(CmPeerRecord::kOwnCharaId, m == 1 ? kMemberId : kWaitingId);
    }
    opc.active = 0; // member data is stored, no character is made or removed
    startCoopCharaCommands();
    member.setKey(CChrKey::make(1, 0x80, kMemberId).value);
    world.addChr(&member);
    opc.operatedChrs[0] = &member;
    local.setKey(CChrKey::make(0, 0, kLocalId).value);
    world.addChr(&local);
  }
  CChrManagerCm world;
  COpcManager opc;
  CRaidCommandMngCm raid;
  CChrObaseCm member;
  CChrObaseCm local;
  CoopGuestScope* scope = nullptr;
};

Scene& scene() {
  static Scene* s = new Scene;
  return *s;
}

CCmCmdNode* nodeOf(const uint8_t* data, size_t size) {
  CCmCmdFluid* node = CCmCmdManager::getInstance()->allocFluid();
  if (node != nullptr && node->allocPayload(data, static_cast<uint32_t>(size), kCmTargetNone) == nullptr) {
    node->process();
    return nullptr;
  }
  return node;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size - 1 > kCmFluidPayloadMax)
    return 0;
  Scene& s = scene();
  std::vector<uint8_t> bytes(data + 1, data + size);
  const uint32_t keys[] = {0, s.member.getKey(), s.local.getKey(), CChrKey::make(2, 0, kWaitingId).value};
  if ((data[0] & 3) != 0 && bytes.size() >= 12)
    std::memcpy(bytes.data() + 8, &keys[data[0] & 3], 4);

  if (CCmCmdNode* node = nodeOf(bytes.data(), bytes.size())) {
    dispatchCharaCommand(node);
    node->process();
  }
  if (CCmCmdNode* node = nodeOf(bytes.data(), bytes.size())) {
    const int answer = receiveCharaCommand(node);
    if (answer == kRouteNotTaken)
      node->process();
  }
  s.member.runReceivedCmCmdsA(1);
  s.member.runReceivedCmCmdsB();
  s.local.runReceivedCmCmdsA(1);
  processPendingMemberData();
  deliverMemberCommands();
  // Nothing may stay queued from one input to the next.
  getMemberWaitingList(2).releaseAll();
  getPendingMemberDataList().releaseAll();
  return 0;
}
