// Falls, jumps and swimming: the airborne state (take-off, fall, landing),
// the swim decision and its entry and exit, the ground probes beside them,
// and the small status and team questions other code asks every frame.
#include <algorithm>
#include <cmath>

#include "game/ai/hate_manager.h"
#include "game/battle/blt_services.h"
#include "game/character/chr_base.h"
#include "game/character/chr_controller.h"
#include "game/data/game_constants.h"
#include "game/event/script_contexts.h"
#include "game/map/physics_objects.h"
#include "system/navi/navi_agent.h"
#include "system/navi/navi_mesh.h"

namespace {
constexpr float kSwimSink = CChrBase::kWaterSink;
constexpr int32_t kSoundJump = 50;
constexpr int32_t kVoiceJump = 502;
constexpr uint8_t kAttackedFalling = 13, kAttackedNormal = 1;
constexpr int32_t kJumpPhaseFall = 4;
constexpr float kDegToRad = 0.017453292f;


// The ground reference while standing: the ground, or the water surface
// when it lies higher.
float groundReference(const CChrBase& c) {
  return c.inWater != 0 ? std::fmax(c.groundHeight, c.waterHeight) : c.groundHeight;
}

// The main status is in (or reserved for) state 6, the attacked reaction.
bool inAttackedReaction(const CChrBase& c) {
  const CChrStatusMain* main = c.getMainStatusObject();
  return main != nullptr && main->isInOrReserved(6);
}
} // namespace

// ---- Airborne state

void CChrBase::startJump(float speed, int32_t /*unused*/, int32_t kind, float height) {
  if (airborne == 0)
    takeOffHeight = resolvedPosition.y;
  takeOffCount = static_cast<uint8_t>(takeOffCount + 1);
  riseStartHeight = position.y;
  riseLimit = height;
  airborne = 1;
  tookOffDownward = 0;
  shortFall = 0;
  jumpKind = static_cast<uint8_t>(kind);
  riseTime = 0.0f;
  verticalSpeed = speed != 0.0f ? speed : gameConstants().defaultJumpSpeed;
  if (!isEventScriptRunning()) {
    bltServices()->playSe3d(kSoundJump, position, 1.0f);
    playVoiceById(kVoiceJump, true);
  }
  // A jump leaves the ladder it climbs, or cancels a ladder request still pending.
  if (ladderStatus.isActive()) {
    if (ladderStatus.isClimbing())
      ladderStatus.forceStatus(StatusSet::kNone, StatusSet::kNone, *this);
    else if (ladderStatus.reserved.state != StatusSet::kNoReservation)
      ladderStatus.reserved.word = StatusSet::kNoReservationWord;
  }
}

void CChrBase::startFall(int32_t kind) {
  // Every take-off counts until the landing; speed and height are the first's.
  takeOffCount = static_cast<uint8_t>(takeOffCount + 1);
  if (airborne == 0) {
    verticalSpeed = 0.0f;
    takeOffHeight = groundReference(*this);
  }
  airborne = 1;
  tookOffDownward = 1;
  jumpKind = 0;
  shortFall = kind < 3 ? 1 : 0;
  riseStartHeight = 0.0f;
  riseLimit = 0.0f;
  riseTime = 0.0f;
  if (attacked.hasAttacker() && !inAttackedReaction(*this))
    attacked.entryId = kAttackedFalling;
  if (controller != nullptr)
    controller->onFall(*this);
  jumpStatus.fallWord = 0;
  if (isStatusRefused(jumpStatus.requestStatus(StatusSet::make(4, 0xFF), *this)))
    return;
  // The fall motion, for a character free to take it: standing in main
  // state 0 (a player's character needs its main status), nothing aiming and
  // no skill action playing unheld.
  if (const CChrStatusMain* main = getMainStatusObject(); main != nullptr ? main->current.state != 0
                                                                         : isPlayerControlled())
    return;
  if (isAimLockedOrActing(true))
    return;
  buildMotionRequest(motionChannels[0], getJumpMotionId(kJumpPhaseFall), 1.0f, -2.0f, 0.0f, 0, -1, 0);
}

void CChrBase::endFall() {
  leap = CChrVerticalCurve{};
  leapMode = 0;
  const bool wasAirborne = airborne != 0;
  const float kept = takeOffHeight;
  airborne = 0;
  shortFall = 0;
  jumpKind = 0;
  takeOffCount = 0;
  if (attacked.hasAttacker() && !inAttackedReaction(*this))
    attacked.entryId = kAttackedNormal;
  takeOffHeight = wasAirborne ? kept - groundReference(*this) : kept;
}

// ---- Swimming

