// Who drives a character, whether it keeps updating far from the camera,
// its team and formation, the first state-flag override layer, and the
// set-up of a character from its parameter, graphic and spawn records.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "game/ai/hate_manager.h"
#include "game/battle/blt_services.h"
#include "game/character/chr_base.h"
#include "game/character/chr_data_set.h"
#include "game/character/chr_game_view.h"
#include "game/character/chr_limited_store.h"
#include "game/character/chr_manager.h"
#include "game/character/chr_party.h"
#include "game/character/chr_records.h"
#include "game/character/chr_progress_data.h"
#include "game/character/chr_team.h"
#include "game/character/chr_time_param.h"
#include "game/data/game_constants.h"
#include "game/online/coop_host_copy.h"
#include "game/online/net_matching.h"

namespace {

// Record flag bit -> state flag bit (-1: not mapped).
constexpr int8_t kRecordFlagMap[20] = {6, 4, 2, 15, 10, 11, 8, 7, 12, 14, 16, 18, 13, 19, 20, 21, -1, 17, 23, 24};

// Bit 2 of the co-op flag word lets the session share characters holding
// items 11045-11048.
constexpr uint32_t kCoopShareHeldItems = 1u << 2;

// Eight 4-byte group records of the parameter record.
constexpr size_t kGroupRecordOffset = 596;
constexpr int32_t kGroupRecordCount = 8;
static_assert(kGroupRecordOffset + 4 * kGroupRecordCount <= CHR_PARAM_SETTING::kSize);

} // namespace

// ---- Control kinds

bool CChrBase::isPlayerChara() const {
  if (isRemote())
    return false;
  const uint16_t chara = getCharaId();
  const CmShareReadBlock* state = getCmShareDataForRead();
  if (chrGameView().singleMemberMode) {
    if (state == nullptr)
      return chara == 0;
    // The party state has the party record's leading layout.
    CHR_PARTY_DATA party{};
    std::memcpy(&party, state, sizeof(CmShareReadBlock));
    return chara == getPartyOperatedChrId(&party);
  }
  if (state != nullptr) {
    const uint8_t excluded = state->reserved[1];
    if (excluded < CHR_PARTY_DATA::kSlotCount && state->partyCharaIds[excluded] == chara)
      return false;
  }
  return getPartySlotOfChr(chara) >= 0;
}

bool CChrBase::isPlayerLeaderChara() const {
  if (!isPlayerChara())
    return false;
  const CHR_PARTY_DATA* party = getReadPartyData();
  return party != nullptr && getCharaId() == getPartyOperatedChrId(party);
}

bool CChrBase::isHumanShapeKind1() const { return setting != nullptr && isHumanModel() && setting->shapeKind() == 1; }

bool CChrBase::isShapeKindAbove252() const { return setting != nullptr && setting->shapeKind() > 252; }

bool CChrBase::isShapeKind254() const { return setting != nullptr && setting->shapeKind() == 254; }

bool CChrBase::isSharedInSession(bool strict) const {
  if (isKeyFlagSet() || isRemote())
    return false;
  if (!NetMatching::isInSession())
    return true;
  if (getSideRelation(1) == 1)
    return strict && isPlayerControlled();
  if (NetMatching::isAuthority())
    return true;
  const CCmShareData* shared = GetCmShareData();
  const uint32_t flags = shared != nullptr ? shared->flags : 0;
  const int32_t held = getActionSkillId();
  return !((flags & kCoopShareHeldItems) == 0 && held >= 11045 && held <= 11048);
}

// ---- Activity

bool CChrBase::isAlwaysActive() const {
  if (setting != nullptr) {
    const uint8_t kind = setting->chrType();
    if (kind == 1 || kind == 3 || kind == 6)
      return true;
  }
  if (isPlayerChara() || isPlayerControlled() || isRemote())
    return true;
  return chrGameView().currentMapKeepActive;
}

bool CChrBase::isTargetAlwaysActive() const {
  const CChrBase* target = getTargetChr();
  return target != nullptr && isAlwaysActive();
}

bool CChrBase::isPersonalExChr(bool skipDummy) const {
  return setting != nullptr && setting->chrType() == 3 && getChrPersonalExData(getCharaId(), skipDummy) != nullptr;
}

