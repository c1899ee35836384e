// The built-in character statuses: one class per status id of the character
// (and the four statuses the character drives directly), each with its number
// of states and the fields the character reads. Their behaviour belongs to
// the status subsystems; here a step does nothing (answers false), so a
// status holds whatever pair it was given until it is changed.
#pragma once

#include <cstdint>

#include "game/battle/attach_table.h"
#include "game/battle/blt_base.h"
#include "game/character/status/chr_status_base.h"

class CChrBase;
class CChrModel;
struct SKILL_DATA;

using CChrStatus = TChrStatusBase<CChrBase>;

// The status is active or reserved (its own answer, asked without a virtual
// call); false without a status.
inline bool isStatusActiveOrReserved(const CChrStatus* s) {
  return s != nullptr && s->TUtilStatusNext<StatusSet, CChrBase>::isActiveOrReserved(true);
}
// The current state, or a pending reserved state, equals state; false
// without a status.
inline bool isStatusInState(const CChrStatus* s, uint8_t state) {
  return s != nullptr && (s->current.state == state || (s->hasReservation() && s->reserved.state == state));
}

// The AI move statuses' second interface. Until their movement code exists
// the answers are set from outside (nothing produced by default): the three
// move-query outputs, the move position and the 2-bit flag.
class CChrStatusAiMoveNone : public IChrStatusAiMove<CChrBase> {
public:
  bool getMoveMotion(CChrBase&, const void*, uint8_t, uint8_t, int32_t, int32_t* outA, int32_t* outB,
                     int32_t* outC) override {
    if (!answersMotion)
      return false;
    int32_t* outs[3] = {outA, outB, outC};
    for (int32_t i = 0; i < 3; ++i)
      if (outs[i] != nullptr)
        *outs[i] = motionAnswers[i];
    return true;
  }
  bool getMovePosition(CChrBase&, void* out) override {
    if (!answersPosition || out == nullptr)
      return false;
    *static_cast<float4*>(out) = movePositionAnswer;
    return true;
  }
  uint8_t getAiMoveFlag() const override { return static_cast<uint8_t>(aiMoveFlag & 3u); }
  bool answersMotion = false;
  int32_t motionAnswers[3] = {0, 0, 0};
  bool answersPosition = false;
  float4 movePositionAnswer{};
  uint8_t aiMoveFlag = 0;
};

// A character status with a fixed number of states whose per-frame hook is
// one run of the step runner.
template <int8_t N>
class TChrStatusCounted : public CChrStatus {
public:
  static_assert(N >= 0);
  TChrStatusCounted() { runnerStateCount = N; }
  int8_t getStateCount() const final { return N; }
  // One run of the step runner; the count is the class's own, so the runner
  // does not ask for it before each step. Final: the holder loop runs these
  // statuses without calling it (updateFrame).
  void update(CChrBase& owner) final { runFixedStates(owner, static_cast<uint8_t>(N)); }
};

// Status 0: the main status. Its steps call the character's state handlers.
class CChrStatusMain final : public TChrStatusCounted<13> {
public:
  ~CChrStatusMain() override;
  bool step(CChrBase& owner) override;
  // A request replaces a pending reservation of state 0; any other pending
  // reservation refuses (1).
  uint8_t checkReserveStatus(StatusSet pair, CChrBase& owner) override;
  // The skill level slot (0-3) of a skill-state sub-state; -1 for others.
  static int32_t levelSlotOfSubState(uint8_t subState);
  // Current state neither none nor 7, or a pending reservation of another state.
  bool isInOtherThanNoneOr7(bool unused = false) const;
  // Current state 3, or (when asked) reserved state 3.
  bool isInState3(bool includeReserved) const;

  // The skill record kept by the last accepted skill-action reservation.
  const SKILL_DATA* skillRecord = nullptr;
  CChrLoopEffect loopEffect;
};

// A move request a status keeps for its movement code: the direction
// (radians), the mode (0 still, 1 moving and running, 2 moving) and how many
// requests came.
struct CChrStatusMoveRequest {
  float angle = 0.0f;
  int32_t mode = 0;
  int32_t count = 0;
  void set(float a, int32_t m) {
    angle = a;
    mode = m;
    ++count;
  }
};

