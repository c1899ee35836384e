// What the game main's player-facing services call in subsystems that are
// not here yet: the player character and its controller, the hate and team
// managers, event scripts and talk triggers, quests, gimmicks and gathering,
// the UI windows, sound, light and particle instances, the finish art and the
// allied skill, the session's save position and the system data's marks.
//
// The services are the interaction hooks (field_interaction.cpp), the weather
// (weather.cpp), the login-bonus notices (login_bonus_notice.cpp), the story
// clear (story_clear.cpp), the start processes (start_procs.cpp) and the
// game-main queries (game_main_queries.cpp). Their own rules live there; every
// call below only asks or tells a neighbour.
//
// CGamePeriphery's methods are the null form, installed by default: no player,
// no event, no quest records, windows that close at once on their first
// choice, nothing loaded. A test or the headless run installs a scripted one
// (game_periphery_fake.h). Everything runs on the game-main or process
// micro-thread (main thread).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The time state's weather part: current and pending weather bytes, and the
// ambient-effect kind (0 none, 1 fluff, 3 spark, 4 petal, 5 photon, 6 leaf, 7 snow dust).
struct GameTimeState {
  uint8_t currentWeather = 0;
  uint8_t pendingWeather = 0;
  uint8_t ambientKind = 0;
};

// One particle-effect instance as the weather drives it.
struct WeatherInstance {
  float translation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float intensity = 0.0f; // space_resource
  float second = 0.0f;    // space_resource: the shelter value
  float spread = 0.0f;    // fluff, spark
  float level = 0.0f;
  uint8_t enabled = 0;    // rain, snow
};

// A window the services show: the one-button message window or the yes/no
// question. Choices: 0 the first (yes), 1 the second (no).
enum : int32_t { kGameWindowGeneral = 0, kGameWindowYesNo = 1 };
struct GameWindowRequest {
  int32_t kind = kGameWindowGeneral;
  int32_t layer = 0;
  int32_t paneMessageId = 0; // 0: none
  std::string text;
  int32_t cursor = 0;        // the choice the cursor starts on
};

// The player controller's request bytes (0 idle, 1 requested, 2 taken, 3
// refused or done) and its target (chara id, 0 none).
struct PlayerControllerRequests {
  uint8_t talk = 0;
  uint8_t approach[2] = {0, 0}; // ordinary talk, quest talk
  uint8_t call = 0;
  int32_t target = 0;
};

// The player's interaction record: a gimmick request (type 4, or 11 with a
// sub-id) and the gathering request bytes.
struct PlayerInteractionRecord {
  uint8_t gimmickRequest = 0;
  int32_t gimmickType = 4;
  int32_t gimmickSubId = 0;
  int32_t gimmickId = 0;
  int32_t gimmickKind = -1;
  uint8_t gathering[2] = {0, 0};
  int32_t gatheringKind = 0;
};

// One gimmick trigger group of the current map: what it answers to, its
// condition records and its action.
struct GimmickTriggerGroup {
  int32_t type = 0;  // 4, or 11 with subId
  int32_t subId = 0;
  int32_t id = -1;   // negative: any
  int32_t kind = -1; // negative: any
  std::vector<int32_t> conditions;
  int32_t action = 0;
};

// The finish art's record as the battle-mode queries read it. Up to eight
// targets are kept; the ninth slot takes the ninth and every later one.
struct FinishArtsTarget {
  const void* character = nullptr;
  int32_t charaId = 0;
};
struct FinishArtsState {
  static constexpr int32_t kTargetMax = 8;
  uint8_t active = 0;
  int32_t actingChara = 0;        // the character that performs it (0 none)
  int32_t partnerChara = 0;       // 0 none
  uint8_t partnerHandleStale = 0; // the partner is found through the participants
  int32_t participantPartner = 0;
  int32_t targetCount = 0;
  FinishArtsTarget targets[kTargetMax + 1];
};

