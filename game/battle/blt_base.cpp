#include "game/battle/blt_base.h"

#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>

#include "game/battle/blt_manager.h"
#include "game/battle/hit_chr.h"
#include "game/battle/hit_data.h"
#include "game/battle/hit_world.h"
#include "game/battle/skill_data.h"
#include "game/character/chr_base.h"
#include "game/character/chr_list.h"
#include "game/character/chr_manager.h"
#include "system/math/math_helpers.h"

namespace {

std::atomic<uint32_t> g_serialCounter{0};
std::atomic<bool> g_ownerTimeMode{false};
std::atomic<bool> g_debugDisplay{false};

// Where a skill record keeps its play time (frames / 10) and play sub id.
constexpr size_t kSkillPlayTime = 360;
constexpr size_t kSkillPlaySubId = 364;

// Set once the counter has wrapped: only then can a new serial still be carried.
std::atomic<bool> g_serialWrapped{false};

// The next serial: +1 modulo 2^31, skipping serials a claimed bullet carries.
int32_t drawSerial(const CBltManager* manager) {
  for (;;) {
    // One locked add; the counter runs through 32 bits and the serial is its
    // low 31, so the serials still go up by one modulo 2^31.
    const uint32_t current = g_serialCounter.fetch_add(1u, std::memory_order_relaxed);
    const auto next = static_cast<int32_t>((current + 1u) & 0x7fffffffu);
    if (next == 0)
      g_serialWrapped.store(true, std::memory_order_relaxed);
    if (manager == nullptr || !g_serialWrapped.load(std::memory_order_relaxed) || !manager->isSerialInUse(next))
      return next;
  }
}

float lengthXZ(const float4& a, const float4& b) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  return std::sqrt(dx * dx + dz * dz);
}

float length3(const float4& v) {
  const float sq = v.x * v.x + v.y * v.y + v.z * v.z;
  return sq > FLT_MIN ? std::sqrt(sq) : 0.0f;
}

float4 sub3(const float4& a, const float4& b) { return float4{a.x - b.x, a.y - b.y, a.z - b.z, 0.0f}; }

// Point p rotated by (pitch, yaw, roll) and moved to at.
float4 rotateMove(const float4& p, const float4& rotation, const float4& at) {
  const float cp = std::cos(rotation.x), sp = std::sin(rotation.x);
  const float cy = std::cos(rotation.y), sy = std::sin(rotation.y);
  const float cr = std::cos(rotation.z), sr = std::sin(rotation.z);
  // Roll about Z, pitch about X, then yaw about Y.
  const float x1 = p.x * cr - p.y * sr, y1 = p.x * sr + p.y * cr, z1 = p.z;
  const float y2 = y1 * cp - z1 * sp, z2 = y1 * sp + z1 * cp;
  const float x3 = x1 * cy + z2 * sy, z3 = -x1 * sy + z2 * cy;
  return float4{x3 + at.x, y2 + at.y, z3 + at.z, 1.0f};
}

// The copied preview move advances in a straight line.
void previewStep(MOVE_TARGET_DATA& move, float dt) {
  move.startPosition.x += move.direction.x * dt;
  move.startPosition.y += move.direction.y * dt;
  move.startPosition.z += move.direction.z * dt;
}

}  // namespace

bool isOwnerTimeMode() { return g_ownerTimeMode.load(std::memory_order_relaxed); }
void setOwnerTimeMode(bool on) { g_ownerTimeMode.store(on, std::memory_order_relaxed); }
void setBulletDebugDisplay(bool on) { g_debugDisplay.store(on, std::memory_order_relaxed); }

// ---------------------------------------------------------------- life

CBltBase::CBltBase(uint32_t key, CBltManager* manager)
    : m_manager(manager), m_key(key), m_serial(drawSerial(manager)) {
  resetTrajectoryPreview(&m_preview, manager != nullptr ? manager->previewTexture() : nullptr);
}

CBltBase::~CBltBase() {
  // A phase body must not run while the members go away.
  joinJob();
  delete m_model;
  delete m_laser;
}

