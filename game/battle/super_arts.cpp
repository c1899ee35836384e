#include "game/battle/super_arts.h"

#include "game/character/chr_base.h"
#include "game/character/chr_game_view.h"
#include "game/character/model/chr_model.h"

namespace {
BattleModeGameEffects g_effects;

constexpr float4 kStrongColours{0.2f, 0.7f, 1.0f, 2.0f};
constexpr float4 kPlainColours{0.1f, 0.35f, 0.5f, 1.0f};
constexpr int32_t kEffectFrames = 30;
constexpr int32_t kEffectChannel = 2;

int32_t controllerKind(const CChrBase& chr) {
  const CChrControllerBase* controller = chr.getController();
  return controller != nullptr ? controller->getKind() : -1;
}

// The member's model set names a model through its current or previous index.
bool hasShownModel(const CChrBase& chr) {
  const CChrLodModelSet* set = chr.modelSet;
  if (set == nullptr)
    return false;
  const auto names = [set](int8_t index) {
    return index >= 0 && index < CChrLodModelSet::kLevels && set->models[index] != nullptr;
  };
  return names(set->current) || names(set->fallback);
}

// Applies (or, with reset, takes back) the colour effect on the three models of member.
void colourModels(CChrBase& member, const float4* colours) {
  const CChrModelPartName channel{kEffectChannel, nullptr};
  for (CChrModel* model : member.modelSet->models) {
    if (model == nullptr)
      continue;
    if (colours != nullptr)
      model->setPartVectorA(-1, channel, *colours, kEffectFrames, 0, true);
    else
      model->resetPartVectorA(-1, channel, 0, kEffectFrames, true);
  }
}

// Team members that may show the effect: not chained (kind 7), with a shown model.
int32_t collectEffectMembers(CChrBase& chr, CChrBase** out) {
  CChrBase* members[CSuperArts::kTeamMemberMax] = {};
  const int32_t count = chr.collectTeamMembers(members, CSuperArts::kTeamMemberMax, true);
  int32_t n = 0;
  for (int32_t i = 0; i < count; ++i) {
    CChrBase* member = members[i];
    if (member != nullptr && controllerKind(*member) != CChrControllerBase::kKindChain && hasShownModel(*member))
      out[n++] = member;
  }
  return n;
}

bool isPlayerSideMember(const CChrBase& member) {
  return controllerKind(member) == CChrControllerBase::kKindPlayer || member.isPlayerChara();
}
} // namespace

BattleModeGameEffects& battleModeGameEffects() { return g_effects; }
void resetBattleModeGameEffects() { g_effects = BattleModeGameEffects{}; }

// ---- CSuperArts ----------------------------------------------------------------------

void CSuperArts::end(CChrBase& chr) {
  modeTimer = 0.0f;
  endMemberEffect(chr);
  releaseEventHold(chr);
  ++g_effects.hudUpdates;
  ++g_effects.soundCues;
  ++g_effects.closingActions;
  postChrInfoMessage(kSuperArtsEndInfo, nullptr, &chr, -1, -1);
}

bool CSuperArts::isTimeUp(CChrBase& /*chr*/) { return g_effects.superArtTimeUp; }

void CSuperArts::startMemberEffect(CChrBase& chr, bool strong, bool restart) {
  if (controllerKind(chr) != CChrControllerBase::kKindPlayer)
    return;
  applyMemberEffect(chr, strong, restart, isPlayerSideMember);
}

int32_t CSuperArts::takeEventHold(CChrBase& /*chr*/) {
  ++g_effects.eventHoldsTaken;
  eventHoldId = kEventHoldKind;
  return 1;
}

int32_t CSuperArts::releaseEventHold(CChrBase& /*chr*/) {
  if (eventHoldId == -1)
    return 0;
  ++g_effects.eventHoldsReleased;
  eventHoldId = -1;
  return 1;
}

void CSuperArts::checkEventHold(CChrBase& /*chr*/) { ++g_effects.eventHoldChecks; }

int32_t CSuperArts::begin(CChrBase& chr) {
  if (isStatusRefused(requestStatus(StatusSet::make(1, 0), chr)))
    return 0;
  modeTimer = kModeTime;
  takeEventHold(chr);
  ++g_effects.hudUpdates;
  return 1;
}

void CSuperArts::endMemberEffect(CChrBase& chr) {
  if (memberEffect == 0)
    return;
  CChrBase* members[kTeamMemberMax] = {};
  const int32_t n = collectEffectMembers(chr, members);
  for (int32_t i = 0; i < n; ++i)
    colourModels(*members[i], nullptr);
  memberEffect = 0;
  effectTimer = 0.0f;
}

void CSuperArts::applyMemberEffect(CChrBase& chr, bool strong, bool restart,
                                   bool (*accept)(const CChrBase& member)) {
  if (restart)
    endMemberEffect(chr);
  const float4& colours = strong ? kStrongColours : kPlainColours;
  CChrBase* members[kTeamMemberMax] = {};
  const int32_t n = collectEffectMembers(chr, members);
  for (int32_t i = 0; i < n; ++i)
    if (accept(*members[i]))
      colourModels(*members[i], &colours);
  memberEffect = 1;
  effectTimer = kEffectTime;
}

// ---- CFinishArtsMode ---------------------------------------------------------------------

bool CFinishArtsMode::addParticipant(const CChrBase* chr) {
  if (m_count >= kParticipantMax)
    return false;
  m_participants[m_count++] = chr;
  return true;
}

bool CFinishArtsMode::isParticipant(const CChrBase* chr) const {
  if (chr == nullptr)
    return false;
  const CChrBase* owner = chr->parentHandle.get();
  for (int32_t i = 0; i < m_count; ++i) {
    if (m_participants[i] == chr || (owner != nullptr && m_participants[i] == owner))
      return true;
  }
  return false;
}

void CFinishArtsMode::endMode(CChrBase& /*chr*/) {
  m_active = false;
  ++g_effects.eventHoldsReleased;
  ++g_effects.closingActions;
  if (!resetsGlobalState())
    return;
  ++g_effects.finishArtResets;
  ++g_effects.uiSwitches;
}