// Status 1: ladder.
class CChrStatusLadder final : public TChrStatusCounted<4> {
public:
  // Set when the climb is to end at the next rung; the climb request; the
  // releases of the character's controller it heard of.
  uint8_t endFlag = 0;
  CChrStatusMoveRequest moveRequest;
  int32_t controllerLeaves = 0;
  // Current (or pending reserved) pair in a climbing state: (1, 0-3), 2, 3 or (0, 8-10).
  bool isClimbing() const;
  uint16_t ladderId = 0xFFFF;
  uint8_t idKnown = 0;
};

// The move-status family (ids 2 and the townspeople's move status): state-range queries.
class CChrStatusMoveBase : public TChrStatusCounted<35> {
public:
  // Each is true for the current state in the set, or (when asked) the
  // reserved state in the set.
  bool isInSpecialState(bool includeReserved) const;  // 21-27, 30-34
  bool isInState21(bool includeReserved) const { return inRange(21, 21, includeReserved); }
  bool isInState22(bool includeReserved) const { return inRange(22, 22, includeReserved); }
  bool isInState23(bool includeReserved) const { return inRange(23, 23, includeReserved); }
  bool isInState24(bool includeReserved) const { return inRange(24, 24, includeReserved); }
  bool isInStates22To24(bool includeReserved) const { return inRange(22, 24, includeReserved); }
  bool isInState25(bool includeReserved) const { return inRange(25, 25, includeReserved); }
  bool isInState26(bool includeReserved) const { return inRange(26, 26, includeReserved); }
  bool isInState27(bool includeReserved) const { return inRange(27, 27, includeReserved); }
  bool isInStates25To27(bool includeReserved) const { return inRange(25, 27, includeReserved); }
  bool isInStates30To31(bool includeReserved) const { return inRange(30, 31, includeReserved); }
  bool isInStates32To34(bool includeReserved) const { return inRange(32, 34, includeReserved); }
  // State 0 with a sub-state other than 1 (current, or when asked reserved).
  bool isIdleState(bool includeReserved) const;
  // The water queries: deep water, wading and swimming (set by the movement
  // code, false until it does).
  bool reportsDeepWater() const { return deepWater; }
  bool reportsWading() const { return wading; }
  bool reportsSwimming() const { return swimmingWater; }
  bool deepWater = false;
  bool wading = false;
  bool swimmingWater = false;

private:
  bool inRange(uint8_t lo, uint8_t hi, bool includeReserved) const;
};

class CChrStatusMove final : public CChrStatusMoveBase {
public:
  static constexpr int32_t kSubStatuses = 10;
  // The mode operation (1 for another player's character), counted.
  void setMode(uint8_t value) {
    mode = value;
    ++modeCalls;
  }
  uint8_t mode = 0;
  int32_t modeCalls = 0;
  CChrStatusMoveRequest moveRequest;
  // Queries asked before states 26 and 30 (the first) and 32 (all three);
  // set by the movement code, false until it does.
  bool canSpecialMove() const { return specialMove; }
  bool blocksMediumMove() const { return mediumBlocked; }
  bool blocksMediumLeave() const { return mediumLeaveBlocked; }
  bool specialMove = false;
  bool mediumBlocked = false;
  bool mediumLeaveBlocked = false;
  // The flag bytes of the ten sub-statuses (bit 0: driven locally).
  uint8_t subStatusFlags[kSubStatuses] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
};
class CNpcStatusMove final : public CChrStatusMoveBase {
public:
  void resetMode() { mode = 0; }
  uint8_t mode = 0;
};

