// Motion ids by situation, locomotion speeds and the playback rates that
// match the feet to them.
#include <cmath>

#include "game/battle/skill_data.h"
#include "game/character/chr_base.h"
#include "game/character/chr_detail_level.h"
#include "game/character/model/chr_model.h"
#include "system/time/sys_rand.h"

namespace {

constexpr float kMinValue = 0.0001f;
constexpr float kNoRecordSpeed = 0.03f;
constexpr float kRateCap = 2.0f;
// Strides of humanoids under player control (normal set, battle set).
constexpr float kWalkStride[2] = {2.0f, 1.9f};
constexpr float kRunStride[2] = {12.999999f, 10.388888f};
// Chara ids with their own wait, run-start and dash rules.
constexpr int32_t kRunIsDashChara = 8;
constexpr int32_t kBattleRunStartChara = 2;

bool isOn(const CChrStatus* s) { return s != nullptr && s->current.state != StatusSet::kNone; }
bool inOrReserved(const CChrStatus& s, uint8_t state) { return s.current.state == state || s.reserved.state == state; }
bool isSecondHugChara(int32_t chara) { return chara == 11 || chara == 13 || chara == 16; }
bool isSecondSwimLevel(uint8_t level) { return level == 2 || level == 4; }

// Frames of one cycle of a motion: its length less its loop start when the
// model has it in the set, else fallback.
float cycleFrames(const CChrBase& c, int32_t motion, int32_t set, float fallback) {
  const CChrModel* m = c.getModel();
  const CChrMotionEntry* e = m != nullptr ? m->findMotionForSet(motion, set) : nullptr;
  return e != nullptr ? e->length - e->loopStart : fallback;
}

float atLeastMin(float v) { return v < kMinValue ? 0.0f : v; }

// Which stride fields, speed and fallback frames a rate uses.
enum class Gait : uint8_t { Walk, Run, Dash, Swim };
// What a rate is for characters that are not controlled humanoids.
enum class Other : uint8_t { WalkFactor, DefaultRunRate, ParamStrides, Fixed12 };

struct RateRow {
  Gait gait;
  Other other;
  float strideNormal;
  float strideBattle;
  bool capped;
};

// The swim stride (D) and factor (K) of a character and whether its swim
// level picks the second swim motions.
struct SwimStride {
  float d = 0.0f;
  float k = 1.0f;
};
SwimStride swimStride(const CChrBase& c, const CHR_MOTION_PARAM& p, int32_t set) {
  const bool second = isSecondSwimLevel(c.swimMode);
  SwimStride s;
  const auto revise = [&c](float v) { return c.hasCondition(159) ? c.getRevisedValue(v, 102) : v; };
  if (c.isControlledHumanoid()) {
    const float base = c.controller != nullptr ? c.controller->getSwimBaseSpeed() : 1.0f;
    s.d = revise(base * (second ? 0.93f : 2.7f) * 3.0f);
    s.k = 1.0f;
  } else {
    const CHR_MOTION_PARAM::MoveSet& m = p.sets[set];
    s.d = m.walkStride * c.scale * p.strideScale;
    s.k = revise(m.walkFactor);
  }
  return s;
}

// The factor set of characters that are not controlled humanoids: battle
// while the battle status is active or the model is not humanoid.
int32_t factorSet(const CChrBase& c) { return isOn(c.getStatus(5)) || !c.isHumanModel() ? 1 : 0; }

// rate = speed / (D / N x K), 1 when any part is undefined.
float computeRate(const CChrBase& c, const RateRow& row, int32_t motion, int32_t setArg, bool hasSetArg) {
  const CHR_MOTION_PARAM* p = c.motionParam;
  if (p == nullptr)
    return 1.0f;
  int32_t set = hasSetArg ? setArg : -1;
  if (set == -1)
    set = c.getMovementSet();
  if (set > 1 || set < 0)
    return 1.0f;
  if (p->alwaysBattle == 1)
    set = 1;
  const bool controlled = c.isControlledHumanoid();
  const CHR_MOTION_PARAM::MoveSet& fields = p->sets[set];
  const bool walkFields = row.gait == Gait::Walk || row.gait == Gait::Swim;
  float result = 1.0f;
  if (!controlled && row.other == Other::WalkFactor) {
    result = p->sets[factorSet(c)].walkFactor;
  } else if (!controlled && row.other == Other::DefaultRunRate) {
    result = c.getDefaultRunRate();
  } else {
    float d = 0.0f;
    float k = 1.0f;
    if (row.gait == Gait::Swim) {
      const SwimStride s = swimStride(c, *p, set);
      d = s.d;
      k = s.k;
    } else if (controlled || row.other == Other::Fixed12) {
      d = set == 0 ? row.strideNormal : row.strideBattle;
    } else {
      d = (walkFields ? fields.walkStride : fields.runStride) * p->strideScale * c.scale;
      k = walkFields ? fields.walkFactor : fields.runFactor;
    }
    const float n = cycleFrames(c, motion, set, walkFields ? fields.walkFrames : fields.runFrames);
    float speed = 0.0f;
    switch (row.gait) {
    case Gait::Walk: speed = c.getWalkSpeed(); break;
    case Gait::Run: speed = c.getRunSpeed(); break;
    case Gait::Dash: speed = c.getDashSpeed(); break;
    case Gait::Swim: speed = c.getSwimSpeed(); break;
    }
    if (n == 0.0f)
      return 1.0f;
    const float perFrame = d / n * k;
    if (perFrame < kMinValue)
      return 1.0f;
    result = speed / perFrame;
    if (result < kMinValue)
      return 1.0f;
  }
  return row.capped && result > kRateCap ? kRateCap : result;
}

int32_t specialMotion(const CChrBase& c) {
  return c.controller != nullptr ? c.controller->getSpecialMotionId(0) : 240;
}

int32_t dashMotion(const CChrBase& c) { return c.getCharaId() == kRunIsDashChara ? c.getRunMotionId() : 300; }

// The pose motion at index of a skill record's motion list (-1 when the
// index is not valid for the record's motion kind or the entry is empty).
int32_t poseMotion(const SKILL_DATA* skill, int32_t index) {
  if (skill == nullptr)
    return -1;
  const uint8_t kind = skill->u8(25);
  const int32_t last = kind == 3 || kind == 4 ? 1 : (kind == 5 ? 4 : 2);
  if (index < 0 || index > last)
    return -1;
  return static_cast<int32_t>(skill->u32(80 + 4 * static_cast<size_t>(index)));
}

constexpr int32_t kJumpTable[6][8] = {
    {500, 700, 500, 700, 500, 700, 750, 750}, {500, 700, 500, 700, 500, 700, 750, 750},
    {510, 710, 510, 510, 510, 510, 763, 762}, {520, 720, 520, 520, 520, 520, 780, 782},
    {530, 730, 530, 530, 530, 530, 780, 782}, {540, 740, 540, 540, 540, 540, 790, 790}};

} // namespace

