// Sides, the owner link and member characters: side queries through the
// owner, the arrangement and co-op identity, the member list and its queries,
// attaching, detaching and following, reviving a member and passing the
// owner's level on.
#include <cmath>

#include "game/battle/member_bind.h"
#include "game/character/chr_base.h"
#include "game/character/chr_coop_identity.h"
#include "game/character/chr_data_set.h"
#include "game/character/chr_game_view.h"
#include "game/character/model/chr_model.h"
#include "game/ui/hud_notices.h"

namespace {

constexpr int32_t kConditionSideSwap = 140;
constexpr size_t kSettingCategory = 22;
constexpr size_t kSettingRole = 731;
constexpr int16_t kCategoryLevelFollows = 3;

bool entryInUse(const CChrBase::MemberEntry& e) { return e.attachId != -1 || e.present != 0; }

int32_t swapSide(int32_t side) { return side == 1 ? 2 : side == 2 ? 1 : side; }

}  // namespace

// ---- Side and identity

int32_t CChrBase::getSide() const { return getSide(false); }

int32_t CChrBase::getSide(bool raw) const {
  // A member answers as the root of its owner chain does.
  const CChrBase* root = getOwnerChainRoot();
  return raw ? root->side : root->getSideNoOwner();
}

int32_t CChrBase::getSideNoOwner() const { return hasCondition(kConditionSideSwap) ? swapSide(side) : side; }

uint32_t* CChrBase::getArrangementId(uint32_t* out) const {
  *out = getSpawnRecordId();
  return out;
}

void CChrBase::getCoopIdentity(uint32_t* out) const { *out = getPlacementId(); }

bool CChrBase::isArrangementFlagged() const {
  const CChrBase* root = getOwnerChainRoot();
  return root->arrangementSlot != nullptr && root->arrangementSlot->flagByte != 0;
}

// ---- Owner link and member queries

bool CChrBase::isMemberFlagA() const { return hasOwner() && memberLink.entry.flagA != 0; }
bool CChrBase::isMemberFlagB() const { return hasOwner() && memberLink.entry.flagB != 0; }

CChrBase* CChrBase::getMember(int32_t index) const {
  return index >= 0 && index < kChildCount ? children[index].get() : nullptr;
}

CChrBase* CChrBase::findMemberByRole(int32_t role) const {
  for (int32_t i = 0; i < kChildCount; ++i) {
    CChrBase* member = children[i].get();
    if (member == nullptr || !member->hasOwner() || member->setting == nullptr)
      continue;
    if (member->setting->byteAt(kSettingRole) == role)
      return member;
  }
  return nullptr;
}

bool CChrBase::isMember(const CChrBase* chr) const {
  if (chr == nullptr || !hasMemberEntries())
    return false;
  for (const ChrHandle& h : children)
    if (h.get() == chr)
      return true;
  return false;
}

bool CChrBase::isMemberDown(const CChrBase* member) {
  if (member == nullptr || !member->hasOwner())
    return false;
  const CChrStatusMain* s = member->getMainStatusObject();
  if (s == nullptr)
    return true;
  const uint8_t state = s->current.state;
  const uint8_t sub = s->current.subState;
  if ((state == 0xFF || state == 7) && (sub == 254 || sub == 255 || sub == 7))
    return true;
  return member->param.param.hp <= 0;
}

bool CChrBase::isMemberSealed(const CChrBase* member) {
  return member != nullptr && member->hasOwner() && member->buff.hasSealingEntry();
}

bool CChrBase::isRoleMemberOut(const CChrBase* owner, int32_t role) const {
  const CChrBase* member = owner != nullptr ? owner->findMemberByRole(role) : nullptr;
  return member != nullptr && (isMemberSealed(member) || isMemberDown(member));
}

bool CChrBase::areRequiredMembersDown() const {
  if (!hasMemberEntries())
    return true;
  for (int32_t i = 0; i < kChildCount; ++i) {
    if (!entryInUse(memberEntries[i]) || memberEntries[i].required == 0)
      continue;
    const CChrBase* member = children[i].get();
    if (member != nullptr && member->isActionable())
      return false;
  }
  return true;
}

// ---- Attach, detach, follow