void CBltBase::resetForReuse(uint32_t key) {
  // What the destructor does, then the constructor's values member by member.
  resetPhaseJob();
  delete m_model;
  m_model = nullptr;
  delete m_laser;
  m_laser = nullptr;
  resetAttackObject();
  m_key = key;
  m_serial = drawSerial(m_manager);
  m_handle = BltHandle{};
  m_owner = ChrHandle{};
  m_ownerKey = 0;
  m_target = ChrHandle{};
  m_targetKey = 0;
  if (m_loopEffectsUsed) {
    for (CChrLoopEffect& e : m_loopEffects)
      e = CChrLoopEffect{};
    m_loopEffectsUsed = false;
  }
  // m_desc: setup, which every creation runs next, writes the whole record.
  m_attackId = 0;
  m_playId = 0;
  m_playTime = -1;
  m_playSubId = 0xffff;
  m_playLevel = 0;
  m_playReserve = -1;
  m_heldId = 0;
  m_playRunning = m_playStartRequested = m_playStopRequested = 0;
  m_playArgument = 0;
  m_box = CColBox{};
  m_cylinder = CColCylinder{};
  m_position = m_nextPosition = m_prevPosition = m_clippedPosition = float4{};
  m_anchorPosition = m_anchorRotation = float4{};
  m_rotation = m_nextRotation = m_prevRotation = m_spareRotation = float4{};
  m_ownerOffset = float4{};
  m_homingTarget = ChrHandle{};
  for (BLT_TINT_ENTRY& t : m_tints)
    t = BLT_TINT_ENTRY{};
  m_colour = BLT_COLOUR_RECORD{};
  restoreNewTrajectoryPreview(&m_preview, m_previewUsed);
  m_previewUsed = false;
  resetTrajectoryPreview(&m_preview, m_manager != nullptr ? m_manager->previewTexture() : nullptr);
  m_localPoints[0] = m_localPoints[1] = float4{};
  m_localPointCount = 0;
  m_trail[0] = m_trail[1] = float4{};
  m_scale = 1.0f;
  m_ownerTimeScale = 1.0f;
  m_age = 0.0f;
  for (float& f : m_fractions)
    f = 0.0f;
  m_jitterRange = 0.0f;
  m_groundHeight = m_rayHeight = 0.0f;
  m_localTimeRate = 1.0f;
  m_orbitRadius = 1.0f;
  m_beamLength = 1.0f;
  m_beamPitch = 0.0f;
  m_loopMask = 0;
  m_playValue = 300;
  m_miscValue = 0;
  m_attachPoint = kDefaultAttachPoint;
  m_laserParams[0] = 50.0f;
  m_laserParams[1] = 60.0f;
  m_side = 0;
  m_extraMoveFlags = m_secondMoveFlags = 0;
  m_move = BLT_MOVE_STATE{};
  m_positionLocked = m_aimingStageTwo = m_finishedOnce = m_destructible = false;
  m_removalRequested = m_followsGround = m_pinned = m_directionSet = m_ownerLost = 0;
  m_keyFlagNow = m_keyFlagBefore = m_waterBelow = m_aimed = m_groundValid = 0;
  m_followingOwner = m_managerCheck = 0;
  m_moved = 0.0f;
  m_lastGrazeSamples = 0;
  m_lastSubSteps = 0;
  m_lastReach = 0.0f;
  m_previewKills = 0;
  m_drawCount = 0;
}

int16_t CBltBase::listIndex() const { return m_manager != nullptr ? m_manager->listIndexOf(this) : -1; }

CChrModelBase* CBltBase::takeModel() {
  CChrModelBase* model = m_model;
  m_model = nullptr;
  return model;
}

void CBltBase::stopLaser() {
  if (m_laser != nullptr)
    m_laser->stopped = 1;
}

const SKILL_DATA* CBltBase::skillRecord() const { return m_attackId != 0 ? findSkillData(m_attackId) : nullptr; }

bool CBltBase::isDestructible() const { return m_destructible; }

void CBltBase::setHandle(const BltHandle& handle) {
  m_handle = handle;
  if (handle.isEmpty() && m_playRunning != 0 && m_playId != 0) {
    bltServices()->stopPlay(m_playId);
    resetPlayFields();
  }
}

// ---------------------------------------------------------------- queries

uint32_t CBltBase::getHitGroup() const {
  const uint32_t state = moveTarget().endReason;
  return (state & 4u) != 0 ? state | 0x200u : state;
}

void CBltBase::resetMoveTarget() {
  if (isKeyFlagSet())
    return;
  initMoveTarget(moveTarget());
  m_move = BLT_MOVE_STATE{};
}

bool CBltBase::canDraw() const {
  const CChrBase* o = owner();
  return o == nullptr || o->canDraw();
}

bool CBltBase::isDrawable() const {
  if (m_desc.kind == kBltKindModel && m_model == nullptr)
    return false;
  if (!canDraw())
    return false;
  return !isKeyFlagSet() || g_debugDisplay.load(std::memory_order_relaxed);
}

bool CBltBase::isPlayer() const {
  const CChrBase* o = owner();
  return o != nullptr && o->isPlayer();
}

bool CBltBase::isRemote() const {
  const CChrBase* o = owner();
  return o != nullptr && o->isRemote();
}

CAtkObjBase* CBltBase::getOwnerChr() const { return owner(); }

uint32_t CBltBase::getTargetKey() const {
  const CChrBase* t = m_target.get();
  return t != nullptr ? t->getKey() : 0;
}

CAtkObjBase* CBltBase::getTarget() const { return m_target.get(); }

bool CBltBase::getRelatedChrForHit(uint8_t selector, CAtkObjBase** out, bool flag) const {
  return getRelatedChr(selector, out, flag);
}

bool CBltBase::getRelatedChr(uint8_t selector, CAtkObjBase** out, bool flag) const {
  if (flag && (selector & 0x12u) == 0) {
    *out = nullptr;
    return false;
  }
  *out = getTarget();
  return true;
}

int32_t CBltBase::getHeldItemId() const { return m_playRunning != 0 ? m_attackId : 0; }

float CBltBase::getTimeScale(uint32_t) const {
  const bool followOwner = (m_laser != nullptr && m_laser->kind == 2) || isOwnerTimeMode();
  return (followOwner ? m_ownerTimeScale : 1.0f) * bltServices()->getTimeRate(0x4000);
}

bool CBltBase::isLoopEffectActive(int32_t index) const {
  return index >= 0 && index < kLoopEffectCount && (m_loopMask & (1u << index)) != 0;
}

