// The character object: an attack object (position, facing, hit windows,
// random source) with the character's battle state — its parameter block,
// equipment, setting record, gauge, parts, handles, status, controller, buffs,
// linked allies and team — and the frame work of the spine: the pre-update
// and the five phases run as jobs on the engine pool through one job record
// of the character.
//
// Threads: the phase bodies run on pool workers, one phase of a character at
// a time (a phase is joined before the same character submits the next one).
// The battle views read a character from other characters' phase jobs and
// from the damage job without locks; only the random counter is shared by
// writers (the character's own job and its bullets' jobs), so every draw
// through the battle views is one atomic fetch-add (drawRandomCounter).
#pragma once

#include <cstdint>
#include <bitset>

#include "engine/job/thread_pool.h"
#include "game/battle/atk_obj_base.h"
#include "game/battle/attach_table.h"
#include "game/battle/chr_gauge.h"
#include "game/battle/col_shapes.h"
#include "game/battle/skill_data.h"
#include "game/battle/util_handle.h"
#include "game/character/chr_controller.h"
#include "game/character/chr_param.h"
#include "game/data/item_data.h"

class CChrBase;
class CChrManagerCm;

// The one engine job of a character; `phase` tells it which body to run
// (0 the pre-update, 1..5 the phases).
class CChrPhaseJob final : public Radad::PThreadPoolJob {
public:
  Radad::PResult execute(void* scratch, uint32_t scratchSize, uint32_t workerIndex) override;

  CChrBase* owner = nullptr;
  int32_t phase = 0;
};

// The character layer over the attack object with phase jobs.
template <class Chr, class Base>
class TChrObjBase : public TJobObjBase<Base> {};

// A team: its id, its leader's key and up to 64 members (not owned).
struct CChrTeam {
  static constexpr int32_t kMaxMembers = 64;
  int32_t id = -1;
  uint32_t leaderKey = 0;
  int32_t memberCount = 0;
  CChrBase* members[kMaxMembers] = {};
};

// Whether key is the key of the team's leader (chara id, index byte, flag bit 6).
bool isTeamLeaderKey(const CChrTeam* team, uint32_t key);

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

// The main status: its state, sub-state, a blocked flag and a timer.
struct CChrMainStatus {
  int32_t state = 0;
  int32_t subState = 0;
  bool blocked = false;
  float timer = 0.0f;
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
  static constexpr int32_t kPhasePre = 0, kPhaseCount = 5;
  static constexpr int32_t kEquipSlots = 8;
  static constexpr int32_t kPartCount = 8;
  static constexpr int32_t kLinkedAllies = 8;
  static constexpr int32_t kPartyMembers = 30;
  static constexpr int32_t kConditionCount = 1024;
  static constexpr int32_t kSideParty = 1, kSideEnemy = 2;

  CChrBase();
  // Joins a job in flight on the pool it went to (a derived class whose bodies
  // touch its own members joins in its own destructor first), unlinks the
  // character from its manager and clears its holder cell.
  ~CChrBase() override;
  CChrBase(const CChrBase&) = delete;
  CChrBase& operator=(const CChrBase&) = delete;

  // ---- Frame work -----------------------------------------------------------
  // The pre-update body (on a pool worker); the phase bodies are updateMain ..
  // updateLate of the job layer.
  virtual void updatePre() {}
  // Main-thread steps of the frame.
  virtual void updateDrawState() {}
  virtual void resetModelSet() {}
  virtual void processEventRequests() {}

  // Whether bit `bit` of the key flags is set.
  bool isKeyFlagSet(uint32_t bit) const { return bit < 32 && ((keyFlags >> bit) & 1u) != 0; }
  // Bit 6 of the key flags.
  bool isKeyFlagSet() const override { return isKeyFlagSet(kKeyFlagLatePhase1); }

  // Submits phase 1..5, or the pre-update (kPhasePre), on the pool; joins a
  // pending one first. When the pool refuses, the body runs here.
  void submitPhase(Radad::PThreadPool* pool, int32_t phase);
  void submitModelJob(Radad::PThreadPool* pool) { submitPhase(pool, kPhasePre); }
  // Waits for the submitted job on the pool it went to; nothing when none is pending.
  void joinPhase(Radad::PThreadPool* pool);
  void waitJob(Radad::PThreadPool* pool) { joinPhase(pool); }
  bool jobPending() const { return m_pending; }
  // The phase of the last submitted job.
  int32_t lastPhase() const { return m_job.phase; }
  const Radad::PThreadPoolJob* job() const { return &m_job; }

