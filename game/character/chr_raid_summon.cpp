// Raid values and raid member ids of a character, and the orders it gives
// the characters it summoned (use a skill, hate my target, go away).
#include "game/character/chr_raid_summon.h"

#include <algorithm>
#include <cmath>

#include "game/ai/hate_manager.h"
#include "game/battle/battle_param.h"
#include "game/character/chr_base.h"
#include "game/character/chr_cmd_handler.h"
#include "game/character/chr_cmd_kinds.h"
#include "game/character/chr_cmd_manager.h"
#include "game/character/chr_controller.h"
#include "game/character/chr_game_view.h"
#include "game/map/chr_arrangement.h"
#include "game/online/net_matching.h"
#include "game/ui/hud_notices.h"

namespace {
// Byte of the map info record that marks a raid map.
constexpr size_t kMapRaidFlagByte = 59;
// The chara that never takes a member's raid id in a session.
constexpr uint16_t kNoRaidIdChara = 19997;
constexpr uint8_t kNoRaidMember = 0xFF;
// The removal command's kind and flag byte (a pool node, submitted at once
// and kept by the manager).
constexpr uint8_t kRemoveKind = 2;
constexpr uint8_t kRemoveFlags = ChrCmdDesc::kFlagDirect | ChrCmdDesc::kFlagKeep;
// Orders skip amounts smaller than this.
constexpr float kMinHateAmount = 1e-4f;
// The cost-kind mask of an ordered skill.
constexpr uint8_t kAllCosts = 63;

uint8_t memberTableByte(int32_t index) {
  const CCmShareData* share = GetCmShareData();
  const uint8_t value = share != nullptr ? share->raidMemberByte(index) : kNoRaidMember;
  return value == kNoRaidMember ? 0 : value;
}

// Calls order(chr) for the chosen summoned characters that resolve: every
// entry, or the one at start, or (random) one drawn from the character's
// random source.
template <class Order>
void forChosenSummoned(CChrBase& self, int32_t start, bool all, bool random, Order&& order) {
  const int32_t count = std::min(self.summonedList.count, CChrBase::kSummonedMax);
  if (count <= 0)
    return;
  int32_t first = start, last = start + 1;
  if (all) {
    first = 0;
    last = count;
  } else if (random) {
    const uint32_t h = BattleCalc::hashRandomCounter(self.drawRandomCounter());
    first = static_cast<int32_t>((static_cast<uint64_t>(h) * static_cast<uint64_t>(count)) >> 32);
    last = first + 1;
  }
  if (first < 0 || last > count)
    return;
  // Copies: an order may change the list.
  ChrHandle chosen[CChrBase::kSummonedMax];
  for (int32_t i = first; i < last; ++i)
    chosen[i] = self.summonedList.entries[i];
  for (int32_t i = first; i < last; ++i)
    if (CChrBase* chr = chosen[i].get())
      order(*chr, chosen[i]);
}
} // namespace

// ---- Raid values ---------------------------------------------------------------------

RaidCommandKey* CRaidCommandUniqueMakerChrBase::makeKey(RaidCommandKey* out) const {
  if (!NetMatching::isInSession()) {
    *out = RaidCommandKey{RaidCommandKey::kKindLocalChr, chr.teamId};
    return out;
  }
  const int32_t member = chr.isNetworked() ? static_cast<int32_t>(chr.getPeerIndex()) : NetMatching::getLocalIndex();
  *out = RaidCommandKey{RaidCommandKey::kKindMember, member};
  return out;
}

int32_t CChrBase::getRaidCommandValue() const {
  const CRaidCommandMngCm* manager = CRaidCommandMngCm::instance();
  if (manager == nullptr)
    return 0;
  RaidCommandKey key;
  CRaidCommandUniqueMakerChrBase(*this).makeKey(&key);
  uint8_t value = 0;
  return manager->findAssignedValue(key, &value) ? value : 0;
}

int32_t CChrBase::getModelSetId() const { return raidModelOverride != -1 ? raidModelOverride : equipModelOverride; }

