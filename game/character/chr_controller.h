// Character controllers as far as the battle rules ask them, and the
// attacked-state table.
//
// A controller answers its kind (0 player, 2 NPC, 4 skill edit, 6 enemy,
// 7 chain, 8 other player, 10 script) and whether its player input reports
// the state the battle views test. The attacked-state table is section 4 of
// "attacked_state.dat": 12-byte entries by attacked-state id; the battle
// rules read bits 3, 8 and 9-10 of the third word. The reaction map turns a
// break reaction kind (15-18) into the (state, sub-value) pair written into
// the damage record. Both are bound once (tests bind fixtures) and then read
// without locks from the phase and damage jobs.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "game/battle/blt_base.h"
#include "game/battle/util_handle.h"

class CChrBase;
struct SKILL_DATA;
struct DAMAGE_INFO;
class CAiTracer;

// The lock-on of a controller: state 2 while locked, the locked point and
// the yaw of the lock (lane y of rotation).
struct CChrLockOnRecord {
  static constexpr int32_t kLocked = 2;
  int32_t state = 0;
  uint8_t valid = 0;
  float4 point{};
  float4 rotation{};
  bool isValid() const { return valid != 0; }
};

// The extension object of a controller: its flag byte.
struct CChrControllerExtension {
  uint8_t flag = 0;
};

class CChrControllerBase {
public:
  static constexpr int32_t kKindPlayer = 0, kKindNpc = 2, kKindSkillEdit = 4, kKindEnemy = 6, kKindChain = 7,
                           kKindOtherPlayer = 8, kKindScript = 10;

  explicit CChrControllerBase(int32_t kind = kKindNpc) : m_kind(kind) {}
  virtual ~CChrControllerBase() = default;

  virtual int32_t getKind() const { return m_kind; }
  // The character's time scale of category 19, copied in before each upkeep step.
  float timeScale = 1.0f;
  // False for AI controllers; player controllers answer from their input.
  virtual bool queryPlayerState() const { return playerState; }
  // The player controller drops its battle modes and pending commands.
  virtual void cancelActions() {}
  // The first live character among the controller's targets (none here).
  virtual CChrBase* getCurrentTarget() const { return nullptr; }

