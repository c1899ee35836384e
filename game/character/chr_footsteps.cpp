// Footsteps and landing. A foot strikes when the motion's cycle position
// passes the foot's strike point between the previous frame
// (prevCyclePercent, kept by the late update) and this one; the strike plays
// the ground material's footstep sound at the foot and leaves its footprint.
// A landing plays the material's landing sound and landing effect.
//
// Threads: runs in the character's late-update job; sounds and effects go to
// their services, which queue them; the ground probe takes the physics
// world's mutex inside.
#include <cmath>
#include <cstdint>

#include "game/battle/battle_clock.h"
#include "game/battle/blt_services.h"
#include "game/character/chr_base.h"
#include "game/character/chr_model_set.h"
#include "game/character/model/chr_model.h"
#include "game/event/script_contexts.h"
#include "game/map/physics_objects.h"
#include "system/math/math_helpers.h"
#include "system/media/sound.h"

namespace {

constexpr int32_t kBattleStatusId = 5, kMoveStatusId = 2;
constexpr int32_t kNoFoot = 2;
// Footstep flags of a motion table entry.
constexpr uint32_t kFootstepFlag = 0x40u, kHeavyStepFlag = 0x80u;
constexpr int32_t kSwimStrokeSound = 240;
constexpr int32_t kFrameMotion = 360;
// The walk and run variants with their own strike tables.
constexpr int32_t kSpecialWalk = 101, kSpecialRun = 201, kRunVariantA = 210, kRunVariantB = 220;
// Above the feet by more than this, the water surface takes no footprint.
constexpr float kWaterDepthLimit = 0.5f;
constexpr float kSurfaceLift = 0.01f;
constexpr float kProbeUp = 1.0f, kProbeReach = 1000.0f;

// A strike point t (percent, or frames) is passed between prev and now; from
// 100 on a cycle that wrapped (now back at or below prev) counts as well.
bool strikes(float t, float now, float prev) {
  if (t < 100.0f)
    return now >= t && prev < t;
  return (now >= t && prev <= 100.0f) || (now <= prev && now >= 0.0f && prev < t);
}

struct StrikePair {
  float percent;
  int32_t foot;
};

// The footprint's rotation: the facing about the vertical, tilted onto the
// ground normal when asked (angle between up and the normal, about up x normal).
float4 footprintRotation(float yaw, const float4& normal, bool tilt) {
  if (!tilt)
    return float4{0.0f, yaw, 0.0f, 0.0f};
  const float4 axis{normal.z, 0.0f, -normal.x, 0.0f};
  const float axisLength = std::sqrt(axis.x * axis.x + axis.z * axis.z);
  if (axisLength < 1.0e-6f)
    return float4{0.0f, yaw, 0.0f, 0.0f};
  const float d = std::fmin(1.0f, std::fmax(-1.0f, normal.y));
  const float4 tiltQ = quaternionFromAxisAngle(
      std::acos(d), float4{axis.x / axisLength, 0.0f, axis.z / axisLength, 0.0f});
  mat44 turn;
  mat44RotationY(&turn, float4{yaw, 0.0f, 0.0f, 0.0f});
  mat44 lean = turn;
  mat33FromQuaternion(&lean, tiltQ);
  mat44 both = turn;
  mat33Multiply(&lean, &both, &turn);
  return quaternionToEuler(matrixToQuaternion(&both), kEulerXYZ);
}

} // namespace

namespace {
// The foot that strikes for motion m at frame x of a clip of length frames:
// the cycle-percent strike test of the walk, run, dash and swim-run clips,
// the special strike tables, and the absolute frames of motion 360. runId is
// the character's run motion (looked up once by the caller).
int32_t footOf(const CChrBase& chr, int32_t m, float x, float length, int32_t runId) {
  const float prev = chr.prevCyclePercent;
  // The dash test reads the playing motion for a negative id.
  const int32_t dashId = m < 0 ? chr.getMotionId(0) : m;
  const bool run = m == runId || (chr.getCharaId() == 8 ? dashId == runId : dashId == 300);
  if (run || chr.isWalkMotion(m)) {
    if (run)
      length /= 3.0f;
    if (length == 0.0f)
      return kNoFoot;
    if (run)
      x = std::fmod(x, length);
    const float c = 100.0f * x / length;
    if (strikes(100.0f, c, prev))
      return 0;
    if (m != kRunVariantA && m != kRunVariantB && strikes(50.0f, c, prev))
      return 1;
    return kNoFoot;
  }
  if (m == kSpecialWalk || m == kSpecialRun || m == kRunVariantA || m == kRunVariantB)
    return chr.getSpecialFootstepFoot(m);
  if (m == 102 || m == 103 || m == 202 || m == 203 || chr.isLandingMotion(m))
    return kNoFoot;
  if (chr.isSwimRunMotion(m)) {
    length /= 3.0f;
    if (length == 0.0f)
      return kNoFoot;
    const float c = 100.0f * std::fmod(x, length) / length;
    if (strikes(100.0f, c, prev))
      return 0;
    // The second entry (0) only strikes before the first motion, while prev is negative.
    return strikes(0.0f, c, prev) ? 1 : kNoFoot;
  }
  if (m == kFrameMotion) {
    // Absolute frames: the previous percent becomes a frame.
    const float h = length * prev / 100.0f;
    static constexpr float kStrikeFrames[7] = {210.0f, 30.0f, 60.0f, 90.0f, 120.0f, 150.0f, 180.0f};
    if ((x >= kStrikeFrames[0] && h <= kStrikeFrames[0]) || (x <= h && x >= 0.0f && h < kStrikeFrames[0]))
      return 0;
    for (int32_t i = 1; i < 7; ++i)
      if (x >= kStrikeFrames[i] && kStrikeFrames[i] > h)
        return i == 1 ? 1 : i % 2;
    return kNoFoot;
  }
  return kNoFoot;
}
} // namespace

