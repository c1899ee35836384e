// Placeholders of the frame's bodies until they land (replaced on merge).
#include "game/main/game_spine.h"

void CGameMain::updateFrame() {}
bool CGameMain::createLoopJobs() { return true; }
void CGameMain::releaseLoopJobs() {}
bool CGameMain::createEffectSystems() { return true; }
void CGameMain::releaseEffectSystems() {}
