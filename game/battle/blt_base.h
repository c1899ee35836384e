// The bullet: the battle object that is not a character (a projectile, a
// beam, a thrown or placed hit body, an attached attack). It is an attack
// object with the six hit windows and the move target of that base, always
// has an owner character (the attacker) and may have a target. It is built by
// the manager's factory from a BULLET_DESC, owned and stepped by CBltManager,
// and runs five phase jobs per frame:
//   1 main      queued requests, tints, hit-window aging, key-flag upkeep
//   2 move      pinned, owner-following, laser or move-target motion
//   3 map       the map ray of a map-tested move
//   4 collision commits the move, ground and water, trail points, preview
//   5 late      hit collection with reach max(moved, 50), loop effects,
//               grazing, owner time scale, age, skill-action upkeep
// and its draw state on the frame thread. Phases other than the main one do
// nothing once removal was requested or the manager must be asked again.
//
// A phase body touches only its own bullet; it reads other characters and
// bullets and calls the services (bltServices), which lock themselves.
// CBltBaseCm, the kind the factory builds, tells co-op peers when it ends.
#pragma once

#include <cstdint>

#include "game/battle/atk_obj_base.h"
#include "game/battle/blt_desc.h"
#include "game/battle/blt_services.h"
#include "game/battle/col_shapes.h"
#include "game/battle/trajectory_preview.h"
#include "game/battle/util_handle.h"

class CBltManager;
class CChrBase;
struct SKILL_DATA;

// A looping effect carried by a bullet.
struct CChrLoopEffect {
  int16_t effectId = -1;
  float4 offset{};
  float4 rotationDegrees{};
  float scale = 1.0f;
  int32_t kind = 0;
  float startTime = 0.0f;
  uint8_t flags[2] = {0, 0};
  uint8_t display = 1;
  uint8_t stop = 0;
  float4 position{};
  uint8_t visible = 1;

  // Switches to effect id (-1 none); the running effect ends when the id changes.
  void setEffectId(int16_t id) {
    if (id != effectId)
      end();
    effectId = id;
  }
  void reset() { *this = CChrLoopEffect{}; }
  // The per-frame step of a character's loop effect after its visible byte
  // was set (starting, moving and stopping the effect come with the
  // character's effect code).
  void update(const CChrBase& /*chr*/) {}
  // The three setting bytes: fade kind (0 ends at once), fade frames, fade speed.
  void setSettings(uint8_t fadeKind, uint8_t fadeFrames, uint8_t fadeSpeed) {
    settings[0] = fadeKind;
    settings[1] = fadeFrames;
    settings[2] = fadeSpeed;
  }
  // Copies parameter set `set` (offset, rotation, scale) when it is bound;
  // false when it is not. The set id is kept either way.
  bool loadParams(int32_t set);
  // Ends the running effect: with a fade when the fade kind is non-zero, else
  // at once. The id is forgotten only when the effect service reports success.
  // True when no effect runs afterwards.
  bool end();

  uint8_t settings[3] = {0, 0, 0};
  uint32_t categoryMask = 0x7FFFF;
  int32_t paramSet = -1;

  bool operator==(const CChrLoopEffect&) const = default;
};

// A loop-effect parameter set of the character data.
struct CHR_LOOP_EFFECT_PARAMS {
  int32_t id;
  float4 offset;
  float4 rotationDegrees;
  float scale;
};
// Binds the parameter sets (any order); null unbinds.
void bindLoopEffectParamSets(const CHR_LOOP_EFFECT_PARAMS* sets, int32_t count);

// The body model of a model bullet (kept simple: position, rotation, scale and
// draw mode; nothing is drawn).
class CChrModelBase {
public:
  float4 position{};
  float4 rotation{};
  float4 scale{1.0f, 1.0f, 1.0f, 1.0f};
  int32_t drawMode = 0;
  int32_t drawSubMode = 0;
  int32_t level = 0;
  uint8_t dirty = 0;
  uint32_t registrations = 0;  // frames it registered for drawing
};

