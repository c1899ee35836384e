#include "game/main/game_periphery_fake.h"

namespace {
std::string join(const char* what, std::initializer_list<int64_t> values) {
  std::string s(what);
  for (int64_t v : values) {
    s += ' ';
    s += std::to_string(v);
  }
  return s;
}
} // namespace

CFakePeriphery::CFakePeriphery() { setGamePeriphery(this); }

CFakePeriphery::~CFakePeriphery() {
  if (gamePeriphery() == this) {
    setGamePeriphery(nullptr);
  }
}

int32_t CFakePeriphery::count(const std::string& entry) const {
  int32_t n = 0;
  for (const std::string& e : log) {
    n += e == entry ? 1 : 0;
  }
  return n;
}

std::vector<std::string> CFakePeriphery::starting(const std::string& prefix) const {
  std::vector<std::string> out;
  for (const std::string& e : log) {
    if (e.compare(0, prefix.size(), prefix) == 0) {
      out.push_back(e);
    }
  }
  return out;
}

int32_t CFakePeriphery::findTopHateTarget(int32_t chara) {
  const auto found = hateTargets.find(chara);
  return found != hateTargets.end() ? found->second : 0;
}
void CFakePeriphery::turnToward(int32_t chara, int32_t target) { note(join("turnToward", {chara, target})); }
float CFakePeriphery::shelterValue(int32_t chara) {
  const auto found = shelter.find(chara);
  return found != shelter.end() ? found->second : 0.0f;
}
int32_t CFakePeriphery::pendingReactions(int32_t chara) {
  const auto found = reactions.find(chara);
  return found != reactions.end() ? found->second : 0;
}
int32_t CFakePeriphery::npcType(int32_t chara) {
  const auto found = npcTypes.find(chara);
  return found != npcTypes.end() ? found->second : 0;
}
void CFakePeriphery::playRefusalReaction(int32_t chara, int32_t frames) {
  note(join("refusalReaction", {chara, frames}));
}
void CFakePeriphery::runCoopCommand(int32_t kind, int32_t chara) { note(join("coopCommand", {kind, chara})); }
void CFakePeriphery::restorePartyState() { note("restorePartyState"); }

void CFakePeriphery::startScriptedEvent() { eventRunning = true; }

bool CFakePeriphery::checkEventTriggers(int32_t kind, int32_t a, int32_t b, uint32_t* firedFlags) {
  note(join("checkTriggers", {kind, a, b}));
  if (firedFlags != nullptr) {
    *firedFlags = 0;
  }
  const auto found = firingKinds.find(kind);
  if (found == firingKinds.end()) {
    return false;
  }
  if (firedFlags != nullptr) {
    *firedFlags = found->second;
  }
  startScriptedEvent();
  return true;
}

void CFakePeriphery::runTalkTriggerTable(int32_t kind, const uint8_t* table, int32_t size) {
  note(join("talkTable", {kind, size > 0 && table != nullptr ? table[0] : -1}));
  if (size > 0 && table != nullptr && firingTables.count(table[0]) != 0) {
    startScriptedEvent();
  }
}

bool CFakePeriphery::startEvent(int32_t chapter, int32_t number, int32_t startKind) {
  note(join("startEvent", {chapter, number, startKind}));
  if (!startableEvents.empty() && startableEvents.count(chapter * 10000 + number) == 0) {
    return false;
  }
  startScriptedEvent();
  eventKind = startKind;
  return true;
}

int32_t CFakePeriphery::talkCount(int32_t chara) {
  const auto found = talkCounts.find(chara);
  return found != talkCounts.end() ? found->second : -1;
}

bool CFakePeriphery::questTalkEvent(int32_t chara, int32_t* chapter, int32_t* number) {
  const auto found = questTalk.find(chara);
  if (found == questTalk.end()) {
    return false;
  }
  *chapter = found->second.first;
  *number = found->second.second;
  return true;
}

void CFakePeriphery::setEventGlobalParameter(int32_t index, int32_t value) {
  note(join("eventParameter", {index, value}));
}

bool CFakePeriphery::sectionTalkCheck(int32_t mapId, uint32_t key) {
  note(join("sectionTalk", {mapId, key}));
  if (sectionCheckStarts) {
    startScriptedEvent();
  }
  return sectionCheckStarts;
}