float CBltBase::getRevisedValue(float value, int32_t id) const {
  const bool beam = m_laser != nullptr && m_laser->kind == 2;
  if ((id == 59 && beam) || id == 63 || id == 122 || id == 276 || id == 299 || id == 301)
    return calcSkillValue(value, id);
  if (id >= 72 && id <= 75) {
    const CChrBase* o = owner();
    return o != nullptr ? o->getRevisedValue(value, id) : value;
  }
  return value;
}

float CBltBase::calcSkillValue(float value, int32_t id) const {
  const CChrBase* o = owner();
  return o != nullptr ? o->calcSkillValue(value, id) : value;
}

bool CBltBase::hasCondition(int32_t id) const {
  if (id == 104 || id == 165 || id == 206 || id == 208)
    return isActionRestricted();
  if (id == 219) {
    const CChrBase* o = owner();
    return o != nullptr && o->hasCondition(id);
  }
  return false;
}

bool CBltBase::isActionRestricted() const {
  const CChrBase* o = owner();
  return o != nullptr && o->isActionRestricted();
}

void CBltBase::onHitShapePlaced(const float4& position) {
  CChrBase* o = owner();
  if (o != nullptr && o->isCharacter())
    o->onHitShapePlaced(position);
}

int32_t CBltBase::getCollisionFilter(int32_t arg) const {
  const CChrBase* o = owner();
  if (o != nullptr)
    return o->getCollisionFilter(arg);
  // Without the game-state block the local side is 0.
  return m_side != 0 ? 21 : 20;
}

// ---------------------------------------------------------------- loop effects and effects

void CBltBase::stopLoopEffect(int32_t index, float) {
  if (index < 0 || index >= kLoopEffectCount)
    return;
  m_loopEffectsUsed = true;
  m_loopEffects[index].reset();
  m_loopMask &= ~(1u << index);
}

void CBltBase::resetLoopEffects(float) {
  m_loopEffectsUsed = true;
  for (CChrLoopEffect& e : m_loopEffects)
    e.reset();
  m_loopMask = 0;
}

int32_t CBltBase::startEffect(int16_t effectId, float value, const float4& offset, const float4& rotation, float scale,
                              int16_t arg, int32_t kind, bool loop, float timeOffset, int16_t sub) {
  if (loop) {
    for (int32_t i = 0; i < kLoopEffectCount; ++i) {
      if ((m_loopMask & (1u << i)) != 0)
        continue;
      m_loopEffectsUsed = true;
      CChrLoopEffect& e = m_loopEffects[i];
      e.reset();
      e.setEffectId(effectId);
      e.offset = offset;
      constexpr float kDeg = 180.0f / 3.1415927f;
      e.rotationDegrees = float4{rotation.x * kDeg, rotation.y * kDeg, rotation.z * kDeg, 0.0f};
      e.scale = scale;
      e.kind = kind + 15;
      e.startTime = m_age - timeOffset;
      e.flags[0] = e.flags[1] = 1;
      const SKILL_DATA* record = skillRecord();
      if (record == nullptr || (record->flags() & kSkillLoopDisplay) == 0)
        e.display = 0;
      m_loopMask |= 1u << i;
      return i;
    }
    return -1;
  }
  ATTACK_DESC desc;
  initAttackDesc(&desc);
  desc.blt = m_handle;
  desc.bltKey = m_key;
  desc.effectId = effectId;
  desc.offset = offset;
  desc.rotation = rotation;
  desc.scale = float4{scale, scale, scale, scale};
  desc.displayKind = 41;
  desc.value = value;
  desc.subId = sub;
  desc.variant = kind + 15;
  desc.argument = arg;
  desc.followKind = 2;
  desc.timeOffset = timeOffset;
  desc.keyFlag = isKeyFlagSet() ? 1 : 0;
  desc.position = m_position;
  return bltServices()->createEffect(desc);
}

void CBltBase::stopEffects(int32_t id, int32_t arg) {
  bltServices()->stopAttachedEffects(m_handle, id, arg);
  if (id == -1) {
    resetLoopEffects(0.0f);
    return;
  }
  for (int32_t i = 0; i < kLoopEffectCount; ++i)
    if (m_loopEffects[i].effectId == id)
      stopLoopEffect(i, 0.0f);
}

void CBltBase::flushEffectRequests() {
  for (int32_t i = 0; i < kQueuedEffectCount; ++i) {
    HIT_EFFECT_ENTRY& entry = queuedEffect(i);
    if (entry.effectId < 0)
      continue;
    if (canDraw()) {
      const float yaw = wrapAnglePi(m_rotation.y + entry.yawOffset);
      startEffect(entry.effectId, entry.value, float4{}, float4{entry.rotationX, yaw, entry.rotationZ, 0.0f},
                  entry.scale[0], 0, 0, false, 0.0f, 0);
    }
    resetHitEffectEntry(&entry);
  }
}

// ---------------------------------------------------------------- ends

void CBltBase::endPreview() {
  if (m_preview.ending != 0)
    return;
  m_preview.ending = 1;
  m_preview.fading = 1;
  m_preview.fadeTimer = 0.0f;
  if (m_preview.markerId >= 0) {
    bltServices()->killEffect(m_preview.markerId);
    m_preview.markerId = -1;
    ++m_previewKills;
  }
}

void CBltBase::finish(uint16_t reason, bool) {
  resetMoveTarget();
  moveTarget().endReason = reason;
  if (!m_finishedOnce) {
    m_finishedOnce = true;
    endPreview();
  }
}

