// What the game main shows the characters of itself: the event- and
// scene-direction objects (active or not), the world's tutorial counter and
// revive-wait value, the competition record, the allied skill's state,
// whether the game holds a down character back, and what hit processing and
// the map steps read (the mode byte, the deferred-icon word, the current
// map's marks, the field-event lock and the current field map). The game main
// fills it; by default nothing is active, held, marked or locked, and there
// is no field map.
#pragma once

#include <cstdint>

#include "game/battle/util_handle.h"
#include "system/math/vec_math.h"

namespace Gimmick {
class CGimmickMng;
}
class CPlacementMng;
class CChrManagerCm;
class CChrBase;
class CChrHazardAreaList;
struct InfoMsgValues;
namespace ChrArrangement {
class CChrArrangementSingle;
}

// The current field map of the game main's map manager as the characters'
// map steps read it: the two managers of its manager block (null: none).
struct CChrFieldMapView {
  Gimmick::CGimmickMng* gimmickManager = nullptr;
  // Area names, quest areas and gather points.
  CPlacementMng* placementManager = nullptr;
};

// The game main's finishing-arts mode as the characters ask it: active, its
// target and finishing character, its current index and first participant,
// and its two phase bytes with their counters (phase byte 2 of 254: unused).
struct CChrFinishArtsView {
  bool active = false;
  ChrHandle target;
  ChrHandle finisher;
  int32_t currentIndex = -1;
  ChrHandle firstParticipant;
  uint8_t phases[2] = {1, 254};
  int32_t counters[2] = {0, 0};
};

