// The character object: an attack object (position, facing, hit windows,
// random source) with the character's battle state — its parameter block,
// equipment, setting record, gauge, parts, handles, controller, buffs,
// linked allies and team — its 33 status holders with the built-in statuses
// (status/chr_statuses.h), the status accessors and time scales, and the
// frame work of the spine: the pre-update and the five phases run as jobs on
// the engine pool through one job record of the character.
//
// A character is far bigger than a stack frame should hold: make it on the
// heap. Its serial is drawn at construction from a process-wide counter
// (distinct among live characters; any thread may construct).
//
// Threads: the phase bodies run on pool workers, one phase of a character at
// a time (a phase is joined before the same character submits the next one).
// The battle views read a character from other characters' phase jobs and
// from the damage job without locks; only the random counter is shared by
// writers (the character's own job and its bullets' jobs), so every draw
// through the battle views is one atomic fetch-add (drawRandomCounter).
// Statuses are stepped by the character's own jobs; other characters reserve
// changes, which the late phase applies.
#pragma once

#include <atomic>
#include <cstddef>
#include <bitset>
#include <cstdint>
#include <string>

#include "engine/job/thread_pool.h"
#include "game/battle/atk_obj_base.h"
#include "game/battle/attach_table.h"
#include "game/battle/blt_desc.h"
#include "game/battle/chr_gauge.h"
#include "game/battle/col_shapes.h"
#include "game/battle/damage_info.h"
#include "game/battle/sa_manager.h"
#include "game/battle/skill_cool_list.h"
#include "game/battle/skill_data.h"
#include "game/battle/util_handle.h"
#include "game/character/chr_ai_objects.h"
#include "game/character/chr_appearance.h"
#include "game/character/chr_companions.h"
#include "game/character/chr_controller.h"
#include "game/character/chr_limited_store.h"
#include "game/character/chr_model_set.h"
#include "game/character/chr_motion_request.h"
#include "game/character/chr_move_target.h"
#include "game/character/chr_obj_base.h"
#include "game/character/chr_param.h"
#include "game/character/chr_repop_cnt.h"
#include "game/character/chr_team.h"
#include "game/character/chr_time_param.h"
#include "game/character/chr_turn_curve.h"
#include "game/character/status/chr_statuses.h"
#include "game/data/act_cancel.h"
#include "game/data/item_data.h"
#include "game/map/chr_arrangement.h"
#include "game/map/gimmick_mng.h"

class CChrBase;
class CChrManagerCm;
namespace Quest {
struct CQuestLinkRecord;
}
class CChrModel;
class CModelBase;
struct CChrModelAttachTable;
struct CChrMotionEntry;
struct CChrModelPartName;
struct CHR_GRAPHIC_MODEL_DATA;
struct CHR_PROGRESS_DATA;
struct DAMAGE_INFO;
struct CCmEnemyStepCmdTechStep;
struct CCmEnemyStepCmdTechStepTarget;
struct CmAttackEffectSpawn;
struct CChrSkillSetList;

// Counts timer down by the character's 0x400 time scale times the frame step
// (the plain frame step for a negative scale); true when it ran out (set to 0).
bool stepCountdown(const CChrBase& chr, float& timer);

// Direction of a relative yaw (radians): 0 front (within 60 degrees), 1 for a
// positive and 2 for a negative side angle (within 115 degrees), 3 back.
int32_t classifyAngleDirection(float angle);

// The character's parent handle is live and the parent's link flag is set.
bool hasLinkedParent(const CChrBase* chr);

// A linked ally: set flag, handle and a signed value.
struct CHR_LINKED_ALLY {
  uint8_t set = 0;
  int8_t value = 0;
  ChrHandle handle;
};

// One entry of the part table: two words.
struct CHR_PART_ENTRY {
  uint32_t word0 = 0;
  uint32_t word1 = 0;
};

// A tint entry: three factors, its timing words, an id and an alpha byte.
struct CHR_TINT_ENTRY {
  float values[3] = {1.0f, 1.0f, 1.0f};
  int64_t start = 0;
  int64_t words[2] = {0, 0};
  int32_t id = -1;
  uint8_t alpha = 255;
  uint8_t kind = 0;  // 0: free
};

// A play record of the character (motion and effect plays).
struct CHR_PLAY_RECORD {
  int32_t id = -1;
  int32_t count = 3;
  float scale = 1.0f;
  uint32_t mask = 0xFFFF00FFu;
  float distance = 25600.0f;
};

// A record group of the battle HUD kept per character: element id, state and value.
struct CChrHudRecord;
struct CChrHudRecordGroup {
  int32_t elementId = -1;
  int32_t state = 0;
  float value = 0.0f;
  ChrHandle handle;
  uint32_t key = 0;  // the bound character's key
};

// An aura: the looping effect it keeps running.
struct CChrEffectAura {
  CChrLoopEffect effect;
  int32_t effectId = -1;
  int32_t paramId = -1;
  int32_t kind = 0;
  uint8_t flags[2] = {0, 0};
  int32_t value = 0;
  float hold = 0.0f;
  uint8_t state = 0;
  // Member breaks switch auras on and off.
  uint8_t enabled = 1;
  // Stops of the running effect (kind 0 at once, else a fade of that kind).
  int32_t stops = 0;
  // The per-frame step of the aura with its character (comes with the
  // character's effect code).
  void update(CChrBase& /*chr*/) {}
};


// A 32-bit word written by one job while others read it: relaxed atomic loads
// and stores.
class RelaxedWord {
public:
  RelaxedWord() = default;
  RelaxedWord(const RelaxedWord&) = delete;
  RelaxedWord& operator=(const RelaxedWord&) = delete;
  uint32_t load() const { return m_word.load(std::memory_order_relaxed); }
  void store(uint32_t value) { m_word.store(value, std::memory_order_relaxed); }
  RelaxedWord& operator=(uint32_t value) {
    store(value);
    return *this;
  }
  operator uint32_t() const { return load(); }

private:
  std::atomic<uint32_t> m_word{0};
};

// The bone of a character that attachments aim at; bound to its character.
// As a carrier link: the attached byte (carried by a joint of the carrier),
// the second link byte (the carrier's side of a link), the linked character
// (the carrier for a carried character), the carrier model's joint (-1 none)
// and the offset placed by that joint.
struct CChrAttachTargetBone {
  const CChrBase* owner = nullptr;
  int32_t bone = -1;
  uint8_t attached = 0;
  uint8_t secondLink = 0;
  ChrHandle linked;
  int16_t joint = -1;
  float4 offset{};
  // collisionFlags as they were when the character was attached.
  uint32_t savedCollisionFlags = 0;
  void bind(const CChrBase* chr) { owner = chr; }
  // The linked character while the attached or the second link byte is set
  // and its handle resolves; null otherwise.
  CChrBase* linkedChr() const { return attached != 0 || secondLink != 0 ? linked.get() : nullptr; }
};

// A small record of the character: an id, a handle, a reserved state byte and a value.
struct CHR_SMALL_RECORD {
  int32_t id = -1;
  ChrHandle handle;
  uint8_t reservedState = 0xFE;
  float weight = 1.0f;
  int32_t value = 0;
};

// The running skill-action play as the battle rules read it.
struct CChrSkillActionPlay {
  bool playing = false;
  uint16_t skillId = 0;
  float charge = 0.0f;  // charge value
  float second = 0.0f;  // second value of the play
  uint16_t limit = 300; // the play's limit
};

class CChrBase : public TChrObjBase<CChrBase, CAtkObjBase> {
public:
  // Key flag bit 6: the character's phase 1 waits for the frame update
  // instead of starting at render time.
  static constexpr uint32_t kKeyFlagLatePhase1 = 6;
  static constexpr int32_t kPhaseCount = 5;
  static constexpr int32_t kEquipSlots = 8;
  static constexpr int32_t kPartCount = 8;
  static constexpr int32_t kLinkedAllies = 8;
  static constexpr int32_t kPartyMembers = 30;
  static constexpr int32_t kConditionCount = CChrBuff::kConditionCount;
  static constexpr int32_t kSideParty = 1, kSideEnemy = 2;

  static constexpr int32_t kLoopEffectCount = 5;
  static constexpr int32_t kFlagCount = 25;
  static constexpr int32_t kChildCount = 8;
  static constexpr int32_t kHudRecordGroups = 20;
  static constexpr int32_t kPlayRecords = 5;
  static constexpr int32_t kTintEntries = 3;
  static constexpr int32_t kSmallRecords = 20;
  static constexpr int32_t kAuraCount = 8;
  static constexpr int32_t kExtraPostures = 3;
  static constexpr float kIdleTimeCap = 12800.0f;

  // Draws the serial, builds the members, registers the built-in statuses
  // and allocates the model set (null when the heap refuses).
  CChrBase();
  // Cancels the character's model requests and releases its models, removes
  // its physics object, joins a job in flight on the pool it went to (a
  // derived class whose bodies touch its own members joins in its own
  // destructor first), stops its sounds, frees its heap statuses, spoor
  // buffer and overlay entries, ends its loop effects, unlinks it from its
  // manager and clears its holder cell.
  ~CChrBase() override;
  CChrBase(const CChrBase&) = delete;
  CChrBase& operator=(const CChrBase&) = delete;

  // ---- Frame work -----------------------------------------------------------
  // The phase bodies are updateMain .. updateLate of the job layer and the
  // pre-update (updatePre); all six run through the one job of the job layer
  // (getJob), one body at a time: jobPhase goes 0 -> N on a submit and back
  // to 0 on the join. The late phase applies the reserved status changes.
  // The phase-2 body: pool C, the model toggles and move hooks, the holy
  // charge, the timed turn, turning and the movement step, the model
  // impulse, then the collision shapes around the proposal.
  void updateMove() override;
  // The phase-5 body and the draw step between phases 3 and 4 (frame thread):
  // see "Late update and draw state".
  void updateLate() override;
  virtual void updateDrawState();
  // Resets the current model (and the previous one while the blend runs).
  virtual void resetModelSet();
  // Starts armed event requests and tracks running ones (game main, once per frame).
  virtual void processEventRequests();

  // Whether bit `bit` of the key flags is set.
  bool isKeyFlagSet(uint32_t bit) const { return bit < 32 && ((keyFlags >> bit) & 1u) != 0; }
  // Bit 6 of the key flags.
  bool isKeyFlagSet() const override { return isKeyFlagSet(kKeyFlagLatePhase1); }

  // ---- Frame phases, keys, targets and teams ---------------------------------
  // jobPhase value of the pre-update job.
  static constexpr uint8_t kJobPhasePre = 6;
  static constexpr int32_t kRevivedMemberBits = 8;
  // What the job carries: 0 nothing, 1-5 that phase, 6 the pre-update.
  uint8_t jobPhase() const { return phase(); }
  // Phase submits: bind the body into the job, set jobPhase, add the job to
  // pool; the pool's answer (kResultNullArgument without a job or pool).
  Radad::PResult submitPhase1(Radad::PThreadPool* pool) override { return submitBodyChecked(pool, 1); }
  Radad::PResult submitPhase2(Radad::PThreadPool* pool) override { return submitPhase2Job(pool); }
  Radad::PResult submitPhase3(Radad::PThreadPool* pool) override { return submitBodyChecked(pool, 3); }
  Radad::PResult submitPhase4(Radad::PThreadPool* pool) override { return submitBodyChecked(pool, 4); }
  Radad::PResult submitPhase5(Radad::PThreadPool* pool) override { return submitBodyChecked(pool, 5); }
  // Lets the current model (and a blend's second model) prepare for the move
  // phase, then submits phase 2.
  Radad::PResult submitPhase2Job(Radad::PThreadPool* pool);
  // Submits the pre-update (jobPhase 6) on pool, the default pool when null.
  Radad::PResult submitPreUpdateJob(Radad::PThreadPool* pool = nullptr);
  // Joins whatever the job carries (returns at once when it carries nothing)
  // on the pool it went to; jobPhase goes back to 0.
  void joinPhase(Radad::PThreadPool* /*pool*/) { joinJob(); }
  void waitJob() { joinJob(); }
  // The pre-update body (on a pool worker): skill chain, revived members,
  // hazard values, buff refresh, after-battle abilities, arrangement
  // withdraw, area exit, recording playback, the controller's decision and
  // every status's step.
  virtual void updatePre();
  // Drops the hate between this character and the arrangement-placed
  // characters when it leaves the area boxes (pre-update only).
  void dropHateOnAreaExit();
  // The engagement word the pre-update reads: the team's copy when the
  // character has a team, else its own.
  uint32_t teamHateTargetFlags() const;
  uint32_t teamHateHolderFlags() const;
  // Sets bit index (0-7) of revivedMembers / resetMembers by compare-and-swap.
  void markMemberRevived(int32_t index);
  void markMemberReset(int32_t index);
  // Decreases downDelay by one while it is above 0 (compare-and-swap; other
  // jobs add and take away at the same time); false when it was not above 0.
  bool decrementDownDelay();

  // Keys and handles given by the manager.
  virtual void setKey(uint32_t key);
  void setSelfHandle(const ChrHandle& handle) override;
  // The manager put chr at list index: the live hit sets open a gap there.
  virtual void onChrInserted(CChrBase* chr, int16_t index);
  // The manager removes removed from list index: every handle naming it is
  // emptied, the hit sets close the gap, the AI unit, controller, carrier
  // link and statuses let it go, then the target handle.
  using TChrObjBase::onChrRemoved;
  virtual void onChrRemoved(CChrBase* removed, int16_t index);
  // Target: the key of the target handle's character (0 when none).
  uint32_t getTargetKey() const override;
  void setTargetByKey(uint32_t key) override;
  CAtkObjBase* getTarget() const override;
  void setTargetHandle(const ChrHandle& handle) { targetHandle = handle; }
  // The target while the controller's target query answers true.
  CChrBase* getControllerTarget() const;
  bool isOtherSide(int32_t index) const { return getSideRelation(index) != 1; }
  // Leaders: the key, and the character (getLeaderChr2 asks the team's second leader query).
  uint32_t getLeaderKey() const;
  CChrBase* getLeaderChr() const { return findLeader(false); }
  CChrBase* getLeaderChr2() const { return findLeader(true); }
  // The team of teamId in the world's team manager, or null.
  CTeamBase* getTeam() const;
  // Team members into out (at most maximum), this one only with includeSelf; the count.
  int32_t collectTeamMembers(CChrBase** out, int32_t maximum, bool includeSelf) const;
  // The team has a slot for this character's key and its trace byte is set.
  bool isTeamTraceMember() const;
  // The battle status (id 5) is active (a pending reservation counts) and not in state 1.
  bool isInBattle() const;
  // Co-op steps of the frame (a plain character is not synchronised): the
  // phase-5 start publishes the state under the session lock, the frame start
  // receives it under the lock and applies it after.
  virtual bool isSynchronised() const { return false; }
  virtual void publishSyncState(bool /*force*/) {}
  virtual void receiveSyncState(bool /*force*/) {}
  virtual void applySyncState(bool /*force*/) {}
  // Map set-up steps of the manager: physics and parameter preparation, and
  // the reset for a new map.
  virtual void prepareForMap() {}
  virtual void resetForMap() {}
  // The character's sound playbacks whose 3D sources follow it (all bits: none).
  static constexpr int32_t kSoundPlaybacks = 8;
  static constexpr uint32_t kNoPlayback = 0xFFFFFFFFu;
  uint32_t soundPlaybackIds[kSoundPlaybacks] = {kNoPlayback, kNoPlayback, kNoPlayback, kNoPlayback,
                                                kNoPlayback, kNoPlayback, kNoPlayback, kNoPlayback};

  // Later topics' operations the frame calls, with their resting answers.
  // The per-frame step of the running play's offered skill (before the controller step).
  virtual void continueSkillChain();
  virtual void restoreMember(int32_t index);
  virtual void updateHazardAreas();
  virtual void applyTeamEffect(int32_t abilityId);
  virtual void detachFromCarrier();
  virtual void prepareModelsForMove() {}  // later
  virtual void moveVoicesToPosition() {}  // later
  virtual bool isCurrentModelTypeMatch() const { return false; }  // later
  virtual void stopSkillActionPlay() {}  // later
  virtual void initHudRecords() {}  // later

  // Member entries of an owner: the 36-byte entries of its parameter record
  // (defaults: no entry). An entry is in use when its attach id is not -1 or
  // its present flag is set.
  struct MemberEntry {
    int16_t attachId = -1;       // 0: in the attach table
    uint8_t present = 0;         // 2
    uint8_t pad3 = 0;
    uint16_t breakParamSet = 0;  // 4: model parameter set applied to the owner on a break
    int8_t group = -1;           // 6: 0..7
    uint8_t pad7 = 0;
    uint8_t byte8 = 0;
    uint8_t breakMaskA = 0;      // 9: state-flag masks applied on a break
    uint8_t breakMaskB = 0;
    uint8_t pad11 = 0;
    uint8_t flagA = 0;           // 12
    uint8_t byte13 = 100;
    uint8_t pad14 = 0;
    uint8_t breakReaction = 0;   // 15
    uint8_t pad16 = 0;
    uint8_t flagB = 0;           // 17
    uint8_t required = 0;        // 18: counts for the owner's full break
    uint8_t pad19[5] = {};
    int32_t value24 = -1;
    int16_t breakEffect = -1;    // 28: effect on the owner when the member breaks
    uint16_t value30 = 0;
    uint16_t value32 = 0;
    uint16_t value34 = 0;
  };
  static_assert(sizeof(MemberEntry) == 36 && offsetof(MemberEntry, group) == 6 &&
                offsetof(MemberEntry, value24) == 24 && offsetof(MemberEntry, value30) == 30);
  // A group record of the parameter record: the reaction when the whole group
  // is down, and a flag byte.
  struct MemberGroup {
    uint8_t reaction = 0;
    uint8_t bytes[2] = {};
    uint8_t flag = 0;
  };
  static_assert(sizeof(MemberGroup) == 4);
  MemberEntry memberEntries[kRevivedMemberBits];
  int32_t teamId = -1;
  // Handles emptied when their character is removed (the order is onChrRemoved's).
  ChrHandle replacementHandle;
  ChrHandle chaseTargetHandle;
  ChrHandle lookHandle;
  float lookWeight = 0.0f;
  float lookParam = 0.0f;
  ChrHandle gazeHandle;
  float gazeWeight = 0.0f;
  float gazeParam = 0.0f;
  float4 gazePoint{};
  // The timed turn the character follows (its target handle is emptied here).
  CChrTimedTurn faceTarget;
  ChrHandle pushedBy;
  ChrHandle lastAttackerHandle;
  uint32_t lastAttackerValue = 0;
  ChrHandle lastHitterHandle;
  uint32_t lastHitterValue = 0;
  // Attack records: the player attacker of hit processing and three more;
  // the fourth carries a 16-bit id.
  ChrHandle attackRecordHandles[4];
  int16_t attackRecordId = -1;
  ChrHandle lockOnHandle;
  // The guide-arrow drawer: two target handles and the target mode word.
  struct ArrowDrawer {
    ChrHandle targets[2];
    int32_t modeWord = 0;
    int32_t resets = 0;
    // Draws the arrow toward its targets (counted in draws).
    int32_t draws = 0;
    // The running arrow: its from and to points (mode 0), its facing, colour
    // kind, style, count, fade and elapsed time; starts and stops counted.
    uint8_t running = 0;
    float4 from{};
    float4 to{};
    float facing = 0.0f;
    int32_t colour = 0;
    int32_t style = 0;
    int32_t count = 0;
    float fadeTime = 0.0f;
    float elapsed = 0.0f;
    int32_t drawsAtStart = 0;
    int32_t starts = 0;
    int32_t stops = 0;
    void draw() { ++draws; }
    void reset() {
      targets[0].clear();
      targets[1].clear();
      modeWord = 0;
      ++resets;
    }
    void start(int32_t mode) {
      modeWord = mode;
      running = 1;
      drawsAtStart = draws;
      ++starts;
    }
    void stop() {
      running = 0;
      ++stops;
    }
    // Moves the arrow's time on by step; true once it was drawn since its start.
    bool advance(float step) {
      elapsed += step;
      return running != 0 && draws > drawsAtStart;
    }
  } arrowDrawer;
  // Summoned characters: the handle in front of the entries, then the entries.
  static constexpr int32_t kSummonedMax = 10;
  struct SummonedList {
    ChrHandle front;
    ChrHandle entries[kSummonedMax];
    int32_t count = 0;
    // The index of chr's entry, or -1.
    int32_t find(const CChrBase* chr) const;
    // Moves the entries that still hold a handle to the front; count = their number.
    void compact();
  } summonedList;

  // ---- Attack-object answers -------------------------------------------------
  float4 getPosition() const override { return position; }
  float4 getPrevPosition() const override { return prevPosition; }
  float getAngle() const override { return yaw; }
  float4 getRotation() const override { return float4{0.0f, yaw, 0.0f, 0.0f}; }
  float getScale() const override { return scale; }
  bool isCharacter() const override { return true; }
  bool canDraw() const override { return true; }
  // A player-input controller, or the local player's character.
  bool isPlayer() const override {
    return (controller != nullptr && controller->getKind() == CChrControllerBase::kKindPlayer) || isPlayerChara();
  }
  bool isRemote() const override { return remote; }
  bool isRankedEnemy() const override;
  CAtkObjBase* getOwnerChr() const override;
  CAtkObjBase* getTargetForHit() const override { return nullptr; }
  // Side number (1 player side, 2 enemy side), taken from the owner when owned.
  int32_t getSide() const override;
  // The id of the action the character is in while its main status is in
  // state 1, 4, 5, 8 or 11; else 0.
  int32_t getHeldItemId() const override;
  bool isPlayingSkillAction() const override { return skillAction.playing; }
  int32_t getPlayingSkillId() const override { return skillAction.playing ? skillAction.skillId : 0; }
  // The main status is live and current HP is above 0.
  bool isActionable() const override;
  // The main status's current or reserved state is 7.
  bool isMainState7() const override;
  // The time scale of category mask (getTimeScale of the three-argument form).
  float getTimeScale(uint32_t mask) const override { return getTimeScale(mask, 0, false); }
  float getDefaultTimeScale() const override { return getTimeScaleSelf(); }
  float getCategoryTimeScale1() const override { return getTimeScaleSelf(); }
  float getCategoryTimeScale2() const override { return getTimeScaleB11(); }
  float getCategoryTimeScale3() const override { return getTimeScaleB12(); }
  float getCategoryTimeScale4() const override { return getTimeScaleB15(); }
  float getCategoryTimeScale5() const override { return getTimeScaleB13(); }
  float getCategoryTimeScale6() const override { return getTimeScaleB16(false); }
  float getCategoryTimeScale7() const override { return getTimeScaleB17(); }
  float getCategoryTimeScale8() const override { return getTimeScaleB18(); }
  float getCategoryTimeScale9() const override { return getTimeScaleB14(); }
  float getCategoryTimeScale10() const override { return getTimeScaleB19(); }
  void setTintEntries(int16_t first, uint16_t second, float value, uint32_t mask) override;
  void flushEffectRequests() override {}
  bool getRelatedChrForHit(uint8_t, CAtkObjBase** out, bool) const override {
    *out = nullptr;
    return false;
  }
  bool getRelatedChr(uint8_t, CAtkObjBase** out, bool) const override {
    *out = nullptr;
    return false;
  }
  CAtkObjBase* getHitTarget(uint32_t*) override { return this; }
  bool checkTargetASame(const CAtkObjBase*) const override { return false; }
  bool checkTargetBSame(const CAtkObjBase*) const override { return false; }
  const CColBox* getCollisionBox() const override { return &collisionBox; }
  const CColCylinder* getCollisionCylinder() const override { return &collisionCylinder; }
  const CColBox* getAttackBox() const override { return &attackBox; }
  const CColCylinder* getAttackCylinder() const override { return &attackCylinder; }
  bool hasExtraHeight() const override { return false; }
  float getExtraHeight() const override { return 0.0f; }
  bool hasExtraReach(const CAtkObjBase*, int32_t, uint32_t) const override { return false; }
  float getExtraReach() const override { return 0.0f; }
  bool isLowerPriority() const override { return false; }
  // Notes whether the window was the last hit of its skill, then resets it.
  void resetHitData(ATTACK_HIT_DATA* window) override;

  // ---- Character queries ------------------------------------------------------
  uint32_t getKey() const { return chrKey; }
  // The serial drawn at construction.
  uint32_t getChrSerial() const { return chrSerial; }
  uint16_t getCharaId() const { return static_cast<uint16_t>(chrKey >> 16); }
  // One of the local player's party characters (never a remote one): in the
  // world's single-member mode only the operated chara; otherwise a chara
  // with a party slot, except the member at the party state's excluded slot.
  bool isPlayerChara() const;
  bool isChainControlled() const { return controller != nullptr && controller->getKind() == CChrControllerBase::kKindChain; }
  // The current model's humanoid answer; without a model: the graphic
  // record's body type is 0, or the stored answer without a record.
  bool isHumanModel() const;
  // Rank 2-4 in the chara data and not on the player's side.
  bool isHighRankEnemy() const;
  // Members of the team (up to 30) whose main status is not in state 7; 0 without a team.
  int32_t countActiveTeamMembers() const;
  // The character the game main designates (chain attacks roll through it).
  CChrBase* getGameFocusChr() const { return gameFocus; }
  // A skill byte after the character's revisions of an id (unchanged here).
  virtual int32_t reviseSkillAttribute(int32_t skillByte, int32_t reviseId) const;
  // 1 when the character stands with the local party, else 2: a character
  // driven by the player input controller always does; otherwise its side
  // is compared with the party record's side (side 0 without a record).
  int32_t getSideRelation(int32_t index) const;
  // The charge of the running skill-action play (0 when none or another skill).
  float getSkillActionCharge(uint32_t skillId) const;
  bool hasSurroundingChr() const { return surroundingChr; }
  // The character or a member of its team is in combat.
  bool isTeamInCombat() const;
  // The link handle resolves and the buff holder has the linked entry.
  bool isLinkHeld() const;
  // The owned item worn in slot 0-7: the progress record's unique number
  // looked up in the owned stores (cached while the number matches); null for
  // a remote character, a slot outside 0-7 or an empty slot. A character
  // without a progress record answers its worn part entry.
  const ITEM_DATA* getEquippedItem(int32_t slot) const;
  // Stores part entry `slot` (0-7): a valid record copied whole, an invalid
  // one or none as the empty item; marks the model refresh first and the
  // skill lists after. False for a slot outside 0-7.
  virtual bool setPartEntry(int32_t slot, const ITEM_DATA* item);
  // The proficiency of the equipped item of slot 0-7 counted for this
  // character: 0 when the slot is empty or the item records another character.
  int32_t getEquipProficiency(int32_t slot) const;
  // The cylinder of hit part `part` from the attach posture, or the body
  // cylinder at the character's position without a posture; false when none.
  static bool getBodyCylinder(const CChrBase* chr, CColCylinder* out, int32_t part);
  // Sets or clears a condition no buff gives; false outside 0..kConditionCount-1.
  bool setCondition(int32_t id, bool on = true);
  // Sets the current HP: above the maximum stores the maximum, negative 0
  // (reported); mirrors it into this character's HUD record and its gauge
  // in the owner's record.
  void setHp(int64_t value);

  // The draw counter of the random source: answers the value to hash and
  // advances it by steps (the draws taken), as one atomic step. Every draw
  // that can meet another one (the character's jobs, its bullets' jobs)
  // goes through here.
  uint32_t drawRandomCounter(uint32_t steps = 1);
  uint32_t randomCounter() const;
  // One draw of the random source as a unit value: the hashed counter over
  // 2^32, in [0, 1); the closed form divides by 2^32 - 1, in [0, 1].
  double drawChrRandomUnit();
  double drawChrRandomClosed();

  // ---- Fields -------------------------------------------------------------------
  uint32_t keyFlags = 0;
  int32_t charaId = 0;
  // The cell character handles point at (kept by the owner of the
  // character). The destructor clears it when it still holds this character,
  // so a handle never resolves to a destroyed character.
  CChrBase** holderCell = nullptr;
  float timeFactor = 1.0f;  // personal time factor (negative: none)
  float shelterValue = 0.0f;

  float4 position{};
  float4 prevPosition{};
  float yaw = 0.0f;
  float scale = 1.0f;
  int32_t serial = -1;
  bool remote = false;
  bool humanModel = false;
  bool surroundingChr = false;
  bool inCombat = false;
  int32_t side = kSideParty;     // own side (owned characters answer their owner's)

  ChrHandle ownerHandle;
  int8_t partIndex = -1;         // 0 or more: a part of the owner character
  ChrHandle parentHandle;
  uint8_t linkedPartFlag = 0;
  CHR_PART_ENTRY partTable[kPartCount];
  // Points at partTable's entries (set at construction) and their companion words.
  CHR_PART_ENTRY* partEntryPtrs[kPartCount] = {};
  uint32_t partEntryWords[kPartCount] = {};
  ChrHandle partHandles[kPartCount];
  uint8_t partHit = 0;
  int16_t hitSlot = -1;          // bit of the hit sets; negative: none

  int32_t heldItemId = 0;
  // Set by resetHitData: the last window reset was its skill's last hit.
  bool resetLastHit = false;
  CChrControllerBase* controller = nullptr;
  CChrGauge gauge;
  uint8_t skillActionByte = 0;
  uint8_t skillActionFlags[8] = {};
  CChrSkillActionPlay skillAction;

  CChrParamBase param;
  ITEM_DATA equipItems[kEquipSlots] = {};
  const ITEM_DATA* equipSlots[kEquipSlots] = {};
  bool equipDirty = false;
  const CHR_PARAM_SETTING* setting = nullptr;
  uint32_t weaponStyle = 0;
  float4 attackPoint{};
  CChrBuff buff;
  ChrHandle linkHandle;
  uint32_t linkedBuffId = 0;
  CHR_LINKED_ALLY linkedAllies[kLinkedAllies];
  uint8_t dataKind = 0;          // chara-data kind byte
  uint8_t dataRank = 0;          // chara-data rank byte (2-4 widens the reach filter)
  CChrAttachPosture posture;
  CChrAttachPosture extraPostures[kExtraPostures];
  ChrHandle partyMembers[kPartyMembers];
  CChrBase* gameFocus = nullptr;

  // Attacked-state machine: valid while its attacker handle resolves.
  CAttackedStateMachine attacked;

  // Shapes the owner places (not valid until set).
  CColBox collisionBox;
  CColCylinder collisionCylinder;
  CColBox attackBox;
  CColCylinder attackCylinder;