bool CChrBase::shouldSwim(bool store, const float4* at) {
  // Out of the water and not swimming every rule below answers no (and
  // stores the clear byte it already holds).
  if (inWater == 0 && swimming == 0)
    return false;
  const auto answer = [&](bool yes) {
    if (store)
      swimming = yes ? 1 : 0;
    return yes;
  };
  if (const CChrStatusMain* main = getMainStatusObject(); main != nullptr && main->isInOrReserved(2)) {
    const uint8_t sub = main->current.state == 2 ? main->current.subState : main->reserved.subState;
    if (sub != 4 && sub != 5)
      return answer(false);
  }
  if ((jumpStatus.isInOrReserved(1) || jumpStatus.isInOrReserved(2)) && swimming != 0 && airborne != 0) {
    swimming = 0;
    return false;
  }
  if (hugStatus.isActive() && hugStatus.mode != 1 && hugStatus.mode != -1)
    return swimming != 0;
  if (!isHumanModel() || noSwim != 0 || inWater == 0)
    return answer(false);
  const bool swims = swimming != 0;
  const float w = waterHeight;
  float g = (groundHitKind == 1 ? groundHeight : -1000.0f) + kSwimSink;
  if (swims)
    g -= 0.1f;
  const float l = at != nullptr ? at->y : swims ? position.y : resolvedPosition.y;
  if (!swims || groundSlope <= stepAngleDeg * kDegToRad) {
    const bool reaches = swims ? w + 0.0001f > l + kSwimSink - 0.1f : w >= l + kSwimSink;
    const bool notRising = airborne == 0 || resolvedPosition.y < position.y + 0.0001f;
    if (w > g && reaches && notRising)
      return answer(true);
    return answer(swims && swimMode >= 2 && swimMode <= 4);
  }
  return answer(true);
}

void CChrBase::enterSwimming() {
  if (requestMoveStatusSwim()) {
    if (battleStatus.isActive())
      setBattleMode(false);
    const CChrStatusMain* main = getMainStatusObject();
    if (isPlayingSkillAction() && ((main != nullptr && main->current.state != 0) || main == nullptr)) {
      requestMainStatus(0, 0);
      endPlayForPendingSkill();
    }
    if (controller != nullptr)
      controller->onSwimStart(*this);
  }
  if (poolCCurrent <= 0)
    poolCExhaustedSwimming = 1;
}

void CChrBase::leaveSwimming() {
  swimming = 0;
  endMoveStatusSwim();
  npcMoveStatus.resetMode();
  setModelValueB(0.0f);
  poolCExhaustedSwimming = 0;
}

// ---- Ground probes

int32_t CChrBase::probeGround(const float4& at, float4* outPoint) const {
  constexpr float kProbeRadius = 0.05f, kProbeAbove = 2.243f, kProbeBelow = 50.0f;
  const float4 from{at.x, at.y + kProbeAbove, at.z, at.w};
  const float4 to{at.x, at.y - kProbeBelow, at.z, at.w};
  PhysicsHit ground;
  float4 point{};
  if (physicsCastSphere(kProbeRadius, from, to, kGroundFilter, &ground))
    point = ground.point;
  else if (groundCacheValid != 0)
    point = groundCachePoint;
  else
    return 0;
  if (outPoint != nullptr)
    *outPoint = point;
  // The water filter may see more than water: only a water surface counts.
  PhysicsHit water;
  if (!physicsCastSphere(kProbeRadius, from, to, kWaterFilter, &water) || water.surface != kSurfaceWater)
    return 1;
  return point.y - water.point.y <= kHugDepthSwim ? 3 : 2;
}

bool CChrBase::updateGroundCache(const float4& at) {
  float4 point{};
  if (probeGround(at, &point) == 0)
    return false;
  groundCachePoint = point;
  groundCacheValid = 1;
  return true;
}

void CChrBase::updateUnderCeilingTime() {
  constexpr float kCeilingRadius = 0.05f, kCeilingFrom = 0.1f, kCeilingReach = 100.0f, kWithdrawFrames = 180.0f;
  constexpr float kTimeCap = 36000.0f;
  float4 ceiling{};
  bool found = false;
  if (groundCacheValid != 0) {
    ceiling = groundCachePoint;
    found = true;
  } else {
    const float4 from{position.x, position.y + kCeilingFrom, position.z, position.w};
    const float4 to{position.x, position.y + kCeilingReach, position.z, position.w};
    PhysicsHit hit;
    if (physicsCastSphere(kCeilingRadius, from, to, kGroundFilter, &hit)) {
      // A closer hit of the character's own filter means it stands under
      // something of its own world: no ceiling.
      PhysicsHit own;
      const float4 end{position.x, hit.point.y, position.z, position.w};
      found = !physicsCastSphere(kCeilingRadius, from, end, getCollisionFilter(0), &own) ||
              !(own.point.y < hit.point.y);
      ceiling = hit.point;
    }
  }
  if (!found || !(ceiling.y - position.y > kSwimSink)) {
    underCeilingTime = 0.0f;
    return;
  }
  underCeilingTime = std::clamp(underCeilingTime + getTimeScaleSelf() * battleFrameStep(), 0.0f, kTimeCap);
  if (underCeilingTime >= kWithdrawFrames && requestArrangementWithdraw(0))
    underCeilingTime = 0.0f;
}