  // Hooks the character calls; the base answers do nothing or refuse.
  // Main update, before the character's own work.
  virtual void preUpdate(CChrBase& /*chr*/) {}
  // The pre-update job: the controller decides before the statuses step.
  virtual void update(CChrBase& /*chr*/) {}
  // The late update (phase 5), once every character committed its position.
  virtual void lateUpdate(CChrBase& /*chr*/) {}
  // The character-collision phase, before the character reads its body back.
  virtual void updateChrCollision(CChrBase& /*chr*/) {}
  // The character went down: drop battle plans.
  virtual void onBattleReset(CChrBase& /*chr*/) {}
  // The character leaves main state 3 because control moved away.
  virtual void onState3Leave(CChrBase& /*chr*/) {}
  // A step command is queued.
  virtual bool hasQueuedStep() const { return false; }
  // The controller is busy with its own action.
  virtual bool isBusy() const { return false; }
  virtual bool isActionBusy() const { return false; }
  virtual bool isActionInputHeld() const { return false; }
  virtual bool isRunInput() const { return false; }
  virtual bool acceptsSkill(int32_t /*skillNo*/) const { return false; }
  // A skill outranked the running one (kind 1, the new skill's number).
  virtual void onSkillInterrupt(int32_t /*kind*/, int32_t /*skillNo*/) {}
  // Skill notices: about to be used, refused (record, character, palette
  // code), used; a down state requested for a skill; the character's release.
  virtual void onSkillAboutToUse(int32_t /*skillId*/) {}
  virtual void onSkillRefused(const SKILL_DATA* /*skill*/, CChrBase& /*chr*/, int32_t /*paletteCode*/) {}
  virtual void onSkillUsed(const SKILL_DATA* /*skill*/, CChrBase& /*chr*/, int32_t /*paletteCode*/) {}
  virtual void onDownRequested(int32_t /*skillId*/, int32_t /*flag*/) {}
  virtual void onRelease() {}
  // Hit notices: a hit taken (attacker, record, loss) and a hit dealt
  // (defender, record, loss).
  virtual void onHitTaken(CChrBase* /*attacker*/, const DAMAGE_INFO* /*record*/, uint64_t /*loss*/) {}
  virtual void onHitDealt(CChrBase* /*defender*/, const DAMAGE_INFO* /*record*/, uint64_t /*loss*/) {}
  // May replace the skill a play offers (0: none) and hands back a value word.
  virtual void filterSkill(uint16_t* /*skillId*/, uint16_t* /*valueWord*/) {}
  virtual void onMoveStopped() {}
  // The character's map-collision step runs; it starts to fall; it entered
  // the water (with the water flag set); its swimming started.
  virtual void onMapCollision(CChrBase& /*chr*/) {}
  virtual void onFall(CChrBase& /*chr*/) {}
  virtual void onWaterEntry(int32_t /*a*/, int32_t /*b*/) {}
  virtual void onSwimStart(CChrBase& /*chr*/) {}
  bool waterFlag = false;
  // The character's effective held item changed through held item override slot `slot`.
  virtual void onHeldItemChanged(CChrBase& /*chr*/, bool /*changed*/, int32_t /*slot*/) {}
  // Resets the controller's plan with two bytes the caller passes on.
  virtual void resetPlan(CChrBase& /*chr*/, uint8_t /*a*/, uint8_t /*b*/) {}
  virtual bool askSkillAction() const { return false; }
  // Whether a party collaboration counts for this controller's character
  // while the party has no members.
  virtual bool confirmsCollaboration() const { return false; }
  virtual bool isHolding() const { return false; }
  // Interrupts the controller's current action (a, b): the controller's code, 0 here.
  virtual int32_t interruptAction(int32_t /*a*/, int32_t /*b*/) { return 0; }
  // Motion id of a special motion variant: 260 for variant 1, else 240.
  virtual int32_t getSpecialMotionId(int32_t variant) const { return variant == 1 ? 260 : 240; }
  virtual float getSwimBaseSpeed() const { return 2.8f; }
  // Locomotion kinds of getLocomotionSpeed.
  static constexpr int32_t kMoveWalk = 1, kMoveRun = 2, kMoveDash = 3, kMoveSwim = 18, kMoveKinds = 19;
  // The character's speed for a kind of locomotion: baseSpeed (times
  // battleFactor in battle) times the kind's table value; kinds 4 and 5 run
  // at 0.94875 and swimming also scales by the swim base speed (revised by
  // the character's revision 102 under condition 159). The table value alone
  // without a character; 0 for an unknown kind.
  virtual float getLocomotionSpeed(int32_t kind, bool battle) const;
  // The character this controller drives (null: none).
  const CChrBase* character = nullptr;
  float baseSpeed = 1.0f;
  float battleFactor = 1.0f;
  float locomotionTable[kMoveKinds] = {0.0f, 0.0666667f, 0.2166667f, 0.3f, 0.94875f, 0.94875f, 0.0f,
                                       0.0f, 0.0f,       0.0f,       0.0f, 0.0f,     0.0f,     0.0f,
                                       0.0f, 0.0f,       0.0f,       0.0f, 0.135f};
  virtual const void* getAiState() const { return nullptr; }
  virtual CAiTracer* getAiTracer() const { return nullptr; }
  virtual const CChrLockOnRecord* getLockOnRecord() const { return nullptr; }
  virtual const CChrControllerExtension* getExtension() const { return nullptr; }
  virtual void onRemoved(CChrBase* /*removed*/, int32_t /*index*/) {}
  // A slot notice (175: an effect of class 9 was given).
  virtual void onSlotNotice(int32_t /*notice*/) {}
  // The controller's lock: whether it is held, and its reset.
  virtual bool isLockHeld() const { return false; }
  virtual void resetLock() {}
  // Sets the controller's target (flag 0 for the empty handle, -1 otherwise).
  virtual void setTarget(const ChrHandle& /*handle*/, int32_t /*flag*/) {}
  // Whether the character's target counts as the controller's (only the
  // player controller answers true, from its flag byte).
  virtual bool queryTarget() const { return false; }
  // The player ordered the character (follow: (1, 0); go to a point: (15, 0)).
  virtual void onOrder(int32_t /*a*/, int32_t /*b*/) {}
  // The controller lets its character be switched although condition 171 locks it.
  virtual bool overridesChangeLock() const { return false; }
  // Action costs: whether the player's boost mode runs, the gauge cost rate
  // for a cost mode byte, and the reserve the player's class-3 skills may
  // not overdraw with negative buff values.
  virtual bool isBoostModeActive() const { return boostMode; }
  virtual float getGaugeCostRate(uint8_t /*mode*/) const { return gaugeCostRate; }
  bool boostMode = false;
  float gaugeCostRate = 1.0f;
  float reserveValue = 0.0f;

  // Takes the character of handle: it becomes the controller's character and
  // the character's controller. Null handle: nothing.
  virtual void attach(const ChrHandle& handle);
  // Starts driving the attached character.
  virtual void start() {}
  // Lets go of the attached character (its controller pointer is cleared
  // when it still names this controller).
  virtual void detach();
  // The character attached last (empty: none).
  ChrHandle attached;

  // What a player controller's input reports (tests set it).
  bool playerState = false;
  // The player's lock-on is held (the camera follows the target).
  uint8_t lockOn = 0;
  // The controller's state byte (bit 3: the view of the operated member is held).
  uint8_t stateByte = 0;
  // The player controller takes over the operated member's character; false
  // when it has none (the base controller takes none).
  virtual bool reselectOperatedChr() { return false; }
  // Ends the controller's view of the operated member (the camera goes back
  // to the player's character); nothing while no view is held.
  virtual void endOperatedView() {}