// The beam drawer of a laser bullet (it draws nothing yet).
class CLaserDraw {
public:
  float param1 = 0.5f, param2 = 60.0f;
  float4 colour{1.0f, 1.0f, 1.0f, 1.0f};
  int32_t texture = 15;
  int32_t kind = 0;  // 1 laid along a path, 2 growing beam
  float4 root{};
  float4 end{};
  float length = 0.0f;
  float rate = 0.0f;
  uint8_t ready = 1;
  uint8_t stopped = 0;
  uint8_t growing = 0;
};

// The trail colour record.
struct BLT_COLOUR_RECORD {
  uint32_t kind = 2;
  uint32_t value = 6;
  int32_t texture = -1;
  float fade = 0.3f;
  uint8_t fadeState[2] = {0, 0};
  float fadeValue = 0.0f;
};


// End-reason bits of the move target's state word.
enum : uint32_t {
  kBltEndMap = 4,
  kBltEndHomingLost = 0x40,
  kBltEndGrazeTarget = 128,
  kBltEndGrazeOther = 256,
  kBltEndDestructible = 1024,
};

// Skill flags bullets read.
enum : uint32_t { kSkillDestructible = 0x20, kSkillLoopDisplay = 0x40, kSkillNoPreview = 0x40000 };

class CBltBase : public TJobObjBase<CAtkObjBase> {
public:
  static constexpr int32_t kLoopEffectCount = 8;
  static constexpr int32_t kDefaultAttachPoint = 12;
  static constexpr float kReachMin = 50.0f;

  // key: the record's key; serial: drawn from the process-wide counter
  // (skipping serials the world's manager reports in use).
  CBltBase(uint32_t key, CBltManager* manager);
  ~CBltBase() override;

  // ---- the attack object's queries
  float4 getPosition() const override { return m_position; }
  float4 getPrevPosition() const override { return m_prevPosition; }
  float getAngle() const override { return m_rotation.y; }
  float4 getRotation() const override { return m_rotation; }
  float getMoveSpeed() const override { return isPositionLocked() ? 1.0f : 0.0f; }
  float getFrontOffset() const override { return 1.0f; }
  float getBodyWidth() const override { return 1.0f; }
  bool isPositionLocked() const override { return m_positionLocked; }
  float getScale() const override { return m_scale; }
  int32_t getSubKind() const override { return BltKeyGroup(m_key); }
  // The state word, with bit 9 while bit 2 is set.
  uint32_t getHitGroup() const override;
  void resetMoveTarget() override;
  bool isHitEnabled() const override { return m_laser == nullptr || m_laser->ready != 0; }
  bool isDrawable() const override;
  bool canDraw() const override;
  bool isKeyFlagSet() const override { return (m_key >> 24) != 0; }
  bool isPlayer() const override;
  bool isRemote() const override;
  bool isBullet() const override { return true; }
  int32_t getAge() const override { return static_cast<int32_t>(m_age); }
  CAtkObjBase* getOwnerChr() const override;
  const CAtkObjBase* getOwnerRecord() const override { return getOwnerChr(); }
  uint32_t getTargetKey() const override;
  void setTargetByKey(uint32_t key) override { m_targetKey = key; }
  CAtkObjBase* getTarget() const override;
  CAtkObjBase* getTargetForHit() const override { return getTarget(); }
  bool getRelatedChrForHit(uint8_t selector, CAtkObjBase** out, bool flag) const override;
  bool getRelatedChr(uint8_t selector, CAtkObjBase** out, bool flag) const override;
  CAtkObjBase* getHitTarget(uint32_t*) override { return nullptr; }
  int32_t getSide() const override { return m_side; }
  int32_t getHeldItemId() const override;
  bool isPlayingSkillAction() const override { return m_playRunning != 0 || m_playStartRequested != 0; }
  int32_t getPlayingSkillId() const override { return isPlayingSkillAction() ? m_heldId : 0; }
  // The bullet's stop.
  void updateModelSet() override;
  void stopLoopEffect(int32_t index, float arg) override;
  void resetLoopEffects(float arg) override;
  int32_t getDisplayKind(int32_t code) const override { return code == 200 ? 200 : code + 1; }
  bool isAimingStageTwo() const override { return m_aimingStageTwo; }
  // Revisions 59 (a growing beam only), 63, 122, 276, 299 and 301 through
  // calcSkillValue; 72-75 through the owner's; the others unchanged.
  float getRevisedValue(float value, int32_t id) const override;
  // The owner's answer for the attack's skill; unchanged without an owner.
  float calcSkillValue(float value, int32_t id) const override;
  float getTimeScale(uint32_t category) const override;
  float getLocalTimeRate() const override { return m_localTimeRate; }
  bool isLoopEffectActive(int32_t index) const override;
  void setTintEntries(int16_t first, uint16_t second, float value, uint32_t mask) override {
    writeTintEntries(m_tints, first, second, value, mask);
  }
  void flushEffectRequests() override;
  bool hasCondition(int32_t id) const override;
  bool isActionRestricted() const override;
  int32_t getSkillActionPlayIdChecked() const override { return m_miscValue; }
  int32_t getSkillActionPlayIdChecked2() const override { return m_desc.miscValue2; }
  void onHitShapePlaced(const float4& position) override;
  int32_t getCollisionFilter(int32_t) const override;
  bool checkTargetASame(const CAtkObjBase*) const override { return false; }
  bool checkTargetBSame(const CAtkObjBase*) const override { return false; }
  const CColBox* getCollisionBox() const override { return &m_box; }
  const CColCylinder* getCollisionCylinder() const override { return &m_cylinder; }
  const CColBox* getAttackBox() const override { return &m_box; }
  const CColCylinder* getAttackCylinder() const override { return &m_cylinder; }
  bool hasExtraHeight() const override { return false; }
  float getExtraHeight() const override { return 0.0f; }
  bool hasExtraReach(const CAtkObjBase*, int32_t, uint32_t) const override { return false; }
  float getExtraReach() const override { return 0.0f; }
  bool isLowerPriority() const override { return false; }

