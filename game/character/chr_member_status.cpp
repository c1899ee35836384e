#include "game/character/chr_member_status.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "game/character/chr_base_cm.h"
#include "game/character/chr_controller.h"
#include "game/character/chr_game_view.h"
#include "game/character/chr_player_cm.h"
#include "game/character/chr_records.h"
#include "game/event/script_contexts.h"
#include "game/online/net_matching.h"
#include "system/math/math_helpers.h"

namespace {

constexpr float kEpsilon = 0.0001f;
constexpr float kRadToDeg = 57.29577951308232f;
constexpr float kFrames = static_cast<float>(kMemberStatusLookAheadFrames);
constexpr uint32_t kProgressPublishedByte = 262;
constexpr uint8_t kNone = StatusSet::kNone;

using E = CmMemberEntry;

std::atomic<uint32_t> s_sequence{0};
std::atomic<uint8_t> s_flags68{0};
std::atomic<uint8_t> s_flags69{0};
std::atomic<uint8_t> s_mode{0};

// The two state slots of a status: the current state and the reserved one
// (the current again while nothing is reserved).
struct Slots {
  uint8_t a = kNone;
  uint8_t b = kNone;
  bool either(uint8_t state) const { return a == state || b == state; }
  bool eitherIn(uint8_t lo, uint8_t hi) const { return (a >= lo && a <= hi) || (b >= lo && b <= hi); }
  bool bothSet() const { return a != kNone && b != kNone; }
};

Slots slotsOf(const CChrStatus* s) {
  if (s == nullptr)
    return {};
  return {s->current.state, s->hasReservation() ? s->reserved.state : s->current.state};
}

bool isActive(const CChrStatus* s) { return s != nullptr && s->isActive(); }

template <class T>
void put(uint8_t* out, uint32_t offset, T value) {
  std::memcpy(out + offset, &value, sizeof value);
}

void putHalves(uint8_t* out, uint32_t offset, const float4& v) {
  put<uint16_t>(out, offset, floatToHalfBits(v.x));
  put<uint16_t>(out, offset + 2, floatToHalfBits(v.y));
  put<uint16_t>(out, offset + 4, floatToHalfBits(v.z));
}

void putI64(uint8_t* out, uint32_t offset, int64_t value) {
  put<uint32_t>(out, offset, static_cast<uint32_t>(static_cast<uint64_t>(value)));
  put<uint32_t>(out, offset + 4, static_cast<uint32_t>(static_cast<uint64_t>(value) >> 32));
}

// Truncated whole degrees; 0 for a facing that does not fit 16 bits.
int16_t wholeDegrees(float radians) {
  const float degrees = radians * kRadToDeg;
  if (!(degrees > -32768.0f && degrees < 32768.0f))
    return 0;
  return static_cast<int16_t>(degrees);
}

int16_t clampFrame(float frame) {
  if (!(frame >= -32768.0f))
    return frame != frame ? 0 : -32768;
  if (frame >= 32767.0f)
    return 32767;
  return static_cast<int16_t>(frame);
}

// The conditions under which position and facing look ahead: a move is
// armed, the speed values are still (the second only for main states 1, 4,
// 5, 8, 11), and the main status is set in both slots and in state 3 in neither.
bool looksAhead(const CChrBase& chr) {
  if (chr.moving == 0 || !(chr.getMoveSpeed() < kEpsilon))
    return false;
  const Slots main = slotsOf(chr.getMainStatusObject());
  const bool secondToo = main.either(1) || main.either(4) || main.either(5) || main.either(8) || main.either(11);
  if (secondToo && !(chr.frameSpeed < kEpsilon))
    return false;
  return main.bothSet() && !main.either(3);
}

// Down: the main status in state 7 with a sub-state above 7.
bool isDown(const CChrStatus* main) { return main != nullptr && main->current.state == 7 && main->current.subState > 7; }

uint8_t progressByte(uint16_t charaId) {
  const CHR_PROGRESS_DATA* progress = getChrProgressData(charaId);
  return progress != nullptr ? reinterpret_cast<const uint8_t*>(progress)[kProgressPublishedByte] : 0;
}

bool isPlayerInput(const CChrBase& chr) {
  const CChrControllerBase* c = chr.getController();
  return c != nullptr && c->getKind() == CChrControllerBase::kKindPlayer;
}

uint8_t flags64(const CChrBase& chr) {
  const CChrStatus* main = chr.getMainStatusObject();
  const Slots m = slotsOf(main);
  uint8_t f = E::kF64Valid;
  if (isActive(chr.getStatus(CChrBase::kBattleStatusId5)) && !m.either(7))
    f |= E::kF64Battle;
  if (isDown(main))
    f |= E::kF64Down;
  if (chr.sitStatus.current.state == 2 && chr.sitStatus.seated != 0)
    f |= E::kF64SitHold;
  return f;
}

uint8_t flags65(const CChrBase& chr) {
  uint8_t f = 0;
  if (isActive(chr.getStatus(25)))
    f |= E::kF65Status25;
  const CChrStatus* s26 = chr.getStatus(26);
  if (isActive(s26) && s26->current.state != 2 && s26->current.state != 5)
    f |= E::kF65Status26;
  if (isActive(chr.getStatus(17)))
    f |= E::kF65Skill17;
  if (isActive(chr.getStatus(18)))
    f |= E::kF65Skill18;
  if (chr.sklCharge.isActive())
    f |= E::kF65SkillCharge;
  if (chr.bltKnockOff.isActive())
    f |= E::kF65KnockOff;
  return f;
}

uint8_t flags66(const CChrBase& chr) {
  uint8_t f = 0;
  const uint8_t holy = chr.holyCharge.current.state;
  if (slotsOf(chr.getMainStatusObject()).either(12) || (holy != kNone && holy < 5))
    f |= E::kF66HolyCharging;
  if (holy == 5)
    f |= E::kF66HolyCharged;
  if (isActive(chr.getStatus(CChrBase::kLadderStatusId)))
    f |= E::kF66Ladder;
  return f;
}

// Walk and run bits of the move status (2).
uint8_t flags67(const CChrBase& chr) {
  uint8_t f = 0;
  if ((chr.actionFlags & 1u) != 0)
    f |= E::kF67ActionFlag;
  const Slots move = slotsOf(chr.getStatus(2));
  const bool special = move.either(4) || move.either(11) || move.either(18) || move.either(24) || move.either(27);
  const bool absent = chr.getStatus(2) == nullptr || !isActive(chr.getStatus(2));
  if (absent || !move.eitherIn(8, 14) || !special) {
    f |= E::kF67Walk;
  } else if (move.eitherIn(1, 7)) {
    f |= E::kF67Walk;
  }
  if (move.eitherIn(15, 20) && !special)
    f |= E::kF67Run;
  return f;
}

uint8_t flags68(const CChrBase& chr) {
  const CChrStatus* main = chr.getMainStatusObject();
  const Slots m = slotsOf(main);
  const bool idle = main != nullptr ? m.either(0) : chr.idleTime > 0.0f;
  const bool script = isEventScriptRunning();
  uint8_t f = 0;
  if ((idle || m.either(7)) && getGameMainModeByte() == 3 && !script)
    f |= E::kF68Idle;
  else if (script)
    f |= E::kF68Script;
  return f;
}

} // namespace

