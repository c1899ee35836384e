#include "game/character/chr_roster.h"

#include "game/battle/chr_key.h"
#include "game/character/chr_base.h"
#include "game/character/chr_cmd_handler.h"
#include "game/character/chr_cmd_manager.h"
#include "game/character/chr_create.h"
#include "game/character/chr_game_view.h"
#include "game/character/chr_manager.h"
#include "game/character/chr_party.h"
#include "game/character/chr_records.h"
#include "game/character/chr_team.h"
#include "game/character/opc_manager.h"
#include "game/event/script_contexts.h"
#include "game/online/cm_member_records.h"
#include "game/online/net_matching.h"
#include "system/mt/mt.h"

namespace {

constexpr int32_t kSlots = CHR_PARTY_DATA::kSlotCount;
// Issued from the manager's pools with the node kept, queued.
constexpr uint8_t kCmdFlags = ChrCmdDesc::kFlagDirect | ChrCmdDesc::kFlagKeep;
constexpr uint8_t kCmdMode = CChrCmdManager::kModeQueue;
constexpr uint8_t kFadePresetHiddenA = 16, kFadePresetHiddenB = 17;
constexpr uint32_t kBuffCategoryTeam = 2;
constexpr int32_t kMapInfoAreaOff = 77, kSubMapInfoAreaOff = 59;
constexpr int32_t kScriptFlagNoCompanionsAway = 18;

ChrRosterLinks g_links;
ChrRosterRecord g_record;

bool createByCommand(const CChrCreateInfo& info) {
  ChrCmdDesc request;
  request.kind = 1;
  request.flags = kCmdFlags | ChrCmdDesc::kFlagFluid;
  request.createInfo = &info;
  return executeChrCmdNow(request, kCmdMode);
}

uint32_t localKey(uint16_t charaId) {
  return CChrKey::make(static_cast<uint8_t>(getLocalOwnerIndex()), 0, charaId).value;
}

void resetSlotOfKey(uint32_t key) {
  ++g_record.slotResets;
  g_record.lastSlotResetKey = key;
  if (g_links.resetArrangementSlotOfKey != nullptr)
    g_links.resetArrangementSlotOfKey(key);
}

void resetArrangement(uint16_t charaId) {
  ++g_record.arrangementResets;
  g_record.lastArrangementReset = charaId;
  if (g_links.requestChrArrangementReset != nullptr)
    g_links.requestChrArrangementReset(charaId);
}

void handKeysToCamera(CChrManagerCm& manager, bool replace) {
  ++g_record.cameraHandoffs;
  g_record.lastCameraReplace = replace;
  if (g_links.setCameraPartyKeys != nullptr)
    g_links.setCameraPartyKeys(manager, replace);
}

bool isOnField() {
  const uint8_t mode = chrGameView().gameMainMode;
  return mode == 2 || mode == 3;
}

// Issues a kind 2 (remove) or 4 (operated change) command for a character.
void issueChrCmd(uint8_t kind, const ChrHandle& handle, uint32_t key) {
  ChrCmdDesc request;
  request.kind = kind;
  request.flags = kCmdFlags;
  request.handle = handle;
  request.key = key;
  executeChrCmdNow(request, kCmdMode);
}

void waitWhileOperatedChangePending() {
  const CChrCmdManager* commands = CChrCmdManager::get();
  while (commands != nullptr && commands->isOperatedChangePending())
    MtWait(1);
}

bool isKeyPending(uint32_t key) {
  const CChrCmdManager* commands = CChrCmdManager::get();
  return commands != nullptr && commands->broadcastKey(key);
}

bool isHandlePending(const ChrHandle& handle) {
  const CChrCmdManager* commands = CChrCmdManager::get();
  return commands != nullptr && handle.get() != nullptr && commands->broadcastHandle(handle);
}

int32_t countOtherMembersChrs() {
  const COpcManager* others = COpcManager::instance();
  if (others == nullptr)
    return 0;
  int32_t n = 0;
  for (int32_t i = 0; i < COpcManager::kOthers; ++i)
    n += (others->operatedChrs[i] != nullptr ? 1 : 0) + (others->partnerChrs[i] != nullptr ? 1 : 0);
  return n;
}

bool lacksKeptFlag(uint16_t charaId) {
  const uint8_t* flags = getChrProgressFlags(charaId);
  return flags == nullptr || (*flags & kProgressFlagKeptMember) == 0;
}

} // namespace

void setChrRosterLinks(const ChrRosterLinks& links) { g_links = links; }