  // ---- phases
  void updateMain() override;
  void updateMove() override;
  void updateMapCollision() override;
  void updateChrCollision() override;
  void updateLate() override;
  // Frame thread.
  void updateDrawState();

  // ---- the bullet layer
  void setKey(uint32_t key) { m_key = key; }
  uint32_t getKey() const { return m_key; }
  int32_t getSerial() const { return m_serial; }
  void setSerial(int32_t serial) { m_serial = serial; }
  // An empty handle while the play runs stops the skill-action play.
  void setHandle(const BltHandle& handle);
  const BltHandle& handle() const { return m_handle; }
  virtual void onBulletAdded(CBltBase*, int32_t) {}
  virtual void onBulletRemoved(CBltBase*, int32_t) {}
  // Whether this kind overrides the two notices above (the manager walks the
  // live list for them only while such a bullet is live).
  virtual bool wantsListNotices() const { return false; }
  // The attack objects' character-change hook.
  virtual void onCharacterChanged(int32_t, int32_t) {}
  // Ends the flight: move target reset, state word = reason, the preview
  // ended and its marker killed once.
  virtual void finish(uint16_t reason, bool fromPeer);
  // Ends the flight with a burst effect at the bullet.
  virtual void burst(int16_t effectId, int32_t displayKind, bool fromPeer);

  // From the factory, after the manager added the bullet: the bullet takes
  // the record with its kind replaced by kind (the factory's choice).
  void setup(const BULLET_DESC& desc, int32_t kind);
  // A destroyed bullet used again (the manager keeps destroyed bullets of its
  // factory for its next creations): every member goes back to what the
  // constructor gives with this key, with a new serial and random seed, but
  // the creation record, which the setup that follows writes whole. The big
  // arrays (hit state, preview points, loop effects) are rewritten only when
  // they were written since.
  void resetForReuse(uint32_t key);
  // Aims (or re-aims) the bullet's move; mode 0 keeps the bullet's target.
  void aim(const MOVE_TARGET_PARAM& params, int32_t mode);
  // Starts an effect at the bullet: a loop effect's index or a one-shot's id
  // (negative: none).
  int32_t startEffect(int16_t effectId, float value, const float4& offset, const float4& rotation, float scale,
                      int16_t arg, int32_t kind, bool loop, float timeOffset, int16_t sub);
  void stopEffects(int32_t id, int32_t arg);
  void armSweep(float width);