void CBltBase::burst(int16_t effectId, int32_t displayKind, bool) {
  if (m_playRunning != 0 && m_playStopRequested == 0) {
    if (m_playStartRequested != 0)
      resetPlayFields();
    else
      m_playStopRequested = 1;
  }
  endPreview();
  stopEffects(-1, 0);
  resetMoveTarget();
  moveTarget().endReason = kBltEndMap;
  ATTACK_DESC desc;
  initAttackDesc(&desc);
  desc.effectId = effectId;
  desc.displayKind = displayKind;
  desc.position = m_position;
  desc.rotation = float4{m_rotation.y, m_rotation.y, m_rotation.y, m_rotation.y};
  desc.scale = float4{m_scale, m_scale, m_scale, m_scale};
  desc.value = 1.0f;
  desc.subId = 0;
  bltServices()->createEffect(desc);
  bltServices()->playSe3d(77, m_position, 1.0f);
}

void CBltBase::updateModelSet() {
  if (m_manager == nullptr || !m_manager->requestRemove(this))
    m_managerCheck = 1;
  resetLoopEffects(0.0f);
  for (int32_t i = 0; i < kHitWindowCount; ++i)
    resetHitData(&hitData(i));
  queuedReaction() = HIT_REACTION_AMEND{};
  queuedDirection() = HIT_DIRECTION_AMEND{};
  resetMoveTarget();
  endPreview();
  bltServices()->notifyHazardStop(this);
  for (BLT_TINT_ENTRY& t : m_tints)
    t = BLT_TINT_ENTRY{};
}

void CBltBase::resetPlayFields() {
  m_playId = 0;
  m_playRunning = 0;
  m_playStartRequested = 0;
  m_playStopRequested = 0;
  m_playTime = -1;
  m_playSubId = 0xffff;
  m_playLevel = 0;
}

// ---------------------------------------------------------------- set-up and aim

void CBltBase::setup(const BULLET_DESC& desc, int32_t kind) {
  m_owner = desc.owner;
  m_ownerKey = desc.ownerKey;
  m_target = desc.target;
  m_targetKey = desc.targetKey;
  m_position = desc.position;
  m_prevPosition = desc.position;
  m_nextPosition = desc.position;
  m_clippedPosition = desc.position;
  m_rotation = desc.rotation;
  m_nextRotation = desc.rotation;
  m_scale = desc.scale;
  if (desc.keyFlag != 0 && (m_key >> 24) == 0)
    m_key |= 0x01000000u;
  m_attackId = desc.attackId;
  const SKILL_DATA* attack = skillRecord();
  m_destructible = attack != nullptr && (attack->flags() & kSkillDestructible) != 0;

  m_localTimeRate = desc.localTimeRate;
  m_laserParams[0] = desc.laserParam1;
  m_laserParams[1] = desc.laserParam2;
  m_orbitRadius = desc.orbitRadius;
  m_playValue = desc.playValue;
  m_miscValue = desc.miscValue1;
  m_extraMoveFlags = desc.extraMoveFlags;
  m_side = desc.side;
  if (desc.attachPoint >= 0)
    m_attachPoint = desc.attachPoint;

  if (desc.modelCategory >= 0 && desc.modelNumber >= 0) {
    // A missing cluster leaves the bullet without a model: it flies anyway.
    if (bltServices()->findModelCluster(bulletModelClusterId(desc.modelCategory, desc.modelNumber))) {
      delete m_model;
      m_model = new (std::nothrow) CChrModelBase();
      if (m_model != nullptr) {
        m_model->drawMode = 2;
        m_model->level = 10;
        m_model->drawSubMode = 1;
      }
    }
  } else if (desc.laserKind >= 0) {
    delete m_laser;
    m_laser = new (std::nothrow) CLaserDraw();
    if (m_laser != nullptr) {
      m_laser->param1 = desc.laserParam1;
      m_laser->param2 = desc.laserParam2;
      m_laser->colour = float4{desc.laserColour[0] / 255.0f, desc.laserColour[1] / 255.0f,
                               desc.laserColour[2] / 255.0f, 1.0f};
      const int32_t texture = desc.laserKind < 1 ? 15 : desc.laserKind + 15;
      m_laser->texture = texture > 24 ? 24 : texture;
      m_laser->root = desc.position;
    }
  }

  initMoveTarget(moveTarget());
  m_move = BLT_MOVE_STATE{};
  if (desc.seed != 0)
    random().counter = static_cast<uint32_t>(desc.seed);
  for (int32_t i = 0; i < 5; ++i)
    m_fractions[i] = desc.fractions[i];
  m_jitterRange = desc.jitterRange;
  const float r = desc.scatterRadius;
  m_position.x += r * (2.0f * desc.fractions[2] - 1.0f);
  m_position.y += r * (2.0f * desc.fractions[3] - 1.0f);
  m_position.z += r * (2.0f * desc.fractions[4] - 1.0f);
  m_prevPosition = m_nextPosition = m_clippedPosition = m_position;

  if (const CChrBase* o = owner()) {
    m_ownerOffset = sub3(m_position, o->getPosition());
    m_aimingStageTwo = o->isAimingStageTwo();
  }
  m_localPointCount = 2;
  m_localPoints[0] = float4{-0.05f, 0.0f, 0.0f, 1.0f};
  m_localPoints[1] = float4{0.05f, 0.0f, 0.0f, 1.0f};
  if (desc.modelCategory >= 0 && desc.modelNumber >= 0 && desc.trailTextureSlot >= 0) {
    m_colour.kind = 20;
    m_colour.value = 0xff000000u | static_cast<uint32_t>(desc.trailColour[2]) << 16 |
                     static_cast<uint32_t>(desc.trailColour[1]) << 8 | desc.trailColour[0];
    m_colour.texture = desc.trailTextureSlot > 2 ? 0 : desc.trailTextureSlot;
    m_colour.fadeValue = -1.0f;
  }

  if (!isPlayingSkillAction()) {
    const SKILL_DATA* record = skillRecord();
    if (record != nullptr) {
      m_playTime = static_cast<int32_t>(record->u32(kSkillPlayTime));
      m_playSubId = record->u16(kSkillPlaySubId);
      m_playArgument = desc.playArgument;
      m_heldId = desc.heldId;
      m_playStartRequested = 1;
    } else {
      m_desc = desc;
      m_desc.kind = kind;
      updateModelSet();
      return;
    }
  }
  m_desc = desc;
  m_desc.kind = kind;
}