  // ---- Battle stance and avoid notices
  // The character's battle status was asked to leave (values 0, 0).
  virtual void onBattleState(CChrBase& /*chr*/, int32_t /*a*/, int32_t /*b*/) {}
  // The character avoided a hit (just: inside the just-avoid window).
  virtual void onAvoid(CChrBase& /*chr*/) {}
  virtual void onJustAvoid(CChrBase& /*chr*/) {}
  // The controller's lock queries (the held lock with true, the soft one with false).
  virtual bool queryLock(bool /*held*/) const { return false; }

  // The character's model-set id changed (its weapon style or weapon item; reason 1).
  virtual void onModelSetIdChanged(CChrBase& /*chr*/, int32_t /*reason*/) {}
  // The character's AI flow is to be loaded again (its weapon style changed).
  virtual void reloadAiFlow(CChrBase& /*chr*/) {}
  // Skill-machine and stance notices (the base does nothing, answers false):
  // a skill charge started from input; the ready stance may stay (keep-stance)
  // and the controller holds a stance of its own (stance query); a stance the
  // character follows after an action (its query and hook); the controller's
  // flow ran for the character.
  virtual void onChargeStarted(CChrBase& /*chr*/) {}
  virtual bool keepsStance(const CChrBase& /*chr*/) const { return false; }
  virtual bool isStanceHeld() const { return false; }
  virtual bool followsStance() const { return false; }
  virtual void onStanceFollow(CChrBase& /*chr*/) {}
  virtual void onFlow(CChrBase& /*chr*/) {}

private:
  int32_t m_kind;
};

// The world's controllers by kind: made and owned here, kept sorted by
// address so removal finds them by bisection.
class CChrCtrlManager {
public:
  // A new controller of kind (255: none is made) for a character of charaId; null on failure.
  CChrControllerBase* createController(int32_t kind, uint16_t charaId);
  // Destroys a controller made here; false for any other pointer.
  bool removeController(CChrControllerBase* controller);
  int32_t count() const { return static_cast<int32_t>(m_controllers.size()); }

  // The world's manager, or null; install answers the previous one.
  static CChrCtrlManager* instance();
  static CChrCtrlManager* install(CChrCtrlManager* manager);

private:
  std::vector<std::unique_ptr<CChrControllerBase>> m_controllers;
};

// One attacked-state entry of section 4.
struct ATTACKED_STATE_ENTRY {
  uint32_t id;
  uint32_t word1;
  uint32_t flags;  // third word: bit 3 ends the hit chain, bit 8 flagged, bits 9-10 a level
};
static_assert(sizeof(ATTACKED_STATE_ENTRY) == 12);

// Binds the entries (count of them, in id order or not); null unbinds.
void bindAttackedStateTable(const ATTACKED_STATE_ENTRY* entries, int32_t count);
// The entry of an attacked-state id, or null.
const ATTACKED_STATE_ENTRY* findAttackedStateEntry(uint32_t id);

// The attacked state a reaction puts a character in.
struct AttackedStatePair {
  int32_t state = 0;
  int32_t subValue = 0;
};
// Sets the pair a reaction kind maps to (kinds 0-31); false outside.
bool setAttackedStateForReaction(int32_t kind, const AttackedStatePair& pair);
// Clears the reaction map (every kind maps to (0, 0)).
void clearAttackedStateReactions();
// The pair of a reaction kind ((0, 0) for an unmapped kind).
void getAttackedStateForReaction(AttackedStatePair* out, int32_t kind);

// The attacked-state machine of a character: who attacked it and the hit
// reaction it runs. Its values count only while the attacker handle resolves.
class CAttackedStateMachine {
public:
  // The six values of a request.
  struct Request {
    int32_t values[6] = {};
  };

  CAttackedStateMachine();
  // Ends its hit-reaction loop effect.
  ~CAttackedStateMachine();
  CAttackedStateMachine(const CAttackedStateMachine&) = delete;
  CAttackedStateMachine& operator=(const CAttackedStateMachine&) = delete;

  // Stores a request (the reaction runs in the machine's own update).
  void request(const Request& r) {
    lastRequest = r;
    ++requestCount;
  }
  // Back to no attacker: entry ids 1, reaction values 0, no record.
  void reset();
  void resetRecord() { recordIndex = -1; }
  bool hasAttacker() const { return attackerHandle.get() != nullptr; }

  ChrHandle selfHandle;
  ChrHandle attackerHandle;
  int32_t reaction = 0;        // reaction value
  int32_t entryId = 1;         // current entry id
  int32_t reactionKind = 0;
  int32_t value2 = 0;
  int32_t entryId2 = 1;
  int32_t prevReactionKind = 0;
  int32_t recordIndex = -1;
  uint8_t mark = 0;
  uint8_t idle = 0;
  // Holds the character in its reaction (action state code 43).
  uint8_t hold = 0;
  CChrLoopEffect loopEffect;
  Request lastRequest;
  int32_t requestCount = 0;
};