// ---- Teams

CChrBase* CChrBase::getTeamLeaderChr() const {
  const CTeamManager* manager = CTeamManager::instance();
  if (teamId == -1 || manager == nullptr)
    return nullptr;
  return manager->getTeamLeader(teamId);
}

CTeamBase* CChrBase::findRegisteredTeam() const {
  const CTeamManager* manager = CTeamManager::instance();
  if (teamId == -1 || manager == nullptr)
    return nullptr;
  return manager->findTeam(teamId);
}

int32_t CChrBase::getTeamFormationId() const {
  const TeamFormation::CTeamFormationData* formations = TeamFormation::CTeamFormationData::instance();
  if (teamId == -1 || CTeamManager::instance() == nullptr || formations == nullptr)
    return -1;
  const CTeamBase* team = findRegisteredTeam();
  if (team == nullptr)
    return 0;
  return formations->findFormationOfMember(team->id);
}

bool CChrBase::isSameTeamAsPlayer(bool followFormations) const {
  const CChrBase* player = m_manager != nullptr ? m_manager->getPlayerChr() : nullptr;
  if (teamId == -1 || CTeamManager::instance() == nullptr || player == nullptr)
    return false;
  if (player->teamId == teamId)
    return true;
  if (!followFormations)
    return false;
  const TeamFormation::CTeamFormationData* formations = TeamFormation::CTeamFormationData::instance();
  if (formations == nullptr)
    return false;
  // A formation chain visits each link at most once; a longer walk is a loop.
  int32_t id = teamId;
  for (int32_t step = 0; step <= TeamFormation::CTeamFormationData::kMaxLinks; ++step) {
    id = formations->findFormationOfMember(id);
    if (id == -1)
      return false;
    if (id == player->teamId)
      return true;
  }
  return false;
}

// ---- State flags

void CChrBase::setStateFlagLayer(int32_t bit, bool on) {
  if (bit < 0 || bit >= kFlagCount)
    throwBitsetPositionError();
  const uint32_t mask = 1u << bit;
  flagLayerValue[0] = on ? (flagLayerValue[0] | mask) : (flagLayerValue[0] & ~mask);
  if (!on && (bit == 3 || bit == 4 || bit == 16) && arrangementSlot != nullptr)
    arrangementSlot->entryFlags &= ~mask;
  if (on && bit == 6) {
    if (CHateManager* hate = CHateManager::instance())
      hate->postFlaggedChr(selfHandle.copyWithKey());
  }
  if (((flagLayerValue[0] ^ flagBase) & mask) != 0)
    flagLayerMask[0] |= mask;
  else
    flagLayerMask[0] &= ~mask;
}

// ---- Set-up from records

void CChrBase::setParamRecord(const CHR_PARAM_SETTING* record) {
  setting = record;
  if (record == nullptr)
    return;
  const uint32_t word = record->flagWord();
  for (int32_t i = 0; i < 20; ++i) {
    const int32_t to = kRecordFlagMap[i];
    if (to < 0)
      continue;
    const uint32_t mask = 1u << to;
    flagBase = (word & (1u << i)) != 0 ? (flagBase | mask) : (flagBase & ~mask);
  }
  paramDisplayByte = record->displayByte();
  if (testFlag(17))
    paramDisplayByte &= static_cast<uint8_t>(~(1u << 2));
  // A record set-up starts from neutral time factors.
  resetTimeParams(timeParams);
  wideBody = record->wideBody();
  static_assert(sizeof(memberEntries) == CHR_PARAM_SETTING::kEntrySize * CHR_PARAM_SETTING::kEntryCount);
  std::memcpy(static_cast<void*>(memberEntries), record->bytes + CHR_PARAM_SETTING::kEntryOffset,
              sizeof(memberEntries));
  groupTable = reinterpret_cast<const MemberGroup*>(record->bytes + kGroupRecordOffset);
  groupCount = kGroupRecordCount;
  refreshStaminaTuning();
  setupWeakGauge(NetMatching::isInSession());
}

