// Look and gaze upkeep and the head controls. The upkeep runs once per frame
// in the character's map-collision job: it times the look (head) and gaze
// (eyes) targets out, re-aims them at a moving target, holds a look in a
// fixed direction relative to the facing, and lets a character that nothing
// else drives look at its battle target on its own. The head controls pass
// face patterns, masks and flags to every model of the set.
//
// Threads: the upkeep reads other characters' head and eye points and their
// main status, which stay put during the phase; the head controls change only
// the character's own models.
#include <cmath>

#include "game/battle/battle_clock.h"
#include "game/character/chr_base.h"
#include "game/character/chr_game_view.h"
#include "game/character/chr_model_set.h"
#include "game/character/model/chr_model.h"
#include "game/event/script_contexts.h"

namespace {

constexpr int32_t kMainStatusId = 0, kBattleStatusId = 5;
constexpr float kNoLookMarker = -10000.0f;
constexpr float kLookFadeFrames = 60.0f, kGazeFadeFrames = 120.0f;
// A re-aim at a target character: the head turns over 30 frames, the eyes
// over 60 (or at once after a gaze reset).
constexpr float kLookAimFrames = 30.0f, kGazeAimFrames = 60.0f;
constexpr float kHeadWeights[4] = {1.0f, 1.0f, 1.0f, 0.0f};
// A look held in a direction aims 10 units out from the position.
constexpr float kMarkerDistance = 10.0f;
// The automatic look at the battle target: 10 frames, re-aimed after 30, at 4 degrees per frame.
constexpr float kAutoLookFrames = 10.0f, kAutoLookParam = 30.0f, kAutoLookSpeed = 0.06981317f;
constexpr float kWeightEpsilon = 1.1920929e-7f;

// A character whose main status is being removed: state 255 with sub-state 254 or 255.
bool isBeingRemoved(const CChrBase& chr) {
  const CChrStatus* main = chr.getStatus(kMainStatusId);
  return main != nullptr && main->current.state == 255 &&
         (main->current.subState == 254 || main->current.subState == 255);
}

// Out of play: state 7 or 255 with sub-state 254, 255 or 7.
bool isOutOfPlay(const CChrBase& chr) {
  const CChrStatus* main = chr.getStatus(kMainStatusId);
  if (main == nullptr)
    return false;
  const uint8_t s = main->current.state, sub = main->current.subState;
  return (s == 7 || s == 255) && (sub == 254 || sub == 255 || sub == 7);
}

// Counts a timer down by step; true when it may act this frame (it ran out
// now, or it was 0 already).
bool countDownAim(float& timer, float step) {
  if (timer > 0.0f) {
    timer -= step;
    if (timer > 0.0f)
      return false;
    timer = 0.0f;
  }
  return timer == 0.0f;
}

bool allowsHeadLook(const CChrModel& model) {
  for (const auto& layer : model.motionLookWeights)
    for (float w : layer)
      if (w > kWeightEpsilon || w < -kWeightEpsilon)
        return true;
  return false;
}

bool hasActiveFaceLook(const CChrModel& model) {
  for (const CChrModel::FaceLookTrack& track : model.faceLookTracks)
    if (track.enabled != 0)
      for (uint8_t flag : track.entryFlags)
        if (flag != 0)
          return true;
  return false;
}

} // namespace

