#include "game/main/game_periphery.h"

#include "game/data/system_data.h"
#include "system/mt/mt.h"

int32_t CGamePeriphery::playerChara() { return 0; }
int32_t CGamePeriphery::secondaryPlayerChara() { return 0; }
PlayerControllerRequests* CGamePeriphery::playerController() { return nullptr; }
PlayerInteractionRecord* CGamePeriphery::playerInteraction() { return nullptr; }
bool CGamePeriphery::isTeamInCombat(int32_t /*chara*/) { return false; }
int32_t CGamePeriphery::findTopHateTarget(int32_t /*chara*/) { return 0; }
void CGamePeriphery::turnToward(int32_t /*chara*/, int32_t /*target*/) {}
bool CGamePeriphery::overlayMode() { return false; }
float CGamePeriphery::shelterValue(int32_t /*chara*/) { return 0.0f; }
int32_t CGamePeriphery::pendingReactions(int32_t /*chara*/) { return 0; }
int32_t CGamePeriphery::npcType(int32_t /*chara*/) { return 0; }
uint32_t CGamePeriphery::charaKey(int32_t chara) { return static_cast<uint32_t>(chara); }
void CGamePeriphery::playRefusalReaction(int32_t /*chara*/, int32_t /*frames*/) {}
void CGamePeriphery::runCoopCommand(int32_t /*kind*/, int32_t /*chara*/) {}
void CGamePeriphery::restorePartyState() {}

bool CGamePeriphery::isPlayerIdleForEvent() { return false; }
bool CGamePeriphery::isFieldUiIdle() { return false; }
bool CGamePeriphery::fieldUiReady() { return false; }
bool CGamePeriphery::eventScriptRunning() { return false; }
int32_t CGamePeriphery::runningEventStartKind() { return -1; }
std::string CGamePeriphery::runningEventName() { return std::string(); }
bool CGamePeriphery::checkEventTriggers(int32_t /*kind*/, int32_t /*a*/, int32_t /*b*/, uint32_t* firedFlags) {
  if (firedFlags != nullptr) {
    *firedFlags = 0;
  }
  return false;
}
void CGamePeriphery::runTalkTriggerTable(int32_t /*kind*/, const uint8_t* /*table*/, int32_t /*size*/) {}
bool CGamePeriphery::startEvent(int32_t /*chapter*/, int32_t /*number*/, int32_t /*startKind*/) { return false; }
int32_t CGamePeriphery::talkCount(int32_t /*chara*/) { return -1; }
bool CGamePeriphery::questTalkEvent(int32_t /*chara*/, int32_t* /*chapter*/, int32_t* /*number*/) { return false; }
void CGamePeriphery::setEventGlobalParameter(int32_t /*index*/, int32_t /*value*/) {}
bool CGamePeriphery::sectionTalkCheck(int32_t /*mapId*/, uint32_t /*charaKey*/) { return false; }
void CGamePeriphery::recordCallTarget(uint32_t /*charaKey*/) {}

bool CGamePeriphery::questManagerExists() { return false; }
bool CGamePeriphery::questChangesPending() { return false; }
void CGamePeriphery::postQuestEvent(int32_t /*type*/, int64_t /*a*/, int64_t /*b*/, int64_t /*c*/) {}
bool CGamePeriphery::questType(int32_t /*questId*/, uint8_t* /*type*/) { return false; }
void CGamePeriphery::resetQuest(int32_t /*questId*/) {}
void CGamePeriphery::setQuestProgress(int32_t /*questId*/, int32_t /*status*/, int32_t /*step*/, int32_t /*lastByte*/) {}

std::vector<GimmickTriggerGroup>* CGamePeriphery::gimmickTriggerGroups() { return nullptr; }
bool CGamePeriphery::gimmickCondition(int32_t /*record*/) { return false; }
void CGamePeriphery::runGimmickAction(int32_t /*action*/) {}
void CGamePeriphery::rebuildMapIcons(bool /*deferred*/) {}
bool CGamePeriphery::gimmickEntryClosed(int32_t /*gimmickId*/) { return false; }
bool CGamePeriphery::mapHasGatheringData() { return false; }
void CGamePeriphery::startGathering() {}
std::vector<std::string> CGamePeriphery::areaNamesAt(int32_t /*chara*/) { return {}; }
bool CGamePeriphery::loadTempGimmicks(int32_t /*mapId*/) { return false; }
bool CGamePeriphery::setTempGimmickState(int32_t /*gimmickId*/, int32_t /*first*/, int32_t /*second*/) {
  return false;
}
void CGamePeriphery::releaseTempGimmicks() {}

int32_t CGamePeriphery::openWindow(const GameWindowRequest& /*request*/) { return 0; }
bool CGamePeriphery::stepWindow(int32_t /*handle*/, int32_t* choice) {
  if (choice != nullptr) {
    *choice = 0;
  }
  return true;
}
void CGamePeriphery::releaseWindow(int32_t /*handle*/) {}
void CGamePeriphery::postInfoMessage(int32_t /*infoId*/, int32_t /*value*/) {}
void CGamePeriphery::playSe(int32_t /*id*/) {}
void CGamePeriphery::waitFrame() {
  const MTCB* current = MtGetCurrent();
  if (current != nullptr && (current->flags & kMtThreadContext) == 0) {
    MtWait(0);
  }
}

