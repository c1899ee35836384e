#include "game/character/opc_manager.h"

#include <cstring>

#include "game/battle/chr_key.h"
#include "game/character/chr_base.h"
#include "game/character/chr_cmd_handler.h"
#include "game/character/chr_cmd_manager.h"
#include "game/character/chr_manager.h"
#include "game/character/chr_obase_cm.h"
#include "game/character/chr_team.h"
#include "game/online/cm_member_records.h"
#include "game/online/net_matching.h"

namespace {

COpcManager* g_instance = nullptr;

CChrManagerCm* worldManager() {
  const ChrCmdLinks& links = chrCmdLinks();
  return links.worldChrManager != nullptr ? links.worldChrManager() : nullptr;
}

uint16_t charaIdOf(const CChrBase* chr) { return chr != nullptr ? CChrKey{chr->getKey()}.charaId() : 0; }

uint16_t readU16(const uint8_t* bytes, uint32_t offset) {
  uint16_t v;
  std::memcpy(&v, bytes + offset, sizeof v);
  return v;
}

} // namespace

COpcManager::COpcManager() {
  m_listener.bind(this, [](void* owner, CChrBase* removed, int16_t value) {
    static_cast<COpcManager*>(owner)->onChrRemoved(removed, value);
  });
}

COpcManager::~COpcManager() {
  removeAll();
  m_listener.detach();
  if (g_instance == this)
    g_instance = nullptr;
}

COpcManager* COpcManager::instance() { return g_instance; }

COpcManager* COpcManager::install(COpcManager* manager) {
  COpcManager* previous = g_instance;
  g_instance = manager;
  return previous;
}

// ---- Queries

CChrBase* COpcManager::slotChr(CChrBase* const* group, int32_t member) const {
  const int32_t other = NetMatching::toOtherIndex(member);
  if (other < 0 || other >= kOthers)
    return nullptr;
  CChrBase* chr = group[other];
  if (chr == nullptr || charaIdOf(chr) == 0 || chr->getOwnerIndex() != member)
    return nullptr;
  return chr;
}

CChrBase* COpcManager::getOperatedChr(int32_t member) const { return slotChr(operatedChrs, member); }

CChrBase* COpcManager::getPartnerChr(int32_t member) const { return slotChr(partnerChrs, member); }

CChrBase* COpcManager::findChrOfMember(int32_t member) const {
  if (const CChrManagerCm* manager = worldManager()) {
    CChrBase* player = manager->getPlayerChr();
    if (player != nullptr && charaIdOf(player) != 0 && player->getOwnerIndex() == member)
      return player;
  }
  return getOperatedChr(member);
}

bool COpcManager::collectMemberPartners(int32_t member, CChrBase** out, int32_t* count, int32_t capacity) const {
  if (out == nullptr || count == nullptr)
    return false;
  const auto append = [&](CChrBase* chr) {
    if (chr != nullptr && *count < capacity)
      out[(*count)++] = chr;
  };
  if (member == NetMatching::getLocalIndex()) {
    const CChrManagerCm* manager = worldManager();
    const CmShareReadBlock* block = getCmShareDataForRead();
    if (manager != nullptr && block != nullptr) {
      for (int32_t i = 0; i < 8; ++i) {
        const uint16_t id = i < 7 ? block->partyCharaIds[i] : block->playerCharaId;
        if (id == 0)
          continue;
        CChrBase* chr = manager->resolveChrId(id, static_cast<uint32_t>(member));
        if (chr != nullptr &&
            (chr->controller == nullptr || chr->controller->getKind() != CChrControllerBase::kKindPlayer))
          append(chr);
      }
    }
    return *count > 0;
  }
  CChrBase* partner = getPartnerChr(member);
  append(partner);
  return partner != nullptr;
}

// ---- Records

