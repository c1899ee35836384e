#include "game/character/chr_cm_cmd_route.h"

#include <cstring>

#include "game/ai/hate_commu.h"
#include "game/character/chr_base.h"
#include "game/character/chr_base_cm.h"
#include "game/character/chr_cm_cmd_obj.h"
#include "game/character/chr_cmd_kinds.h"
#include "game/character/chr_coop_identity.h"
#include "game/character/chr_enemy_cm.h"
#include "game/character/chr_game_view.h"
#include "game/character/chr_manager.h"
#include "game/character/chr_obase_cm.h"
#include "game/character/chr_member_upkeep.h"
#include "game/character/opc_manager.h"
#include "game/map/chr_arrangement.h"
#include "game/online/cm_cmd_manager.h"
#include "game/online/cm_cmd_node.h"
#include "game/online/cm_cmd_proc.h"
#include "game/online/coop_host_copy.h"
#include "game/online/net_matching.h"
#include "game/online/raid_command_mng.h"

namespace {

constexpr uint32_t kHeadSize = sizeof(CmCmdChrHead);
constexpr uint32_t kPayloadHeadSize = 4; // sub-kind, parameter, 16-bit length
constexpr int32_t kPartyCapacity = 7;

CCmCmdProcNode& receiveNode() {
  static CCmCmdProcNode node(receiveCharaCommand, kCharaCommandHandlerOrder);
  return node;
}
CCmCmdProcNode& dispatchNode() {
  static CCmCmdProcNode node(dispatchCharaCommand, kCharaCommandHandlerOrder);
  return node;
}
CCmCmdProcNode& memberLeftNode() {
  static CCmCmdProcNode node(takeMemberLeftCommand, kCharaCommandHandlerOrder);
  return node;
}

uint32_t readWord(const CCmCmdNode& node, uint32_t offset) {
  uint32_t v;
  std::memcpy(&v, node.payload + offset, sizeof v);
  return v;
}

int drop(CCmCmdNode* node) {
  node->process();
  return kRouteDropped;
}

// A CmCmdPayload at offset: its length field (4 bytes and more, inside the
// node). False when the node cannot hold the payload it announces.
bool payloadFits(const CCmCmdNode& node, uint32_t offset) {
  if (node.size < offset + kPayloadHeadSize)
    return false;
  uint16_t length;
  std::memcpy(&length, node.payload + offset + 2, sizeof length);
  return length >= kPayloadHeadSize && offset + length <= node.size;
}

bool sameChr(const CChrBase* chr, uint32_t key) { return chr != nullptr && isChrCmdKeyEqual(chr->getKey(), key); }

// The member or party character of a connected member that key names. With
// waiting lists, a key naming a member whose character does not exist yet
// queues the node there (waited set). Every character of member i carries
// owner i in its key, so only the key's owner is looked at.
CChrBase* findMemberOrPartyChr(uint32_t key, CCmCmdNode* node, bool useWaiting, bool* waited) {
  const int32_t i = CChrKey{key}.owner();
  if (i > 3 || (NetMatching::getSessionMemberMask() >> i & 1u) == 0)
    return nullptr;
  const COpcManager* opc = COpcManager::instance();
  CChrBase* chr = opc != nullptr ? opc->findChrOfMember(i) : nullptr;
  if (sameChr(chr, key))
    return chr;
  if (chr == nullptr && useWaiting) {
    const uint32_t expected = i == NetMatching::getLocalIndex() ? getLocalChrKey() : makeMemberChrKey(i);
    if (expected != 0 && isChrCmdKeyEqual(expected, key)) {
      getMemberWaitingList(i).pushBack(node, true);
      *waited = true;
      return nullptr;
    }
  }
  if (opc != nullptr && isChrKeyInPeerParty(key, 1u << i)) {
    CChrBase* party[kPartyCapacity] = {};
    int32_t count = 0;
    opc->collectMemberPartners(i, party, &count, kPartyCapacity);
    for (int32_t p = 0; p < count; ++p) {
      if (sameChr(party[p], key))
        return party[p];
    }
  }
  return nullptr;
}

// The character an arrangement slot of placement holds for key: the placed
// one with the key's chara id, else the last of its carried characters with
// it. Null when the slot has no live character or none matches.
CChrBase* findArrangedChr(uint32_t placement, uint32_t key, bool* slotEmpty,
                          ChrArrangement::CChrArrangementSingle** slotOut) {
  *slotEmpty = false;
  const CChrGameView& view = chrGameView();
  if (!isArrangementPlacement(placement) || view.findArrangementSlot == nullptr)
    return nullptr;
  ChrArrangement::CChrArrangementSingle* slot = view.findArrangementSlot(placement, key);
  *slotOut = slot;
  if (slot == nullptr)
    return nullptr;
  CChrBase* placed = slot->getCharacter();
  const uint16_t charaId = CChrKey{key}.charaId();
  if (placed == nullptr) {
    *slotEmpty = true;
    return nullptr;
  }
  if (placed->getCharaId() == charaId)
    return placed;
  CChrBase* found = nullptr;
  for (const ChrHandle& owned : placed->carriedChrs.chrs) {
    CChrBase* chr = owned.get();
    if (chr != nullptr && chr->getCharaId() == charaId)
      found = chr;
  }
  return found;
}

} // namespace