bool CChrBase::hasHugReleaseSpace() {
  if (!hugStatus.isActive())
    return false;
  if (teamTraceStatus == nullptr)
    return false;
  const float4 trace = teamTraceStatus->tracePoint;
  const float dx = trace.x - position.x, dz = trace.z - position.z;
  if (!(dx * dx + dz * dz < 0.001f))
    return false;
  if (physicsWorld() == nullptr)
    return false;
  const float front = getFrontOffset();
  const float radius = front * 0.5f;
  const float4 f{position.x + std::sin(yaw) * front, position.y, position.z + std::cos(yaw) * front, position.w};
  PhysicsHit hit;
  if (!physicsCastSphere(radius, float4{f.x, f.y + 1.5f, f.z, f.w}, f, getCollisionFilter(0), &hit))
    return false;
  const sysNavi::CNaviMng* navi = sysNavi::gameNaviMng();
  if (const sysNavi::CNaviMesh* mesh = navi != nullptr ? navi->mesh : nullptr; mesh != nullptr) {
    float4 near{};
    if (!mesh->findNearestPoint(trace, &near, 15))
      return false;
  } else {
    return true;
  }
  const float4 from{position.x, position.y + 0.7f, position.z, position.w};
  const float4 to{f.x, f.y + 0.7f, f.z, f.w};
  return !physicsCastSphere(radius, from, to, getCollisionFilter(0), &hit);
}

// ---- Ladder, emotion and team questions

int32_t CChrBase::requestLadder(int32_t ladderId) {
  if (getStatus(1) == nullptr)
    return 66;
  if (ladderStatus.isActive())
    return 26;
  if ((ladderId & 0x8000) != 0)
    return 10;
  // A previously stored id is dropped with its known mark, then the new one kept.
  ladderStatus.ladderId = 0xFFFF;
  ladderStatus.idKnown = 0;
  ladderStatus.ladderId = static_cast<uint16_t>(ladderId);
  ladderStatus.requestStatus(StatusSet::make(0, 0), *this);
  return 0;
}

int32_t CChrBase::getLadderState() const {
  return getStatus(1) == nullptr ? 7 : ladderStatus.current.state;
}

bool CChrBase::isLadderIdle(bool /*arg*/) const {
  return getStatus(1) == nullptr || !ladderStatus.isClimbing();
}

bool CChrBase::isOffLadder() const {
  return !(ladderStatus.isClimbing() && ladderStatus.current.state != 0 && ladderStatus.reserved.state != 0);
}

int32_t CChrBase::getLadderId() const {
  return ladderStatus.isClimbing() ? static_cast<int32_t>(ladderStatus.ladderId) : -1;
}

bool CChrBase::isEmotionBusy() const {
  const auto in = [](uint8_t s) { return s >= 3 && s <= 10; };
  return in(emotionStatus.current.state) || in(emotionStatus.reserved.state);
}

int32_t CChrBase::requestSitState(int32_t seat) {
  if (getStatus(23) == nullptr)
    return 66;
  const bool idle = sitStatus.current.state == 0 && sitStatus.current.subState == 10;
  if (sitStatus.isActive() && !idle)
    return 26;
  const uint8_t result = sitStatus.requestStatus(StatusSet::make(0, 0), *this);
  if (!isStatusRefused(result)) {
    sitStatus.seatId = seat;
    sitStatus.seated = 0;
  }
  return result;
}

int32_t CChrBase::requestSitStateCm(int32_t seat) {
  if (getStatus(23) == nullptr)
    return 66;
  if (sitStatus.isActive())
    return 26;
  const uint8_t result = sitStatus.requestStatus(StatusSet::make(0, 10), *this);
  if (!isStatusRefused(result)) {
    sitStatus.sitTimer = 120.0f;
    sitStatus.seated = 0;
    sitStatus.seatId = seat;
  }
  return result;
}

void CChrBase::setSitLock(bool on) {
  if (getStatus(23) == nullptr || sitStatus.current.state > 2)
    return;
  sitStatus.flags = on ? static_cast<uint8_t>(sitStatus.flags | 3u) : static_cast<uint8_t>((sitStatus.flags & ~2u) | 1u);
}

bool CChrBase::isSeated() const {
  return (sitStatus.current.state == 2 || sitStatus.reserved.state == 2) && sitStatus.seated != 0;
}

bool CChrBase::isSeatedFree() const { return sitStatus.current.state == 2 && sitStatus.seated == 0; }

