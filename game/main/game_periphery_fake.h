// A scripted periphery for tests and the headless run: a player with its
// controller and interaction record, scripted triggers, events, windows that
// answer from a list of choices, particle instances by id, and a log of every
// call that tells a neighbour something ("playSe -4", "startEvent 0 12 0").
#pragma once

#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "game/main/game_periphery.h"

class CFakePeriphery : public CGamePeriphery {
public:
  // Installs itself; the destructor restores the null form.
  CFakePeriphery();
  ~CFakePeriphery() override;

  // ---- script
  int32_t player = 0, secondary = 0;
  PlayerControllerRequests controller;
  bool hasController = true;
  PlayerInteractionRecord interaction;
  std::set<int32_t> inCombat;
  std::map<int32_t, int32_t> hateTargets;
  bool overlay = false;
  std::map<int32_t, float> shelter;
  std::map<int32_t, int32_t> reactions, npcTypes, talkCounts;
  bool idleForEvent = true, fieldUiIdle = true, uiReady = true;
  int32_t eventKind = 0;     // start kind of events that start
  bool eventRunning = false; // an event runs now
  std::string eventName;
  // Trigger kinds that start an event, with the flags they report.
  std::map<int32_t, uint32_t> firingKinds;
  // Talk trigger tables that start an event (by their first byte).
  std::set<uint8_t> firingTables;
  std::set<int32_t> startableEvents; // chapter * 10000 + number; empty: all
  std::map<int32_t, std::pair<int32_t, int32_t>> questTalk;
  bool sectionCheckStarts = false;
  bool questManager = true, questChanges = false;
  std::map<int32_t, uint8_t> questTypes;
  std::vector<GimmickTriggerGroup> groups;
  bool hasGroups = true;
  std::set<int32_t> passingConditions;
  std::set<int32_t> closedGimmicks;
  bool gatheringData = true;
  std::map<int32_t, std::vector<std::string>> areaNames;
  std::set<int32_t> tempGimmickMaps;
  std::set<int32_t> tempGimmicks;
  std::deque<int32_t> choices; // decided choices of the windows, in order (empty: 0)
  int32_t windowFrames = 1;    // frames a window stays open
  bool hasTimeState = true;
  GameTimeState time;
  std::map<int32_t, WeatherInstance> instances; // by id
  bool voiceLoaded = true;
  int32_t bankLoadingFrames = 0;
  uint32_t soundFlags = 0;
  bool hasFinishArts = false;
  FinishArtsState arts;
  std::set<int32_t> acting;
  std::map<int32_t, int32_t> currentTargets, owners;
  bool competitionActive = false;
  int32_t alliedStatus = -1, alliedSubStatus = 0;
  int32_t travel = -1;
  std::map<int32_t, std::vector<int32_t>> teams;
  std::set<int32_t> personalExtras;
  int32_t experienceAmount = 0;
  uint32_t peer = 0;
  uint32_t marks = 0;
  // Called once per waited frame.
  void (*onFrame)(void* user) = nullptr;
  void* onFrameUser = nullptr;

  // ---- record
  std::vector<std::string> log;
  std::vector<GameWindowRequest> windows;
  int32_t frames = 0;
  int32_t nextInstanceId = 100;
  std::map<int32_t, int32_t> party; // slot -> chara

  int32_t count(const std::string& entry) const;
  bool has(const std::string& entry) const { return count(entry) > 0; }
  // Entries that start with prefix, in order.
  std::vector<std::string> starting(const std::string& prefix) const;

