// Effects a character starts, the feedback of the hits it takes (effects,
// sounds, pad rumble, camera shake), the per-frame effect suppression, tint
// entries and thin operations on its model set; with the per-frame upkeep
// that lives beside them (hazard values, the nearby list) and the sequence
// number.
//
// Effects go to the effect services (bltServices()), which queue them, so
// they may be started from any phase job. Rumble and camera shake write the
// game's records; they run in damage processing, one event at a time.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include "game/ai/hazard_area.h"
#include "game/battle/blt_services.h"
#include "game/battle/damage_info.h"
#include "game/character/chr_base.h"
#include "game/character/chr_data_set.h"
#include "game/character/chr_game_view.h"
#include "game/character/chr_manager.h"
#include "game/character/chr_nearby_board.h"
#include "game/character/model/chr_model.h"
#include "game/character/model/chr_model_data.h"
#include "game/event/script_contexts.h"
#include "game/ui/game_option_flags.h"
#include "system/media/sound.h"

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace {

constexpr float kDegreesToRadians = 3.1415927f / 180.0f;
constexpr float kRadiansToDegrees = 180.0f / 3.1415927f;
constexpr float kUnsetPlacement = -9999.0f;
constexpr float4 kUnitVector{1.0f, 1.0f, 1.0f, 1.0f};
// The colour vector of a guard outcome 11 (a broken guard) against the plain one.
constexpr float4 kGuardBrokenVector{1.0f, 0.4f, 0.4f, 1.0f};

// Attach points and kinds.
constexpr int32_t kPointOwnerFallback = 9, kPointBody = 12;
constexpr int32_t kAttachWorld = 0, kAttachOnOwner = 8, kAttachHitFar = 21;

// Effects and sounds of hit feedback.
constexpr int32_t kEffectSpecialHit = 3021, kSoundSpecialHit = 380;
constexpr int32_t kEffectNegated = 3700, kEffectNegatedReason5 = 3701;
constexpr int32_t kEffectGuard = 3580, kEffectGuardBreak = 2619, kEffectGuardHeavy = 3503;
constexpr int32_t kSoundGuard = 93, kSoundGuardAlly = 98, kSoundGuardOther = 137;
constexpr int32_t kHitEntryNotPlayed = 2;

constexpr float kScreenWidth = 1920.0f, kScreenHeight = 1080.0f;
constexpr int32_t kFeedbackValue = 10;

// The nearby list: characters within 10 units, at most 65 looked at.
constexpr float kNearbyRangeSq = 100.0f;
constexpr int32_t kNearbySearchMax = 65;
constexpr uint32_t kHazardWayBit = 0x2000;
constexpr int32_t kNoticeControllerPending = 186;

std::atomic<uint32_t> g_sequenceCounter{0};

// The attach kind, attach point and kind bytes of a hit-effect entry: the
// two bytes of its parameter word and its parameter byte.
uint8_t entryAttachKind(const HIT_EFFECT_ENTRY& e) { return static_cast<uint8_t>(e.param & 0xFFu); }
uint8_t entryAttachPoint(const HIT_EFFECT_ENTRY& e) { return static_cast<uint8_t>(e.param >> 8); }
uint8_t entryKind(const HIT_EFFECT_ENTRY& e) { return e.param2; }

float placementOr(float v, float unset) { return v > kUnsetPlacement ? v : unset; }

// Where an effect on an attach point goes: on the character when its model
// has the point; else on the owner at the owner link's point, or on the
// character at point 9 without an owner. ownerLacksPoint: an owner exists
// but its link names no point (the caller decides).
struct EffectAnchor {
  const CChrBase* carrier;
  int32_t point;
  bool onOwner;
  bool ownerLacksPoint;
};

// The request fields every character effect fills: carrier, id, position,
// attach kind and point, and the key flag of the requester.
ATTACK_DESC characterEffectDesc(const CChrBase& requester, const EffectAnchor& anchor, int32_t effectId,
                                const float4& position, int32_t attachKind) {
  ATTACK_DESC desc;
  desc.chr = anchor.carrier->selfHandle;
  desc.chrKey = anchor.carrier->getKey();
  desc.effectId = static_cast<int16_t>(effectId);
  desc.position = position;
  desc.attachKind = attachKind;
  desc.attachPoint = anchor.point;
  desc.pointFlag = anchor.point == 13 || anchor.point == 14 ? 1 : 0;
  desc.followKind = attachKind != kAttachWorld ? 2 : 0;
  desc.keyFlag = requester.isKeyFlagSet() ? 1 : 0;
  return desc;
}


EffectAnchor anchorEffect(const CChrBase& chr, int32_t point) {
  if (chr.getModelAttachIndex(point) != -1)
    return EffectAnchor{&chr, point, false, false};
  if (const CChrBase* owner = chr.getLiveOwner()) {
    const int32_t linkPoint = chr.getOwnerLinkAttachPoint();
    if (linkPoint != -1)
      return EffectAnchor{owner, linkPoint, true, false};
    return EffectAnchor{&chr, kPointOwnerFallback, false, true};
  }
  return EffectAnchor{&chr, kPointOwnerFallback, false, false};
}
} // namespace

