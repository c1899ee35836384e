#include "game/character/chr_obase_cm.h"

#include <atomic>
#include <cstring>

#include "game/battle/battle_param.h"
#include "game/battle/blt_services.h"
#include "game/character/chr_cm_cmd_obj.h"
#include "game/character/opc_manager.h"
#include "game/event/script_contexts.h"
#include "system/render/sys_fade.h"

namespace {

std::atomic<CChrObaseCm::CmCmdApplier> g_applier{&runObaseCmCmd};

struct IdRemap {
  int32_t from;
  int32_t to;
};
constexpr IdRemap kVoiceRemap[] = {{83, 113}, {162, 51}};
constexpr IdRemap kSoundCueRemap[] = {{515, 22}, {517, 17}, {518, 17}, {542, 510}};

template <size_t N>
int32_t remap(const IdRemap (&table)[N], int32_t id) {
  for (const IdRemap& r : table) {
    if (r.from == id)
      return r.to;
  }
  return id;
}

// The story events during which another member's characters are not shown.
bool isHidingEventRunning() {
  if (!isEventScriptRunning())
    return false;
  return isEventGroupRunning(false) || isFirstEventRunning(5, 9000) || isFirstEventRunning(5, 400) ||
         isFirstEventRunning(5, 5050);
}

uint32_t memberKey(int32_t owner, uint16_t charaId) {
  return static_cast<uint32_t>(owner & 0xFF) | static_cast<uint32_t>(charaId) << 16;
}

} // namespace

CChrObaseCm::CmCmdApplier CChrObaseCm::setCmCmdApplier(CmCmdApplier applier) { return g_applier.exchange(applier); }

CChrObaseCm::CChrObaseCm() {
  operatedState.write<uint32_t>(8, 0x4FFFFFFE);
  m_receivedLock.create("ObaseRecvList");
  m_deferredLock.create("ObaseDeferList");
  m_received.setLock(&m_receivedLock);
  m_deferred.setLock(&m_deferredLock);
}

CChrObaseCm::~CChrObaseCm() {
  m_deferred.releaseAll();
  m_received.releaseAll();
  m_received.setLock(nullptr);
  m_deferred.setLock(nullptr);
  m_receivedLock.close();
  m_deferredLock.close();
}

bool CChrObaseCm::isSyncReplica() const {
  return controller != nullptr && controller->getKind() == CChrControllerBase::kKindOtherPlayer;
}

bool CChrObaseCm::getReceivedMove(CChrReceivedMove* out) const {
  if (out == nullptr)
    return false;
  for (uint32_t i = 0; i < 3; ++i)
    out->position[i] = operatedState.read<uint16_t>(2 * i);
  out->facingDegrees = operatedState.read<int16_t>(kReceivedFacingByte);
  out->flags = operatedState.bytes[kReceivedFlagsByte];
  out->flags2 = operatedState.bytes[kReceivedFlags2Byte];
  out->ladder = operatedState.bytes[kReceivedLadderByte];
  out->ladderValue = operatedState.read<int16_t>(kReceivedLadderValueByte);
  return true;
}

uint32_t CChrObaseCm::getMapPlacementId(uint32_t* out) const {
  if (out != nullptr)
    *out = receivedPlacementId;
  return receivedPlacementId;
}

// ---- Received commands

bool CChrObaseCm::pushReceivedCmCmd(CCmCmdNode* node) {
  if (node == nullptr)
    return false;
  node->age = 0;
  return m_received.pushBack(node, true);
}

bool CChrObaseCm::isDeferredCommand(const CCmCmdNode& node) {
  if (node.payload == nullptr || node.size <= kSubRecordKindOffset || node.payload[0] != kCmdSubRecord)
    return false;
  const uint8_t kind = node.payload[kSubRecordKindOffset];
  return kind >= kDeferredKindFirst && kind <= kDeferredKindLast;
}

uint8_t CChrObaseCm::applyCmCmd(CCmCmdNode& node) {
  const CmCmdApplier applier = g_applier.load(std::memory_order_acquire);
  return applier != nullptr ? applier(*this, node) : 0;
}