bool deliverToCharacter(CChrBase* chr, CCmCmdNode* node) {
  if (chr == nullptr || node == nullptr || !chr->isSynchronised())
    return false;
  auto* synced = dynamic_cast<CChrBaseCm_*>(chr);
  return synced != nullptr && synced->pushReceivedCmCmd(node);
}

int takeRaidSyncCommand(CCmCmdNode* node) {
  CRaidCommandMngCm* raid = CRaidCommandMngCm::instance();
  if (node == nullptr || raid == nullptr || !raid->isActive())
    return kRouteNotTaken;
  constexpr uint32_t kBody = sizeof(CmCmdHeader);
  if (!payloadFits(*node, kBody))
    return drop(node);
  const uint8_t subKind = node->payload[kBody];
  const uint8_t* data = node->payload + kBody + kPayloadHeadSize;
  const uint32_t dataBytes = node->size - kBody - kPayloadHeadSize;
  switch (subKind) {
  case 0: {
    if (dataBytes < 2)
      return drop(node);
    uint16_t value;
    std::memcpy(&value, data, sizeof value);
    raid->pushEntry(0, value);
    break;
  }
  case 1:
    if (dataBytes < 1)
      return drop(node);
    raid->pushEntry(1, data[0]);
    break;
  case 2:
    if (dataBytes < 4)
      return drop(node);
    raid->setMemberValues(data);
    break;
  default:
    break;
  }
  node->process();
  return kRouteTaken;
}

