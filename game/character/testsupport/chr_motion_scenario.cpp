#include "game/character/testsupport/chr_motion_scenario.h"

#include <cmath>
#include <memory>

#include "game/character/model/chr_model.h"
#include "game/character/testsupport/chr_motion_fixture.h"

namespace {

constexpr float kRowZ0 = -12.0f, kRowSpacing = 1.4f;
// Pacing ends on the flat ground (between the wall and the step) and in the water.
constexpr float kLandA = -4.0f, kLandB = 1.0f;
constexpr float kShoreX = -9.0f, kWaterA = -11.5f, kWaterB = -18.0f;
constexpr float kArrived = 0.5f;
constexpr float kSwimFromX = PhysicsFixture::kWaterX1 - 0.5f;
constexpr uint32_t kCharaIdBase = 300;

float rowZ(int32_t i) { return kRowZ0 + static_cast<float>(i) * kRowSpacing; }

float4 startPointOf(int32_t i) {
  const bool swim = ChrMotionScenario::gaitOf(i) == ChrMotionScenario::Gait::Swim;
  return float4{swim ? kShoreX : kLandA, 0.0f, rowZ(i), 0.0f};
}

} // namespace

ChrMotionScenario::ChrMotionScenario(int32_t chars) : m_skeleton(oneJointSkeleton()), m_param(motionTestParam()) {
  const int32_t n = chars < 1 ? 1 : (chars > kMaxChars ? kMaxChars : chars);
  m_state.assign(static_cast<size_t>(n), State{});
  for (int32_t i = 0; i < n; ++i) {
    const bool player = (i / 4) % 2 == 0;
    auto controller = std::make_unique<CChrControllerBase>(player ? CChrControllerBase::kKindPlayer
                                                                   : CChrControllerBase::kKindNpc);
    CChrControllerBase* driver = controller.get();
    CTestChr& c = m_world.addChr(kCharaIdBase + static_cast<uint32_t>(i), startPointOf(i), std::move(controller));
    driver->character = &c;
    c.ownMotionBodies = true;
    c.setMotionParams(&m_param, nullptr);
    useMotionModel(c, makeMotionTestModel(m_skeleton));
  }
}

ChrMotionScenario::~ChrMotionScenario() = default;

float4 ChrMotionScenario::endPoint(int32_t i, bool b) {
  const bool swim = gaitOf(i) == Gait::Swim;
  const float x = swim ? (b ? kWaterB : kWaterA) : (b ? kLandB : kLandA);
  return float4{x, 0.0f, rowZ(i), 0.0f};
}

const char* ChrMotionScenario::gaitName(Gait gait) {
  switch (gait) {
  case Gait::Walk: return "walk";
  case Gait::Run: return "run";
  case Gait::Dash: return "dash";
  default: return "swim";
  }
}

bool ChrMotionScenario::swimmingNow(int32_t i) const {
  const CTestChr& c = chr(i);
  // Past the shore the water is deeper than a grown-up's wading depth.
  return gaitOf(i) == Gait::Swim && c.airborne == 0 && c.position.x < kSwimFromX;
}

void ChrMotionScenario::drive(int32_t i) {
  CTestChr& c = m_world.chr(i);
  State& st = m_state[static_cast<size_t>(i)];
  if (frame() < kStartFrame) {
    if (st.motion < 0) {
      st.motion = c.getWaitMotionId();
      c.buildMotionRequestOnChannel(st.motion, 1.0f, -1.0f, 0.0f, 0, -1, 0);
    }
    return;
  }
  Gait gait = gaitOf(i);
  if (gait == Gait::Swim && !swimmingNow(i))
    gait = Gait::Walk;
  float speed = 0.0f;
  int32_t motion = -1;
  float rate = 1.0f;
  switch (gait) {
  case Gait::Walk:
    speed = c.getWalkSpeed();
    motion = c.getWalkMotionId();
    rate = c.getMoveAnimScale(-1);
    break;
  case Gait::Run:
    speed = c.getRunSpeed();
    motion = c.getRunMotionId();
    rate = c.getRunRate(-1);
    break;
  case Gait::Dash:
    speed = c.getDashSpeed();
    motion = 300;
    rate = c.getDashRate(-1);
    break;
  case Gait::Swim:
    speed = c.getSwimSpeed();
    motion = c.swimMode == 2 || c.swimMode == 4 ? 383 : 360;
    rate = c.getSwimRate();
    break;
  }
  // Turn round at either end; ask again when the gait's speed changed.
  const float4 goal = endPoint(i, st.towardB != 0);
  const float dx = c.position.x - goal.x, dz = c.position.z - goal.z;
  const bool arrived = st.moving != 0 && std::sqrt(dx * dx + dz * dz) < kArrived;
  if (arrived)
    st.towardB ^= 1u;
  if (st.moving == 0 || arrived || speed != st.speed) {
    c.setMoveDestination(endPoint(i, st.towardB != 0), speed, 0.0f, true, 0.0f, CChrBase::kTurnDirectionNone);
    st.moving = 1;
  }
  if (c.getMotionId(0) != motion && c.motionChannels[0].motionId != motion)
    c.buildMotionRequestOnChannel(motion, rate, -1.0f, -1.0f, 0, -1, 0);
  else if (rate != st.rate)
    c.setChannel0Speed(rate);
  st.motion = motion;
  st.speed = speed;
  st.rate = rate;
}

void ChrMotionScenario::step(Radad::PThreadPool* pool) {
  for (int32_t i = 0; i < count(); ++i)
    drive(i);
  m_world.step(pool);
}