const GameTimeState* CGamePeriphery::timeState() { return nullptr; }
int32_t CGamePeriphery::createParticleInstance(int32_t /*system*/, const float* /*position*/, const float* /*offset*/,
                                               const float* /*size*/) {
  return -1;
}
WeatherInstance* CGamePeriphery::findParticleInstance(int32_t /*system*/, int32_t /*id*/) { return nullptr; }
void CGamePeriphery::releaseParticleInstance(int32_t /*system*/, int32_t /*id*/) {}
void CGamePeriphery::setLightDirection(int32_t /*slot*/, const float* /*direction*/) {}
void CGamePeriphery::loadSoundCategory(int32_t /*category*/) {}
void CGamePeriphery::releaseSoundCategories() {}
void CGamePeriphery::requestVoicePack(const char* /*path*/) {}
bool CGamePeriphery::voicePacksLoaded() { return true; }
bool CGamePeriphery::claimSharedSoundBank() { return true; }
bool CGamePeriphery::soundBanksLoading() { return false; }
void CGamePeriphery::stopVoices(int32_t /*group*/) {}
bool CGamePeriphery::soundSlotsReleasable() { return true; }
void CGamePeriphery::releaseSoundSlots() {}
uint32_t CGamePeriphery::globalSoundFlags() { return 0; }
void CGamePeriphery::playBgm(int32_t /*id*/, int32_t /*a*/, int32_t /*b*/) {}
void CGamePeriphery::stopBgm() {}

FinishArtsState* CGamePeriphery::finishArts() { return nullptr; }
bool CGamePeriphery::isActingQuery(int32_t /*chara*/) { return false; }
bool CGamePeriphery::hasCurrentTarget(int32_t /*chara*/, int32_t* /*target*/, const void** /*targetObject*/) {
  return false;
}
int32_t CGamePeriphery::ownerOf(int32_t chara) { return chara; }
bool CGamePeriphery::competitionPosition(int32_t /*chara*/, float* /*position*/, float* /*angle*/) { return false; }
int32_t CGamePeriphery::alliedSkillStatus(int32_t* subStatus) {
  if (subStatus != nullptr) {
    *subStatus = 0;
  }
  return -1;
}
int32_t CGamePeriphery::travelDestination(bool /*activeEntry*/) { return -1; }
std::vector<int32_t> CGamePeriphery::teamMembers(int32_t /*teamId*/) { return {}; }
bool CGamePeriphery::hasPersonalExtra(int32_t /*chara*/) { return false; }
void CGamePeriphery::giveExperience(int32_t /*chara*/, int32_t /*amount*/) {}
int32_t CGamePeriphery::teamExperienceAmount() { return 0; }
uint32_t CGamePeriphery::ownerPeer() { return 0; }
void CGamePeriphery::queueArrangement(int32_t /*value*/, const uint32_t* /*keys*/, int32_t /*count*/) {}
void CGamePeriphery::runOnlineMapEntrySteps() {}
void CGamePeriphery::setLoadingOnlineFlag() {}
void CGamePeriphery::notifyStoryClear() {}
void CGamePeriphery::setSavePosition(int32_t /*mapId*/, const float* /*position*/, float /*angle*/, uint8_t /*flag*/) {}
void CGamePeriphery::handArrangementTrigger(int32_t /*chara*/, int32_t /*mapId*/) {}

void CGamePeriphery::setPartySlot(int32_t /*slot*/, int32_t /*chara*/) {}
void CGamePeriphery::refreshSkillListStates() {}
void CGamePeriphery::refreshChrParameters() {}
void CGamePeriphery::setProgressWordBit(int32_t /*word*/, int32_t /*bit*/) {}
void CGamePeriphery::applyChrStartData(int32_t /*mode*/) {}
void CGamePeriphery::setupDemoMember(int32_t /*chara*/) {}
void CGamePeriphery::learnSkills(int32_t /*chara*/, const int32_t* /*skills*/, int32_t /*count*/) {}
void CGamePeriphery::setSkillListByte(int32_t /*chara*/, int32_t /*listType*/, int32_t /*byteIndex*/,
                                      uint8_t /*value*/) {}

uint32_t CGamePeriphery::systemMarks() { return getGameMarks(); }
void CGamePeriphery::updateSystemMarks(uint32_t setBits, uint32_t clearBits) { updateGameMarks(setBits, clearBits); }

namespace {
CGamePeriphery g_nullPeriphery;
CGamePeriphery* g_periphery = &g_nullPeriphery;
} // namespace

CGamePeriphery* gamePeriphery() { return g_periphery; }
void setGamePeriphery(CGamePeriphery* periphery) { g_periphery = periphery != nullptr ? periphery : &g_nullPeriphery; }