  // ---- Hit range, reach, body reach and placement beside a character
  // A range record: a horizontal radius, a sector half angle in integer
  // degrees and the allowed height band (target minus self). The tests work
  // on a copy, so a revision never changes the character's table.
  struct CChrRangeRecord {
    int16_t radius = 0;
    int16_t halfAngle = 0;
    int8_t minHeight = 0;
    int8_t maxHeight = 0;
  };
  static constexpr int32_t kRangeKindHit = 1, kRangeKindReach = 2;
  // The character's range record of a kind (1 hit range, 2 reach); null
  // when it has none.
  virtual const CChrRangeRecord* getRangeRecord(int32_t kind) const;
  // Same side: checkHitRangeSame, else checkHitRangeOther.
  virtual bool checkHitRange(const CChrBase* target, bool lineOfSight, const CChrRangeRecord* record,
                             bool altFacing) const;
  // Other side: false with the target's condition 70; condition 176 widens
  // the copy (not while mimicking); then checkHitRangeSame.
  virtual bool checkHitRangeOther(const CChrBase* target, bool lineOfSight, const CChrRangeRecord* record,
                                  bool altFacing) const;
  // From attach point 16 of both (when present) through checkHitRangeCore.
  virtual bool checkHitRangeSame(const CChrBase* target, bool lineOfSight, const CChrRangeRecord* record,
                                 bool altFacing) const;
  // Same side: isInReach, else checkReachOther.
  virtual bool checkReach(const CChrBase* target, const CChrRangeRecord* record) const;
  // Other side: false with condition 71; condition 176 widens (not while mimicking).
  virtual bool checkReachOther(const CChrBase* target, const CChrRangeRecord* record) const;
  // As checkReachOther with condition 177 and revision 285, no mimic test.
  virtual bool checkReachOther2(const CChrBase* target, const CChrRangeRecord* record) const;
  // The target's aim point within the radius and the height band.
  virtual bool isInReach(const CChrBase* target, const CChrRangeRecord* record) const;
  // As checkHitRangeOther with condition 177 and revision 285, no mimic test.
  virtual bool checkHitRangeOther2(const CChrBase* target, bool lineOfSight, const CChrRangeRecord* record,
                                   bool altFacing) const;
  // The sector test from attach point 16 (or the position) with the facing
  // (altFacing: getAlternateFacing) and the side's ray filter.
  virtual bool checkHitRangeCore(const float4& targetPosition, bool lineOfSight, const float4* startOverride,
                                 const float4* endOverride, const CChrRangeRecord* record, bool altFacing) const;
  // Within the radius (exactly at it counts), the sector and the height
  // band; with lineOfSight no map hit on the ray between the points.
  static bool isInRangeSector(const float4& from, const float4& to, float facing, const CChrRangeRecord& record,
                              bool lineOfSight, int32_t rayFilter, const float4* startOverride,
                              const float4* endOverride);
  // record with its radius revised by the target's revision 284 (285), truncated.
  CChrRangeRecord* reviseRangeByTarget(const CChrBase* target, CChrRangeRecord* out,
                                       const CChrRangeRecord& record) const;
  CChrRangeRecord* reviseRangeByTarget2(const CChrBase* target, CChrRangeRecord* out,
                                        const CChrRangeRecord& record) const;
  // The turn target while a turn runs, else the facing.
  float getAlternateFacing() const;
  // The range records getRangeRecord answers (bit k-1 of rangeRecordsSet: kind k present).
  CChrRangeRecord rangeRecords[2];
  uint8_t rangeRecordsSet = 0;

  // Rays across the body cylinders in the ground plane: true when one counts;
  // the nearest and farthest points along direction. heightRange.x -1: no
  // height filter, else cylinders whose centre lies more than h/2 + x/2
  // above or below start are skipped.
  bool intersectRayWithBody(const float4& start, const float4& direction, float4* nearPoint, float4* farPoint,
                            const float4& heightRange) const;
  // Horizontal distance from the position to the body's edge toward target
  // (the facing without one); 6.5 for a body of kind 100.
  float getBodyReach(const CChrBase* target) const;
  float getBodyReachAlong(const float4& direction) const;
  // The segment reaches at least the body's near edge.
  bool segmentReachesBody(const float4& from, const float4& to) const;
  // Squared distance to other's aim point; a hovering flier's height counts 0.33.
  float getWeightedDistanceSq(const CChrBase* other) const;
  // The position (snapped to ground within 20 below), 3.0 ahead for kind
  // 100, raised by 0.2.
  float4* getGroundedReferencePoint(float4* out, bool snapToGround) const;
  // Finds a free grounded point beside other (angleOffset from its facing,
  // offset turned with it) and requests a grounded warp there; with
  // turnToOther a turn toward other follows.
  void placeBesideCharacter(const CChrBase* other, float angleOffset, const float4& offset, bool turnToOther,
                            int32_t mode, uint8_t keepHigh, int32_t warpOptions);
  // The stand-up space check of a point (resting answer: room).
  virtual bool hasStandUpSpace(const float4& /*point*/) const { return true; } // later
  static constexpr uint8_t kBodyKindLarge = 95, kBodyKindHuge = 100;

  // ---- Sounds, voices, display kind, quest events and model toggles
  static constexpr int32_t kVoiceHandleSlots = 8;
  static constexpr int32_t kModelParts = 5;
  // A roll of 1 to 100 from the character's random source.
  int32_t rollPercent();
  // Voice 505 (kept) for an attacker, then the chara's hit sound at the character.
  void playHitVoices(const CChrBase* attacker);
  // The kind name plates and markers show for base (200 stays 200).
  int32_t getDisplayKind(int32_t base) const override;
  // Quest event 6 with the character key.
  virtual void postQuestEventSelf();
  // Quest event 14 for a defeat by a player-controlled attacker of another key.
  virtual void postDefeatQuestEvent(const CChrBase* attacker, int32_t value, bool flag, bool option,
                                    const SKILL_DATA* skill, bool extra);
  // Quest event 22 for a hit on a player-controlled character by attackerChr.
  void postHitQuestEvent(const CChrBase* attacker, int32_t value, int32_t hitKind, const CChrBase* attackerChr);
  // Hides or shows model part 0-4 (false for other parts).
  bool setPartVisible(int32_t part, bool hidden);
  void enableAuras(uint8_t mask);
  void disableAuras(uint8_t mask);
  // The point the camera looks at: the position (between attach points 1
  // and 2 during a skill action), raised by the camera's record of the chara.
  float4* getCameraTargetPoint(float4* out) const;
  // The armed point of the HUD record lies at the character.
  bool isAtRecordPoint() const;
  // Arms the model impulse at point for the next move update.
  void requestModelImpulse(const float4& point);
  int32_t voiceHandles[kVoiceHandleSlots] = {-1, -1, -1, -1, -1, -1, -1, -1};
  int32_t lastVoiceKind = -1;
  // 0 or 1 neutral, 2 hostile, others other.
  uint8_t relationClass = 0;
  // Bit n set: model part n is hidden.
  uint8_t partHiddenMask = 0;

  // ---- Body cylinders and push-out
  // The body: a vertical cylinder of default size at one of the positions
  // (radius 0.5 for a humanoid, else the model parameter record's radius,
  // height 1.5). While a leap runs above lower ground the cylinder reaches
  // down to groundHeight.
  //
  // An engaged attach posture (one with part records and states) makes the
  // body several cylinders, one per part. Posture 1 (extraPostures[0]) is the
  // pushed body: a part's current point is where the move step put it, its
  // second point where the push-out moves it (it follows resolvedPosition)
  // and its previous point where it stands (position). attachPostureIndex
  // picks the posture of getBodyCylinder and getBodyShapeCount (0 is
  // `posture`, 1 to 3 the extra ones).
  static constexpr float kBodyHeight = 1.5f;
  static constexpr float kHumanBodyRadius = 0.5f;
  static constexpr int32_t kPushCandidateMax = 128;
  static constexpr int32_t kPushBudget = 2;
  static constexpr int32_t kPushClassLocked = 11;
  static constexpr uint8_t kCollisionFlagPush = 4;
  // Path-move request flags: the move ends when its target pushes the
  // character, or when another character does (also the result code).
  static constexpr uint16_t kPushEndByTarget = 128, kPushEndByOther = 256;
  // The posture attachPostureIndex selects, or posture 1, when engaged; null otherwise.
  const CChrAttachPosture* getBodyPosture() const;
  const CChrAttachPosture* getPushPosture() const;
  // At movedPosition (with the leap extension); posture 1's part when it has it.
  void getMoveCylinder(int32_t shape, CColCylinder* out) const;
  // At resolvedPosition (with the leap extension); posture 1's part when it has it.
  void getCollisionPosCylinder(int32_t shape, CColCylinder* out) const;
  // At position; posture 1's part when it has it.
  void getPositionCylinder(int32_t shape, CColCylinder* out) const;
  // At movedPosition, of the posture attachPostureIndex selects.
  void getBodyCylinder(int32_t shape, CColCylinder* out) const;
  // Parts of the posture attachPostureIndex selects, 1 when it is not engaged.
  int32_t getBodyShapeCount() const;
  // Parts of posture 1, 1 when it is not engaged: the shapes the push-out pairs.
  int32_t getPushShapeCount() const;
  void orCollisionFlags(uint8_t bits) { collisionFlags = static_cast<uint8_t>(collisionFlags | bits); }
  // Moves the body so that the shape's base lands on point in x, z and w
  // (the working height stays): resolvedPosition and, with posture 1, the
  // second point of every part with a joint move by the same amount.
  void shiftCollisionPosition(const float4& point, int32_t shape);
  // 0..11: a higher class yields less; 11 never yields to a lower class.
  int32_t getPushClass() const;
  // The other character's collisionBox overlaps this one's.
  bool overlapsCollisionBox(const CChrBase& other) const;
  // After a push-out that touched something: the pushed timers and handle,
  // and a scheduled NPC's yield to a higher-priority mover.
  void onPushedBy(const CChrBase* pusher);
  // End of the move phase: collisionBox, collisionCylinder and
  // thirdCylinder from this frame's body cylinders.
  void rebuildCollisionShapes();
  // Map-collision phase: moves resolvedPosition out of the other characters'
  // bodies (reads their position and movedPosition only). True when an
  // overlap was found.
  bool pushOutOfCharacters();
  // The same with the frame step already scaled by getTimeScaleB13.
  bool pushOutOfCharacters(float scaledStep);

  // Where the movement step put the character this frame, and the working
  // position that the map step and the push-out correct (committed later).
  float4 movedPosition{};
  float4 resolvedPosition{};
  CColCylinder thirdCylinder;
  float groundHeight = 0.0f;
  uint8_t leapMode = 0;              // 0: no leap runs
  uint8_t attachPostureIndex = 0;
  // Bit value 4: takes part in push-out. A yielding NPC clears it in its own
  // phase-3 job while the others read it: relaxed atomic access there.
  uint8_t collisionFlags = 0;
  int8_t eventControlCount = 0;      // non-zero: under event control, not pushed
  float collisionHoldTimer = 0.0f;   // 0.0001 or more: not pushed
  float pushedTimer = 0.0f;
  float pushedTimeAny = 0.0f;
  float pushedTimeSame = 0.0f;
  uint8_t pushOutResult = 0;         // this frame's push-out found an overlap
  // The parameter record's push-class byte, the radius of the model
  // parameter record (0 without one), the spawn record's push-lock value and
  // the no-ally-push byte.
  uint8_t pushClassBase = 0;
  float modelBodyRadius = 0.0f;
  uint32_t spawnPushLock = 0;
  uint8_t noAllyPush = 0;

  // ---- Built-in statuses --------------------------------------------------------
  // Registers the built-in statuses under their ids (construction, once).
  void registerDefaultStatuses();
  // The main status (holder 0), or null.
  CChrStatusMain* getMainStatusObject() const { return static_cast<CChrStatusMain*>(getStatus(0)); }
  CChrControllerBase* getController() const { return controller; }

  // ---- Main-status queries (false or the stated default without a main status)
  // The state as a signed byte; without a main status -1 for a player-input
  // controlled character, else 0.
  int32_t getMainState() const;
  // The sub-state as a signed byte; -1 without a main status.
  int32_t getMainSubState() const;
  bool isMainStatusActive(bool includeReserved) const;
  // Neither none nor 7, or a pending reservation of neither.
  bool isMainStatusLive() const;
  // Current (or pending reserved) state is 1, 4, 5, 8 or 11.
  bool isInActionState() const;
  bool isInSkillState(bool includeReserved) const;
  bool isInAttackedState() const;
  bool isMainState3Sub4() const;
  bool isInMainState12() const;
  bool isInMainState2Early() const;
  bool isFinishingRevive() const;
  // Current pair (7, 8) and the game does not hold the character back.
  virtual bool isMainStateHeld() const;
  virtual bool isMainStateHeldLocal() const { return isMainStateHeld() && isPlayerChara(); }
  bool isInSpecialStateDirect() const;
  bool isInSpecialState() const;
  bool isSkillKind18Or19Active() const;
  bool isSpecialSkillState(bool ignoreQueuedStep) const;
  bool isBusyWithAction() const;
  bool isProwlEnabled() const;
  bool isActEmotionalPlaying() const;
  // 0 when the character must go down now, else -1.
  virtual int32_t getDownSubState() const;

  // ---- Requests (true when accepted)
  virtual bool requestMainStatus(uint8_t state, uint8_t subState);
  bool requestMoveState(uint8_t state, uint8_t subState = 0xFF);
  bool requestTeamTraceState(uint8_t state, uint8_t subState);
  bool requestSkillAction(const SKILL_DATA* skill, uint8_t subState, uint32_t costFlags);
  // True when the reject status refused the reservation.
  bool tryReserveReject();
  void refreshActEmotional();
  // The main status's step for (state, sub-state): the character's state
  // handlers; true lets the main status step again this frame.
  virtual bool runMainStateStep(uint8_t state, uint8_t subState);

  // ---- Revive
  void startDownState();
  void updateDownState();
  void checkReviveNow();
  virtual bool isReviveReady() const { return reviveReady != 0; }
  virtual void consumeRevive();
  bool startReviving(CChrBase* down);
  bool cancelReviving();
  // 1 while an event script of start kind 0 or 3 runs; 0 without a revive
  // percentage; else the percentage of maximum HP, rounded up.
  int64_t calcReviveHp() const;

  // ---- Attacked-state access (valid attacker required; defaults otherwise)
  virtual bool requestAttackedState(const CAttackedStateMachine::Request& request);
  int32_t getAttackedReaction() const;
  int32_t getAttackedState() const;
  int32_t getAttackedSubState() const;
  int32_t getAttackedValue2() const;
  int32_t getAttackedState2() const;
  bool hasAttackedRecord() const;
  void markAttackedFlag();
  bool isAttackedEntryFlag9() const;
  bool isAttackedEntryFlag10() const;
  bool isAttackedEntryFlag3() const;
  // The character went down: revive HP, attacked state, controller, holy
  // charge, tint, model parameters, the owner's child-down bit.
  virtual void resetBattleState();

  // ---- Time
  // Time scale of a category mask (the event and forced rules, then the time service).
  virtual float getTimeScale(uint32_t mask, int32_t ignored, bool exclude) const;
  virtual float getTimeScaleSelf() const;
  virtual float getTimeScaleB11() const { return getTimeScale(0x800u, 0, false); }
  virtual float getTimeScaleB12() const { return getTimeScale(0x1000u, 0, false); }
  virtual float getTimeScaleB15() const { return getTimeScale(0x8000u, 0, false); }
  virtual float getTimeScaleB13() const { return getTimeScale(0x2000u, 0, false); }
  virtual float getTimeScaleB16(bool exclude) const { return getTimeScale(0x10000u, 0, exclude); }
  virtual float getTimeScaleB17() const { return getTimeScale(0x20000u, 0, false); }
  virtual float getTimeScaleB18() const { return getTimeScale(0x40000u, 0, false); }
  virtual float getTimeScaleB14() const { return getTimeScale(0x4000u, 0, false); }
  virtual float getTimeScaleB19() const { return getTimeScale(0x80000u, 0, false); }
  virtual float getTimeScaleB19Alias() const { return getTimeScaleB19(); }
  // Product of the timed parameters for a category (index 4 and 3 only when
  // asked for, index 7 unless excluded).
  virtual float calcScaleProduct(uint32_t mask, bool include4, bool include3, bool exclude7) const {
    return calcScaleProductCached(timeParams, mask, include4, include3, exclude7);
  }
  void updateIdleTime();
  bool requestWaitAct(int32_t a, int32_t b);

  // ---- Other
  void onPlayerControlChanged(bool takingControl);
  // Marks the stance (main state 3) to be left and tells the controller.
  void requestLeaveStance();
  // Posts the quest event of kind 24 once per index (0..31) while this
  // character is the player's target. An index of 32 or more ends the program.
  void postQuestEventOnce(int32_t index);
  // State flag 0..24: the first override layer whose mask has the bit, else
  // the final layer when its mask has it, else the base word.
  bool testFlag(int32_t flag) const;
  bool testFlag1Or3() const { return testFlag(1) || testFlag(3); }
  bool testFlag1Or4() const { return testFlag(1) || testFlag(4) || (flagOverrideByte & 1u) != 0; }
  bool testFlag1Or5() const { return testFlag(1) || testFlag(5) || (flagOverrideByte & 1u) != 0; }
  bool testFlag1Or6() const { return testFlag(1) || testFlag(6) || (flagOverrideByte & 1u) != 0; }
  bool isFlagOverrideSet() const { return (flagOverrideFields & 0x3Fu) != 0; }
  // Layer 0's value for a flag; its mask keeps the bits where it differs from the base.
  void setFlagLayer0(int32_t flag, bool on);
  // The character an attack aims at; false only when onlyIf is set and the
  // flags have neither bit 1 nor bit 4.
  virtual bool resolveAttackTargetA(uint32_t flags, CChrBase** out, bool onlyIf) const;
  virtual bool resolveAttackTargetB(uint32_t flags, CChrBase** out, bool onlyIf) const;
  // The current target (the target handle's character).
  CChrBase* getTargetChr() const { return targetHandle.get(); }
  bool isPlayerOrRemote() const;
  // Stores whether the controller takes player input and whether the model is humanoid.
  void refreshControlFlags();
  // Front offset: 0.5 for humanoid models, else the model parameters' (none here: 0).
  float getFrontOffset() const override { return isHumanModel() ? 0.5f : 0.0f; }
  float getMoveSpeed() const override { return moveSpeed; }
  float getSkillChargeRate() const { return skillChargeRate; }
  // Writes 0 into the result and answers it.
  virtual int32_t queryNoResult(int32_t* out) const {
    *out = 0;
    return 0;
  }
  virtual uint8_t queryNoByteResult(uint8_t* out) const {
    *out = 0;
    return 0;
  }
  // No peer owns a local character.
  virtual uint8_t getPeerIndex() const { return 0xFF; }
  virtual uint8_t getPeerIndex2() const { return 0xFF; }
  // ---- Co-op hooks: a local character sends nothing and answers for itself;
  // the networked classes send co-op commands or answer for their peer.
  virtual void sendCoopHookA() {}
  virtual void sendCoopHookB() {}
  virtual void coopHookC() {}
  virtual void coopHookD() {}
  virtual void sendCoopHookE() {}
  virtual void onHookF() {}
  virtual void sendCoopHookG() {}
  virtual void sendCoopHookH() {}
  // The step command records of a step and of a step toward a target.
  virtual void sendCoopHookI(const CCmEnemyStepCmdTechStep& /*command*/) {}
  virtual void sendCoopHookJ(const CCmEnemyStepCmdTechStepTarget& /*command*/) {}
  virtual void sendCoopHookK() {}
  virtual void sendCoopHookL() {}
  virtual bool isRemoteA() const { return false; }
  virtual bool isRemoteB() const { return false; }
  virtual bool isLocalPlayerInSession() const { return false; }
  virtual bool isPeerOwned() const { return false; }
  virtual bool canCoopAct() const { return true; }
  virtual bool canCoopAct2() const { return true; }
  virtual bool canCoopAct3() const { return true; }
  virtual bool isLocalSide() const { return false; }
  virtual bool isLocalSide2() const { return false; }
  // Not the local side's second answer while the first holds.
  virtual bool isRemoteOrOther() const { return !isLocalSide2() && isLocalSide(); }
  virtual uint8_t getEnemyByte() const { return 0xFF; }
  virtual bool canBeTargeted() const { return true; }
  virtual int32_t queryHookM() const { return 0; }
  virtual int32_t queryHookN() const { return 0; }
  // The value a state change passes through: the new state itself here.
  virtual int32_t filterValue(int32_t value, int32_t /*other*/) const { return value; }

  // ---- Co-op identity and carried characters
  // The member index owning the character: the key's owner byte here.
  virtual int32_t getOwnerIndex() const { return static_cast<int32_t>(getKey() & 0xFFu); }
  // The id of the arrangement record that placed the character (0: none);
  // a character with an owner character answers its owner's.
  uint32_t spawnRecordId = 0;
  uint32_t getSpawnRecordId() const;
  // getSpawnRecordId, or the current map's placement value when it is 0: the
  // placement id sent beside the character's key.
  uint32_t getPlacementId() const;
  // The character's answer to the agreement walk for a member's bit (1: agreed).
  virtual int32_t isSyncPending(uint32_t /*memberBit*/) const { return 0; }
  // Synchronisation roles, false for a character of this machine alone: this
  // peer sends the character's state to the others (source) or mirrors what
  // another peer sends (replica); driven or mirrored by a remote peer.
  virtual bool isSyncSource() const { return false; }
  virtual bool isSyncReplica() const { return false; }
  virtual bool isDrivenRemotely() const { return false; }
  virtual bool isMirroredRemotely() const { return false; }
  // Asked by the revive flow before a revived character is placed; true
  // lets it be placed as usual.
  virtual bool placeAfterRevive() { return true; }
  // Bits 0-2 of the motion a replica plays for its owner's skill action.
  uint8_t replicaMotionFlags = 0;
  // The manager the character is registered with (null: none).
  CChrManagerCm* manager() const { return m_manager; }
  // The characters this one carries: up to 8 entries of 36 bytes (an entry
  // whose first word is 0xFFFF and second 0 is unused), the count kept with
  // them, and the handle each entry carries. Removing a character removes the
  // ones it carries; pending remove commands count them as concerned;
  // resolveChrKey follows an arrangement-placed character's carried handles
  // while it carries an entry.
  struct CarriedChrs {
    static constexpr int32_t kMax = 8;
    struct Entry {
      uint16_t first = 0xFFFF;
      uint16_t second = 0;
      uint8_t rest[32] = {};
      bool isUsed() const { return first != 0xFFFF || second != 0; }
    };
    static_assert(sizeof(Entry) == 36);
    Entry entries[kMax];
    int32_t count = 0;
    ChrHandle chrs[kMax];
    bool isUsed(int32_t i) const { return i >= 0 && i < kMax && entries[i].isUsed(); }
    // Marks entry i used (or unused) and stores its handle.
    void set(int32_t i, const ChrHandle& handle, bool used = true) {
      entries[i].first = used ? 0 : 0xFFFF;
      entries[i].second = 0;
      chrs[i] = handle;
    }
    // True when an entry below count is used.
    bool carriesEntry() const {
      for (int32_t i = 0; i < count && i < kMax; ++i)
        if (entries[i].isUsed())
          return true;
      return false;
    }
  };
  CarriedChrs carriedChrs;

  // ---- Launch toward the target
  // Fills out's distance, rise and yaw: with useTarget and a target, the
  // horizontal distance from the anchor point (getScriptAnchorPosition) to
  // the target and the target's height above that point; otherwise the
  // distance 10.0 and no rise. The yaw is the facing. Then starts the launch
  // program of out (its other fields the caller's) on the move target, from
  // the character's position. Nothing with a null out.
  void fillMoveRecordToTarget(struct MOVE_LAUNCH_DESC* out, bool useTarget);

  // ---- Equipment part entries, palette gear sets and event requests -----------
  // Part entries are equipItems (one per equipment slot; slots 0-1 the weapon
  // hands, 2-6 the palette gear set). Peers exchange them as the 20-byte
  // records of chr_part_entry_record.h.
  static constexpr int32_t kPartEntryHeaderSize = 20;
  static constexpr uint32_t kPartMaskAll = 0xFFu;
  // Writes the appearance-and-parts message for the slots of mask (bit i =
  // slot i) into buffer (prepared by the caller): the 20-byte header
  // {selection byte, 3 bytes untouched, the eight override fields}, then one
  // record per selected slot in slot order. Answers 20 + 20 x n.
  virtual int32_t writePartEntries(uint8_t* buffer, uint32_t mask) const;
  // The records alone: 20 x n.
  virtual int32_t writePartEntriesOnly(uint8_t* buffer, uint32_t mask) const;
  // Writes value low byte first; answers 2.
  virtual int32_t writeU16(uint8_t* buffer, uint16_t value) const;
  // Every part entry from the owned items (not for a remote character), then
  // the buffs and the weapon glows.
  void reloadPartEntries();
  // The entry's bound value (record bytes 90-91) when the entry records this
  // character as its owner (bytes 92-93, non-zero); else 0.
  uint16_t getPartBoundValue(int32_t slot) const;
  // The progress record's equipped unique numbers as last sent, and the
  // mask of slots whose number changed since (bit i = slot i).
  void snapshotEquippedIds();
  uint32_t diffEquippedIds() const;
  // Writes what changed since the last snapshot (parts, overrides or both)
  // into a local buffer; the byte count (networked classes also send it).
  int32_t syncEquipmentToPeers();
  // Passes code to the equip status; when accepted runs its update once;
  // then re-derives the equipped weapon style.
  void requestEquipStatus(uint16_t code);
  // Whether the item's skill may be used now; *blocked (when given) becomes
  // 1 when a global item block refused it.
  bool isItemUsable(const ITEM_DATA* item, uint8_t* blocked);
  // Uses an item: its skill, or for paid items (7000-7999) the back end's
  // use request with the item-use state. True when the use went ahead.
  bool useItem(const ITEM_DATA* item);

  // Event request slots 0-2: the active and armed bytes are eventSlotActive
  // and eventSlotArmed; the rest of each slot lives here.
  static constexpr int32_t kEventSlots = 3;
  // Steps 1-3 of processEventRequests for one slot.
  void runEventRequest(int32_t slot);
  // Slot 0 with start kind 0 names the current event (chapter, number, kind);
  // nothing when slot 0 is busy.
  void setCurrentEvent(int32_t chapter, int32_t number, int32_t kind);
  // Tells the game main's list and the quest link that the current event
  // ended, then forgets it.
  void endCurrentEvent();
  // Slot 0 is active or armed and names the current event.
  bool isEventRequestCurrent() const;
  // False only while slot 0 holds the current event of kind 2, 3 or 5.
  bool isEventInterruptible() const;
  // The quest link record exists and is busy or of data kind 1 or 2.
  bool isQuestLinkBusy() const;
  // Whether the event may start for this character now: 0 yes (the character
  // becomes the speaker), 1 not now (a time-holding script runs or the field
  // UI is busy), 18 refused by the event runtime; also written to *result.
  virtual uint8_t canStartEvent(uint8_t* result, int32_t chapter, int32_t number, int32_t startKind);

  // Owned items last found for the slots (refreshed when the number changes).
  mutable const ITEM_DATA* equippedItemCache[kEquipSlots] = {};
  uint32_t equipSnapshot[kEquipSlots] = {};
  // The palette slot code whose gear set is worn; -1 the normal equipment.
  int32_t paletteGearSlot = -1;
  int16_t eventSlotNumber[kEventSlots] = {-1, -1, -1};
  int8_t eventSlotChapter[kEventSlots] = {-1, -1, -1};
  uint8_t eventSlotCancel[kEventSlots] = {};
  uint8_t eventSlotStartKind[kEventSlots] = {};
  int8_t currentEventChapter = -1;
  int16_t currentEventNumber = -1;
  int32_t currentEventKind = -1;
  // The quest or mission the character is bound to (null: none).
  Quest::CQuestLinkRecord* questLink = nullptr;

  // ---- Appearance and records ------------------------------------------------
  // How the character looks (appearance record, graphic record with its
  // override record, part entries), the wire images peers receive, and the
  // character's data records. Written by the character's own jobs and the
  // frame thread.
  static constexpr int32_t kAppearanceImageSize = 28 + 16 + 8 * 20;
  static constexpr int32_t kWeaponOverrides = 4, kHeldItemOverrides = 2;

  // Stores the selection byte, kept within -1..127 (reported when outside).
  virtual void setAppearanceByte(int32_t value);
  // Reloads the override record from the graphic data and recomputes the
  // selection byte (a remote character only clears it, and only when forced).
  virtual void refreshGraphicRecord(bool force);
  // The graphic record whose colours apply: none while personal colours are on
  // for a chara with a personal record.
  const CHR_GRAPHIC_SETTING* getColourSource() const;
  // The graphic record's model id (-1 without one), overridden by field 4,
  // else field 5, when that is 0 or more.
  int32_t getModelId() const;
  // Sets the costume variant of the chara's current costume (charas 0, 1 and
  // 100 or above), refreshes the profile record and the models.
  void setCostumeVariant(uint8_t variant);
  // Writes value as one byte; returns 4 (the header size the caller advances by).
  virtual int32_t writeAppearanceHeader(uint8_t* buffer, uint8_t value) const;
  // Writes the 204-byte appearance image: the first 28 bytes of the
  // appearance record, the eight override fields, the eight part entry
  // records (reserved bytes untouched). Returns 204.
  virtual int32_t writeAppearance(uint8_t* buffer) const;
  // Appends a 4-byte entry {field, bit number, extra} for each set bit 0..6 of
  // mask; returns the bytes written.
  virtual int32_t writeGraphicOverrides(uint8_t* buffer, uint32_t mask) const;
  // The 7-bit mask of override fields that differ from the applied copy.
  uint32_t getGraphicChangeMask() const;
  // The chara's personal record past its 8-byte header, or null.
  virtual const uint8_t* getProfileData() const;
  // The 16-byte graphic block of the chara's progress record, or null.
  virtual const int16_t* getGraphicData() const;
  // Profile text index: the personal display name when there is one; the
  // empty text without a profile text record or for an index outside it.
  virtual const char* getProfileText(int32_t index) const;
  // The same from a given record, without the display-name step.
  const char* getProfileTextOf(const CHR_PROFILE_TEXT_RECORD* record, int32_t index) const;
  // The world's target record of position 1..3 (other positions use id -1), or null.
  virtual const void* getTargetHandleRecord(int32_t position) const;
  // Name-plate kind and icon kind (also written to out): 0 on the player's side.
  uint8_t getNamePlateKind(uint8_t* out) const;
  uint8_t getIconKind(uint8_t* out) const;
  // The height offset of the character's look (fixed for some charas, else
  // from the height byte: 0.2 at 0, 0 at 50, -0.2 at 100).
  float getAppearanceHeightOffset() const;
  // The weapon item id (category x 10000 + number, -1 none) and its parts.
  int32_t getWeaponItemId(int32_t* category, int32_t* number) const;
  bool isWeaponItem(int32_t category, int32_t number) const;
  // Sets held item override slot 0 or 1 and tells the controller when the
  // slot's old value differs from the new effective held item.
  void setHeldItemOverride(int32_t itemId, int32_t slot);
  // The first held item override that is not -1, else the setting record's
  // item entry 0 (entry 1 when 0 is incomplete); -1 without a record.
  int32_t getEffectiveHeldItem() const;
  // Filled by the model code: the profile refresh and the re-install of the models.
  // The model set swaps the costume on its models (variant changed, both non-zero).
  virtual void swapModelCostume(uint8_t /*oldVariant*/, uint8_t /*newVariant*/) {}

  CHR_APPEARANCE_RECORD appearance;
  CHR_GRAPHIC_OVERRIDE graphicOverride;
  // What the models were last built with.
  CHR_GRAPHIC_OVERRIDE appliedGraphicOverride;
  const CHR_GRAPHIC_SETTING* graphicRecord = nullptr;
  const CHR_PROFILE_TEXT_RECORD* profileTextRecord = nullptr;
  int32_t weaponOverrides[kWeaponOverrides] = {-1, -1, -1, -1};
  int32_t heldItemOverrides[kHeldItemOverrides] = {-1, -1};
  uint8_t personalColourOff = 0;
  int8_t targetTableIds[3] = {-1, -1, -1};

  // ---- Main update (phase 1)
  // The phase-1 body: engagement words, controller upkeep, member bookkeeping,
  // fades and display level, hit-block lifetimes, the countdown timers,
  // cool-downs, buffs and parameters, and the models' per-frame step.
  void updateMain() override;
  // Steps 1-11 of the full path (a character with a model, outside event
  // scenes and not down).
  // The time scales of one main-update body (each category read once, on
  // first use) and the frame step.
  struct MainFrameScales;
  void updateMainFullPath(MainFrameScales& scales);
  // The fade preset the upkeep applies next for the lock byte, the preset last
  // applied and the display level; -1 for none.
  static int32_t nextFadePreset(bool locked, int32_t preset, int32_t level);
  // The stamina a swimming player drains this frame: pool C's maximum × factor
  // + offset, truncated to 32 and then 16 bits. A negative amount drains 0 and
  // one above 2147483647 counts as -1, both reported as out of range.
  static int16_t swimDrainAmount(float poolCMaximum, float factor, float offset);
  // Display level with hysteresis: a rise from a level above 0 waits 120
  // frames in game-main modes 2, 3 and 4; everything else applies at once.
  void stepDisplayLevel(int32_t level, uint8_t gameMainMode);
  // outOfView with hysteresis: set after 121 frames outside, cleared at once.
  void stepOutOfView(bool inView);
  // The countdown timers of the frame (step 21 of the body).
  void updateCountdownTimers(MainFrameScales& scales);
  // movingTime, turningTime, airborneTime toward -360 / +360.
  void updateStillActiveTimes(MainFrameScales& scales);
  // Makes the AI unit when the character needs one and has none: heap area 5,
  // 16-byte aligned; false (tried again next frame) when the heap refuses.
  bool createAiUnitIfNeeded();
  // The engagement word of hate held toward this character (bit 1 some
  // holder's table lists it, bit 3 the lock-on answer, bits 2 and 4 the last
  // frame's, bit 0 evaluated); a rising bit 1 arms hateTargetTimer with 300.
  void updateHateTargetFlags();

