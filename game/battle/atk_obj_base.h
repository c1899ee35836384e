// The attack-object base of characters and bullets: the movable-object
// interface (position, angle, speed), the attack-capable queries the hit path
// asks of any attacker or defender with cheap constant defaults, and the phase
// jobs: every object embeds one engine job and runs its five frame phases
// through it, one phase in flight at a time.
#pragma once

#include <cassert>
#include <cstdint>
#include <functional>
#include <memory>

#include "engine/job/thread_pool.h"
#include "game/battle/col_shapes.h"
#include "game/battle/hit_data.h"
#include "system/math/vec_math.h"
#include "system/time/sys_rand.h"

// An engine job that owns one callable and calls it when it runs; an empty
// callable runs as nothing.
template <class F>
class TFuncJobBase final : public Radad::PThreadPoolJob {
public:
  Radad::PResult execute(void*, uint32_t, uint32_t) override {
    if (func)
      func();
    return Radad::kResultOk;
  }
  F func;
};

using CPhaseJob = TFuncJobBase<std::function<void()>>;

// Movable object: where it is and how it faces.
class IMvrObjBase {
public:
  virtual ~IMvrObjBase() = default;
  virtual float4 getPosition() const { return float4{0.0f, 0.0f, 0.0f, 0.0f}; }
  virtual float4 getPrevPosition() const { return getPosition(); }
  // Yaw in radians.
  virtual float getAngle() const { return 0.0f; }
  virtual float4 getRotation() const { return float4{0.0f, getAngle(), 0.0f, 0.0f}; }
  virtual float getMoveSpeed() const { return 0.0f; }
  virtual float getFrontOffset() const { return 0.0f; }
  virtual float getBodyWidth() const { return 0.0f; }
  virtual bool isPositionLocked() const { return false; }
};

// The move program record every attack object keeps: an initialiser fills it
// once and the evaluator (game/character/chr_move_program.h) advances it each
// frame. The base reads only its end-reason word (as the hit group), its flag
// word (bit 3: a landed hit stops the move) and its vertical-arc byte (the
// move target's enable byte).
struct MOVE_TARGET_DATA {
  static constexpr uint16_t kFlagStopOnHit = 1u << 3;
  // Flag bits the evaluator reads.
  static constexpr uint16_t kFlagEndAtEndTime = 0x01, kFlagStopDistance = 0x10, kFlagArrival = 0x20;
  // End reasons.
  static constexpr uint16_t kEndTime = 1, kEndStopDistance = 16, kEndArrival = 32;

  float4 startPosition{};
  float4 endPosition{};
  float4 centre{};            // circle centre (kind 5)
  float4 offsetA{};           // added to every output (owner-maintained)
  float4 offsetB{};           // added to every output (owner-maintained)
  float4 homingOffset{};      // added to the plain path of kinds 4 and 8 while no homing step runs
  float4 homingCorrection{};  // output: homed position - homing offset - plain path point
  float4 homingResume{};      // where homing and its straight continuation restart (owner-maintained)
  float4 homingTarget{};      // aim at the end of the homing window; also the arrival point
  float4 homingStartTarget{}; // aim at the start of the homing window
  float4 direction{};         // unit launch direction (kind 8 continues along it)
  float4 rotationOrigin{};    // start of the rotated displacement (kind 10; owner-maintained; kept by resets)
  float4 curveControl{};      // middle point of the curve (kind 9)
  float duration = 0.0f;      // progress runs 0..1 over it; 0 means progress 1
  float endTime = 0.0f;       // the elapsed time is clamped to it
  float yaw = 0.0f;           // launch heading, or the total angle of a circle
  float pitch = 0.0f;
  float stopDistance = 0.0f;
  float arrivalDistance = 0.0f;
  float initialSpeed = 0.0f;
  float acceleration = 0.0f;
  float elapsed = 0.0f;
  float factor = 0.0f;        // 0.5 after a reset; read by the owners only
  float homingYawOffset = 0.0f;
  float homingYawChange = 0.0f;    // output
  float homingPitchOffset = 0.0f;
  float homingPitchChange = 0.0f;  // output
  float turnRate = 0.0f;           // homing: largest turn per frame; 0 disables homing
  float turnRateAtWindowEnd = 0.0f;
  float curveProgress = 0.0f;      // output of kind 9
  uint16_t homingWindowStart = 0;
  uint16_t homingWindowEnd = 0;
  uint16_t flags = 0;      // 0x01 end time, 0x10 stop distance, 0x20 arrival; 0x08, 0x40 and 0x80 for the owner
  uint16_t endReason = 0;  // the state word: 1 end time, 16 stop distance, 32 arrival (the owners add theirs)
  uint8_t easing = 0;
  uint8_t heightOwned = 0;  // 0: the owner's height is kept
  uint8_t verticalArc = 0;  // kind 7: the height follows the arc; the attack object's enable byte
  uint8_t snapAtEnd = 0;
  uint8_t horizontalArrival = 0;
  uint8_t source = 0;       // 8 circle, 9 directed, 10 arc, 11 accelerated, 12 launch
  uint8_t kind = 0;         // evaluator kind 3-10; 0 no program