class CChrStatusStepOver final : public TChrStatusCounted<2> {
public:
  // The character-collision phase has placed the body (warpPending: it was
  // moved to a warp target). The stepping code fills this in; until then it
  // only counts the calls and keeps the last warp flag.
  void updateAfterCollision(CChrBase& /*owner*/, bool warpPending) {
    ++collisionUpdates;
    lastCollisionWarp = warpPending ? 1 : 0;
  }
  int32_t collisionUpdates = 0;
  uint8_t lastCollisionWarp = 0;
  // The step is a high one; the step's parameter.
  uint8_t high = 0;
  // The move request a controller hands on; the controller releases heard of.
  CChrStatusMoveRequest moveRequest;
  int32_t controllerLeaves = 0;
  int32_t param = -1;
};

// Status 4: jump. State 4 is always admitted as a reservation; others are
// refused with 18 while one is pending.
class CChrStatusJump final : public TChrStatusCounted<6> {
public:
  uint8_t checkReserveStatus(StatusSet pair, CChrBase& owner) override;
  uint32_t fallWord = 0;
  // The controller's choice of the alternative jump speed; its end-of-control hooks.
  uint8_t choiceFlag = 0;
  int32_t controllerHooks = 0;
};

class CChrStatusBattle final : public TChrStatusCounted<3> {};

class CChrStatusChase final : public TChrStatusCounted<5> {
public:
  bool isChasing() const { return current.state == 2; }
};

// Status 8: attach. Points at a record of two entries after a 32-bit header.
class CChrStatusAttach final : public TChrStatusCounted<1> {
public:
  struct Entry {
    int32_t value[4];
  };
  struct Record {
    uint32_t count;
    Entry entries[2];
  };
  ~CChrStatusAttach() override { record = nullptr; }
  // Entry 0 or 1 (an index above 1 gives entry 0); null without a record or
  // an empty record.
  const Entry* getAttachEntry(uint32_t index) const;
  const Record* record = nullptr;

  // Carry modes: weapons sheathed or drawn; -1 takes drawn while the battle
  // status is active and not in state 2.
  static constexpr int32_t kCarrySheathed = 0, kCarryDrawn = 1, kCarryFromBattle = -1;
  // The carry mode -1 stands for on owner.
  static int32_t resolveCarryMode(int32_t mode, const CChrBase& owner);
  // Places the hands' weapons from the resolved carry set on model (hand -1:
  // both): the mode is resolved, kept in lastCarry (counted in carryApplies)
  // and shown as each hand's weapon display.
  void applyCarrySet(CChrBase& owner, int32_t mode, int32_t hand, CChrModel* model, bool followUpMotion);

  // The resolved carry set (set record and, at index 2 x mode + hand slot,
  // {attach record, linked record}) and the set the status points at.
  CAttachSetData carrySet;
  const CAttachSetData* carrySetRef = nullptr;
  // The carry mode a keeping refresh applies (-1: from the battle status).
  int8_t pendingCarryMode = kCarryFromBattle;
  struct CarryApplication {
    int32_t mode = kCarryFromBattle;
    int32_t hand = -1;
    const CChrModel* model = nullptr;
    bool followUpMotion = false;
  };
  CarryApplication lastCarry;
  int32_t carryApplies = 0;
};

class CChrStatusProwl final : public TChrStatusCounted<4>, public CChrStatusAiMoveNone {};
// Status 11: hover. Altitudes of kAltitudeUnknown are not measured yet.
class CChrStatusHover final : public TChrStatusCounted<4> {
public:
  float targetOffset = 0.0f;
  float appliedOffset = 0.0f;
  float targetAltitude = -3.4028235e38f;
  float groundAltitude = -3.4028235e38f;
  uint8_t startedBefore = 0;
  uint8_t request = 0;
  float blendTime = 0.0f;
  float blendElapsed = 0.0f;
};
// Status 13: turning and stepping. States: 0 walking turn, 1 turn on the
// spot, 2 step, 3 quarter turn, 4 step toward a target. The character's turn
// and step requests fill the fields the turn code reads.
class CChrStatusTurn final : public TChrStatusCounted<5> {
public:
  static constexpr uint8_t kWalkTurn = 0, kTurnOnSpot = 1, kStep = 2, kQuarterTurn = 3, kStepToTarget = 4;
  static constexpr int16_t kQuarterWordUnused = -2;
  static constexpr uint8_t kQuarterByteUnused = 254;
  // A turn or step runs or is reserved (the request's motion and parameter
  // do not change the answer).
  bool isBusy(int32_t /*motionId*/, int32_t /*stepParam*/) const { return isActiveOrReserved(true); }

