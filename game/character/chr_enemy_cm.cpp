#include "game/character/chr_enemy_cm.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

#include "game/battle/battle_clock.h"
#include "game/battle/frame_slice.h"
#include "game/character/chr_game_view.h"
#include "game/character/chr_manager.h"
#include "game/character/enemy_manager_cm.h"
#include "game/character/status/chr_statuses.h"
#include "game/event/script_globals.h"
#include "game/map/chr_arrangement.h"
#include "game/online/cm_utils.h"
#include "game/online/coop_host_copy.h"
#include "game/online/net_matching.h"
#include "system/math/math_helpers.h"

namespace {

constexpr float kRadToDeg = 180.0f / std::numbers::pi_v<float>;
constexpr float kDegToRad = std::numbers::pi_v<float> / 180.0f;
constexpr float kEpsilon = 0.0001f;

// Buff types a received hit never removes.
constexpr std::initializer_list<uint16_t> kKeptBuffTypes = {35, 41, 238, 247};
constexpr uint32_t kHitBuffMask = 16;

uint16_t toHalf(float value) { return floatToHalfBits(value); }
float fromHalf(uint16_t half) { return std::bit_cast<float>(halfToFloatBits(half)); }

int16_t toDegrees(float radians) {
  const float degrees = radians * kRadToDeg;
  // Truncated; a facing that is not a finite angle publishes 0.
  if (!(degrees > -32768.0f && degrees < 32768.0f))
    return 0;
  return static_cast<int16_t>(degrees);
}

int64_t saturatingAdd(int64_t a, int64_t b) {
  int64_t sum;
  if (!__builtin_add_overflow(a, b, &sum))
    return sum;
  return b < 0 ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
}

int64_t saturatingNegate(int64_t a) {
  return a == std::numeric_limits<int64_t>::min() ? std::numeric_limits<int64_t>::max() : -a;
}

bool isFinitePosition(const float4& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

float horizontalDistanceSquared(const float4& a, const float4& b) {
  const float dx = a.x - b.x;
  const float dz = a.z - b.z;
  return dx * dx + dz * dz;
}

// A sub-record {kind, param, u16 length} followed by its data.
template <uint32_t N>
struct SubRecord {
  uint8_t bytes[4 + N] = {};
  SubRecord(uint8_t kind, uint8_t param, const void* data, uint32_t length) {
    bytes[0] = kind;
    bytes[1] = param;
    const uint16_t total = static_cast<uint16_t>(4 + length);
    std::memcpy(bytes + 2, &total, 2);
    if (length != 0)
      std::memcpy(bytes + 4, data, length);
  }
};

} // namespace

CChrEnemyCm::CChrEnemyCm() {
  // All 64 bytes zero (the record's own default names no placement).
  std::memset(m_received.bytes, 0, sizeof m_received.bytes);
}

CChrEnemyCm::~CChrEnemyCm() {
  // The phase jobs touch the queues and the received list: join them first.
  waitJob();
  m_receivedList.releaseAll();
}

// ---- Authority

bool CChrEnemyCm::isSyncTarget() const {
  if (ownerHandle.get() != nullptr)
    return false;
  if (arrangementSlot != nullptr)
    return arrangementSlot->kind == 1 || arrangementSlot->kind == 2;
  return factorySyncFlag != 0;
}

bool CChrEnemyCm::isSharedArrangementEnemy() const {
  return ownerHandle.get() == nullptr && arrangementSlot != nullptr && arrangementSlot->kind == 2;
}

bool CChrEnemyCm::isSyncSource() const {
  if (!isSyncTarget())
    return false;
  if (NetMatching::isInSession())
    return NetMatching::isHost();
  const CoopSessionState& state = coopSessionState();
  return state.cachedOwnIndex == state.cachedHostIndex;
}

bool CChrEnemyCm::isSyncReplica() const {
  return NetMatching::isInSession() && isSyncTarget() && !isSyncSource();
}

bool CChrEnemyCm::isSyncParticipating() const {
  if (!isSyncSource() && !isSyncReplica())
    return false;
  if (!isSharedArrangementEnemy())
    return true;
  if (NetMatching::isAuthority())
    return hasModel();
  return (m_received.bytes[EnemySyncRecord::kStateB] & kRecModelShown) != 0;
}

int32_t CChrEnemyCm::getOwnerIndex() const { return NetMatching::getLocalIndex(); }

int32_t CChrEnemyCm::getHostIndex() const { return NetMatching::getHostIndex(); }

// ---- Helpers of the steps

namespace {

bool isLeavingStatus(const CChrStatusMain& main) {
  const uint8_t current = main.current.state;
  const uint8_t pending = main.reserved.state;
  const bool currentGone = current == StatusSet::kNone || current == 7;
  const bool pendingGone = pending == StatusSet::kNoReservation || pending == StatusSet::kNone || pending == 7;
  return currentGone && pendingGone;
}

} // namespace

bool CChrEnemyCm::isOwnerLive() const { return ownerHandle.get() != nullptr; }

bool CChrEnemyCm::isMainStatusNeutral() const {
  const CChrStatusMain* main = getMainStatusObject();
  if (main == nullptr)
    return hasAttackedRecord();
  return main->current.state == 0 || main->reserved.state == 0;
}

bool CChrEnemyCm::isMainStatusState3() const {
  const CChrStatusMain* main = getMainStatusObject();
  return main != nullptr && (main->current.state == 3 || main->reserved.state == 3);
}

uint32_t CChrEnemyCm::syncPlacementId() const {
  if (CChrBase* owner = ownerHandle.get())
    return owner->getPlacementId();
  return getPlacementId();
}

// ---- The record

void CChrEnemyCm::buildSyncRecord(EnemySyncRecord& out) const {
  std::memset(out.bytes, 0, sizeof out.bytes);
  const bool target = isSyncTarget();
  const uint8_t kind = target ? 2 : 1;
  const uint16_t length = target ? EnemySyncRecord::kLengthFull : EnemySyncRecord::kLengthPartial;
  out.bytes[EnemySyncRecord::kKind] = kind;
  out.write<uint16_t>(EnemySyncRecord::kLength, length);
  float4 published = position;
  lookAhead(out, published);
  const CChrStatusMain* main = getMainStatusObject();
  const int32_t mainState = getMainState();

  uint8_t a = EnemySyncRecord::kValid;
  if (isInBattle())
    a |= kRecBattle;
  if (main == nullptr || isLeavingStatus(*main) || param.param.hp <= 0 || isOwnerLive())
    a |= kRecNoFollow;

  uint8_t b = 0;
  if (NetMatching::isAuthority())
    b |= (isSharedArrangementEnemy() ? hasModel() : true) ? kRecModelShown : 0;
  b |= static_cast<uint8_t>(heldStatusBits & 0x78u); // aiming, stance, skill charge, knock-off

  uint8_t c = 0;
  if (mainState == 12)
    c |= 0x01;
  if (isFinishArtsTarget(false))
    c |= kRecMarkA; // takes part in the world's finishing-arts mode

  // The record as eight little-endian words, stored whole (see the layout in
  // enemy_sync_record.h) so the table's copy reads it straight back.
  const auto u16 = [](auto v) { return static_cast<uint64_t>(static_cast<uint16_t>(v)); };
  const uint64_t hp = static_cast<uint64_t>(param.param.hp);
  const uint64_t words[8] = {
      kind | u16(length) << 16 | static_cast<uint64_t>(getKey()) << 32,
      u16(toHalf(published.x)) | u16(toHalf(published.y)) << 16 | u16(toHalf(published.z)) << 32 |
          u16(toDegrees(yaw)) << 48,
      static_cast<uint64_t>(syncPlacementId()) | u16(toHalf(std::max(getMoveSpeed(), lastStepMoveSpeed))) << 32,
      // The turn's target angle while turning, else the facing.
      u16(toHalf(std::max(turnSpeed, lastStepTurnSpeed))) | u16(getMotionId()) << 16 |
          u16(toDegrees(isNotTurning() ? yaw : turnTargetAngle)) << 32,
      static_cast<uint64_t>(static_cast<uint32_t>(m_publishSequence)) | hp << 32,
      hp >> 32 | u16(toHalf(std::trunc(pendingValue))) << 32 |
          static_cast<uint64_t>(static_cast<uint8_t>(mainState)) << 48 |
          static_cast<uint64_t>(static_cast<uint8_t>(main != nullptr ? main->current.subState : StatusSet::kNone)) << 56,
      u16(moveMotionRequest) | static_cast<uint64_t>(static_cast<uint8_t>(modelFormLetter)) << 16 |
          static_cast<uint64_t>(a) << 32 | static_cast<uint64_t>(b) << 40 | static_cast<uint64_t>(c) << 48 |
          static_cast<uint64_t>(moving != 0 ? kMoveBitWalk : 0) << 56,
      u16(param.param.level) | static_cast<uint64_t>(holyChargeByte) << 16 |
          static_cast<uint64_t>(distanceToPlayerByte()) << 24,
  };
  out.writeWords(words);
}

uint8_t CChrEnemyCm::distanceToPlayerByte() const {
  const CChrManagerCm* manager = chrGameView().chrManager;
  const CChrBase* player = manager != nullptr ? manager->getPlayerChr() : nullptr;
  if (player == nullptr)
    return 255;
  const float distance = std::sqrt(horizontalDistanceSquared(player->position, position)) / 10.0f;
  if (!(distance < 255.0f))
    return 255;
  return static_cast<uint8_t>(std::lround(distance));
}

void CChrEnemyCm::lookAhead(const EnemySyncRecord& record, float4& published) const {
  if (moving == 0 || !(collisionDisplacement < kEpsilon))
    return;
  const CChrManagerCm* manager = chrGameView().chrManager;
  const CChrBase* player = manager != nullptr ? manager->getPlayerChr() : nullptr;
  const float4 reference = player != nullptr ? player->position : position;
  const float ref[3] = {reference.x, reference.y, reference.z};
  EnemySyncRecord located = record;
  located.write<uint16_t>(8, toHalf(position.x));
  located.write<uint16_t>(12, toHalf(position.z));
  const float n = static_cast<float>(std::max(1, located.sendInterval(ref)));
  const float d = (n * moveAccel + getMoveSpeed()) * n;
  const float4 target = moveDestination;
  if (!isFinitePosition(target))
    return;
  const float square = horizontalDistanceSquared(target, position);
  if (square > d * d) {
    const float length = std::sqrt(square);
    published.x = position.x + (target.x - position.x) / length * d;
    published.z = position.z + (target.z - position.z) / length * d;
  } else {
    published.x = target.x;
    published.z = target.z;
  }
  published.y = position.y;
}

// ---- Frame steps

void CChrEnemyCm::updateMain() {
  if ((m_received.bytes[EnemySyncRecord::kStateC] & kRecMarkB) != 0 && m_finishArtsWaitCountdown > -kEpsilon) {
    m_finishArtsWaitCountdown -= battleFrameStepOf();
    if (m_finishArtsWaitCountdown < kEpsilon)
      m_finishArtsWaitCountdown = kCountdownStopped;
  }
  CChrBase::updateMain();
}

float CChrEnemyCm::battleFrameStepOf() { return battleFrameStep(); }

void CChrEnemyCm::updateMove() {
  runReceivedEnemyCmCmds();
  CChrBase::updateMove();
}

void CChrEnemyCm::runReceivedEnemyCmCmds() {
  CCmCmdNode* node = m_receivedList.front();
  while (node != nullptr) {
    CCmCmdNode* next = m_receivedList.nextOf(node);
    const uint8_t result = receivedCmdApplier != nullptr ? receivedCmdApplier(*this, node) : uint8_t{kCmResultDone};
    if ((result & 7u) != 1 && result != kCmResultBusy) {
      m_receivedList.remove(node, true);
      node->process();
    }
    node = next;
  }
}

void CChrEnemyCm::updateLate() {
  CChrBase::updateLate();
  flushEnemyStateEvents();
  sendEnemyPeriodicUpdates();
}

void CChrEnemyCm::publishSyncState(bool /*force*/) {
  CEnemyManagerCm* manager = CEnemyManagerCm::instance();
  if (manager == nullptr)
    return;
  ++m_publishSequence;
  EnemySyncRecord record;
  buildSyncRecord(record);
  manager->updateLocalRecord(record, false);
}

void CChrEnemyCm::receiveMarks(bool lock) {
  const uint32_t others = ~(1u << static_cast<uint32_t>(NetMatching::getLocalIndex() & 31));
  const bool markA = (getEnemyTargetMaskA(this, lock) & others) != 0;
  const bool markB = (getEnemyTargetMaskB(this, lock) & others) != 0;
  uint8_t& c = m_received.bytes[EnemySyncRecord::kStateC];
  const bool wasB = (c & kRecMarkB) != 0;
  c = static_cast<uint8_t>((c & ~(kRecMarkA | kRecMarkB)) | (markA ? kRecMarkA : 0) | (markB ? kRecMarkB : 0));
  if (markB && !wasB)
    m_finishArtsWaitCountdown = kCountdownStart;
}

void CChrEnemyCm::receiveSyncState(bool lock) {
  if (isSyncSource()) {
    receiveMarks(lock);
    return;
  }
  CEnemyManagerCm* manager = CEnemyManagerCm::instance();
  if (manager == nullptr)
    return;
  receiveMarks(lock);
  const CChrStatusMain* main = getMainStatusObject();
  if (main == nullptr || isLeavingStatus(*main))
    return;
  EnemySyncRecord fetched = m_received;
  fetched.write<uint32_t>(EnemySyncRecord::kKey, getKey());
  fetched.write<uint32_t>(EnemySyncRecord::kPlacement, syncPlacementId());
  const int32_t local = NetMatching::getLocalIndex();
  if (isSyncTarget()) {
    const int32_t host = NetMatching::isInSession() ? 0 : coopSessionState().cachedHostIndex;
    if (host == 255 || host == local || !manager->readRecord(host, &fetched, lock))
      return;
  } else {
    const uint8_t member = manager->readNearestRecord(&fetched, lock);
    if (member == CEnemyManagerCm::kNoMember || member == local)
      return;
  }
  const uint8_t before = m_received.bytes[EnemySyncRecord::kStateA];
  m_received = fetched;
  uint8_t& a = m_received.bytes[EnemySyncRecord::kStateA];
  if ((a & kRecValid) != 0)
    a = static_cast<uint8_t>((a & ~kRecWarp) | kRecNew | (before & kRecWarp));
}

const EnemyReceivedState& CChrEnemyCm::decodeReceived() {
  const EnemySyncRecord& r = m_received;
  // The three position halves and the facing word after them: lane 3 is not a half.
  m_decoded.position = unpackHalf4(r.read<uint64_t>(8) & 0x0000FFFFFFFFFFFFull);
  m_decoded.facing = static_cast<float>(r.read<int16_t>(14)) * kDegToRad;
  m_decoded.moveSpeed = fromHalf(r.read<uint16_t>(EnemySyncRecord::kMoveSpeed));
  m_decoded.targetFacing = static_cast<float>(r.read<int16_t>(28)) * kDegToRad;
  return m_decoded;
}

void CChrEnemyCm::applySyncState(bool force) {
  uint8_t& a = m_received.bytes[EnemySyncRecord::kStateA];
  if (!force && (a & kRecNew) == 0)
    return;
  a = static_cast<uint8_t>(a & ~kRecNew);
  decodeReceived();
  const EnemySyncRecord& r = m_received;
  const int32_t sequence = static_cast<int32_t>(r.sequence());
  const int16_t motion = r.read<int16_t>(48);
  const bool walk = (r.bytes[55] & kMoveBitWalk) != 0;
  const uint8_t b = r.bytes[EnemySyncRecord::kStateB];
  const uint8_t c = r.bytes[EnemySyncRecord::kStateC];
  if (isSyncTarget()) {
    const bool dying = getMainState() == 7;
    const int64_t hp = r.read<int64_t>(36);
    // A peer's HP can be any 64-bit value: the difference saturates.
    if (hp != param.param.hp && !dying)
      changeHpBy(saturatingAdd(hp, saturatingNegate(param.param.hp)));
    const uint16_t level = r.read<uint16_t>(56);
    if (level != param.param.level)
      setLevel(level, static_cast<uint32_t>(param.param.experience));
    const float gaugeValue = fromHalf(r.read<uint16_t>(EnemySyncRecord::kPendingValue));
    if (!dying && !std::isnan(gaugeValue))
      gauge.value = std::clamp(gaugeValue, 0.0f, gauge.maximum);
    if ((b & kRecModelShown) != 0) {
      const bool battle = (a & kRecBattle) != 0;
      if (battle != isInBattle())
        setBattleMode(battle);
    }
    if ((a & kRecWarp) != 0) {
      a = static_cast<uint8_t>(a & ~kRecWarp);
      if (!isOwnerLive()) {
        requestWarp(m_decoded.position, false, 0);
        setDirection(m_decoded.facing);
      }
      requestMainStatus(r.bytes[46], r.bytes[47]);
    } else if ((b & kRecModelShown) != 0) {
      // Statuses the source no longer holds end here too.
      heldStatusBits = static_cast<uint8_t>(heldStatusBits & (b | ~0x78u));
      if ((c & 0x01) == 0 && getMainState() == 12)
        ++holyChargeCancels;
      followReceivedPosition(sequence, motion, m_decoded.position, walk, m_decoded.moveSpeed, m_decoded.facing);
    }
  } else if ((a & kRecNoFollow) == 0 && (isMainStatusNeutral() || isMainStatusState3())) {
    followReceivedPosition(sequence, motion, m_decoded.position, walk, m_decoded.moveSpeed, m_decoded.facing);
  }
  m_lastAppliedSequence = sequence;
}

void CChrEnemyCm::changeHpBy(int64_t delta) {
  const int64_t before = param.param.hp;
  changeHp(delta);
  if (before > 0 && param.param.hp <= 0)
    ++defeats;
}

// ---- Following

void CChrEnemyCm::followReceivedPosition(int32_t sequence, int16_t motionValue, const float4& target, bool walk,
                                         float speed, float facing) {
  if (sequence == m_lastAppliedSequence || isOwnerLive() || heldByGimmick)
    return;
  const bool finite = isFinitePosition(target);
  // A speed that is not a number counts as none (the default rate).
  const float received = std::isfinite(speed) ? speed : 0.0f;
  const uint8_t c = m_received.bytes[EnemySyncRecord::kStateC];
  if ((c & kRecWarpTarget) != 0 || needsWarp(target)) {
    if (!isBusyWithAction() && (c & kRecMarkB) == 0) {
      // requestWarp sends a position that is not finite to its far-away default.
      requestWarp(target, false, 0);
      setDirection(facing);
    }
    return;
  }
  if (!finite)
    return;
  if (isMainStatusNeutral() || isMainStatusState3()) {
    if (canAct(false)) {
      if (horizontalDistanceSquared(target, position) > 0.0f || target.y != position.y) {
        rememberDirClass(target);
        const float rate = received < kEpsilon ? getRunSpeed() : received;
        if (walk || horizontalDistanceSquared(target, position) >= 1.0f)
          moveToPosition(target, rate, 0.0f, false, 0.0f, kTurnDirectionNone);
        else
          requestWarp(target, false, 0);
      }
      turnToward(facing);
      return;
    }
    walkToReceivedPosition(target, received, facing, motionValue, pickMoveMotion(received));
    return;
  }
  if (!isBusyWithAction() && (c & kRecMarkB) == 0)
    walkToReceivedPosition(target, received, facing, motionValue, -1);
}

int32_t CChrEnemyCm::pickMoveMotion(float speed) const {
  const int32_t run = getRunMotionId();
  const int32_t received = m_received.read<int16_t>(26);
  const float middle = (getWalkSpeed() + getRunSpeed()) * 0.5f;
  return received == run || speed > middle ? run : getWalkMotionId();
}

void CChrEnemyCm::rememberDirClass(const float4& target) {
  if (!isHumanModel())
    return;
  const float heading = std::atan2(target.x - position.x, target.z - position.z);
  m_moveDirClass = static_cast<uint8_t>(classifyAngleDirection(heading - yaw));
}

void CChrEnemyCm::turnToward(float facing) {
  if (std::fabs(facing - yaw) < kEpsilon)
    return;
  uint8_t direction = kTurnDirectionNone;
  setTurnTarget(facing, 0.0f, false, direction);
}

bool CChrEnemyCm::needsWarp(const float4& target) const {
  if (skillForbidsWarp || (m_received.bytes[EnemySyncRecord::kStateC] & kRecMarkB) != 0)
    return false;
  if (!isFrameSliceDue(6, 2 * spreadNumber()))
    return false;
  // A difference that is not a number fails every test: no warp.
  if (std::fabs(target.y - position.y) >= 3.0001f)
    return true;
  const float square = horizontalDistanceSquared(target, position);
  if (square >= 100.0001f)
    return true;
  const float radius = getCollisionRadius();
  if (radius > kEpsilon && square > radius * radius && collisionTest != nullptr)
    return !collisionTest(*this, position, target);
  return false;
}

void CChrEnemyCm::walkToReceivedPosition(const float4& target, float speed, float facing, int16_t motionRequest,
                                         int32_t motion) {
  if (!isFinitePosition(target))
    return;
  const float rate = speed < kEpsilon || !std::isfinite(speed) ? getWalkSpeed() : speed;
  (void)motionRequest;
  if (horizontalDistanceSquared(target, position) > 0.0f || target.y != position.y) {
    moveToPosition(target, rate, 0.0f, false, 0.0f, kTurnDirectionNone);
    rememberDirClass(target);
    if (motion >= 0)
      requestedMoveMotion = motion;
  } else {
    requestWarp(target, false, 0);
  }
  turnToward(facing);
  if (isMoveStatusIdle(false) && isNotTurning()) {
    requestMoveState(0);
    m_moveDirClass = kNoDirClass;
  }
}

// ---- Damage

void CChrEnemyCm::accumulateDamage(int64_t loss, uint32_t attackerKey, bool fromFlaggedObject, bool objectFlag20) {
  if (!NetMatching::isInSession())
    return;
  if (objectFlag20 && isSyncReplica())
    return;
  const int64_t total = std::clamp<int64_t>(int64_t{m_damage.loss} + loss, std::numeric_limits<int32_t>::min(),
                                            std::numeric_limits<int32_t>::max());
  m_damage.loss = static_cast<int32_t>(total);
  m_damage.attackerKey = attackerKey;
  if (fromFlaggedObject)
    m_damage.flags |= DamageReport::kFromFlaggedObject;
  else if (loss > 0)
    m_damage.flags |= DamageReport::kPositiveLoss;
}

void CChrEnemyCm::keepGainForSource(int32_t amount) {
  m_pendingGain = static_cast<int32_t>(std::clamp<int64_t>(int64_t{m_pendingGain} + amount,
                                                           std::numeric_limits<int32_t>::min(),
                                                           std::numeric_limits<int32_t>::max()));
}

void CChrEnemyCm::applyRemoteDamage(const DamageReport& report) {
  if (report.loss == 0)
    return;
  CChrBase* attacker = nullptr;
  if (const CChrManagerCm* manager = chrGameView().chrManager)
    attacker = manager->resolveChrId(report.attackerKey >> 16, report.attackerKey & 0xFFu, nullptr, false);
  const CChrStatusMain* main = getMainStatusObject();
  if (main != nullptr && !isLeavingStatus(*main) && param.param.hp > 0 && (downByte & 1u) == 0) {
    if (attacker != nullptr) {
      setLastAttacker(attacker);
      if ((report.flags & DamageReport::kPositiveLoss) != 0)
        ++hitFlashes;
    }
    buff.clearByFlagMask(kHitBuffMask, kKeptBuffTypes);
  }
  changeHpBy(-int64_t{report.loss});
}

// ---- Sends

bool CChrEnemyCm::sendCommand(uint8_t id, uint8_t mode, const uint8_t* record, uint32_t length, bool extraFlag) {
  // Records of commands 3 and 22 go as the command's data, every other one
  // is the request's payload record.
  CEnemyCmCmdObj command(*this);
  command.args.data = record;
  command.args.dataLength = length;
  CmCmdRequest request;
  request.id = id;
  request.mode = mode;
  request.payload = reinterpret_cast<const CmCmdPayload*>(record);
  request.extraFlag = extraFlag ? 1 : 0;
  ++sendsTried;
  return runCmCmdRequest(nullptr, command, request, kCmSendNow);
}

namespace {

// The node's sub-record {kind, param, u16 length, data}: its kind and data
// (length - 4 bytes within the node's payload), false when it does not fit.
bool storedEvent(const CCmCmdNode& node, uint32_t skip, uint8_t* kind, const uint8_t** data, uint32_t* length) {
  if (node.payload == nullptr || node.size < skip + 4)
    return false;
  const uint8_t* sub = node.payload + skip;
  uint16_t total;
  std::memcpy(&total, sub + 2, 2);
  if (total < 4 || total > node.size - skip)
    return false;
  *kind = sub[0];
  *data = sub + 4;
  *length = total - 4u;
  return true;
}

void completeAndPop(ICmdQueue<CCmCmdNode>& queue) {
  CCmCmdNode* node = queue.front();
  node->state = kCmNodeDone;
  node->process();
  queue.pop();
}

} // namespace

void CChrEnemyCm::flushEnemyStateEvents() {
  const uint32_t count = m_stateQueue.getCount();
  for (uint32_t i = 0; i < count && !m_stateQueue.isEmpty(); ++i) {
    CCmCmdNode* node = m_stateQueue.front();
    uint8_t kind = 0;
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    if (node->commandId() == 4 && storedEvent(*node, sizeof(CmCmdChrHead), &kind, &data, &length))
      sendStateEvent(kind, data, length);
    completeAndPop(m_stateQueue);
  }
}

void CChrEnemyCm::sendStateEvent(uint8_t kind, const uint8_t* data, uint32_t length) {
  uint32_t expected = 0;
  switch (kind) {
  case 5:
  case 6: {
    uint8_t out[32] = {};
    if (length >= 4)
      std::memcpy(out, data, 4); // skill id, flag byte, byte 3 (reduced below)
    out[2] = static_cast<uint8_t>((out[2] & 0x78u) | (isInBattle() ? 4u : 0u) | std::min<uint8_t>(out[2] & 3u, 3));
    out[3] = std::min<uint8_t>(out[3], 64);
    if (length >= 8) {
      uint32_t targetKey;
      std::memcpy(&targetKey, data + 4, 4);
      targetKey &= 0xFFFFC0FFu; // flag byte reduced to bits 6-7
      std::memcpy(out + 4, &targetKey, 4);
    }
    const uint16_t p[3] = {toHalf(position.x), toHalf(position.y), toHalf(position.z)};
    std::memcpy(out + 12, p, 6);
    const int16_t facing = toDegrees(isNotTurning() ? yaw : turnTargetYaw());
    std::memcpy(out + 18, &facing, 2);
    // The slot-39 character's key: at 28 of a full 32-byte record, at 20 of
    // the 24-byte record a skill use stores.
    if (length >= 24) {
      uint32_t other;
      std::memcpy(&other, data + (length >= 32 ? 28 : 20), 4);
      other &= 0xFFFFC0FFu;
      std::memcpy(out + 28, &other, 4);
    }
    const SubRecord<32> sub(6, 0, out, 32);
    sendCommand(4, kCmModeFixedKept, sub.bytes, sizeof sub.bytes, isFinishArtsTarget(false));
    return;
  }
  case 21: {
    uint8_t out[8] = {};
    const uint16_t p[3] = {toHalf(position.x), toHalf(position.y), toHalf(position.z)};
    std::memcpy(out, p, 6);
    const int16_t facing = toDegrees(isNotTurning() ? yaw : turnTargetYaw());
    std::memcpy(out + 6, &facing, 2);
    const SubRecord<8> sub(21, 0, out, 8);
    sendCommand(4, kCmModeFixedKept, sub.bytes, sizeof sub.bytes, true);
    return;
  }
  case 8:
  case 9:
  case 10:
    expected = 2;
    break;
  case 11:
    expected = 4;
    break;
  case 12:
  case 14:
  case 15:
    expected = 8;
    break;
  case 13:
    expected = 20;
    break;
  default:
    return;
  }
  // A stored event shorter than its kind's data is not sent.
  if (length < expected)
    return;
  SubRecord<20> sub(kind, 0, data, expected);
  sendCommand(4, kCmModeFixedKept, sub.bytes, 4 + expected, false);
}

float CChrEnemyCm::turnTargetYaw() const { return turnTargetAngle; }

void CChrEnemyCm::sendEnemyPeriodicUpdates() {
  if (!NetMatching::isInSession())
    return;
  const int32_t n = spreadNumber();
  if (m_damage.attackerKey != 0 && m_damage.loss != 0 && isFrameSliceDue(7, 4 * n)) {
    if (getScriptFlag(26)) {
      m_damage = DamageReport{};
    } else if (sendCommand(3, kCmModeFixedKept, reinterpret_cast<const uint8_t*>(&m_damage), sizeof m_damage,
                           false)) {
      m_damage = DamageReport{};
    }
  }
  if (isSyncTarget() && !isSyncSource()) {
    if (isFrameSliceDue(7, 4 * (n + 8))) {
      if (m_pendingGain > 0) {
        const SubRecord<4> sub(1, 5, &m_pendingGain, 4);
        if (sendCommand(75, kCmModeFixedKept, sub.bytes, sizeof sub.bytes, false))
          m_pendingGain = 0;
      }
      flushEnemyCmQueue(m_hitQueue);
    }
    flushEnemyCmQueue(m_skillQueue);
    return;
  }
  if (isSyncSource()) {
    const uint32_t cycle = gameFrameCounter() / 127u;
    const bool listDue = isFrameSliceDue(7, 4 * (n + 8));
    if (listDue && (cycle & 1u) != 0 && hateEntryCollector != nullptr) {
      uint8_t entries[kCmFluidPayloadMax - sizeof(CmCmdChrHead)];
      uint8_t marker = periodicListMarker;
      const uint32_t length = hateEntryCollector(*this, entries, sizeof entries, &marker);
      if (length != 0) {
        sendCommand(22, kCmModeFluidKept, entries, length, false);
        periodicListMarker = marker;
      }
    }
    if (isFrameSliceDue(7, 4 * (n + 16))) {
      const int32_t kind = cycle % 3u == 1 ? 2 : cycle % 3u == 2 ? 3 : 1;
      uint8_t record[kCmFluidPayloadMax - sizeof(CmCmdChrHead)];
      const int32_t length = writeBuffListRecord(*this, record, kind);
      if (length > 0 && static_cast<size_t>(length) + 4 <= sizeof record) {
        // The buff event record {list kind, 0, u16 length, data}.
        std::memmove(record + 4, record, static_cast<size_t>(length));
        record[0] = static_cast<uint8_t>(kind);
        record[1] = 0;
        const uint16_t total = static_cast<uint16_t>(length + 4);
        std::memcpy(record + 2, &total, 2);
        sendCommand(69, kCmModeFluidOnce, record, static_cast<uint32_t>(total), false);
      }
      flushEnemyCmQueue(m_hitQueue);
    } else if (listDue) {
      flushEnemyCmQueue(m_hitQueue);
    }
    return;
  }
  if (isFrameSliceDue(7, 4 * n))
    flushEnemyCmQueue(m_hitQueue);
}

void CChrEnemyCm::flushEnemyCmQueue(TCmCmdQueueFixed<kCmdQueueSize>& queue) {
  if (queue.isEmpty())
    return;
  CCmCmdNode* node = queue.front();
  if (node->payload != nullptr && node->size >= 1) {
    const uint8_t* p = node->payload;
    const uint32_t size = node->size;
    const bool extra = size >= 2 && (p[1] & kCmFlagLarge) != 0;
    switch (p[0]) {
    case 1:
      if (size >= 2 + kHitEventSize) {
        uint8_t data[20] = {};
        std::memcpy(data, p + 2, kHitEventSize);
        data[9] &= 0xC0u; // the attacker key's flag byte: bits 6 and 7
        const SubRecord<20> sub(1, 0, data, 20);
        sendCommand(51, kCmModeFixedOnce, sub.bytes, sizeof sub.bytes, extra);
      }
      break;
    case 2:
      if (size >= 2 + kValueEventSize) {
        uint8_t data[12] = {};
        std::memcpy(data, p + 2, kValueEventSize);
        data[1] &= 0xC0u;
        const SubRecord<12> sub(2, 0, data, 12);
        sendCommand(51, kCmModeFixedOnce, sub.bytes, sizeof sub.bytes, extra);
      }
      break;
    case 3:
      if (size >= 2 + 2) {
        const SubRecord<2> sub(3, 0, p + 2, 2);
        sendCommand(51, kCmModeFixedOnce, sub.bytes, sizeof sub.bytes, extra);
      }
      break;
    default:
      break;
    }
  }
  completeAndPop(queue);
}

// ---- Received-state setters

void CChrEnemyCm::setReceivedBit(uint32_t offset, uint8_t bit, bool on) {
  if (!isSyncReplica())
    return;
  uint8_t& byte = m_received.bytes[offset];
  byte = static_cast<uint8_t>(on ? (byte | bit) : (byte & ~bit));
}

void CChrEnemyCm::onRemoteSkillKindA(bool on) { setReceivedBit(EnemySyncRecord::kStateB, 0x08, on); }
void CChrEnemyCm::onRemoteSkillKindB(bool on) { setReceivedBit(EnemySyncRecord::kStateB, 0x10, on); }
void CChrEnemyCm::onRemoteSkillCharge(bool on) { setReceivedBit(EnemySyncRecord::kStateB, 0x20, on); }
void CChrEnemyCm::onRemoteBulletKnockOff(bool on) { setReceivedBit(EnemySyncRecord::kStateB, 0x40, on); }
void CChrEnemyCm::onSyncHook288(bool on) { setReceivedBit(EnemySyncRecord::kStateC, 0x01, on); }
void CChrEnemyCm::onSyncHook289(bool on) { setReceivedBit(EnemySyncRecord::kStateC, 0x02, on); }

void CChrEnemyCm::onSyncHook290(const float4& target, float facing, bool on) {
  if (!isSyncReplica())
    return;
  uint8_t& c = m_received.bytes[EnemySyncRecord::kStateC];
  if (!on) {
    c = static_cast<uint8_t>(c & ~kRecWarpTarget);
    return;
  }
  c |= kRecWarpTarget;
  m_received.write<uint16_t>(8, toHalf(target.x));
  m_received.write<uint16_t>(10, toHalf(target.y));
  m_received.write<uint16_t>(12, toHalf(target.z));
  m_received.write<int16_t>(14, toDegrees(facing));
  m_received.write<uint32_t>(EnemySyncRecord::kSequence, m_received.sequence() + 1u);
}

bool CChrEnemyCm::pushReceivedCmCmd(CCmCmdNode* node) {
  return node != nullptr && m_receivedList.pushBack(node, true);
}

CCmCmdNode* CChrEnemyCm::getCmdQueueFront() { return m_cmdQueue.isEmpty() ? nullptr : m_cmdQueue.front(); }
const CCmCmdNode* CChrEnemyCm::getCmdQueueFront() const {
  return m_cmdQueue.isEmpty() ? nullptr : m_cmdQueue.front();
}