  bool operator==(const MOVE_TARGET_DATA&) const = default;
};

// Clears the record but its rotation origin and its vertical-arc byte; the
// factor becomes 0.5.
void initMoveTarget(MOVE_TARGET_DATA& target);

struct HIT_PROBE;
class CChrBase;

// A tint entry of an attack object: a value and two 16-bit words (for a
// bullet: a pending per-attack-slot value and the hit-window tag it waits for).
struct BLT_TINT_ENTRY {
  float value = 0.0f;
  uint16_t zero = 0;
  int16_t tag = -1;
};
// Writes {value, second, first} into the entries whose bit (0-2) mask sets;
// into all three when the mask's low three bits are 0.
void writeTintEntries(BLT_TINT_ENTRY (&entries)[3], int16_t first, uint16_t second, float value, uint32_t mask);
class CChrModel;
class CModelBase;

class CAtkObjBase : public IMvrObjBase {
public:
  static constexpr int32_t kHitCandidateMax = 65;
  static constexpr int32_t kHitWindowCount = 6;
  static constexpr int32_t kHitPartMaskCount = 128;
  static constexpr int32_t kQueuedEffectCount = 5;
  // Reach of the phase-5 candidate filter; bullets use at least this.
  static constexpr float kHitReach = 50.0f;
  // A bullet's reach: the length of its last move, at least kHitReach.
  static float bulletHitReach(float lastMoveLength) {
    return lastMoveLength > kHitReach ? lastMoveLength : kHitReach;
  }

  CAtkObjBase();
  ~CAtkObjBase() override = default;
  CAtkObjBase(const CAtkObjBase&) = delete;
  CAtkObjBase& operator=(const CAtkObjBase&) = delete;

  float4 getPrevPosition() const override = 0;
  float4 getRotation() const override = 0;