  float targetAngle = 0.0f;
  int32_t motionId = -1;
  int32_t counters[2] = {0, 0};
  uint8_t hasTargetPosition = 0;
  float4 targetPosition{};
  int32_t stepParam = 0;
  int8_t stepKind = 0;
  uint8_t stepExtra = 0;
  float stepValue = 0.0f;
  ChrHandle targetRecord;
  int16_t quarterWord = kQuarterWordUnused;
  uint8_t quarterByte = kQuarterByteUnused;
};
// Status 14: team trace. Its states are its own (the AI movement statuses');
// only its enabled flag is read here.
class CChrStatusTeamTrace final : public CChrStatus, public CChrStatusAiMoveNone {
public:
  void update(CChrBase& owner) override { run(owner); }
  // A formation change of the character (old, default, new): accepted unless
  // refuseFormationChanges is set. Kept for the AI movement code.
  bool acceptFormationChange(int32_t oldValue, int32_t defaultValue, int32_t newValue, CChrBase& /*owner*/) {
    lastFormationChange[0] = oldValue;
    lastFormationChange[1] = defaultValue;
    lastFormationChange[2] = newValue;
    ++formationChanges;
    return !refuseFormationChanges;
  }
  void restartFormationStep(CChrBase& /*owner*/) { ++formationRestarts; }
  // The late step of a team-trace member (the late update runs it); counted.
  void lateStep(CChrBase& /*owner*/) { ++lateSteps; }
  int32_t lateSteps = 0;

  // The point the trace keeps for its character.
  float4 tracePoint{};
  // Set when the party was placed anew: the trace starts over from there.
  uint8_t placementRefresh = 0;
  bool refuseFormationChanges = false;
  int32_t formationChanges = 0;
  int32_t lastFormationChange[3] = {0, 0, 0};
  int32_t formationRestarts = 0;
};

// Status 15: equip. A reservation of state 5 replaces a pending state 4.
class CChrStatusEquip final : public TChrStatusCounted<6> {
public:
  uint8_t checkReserveStatus(StatusSet pair, CChrBase& owner) override;
};

class CChrStatusCmdMove final : public TChrStatusCounted<8>, public CChrStatusAiMoveNone {
public:
  // The route check of the way to the target: bit 0x2000 when it crosses
  // hazard areas (written by the route code).
  uint32_t wayFlags = 0;
  uint8_t mode = 0;
  uint8_t phase = 0;
  uint8_t waiting = 0;
  float waitA = -2.0f;
  float waitB = -2.0f;
  uint8_t skillReserved = 0;
  uint8_t target = 0;
  // Where the commanded move heads (a turn toward a character faces away from it).
  float4 moveDirection{};
  // The command holds its character in place, or carries it on another
  // character: neither is pushed by others nor pushes. Set by the command's
  // own steps; false until they do.
  bool holdTest() const { return holding != 0; }
  bool rideTest() const { return riding != 0; }
  uint8_t holding = 0;
  uint8_t riding = 0;
  // An ordered move: the route points taken so far (cleared by a new order),
  // the target point, the time limit (frames), the flags (bit 0 and 1 set by
  // an order), the two speed limits (-2: none) and the order flag.
  int32_t routePointCount = 0;
  float4 targetPoint{};
  float timeLimit = 0.0f;
  uint32_t moveFlags = 0;
  float speedLimits[2] = {-2.0f, -2.0f};
  uint8_t ordered = 0;
  // The goal toward target: the answer has kGoalComputed when out holds a
  // goal. The route code sets goalAnswer and goalPoint; none until it does.
  static constexpr uint32_t kGoalComputed = 0x2000u;
  uint32_t computeGoal(const CChrBase& /*owner*/, const CAtkObjBase* /*target*/, float4* out) const {
    if ((goalAnswer & kGoalComputed) != 0 && out != nullptr)
      *out = goalPoint;
    return goalAnswer;
  }
  uint32_t goalAnswer = 0;
  float4 goalPoint{};
};