  // A {duration, remaining} pair; duration -2 or -1 turns it off.
  struct TimerPair {
    float duration = -2.0f;
    float remaining = -2.0f;
    bool isOff() const { return duration == -2.0f || duration == -1.0f; }
  };
  // A {key, time} record of the recent-key timers and lists.
  struct RecentKey {
    uint32_t key = 0;
    float time = 0.0f;
  };
  struct RecentKeyList {
    static constexpr int32_t kCapacity = 20;
    RecentKey records[kCapacity];
    int32_t count = 0;
  };
  // A {value, byte} slot of the area records, cleared to {-1, 0} each frame.
  struct FrameAreaSlot {
    int32_t value = -1;
    uint8_t flag = 0;
  };
  // The countdown timers the main update runs (frames).
  struct MainTimers {
    float specialState = 0.0f;
    uint32_t specialStateWord = 0;
    float readyStance[3] = {0.0f, 0.0f, 0.0f};
    float modelState = 0.0f;
    float skillUseLock = 0.0f;
    float mainStateLeave = 0.0f;
    float aiReaction = 0.0f;
    float decayValue = 0.0f;
    RecentKey recentKeys[4];
    RecentKeyList recentKeyLists[2];
    float damageTaken = 0.0f;
    float scriptHold = 0.0f;
    float hitReaction = 0.0f;
    uint8_t hitReactionByte = 0;
    float displayFlag = -1.0f;
    uint8_t displayFlagBytes[2] = {0, 0};
    float detailThrottle = 0.0f;
    float downRequest = -1.0f;
    uint8_t readyCheckByte = 0;
    float blinkPeriod = 0.0f;
    float blinkTimer = 0.0f;
    uint8_t blinkDim = 0;
    float turnTargetHold = 0.0f;
    int32_t turnTargetKind = -2;
    float controller = 0.0f;
    TimerPair delayedEvent;
    int32_t lineChoice = 0;
    TimerPair stepPair;
    int16_t pendingPair[2] = {-1, -1};
    int16_t currentPair[2] = {-1, -1};
  };

  // Fade and display.
  uint8_t fadeLock = 0;
  uint8_t displayLevel = 0;
  uint8_t displayLevelHold = 0;
  uint8_t outOfView = 0;
  uint8_t outOfViewHold = 0;
  float cameraDistanceSq = 0.0f;
  // Engagement timer pair (armed with 300 on a rising hate-target edge).
  TimerPair hateTargetTimer;
  // Set on live members by the owner's battle-state reset; taken here.
  uint8_t ownerResetRequest = 0;
  uint8_t memberResetMarks[2] = {0, 0};
  uint8_t physicsRebuildRequest = 0;
  uint8_t physicsRebuiltMark = 0;
  FrameAreaSlot frameAreaSlots[6];
  uint8_t areaFlagByte = 0;
  TimerPair areaTimers[6];
  uint8_t raidCommandSlot = 0;
  // The skill set list (null until built) and the pages to refill (bits 0-4).
  const void* skillSetList = nullptr;
  uint32_t skillPageDirtyMask = 0;
  int32_t skillPageUsedCounts[5] = {0, 0, 0, 0, 0};
  // Still/active times (negative while the condition lasts) and the holds
  // the movement, turning and map-collision steps set.
  float movingTime = 0.0f;
  float turningTime = 0.0f;
  float airborneTime = 0.0f;
  uint8_t movingHold = 0;
  uint8_t turningHold = 0;
  uint8_t airborneHold = 0;
  float jumpAirTime = -1.0f;
  uint8_t jumpAirTimeStopped = 1;
  // The blocked record of the movement step.
  float blockedTime = 0.0f;
  float blockedTimeLimit = 0.0f;
  int32_t blockedCount = 0;
  uint8_t blocked = 0;
  float wallBumpCooldown = 0.0f;
  uint32_t conditionRollBits = 0;
  uint8_t freeToAct = 0;
  MainTimers mainTimers;
  // The weak gauge's delay before it drains (restarted by every gain) and
  // the flag set when it ran out.
  float weakReportDelay = 0.0f;
  uint8_t weakReportFlag = 0;
  // The special mode and its {duration, remaining} pair.
  int32_t specialMode = 0;
  TimerPair specialModePair;
  // The controller delay (armed by the action reset and the NPC controller).
  float controllerDelayTimer = 0.0f;
  // Controller notice: armed flag and its frame count.
  uint8_t controllerNoticeArmed = 0;
  int32_t controllerNoticeFrames = 0;
  // Set while the parameters were rebuilt this frame.
  uint8_t paramsChanged = 0;
  // The parameter block's per-frame words: pool C's maximum, the stamina
  // change of this frame (16-bit), the stamina hold, swim and in-battle marks.
  int32_t poolCMaximum = 0;
  int16_t staminaChange = 0;
  uint8_t staminaHold = 0;
  uint8_t swimMark = 0;
  uint8_t inBattleMark = 0;
  uint8_t swimMode = 0;
  // Cool-downs, the emergency avoid gauge, the hit damage rate, the second
  // gauge display (null: none) and the pending skill-use record.
  CSkillCoolList coolList;
  CEmergencyAvoidGauge emergencyAvoidGauge;
  CHitDamageRate hitDamageRate;
  CChrGauge* secondGaugeDisplay = nullptr;
  int16_t pendingSkillUseId = -1;
  int16_t pendingSkillUseCount = -1;
  uint8_t pendingSkillUseConsumed = 0;
  // The arrangement slot that placed the character (null: none).
  ChrArrangement::CChrArrangementSingle* arrangementSlot = nullptr;

  // Operations of later topics the main update calls (resting answers).
  virtual void reviveAsMember();
  virtual void breakMember(int32_t index);
  virtual bool isAnyMemberEntryInUse() const { return hasMemberEntries(); }
  virtual bool hasMemberGroupHold() const { return false; } // later
  virtual int32_t computeDistanceLevel();
  virtual void updateDrawFlags();
  virtual void applyDrawFlags();
  virtual int32_t getRaidCommandValue() const;
  virtual void setRaidCommandValue(int32_t value);
  virtual void onHitObjectRemoved(int32_t block);
  // Builds the skill page block (made on demand, owned) and fills its five
  // pages; skillSetList then points at the block's list. Nothing under a
  // script or chain controller or while skillPagesWanted is clear. True when
  // the block has its entry array.
  virtual bool buildSkillPages();
  // Page fillers 0-4 (each stores and returns its page's entry count; 0
  // without the block, or for pages 0 and 1 without the character's own list).
  virtual int32_t fillStylePage();
  // The weak gauge is not full.
  virtual bool isPendingGainBelowCap() const;
  virtual void updateEngagementTimer();
  virtual void clearControllerNotice();
  // The owner's member of role exists and is sealed or down.
  virtual bool isRoleMemberOut(const CChrBase* owner, int32_t role) const;
  // Role 1 rebuilds the owner's current motion request; the member of role.
  virtual CChrBase* refreshRole(int32_t role);
  // Rebuilds the parameter block; refreshes the player's status panel.
  virtual void rebuildParams();
  // Advances the progress record's timed effect by this frame's time.
  virtual void tickProgressTimer();
  virtual void updateParamBlock(float /*scaledStep*/, bool /*localMember*/) {} // later
  // Posts this character's pop-up value (kinds 700-708) for a hit by the
  // direct attacker (null: none) described by record (null: none); position
  // null: the hit position (with an attacker and a record) or (0, 0, 0).
  // True when nothing needed posting or the post succeeded, false without
  // the UI message queue or when it refused.
  virtual bool postDamagePopup(CChrBase* directAttacker, const DAMAGE_INFO* record, uint64_t value, bool negated,
                               bool heal, const float4* position);
  // Plays a sound for the character (Algorithms in chr_voice.cpp): after a
  // percent roll when chance is 0 or more (the roll when it fails), at the
  // character (or at, when given) when positioned; a kept positioned sound
  // takes a voice handle slot. The sound's slot, handle or kept slot index.
  virtual int32_t playVoice(int32_t soundId, float volume, bool keep = false, int32_t chance = -1,
                            int32_t unused = 0, bool positioned = false, const float4* at = nullptr);
  // Starts the skill's cool-down group (nothing for chain-controlled characters or when locked).
  virtual void startSkillCooldown(int32_t skillId);
  // The swimming byte.
  virtual bool isSwimming() const { return swimming != 0; }
  virtual bool isMoveRequestedMvr() const { return false; } // later
  // The arrangement slot withdraws the character (the alternative withdraw
  // when the chara data asks for it); true when withdrawn.
  virtual bool requestArrangementWithdraw(int32_t kind);
  virtual void updateSecondGauge(float /*scaledStep*/) {} // later
  virtual void updateAilmentEffects() {} // later
  // A line-and-skill request is pending (its line kind is not 0).
  virtual bool hasQueuedLineOrSkill() const { return queuedLineRequest.lineKind != 0; }
  // Once per frame: says the pending line (line 6001 waits while an
  // attacked reaction runs) and, when the character is free and the skill
  // may start, uses the pending skill; the request is cleared once the line
  // was said. True when the line was said.
  virtual bool runQueuedLineAndSkill();
  virtual void passLevelToMembers();
  virtual void refreshEffectSuppression();
  // Arms event request slot 0-2 with (chapter, number, start kind): false
  // when the slot is active or armed already (or outside 0-2).
  virtual bool requestEvent(int32_t chapter, int32_t number, int32_t slot, int32_t startKind);
  virtual void sayLine(int32_t line, int32_t value) { sayLine(line, value, 0, 0, false); }
  virtual void applyHighlightColour(float /*alphaScale*/) {} // later

  // ---- Operations of other topics with their resting answers (their own
  // code fills them in)
  virtual void classifyMoveSurface(const float4& to, const float4& from);
  virtual void updateSpoor();
  // Once per defeat (defeat state 1), outside events: members, quest
  // event 0, the game-server defeat event; state 3 after.
  virtual void processDefeat();
  virtual float4 getMarkerPosition() const;
  virtual bool isAimLocked() const;
  virtual float getAimAngle() const;
  virtual bool isAimFlagSet() const;
  virtual bool getAimReleaseFlag() const;
  // Empties the weak gauge (message 1517 when it held something); the byte is not read.
  virtual void resetWeakGauge(uint8_t unused = 0);
  // The action skill id while the main status is in state 1, 4, 5, 8 or 11; else 0.
  virtual int32_t getActionSkillId() const { return getHeldItemId(); }
  virtual bool checkSkillRange(int32_t /*lo*/, int32_t /*hi*/, bool /*typeOne*/) const { return true; }
  // Resets every model's part parameters with variant 3 and drops the timed sets of variant 3.
  virtual void resetModelParamSets();
  virtual void endTint() {}
  // Frees the kept voice handle slots.
  virtual void releaseVoiceHandles();
  virtual void selectAiMoveStatus(int32_t id);
  // Frees the recording preset flow buffer's tables (the buffer object stays).
  virtual void releaseAiFlowBuffer();
  // The recording preset flow buffer, made on first use; null when the heap refuses.
  CChrTrPresetFlowBuf* getTrPresetFlowBuffer();
  // Resets a filed request at once, or asks the running play to stop.
  virtual void cancelSkillRequest();
  virtual void clearNameTexts();
  virtual int32_t getReviveDuration() const;
  // Operations the late update and the draw step call.
  virtual void updateFootsteps();
  virtual void playLanding();
  // The long-lived water effect kept this frame: 2 wade ring, 3 swim ring, 4 head wake, 0 none.
  virtual int32_t updateWaterEffects();
  virtual void updateMapBodyEffect();
  virtual void updateArrow();
  virtual void collectNearbyCharacters();
  virtual void updateAttachedLights();
  virtual void updateCommandMoveWaitTime();
  // Applies the pending attachment requests to the list, removes first, and empties the ring.
  virtual void drainAttachmentRequests();
  // The equipped item changed: buff category 4 dirty for a buff effect, the
  // item attachments removed and re-added, the item's model-set override
  // for the weapon style, and the controller told.
  virtual void onEquipmentChanged(int32_t oldItem, int32_t newItem);
  // Cancels, starts and tracks the skill-action play (late update, controller step).
  virtual void updateSkillAction();
  using CAtkObjBase::isDrawable;
  virtual bool isDrawable(bool withModel) const;
  // getDisplayKind(group): the display kind does not depend on the variant.
  virtual int32_t getDisplayKind(int32_t group, int32_t variant) const;
  // Enters (state 0) or leaves (state 2) the battle status; nothing without one.
  virtual void setBattleMode(bool enter, bool flagA = false, bool flagB = true);
  virtual void endPlayForPendingSkill();
  virtual void updateLookAndGaze();
  // Lock arrow (map-collision phase): arrow slot 1 points at this
  // character's target while the player locks on to it, or at the player
  // while this character targets a player out of battle; cleared otherwise.
  virtual void updateLockArrow();
  // A member follows its owner instead of running the ground step.
  virtual void followOwner();
  virtual bool isHeldByWorld() const;
  // The aiming lock is set or a skill action plays (strict: the play counts
  // only while the skill-action hold byte is clear).
  virtual bool isAimLockedOrActing(bool strict) const;
  // The humanoid model's second value (the swim depth it shows) and its rest depth.
  virtual void setModelValueB(float value);
  virtual float getModelRestDepth() const { return 0.0f; }
  // The move status (id 2) drives swimming, and the two surface-swim states of it.
  virtual bool isMoveStatusSwimControlled() const { return false; }
  virtual bool isMoveStatusSurfaceSwimming() const { return false; }
  // The move status's switch into swimming (true: accepted) and out of it.
  virtual bool requestMoveStatusSwim() { return false; }
  virtual void endMoveStatusSwim() {}
  // The swim level's depth offset.
  virtual float getSwimLevelDepthOffset() const { return 0.0f; }

  // ---- Replayed commands of other members' copies ------------------------------
  // What the received-command appliers (chr_cm_apply.h) drive on the copy.
  // The step, move and effect code fill these in; until then a request is
  // refused and a spawn or voice does nothing.
  // The chara data's step distance of direction 0-2 (0 without its step flag).
  virtual float getTechStepDistance(int32_t /*direction*/) const { return 0.0f; } // later
  // Starts a step toward target through the step status (status 13) with the
  // direction, the step table id, a value and a speed (-1: the motion's own);
  // true when accepted.
  virtual bool requestStepStatus(const float4& /*target*/, int32_t /*direction*/, int32_t /*tableId*/,
                                 int32_t /*value*/, float /*speed*/) { return false; } // later
  // The move-to operation of a received move order: kind, destination and facing (radians).
  virtual void requestMoveToKind(int32_t /*kind*/, const float4& /*dest*/, float /*yaw*/) {} // later
  // Plays a sound at a position (volume 1.0, no roll, not kept).
  virtual void playVoiceAt(int32_t voice, const float4& at);
  // Spawns one effect of a received attack-effect burst.
  virtual void spawnAttackEffect(const CmAttackEffectSpawn& /*spawn*/) {} // later
  // Starts the event (chapter, number) for this character with mode 0-2;
  // true when accepted.
  virtual bool requestChapterEvent(int32_t /*chapter*/, int32_t /*number*/, int32_t /*mode*/,
                                   int32_t /*flag*/) { return false; } // later
  // A peer's skill of action kind 5, 7, 8 or 9 runs in its own status (the
  // first and second skill status, the skill charge, the bullet knock-off):
  // whether that status is free for skillId (idle, or the skill may
  // interrupt it), its start (replay: a peer's use; true when started) and
  // the step after the start.
  virtual bool isSkillKindStatusFree(int32_t kind, uint16_t /*skillId*/) const {
    return kind == 8 ? !sklCharge.isActive() : kind == 9 ? !bltKnockOff.isActive() : true;
  }
  virtual bool startSkillKindStatus(int32_t /*kind*/, uint16_t /*skillId*/, bool /*replay*/) { return false; } // later
  virtual void afterSkillKindStatus(int32_t /*kind*/) {} // later
  // Restarts the running skill charge for the skill now in use.
  virtual void restartSkillCharge() {} // later
  // Asks the holy-charge object to go on with a peer's holy-charge skill
  // (request 0xFF07 while it is active in state 5); false when refused.
  virtual bool requestHolyChargeReplay() { return true; } // later
  // Hands the target to the skill action in use (replay: a peer's use).
  virtual void handSkillTarget(const ChrHandle& /*target*/, bool /*replay*/) {} // later
  // Set when the holy-charge object refused a peer's holy-charge skill.
  uint8_t holyFail = 0;
  // The move order a peer gave the character (command 62 kind 2): the target
  // and its parameters, set until the order code marks it done.
  struct MoveOrder {
    ChrHandle target;
    float a = 0.0f;
    float b = 0.0f;
    uint16_t c = 0;
    uint8_t d = 0, e = 0, f = 0, g = 0;
    bool h = false;
    bool flag0 = false;
    uint16_t i = 0, j = 0;
    bool set = false;
    bool done = false;
  };
  MoveOrder moveOrder;
  // The order byte and float a move order with flags bit 1 resets.
  uint8_t orderByte = 0;
  float orderFloat = 0.0f;

  // ---- Operations of received co-op commands ---------------------------------------
  // What the co-op command objects call when a peer's command about this
  // character arrives (origin 2: a replay, nothing is sent again). The
  // defaults do nothing; the character classes fill them in.
  // Replays the current action step (action ids 30, 33, 34; step kind 20); its code.
  virtual int32_t replayActionStep(int32_t /*origin*/) { return 0; } // later
  // A peer chose target as this character's sync partner (flag 1).
  virtual void onPeerTargetChosen(CChrBase* /*target*/, int32_t /*flag*/) {} // later
  // Value records of kinds 6-9 (64-bit data) and the flag of kinds 10, 11.
  virtual void applyRemoteKindValue(int32_t /*kind*/, uint64_t /*data*/, int32_t /*origin*/) {} // later
  virtual void applyRemoteKindFlag(bool /*on*/) {} // later
  // A chat line for the character's speech (text terminated, number, addressee).
  virtual void onChatMessage(const char* /*text*/, uint32_t /*number*/, int32_t /*value*/, int32_t /*origin*/) {} // later
  // Whether a peer's height warp may place the character now.
  virtual bool acceptsHeightSync() const { return true; } // later
  // A peer's seat value; 0 lets the character be placed with it.
  virtual int32_t requestSeatValue(int32_t /*value*/) { return 0; } // later
  // The seat value the character holds (-1 none) and its check of value (bits 0-2 clear: free).
  virtual int32_t getSeatValue() const { return -1; } // later
  virtual int32_t checkSeat(int32_t /*value*/) const { return 0; } // later
  // A hit a peer's copy took: two floats, the attacker, a value and a flag.
  virtual void takeRemoteHit(float /*a*/, float /*b*/, CChrBase* /*attacker*/, uint16_t /*value*/, bool /*flag*/,
                             int32_t /*origin*/) {} // later
  // Holy-charge steps of a peer: may it charge kind (0: yes), the start, and the state (0: none).
  // The first two are the character's own admission and start.
  virtual int32_t canHolyCharge(int32_t kind, int32_t /*origin*/) { return canHolyCharge(kind) ? 0 : 1; }
  virtual void startHolyCharge(int32_t value, int32_t startValue, int32_t flag, int32_t /*origin*/) {
    startHolyCharge(value, startValue, flag != 0);
  }
  virtual int32_t getHolyChargeState(int32_t /*origin*/) { return 0; } // later
  // The two bytes a peer's holy-charge steps leave.
  uint8_t remoteHolyBytes[2] = {0, 0};
  // The action record starts value (0 accepted, else refused).
  virtual int32_t startActionRecordValue(int32_t /*value*/) { return 0; } // later
  // The order component takes a peer's order record with its resolved target (0 done).
  virtual int32_t applyOrderRecord(CChrBase* /*target*/, const uint8_t* /*data*/, int32_t /*length*/) { return 0; } // later
  // Set by the order code; a peer's move order clears it on the character it names.
  uint32_t moveOrderWord = 0;
  // Status 4 asked for by a peer's skill step (mode, 255) and its flag.
  virtual void requestRemoteStatus4(uint8_t /*mode*/, bool /*flag*/) {} // later
  // The aim values and flags a peer's skill step leaves.
  float remoteAim[2] = {0.0f, 0.0f};
  float remoteAimAngle = 0.0f;
  uint8_t remoteActionStepFlag = 0;
  uint8_t remoteStepByte = 0;
  // The value byte of the character's own steps: its low 6 bits ride in the key of command 4.
  uint8_t cmStepValue = 0;
  // Step kinds 14 and 15 of enemies: a position and facing (radians).
  virtual void onRemoteStepPlace(int32_t /*kind*/, const float4& /*position*/, float /*facing*/) {} // later
  // Enemy operations: gains reported or added,
  // a target change, the second hit source, the defeat run, a posture from
  // a peer and the AI kind.
  virtual void reportPendingGain(int32_t /*kind*/) {} // later
  virtual void addPendingGain(int32_t /*amount*/) {} // later
  virtual void onTargetChanged(float /*value*/) {} // later
  virtual void setSecondHitSource(CChrBase* /*chr*/) {} // later
  virtual void runDefeat() {} // later
  virtual void applyRemotePosture(uint8_t /*value*/, bool /*bit6*/, bool /*bit7*/) {} // later
  virtual void applyRemoteAiKind(uint8_t /*kind*/) {} // later

  // ---- Model set, installation, fades and detail levels ---------------------------
  // Models enter only through setPendingModel (the model manager, main
  // thread) and applyModelSetRequests (the main update); they leave only
  // through the model manager's deferred delete. Everything else runs on the
  // character's own jobs or the frame thread between phases.
  static constexpr int32_t kTimedParamSets = 20;
  static constexpr int32_t kBodyEffects = 8;
  static constexpr int32_t kAttachSlots = 3;
  static constexpr int32_t kFadePresets = 22;

  // The current model (the model at the current index, else at the previous one); null without.
  CChrModel* getModel() const override;
  CChrModel* getModelAlt() const { return getModel(); }
  // The current model's render base object; null without a model.
  CModelBase* getModelBase() const override;
  // Not humanoid and the graphic record's body type is 1.
  bool isMonsterBody() const;
  // The current model's value query; 0.5 without a model.
  float getModelParam37() const;
  // Bit 0: the horizontal speed of the current model's base velocity (times
  // the motion scale) is not zero; bit 1 the vertical one; true when an asked test holds.
  bool isModelMoving(uint32_t flags) const;

  // A finished load for slot 0..2 (model manager, main thread): the model
  // replaces a model still pending there (that one goes to the deferred delete).
  void setPendingModel(CChrModel* model, int32_t slot, bool hideWhenEmpty);
  // Installs model into slot (the main update); a slot above 2 or a model
  // without base object or joints goes to the deferred delete.
  void installModel(CChrModel* model, int32_t slot);
  // The first model or a copied one is ready: motion set, links, postures, physics.
  void onModelReady(CChrModel* model, CChrBase* source, int32_t count);
  // Releases the model of one slot; the previous index becomes current when
  // the slot was current (else the lowest non-empty slot), and the previous
  // index moves to the lowest non-empty other slot when the slot was previous.
  void clearModelSlot(int32_t slot);
  // Releases every model and pending model; clears the load requests.
  void clearModels();
  // Cancels the character's loads at the model manager (when any is requested or pending).
  void cancelModelLoads();
  // Display-mode bits; any value other than 3 clears the models.
  void setDisplayModeBits(uint8_t bits);
  // Releases the body effects (their handles become -1, count 0).
  void releaseBodyEffects();
  // Attaches child's current model to this one's at attachIndex.
  void linkChildModel(CChrBase* child, int32_t attachIndex);

  // Forwarders to every model of the set (only while a current model exists).
  void resetModelPartColour(int32_t target, const CChrModelPartName& name, int32_t variant, int32_t frames, bool timed);
  void resetModelPartValue(int32_t target, const CChrModelPartName& name, int32_t variant, int32_t frames, bool timed);
  void resetModelPartVisibility(int32_t target, const CChrModelPartName& name, int32_t variant, int32_t frames,
                                bool timed);
  void resetModelPartValue3(int32_t target, const CChrModelPartName& name, int32_t variant, int32_t frames, bool timed);
  void setModelPartVectorA(int32_t target, const CChrModelPartName& name, const float4& v, int32_t frames,
                           int32_t variant, bool timed);
  void resetModelPartVectorA(int32_t target, const CChrModelPartName& name, int32_t variant, int32_t frames,
                             bool timed);
  void setModelPartVectorB(int32_t target, const CChrModelPartName& name, const float4& v, int32_t frames,
                           int32_t variant, bool timed);
  void resetModelPartVectorB(int32_t target, const CChrModelPartName& name, int32_t variant, int32_t frames,
                             bool timed);

  // Applies (or resets) the model parameter set of an id on every model;
  // timed sets are kept in the 20-entry list (re-applied to new models).
  void applyModelParamSet(int32_t setId, int32_t variant, bool apply, bool timed);

  // Fade preset row: column 0 opacity, 1 frames (0 outside the table).
  static float fadePresetValue(int32_t preset, int32_t column);
  void startModelFade(float opacity, int32_t frames);
  void stopModelFade();
  // The battle look fades the character out (on) or back in (off).
  void setBattleLookActive(bool on);

  // Joint limits of group 0..6 (degrees in, radians stored) on model, or every model when null.
  void setJointLimitX(int32_t group, float a, float b, CChrModel* model);
  void setJointLimitY(int32_t group, float a, float b, CChrModel* model);
  void setJointLimitZ(int32_t group, float a, float b, CChrModel* model);
  // The pair times the group's axis scale ({0, 0} without a model).
  void getJointLimitX(int32_t group, float out[2]) const;
  void getJointLimitY(int32_t group, float out[2]) const;
  void getJointLimitZ(int32_t group, float out[2]) const;
  void getJointLimit(int32_t axis, int32_t group, float out[2]) const;
  void setLookLimitA(float a, float b, CChrModel* model);
  void setLookLimitB(float a, float b, CChrModel* model);
  void setLookLimitC(float a, float b, CChrModel* model);

  // Detail level 0..2 by camera distance (0 for the finishing-arts focus and
  // while an event timeline plays; the forced level when set).
  int32_t selectDetailLevel() const;
  // Current-model queries.
  float4* getCurrentModelTransform(float4* out) const;
  float getCurrentModelValue() const;
  void applyCurrentModel();
  const CChrModelAttachTable* getCurrentModelAttachTable() const;
  bool areElementsSettled() const;
  bool hasNegativeElementTarget() const;
  float getCurrentModelFactor() const;
  // The current model's attach index of an attach point id; 0xFFFF when none.
  uint16_t findModelAttachIndex(uint32_t pointId) const;
  // The current model runs a fade.
  virtual bool isModelFadeRunning() const;
  // The main update's model-show stagger: once the show delay runs out, the
  // lowest loaded slot waiting to be shown is re-installed (one per frame);
  // with none left the models are re-installed with current settings.
  virtual void updateModelShowStagger();
  // Per frame: model speeds, the set's level switch and blend, then the
  // current model's (and the blending previous model's) update.
  virtual void updateModels(float motionScale, float secondaryScale);
  // One step of a timed turn: 1 while running, 0 when done.
  int32_t stepTimedTurn(CChrTimedTurn& record);
  // Refreshes the appearance record from the profile data (or the chara's
  // defaults) and its selection byte; a remote character only with remoteFlag.
  virtual void refreshProfileRecord(bool remoteFlag);

  // Later topics the model code calls, with their resting answers.
  virtual void refreshMotionSet(CChrModel* model, bool keep);
  // Hides (fade 0.25) or shows each part whose bit of partHiddenMask differs
  // from bits (every part when forced) on every model of the set.
  virtual void applyPartVisibility(uint8_t bits, bool forced);
  // Opens a turn request toward point (the yaw of point - position on x and z).
  virtual void setTurnTargetToPosition(const float4& point, float speed, bool clearState, uint8_t& direction,
                                       uint8_t parameter);
  // Closes the turn request and clears faceTarget, the pivot mode and the turn curve.
  virtual void clearTurnRequest();
  // clearTurnRequest, then stopMove.
  virtual void clearTurnAndMoveRequests();
  // Removes the phantom body of a body handle from the physics world.
  virtual void releaseBodyEffect(int32_t handle);
  virtual void createLeaveEffect(int32_t /*effectId*/) {} // later
  // Binds this character's current model to an attached character's; the attach index, -1 when none.
  virtual int32_t bindAttachedChild(CChrBase* /*child*/) { return -1; } // later
  // Lets the personal extra record complete the appearance record.
  virtual void completeProfileRecord() {} // later
  // The personal record's selection byte of a graphic index (also written
  // back into the record); 0 without a personal record.
  virtual int8_t lookUpPersonalSelection(int32_t graphicIndex);

  // The model part of the graphic record (null: none).
  const CHR_GRAPHIC_MODEL_DATA* graphicModelData = nullptr;

  // Per slot bits: re-install (load) requested, load pending, load requested while shown.
  uint8_t modelReinstallBits = 0;
  uint8_t modelLoadPendingBits = 0;
  uint8_t modelLoadRequestedBits = 0;
  // Per slot: the slot whose model an install replaces (-1: a new model).
  int8_t modelSourceIndex[3] = {-1, -1, -1};
  // Frames before a deferred re-install may run (counted down by the main update).
  uint8_t modelShowDelay = 0;
  uint8_t modelRefreshDeferred = 0;
  uint8_t displayModeBits = 0;
  uint8_t plainLook = 0;
  uint8_t modelReadyCountdown = 0;
  uint8_t modelChanged = 0;
  uint8_t freshModel = 0;
  uint8_t keyFlagLook = 0;
  uint8_t battleLook = 0;
  uint8_t shadowByte = 0;
  uint8_t renderLayer = 0;
  uint8_t physicsLock = 0;
  // The battle status's two sticky flags (set when a creature's first model ends its stance).
  uint8_t battleStickyFlags = 0;
  // The two level-of-detail refresh requests.
  uint8_t modelRefreshRequests[2] = {};
  // Whether a refresh request stays set after it ran.
  bool modelRefreshCondition = false;
  int32_t bodyEffects[kBodyEffects] = {-1, -1, -1, -1, -1, -1, -1, -1};
  int32_t bodyEffectCount = 0;
  int32_t leaveEffectId = 0;
  CChrTimedParamSet timedParamSets[kTimedParamSets];
  // Detail levels (the throttle counter is mainTimers.detailThrottle): the
  // forced level, the no-neighbour flag and the no-update byte.
  uint8_t forcedLevelFlag = 0;
  uint8_t forcedLevel = 0;
  uint8_t noNeighbourLevel = 0;
  uint8_t noModelUpdate = 0;
  CChrAttachSlot attachSlots[kAttachSlots];
  // The motion the character asked for last (replayed on a first model).
  int32_t requestedMotionId = -1;
  int32_t requestedMotionLayer = 0;
  // The down motion of the parameter record (-1 none).
  int32_t downMotionId = -1;