  virtual float getScale() const { return 0.0f; }
  virtual int32_t getSubKind() const { return 0; }
  virtual uint32_t getHitGroup() const { return m_moveTarget.endReason; }
  virtual void resetMoveTarget() { initMoveTarget(m_moveTarget); }
  virtual bool isHitEnabled() const { return true; }
  virtual float getMotionLength() const { return 0.0f; }
  virtual bool isMotionFinished() const { return true; }
  virtual int32_t getMotionId() const { return -1; }
  virtual bool isDrawable() const { return false; }
  virtual bool canDraw() const { return false; }
  virtual bool isCharacter() const { return false; }
  virtual bool isNetworked() const { return false; }
  virtual bool isKeyFlagSet() const { return false; }
  // The object is held back from moving on its own (two independent holds).
  virtual bool isBlockedA() const { return false; }
  virtual bool isBlockedB() const { return false; }
  virtual bool isPlayer() const { return false; }
  virtual bool isRemote() const { return false; }
  virtual bool isRankedEnemy() const { return false; }
  virtual bool isBullet() const { return false; }
  virtual int32_t getAge() const { return 0; }
  virtual CAtkObjBase* getOwnerChr() const { return nullptr; }
  // The key word a bullet carries into its damage records (bullets: their own).
  virtual uint32_t getBulletKeyWord() const { return 0x7fff; }
  virtual uint32_t getTargetKey() const = 0;
  virtual void setTargetByKey(uint32_t key) = 0;
  virtual CAtkObjBase* getTarget() const = 0;
  virtual CAtkObjBase* getTargetForHit() const = 0;
  // The AI target point (with fallBack: the target's aim point when the AI holds none).
  virtual bool getAiTargetPosition(float4*, bool /*fallBack*/ = false) const { return false; }
  virtual bool getAiMovePosition(float4*) const { return false; }
  virtual CAtkObjBase** getHitCandidateBuffer() {
    useHitState();
    return m_related;
  }
  virtual int32_t getHitCandidateMax() const { return kHitCandidateMax; }
  virtual int32_t getSide() const = 0;
  virtual int32_t getHeldItemId() const = 0;
  virtual bool isPlayingSkillAction() const { return false; }
  virtual int32_t getPlayingSkillId() const { return 0; }
  virtual void updateModelSet() {}
  virtual float getRevisedValue(float value, int32_t) const { return value; }
  virtual float calcSkillValue(float value, int32_t) const { return value; }
  virtual float calcWithTempReviseSet(float value) const { return value; }
  virtual void stopLoopEffect(int32_t, float) {}
  virtual void resetLoopEffects(float) {}
  virtual int32_t getDisplayKind(int32_t code) const { return code; }
  virtual bool isAimingStageTwo() const { return false; }
  virtual bool isActionable() const { return true; }
  virtual bool isMainState7() const { return true; }
  virtual float getTimeScale(uint32_t) const { return 1.0f; }
  virtual float getDefaultTimeScale() const { return getTimeScale(0); }
  virtual float getLocalTimeRate() const { return 1.0f; }
  // Default: the position plus the offset.
  virtual bool getAttachPointPosition(float4* out, int32_t point, const float4& offset) const;
  virtual float4 getTargetPointPosition() const { return getPosition(); }
  virtual bool hasCondition(int32_t) const { return false; }
  virtual bool isActionRestricted() const { return false; }
  virtual int32_t getSkillActionPlayIdChecked() const { return 0; }
  virtual int32_t getSkillActionPlayIdChecked2() const { return 0; }
  virtual bool isForcedTargetMode() const { return false; }
  virtual int32_t getCollisionFilter(int32_t) const { return 2; }

  // Motion, model and effect queries of characters and bullets.
  virtual const void* getMotionData() const { return nullptr; }
  // The model drawn for the object and its render base object (null: none).
  virtual CChrModel* getModel() const { return nullptr; }
  virtual CModelBase* getModelBase() const { return nullptr; }
  virtual const CAtkObjBase* getOwnerRecord() const { return nullptr; }
  virtual int32_t getSkillActionValue(int32_t) const { return 0; }
  virtual bool isLoopEffectActive(int32_t) const { return false; }
  // An effect request (the character answers; other objects take none).
  virtual void receiveEffect(uint16_t /*effectId*/, uint16_t /*skillId*/, uint8_t /*sourceKind*/, uint8_t /*chance*/,
                             uint8_t /*level*/, uint32_t /*targetKey*/, uint32_t /*giverKey*/, uint8_t /*linkMask*/,
                             float /*power*/) {}
  virtual void clearFrameBuffers() {}
  virtual void onHitShapePlaced(const float4&) {}
  // Writes the tint entries mask selects (writeTintEntries).
  virtual void setTintEntries(int16_t first, uint16_t second, float value, uint32_t mask) = 0;
  virtual void flushEffectRequests() = 0;

