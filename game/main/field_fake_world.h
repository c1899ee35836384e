// A scripted stand-in for the field's neighbours, for tests and the headless
// run: map records by id, workers that stay busy for a set number of frames,
// an event that runs for n frames, a result window that closes after k
// queries, a retry object, and a log of every step the sequences pass with
// the frame it came in and what was still busy at that moment. The save job
// itself is game/save's (setGameSaveJobScript); the fake resets it.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "game/main/arrangement_commands.h"
#include "game/main/field_world.h"

// Builds an 88-byte map record field by field.
class MapInfoBuilder {
public:
  MapInfoBuilder();
  MapInfoBuilder& savePermission(uint8_t v) { return byte(MapInfo::kSavePermission, v); }
  MapInfoBuilder& gimmickSet(int16_t v) { return int16(MapInfo::kGimmickSet, v); }
  MapInfoBuilder& limitFlag(uint8_t v) { return byte(MapInfo::kLimitFlag, v); }
  MapInfoBuilder& entryPoint(int16_t v) { return int16(MapInfo::kEntryPoint, v); }
  MapInfoBuilder& effectBank(uint8_t v) { return byte(MapInfo::kEffectBank, v); }
  MapInfoBuilder& areaFlag(uint8_t v) { return byte(MapInfo::kAreaFlag, v); }
  MapInfoBuilder& visitFlag(int32_t v);
  MapInfoBuilder& arrangement(uint8_t v) { return byte(MapInfo::kArrangement, v); }
  MapInfoBuilder& marked(uint8_t v) { return byte(MapInfo::kMarked, v); }
  MapInfoBuilder& flag84(uint8_t v) { return byte(MapInfo::kMapFlag84, v); }
  MAP_INFO_DATA build() const { return m_info; }

private:
  MapInfoBuilder& byte(int32_t offset, uint8_t v);
  MapInfoBuilder& int16(int32_t offset, int16_t v);
  MAP_INFO_DATA m_info;
};

class CFakeFieldWorld : public CFieldNeighbours {
public:
  // Which workers were busy when a step was noted.
  struct Busy {
    int32_t asset = 0, loader = 0, model = 0, sa = 0, trVector = 0, event = 0;
  };
  struct Entry {
    std::string step;
    int32_t value;
    int32_t frame;
    Busy busy;
  };

  // Installs itself as the neighbours; the destructor restores the null form.
  CFakeFieldWorld();
  ~CFakeFieldWorld() override;

  // ---- script
  std::map<int32_t, MAP_INFO_DATA> maps;
  std::map<int32_t, std::vector<float>> startPositions; // map id -> x, y, z, angle
  std::map<int32_t, std::vector<float>> routes;         // entry point -> x, y, z, angle
  bool routeManager = true;
  Busy busyFrames;             // frames each worker stays busy from now
  int32_t eventKind = -1;      // start kind of the scripted event
  int32_t eventTriggerKind = -1; // the trigger kind that starts it (-1 none)
  int32_t eventFrames = 0;     // frames the event runs once started
  bool session = false, serverEvents = false, coop = false, quality = true;
  int32_t onlineState = 0;
  bool mainMenu = false, uiBusy = false;
  int32_t resultWindowQueries = 0; // the result window reports open this many times once opened
  bool eventStarts = true;         // startEvent succeeds (and runs the scripted event)
  int32_t questId = 0, questObjective = 0; // the active quest (id 0: none)
  std::function<Quest::CGameOverRetry*()> makeRetry;
  bool arrangementQueue = true;
  float slowMotion = 0.0f;
  bool focusKnown = false, focusSource = false;
  float focus[2] = {};
  std::vector<int32_t> abilities;
  // Called once per waited frame (a test steps the rest of the game here).
  void (*onFrame)(void* user) = nullptr;
  void* onFrameUser = nullptr;

  // ---- record
  std::vector<Entry> log;
  std::vector<int32_t> presentIntervals;
  std::vector<int32_t> messages;
  std::vector<std::string> pendingWaits;
  std::vector<std::vector<float>> partyPlacements;
  std::vector<CHR_ARRANGEMENT_CMD> commands;
  std::vector<float> playerTimes; // factors started; -1 for a restart
  std::vector<std::pair<int32_t, int32_t>> eventsStarted;
  int32_t frame = 0;
  int32_t resultWindowsOpened = 0;

  // The index of the first (or last) entry named step at or after from; -1 when none.
  int32_t find(const std::string& step, int32_t from = 0) const;
  int32_t findLast(const std::string& step) const;
  int32_t count(const std::string& step) const;
  const Entry* entry(const std::string& step) const;
  void clearLog();

  // ---- neighbours
  void note(const char* step, int32_t value) override;
  void waitFrame() override;
  void waitPending(const char* what, int32_t frames) override;
  const MAP_INFO_DATA* mapInfo(int32_t mapId) override;
  bool mapStartPosition(int32_t mapId, float out[4]) override;
  bool routeSearch(int32_t mapId, int32_t entryPoint, float out[4]) override;
  bool routeManagerExists() override { return routeManager; }
  bool assetManagerBusy() override { return m_busy.asset > 0; }
  bool loaderPending() override { return m_busy.loader > 0; }
  bool modelThreadBusy() override { return m_busy.model > 0; }
  bool saManagerActive() override { return m_busy.sa > 0; }
  int32_t trVectorJobs() override { return m_busy.trVector; }
  bool eventScriptRunning() override { return m_busy.event > 0; }
  int32_t eventStartKind() override { return m_busy.event > 0 ? eventKind : -1; }
  bool checkEventTriggers(int32_t kind) override;
  void abortEvents() override;
  void stopKeptEvents() override;
  bool sessionPresent() override { return session; }
  bool serverEventsPending() override { return serverEvents; }
  bool coopSession() override { return coop; }
  bool graphicsQuality() override { return quality; }
  void setPresentInterval(int32_t interval) override;
  void placeParty(const float position[4]) override;
  void showMessage(int32_t messageId, int32_t windowId) override;
  int32_t onlineSaveState() override { return onlineState; }
  bool mainMenuOpen() override { return mainMenu; }
  bool uiModeRequestBusy() override { return uiBusy; }
  void openResultWindow() override;
  bool resultWindowOpen() override;
  bool startEvent(int32_t chapter, int32_t number) override;
  bool currentQuest(int32_t* id, int32_t* objective) override;
  Quest::CGameOverRetry* createGameOverRetry() override { return makeRetry ? makeRetry() : nullptr; }
  bool arrangementQueueExists() override { return arrangementQueue; }
  void queueArrangementCommand(const CHR_ARRANGEMENT_CMD& command) override { commands.push_back(command); }
  void startPlayerTime(float factor) override { playerTimes.push_back(factor); }
  void restartPlayerTime() override { playerTimes.push_back(-1.0f); }
  float slowMotionSelector() override { return slowMotion; }
  bool focusPosition(float out[2]) override;
  bool hasFocusSource() override { return focusSource; }
  bool playerHasAbility(int32_t ability) override;

  // Starts the busy counters from busyFrames (call after scripting them).
  void arm() { m_busy = busyFrames; }
  // Starts the scripted event now.
  void startEvent() { m_busy.event = eventFrames; }

private:
  Busy m_busy;
  int32_t m_windowLeft = 0;
};