void CChrBase::setRaidCommandValue(int32_t value) {
  const uint8_t stored = static_cast<uint8_t>(value);
  if (stored == raidCommandSlot)
    return;
  raidCommandSlot = stored;
  buffRequest6 = 1;

  if (CHudNoticeService* hud = CHudNoticeService::instance()) {
    const uint32_t key = getKey();
    hud->updateRaidPanel([key](CHudRaidPanel& panel) {
      if (!panel.isOpenFor(key))
        return;
      for (int32_t row = 0; row < CHudRaidPanel::kRows; ++row) {
        panel.setRaidPanelRowValue(panel.page * CHudRaidPanel::kRows + row, 0);
        panel.setRaidPanelRowShown(row, CHudRaidPanel::kLayoutText, panel.isRowTextVisible(row));
        panel.setRaidPanelRowShown(row, CHudRaidPanel::kLayoutSecond, panel.secondShown);
      }
    });
  }

  if (NetMatching::isInSession())
    return;
  const int32_t before = getModelSetId();
  const RaidAssignmentRecord* record = findRaidAssignment(stored);
  raidModelOverride = record != nullptr && record->modelGroup != 0xFF && record->modelNumber != -1
                          ? int32_t{record->modelGroup} * 10000 + record->modelNumber
                          : -1;
  if (getModelSetId() != before && controller != nullptr)
    controller->onModelSetIdChanged(*this, 1);
}

uint8_t CChrBase::getRaidMemberId() const {
  const uint8_t* mapInfo = chrGameView().currentMapInfo();
  if (mapInfo == nullptr || mapInfo[kMapRaidFlagByte] == 0)
    return 0;
  if (NetMatching::isInSession()) {
    if (getSide() != kSideParty || getCharaId() == kNoRaidIdChara)
      return 0;
    const uint8_t peer = getPeerIndex();
    return peer < 4 ? memberTableByte(peer) : 0;
  }
  if (isPlayerControlled() || isPlayerChara())
    return memberTableByte(0);
  const ChrArrangement::CChrArrangementSingle* slot = arrangementSlot;
  if (slot == nullptr && chrGameView().findArrangementSlot != nullptr)
    slot = chrGameView().findArrangementSlot(getPlacementId(), getKey());
  if (slot == nullptr || slot->raidMemberByte == kNoRaidMember)
    return 0;
  return slot->raidMemberByte;
}

// ---- Summoned characters -------------------------------------------------------------

void CChrBase::dismissSummoned(CChrBase* chr, bool send) {
  if (chr == nullptr)
    return;
  const int32_t index = summonedList.find(chr);
  if (index < 0)
    return;
  const ChrHandle handle = summonedList.entries[index];
  summonedList.entries[index].clear();
  summonedList.compact();
  if (!send)
    return;
  ChrCmdDesc request;
  request.kind = kRemoveKind;
  request.flags = kRemoveFlags;
  request.handle = handle;
  request.key = chr->getKey();
  executeChrCmdNow(request, CChrCmdManager::kModeQueue);
}

void CChrBase::dismissAllSummoned() {
  // Stops at the first entry that no longer resolves (it stays listed).
  while (summonedList.count > 0) {
    CChrBase* first = summonedList.entries[0].get();
    if (first == nullptr)
      return;
    dismissSummoned(first, true);
  }
}

void CChrBase::orderSummonedSkill(uint16_t skillId, int32_t start, bool all, bool random) {
  forChosenSummoned(*this, start, all, random, [skillId](CChrBase& chr, const ChrHandle&) {
    uint8_t costs = kAllCosts;
    chr.useSkill(skillId, &costs, 0, -1, 255, 0, 0);
  });
}

uint8_t CChrBase::orderSummonedHate(float setAmount, float addAmount, int32_t start, bool all, bool random) {
  CHateManager* hate = CHateManager::instance();
  if (hate == nullptr || getTarget() == nullptr)
    return 0;
  const ChrHandleWithKey target = targetHandle.copyWithKey();
  forChosenSummoned(*this, start, all, random, [&](CChrBase&, const ChrHandle& handle) {
    const ChrHandleWithKey summoned = handle.copyWithKey();
    if (std::fabs(setAmount) >= kMinHateAmount && isLiveOrOtherPeerChr(summoned) && isLiveOrOtherPeerChr(target) &&
        canChrsFight(summoned.handle.get(), target.handle.get())) {
      HATE_REQUEST request;
      request.kind = kHateReqAddHate;
      request.first = summoned;
      request.second = target;
      request.values[0] = setAmount;
      hate->pushRequest(request);
    }
    if (std::fabs(addAmount) >= kMinHateAmount)
      hate->requestAddHate(target, summoned, addAmount, 1);
  });
  return 1;
}
