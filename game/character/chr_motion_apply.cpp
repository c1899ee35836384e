// Motion request application (once per frame, main update) and the short
// questions statuses and event commands ask about the motion playing.
#include <bit>

#include "game/character/chr_base.h"
#include "game/character/model/chr_model.h"

namespace {

// A motion that starts at once, without blending, and is not adjusted.
constexpr int32_t kSnapMotion = 4100;
constexpr int32_t kUnadjustedMotion = 25142;
// Leap motions that lift the leap's start height when they begin mid-leap.
constexpr int32_t kLeapMotionFirst = 10110, kLeapMotionLast = 10499;

bool isLeapMotion(int32_t id) { return id >= kLeapMotionFirst && id <= kLeapMotionLast; }
bool isSecondSwimMode(uint8_t mode) { return mode == 2 || mode == 4; }

} // namespace

void CChrBase::applyMotionRequests() { applyMotionRequests(getTimeScaleB12()); }

void CChrBase::applyMotionRequests(float motionTimeScale) {
  // The update level of distant characters (2: no motion updates) is not
  // kept yet; every character with a model applies its requests.
  if (modelSet == nullptr)
    return;
  CChrModel* model = modelSet->currentModel();
  if (model == nullptr)
    return;
  uint32_t channels = 0;
  for (uint32_t c = 0; c < 3; ++c)
    channels |= motionChannels[c].applyNow != 0 ? 1u << c : 0u;
  if (channels == 0) {
    // Requests wait while the character's motions are stopped.
    if (!(motionTimeScale > 0.0f))
      return;
    channels = 7;
  }
  CChrModel* fading = modelSet->blendModel();
  // The cycle position when the models last accepted a request. Only the
  // status hooks of a later channel could change what it reads, so it is
  // read before those run or once at the end.
  bool accepted = false;
  for (int32_t c = 0; c < 3; ++c) {
    if ((channels & (1u << c)) == 0)
      continue;
    CChrMotionRequest& r = motionChannels[c];
    if (r.speedOnly != 0) {
      model->playSpeed = r.speed;
      if (fading != nullptr)
        fading->playSpeed = r.speed;
    }
    if (r.spare != 0) {
      model->seekMotion(r.startFrame);
      if (fading != nullptr)
        fading->seekMotion(r.startFrame);
    }
    if (r.speedOnly == 0 && r.spare == 0 && r.motionId >= 0) {
      const int32_t before = model->motionId();
      const bool snap = c == 0 && (r.motionId == kSnapMotion || before == kSnapMotion);
      const float blend = snap ? 0.0f : r.blend;
      if (motionHookMask != 0) {
        if (accepted)
          prevCyclePercent = 100.0f * getCyclePhase(0.0f);
        accepted = false;
        for (uint64_t bits = motionHookMask; bits != 0; bits &= bits - 1)
          if (CChrStatus* s = getStatus(std::countr_zero(bits)))
            s->onMotionRequest(r.motionSet, r.motionId, c, r.flag, r.serial, *this);
      }
      if (modelSet->playMotionRequest(r, blend, c)) {
        motionStartAngle = yaw;
        accepted = true;
      }
      if (!isLeapMotion(before) && isLeapMotion(r.motionId) && leap.mode != 0 && modelMotionParam != nullptr)
        leap.base += scale * modelMotionParam->leapHeightOffset;
      model->motionLoopCount = r.loopCount;
      if (fading != nullptr)
        fading->motionLoopCount = r.loopCount;
      // The partial-motion blend of a sealed or downed role-1 member belongs
      // to the member characters, which are not kept yet.
      const uint8_t adjust = r.motionId == kUnadjustedMotion || (c == 0 && r.motionId == kSnapMotion) ? 0 : 1;
      for (CChrModel* m : modelSet->models)
        if (m != nullptr)
          m->motionAdjust = adjust;
    }
    r.clear();
    if (c == 0 && r.queuedMotionId >= 0 && isMotionFinished(false)) {
      buildMotionRequest(r, r.queuedMotionId, 1.0f, -2.0f, 0.0f, 0, -1, 0);
      r.queuedMotionId = -1;
    }
  }
  if (accepted)
    prevCyclePercent = 100.0f * getCyclePhase(0.0f);
}

// ---- Predicates

bool CChrBase::isDashMotion(int32_t motion) const {
  const int32_t m = motion < 0 ? getMotionId(0) : motion;
  return getCharaId() == 8 ? m == getRunMotionId() : m == 300;
}

