// Presentation services of the character: guide arrows, attached point
// lights, the move-surface test, field markers, swim blend, team effects,
// group lines and the values the AI and battle rules read.
#include <bit>
#include <cmath>

#include "game/ai/battle_notices.h"
#include "game/ai/target_gauge.h"
#include "game/battle/blt_services.h"
#include "game/battle/battle_clock.h"
#include "game/character/chr_ai_objects.h"
#include "game/character/chr_base.h"
#include "game/character/chr_controller.h"
#include "game/character/chr_data_set.h"
#include "game/character/chr_game_view.h"
#include "game/character/chr_manager.h"
#include "game/character/chr_model_set.h"
#include "game/character/model/chr_model.h"
#include "game/character/chr_param.h"
#include "game/character/chr_progress_data.h"
#include "game/map/physics_objects.h"
#include "game/ui/ui_ar_draw_manager.h"
#include "system/render/light_set.h"

namespace {
constexpr float kArrowFadeTime = 0.15f;
constexpr int32_t kMarkerAttachPoint = 16;
constexpr float kMarkerLineReachSq = 625.0f;
constexpr uint32_t kNoMarkersRule = 1u << 21;
constexpr int32_t kLightIdBase = 60;
constexpr float kMinSurfaceMove = 0.01f;
constexpr float kCeilingAngle = 1.0f;
constexpr float kFloorAngle = 2.1415927f;
constexpr int32_t kRandomTeamEffectKind = 195;
constexpr int32_t kRandomTeamEffectFirst = 1000000;
constexpr int32_t kRandomTeamEffectCount = 5;
constexpr int32_t kRandomTeamEffectLine = 3010;
constexpr int32_t kTeamLineFrames = 120;
constexpr int32_t kNearbyConditions[2] = {55100, 56000};
constexpr int32_t kGroupLine = 1011;
constexpr int32_t kTeamMax = 30;
constexpr int32_t kNearbyMax = 64;

float4 alongYaw(const float4& origin, float yaw, float distance) {
  return float4{origin.x + std::sin(yaw) * distance, origin.y, origin.z + std::cos(yaw) * distance, origin.w};
}

float horizontalDistance(const float4& a, const float4& b) {
  const float dx = b.x - a.x, dz = b.z - a.z;
  return std::sqrt(dx * dx + dz * dz);
}
} // namespace

// ---- Guide arrows ---------------------------------------------------------------

void CChrBase::setArrowToCharacter(int32_t slot, CChrBase* chr, int32_t style) {
  if (slot < 0 || slot >= kArrowSlots || chr == nullptr || chrGameView().chrManager == nullptr)
    return;
  ArrowSlot& s = arrowSlots[slot];
  if (s.kind != kArrowToChr || s.colour != 2 || s.style != style) {
    s.kind = kArrowToChr;
    s.colour = 2;
    s.style = style;
    s.shownOnce = 0;
    s.active = 1;
  }
  s.targetChr = CChrManagerCm::handleOf(chr);
  s.pending = 1;
}

int32_t CChrBase::clearArrowSlot(int32_t slot) {
  auto clear = [this](int32_t i) {
    arrowSlots[i].kind = 0;
    arrowSlots[i].shownOnce = 0;
    arrowSlots[i].active = 0;
  };
  if (slot == -3) {
    clear(3);
    clear(4);
    clear(6);
  } else if (slot >= 0 && slot < kArrowSlots) {
    clear(slot);
  }
  return slot;
}

bool CChrBase::isArrowSlotFree(int32_t slot) const {
  if (slot < 0 || slot >= kArrowSlots)
    return slot >= kArrowSlots;
  const ArrowSlot& s = arrowSlots[slot];
  return s.kind == 0 || s.shownOnce != 0;
}

