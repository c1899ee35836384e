// Water-surface and map-bound body effects. A character in water shows
// ripples where its legs cross the surface, a ring where its body meets the
// surface, and a wake at its head while it swims; on one group of maps the
// player's humanoid character shows a periodic effect at its face. The ring
// and the wake live on: their ids stay in the character so that they can be
// moved every frame and made again once the effect manager dropped them (the
// late update fades out the ones not kept in a frame).
//
// Threads: runs in the character's late-update job; effects go to the effect
// services, which queue them.
#include <cmath>

#include "game/ai/battle_notices.h"
#include "game/battle/battle_clock.h"
#include "game/battle/blt_services.h"
#include "game/character/chr_base.h"
#include "game/character/chr_game_view.h"
#include "game/character/chr_param.h"
#include "game/character/status/chr_statuses.h"
#include "system/math/math_helpers.h"

namespace {

constexpr int32_t kMoveStatusId = 2;
constexpr int32_t kKeptNone = 0, kKeptWadeRing = 2, kKeptSwimRing = 3, kKeptHeadWake = 4;
constexpr int32_t kRingEffect = 5075, kWakeEffect = 5095, kRippleEffect = 5070, kMapFaceEffect = 70039;
constexpr int32_t kModeShort = 3, kModeKept = 8;
// Attach points: body, feet, waist, knee height, head.
constexpr int32_t kPointBody = 0, kPointWaist = 5, kPointKnee = 12, kPointHead = 15;
// The head's index in a model's attach table.
constexpr int32_t kModelHeadAttach = 5;
constexpr float kDeepWater = 0.5f, kSurfaceLift = 0.01f;
// Ripples: the speed of full strength, the share in shallow water, the
// strength of the one deep-water ripple, the intervals (frames).
constexpr float kFullRippleSpeed = 0.13f, kShallowShare = 0.7f, kDeepRipple = 0.6f;
constexpr float kRippleInterval = 60.0f, kMovingRippleInterval = 24.0f;
constexpr int32_t kRippleJitter = 10;
constexpr float kFootReach = 0.5f;
// The map body effect's maps: (m mod 10^7) / 100000 = 3 and (m mod 100000) / 1000 = 51.
constexpr uint32_t kMapGroup = 3, kMapArea = 51;
constexpr float kMapEffectWait = 60.0f, kMapEffectTilt = 0.3926991f;
constexpr float kPi = 3.1415927f;
constexpr uint8_t kPresentationRuns = 8;
constexpr size_t kSettingKindByte = 20;

// Hovering, a world presentation, or the allied skill's presentation (active,
// not finished, sub-state 3 to 23) hold the body effects back.
bool bodyEffectsHeld(const CChrBase& chr) {
  if (chr.isCategory6To11() && !chr.isNotHovering())
    return true;
  if (chrGameView().presentationModeState == kPresentationRuns)
    return true;
  const CSkillAlliedStatus* allied = worldAlliedSkillStatus();
  return allied != nullptr && allied->isActive() && allied->state() == 0 && allied->subState() >= 3 &&
         allied->subState() <= 23;
}

bool inSwimState(const CChrStatusMoveBase* move) {
  if (move == nullptr)
    return false;
  const auto swim = [](uint8_t s) { return s >= 8 && s <= 20; };
  return swim(move->current.state) || (move->hasReservation() && swim(move->reserved.state)) ||
         move->reportsSwimming();
}

float4 attachPoint(const CChrBase& chr, int32_t index) {
  float4 p;
  chr.getAttachPointPosition(&p, index, float4{});
  return p;
}

// A whole number from 0 to n drawn from the character's random source.
int32_t drawWhole(CChrBase& chr, int32_t n) {
  const int32_t r = truncToInt(chr.drawChrRandom() * static_cast<float>(n + 1));
  return r > n ? n : r;
}

} // namespace