PublishedMemberFlags publishedMemberFlags() {
  return {s_flags68.load(std::memory_order_relaxed), s_flags69.load(std::memory_order_relaxed),
          s_mode.load(std::memory_order_relaxed)};
}

uint32_t nextMemberStatusSequence() { return s_sequence.load(std::memory_order_relaxed); }

void resetMemberStatusPublishing() {
  s_sequence.store(0, std::memory_order_relaxed);
  s_flags68.store(0, std::memory_order_relaxed);
  s_flags69.store(0, std::memory_order_relaxed);
  s_mode.store(0, std::memory_order_relaxed);
}

float4 predictSyncPosition(const CChrBase& chr) {
  float4 p = chr.position;
  if (!looksAhead(chr))
    return p;
  const float limit = std::max(kFrames * (kFrames * chr.moveAccel + chr.getMoveSpeed()), 0.0f);
  const float4& target = chr.moveDestination;
  const float dx = target.x - p.x;
  const float dz = target.z - p.z;
  const float distanceSq = dx * dx + dz * dz;
  if (distanceSq - kEpsilon > limit * limit) {
    const float scale = limit / std::sqrt(distanceSq);
    p.x = p.x + dx * scale;
    p.z = p.z + dz * scale;
  } else {
    p.x = target.x;
    p.z = target.z;
  }
  return p;
}