void CChrBase::updateArrow() {
  int32_t winner = -1;
  for (int32_t i = kArrowSlots - 1; i >= 0; --i)
    if (arrowSlots[i].kind != 0 && arrowSlots[i].active != 0) {
      winner = i;
      break;
    }
  const float step = battleFrameStep() * chrGameView().arrowSpeedFactor;
  if (winner == arrowSlotDrawn) {
    if (winner < 0)
      return;
    ArrowSlot& s = arrowSlots[winner];
    if (s.kind == kArrowToPosition) {
      arrowDrawer.to = s.targetPosition;
      if (const CChrBase* t = s.targetChr.get(); t != nullptr)
        arrowDrawer.facing = std::atan2(t->position.x - position.x, t->position.z - position.z);
    } else if (s.kind == kArrowToChr && (arrowDrawer.targets[1].slot != s.targetChr.slot ||
                                         !(arrowDrawer.targets[1].serial == s.targetChr.serial))) {
      arrowDrawer.targets[1] = s.targetChr;
    }
    if (s.kind == kArrowToPosition || s.kind == kArrowToChr)
      s.pending = 0;
    if (arrowDrawer.advance(step))
      s.shownOnce = 1;
    return;
  }
  if (arrowSlotDrawn >= 0 && arrowSlotDrawn < kArrowSlots)
    arrowDrawer.stop();
  arrowSlotDrawn = winner;
  if (winner < 0)
    return;
  const ArrowSlot& s = arrowSlots[winner];
  switch (s.kind) {
  case kArrowToPosition:
    arrowDrawer.from = position;
    arrowDrawer.to = s.targetPosition;
    arrowDrawer.start(0);
    break;
  case kArrowToChr:
    arrowDrawer.targets[0] = CChrManagerCm::handleOf(this);
    arrowDrawer.targets[1] = s.targetChr;
    arrowDrawer.start(1);
    break;
  default:
    arrowDrawer.facing = yaw;
    arrowDrawer.start(2);
    break;
  }
  arrowDrawer.colour = s.colour;
  arrowDrawer.style = s.style;
  arrowDrawer.count = 0;
  arrowDrawer.fadeTime = kArrowFadeTime;
  arrowDrawer.elapsed = 0.0f;
  arrowDrawer.advance(step);
}

// ---- Lights and the move surface -------------------------------------------------

void CChrBase::updateAttachedLights() {
  if (const CSkillAlliedStatus* allied = worldAlliedSkillStatus();
      allied != nullptr && allied->isActive() && allied->state() == 0 && allied->subState() >= 4 &&
      allied->subState() <= 24)
    return;
  sysLightSet* lights = sysLightSet::current();
  if (lights == nullptr)
    return;
  const float c = std::cos(yaw), s = std::sin(yaw);
  for (const AttachedLight& light : attachedLights) {
    if (light.lightIndex < 0 || light.lightIndex > 3)
      continue;
    float4 offset{};
    if (light.offset.x != kLightOffsetUnset)
      offset = float4{light.offset.x * scale, light.offset.y * scale, light.offset.z * scale, 0.0f};
    // The offset turned with the facing (+z is the facing direction).
    const float4 turned{offset.x * c + offset.z * s, offset.y, offset.z * c - offset.x * s, 0.0f};
    float4 anchor = position;
    if (float4 point{}; light.attachPoint >= 0 && getAttachPointPosition(&point, light.attachPoint, float4{}))
      anchor = point;
    sysLightDesc desc{};
    desc.position[0] = anchor.x + turned.x;
    desc.position[1] = anchor.y + turned.y;
    desc.position[2] = anchor.z + turned.z;
    for (int32_t i = 0; i < 3; ++i)
      desc.colour[i] = light.colour[i];
    desc.range = light.radius;
    desc.attenuation = light.value;
    lights->setPointLight(kLightIdBase + light.lightIndex, desc);
  }
}

void CChrBase::classifyMoveSurface(const float4& to, const float4& from) {
  const float dx = to.x - from.x, dy = to.y - from.y, dz = to.z - from.z;
  const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
  moveSurfaceClass = 1;
  if (!(length > kMinSurfaceMove))
    return;
  const float4 end{to.x + dx / length, to.y + dy / length, to.z + dz / length, to.w};
  PhysicsHit hit;
  if (!physicsRayCast(from, end, getCollisionFilter(0), &hit))
    return;
  const float n = std::sqrt(hit.normal.x * hit.normal.x + hit.normal.y * hit.normal.y + hit.normal.z * hit.normal.z);
  if (!(n > 0.0f))
    return;
  // The angle between the normal and straight down.
  const float down = std::acos(std::fmax(-1.0f, std::fmin(1.0f, -hit.normal.y / n)));
  if (down < kCeilingAngle)
    moveSurfaceClass = 2;
  else if (down > kFloorAngle)
    moveSurfaceClass = 3;
}