void COpcManager::applyMemberRecord(int32_t member, const uint8_t* operatedPart, const uint8_t* partnerPart) {
  CCmShareData* share = GetCmShareData();
  const int32_t other = NetMatching::toOtherIndex(member);
  if (share == nullptr || other < 0 || other >= kOthers || operatedPart == nullptr || partnerPart == nullptr)
    return;
  CmPeerRecord* peer = share->peerRecord(member);
  if (peer == nullptr)
    return;

  const uint16_t a = charaIdOf(operatedChrs[other]);
  const uint16_t b = charaIdOf(partnerChrs[other]);
  const uint16_t recordOperated = readU16(operatedPart, 0);
  const uint16_t recordPartner = readU16(partnerPart, 20);
  uint32_t flags = 0;
  if (a != recordOperated) {
    flags |= kOperatedChanged;
    if (a != 0 && a == recordPartner)
      flags |= kOperatedIsPartner;
  }
  if (b != recordPartner) {
    flags |= kPartnerChanged;
    if (b != 0 && b == recordOperated)
      flags |= kPartnerIsOperated;
  }

  {
    NetMatching::MemberLockScope lock(member);
    std::memcpy(peer->bytes + kOperatedPartOffset, operatedPart, kOperatedPartSize);
  }

  if (active == 0)
    return;
  if ((flags & (kOperatedIsPartner | kPartnerIsOperated)) != 0)
    swapChrs(other);
  if ((flags & kOperatedChanged) != 0 && (flags & kPartnerIsOperated) == 0) {
    CChrBase* made = peer->ownCharaId() != 0 ? createOperatedChr(member) : nullptr;
    if (auto* obase = dynamic_cast<CChrObaseCm*>(made))
      obase->copyMemberProfileA();
    if (CChrBase* old = operatedChrs[other])
      removeOperatedChr(old);
    operatedChrs[other] = made;
  }
  if ((flags & kPartnerChanged) != 0 && (flags & kOperatedIsPartner) == 0) {
    if (replacePartnerChr(member) == nullptr)
      getMemberSummaryCache(other)->partner = CmMemberSummaryHalf{};
  }
}

// ---- Creation and removal

CChrBase* COpcManager::createChr(int32_t member, bool partner) {
  const CCmShareData* share = GetCmShareData();
  uint16_t charaId = 1, value = 1;
  if (share != nullptr) {
    const CmPeerRecord* peer = share->peerRecord(member);
    if (peer == nullptr)
      return nullptr;
    charaId = peer->read<uint16_t>(partner ? CmPeerRecord::kPartnerCharaId : CmPeerRecord::kOwnCharaId);
    value = peer->read<uint16_t>(partner ? CmPeerRecord::kPartnerCreation : CmPeerRecord::kOwnCreation);
  } else if (partner) {
    return nullptr;
  }
  if (charaId == 0)
    return nullptr;

  CChrCreateInfo info;
  info.key = CChrKey::make(static_cast<uint8_t>(member), kKeyFlagsMember, charaId).value;
  info.ownerPeer = static_cast<uint8_t>(member);
  info.direction = 0.0f;
  const CmShareReadBlock* block = getCmShareDataForRead();
  info.countFlag = block != nullptr ? block->reserved[0] : 0;
  info.controllerKind =
      static_cast<uint8_t>(partner ? CChrControllerBase::kKindNpc : CChrControllerBase::kKindOtherPlayer);
  info.valuePair[0] = value;
  info.carriedMode = 2;
  info.byte1 = partner ? 1 : 0xFF;
  info.positionFlag = 0;
  if (!partner)
    info.enabled = 1;

  TChrCmdResult<ChrCmdResChara> result;
  CChrCmdHandler handler(nullptr, &result);
  ChrCmdDesc request;
  request.kind = 1;
  request.flags = kCreateFlags;
  request.createInfo = &info;
  if (!handler.execute(request, CChrCmdManager::kModeRun) || !result.hasResult)
    return nullptr;
  return result.value.handle.get();
}

CChrBase* COpcManager::createOperatedChr(int32_t member) {
  if (!m_listener.isAttached()) {
    if (CChrManagerCm* manager = worldManager())
      m_listener.attach(&manager->rejectListeners());
  }
  return createChr(member, false);
}