void CChrObaseCm::runList(CCmCmdList& list, int32_t step, bool defer) {
  // The nodes present now, taken in one step: the co-op command thread keeps
  // appending to the list meanwhile; what it adds runs next time.
  CCmCmdList running;
  running.takeAll(list, true);
  CCmCmdNode* node = running.front();
  while (node != nullptr) {
    CCmCmdNode* next = running.nextOf(node);
    if (defer && isDeferredCommand(*node)) {
      m_deferred.pushBack(node, true);
    } else {
      const uint8_t code = applyCmCmd(*node);
      const bool pending = (code & 7u) == 1 || code == kBusy;
      if (pending && (!defer || node->age <= kPendingAgeLimit)) {
        if (defer) {
          const int32_t age = node->age + (step > 0 ? step : 0);
          node->age = static_cast<int16_t>(age < kAgeMax ? age : kAgeMax);
        }
      } else {
        // Done, or waited too long: back to its pool.
        running.remove(node, false);
        node->process();
      }
    }
    node = next;
  }
  // The nodes still pending go back ahead of what arrived meanwhile.
  list.putFrontAll(running, true);
}

void CChrObaseCm::runReceivedCmCmdsA(int32_t step) { runList(m_received, step, true); }

void CChrObaseCm::runReceivedCmCmdsB() { runList(m_deferred, 0, false); }

void CChrObaseCm::updateMove() {
  runReceivedCmCmdsA(static_cast<int32_t>(battleFrameStep() + 0.5f));
  CChrBaseCm_::updateMove();
}

// ---- Drawing, voice and sound

bool CChrObaseCm::isDrawAllowed() const {
  if (isHidingEventRunning())
    return false;
  if (const CSysFade* fade = CSysFade::getInstance(); fade != nullptr && fade->state == 1)
    return false;
  return (operatedState.bytes[kOperatedHiddenByte] & kHiddenBit) == 0;
}

bool CChrObaseCm::isDrawable(bool strict) const { return isDrawAllowed() && CChrBaseCm_::isDrawable(strict); }

int32_t CChrObaseCm::remapVoiceId(int32_t id) { return remap(kVoiceRemap, id); }

int32_t CChrObaseCm::remapSoundCueId(int32_t id) { return remap(kSoundCueRemap, id); }

int32_t CChrObaseCm::playVoice(int32_t voice, float volume, bool /*keep*/, int32_t chance, int32_t /*unused*/,
                               bool /*positioned*/, const float4* /*at*/) {
  if (!isDrawAllowed())
    return -1;
  if (chance >= 0) {
    const int32_t roll = rollPercent();
    if (roll > chance)
      return roll;
  }
  if (IBltServices* services = bltServices())
    services->playSe3d(remapVoiceId(voice), getPosition(), volume);
  return 0;
}

void CChrObaseCm::playSoundCue(int32_t id) {
  if (!isDrawAllowed())
    return;
  if (IBltServices* services = bltServices())
    services->playChrSoundCue(remapSoundCueId(id), this);
}

// ---- Leader

uint32_t CChrObaseCm::getMemberLeaderKey() const {
  const uint16_t id = isSyncReplica() ? partnerState.read<uint16_t>(2) : operatedState.read<uint16_t>(16);
  return id != 0 ? memberKey(getOwnerIndex(), id) : 0;
}

CChrBase* CChrObaseCm::getMemberLeaderChr() const {
  COpcManager* opc = COpcManager::instance();
  if (opc == nullptr)
    return nullptr;
  return isSyncReplica() ? opc->getPartnerChr(getOwnerIndex()) : opc->getOperatedChr(getOwnerIndex());
}

// ---- Profile adoption and received state

void CChrObaseCm::copyMemberProfileA() {
  const NetMatching::MemberInfo* info = NetMatching::getMemberInfo(getOwnerIndex());
  if (info != nullptr)
    memberName = *info;
  else
    memberName = NetMatching::MemberInfo{};
  operatedState.bytes[kOperatedWarpByte] |= kWarpBit;
  setFadePreset(kAdoptFadePreset);
}

void CChrObaseCm::copyMemberProfileB() {
  partnerState.bytes[kPartnerWarpByte] |= kWarpBit;
  setFadePreset(kAdoptFadePreset);
}

void CChrObaseCm::applyBuffEvent(CChrBase& chr, const uint8_t* event, int32_t kind, int32_t length) {
  switch (kind) {
  case 1:
  case 2:
    chr.buff.applyBuffEventA(event, kind, length);
    break;
  case 3:
    chr.buff.applyBuffEventD(event, length);
    break;
  case 4:
  case 5:
    chr.buff.applyBuffEventB(event, kind, length);
    break;
  case 6:
    chr.buff.applyBuffEventC(event, length);
    break;
  case 7:
    chr.buff.applyBuffEventE(event, length);
    break;
  default:
    break;
  }
}