void requestChrArrangementReset(uint16_t charaId) { resetArrangement(charaId); }

void resetArrangementSlotOfKey(uint32_t key) { resetSlotOfKey(key); }

bool requestPartyMemberCreate(const CChrCreateInfo& info) {
  return g_links.requestCharaCreate != nullptr ? g_links.requestCharaCreate(info) : createByCommand(info);
}

ChrRosterRecord& chrRosterRecord() { return g_record; }

void sendPartnerDataToPeers(uint16_t operatedId) {
  ++g_record.partnerSends;
  g_record.lastPartnerId = operatedId;
  if (g_links.sendPartnerData != nullptr)
    g_links.sendPartnerData(operatedId);
}

bool sendMemberCharacterDataToPeers(uint16_t charaId, uint16_t partnerId) {
  ++g_record.memberCharacterSends;
  g_record.lastMemberCharaId = charaId;
  g_record.lastMemberPartnerId = partnerId;
  return g_links.sendMemberCharacterData != nullptr && g_links.sendMemberCharacterData(charaId, partnerId);
}

CChrCreateInfo makePartyMemberCreateInfo(uint16_t charaId, const float4& point, float facing, int32_t owner) {
  CChrCreateInfo info;
  info.key = CChrKey::make(static_cast<uint8_t>(owner), 0, charaId).value;
  info.ownerPeer = static_cast<uint8_t>(owner);
  info.position[0] = point.x;
  info.position[1] = point.y;
  info.position[2] = point.z;
  info.position[3] = point.w;
  info.direction = facing;
  info.controllerKind = CChrControllerBase::kKindNpc;
  const CHR_PARTY_DATA* party = getReadPartyData();
  info.category = party != nullptr ? party->side : 0;
  info.keyFlag = 0;
  info.teamId = -1;
  info.enabled = 1;
  return info;
}

void CChrBase::endHideTimers() {
  for (int32_t i = 0; i < 2; ++i)
    if (hideTimers[i] >= 0.0f) {
      hideTimers[i] = -1.0f;
      hideTimerDone[i] = 1;
    }
}

bool CChrBase::requestLeaveField() {
  const int32_t state = getMainState();
  if (state == -1 || (state == 7 && isChrHeldByGame(this)))
    return false;
  leaveFieldRequested = 1;
  return true;
}

void CChrManagerCm::reenlistPartyChr(CChrBase* chr, bool wasAlwaysActive) {
  if (chr == nullptr)
    return;
  const ChrHandle handle = handleOf(chr);
  if (CTeamManager* teams = CTeamManager::instance()) {
    teams->removeFromAllTeams(handle);
    teams->addToPartnerTeam(handle, getLocalOwnerIndex());
  }
  chr->endHideTimers();
  if (chr->fadePreset == kFadePresetHiddenA || chr->fadePreset == kFadePresetHiddenB)
    chr->setFadePreset(0);
  if (chr->isAlwaysActive() != wasAlwaysActive)
    chr->updateModelVisibility();
  chr->markBuffsDirty(kBuffCategoryTeam, true);
}

namespace {

// Re-enlists the member's character, or spawns it beside the player at its
// slot's point; then its arrangement slots are reset.
void bringMemberOnField(CChrManagerCm& manager, uint16_t charaId, int32_t slot, bool wasAlwaysActive) {
  const int32_t owner = getLocalOwnerIndex();
  if (CChrBase* chr = manager.findChrById(CChrKey::make(static_cast<uint8_t>(owner), 0, charaId).value)) {
    manager.reenlistPartyChr(chr, wasAlwaysActive);
  } else if (const CChrBase* player = manager.getPlayerChr()) {
    const float4 point = findPartySpawnPoint(player->getPosition(), player->yaw, static_cast<uint32_t>(slot));
    requestPartyMemberCreate(makePartyMemberCreateInfo(charaId, point, player->yaw, owner));
  }
  resetArrangement(charaId);
}

} // namespace