int32_t CChrBase::getFootstepFoot(int32_t m, float x) const {
  return footOf(*this, m, x, getCurrentMotionLength(), getRunMotionId());
}

int32_t CChrBase::getSpecialFootstepFoot(int32_t m) const {
  static constexpr StrikePair kWalk[] = {{77.0f, 1}};
  static constexpr StrikePair kRunVariantBattle[] = {{90.0f, 1}};
  static constexpr StrikePair kRunVariantField[] = {{15.0f, 0}, {60.0f, 1}, {94.0f, 0}};
  static constexpr StrikePair kRunBattle[] = {{83.0f, 1}};
  static constexpr StrikePair kRunField[] = {{26.0f, 1}, {94.0f, 0}};
  const float a = 100.0f * getCyclePhase(0.0f);
  const float b = prevCyclePercent;
  const CChrStatus* battleStatus = getStatus(kBattleStatusId);
  const bool battle = battleStatus != nullptr && battleStatus->isActive();

  const StrikePair* pairs;
  int32_t count;
  float cycleFrames;
  if (m == kSpecialWalk) {
    pairs = kWalk, count = 1, cycleFrames = 58.0f;
  } else if (m == kRunVariantA || m == kRunVariantB) {
    if (battle)
      pairs = kRunVariantBattle, count = 1, cycleFrames = 22.0f;
    else
      pairs = kRunVariantField, count = 3, cycleFrames = 76.0f;
  } else if (battle) {
    pairs = kRunBattle, count = 1, cycleFrames = 18.0f;
  } else {
    pairs = kRunField, count = 2, cycleFrames = 38.0f;
  }

  const StrikePair* next = &pairs[0];
  for (int32_t i = 0; i < count; ++i) {
    if (pairs[i].percent > b) {
      next = &pairs[i];
      break;
    }
  }
  const CChrModel* model = modelSet != nullptr ? modelSet->currentModel() : nullptr;
  const float speed = model != nullptr ? model->motionSpeed : 1.0f;
  const float perFrame = getTimeScaleB12() * battleFrameStep() * speed * 100.0f / cycleFrames;
  // A cycle of a frame or less passes every strike point each frame.
  if (perFrame >= 100.0f)
    return next->foot;
  if ((a >= next->percent && next->percent > b) || (a < b && a >= 0.0f))
    return next->foot;
  return kNoFoot;
}