// The skill machines the character starts and stops (aiming, stance, bullet
// knock-off, skill charge, holy charge). Their inner steps belong to the
// battle-mode code; here a start takes the skill and enters (0, 0), and the
// finishing and end operations only count, so the character's side of each
// machine can run against them.
class CChrStatusAiming final : public TChrStatusCounted<1> {
public:
  static constexpr int32_t kMaxThresholds = 8;
  // Takes the skill, clears the charge and the bytes and requests (0, 0);
  // true when accepted.
  bool start(CChrBase& owner, const SKILL_DATA* record, const void* argument, int32_t value);
  // The three finishing operations (charge, lock, target), counted.
  void finishCharge(CChrBase& /*owner*/) { ++finishOps; }
  void finishLock(CChrBase& /*owner*/) { ++finishOps; }
  void finishTarget(CChrBase& /*owner*/) { ++finishOps; }
  // The kind of the aim's target (2: a locked character); 0 none.
  int32_t getTargetKind(const CChrBase& /*owner*/) const { return targetKind; }

  uint8_t blockSkillMove[2] = {0, 0};
  uint8_t aimMode = 0;
  // The skill whose pose motions the status plays (null: none).
  const SKILL_DATA* skill = nullptr;
  uint8_t levelSlot = 0;
  float chargeValue = 0.0f;
  float chargeTime = 0.0f;
  float angleDegrees = 0.0f;
  // Charge thresholds, ascending; the charge level is the index of the
  // highest one below the charge value, capped at maxChargeLevel.
  float thresholds[kMaxThresholds] = {};
  int32_t thresholdCount = 0;
  uint8_t maxChargeLevel = 0;
  uint8_t lock = 0;
  uint8_t releaseRequested = 0;
  uint8_t flag = 0;
  int32_t targetKind = 0;
  int32_t finishOps = 0;
  int32_t value = 0;
};

class CChrStatusStance final : public TChrStatusCounted<1> {
public:
  // Takes the skill (effective id: the record's own), requests (0, 0); true when accepted.
  bool start(CChrBase& owner, const SKILL_DATA* record, const void* argument, int32_t value);
  // The two end operations, counted.
  void endHold(CChrBase& /*owner*/) { ++endOps; }
  void endPose(CChrBase& /*owner*/) { ++endOps; }

  const SKILL_DATA* skill = nullptr;
  uint16_t effectiveSkillId = 0;
  // Seconds the stance has been held.
  float holdTime = 0.0f;
  // Set while the stance changed the models' states (reset when it ends).
  uint8_t modelState = 0;
  // Set while the stance holds the models' states through an action reset.
  uint8_t hold = 0;
  int32_t endOps = 0;
  int32_t value = 0;
};
class CChrStatusReject final : public TChrStatusCounted<3> {};
class CChrStatusTrMove final : public TChrStatusCounted<3>, public CChrStatusAiMoveNone {
public:
  uint8_t mode = 0;
  // Where the traced move heads (a turn toward a character faces away from it in mode 3).
  float4 moveDirection{};
};

class CChrStatusFierceCompetition final : public TChrStatusCounted<1> {
public:
  uint8_t hold = 0;
  int32_t inputCount = 0;
  // Set on both characters when a strong guard passes into a counter.
  uint8_t notice = 0;
};

class CChrStatusSchedule final : public TChrStatusCounted<8>, public CChrStatusAiMoveNone {
public:
  // A scheduled NPC that yields to a pushing character: frames left, and the flag.
  float yieldTimer = 0.0f;
  uint8_t yielding = 0;
};

class CChrStatusSit final : public TChrStatusCounted<3> {
public:
  int32_t seatId = -1;
  uint8_t seatFlags = 0;  // bit 0: seat known
  uint8_t seated = 0;
  float sitTimer = 0.0f;
  // The seat's kind: 0 picks the first family of sitting motions.
  uint8_t seatKind = 0;
  // The character sat beside (none: a seat).
  ChrHandle partner;
};