  // Reserved queries and hooks: every class of the game keeps these defaults.
  // The side comparison asks reservedSideQuery when two sides differ and
  // calls reservedSideNotice when it answers false; reservedBlockQuery is one
  // of the conditions under which a character cannot act.
  virtual bool reservedFlagQuery() const { return false; }
  virtual bool reservedOutQuery(void* /*out*/) const { return false; }
  virtual bool reservedSideQuery() const { return false; }
  virtual bool reservedSideNotice() { return false; }
  virtual bool reservedBlockQuery() const { return false; }
  virtual void reservedHook() {}
  virtual void reservedHook2() {}

  // The characters a selector byte names for the hit path: whether the
  // selector was understood, with the character (or null) written to out.
  virtual bool getRelatedChrForHit(uint8_t selector, CAtkObjBase** out, bool flag) const = 0;
  virtual bool getRelatedChr(uint8_t selector, CAtkObjBase** out, bool flag) const = 0;
  // The object hit parts are taken from (characters: themselves; bullets: none).
  virtual CAtkObjBase* getHitTarget(uint32_t* partFilter) = 0;

  // Time scales of the ten categories.
  virtual float getCategoryTimeScale1() const { return getDefaultTimeScale(); }
  virtual float getCategoryTimeScale2() const { return getDefaultTimeScale(); }
  virtual float getCategoryTimeScale3() const { return getDefaultTimeScale(); }
  virtual float getCategoryTimeScale4() const { return getDefaultTimeScale(); }
  virtual float getCategoryTimeScale5() const { return getDefaultTimeScale(); }
  virtual float getCategoryTimeScale6() const { return getDefaultTimeScale(); }
  virtual float getCategoryTimeScale7() const { return getDefaultTimeScale(); }
  virtual float getCategoryTimeScale8() const { return getDefaultTimeScale(); }
  virtual float getCategoryTimeScale9() const { return getDefaultTimeScale(); }
  virtual float getCategoryTimeScale10() const { return getDefaultTimeScale(); }

  // Target checks between two objects.
  virtual bool checkTargetA(const CAtkObjBase*) const { return false; }
  virtual bool checkTargetAOther(const CAtkObjBase*) const { return false; }
  virtual bool checkTargetASame(const CAtkObjBase* other) const = 0;
  virtual bool checkTargetB(const CAtkObjBase*) const { return false; }
  virtual bool checkTargetBOther(const CAtkObjBase*) const { return false; }
  virtual bool checkTargetBOther2(const CAtkObjBase*) const { return false; }
  virtual bool checkTargetBSame(const CAtkObjBase* other) const = 0;

  // The body and attack shapes.
  virtual const CColBox* getCollisionBox() const = 0;
  virtual const CColCylinder* getCollisionCylinder() const = 0;
  virtual const CColBox* getAttackBox() const = 0;
  virtual const CColCylinder* getAttackCylinder() const = 0;
  virtual bool hasExtraHeight() const = 0;
  virtual float getExtraHeight() const = 0;
  virtual bool hasExtraReach(const CAtkObjBase* candidate, int32_t index, uint32_t mask) const = 0;
  // A distance the shape tests add to hit radii.
  virtual float getExtraReach() const = 0;
  virtual bool isLowerPriority() const = 0;

  // Resets a window (nothing for null); characters note first whether it was
  // their skill's last hit.
  virtual void resetHitData(ATTACK_HIT_DATA* window) {
    useHitState();
    resetAttackHitData(window);
  }

  // ---- Hit windows (hit_window.cpp)