// ---- Effects ---------------------------------------------------------------------------

CChrBase* CChrBase::getLiveOwner() const { return ownerHandle.get(); }

int32_t CChrBase::playEffect(int32_t effectId, int32_t attachKind, int32_t attachPoint, float scale, float value,
                             int32_t displayBase, const float4& position, const float4& rotationDegrees,
                             const float4& vector, int32_t value2, float value3, uint8_t byte4, uint8_t byte5) {
  if (effectsSuppressed != 0 || effectId < -1 || effectId > INT16_MAX)
    return kNoEffectInstance;
  IBltServices* services = bltServices();
  if (!services->isEffectAllowed(this, effectId))
    return kNoEffectInstance;
  EffectAnchor anchor{this, attachPoint, false, false};
  if (attachKind >= 3 && attachKind <= 14) {
    anchor = anchorEffect(*this, attachPoint);
    if (anchor.ownerLacksPoint)
      return kNoEffectInstance;
  }
  ATTACK_DESC desc = characterEffectDesc(*this, anchor, effectId, position, attachKind);
  desc.worldPosition = attachKind == kAttachWorld ? 1 : 0;
  desc.rotation = float4{rotationDegrees.x * kDegreesToRadians, rotationDegrees.y * kDegreesToRadians,
                         rotationDegrees.z * kDegreesToRadians, 0.0f};
  desc.vectors[0] = vector;
  desc.displayKind = getDisplayKind(displayBase, effectId);
  desc.scale = float4{scale, scale, scale, 1.0f};
  desc.value = value;
  desc.value2 = value2;
  desc.value3 = value3;
  desc.byte4 = byte4;
  desc.byte5 = byte5;
  return services->createEffect(desc);
}

int32_t CChrBase::playAttachEffect(int32_t effectId, int32_t attachKind, int32_t attachId, float value, int32_t value2,
                                   int32_t displayBase, uint8_t byte4) {
  const CChrDataSet* data = worldChrDataSet();
  CAttachData found;
  if (data == nullptr || attachId < 0 || !findAttachData(data->attachTable(), &found, static_cast<uint32_t>(attachId)) ||
      found.point == nullptr)
    return kNoEffectInstance;
  const CHR_ATTACH_POINT& p = *found.point;
  const float4 offset{placementOr(p.offset(0), 0.0f), placementOr(p.offset(1), 0.0f), placementOr(p.offset(2), 0.0f),
                      0.0f};
  const float4 angles{placementOr(p.angle(0), 0.0f), placementOr(p.angle(1), 0.0f), placementOr(p.angle(2), 0.0f),
                      0.0f};
  const float4 vector{placementOr(p.scale(0), 1.0f), placementOr(p.scale(1), 1.0f), placementOr(p.scale(2), 1.0f),
                      1.0f};
  const int16_t bone = p.boneIndex();
  const int32_t point = (static_cast<uint16_t>(bone) & 0x8000u) != 0 ? kPointBody : bone;
  return playEffect(effectId, attachKind, point, 1.0f, value, displayBase, offset, angles, vector, value2, 0.0f, byte4,
                    0);
}