int32_t CChrBase::updateWaterEffects() {
  // 1. Water effects wanted and shown.
  if (waterEffectsOn == 0 || effectHideCount < 0 || effectHideCount2 < 0 || isHiddenByAlliedSkill() ||
      inWater == 0 || !isDrawable(true) || airborne != 0 || bodyEffectsHeld(*this))
    return kKeptNone;

  // 2-3. Depth and the swim states.
  const auto* move = dynamic_cast<const CChrStatusMoveBase*>(getStatus(kMoveStatusId));
  const bool deep = waterHeight - position.y > kDeepWater || (move != nullptr && move->reportsDeepWater());
  const bool swimmingMode = !(swimMode == 0 || (swimMode == 1 && swimBobSpeed == 0.0f));
  if (inSwimState(move) && deep && !swimmingMode && bltServices() != nullptr && effectsOff == 0) {
    // The ring sits where the line from the feet to the waist crosses the surface.
    float4 at = attachPoint(*this, kPointWaist);
    if (at.y >= waterHeight && at.y != position.y) {
      const float t = (waterHeight - position.y) / (at.y - position.y);
      at = float4{position.x + (at.x - position.x) * t, waterHeight, position.z + (at.z - position.z) * t, at.w};
    }
    at.y += kSurfaceLift;
    const float4 turn{0.0f, yaw, 0.0f, 0.0f};
    const int32_t ring = kRingEffect + waterVariant;
    if (swimming == 0) {
      keepBodyEffect(wadeRingEffect, ring, at, turn, kModeShort);
      return kKeptWadeRing;
    }
    keepBodyEffect(swimRingEffect, ring, at, turn, kModeKept);
    return kKeptSwimRing;
  }

  if (effectsOff != 0)
    return kKeptNone;

  // 5. Swimming: the head wake.
  if (swimmingMode) {
    keepBodyEffect(headWakeEffect, kWakeEffect + waterVariant, attachPoint(*this, kPointHead),
                   float4{0.0f, yaw, 0.0f, 0.0f}, kModeKept);
    return kKeptHeadWake;
  }

  // 4. Wading: ripples at the legs.
  float strength = std::fmin(1.0f, moveSpeed / kFullRippleSpeed);
  if (!deep)
    strength *= kShallowShare;
  const float interval = isMoveRequested() ? kMovingRippleInterval : kRippleInterval;
  float4 points[2];
  int32_t count = 1;
  if (move != nullptr && (move->isIdleState(false) || move->reportsWading())) {
    if (deep) {
      points[0] = attachPoint(*this, kPointBody);
      strength = kDeepRipple;
    } else {
      count = 2;
      const float4 knee = attachPoint(*this, kPointKnee);
      for (int32_t i = 0; i < 2; ++i) {
        float4 foot = attachPoint(*this, 1 + i);
        const float dx = foot.x - position.x, dz = foot.z - position.z;
        if (dx * dx + dz * dz > kFootReach * kFootReach) {
          // Toward the knee by the share at which the surface lies between the two.
          const float span = knee.y - foot.y;
          float share = span != 0.0f ? (waterHeight - foot.y) / span : (waterHeight > foot.y ? 1.0f : 0.0f);
          share = std::fmin(1.0f, std::fmax(0.0f, share));
          foot = float4{foot.x + (knee.x - foot.x) * share, foot.y + (knee.y - foot.y) * share,
                        foot.z + (knee.z - foot.z) * share, foot.w};
        }
        points[i] = foot;
      }
    }
  } else {
    points[0] = position;
  }

  const float step = battleFrameStep() * getTimeScaleB15();
  const bool level = waterNormal.x == 0.0f && waterNormal.z == 0.0f;
  for (int32_t i = 0; i < count; ++i) {
    rippleTimers[i] += step;
    if (rippleTimers[i] < interval)
      continue;
    rippleTimers[i] -= interval - static_cast<float>(drawWhole(*this, kRippleJitter));
    const float4 at{points[i].x, waterHeight + kSurfaceLift, points[i].z, points[i].w};
    // A random yaw on level water; on a tilted surface the surface's lean.
    const float4 turn = level ? float4{0.0f, (drawChrRandom() * 2.0f - 1.0f) * kPi, 0.0f, 0.0f}
                              : float4{std::atan2(waterNormal.z, waterNormal.y), 0.0f,
                                       -std::atan2(waterNormal.x, waterNormal.y), 0.0f};
    makeBodyEffect(kRippleEffect, at, turn, 3.0f * strength + scale, kModeShort);
  }
  return kKeptNone;
}

void CChrBase::updateMapBodyEffect() {
  // 1. Shown, on the right map, for the player's humanoid character.
  if (effectsOff != 0 || effectHideCount < 0 || effectHideCount2 < 0 || isHiddenByAlliedSkill())
    return;
  const uint32_t map = chrGameView().currentMapId % 10000000u;
  if (map / 100000u != kMapGroup || (map % 100000u) / 1000u != kMapArea)
    return;
  if (setting == nullptr || setting->byteAt(kSettingKindByte) != 1 || !isHumanModel() || !isPlayer() ||
      !isDrawable(true) || bodyEffectsHeld(*this))
    return;

  // 2. The wait between effects.
  mapEffectTimer -= battleFrameStep() * getTimeScaleB12();
  if (mapEffectTimer >= 0.0f)
    return;

  // 3. Start the effect at the face, or wait a random time once it ended.
  mapEffectTimer = 0.0f;
  IBltServices* effects = bltServices();
  if (effects == nullptr)
    return;
  if (mapEffect == -1) {
    const float4& a = eyePoints[0];
    const float4& b = eyePoints[1];
    const float4 mid = eyeMidpoint();
    // Facing away from the eye line (the facing when the eyes coincide), leaned by pi/8.
    const float ex = b.x - a.x, ez = b.z - a.z;
    const float faceYaw = ex == 0.0f && ez == 0.0f ? yaw : std::atan2(-ez, ex);
    ATTACK_DESC desc;
    desc.chr = selfHandle;
    desc.chrKey = getKey();
    desc.position = mid;
    desc.rotation = float4{kMapEffectTilt, faceYaw, 0.0f, 0.0f};
    desc.wideEffectId = kMapFaceEffect;
    desc.displayKind = getDisplayKind(0, -1);
    if (hasModel()) {
      // The frame follows the model's head.
      desc.attachPoint = kModelHeadAttach;
      desc.followKind = 2;
    }
    const int32_t id = effects->createEffect(desc);
    mapEffect = id >= 0 ? id : -1;
    return;
  }
  BLT_EFFECT_STATE state;
  if (!effects->findEffect(mapEffect, true, &state) || !state.alive) {
    mapEffect = -1;
    mapEffectTimer = drawChrRandom() * kMapEffectWait;
  }
}

void CChrBase::getScriptAnchorPosition(float4* out) const {
  CColCylinder shape;
  if (physicsObjectId < 0 && posture.recordCount() > 0 && posture.stateCount() > 0 && posture.getCylinder(&shape, 0)) {
    *out = shape.base;
    return;
  }
  *out = position;
}