void CChrBase::setGraphicSetting(int32_t graphicId, int32_t variant, bool /*flagA*/, bool coloursOff,
                                 bool /*flagC*/) {
  const CHR_GRAPHIC_SETTING* record = nullptr;
  const uint16_t chara = getCharaId();
  if (CChrDataSet* data = worldChrDataSet()) {
    if (graphicId >= 0)
      record = data->graphicData(CChrDataSet::isEnemyId(chara) ? 1 : 0).lookup(static_cast<uint16_t>(graphicId));
    else
      record = data->findGraphicSetting(chara);
  }
  graphicIdGiven = graphicId >= 0;
  bool changed = false;
  if (record != graphicRecord) {
    applyGraphicRecord(record);
    changed = true;
  }
  if (variant != graphicVariant) {
    graphicVariant = variant;
    changed = true;
  }
  personalColourOff = (coloursOff || chara >= 10000) ? 1 : 0;
  plainLook = (chara == 1 && personalColourOff != 0) ? 1 : 0;
  if (changed)
    updateModelVisibility();
}

void CChrBase::applyGraphicRecord(const CHR_GRAPHIC_SETTING* record) {
  graphicRecord = record;
  graphicVariant = -1;
  attachMode = 0;
  posture.reset();
  for (CChrAttachPosture& extra : extraPostures)
    extra.reset();
  if (record != nullptr) {
    if (loadPartEntries(false))
      skillPageDirtyMask |= 1u << 3;
    bodyScale = record->scalePart(0) + record->scalePart(1);
    attachMode = 2;
  }
  setDisplayModeBits(displayModeBits);
  clearNameTexts();

  float near = 15.0f, far = 25.0f, third = 20.0f;
  if (record != nullptr) {
    near = record->viewDistance(0);
    far = record->viewDistance(1);
    if (far < near)
      far = near;
    third = record->viewDistance(2);
    if (third < 0.0f)
      third = far;
  }
  motionScalars[3] = near;
  motionScalars[4] = far;
  motionScalars[5] = third;

  if (record == nullptr)
    return;
  for (int32_t i = 0; i < CHR_GRAPHIC_SETTING::kAuraCount && i < kAuraCount; ++i) {
    const int16_t effectId = record->auraEffectId(i);
    if (effectId < 0)
      continue;
    CChrEffectAura& aura = auras[i];
    aura.hold = 60.0f;
    aura.flags[0] = record->auraFlag(i, 0);
    aura.flags[1] = record->auraFlag(i, 1);
    const int16_t paramId = record->auraParamId(i);
    if (paramId != aura.paramId) {
      if (aura.effect.effectId >= 0) {
        aura.effect.setSettings(static_cast<uint8_t>(aura.kind), 0, 0);
        aura.effect.end();
        ++aura.stops;
      }
      aura.paramId = paramId;
    }
    aura.kind = static_cast<int32_t>(record->auraKind(i)) + 7;
    aura.effectId = effectId;
    // The aura's effect follows the character; one already running (the
    // parameter did not change) keeps running.
    if (aura.effect.effectId < 0) {
      ATTACK_DESC desc;
      desc.chr = selfHandle;
      desc.chrKey = getKey();
      desc.position = position;
      desc.effectId = effectId;
      desc.followKind = 2;
      aura.effect.setEffectId(static_cast<int16_t>(bltServices()->createEffect(desc)));
    }
    aura.value = record->auraValue(i);
    aura.state = 15;
  }
  for (int32_t i = 0; i < 2; ++i)
    if (record->voiceKind(i) < 0 && record->voiceId(i) >= 0)
      voiceSets[i] = record->voiceId(i);
}

void CChrBase::restoreFromSpawnRecord(ChrArrangement::CChrArrangementSingle* record) {
  if (record == nullptr)
    return;
  if (record->hp != 0)
    setHp(record->hp);
  for (int32_t i = 0; i < kChildCount && i < ChrArrangement::CChrArrangementSingle::kMemberCount; ++i) {
    CChrBase* child = children[i].get();
    const int8_t percent = record->memberPercents[i];
    if (child == nullptr || percent == -1)
      continue;
    const int64_t max = child->param.param.hpMax;
    if (percent == 0) {
      child->setHp(max * 40 / 100 - 1);
      if (record->applied)
        record->memberPercents[i] = 40;
    } else if (percent >= 1 && percent <= 99) {
      int64_t hp = max * percent / 100 - 1;
      if (max >= 2 && hp < 1)
        hp = 1;
      child->setHp(hp);
    }
  }
  record->applied = true;
  if (record->down != 0 && param.param.hp < 1) {
    reviveCount = record->reviveCount;
    startDownState();
    reviveTimer = record->reviveTimer;
    requestMainStatus(7, 8);
  }
}