// ---- Swim blend -------------------------------------------------------------------

void CChrBase::setSwimBlend(float a, float b) {
  const float in[2] = {a, b};
  for (int32_t i = 0; i < 2; ++i) {
    if (in[i] == -1.0f) {
      swimBlend.values[i] = swimBlend.defaultValue;
    } else {
      swimBlend.values[i] = std::fmin(1.0f, std::fmax(0.0f, in[i]));
      swimBlend.changed = 1;
    }
  }
}

// ---- Field markers ----------------------------------------------------------------

int32_t CChrBase::markerKindOfRole(uint8_t role, int32_t* radiusIndex) {
  struct Row {
    uint8_t role;
    int32_t kind;
    int32_t radius;
  };
  static constexpr Row kRows[] = {{70, 0, 0}, {73, 0, 0}, {74, 0, 0}, {71, 7, 1}, {77, 7, 1},
                                  {72, 2, 3}, {75, 2, 3}, {76, 3, 4}, {78, 1, 2}};
  for (const Row& r : kRows)
    if (r.role == role) {
      *radiusIndex = r.radius;
      return r.kind;
    }
  *radiusIndex = 0;
  return 6;
}

float CChrBase::getMarkerRadius(int32_t index) const {
  if (setting == nullptr || index < 0 || index > 4)
    return 0.0f;
  return std::bit_cast<float>(setting->i32At(112 + 4 * static_cast<size_t>(index)));
}

float4 CChrBase::getMarkerPosition() const {
  float4 out = position;
  if (float4 point{}; getAttachPointPosition(&point, kMarkerAttachPoint, float4{}))
    out.y = (position.y + point.y) * 0.5f;
  return out;
}

void CChrBase::updateFieldMarkers() {
  const CChrGameView& view = chrGameView();
  if ((view.globalRuleBits & kNoMarkersRule) != 0 || progressRecord == nullptr)
    return;
  CUiArDrawManager* markers = CUiArDrawManager::instance();
  if (markers == nullptr)
    return;
  int32_t radiusIndex = 0;
  const int32_t kind = markerKindOfRole(progressRecord->byte262, &radiusIndex);
  const int32_t serial = CChrManagerCm::handleOf(this).serial.value;
  // Markers of other kinds go (a role that changed leaves none behind).
  for (int32_t k = 0; k < kMarkerKinds; ++k)
    if (k != kind && markerHandles[k] != -1) {
      markers->releaseEntriesOf(markerHandles[k], nullptr, -1);
      markerHandles[k] = -1;
    }
  if (kind == 0) {
    if (lineMarkerHandle != -1) {
      markers->releaseEntriesOf(lineMarkerHandle, nullptr, -1);
      lineMarkerHandle = -1;
    }
    return;
  }
  const float radius = getMarkerRadius(radiusIndex);
  const float4 at = alongYaw(getMarkerPosition(), yaw, radius);
  const float step = getTimeScaleSelf() * battleFrameStep();
  auto keep = [&](int32_t* handle, int32_t markerKind, const float4& where, const float4& vector) {
    if (*handle == -1)
      *handle = markers->createEntry(markerKind, where, 1.0f, holderCell, serial);
    else
      updateFieldMarker(markers, *handle, where, step, -1.0f, vector);
  };
  keep(&markerHandles[kind], kind, at, float4{});
  if (kind == 3) {
    float4 end = alongYaw(position, yaw, radius - view.markerLineOffset);
    if (CChrBase* target = getTargetChr(); target != nullptr) {
      const float dx = target->position.x - position.x, dy = target->position.y - position.y,
                  dz = target->position.z - position.z;
      if (dx * dx + dy * dy + dz * dz <= kMarkerLineReachSq)
        end = target->getMarkerPosition();
    }
    keep(&lineMarkerHandle, kind, at, end);
  }
}