int receiveCharaCommand(CCmCmdNode* node) {
  if (node == nullptr || node->header() == nullptr)
    return kRouteNotTaken;
  const int32_t id = node->commandId();
  if (id == HateCommu::kHateCommandId)
    return (HateCommu::onHateCommand(node) & 7u) == 0 ? kRouteTaken : kRouteNotTaken;
  if (id == kCmdRaidSync) {
    const int answer = takeRaidSyncCommand(node);
    if (answer != kRouteNotTaken)
      return answer;
  }
  if (id == kCmdPartnerData || id == kCmdMemberData || id == kCmdMemberData89) {
    const int16_t sender = node->header()->sender;
    if (sender < 0 || sender > 3)
      return drop(node);
    pushPendingMemberData(node);
    return kRouteTaken;
  }
  if (!isCmCharaCommand(id))
    return kRouteNotTaken;
  if (node->size < kHeadSize)
    return drop(node);

  const uint32_t key = readWord(*node, offsetof(CmCmdChrHead, key));
  const uint32_t placement = readWord(*node, offsetof(CmCmdChrHead, placement));
  if (CChrKey{key}.charaId() != 0) {
    bool waited = false;
    CChrBase* chr = findMemberOrPartyChr(key, node, true, &waited);
    if (waited)
      return kRouteTaken;
    if (chr != nullptr)
      return deliverToCharacter(chr, node) ? kRouteTaken : kRouteNotTaken;
  }
  bool slotEmpty = false;
  ChrArrangement::CChrArrangementSingle* slot = nullptr;
  if (CChrBase* arranged = findArrangedChr(placement, key, &slotEmpty, &slot))
    return deliverToCharacter(arranged, node) ? kRouteTaken : kRouteNotTaken;
  if (slotEmpty && id == kCmdPlacementRequest) {
    // An arranged character not spawned here yet: the request asks for its
    // placement; the node itself is done.
    const CChrGameView& view = chrGameView();
    if (view.requestArrangedPlacement != nullptr)
      view.requestArrangedPlacement(slot, placement, key);
    node->process();
    return kRouteTaken;
  }
  if (placement != kPlacementNone && placement != getCurrentMapPlacementId())
    return kRouteNotTaken;
  const CChrGameView& view = chrGameView();
  CChrBase* chr = view.chrManager != nullptr
                      ? view.chrManager->resolveChrId(CChrKey{key}.charaId(), CChrKey{key}.owner())
                      : nullptr;
  return deliverToCharacter(chr, node) ? kRouteTaken : kRouteNotTaken;
}

int dispatchCharaCommand(CCmCmdNode* node) {
  if (node == nullptr || node->header() == nullptr)
    return 0;
  const int32_t id = node->commandId();
  if (id == kCmdMemberData89)
    return 1;
  if (!isCmCharaCommand(id) || node->size < kHeadSize)
    return 0;
  if (isCmRelayedCopy(node->header()->flags))
    return 1;
  const uint32_t key = readWord(*node, offsetof(CmCmdChrHead, key));
  const uint32_t placement = readWord(*node, offsetof(CmCmdChrHead, placement));
  bool waited = false;
  CChrBase* chr = findMemberOrPartyChr(key, node, false, &waited);
  if (chr == nullptr) {
    CCmShareData* share = GetCmShareData();
    if (NetMatching::isInSession() && NetMatching::isHost() && share != nullptr) {
      const int32_t local = NetMatching::getLocalIndex();
      const uint32_t members = NetMatching::getMemberMask();
      for (int32_t m = 0; m < 4; ++m) {
        if (m != local && (members >> m & 1u) != 0 && share->memberSlot(m) == placement &&
            placement != CCmShareData::kSlotEmpty)
          return 4 + m;
      }
    }
    if (placement != getCurrentMapPlacementId())
      return 0;
    const CChrGameView& view = chrGameView();
    chr = view.chrManager != nullptr
              ? view.chrManager->resolveChrId(CChrKey{key}.charaId(), CChrKey{key}.owner())
              : nullptr;
  }
  if (chr == nullptr || !chr->isSynchronised())
    return 0;
  // An enemy accepts every request; the other characters ask their command object.
  return dynamic_cast<CChrEnemyCm*>(chr) != nullptr ? 1 : checkChrDispatch(*chr, *node);
}

bool registerCharaCommandHandler() {
  CCmCmdManager* manager = CCmCmdManager::instance();
  return manager != nullptr && manager->addProcNode(&receiveNode()) && manager->addDispatchNode(&dispatchNode()) &&
         manager->addProcNode(&memberLeftNode());
}

void releaseCharaCommandHandler() {
  for (CCmCmdProcNode* node : {&receiveNode(), &dispatchNode(), &memberLeftNode()}) {
    if (node->link.owner != nullptr)
      node->link.owner->remove(node);
  }
}

bool isCharaCommandHandlerLinked() { return receiveNode().isLinked() && dispatchNode().isLinked(); }

bool startCoopCharaCommands() {
  if (CCmCmdManager::getInstance() == nullptr)
    return false;
  resetCoopCharacterState();
  CChrObaseCm::setCmCmdApplier(runObaseCmCmd);
  if (!registerCharaCommandHandler())
    return false;
  setCoopUpkeepStarted(true);
  return true;
}