struct CChrGameView {
  bool eventDirectionActive = false;
  bool sceneDirectionActive = false;
  int32_t tutorialCounter = 0;
  float reviveWait = 0.0f;
  // The party's revive-block query.
  bool reviveBlocked = false;
  // The revive duration of the party rules (whole frames).
  int32_t reviveDuration = 600;
  // Two characters of the fierce competition.
  ChrHandle competition[2];
  // The allied skill: active, its initiator and participants, its target.
  bool alliedSkillActive = false;
  ChrHandle alliedInitiator;
  ChrHandle alliedParticipants[4];
  ChrHandle alliedTarget;
  // Whether the game holds the character back (null: never).
  bool (*isChrHeldByGame)(const CChrBase* chr) = nullptr;
  // Whether the game world exists (handles of other characters are kept only then).
  bool worldExists = true;
  // ---- Skill use and plays
  // The game's progress lock: skill progress raises no level while it is set.
  uint8_t progressLock = 0;
  // The finishing-arts mode (null: none) and its request to take a character
  // and another one (null: nothing takes them).
  const CChrFinishArtsView* finishArts = nullptr;
  void (*takeFinishArts)(CChrBase* chr, const ChrHandle& other, bool flag) = nullptr;
  // The skill connection told about a player character's play target (null: none).
  void (*connectSkillTarget)(CChrBase* chr, CChrBase* target) = nullptr;
  // ---- Attach points and the physics body
  // The game main's battle mode (3 narrows the ground search of a rebuilt body).
  uint8_t battleMode = 0;
  // The two tuning radii of the camera marker range and the current map
  // info's flag that picks the second.
  float markerRanges[2] = {0.0f, 0.0f};
  bool currentMapWideMarker = false;
  // The time-of-day override (0: none) and the world's stage byte.
  int32_t timeOfDayOverride = 0;
  uint8_t worldStage = 0;
  // The arrangement service's lock query (null: nothing locked).
  bool (*isArrangementLocked)(uint16_t charaId) = nullptr;
  // The hit register: records an attacker and the character it hit (null: none).
  void (*registerHit)(CChrBase* attacker, CChrBase* target) = nullptr;
  // The finishing-arts object's adjustment of its target's display position (null: none).
  void (*adjustFinishArtsPosition)(const CChrBase* chr, float4* position) = nullptr;
  // The game main's mode (2 fade in, 3 field, 4 fade out; 0 before any;
  // 2 and 3 defer the map icon rebuild).
  uint8_t gameMainMode = 0;
  // The game main's suspend word (0 while the game runs) and the switch that
  // lets characters pass impulses to their models (on by default).
  uint32_t suspendWord = 0;
  bool modelImpulseEnabled = true;
  // The world's avoid presentation: started for the player's avoids (the
  // starts counted) and its started flag.
  int32_t avoidPresentationStarts = 0;
  uint8_t avoidPresentationStarted = 0;
  // The game main's fierce-competition mode runs.
  bool fierceCompetitionModeActive = false;
  // The close-view test of the draw step: the 32-bit kind of the game main's
  // view record (-1: no record; 14 a close view) and its two floats (a
  // float B above 0 and above float A turns the close view off).
  int32_t viewRecordKind = -1;
  float viewFloatA = 0.0f;
  float viewFloatB = 0.0f;
  // Bit value 1 asks for the map icon list to be rebuilt later; set by
  // characters' jobs with a compare-and-swap (deferredIconWord()).
  uint32_t deferredIconWord = 0;
  // Whether the current map's record marks it (damage from other characters
  // is then ignored); the game main's own query (null: never).
  bool (*isCurrentMapMarked)() = nullptr;
  // The field-event record's lock byte.
  uint8_t fieldEventLock = 0;
  // The current field map (null: none).
  const CChrFieldMapView* fieldMap = nullptr;
  // The frame renderer's load measure (0..100; the proximity render flag follows it).
  int32_t frameRenderLoad = 0;
  // The game main's map exists and its asset manager is not busy (null: no map yet).
  bool (*mapAssetsReady)() = nullptr;
  // The world's single-member mode: only the operated chara is the player's.
  bool singleMemberMode = false;
  // The map info record of the current map entry keeps every character active.
  bool currentMapKeepActive = false;
  // The game's level offset for characters of side kind 3 (outside a session).
  int32_t levelOffset = 0;
  // The game main's action lock: player-controlled characters may not act.
  bool actionLock = false;
  // ---- Events, info messages and orders replayed for other members' characters
  // The category of event (chapter, number): 0 main, 3 special (null: 0).
  int32_t (*getEventCategory)(int32_t chapter, int32_t number) = nullptr;
  // Some scene entry of the talk-scene table is busy (null: none is).
  bool (*isTalkSceneBusy)() = nullptr;
  // The field UI is idle (null: idle).
  bool (*isFieldUiIdle)() = nullptr;
  // Starts event (chapter, number) with the start arguments; true when it
  // started (null: refused).
  bool (*startEvent)(int32_t chapter, int32_t number, int32_t a, int32_t b, void* object, int32_t c) = nullptr;
  // Posts an info message about a character (null: the info tables' own post
  // without a service object).
  int32_t (*postInfoMessage)(int32_t infoId, const InfoMsgValues* values, const CChrBase* chr, int32_t logOverride,
                             int32_t lineOverride) = nullptr;
  // The game-wide float a move order with flags bit 1 copies into the character.
  float moveOrderFloat = 0.0f;
  // ---- Co-op identity
  // The world's character manager (null: no world).
  CChrManagerCm* chrManager = nullptr;
  // The current map's id and the id of the map being loaded (0x0FFFFFFF: none).
  uint32_t currentMapId = 0x0FFFFFFF;
  uint32_t loadingMapId = 0x0FFFFFFF;
  // The 88-byte map info record of a map id (null: none, or no map table).
  const uint8_t* (*findMapInfo)(uint32_t mapId) = nullptr;
  // The current map's info record (null: none, or no map table).
  const uint8_t* currentMapInfo() const { return findMapInfo != nullptr ? findMapInfo(currentMapId) : nullptr; }
  // The arrangement slot that placed the character of (placement id, key)
  // (null: none, or no arrangement manager).
  ChrArrangement::CChrArrangementSingle* (*findArrangementSlot)(uint32_t placement, uint32_t key) = nullptr;
  // The battle HUD's skill panel: -1 absent, 0 idle, 1 busy (read by the damage log).
  int8_t skillPanelState = -1;
  // ---- Effects and hit feedback
  // The game main's sub-screen (menus over the field) is busy.
  bool subScreenBusy = false;
  // The hazard areas of the game main (null: none).
  CChrHazardAreaList* hazardAreas = nullptr;
  // Projects a world point to the 1920 x 1080 screen (null: the screen's centre).
  bool (*projectToScreen)(const float4& world, float* x, float* y) = nullptr;
  // The game main's vibration record: busy while a rumble it started runs;
  // the last rumble written (screen position, level, duration, value) and
  // the pad rumbles started and released so far.
  struct Rumble {
    bool busy = false;
    float x = 0.0f, y = 0.0f;
    int32_t level = 0;
    float duration = 0.0f;
    int32_t value = 0;
    // The pad rumble: horizontal position, screen height minus the vertical one.
    float padX = 0.0f, padY = 0.0f;
    int32_t padStarts = 0;
    int32_t releases = 0;
  } rumble;
  // The game main's camera shake record.
  struct CameraShake {
    bool running = false;
    int32_t strength = 0;
    float duration = 0.0f;
    int32_t values[2] = {0, 0};
  } cameraShake;
  // The game main holds the other members' characters back: none is created.
  bool memberChrHold = false;
  // Hands the quest arrangement service a placement request for the
  // arranged character (placement, key) of slot (null: nothing asks).
  void (*requestArrangedPlacement)(ChrArrangement::CChrArrangementSingle* slot, uint32_t placement,
                                   uint32_t key) = nullptr;
  // ---- Presentation
  // The game world's presentation mode state (8: a presentation runs; no
  // water or map body effects then) and the world's event presentation
  // (no automatic look while it is active).
  uint8_t presentationModeState = 0;
  bool eventPresentationActive = false;
  // ---- Action resets
  // The game main's skill connection is present and active (it keeps the
  // push-out and time scale of the characters it links).
  bool skillConnectionActive = false;
  // The battle HUD's allied-skill and player gauges (0..1; null: no battle HUD).
  struct BattleHudGauges {
    float allied = 0.0f;
    float player = 0.0f;
  };
  BattleHudGauges* battleHud = nullptr;
  // The game camera (null: none): the kind of its current controller, the
  // key of that controller's target, and whether a camera override runs.
  struct CameraView {
    int32_t controllerKind = 0;
    uint32_t targetKey = 0;
    bool overrideActive = false;
  };
  CameraView* camera = nullptr;
  // The UI's mode and its camera marker byte (255: the marker resets).
  uint8_t uiMode = 0;
  uint8_t cameraMarker = 0;
  // A co-op session object with a link whose state byte is 0.
  bool coopLinkIdle = false;
  // The battle support object's action-reset notices.
  int32_t battleSupportNotices = 0;
  // The UI system's HUD cycle mode (2 bits; null: no UI system).
  uint8_t* hudCycleMode = nullptr;
  // ---- Distance levels and drawability
  // The world's camera mode reports a fixed presentation (levels are kept).
  bool cameraFixedPresentation = false;
  // The world's display manager's mode (2: nothing is beyond the range).
  uint8_t displayManagerMode = 0;
  // The world's close-camera flag and its event camera kind.
  bool closeCameraFlag = false;
  uint8_t eventCameraKind = 0;
  // The global show-all value and switch: characters whose key flag is set are drawn too.
  int32_t showAllValue = 0;
  uint8_t showAllSwitch = 0;
  // The game's recording-playback flag byte (bit 4 lets AI movement run during playback).
  uint8_t playbackFlags = 0;
  // ---- Presentation tuning
  // The guide arrow's speed factor, the lock arrow's distance, the team
  // effects' reach and the chance (percent) of the random team effect and
  // the line marker's shortening.
  float arrowSpeedFactor = 1.0f;
  float lockArrowDistance = 0.0f;
  float teamEffectRadius = 0.0f;
  int32_t teamEffectChance = 0;
  float markerLineOffset = 0.0f;
  // The global rule bits (bit 21: no field markers).
  uint32_t globalRuleBits = 0;
  // The overlay colour pair of the global tuning block.
  float4 overlayColours[2] = {float4{1.0f, 1.0f, 1.0f, 1.0f}, float4{1.0f, 1.0f, 1.0f, 1.0f}};
  // The reaction class (and its class byte) of a reaction kind and sub-kind
  // for a character, with the correction bits of its state flags 7, 8 and 10
  // (bits 0, 1, 2) (null: the kind is the class, the sub-kind its byte).
  int32_t (*getReactionClass)(const CChrBase* chr, int32_t kind, int32_t subKind, uint8_t flags,
                              uint8_t* classByte) = nullptr;
};