bool CChrManagerCm::setPartyMemberSlot(uint32_t key, int32_t slot, bool replaceCamera) {
  if (slot < 0 || getReadPartyData() == nullptr)
    return false;
  uint16_t c = CChrKey{key}.charaId();
  bool changed = false;
  bool addition = c != 0;

  if (c == 0 && slot < kSlots) {
    // Removal.
    const uint16_t old = getPartyMemberId(slot);
    const uint32_t oldKey = localKey(old);
    if (old != 0) {
      if (const CChrBase* oldChr = findChrById(oldKey); oldChr != nullptr && oldChr->isPlayerControlled()) {
        const CHR_PARTY_DATA* party = getReadPartyData();
        const uint16_t mainId = party != nullptr ? party->mainId : 0;
        issueChrCmd(4, ChrHandle{}, localKey(mainId));
        waitWhileOperatedChangePending();
      }
      while (isKeyPending(oldKey))
        MtWait(1);
    }
    const uint16_t e = getReadPartyOperatedChrId();
    if (!setPartyMember(0, slot))
      return false;
    changed = true;
    if (old != 0) {
      if (isOnField())
        if (const ChrHandle h = findChrByKey(oldKey); h.get() != nullptr)
          issueChrCmd(2, h, oldKey);
      resetSlotOfKey(oldKey);
      uint32_t arrangementId = 0;
      if (getChrPersonalExData(old) != nullptr && g_links.findArrangementGroupOfKey != nullptr &&
          g_links.findArrangementGroupOfKey(oldKey, &arrangementId))
        setChrPersonalExValue(old, arrangementId);
      if (uint8_t* flags = getChrProgressFlags(old))
        *flags = static_cast<uint8_t>(*flags & ~kProgressFlagKeptMember);
    }
    if (old != 0 && old == e) {
      const uint16_t next = getReadPartyOperatedChrId();
      if (NetMatching::isInSession())
        sendPartnerDataToPeers(countPartyMembers() > 0 ? next : 0);
      // With the companions away the new operated member alone takes the field.
      const int32_t nextSlot = getPartySlotOfChr(next);
      if (companionsAway != 0 && next != 0 && nextSlot >= 0 && nextSlot < kSlots) {
        c = next;
        slot = nextSlot;
        addition = true;
      }
    }
  }

  if (addition) {
    const uint32_t cKey = CChrKey{key}.charaId() == c ? key : localKey(c);
    const CChrBase* cChr = findChrById(cKey);
    const bool wasAlwaysActive = cChr != nullptr && cChr->isAlwaysActive();
    bool proceed = true;
    uint16_t g = 0;
    if (slot >= kSlots) {
      proceed = addPartyMember(c);
      if (proceed) {
        slot = getPartySlotOfChr(c);
        const uint32_t mapId = chrGameView().currentMapId;
        if (getChrPersonalExData(c) != nullptr && mapId != 0x0FFFFFFFu)
          setChrPersonalExValue(c, mapId);
      }
    } else if (getPartyMemberId(slot) == c) {
      proceed = companionsAway != 0;
    } else {
      g = getPartyMemberId(slot);
      if (const CChrBase* gChr = g != 0 ? findChrById(localKey(g)) : nullptr;
          gChr != nullptr && gChr->isPlayerControlled()) {
        if (playerController != nullptr)
          playerController->reselectOperatedChr();
        MtWait(1);
        waitWhileOperatedChangePending();
      }
      proceed = setPartyMember(c, slot);
    }

    if (proceed) {
      changed = true;
      if (g != 0) {
        const uint32_t gKey = localKey(g);
        if (isOnField())
          if (const ChrHandle h = findChrByKey(gKey); h.get() != nullptr)
            issueChrCmd(2, h, gKey);
        resetSlotOfKey(gKey);
      }
      const uint16_t operatedId = getReadPartyOperatedChrId();
      if (companionsAway == 0 || c == operatedId)
        bringMemberOnField(*this, c, slot, wasAlwaysActive);
      if (c == operatedId && NetMatching::isInSession())
        sendPartnerDataToPeers(operatedId);
    }
  }

  if (isOnField())
    handKeysToCamera(*this, replaceCamera);
  return changed;
}

void CChrManagerCm::enforceCoopPartyCap() {
  const CHR_PARTY_DATA* party = getReadPartyData();
  if (party == nullptr)
    return;
  const int32_t others = countOtherMembersChrs();
  const int32_t n = countPartyMembers();
  const int32_t local = singleCompanion != 0 && n > 1 ? 2 : n + 1;
  if (local + others <= kCoopPopulationCap || n <= 0)
    return;
  int32_t chosen = -1;
  for (int32_t s = kSlots - 1; s >= 0 && chosen < 0; --s)
    if (s != party->mainSlot && s != party->operatedSlot && party->members[s] != 0 && lacksKeptFlag(party->members[s]))
      chosen = s;
  if (chosen < 0 && party->operatedSlot < kSlots && party->members[party->operatedSlot] != 0)
    chosen = party->operatedSlot;
  if (chosen < 0)
    return;
  const uint32_t memberKey = localKey(party->members[chosen]);
  const ChrHandle handle = findChrByKey(memberKey);
  setKeptHandle(kHandleDismissed, handle);
  ChrCmdDesc request;
  request.kind = 6;
  request.flags = kCmdFlags;
  request.handle = handle;
  request.key = memberKey;
  request.value = static_cast<uint32_t>(chosen);
  executeChrCmdNow(request, kCmdMode);
}