  // ---- state the manager and tests read
  // Position in the manager's live list; -1 while not linked.
  int16_t listIndex() const;
  uint8_t removalRequested() const { return m_removalRequested; }
  void setRemovalRequested(uint8_t value) { m_removalRequested = value; }
  uint8_t managerCheck() const { return m_managerCheck; }
  void setManagerCheck(uint8_t value) { m_managerCheck = value; }
  bool isFollowingOwner() const { return m_followingOwner != 0; }
  void setFollowingOwner(bool value) { m_followingOwner = value ? 1 : 0; }
  void setPinned(const float4& anchor) {
    m_pinned = 1;
    m_anchorPosition = anchor;
  }
  CChrBase* owner() const { return m_owner.get(); }
  const ChrHandle& ownerHandle() const { return m_owner; }
  uint32_t ownerKey() const { return m_ownerKey; }
  // The owner's 6-bit bullet counter.
  uint32_t bulletCounter() const { return (m_ownerKey >> 8) & 0x3fu; }
  const SKILL_DATA* skillRecord() const;
  bool isDestructible() const;
  // Moves the body model out (the manager keeps it until the render step ended).
  CChrModelBase* takeModel();
  CChrModelBase* model() const { return m_model; }
  CLaserDraw* laser() const { return m_laser; }
  // Tells the laser the bullet goes away.
  void stopLaser();
  int32_t kind() const { return m_desc.kind; }
  const BULLET_DESC& desc() const { return m_desc; }
  const BLT_MOVE_STATE& moveData() const { return m_move; }
  const CTrajectoryPreview& preview() const { return m_preview; }
  CTrajectoryPreview& preview() {
    m_previewUsed = true;
    return m_preview;
  }
  float groundHeightValue() const { return m_groundHeight; }
  bool groundValid() const { return m_groundValid != 0; }
  bool waterBelow() const { return m_waterBelow != 0; }
  float age() const { return m_age; }
  float movedDistance() const { return m_moved; }
  // Graze samples of the last late phase, and the reach its windows used.
  int32_t lastGrazeSamples() const { return m_lastGrazeSamples; }
  // Integration sub-steps of the last move step.
  int32_t lastSubSteps() const { return m_lastSubSteps; }
  float lastReach() const { return m_lastReach; }
  int32_t playId() const { return m_playId; }
  int32_t playValue() const { return m_playValue; }
  void setPlayValue(int32_t v) { m_playValue = v; }
  void setExtraMoveFlags(uint16_t first, uint16_t second) {
    m_extraMoveFlags = first;
    m_secondMoveFlags = second;
  }
  uint32_t loopMask() const { return m_loopMask; }
  const CChrLoopEffect& loopEffect(int32_t i) const { return m_loopEffects[i]; }
  int32_t previewKills() const { return m_previewKills; }
  void setPosition(const float4& p) { m_position = p; }
  void setHomingTarget(const ChrHandle& h) { m_homingTarget = h; }
  uint32_t drawCount() const { return m_drawCount; }
  // The body cylinder other bullets graze (a destructible bullet's size).
  void setBodyCylinder(float radius, float height) {
    m_cylinder.radius = radius;
    m_cylinder.height = height;
    m_cylinder.valid = radius > 0.0f;
  }

protected:
  static uint8_t BltKeyGroup(uint32_t key) { return static_cast<uint8_t>((key >> 16) & 0xffu); }
  bool phasesStopped() const { return m_removalRequested >= 1 || m_managerCheck != 0; }
  void endPreview();
  void moveStep();
  void moveTargetStep();
  void graze(float d);
  // Characters touched by the path's samples (move flags 0x80 and 0x100).
  void grazeCharacters(float d, const float4* samples, int32_t n);
  void skillActionUpkeep();
  void resetPlayFields();

  CBltManager* m_manager;
  uint32_t m_key;
  int32_t m_serial;
  BltHandle m_handle;
  ChrHandle m_owner;
  uint32_t m_ownerKey = 0;
  ChrHandle m_target;
  uint32_t m_targetKey = 0;