void CFakePeriphery::recordCallTarget(uint32_t key) { note(join("callTarget", {key})); }
void CFakePeriphery::postQuestEvent(int32_t type, int64_t a, int64_t b, int64_t c) {
  note(join("questEvent", {type, a, b, c}));
}
bool CFakePeriphery::questType(int32_t questId, uint8_t* type) {
  const auto found = questTypes.find(questId);
  if (found == questTypes.end()) {
    return false;
  }
  *type = found->second;
  return true;
}
void CFakePeriphery::resetQuest(int32_t questId) { note(join("resetQuest", {questId})); }
void CFakePeriphery::setQuestProgress(int32_t questId, int32_t status, int32_t step, int32_t lastByte) {
  note(join("questProgress", {questId, status, step, lastByte}));
}
void CFakePeriphery::runGimmickAction(int32_t action) { note(join("gimmickAction", {action})); }
void CFakePeriphery::rebuildMapIcons(bool deferred) { note(join("mapIcons", {deferred ? 1 : 0})); }
void CFakePeriphery::startGathering() { note("startGathering"); }
std::vector<std::string> CFakePeriphery::areaNamesAt(int32_t chara) {
  const auto found = areaNames.find(chara);
  return found != areaNames.end() ? found->second : std::vector<std::string>{};
}
bool CFakePeriphery::loadTempGimmicks(int32_t mapId) {
  note(join("loadTempGimmicks", {mapId}));
  return tempGimmickMaps.count(mapId) != 0;
}
bool CFakePeriphery::setTempGimmickState(int32_t gimmickId, int32_t first, int32_t second) {
  note(join("tempGimmickState", {gimmickId, first, second}));
  return tempGimmicks.count(gimmickId) != 0;
}
void CFakePeriphery::releaseTempGimmicks() { note("releaseTempGimmicks"); }

int32_t CFakePeriphery::openWindow(const GameWindowRequest& request) {
  windows.push_back(request);
  const int32_t handle = m_nextWindow++;
  m_windowFrames[handle] = windowFrames;
  note(join("openWindow", {request.kind, request.layer, request.paneMessageId}));
  return handle;
}

bool CFakePeriphery::stepWindow(int32_t handle, int32_t* choice) {
  int32_t& left = m_windowFrames[handle];
  if (--left > 0) {
    return false;
  }
  int32_t decided = 0;
  if (!choices.empty()) {
    decided = choices.front();
    choices.pop_front();
  }
  if (choice != nullptr) {
    *choice = decided;
  }
  note(join("windowClosed", {decided}));
  return true;
}

void CFakePeriphery::releaseWindow(int32_t handle) {
  m_windowFrames.erase(handle);
  note("releaseWindow");
}
void CFakePeriphery::postInfoMessage(int32_t infoId, int32_t value) { note(join("infoMessage", {infoId, value})); }
void CFakePeriphery::playSe(int32_t id) { note(join("playSe", {id})); }
void CFakePeriphery::waitFrame() {
  CGamePeriphery::waitFrame();
  ++frames;
  if (bankLoadingFrames > 0) {
    --bankLoadingFrames;
  }
  if (onFrame != nullptr) {
    onFrame(onFrameUser);
  }
}

int32_t CFakePeriphery::createParticleInstance(int32_t system, const float* /*position*/, const float* /*offset*/,
                                               const float* size) {
  const int32_t id = nextInstanceId++;
  instances[id] = WeatherInstance{};
  note(join("createInstance", {system, id, static_cast<int64_t>(size[0])}));
  return id;
}
WeatherInstance* CFakePeriphery::findParticleInstance(int32_t /*system*/, int32_t id) {
  const auto found = instances.find(id);
  return found != instances.end() ? &found->second : nullptr;
}
void CFakePeriphery::releaseParticleInstance(int32_t system, int32_t id) {
  instances.erase(id);
  note(join("releaseInstance", {system, id}));
}
void CFakePeriphery::setLightDirection(int32_t slot, const float direction[3]) {
  note(join("light", {slot, static_cast<int64_t>(direction[0] * 1000.0f), static_cast<int64_t>(direction[1] * 1000.0f),
                      static_cast<int64_t>(direction[2] * 1000.0f)}));
}
void CFakePeriphery::loadSoundCategory(int32_t category) { note(join("loadSoundCategory", {category})); }
void CFakePeriphery::releaseSoundCategories() { note("releaseSoundCategories"); }
void CFakePeriphery::requestVoicePack(const char* path) { note(std::string("voicePack ") + path); }
bool CFakePeriphery::claimSharedSoundBank() {
  note("claimSharedBank");
  return true;
}
void CFakePeriphery::stopVoices(int32_t group) { note(join("stopVoices", {group})); }
void CFakePeriphery::releaseSoundSlots() { note("releaseSoundSlots"); }
void CFakePeriphery::playBgm(int32_t id, int32_t a, int32_t b) { note(join("playBgm", {id, a, b})); }
void CFakePeriphery::stopBgm() { note("stopBgm"); }