namespace ChrGameViewStore {
// Reached through chrGameView.
inline CChrGameView view;
}  // namespace ChrGameViewStore
// The view (one per process; written between frames). Inline: characters
// read it in every time-scale query.
inline CChrGameView& chrGameView() { return ChrGameViewStore::view; }
// Back to the default view.
void resetChrGameView();
// The game holds the down character back.
bool isChrHeldByGame(const CChrBase* chr);

// ---- Game main accessors of hit processing and the map steps
uint8_t getGameMainModeByte();
// The deferred-icon word, for atomic updates (std::atomic_ref).
uint32_t* getDeferredIconWord();
// Asks for the map icon list to be rebuilt: while the game main fades in or
// runs the field (modes 2 and 3) bit 0 of the deferred-icon word is set with
// a compare-and-swap (the game loop rebuilds later); otherwise at once.
void requestMapIconRebuild();
bool isChrCurrentMapMarked();
bool isFieldEventLocked();
const CChrFieldMapView* getCurrentFieldMap();
// Posts info message infoId about chr through the view's poster (the info
// tables' own post without a service object when none is set).
int32_t postChrInfoMessage(int32_t infoId, const InfoMsgValues* values, const CChrBase* chr, int32_t logOverride,
                           int32_t lineOverride);
// ---- Field map accessors (null without a map)
Gimmick::CGimmickMng* getFieldGimmickManager(const CChrFieldMapView* map);
CPlacementMng* getFieldPlacementManager(const CChrFieldMapView* map);