// ---- Situation ids

int32_t CChrBase::getWaitMotionId() const {
  if (isOn(getStatus(23))) {
    if (!inOrReserved(sitStatus, 2))
      return 0;
    return sitStatus.seatKind == 0 ? 21510 : 21420;
  }
  if (isOn(getStatus(25)))
    return 16000;
  if (isOn(getStatus(26))) {
    if (hugStatus.current.state == 1)
      return 25010;
    if (hugStatus.current.state == 4)
      return isSecondHugChara(getCharaId()) ? 25111 : 25110;
  }
  const CHR_MOTION_PARAM* p = motionParam;
  if (p == nullptr)
    return 0;
  const bool battle = isOn(getStatus(5));
  if (battle && p->battleStandId != -1)
    return p->battleStandId;
  if ((battle && (isHumanModel() || getTargetChr() != nullptr)) || p->standId == -1)
    return 0;
  return p->standId;
}

int32_t CChrBase::getWalkMotionId() const {
  if (isOn(getStatus(26))) {
    if (hugStatus.current.state == 1)
      return 25030;
    if (hugStatus.current.state == 4)
      return isSecondHugChara(getCharaId()) ? 25131 : 25130;
    return 100;
  }
  if (isOn(getStatus(25)))
    return 16010;
  const CHR_MOTION_PARAM* p = motionParam;
  if (p == nullptr)
    return 100;
  const int32_t id = isOn(getStatus(5)) && (isHumanModel() || getTargetChr() != nullptr) ? p->battleWalkId : p->walkId;
  return id != -1 ? id : 100;
}

int32_t CChrBase::getRunMotionId() const {
  if (isOn(getStatus(25)))
    return 16020;
  const CHR_MOTION_PARAM* p = motionParam;
  if (p == nullptr)
    return 200;
  const int32_t id = isOn(getStatus(5)) && (isHumanModel() || getTargetChr() != nullptr) ? p->battleRunId : p->runId;
  return id != -1 ? id : 200;
}