bool CChrBase::resetCallingStatus() {
  return !isStatusRefused(callingStatus.requestStatus(StatusSet::make(0, 0xFF), *this));
}

void CChrBase::closeSubMenu() {
  if (subMenuStatus.current.state <= 4)
    subMenuStatus.closeRequested = 1;
}

void CChrBase::requestEmotion(int32_t id) {
  emotionStatus.emotionId = id;
  emotionStatus.requested = 1;
}

bool CChrBase::isEmotionLocked() const {
  if (getStatus(29) == nullptr)
    return false;
  switch (emotionStatus.emotionId) {
  case 3: case 4: case 5: case 6: case 8: case 9: case 12: case 13: case 15: case 16:
    return emotionStatus.current.state != 255 || emotionStatus.reserved.state != 255;
  default: return false;
  }
}

bool CChrBase::isEmotionActive() const {
  if (emotionStatus.current.state <= 11 || emotionStatus.reserved.state <= 11)
    return true;
  return isEmotionLocked();
}

bool CChrBase::isRank1Enemy() const { return dataRank == 1 && getSide() != kSideParty; }

bool CChrBase::isTeamLeader() const { return isTeamLeaderKey(getTeam(), getKey()); }

bool CChrBase::isTurnStateA() const {
  const auto in = [](uint8_t s) { return s == 2 || s == 4; };
  return in(turnStatus.current.state) || in(turnStatus.reserved.state);
}

bool CChrBase::isTurnStateB() const {
  if (!turnStatus.isActive())
    return true;
  const uint8_t state = turnStatus.current.state, sub = turnStatus.current.subState;
  return (state == 2 || state == 4) && (sub == 3 || sub == 4);
}

bool CChrBase::isCategoryA() const {
  const uint8_t c = setting != nullptr ? setting->moveCategory() : 0;
  return c == 4 || c == 10 || c == 16;
}

bool CChrBase::isCategoryB() const {
  switch (setting != nullptr ? setting->moveCategory() : 0) {
  case 1: case 2: case 7: case 8: case 13: case 14: return true;
  default: return false;
  }
}

bool CChrBase::isAutonomousNonHuman() const {
  if (isPlayerControlled() || isHumanModel())
    return false;
  const int32_t kind = controller != nullptr ? controller->getKind() : -1;
  return kind != CChrControllerBase::kKindChain && kind != CChrControllerBase::kKindScript;
}

int32_t CChrBase::interruptControllerAction(int32_t a, int32_t b) {
  return controller != nullptr ? controller->interruptAction(a, b) : 0;
}

void CChrBase::countCompetitionInput() {
  if (getStatus(21) != nullptr)
    ++fierceStatus.inputCount;
}

uint8_t CChrBase::getBodyClassByte() const {
  if (isHumanModel())
    return static_cast<uint8_t>(appearance.colourKind);
  return setting != nullptr ? setting->byteAt(66) : 0;
}

uint32_t CChrBase::readHateTargetBits() const {
  const CHateManager* hate = CHateManager::instance();
  if (hate == nullptr)
    return 0;
  const CChrBase* holders[CHateManager::kTableMax];
  const int32_t n = hate->listHoldersOf(this, holders, CHateManager::kTableMax);
  uint32_t bits = n > 0 ? 0x2u : 0u;
  for (int32_t i = 0; i < n; ++i) {
    if (holders[i] != nullptr && holders[i]->param.param.hp > 0 && holders[i]->canBeLockedOn()) {
      bits |= 0x8u;
      break;
    }
  }
  return bits;
}

bool CChrBase::isInCombat(bool lockableOnly) const {
  const uint32_t word = (hateTargetFlags & 0x1u) != 0 ? hateTargetFlags : readHateTargetBits();
  return (word & (lockableOnly ? 0x8u : 0x2u)) != 0;
}

bool CChrBase::isInGuardArc(float angle) const {
  float half = guardHalfAngle;
  if (!(half >= 0.0001f))
    half = gameConstants().defaultGuardAngleDeg * 0.5f * kDegToRad;
  if (std::fabs(angle) <= half)
    return true;
  const CChrBase* owner = ownerHandle.get();
  return owner != nullptr && owner != this && owner->isInGuardArc(angle);
}

bool CChrBase::isCategory6To11() const {
  return setting != nullptr && setting->moveCategory() >= 6 && setting->moveCategory() <= 11;
}

int32_t CChrBase::getCollisionFilter(int32_t query) const {
  const int32_t side = getSide();
  if (query != 0)
    return side == kSideParty ? 15 : 16;
  const uint8_t kind = setting != nullptr ? setting->kind() : 0;
  if (kind == kShapeKindMultiBody)
    return 28;
  if (kind > 252)
    return 2;
  if (side == kSideParty)
    return 4;
  return teamId == -1 ? 2 : 5;
}
