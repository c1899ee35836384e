#include "game/character/chr_upkeep.h"

#include <algorithm>

#include "game/character/chr_game_view.h"
#include "game/character/chr_controller.h"
#include "game/character/chr_manager.h"
#include "game/character/chr_party.h"
#include "game/character/chr_records.h"
#include "game/event/script_contexts.h"
#include "game/battle/battle_clock.h"
#include "game/character/chr_base.h"
#include "game/character/chr_team.h"
#include "game/ai/hate_manager.h"
#include "game/present/time_rate.h"

bool chrProximityRenderFlag = false;

namespace {
constexpr float kNearDistanceSq = 81.0f;  // closer than 9 units
constexpr int32_t kLoadKeepMax = 90;
constexpr int32_t kLoadSetBelow = 70;
constexpr float kFieldTimeMax = 5184000.0f;  // 24 hours of frames at 60 per second
constexpr int32_t kAbsentFlushRecords = 10;

bool inFieldMode(int32_t mode) { return mode == 2 || mode == 3; }
} // namespace

void CChrManagerCm::updateProximityRenderFlag(int32_t loadMeasure) {
  bool near = false;
  for (const CChrBase* chr : m_chrs)
    if (chr->cameraDistanceSq > 0.0f && chr->cameraDistanceSq < kNearDistanceSq) {
      near = true;
      break;
    }
  if (m_renderLoad != 0)
    m_renderLoad = loadMeasure <= kLoadKeepMax ? 1 : 0;
  else
    m_renderLoad = loadMeasure < kLoadSetBelow ? 1 : 0;
  chrProximityRenderFlag = near && m_renderLoad != 0;
}

void CChrManagerCm::updateFieldTime(float step, int32_t gameMode, float timeRate) {
  if (!inFieldMode(gameMode))
    return;
  m_fieldTimeTotal = std::clamp(m_fieldTimeTotal + step * timeRate, 0.0f, kFieldTimeMax);
}

void CChrManagerCm::updateAbsentChrTime(float step, float timeRate) {
  if (isEventScriptRunning() || !inFieldMode(getGameMainModeByte()))
    return;
  CHR_SECTION* section = chrSection();
  if (section == nullptr)
    return;
  static_assert(CHR_SECTION::kProgressCount == kAbsentRecords);
  const float t = step * timeRate;
  for (int32_t i = 0; i < kAbsentRecords; ++i)
    if (section->progress[i].charaId != 0)
      m_absentTime[i] += t;
  int32_t visited = 0;
  for (int32_t looked = 0; looked < kAbsentRecords && visited < kAbsentFlushRecords; ++looked) {
    const int32_t i = m_absentCursor;
    const uint16_t charaId = section->progress[i].charaId;
    if (charaId != 0) {
      ++visited;
      // A present character keeps its own time: its gathered time is dropped.
      if (findChrByIdParts(charaId, 0xFF, false) == nullptr)
        advanceProgressTimer(&section->progress[i], m_absentTime[i]);
    }
    m_absentTime[i] = 0.0f;
    m_absentCursor = (i + 1) % kAbsentRecords;
  }
}

void CChrManagerCm::updateOperatedMemberHandle() {
  m_handles[kHandleOperated] = ChrHandle{};
  if (getPlayerChr() == nullptr)
    return;
  const uint16_t operatedId = getReadPartyOperatedChrId();
  for (CChrBase* chr : m_chrs) {
    const bool driven = chr->controller != nullptr && chr->controller->getKind() == CChrControllerBase::kKindPlayer;
    if (!driven && chr->isPlayerChara() && chr->getCharaId() == operatedId) {
      m_handles[kHandleOperated] = handleOf(chr);
      return;
    }
  }
}

namespace {
constexpr uint32_t kAbsentTimeRateMask = 64, kFieldTimeRateMask = 4096;
} // namespace

void CChrManagerCm::updateEngagementTimer(float step) {
  if (const CChrBase* player = getPlayerChr()) {
    const CTeamManager* teams = CTeamManager::instance();
    const CTeamBase* team = teams != nullptr ? teams->findTeam(player->teamId) : nullptr;
    const CHateManager* hate = CHateManager::instance();
    if (team != nullptr && hate != nullptr) {
      CChrBase* members[CTeamBase::kMaxMembers];
      const int32_t n = team->collectMembers(members, CTeamBase::kMaxMembers, player);
      for (int32_t i = 0; i < n; ++i)
        if (hate->findTopHateTarget(members[i]) != nullptr) {
          m_partyEngagement = kPartyEngagementFrames;
          return;
        }
    }
  }
  if (m_partyEngagement > 0.0f) {
    m_partyEngagement -= step;
    if (m_partyEngagement < 0.0001f)
      m_partyEngagement = 0.0f;
  }
}

void CChrManagerCm::updateFrameStartBudgets() {
  const float step = battleFrameStep();
  updateDetailBudget();
  updateAbsentChrTime(step, getWorldTimeRate(kAbsentTimeRateMask));
  updateEngagementTimer(step);
}

void CChrManagerCm::updateBeforePhase2Wait() {
  const float step = battleFrameStep();
  pickNearChrs();
  updateCompanionsAway(step);
  updateOperatedMemberHandle();
  const CChrBase* player = getPlayerChr();
  const float rate = player != nullptr ? player->getTimeScaleB12() : getWorldTimeRate(kFieldTimeRateMask);
  updateFieldTime(step, chrGameView().gameMainMode, rate);
  updateProximityRenderFlag(chrGameView().frameRenderLoad);
}