void CBltBase::armSweep(float width) {
  const CChrBase* o = owner();
  if (o == nullptr)
    return;
  const SKILL_DATA* record = o->getHeldItemId() != 0 ? findSkillData(static_cast<uint32_t>(o->getHeldItemId())) : nullptr;
  if (record != nullptr && (record->flags() & kSkillNoPreview) != 0)
    return;
  m_previewUsed = true;
  armTrajectoryPreview(&m_preview, moveTarget(), width, o->isPlayerChara(), !o->isPlayerChara(), m_preview.texture);
}

void CBltBase::aim(const MOVE_TARGET_PARAM& source, int32_t mode) {
  MOVE_TARGET_PARAM params = source;
  const CChrBase* o = owner();
  CAtkObjBase* target = nullptr;
  if (mode != 0 && o != nullptr)
    target = o->getTarget();
  if (target == nullptr)
    target = getTarget();
  if (params.style == kMoveHoming && target == nullptr)
    params.style = kMoveStraight;
  const float oldYaw = m_rotation.y;
  float yaw = m_rotation.y;
  float pitch = m_rotation.x;
  if (target != nullptr) {
    float4 goal = target->getTargetPointPosition();
    const float4 d = sub3(goal, m_position);
    const float xz = std::sqrt(d.x * d.x + d.z * d.z);
    if (params.style == kMoveBeam) {
      pitch = -std::atan2(d.y, xz);
      m_rotation.x = pitch;
    } else {
      params.distance = xz;
      params.height = d.y;
      if (params.style != kMoveOrbit && params.speed > 0.0f)
        params.time = xz / params.speed;
      yaw = std::atan2(d.x, d.z);
      m_rotation.y = yaw;
      // The heading climbs to the goal over the flight.
      pitch = std::atan2(d.y, xz);
    }
  } else if (params.style != kMoveBeam) {
    params.distance = 10.0f;
  }
  float4 start = m_position;
  if (params.style == kMoveOrbit) {
    start = rotateMove(float4{0.0f, 0.0f, m_orbitRadius, 0.0f}, float4{-m_rotation.x, m_rotation.y, 0.0f, 0.0f},
                       m_position);
  } else if (params.style == kMoveHoming) {
    const CChrBase* chr = m_target.get();
    m_homingTarget = chr != nullptr ? m_target : ChrHandle{};
    const float limit = std::fabs(params.angleLimit * 3.1415927f / 180.0f * 1.002f);
    // Outside the homing cone the bullet flies straight.
    if (target != nullptr && limit <= std::fabs(wrapAnglePi(wrapAnglePi(yaw) - wrapAnglePi(oldYaw))))
      params.style = kMoveStraight;
  }
  const float yawJitter = m_jitterRange * (2.0f * m_fractions[0] - 1.0f);
  const float pitchJitter = m_jitterRange * (2.0f * m_fractions[1] - 1.0f);
  params.flags |= m_extraMoveFlags | m_move.flags | m_secondMoveFlags;
  if (params.style != kMoveBeam)
    params.flags |= 4u;
  startMoveTarget(&m_move, &moveTarget(), start, params, yaw, pitch, yawJitter, pitchJitter);
  if (params.style == kMoveHoming && !m_homingTarget.isEmpty())
    m_move.hasChase = 1;
  m_positionLocked = m_move.kind != 0;
  if (params.style == kMoveStraight && m_laser == nullptr)
    armSweep(0.3f);
  if (m_laser != nullptr) {
    const float length = params.speed * params.time;
    if (params.style == kMoveBeam) {
      m_beamLength = length;
      m_beamPitch = m_rotation.x;
      m_laser->kind = 2;
      m_laser->rate = params.time > 0.0f ? length / params.time : 0.0f;
    } else if (params.style == kMoveOrbit) {
      m_laser->kind = 1;
      m_laser->length = length;
    } else {
      m_laser->root = m_position;
    }
  }
  m_aimed = 1;
}

// ---------------------------------------------------------------- phases