void CChrManagerCm::checkDismissalPending() {
  dismissalPending = keptHandle(kHandleDismissed).get() != nullptr ? 1 : 0;
  if (dismissalPending == 0)
    enforceCoopPartyCap();
}

void CChrManagerCm::updateCompanionsAway(float frames) {
  if (g_links.isOnlinePlay != nullptr && g_links.isOnlinePlay())
    return;
  if (const uint8_t* info = chrGameView().currentMapInfo(); info != nullptr && info[kMapInfoAreaOff] != 0)
    return;
  if (const uint8_t* sub = g_links.currentSubMapInfo != nullptr ? g_links.currentSubMapInfo() : nullptr;
      sub != nullptr && sub[kSubMapInfoAreaOff] != 0)
    return;
  if (isEventScriptRunning())
    return;

  if (partyUpkeepTimer > 0.0f) {
    partyUpkeepTimer -= frames;
    if (partyUpkeepTimer > 0.0f)
      return;
    partyUpkeepTimer = 0.0f;
    for (int32_t s = 0; s < kSlots; ++s) {
      const uint16_t id = getPartyMemberId(s);
      if (id == 0)
        continue;
      const uint32_t memberKey = localKey(id);
      if (isKeyPending(memberKey) || isHandlePending(findChrByKey(memberKey))) {
        partyUpkeepTimer = kCompanionsAwayDelay;
        return;
      }
    }
    companionsAway = companionsAway != 0 ? 0 : 1;
    applyCompanionsAway();
    if (companionsAway != 0) {
      if (CChrControllerBase* ctrl = playerController; ctrl != nullptr)
        if (CChrBase* driven = ctrl->attached.get()) {
          ctrl->stateByte = static_cast<uint8_t>(ctrl->stateByte & ~0x08u);
          ctrl->endOperatedView();
          ctrl->cancelActions();
          driven->holyCharge.requestCancel(*driven);
        }
      ++g_record.prizeRefreshes;
      if (g_links.refreshPlayAvatarPrizes != nullptr)
        g_links.refreshPlayAvatarPrizes();
    }
    return;
  }

  bool wanted;
  if (readScriptFlagShared(kScriptFlagNoCompanionsAway)) {
    wanted = false;
  } else if (NetMatching::isInSession()) {
    wanted = true;
  } else {
    const CChrBase* player = getPlayerChr();
    wanted = player != nullptr && g_links.isInsideAreaBoxes != nullptr &&
             g_links.isInsideAreaBoxes(player->getPosition());
  }
  if (wanted == (companionsAway != 0))
    partyUpkeepTimer = 0.0f;
  else if (partyUpkeepTimer == 0.0f)
    partyUpkeepTimer = kCompanionsAwayDelay;
}

void CChrManagerCm::applyCompanionsAway() {
  CHR_PARTY_DATA* party = getReadPartyData();
  if (party == nullptr || countPartyMembers() < 2)
    return;
  if (companionsAway != 0) {
    if (party->mainSlot >= 0 && party->mainSlot < kSlots && party->members[party->mainSlot] != 0 &&
        party->mainSlot != party->operatedSlot) {
      party->operatedSlot = static_cast<uint8_t>(party->mainSlot);
      if (NetMatching::isInSession())
        sendPartnerDataToPeers(getReadPartyOperatedChrId());
    }
    for (int32_t s = 0; s < kSlots; ++s)
      if (s != party->operatedSlot && party->members[s] != 0)
        if (CChrBase* chr = findChrById(localKey(party->members[s])))
          chr->requestLeaveField();
    return;
  }
  for (int32_t s = 0; s < kSlots; ++s) {
    if (s == party->operatedSlot || party->members[s] == 0)
      continue;
    const CChrBase* chr = findChrById(localKey(party->members[s]));
    bringMemberOnField(*this, party->members[s], s, chr != nullptr && chr->isAlwaysActive());
  }
  handKeysToCamera(*this, true);
}
