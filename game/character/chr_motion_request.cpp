// Motion requests and the queries of what the current model plays.
#include <cmath>

#include "game/battle/battle_clock.h"
#include "game/character/chr_base.h"
#include "game/character/model/chr_model.h"

namespace {

constexpr float kMinLength = 0.0001f;
constexpr int32_t kSerialLast = 2147483646;
// Chara ids whose held weapon picks the +20000 variant of a motion.
constexpr int32_t kVariantCharaA = 13, kVariantCharaB = 1103;
constexpr int32_t kVariantOffset = 20000;

int32_t clampChannel(int32_t channel) { return channel < 0 ? 0 : (channel > 2 ? 2 : channel); }

// The current model (the fallback one when the current slot is empty), or null.
const CChrModel* currentModelOf(const CChrBase& chr) {
  return chr.modelSet != nullptr ? chr.modelSet->currentModel() : nullptr;
}

} // namespace

float CChrBase::getMotionSpeedFactor() const {
  return motionParam != nullptr && motionParam->motionSpeed > 0.0f ? motionParam->motionSpeed : 1.0f;
}

int32_t CChrBase::getAutoMotionSet() const {
  if (!isHumanModel())
    return 0;
  const CChrStatus* battle = getStatus(5);
  return battle != nullptr && battle->current.state < 2 ? 1 : 0;
}

int32_t CChrBase::resolveMotionSet(int32_t set) const {
  if (set == -1)
    return getAutoMotionSet();
  return set == 1 ? 1 : 0;
}

int32_t CChrBase::buildMotionRequest(CChrMotionRequest& record, int32_t motionId, float speed, float blend,
                                     float startFrame, uint8_t flag, int32_t motionSet, int32_t channel) {
  // A character reeling from a hit does not fall back into its base poses.
  if (attacked.hasAttacker() && attacked.entryId == 3) {
    const int32_t id = motionId >= 0 ? motionId : getMotionId(0);
    if (id == getWaitMotionId() || id < 100)
      return -1;
  }
  const int32_t c = clampChannel(channel);
  const int32_t set = resolveMotionSet(motionSet);
  int32_t id = motionId;
  const int32_t chara = getCharaId();
  if ((chara == kVariantCharaA || chara == kVariantCharaB) && id >= 510 && id <= 6642) {
    const int32_t skillId = getActionSkillId();
    const SKILL_DATA* skill = skillId != 0 ? findSkillData(static_cast<uint32_t>(skillId)) : nullptr;
    if (skill != nullptr && (skill->type() == 8 || skill->type() == 2) && hasMotion(id + kVariantOffset, set))
      id += kVariantOffset;
  }
  const float factor = getMotionSpeedFactor();
  if (blend == -2.0f)
    blend = -(100.0f * (1.0f / factor)) - 2.0f;
  if (startFrame == -1.0f) {
    startFrame = 0.0f;
    const float currentLength = getCurrentMotionLength();
    const float currentFrame = getCurrentMotionFrame();
    const float length = getMotionLength(id, set);
    if (currentModelOf(*this) != nullptr && currentLength >= kMinLength && length >= kMinLength) {
      float t = getTimeScaleB12() * battleFrameStep() * speed * factor + (currentFrame / currentLength) * length;
      while (t > length)
        t -= length;
      startFrame = std::trunc(t);
    }
  }
  record.motionId = id;
  record.motionSet = static_cast<int16_t>(set);
  record.flag = flag;
  record.speed = speed * factor;
  record.blend = blend;
  record.startFrame = startFrame;
  record.reservedA = 0;
  record.reservedB = -1;
  record.weightFrom = 0.0f;
  record.weightTo = 1.0f;
  record.queuedMotionId = -1;
  record.speedOnly = 0;
  record.spare = 0;
  record.applyNow = 0;
  int32_t& counter = motionSerials[c];
  record.serial = counter;
  counter = counter >= kSerialLast ? 0 : counter + 1;
  return record.serial;
}

int32_t CChrBase::buildMotionRequestOnChannel(int32_t motionId, float speed, float blend, float startFrame,
                                              uint8_t flag, int32_t motionSet, int32_t channel) {
  const int32_t c = clampChannel(channel);
  return buildMotionRequest(motionChannels[c], motionId, speed, blend, startFrame, flag, motionSet, c);
}

int32_t CChrBase::buildFullWeightMotionRequest(int32_t motionId, float speed, float blend, float startFrame,
                                               uint8_t flag, int32_t channel) {
  const int32_t c = clampChannel(channel);
  const int32_t serial = buildMotionRequest(motionChannels[c], motionId, speed, blend, startFrame, flag, -1, c);
  if (serial != -1) {
    motionChannels[c].weightFrom = 1.0f;
    motionChannels[c].weightTo = 0.0f;
  }
  return serial;
}