  // The attack-object phase entry points run through the same job.
  Radad::PResult submitPhase1(Radad::PThreadPool* pool) override { return submitChecked(pool, 1); }
  Radad::PResult submitPhase2(Radad::PThreadPool* pool) override { return submitChecked(pool, 2); }
  Radad::PResult submitPhase3(Radad::PThreadPool* pool) override { return submitChecked(pool, 3); }
  Radad::PResult submitPhase4(Radad::PThreadPool* pool) override { return submitChecked(pool, 4); }
  Radad::PResult submitPhase5(Radad::PThreadPool* pool) override { return submitChecked(pool, 5); }
  void joinPhase1(Radad::PThreadPool* pool) override { joinPhase(pool); }
  void joinPhase2(Radad::PThreadPool* pool) override { joinPhase(pool); }
  void joinPhase3(Radad::PThreadPool* pool) override { joinPhase(pool); }
  void joinPhase4(Radad::PThreadPool* pool) override { joinPhase(pool); }
  void joinPhase5(Radad::PThreadPool* pool) override { joinPhase(pool); }
  // The job layer's own job is not used by characters.
  CPhaseJob* getJob() override { return nullptr; }
  // Joins a job in flight (on the pool it went to).
  void joinPending() { joinPhase(m_pool); }

  // ---- Attack-object answers -------------------------------------------------
  float4 getPosition() const override { return position; }
  float4 getPrevPosition() const override { return prevPosition; }
  float getAngle() const override { return yaw; }
  float4 getRotation() const override { return float4{0.0f, yaw, 0.0f, 0.0f}; }
  float getScale() const override { return scale; }
  bool isCharacter() const override { return true; }
  bool canDraw() const override { return true; }
  bool isPlayer() const override { return isPlayerChara(); }
  bool isRemote() const override { return remote; }
  bool isRankedEnemy() const override;
  CAtkObjBase* getOwnerChr() const override;
  uint32_t getTargetKey() const override { return targetKey; }
  void setTargetByKey(uint32_t k) override { targetKey = k; }
  CAtkObjBase* getTarget() const override { return nullptr; }
  CAtkObjBase* getTargetForHit() const override { return nullptr; }
  // Side number (1 player side, 2 enemy side), taken from the owner when owned.
  int32_t getSide() const override;
  // The id of the action the character is in while its main status is in
  // state 1, 4, 5, 8 or 11; else 0.
  int32_t getHeldItemId() const override;
  bool isPlayingSkillAction() const override { return skillAction.playing; }
  int32_t getPlayingSkillId() const override { return skillAction.playing ? skillAction.skillId : 0; }
  // x after the character's revisions of that id (its live block, its buff entry).
  float getRevisedValue(float x, int32_t reviseId) const override;
  bool isActionable() const override;
  bool isMainState7() const override { return mainStatus.state == 7; }
  bool hasCondition(int32_t id) const override;
  void setTintEntries() override {}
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
  uint16_t getCharaId() const { return static_cast<uint16_t>(chrKey >> 16); }
  bool isPlayerChara() const { return playerChara; }
  bool isChainControlled() const { return controller != nullptr && controller->getKind() == CChrControllerBase::kKindChain; }
  // Humanoid body: the configured answer (a model set's in the full game).
  bool isHumanModel() const { return humanModel; }
  // Rank 2-4 in the chara data and not on the player's side.
  bool isHighRankEnemy() const;
  // The attacked-state machine's value while its attacker handle is valid, else 1.
  int32_t getAttackedState() const;
  // The machine's first value while the attacker handle is valid, else 0.
  int32_t getAttackedReaction() const;
  const CChrTeam* getTeam() const { return team; }
  // Members of the team (up to 30) whose main status is not in state 7; 0 without a team.
  int32_t countActiveTeamMembers() const;
  // The character the game main designates (chain attacks roll through it).
  CChrBase* getGameFocusChr() const { return gameFocus; }
  // The revision entry of an id from the live block (neutral outside 0-311).
  CHR_PARAM_REVISE_ENTRY getReviseValue(int32_t id) const;
  // A skill byte after the character's revisions of an id (unchanged here).
  virtual int32_t reviseSkillAttribute(int32_t skillByte, int32_t reviseId) const;
  // 1 when the character's side for an index is the local party's side, else 2.
  int32_t getSideRelation(int32_t index) const;
  // The charge of the running skill-action play (0 when none or another skill).
  float getSkillActionCharge(uint32_t skillId) const;
  bool hasSurroundingChr() const { return surroundingChr; }
  // The character or a member of its team is in combat.
  bool isTeamInCombat() const;
  // The link handle resolves and the buff holder has the linked entry.
  bool isLinkHeld() const;
  // Equipment slot 0-7 (null when empty, remote or out of range).
  const ITEM_DATA* getEquippedItem(int32_t slot) const;
  // Writes equipment copy `slot`, points the slot at it, marks the equipment dirty.
  void setPartEntry(int32_t slot, const ITEM_DATA& item);
  // The proficiency of the equipped item of slot 0-7 counted for this
  // character: 0 when the slot is empty or the item records another character.
  int32_t getEquipProficiency(int32_t slot) const;
  // Marks buff categories dirty (0: every category); reapply asks for the
  // dirty buffs to be applied again.
  void markBuffsDirty(uint32_t category, bool reapply);
  // The cylinder of hit part `part` from the attach posture, or the body
  // cylinder at the character's position without a posture; false when none.
  static bool getBodyCylinder(const CChrBase* chr, CColCylinder* out, int32_t part);
  // Sets or clears a condition; false outside 0..kConditionCount-1.
  bool setCondition(int32_t id, bool on = true);
  // Sets the current HP within 0..maximum.
  void setHp(int64_t value);