class CGamePeriphery {
public:
  virtual ~CGamePeriphery() = default;

  // ---- the player and characters (chara ids; 0 none)
  virtual int32_t playerChara();
  virtual int32_t secondaryPlayerChara();
  virtual PlayerControllerRequests* playerController();
  virtual PlayerInteractionRecord* playerInteraction();
  virtual bool isTeamInCombat(int32_t chara);
  virtual int32_t findTopHateTarget(int32_t chara);
  virtual void turnToward(int32_t chara, int32_t target);
  virtual bool overlayMode();
  // The character's shelter value (0 outside shelter).
  virtual float shelterValue(int32_t chara);
  virtual int32_t pendingReactions(int32_t chara);
  virtual int32_t npcType(int32_t chara);
  virtual uint32_t charaKey(int32_t chara);
  virtual void playRefusalReaction(int32_t chara, int32_t frames);
  virtual void runCoopCommand(int32_t kind, int32_t chara);
  virtual void restorePartyState();

  // ---- events, talk and triggers
  virtual bool isPlayerIdleForEvent();
  virtual bool isFieldUiIdle();
  virtual bool fieldUiReady(); // the field mode shows with no switch in progress
  virtual bool eventScriptRunning();
  virtual int32_t runningEventStartKind(); // -1 none
  // The running event's name ("%02d_%04d"; empty when none).
  virtual std::string runningEventName();
  // Tests the triggers of a kind with two arguments; true when one started.
  // firedFlags receives the started trigger's flags.
  virtual bool checkEventTriggers(int32_t kind, int32_t a, int32_t b, uint32_t* firedFlags);
  // Loads a trigger table into the talk checker with a kind, checks it once
  // and unregisters it.
  virtual void runTalkTriggerTable(int32_t kind, const uint8_t* table, int32_t size);
  virtual bool startEvent(int32_t chapter, int32_t number, int32_t startKind);
  virtual int32_t talkCount(int32_t chara); // -1: the table does not count it
  // The quest talk event for a chara; false when none.
  virtual bool questTalkEvent(int32_t chara, int32_t* chapter, int32_t* number);
  virtual void setEventGlobalParameter(int32_t index, int32_t value);
  virtual bool sectionTalkCheck(int32_t mapId, uint32_t charaKey);
  virtual void recordCallTarget(uint32_t charaKey);

  // ---- quests
  virtual bool questManagerExists();
  virtual bool questChangesPending();
  virtual void postQuestEvent(int32_t type, int64_t a, int64_t b, int64_t c);
  // The quest's master record type; false when it has no record.
  virtual bool questType(int32_t questId, uint8_t* type);
  // Back to not started: status 255, step 0, last byte 0, flag bit 0 and in-use cleared.
  virtual void resetQuest(int32_t questId);
  // Sets a quest's progress status, step and last byte.
  virtual void setQuestProgress(int32_t questId, int32_t status, int32_t step, int32_t lastByte);

  // ---- gimmicks, gathering, areas
  virtual std::vector<GimmickTriggerGroup>* gimmickTriggerGroups();
  virtual bool gimmickCondition(int32_t record);
  virtual void runGimmickAction(int32_t action);
  virtual void rebuildMapIcons(bool deferred);
  virtual bool gimmickEntryClosed(int32_t gimmickId);
  virtual bool mapHasGatheringData();
  virtual void startGathering();
  // Names of the first map slot's area objects at the character's position (at most 8).
  virtual std::vector<std::string> areaNamesAt(int32_t chara);
  // Loads map's gimmick data into a temporary gimmick manager; false when
  // the map has no record. Then the kind-10 gimmick states and its release.
  virtual bool loadTempGimmicks(int32_t mapId);
  virtual bool setTempGimmickState(int32_t gimmickId, int32_t first, int32_t second);
  virtual void releaseTempGimmicks();