void CChrBase::playHitEffectEntry(const HIT_EFFECT_ENTRY& entry, const float4& position, float angle, bool critical,
                                  bool worldFlag) {
  if (effectsSuppressed != 0 || entry.effectId < 0)
    return;
  const uint8_t kindByte = entryAttachKind(entry);
  EffectAnchor anchor{this, -1, false, false};
  int32_t attachKind = kAttachWorld;
  if ((kindByte & 0x80u) == 0) {
    anchor = anchorEffect(*this, entryAttachPoint(entry));
    attachKind = anchor.onOwner ? kAttachOnOwner : kindByte > 11 ? kAttachHitFar : kindByte + 3;
  }
  ATTACK_DESC desc = characterEffectDesc(*this, anchor, entry.effectId, position, attachKind);
  desc.rotation = float4{entry.rotationX, angle + entry.yawOffset, entry.rotationZ, 0.0f};
  desc.scale = float4{entry.scale[0], entry.scale[1], entry.scale[2], 1.0f};
  desc.vectors[0] = kUnitVector;
  desc.value = entry.value;
  desc.displayKind = getDisplayKind(critical ? 100 : 40, entry.effectId);
  desc.worldPosition = worldFlag ? 1 : 0;
  bltServices()->createEffect(desc);
}

// ---- Hit feedback ----------------------------------------------------------------------

void CChrBase::playHitFeedback(const DAMAGE_INFO& record, CAtkObjBase* attacker, bool critical, bool noDamage,
                               bool specialHit, uint32_t mask) {
  (void)noDamage;
  (void)mask;
  sendHitFeedback(record, critical);
  const float4 hitPosition{record.contactPoint[0], record.contactPoint[1], record.contactPoint[2],
                           record.contactPoint[3]};
  playHitEffectsAndSounds(record, record.wordA, record.wordB, hitPosition, attacker, critical, specialHit,
                          record.skillId);
}

void CChrBase::playHitEffectsAndSounds(const DAMAGE_INFO& record, int32_t soundId, int32_t criticalSoundId,
                                       const float4& position, CAtkObjBase* attacker, bool critical, bool specialHit,
                                       int32_t skillId) {
  (void)skillId;
  IBltServices* services = bltServices();
  const float attackerAngle = attacker != nullptr ? attacker->getAngle() : 0.0f;
  if (specialHit) {
    HIT_EFFECT_ENTRY mark;
    mark.effectId = static_cast<int16_t>(kEffectSpecialHit);
    mark.param = 0xFF;  // world position
    playHitEffectEntry(mark, position, attackerAngle, critical, true);
  }
  for (const HIT_EFFECT_ENTRY& entry : record.effects)
    if (entry.effectId >= 0 && entryKind(entry) != kHitEntryNotPlayed && services->isEffectAllowed(this, entry.effectId))
      playHitEffectEntry(entry, position, attackerAngle, critical, (entryAttachKind(entry) & 0x80u) != 0);
  int32_t sound = -1;
  if (!critical)
    sound = soundId;
  else if (criticalSoundId > 0)
    sound = criticalSoundId;
  else if (criticalSoundId == 0)
    sound = soundId;
  if (sound >= 0)
    playVoiceAt(sound, position);
  if (specialHit)
    playVoiceAt(kSoundSpecialHit, position);
}

void CChrBase::playNegationEffect(int32_t reason, const float4& position, float attackerAngle) {
  const float4 noTurn{};
  switch (reason) {
  case 3: return;
  case 5:
    playEffect(kEffectNegatedReason5, 6, kPointBody, 1.0f, 1.0f, 40, position, noTurn, kUnitVector, 0, 0.0f, 0, 0);
    return;
  case 11: {
    const int32_t id = graphicModelData != nullptr ? graphicModelData->negationEffectId : -1;
    if (id >= 0)
      playEffect(id, kAttachWorld, kPointBody, 1.0f, 1.0f, 100, position, noTurn, kUnitVector, 0, 0.0f, 0, 0);
    return;
  }
  default: {
    const float4 turn{0.0f, attackerAngle * kRadiansToDegrees, 0.0f, 0.0f};
    playEffect(kEffectNegated, kAttachWorld, kPointBody, 1.0f, 1.0f, 100, position, turn, kUnitVector, 0, 0.0f, 0, 0);
    return;
  }
  }
}

void CChrBase::playGuardFeedback(int32_t outcome, const float4& position, bool soundFlag, bool feedbackFlag) {
  if (feedbackFlag) {
    const float4 noTurn{};
    auto play = [&](int32_t id, const float4& vector) {
      playEffect(id, 4, kPointBody, 1.0f, 1.0f, 100, position, noTurn, vector, 0, 0.0f, 0, 0);
    };
    switch (outcome) {
    case 1: play(kEffectGuard, kUnitVector); break;
    case 2:
      bltServices()->stopEffectsOf(getKey(), kEffectGuardBreak);
      play(kEffectGuardBreak, kUnitVector);
      [[fallthrough]];
    case 3: playSe3d(kSoundGuard, getKey(), position, 1.0f); break;
    case 8: play(kEffectGuardHeavy, kUnitVector); break;
    case 11: play(kEffectGuard, kGuardBrokenVector); break;
    default: break;
    }
  }
  if (soundFlag && (outcome == 1 || outcome == 4 || outcome == 8 || outcome == 11))
    playSe3d(getSide() == kSideParty || isPlayerSide() ? kSoundGuardAlly : kSoundGuardOther, getKey(), position, 1.0f);
}