  CChrLoopEffect m_loopEffects[kLoopEffectCount];
  BULLET_DESC m_desc;
  uint16_t m_attackId = 0;
  int32_t m_playId = 0;
  int32_t m_playTime = -1;
  uint16_t m_playSubId = 0xffff;
  int16_t m_playLevel = 0;
  int64_t m_playReserve = -1;
  uint16_t m_heldId = 0;
  uint8_t m_playRunning = 0, m_playStartRequested = 0, m_playStopRequested = 0;
  int16_t m_playArgument = 0;
  CColBox m_box;
  CColCylinder m_cylinder;
  float4 m_position{}, m_nextPosition{}, m_prevPosition{}, m_clippedPosition{};
  float4 m_anchorPosition{}, m_anchorRotation{};
  float4 m_rotation{}, m_nextRotation{}, m_prevRotation{}, m_spareRotation{};
  float4 m_ownerOffset{};
  ChrHandle m_homingTarget;
  BLT_TINT_ENTRY m_tints[3];
  CChrModelBase* m_model = nullptr;
  CLaserDraw* m_laser = nullptr;
  BLT_COLOUR_RECORD m_colour;
  CTrajectoryPreview m_preview;
  float4 m_localPoints[2] = {};
  int32_t m_localPointCount = 0;
  float4 m_trail[2] = {};
  float m_scale = 1.0f;
  float m_ownerTimeScale = 1.0f;
  float m_age = 0.0f;
  float m_fractions[6] = {};
  float m_jitterRange = 0.0f;
  float m_groundHeight = 0.0f, m_rayHeight = 0.0f;
  float m_localTimeRate = 1.0f, m_orbitRadius = 1.0f, m_beamLength = 1.0f, m_beamPitch = 0.0f;
  uint32_t m_loopMask = 0;
  int32_t m_playValue = 300;
  int32_t m_miscValue = 0;
  int32_t m_attachPoint = kDefaultAttachPoint;
  float m_laserParams[2] = {50.0f, 60.0f};
  int16_t m_side = 0;
  uint16_t m_extraMoveFlags = 0, m_secondMoveFlags = 0;
  BLT_MOVE_STATE m_move;
  bool m_positionLocked = false;
  bool m_aimingStageTwo = false;
  bool m_finishedOnce = false;
  bool m_destructible = false;  // the attack's skill record has flag 0x20
  // State bytes.
  uint8_t m_removalRequested = 0, m_followsGround = 0, m_pinned = 0, m_directionSet = 0, m_ownerLost = 0;
  uint8_t m_keyFlagNow = 0, m_keyFlagBefore = 0, m_waterBelow = 0, m_aimed = 0, m_groundValid = 0;
  uint8_t m_followingOwner = 0, m_managerCheck = 0;
  float m_moved = 0.0f;
  int32_t m_lastGrazeSamples = 0;
  int32_t m_lastSubSteps = 0;
  float m_lastReach = 0.0f;
  int32_t m_previewKills = 0;
  uint32_t m_drawCount = 0;
  // Whether the preview's move copy or points, or the loop effects, were
  // written (resetForReuse rewrites them then). resetForReuse restores every
  // member above to its initial value here: keep the two in step.
  bool m_previewUsed = false;
  bool m_loopEffectsUsed = false;
};

// The kind the factory builds: tells co-op peers through its owner when it
// finishes or bursts (unless the call came from a peer).
class CBltBaseCm final : public CBltBase {
public:
  using CBltBase::CBltBase;
  void finish(uint16_t reason, bool fromPeer) override;
  void burst(int16_t effectId, int32_t displayKind, bool fromPeer) override;
};

// Builds a bullet from the record, which must outlive the factory (the
// bullet's setup copies it once, with the kind the factory chose).
class CBltFactory {
public:
  explicit CBltFactory(const BULLET_DESC& desc) : m_desc(desc), m_kind(chooseBulletKind(desc)) {}
  virtual ~CBltFactory() = default;
  // A new CBltBaseCm with the record's key; null when memory is short.
  virtual CBltBase* create(CBltManager* manager);
  virtual bool accept() const { return true; }
  virtual bool query() const { return true; }
  const BULLET_DESC& desc() const { return m_desc; }
  // The kind the bullet gets (chooseBulletKind of the record).
  int32_t kind() const { return m_kind; }

private:
  const BULLET_DESC& m_desc;
  int32_t m_kind;
};

// Whether the game main's owner-time mode is on (bullets then follow their
// owner's time scale).
bool isOwnerTimeMode();
void setOwnerTimeMode(bool on);
// Whether the debug display switch shows key-flagged bullets.
void setBulletDebugDisplay(bool on);