int32_t CChrBase::getSwimWaitMotionId() const {
  if (isSwimming())
    return isSecondSwimLevel(swimMode) ? 381 : 350;
  return getWaitMotionId();
}

int32_t CChrBase::getRunStartMotionId(int32_t variant) const {
  const bool battleStart = getCharaId() == kBattleRunStartChara && isOn(getStatus(5));
  if (variant == 1)
    return battleStart ? 204 : 202;
  return battleStart ? 205 : 203;
}

bool CChrBase::isIdleMotion(int32_t id) const {
  const int32_t m = id < 0 ? getMotionId(0) : id;
  return m == getWaitMotionId() || (m >= 0 && m <= 99);
}

bool CChrBase::isWalkMotion(int32_t id) const {
  const int32_t m = id < 0 ? getMotionId(0) : id;
  return m == getWalkMotionId() || m == 110 || m == 111 || m == 120 || m == 130;
}

int32_t CChrBase::getJumpColumn() const {
  if (isSteppingOver())
    return isSteppingOverHigh() ? 7 : 6;
  return controller != nullptr && controller->isRunInput() ? 1 : 0;
}

int32_t CChrBase::getJumpMotionId(int32_t phase) const {
  if (phase < 0 || phase > 5)
    return getWaitMotionId();
  const int32_t column = getJumpColumn();
  int32_t id = kJumpTable[phase][column];
  const bool runInput = controller != nullptr && controller->isRunInput();
  if (phase <= 1) {
    const int32_t playing = getMotionId(0);
    const float length = getCurrentMotionLength();
    if (((runInput && playing == getRunMotionId()) || column >= 6) && length != 0.0f) {
      // Take off from the foot that is down.
      const float frame = getCurrentMotionFrame();
      float half = frame / length;
      if (playing == getRunMotionId() || playing == dashMotion(*this) || isSwimRunMotion(playing)) {
        const float stride = length / 3.0f;
        half = std::fmod(frame, stride) / stride;
      }
      if (half < 0.5f)
        ++id;
    }
    return id;
  }
  if (phase == 5) {
    if (controller == nullptr || !controller->isActionInputHeld())
      return -kJumpTable[5][0];
    if (!runInput)
      return 690;
  }
  return id;
}

int32_t CChrBase::getStepOverParam() const { return isSteppingOver() ? stepOverStatus.param : -1; }

int32_t CChrBase::getSkillPoseMotionId(int32_t phase) const {
  if (stanceStatus.isActiveOrReserved(true) && stanceStatus.current.subState < 6 && phase >= 0 && phase <= 2)
    if (const int32_t id = poseMotion(stanceStatus.skill, phase == 0 ? 0 : 1); id != -1)
      return id;
  if (aimingStatus.isActiveOrReserved(true) && aimingStatus.current.subState < 4 && phase >= 0 && phase <= 2) {
    const int32_t index = phase == 0 ? 0 : (aimingStatus.aimMode == 2 ? 2 : 1);
    if (const int32_t id = poseMotion(aimingStatus.skill, index); id != -1)
      return id;
  }
  const int32_t wait = getWaitMotionId();
  if (sklCharge.isActiveOrReserved(true)) {
    const int32_t id = phase >= 0 && phase <= 2 ? poseMotion(sklCharge.skill, 0)
                                                : (phase == 4 ? poseMotion(sklCharge.skill, 1) : -1);
    if (id != -1)
      return id;
    if (wait != -1)
      return wait;
  }
  if (bltKnockOff.current.state == 0 || bltKnockOff.reserved.state == 0) {
    if (phase == 4) {
      if (const int32_t id = poseMotion(bltKnockOff.skill, 1); id != -1)
        return id;
    } else if (phase >= 0 && phase <= 2) {
      // The pose of the latest knocked-off bullet the skill has a motion for.
      constexpr int32_t kIndexOfPosition[4] = {0, 2, 3, 4};
      const int32_t top = bltKnockOff.count < 0 ? 0 : (bltKnockOff.count > 3 ? 3 : bltKnockOff.count);
      for (int32_t pos = top; pos >= 0; --pos)
        if (const int32_t id = poseMotion(bltKnockOff.skill, kIndexOfPosition[pos]); id > 0)
          return id;
    }
  }
  return wait;
}