  // The draw counter of the random source: answers the value to hash and
  // advances it by steps (the draws taken), as one atomic step. Every draw
  // that can meet another one (the character's jobs, its bullets' jobs)
  // goes through here.
  uint32_t drawRandomCounter(uint32_t steps = 1);
  uint32_t randomCounter() const;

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
  uint32_t chrKey = 0;       // upper 16 bits the chara id
  int32_t serial = -1;
  uint32_t targetKey = 0;
  bool playerChara = false;
  bool remote = false;
  bool humanModel = false;
  bool surroundingChr = false;
  bool inCombat = false;
  int32_t side = kSideParty;     // own side (owned characters answer their owner's)
  int32_t localPartySide = kSideParty;

  ChrHandle ownerHandle;
  int8_t partIndex = -1;         // 0 or more: a part of the owner character
  ChrHandle parentHandle;
  uint8_t linkedPartFlag = 0;
  CHR_PART_ENTRY partTable[kPartCount];
  ChrHandle partHandles[kPartCount];
  uint8_t partHit = 0;
  int16_t hitSlot = -1;          // bit of the hit sets; negative: none

  CChrMainStatus mainStatus;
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
  uint32_t buffsDirtyMask = 0;   // bit n: category n dirty; all bits for category 0
  bool buffsReapply = false;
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
  const CChrTeam* team = nullptr;
  ChrHandle partyMembers[kPartyMembers];
  CChrBase* gameFocus = nullptr;

  // Attacked-state machine: valid while attackerHandle resolves.
  ChrHandle attackerHandle;
  int32_t attackedState = 1;
  int32_t attackedReaction = 0;

  // Shapes the owner places (not valid until set).
  CColBox collisionBox;
  CColCylinder collisionCylinder;
  CColBox attackBox;
  CColCylinder attackCylinder;

  std::bitset<kConditionCount> conditions;

private:
  friend class CChrManagerCm;
  Radad::PResult submitChecked(Radad::PThreadPool* pool, int32_t phase);

  CChrPhaseJob m_job;
  Radad::PThreadPool* m_pool = nullptr;
  bool m_pending = false;
  CChrBase* m_prev = nullptr;
  CChrBase* m_next = nullptr;
  CChrManagerCm* m_manager = nullptr;
};