bool CChrBase::isLocomotionMotion(int32_t motion) const {
  const int32_t m = motion < 0 ? getMotionId(0) : motion;
  return isWalkMotion(m) || m == getRunMotionId() || isDashMotion(m);
}

bool CChrBase::isLandingMotion(int32_t motion) const {
  const int32_t m = motion < 0 ? getMotionId(0) : motion;
  return m == 540 || m == 690 || m == 740 || m == 741 || m == 790;
}

bool CChrBase::isSwimMotion(int32_t motion) const {
  const int32_t m = motion < 0 ? getMotionId(0) : motion;
  if (m == 360 || m == 361)
    return true;
  return isSecondSwimMode(swimMode) ? (m == 381 || m == 383 || m == 384) : m == 350;
}

bool CChrBase::isSwimRunMotion(int32_t motion) const {
  const int32_t m = motion < 0 ? getMotionId(0) : motion;
  return m == (isSecondSwimMode(swimMode) ? 383 : 360);
}

bool CChrBase::isSeatKind2OrRange17000Motion(int32_t motion) const {
  const int32_t m = motion < 0 ? getMotionId(0) : motion;
  return m == 21500 || m == 21520 || m == 21510 || isMotionInRange17000(m);
}

bool CChrBase::isMotionInRange17000(int32_t motion) const {
  const int32_t m = motion < 0 ? getMotionId(0) : motion;
  return m >= 17000 && m <= 17700;
}

bool CChrBase::isFinishingMotion() const {
  const int32_t m = getMotionId(0);
  const int32_t a = controller != nullptr ? controller->getSpecialMotionId(1) : 260;
  const int32_t b = controller != nullptr ? controller->getSpecialMotionId(0) : 240;
  return m == a || m == b;
}

bool CChrBase::isFinishingMotionDone() const {
  if (!isFinishingMotion())
    return true;
  return getCurrentMotionFrame() > getMotionLength(getMotionId(0), -1) - 2.0f;
}

bool CChrBase::isRunVariantDone(bool lookAhead) const {
  const int32_t m = getMotionId(0);
  return (m != 201 && m != 210 && m != 220) || isMotionFinished(lookAhead);
}

bool CChrBase::isDashVariantDone() const { return getMotionId(0) != 302 || isMotionFinished(true); }

bool CChrBase::isJumpStartDone() const {
  const int32_t m = getMotionId(0);
  return (m != 500 && m != 700 && m != 701 && m != 750 && m != 751) || isMotionFinished(false);
}

bool CChrBase::usesBattleMovementSet(bool includeReserved) const {
  const CChrStatus* battle = getStatus(5);
  if (battle == nullptr || !isHumanModel())
    return false;
  if (battle->current.state <= 1)
    return true;
  return includeReserved && battle->reserved.state <= 1;
}

bool CChrBase::isPlayingMimicMotion() const {
  const int32_t m = getMotionId(0);
  return m != -1 && m == getMimicMotionId();
}

int32_t CChrBase::getMimicMotionId() const {
  const CChrStatusMimic* mimic = static_cast<const CChrStatusMimic*>(getStatus(31));
  if (mimic != nullptr && (mimic->current.state == 0 || mimic->reserved.state == 0)) {
    const auto off = [](uint8_t st) { return st == 1 || st > 3; };
    if (off(mimic->current.state) && off(mimic->reserved.state))
      return -1;
    return mimic->motionId >= 0 ? mimic->motionId : -1;
  }
  return modelMotionParam != nullptr ? modelMotionParam->defaultMotionId : -1;
}

float CChrBase::resolveMotionFrame(int32_t motionId, float frame, int32_t row) const {
  const int32_t r = row < 0 ? 0 : (row > 3 ? 3 : row);
  if (frame == -2.0f) {
    const float divisor = modelMotionParam != nullptr ? modelMotionParam->cycleDivisor : 0.0f;
    const float d = divisor > 0.0f ? 1.0f / divisor : 1.0f;
    frame = -(100.0f * d) - 2.0f;
  }
  const CChrModel* m = getModel();
  if (m == nullptr)
    return frame > 0.0f ? frame : 0.0f;
  if (m->hasMotionState == 0 || r > 2)
    return 0.0f;
  const CChrMotionEntry* e = m->findMotionForSet(motionId, usesBattleMovementSet(false) ? 1 : 0);
  if (e != nullptr) {
    if (frame <= -2.0f)
      frame = -(frame + 2.0f) * 0.01f * e->length;
    else if (frame == -1.0f)
      frame = e->length;
  }
  return frame > 0.0f ? frame : 0.0f;
}