  // ---- windows, messages and sound
  // Opens a window; its handle (-1 when none could be made).
  virtual int32_t openWindow(const GameWindowRequest& request);
  // One frame of the window (update and draw); true once it is closed, with
  // the decided choice.
  virtual bool stepWindow(int32_t handle, int32_t* choice);
  virtual void releaseWindow(int32_t handle);
  virtual void postInfoMessage(int32_t infoId, int32_t value);
  virtual void playSe(int32_t id);
  // One frame's wait: MtWait on a micro-thread, else nothing.
  virtual void waitFrame();

  // ---- effects, light and sound banks
  virtual const GameTimeState* timeState();
  // Creates an instance of a particle system at position with an emission box
  // (offset from the position, size); its id, -1 when none.
  virtual int32_t createParticleInstance(int32_t system, const float position[4], const float offset[3],
                                         const float size[3]);
  virtual WeatherInstance* findParticleInstance(int32_t system, int32_t id);
  virtual void releaseParticleInstance(int32_t system, int32_t id);
  virtual void setLightDirection(int32_t slot, const float direction[3]);
  virtual void loadSoundCategory(int32_t category);
  virtual void releaseSoundCategories();
  virtual void requestVoicePack(const char* path);
  virtual bool voicePacksLoaded();
  virtual bool claimSharedSoundBank(); // the shared pack's slot: a reference or the first free slot
  virtual bool soundBanksLoading();
  virtual void stopVoices(int32_t group);
  virtual bool soundSlotsReleasable();
  virtual void releaseSoundSlots();
  virtual uint32_t globalSoundFlags();
  virtual void playBgm(int32_t id, int32_t a, int32_t b);
  virtual void stopBgm();

  // ---- battle modes, teams, arrangement, travel, online
  virtual FinishArtsState* finishArts();
  virtual bool isActingQuery(int32_t chara); // either of the two action queries
  virtual bool hasCurrentTarget(int32_t chara, int32_t* target, const void** targetObject);
  virtual int32_t ownerOf(int32_t chara); // the owner chara, or chara itself
  // The competition's placement; false when no position applies.
  virtual bool competitionPosition(int32_t chara, float position[4], float* angle);
  virtual int32_t alliedSkillStatus(int32_t* subStatus); // -1 inactive
  virtual int32_t travelDestination(bool activeEntry);  // -1 none
  virtual std::vector<int32_t> teamMembers(int32_t teamId);
  virtual bool hasPersonalExtra(int32_t chara);
  virtual void giveExperience(int32_t chara, int32_t amount);
  virtual int32_t teamExperienceAmount();
  virtual uint32_t ownerPeer();
  virtual void queueArrangement(int32_t value, const uint32_t* keys, int32_t count);
  virtual void runOnlineMapEntrySteps();
  virtual void setLoadingOnlineFlag();
  virtual void notifyStoryClear();
  virtual void setSavePosition(int32_t mapId, const float position[3], float angle, uint8_t flag);
  virtual void handArrangementTrigger(int32_t chara, int32_t mapId);

  // ---- new game and party (start processes)
  virtual void setPartySlot(int32_t slot, int32_t chara); // 0: empty
  virtual void refreshSkillListStates();
  virtual void refreshChrParameters();
  virtual void setProgressWordBit(int32_t word, int32_t bit);
  virtual void applyChrStartData(int32_t mode);
  // A start process's demonstration setup of one party member.
  virtual void setupDemoMember(int32_t chara);
  virtual void learnSkills(int32_t chara, const int32_t* skills, int32_t count);
  virtual void setSkillListByte(int32_t chara, int32_t listType, int32_t byteIndex, uint8_t value);

  // ---- system data (the game marks word at byte 200)
  virtual uint32_t systemMarks();
  virtual void updateSystemMarks(uint32_t setBits, uint32_t clearBits);
};
// The installed periphery (never null).
CGamePeriphery* gamePeriphery();
// Installs one; null restores the null form.
void setGamePeriphery(CGamePeriphery* periphery);