// Status 24: wait act, with the two values of its request.
class CChrStatusWaitAct final : public TChrStatusCounted<1> {
public:
  int32_t valueA = 0;
  int32_t valueB = 0;
};

class CChrStatusHands final : public TChrStatusCounted<6> {};
class CChrStatusHug final : public TChrStatusCounted<6> {
public:
  int8_t mode = -1;  // the hug mode (-1: none)
};
class CChrStatusCalling final : public TChrStatusCounted<3> {};

class CChrStatusSubMenu final : public TChrStatusCounted<5> {
public:
  uint8_t closeRequested = 0;
};

class CChrStatusEmotion final : public TChrStatusCounted<12> {
public:
  int32_t emotionId = -1;
  uint8_t requested = 0;
};

class CChrStatusChat final : public TChrStatusCounted<3> {};
class CChrStatusMimic final : public TChrStatusCounted<4> {
public:
  // The motion the mimicking character copies (negative: none).
  int32_t motionId = -1;
};

class CChrStatusActEmotional final : public TChrStatusCounted<2> {
public:
  uint8_t playing = 0;
};

// Driven directly by the character (in no holder).
// What the holy charge reports of itself.
struct HolyChargeState {
  StatusSet current = StatusSet::fromWord(StatusSet::kNoneWord);
  StatusSet reserved = StatusSet::fromWord(StatusSet::kNoReservationWord);
  int32_t level = 0;
  int32_t stage = 0;
  float charge = 0.0f;
  uint16_t skillId = 0;
};

class CChrStatusHolyCharge final : public TChrStatusCounted<8> {
public:
  // Ends the charge: a pending request to none.
  void requestCancel(CChrBase& owner);
  // A charge may start: the status is neither active nor reserved.
  bool canAdmit(const CChrBase& owner, int32_t value) const;
  // The state record: pairs, level, stage, charge and skill.
  void getState(HolyChargeState* out) const;
  uint8_t chargeKind = 0;
  // The charge amount.
  float chargeValue = 0.0f;
  int32_t cancelRequests = 0;
  int32_t level = 0;
  int32_t stage = 0;
  uint16_t skillId = 0;
  int32_t startValue = 0;
  // A cancel that the reservation refused waits here.
  uint8_t cancelPending = 0;
  uint8_t startFlag = 0;
};

class CBltKnockOff final : public TChrStatusCounted<1> {
public:
  // Takes the skill and requests (0, 0); true when accepted.
  bool start(CChrBase& owner, const SKILL_DATA* record, int32_t value);
  float params[6] = {};
  // Bullets knocked off so far (0..3) and the skill whose pose motions play.
  int32_t count = 0;
  const SKILL_DATA* skill = nullptr;
  uint16_t started = 0;
  int32_t value = 0;
  // Set while the knock-off holds the models' states through an action reset.
  uint8_t hold = 0;
};

class CSklCharge final : public TChrStatusCounted<1> {
public:
  // Requests (0, 0) and keeps a and b; true when accepted.
  bool start(CChrBase& owner, int32_t a, int32_t b);
  // Back to none; true when it was active or reserved.
  bool stop(CChrBase& owner);
  // The charge is dropped (counted, then back to none).
  void cancel(CChrBase& owner);
  const SKILL_DATA* skill = nullptr;
  uint8_t startedFromInput = 0;
  uint8_t marked = 0;
  int32_t chargeId = -1;
  int32_t startArgs[2] = {0, 0};
  int32_t cancels = 0;
};

// One record of the holy-charge rate table: its key byte and divisor.
struct HOLY_CHARGE_RATE {
  uint8_t kind;
  float divisor;
};
// Binds the rate table (sorted by kind); null unbinds.
void bindHolyChargeRateTable(const HOLY_CHARGE_RATE* records, int32_t count);
// The status's charge value divided by its kind's divisor; 0 when the table
// is empty or the kind is absent.
float holyChargeRate(const CChrStatusHolyCharge& status);
