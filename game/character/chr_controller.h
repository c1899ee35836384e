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
  // The party was placed anew: the controller drops what it planned for
  // the old place.
  virtual void resetForPlacement(CChrBase& /*chr*/) {}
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
  // The AI's state record (null: none). Its points count while mode is 2 and
  // the handle object is valid.
  struct AiState {
    static constexpr int32_t kModePoints = 2;
    int32_t mode = 0;
    bool handleValid = false;
    uint8_t valid = 0;
    float4 targetPoint{};
    float4 movePoint{};
    bool holdsPoints() const { return mode == kModePoints && handleValid; }
  };
  virtual const AiState* getAiState() const { return nullptr; }
  // A restriction bit of the character changed its combined state.
  virtual void onRestrictionChanged(int32_t /*bit*/, bool /*wasOn*/, bool /*isOn*/) {}
  virtual CAiTracer* getAiTracer() const { return nullptr; }
  // A re-created character's controller takes over the old controller's AI
  // data, and hears of the replacement (new, old) unless a skill action played.
  virtual void takeOverFrom(const CChrControllerBase& /*old*/) {}
  virtual void onCharacterReplaced(CChrBase* /*replacement*/, CChrBase* /*old*/) {}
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
  // The character's equipped item changed from oldItem to newItem.
  virtual void onEquipmentChanged(CChrBase& /*chr*/, int32_t /*oldItem*/, int32_t /*newItem*/) {}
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

  // ---- Shared operations of the co-op controllers
  // Two action hooks (nothing here) and the operations that forward to them
  // with the same arguments.
  virtual int32_t actionHookA(int32_t /*a*/, int32_t /*b*/) { return 0; }
  virtual int32_t actionHookB(int32_t /*a*/, int32_t /*b*/) { return 0; }
  virtual int32_t forwardActionHookA(int32_t a, int32_t b) { return actionHookA(a, b); }
  virtual int32_t forwardActionHookB(int32_t a, int32_t b) { return actionHookB(a, b); }
  // Fixed motion ids and counts the controller answers.
  virtual int32_t getMotionIdA() const { return 300; }
  virtual int32_t getMotionIdB() const { return 310; }
  virtual int32_t getCountA() const { return 10; }
  virtual int32_t getCountB() const { return 30; }
  // Copies the value given last into out (null out: nothing).
  virtual void pickValue(uint16_t* out, int32_t /*a*/, uint16_t value) const {
    if (out != nullptr)
      *out = value;
  }
  // Three value queries the base answers with 0 (null out: nothing).
  virtual void getValueA(uint16_t* out) const { zeroValue(out); }
  virtual void getValueB(uint16_t* out) const { zeroValue(out); }
  virtual void getValueC(uint16_t* out) const { zeroValue(out); }
  // The controller's second target: an empty handle here.
  virtual void getSecondTarget(ChrHandle* out) const {
    if (out != nullptr)
      out->clear();
  }
  // The AI switch: the stored enable value.
  virtual int32_t isAiEnabled() const { return aiEnabled; }
  int32_t aiEnabled = 1;

  // Release: the ladder and step-over statuses of the attached character
  // hear that the controller leaves.
  virtual void release();
  // Ends the controller's hold on the character: the jump status's
  // controller hook, then the main status (0, -1) unless it is idle.
  virtual void endControl(CChrBase& chr);
  // Starts the character's jump with speed (0: the character's default).
  virtual void jump(CChrBase& chr, float speed);
  // Asks the move status for the airborne state; nothing here.
  virtual void requestAirborneState(CChrBase& /*chr*/) {}
  // Asks the move status for the controller's locomotion state; nothing here.
  virtual void requestLocomotion(CChrBase& /*chr*/) {}
  // The character moves under this controller (false here).
  virtual bool isMoveDriven() const { return false; }
  // The free-move test: true only for a walk without running (false here).
  virtual bool isWalkOnly() const { return false; }
  // The controller's super arts: the check (announce posts the info message),
  // its start and whether it runs. The base has none.
  virtual bool checkSuperArts(bool /*announce*/) { return false; }
  virtual bool startSuperArts() { return false; }
  virtual bool isSuperArtsActive() const { return false; }
  // The jump's choice of the alternative default speed (tests set it).
  virtual bool queryJumpChoice() const { return jumpChoice; }
  bool jumpChoice = false;
  // The move speed a follower walks at (the run speed of the kind table).
  virtual float getMoveSpeed() const { return getLocomotionSpeed(kMoveRun, false); }
  // Notices: a holy-charge notice with a value; the character's effective
  // model changed; the character was put on its member's trail.
  virtual void onHolyChargeNotice(int32_t /*value*/) {}
  virtual void onEffectiveModelChanged(CChrBase& /*chr*/) {}
  virtual void onPlacedOnTrail(CChrBase& /*chr*/) {}
  // Notices of the character's action resets: its action ended, it is reused,
  // it regroups after a respawn; stop ends what the controller drives (the
  // argument says whether the move stops too).
  virtual void onActionReset(CChrBase& /*chr*/) {}
  virtual void onReuse(CChrBase& /*chr*/) {}
  virtual void onRegroup(CChrBase& /*chr*/) {}
  virtual void stop(int32_t /*moveStop*/) {}

private:
  static void zeroValue(uint16_t* out) {
    if (out != nullptr)
      *out = 0;
  }
  int32_t m_kind;
};

// The received movement state of a character driven from another peer:
// position halves, facing in whole degrees, two flag bytes and the ladder
// byte with its value.
struct CChrReceivedMove {
  static constexpr uint8_t kMoving = 1u << 0, kRunning = 1u << 3, kStepMove = 1u << 4, kMediumMove = 1u << 6;
  static constexpr uint8_t kLocked = 1u << 0;
  uint16_t position[3] = {0, 0, 0};
  int16_t facingDegrees = 0;
  uint8_t flags = 0;
  uint8_t flags2 = 0;
  uint8_t ladder = 0;
  int16_t ladderValue = -1;
};

// The NPC and partner controller: its AI step runs each frame (nothing yet)
// and it takes an order handle (the handle, a value and an argument).
class CChrControllerNpc : public CChrControllerBase {
public:
  CChrControllerNpc() : CChrControllerBase(kKindNpc) {}
  void update(CChrBase& /*chr*/) override { ++aiSteps; }
  virtual void takeOrderHandle(const ChrHandle& handle, int32_t value, int32_t argument) {
    lastOrderHandle = handle;
    lastOrderValue = value;
    lastOrderArgument = argument;
    ++orderHandles;
  }
  int32_t aiSteps = 0;
  int32_t orderHandles = 0;
  ChrHandle lastOrderHandle;
  int32_t lastOrderValue = 0;
  int32_t lastOrderArgument = 0;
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