void CBltBase::updateMain() {
  if (m_managerCheck != 0 && m_manager != nullptr && m_manager->requestRemove(this))
    m_managerCheck = 0;
  // Tints go into the first live window with their tag.
  for (int32_t t = 0; t < 3; ++t) {
    BLT_TINT_ENTRY& tint = m_tints[t];
    if (tint.tag < 0)
      continue;
    for (int32_t i = 0; i < kHitWindowCount; ++i) {
      ATTACK_HIT_DATA& w = hitData(i);
      if (w.isLive() && w.tag == tint.tag) {
        std::memcpy(&w.values[t].value, &tint.value, sizeof(float));
        w.values[t].word = static_cast<int16_t>(tint.zero);
        w.values[t].id = tint.tag;
        break;
      }
    }
    tint = BLT_TINT_ENTRY{};
  }
  // The queued requests, then the windows age.
  updateHitWindows(bltServices()->frameStep());
  m_keyFlagNow = isKeyFlagSet() ? 1 : 0;
  if (isOwnerTimeMode()) {
    m_keyFlagBefore = 0;
  } else {
    m_keyFlagNow = 0;
    m_keyFlagBefore = 0;
  }
}

void CBltBase::updateMove() {
  if (phasesStopped())
    return;
  m_prevPosition = m_position;
  m_spareRotation = m_rotation;
  moveStep();
  if (m_model != nullptr) {
    const bool flagged = isKeyFlagSet();
    m_model->drawMode = flagged ? 9 : 2;
    m_model->drawSubMode = flagged ? 9 : 1;
    m_model->level = 10;
  }
}

void CBltBase::moveStep() {
  if (m_pinned != 0) {
    m_nextPosition = m_anchorPosition;
    if (m_laser != nullptr)
      m_laser->end = m_anchorPosition;
  } else if (m_followingOwner != 0) {
    const CChrBase* o = owner();
    if (o != nullptr)
      o->getAttachPointPosition(&m_nextPosition, m_attachPoint, float4{});
  } else if (m_move.kind == 0) {
    m_nextPosition = m_position;
    const CChrBase* o = owner();
    if (m_laser != nullptr && o != nullptr) {
      const float4 op = o->getPosition();
      const float4 root{op.x + m_ownerOffset.x, op.y + m_ownerOffset.y, op.z + m_ownerOffset.z, 1.0f};
      m_laser->root = root;
      if (m_laser->kind == 2) {
        const float yaw = o->getAngle();
        const float c = std::cos(m_beamPitch);
        float4 end{root.x + std::sin(yaw) * c * m_beamLength, root.y - std::sin(m_beamPitch) * m_beamLength,
                   root.z + std::cos(yaw) * c * m_beamLength, 1.0f};
        BLT_RAY_HIT hit;
        if (bltServices()->castRay(root, end, 21, &hit))
          end = hit.point;
        m_nextPosition = end;
        m_nextRotation = float4{m_beamPitch, yaw, 0.0f, 0.0f};
        if (m_aimed != 0 && m_laser->growing == 0) {
          m_laser->growing = 1;
          m_laser->rate = 30.0f;
        }
      }
      if (m_laser->kind == 1 || m_laser->kind == 2)
        m_laser->end = m_nextPosition;
    }
  } else {
    moveTargetStep();
  }
  m_positionLocked = m_move.kind != 0;
  // Facing follows the move.
  if (m_directionSet != 0) {
    m_nextRotation = m_anchorRotation;
  } else if (getCategoryTimeScale1() * bltServices()->frameStep() > 0.0f) {
    const float4 d = sub3(m_nextPosition, m_prevPosition);
    if (d.x * d.x + d.y * d.y + d.z * d.z > 0.0001f) {
      const float4 n = vecNormalize3(d);
      m_nextRotation = float4{-std::atan2(n.y, std::sqrt(n.x * n.x + n.z * n.z)), std::atan2(n.x, n.z), 0.0f, 0.0f};
    }
  }
}

void CBltBase::moveTargetStep() {
  const float step = bltServices()->frameStep() * getCategoryTimeScale1();
  // Kind 8 integrates in ceil(step) sub-steps: after a long frame this costs
  // one integration per frame of 1/60 s.
  int32_t count = 1;
  if (m_move.kind == 8 && step > 1.0f)
    count = static_cast<int32_t>(ceilScalar(step));
  const float sub = step / static_cast<float>(count);
  m_lastSubSteps = count;
  bool homingLost = false;
  if (!m_homingTarget.isEmpty()) {
    const CChrBase* h = m_homingTarget.get();
    if (h != nullptr) {
      float4 chase = h->getTargetPointPosition();
      m_move.chase[1] = m_move.chase[0];
      m_move.chase[0] = chase;
      if (m_move.chaseCount < 2)
        ++m_move.chaseCount;
      m_move.hasChase = 1;
    } else {
      homingLost = true;
      m_move.hasChase = 0;
    }
  }
  float4 point = m_position;
  for (int32_t i = 0; i < count; ++i) {
    const float4 next = stepMoveTarget(&m_move, point, sub);
    if (m_move.kind == 10) {
      BLT_RAY_HIT hit;
      if (bltServices()->castRay(point, next, 21, &hit)) {
        point = hit.point;
        break;
      }
    }
    point = next;
    if (m_laser != nullptr)
      m_laser->end = point;
  }
  moveTarget().startPosition = point;
  m_nextPosition = point;
  if (homingLost && (m_move.flags & 0x40u) != 0)
    finish(kBltEndHomingLost, false);
  if (moveTarget().endReason != 0 && !m_finishedOnce)
    finish(static_cast<uint16_t>(moveTarget().endReason), false);
}