namespace {
int32_t feedbackEntryIndex(const DAMAGE_INFO& record, bool guarded) {
  if (guarded)
    return 2;
  return (record.flags & DAMAGE_INFO::kFlagCritical) != 0 ? 1 : 0;
}
} // namespace

void CChrBase::startHitRumble(const DAMAGE_INFO& record, const CChrBase* directAttacker, bool guarded) {
  const DAMAGE_RUMBLE entry = getDamageRumble(record, feedbackEntryIndex(record, guarded));
  if (entry.id < 0)
    return;
  const bool positional = entry.kind == 1;
  if (positional && directAttacker != nullptr && directAttacker->getSide() == kSideParty &&
      !directAttacker->isPlayerControlled())
    return;
  CChrGameView& view = chrGameView();
  if (view.rumble.busy)
    return;
  float x = 0.0f, y = 0.0f;
  if (positional) {
    const float4 hit{record.contactPoint[0], record.contactPoint[1], record.contactPoint[2], record.contactPoint[3]};
    if (view.projectToScreen == nullptr || !view.projectToScreen(hit, &x, &y)) {
      x = kScreenWidth * 0.5f;
      y = kScreenHeight * 0.5f;
    }
    x = std::clamp(x, 0.0f, kScreenWidth);
    y = std::clamp(y, 0.0f, kScreenHeight);
  }
  CChrGameView::Rumble& r = view.rumble;
  r.x = x;
  r.y = y;
  r.level = entry.level == 0 ? 1 : entry.level;
  r.duration = entry.duration;
  r.value = kFeedbackValue;
  r.padX = x;
  r.padY = kScreenHeight - y;
  ++r.padStarts;
  ++r.releases;  // the previous rumble object goes
  r.busy = true;
}

void CChrBase::startHitCameraShake(const DAMAGE_INFO& record, bool guarded) {
  const DAMAGE_SHAKE entry = getDamageShake(record, feedbackEntryIndex(record, guarded));
  if (entry.id < 0 || !isPlayerControlled())
    return;
  CChrGameView::CameraShake& shake = chrGameView().cameraShake;
  if (shake.running)
    return;
  shake.strength = entry.strength == 0 ? 1 : entry.strength;
  shake.duration = entry.duration;
  shake.values[0] = kFeedbackValue;
  shake.values[1] = kFeedbackValue;
  shake.running = true;
}

// ---- Suppression and tints -------------------------------------------------------------

void CChrBase::refreshEffectSuppression() {
  effectsSuppressed = 0;
  const CChrGameView& view = chrGameView();
  if (view.subScreenBusy || view.alliedSkillActive || isEventScriptRunning())
    return;
  const uint32_t flags = gameOptionFlags();
  const bool b22 = (flags >> 22 & 1u) != 0, b23 = (flags >> 23 & 1u) != 0, b24 = (flags >> 24 & 1u) != 0;
  int32_t mode = 0;
  if (b22)
    mode = b23 ? 2 : 1;
  else if (b23)
    mode = b24 ? 3 : 4;
  else if (b24)
    mode = 4;
  if (getSide() != kSideParty || isPlayerControlled())
    return;
  bool suppress = false;
  switch (mode) {
  case 1: suppress = true; break;
  case 2: suppress = !isPlayerLeaderChara(); break;
  case 3: suppress = m_manager == nullptr || m_manager->getPlayerChr() != this; break;
  default: break;
  }
  effectsSuppressed = suppress ? 1 : 0;
}

void CChrBase::setTintEntries(int16_t first, uint16_t second, float value, uint32_t mask) {
  writeTintEntries(tintEntries, first, second, value, mask);
}

// ---- Model-set operations --------------------------------------------------------------