void CChrBase::updateLookAndGaze() {
  const float step = battleFrameStep() * getTimeScaleB11();

  // 1. Timers.
  if (lookWeight > 0.0f) {
    lookWeight -= step;
    if (lookWeight <= 0.0f)
      clearLookTarget(kLookFadeFrames);
  }
  if (gazeWeight > 0.0f) {
    gazeWeight -= step;
    if (gazeWeight <= 0.0f)
      clearGazeTarget(kGazeFadeFrames);
  }
  const bool lookMayAim = countDownAim(lookParam, step);
  const bool gazeMayAim = countDownAim(gazeParam, step);

  CChrModel* current = modelSet != nullptr ? modelSet->currentModel() : nullptr;
  const float lookSpeed = modelSet != nullptr ? modelSet->lookSpeed : 0.0f;

  // 2. The look: follow the look character, or hold the direction marker.
  if (lookWeight != 0.0f && current != nullptr) {
    if (!lookHandle.isEmpty()) {
      const CChrBase* target = lookHandle.get();
      if (target == nullptr || isBeingRemoved(*target)) {
        clearLookTarget(kLookFadeFrames);
      } else if (lookMayAim) {
        const float4 head = target->headPoint;
        const int32_t key = static_cast<int32_t>(target->getKey());
        modelSet->forEachModel(
            [&](CChrModel& m) { m.aimLook(head, kLookAimFrames, lookSpeed, key, kHeadWeights); });
      }
    } else if (lookMarker != kNoLookMarker) {
      const float a = wrapAnglePi(lookMarker + yaw);
      const float4 point{position.x + kMarkerDistance * std::sin(a), position.y,
                         position.z + kMarkerDistance * std::cos(a), position.w};
      modelSet->forEachModel([&](CChrModel& m) { m.aimLook(point, -1.0f, -1.0f, -1, nullptr); });
    }
  }

  // 3. The gaze: follow the gaze character's eyes, or hold the gaze point.
  current = modelSet != nullptr ? modelSet->currentModel() : nullptr;
  if (gazeWeight != 0.0f && current != nullptr) {
    const float frames = gazeResetPending != 0 ? -1.0f : kGazeAimFrames;
    if (!gazeHandle.isEmpty()) {
      const CChrBase* target = gazeHandle.get();
      if (target == nullptr || isBeingRemoved(*target)) {
        clearGazeTarget(kGazeFadeFrames);
      } else if (gazeMayAim) {
        const float4 mid = target->eyeMidpoint();
        modelSet->forEachModel([&](CChrModel& m) { m.aimEyes(mid, frames, lookSpeed); });
      }
    } else if (gazePoint.x != 0.0f || gazePoint.y != 0.0f || gazePoint.z != 0.0f) {
      const float4 point = gazePoint;
      modelSet->forEachModel([&](CChrModel& m) { m.aimEyes(point, frames, lookSpeed); });
    }
  }

  // 4. The automatic look at the battle target.
  current = modelSet != nullptr ? modelSet->currentModel() : nullptr;
  if (current == nullptr || !allowsHeadLook(*current))
    return;
  if (eventControlCount != 0 || chrGameView().eventPresentationActive)
    return;
  CChrBase* target = getTargetChr();
  if (!isPlayerControlled() && !isOutOfPlay(*this) && target != nullptr && target->hasModel()) {
    lookAtCharacter(target, kAutoLookFrames, kAutoLookParam, kAutoLookSpeed);
    gazeAtCharacter(target, kAutoLookFrames, kAutoLookParam, kAutoLookSpeed, false);
    return;
  }
  const bool headFree = modelSet->headOverride == 0;
  if (headFree && hasActiveFaceLook(*current))
    clearLookTarget(kLookFadeFrames);
  if (headFree && (current->gazeTracks[0] != 0.0f || current->gazeTracks[1] != 0.0f))
    clearGazeTarget(kGazeFadeFrames);
}

// ---- Head controls

void CChrBase::setHeadPattern(int32_t pattern, int32_t value) {
  if (modelSet != nullptr)
    modelSet->forEachModel([&](CChrModel& m) { m.setHeadPattern(0, pattern, value); });
}

void CChrBase::setHeadPattern2(int32_t pattern, int32_t value) {
  if (modelSet != nullptr)
    modelSet->forEachModel([&](CChrModel& m) { m.setHeadPattern(1, pattern, value); });
}

void CChrBase::setHeadMaskBits(uint32_t bits, bool on) {
  if (modelSet != nullptr)
    modelSet->forEachModel([&](CChrModel& m) { m.setHeadMaskBits(bits, on); });
}

bool CChrBase::isHeadMaskSet() const {
  bool set = false;
  if (modelSet != nullptr)
    modelSet->forEachModel([&](const CChrModel& m) { set = set || (m.isHuman() && m.head.holdMask != 0); });
  return set;
}

void CChrBase::setHeadAnimEnabled(bool on) {
  if (modelSet != nullptr)
    modelSet->forEachModel([&](CChrModel& m) { m.setHeadAnimEnabled(on); });
}

void CChrBase::setHeadPartFlag(bool on) {
  if (modelSet != nullptr)
    modelSet->forEachModel([&](CChrModel& m) { m.setHeadPartFlag(on); });
}

void CChrBase::setHeadLookParams(int32_t kind, float a, float b, uint32_t word) {
  if (modelSet != nullptr)
    modelSet->forEachModel([&](CChrModel& m) { m.setHeadLookParams(kind, a, b, word); });
}

void CChrBase::setModelValueA(float value) {
  if (modelSet != nullptr)
    modelSet->forEachModel([&](CChrModel& m) { m.setValueA(value); });
}

void CChrBase::setModelValueB(float value) {
  if (modelSet != nullptr)
    modelSet->forEachModel([&](CChrModel& m) { m.setValueB(value); });
}

void CChrBase::setModelSubFlag(uint8_t flag) {
  if (modelSet != nullptr)
    modelSet->forEachModel([&](CChrModel& m) { m.setSubFlag(flag); });
}

void CChrBase::setModelFlagByte(uint8_t flag) {
  modelFlagByte = flag;
  if (CChrModel* m = modelSet != nullptr ? modelSet->currentModel() : nullptr; m != nullptr)
    m->setFlagByte(flag);
}

void CChrBase::refreshBattleLook(bool skipDuringEvent) {
  if (skipDuringEvent && isEventScriptRunning())
    return;
  const CChrStatus* battle = getStatus(kBattleStatusId);
  const int32_t face = battle != nullptr && battle->isActive() ? 1 : 0;
  setHeadPattern(face, 0);
  setHeadPattern2(face, 0);
  setHeadAnimEnabled(true);
  setHeadPartFlag(false);
}