void CBltBase::updateMapCollision() {
  if (phasesStopped())
    return;
  m_clippedPosition = m_nextPosition;
  if (m_model != nullptr)
    m_model->position = m_nextPosition;
  if (m_move.kind != 0 && (m_move.flags & 4u) != 0) {
    BLT_RAY_HIT hit;
    if (bltServices()->castRay(m_position, m_nextPosition, getCollisionFilter(0), &hit)) {
      m_clippedPosition = hit.point;
      resetMoveTarget();
      moveTarget().endReason = kBltEndMap;
      endPreview();
    }
  }
}

void CBltBase::updateChrCollision() {
  if (phasesStopped())
    return;
  m_prevPosition = m_position;
  m_prevRotation = m_rotation;
  m_position = m_clippedPosition;
  m_rotation = m_nextRotation;
  if (m_model != nullptr) {
    m_model->scale = float4{m_scale, m_scale, m_scale, m_scale};
    m_model->position = m_position;
    m_model->rotation = m_rotation;
    m_model->dirty = 1;
  }
  if (isPositionLocked() || m_groundValid == 0) {
    const CChrBase* o = owner();
    float height = 0.0f;
    if (o != nullptr && lengthXZ(o->getPosition(), m_position) <= 2.0f)
      m_groundHeight = o->getPosition().y;
    else if (bltServices()->groundHeight(m_position, 1.0f, getCollisionFilter(0), &height))
      m_groundHeight = height;
    BLT_RAY_HIT hit;
    const float4 from{m_position.x, m_position.y + 1.3f, m_position.z, 1.0f};
    const float4 to{m_position.x, m_position.y + 1.3f - 10000.0f, m_position.z, 1.0f};
    if (bltServices()->castRay(from, to, 31, &hit)) {
      m_rayHeight = hit.point.y;
      m_waterBelow = hit.surface == 4 ? 1 : 0;
    } else {
      m_waterBelow = 0;
    }
    m_groundValid = 1;
  }
  if (moveTarget().endReason != 0) {
    m_colour.fadeState[0] = m_colour.fadeState[1] = 1;
    m_colour.fadeValue = -1.0f;
  }
  for (int32_t i = 0; i < m_localPointCount && i < 2; ++i)
    m_trail[i] = rotateMove(m_localPoints[i], m_rotation, m_position);
  if (m_preview.active != 0) {
    CPreviewWorld world;
    world.step = previewStep;
    m_previewUsed = true;
    updateTrajectoryPreview(&m_preview, getDefaultTimeScale(), moveTarget(), m_move.kind != 0, m_move.duration, world);
  }
}

void CBltBase::updateLate() {
  if (phasesStopped())
    return;
  m_pinned = 0;
  m_directionSet = 0;
  const float d = length3(sub3(m_position, m_prevPosition));
  m_moved = d;
  const float reach = d > kReachMin ? d : kReachMin;
  m_lastReach = reach;
  processHitWindows(reach);

  const bool visible = !bltServices()->isSyncBlocking();
  m_loopEffectsUsed = true;
  for (int32_t i = 0; i < kLoopEffectCount; ++i) {
    CChrLoopEffect& e = m_loopEffects[i];
    e.position = float4{m_position.x + e.offset.x, m_position.y + e.offset.y, m_position.z + e.offset.z, 1.0f};
    if (e.stop != 0) {
      e.reset();
      m_loopMask &= ~(1u << i);
    }
    if ((m_loopMask & (1u << i)) != 0)
      e.visible = visible ? 1 : 0;
  }

  m_lastGrazeSamples = 0;
  if (m_move.kind != 0)
    graze(d);

  if (moveTarget().endReason != 0 && !m_finishedOnce)
    endPreview();

  const CChrBase* o = owner();
  if (o == nullptr || (m_ownerLost != 0 && !isOwnerTimeMode())) {
    m_ownerTimeScale = 1.0f;
  } else {
    m_ownerTimeScale = o->getCategoryTimeScale9();
    if (!o->isPlayingSkillAction() && !isOwnerTimeMode())
      m_ownerLost = 1;
  }
  m_age += getCategoryTimeScale4() * bltServices()->frameTime();
  skillActionUpkeep();
}

void CBltBase::graze(float d) {
  int32_t n = static_cast<int32_t>(std::lround(d));
  n = n < 1 ? 1 : (n > 10 ? 10 : n);
  m_lastGrazeSamples = n;
  // Samples from the current position back to the previous one; a bullet
  // that did not move samples at its previous position.
  const float4 dir = vecNormalize3(sub3(m_prevPosition, m_position));
  const float spacing = d / static_cast<float>(n);
  float4 samples[10];
  for (int32_t i = 0; i < n; ++i) {
    const float t = d == 0.0f ? 0.0f : spacing * static_cast<float>(i + 1);
    samples[i] = float4{m_position.x + dir.x * t, m_position.y + dir.y * t, m_position.z + dir.z * t, 1.0f};
  }
  if ((m_move.flags & 0x180u) != 0)
    grazeCharacters(d, samples, n);
  if (m_move.kind == 10 || m_manager == nullptr || m_manager->destructibleCount() == 0 || isDestructible())
    return;
  // Destructible bullets of other owners, as vertical cylinders.
  for (int32_t i = 0; i < m_manager->liveCount(); ++i) {
    const CBltBase* other = m_manager->liveAt(i);
    if (other == nullptr || other == this || !other->isDestructible() || other->owner() == owner())
      continue;
    const CColCylinder* cyl = other->getCollisionCylinder();
    const float radius = cyl->radius;
    const float4 op = other->getPosition();
    if (lengthXZ(op, m_position) > radius * 5.0f + d)
      continue;
    for (int32_t s = 0; s < n; ++s) {
      const bool inside = lengthXZ(op, samples[s]) <= radius + 0.1f &&
                          std::fabs(samples[s].y - op.y) <= cyl->height * 0.5f + 0.05f;
      if (inside) {
        if ((m_move.flags & 0x400u) != 0)
          finish(kBltEndDestructible, false);
        return;
      }
    }
  }
}