void CChrBase::releaseMarker() {
  if (arDrawIndex == -1)
    return;
  if (CUiArDrawManager* markers = CUiArDrawManager::instance(); markers != nullptr)
    markers->releaseEntriesOf(arDrawIndex, nullptr, -1);
  arDrawIndex = -1;
}

void CChrBase::setRoleMarkerFlag(int32_t value) {
  const uint8_t role = progressRecord != nullptr ? progressRecord->byte262 : 0;
  roleMarkerFlag = role == 71 || role == 77 ? value : 0;
}

// ---- Team effects and lines -------------------------------------------------------

int32_t CChrBase::teamEffectNumber(int32_t kind) {
  switch (kind) {
  case 185: return 20501;
  case 186: return 20502;
  case 187: return 20503;
  case 213: return 20504;
  case 377: return 20513;
  case 378: return 20514;
  default: break;
  }
  if (kind >= kRandomTeamEffectFirst && kind < kRandomTeamEffectFirst + kRandomTeamEffectCount)
    return 20508 + (kind - kRandomTeamEffectFirst);
  return 0;
}

void CChrBase::applyTeamEffect(int32_t kind) {
  const CChrGameView& view = chrGameView();
  if (kind == kRandomTeamEffectKind) {
    const int32_t roll = static_cast<int32_t>(drawChrRandom() * 100.0f) + 1;
    if (roll > view.teamEffectChance)
      return;
    const int32_t pick = static_cast<int32_t>(drawChrRandom() * static_cast<float>(kRandomTeamEffectCount));
    applyTeamEffect(kRandomTeamEffectFirst + (pick < kRandomTeamEffectCount ? pick : kRandomTeamEffectCount - 1));
    sayLine(kRandomTeamEffectLine, kTeamLineFrames);
    return;
  }
  const int32_t effect = teamEffectNumber(kind);
  if (effect == 0)
    return;
  const auto id = static_cast<uint16_t>(effect);
  applySkillEffects(id, 0, 0);
  if (kind == 186 || kind == 187 || kind == 377 || kind == 378) {
    if (const CChrManagerCm* manager = view.chrManager; manager != nullptr) {
      CChrBase* found[kNearbyMax] = {};
      int32_t count = 0;
      manager->filterChrs(this, found, kNearbyMax, kNearbyConditions, 2, nullptr, &count, nullptr, 0, -1, false,
                          nullptr, 7);
      for (int32_t i = 0; i < count; ++i) {
        CChrBase* other = found[i];
        if (other == nullptr || other == this || other->isChainControlled() ||
            (other->controller != nullptr && other->controller->getKind() == CChrControllerBase::kKindScript))
          continue;
        if (horizontalDistance(position, other->position) > view.teamEffectRadius)
          break;
        other->applySkillEffects(id, 0, 0);
      }
    }
  } else {
    CChrBase* members[kTeamMax] = {};
    const int32_t n = collectTeamMembers(members, kTeamMax, false);
    for (int32_t i = 0; i < n; ++i)
      if (members[i] != nullptr)
        members[i]->applySkillEffects(id, 0, 0);
  }
  switch (kind) {
  case 185: sayLine(10, kTeamLineFrames); break;
  case 186: sayLine(2, kTeamLineFrames); break;
  case 187: sayLine(1, kTeamLineFrames); break;
  case 213: sayLine(9, kTeamLineFrames); break;
  default: break;
  }
}

void CChrBase::sayGroupLine(int32_t value) {
  if (lineOnceFlag != 0)
    return;
  for (int32_t i : {0, 3, 4})
    if (groupLineSlots[i].value == value && groupLineSlots[i].flag == 1) {
      lineOnceFlag = 1;
      sayLine(kGroupLine, kTeamLineFrames);
      return;
    }
}

// ---- Values -----------------------------------------------------------------------