void CChrBase::setChannel0Speed(float rate) {
  CChrMotionRequest& r = motionChannels[0];
  r.speed = rate * getMotionSpeedFactor();
  if (r.motionId < 0)
    r.speedOnly = 1;
}

// ---- Queries of the current model

float CChrBase::getCurrentMotionFrame() const {
  const CChrModel* m = currentModelOf(*this);
  return m != nullptr ? m->motionFrame() : 0.0f;
}

float CChrBase::getCurrentMotionLength() const {
  const CChrModel* m = currentModelOf(*this);
  return m != nullptr ? m->motionLength() : 1.0f;
}

float CChrBase::getMotionLength(int32_t id, int32_t set) const {
  const CChrModel* m = currentModelOf(*this);
  if (m == nullptr)
    return 1.0f;
  const int32_t s = resolveMotionSet(set);
  if (id == getMotionId(0) && s == getAutoMotionSet())
    return m->motionLength();
  const CChrMotionEntry* e = m->findMotionForSet(id, s);
  return e != nullptr ? e->length : 0.0f;
}

const CChrMotionEntry* CChrBase::getMotionData(int32_t id, int32_t set) const {
  const CChrModel* m = currentModelOf(*this);
  return m != nullptr ? m->findMotionForSet(id, resolveMotionSet(set)) : nullptr;
}

const CChrMotionEntry* CChrBase::getCurrentMotionData() const {
  const CChrModel* m = currentModelOf(*this);
  return m != nullptr ? m->playingMotion() : nullptr;
}

int32_t CChrBase::getMotionId(int32_t channel) const {
  const CChrModel* m = currentModelOf(*this);
  if (m == nullptr)
    return motionChannels[clampChannel(channel)].motionId;
  if (m->hasMotionState == 0)
    return -1;
  return m->motionId() >= 0 ? m->motionId() : 0;
}

bool CChrBase::isMotionFinished(bool lookAhead) const {
  const CChrModel* m = currentModelOf(*this);
  if (m == nullptr)
    return !isKeyFlagSet();
  if (m->motionEnded())
    return true;
  if (!lookAhead)
    return false;
  return getCurrentMotionLength() <=
         getCurrentMotionFrame() + getTimeScaleB12() * battleFrameStep() * getMotionPlaySpeed();
}

float CChrBase::getMotionPlaySpeed() const {
  const CChrModel* m = currentModelOf(*this);
  return m != nullptr ? m->playSpeed : 1.0f;
}

bool CChrBase::hasMotion(int32_t id, int32_t set) const {
  const CChrModel* m = currentModelOf(*this);
  return m != nullptr && m->hasMotionState != 0 && m->findMotionForSet(id, resolveMotionSet(set)) != nullptr;
}

bool CChrBase::isMotionPlaying(int32_t id) const {
  if (id < 0)
    return false;
  const CChrModel* m = currentModelOf(*this);
  return (m != nullptr && m->motionId() == id) || motionChannels[0].motionId == id;
}

float CChrBase::getCyclePhase(float offset, float* outLength, float* outFrame) const {
  const CChrModel* m = currentModelOf(*this);
  float length = m != nullptr ? m->motionLength() : 1.0f;
  float frame = m != nullptr ? m->motionFrame() : 0.0f;
  float phase = 1.0f;
  if (length != 0.0f) {
    const int32_t playing = getMotionId(0);
    // Run, dash and swim-run motions hold three strides per loop.
    if (isDashMotion(playing) || isSwimRunMotion(playing) || playing == getRunMotionId()) {
      length /= 3.0f;
      // fmod leaves a frame inside (-length, length) as it is.
      if (frame >= length || frame <= -length)
        frame = std::fmod(frame, length);
    }
    phase = (frame + offset) / length;
  }
  if (outLength != nullptr)
    *outLength = length;
  if (outFrame != nullptr)
    *outFrame = frame;
  return phase;
}

bool CChrBase::isMotionHeld() const {
  const CChrModel* m = currentModelOf(*this);
  return m != nullptr && m->motionHold != 0;
}

void CChrBase::setModelMotionParam(float value, uint8_t /*flag*/) {
  if (modelSet == nullptr)
    return;
  for (CChrModel* m : {modelSet->currentModel(), modelSet->blendModel()})
    if (m != nullptr && value >= 0.0f)
      m->forcedMotionParam = value;
}

bool CChrBase::anyModelReports() const {
  if (modelSet == nullptr)
    return false;
  for (const CChrModel* m : modelSet->models)
    if (m != nullptr && m->statusReport)
      return true;
  return false;
}