float predictSyncFacing(const CChrBase& chr) {
  const float facing = chr.yaw;
  if (chr.turnRequested == 0 || !looksAhead(chr))
    return facing;
  const float target = chr.turnTargetAngle;
  const float difference = wrapAnglePi(target - facing);
  if (chr.turnSpeed != 0.0f) {
    const float step = std::max(kFrames * chr.turnSpeed, 0.0f);
    if (std::fabs(difference) <= step)
      return target;
    return difference > 0.0f ? facing + step : facing - step;
  }
  const float move = kFrames * kMemberStatusTurnFraction * difference;
  if (std::fabs(move) < kMemberStatusOneDegree)
    return target;
  return facing + move;
}

void writeMemberStatusOf(const CChrBaseCm_& chr, uint8_t* out) {
  std::memset(out, 0, E::kFullSize);
  const CChrStatusMain* main = chr.getMainStatusObject();
  const float4 position = predictSyncPosition(chr);
  putHalves(out, E::kPosition, position);
  put<int16_t>(out, E::kFacing, wholeDegrees(predictSyncFacing(chr)));
  put<uint32_t>(out, E::kPlacement, chr.getMapPlacementId(nullptr));
  put<uint16_t>(out, E::kMoveSpeed, floatToHalfBits(std::max(chr.getMoveSpeed(), chr.frameSpeed)));
  const uint16_t charaId = static_cast<uint16_t>(chr.getKey() >> 16);
  put<uint16_t>(out, E::kCharaId, charaId);
  put<uint16_t>(out, E::kMotionSpeed, floatToHalfBits(chr.getMotionPlaySpeed()));
  put<uint16_t>(out, E::kMotionId, static_cast<uint16_t>(chr.getMotionId(0)));
  const CChrStatus* battle = chr.getStatus(CChrBase::kBattleStatusId5);
  const bool battleBelow2 = battle == nullptr || battle->current.state == kNone || battle->current.state < 2;
  put<uint16_t>(out, E::kHumanBattle, chr.isHumanModel() && battleBelow2 ? 1 : 0);
  if (chr.getModel() != nullptr)
    put<int16_t>(out, E::kMotionFrame,
                 clampFrame(std::min(chr.getCurrentMotionFrame(), chr.getCurrentMotionLength())));
  put<uint16_t>(out, E::kLevel, chr.getLevel());

  // Secondary action: the ladder (status 1 active, state 1 in neither slot).
  const CChrStatus* ladder = chr.getStatus(CChrBase::kLadderStatusId);
  if (isActive(ladder) && !slotsOf(ladder).either(1)) {
    out[E::kSecondary] = E::kSecondaryLadder;
    if (const auto* l = static_cast<const CChrStatusLadder*>(ladder); l->ladderId != 0xFFFF)
      put<uint16_t>(out, E::kSecondaryId, l->ladderId);
  }
  out[E::kMainState] = static_cast<uint8_t>(chr.getMainState());
  out[E::kSubState] = main != nullptr ? main->current.subState : kNone;
  out[E::kFlags64] = flags64(chr);
  out[E::kFlags65] = flags65(chr);
  out[E::kFlags66] = flags66(chr);
  out[E::kFlags67] = flags67(chr);
  out[E::kFlags68] = flags68(chr);
  const uint8_t holyKind = static_cast<uint8_t>(chr.holyCharge.chargeKind & 0x0Fu);
  const int32_t holyLevel = chr.getHolyChargeLevel(holyKind, chr.holyCharge.current.state == 5);
  out[E::kHolyCharge] = static_cast<uint8_t>(holyKind | (holyLevel & 0x0F) << 4);

  // Mode byte and its data.
  uint8_t mode = E::kModeValues;
  bool modeSet = false;
  const CChrStatusSit& sit = chr.sitStatus;
  if (sit.isActive()) {
    const Slots s = slotsOf(&sit);
    if (s.a != 0 && s.b != 0 && sit.seated == 0 && !s.either(2)) {
      if (s.either(1)) {
        mode = E::kModeSit;
        modeSet = true;
      }
    } else if (sit.seated == 0) {
      out[E::kSecondary] = E::kSecondarySeat;
      if (sit.seatId >= 0)
        put<uint16_t>(out, E::kSecondaryId, static_cast<uint16_t>(sit.seatId));
      mode = E::kModeSit;
      modeSet = true;
    }
  }
  if (modeSet) {
    put<float>(out, E::kSitPosition, position.x);
    put<float>(out, E::kSitPosition + 4, position.y);
    put<float>(out, E::kSitPosition + 8, position.z);
  } else {
    putI64(out, E::kHp, chr.getHp());
    putI64(out, E::kMaxHp, chr.getMaxHp());
    put<uint16_t>(out, E::kWord52, static_cast<uint16_t>(chr.param.param.hp2));
    put<uint16_t>(out, E::kWord54, static_cast<uint16_t>(chr.param.param.hp2Max));
  }
  if (mode < 160 || mode > 223)
    mode = 0;
  if (isDown(main) && chr.isMainStateHeld()) {
    mode = E::kModeDown;
    std::memset(out + E::kModeData, 0, E::kModeDataSize);
    put<uint16_t>(out, E::kDownCountdown, static_cast<uint16_t>(std::max(chr.reviveTimer, 0.0f)));
    out[E::kDownReviveByte] = chr.reviveCount;
  }
  out[E::kMode] = mode;
  out[E::kProgressByte] = progressByte(charaId);
}