float CChrBase::getAiRangeValue(int32_t kind) const {
  if (kind >= 0 && kind <= 2)
    return graphicRecord != nullptr ? graphicRecord->reach(kind) : 0.0f;
  if (kind >= 3 && kind <= 7)
    return getMarkerRadius(kind - 3);
  return 0.0f;
}

int32_t CChrBase::getAttackKindOverride(int32_t fallback, int32_t /*unused*/) const {
  if (hasCondition(335))
    return 1;
  if (hasCondition(336))
    return 2;
  if (hasCondition(337))
    return 3;
  return fallback;
}

// ---- Lock arrow --------------------------------------------------------------------

void CChrBase::updateLockArrow() {
  constexpr int32_t kLockArrowSlot = 1, kLockArrowStyle = 2;
  const CChrManagerCm* manager = chrGameView().chrManager;
  CChrBase* player = manager != nullptr ? manager->getPlayerChr() : nullptr;
  CChrBase* pointAt = nullptr;
  if (player != nullptr && player != this && canBeLockedOn()) {
    const bool playerLocks = player->controller != nullptr && player->controller->isLockHeld();
    const bool playerInBattle = player->isInBattle();
    if ((playerLocks || playerInBattle) && player->getTargetChr() == this)
      pointAt = getTargetChr();
    else if (!playerInBattle && getTargetChr() == player)
      pointAt = player;
  }
  if (pointAt == nullptr) {
    clearArrowSlot(kLockArrowSlot);
    return;
  }
  setArrowToCharacter(kLockArrowSlot, pointAt, kLockArrowStyle);
  ArrowSlot& slot = arrowSlots[kLockArrowSlot];
  if (slot.kind == 0)
    return;
  slot.active = slot.shownOnce == 0 ||
                        horizontalDistance(position, pointAt->position) - getBodyReach(pointAt) >=
                            chrGameView().lockArrowDistance
                    ? 1
                    : 0;
}

// ---- Model-set forwarders, hit flash and overlay -------------------------------------

namespace {
constexpr int32_t kFlashKind = 3;
constexpr float kFlashFrames = 10.0f;
constexpr int32_t kNoFlashFlag = 12;
constexpr int32_t kPartsMotionSlots = 18;
constexpr int32_t kOverlayVariant = 2;

template <class F>
void forEachSetModel(CChrLodModelSet* set, F&& f) {
  if (set != nullptr)
    set->forEachModel(f);
}
} // namespace

void CChrBase::setModelPartsVector(int32_t a, int32_t b, int32_t c, const float4& vector) {
  forEachSetModel(modelSet, [&](CChrModel& m) { m.setPartsVector(a, b, c, vector); });
}

void CChrBase::setModelPartsByte(uint8_t value, uint32_t partMask) {
  forEachSetModel(modelSet, [&](CChrModel& m) { m.setPartsByte(value, partMask); });
}

void CChrBase::markModelParts() {
  forEachSetModel(modelSet, [](CChrModel& m) { m.markParts(); });
}

int32_t CChrBase::getModelWord() const {
  const CChrModel* m = modelSet != nullptr ? modelSet->currentModel() : nullptr;
  return m != nullptr ? m->modelWord : -1;
}

void CChrBase::setModelBytePair(uint8_t a, uint8_t b) {
  if (CChrModel* m = modelSet != nullptr ? modelSet->currentModel() : nullptr)
    m->setBytePair(a, b);
}

void CChrBase::setModelFlagBit0(uint8_t on) {
  if (CChrModel* m = modelSet != nullptr ? modelSet->currentModel() : nullptr)
    m->setFlagBits(1u, on);
}

bool CChrBase::isPartsMotionSlotFree(int32_t slot) const {
  const CChrModel* m = modelSet != nullptr ? modelSet->currentModel() : nullptr;
  if (m == nullptr || slot >= kPartsMotionSlots || !m->hasPartsMotionData)
    return true;
  for (int32_t active : m->activePartMotions)
    if (active == slot)
      return false;
  return true;
}