namespace {
// The model at index, else the set's fallback model; null without either.
CChrModel* modelOrFallback(const CChrLodModelSet* set, int32_t index) {
  if (set == nullptr)
    return nullptr;
  if (index >= 0 && index < CChrLodModelSet::kLevels && set->models[index] != nullptr)
    return set->models[index];
  if (set->fallback >= 0 && set->fallback < CChrLodModelSet::kLevels)
    return set->models[set->fallback];
  return nullptr;
}
} // namespace

void CChrBase::applyModelLayerState(int32_t layer, const float values[4]) {
  CChrModel* model = modelOrFallback(modelSet, modelSet != nullptr ? modelSet->current : -1);
  if (model == nullptr)
    return;
  if (layer == 0 || layer == 2)
    model->applyLayerState(0, values);
  if (layer == 1 || layer == 2)
    model->applyLayerState(1, values);
}

void CChrBase::resetModelStates(int32_t modelIndex) {
  if (modelOrFallback(modelSet, modelIndex) == nullptr)
    return;
  for (CChrModel* m : modelSet->models)
    if (m != nullptr) {
      m->resetState(0);
      m->resetState(1);
    }
}

void CChrBase::resetModelSetLayers(int32_t modelIndex) {
  if (modelOrFallback(modelSet, modelIndex) == nullptr)
    return;
  modelSet->resetLayer(0);
  modelSet->resetLayer(1);
}

mat44 CChrBase::getJointMatrix(int32_t joint, int32_t modelIndex) const {
  mat44 m{{{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}}};
  const CChrModel* model = modelOrFallback(modelSet, modelIndex);
  const CModelBase* base = model != nullptr ? model->getBaseObject() : nullptr;
  mat44 world;
  if (base != nullptr && base->getJointWorldMatrix(joint, &world))
    m = world;
  return m;
}

CChrModel* CChrBase::getSubModel(int32_t a, int32_t b) {
  CChrModel* model = getModel();
  if (model == nullptr)
    return nullptr;
  model->getSubModel(a, 0);
  return model->getSubModel(a, b);
}

void CChrBase::checkModelSwitch(bool recordAllows, int32_t mode, bool* allowed) {
  const bool holding = controller != nullptr && controller->isHolding();
  if (allowed != nullptr)
    *allowed = (mode == 1 || recordAllows) && !holding && !controllerRefusesModelSwitch();
  if (isPlayingSkillAction())
    return;
  if (weaponStateDirty != 0)
    weaponState = computeWeaponState();
  if (weaponState == 14)
    if (CChrModel* model = getModel())
      model->setPartSwitch(1, true);
}

// ---- Upkeep ----------------------------------------------------------------------------

void CChrBase::updateHazardAreas() {
  hazardLow = 99999.9f;
  hazardHigh = 0.0f;
  insideHazard = 0;
  CChrHazardAreaList* list = chrGameView().hazardAreas;
  if (list == nullptr)
    return;
  const int32_t side = getSide();
  for (const CChrHazardAreaBase* area : list->areas) {
    if (area == nullptr || !area->active || area->level == 0.0f)
      continue;
    const CChrBase* owner = area->owner.get();
    if (owner != nullptr && owner->getSide() == side)
      continue;
    if (!area->contains(position))
      continue;
    hazardLow = std::min(hazardLow, area->level);
    hazardHigh = std::max(hazardHigh, area->level);
    insideHazard = 1;
  }
  if (cmdMoveStatus != nullptr && getTarget() != nullptr && (cmdMoveStatus->wayFlags & kHazardWayBit) != 0)
    list->registerAvoidQuery(side);
}

void CChrNearbyBoard::fill(CChrBase* const* list, int32_t n) {
  count = n < kCapacity ? n : kCapacity;
  keyFlags = 0;
  for (int32_t i = 0; i < count; ++i) {
    const CChrBase& chr = *list[i];
    posX[i] = chr.position.x;
    posY[i] = chr.position.y;
    posZ[i] = chr.position.z;
    keyFlags |= chr.isKeyFlagSet() ? uint64_t{1} << i : 0;
    chrs[i] = list[i];
  }
  for (int32_t i = count; i < kCapacity && (i & 3) != 0; ++i) {
    posX[i] = posY[i] = posZ[i] = std::numeric_limits<float>::quiet_NaN();
    chrs[i] = nullptr;
  }
}