  // Opens a window for the held skill: false when no window is free or the
  // tag is not below the skill's hit count; true without opening anything
  // when the selector is understood but names no character.
  bool startHitWindow(const HIT_WINDOW_REQUEST& request);
  // A fan request from its values and the common words.
  bool startHitWindowFan(int32_t tag, int32_t wordB, int32_t wordA, int32_t attachPoint, int32_t frames,
                         int32_t centreYaw, float top, float bottom, uint32_t selector, float centreDistance,
                         float radius, int32_t opening, int32_t yawOffset);
  // Binds a window to the held skill and a tag for frames; false when the
  // tag is not below the skill's hit count (nothing written then).
  bool setupHitData(ATTACK_HIT_DATA* window, int32_t tag, int32_t wordB, int32_t wordA, int32_t attachPoint,
                    int32_t frames);
  // Puts a queued effect into every live window with its tag; true when one took it.
  bool applyQueuedEffect(const HIT_EFFECT_ENTRY& entry);
  // Arms every live window with the amendment's tag; true when one matched.
  bool applyReactionAmend(const HIT_REACTION_AMEND& amend);
  // Sets the push direction of every live window with its tag; true when one matched.
  bool applyDirectionAmend(const HIT_DIRECTION_AMEND& amend);
  // Phase 1, before anything else: applies the queued items, then ages the
  // live windows by the category-5 time scale × frameStep and resets those
  // that ended.
  void updateHitWindows(float frameStep);
  // Phase 5: processes every live window with reach, then clears pending and
  // resets the windows whose time ran out.
  void processHitWindows(float reach);
  // One window, with the two passes of a probe window.
  void processHitWindow(ATTACK_HIT_DATA* window, float reach);
  // Collects the hits of window block (0..5) with reach, as processHitWindow;
  // nothing for a block out of range.
  void collectBlockHits(int32_t block, float reach);
  // Finds the characters the window's shape touches and hands every hit on.
  void collectHits(ATTACK_HIT_DATA* window, float reach, HIT_PROBE* probe);
  // Orders each candidate's parts and applies the hits.
  void hitCandidates(ATTACK_HIT_DATA* window, CAtkObjBase** list, int32_t count, CAtkObjBase* related,
                     uint32_t* masks, HIT_PROBE* probe);
  // Marks the defender's hit slot in the window and in every other live
  // window of this object with the same tag.
  void markHitSet(ATTACK_HIT_DATA* window, const CChrBase* defender);
  // Keeps the six hit sets aligned when slot is inserted into or removed
  // from the character hit-slot table (frame thread, between phases).
  void shiftHitSets(int32_t slot, bool insert);
  // Puts forced at the front of list and its hittable mask (AND partFilter)
  // at the front of masks; the last entry drops when the list is full.
  void insertForcedCandidate(CAtkObjBase** list, int32_t* count, int32_t maxCount, CAtkObjBase* forced,
                             uint32_t* masks, const ATTACK_HIT_DATA* window, uint32_t partFilter);
  // Where a shape stands t back along the move: position and yaw.
  void placeHitShape(float4* position, float* yaw, const ATTACK_HIT_DATA& shape, CAtkObjBase* related,
                     uint8_t selector, float t, uint16_t skillId);
  // Where a hit meets part part of the defender (its position past the part count).
  void computeContactPoint(float4* out, const CChrBase* defender, int32_t part) const;
  // The middle of the window's shape, or fallback for shapes without one.
  void computeHitOrigin(float4* out, const ATTACK_HIT_DATA& window, const float4& fallback, CAtkObjBase* related);