int32_t CChrBase::pickRandomMotion(int32_t fallback, const int32_t candidates[3]) const {
  if (candidates == nullptr)
    return fallback;
  int32_t ids[3] = {candidates[0], candidates[1], candidates[2]};
  int32_t* end = removeMissingMotions(ids, ids + 3, *this);
  int32_t n = static_cast<int32_t>(end - ids);
  if (n == 0)
    return fallback;
  if (n == 1)
    return ids[0];
  int32_t* rest = removeCurrentMotion(ids, end, *this);
  // All of them play already: the first one stays.
  if (rest == ids)
    return ids[0];
  n = static_cast<int32_t>(rest - ids);
  CRandMT* generator = CRandMT::registered(0);
  const int32_t index = generator != nullptr ? generator->getIntAtomic(0, n - 1) : 0;
  return ids[index];
}

// ---- Speeds

int32_t CChrBase::getMovementSet() const {
  const int32_t set = getAutoMotionSet();
  return motionParam != nullptr && motionParam->alwaysBattle == 1 ? 1 : set;
}

bool CChrBase::isControlledHumanoid() const {
  if (!isHumanModel())
    return false;
  return (controller != nullptr && controller->getKind() == CChrControllerBase::kKindPlayer) || isRemoteA();
}

void CChrBase::resetLocomotionSpeedCache() { locomotionSpeedCache.reset(); }

void CChrBase::setMotionParams(const CHR_MOTION_PARAM* motion, const CHR_MODEL_MOTION_PARAM* model) {
  motionParam = motion;
  modelMotionParam = model;
  locomotionSpeedCache.reset();
}

float CChrBase::computeStrideSpeed(bool run) const {
  const bool controlled = isControlledHumanoid();
  if (controlled && controller != nullptr)
    return controller->getLocomotionSpeed(run ? CChrControllerBase::kMoveRun : CChrControllerBase::kMoveWalk,
                                          isOn(getStatus(5)));
  const CHR_MOTION_PARAM* p = motionParam;
  if (p == nullptr)
    return kNoRecordSpeed;
  const int32_t set = getMovementSet();
  const bool cached = !(run && getCharaId() == kRunIsDashChara);
  float& slot = locomotionSpeedCache.pairs[run ? CChrSpeedCache::kRun : CChrSpeedCache::kWalk][set];
  if (!cached || slot == -1.0f) {
    const CHR_MOTION_PARAM::MoveSet& m = p->sets[set];
    const float d = controlled ? (run ? kRunStride[set] : kWalkStride[set])
                               : (run ? m.runStride : m.walkStride) * p->strideScale * scale;
    const float k = controlled ? 1.0f : (run ? m.runFactor : m.walkFactor);
    const float n = cycleFrames(*this, run ? getRunMotionId() : getWalkMotionId(), set, run ? m.runFrames : m.walkFrames);
    const float speed = n == 0.0f ? -1.0f : d / n * k;
    if (!cached)
      return atLeastMin(speed);
    slot = speed;
  }
  return atLeastMin(slot);
}

float CChrBase::getWalkSpeed() const { return computeStrideSpeed(false); }

float CChrBase::getRunSpeed() const { return computeStrideSpeed(true); }

float CChrBase::getDashSpeed() const {
  if (isControlledHumanoid() && controller != nullptr)
    return controller->getLocomotionSpeed(CChrControllerBase::kMoveDash, isOn(getStatus(5)));
  const CHR_MOTION_PARAM* p = motionParam;
  if (p == nullptr)
    return kNoRecordSpeed;
  const bool battleStrides = isOn(getStatus(5)) || setting == nullptr || setting->runStrideFlag() == 0;
  const CHR_MOTION_PARAM::MoveSet& m = p->sets[battleStrides ? 1 : 0];
  return atLeastMin(m.runStride * m.runFactor / 60.0f);
}

float CChrBase::getSwimSpeed() const {
  if (isControlledHumanoid() && controller != nullptr)
    return controller->getLocomotionSpeed(CChrControllerBase::kMoveSwim, isOn(getStatus(5)));
  const CHR_MOTION_PARAM* p = motionParam;
  if (p == nullptr)
    return kNoRecordSpeed;
  const int32_t set = getMovementSet();
  const SwimStride s = swimStride(*this, *p, set);
  const float n = cycleFrames(*this, isSecondSwimLevel(swimMode) ? 383 : 360, set, p->sets[set].walkFrames);
  return n == 0.0f ? 0.0f : atLeastMin(s.d / n * s.k);
}