void writeMemberStatusShortOf(const CChrBaseCm_& chr, uint8_t* out) {
  std::memset(out, 0, E::kShortSize);
  const CChrStatusMain* main = chr.getMainStatusObject();
  const uint16_t charaId = static_cast<uint16_t>(chr.getKey() >> 16);
  put<uint16_t>(out, E::kShortLevel, chr.getLevel());
  put<uint16_t>(out, E::kShortCharaId, charaId);
  putI64(out, E::kShortHp, chr.getHp());
  putI64(out, E::kShortMaxHp, chr.getMaxHp());
  out[E::kShortFlagsA] = static_cast<uint8_t>(flags64(chr) & (E::kF64LowBits | E::kF64Battle | E::kF64Down));
  if (isActive(chr.getStatus(CChrBase::kLadderStatusId)))
    out[E::kShortFlagsB] = E::kShortFlagLadder;
  out[E::kShortMainState] = main != nullptr ? main->current.state : (isPlayerInput(chr) ? kNone : 0);
  out[E::kShortSubState] = main != nullptr ? main->current.subState : kNone;
  if (isDown(main) && chr.isMainStateHeld()) {
    out[E::kShortMode] = E::kModeDown;
    // Peers read the countdown and the revive byte over the low bytes of HP.
    put<uint16_t>(out, E::kShortDownCountdown, static_cast<uint16_t>(std::max(chr.reviveTimer, 0.0f)));
    out[E::kShortDownReviveByte] = chr.reviveCount;
  }
  out[E::kShortProgressByte] = progressByte(charaId);
}

// ---- The character's slots

void CChrBaseCm::writeMemberStatus(uint8_t* out) const { writeMemberStatusOf(*this, out); }

void CChrBaseCm::writeMemberStatusShort(uint8_t* out) const { writeMemberStatusShortOf(*this, out); }

bool CChrBaseCm::isPublishedModeFour() const { return (s_mode.load(std::memory_order_relaxed) & 7u) == 4; }

bool CChrBaseCm::isPublishedMapFlag() const { return (s_flags69.load(std::memory_order_relaxed) & 1u) != 0; }

void CChrBaseCm::publishSyncState(bool lock) {
  const int32_t local = NetMatching::getLocalIndex();
  CCmShareData* share = GetCmShareData();
  if (share == nullptr || local != getOwnerIndex() || local < 0 || local > 3)
    return;
  CmMemberEntry* entry = share->memberEntry(local);
  if (isPlayerInput(*this)) {
    uint8_t status[E::kFullSize];
    writeMemberStatus(status);
    s_flags68.store(status[E::kFlags68], std::memory_order_relaxed);
    s_flags69.store(status[E::kFlags69], std::memory_order_relaxed);
    s_mode.store(status[E::kMode], std::memory_order_relaxed);
    put<uint32_t>(status, E::kSequence, s_sequence.fetch_add(1, std::memory_order_relaxed));
    NetMatching::SessionLockScope scope(lock);
    std::memcpy(entry->bytes, status, E::kFullSize);
    return;
  }
  if (!isPlayerLeaderChara())
    return;
  uint8_t status[E::kShortSize];
  writeMemberStatusShort(status);
  NetMatching::SessionLockScope scope(lock);
  std::memcpy(entry->bytes + E::kShort, status, E::kShortSize);
}