  // ---- Attach points, body size and the physics body
  // Attach indexes 0..34 name points on the body; each model maps them to
  // joints of its skeleton (CChrModelAttachTable::joints). The body size
  // comes from the first attach posture's shape records; the physics body is
  // a capsule in the map's physics world (physicsObjectId) and, for shape
  // kind 116, one phantom cylinder per shape of the second posture (their
  // ids in bodyEffects). Rebuilt on the character's own jobs or the frame
  // thread; the physics calls lock the world inside.
  static constexpr int32_t kAttachPointCount = 35;
  static constexpr int32_t kAttachTargetPoint = 31;
  static constexpr int32_t kAttachPositionRecords = 5;
  static constexpr float kDefaultBodySize = 0.6f;
  static constexpr float kMinStepHeight = 1.2f;
  static constexpr float kSwimStepHeight = 0.1f;
  static constexpr float kWaterSink = 1.343f;  // a swimmer at rest stands this far below the surface
  static constexpr uint8_t kShapeKindMultiBody = 116;

  // The default joint name of an attach index ("" without one).
  static const char* defaultAttachPointName(int32_t index);
  // Fills model's joint table: by the default names, or by the name ids of
  // record through the data set's attach-point name service; a name missing
  // from the skeleton is looked up in the second skeleton. Without a base
  // object every entry stays -1.
  static void buildBoneIndexTable(CChrModel* model, const CHR_GRAPHIC_SETTING* record);
  // The current model's joint of an attach index; -1 without a model or out of range.
  int32_t getModelAttachIndex(int32_t index) const;
  // The first attach index whose joint is the joint of that name; 0xFFFF
  // when the model, the joint or the entry is missing.
  uint16_t findModelAttachIndex(const char* jointName) const;
  // The offset placed by the attach point's joint (by the model's world
  // transform for a point the skeleton lacks; points 13 and 14 follow the
  // second skeleton when there is one). Without a model or joints: the
  // position plus the offset, and false.
  bool getAttachPointPosition(float4* out, int32_t index, const float4& offset) const override;
  // The position, replaced by attach point 31 when that succeeds.
  bool getTargetPointPosition(float4* out) const;
  float4 getTargetPointPosition() const override;
  // The position, adjusted by the finishing-arts object while it targets the character.
  void getDisplayPosition(float4* out) const;
  virtual bool isFinishArtsTarget(bool strict) const;
  // Stores attach point index (zero offset) into record slot when it resolves.
  void recordAttachPosition(int32_t index, int32_t slot);
  // 0.6 without shape records, 0 with a count of 0; else the scaled shape
  // radius (height: both height parts), its part above 0.6 times the factor.
  float getCollisionRadius() const;
  float getCollisionHeight() const;
  // 0.1 while swimming (swimMode 2-4); else the step height (times the
  // scale above 1), at least 1.2.
  float getStepHeight() const;
  // The floor height; while secondHeightFlag is set, at least groundHeight.
  float getBaseHeight() const;
  // The lock byte, or the arrangement service's lock of the chara id.
  bool isArrangementLocked() const;
  // Body rebuild after a model arrives or on the main update's request:
  // phantoms, factors, ground search and placement, the capsule, the
  // physics-rebuilt mark.
  virtual void rebuildPhysicsBodies();
  // When enabled, a ground ray (the collision filter) from one unit above
  // groundHeight down to the position; a hit's height becomes groundHeight.
  // True on a hit.
  bool recheckGround(bool enabled);
  // The attacker's handle (null handle without a game world), registered with the hit register.
  void setLastAttacker(CChrBase* attacker);
  // Kept unless a live one is stored; a player-controlled hitter sets hitByPlayer.
  void setLastHitter(CChrBase* hitter);
  // Within the map's marker radius of the camera and the marker byte is 1.
  bool isNearMarkerRange() const;
  // (b + 9000) x 10 (+100 alternate), b from the time-of-day override or the
  // world's stage; not alternate: the navigation sound id when one is active.
  int32_t getAmbientSoundId(bool alternate) const;
  // Operations of later topics the rebuild calls (resting answers).
  virtual bool isNotHovering() const;
  virtual float updateHoverAltitude(float ground, bool atOnce);
  // The navigation unit's ambient sound id (-1: none or inactive).
  virtual int32_t getNaviSoundId() const { return -1; } // later

  float radiusFactor = 1.0f;
  float radiusFactorTarget = 1.0f;
  float heightFactor = 1.0f;
  float heightFactorTarget = 1.0f;
  float stepHeight = 0.0f;
  float swimSurfaceOffset = 0.0f;
  float floorHeight = 0.0f;
  uint8_t secondHeightFlag = 0;
  // Swimming (the free-placement byte): set by the rebuild from swimMode 2,
  // stored by shouldSwim when asked and cleared by leaveSwimming.
  uint8_t swimming = 0;
  uint8_t arrangementLock = 0;
  uint8_t hitByPlayer = 0;
  uint8_t markerByte = 0;
  float4 attachPositions[kAttachPositionRecords] = {};

  // ---- Control kinds, activity, teams and set-up from records -------------------
  // Controller kinds: 0 player input, 7 chain; the AI answer needs a
  // controller of another kind on a networked character.
  bool isPlayerControlled() const {
    return controller != nullptr && controller->getKind() == CChrControllerBase::kKindPlayer;
  }
  bool isAiControlled() const {
    return controller != nullptr && controller->getKind() != CChrControllerBase::kKindPlayer && isNetworked();
  }
  // isPlayerChara and the chara id is the party's operated chara.
  bool isPlayerLeaderChara() const;
  bool isPlayerSide() const { return isPlayerControlled() || isPlayerLeaderChara(); }
  // Shape-kind byte (record byte 20) tests; false without a record.
  bool isHumanShapeKind1() const;
  bool isShapeKindAbove252() const;
  bool isShapeKind254() const;
  // Whether this machine runs the character in a co-op session (strict:
  // a player-controlled character of the player's side counts).
  bool isSharedInSession(bool strict) const;
  // Keeps updating however far from the camera: record kind 1, 3 or 6, the
  // player's character or controller, a remote character, or a map that
  // keeps everything active.
  bool isAlwaysActive() const;
  bool isTargetAlwaysActive() const;
  // Record kind 3 with a personal extra record (looked up with skipDummy).
  bool isPersonalExChr(bool skipDummy) const;
  // Teams: the leader, the team registered for teamId, its formation id
  // (-1 without team, manager or formation data; 0 when not registered).
  CChrBase* getTeamLeaderChr() const;
  CTeamBase* findRegisteredTeam() const;
  int32_t getTeamFormationId() const;
  // The player's character has this team id, or (followFormations) is
  // reached by following this team's formation links.
  bool isSameTeamAsPlayer(bool followFormations) const;
  // Bit 0..24 of the first override layer; a larger bit ends the program.
  void setStateFlagLayer(int32_t bit, bool on);
  // Takes the parameter record: state flags, display byte, neutral time
  // factors, the wide-body byte, the member entries and group records, the
  // stamina tuning. Null only stores it.
  void setParamRecord(const CHR_PARAM_SETTING* record);
  // The graphic record of graphicId (-1: the chara's own), the variant and
  // the colour flags; re-installs the models when anything changed.
  void setGraphicSetting(int32_t graphicId, int32_t variant, bool flagA, bool coloursOff, bool flagC);
  // Takes the graphic record: empties the attach postures, loads the part
  // entries, body scale, view distances, auras (starting their effects) and
  // voice sets.
  void applyGraphicRecord(const CHR_GRAPHIC_SETTING* record);
  // Restores HP, the members' HP percents and the down state a spawn record kept.
  void restoreFromSpawnRecord(ChrArrangement::CChrArrangementSingle* record);
  // Back to full health, then the record's spawn HP (or the default).
  void resetHp();
  // The three view distances (near, far, third; defaults 15, 25, 20).
  float getViewDistance(int32_t index) const {
    return index >= 0 && index < 3 ? motionScalars[3 + index] : 0.0f;
  }
  // Operations of other topics resetHp runs (resting answers).
  virtual void resetConditions(int32_t /*kind*/, bool /*all*/) {} // later
  // Clears the removable debuffs (keepPersistent non-zero keeps the
  // persistent ones), then HP and pools A, B, C to their maxima.
  virtual void restoreFull(int32_t keepPersistent);

  bool graphicIdGiven = false;
  int32_t graphicVariant = -1;
  uint8_t paramDisplayByte = 0;
  uint8_t wideBody = 0;
  float bodyScale = 1.0f;
  uint8_t attachMode = 0;
  int32_t voiceSets[2] = {-1, -1};
  uint8_t spawnRecordApplied = 0;

  // Levels from the progress record (-1 and 0 take the record's, or 1
  // without one), then the parameters, part entries, motion set, buffs,
  // stamina and defence rates that follow from them.
  void initLevels(int32_t level, int32_t subLevel);
  // Stores the formation value; a change (-1 stands for the default) goes to
  // the team-trace status, which restarts its formation step while prowling.
  void setFormationValue(int32_t value);
  // Forwards to the controller's plan reset; nothing without a controller.
  void resetControllerPlan(uint8_t a, uint8_t b);
  // The flag of the controller's extension object; false without either.
  bool getControllerExtensionFlag() const;
  // Keeps chr's handle as the linked character (empty without one or without a world).
  void setLinkedChr(const CChrBase* chr);
  // Operations of other topics the set-up runs (resting answers).
  // Level within 1..level cap on the local party's side, 1..500 elsewhere
  // (second level: 300), experience up to 0x7FFFFFFF; then the rebuild.
  virtual void setLevel(uint16_t level, uint32_t experience);
  virtual void setSecondLevel(uint16_t level, uint32_t experience);
  // Fills the 8 part entries through the equipment loader; its answer.
  virtual bool loadPartEntries(bool flag);
  virtual void applyWeaponStyleDefaults(const CHR_PROGRESS_DATA* /*progress*/) {} // later

  // Tuning values of the stamina block (game constants).
  struct StaminaBlock {
    float tuning[3] = {0.0f, 0.0f, 0.0f};
  };
  StaminaBlock stamina;
  // Copies the stamina tuning values from the game constants.
  void refreshStaminaTuning();
  float defenceRates[6] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
  // The progress record the levels came from (null: none kept).
  CHR_PROGRESS_DATA* progressRecord = nullptr;
  // The parameter record's eight group records (null until a record is set).
  const MemberGroup* groupTable = nullptr;
  int32_t groupCount = 0;
  // The formation value (-1: the default, formationDefault).
  int32_t formationValue = -1;
  uint8_t formationDefault = 0;
  ChrHandle linkedChrHandle;

  // ---- Guide arrows, field markers, lights and presentation services
  // Seven guide-arrow slots; the highest-numbered active one is drawn.
  static constexpr int32_t kArrowSlots = 7;
  static constexpr uint8_t kArrowToPosition = 1, kArrowToChr = 2, kArrowOwnDirection = 3;
  struct ArrowSlot {
    uint8_t kind = 0;
    int32_t colour = 0;
    int32_t style = 0;
    uint8_t shownOnce = 0;
    uint8_t active = 0;
    float4 targetPosition{};
    ChrHandle targetChr;
    uint8_t pending = 0;
  };
  ArrowSlot arrowSlots[kArrowSlots];
  // The slot the drawer shows (-1: none).
  int32_t arrowSlotDrawn = -1;
  // Points slot 0..6 at chr with style; ignored above 6, without chr or
  // without a character manager.
  void setArrowToCharacter(int32_t slot, CChrBase* chr, int32_t style);
  // Clears the slot (-3: slots 3, 4 and 6); answers the slot.
  int32_t clearArrowSlot(int32_t slot);
  // False while the slot is set and its arrow was not shown yet; true above 6.
  bool isArrowSlotFree(int32_t slot) const;

  // Three point lights that follow the character (light index -1: unused).
  static constexpr int32_t kAttachedLights = 3;
  static constexpr float kLightOffsetUnset = -9999.0f;
  struct AttachedLight {
    float colour[3] = {0.0f, 0.0f, 0.0f};
    float radius = 0.0f;
    float value = 0.0f;
    float4 offset{kLightOffsetUnset, kLightOffsetUnset, kLightOffsetUnset, 0.0f};
    int32_t attachPoint = -1;
    int32_t lightIndex = -1;
  };
  AttachedLight attachedLights[kAttachedLights];
  // The last move-ray test: 1 none or wall, 2 ceiling, 3 floor.
  int32_t moveSurfaceClass = 1;

  // Swim blend: values of -1 take the default, others are clamped to 0..1.
  struct SwimBlend {
    float defaultValue = 0.0f;
    float values[2] = {0.0f, 0.0f};
    uint8_t changed = 0;
  } swimBlend;
  void setSwimBlend(float a, float b);

  // Field markers, one handle per marker kind (-1: none); the line marker of
  // kind 3 beside them.
  static constexpr int32_t kMarkerKinds = 8;
  int32_t markerHandles[kMarkerKinds] = {-1, -1, -1, -1, -1, -1, -1, -1};
  int32_t lineMarkerHandle = -1;
  int32_t roleMarkerFlag = 0;
  // The marker kind (0: none) and radius index of a role byte.
  static int32_t markerKindOfRole(uint8_t role, int32_t* radiusIndex);
  void updateFieldMarkers();
  // The marker radius of index 0..4 from the parameter setting record (0 otherwise).
  float getMarkerRadius(int32_t index) const;
  void setRoleMarkerFlag(int32_t value);

  // Values read by the AI and the battle rules.
  // Kinds 0..2: graphic setting values at 344/348/352; 3..7: setting values at 112..128.
  float getAiRangeValue(int32_t kind) const;
  // 1, 2 or 3 under conditions 335, 336, 337; else fallback.
  int32_t getAttackKindOverride(int32_t fallback, int32_t unused = 0) const;
  // Line slots of sayGroupLine and its said-once byte.
  static constexpr int32_t kGroupLineSlots = 6;
  struct GroupLineSlot {
    int32_t value = -1;
    uint8_t flag = 0;
  };
  GroupLineSlot groupLineSlots[kGroupLineSlots];
  uint8_t lineOnceFlag = 0;
  // Says line 1011 once when slot 0, 3 or 4 holds value with flag 1.
  void sayGroupLine(int32_t value);
  // The skill effect number of a team-effect kind (0: none).
  static int32_t teamEffectNumber(int32_t kind);

  // Model-set forwarders: each acts only while the set has a current (or
  // fallback) model; the "each model" ones reach all three levels.
  void setModelPartsVector(int32_t a, int32_t b, int32_t c, const float4& vector);
  void setModelPartsByte(uint8_t value, uint32_t partMask);
  void markModelParts();
  // The current (else fallback) model's word; -1 without a model.
  int32_t getModelWord() const;
  void setModelBytePair(uint8_t a, uint8_t b);
  void setModelFlagBit0(uint8_t on);
  // True without a model, for slots 18 and up, or without parts-motion data;
  // false while the slot is among the model's active part motions.
  bool isPartsMotionSlotFree(int32_t slot) const;
  // Unless state flag 12 is set: the graphic record's flash strength (above
  // 0) starts a kind-3 flash of 10 frames when none runs on the current model.
  void startHitFlash();
  // The script overlay: start (humanoid, not while started) applies both
  // overlay parameter sets with value; a duration above 0 also takes the
  // tuning colour pair and runs for that long. False when nothing started.
  bool startOverlay(int32_t unused, float value, float duration);
  // Resets both overlay sets over blendTime and forgets the overlay.
  void endOverlay(float blendTime);
  struct OverlayState {
    float4 colours[2] = {float4{1.0f, 1.0f, 1.0f, 1.0f}, float4{1.0f, 1.0f, 1.0f, 1.0f}};
    float value = 0.0f;
    float duration = -1.0f;
    float remaining = -1.0f;
    uint8_t active = 0;
    uint8_t started = 0;
  } flashBlend;

  // Target gauge of the world's gauge manager (none without one).
  bool hasTargetGauge() const;
  bool isTargetGaugeShown() const;
  // value / maximum (0 when the maximum is 0 or there is no entry).
  float getTargetGaugeRatio() const;
  int32_t getTargetGaugeValue() const;
  // Appends {kind 4, handle, reaction class, class byte} to the manager's hit
  // list when the character has a gauge and is not in main state 7.
  void pushTargetGaugeHit(int32_t reactionKind, int32_t reactionSubKind, const void* hitRecord, uint8_t flag);
  // Writes the gauge table's first icon id into out (false: nothing written).
  bool getTargetGaugeIcon(int32_t* out, bool flag) const;
  // Sets teamMarkFlag on the character and every member of its team.
  void markTeam();
  uint8_t teamMarkFlag = 0;
  // Marks the team; a drawable, hittable character replaces its marker
  // effect 6030 at attach point 16.
  void showTargetMarker();

  // value revised by revision 275 (condition 163) and 114 (condition 224);
  // unchanged without either condition.
  float reviseByCollaboration(float value) const;
  // The largest getRevisedValue(value, revision) among the team members (up to 30), from value.
  float getTeamMaxRevisedValue(float value, int32_t revision) const;
  // The manager's filter with conditions 55061 and 55100 selects someone.
  bool hasNearbySupport() const;
  // True without a live attacker; else bit 0 of the current reaction's attacked-state entry.
  bool isAttackedEntryFlagged() const;

  // The handed-over AI trace: a key-flagged character whose controller has a
  // tracer resumes it (true when it started) or hands it to the character in
  // replacementHandle (the stop answer).
  bool resumeAiTrace();
  uint8_t handOverAiTrace();

  // Take-over of a predecessor's state: the new character the character
  // buffer made for old takes its HP, target, battle mode, place, facing and
  // held skill targets (at most 10), and hate moves to it when only the new
  // one has its key flag set. Frame thread, neither character's phases running.
  static constexpr int32_t kHeldSkillTargets = 10;
  ChrHandle heldSkillTargets[kHeldSkillTargets];
  // The held skill's target count word (it may count more than are kept).
  int32_t heldSkillTargetCount = 0;
  void takeOverState(CChrBase* old);

  // ---- Refresh requests of the manager's change hooks
  // Bit 0: the learned skills changed; bit 1: the shared skill lists too.
  uint8_t skillRefreshFlags = 0;
  // Set when a bond gauge of the character changed.
  uint8_t bondRefresh = 0;
  // The style value last handed to the style motion set (-1: none yet).
  int32_t styleMotionValue = -1;

  // ---- Skill pages, data attachments and group tests
  // The skill page block: the list the usable-skill lists read, its entry
  // array and whether the character has its own skill list (page-ready).
  struct SkillPageBlock;
  SkillPageBlock* skillPageBlock = nullptr;
  // Set for characters that choose skills from pages.
  uint8_t skillPagesWanted = 0;
  // The page filler of page 0-4 (0 outside).
  int32_t fillSkillPage(int32_t page);
  int32_t fillCommonPage();
  int32_t fillBookPage();
  int32_t fillLearnedPage();
  int32_t fillSkillSetPage();
  // The own-list test: a character of the local side whose skill list table
  // has the common list for its weapon style and whose chara has a palette
  // for it.
  bool hasOwnSkillList() const;
  // A skill the pages take: its record exists, its class byte is not 2 and
  // its category is not 0.
  static const SKILL_DATA* findPageSkill(uint32_t skillNo);
  // The model-set id of the equipped item for the weapon style (-1 none).
  int32_t equipModelOverride = -1;
  // Replaces the data attachments (key 2) with those of the chara's
  // avoidance entry and its category record. True.
  bool pushDataAttachments();
  // Arranged in a group (with acceptRemote: or remote).
  bool isArrangedInGroup(bool acceptRemote) const;
  bool isGroupTeamLeader() const;
  bool isGroupTeamLeaderOrRemote() const;

  // ---- Attachment requests
  // Equipment changes, data set-up and recording playback push add and
  // remove requests into a ring (any job of the frame, lock-free: the count
  // moves by compare-and-swap, pushes past the ring's size are dropped); the
  // late update drains them into the keyed list the NPC controller reads.
  // The drain runs in the character's late update alone: no push into the
  // character may overlap it (checked in debug builds).
  static constexpr int32_t kAttachRingSize = 32;
  static constexpr int32_t kAttachListSize = 16;
  static constexpr uint8_t kAttachOpRemove = 0, kAttachOpAdd = 1;
  // Keys: equipment item attachments, recording playback, the chara's data tables.
  static constexpr uint8_t kAttachKeyEquip = 0, kAttachKeyRecorded = 1, kAttachKeyData = 2;
  struct AttachRequest {
    uint8_t op = 0xFF;
    uint8_t key = 0xFF;
    uint16_t value = 0xFFFF;
  };
  struct AttachEntry {
    uint8_t key = 0xFF;
    uint16_t value = 0xFFFF;
  };
  // Takes the next ring slot; false when the ring is full (the request is dropped).
  bool pushAttachmentRequest(uint8_t op, uint8_t key, uint16_t value);
  // Removes the equipment attachments.
  void pushAttachmentRemove();
  // The pending request count (acquire order).
  uint32_t pendingAttachmentRequests() const { return attachRingCount.load(std::memory_order_acquire); }
  // False when the recording data bank holds data for the chara and its
  // weapon code; otherwise whether the setting record names an AI preset.
  bool usesAiPreset() const;
  // The angle on the ground plane from the owner to the character; the
  // facing without an owner or when standing on the owner's spot.
  float getAngleFromOwner() const;
  AttachRequest attachRing[kAttachRingSize];
  std::atomic<uint32_t> attachRingCount{0};
  AttachEntry attachList[kAttachListSize];
  int32_t attachListCount = 0;
  // Set while the drain runs (debug check of overlapping pushes).
  std::atomic<uint8_t> attachDraining{0};

  // ---- Controllers of synchronised characters
  // The received movement state of a character driven from another peer;
  // false (out untouched) for a character that keeps none.
  virtual bool getReceivedMove(CChrReceivedMove* /*out*/) const { return false; }
  // Driven from another peer (isRemote) with the locked bit of its received
  // movement state set.
  bool isRemoteChrLocked() const;
  // The NPC controller hands the character its order handle, and tells it
  // when the order was taken with an empty one.
  virtual void takeControllerOrder(const ChrHandle& /*handle*/) { ++controllerOrders; }
  virtual void onControllerOrderCleared() { ++controllerOrderClears; }
  int32_t controllerOrders = 0;
  int32_t controllerOrderClears = 0;

  // ---- Party roster: hide timers and leaving the field
  // Two hide timers (frames; -1: not running), each with its done mark.
  float hideTimers[2] = {-1.0f, -1.0f};
  uint8_t hideTimerDone[2] = {0, 0};
  // Ends both running hide timers (-1, done marked).
  void endHideTimers();
  // Asks the character to leave the field; refused (false) while its main
  // status is in no state, or in state 7 while the game holds it back.
  bool requestLeaveField();
  uint8_t leaveFieldRequested = 0;

  // ---- Late update and draw state (phase 5)
  // The late update runs once every character committed its position: it
  // ends the frame's one-frame requests (warp, pending facing, warp ground
  // fit, model reset), collects the live hit windows, applies reserved
  // statuses and pending equipment, keeps the navigation point, touches
  // gimmick areas and area boxes and steps the skill-action play. The
  // manager calls updateCollectionQueries on the frame thread around the
  // phase-5 jobs and updateDrawState between phases 3 and 4.
  static constexpr int32_t kGimmickContactMax = 5;
  static constexpr float kWaterEffectFadeFrames = 20.0f;
  // areaBoxFlags bit values.
  static constexpr uint32_t kAreaBoxEvaluated = 1u, kAreaBoxInside = 2u, kAreaBoxInsideBefore = 4u,
                            kAreaBoxOutside = 8u, kAreaBoxOutsideBefore = 16u;
  // A pending change of the equipped item: the current id, the requested
  // one (-1 none), whether it is temporary (kept as the second override, the
  // progress record untouched), the pending byte and two override ids.
  struct EquipRequest {
    int32_t currentItem = -1;
    int32_t requestedItem = -1;
    uint8_t temporary = 0;
    uint8_t pending = 0;
    int32_t overrides[2] = {-1, -1};
  };
  // The collection queries' step: with queries in ccList, their update with
  // the category-13 time scale and flag (frame thread only).
  virtual void updateCollectionQueries(uint8_t flag);
  // Gimmick areas at the position (player's side only) fire the first
  // matching trigger per area; then the placement manager's box check.
  void updateGimmickContacts();
  // The area-box word: bit values 4/16 take last frame's 2/8, 2 whether the
  // point 0.1 above the position lies in an area box, 8 the opposite, 1
  // evaluated. Frozen during event scripts and the two battle modes.
  void updateAreaBoxFlags();
  // Applies a pending equipment request: a permanent one goes to the
  // progress record (-1..100), a temporary one becomes the second override.
  void applyEquipRequest();

  float4 navMeshPoint{};
  uint8_t navMeshPointValid = 0;
  uint8_t battleActiveCopy = 0;
  float prevCyclePercent = 0.0f;
  int32_t wadeRingEffect = -1;
  int32_t swimRingEffect = -1;
  int32_t headWakeEffect = -1;
  int32_t targetMarkerEffect = -1;
  // The character's skill-action play (0: none).
  uint32_t skillActionPlayId = 0;
  EquipRequest equipRequest;
  // Requests to mark buff categories 5 and 6 dirty in the late update (6:
  // the raid value changed).
  uint8_t buffRequest5 = 0;
  uint8_t buffRequest6 = 0;
  Gimmick::GIMMICK_AREA_RECORD gimmickContacts[kGimmickContactMax];
  int32_t gimmickContactCount = 0;
  // Negative: the models are not drawn.
  int8_t auraHideCount = 0;

  // ---- Distance levels, draw flags, drawability and sight
  // computeDistanceLevel rates the character against the game camera each
  // frame (displayLevel keeps the level, displayLevelHold the frames a rise
  // waited): 0 very near, 1 near and in view, 2 out of view or beyond the
  // view distance, 3 beyond the range. updateDrawFlags turns the level into
  // updateLevel and drawFlags; applyDrawFlags hands them to the physics body
  // and the models. The near, far and shadow distances are motionScalars 3-5.
  static constexpr uint8_t kDrawBodyOff = 2, kDrawFar = 8, kDrawBeyondNear = 0x10, kDrawBeyondFar = 0x20,
                           kDrawReducedDetail = 0x40;
  // Collision flag bit value 1: the character collides (clear: body off).
  static constexpr uint8_t kCollisionFlagCollide = 1;
  // The side (3 left, 4 right, by the sign of the cross product), in sight
  // (1), behind (2) or at the character's own place (0) of point; side and
  // angle (0..pi from the facing) go to the outputs.
  int32_t checkSightAngle(const float4& point, float* side, float* angle) const;
  // A physics ray between the two characters' eye points hits something
  // (this character's collision filter); false without a physics world.
  bool isSightBlocked(const CChrBase* other) const;
  // The body stands on ground at point and nothing of the map cuts it.
  bool fitsAt(const float4& point) const;
  // Byte 175 of the parameter record is set; true without a record.
  bool hasParamFlag175() const;
  // Some collision cylinder at resolvedPosition (getCollisionPosCylinder)
  // contains the probe's circle.
  bool collisionBodyContains(const CColCylinder& probe) const;
  // isDrawable without the fade-preset conditions, eventHidden always counting.
  virtual bool isModelReady(bool withModel) const;

  uint8_t updateLevel = 0;
  uint8_t drawFlags = 0;
  uint8_t prevDrawFlags = 0;
  uint8_t drawRefreshCounter = 0;
  // Event commands: while the override is set the character is body off and
  // its models' shadow takes eventShadowValue.
  uint8_t eventVisibilityOverride = 0;
  uint8_t eventShadowValue = 0;
  uint8_t eventHidden = 0;
  int8_t effectHideCount = 0;
  uint8_t forceDetailOff = 0;

  // ---- AI movement permissions, restrictions, AI points and hover
  // Restriction bits (any of the four layers): 8 no AI movement, 11 stops the
  // recording playback when it turns on, 12 refuses the free-move flag, 14
  // cancels the command skill reservation when it turns on, 15 sets the
  // command move's skill-reserved flag when it turns on. Layer 0 is the
  // scripts'; a layer above 3 writes layer 0.
  static constexpr int32_t kRestrictionLayers = 4, kRestrictionBits = 16;
  static constexpr int32_t kRestrictAiMove = 8, kRestrictPlayback = 11, kRestrictFreeMove = 12,
                           kRestrictSkillReserve = 14, kRestrictCmdSkillReserved = 15;
  static constexpr float kAltitudeUnknown = -3.4028235e38f;
  static constexpr float kCommandMoveWaitMax = 36000.0f;
  // A bit number above 15 aborts with the bit-set range error before any
  // layer changes. The controller hears of every change of the combined bit.
  void setRestriction(int32_t layer, int32_t bit, bool on);
  void setAllRestrictions(int32_t layer, bool on);
  // Whether the bit is set in any layer.
  bool isRestricted(int32_t bit) const;
  // Refused (false) when restriction bit 12 is on and value is not 0.
  bool setFreeMoveFlag(uint8_t value);
  // Permission checks of the AI move statuses.
  bool canProwl() const;
  bool canTeamTrace() const;
  bool canNpcTeamTrace() const;
  virtual bool canRunCommandMove() const;
  bool canTraceMove() const;
  // Command-move queries (false without the status).
  bool isCommandMoveState5() const;
  bool isCommandMoveState6() const;
  bool isCommandMoveStepping() const;
  bool canCommandMoveStep() const;
  bool isCommandMoveWaiting() const;
  // The position, or the command move's goal toward the current target when
  // it computes one (flag: which).
  void getCommandMoveGoal(float4* out, int32_t ignored, bool* computed) const;
  void clearCommandMoveWaitTime() { commandMoveWaitTime = 0.0f; }
  bool hasAiTargetPoint() const;
  bool getAiTargetPosition(float4* out, bool fallBack = false) const override;
  bool getAiMovePosition(float4* out) const override;
  // Other movement queries.
  bool isMoveBlocked() const;
  bool isStanceGuarding() const;
  bool isStatus12Idle() const;
  void stopScheduleMove();
  bool isFreeForPush() const;
  bool isProwlTurning() const;
  // Hover of fliers (category 6..11); the others answer as not hovering.
  bool isCategory12To17() const;
  bool isHovering() const;
  bool doesHoverFollowGround() const;
  // The hover height (current: the target offset) or a drawn one.
  float drawHoverHeight(bool current);
  // Height -1 draws one. False without a hover status.
  bool startHover(float height);
  bool setHoverHeight(float height);
  bool endHover();

  uint8_t freeMoveFlag = 0;
  float commandMoveWaitTime = 0.0f;
  // Overrides the AI-off byte of the parameter record (and the arrangement
  // slot's) when not -1.
  int32_t aiOffOverride = -1;

  // ---- Display-detail budget and character light slots --------------------------
  // The manager's frame-start budget (CChrManagerCm::updateDetailBudget)
  // writes these; the model code reads them when it draws.
  static constexpr uint8_t kNoLightSlot = 255;
  static constexpr int32_t kModelSlots = 3;
  // Per model slot: the character light slot (0-3) handed out this frame,
  // 255 for none; and whether the slot's model carries lights.
  uint8_t modelLightSlot[kModelSlots] = {kNoLightSlot, kNoLightSlot, kNoLightSlot};
  uint8_t modelHasLight[kModelSlots] = {};
  // Raised and lowered by the event script's character-stop command; a
  // negative count leaves the character out of the detail budget.
  int8_t stopCount2 = 0;
  int8_t stopCount3 = 0;
  // Reduced display detail (set) or full detail (clear).
  uint8_t reducedDetail = 0;
  void setDetailLevel(bool reduced) { reducedDetail = reduced ? 1 : 0; }

  // ---- Frame words and model-set hooks shared by the phase bodies -----------------
  // An engagement word (bit 0 evaluated this frame, bit 1 the condition now,
  // bit 2 bit 1 of the previous frame; bits 3/4 likewise for a second
  // condition) falls when the condition held last frame and no longer holds.
  static bool isFallingEdge(uint32_t word) { return (word & 0x7u) == 0x5u; }
  // Model-set operations of the main update (the model-set code fills them in).
  virtual void applyModelSetRequests();
  virtual void updateDetailLevel(bool throttled);
  virtual void updateModelVisibility();
  // Applies fade preset 0-21; the preset's opacity (1.0 while the current
  // preset is 18 or more: nothing changes then).
  virtual float setFadePreset(int32_t preset);
  // A current model exists.
  virtual bool hasModel() const;

