#include "game/character/super_arts_cm.h"

#include "game/battle/battle_clock.h"
#include "game/character/chr_base.h"
#include "game/character/chr_game_view.h"

void CSuperArtsCm::end(CChrBase& chr) {
  modeTimer = 0.0f;
  remoteTimeLimit = 0.0f;
  endMemberEffect(chr);
  postChrInfoMessage(kSuperArtsEndInfo, nullptr, &chr, -1, 1);
}

bool CSuperArtsCm::isTimeUp(CChrBase& /*chr*/) {
  const float step = battleFrameStep();
  if (step < 0.0f)
    return false;
  remoteTimeLimit -= step;
  if (remoteTimeLimit >= 0.0001f)
    return false;
  remoteTimeLimit = 0.0f;
  return true;
}

void CSuperArtsCm::startMemberEffect(CChrBase& chr, bool strong, bool restart) {
  applyMemberEffect(chr, strong, restart, [](const CChrBase&) { return true; });
}

int32_t CSuperArtsCm::begin(CChrBase& chr) {
  if (isStatusRefused(requestStatus(StatusSet::make(1, 0), chr)))
    return 0;
  modeTimer = kModeTime;
  takeEventHold(chr);
  remoteTimeLimit = kRemoteTimeLimit;
  return 1;
}

void CFinishArtsModeCm::endMode(CChrBase& chr) {
  CFinishArtsMode::endMode(chr);
  chr.setTargetByKey(0);
}