  // The writable views of the hit state mark it used (see resetAttackObject).
  ATTACK_HIT_DATA& hitData(int32_t i) {
    useHitState();
    return m_hitData[i];
  }
  const ATTACK_HIT_DATA& hitData(int32_t i) const { return m_hitData[i]; }
  uint32_t* hitPartMasks() {
    useHitState();
    return m_hitPartMasks;
  }
  HIT_EFFECT_ENTRY& queuedEffect(int32_t i) {
    useHitState();
    return m_queuedEffects[i];
  }
  HIT_REACTION_AMEND& queuedReaction() {
    useHitState();
    return m_queuedReaction;
  }
  HIT_DIRECTION_AMEND& queuedDirection() {
    useHitState();
    return m_queuedDirection;
  }
  CAtkObjBase** remainingCandidates() {
    useHitState();
    return m_remaining;
  }
  // Whether the hit state (windows, part masks, queued items, candidate
  // buffers) may differ from a new object's.
  bool isHitStateUsed() const { return __atomic_load_n(&m_hitStateUsed, __ATOMIC_RELAXED); }

  MOVE_TARGET_DATA& moveTarget() { return m_moveTarget; }
  const MOVE_TARGET_DATA& moveTarget() const { return m_moveTarget; }
  // Sphere cast from the position to `to` (atk_casts.h); a radius not given
  // (kCastNoValue) is the front offset; the object's collision filter.
  bool castSphereTo(float4* hitPoint, const float4& to, float radius, float height, float lift, float pullBack) const;
  // As castSphereTo from the position plus offset; a non-zero offset is first
  // turned by the object's yaw and written back.
  bool castSphereFromOffset(float4* hitPoint, const float4& to, float4* offset, float radius, float height, float lift,
                            float pullBack, float4* hitNormal) const;
  // The object's random source, seeded from the performance counter at
  // construction (objects made in one counter tick share a seed).
  sysRand& random() { return m_rand; }
  uint8_t hitGainCount = 0;
  int32_t kind8SkillCount = 0;

protected:
  // Puts this layer back into the state of a new object, with a new seed
  // from the counter, for an object that is used again. The hit state, the
  // bulk of the layer, is rewritten only when it was used since (every
  // writer of it marks it).
  void resetAttackObject();
  // Relaxed atomics: a damage job may mark an attacker's buffer beside its phase.
  void useHitState() { __atomic_store_n(&m_hitStateUsed, true, __ATOMIC_RELAXED); }

private:
  // The height a hit's contact point starts from: the position's, or a
  // character's attach point 16.
  float hitContactHeight() const;
  // The object a shape is placed from: this, or for a team-placed skill of a
  // character the nearest other member of its team.
  const CAtkObjBase* findShapeBase(uint16_t skillId) const;

  ATTACK_HIT_DATA m_hitData[kHitWindowCount];
  uint32_t m_hitPartMasks[kHitPartMaskCount];
  HIT_EFFECT_ENTRY m_queuedEffects[kQueuedEffectCount];
  HIT_REACTION_AMEND m_queuedReaction;
  HIT_DIRECTION_AMEND m_queuedDirection;
  MOVE_TARGET_DATA m_moveTarget;
  CAtkObjBase* m_related[kHitCandidateMax] = {};
  CAtkObjBase* m_remaining[kHitCandidateMax] = {};
  sysRand m_rand;
  bool m_hitStateUsed = false;
};

// Adds the phase jobs: submitPhaseN binds the phase body into the object's
// job and adds it to the pool; joinPhaseN waits for it on the pool it went to
// (the default pool when the frame runs there).
// The job lives in this layer, so it outlives the layers above it; a concrete
// class whose bodies touch its own members calls joinJob in its destructor,
// since a body must not run while those members go away.
template <class Base>
class TJobObjBase : public Base {
public:
  TJobObjBase() = default;
  // Waits for a job in flight first, so a job never runs on a destroyed object.
  ~TJobObjBase() override { joinJob(); }

  // The embedded job, or null (an object without one runs no phases).
  virtual CPhaseJob* getJob() { return &m_job; }