void CChrBase::startHitFlash() {
  if (testFlag(kNoFlashFlag) || graphicRecord == nullptr)
    return;
  const float strength = graphicRecord->flashStrength();
  if (!(strength > 0.0f))
    return;
  CChrModel* m = modelSet != nullptr ? modelSet->currentModel() : nullptr;
  if (m == nullptr || m->flashTimers[0] > 0.0f)
    return;
  m->startFlash(strength, kFlashKind, kFlashFrames, kFlashFrames);
}

bool CChrBase::startOverlay(int32_t /*unused*/, float value, float duration) {
  if (!isHumanModel() || flashBlend.started != 0)
    return false;
  const float4 v{value, value, value, value};
  const CChrModelPartName every{};
  setModelPartVectorA(-1, every, v, 0, kOverlayVariant, false);
  setModelPartVectorB(-1, every, v, 0, kOverlayVariant, false);
  flashBlend.value = value;
  flashBlend.started = 1;
  if (duration > 0.0f) {
    flashBlend.colours[0] = chrGameView().overlayColours[0];
    flashBlend.colours[1] = chrGameView().overlayColours[1];
    flashBlend.duration = duration;
    flashBlend.remaining = duration;
    flashBlend.active = 0;
  }
  return true;
}

void CChrBase::endOverlay(float blendTime) {
  const CChrModelPartName every{};
  const int32_t frames = blendTime > 0.0f ? static_cast<int32_t>(blendTime) : 0;
  resetModelPartVectorA(-1, every, kOverlayVariant, frames, frames > 0);
  resetModelPartVectorB(-1, every, kOverlayVariant, frames, frames > 0);
  flashBlend = OverlayState{};
}

// ---- Target gauge and target marker ------------------------------------------------------

namespace {
constexpr int32_t kGaugeHitKind = 4;
constexpr int32_t kGaugeSkippedMainState = 7;
constexpr int32_t kTargetMarkerEffect = 6030;
constexpr int32_t kTargetMarkerDisplayBase = 60;

const CChrTargetGaugeMng::Entry* gaugeEntryOf(const CChrBase& chr) {
  const CChrTargetGaugeMng* gauges = CChrTargetGaugeMng::instance();
  return gauges != nullptr ? gauges->findEntry(CChrManagerCm::handleOf(&chr)) : nullptr;
}
} // namespace

bool CChrBase::hasTargetGauge() const { return gaugeEntryOf(*this) != nullptr; }

bool CChrBase::isTargetGaugeShown() const {
  const CChrTargetGaugeMng::Entry* e = gaugeEntryOf(*this);
  return e != nullptr && e->visible != 0 && e->hidden == 0;
}

float CChrBase::getTargetGaugeRatio() const {
  const CChrTargetGaugeMng::Entry* e = gaugeEntryOf(*this);
  if (e == nullptr || e->maximum == 0)
    return 0.0f;
  return static_cast<float>(e->value) / static_cast<float>(e->maximum);
}

int32_t CChrBase::getTargetGaugeValue() const {
  const CChrTargetGaugeMng::Entry* e = gaugeEntryOf(*this);
  return e != nullptr ? e->value : 0;
}

void CChrBase::pushTargetGaugeHit(int32_t reactionKind, int32_t reactionSubKind, const void* /*hitRecord*/,
                                  uint8_t /*flag*/) {
  CChrTargetGaugeMng* gauges = CChrTargetGaugeMng::instance();
  const ChrHandle self = CChrManagerCm::handleOf(this);
  if (gauges == nullptr || gauges->findEntry(self) == nullptr || getMainState() == kGaugeSkippedMainState)
    return;
  const uint8_t corrections =
      static_cast<uint8_t>((testFlag(7) ? 1u : 0u) | (testFlag(8) ? 2u : 0u) | (testFlag(10) ? 4u : 0u));
  CChrTargetGaugeMng::HitRecord hit;
  hit.kind = kGaugeHitKind;
  hit.chr = self;
  if (const auto classOf = chrGameView().getReactionClass; classOf != nullptr) {
    hit.reactionClass = classOf(this, reactionKind, reactionSubKind, corrections, &hit.classByte);
  } else {
    hit.reactionClass = reactionKind;
    hit.classByte = static_cast<uint8_t>(reactionSubKind);
  }
  gauges->pushHit(hit);
}