void CBltBase::grazeCharacters(float d, const float4* samples, int32_t n) {
  const CHitWorld* world = hitWorld();
  if (world == nullptr || world->chrManager == nullptr)
    return;
  // The bullet's side of the hit-flag split, without four special characters.
  static constexpr uint16_t kSkippedIds[] = {59006, 55986, 55992, 59004};
  CChrBase* const* index = world->chrManager->indexData();
  const auto range = equalRangeChrsByFlag(index, world->chrManager->indexCount(), isKeyFlagSet());
  CAtkObjBase** list = getHitCandidateBuffer();
  int32_t count = 0;
  for (int32_t i = range.first; i < range.second && count < getHitCandidateMax(); ++i) {
    CChrBase* chr = index[i];
    if (chr == nullptr)
      continue;
    bool skipped = false;
    for (uint16_t id : kSkippedIds)
      skipped = skipped || chr->getCharaId() == id;
    if (!skipped)
      list[count++] = asAtk(chr);
  }
  const CChrBase* self = owner();
  for (int32_t c = 0; c < count && moveTarget().endReason == 0; ++c) {
    const CChrBase* chr = asChrConst(list[c]);
    if (chr == nullptr || chr == self)
      continue;
    const float bodyRadius = chr->isHumanModel() ? 0.5f : chr->getCollisionCylinder()->radius;
    if (lengthXZ(chr->getPosition(), m_position) > bodyRadius * 5.0f + d)
      continue;
    CColCylinder body;
    if (!getBodyCylinder(chr, &body, 0))
      continue;
    for (int32_t s = 0; s < n; ++s) {
      CColCylinder sample;
      sample.base = float4{samples[s].x, samples[s].y - 0.05f, samples[s].z, 1.0f};
      sample.radius = 0.1f;
      sample.height = 0.1f;
      sample.valid = true;
      CColCylinder contact;
      if (!sample.intersect(&contact, body))
        continue;
      // The target itself seen from the other side of the hit-flag split, or anyone else.
      const uint32_t key = chr->getKey();
      const bool target = (key & 0xffff00ffu) == (m_targetKey & 0xffff00ffu) && ((key ^ m_targetKey) & 0x4000u) != 0;
      const uint32_t bit = target ? kBltEndGrazeTarget : kBltEndGrazeOther;
      if ((m_move.flags & bit) != 0)
        finish(static_cast<uint16_t>(bit), false);
      break;
    }
  }
}

void CBltBase::skillActionUpkeep() {
  IBltServices* services = bltServices();
  if (m_playStopRequested != 0) {
    m_playStopRequested = 0;
    services->stopPlay(m_playId);
  }
  if (m_playStartRequested != 0) {
    m_playStartRequested = 0;
    m_playId = services->startPlay(m_attackId, m_playTime * 10, m_playSubId, m_playLevel, m_playArgument, m_handle);
    if (m_playId == 0) {
      updateModelSet();
      resetPlayFields();
      return;
    }
    m_playRunning = 1;
  }
  if (static_cast<int16_t>(m_playSubId) >= 0 || m_playId != 0) {
    m_playRunning = m_playId != 0 && services->isPlayRunning(m_playId) ? 1 : 0;
    if (m_playRunning == 0)
      resetPlayFields();
  }
}

void CBltBase::updateDrawState() {
  if (phasesStopped())
    return;
  ++m_drawCount;
  // The hit effects queued by this frame's hits start at the bullet.
  flushEffectRequests();
  if (m_model != nullptr && isDrawable())
    ++m_model->registrations;
  m_keyFlagBefore = m_keyFlagNow;
}

// ---------------------------------------------------------------- co-op

void CBltBaseCm::finish(uint16_t reason, bool fromPeer) {
  CChrBase* o = owner();
  if (!fromPeer && o != nullptr && bltServices()->sendsCmCommands(o))
    bltServices()->sendBulletEnd(o, bulletCounter(), reason, 0);
  CBltBase::finish(reason, fromPeer);
}

void CBltBaseCm::burst(int16_t effectId, int32_t displayKind, bool fromPeer) {
  CChrBase* o = owner();
  if (!fromPeer && o != nullptr && bltServices()->sendsCmCommands(o))
    bltServices()->sendBulletEnd(o, bulletCounter(), 0, 0);
  CBltBase::burst(effectId, displayKind, fromPeer);
}

CBltBase* CBltFactory::create(CBltManager* manager) {
  return new (std::nothrow) CBltBaseCm(m_desc.key, manager);
}