void CChrBase::resetHp() {
  resetConditions(10, true);
  restoreFull(0);
  const int64_t spawn = setting != nullptr && setting->spawnHp() > 0 ? setting->spawnHp() : param.param.hpMax;
  setHp(spawn);
}

// ---- Levels

void CChrBase::refreshStaminaTuning() {
  for (int32_t i = 0; i < 3; ++i)
    stamina.tuning[i] = gameConstants().staminaTuning[i];
}

void CChrBase::initLevels(int32_t level, int32_t subLevel) {
  if (!isRemote())
    progressRecord = getChrProgressData(getCharaId());
  int32_t defaultLevel = 1, defaultSubLevel = 1;
  if (progressRecord != nullptr) {
    defaultLevel = progressRecord->tracks[0].level;
    defaultSubLevel = progressRecord->tracks[2].level;
  }
  // A player-side character whose levels are the record's keeps the stored
  // experience; any other set-up starts from the defaults without the record.
  uint32_t experience = 0, subExperience = 0;
  if (progressRecord != nullptr && getSideRelation(1) == 1 && !isRemote() && level == defaultLevel &&
      subLevel == defaultSubLevel) {
    experience = static_cast<uint32_t>(progressRecord->tracks[0].experience);
    subExperience = static_cast<uint32_t>(progressRecord->tracks[2].experience);
  } else {
    if (level <= 0)
      level = defaultLevel;
    if (subLevel <= 0)
      subLevel = defaultSubLevel;
    progressRecord = nullptr;
  }

  if (level >= 1) {
    if (setting != nullptr && setting->byteAt(ChrSetting::kSideKind) == 3) {
      const int32_t* hostOffset = NetMatching::isInSession() ? hostLevelOffset() : nullptr;
      level += hostOffset != nullptr ? *hostOffset : chrGameView().levelOffset;
    }
    setLevel(static_cast<uint16_t>(std::clamp(level, 0, 0xFFFF)), experience);
  }
  if (subLevel > 0)
    setSecondLevel(static_cast<uint16_t>(std::min(subLevel, 0xFFFF)), subExperience);

  rebuildParams();
  loadPartEntries(false);
  refreshMotionSet(getModel(), false);
  applyWeaponStyleDefaults(progressRecord);
  markBuffsDirty(0, true);
  resetConditions(10, true);
  restoreFull(0);
  refreshStaminaTuning();
  const float* rates = getSideRelation(1) == 1 ? gameConstants().defenceRatesPlayer : gameConstants().defenceRatesOther;
  for (int32_t i = 0; i < 6; ++i)
    defenceRates[i] = rates[i];
}

// ---- Formation, controller hooks, linked character

void CChrBase::setFormationValue(int32_t value) {
  const int32_t previous = formationValue;
  formationValue = value;
  int32_t defaultValue = formationDefault;
  if (arrangementSlot != nullptr && arrangementSlot->formationOverride != 255)
    defaultValue = arrangementSlot->formationOverride;
  const int32_t old = previous == -1 ? defaultValue : previous;
  if (old == value || teamTraceStatus == nullptr)
    return;
  if (teamTraceStatus->acceptFormationChange(old, defaultValue, value, *this) && isProwlEnabled())
    teamTraceStatus->restartFormationStep(*this);
}

void CChrBase::resetControllerPlan(uint8_t a, uint8_t b) {
  if (controller != nullptr)
    controller->resetPlan(*this, a, b);
}

bool CChrBase::getControllerExtensionFlag() const {
  const CChrControllerExtension* extension = controller != nullptr ? controller->getExtension() : nullptr;
  return extension != nullptr && extension->flag != 0;
}

void CChrBase::setLinkedChr(const CChrBase* chr) {
  if (chr == nullptr || !chrGameView().worldExists)
    linkedChrHandle.clear();
  else
    linkedChrHandle = chr->selfHandle;
}