bool CChrBase::attachToOwner(CChrBase* member, CChrBase* owner, const MemberEntry* entry, int32_t index) {
  if (member == nullptr)
    return false;
  CAttachData data;
  if (entry != nullptr && entry->attachId != -1) {
    if (const CChrDataSet* set = worldChrDataSet(); set == nullptr ||
        !findAttachData(set->attachTable(), &data, static_cast<uint32_t>(static_cast<uint16_t>(entry->attachId))))
      data = CAttachData{};
  }
  ChrHandle ownerHandle;
  if (owner != nullptr && owner->holderCell != nullptr)
    ownerHandle = ChrHandle{owner->holderCell, {owner->serial}};
  const void* binding[2] = {nullptr, nullptr};
  if (!bindMemberAttach(binding, ownerHandle, data))
    return false;
  MemberLink& link = member->memberLink;
  link.binding[0] = binding[0];
  link.binding[1] = binding[1];
  member->ownerHandle = ownerHandle;
  link.entry = entry != nullptr ? *entry : MemberEntry{};
  link.index = static_cast<uint8_t>(index);
  member->childIndex = static_cast<int8_t>(index);
  link.group = nullptr;
  if (owner != nullptr && owner->groupTable != nullptr && link.entry.group >= 0 && link.entry.group <= 7 &&
      link.entry.group < owner->groupCount)
    link.group = owner->groupTable + link.entry.group;
  link.attachPoint = data.point != nullptr ? data.point->boneIndex() : -1;
  link.localOffset = data.point != nullptr
                         ? float4{data.point->offset(0), data.point->offset(1), data.point->offset(2), 1.0f}
                         : float4{0.0f, 0.0f, 0.0f, 1.0f};
  return true;
}

void CChrBase::detachFromOwner(CChrBase* member) {
  if (member == nullptr)
    return;
  if (const CChrBase* owner = member->getLiveOwner()) {
    member->requestWarp(owner->position, false, 0);
    member->yaw = owner->yaw;
  }
  member->memberLink = MemberLink{};
  member->ownerHandle.clear();
  member->childIndex = -1;
  if (CChrModel* model = member->getModel()) {
    model->setPlacement(member->position, float4{0.0f, member->yaw, 0.0f, 0.0f});
    model->setScale4(float4{member->scale, member->scale, member->scale, member->scale});
  }
}

void CChrBase::detachMember(CChrBase* owner, CChrBase* member) {
  if (owner == nullptr || member == nullptr)
    return;
  for (int32_t i = 0; i < kChildCount; ++i) {
    if (!entryInUse(owner->memberEntries[i]) || owner->children[i].get() != member)
      continue;
    detachFromOwner(member);
    owner->children[i].clear();
    return;
  }
}

void CChrBase::followOwner() {
  const CChrBase* owner = getLiveOwner();
  if (owner == nullptr)
    return;
  // The owner's transform (yaw about the vertical axis, uniform scale) applied
  // to the local offset; forward (0, 0, 1) turns into (sin yaw, 0, cos yaw).
  const float c = std::cos(owner->yaw);
  const float s = std::sin(owner->yaw);
  const float4& o = memberLink.localOffset;
  const float k = owner->scale;
  resolvedPosition = float4{owner->position.x + k * (o.x * c + o.z * s), owner->position.y + k * o.y,
                            owner->position.z + k * (o.z * c - o.x * s), 1.0f};
  if (!isPlayingSkillAction())
    yaw = owner->yaw;
}

// ---- Revive and level

void CChrBase::reviveAsMember() {
  param.param.setupFromChr(*this);
  buff.clearAll();
  restoreFull(1);
  applyReviveHp();
  CChrBase* owner = getLiveOwner();
  if (owner != nullptr && reviveAtFortyPercent != 0) {
    // max HP is below 2^63, so max × 0.4 fits the signed range; setHp reports
    // a negative result and stores 0.
    const int64_t hp = static_cast<int64_t>(static_cast<double>(param.param.hpMax) * 0.4) - 1;
    setHp(hp);
    if (owner->arrangementSlot != nullptr && owner->arrangementSlot->keepState && memberLink.index < kChildCount)
      owner->arrangementSlot->memberPercents[memberLink.index] = 40;
    reviveAtFortyPercent = 0;
  }
  forcedDown = 0;
  modelToggleRequestA = -1;
  requestMainStatus(0, 0xFF);
  downStateFlags = static_cast<uint8_t>(downStateFlags & ~0x2u);
  if (CChrModel* model = getModel())
    model->startFade(1.0f, -1);
  if (owner != nullptr && memberLink.index < kRevivedMemberBits) {
    owner->markMemberRevived(memberLink.index);
    repopCount.stop();
  }
}

void CChrBase::passLevelToMembers() {
  if (setting == nullptr || setting->byteAt(kSettingCategory) != kCategoryLevelFollows)
    return;
  const uint16_t level = param.param.level;
  if (level == memberLevel)
    return;
  for (int32_t i = 0; i < kChildCount; ++i) {
    if (!entryInUse(memberEntries[i]))
      continue;
    CChrBase* member = children[i].get();
    if (member != nullptr && member->param.param.hp > 0)
      member->setLevel(level, 0);
  }
  if (CHudNoticeService* hud = CHudNoticeService::instance())
    hud->notifyMemberLevel(getCharaId(), level >= memberLevel);
  memberLevel = level;
}