// ---- Playback rates

float CChrBase::getMoveAnimScale(int32_t set) const {
  return computeRate(*this, {Gait::Walk, Other::WalkFactor, 2.0f, 1.9f, false}, getWalkMotionId(), set, true);
}

float CChrBase::getWalkVariantRate101() const {
  return computeRate(*this, {Gait::Walk, Other::WalkFactor, 1.0f, 0.95f, false}, 101, -1, false);
}

float CChrBase::getWalkVariantRate103() const {
  return computeRate(*this, {Gait::Walk, Other::WalkFactor, 1.0f, 0.95f, false}, 103, -1, false);
}

float CChrBase::getWalkVariantRate420() const {
  return computeRate(*this, {Gait::Walk, Other::WalkFactor, 1.0f, 0.95f, false}, 420, -1, false);
}

float CChrBase::getWalkVariantRate690() const {
  return computeRate(*this, {Gait::Walk, Other::WalkFactor, 1.0f, 0.95f, false}, 690, -1, false);
}

float CChrBase::getRunRate(int32_t set) const {
  return computeRate(*this, {Gait::Run, Other::DefaultRunRate, kRunStride[0], kRunStride[1], true}, getRunMotionId(),
                     set, true);
}

float CChrBase::getRunVariantRate210(int32_t set) const {
  const bool battle = isOn(getStatus(5));
  const RateRow row = battle ? RateRow{Gait::Run, Other::ParamStrides, 3.033333f, 2.424074f, true}
                             : RateRow{Gait::Run, Other::ParamStrides, 4.7666664f, 3.8092592f, true};
  return computeRate(*this, row, 210, set, true);
}

float CChrBase::getRunVariantRate210Auto() const {
  return isControlledHumanoid() ? getRunVariantRate210(getMovementSet()) : getDefaultRunRate();
}

float CChrBase::getRunStartRate(int32_t set) const {
  return computeRate(*this, {Gait::Run, Other::ParamStrides, 3.033333f, 2.424074f, true}, getRunStartMotionId(0), set,
                     true);
}

float CChrBase::getSpecialRunRate(int32_t set) const {
  return computeRate(*this, {Gait::Run, Other::ParamStrides, 2.1666665f, 1.7314814f, true}, specialMotion(*this), set,
                     true);
}

float CChrBase::getSpecialRunRateAuto() const {
  return isControlledHumanoid() ? getSpecialRunRate(getMovementSet()) : getDefaultRunRate();
}

float CChrBase::getRunVariantRate740() const {
  return computeRate(*this, {Gait::Run, Other::DefaultRunRate, 3.033333f, 2.424074f, true}, 740, -1, false);
}

float CChrBase::getDashRate(int32_t set) const {
  return computeRate(*this, {Gait::Dash, Other::Fixed12, 12.0f, 12.0f, true}, dashMotion(*this), set, true);
}

float CChrBase::getDashRateAuto() const {
  return computeRate(*this, {Gait::Dash, Other::Fixed12, 12.0f, 12.0f, true}, dashMotion(*this), -1, false);
}

float CChrBase::getDashVariantRate301() const {
  return computeRate(*this, {Gait::Dash, Other::ParamStrides, 2.4f, 2.4f, true}, 301, -1, false);
}

float CChrBase::getDashVariantRate302() const {
  return computeRate(*this, {Gait::Dash, Other::ParamStrides, 6.0f, 6.0f, true}, 302, -1, false);
}

float CChrBase::getDashVariantRate741() const {
  return computeRate(*this, {Gait::Dash, Other::ParamStrides, 4.8f, 4.8f, true}, 741, -1, false);
}

float CChrBase::getSpecialDashRate() const {
  return computeRate(*this, {Gait::Dash, Other::ParamStrides, 6.0f, 6.0f, true}, specialMotion(*this), -1, false);
}

float CChrBase::getSwimRate() const {
  return computeRate(*this, {Gait::Swim, Other::ParamStrides, 0.0f, 0.0f, true},
                     isSecondSwimLevel(swimMode) ? 383 : 360, -1, false);
}

float CChrBase::getDefaultRunRate() const {
  return motionParam != nullptr ? motionParam->sets[factorSet(*this)].runFactor : 1.0f;
}

float CChrBase::getControlledMoveScale() const { return isPlayerOrRemote() ? 1.15f : 1.0f; }