void CChrBase::updateFootsteps() {
  // The model, its playing motion and the run motion are looked up once for
  // the whole step; the model's chain of records is read first, so that its
  // loads overlap with those of the gates below (reading changes nothing).
  const CChrModel* model = modelSet != nullptr ? modelSet->currentModel() : nullptr;
  const CChrMotionEntry* entry = model != nullptr ? model->playingMotion() : nullptr;

  // 1. Footsteps wanted, shown and running. The queries of the world (allied
  // skill, drawability, time scale) are asked only once a foot strikes: most
  // frames strike nothing, and the queries change nothing.
  if (footstepSoundOn == 0 && footprintOn == 0)
    return;
  if (effectHideCount < 0 || effectHideCount2 < 0 || airborne != 0)
    return;

  // 2. Motions that step.
  if (model == nullptr)
    return;
  const int32_t m = model->hasMotionState == 0 ? -1 : (model->motionId() >= 0 ? model->motionId() : 0);
  const int32_t runId = getRunMotionId();
  const bool swimRun = isSwimRunMotion(m);
  const bool dash = getCharaId() == 8 ? m == runId : m == 300;  // m is the playing motion here
  if (entry != nullptr && (entry->flags & (kFootstepFlag | kHeavyStepFlag)) == 0 && !dash && !swimRun &&
      m != kFrameMotion)
    return;
  const bool moving = isMoveRequested();
  if (!moving && m != kSpecialWalk && m != kSpecialRun && !isRunVariantMotion(m) && !isLandingMotion(m) && !dash &&
      !swimRun && m != kFrameMotion)
    return;

  // 3. The foot that strikes this frame.
  const int32_t foot = footOf(*this, m, model->motionFrame(), entry != nullptr ? entry->length : 0.0f, runId);
  if (foot == kNoFoot)
    return;
  if (isHiddenByAlliedSkill() || (isPlayerControlled() ? !isModelReady(true) : !isDrawable(true)) ||
      (drawFlags & kDrawBeyondFar) != 0 || !(getTimeScaleB12() > 0.0f))
    return;

  // 4. The foot point (attach points 1 and 2).
  float4 point;
  getAttachPointPosition(&point, foot + 1, float4{});

  // 5. The footstep sound.
  const bool script = isEventScriptRunning();
  if (footstepSoundOn != 0 && (!script || eventControlCount != 0) && footstepSoundBase >= 0) {
    int32_t sound = footstepSoundBase;
    if (entry != nullptr && (entry->flags & kHeavyStepFlag) != 0)
      ++sound;
    if (isSwimMotion(m))
      sound = kSwimStrokeSound;
    playSe3d(sound, getKey(), point, isPlayerControlled() || script ? 1.0f : 0.5f);
  }

  // 6. The footprint.
  if (footprintOn == 0 || effectsOff != 0 || !(moving || isRunVariantMotion(m)))
    return;
  const bool onWater = inWater != 0;
  const CChrStatus* move = getStatus(kMoveStatusId);
  const bool surfaceMove = move != nullptr && move->current.state == 1;
  if (footprintTilt == 0 && onWater && surfaceMove)
    return;
  if (onWater)
    point.y = waterHeight + kSurfaceLift;
  const int32_t effect = foot == 0 && footprintEffectIdAlt >= 0 ? footprintEffectIdAlt : footprintEffectId;
  if (effect < 0 || (onWater && waterHeight - position.y > kWaterDepthLimit) || swimming != 0)
    return;
  float ground = groundHeight;
  float4 normal{0.0f, 1.0f, 0.0f, 0.0f};
  if (physicsWorld() != nullptr) {
    float probed;
    float4 probedNormal;
    if (physicsGroundHeight(&probed, &probedNormal, point, kProbeUp, kProbeReach, getCollisionFilter(0))) {
      ground = probed;
      normal = probedNormal;
    }
  }
  const float4 at{point.x, ground + kSurfaceLift, point.z, point.w};
  makeBodyEffect(effect, at, footprintRotation(yaw, normal, footprintTilt != 0 || !onWater), 1.0f, 3);
}

void CChrBase::playLanding() {
  if (!isDrawable(true))
    return;
  if (landingSoundOn != 0 && footstepSoundBase >= 0)
    playSe3d(footstepSoundBase + 2, getKey(), resolvedPosition, 1.0f);
  if (landingEffectOn == 0 || effectsOff != 0 || landingEffectId < 0)
    return;
  const float4 at{resolvedPosition.x, inWater != 0 ? waterHeight : groundHeight, resolvedPosition.z,
                  resolvedPosition.w};
  makeBodyEffect(landingEffectId, at, float4{0.0f, yaw, 0.0f, 0.0f}, 1.0f, 3);
}

int32_t CChrBase::makeBodyEffect(int32_t effectId, const float4& at, const float4& rotation, float scale,
                                 int32_t mode) {
  IBltServices* effects = bltServices();
  if (effects == nullptr)
    return -1;
  ATTACK_DESC desc;
  desc.chr = selfHandle;
  desc.chrKey = getKey();
  desc.position = at;
  desc.rotation = rotation;
  desc.scale = float4{scale, scale, scale, 1.0f};
  desc.mode = mode;
  if (effectId > INT16_MAX)
    desc.wideEffectId = effectId;
  else
    desc.effectId = static_cast<int16_t>(effectId);
  desc.displayKind = getDisplayKind(0, -1);
  const int32_t id = effects->createEffect(desc);
  return id >= 0 ? id : -1;
}

void CChrBase::keepBodyEffect(int32_t& id, int32_t effectId, const float4& at, const float4& rotation,
                              int32_t mode) {
  IBltServices* effects = bltServices();
  if (effects == nullptr)
    return;
  BLT_EFFECT_STATE state;
  if (id >= 0 && effects->findEffect(id, true, &state) && state.alive && effects->moveEffect(id, at, rotation))
    return;
  id = makeBodyEffect(effectId, at, rotation, 1.0f, mode);
}