int32_t CChrNearbyBoard::gather(const CChrBase* self, bool flag, float x, float y, float z, float rangeSq,
                                Candidate* out) const {
  // The squared distances, four a step, and the bits of those within range.
  // Each lane computes (dx dx + dy dy) + dz dz as the scalar form does.
  float d[kCapacity];
  uint64_t within = 0;
#if defined(__SSE2__)
  const __m128 px = _mm_set1_ps(x), py = _mm_set1_ps(y), pz = _mm_set1_ps(z), range = _mm_set1_ps(rangeSq);
  for (int32_t i = 0; i < count; i += 4) {
    const __m128 dx = _mm_sub_ps(_mm_loadu_ps(posX + i), px);
    const __m128 dy = _mm_sub_ps(_mm_loadu_ps(posY + i), py);
    const __m128 dz = _mm_sub_ps(_mm_loadu_ps(posZ + i), pz);
    const __m128 dist = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
    _mm_storeu_ps(d + i, dist);
    within |= static_cast<uint64_t>(_mm_movemask_ps(_mm_cmple_ps(dist, range))) << i;
  }
#else
  for (int32_t i = 0; i < count; ++i) {
    const float dx = posX[i] - x, dy = posY[i] - y, dz = posZ[i] - z;
    d[i] = dx * dx + dy * dy + dz * dz;
    within |= d[i] <= rangeSq ? uint64_t{1} << i : 0;
  }
#endif
  within &= count >= 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1u;
  within &= flag ? keyFlags : ~keyFlags;
  int32_t n = 0;
  for (; within != 0; within &= within - 1) {
    const int32_t i = __builtin_ctzll(within);
    if (chrs[i] != self)
      out[n++] = candidate(d[i], i);
  }
  return n;
}

void CChrBase::collectNearbyCharacters() {
  nearbyCount = 0;
  if (m_manager == nullptr)
    return;
  // A manager lists fewer characters than the search looks at, so every one
  // of them is a candidate.
  static_assert(CChrManagerCm::kMaxChrs < kNearbySearchMax);
  static_assert(CChrManagerCm::kMaxChrs <= CChrNearbyBoard::kCapacity);
  using Candidate = CChrNearbyBoard::Candidate;
  Candidate found[CChrNearbyBoard::kCapacity];
  int32_t count = 0;
  const bool ownFlag = isKeyFlagSet();
  const CChrNearbyBoard* board = m_manager->nearbyBoard();
  if (board != nullptr) {
    count = board->gather(this, ownFlag, position.x, position.y, position.z, kNearbyRangeSq, found);
  } else {
    // Outside the late phase: where the others stand now.
    const int32_t listed = m_manager->count();
    for (int32_t i = 0; i < listed; ++i) {
      const CChrBase* other = m_manager->at(i);
      if (other == this || other->isKeyFlagSet() != ownFlag)
        continue;
      const float dx = other->position.x - position.x, dy = other->position.y - position.y,
                  dz = other->position.z - position.z;
      const float d = dx * dx + dy * dy + dz * dz;
      if (d <= kNearbyRangeSq)
        found[count++] = CChrNearbyBoard::candidate(d, i);
    }
  }
  // Nearest first (equal distances in list order), sorted only as far as the
  // list fills: twelve, plus any downed ones skipped on the way.
  for (int32_t done = 0; done < count && nearbyCount < kNearbyMax;) {
    const int32_t take = std::min(count - done, kNearbyMax - nearbyCount);
    if (done + take < count)
      std::nth_element(found + done, found + done + take - 1, found + count);
    std::sort(found + done, found + done + take);
    for (int32_t i = done; i < done + take; ++i) {
      const int32_t index = CChrNearbyBoard::indexOf(found[i]);
      const CChrBase* other = board != nullptr ? board->chrs[index] : m_manager->at(index);
      if (other->getMainState() == 7)
        continue;
      nearbyKeys[nearbyCount++] = other->getKey();
    }
    done += take;
  }
}

void CChrBase::clearControllerNotice() {
  if (controllerNoticeArmed == 1 && controller != nullptr)
    controller->onSlotNotice(kNoticeControllerPending);
  controllerNoticeArmed = 0;
}

void CChrBase::assignSequenceNumber() {
  uint32_t taken = g_sequenceCounter.load(std::memory_order_relaxed);
  while (!g_sequenceCounter.compare_exchange_weak(taken, taken + 1u, std::memory_order_relaxed))
    ;
  sequenceNumber = taken;
}

void CChrBase::clearNameTexts() {
  for (std::u16string& text : nameTexts)
    text.clear();
}