bool CChrBase::getTargetGaugeIcon(int32_t* out, bool flag) const {
  const CChrTargetGaugeMng* gauges = CChrTargetGaugeMng::instance();
  const CChrTargetGaugeMng::Entry* e = gaugeEntryOf(*this);
  if (out == nullptr || e == nullptr || !flag || e->hidden != 0)
    return false;
  *out = gauges->firstIconId;
  return true;
}

void CChrBase::markTeam() {
  teamMarkFlag = 1;
  CChrBase* members[kTeamMax] = {};
  const int32_t n = collectTeamMembers(members, kTeamMax, false);
  for (int32_t i = 0; i < n; ++i)
    if (members[i] != nullptr)
      members[i]->teamMarkFlag = 1;
}

void CChrBase::showTargetMarker() {
  markTeam();
  if (!isDrawable(true) || !isHitEnabled())
    return;
  if (targetMarkerEffect != -1) {
    if (IBltServices* effects = bltServices(); effects != nullptr)
      effects->killEffect(targetMarkerEffect);
    targetMarkerEffect = -1;
  }
  targetMarkerEffect = playEffect(kTargetMarkerEffect, 3, kMarkerAttachPoint, 1.0f, getTimeScaleSelf(),
                                  kTargetMarkerDisplayBase, float4{}, float4{}, float4{1.0f, 1.0f, 1.0f, 0.0f}, 0,
                                  0.0f, isKeyFlagSet() ? 1 : 0, 0);
}

// ---- Value helpers -------------------------------------------------------------------

float CChrBase::reviseByCollaboration(float value) const {
  static constexpr ConditionalRevision kRows[] = {{163, 275, false}, {224, 114, false}};
  return reviseByConditions(value, kRows, 2);
}

float CChrBase::getTeamMaxRevisedValue(float value, int32_t revision) const {
  CChrBase* members[kTeamMax] = {};
  const int32_t n = collectTeamMembers(members, kTeamMax, false);
  float best = value;
  for (int32_t i = 0; i < n; ++i)
    if (members[i] != nullptr)
      best = std::fmax(best, members[i]->getRevisedValue(value, revision));
  return best;
}

bool CChrBase::hasNearbySupport() const {
  static constexpr int32_t kSupportConditions[2] = {55061, 55100};
  const CChrManagerCm* manager = chrGameView().chrManager;
  if (manager == nullptr)
    return false;
  CChrBase* found[kNearbyMax] = {};
  int32_t count = 0;
  manager->filterChrs(this, found, kNearbyMax, kSupportConditions, 2, nullptr, &count, nullptr, 0, -1, false, nullptr,
                      7);
  return count > 0;
}

bool CChrBase::isAttackedEntryFlagged() const {
  if (!attacked.hasAttacker())
    return true;
  const ATTACKED_STATE_ENTRY* e = findAttackedStateEntry(static_cast<uint32_t>(attacked.entryId));
  return e != nullptr && (e->flags & 1u) != 0;
}

// ---- AI trace hand-over -------------------------------------------------------------------

bool CChrBase::resumeAiTrace() {
  CAiTracer* tracer = isKeyFlagSet() && controller != nullptr ? controller->getAiTracer() : nullptr;
  if (tracer == nullptr)
    return false;
  if (!tracer->resolveRecord(getKey()) || tracer->mode != CAiTracer::kModeIdle)
    return false;
  return tracer->start();
}

uint8_t CChrBase::handOverAiTrace() {
  CAiTracer* tracer = isKeyFlagSet() && controller != nullptr ? controller->getAiTracer() : nullptr;
  if (tracer == nullptr)
    return 0;
  const bool stopped = tracer->requestStop();
  tracer->appendIdleRecord();
  if (CChrBase* next = replacementHandle.get(); next != nullptr && next->controller != nullptr)
    if (CAiTracer* nextTracer = next->controller->getAiTracer(); nextTracer != nullptr && nextTracer != tracer)
      nextTracer->copyFrom(*tracer);
  return stopped ? 1 : 0;
}