  // Engagement words of this frame and the last (see isFallingEdge).
  uint32_t hateTargetFlags = 0;
  uint32_t hateHolderFlags = 0;
  // Bit 1: the point 0.1 above the position lies in an area box; bit 3 the opposite.
  uint32_t areaBoxFlags = 0;
  // Bit i: member i revived / had its battle state reset (set by the
  // members' jobs with fetch-or, taken by this character with an exchange).
  std::atomic<uint32_t> revivedMembers{0};
  std::atomic<uint32_t> resetMembers{0};
  // Asks the pre-update to mark buff category 7 dirty.
  uint8_t buffRefreshRequest = 0;
  // Rotation marks the manager sets for the late update.
  uint8_t windowMark = 0;
  uint8_t soloMark = 0;
  uint8_t pairMark = 0;

  // ---- Physics readback and commit (phase 4)
  // The phase-4 body settles the frame's movement: it reads back where the
  // physics world let the body go (the foot point lies lift = collision
  // height / 2 + collision radius + stepHeight below the capsule's centre),
  // arms collisionHoldTimer when the body was blocked, commits
  // resolvedPosition, and hands the committed state on: the models'
  // placement and ground tilt, the attach postures, attackCylinder, the HUD
  // records, the trail, the world marker, the defeat hook and, for the local
  // player's character, the battle records. No allocation: the hate listing
  // and the record list are fixed arrays on the stack.
  //
  // A character carried on another character's joint reads the carrier's
  // committedPose: the placement the carrier committed in the previous frame,
  // copied on the frame thread before the phase starts (publishCommittedPose),
  // because the carrier's own phase-4 job runs at the same time.
  static constexpr float kBlockedShare = 0.2f;       // A <= 0.2 I: the body covered at most sqrt(0.2) of the way
  static constexpr float kBlockedHoldFrames = 6.0f;
  static constexpr float kDefaultAttackHeight = 1.5f;
  static constexpr float kTiltReachMin = 1.2f;
  static constexpr float kTiltPlaneReach = 2.0f;
  static constexpr float kTiltNewShare = 0.3f, kTiltOldShare = 0.7f;
  static constexpr int32_t kContactPoints = 4;
  static constexpr int32_t kLadderStatusId = 1, kStepOverStatusId = 3, kAimingStatusId = 17;
  static constexpr int32_t kHighRankListMax = 64;

  // What a carrier committed last: position, facing and scale.
  struct CommittedPose {
    float4 position{};
    float yaw = 0.0f;
    float scale = 1.0f;
  };

  void updateChrCollision() override;
  // Frame thread, before phase 4: committedPose takes position, facing and scale.
  void publishCommittedPose() { committedPose = CommittedPose{position, yaw, scale}; }
  // The carrier's joint point: without a live carrier the zero vector; with a
  // joint index and a carrier model the joint's matrix placed by the
  // carrier's committed pose applied to the link's offset; otherwise the
  // committed pose alone. The offset is the link's while attached, else the origin.
  float4 getAttachTargetPoint() const;
  // The ladder status's current pair holds the body: (0, 4 or more),
  // (1, 5 or less), 2 or 3 (sub-states as signed bytes).
  bool isLadderHoldingBody() const;
  // The aiming status (active or reserved) holds the model's pitch.
  bool isAimHoldingPose() const;
  // Sets the models' ground normal by the graphic record's ground-fit kind (or leaves it).
  void updateGroundTilt();
  // Position, rotation, scale and reference height of every model, then their transforms.
  void placeModels();
  // attackCylinder from the default body at position, or the body cylinders.
  void rebuildAttackCylinder();
  // The local player's battle records from its hate listing.
  void updateBattleRecords();

  CommittedPose committedPose;

  // ---- Move requests, movement step and move phase --------------------------------
  // Requests (warps, direct, steered, path, skill-line and leap moves) only
  // write fields, from the character's own jobs or the frame thread between
  // phases. The movement step of the move phase reads them once per frame and
  // proposes movedPosition; map and character collision correct it into
  // resolvedPosition, and commitPosition makes that the position. At most
  // one kind of move runs, in this order: warp, direct (steered when
  // steering), timed, path. Speeds are distances per 1/60 s step, turn speeds
  // radians per step.
  static constexpr float kWarpFallbackX = 20000.0f;
  static constexpr float kSteerTurnDefault = 0.06981317f;   // 4 degrees per step
  static constexpr float kSteerClosingLimit = 3.1416926f;
  static constexpr float kBlockedTimeLimit = 300.0f;
  static constexpr float kBlockedTimeCap = 36000.0f;
  static constexpr uint8_t kRootMotionHorizontal = 1, kRootMotionVertical = 2, kRootMotionRotation = 4;
  // movementFlags bit value 4: moves keep their height component.
  static constexpr uint8_t kMovementFlag3d = 4;

  // Ground-fit options of the last warp (flags: bit 0 limit a rise, bit 1
  // limit a drop, bit 2 check the way with sphere casts; option bit 1 takes
  // the position as the reference point).
  struct WarpGroundFit {
    uint8_t flags = 0;
    float baseHeight = 0.0f;
    float stepLimit = 0.0f;
    float4 reference{};
    int32_t options = 0;
  };
  // A leap: the vertical curve's leading fields, then the horizontal speed.
  struct LeapRequest {
    float height = 0.0f;
    int16_t riseFrames = 0;
    float slowFactor = 0.0f;
    float riseAccel = 0.0f;
    float fallAccel = 0.0f;
    float slowStart = 0.0f;
    float slowLength = 0.0f;
    float horizontalSpeed = 0.0f;
  };

  // Records a warp for the next move phase (or applyWarp); a position whose
  // x + y + z is NaN warps to (20000, 0, 0, 0). stop ends every move, else
  // only the direct move. Resets the path record and the ground fit; 0.
  int32_t requestWarp(const float4& pos, bool stop, uint8_t keepHigh);
  void requestWarpXyz(float x, float y, float z, bool stop, uint8_t keepHigh);
  // A warp kept within stepLimit of baseHeight (limitFlags as WarpGroundFit)
  // and, with flag bit 2, pulled back where sphere casts meet the map.
  void requestWarpGrounded(const float4& pos, uint8_t limitFlags, float baseHeight, float stepLimit,
                           const float4& reference, int32_t options, uint8_t keepHigh);
  // Applies a pending warp (moved and resolved positions, the physics body)
  // and a pending facing now, then commits the position with reset.
  void applyWarp();
  // Path move to dest (turning first when asked); during a pending warp it
  // only stops. Answers the path builder's speed classification (2: NaN).
  int16_t moveToPosition(const float4& dest, float speed, float accel, bool turnFirst, float turnSpeed,
                         uint8_t turnDirection);
  // moveToPosition to position + distance along the yaw's ground direction.
  int16_t moveAlongYaw(float yaw, float speed, float accel, bool turnFirst, float distance, float turnSpeed,
                       uint8_t turnDirection);
  // A path move to the point the navigation mesh reaches toward dest (flyers
  // and the other categories 4, 10 and 16 steer instead); the point used
  // goes to destUsed when given.
  void moveToNavPosition(const float4& dest, float speed, float accel, float turnSpeed, float4* destUsed);
  // Direct move: NaN components of dest and NaN speeds become 0.
  void setMoveDestination(const float4& dest, float speed, float accel, bool turnFirst, float turnSpeed,
                          uint8_t turnDirection);
  void setMoveDestinationAlongYaw(float yaw, float speed, float accel, bool turnFirst, float distance,
                                  float turnSpeed, uint8_t turnDirection);
  // Steered move along the facing while turning toward dest (turn speed 0:
  // the automatic turn, steering at 4 degrees per step).
  void steerToPosition(const float4& dest, float speed, float accel, float turnSpeed);
  // A skill's straight line from the position (refused under condition 136
  // outside event control, or when condition 25 leaves no speed).
  void startSkillMove(const CChrSkillMoveRequest& request);
  // Path move toward target (refused like startSkillMove); a stop distance
  // already reached ends it with result 32, no target with 64.
  void moveToCharacter(const CChrChaseRequest& request, CChrBase* target);
  // A timed jump arc, with a straight line of horizontalSpeed along yaw over
  // duration frames (the motion length when 0 or less).
  void startLeap(const LeapRequest& request, float yaw, int32_t duration);
  // Ends every move and tells the controller; speeds are left to the step.
  virtual void stopMove();
  virtual bool isMoveRequested() const { return moveRequested != 0; }
  virtual bool isRootMotionMoving() const { return rootMotionMoved != 0; }

  // The movement step of the move phase: warp, direct, steered, timed or
  // path move, root motion, pivot, wall test and ladder hook into
  // movedPosition.
  void updateMovementStep();
  // prevPosition and the previous facing take the current ones, the position
  // and facing the resolved ones; the movement heading follows the
  // horizontal displacement (reset: both headings take the facing).
  void commitPosition(bool reset);
  // The part of displacement from start that keeps ground underfoot: ten
  // rays down ahead of the step; the first miss cuts the step to its tenth.
  float4* clampStepToGround(float4* result, const float4& start, const float4& displacement) const;
  // The path-move part of the movement step (a path record runs).
  void stepPathMove(float dt);
  // Switches the current model's toggle A; switching on first plays sound
  // effect 81 at the position. Nothing without a model.
  void switchModelToggleA(bool on);
  // wrapAnglePi(a), answered without the remainder for |a| below 2 pi (the
  // difference of two wrapped angles); the same value for every input.
  static float wrapAngleDifference(float a);
  // The step length of this frame: the frame step times the own time scale.
  float getMoveFrameStep() const;

  // Operations of other topics the move code calls, with their resting answers.
  // The wall test: 0 free, 1 or 2 contact (direction in *normal).
  virtual int32_t testWall(const float4& /*point*/, float4* /*normal*/) const { return 0; } // later
  // Carried by another character (its carrier handle resolves).
  virtual bool isCarried() const { return false; } // later
  // The skill-action test with an argument (true: a skill action may run).
  virtual bool canRunSkillAction(int32_t /*argument*/) const { return true; } // later
  // The running skill's play record reports its flag 1.
  virtual bool isSkillPlayFlagSet() const;
  // The stick state the player's input reports: 0 none, 1 tilt, 2 strong tilt.
  virtual int32_t getStickState() const { return 0; } // later
  // The ladder status's move hook.
  virtual void runLadderMoveHook() {} // later
  // The turn status (id 13) is inactive.
  bool isNotTurning() const { return !turnStatus.isActive(); }
  bool isAirborne() const { return airborne != 0; }

  float4 moveDestination{};
  float4 warpPosition{};
  uint8_t warpPending = 0;
  uint8_t warpKeepHigh = 0;
  float moveAccel = 0.0f;
  float frameSpeed = 0.0f;
  uint8_t moving = 0;
  uint8_t moveRequested = 0;
  uint8_t rootMotionMoved = 0;
  uint8_t directMove = 0;
  uint8_t steering = 0;
  float steerTurnSpeed = 0.0f;
  float steerAngle = 0.0f;
  // The path-move record (the attack object's moveTarget() is the plain
  // record bullets use; characters keep their paths here).
  CChrMoveTarget chrMoveTarget;
  CChrTimedMove timedMove;
  WarpGroundFit warpGroundFit;
  CChrVerticalCurve leap;
  uint8_t movementFlags = 0;
  float moveHeading = 0.0f;
  float smoothedHeading = 0.0f;
  uint8_t wallContact = 0;
  float4 blockedPosition{};
  float4 blockedNormal{};
  float4 pivotOffset{};
  // Bit 0 horizontal and bit 1 vertical root motion move the character, bit 2
  // the root rotation turns it.
  uint8_t rootMotionFlags = kRootMotionHorizontal | kRootMotionVertical;
  // The model parameter record's step-probe length (0 without one).
  float stepProbeLength = 0.0f;
  // Height of the physics body's centre line above its shape (added on warps).
  float physicsBodyOffset = 0.0f;
  // The airborne fields the movement step and the leap start write.
  uint8_t airborne = 0;
  uint8_t takeOffCount = 0;
  uint8_t tookOffDownward = 0;
  uint8_t keepFalling = 0;
  float verticalSpeed = 0.0f;
  float takeOffHeight = 0.0f;
  float secondGroundHeight = 0.0f;
  uint8_t secondGroundValid = 0;
  float lastLaunchValue = 0.0f;
  float airCounter = 0.0f;
  // Pool C's current value and the mark of pool C running out while swimming.
  int32_t poolCCurrent = 0;
  uint8_t poolCExhaustedSwimming = 0;
  // Model toggle requests (1 on, -1 off, 0 none) and the model impulse request.
  int8_t modelToggleRequestA = 0;
  int8_t modelToggleRequestB = 0;
  uint8_t impulseRequest = 0;
  uint8_t impulseHasTransform = 0;
  float4 impulsePoint{};
  mat44 impulseTransform{};
  uint8_t effectsSuppressed = 0;

  // ---- Map collision and ground (phase 3); falls, jumps and swimming
  // The phase-3 body takes movedPosition into resolvedPosition and corrects
  // it: push-out between characters, the ground under the character (rays
  // into the physics world), steps, slopes that slide or drop it, gravity and
  // jump arcs, water and swimming depth, and a sweep of the physics body
  // against walls. It writes only this character's resolvedPosition and its
  // ground, fall, swim and body state. Members (a live owner) follow their
  // owner instead.
  static constexpr float kGravityBase = 0.0027222224f;
  static constexpr float kFallGraceFrames = 15.0f;
  static constexpr float kSlideFramesMax = 600.0f;
  static constexpr float kSlideFramesSettle = 60.0f;
  static constexpr float kDropFallHeight = 3.0f;
  static constexpr float kStepFallHeight = 0.5f;
  static constexpr float kWallBumpFrames = 40.0f;
  static constexpr int32_t kWallBumpEffect = 7003;
  static constexpr int32_t kGroundFilter = 27, kWaterFilter = 2, kSurfaceFilter = 31;
  static constexpr int32_t kSurfaceWater = 4;
  static constexpr float kHugDepthSwim = 1.243f;

  // The phase-3 body.
  void updateMapCollision() override;
  // The ground step: warp ground fit, airborne (leap, gravity, rise limit,
  // landing and slide) or on the ground (hover, step probes, fall grace),
  // then the tail (surface probe, water entry, fall start).
  void updateGround();
  // Water surface and ground material at point (fromAbove: a warp's probe).
  void probeSurface(const float4& point, bool fromAbove);
  // The settling bob after entering the water, and the surface swim depth.
  void updateSwimSettle();
  // Sweeps the physics body from position to resolvedPosition (wall bump,
  // shortened long moves) and steps it there.
  void syncPhysicsBody();

  // Take-off with speed (0: the default jump speed) and a rise limit of height.
  void startJump(float speed, int32_t unused, int32_t kind, float height);
  // A fall of kind (below 3: a short fall).
  void startFall(int32_t kind);
  // Landing: the airborne state ends; takeOffHeight then holds the fall distance.
  void endFall();
  // Whether the character swims now, at position (null: the working one);
  // store keeps the answer in swimming.
  virtual bool shouldSwim(bool store, const float4* at = nullptr);
  void enterSwimming();
  void leaveSwimming();
  // Ground under position: a small sphere cast from 2.243 above to 50 below
  // against the ground filter (27), else the cached ground point, then
  // against water (2). 0 no ground; 1 ground without water; 2 ground under
  // water, 3 when the ground lies at most 1.243 above the water surface.
  // outPoint takes the ground point.
  int32_t probeGround(const float4& position, float4* outPoint) const;
  // Caches probeGround's ground point; true when found.
  bool updateGroundCache(const float4& position);
  // Frames spent under a ceiling more than 1.343 above the character; at 180
  // the arrangement slot is asked to withdraw it.
  void updateUnderCeilingTime();
  // Hugging with room to let go: ground in front and nothing in the way.
  bool hasHugReleaseSpace();

  // Status shortcuts (ladder, hug, hands, calling, sub-menu, emotion).
  // Result codes: 0 accepted, 10 invalid id, 26 busy, 66 no status.
  virtual int32_t requestLadder(int32_t ladderId);
  int32_t getLadderState() const;
  bool isLadderIdle(bool arg) const;
  bool isOffLadder() const;
  int32_t getLadderId() const;
  bool isNotHugging() const { return !hugStatus.isActive(); }
  bool isHandsFree() const { return !handsStatus.isActive(); }
  bool isNotCalling() const { return !callingStatus.isActive(); }
  bool isNotInSubMenu() const { return !subMenuStatus.isActive(); }
  bool isNotInEmotion() const { return !emotionStatus.isActive(); }
  bool isEmotionBusy() const;
  // Sit requests: 66 without the sit status, 26 while it is busy, else the
  // request's result; on success the seat is stored and the sit flag cleared.
  virtual int32_t requestSitState(int32_t seat);
  // The networked form: busy while active at all; on success the sit timer is 120.
  int32_t requestSitStateCm(int32_t seat);
  // Locks (status flag bits 0 and 1) or unlocks (bit 1 cleared, bit 0 set)
  // a sit status in state 2 or below.
  void setSitLock(bool on);
  bool isSitActive() const { return sitStatus.isActive(); }
  bool isSeated() const;
  bool isSeatedFree() const;
  // The calling status's pair (0, 0xFF) requested: true when accepted.
  virtual bool resetCallingStatus();
  // Asks a sub-menu status in state 4 or below to close.
  void closeSubMenu();
  // Stores the emotion and sets its request flag.
  void requestEmotion(int32_t id);
  bool isEmotionLocked() const;
  bool isEmotionActive() const;
  // Rank 1 in the chara data and not on the player's side.
  bool isRank1Enemy() const;
  // The character's team exists and names it as its leader.
  bool isTeamLeader() const;
  // Turn status: state or reserved state 2 or 4 (A); inactive, or active in
  // state 2 or 4 with sub-state 3 or 4 (B).
  bool isTurnStateA() const;
  bool isTurnStateB() const;
  // Chara data category byte in {4, 10, 16} (A) or {1, 2, 7, 8, 13, 14} (B).
  bool isCategoryA() const;
  bool isCategoryB() const;
  // No player controller, not humanoid, and a controller kind other than 7 and 10.
  bool isAutonomousNonHuman() const;
  // The controller's interruption answer (0 without a controller).
  virtual int32_t interruptControllerAction(int32_t a, int32_t b);
  // Counts one input on the fierce-competition status (id 21) when present.
  void countCompetitionInput();
  // Byte 5 of the appearance record for a humanoid model, else byte 66 of
  // the parameter setting record (0 without one).
  uint8_t getBodyClassByte() const;
  // The engagement word answers (bit 3 with lockableOnly, else bit 1) once
  // evaluated; the hate manager before that.
  bool isInCombat(bool lockableOnly) const;
  // The hate manager's answers for this character: bit value 2 some holder's
  // record reaches the minimum hate value, 8 such a holder is alive and can
  // be locked on.
  uint32_t readHateTargetBits() const;
  // |angle| within the guard half-angle (the own one, else half the default
  // guard angle), or within the live owner's.
  bool isInGuardArc(float angle) const;
  // Chara data category 6..11 (fliers).
  bool isCategory6To11() const;
  // The physics filter of the character's own rays and casts: with the
  // query flag 15 on the party's side, else 16; otherwise 28 for a
  // multi-body kind, 2 for kinds above 252, 4 on the party's side, 2
  // without a team and 5 with one.
  int32_t getCollisionFilter(int32_t query) const override;
  // The warp's ground fit: the point limited to the reference's step range
  // and checked along the way, the surface probe, swimming and hover height.
  void fitWarpToGround(float groundY);
  // A player's way from position to resolvedPosition probed for steps and
  // drops: the fall kind to start (-2 none); sets resolvedPosition.y on ground.
  int32_t probeStepWay(float groundY, float diff, float reach, int32_t filter);

  // collisionFlags bit value 2: the ground step runs; detailLevelFlags bit
  // value 4: the detail level turns it off.
  static constexpr uint8_t kCollisionFlagGround = 2;
  static constexpr uint8_t kDetailFlagNoGround = 4;
  static constexpr int32_t kWallSurfaceA = 11, kWallSurfaceB = 12;
  uint8_t detailLevelFlags = 0;

  float gravityScale = 0.0f;     // 1 normal; 0 unscaled; negative: no gravity
  float riseLimit = 0.0f;
  float riseStartHeight = 0.0f;
  float riseTime = 0.0f;
  uint8_t groundHitKind = 0;     // 1 hit, 2 missed, 0 not cast
  float groundSlope = 0.0f;      // radians from the vertical
  float maxSlopeSeen = 0.0f;
  float groundDelta = 0.0f;
  float stepUpHeight = 0.0f;
  float stepAngleDeg = 0.0f;
  float slideAngleDeg = 0.0f;
  float fallGraceTimer = 0.0f;
  float slideTime = 0.0f;
  uint8_t slideLanded = 0;
  float slideLandingHeight = 0.0f;
  uint8_t landedThisFrame = 0;
  uint8_t forceGravity = 0;
  float collisionHoldTime = 0.0f;
  uint8_t inWater = 0;
  float waterHeight = 0.0f;
  float4 waterNormal{};
  float swimBobSpeed = 0.0f;
  float swimDepth = 0.0f;
  float swimDepthTarget = 0.0f;
  float swimBobAmplitude = 0.0f;
  uint8_t noSwim = 0;
  uint8_t shortFall = 0;
  uint8_t jumpKind = 0;
  int32_t groundMaterial = -1;
  // Footstep ids of the ground material and its flag byte.
  struct GroundSounds {
    uint16_t ids[3] = {0, 0, 0};
    uint8_t flag = 0;
  } groundSoundIds;
  float4 groundCachePoint{};
  uint8_t groundCacheValid = 0;
  float underCeilingTime = 0.0f;
  float guardHalfAngle = 0.0f;

  // ---- Turning, facing, look and gaze --------------------------------------------
  // The facing is `yaw` (radians, 0 along +z, wrapped into -pi..pi). Turn and
  // look requests are written between phases; the turning step (move phase)
  // proposes resolvedAngle, which the position commit makes the facing.
  static constexpr float kLargeTurn = 2.0943952f;        // 2pi/3
  static constexpr float kTurnSnapAngle = 0.017453292f;  // 1 degree
  static constexpr float kAutoTurnRate = 0.075f;         // share of the remainder per step at speed 0
  static constexpr uint8_t kTurnDirectionNone = 0xFE;
  static constexpr uint16_t kTurnFootChoose = 0xFFFE;    // a foot value that asks chooseTurnFoot to pick one

  // Sets the facing at once (applied by the next turning step): closes every
  // turn, asks for a model reset. Returns the wrapped yaw.
  float setDirection(float yaw);
  // Opens a turn request toward yaw at speed radians per step (0: the
  // automatic rule); direction 0 positive only, 1 negative only, others the
  // shorter way. clearState also clears faceTarget and the pivot mode.
  void setTurnTarget(float yaw, float speed, bool clearState, uint8_t& direction);
  // Picks the turn direction (when 0xFE) and the foot (when 0xFFFE: 2 for a
  // front turn in direction 0 or a back turn in another direction, else 1).
  // True when the foot is below 35 and the direction 0 or 1 (or 253 with allowUndecided).
  bool chooseTurnFoot(float yaw, uint16_t& foot, uint8_t& direction, bool allowUndecided);
  // Turns to yaw pivoting on attach point foot (stopping a move first when stop).
  void turnWithPivot(float yaw, bool stop, float speed, uint16_t& foot, uint8_t& direction, uint8_t pivotParam);
  // Starts a timed turn toward target. result: 0 accepted, 10 no target, 18
  // out of range (distance of maxDistance or more, or beyond maxAngle in the
  // allowed direction).
  void turnToCharacter(int32_t* result, CChrBase* target, int16_t trackFrames, float speed, float parameter,
                       float maxAngle, float maxDistance, uint8_t& direction, float parameter2, uint8_t parameter3);
  // The same pivoting on a foot (chosen when 0xFFFE or the direction 0xFE);
  // result 10 when no foot or direction can be chosen or the foot's attach point is missing.
  void turnToCharacterWithPivot(int32_t* result, CChrBase* target, int16_t trackFrames, float speed, float parameter,
                                float maxAngle, float maxDistance, uint16_t& foot, uint8_t& direction,
                                float parameter2, uint8_t parameter3, uint8_t pivotParam);
  // Starts an eased turn from the facing to endAngle over duration frames;
  // result: 0, or the curve start's refusal.
  void startTurnCurve(int32_t* result, float endAngle, float duration, uint8_t easing, uint8_t& direction);
  // The turning step of the move phase: a pending facing, else the turn
  // curve, else the open request, each proposing resolvedAngle and bodyYaw.
  void updateTurning();
  // The setting record's angle tolerance (byte 142, degrees), 5 degrees without one.
  float getAngleTolerance() const;
  // The setting record's sight half angle (byte 145, degrees); pi when its
  // sight kind (byte 144) is 0 or without a record.
  float getSightHalfAngle() const;
  // Empties faceTarget (state word -2, hold time 0) and the pivot mode.
  void clearFaceTarget();

  // Look (head) and gaze (eyes) targets.
  void lookAtPoint(const float4& point, float frames, float param, const float extra[4]);
  void lookAtXyz(float x, float y, float z, float frames, float param, const float extra[4]);
  // Only for a target with a model.
  void lookAtCharacter(CChrBase* target, float frames, float param, float blend);
  void clearLookTarget(float frames);
  // Only for a target with a model.
  void gazeAtCharacter(CChrBase* target, float a, float b, float c, bool keep);
  void gazeAtPoint(const float4& point, float frames);
  void gazeInDirection(float yaw, float pitch, float frames);
  // A pending reset makes the clear immediate (frames 0).
  void clearGazeTarget(float frames);
  // The current model plays one of its gaze tracks and the gaze handle resolves.
  bool isGazeActive() const;
  // Passed to each model's look controller.
  void setLookLimits(const float limits[4], float a, float b);
  // Restarts the face controllers over frames (0 or less: at once).
  void resetFaceControllers(float frames);
  // Each model with a motion state: look origin = base origin - a, look
  // target offset = base offset + b, then its look data is refreshed.
  void setLookOffsets(const float4& a, const float4& b);
  // The controller's lock-on record while it is locked with a valid point, else null.
  const CChrLockOnRecord* lockedOnRecord() const;