bool CFakePeriphery::hasCurrentTarget(int32_t chara, int32_t* target, const void** targetObject) {
  const auto found = currentTargets.find(chara);
  if (found == currentTargets.end()) {
    return false;
  }
  *target = found->second;
  *targetObject = &found->second;
  return true;
}
int32_t CFakePeriphery::ownerOf(int32_t chara) {
  const auto found = owners.find(chara);
  return found != owners.end() ? found->second : chara;
}
bool CFakePeriphery::competitionPosition(int32_t chara, float position[4], float* angle) {
  if (!competitionActive) {
    return false;
  }
  for (int32_t i = 0; i < 4; ++i) {
    position[i] = static_cast<float>(chara);
  }
  *angle = 0.5f;
  return true;
}
int32_t CFakePeriphery::alliedSkillStatus(int32_t* subStatus) {
  *subStatus = alliedSubStatus;
  return alliedStatus;
}
int32_t CFakePeriphery::travelDestination(bool activeEntry) {
  note(join("travel", {activeEntry ? 1 : 0}));
  return travel;
}
std::vector<int32_t> CFakePeriphery::teamMembers(int32_t teamId) {
  const auto found = teams.find(teamId);
  return found != teams.end() ? found->second : std::vector<int32_t>{};
}
void CFakePeriphery::giveExperience(int32_t chara, int32_t amount) { note(join("giveExperience", {chara, amount})); }
void CFakePeriphery::queueArrangement(int32_t value, const uint32_t* keys, int32_t n) {
  std::string s = join("arrangement", {value});
  for (int32_t i = 0; i < n; ++i) {
    s += ' ' + std::to_string(keys[i]);
  }
  note(s);
}
void CFakePeriphery::runOnlineMapEntrySteps() { note("onlineMapEntry"); }
void CFakePeriphery::setLoadingOnlineFlag() { note("loadingOnlineFlag"); }
void CFakePeriphery::notifyStoryClear() { note("notifyStoryClear"); }
void CFakePeriphery::setSavePosition(int32_t mapId, const float position[3], float angle, uint8_t flag) {
  note(join("savePosition", {mapId, static_cast<int64_t>(position[0] * 10.0f), static_cast<int64_t>(position[1] * 10.0f),
                             static_cast<int64_t>(position[2] * 10.0f), static_cast<int64_t>(angle * 10.0f), flag}));
}
void CFakePeriphery::handArrangementTrigger(int32_t chara, int32_t mapId) {
  note(join("arrangementTrigger", {chara, mapId}));
}
void CFakePeriphery::setPartySlot(int32_t slot, int32_t chara) {
  party[slot] = chara;
  note(join("partySlot", {slot, chara}));
}
void CFakePeriphery::refreshSkillListStates() { note("refreshSkillLists"); }
void CFakePeriphery::refreshChrParameters() { note("refreshChrParameters"); }
void CFakePeriphery::setProgressWordBit(int32_t word, int32_t bit) { note(join("progressWordBit", {word, bit})); }
void CFakePeriphery::applyChrStartData(int32_t mode) { note(join("applyChrStartData", {mode})); }
void CFakePeriphery::setupDemoMember(int32_t chara) { note(join("demoMember", {chara})); }
void CFakePeriphery::learnSkills(int32_t chara, const int32_t* /*skills*/, int32_t n) {
  note(join("learnSkills", {chara, n}));
}
void CFakePeriphery::setSkillListByte(int32_t chara, int32_t listType, int32_t byteIndex, uint8_t value) {
  note(join("skillListByte", {chara, listType, byteIndex, value}));
}
void CFakePeriphery::updateSystemMarks(uint32_t setBits, uint32_t clearBits) {
  marks = (marks | setBits) & ~clearBits;
  note(join("systemMarks", {setBits, clearBits}));
}