  // ---- periphery
  int32_t playerChara() override { return player; }
  int32_t secondaryPlayerChara() override { return secondary; }
  PlayerControllerRequests* playerController() override { return hasController ? &controller : nullptr; }
  PlayerInteractionRecord* playerInteraction() override { return &interaction; }
  bool isTeamInCombat(int32_t chara) override { return inCombat.count(chara) != 0; }
  int32_t findTopHateTarget(int32_t chara) override;
  void turnToward(int32_t chara, int32_t target) override;
  bool overlayMode() override { return overlay; }
  float shelterValue(int32_t chara) override;
  int32_t pendingReactions(int32_t chara) override;
  int32_t npcType(int32_t chara) override;
  uint32_t charaKey(int32_t chara) override { return 0x10000u | static_cast<uint32_t>(chara); }
  void playRefusalReaction(int32_t chara, int32_t frames) override;
  void runCoopCommand(int32_t kind, int32_t chara) override;
  void restorePartyState() override;
  bool isPlayerIdleForEvent() override { return idleForEvent; }
  bool isFieldUiIdle() override { return fieldUiIdle; }
  bool fieldUiReady() override { return uiReady; }
  bool eventScriptRunning() override { return eventRunning; }
  int32_t runningEventStartKind() override { return eventRunning ? eventKind : -1; }
  std::string runningEventName() override { return eventRunning ? eventName : std::string(); }
  bool checkEventTriggers(int32_t kind, int32_t a, int32_t b, uint32_t* firedFlags) override;
  void runTalkTriggerTable(int32_t kind, const uint8_t* table, int32_t size) override;
  bool startEvent(int32_t chapter, int32_t number, int32_t startKind) override;
  int32_t talkCount(int32_t chara) override;
  bool questTalkEvent(int32_t chara, int32_t* chapter, int32_t* number) override;
  void setEventGlobalParameter(int32_t index, int32_t value) override;
  bool sectionTalkCheck(int32_t mapId, uint32_t charaKey) override;
  void recordCallTarget(uint32_t charaKey) override;
  bool questManagerExists() override { return questManager; }
  bool questChangesPending() override { return questChanges; }
  void postQuestEvent(int32_t type, int64_t a, int64_t b, int64_t c) override;
  bool questType(int32_t questId, uint8_t* type) override;
  void resetQuest(int32_t questId) override;
  void setQuestProgress(int32_t questId, int32_t status, int32_t step, int32_t lastByte) override;
  std::vector<GimmickTriggerGroup>* gimmickTriggerGroups() override { return hasGroups ? &groups : nullptr; }
  bool gimmickCondition(int32_t record) override { return passingConditions.count(record) != 0; }
  void runGimmickAction(int32_t action) override;
  void rebuildMapIcons(bool deferred) override;
  bool gimmickEntryClosed(int32_t gimmickId) override { return closedGimmicks.count(gimmickId) != 0; }
  bool mapHasGatheringData() override { return gatheringData; }
  void startGathering() override;
  std::vector<std::string> areaNamesAt(int32_t chara) override;
  bool loadTempGimmicks(int32_t mapId) override;
  bool setTempGimmickState(int32_t gimmickId, int32_t first, int32_t second) override;
  void releaseTempGimmicks() override;
  int32_t openWindow(const GameWindowRequest& request) override;
  bool stepWindow(int32_t handle, int32_t* choice) override;
  void releaseWindow(int32_t handle) override;
  void postInfoMessage(int32_t infoId, int32_t value) override;
  void playSe(int32_t id) override;
  void waitFrame() override;
  const GameTimeState* timeState() override { return hasTimeState ? &time : nullptr; }
  int32_t createParticleInstance(int32_t system, const float position[4], const float offset[3],
                                 const float size[3]) override;
  WeatherInstance* findParticleInstance(int32_t system, int32_t id) override;
  void releaseParticleInstance(int32_t system, int32_t id) override;
  void setLightDirection(int32_t slot, const float direction[3]) override;
  void loadSoundCategory(int32_t category) override;
  void releaseSoundCategories() override;
  void requestVoicePack(const char* path) override;
  bool voicePacksLoaded() override { return voiceLoaded; }
  bool claimSharedSoundBank() override;
  bool soundBanksLoading() override { return bankLoadingFrames > 0; }
  void stopVoices(int32_t group) override;
  bool soundSlotsReleasable() override { return true; }
  void releaseSoundSlots() override;
  uint32_t globalSoundFlags() override { return soundFlags; }
  void playBgm(int32_t id, int32_t a, int32_t b) override;
  void stopBgm() override;
  FinishArtsState* finishArts() override { return hasFinishArts ? &arts : nullptr; }
  bool isActingQuery(int32_t chara) override { return acting.count(chara) != 0; }
  bool hasCurrentTarget(int32_t chara, int32_t* target, const void** targetObject) override;
  int32_t ownerOf(int32_t chara) override;
  bool competitionPosition(int32_t chara, float position[4], float* angle) override;
  int32_t alliedSkillStatus(int32_t* subStatus) override;
  int32_t travelDestination(bool activeEntry) override;
  std::vector<int32_t> teamMembers(int32_t teamId) override;
  bool hasPersonalExtra(int32_t chara) override { return personalExtras.count(chara) != 0; }
  void giveExperience(int32_t chara, int32_t amount) override;
  int32_t teamExperienceAmount() override { return experienceAmount; }
  uint32_t ownerPeer() override { return peer; }
  void queueArrangement(int32_t value, const uint32_t* keys, int32_t count) override;
  void runOnlineMapEntrySteps() override;
  void setLoadingOnlineFlag() override;
  void notifyStoryClear() override;
  void setSavePosition(int32_t mapId, const float position[3], float angle, uint8_t flag) override;
  void handArrangementTrigger(int32_t chara, int32_t mapId) override;
  void setPartySlot(int32_t slot, int32_t chara) override;
  void refreshSkillListStates() override;
  void refreshChrParameters() override;
  void setProgressWordBit(int32_t word, int32_t bit) override;
  void applyChrStartData(int32_t mode) override;
  void setupDemoMember(int32_t chara) override;
  void learnSkills(int32_t chara, const int32_t* skills, int32_t count) override;
  void setSkillListByte(int32_t chara, int32_t listType, int32_t byteIndex, uint8_t value) override;
  uint32_t systemMarks() override { return marks; }
  void updateSystemMarks(uint32_t setBits, uint32_t clearBits) override;

private:
  void note(const std::string& entry) { log.push_back(entry); }
  void startScriptedEvent();
  std::map<int32_t, int32_t> m_windowFrames;
  int32_t m_nextWindow = 1;
};