  // kResultNullArgument without a job object, else the pool's answer.
  virtual Radad::PResult submitPhase1(Radad::PThreadPool* pool) { return submit(pool, 1); }
  virtual Radad::PResult submitPhase2(Radad::PThreadPool* pool) { return submit(pool, 2); }
  virtual Radad::PResult submitPhase3(Radad::PThreadPool* pool) { return submit(pool, 3); }
  virtual Radad::PResult submitPhase4(Radad::PThreadPool* pool) { return submit(pool, 4); }
  virtual Radad::PResult submitPhase5(Radad::PThreadPool* pool) { return submit(pool, 5); }
  // The pool argument is not used: the join waits on the pool of the submit.
  virtual void joinPhase1(Radad::PThreadPool*) { joinJob(); }
  virtual void joinPhase2(Radad::PThreadPool*) { joinJob(); }
  virtual void joinPhase3(Radad::PThreadPool*) { joinJob(); }
  virtual void joinPhase4(Radad::PThreadPool*) { joinJob(); }
  virtual void joinPhase5(Radad::PThreadPool*) { joinJob(); }

  virtual void updateMain() {}
  virtual void updateMove() {}
  virtual void updateMapCollision() {}
  virtual void updateChrCollision() {}
  virtual void updateLate() {}

  // Waits for the job submitted since the last join and clears the phase;
  // nothing when nothing was submitted.
  void joinJob() {
    CPhaseJob* job = m_submitted;
    if (!job || !job->func)
      return;
    // Waiting on another pool than the one running the job would neither
    // start its batch nor wait for it.
    Radad::PThreadPool* pool = m_submittedPool != nullptr ? m_submittedPool : Radad::PThreadPool::getDefaultThreadPool();
    pool->waitForJob(job);
    m_phase = 0;
    job->func = nullptr;
    m_submitted = nullptr;
    m_submittedPool = nullptr;
  }
  // 0 idle, 1-5 the phase in flight (a derived object's own numbers above).
  uint8_t phase() const { return m_phase; }

protected:
  // Joins, then the job is made anew: the state of a new object's job.
  void resetPhaseJob() {
    joinJob();
    std::destroy_at(&m_job);
    std::construct_at(&m_job);
    m_submitted = nullptr;
    m_submittedPool = nullptr;
    m_phase = 0;
  }

  // Binds body (a callable that captures only the object, so it stays in the
  // function's inline storage and a submit allocates nothing) into the job
  // under phase number phase (1-5 the phases; derived objects add their own
  // numbers) and adds the job to the pool. kResultNullArgument without a job
  // object, else the pool's answer; on a refusal nothing stays pending.
  template <class F>
  Radad::PResult submitBody(Radad::PThreadPool* pool, uint8_t phase, F&& body) {
    CPhaseJob* job = getJob();
    if (!job || pool == nullptr)
      return Radad::kResultNullArgument;
    assert(m_phase == 0 && "a phase submitted before the previous one was joined");
    job->func = std::forward<F>(body);
    m_phase = phase;
    // Kept for the join: the destructor cannot ask getJob virtually.
    m_submitted = job;
    m_submittedPool = pool;
    const Radad::PResult result = pool->addJobLocked(job);
    if (result != Radad::kResultOk) {
      job->func = nullptr;
      m_phase = 0;
      m_submitted = nullptr;
      m_submittedPool = nullptr;
    }
    return result;
  }

private:
  Radad::PResult submit(Radad::PThreadPool* pool, uint8_t phase) {
    switch (phase) {
      case 1: return submitBody(pool, 1, [this] { this->updateMain(); });
      case 2: return submitBody(pool, 2, [this] { this->updateMove(); });
      case 3: return submitBody(pool, 3, [this] { this->updateMapCollision(); });
      case 4: return submitBody(pool, 4, [this] { this->updateChrCollision(); });
      default: return submitBody(pool, 5, [this] { this->updateLate(); });
    }
  }

  CPhaseJob m_job;
  CPhaseJob* m_submitted = nullptr;
  Radad::PThreadPool* m_submittedPool = nullptr;
  uint8_t m_phase = 0;
};