  float resolvedAngle = 0.0f;
  float prevAngle = 0.0f;
  float pendingAngle = 0.0f;
  uint8_t anglePending = 0;
  float turnTargetAngle = 0.0f;
  float turnSpeed = 0.0f;
  uint8_t turnRequested = 0;
  uint8_t turnDirection = kTurnDirectionNone;
  float turnStep = 0.0f;
  float bodyYaw = 0.0f;
  CChrTurnCurve turnCurve;
  // Pivot: mode 0 by angle, 1 facing a character, 2 following the turn
  // curve; active makes the movement step rotate about pivotPoint (x, facing, z, w).
  uint8_t pivotMode = 0;
  uint8_t pivotActive = 0;
  uint8_t pivotParam = 0;
  float4 pivotPoint{};
  // Asks the model set for a reset (the facing jumped or turns fast).
  uint8_t modelResetRequest = 0;
  float lookMarker = -10000.0f;
  uint8_t gazeResetPending = 0;
  // Where other characters look and gaze at this one: the head point and the
  // two eye points (kept up to date by the model code).
  float4 headPoint{};
  float4 eyePoints[2] = {};
  float4 eyeMidpoint() const {
    const float4& a = eyePoints[0];
    const float4& b = eyePoints[1];
    return float4{(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f, (a.w + b.w) * 0.5f};
  }

  // ---- Look upkeep, footsteps and water effects
  // Head controls beside the four above: the head hold mask (any model's mask
  // set answers true), the look channel's parameters, the two float values and
  // the sub-object flag of each humanoid model, and the flag byte kept for the
  // current model.
  void setHeadMaskBits(uint32_t bits, bool on);
  bool isHeadMaskSet() const;
  void setHeadLookParams(int32_t kind, float a, float b, uint32_t word);
  void setModelValueA(float value);
  void setModelSubFlag(uint8_t flag);
  void setModelFlagByte(uint8_t flag);
  uint8_t modelFlagByte = 0;

  // The foot (0 or 1) that touches down this frame in motion m at frame x,
  // by the cycle percent against prevCyclePercent; 2 for none.
  int32_t getFootstepFoot(int32_t motion, float frame) const;
  // The same for the walk and run variants 101, 201, 210 and 220, whose
  // strike points depend on the battle status.
  int32_t getSpecialFootstepFoot(int32_t motion) const;
  // The point the script controller uses: without a physics body, the base
  // of posture 0's first shape when it is engaged; else position.
  void getScriptAnchorPosition(float4* out) const;

  // Footstep and landing switches (the event commands turn them off), and
  // the ground material's ids (-1 none): the footstep sound base (+1 heavy
  // step, +2 landing), the footprint effect (the alternative one for foot
  // 0), the landing effect, and whether footprints tilt with the ground.
  uint8_t footstepSoundOn = 1;
  uint8_t landingSoundOn = 1;
  uint8_t footprintOn = 1;
  uint8_t landingEffectOn = 1;
  int16_t footstepSoundBase = -1;
  int16_t footprintEffectId = -1;
  int16_t footprintEffectIdAlt = -1;
  int16_t landingEffectId = -1;
  uint8_t footprintTilt = 0;
  // While set no footprint, landing, water or map body effect is made; while
  // effectHideCount (or effectHideCount2) is negative footsteps and body
  // effects stay off.
  uint8_t effectsOff = 0;
  // Water effects: wanted, the variant added to the ring and wake ids, one
  // ripple timer per ripple point (frames); the map body effect's wait
  // (frames) and its effect id (-1 none).
  uint8_t waterEffectsOn = 1;
  int8_t waterVariant = 0;
  float rippleTimers[2] = {0.0f, 0.0f};
  float mapEffectTimer = 0.0f;
  int32_t mapEffect = -1;
  // A body effect of this character (owned by its handle and key) at a point,
  // turned by rotation (pitch, yaw, roll), at a scale, in an effect mode;
  // the effect id, or -1 without an effect manager or when it refuses.
  int32_t makeBodyEffect(int32_t effectId, const float4& at, const float4& rotation, float scale, int32_t mode);
  // Moves the effect stored in id while the manager holds it alive; else
  // makes it anew (scale 1) and stores its id.
  void keepBodyEffect(int32_t& id, int32_t effectId, const float4& at, const float4& rotation, int32_t mode);

  // ---- Skill use, skill-action requests and skill-action plays -----------------
  // A skill-action request as the play manager takes it. The pending copy is
  // filled by every request; the active play holds the one that starts (its
  // play manager handle is skillActionPlayId).
  struct SkillActionRequest {
    uint16_t skillId = 0;      // 0: a plain action
    int32_t value = -1;        // the skill's play value x 10 (+1 for the body variant)
    int16_t playId = -1;       // the play manager's action id (-1: none)
    int16_t variant = 0;
    int32_t paletteCode = -1;  // input code of the palette slot that used the skill
    int32_t extra = -1;
    uint16_t linkValue = 0;
    uint8_t optionA = 0;
    uint8_t optionB = 0;
  };
  // What a caller files: an action id with its value, or a skill (id not 0).
  struct SkillActionRequestArgs {
    int32_t actionId = -1;
    int32_t value = -1;
    int32_t paletteCode = -1;
    uint16_t skillId = 0;
    uint16_t linkValue = 0;
    bool timesTen = false;  // the value of a plain action is given in tenths
  };
  static constexpr int32_t kPreparedLinkedMax = 10;
  // The five skills of a guard rebound and the four distance thresholds between them.
  struct ReboundBlock {
    uint16_t skills[5] = {};
    float thresholds[4] = {};
  };
  // Play-flag bits of useSkill: 0-5 the costs to pay (bit 0 also deducts the
  // paid gauge cost from the guard gauge, bit 1 the point cost from the point
  // gauge, bit 2 starts the cool-down); 6 and 7 pass through.
  static constexpr uint8_t kUseCostBits = 0x3Fu;
  static constexpr int32_t kLineChars = 1024;

  // Starts a skill: costs, the action state, self effects, the skill-action
  // request, progress and cool-down. False without a record, on a refused
  // payment or a refused main state (the controller is told; the request
  // blocks stay as they were).
  virtual bool useSkill(uint16_t skillId, uint8_t* playFlags, int32_t variant, int32_t paletteCode, uint8_t subState,
                        uint16_t linkValue, int32_t option);
  // Files a skill-action request; true when it became the active play
  // (false while a play runs: the pending copy keeps it).
  bool requestSkillAction(const SkillActionRequestArgs& request, int16_t variant, uint8_t optionA, uint8_t optionB,
                          int32_t extra);
  // Whether the play manager knows the skill's action variant; value
  // becomes value x 10 (+1 for the player's body kind on class-1 skills).
  bool resolveActionVariant(int32_t* actionId, int32_t* value, bool classOne) const;
  // The skill's impact after revisions 51 and 120 (at least 0).
  virtual int32_t getSkillRevisedValue(uint16_t skillId) const;
  // 1-3 by the play's charge against the skill's three thresholds; 0 without a play.
  int32_t getSkillChargeLevel() const;
  // The play record's value for the skill (0: any skill), 0 otherwise.
  float getSkillSetValue(uint16_t skillId) const;
  // The skill of a rebound block for the target's direction and distance.
  static uint16_t pickReboundSkill(const CChrBase& chr, const ReboundBlock& block, const CChrBase* target);
  // A guard rebound: repel the attacker, or chain into a kind-36 follow-up.
  bool onGuardRebound(CChrBase* attacker, float time, uint16_t followUp, uint16_t attackingSkill);
  // Down state 3 for a skill (refused behind a barrier of kinds 18/19).
  bool requestDownState(uint16_t skillId, float duration, int32_t flag);
  void notifyControllerRelease();
  bool isAltSkillMode() const;
  uint16_t getEffectiveSkillId(uint16_t* out, uint16_t skillId) const;
  // The skill-use info message (1014, 1011 or 1065) of flag-0x100 skills.
  static void postSkillUseLog(const CChrBase& chr, const SKILL_DATA& skill);

  // The running play's flags word and value word (nothing while no play runs).
  void addPlayFlags(uint32_t bits);
  void setPlayValue(uint16_t value);
  // Uses step index of the play's data: below 32 once, 32 and above always.
  bool usePlayStep(int32_t index);
  // Ends the running play: cancels the request and clears its offer.
  void endSkillActionPlay();
  // With condition 44, the chance of revision 237 turns the skill use into a
  // reaction-8 stagger.
  virtual bool rollSkillInterruption(const uint16_t* skillId);
  bool isHeldSkillType8() const;
  bool isPlaySkillForced(bool alsoLinked) const;
  virtual void notifyFinishArts(const ChrHandle& other);
  bool isFinishArtsParticipant(bool strict) const;
  // The place beside other at extra distance (and the facing toward it);
  // without other the own position and facing, false.
  bool getFinishArtsPlace(float4* position, float* facing, const CChrBase* other, float distance) const;
  // The networked class's skill-set value for the sit partner's kind.
  uint16_t getSkillSetValue(uint16_t* out) const;
  // Uses linked skill 1, 2 or 3 of a kind-7 skill.
  bool useSkillSetSkill1(const uint16_t* skillId) { return useSkillSetSkill(skillId, 1); }
  bool useSkillSetSkill2(const uint16_t* skillId) { return useSkillSetSkill(skillId, 2); }
  bool useSkillSetSkill3(const uint16_t* skillId) { return useSkillSetSkill(skillId, 3); }
  // A text balloon for the character (120 frames, forced).
  virtual bool showBalloonText(const char16_t* text);
  bool showBalloonTextFor(const char16_t* text, int32_t duration, int32_t unused, bool forced, uint8_t peer);
  // Says a line: its message text in the sub-message window and its voice.
  virtual bool sayLine(int32_t lineId, int32_t value, int32_t unused, int32_t kind, bool forced);

  // Operations of later topics the skill code calls (resting answers).
  // Asks an active event request slot to stop at the next pass.
  virtual void cancelEventRequest(int32_t slot);
  // The character's voice of a kind (negative as int32: the last one),
  // played at it; remembers the kind.
  virtual void playVoiceById(uint32_t voiceId, bool keep);
  virtual void dismissAllSummoned();
  // Wears the gear set of the palette slot an input code names (see chr_equip.cpp).
  virtual void applyPaletteGear(int32_t paletteCode);
  // Back to the normal equipment in slots 2-6 while a gear set is worn.
  virtual void restorePaletteGear();
  // Once per frame outside event scripts: drains while not free, refills
  // after the delay while free; nothing while the maximum is 0.
  virtual void updateHoldGauge(bool free);
  // The active and armed bytes of the event request slots.
  uint8_t eventSlotActive[4] = {};
  uint8_t eventSlotArmed[4] = {};

  SkillActionRequest pendingSkillAction;
  SkillActionRequest activeSkillAction;
  // Set when the pending copy was filed while a play ran: it takes over the
  // play once that play ends or is cancelled.
  uint8_t pendingSkillQueued = 0;
  uint8_t skillActionRequested = 0;
  uint8_t skillActionCancelRequested = 0;
  uint8_t pendingPlayByte = 0;
  uint32_t lastPlayHandle = 0;
  // The linked entries prepared by a guard rebound for its follow-up skill.
  CSaLinkedEntry preparedLinked[kPreparedLinkedMax];
  uint16_t preparedLinkedSkill = 0;
  int32_t preparedLinkedCount = 0;
  float barrierValue = 0.0f;
  float storedGuardAmount = 0.0f;
  // The rebound time a guard rebound gives its attacker (-1: none).
  float reboundTimer = -1.0f;
  float downTime = 0.0f;
  uint8_t releaseByte = 0;
  uint8_t altSkillMode = 0;
  uint8_t announceSkill = 0;
  float postSkillTimer = 0.0f;
  float postSkillScale = 1.0f;
  uint8_t cooldownLock = 0;
  uint8_t keepsCooldowns = 1;
  float finishArtsTimer = 0.0f;
  int32_t comboStep = 0;
  // The character's unlock bit for skill progress while the game locks it,
  // and its learn rate.
  uint8_t progressUnlock = 0;
  float skillLearnRate = 1.0f;

  // The band 0-3 of a skill progress value.
  static int32_t classifySkillProgress(int32_t progress);
  // Takes the paid gauge cost from pool A (flag bit 0) and the point cost
  // from pool B (bit 1), each kept within 0 and its maximum.
  void deductPaidCosts(uint8_t flags, int32_t gaugeCost, int32_t pointCost);

private:
  bool useSkillSetSkill(const uint16_t* skillId, int32_t number);
  void resetSkillActionRequests();
  bool paletteHoldsSkill(uint16_t skillId) const;
  void addSkillProgress(const SKILL_DATA& skill, uint16_t skillId);

public:

  // ---- Motion requests, motion ids, speeds and playback rates, motion application
  // Requests. A motion set of -1 picks the character's set (humanoid models:
  // 1 while the battle status is below state 2); 0 and 1 are taken as given,
  // larger values mean 0. Blend -2 is the default blend stretched by the
  // motion speed factor; start frame -1 continues at the current motion's
  // phase. The serial of the request, or -1 when refused: in attacked state 3
  // a wait or base motion (below 100) is not requested, nothing is written.
  int32_t buildMotionRequest(CChrMotionRequest& record, int32_t motionId, float speed, float blend, float startFrame,
                             uint8_t flag, int32_t motionSet, int32_t channel);
  // The same into the character's own channel (clamped to 0..2).
  int32_t buildMotionRequestOnChannel(int32_t motionId, float speed, float blend, float startFrame, uint8_t flag,
                                      int32_t motionSet, int32_t channel);
  // The same with the character's motion set, blending with full weight.
  int32_t buildFullWeightMotionRequest(int32_t motionId, float speed, float blend, float startFrame, uint8_t flag,
                                       int32_t channel);
  // Channel 0 plays at rate (times the motion speed factor); without a motion
  // there only the speed is applied.
  void setChannel0Speed(float rate);
  // The motion speed factor (the parameter record's, 1 without one or at 0 or below).
  float getMotionSpeedFactor() const;
  float getInverseMotionSpeedFactor() const { return 1.0f / getMotionSpeedFactor(); }
  // 1 for a humanoid model while the battle status exists below state 2, else 0.
  int32_t getAutoMotionSet() const;
  // -1 gives the automatic set, 0 and 1 stay, other values give 0.
  int32_t resolveMotionSet(int32_t set) const;

  // Queries of the current model's motion (the stated default without one).
  // The length of a motion (the current length when it is the one playing in
  // the automatic set); 1 without a model.
  virtual float getMotionLength(int32_t id, int32_t set) const;
  float getMotionLength() const override { return getCurrentMotionLength(); }
  // The motion's table entry (its loop start), or null.
  virtual const CChrMotionEntry* getMotionData(int32_t id, int32_t set) const;
  const void* getMotionData() const override { return getCurrentMotionData(); }
  // The model reports the motion's end; with lookAhead also when this
  // frame's advance reaches the end. Without a model: true unless the key flag is set.
  virtual bool isMotionFinished(bool lookAhead) const;
  bool isMotionFinished() const override { return isMotionFinished(false); }
  // The motion the model plays (0 none, -1 no motion state); without a model
  // the motion requested on the channel.
  virtual int32_t getMotionId(int32_t channel) const;
  int32_t getMotionId() const override { return getMotionId(0); }
  float getCurrentMotionFrame() const;
  float getCurrentMotionLength() const;
  const CChrMotionEntry* getCurrentMotionData() const;
  float getMotionPlaySpeed() const;
  // The motion exists in the current model's banks for the set (-1 automatic).
  bool hasMotion(int32_t id, int32_t set = -1) const;
  // The model plays id, or channel 0 requests it.
  bool isMotionPlaying(int32_t id) const;
  // (frame + offset) / length of the current motion; run, dash and swim-run
  // motions count one third of their length as a cycle. A length of 0 answers 1.
  float getCyclePhase(float offset, float* length = nullptr, float* frame = nullptr) const;
  bool isMotionHeld() const;
  // The current model (and the fallback one while it fades out) takes the
  // motion controller's forced parameter.
  void setModelMotionParam(float value, uint8_t flag);
  // Any of the set's models answers its status query with true.
  bool anyModelReports() const;

  // Motion ids by situation.
  virtual int32_t getWaitMotionId() const;
  int32_t getWalkMotionId() const;
  int32_t getRunMotionId() const;
  int32_t getSwimWaitMotionId() const;
  // 202 (variant 1) or 203; 204/205 for chara id 2 in battle.
  int32_t getRunStartMotionId(int32_t variant) const;
  // 7 and 6 while stepping over (with and without the high step), 1 with
  // run input, else 0.
  int32_t getJumpColumn() const;
  // The jump, fall or landing motion of a phase (0..5); the wait motion otherwise.
  int32_t getJumpMotionId(int32_t phase) const;
  int32_t getStepOverParam() const;
  // The pose motion of the skill that holds the character (phase 0..4).
  int32_t getSkillPoseMotionId(int32_t phase) const;
  // One of three candidates the model has, other than the one playing when
  // two or more remain (drawn from the shared generator); fallback when none.
  int32_t pickRandomMotion(int32_t fallback, const int32_t candidates[3]) const;
  bool isIdleMotion(int32_t id) const;
  virtual bool isWalkMotion(int32_t id) const;
  bool isRunVariantMotion(int32_t id) const { return id == 210 || id == 220; }

  // Locomotion speeds (distance per 1/60 s step; 0 below 0.0001).
  float getWalkSpeed() const;
  float getRunSpeed() const;
  float getDashSpeed() const;
  float getSwimSpeed() const;
  // The movement set of the speeds and rates (the always-battle flag forces 1).
  int32_t getMovementSet() const;
  // A humanoid model under a player controller, or a remote character.
  bool isControlledHumanoid() const;
  // The walk or run speed from the strides (cached per movement set).
  float computeStrideSpeed(bool run) const;
  // Forgets the cached walk and run speeds (model set or parameter record changed).
  void resetLocomotionSpeedCache();
  // Installs the parameter records the motion choices read (null: none).
  void setMotionParams(const CHR_MOTION_PARAM* motion, const CHR_MODEL_MOTION_PARAM* model);

  // Playback rates: the rate that matches the feet to the speed (1 when undefined).
  float getMoveAnimScale(int32_t set) const;
  float getWalkVariantRate101() const;
  float getWalkVariantRate103() const;
  float getWalkVariantRate420() const;
  float getWalkVariantRate690() const;
  float getRunRate(int32_t set) const;
  float getRunVariantRate210(int32_t set) const;
  float getRunVariantRate210Auto() const;
  float getRunStartRate(int32_t set) const;
  float getSpecialRunRate(int32_t set) const;
  float getSpecialRunRateAuto() const;
  float getRunVariantRate740() const;
  float getDashRate(int32_t set) const;
  float getDashRateAuto() const;
  float getDashVariantRate301() const;
  float getDashVariantRate302() const;
  float getDashVariantRate741() const;
  float getSpecialDashRate() const;
  float getSwimRate() const;
  float getDefaultRunRate() const;
  float getControlledMoveScale() const;

  // Once per frame (main update): hands the filled channels to the model set
  // and empties them; requests wait while the motion time scale (category
  // bit 12, passed in when the caller has read it) is 0 unless a channel asks
  // to apply now.
  void applyMotionRequests(float motionTimeScale);
  void applyMotionRequests();
  // Motion predicates; a negative motion means the one playing on channel 0.
  bool isDashMotion(int32_t motion) const;
  bool isLocomotionMotion(int32_t motion) const;
  bool isLandingMotion(int32_t motion) const;
  bool isSwimMotion(int32_t motion) const;
  bool isSwimRunMotion(int32_t motion) const;
  bool isSeatKind2OrRange17000Motion(int32_t motion) const;
  bool isMotionInRange17000(int32_t motion) const;
  bool isFinishingMotion() const;
  bool isFinishingMotionDone() const;
  bool isRunVariantDone(bool lookAhead) const;
  bool isDashVariantDone() const;
  bool isJumpStartDone() const;
  bool usesBattleMovementSet(bool includeReserved) const;
  bool isPlayingMimicMotion() const;
  // The motion a mimicking character copies (-1 none).
  int32_t getMimicMotionId() const;
  // A frame value of a motion's table row resolved to frames (row 0..3;
  // -2 - p: p percent of the motion, -1: its length); at least 0.
  float resolveMotionFrame(int32_t motionId, float frame, int32_t row) const;

  // The three motion channels, their serial counters and the records.
  CChrMotionRequest motionChannels[3];
  int32_t motionSerials[3] = {0, 0, 0};
  const CHR_MOTION_PARAM* motionParam = nullptr;
  const CHR_MODEL_MOTION_PARAM* modelMotionParam = nullptr;
  // Walk and run speeds per movement set (-1: not computed); filled by the
  // speed queries of the character's own jobs.
  mutable CChrSpeedCache locomotionSpeedCache;
  // The facing when the models last accepted a motion request.
  float motionStartAngle = 0.0f;

  // ---- Battle mode, guard judgement and hit reports ----------------------------------
  // Guard outcomes of judgeGuard (and the g of reportHit).
  static constexpr int32_t kGuardNone = 0, kGuardGuarded = 1, kGuardBroken = 2, kGuardCountered = 3,
                           kGuardActionKind1 = 6, kGuardJust = 8, kGuardAvoided = 9, kGuardStrong = 11;
  // Bits of the battle status's flag byte set by a stance change: the first
  // flag, and set when the second flag was false.
  static constexpr uint8_t kBattleFlagFirst = 1u << 0, kBattleFlagNotSecond = 1u << 1;
  // The damage outcome of a hit the allied skill hears about.
  static constexpr uint8_t kDamageOutcomeAllied = 18;
  // Lock-list entries match on the key byte, key bit 14 and the chara id.
  static constexpr uint32_t kLockKeyMask = 0xFFFF40FFu;
  static constexpr float kLockDefaultTime = 120.0f;
  // Hold gauge defaults without a setting record.
  static constexpr float kHoldGaugeMinDefault = 300.0f, kHoldGaugeMaxDefault = 600.0f;
  static constexpr float kHoldGaugeDelayDefault = 300.0f, kHoldGaugeRateDefault = 0.01f;

  // The battle status's flag byte after a stance change.
  static void setBattleFlags(CChrStatus& battle, bool flagA, bool flagB);
  // True without a battle status; false while it is active, except that
  // with leaving set its state 2 counts as off.
  bool isBattleModeOff(bool leaving) const;
  // The guard outcome of an incoming hit (kGuard*). hitArea is the hit's area
  // code (-1 none); perfect is set when an unblockable hit lands inside the arc.
  int32_t judgeGuard(const CChrBase* attacker, bool missed, int32_t hitArea, int32_t actionKind, bool unblockable,
                     bool* perfect);
  // The counter code of the first skill (its byte 160) when it is one of the
  // two codes of the second skill's class (byte 22); 0 otherwise.
  static int32_t checkCounter(const CChrBase* chr, uint16_t firstSkillId, uint16_t secondSkillId);
  // The current action skill of kind 18 accepts area 1, of kind 19 area 3.
  bool isInAvoidArea(int32_t hitArea) const;
  // An avoided hit: the avoid effect at the hit, a turn toward the attacker,
  // the controller's notice, the battle event and the avoid skills of
  // condition 236.
  void handleAvoid(CChrBase* attacker, const DAMAGE_INFO& record, bool just);
  // The skill chains of the buffs of one type: the distinct buffs of the type
  // in the three lists (at most maxBuffs), each naming a chain of up to 5
  // consecutive existing skills from its skill id. Every skill of a chain whose
  // buff is not held is applied, or only the first such one with firstOnly.
  void applyBuffSkillChains(uint16_t buffType, int32_t maxBuffs, bool firstOnly);
  // Raises the event codes of a hit on the running skill actions of this
  // character and of the attacker.
  void reportHit(CChrBase* attacker, const CAtkObjBase* attackObject, int32_t outcome, bool missed, bool justAvoided,
                 bool perfect, bool scripted);
  // Raises the class code (68-71) and the sector code (60-67) of the
  // attacker's direction.
  void reportHitDirection(const CChrBase* attacker);
  // The class and sector codes of a relative yaw (radians).
  static void hitDirectionCodes(float yaw, int32_t* classCode, int32_t* sectorCode);
  // A battle event of kind 0..11 on the tension gauge (the owner's gauge when
  // the owner resolves). flags: bit 0 flagged, bit 1 excluded; value is the
  // mix of the two class-4 gains. The gauge's share after the event is
  // written to shareOut when given.
  void reportBattleEvent(CChrBase* other, float value, float* shareOut, uint32_t flags, int32_t kind);
  static constexpr uint32_t kBattleEventFlagged = 1u << 0, kBattleEventExcluded = 1u << 1;
  // The tension gauge in use: the owner's when the owner resolves, else the own.
  CTensionGauge& getTensionGauge();
  const CTensionGauge& getTensionGauge() const;
  // The share of a gauge value after revision 83, kept within 0 and the
  // side's limit.
  float tensionShareOf(float value) const;
  float getTensionShare() const;
  // The ability-based extras of a hit of amount x. hitRecord: the hit
  // record's bytes (the repeat byte at 403, flag bytes at 404 and 405); nothing
  // without one.
  static constexpr size_t kHitRecordRepeat = 403, kHitRecordFlags = 404, kHitRecordFlags2 = 405;
  void fillDamageExtras(DAMAGE_EXTRAS* extras, float amount, const uint8_t* hitRecord, const CChrBase* attacker) const;
  // The last hit's key and time (-1: 120 frames).
  void setLastHit(uint32_t key, float time);
  // Adds a key to lock list 0 or 1 (time -1: 120 frames); a known key keeps
  // the larger time; a full list (20) takes no new key.
  void addToLockList(int32_t list, uint32_t key, float time);
  bool isInLockList0(uint32_t key) const { return isInLockList(0, key); }
  bool isInLockList1(uint32_t key) const { return isInLockList(1, key); }
  bool isInLockList(int32_t list, uint32_t key) const;
  // Marks the members the attacker is; when every required member was hit,
  // this character takes attacked-state reaction 12.
  void checkAllMembersHit(const CChrBase* attacker);
  // Reaction 0 under state flag 18, else reaction 13 when flag is set; the
  // outputs stay untouched otherwise.
  void getReactionForHit(int32_t* state, int32_t* value, bool flag) const;
  // The hold gauge: drained while a special skill state holds, refilled after a delay.
  virtual bool isHoldGaugeEmpty() const { return holdGauge.maximum != 0.0f && holdGauge.value <= 0.0f; }
  void resetHoldGauge();
  // The mask of this character's bodies that may be hit: bit 0 itself, bits
  // 1-8 members 0-7; bodies already in hitInfo's hit set are removed.
  void getTargetMask(uint32_t* mask, const ATTACK_HIT_DATA* hitInfo) const;
  // 255 without a controller; 3 when its lock query (true) holds, 1 when
  // its lock query (false) holds, else 255.
  int32_t getControllerLockState() const;
  // The damage entry: the damage processing, the allied skill's notice of
  // outcome 18, then the outcome (0 when there was none).
  // extras (optional) receives the hit's extras record.
  virtual void receiveDamage(uint8_t* outcome, CAtkObjBase* attackObject, const DAMAGE_INFO* record,
                             DAMAGE_EXTRAS* extras = nullptr);
  // The damage processing of a hit: ignore, negate, guard, avoid, heal or
  // land it (outcome byte: 1 landed, 10 no record, 18 not counted; extras
  // record out, zeroed by the caller).
  virtual void processDamage(uint8_t* outcome, const DAMAGE_INFO* record, DAMAGE_EXTRAS* extras);
  // The owner character (null: none), and whether its member entry shares damage.
  CChrBase* getOwner() const { return ownerHandle.get(); }
  virtual bool isMemberFlagA() const;
  // The owner's share of a member's damage (percent).
  float damageSharePercent = 0.0f;
  // The attacker's guard skill and whether the skill set holds a counter skill.
  virtual uint16_t getGuardSkillId() const { return 0; } // later
  virtual bool hasCounterSkill() const { return false; } // later

  // Whether the running skill action lets a hit on this character raise code 30.
  virtual bool playAllowsHitEvent() const { return false; } // later
  // The allied skill: whether it accepts the attacker's counter skill, and its
  // notice of a hit this character took from the attacker's key.
  bool alliedSkillAccepts(const CChrBase* attacker, uint16_t skillId) const;
  void notifyAlliedSkillHit(uint32_t attackerKey);

  // Above 0 while a just guard may be taken, and while an avoid window runs (frames).
  float counterWindow = 0.0f;
  float avoidWindow = 0.0f;
  // The character's battle counter (cleared when battle mode is left).
  int32_t battleCounter = 0;
  // Bit 0 of the no-hit byte keeps hits off the body.
  uint8_t noHit = 0;
  uint8_t memberHitMask = 0;
  uint8_t memberRequiredMask = 0;
  struct HoldGauge {
    float value = 0.0f;
    float maximum = 0.0f;
    float delay = 0.0f;
  };
  HoldGauge holdGauge;

  // ---- Skill and action usability -----------------------------------------------
  // Whether an action of a kind may start now: the "act_cancel.dat" row of
  // the kind (skill families re-derived from the skill, findActCancelRow)
  // and the permission byte in the column of the character's action state
  // code; where the cell asks, the new skill's interrupt priority against
  // the running skill's resistance. allowLevel3: permission 3 also allows
  // without a skill record and uses the alternative priority. When the new
  // skill outranks the running one, *interrupted (when given) becomes 1 and,
  // with notify, the controller hears of it for group-A skills. A missing
  // table, row or record, or code 48, refuses; refusals report nothing.
  virtual bool checkSkillUse(int32_t kind, const uint16_t* skillNo, bool allowLevel3, uint8_t* interrupted,
                             bool notify) const;
  // checkSkillUse with the skill number in the low 16 bits of *value
  // (null: none) and level 3 not allowed.
  bool checkSkillUseFor(int32_t kind, const uint32_t* value, uint8_t* interrupted, bool notify) const;
  // What the character is doing now, as one of the 49 action state codes
  // (0..47 columns of the permission table, 48 refuses everything).
  int32_t getActionStateCode(int32_t kind) const;
  // The permission row of an action kind; kinds 3-6 and 12 are re-derived
  // from the skill (50000-50023 and free actions 12; types 8, 5, 3 give 3,
  // 5, 6; other types 4). Null while the tables are not loaded or no row has
  // the kind.
  static const ACT_CANCEL_DATA* findActCancelRow(int32_t kind, const uint16_t* skillNo);
  // The running play is marked (its phase value is 1); false while no skill action plays.
  bool isSkillPlayMarked() const;
  // The held skill (getActionSkillId) has kind byte 1; the flagged form also
  // needs flag 0x8000.
  bool isHeldSkillKind1() const;
  bool isHeldSkillKind1Flagged() const;
  // False during event scripts of start kind 0 or 3, while mimicking
  // (status 31 active or reserved), with state flag 19, when not
  // actionable, or while the held skill is of category 21.
  virtual bool canBeLockedOn() const;
  // 36 for a class-3 skill, else 0 (null: 0).
  static void getSkillCostKindMask(uint8_t* out, const SKILL_DATA* skill);
  // Skills of type 1, 2 or above 5 whose use-counter class is 1, 2, 3, 5,
  // 10 or 15 count their uses in both counters (saturating at 100000000);
  // resetSkillUseCount sets both to 0 for such a skill.
  void countSkillUse(const SKILL_DATA* skill);
  void resetSkillUseCount(const uint16_t* skillNo);
  static constexpr uint32_t kSkillUseCountMax = 100000000u;

  // The pending line-and-skill request (all zero when empty).
  struct QueuedLineRequest {
    int32_t valueA = 0;
    int32_t lineKind = 0;
    uint16_t skillNo = 0;
    int32_t priority = 0;
  };
  QueuedLineRequest queuedLineRequest;
  // Stores a line-and-skill request: line kind 6001 waits for no attacked
  // reaction (main state 6, current or reserved); a pending request with a
  // non-zero priority not below the new one keeps its place. True when
  // stored with a line kind other than 0.
  bool queueLineAndSkill(const int32_t* valueA, int32_t lineKind, const uint16_t* skillNo, int32_t priority);
  // Reserves a skill for the command-move status: the skill's costs of the
  // kinds in *costKinds (6 bits) must be affordable; bit 0 pays the gauge
  // cost from pool A, bit 1 the point cost from pool B (kept within 0 and
  // the maximum); then the skill number and the argument are stored, the
  // reservation marked changed and the status's skill-reserved flag set.
  // False without a record or when a cost is refused.
  bool reserveCommandSkill(const uint16_t* skillNo, int32_t unused, const uint8_t* costKinds, int32_t argument);
  // Free for the queued skill: actionable, not held by the world, main
  // status idle (current or reserved 0), no skill action, not in battle, no
  // event request slot active or armed.
  bool isFreeForQueuedSkill() const;
  // The command-move status's skill reservation.
  struct CommandSkillReservation {
    uint16_t skillNo = 0;
    int32_t argument = 0;
    uint8_t changed = 0;
  };
  CommandSkillReservation commandSkill;
  uint32_t skillUseCounters[2] = {0, 0};

  // ---- Action gating, move-state groups, pending orders, priority key; revisions
  // Whether the character may start a new action now (false at the first
  // refusing rule): event control; attacked (while the attacked machine is
  // not idle) or down; an AI character without a move request that is
  // attached or in battle stance; sitting; restriction bit 10; the game's
  // action lock for a player-controlled character; skill plays, windows and
  // events; turning, or a main state other than 0 outside an open skill
  // window; a busy controller; holy charge state 4 (unless allowDuringSkill);
  // calling; the event's run; the co-op lock and the AI movement permission;
  // mimicking.
  bool canAct(bool allowDuringSkill) const;
  // Move status (id 2) groups; a group holds when the current state or a
  // reserved state lies in it. False without a move status.
  bool isMoving() const;
  bool isMoveStatusIdle(bool includeReserved) const;
  bool isMoveStateGroup1() const;
  bool isMoveStateGroup2() const;
  bool isMoveStateGroup3() const;
  // Also true when the move status exists but is not active.
  bool isMoveStateGroup4() const;
  // The ladder status (id 1) in (1, 0-3), 2, 3 or (0, 3-10), current or reserved pair.
  virtual bool isOnLadder() const;
  // The step-over status (id 3) is active in state 1 (current or reserved);
  // the high form also needs its high-step flag.
  bool isSteppingOver() const;
  bool isSteppingOverHigh() const;
  // False for a humanoid model in battle stance (battle status active, not in state 1).
  bool isFreeOfBattleStance() const;
  // Not in main state 12, not calling, the controller not busy, no ladder.
  bool canStartLocomotion() const;
  // The jump status (id 4) has the pair (5, 2) as current or reserved pair.
  bool isJumpState5Sub2() const;
  // The motion of channel 0 is 400, 401 or 410.
  bool isPlayingMotion400Set() const;
  // The current model's cloth check; false without a model.
  bool areModelClothValuesValid() const;
  // Requests the mimic status's closing sub-state (3 for states 0 and 1, 4
  // for states 2 and 3) when it is active and not in it yet.
  void finishMimicPhase();
  // The mimic status is active or reserved and the rank byte is neither 0 nor 5.
  bool isMimicking() const;
  // The setting record's byte 150 is set (false without a record).
  bool getParamCollisionFlag() const;
  // The skill-action play id while a skill action plays, else 0.
  int32_t getSkillActionPlayIdChecked() const override;
  int32_t getSkillActionPlayIdChecked2() const override { return getSkillActionPlayIdChecked(); }
  // Team members other than this one (up to 30) that are not down (main
  // state 7, current or reserved); 0 without a team.
  int32_t countLivingTeamMates() const;
  // Kept at 1 HP or more by changeHp: a personal-extra character (record
  // kind 3) outside the player's group, on a map that allows it, matching
  // condition 55206.
  bool isDeathProtected(bool extra) const;
  // The player's order to a companion (follow a character's trace, or go to
  // a point), taken once by the main update; pendingOrder is 255 after.
  virtual void applyPendingOrder();
  // The sort key of the character manager: small for near and important characters.
  virtual void updatePriorityKey();
  // Operations of later topics canAct asks, with their resting answers.
  // The running play is inside its window 2.
  virtual bool isInSkillWindow2() const;
  // The running play's record lets the play be interrupted (true without a record).
  virtual bool isSkillPlayInterruptible() const { return true; } // later
  // The AI movement permissions let the character act.
  virtual bool isAiMovementPermitted() const { return true; } // later
  // The class index is at most 999 and the class table marks it 2.
  virtual bool isImportantEnemyClass() const { return false; } // later
  // The personal group index (-1: none).
  virtual int32_t getPersonalGroupIndex() const { return -1; } // later

  // The order target: the ordered character (order 0) or point (order 1).
  struct OrderTarget {
    ChrHandle chr;
    float4 point{};
  };
  static constexpr uint8_t kNoOrder = 255, kOrderFollow = 0, kOrderGoTo = 1;
  uint8_t coopActionLock = 0;
  // The event request bytes: a request is pending, an event runs; and the
  // running count of the character's current event.
  uint8_t eventRequestPending = 0;
  uint8_t eventRequestRunning = 0;
  int32_t currentEventRunCount = 0;
  uint8_t pendingOrder = kNoOrder;
  OrderTarget orderTarget;
  // The point given with order 0 (pushed into the traced character's tracer).
  float4 orderPoint{};
  // The trace point index that goes with the target of a follow order (-1: none).
  int32_t targetPointIndex = -1;
  int32_t priorityKey = 0;
  uint8_t isImportant = 0;
  // The four layers of restriction bits the AI movement permissions keep.
  uint32_t restrictionLayers[4] = {0, 0, 0, 0};

  // Revisions: a value after the (value, percent) pairs of revision ids.
  // Ids 0-311 read the revision set summed over its 11 layers; the 50
  // condition-carried ids read the active condition entries instead.
  // The entry of an id (the condition entry for a condition-carried id).
  CHR_PARAM_REVISE_ENTRY getReviseValue(int32_t id) const;
  // The (value, percent) pair of one id for base, with the buff entry.
  RevisionPair getRevisedPair(int32_t id, float base) const;
  // The pair of a condition-carried id: its condition entry (ids above 311 use 311).
  RevisionPair calcConditionRevisionPair(float base, int32_t id) const;
  // x after the revisions of an id: the base for 58 and 59 while noRevision
  // is set, for 48, 58, 85 and 86 when the skill in use has flag bit 16, and
  // for 85 and 86 while a skill action plays.
  float getRevisedValue(float x, int32_t reviseId) const override;
  // Skill values (skill: null for the skill in use); by skill id (0: the skill in use).
  float calcSkillValue(float base, const SKILL_DATA* skill) const;
  float calcSkillValue(float base, int32_t skillId) const override;
  // Party values; *usedFlag (when given) tells whether revision 295 took part.
  virtual float calcWithTempReviseSet(float base, uint8_t* usedFlag) const;
  // Among the team's members with the condition (the character alone
  // without a team), the entry of revisionId giving the largest result on
  // base, above base; the default entry when none does. *found: a member has
  // the condition. Party values ask 281 with condition 173, team buffs 305
  // with condition 212.
  CHR_PARAM_REVISE_ENTRY findBestTeamRevision(float base, int32_t revisionId, int32_t condition, bool* found) const;
  // Skill-use values by the skill's linked skills, class and type, and the weapon style.
  float reviseBySkillStyle(float base, const SKILL_DATA* skill) const;
  // Condition 171 holds and the controller does not override it.
  bool isChangeLocked() const;
  // The fixed-purpose conditional revisions.
  float reviseLeaderExpGain(float base) const;
  float reviseOwnExpGain(float base) const;
  float reviseExpGainShared(float base) const;
  float reviseControllerValueA(float base) const;
  float reviseControllerValueB(float base) const;
  float reviseBuffEffectValue(float base) const;
  float reviseBuffEffectValue2(float base) const;
  float reviseHolyChargeValue(float base) const;
  float reviseAlliedValueA(float base) const;
  float reviseAlliedValueB(float base) const;
  float reviseAlliedValueC(float base) const;
  float reviseAlliedValueD(float base) const;
  float calcGaugeRate(float base) const;
  float revisePartyCollabValue(float base) const;
  float reviseTeamBuffValue(float base) const;
  // With the local player's character's entry after this one's.
  float reviseReactionValueA(float base) const;
  float reviseReactionValueB(float base) const;
  // One row of a conditional revision: while the condition holds (-1:
  // always) the entry of the id joins the list, from the revision set's
  // total or from getReviseValue.
  struct ConditionalRevision {
    int16_t condition;
    int16_t id;
    bool fromTotal;
  };
  // base after the rows that hold (unchanged when none does).
  float reviseByConditions(float base, const ConditionalRevision* rows, int32_t count) const;
  // Set: revisions 58 and 59 leave values unchanged.
  uint8_t noRevision = 0;
  // Bit 2: party values take revision 295.
  uint8_t revisionMode = 0;

  // ---- Weapon style, carried weapons and small services
  // weaponStyle names the kind of weapons the character fights with. A
  // refresh (refreshMotionSet) re-derives it; a change marks the skill pages
  // and buffs and tells the controller. Every refresh chooses the carry set
  // (where the weapons sit, sheathed or drawn) into the attach status,
  // places the weapons and sets the weapon glows.
  static constexpr int32_t kAttachStatusId = 8, kBattleStatusId5 = 5, kFierceStatusId = 21;
  static constexpr int32_t kHoldCountLimit = 127;
  static constexpr int32_t kLockOnDelay = 600;
  static constexpr int32_t kGlowEffectBase = 5600;
  static constexpr int32_t kElementWeaponItem = 57000;
  // What a carry set is chosen by: style (99 in the table: a forced weapon
  // id), body variant, kind and forced weapon id (-1 none).
  struct CarrySetKey {
    int32_t style = 0;
    int32_t variant = 0;
    int32_t kind = 0;
    int32_t forcedId = -1;
  };
  // The key of the current look and style (step 5 of a refresh).
  CarrySetKey getCarrySetKey() const;
  // The style carry sets and the hand-1 hiding use: weaponStyle, or while
  // graphicIdGiven the style of the chara's weapon set for its level.
  int32_t getCarryStyle() const;
  // Chooses the carry set into the attach status's resolved set: the graphic
  // record's override id, else the selection by getCarrySetKey. A failed load
  // clears the resolved set; no match leaves it as it was.
  void selectCarrySet();
  // Re-places the carried weapons: full applies the carry set by the battle
  // status (follow-up motion allowed); otherwise each hand slot's linked
  // record goes onto the current model at the origin with scale 1.
  void placeCarryWeapons(bool full);
  // The glow of the main-hand (0) and off-hand (1) weapon: 5600 + g from the
  // part entry or the graphic override, -1 off; nothing without a carry set.
  void updateWeaponLoopEffects();
  // The glow effect of hand 0 or 1 (loop effects 1 and 2).
  CChrLoopEffect& weaponLoopEffect(int32_t hand) { return loopEffects[1 + (hand & 1)]; }
  // The attach status is not active (acceptFinishing: or in sub-state 2).
  bool isAttachStatusIdle(bool acceptFinishing) const;
  // The third weapon item override from an element code (0 none; 70-78 the
  // element weapons; every code 57000 while the option byte has bit value 2).
  void setElementWeaponOverride(uint8_t elementCode);
  // 97 for chara 4, 98 for chara 8, else weaponStyle.
  int32_t getTrWeaponCode() const;
  // The main hand's part entry has category 45.
  bool isMainHandCategory45() const;
  // The skill record the character is using now (command-move reservation,
  // running skill action, aiming, stance, knock-off, recording playback);
  // null when none or when the record's field at 16 is 0.
  const SKILL_DATA* getCurrentSkillRecord() const;

  // Hold counters (raise adds 1, else subtracts 1; kept within -127..127).
  // A raise of eventControlCount that leaves it above 0 cancels event slot 0
  // while either event slot is armed. The two hide counts live on the root
  // of the owner chain.
  void adjustEventControlCount(bool raise);
  void adjustEffectHideCount2(bool raise);
  void adjustAuraHideCount(bool raise);
  // The root of the owner chain (this character when its owner handle does not resolve).
  CChrBase* getOwnerChainRoot() const;

  // The world's allied skill (false without it).
  bool isHiddenByAlliedSkill() const;
  bool isHeldByAlliedSkill() const;
  bool isInAlliedSkillParty() const;

  // The attack object's hit-group word with bit 0x200 while on the ground.
  uint32_t getHitGroup() const override;

  // Spoor: the trail followers trace (129 nodes while a trail runs).
  static constexpr int32_t kSpoorNodes = 129;
  CSrData* getSpoorData() { return &spoor; }
  bool hasSpoorData() const;
  // A fresh trail of 129 nodes (none when the heap refuses).
  void clearSpoor();
  // Ends the trail: ring counters cleared, nodes freed.
  void resetSpoor();
  // A player, a peer-driven character, its team's leader or a partner-team member.
  bool isTrailLeader() const;

  // The running play (nothing, or the empty answer, while none plays).
  virtual void raiseSkillActionEvent(int32_t eventCode);
  virtual void setSkillActionValue(uint16_t value);
  void getBranchSkillForEvent(uint16_t* out, int32_t eventCode) const;
  bool isInFollowUpWindow(uint16_t skillId) const;
  int32_t getSkillPaletteCode() const;
  // The pending copy names a play (play id and value 0 or more) not yet taken over.
  bool isPendingSkillActionValid() const;

  // Takes 600 off chr's downDelay (never below 0); one compare-and-swap loop.
  static void releaseLockOnDelay(CChrBase* chr);
  // Adds 600 to chr's downDelay (a lock-on).
  static void addLockOnDelay(CChrBase* chr);
  // The fierce-competition status's hold flag (0 without it).
  uint8_t getFierceCompetitionHold() const;

  // A style change: skill pages 0, 1, 3, 4 and buff category 3 dirty, the
  // controller's notices, the player's style report, the recording bank
  // entry and the stop of a running playback.
  void onWeaponStyleChanged();
  // A player's new style against the process-wide reported one.
  static void reportWeaponStyle(uint8_t style);
  // Stops the recording playback of the character's key (under the playback
  // manager's mutex): its character's buffs, recorded attachments, marker
  // and marks, and event 10 when it was driving the character.
  void stopPlaybackForStyleChange();
  // The process-wide style report of the player's refreshes: the pending
  // flag (armed: the next change posts game event 50/8 with the style it
  // replaces), the style reported last, and the reset of both (tests).
  static void armWeaponStyleReport();
  static uint8_t reportedWeaponStyle();
  static void resetWeaponStyleReport();

  // Operations of later topics a refresh calls (resting answers).
  // Replaces the recorded attachments (key 1) with the flagged kind-2
  // equipment entries of the character's recording playback. True.
  virtual bool pushRecordedAttachments();
  virtual void releaseMarker();

  int16_t equippedWeaponStyle = 0;
  uint8_t weaponLookApplied = 0;
  uint8_t weaponStyleKnown = 0;
  // Weapon model ids forced by arrangement or events, main hand first (-1 none).
  int16_t forcedWeaponIds[2] = {-1, -1};
  int8_t effectHideCount2 = 0;
  // An attack object of the running skill's last step was removed.
  uint8_t finalStepDone = 0;
  // The technical-recording playback's two marks on the character.
  uint8_t playbackMarkByte = 0;
  int16_t playbackMarkValue = 0;

  // ---- Action costs, usable-skill lists and skill levels
  // Cost kinds of payActionCost (a mask byte; 0x3F checks everything).
  static constexpr uint8_t kCostGauge = 0x01, kCostPoint = 0x02, kCostGaugeCheck = 0x08, kCostPointCheck = 0x10,
                           kCostCooldown = 0x20, kCostAll = 0x3F;
  // Whether the character can afford a skill now: the gauge cost (pool A),
  // the point cost (pool B), the cool-down, the stance, the required buff
  // and, for the player's class-3 skills, the reserve, as the mask asks.
  // True when every asked check passes; only then are the two costs written
  // to the non-null outputs (0 and 0 while costFree is set). With notify a
  // refusal is told through an info message and the refusal sound.
  bool payActionCost(const SKILL_DATA* skill, bool notify, const uint8_t* costKinds, int32_t* outGauge,
                     int32_t* outPoint, float gaugeRate, float pointRate, uint8_t mode, int32_t limit) const;
  // The gauge cost after the upgrades (local side) and revisions; *rawOut
  // gets the cost revised without revision 241.
  int32_t calcGaugeCost(const SKILL_DATA* skill, float rate, uint8_t mode, int32_t limit, int32_t* rawOut) const;
  // A gauge cost after conditions 100, 215, 225, 259 and 260 and their
  // revisions (no heap: the revision list lives on the stack).
  int32_t reviseGaugeCost(int32_t cost, uint8_t mode, bool groupA, int32_t limit, int32_t* rawOut,
                          bool groupB) const;
  // Pool A covers the cost (always while costFree); with notify a shortfall
  // posts 1518, 1519 or 1500 and plays the refusal sound.
  bool checkGaugeCost(int32_t cost, bool notify, const SKILL_DATA* skill) const;
  // Cool-downs apply: not chain-controlled, not cost-free, a humanoid model.
  bool isCooldownApplied() const;
  // The character pays action costs at all: not chain-controlled, not a
  // cost-exempt body (non-humanoid with setting byte 29 = 1), no noCost.
  bool paysActionCosts() const;
  // The skills of the skill set list usable now (at most 137, each skill
  // once) that match the group (or any of groups) and tier, the kind filter
  // (15: any), the level requirement and the costs, as asked. Into out (when
  // given with a capacity) only those of the largest tier, up to capacity,
  // and their count; without out the number found. charaId 0: own; style 0:
  // current. No heap allocation.
  int32_t collectUsableSkills(const SKILL_DATA** out, int32_t capacity, int32_t groupId, int32_t tierLimit,
                              bool exact, int32_t kindFilter, bool checkCosts, bool checkLevels,
                              uint32_t charaId) const;
  int32_t collectUsableSkillsMulti(const SKILL_DATA** out, int32_t capacity, const int32_t* groupIds,
                                   int32_t groupCount, int32_t tierLimit, bool exact, int32_t kindFilter,
                                   bool checkCosts, bool checkLevels, uint32_t charaId, uint32_t style) const;
  // The level (mask) byte of a class-3 skill: the learned entry's, or the
  // palette slot's while the personal extra record's palette-level mode
  // says so; 0 for remote characters and other skills.
  uint8_t getSkillLevel(uint16_t skillId) const;
  // The character may use the skill (assist mode, extra skill ids, availability).
  virtual bool hasSkill(uint32_t skillId) const;
  // The charge value with the unlocked upgrades, after rate and revision 88.
  int32_t calcChargeValue(const SKILL_DATA* skill, float rate) const;
  // The skill set list (the skill code's; null: none).
  const CChrSkillSetList* getSkillSetList() const { return static_cast<const CChrSkillSetList*>(skillSetList); }

  // Set: no cost is refused and both reported costs are 0.
  uint8_t costFree = 0;
  // Set: the character pays no action costs.
  uint8_t noCost = 0;
  // Set: only skill set entries usable as set (requirement kind 1) count.
  uint8_t fixedSkills = 0;
  // The assist byte (-1 none): with option bit 18, 0 frees gauge costs, 1 halves them.
  int8_t assistByte = 0;
  // Skills granted outside the skill set (0: none).
  uint16_t extraSkillIds[4] = {0, 0, 0, 0};

  // ---- Effects, tints, model states and hit feedback --------------------------
  // Effects start through the effect services (bltServices()), which queue
  // them; sounds through the sound-effect player (system/media/sound.h).
  // Nothing here starts an effect while effectsSuppressed is set.
  static constexpr int32_t kNoEffectInstance = -1;
  static constexpr int32_t kNearbyMax = 12;
  static constexpr int32_t kNameTexts = 19;
  // Starts effectId on the character: attach kind and point, scale, value,
  // the display base (its display kind is getDisplayKind(base, effectId)),
  // position (world for attach kind 0, else relative), rotation in degrees,
  // the colour or scale vector, value 2, value 3 and two bytes. Attach kinds
  // 3-14 need the point on the model, else the owner's link point (refused
  // when that is -1), else point 9 here. The instance id, or -1 when
  // suppressed, refused by the allow rule or by the effect manager.
  int32_t playEffect(int32_t effectId, int32_t attachKind, int32_t attachPoint, float scale, float value,
                     int32_t displayBase, const float4& position, const float4& rotationDegrees, const float4& vector,
                     int32_t value2, float value3, uint8_t byte4, uint8_t byte5);
  // playEffect placed by attach-table entry attachId (offsets and angles of
  // -9999 and below are unset; a bone flagged 0x8000 gives point 12); -1
  // without the entry.
  int32_t playAttachEffect(int32_t effectId, int32_t attachKind, int32_t attachId, float value, int32_t value2,
                           int32_t displayBase, uint8_t byte4);
  // Starts one hit-effect entry of a damage record at position, turned by
  // angle plus the entry's offset (display base 100 when critical, else 40);
  // worldFlag places it at the world position.
  void playHitEffectEntry(const HIT_EFFECT_ENTRY& entry, const float4& position, float angle, bool critical,
                          bool worldFlag);
  // The feedback of a hit this character (the defender) took: the co-op
  // hook, then playHitEffectsAndSounds with the record's sounds at its hit position.
  void playHitFeedback(const DAMAGE_INFO& record, CAtkObjBase* attacker, bool critical, bool noDamage,
                       bool specialHit, uint32_t mask);
  // Hit effects and the hit sound (critical: the critical sound when above
  // 0, the normal one when it is 0, none when negative); the special-hit
  // mark adds effect 3021 and sound 380.
  void playHitEffectsAndSounds(const DAMAGE_INFO& record, int32_t soundId, int32_t criticalSoundId,
                               const float4& position, CAtkObjBase* attacker, bool critical, bool specialHit,
                               int32_t skillId);
  // The effect of a negated hit by reason (3 none, 5 effect 3701, 11 the
  // model data's negation effect, else 3700 turned by attackerAngle).
  void playNegationEffect(int32_t reason, const float4& position, float attackerAngle);
  // The effect and sound of a guard outcome (1, 2, 3, 8 or 11; see the table in the code).
  void playGuardFeedback(int32_t outcome, const float4& position, bool soundFlag, bool feedbackFlag);
  // The record's pad rumble (entry 2 guarded, 1 critical, 0 otherwise) and
  // camera shake (player-controlled characters only), into the game's records.
  void startHitRumble(const DAMAGE_INFO& record, const CChrBase* directAttacker, bool guarded);
  void startHitCameraShake(const DAMAGE_INFO& record, bool guarded);
  // The hook co-op peers use to mirror a hit's feedback; nothing here.
  virtual void sendHitFeedback(const DAMAGE_INFO& /*record*/, bool /*critical*/) {}
  // The attach point of the owner link (-1: none), used for effects whose
  // point the model lacks.
  virtual int32_t getOwnerLinkAttachPoint() const { return -1; } // later
  // The owner, when the owner handle resolves.
  CChrBase* getLiveOwner() const;
  // Model-set operations: nothing without a model set or when neither the
  // model at modelIndex nor the set's fallback exists.
  // Applies a layer state to layer 0 or 1, or both (2).
  void applyModelLayerState(int32_t layer, const float values[4]);
  // Every model of the set resets its state groups 0 and 1 (no index: the current one).
  void resetModelStates(int32_t modelIndex);
  void resetModelStates() { resetModelStates(modelSet != nullptr ? modelSet->current : -1); }
  // The set resets its layers 0 and 1.
  void resetModelSetLayers(int32_t modelIndex);
  // The world matrix of joint on the model (identity when absent).
  mat44 getJointMatrix(int32_t joint, int32_t modelIndex) const;
  // The current model's sub-model of (a, b) (asked for the model and its part).
  CChrModel* getSubModel(int32_t a, int32_t b);
  // allowed = mode 1 or the caller's record allows, and the controller neither holds
  // nor refuses; with no skill playing and weapon state 14, switches the
  // current model's part 1 on.
  void checkModelSwitch(bool recordAllows, int32_t mode, bool* allowed);
  // The controller refuses a model switch (nothing refuses here).
  virtual bool controllerRefusesModelSwitch() const { return false; } // later
  // The weapon state of the motion table (14: the part-1 switch); recomputed
  // while weaponStateDirty is set.
  virtual int32_t computeWeaponState() const { return weaponState; } // later
  // Takes the next number of the process-wide character sequence.
  void assignSequenceNumber();

  uint8_t weaponStateDirty = 0;
  int32_t weaponState = 0;
  // The tint entries setTintEntries writes.
  BLT_TINT_ENTRY tintEntries[3];
  // Hazard values: the lowest and highest level of the hazard areas holding
  // the character this frame, and whether any holds it (updateHazardAreas
  // starts them afresh each pre-update).
  float hazardLow = 99999.9f;
  float hazardHigh = 0.0f;
  uint8_t insideHazard = 0;
  // The nearby list: keys of up to 12 characters within 10 units.
  uint32_t nearbyKeys[kNearbyMax] = {};
  int32_t nearbyCount = 0;
  // Name texts (cleared at construction).
  std::u16string nameTexts[kNameTexts];
  uint32_t sequenceNumber = 0;

  // ---- Negated hits, pop-up values, damage log and hit hooks
  // A negated hit (reason 1-12 from getHitNegation) on this defender: the
  // co-op hook, the negation effect, a pop-up for the direct attacker, the
  // barrier's answers for reason 3, the battle event and the log notices.
  void onHitNegated(int32_t reason, const DAMAGE_INFO* record, CAtkObjBase* attackObject, CChrBase* attacker,
                    CChrBase* directAttacker);
  // The co-op hook of a negated hit (reason, hit position, attack object); a
  // local character does nothing.
  virtual void sendNegationHook(int32_t /*reason*/, const float4& /*at*/, CAtkObjBase* /*attackObject*/) {}
  // The pop-up notices of a side-1 character (kinds 700, 708, 706, 703, 701)
  // on the UI message queue: true when the queue accepted the post, false
  // without a queue. 701 goes with queue kind 1 when heal is set.
  virtual bool postUiNotice700(uint64_t value, int32_t x, int32_t y);
  virtual bool postUiNotice708(uint64_t value, int32_t x, int32_t y);
  virtual bool postUiNotice706(uint64_t value, int32_t x, int32_t y);
  virtual bool postUiNotice703(uint64_t value, int32_t x, int32_t y);
  virtual bool postUiNotice701(uint64_t value, int32_t x, int32_t y, bool heal);
  // The battle-log line of a hit on this defender (ids 1079-1118, +1 when
  // critical); the info message's result, 0 when nothing is posted.
  virtual int32_t postDamageLog(uint64_t loss, CChrBase* attacker, CChrBase* directAttacker, uint16_t skillId,
                                bool critical);
  // The attacker's hook of a processed hit on defender.
  virtual void onSkillHitFeedback(CChrBase* defender, const DAMAGE_INFO* record, uint64_t loss, bool missed);
  // The defender's hook of a processed hit by attacker (null: none).
  void onDamageTaken(CChrBase* attacker, const DAMAGE_INFO* record, uint64_t loss);
  // The play id of the skill-action play that started the buff chain (0: none).
  uint32_t buffChainPlayId = 0;
  // Set after the last hit's feedback; cleared by the attacker's hook.
  float hitFeedbackTimer = 0.0f;
  // A member's hit by an owner-linked record makes its owner follow (frames).
  float followTimer = 0.0f;
  // A skill-action play that has hit something.
  uint8_t playHitMark = 0;
  // The per-hit mark of an attacker, cleared when its hit is negated.
  uint8_t perHitMark = 0;

  // ---- Conditions, buffs and effect requests
  // An effect request: target and giver keys, the skill that carries it, the
  // power, the buff id (0 allowed with a link mask), where it comes from
  // (kSource*), the chance byte (255 always; 254 only after an earlier entry
  // of the same record took), the level and the linked-skill mask.
  struct EFFECT_ENTRY {
    uint32_t targetKey = 0;  // chara id 0: none; chara ids 55000-59998 name a group
    uint32_t giverKey = 0;
    uint16_t skillId = 0;
    float power = 0.0f;
    uint16_t effectId = 0xFFFF;
    uint8_t sourceKind = 0;
    uint8_t chance = 0;
    uint8_t level = 0;
    uint8_t linkMask = 0;
    bool isFree() const { return (targetKey >> 16) == 0; }
  };
  // The effect part of a damage record that applyHitEffects reads.
  struct HIT_EFFECTS {
    uint16_t skillId = 0;        // the effect skill
    uint16_t effectIds[8] = {};
    uint8_t chances[8] = {};
    uint16_t power = 0;          // 0: the skill's power
    uint8_t effectBits = 0;      // bit 0 damaging; bits 1-4 the record carries effects
    uint8_t sourceKind = 0;
    uint8_t effectLevel = 0;     // the linked-skill mask of the effect skill
  };
  static constexpr uint8_t kSourceHit = 1, kSourceSkill = 3, kSourceFollowUp = 7;
  static constexpr int32_t kPendingEffectCount = 24;
  static constexpr uint32_t kGroupRoleFirst = 55000, kGroupRoleLast = 59998, kGiverRole = 59003;
  static constexpr int32_t kGroupCapacity = 65;
  static constexpr int32_t kSpecialModeCount = 5;
  // Buff held by special modes 1-5 and their finish effects (-1: none).
  static constexpr uint16_t kSpecialModeBuffs[kSpecialModeCount] = {18904, 18902, 18903, 18905, 18901};
  static constexpr int16_t kSpecialModeFinishEffects[kSpecialModeCount] = {-1, 6111, 6121, 6126, 6116};
  static constexpr uint16_t kBuffChain[3] = {20505, 20506, 20507};

  // The condition bits (ids above 379 are false); 136, 147 and 148 read
  // false while the character is event-controlled, and so does 160 on sides
  // other than 1, where it reads false while an event script runs.
  bool hasCondition(int32_t id) const override;
  // Any of conditions 104, 256, 165, 206, 208.
  bool isActionRestricted() const override;
  // Applies a request for this character (target chara id 0 or this
  // character's key) at once; keeps one for another character in the pending
  // list (dropped when the list is full), applied by flushPendingEffects.
  void receiveEffect(uint16_t effectId, uint16_t skillId, uint8_t sourceKind, uint8_t chance, uint8_t level,
                     uint32_t targetKey, uint32_t giverKey, uint8_t linkMask, float power) override;
  // Applies and clears the pending entries (frame thread, after the phases).
  virtual void flushPendingEffects();
  // Mode 1: the entry for this character itself (giver: the giver given);
  // true. Mode 2: for its named target or group, this character giving;
  // true when at least one target was processed. applied: set when an add took.
  bool applyEffectEntry(const EFFECT_ENTRY& entry, int32_t mode, CChrBase* giver, bool* applied);
  // Gives effect effectId to target; true when the buff block took it.
  static bool addEffect(CChrBase* target, uint16_t effectId, uint16_t skillId, uint8_t sourceKind, float chance,
                        CAtkObjBase* giver, float power);
  // Requests the skill's effects for a target key (chara id 0: this
  // character); false without a skill record.
  bool applySkillEffects(uint16_t skillId, uint32_t targetKey, uint8_t linkMask);
  // The effects a hit carries, applied to this character (the defender).
  void applyHitEffects(const HIT_EFFECTS& record, CAtkObjBase* attacker, bool* applied);
  // Marks buff category 0-9 dirty (10, or a first buff list whose entries
  // all have values above 0, which an empty list has: every category);
  // applyNow re-applies them and rebuilds the parameters when they changed.
  void markBuffsDirty(uint32_t category, bool applyNow);
  // The buff chain of condition 182: reset removes the held chain buff,
  // otherwise the next one is given.
  void advanceBuffChain(bool reset);
  // Removes the removable debuffs; unless keeping, the live bullets this character owns too.
  void clearDebuffsAndNotify(int32_t mode, bool keep);
  // Revision groups 0, 2, 3, 5, 6, 7 and 8 and the condition bits of source.
  void mergeBuffState(const CChrBase& source);
  // Class 9 notices the controller; type 171 resets its lock when not held.
  void onEffectClass(const BUFF_DATA* buff);
  // Special modes.
  bool isSpecialModeRunning() const { return specialModePair.duration != -2.0f && specialMode != 0; }
  bool matchesSpecialMode(const SKILL_DATA* skill) const;
  int32_t getSpecialModeKind5() const { return isSpecialModeRunning() && specialMode == 5 ? 5 : 0; }
  virtual void endSpecialMode(bool announce);
  // Plays the finish effect and ends the mode; the kind that finished.
  int32_t finishSpecialMode();
  // Resolves a key to a character (null: none; this character for its own key).
  CChrBase* findChrByEffectKey(uint32_t key) const;

  // Hooks: the skill whose effects are requested and its target; whether
  // this character takes the effects of a hit.
  virtual void onSkillEffects(CChrBase* /*target*/, uint16_t /*skillId*/) {}
  virtual bool acceptsHitEffects() const { return true; }

  EFFECT_ENTRY pendingEffects[kPendingEffectCount];
  // The flag record that flag-record skills set (power x 10) and type 137 clears.
  float effectFlagValue = 0.0f;
  // Finish effects played (id, attach point) and events posted (type 25 with the kind).
  int32_t lastFinishEffect = -1;
  int32_t lastSpecialModeEvent = 0;

private:
  // Step 4 of the turning step: turns toward an open request by dt.
  void stepTurnRequest(float dt);
  // The model's root rotation of this frame turns the proposed facing.
  void applyRootRotation();

public:

  // ---- Skill machines and main-status state handlers ----------------------------
  // Aiming, stance, bullet knock-off, skill charge and holy charge run as
  // status machines of their own (aimingStatus .. holyCharge); the character
  // starts, stops and reads them here. The main status's step calls the
  // state handlers and end queries of states 2, 3, 5 and 11, and
  // leaveMainState cleans up when a state ends. Everything runs on the
  // character's own jobs, except that onSkillUsed changes the lock-on
  // target's downDelay (other jobs touch it: atomic operations).
  static constexpr int32_t kSkillUseScratchBytes = 160;
  static constexpr int32_t kHitParamRecords = 5;
  // Motions of the ready stance and the pose.
  static constexpr int32_t kMotionReadyEnter = 1500, kMotionReadyLeave = 1540, kMotionReadyLeaveKind45 = 1660;
  static constexpr int32_t kMotionPoseBlendA = 81, kMotionPoseBlendB = 91;
  static constexpr int32_t kItemUseFailMessage = 515364;
  static constexpr int32_t kItemUseFailChars = 512;  // 1024 bytes of UTF-16

  // The common start of a skill machine: a player-controlled character needs
  // the record and its costs (a dry run); then main state (0, -1) must be
  // accepted and the old state is left, event request 0 and the skill request
  // cancelled.
  bool prepareSkillAction(const SKILL_DATA* skill);
  // The prologue, then the machine's start; false without the machine.
  bool startAiming(const SKILL_DATA* skill, const void* argument, int32_t value);
  bool startStance(const SKILL_DATA* skill, const void* argument, int32_t value);
  bool startBulletKnockOffFor(const SKILL_DATA* skill, const void* argument, int32_t value);
  // Marks the knock-off started; in state 0 below sub-state 6 requests (0, 6).
  bool startBulletKnockOff(bool flag);
  // The skill charge's start; on success the marked byte is set.
  bool startSkillCharge(int32_t a, int32_t b);
  // Off stops the charge; on (from input) requests (0, 4) at once while the
  // charge is in state 0, tells the controller and steps the tutorial counter.
  bool setSkillCharge(bool on);
  // Commits a charge into sub-state 3 with the mapped charge id (player
  // ids: 40-43, 57-72, 112-115 and 143-146 stay, 73-88 lose 16, others -1;
  // everyone else -1); sub-state 3 cancels it. True when committed.
  bool commitSkillCharge(int32_t chargeId);
  static int32_t mapSkillChargeId(int32_t chargeId);
  bool canHolyCharge(int32_t value) const;
  // When admitted, keeps the start value and flag; true.
  bool startHolyCharge(int32_t value, int32_t startValue, bool flag);
  // Outside (0, 1) requests sub-state 3 (restarting the face when locked);
  // in (0, 1) asks for the release instead. False without an aiming status.
  bool stopAiming();
  void finishAiming();
  void finishStance();
  void cancelStance();
  // In state 4 or 5 without a pending cancel: reserves (6, 0xFF).
  bool releaseHolyCharge();
  // Reserves (7, 0xFF) in states 3-5 (the pending byte when refused); true
  // unless the charge is inactive.
  bool cancelHolyCharge();

  // Queries (false, 0 or the stated default without the machine).
  bool isAiming() const;
  bool isAimingIdle() const;
  // key: the skill number in its low 16 bits (null: none).
  bool isAimingOtherSkill(const uint32_t* key) const;
  // 1 + 4 x min(1, charge / time), a time of 0 or less counting as 10; 1 when not aiming.
  float getAimChargeRate() const;
  int32_t getAimChargeLevel() const;
  bool isAimTargetKind2() const;
  bool isInStance() const;
  bool isStanceIdle() const;
  bool isStanceHolding() const;
  // Hold time x 60 while the stance runs.
  float getStanceFrames() const;
  bool isStanceOtherSkill(const uint32_t* key) const;
  bool isKnockOffWindow() const;
  bool isKnockOffIdle() const;
  bool isSkillCharging() const;
  // payActionCost as a dry run over every cost kind.
  bool canPayActionCost(const SKILL_DATA* skill, uint8_t mode) const;
  HolyChargeState* getHolyChargeState(HolyChargeState* out) const;
  uint16_t* getHolyChargeSkill(uint16_t* out) const;
  int32_t getHolyChargeLevel() const { return holyCharge.level; }
  int32_t getHolyChargeStage() const { return holyCharge.stage; }
  // Progress 0..1 of the charge toward the holy-skill record's thresholds
  // of its level (0 outside charge state 1 or without a record).
  float getHolyChargeProgress() const;
  bool askControllerSkillAction() const { return controller != nullptr && controller->askSkillAction(); }
  bool isControllerHolding() const { return controller != nullptr && controller->isHolding(); }
  // Bookkeeping of every skill use (useSkill's last step): scratch, the
  // controller, equipment triggers, the reaction event, the lock-on of a
  // player's lock-on skill, the assist buffs.
  void onSkillUsed(const SKILL_DATA* skill, int32_t value);
  // Steps the game's tutorial counter for a started charge or a down (1 -> 0, 3 -> 2, 4 -> 5).
  static void stepTutorialCounter();

  // The main status's handlers: per-frame work and end queries by state.
  void updateReadyStance();
  void updatePoseState();
  void updateSkillState();
  void updateItemUseState();
  bool isPoseDone() const;
  bool isReadyStanceDone() const;
  bool isSkillStateDone() const;
  bool isItemUseDone() const;
  // Clean-up when oldState ends for newState; the state to go to next.
  int32_t leaveMainState(int32_t oldState, int32_t newState);
  // Back to full health with every child, the main status idle.
  void recoverFully();
  // Info message 501 with the character's key; the post's result.
  int32_t postFallenNotice();
  // The controller's flow ran: the ready stance is asked to end, the
  // character's sub-message window closes.
  virtual void onControllerFlow();
  void clearAttackedFlag() { attackedNotice = 0; }
  // The battle face (pattern 1) while the battle status is active, else the
  // field face (0), on both head layers; blinking on, head part 10 flagged.
  // Nothing while an event script of start kind 0 or 3 runs and skipDuringEvent is set.
  void refreshBattleLook(bool skipDuringEvent = true);
  // Head controls, forwarded to every model of the set (humanoid heads take
  // them; -1 keeps a pattern or value).
  virtual void setHeadPattern(int32_t pattern, int32_t value);
  virtual void setHeadPattern2(int32_t pattern, int32_t value);
  virtual void setHeadAnimEnabled(bool on);
  virtual void setHeadPartFlag(bool on);

  // A hit-parameter record of the attack: two values, four factors, an id and two bytes.
  struct HitParamRecord {
    int32_t values[2] = {0, 0};
    float factors[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    uint16_t id = 0xFFFF;
    uint8_t kind = 0xFF;
    uint8_t flag = 0;
  };
  // The action parameter records: three of three values, three of two.
  struct ActionParams3 {
    int32_t values[3] = {0, 0, 0};
  };
  struct ActionParams2 {
    int32_t values[2] = {0, 0};
  };

  // Skill-use scratch, cleared at each use.
  int32_t skillUseCounter = 0;
  uint16_t skillUseValue = 0;
  uint8_t skillUseScratch[kSkillUseScratchBytes] = {};
  // The aim turns the character (cleared when the aim finishes); a skill
  // action holds the character (isAimLockedOrActing's strict form).
  uint8_t aimTurn = 0;
  uint8_t skillActionHold = 0;
  // Pose: a change and a refresh asked for.
  uint8_t poseChange = 0;
  uint8_t poseRefresh = 0;
  // Ready stance: the two exit timers (frames), the lock value, and the
  // hold value (-1: the stance may end).
  float stanceExitTimers[2] = {0.0f, 0.0f};
  int32_t stanceLockValue = 0;
  float stanceHoldValue = -1.0f;
  // Main state 8's countdown.
  float timedStateCountdown = 0.0f;
  // A counter may follow the attacked reaction (read and cleared when it ends).
  uint8_t counterReady = 0;
  uint8_t reactionLock = 0;
  uint8_t attackedNotice = 0;
  // Cleared by recoverFully: display bits (low four), a recovery byte, down-state bits (bit 1).
  uint8_t displayFlagBits = 0;
  uint8_t recoveryByte = 0;
  uint8_t downStateFlags = 0;
  HitParamRecord hitParams[kHitParamRecords];
  ActionParams3 actionParams3[3];
  ActionParams2 actionParams2[3];

private:
  // The shared part of leaving action states 1, 4, 5 and 11.
  void resetActionLeave(int32_t oldState, int32_t newState);
  // A request of the main status's current state with another sub-state.
  void requestMainSub(uint8_t subState);
  // Blend frames out of motion m over window W into F frames (0: m does not play).
  float blendFramesFrom(int32_t motion, float window, float frames) const;
  // Plays a motion on channel 0 at speed 1 with a blend and flag.
  void playStateMotion(int32_t motionId, float blend, uint8_t flag);
  // The item-use failure line (message 515364 with the item's name), shown 120 frames.
  void showItemUseFailure(int32_t category, int32_t number);

public:

  // ---- Bullets, action resets, carrier attachment and respawn
  // Respawn: the respawn effect and sound (outside event scripts), hate
  // requests of kind 20 for the character and its members, debuffs and live
  // bullets cleared, countdowns idle, down members' revive timers expired,
  // the skill-action play ended, a warp to position (a NaN sum goes to
  // (20000, 0, 0, 0)) with keep-high 1, then the facing. The flags are kept
  // for overriding classes.
  static constexpr int32_t kRespawnEffect = 6052, kRespawnSound = 335;
  static constexpr int32_t kRespawnEffectPoint = 16;  // the head: the top of the body
  static constexpr float kRespawnEffectRaise = 1.2f;
  virtual void respawnAt(const float4& position, float yaw, bool flagA, bool flagB);
  // As respawnAt, and the statuses go back to rest: the move stops, the turn
  // status finishes its turn, main and move statuses return to state 0, and
  // with the chara data's respawn flag the controller regroups.
  virtual void respawnAtResetStatus(const float4& position, float yaw, bool flagA, bool flagB);
  // -2 while idle.
  float respawnCountdown2 = -2.0f;

  // Bullets: nothing (out empty) while the key flag is set or without a
  // bullet manager. The bullet aims at the skill target, else the target;
  // takes the 6-bit shot counter (which then advances modulo 64) and five
  // random values of the draw counter n..n+4 (the counter advances by 5 in
  // one atomic step, beside the character's other draws); its yaw is the
  // facing plus direction.y. Answers out.
  BltHandle* createBullet(BltHandle* out, uint16_t attackId, const float4& spawn, const float4& direction,
                          const BULLET_SKILL_ARGS& args);
  uint8_t shotCounter = 0;
  // The carried weapon record's value word (bullets of weapon styles 14 and 16 carry it).
  uint16_t weaponValueWord = 0;

  // The engagement timer grows while the character keeps away from its
  // target (updateEngagementTimer); hits set it back to 0.
  void clearEngagementTimer() { engagementTimer = 0.0f; }
  float engagementTimer = 0.0f;
  uint8_t engagementActive = 0;

  // Carrier: ignored while attached or pending; keeps the joint, the carrier
  // and the offset, and takes the character out of push-out while carried.
  void attachToCarrier(const ChrHandle& carrier, int16_t joint, const float4& offset);
  bool isAttachedToCarrier() const { return attachTargetBone.attached != 0; }

  // Ends whatever action runs: model states and extras, push-out, turn
  // requests, weapon display, timers, members' final flag layers, hit
  // windows, model parameter sets, hide link, HUD gauges, tints, head look,
  // member entries, camera marker, HUD scale, the lock-on partner's down
  // delay, a pending carrier link and the assist byte.
  virtual void resetActionState();
  // Back to a fresh character for reuse: idle motion, buffs, full restore,
  // no held items, out of battle mode, the spoor cleared.
  void resetForReuse();
  // Event request slots and the skill request cancelled; the ailment effects ended.
  void cancelRequestsAndAilments();
  // The controller stops (moveStop passed on); every handle of the action
  // records is emptied, the water probe cleared, the spoor reset.
  void clearActionRecords(int32_t moveStop);
  // The controller detaches and is let go.
  void detachController();
  // Set by saveHudCycleMode; the HUD cycle mode that was on when it was saved.
  void saveHudCycleMode();
  uint8_t hudCycleSaved = 0;
  uint8_t hudCycleWasOn = 0;

  // The hide link: the character whose effect-hide count this one raises
  // back when its action resets, and the handle after it.
  uint8_t hideLinkByte = 0;
  ChrHandle hideLinkHandle;
  ChrHandle hideLinkHandle2;
  // HUD scale: the chara data's scale percent / 100 (1.0 without an entry).
  uint8_t dataScalePercent = 100;
  float hudScale = 1.0f;
  uint8_t hudScaleByte = 0;
  // The two displays that follow the gauge displays (told to reset with operation 5).
  int32_t followDisplayResets = 0;
  // While set, an action reset leaves the model parameter sets as they are.
  uint8_t modelParamSetsLocked = 0;
  // The ailment effect and the ailment part effect (id -1: none); an effect
  // whose softEnd is set fades out when ended instead of stopping at once.
  struct AilmentEffect {
    int32_t id = -1;
    uint8_t softEnd = 0;
  };
  static constexpr int32_t kAilmentEffects = 2;
  static constexpr int32_t kAilmentFadeFrames = 30;
  AilmentEffect ailmentEffects[kAilmentEffects];
  // The chara data entry's respawn flag byte.
  uint8_t dataRespawnFlag = 0;
  // Set on a member a respawn revives at once: it rejoins its owner.
  uint8_t regroupRequest = 0;

  // ---- Damage event processing
  // Damage outcomes besides kDamageOutcomeAllied (18): landed, and no record.
  static constexpr uint8_t kDamageOutcomeLanded = 1, kDamageOutcomeNoRecord = 10;
  // Negation reasons of getHitNegation (0: the hit is not negated).
  static constexpr int32_t kNegateProtected = 1, kNegateReviving = 2, kNegateBarrierSkill = 3, kNegateBarrier = 4,
                           kNegateCondition40 = 5, kNegateCounter = 6, kNegateGaugeSkill = 7, kNegateCondition = 8,
                           kNegateFieldLock = 9, kNegateEscort = 10, kNegateMembers = 11, kNegateSpecialMode = 12;
  // The first negation rule that holds for a hit on this character: missed,
  // the attack object and attacking character (null: none), the chain flag,
  // the counter check's result and the finished special mode's kind.
  int32_t getHitNegation(const DAMAGE_INFO& record, bool missed, const CAtkObjBase* attackObject,
                         const CChrBase* attacker, bool chain, int32_t counterResult, int32_t specialModeKind) const;
  // The flinch resistance against a skill (revision 52, at least 0).
  int32_t getFlinchResistance(uint16_t skillId) const;
  // True without an attack object, or when the resistance of the current
  // action skill is at least the attack object's impact for the skill.
  bool resistsFlinch(const CAtkObjBase* attackObject, uint16_t skillId, const DAMAGE_INFO& record) const;
  // The allied-skill exemption from negation for a hit by attacker.
  bool isAlliedNegationExempt(const CChrBase* attacker) const;
  // The skill a condition carries (the counter skills of conditions 67 and 68; 0 none).
  virtual uint16_t getConditionSkill(int32_t /*conditionId*/) const { return 0; } // later
  // One draw of the character's random source, in [0, 1).
  float drawChrRandom();
  // Where attach point 12 is (the position when it does not resolve).
  float4 attachPoint12() const;
  // Whether this character has a part whose owner link is broken.
  virtual bool hasBrokenLinkPart() const { return false; } // later

  // The share of max HP (0 none) under which one hit cannot push HP, per
  // character and for the whole game (frame thread).
  float hpFloorFraction = 0.0f;
  static inline float globalHpFloorFraction = 0.0f;
  // Hits are refused while set; bit 0 of the invulnerability flags negates.
  uint8_t noDamageByte = 0;
  uint8_t invulnerabilityFlags = 0;
  // The last hit cannot take the last HP point of a character that is not
  // player-controlled; no reaction while protected.
  uint8_t noKillFlag = 0;
  uint8_t reactionProtected = 0;
  // Impacts taken (up to 255) and the cool-down each one restarts.
  uint8_t hitCounter = 0;
  float impactCoolDown = 0.0f;
  static constexpr float kImpactCoolDown = 180.0f;
  // Set after a counter skill from a just guard was used.
  uint8_t retaliationFlag = 0;
  uint8_t guardMark = 0;
  // Damage dealt with group-A skills to other characters.
  uint64_t dealtDamage = 0;
  // The character that last damaged this one.
  ChrHandle lastDamagerHandle;
  // Chara data flinch resistances (normal, with a broken owner link part),
  // the reduction against owner-linked hits and the resistance bonus.
  int32_t dataFlinchResistance[2] = {0, 0};
  int32_t dataOwnerHitReduction = 0;
  int32_t flinchResistanceBonus = 0;
  // The chara data's escort flag (kinds 102 and 103 take hits only from escorts).
  uint8_t dataEscortFlag = 0;
  // The outcome, guard outcome, negation reason, damage and loss of the last processed hit.
  struct DamageTrace {
    int32_t guard = 0;
    int32_t negation = 0;
    uint64_t damage = 0;
    uint64_t loss = 0;
    bool missed = false;
    bool justAvoided = false;
    bool noDamage = false;
    bool flinched = false;
  } lastDamageTrace;

  // ---- HP, point pools, levels and defeat -----------------------------------------
  // The gauge a member's HP shows: 0 at 0 HP, else 1 + trunc(100 × h / m)
  // (single precision) kept within 1..100, so any HP above 0 shows at least 1.
  static uint8_t memberGaugeValue(int64_t hp, int64_t maxHp);
  // Whether any member entry is in use (attach id other than -1 or present).
  bool hasMemberEntries() const;
  // Applies damage (negative) or healing. A loss leaves at least 1 HP while
  // state flag 1 or 2 is set, the character is death-protected, or a
  // protection of condition 295 is used up by a hit that would bring HP to 0
  // or less; on the local party's side also while script flag 1022, 1024 or
  // 1025 is set (the host's flags for a co-op guest). Then mirrors the HP
  // and the members' gauges into the HUD record.
  void changeHp(int64_t delta);
  int64_t getHp() const { return param.param.hp; }
  int64_t getMaxHp() const { return param.param.hpMax; }
  bool isHpZero() const { return param.param.hp <= 0; }
  // Writes current HP into the HUD record (mirror byte set) and this
  // character's gauge into its owner's record, at the owner's member index.
  void mirrorHpToHud();

  // HP to the chara data's revive percent of maximum HP, rounded up (the
  // maximum without a chara data entry).
  void applyReviveHp();
  // Pool A current = current + delta within 0..maximum (a negative maximum is
  // reported and gives 0).
  void addPoolA(int32_t delta);
  // Pools A, B and C to their maxima (negative maxima: 0, reported).
  void refillPools();
  uint16_t getLevel() const { return param.param.level; }
  // Experience of a growing humanoid chara (kind 1) on the local party's
  // side while it has HP; a rise runs onLevelUp. The hero (chara 1) at level
  // 50 or more asks for achievement 9 on any gain.
  void gainExperience(uint32_t amount, uint8_t notifyKind);
  void gainSecondExperience(uint32_t amount, uint8_t notifyKind);
  // The jingle and effect (outside events, notify kind 0), the level-up
  // points, message 2005, the rebuild and, on the local side, a full refill.
  void onLevelUp(uint16_t oldLevel, uint8_t notifyKind);
  void onSecondLevelUp();
  // Level-up points of the hero for each of `levels` gained levels, under
  // the progress mutex; message 2008 with each gain.
  void awardLevelUpPoints(int32_t levels, uint16_t oldLevel, uint16_t charaId, uint8_t notifyKind);

  // Gives the defeat reward once (low 4 bits of defeatRewardFlags 3 after):
  // to the last attacker, a chain-controlled one's second team leader, or
  // the local player's character for a boss not on the local party's side.
  void awardDefeat();

  // The HUD record linked to the character (null: none).
  CChrHudRecord* hudRecord = nullptr;
  uint8_t defeatRewardFlags = 0;
  uint8_t noDefeatReward = 0;
  // The character that dealt the finishing hit (the reward's second party).
  ChrHandle finishingHandle;
  // The chara data entry's bytes read here (charaDataEntry 0: no entry).
  uint8_t charaDataEntry = 0;
  uint8_t dataGrowth = 0;
  uint8_t dataRevivePercent = 0;
  // Defeat: 0 none, 1 waiting to be processed, 3 processed.
  uint8_t defeatState = 0;
  // Set to 1 for the effect code by a level-up and a second level-up.
  uint8_t levelUpEffect = 0;
  uint8_t secondLevelUpEffect = 0;
  // Set to 255 by restoreFull: the displays refresh.
  uint8_t refreshRequest = 0;
  // -2 while no respawn counts down.
  float respawnCountdown = -2.0f;
  int32_t defeatWord = 0;

  // ---- Steps, step commands, raid values and summoned characters -----------------
  // Turn and step requests on the turn status (id 13); each answers whether
  // the turn status is, or has become, busy, unless stated.
  // The registered turn status, or null.
  CChrStatusTurn* getTurnStatus() const;
  // A walking turn toward angle with the walk motion (state 0), when idle.
  bool requestWalkTurn(float angle);
  // Motions 400 and 410 turn a quarter (state 3) when the parameter record's
  // quarter-turn byte is set: toward targetPosition, else -pi/2 (400) or
  // +pi/2 (410). Any other motion turns on the spot (state 1).
  bool requestTurn(int32_t motionId, const float4* targetPosition);
  // A quarter turn (state 3) with the given word and byte (null: -2, 254).
  // *out: 66 without a turn status, 26 while busy, else the low byte of the
  // request's result. Returns out.
  uint8_t* requestQuarterTurn(uint8_t* out, float angle, int32_t motionId, const void* unused,
                              const int16_t* quarterWord, const uint8_t* quarterByte);
  // A step (state 2) with the parameter *stepParam: refused while the step
  // timer is armed, the turn status is missing or busy, or the record's step
  // flag is clear. Accepted: main state (5, 9), the step command record goes
  // to sendCoopHookI and the step timer is armed. The last two are not read.
  bool requestStep(int32_t motionId, const int32_t* stepParam, uint8_t unused, int32_t argument);
  // A step toward position (state 4 reserved) of step kind -2..5; accepted:
  // main state (5, 9) and the record goes to sendCoopHookJ.
  bool requestStepToTarget(const float4& position, const ChrHandle& target, int32_t stepKind, int32_t motionId,
                           uint8_t extra, float value);
  // requestStepToTarget with motion -1 and value -1 while the step timer is
  // not armed; arms it when accepted.
  bool requestTimedStepToTarget(const float4& position, const ChrHandle& target, int32_t stepKind, int32_t unused,
                                uint8_t extra);
  // The step timer (mainTimers.stepPair) counts down.
  bool isStepTimerArmed() const;
  // Both floats of *out = one draw of the character's random source scaled
  // into minimum..maximum; -2 (not armed) when that is not above 0.
  void armStepTimer(TimerPair* out, int32_t minimum, int32_t maximum);

  // The AI move statuses in the order they are visited.
  static constexpr int32_t kAiMoveStatusIds[5] = {10, 14, 16, 20, 22};
  // The first enabled AI move status's id, or -1.
  int32_t getEnabledAiMoveStatus() const;
  // The AI move interface of the status registered under id (one of the five), or null.
  IChrStatusAiMove<CChrBase>* getAiMoveInterface(int32_t id) const;
  // The two-byte code of the enabled AI move status (kind, state + 1,
  // sub-state + 1, flag); false without one.
  bool encodeAiMoveCode(uint8_t out[2]) const;
  // Decodes code and asks the matching AI move status for the asked outputs
  // at position (null: the character's); true when every asked output was
  // produced. False without a kind or without that status.
  bool applyAiMoveCode(const uint8_t code[2], const float4* position, int32_t* outMotion, int32_t* outSecond,
                       int32_t* outThird);

  // getRaidCommandValue: the raid value the raid command manager assigned to
  // the character's maker key; 0 without one or without a manager.
  // setRaidCommandValue: stores a changed raid value (buffRequest6 set),
  // refreshes the raid panel rows showing the character and, outside a
  // session, the raid model override.
  // The raid member id: 0 unless the current map is a raid map; the session
  // member table's byte of the character's peer (or of entry 0 for the local
  // player outside a session), else the arrangement record's byte (0xFF: 0).
  uint8_t getRaidMemberId() const;
  // The model-set id the overrides give: the raid assignment's, else the
  // equipped item's, else -1 (the chara's own).
  int32_t getModelSetId() const;
  // The model set of the raid assignment of raidCommandSlot (-1: none).
  int32_t raidModelOverride = -1;

  // Summoned characters. Removes chr from the list; with send, dismisses it
  // through a removal command (kind 2) of its key handle.
  void dismissSummoned(CChrBase* chr, bool send);
  // Orders of summoned characters: every entry (all), one drawn at random,
  // or the entry at start. Each chosen living character uses the skill.
  void orderSummonedSkill(uint16_t skillId, int32_t start, bool all, bool random);
  // Each chosen living character's hate toward this character's target is
  // set (kind 2) and added to (component 1). 1 when ordered, 0 without a
  // hate manager or a target.
  uint8_t orderSummonedHate(float setAmount, float addAmount, int32_t start, bool all, bool random);

  // ---- Side, owner link and members; member break and the weak gauge ------------
  // Side: a live owner's side (same raw argument); else, unless raw, sides 1
  // and 2 swap while condition 140 holds. getSideNoOwner: the swap on the own
  // side without looking at an owner.
  int32_t getSide(bool raw) const;
  int32_t getSideNoOwner() const;
  // The arrangement id (a live owner's, down the chain) into *out; returns out.
  uint32_t* getArrangementId(uint32_t* out) const;
  // The id co-op commands name the character by: the arrangement id, or the
  // current area's placement value when that is 0.
  void getCoopIdentity(uint32_t* out) const;
  // The flag byte of the arrangement slot of the owner chain's root (false without one).
  bool isArrangementFlagged() const;

  // The owner link of a member: its entry copy, its group record, the local
  // offset to its attach point, the attach binding, the owner handle, the
  // attach point, a copied word and the index in the owner's member list.
  struct MemberLink {
    MemberEntry entry;
    const MemberGroup* group = nullptr;
    float4 localOffset{};
    const void* binding[2] = {nullptr, nullptr};
    int32_t attachPoint = -1;
    int16_t word = -1;
    uint8_t index = 0;
    bool attached() const { return binding[0] != nullptr && binding[1] != nullptr; }
  };
  const MemberLink& getMemberLink() const { return memberLink; }
  bool hasOwner() const { return getLiveOwner() != nullptr; }
  bool isMemberFlagB() const;
  // Member index (0..7) or null; the first member (index order) whose own
  // parameter record has the role byte; whether chr is one of the members.
  CChrBase* getMember(int32_t index) const;
  CChrBase* findMemberByRole(int32_t role) const;
  bool isMember(const CChrBase* chr) const;
  // A member with a live owner that has no main status, is in its down or
  // defeated state, or has no HP left; a member whose buffs seal it.
  static bool isMemberDown(const CChrBase* member);
  static bool isMemberSealed(const CChrBase* member);
  // True without members in use, or when no required member still acts.
  bool areRequiredMembersDown() const;
  // Links member to owner (entry null: the default entry) at list index;
  // false when the attach binding refuses (nothing changes then).
  static bool attachToOwner(CChrBase* member, CChrBase* owner, const MemberEntry* entry, int32_t index);
  // Finds member among the owner's members in use, detaches it and clears its handle.
  static void detachMember(CChrBase* owner, CChrBase* member);
  // Warps the member to its owner, resets the link and the model's attach transform.
  static void detachFromOwner(CChrBase* member);

  // The reaction a break of member index causes: the group's when its whole
  // group is down, else the entry's own; 0 for no live member in use there.
  uint8_t getBreakReaction(int32_t index) const;
  // Breaks the member of role when it is sealed or down: the parts-break
  // presentation (when its lock is free) and message 2500; false otherwise.
  bool applyRoleBreak(int32_t role);
  void playPartsBlend3();
  // Members of flagged groups / of one group revive at once.
  void reviveFlaggedGroups();
  void reviveGroup(int32_t group);
  // Flag 0..24 of member index's script-command state flags; above 24 aborts.
  void setMemberStateFlag(int32_t index, int32_t flag, bool on);
  // Adds to the weak gauge (pauses it and restarts the delay on every call);
  // true when this call filled it.
  virtual bool addWeakGauge(int32_t amount, bool trigger, int32_t mode);
  // Feeds a hit into the gauge of the root of the owner chain (player or
  // chain attackers only); true when it filled the gauge.
  bool feedWeakGauge(int32_t amount, const DAMAGE_INFO* record, CChrBase* attacker);
  // The weak value of a hit by attacker with skill.
  int32_t calcWeakValue(const SKILL_DATA* skill, const CChrBase* attacker, bool useBonus, int32_t extra,
                        int32_t kind) const;
  // Sets the gauge's cap and drain profile from the parameter record.
  void setupWeakGauge(bool coopSession);

  MemberLink memberLink;
  CChrGauge weakGauge;
  float weakRate = 0.0f;
  uint8_t memberBreakPending = 0;
  uint8_t reviveAtFortyPercent = 0;
  uint16_t memberLevel = 0;

  // ---- Fields of the character object ---------------------------------------------
  // Battle HUD record groups.
  CChrHudRecordGroup hudRecords[kHudRecordGroups];
  // Upkeep block.
  uint32_t upkeepWord = 0;
  int64_t upkeepValues[2] = {0, 0};
  int32_t upkeepIndex = -1;
  uint8_t upkeepFlags[8] = {};

  // Embedded statuses (registered by id; none is owned by its holder).
  CChrStatusMain mainStatus;
  CChrStatusLadder ladderStatus;
  CChrStatusMove moveStatus;
  CChrStatusStepOver stepOverStatus;
  CChrStatusJump jumpStatus;
  CChrStatusBattle battleStatus;
  CChrStatusChase chaseStatus;
  CChrStatusAttach attachStatus;
  CChrStatusHover hoverStatus;
  CChrStatusTurn turnStatus;
  CChrStatusEquip equipStatus;
  CChrStatusAiming aimingStatus;
  CChrStatusStance stanceStatus;
  CChrStatusReject rejectStatus;
  CChrStatusFierceCompetition fierceStatus;
  CChrStatusSit sitStatus;
  CChrStatusWaitAct waitActStatus;
  CChrStatusHands handsStatus;
  CChrStatusHug hugStatus;
  CChrStatusCalling callingStatus;
  CChrStatusSubMenu subMenuStatus;
  CChrStatusEmotion emotionStatus;
  CChrStatusChat chatStatus;
  // Driven directly (in no holder).
  CNpcStatusMove npcMoveStatus;
  CChrStatusHolyCharge holyCharge;
  CBltKnockOff bltKnockOff;
  CSklCharge sklCharge;
  // Heap statuses (general heap, 16-byte aligned; null when the heap refused).
  CChrStatusProwl* prowlStatus = nullptr;
  CChrStatusTeamTrace* teamTraceStatus = nullptr;
  CChrStatusCmdMove* cmdMoveStatus = nullptr;
  CChrStatusTrMove* trMoveStatus = nullptr;
  CChrStatusSchedule* scheduleStatus = nullptr;
  CChrStatusMimic* mimicStatus = nullptr;
  CChrStatusActEmotional* actEmotionalStatus = nullptr;

  CSrData spoor;
  CChrLodModelSet* modelSet = nullptr;
  CChrCcList ccList;
  CChrLoopEffect loopEffects[kLoopEffectCount];
  CHR_TINT_ENTRY tints[kTintEntries];
  CHR_PLAY_RECORD playRecords[kPlayRecords];
  CChrRepopCnt repopCount;
  CChrEffectAura auras[kAuraCount];
  CChrAttachTargetBone attachTargetBone;
  CHR_SMALL_RECORD smallRecords[kSmallRecords];
  // A copy of the self handle kept beside the buff block's.
  ChrHandle selfHandleCopy;
  // The AI unit and the recording preset flow buffer (owned; null until made).
  CAiTracer* aiUnit = nullptr;
  CChrTrPresetFlowBuf* trFlowBuffer = nullptr;

  // The eleven timed parameters, their decay flag and the override time scale.
  CChrTimeParamSet timeParams;

  // State flag set: base word, three override layers, a final layer.
  uint32_t flagBase = 0;
  uint32_t flagLayerValue[3] = {0, 0, 0};
  uint32_t flagLayerMask[3] = {0, 0, 0};
  // The final layer: an owner's action reset clears its members' layer from
  // the owner's job while the members' own jobs read it (testFlag), so both
  // words are relaxed atomics (each read or write is whole; no ordering).
  RelaxedWord flagFinalValue;
  RelaxedWord flagFinalMask;
  uint8_t flagOverrideFields = 0;  // two 3-bit fields
  uint8_t flagOverrideByte = 0;
  bool controlFlagPlayer = false;
  bool controlFlagHuman = false;
  bool controlFlagsValid = false;

  // Motion and movement scalars (the scale is `scale`).
  float moveSpeed = 0.0f;
  float motionScalars[14] = {0.03f, -1.0f, -1.0f, 15.0f, 25.0f, 20.0f, -10000.0f,
                             1.0f,  1.0f,  0.5f,  0.5f,  50.0f, 50.0f, -1.0f};
  float skillChargeRate = 1.0f;
  float lowestValue[2] = {-1.0f, -3.4028235e38f};
  float rates[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  int8_t lodIndexes[3] = {-1, -1, -1};

  // Idle timer (frames) drawn at construction, its copy and a third value.
  float intervalTimer = 0.0f;
  float intervalTimerCopy = 0.0f;
  float intervalThird = 0.0f;
  // Taken from the process-wide creation counter.
  uint32_t creationNumber = 0;
  uint32_t upkeepTable[19] = {};
  uint8_t upkeepBytes[3] = {};

  // Revive block.
  float reviveTimer = 0.0f;
  int8_t reviveBonus = 0;
  uint8_t reviveCountCopy = 0;
  uint8_t reviveResult = 0;
  uint8_t reviveReady = 0;
  uint8_t reviveCount = 0;
  int64_t reviveHp = 0;
  ChrHandle reviverTarget;

  float idleTime = 0.0f;
  uint32_t questEventBits = 0;
  uint8_t leaveState3 = 0;
  uint8_t eventControlled = 0;
  uint8_t skillActionStarting = 0;
  int32_t skillActionPlayIndex = -1;
  uint8_t actionFlags = 0;
  uint8_t stopByte = 0;
  uint8_t forcedDown = 0;
  uint8_t immortal = 0;
  // Shared down-delay counter: lock-ons add and remove 600 from other jobs.
  std::atomic<int32_t> downDelay{0};
  float holdTimer = 0.0f;
  float pendingSkillTimer = 0.0f;
  uint16_t pendingSkillId = 0;
  int32_t lastAttackEntry = -1;
  uint8_t reactionRecord[68] = {};
  uint8_t controlTransfer = 0;
  int32_t controlCounter = 0;
  int32_t fadePreset = 0;

  // Owner and children: the bit of this character's child index in the
  // owner's child-down mask (set by compare-and-swap), and the children.
  int8_t childIndex = -1;
  uint32_t childDownMask = 0;
  ChrHandle children[kChildCount];
  uint8_t ownerWentDown = 0;

  // Targets the attack resolution reads.
  ChrHandle forcedTargetHandle;
  ChrHandle skillTargetHandle;
  ChrHandle targetRecordHandle;

  int32_t physicsObjectId = -1;
  int32_t arDrawIndex = -1;
  // The character's buffer record (reset and freed by the destructor).
  CChrBufferRecord* bufferRecord = nullptr;
  float bufferValue = 0.0f;

  // Resets the process-wide serial and creation counters (tests).
  static void resetSerialCounterForTest(uint32_t serialCounter = 0xFFFFFFFFu, uint32_t creationCounter = 0);
  // Draws a serial: the counter's next value with bit 31 cleared, skipping
  // numbers a live character holds (refused numbers stay consumed).
  static uint32_t drawSerial();

private:
  friend class CChrManagerCm;
  // Binds phase 1..5 or the pre-update into the job and adds it to pool;
  // when the pool refuses, the body runs here so the frame keeps its order.
  Radad::PResult submitBodyChecked(Radad::PThreadPool* pool, uint8_t phase);
  CChrBase* findLeader(bool second) const;

  CChrManagerCm* m_manager = nullptr;
};