CChrBase* COpcManager::createPartnerChr(int32_t member) { return createChr(member, true); }

void COpcManager::removeChr(CChrBase* chr, CChrBase** group) {
  if (chr == nullptr)
    return;
  ChrCmdDesc request;
  request.kind = 2;
  request.flags = kRemoveFlags;
  if (worldManager() != nullptr) {
    request.handle = chr->selfHandle;
    request.key = chr->getKey();
  }
  CChrCmdHandler handler;
  handler.execute(request, CChrCmdManager::kModeRun);
  for (int32_t i = 0; i < kOthers; ++i) {
    if (group[i] == chr) {
      group[i] = nullptr;
      break;
    }
  }
}

void COpcManager::removeOperatedChr(CChrBase* chr) { removeChr(chr, operatedChrs); }

void COpcManager::removePartnerChr(CChrBase* chr) { removeChr(chr, partnerChrs); }

CChrBase* COpcManager::replacePartnerChr(int32_t member) {
  const int32_t other = NetMatching::toOtherIndex(member);
  if (other < 0 || other >= kOthers)
    return nullptr;
  const CCmShareData* share = GetCmShareData();
  const CmPeerRecord* peer = share != nullptr ? share->peerRecord(member) : nullptr;
  CChrBase* made = peer != nullptr && peer->partnerCharaId() != 0 ? createPartnerChr(member) : nullptr;
  if (auto* obase = dynamic_cast<CChrObaseCm*>(made))
    obase->copyMemberProfileB();
  if (CChrBase* old = partnerChrs[other])
    removePartnerChr(old);
  partnerChrs[other] = made;
  return made;
}

void COpcManager::removeAll() {
  for (int32_t i = kOthers - 1; i >= 0; --i)
    removeOperatedChr(operatedChrs[i]);
  for (int32_t i = kOthers - 1; i >= 0; --i)
    removePartnerChr(partnerChrs[i]);
}

// ---- Swapping

void COpcManager::swapChrs(int32_t otherIndex) {
  if (otherIndex < 0 || otherIndex >= kOthers)
    return;
  CChrBase* o = operatedChrs[otherIndex];
  CChrBase* p = partnerChrs[otherIndex];
  if (o == nullptr || p == nullptr || o == p)
    return;
  CChrCtrlManager* controllers = CChrCtrlManager::instance();
  CChrControllerBase* oController = o->controller;
  CChrControllerBase* pController = p->controller;
  if (controllers != nullptr && pController != nullptr) {
    // A controller of P's kind for O, made before O lets go of its own.
    CChrControllerBase* made = controllers->createController(pController->getKind(), charaIdOf(o));
    if (oController != nullptr)
      oController->detach();
    if (made != nullptr) {
      made->attach(o->selfHandle);
      made->start();
    }
    pController->detach();
    controllers->removeController(pController);
    if (oController != nullptr) {
      oController->attach(p->selfHandle);
      oController->start();
    }
  }
  if (CTeamBase* team = p->teamId != -1 ? p->getTeam() : nullptr) {
    const int32_t slot = team->findMemberSlot(o->getKey());
    if (slot >= 0)
      team->members[slot].handle = p->selfHandle;
  }
  operatedChrs[otherIndex] = p;
  partnerChrs[otherIndex] = o;
}

// ---- Listener and display

void COpcManager::onChrRemoved(CChrBase* chr, int16_t) {
  if (chr == nullptr)
    return;
  for (CChrBase** group : {operatedChrs, partnerChrs}) {
    for (int32_t i = 0; i < kOthers; ++i) {
      if (group[i] == chr) {
        group[i] = nullptr;
        break;
      }
    }
  }
}

void COpcManager::setDisplayMode(uint8_t bits) {
  if (bits == displayMode)
    return;
  displayMode = bits;
  for (CChrBase** group : {operatedChrs, partnerChrs}) {
    for (int32_t i = 0; i < kOthers; ++i) {
      if (group[i] != nullptr)
        group[i]->setDisplayModeBits(bits);
    }
  }
}
