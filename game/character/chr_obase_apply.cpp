// Another member's characters follow the member entry that member publishes:
// receiveSyncState copies the entry at the phase-1 start, applySyncState
// applies it after the session lock is released.
//
// The entry is outside input. Every decoded position is tested lane by lane:
// a position with a component that is not finite is never walked to, turned
// toward or placed at, and a warp to it goes to the far-away default
// (kWarpFallbackX, 0, 0), as requestWarp does for any such target. Indices carried by the entry (gimmick index, target
// index) are only stored or compared here.
#include <cmath>
#include <cstring>

#include "game/battle/frame_slice.h"
#include "game/character/chr_coop_identity.h"
#include "game/character/chr_data_set.h"
#include "game/character/chr_obase_cm.h"
#include "game/character/status/chr_statuses.h"
#include "game/data/limited_value.h"
#include "game/event/script_globals.h"
#include "game/online/cm_cmd_manager.h"
#include "game/online/cm_member_records.h"
#include "system/math/math_helpers.h"

namespace {

using E = CmMemberEntry;
constexpr float kDegToRad = 3.14159265f / 180.0f;
constexpr float kTwoPi = 6.28318531f;
constexpr float kTurnRate = 0.2f;
constexpr uint8_t kMainNone = 0xFF;

bool isFinite3(const float4& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

float horizontalDistanceSq(const float4& a, const float4& b) {
  const float dx = a.x - b.x;
  const float dz = a.z - b.z;
  return dx * dx + dz * dz;
}

// Main status queries that treat a character without a main status as none.
struct MainView {
  uint8_t state = kMainNone;
  uint8_t subState = kMainNone;
  uint8_t pending = StatusSet::kNoReservation;
  bool present = false;

  explicit MainView(const CChrBase& chr) {
    if (const CChrStatusMain* main = chr.getMainStatusObject()) {
      present = true;
      state = main->current.state;
      subState = main->current.subState;
      pending = main->reserved.state;
    }
  }
  // No main status, neither current nor pending.
  bool isAbsent() const { return !present || (state == kMainNone && pending >= 254); }
  // Current 0, or pending 0.
  bool isNeutral() const { return !present || state == 0 || pending == 0; }
  bool isIn(uint8_t s) const { return present && (state == s || pending == s); }
  // Absent, or -1 with a pending status of 254 or above.
  bool isUnset() const { return !present || (state == kMainNone && pending >= 254); }
};

// The published main statuses that hold the character where it is.
bool holdsPosition(uint8_t published) {
  return published == 1 || published == 4 || published == 5 || published == 8 || published == 11;
}

void setBit(uint8_t& byte, uint8_t bit, bool on) { byte = static_cast<uint8_t>(on ? (byte | bit) : (byte & ~bit)); }

} // namespace

// ---- Receiving

void CChrObaseCm::receiveSyncState(bool lock) {
  CCmShareData* share = GetCmShareData();
  if (share == nullptr)
    return;
  const int32_t member = getOwnerIndex();
  if (member < 0 || member > 3)
    return;
  CmMemberEntry entry;
  {
    NetMatching::SessionLockScope scope(lock);
    const int32_t index = static_cast<uint32_t>(member) < share->memberEntryCount() ? member : 0;
    entry = *share->memberEntry(index);
  }
  const uint8_t before64 = operatedState.bytes[64];
  const uint8_t before69 = operatedState.bytes[69];
  const uint8_t before20 = partnerState.bytes[20];
  std::memcpy(operatedState.bytes, entry.bytes, kOperatedBlockSize);
  std::memcpy(partnerState.bytes, entry.bytes + kOperatedBlockSize, kPartnerBlockSize);
  if (isSyncReplica()) {
    uint8_t& b64 = operatedState.bytes[64];
    b64 = static_cast<uint8_t>((b64 & ~kWarpBit) | (before64 & kWarpBit) | kCondNew);
    const uint8_t changed = static_cast<uint8_t>(before69 ^ operatedState.bytes[69]);
    if ((changed & 0x06) != 0 && NetMatching::isInSession()) {
      const uint32_t m = static_cast<uint32_t>(member);
      uint32_t mask = 0, bits = 0;
      if ((changed & 0x02) != 0) {
        mask |= 1u << (m + 3);
        bits |= (operatedState.bytes[69] & 0x02) != 0 ? 1u << (m + 3) : 0;
      }
      if ((changed & 0x04) != 0) {
        mask |= 1u << (m + 7);
        bits |= (operatedState.bytes[69] & 0x04) != 0 ? 1u << (m + 7) : 0;
      }
      cmUpdateSyncFlags(mask, bits);
    }
  } else {
    // The operated part supplies where the member is.
    pendingPlacementId = entry.read<uint32_t>(E::kPlacement);
    receivedPosition = unpackHalf3(entry.read<uint64_t>(0) & 0x0000FFFFFFFFFFFFull);
    receivedPosition.w = 0.0f;
    receivedFacing = static_cast<float>(entry.read<int16_t>(E::kFacing)) * kDegToRad;
    uint8_t& b20 = partnerState.bytes[20];
    b20 = static_cast<uint8_t>((b20 & ~(kPartnerWarp | kPartnerNew)) | (before20 & kPartnerWarp) |
                               ((b20 & 0x01) != 0 ? kPartnerNew : 0));
  }
}

void CChrObaseCm::applySyncState(bool force) {
  if (isSyncReplica())
    applyOperatedChrState(force);
  else
    applyPartyChrState(force);
}

// ---- Shared pieces of the two appliers

namespace {

// The member's published placement id; kPlacementNoOwner for an owner outside 0-3.
uint32_t readPublishedPlacement(int32_t owner) {
  if (owner < 0 || owner > 3)
    return CChrObaseCm::kPlacementNoOwner;
  const CCmShareData* share = GetCmShareData();
  if (share == nullptr)
    return CChrObaseCm::kPlacementNone;
  NetMatching::SessionLockScope scope;
  return share->memberEntry(owner)->placement();
}

// HP and maximum HP of a published block: the maximum at least 1, HP at least
// 0, each adjustment reported.
void applyHpPair(CChrBase& chr, int64_t hp, int64_t maxHp) {
  if (hp == chr.getHp() && maxHp == chr.getMaxHp())
    return;
  int64_t max = maxHp;
  if (max < 1) {
    if (limitReportSink != nullptr)
      reportLimitValueOver(LimitReportKind::S64U64, chr.param.param.hpMax, max, 1, INT64_MAX, '=', '<');
    max = 1;
  }
  chr.param.param.hpMax = max;
  chr.setHp(hp);
}

// The second value and its maximum (state kind 0 of the operated block).
void applySecondPair(CChrBase& chr, int32_t value, int32_t maxValue) {
  CHR_PARAM& p = chr.param.param;
  if (value == p.hp2 && maxValue == p.hp2Max)
    return;
  int32_t max = maxValue;
  if (max < 1) {
    if (limitReportSink != nullptr)
      reportLimitValueOver(LimitReportKind::S32, p.hp2Max, max, 1, INT32_MAX, '=', '<');
    max = 1;
  }
  p.hp2Max = max;
  int32_t v = value;
  if (v < 0 || v > max) {
    if (limitReportSink != nullptr)
      reportLimitValueOver(LimitReportKind::S32, p.hp2, v, 0, max, '=', v < 0 ? '<' : '>');
    v = v < 0 ? 0 : max;
  }
  p.hp2 = v;
}

// The member summary cache's half of chr (in a session, for state kind 0).
void fillSummaryHalf(const CChrBase& chr, bool partner) {
  const int32_t other = NetMatching::toOtherIndex(chr.getOwnerIndex());
  if (other < 0)
    return;
  CmMemberSummary* summary = getMemberSummaryCache(other);
  CmMemberSummaryHalf& half = partner ? summary->partner : summary->chr;
  half.key = chr.getKey();
  half.value = chr.getLevel();
  half.hp = chr.getHp();
  half.maxHp = chr.getMaxHp();
  half.words[0] = static_cast<uint16_t>(chr.param.param.hp2);
  half.words[1] = static_cast<uint16_t>(chr.param.param.hp2Max);
}

void applyLevel(CChrBase& chr, uint16_t level) {
  const uint16_t old = chr.getLevel();
  if (level == old)
    return;
  chr.setLevel(level, static_cast<uint32_t>(chr.param.param.experience));
  if (chr.getLevel() > old)
    chr.onLevelUp(old, 0);
}

} // namespace

// Fades toward preset; true once the fade of that preset has finished (at
// once for a character without a model: nothing is shown to fade).
static bool fadeFinished(CChrBase& chr, int32_t preset) {
  if (!chr.hasModel())
    return true;
  if (chr.fadePreset != preset) {
    chr.setFadePreset(preset);
    return false;
  }
  return !chr.isModelFadeRunning();
}

// ---- The operated character

void CChrObaseCm::applyOperatedChrState(bool force) {
  appliedSteps = 0;
  auto ran = [this](int32_t step) { appliedSteps |= 1u << step; };
  uint8_t* const b = operatedState.bytes;

  // 1. Move flags while no skill is used.
  if (!isInSkillState(true)) {
    replicaMotionFlags = static_cast<uint8_t>((replicaMotionFlags | 0x05) & ~0x02);
    ran(1);
  }

  // 2. A new entry for this character.
  if (!force && ((b[64] & kCondNew) == 0 || operatedState.read<uint16_t>(E::kCharaId) != getCharaId()))
    return;
  b[64] &= static_cast<uint8_t>(~kCondNew);
  ran(2);

  // 3. Placement ids.
  previousPlacementId = receivedPlacementId;
  previousPublishedPlacementId = publishedPlacementId;
  publishedPlacementId = readPublishedPlacement(getOwnerIndex());
  receivedPlacementId = operatedState.read<uint32_t>(E::kPlacement);
  ran(3);

  // 4. Decoded position, facing and move speed.
  const uint8_t kind = operatedStateKind();
  if (kind == 5) {
    receivedPosition = float4{operatedState.read<float>(36), operatedState.read<float>(40),
                              operatedState.read<float>(44), 0.0f};
  } else {
    receivedPosition = unpackHalf3(operatedState.read<uint64_t>(0) & 0x0000FFFFFFFFFFFFull);
    receivedPosition.w = 0.0f;
  }
  receivedFacing = static_cast<float>(operatedState.read<int16_t>(E::kFacing)) * kDegToRad;
  receivedMoveSpeed = unpackHalf3(operatedState.read<uint16_t>(E::kMoveSpeed)).x;
  const bool positionUsable = isFinite3(receivedPosition);
  ran(4);

  // 5. Away.
  memberAway = (b[69] & 0x02) != 0 || getScriptFlag(26);
  ran(5);

  // 6. Level.
  applyLevel(*this, operatedState.read<uint16_t>(E::kLevel));
  ran(6);

  // 7. HP values.
  if (kind == 0) {
    applyHpPair(*this, operatedState.read<int64_t>(36), operatedState.read<int64_t>(44));
    applySecondPair(*this, operatedState.read<int16_t>(52), operatedState.read<int16_t>(54));
    ran(7);
  } else if (kind == 6) {
    const int64_t hp = operatedState.read<int64_t>(36);
    if (hp != getHp())
      setHp(hp);
    ran(7);
  }

  // 8. Display gauge.
  if (kind == 4) {
    displayGauge = operatedState.read<uint16_t>(36);
    displayGaugeByte = b[38];
  } else {
    displayGauge = 0;
    displayGaugeByte = 0;
  }
  ran(8);

  // 9. Target word.
  applyTargetWord(operatedState.read<uint16_t>(E::kBattleTarget));
  ran(9);

  const MainView main(*this);

  // 10. Battle mode.
  bool battleSwitched = false;
  if (!main.isIn(7)) {
    const bool wanted = (b[64] & kCondBattle) != 0;
    if (wanted != isInBattle() && (wanted || !isPlayingSkillAction())) {
      const bool quick = (b[67] & 0x01) != 0 || (b[65] & 0x80) != 0 || main.isUnset();
      setBattleMode(wanted, quick, true);
      battleSwitched = true;
      ran(10);
    }
  }

  // 11. Second gauge mode.
  if ((b[64] & kCondGauge2) != 0) {
    if (syncPendingValue == 0) {
      syncPendingValue = 1;
      if (main.present && main.state == 0 && main.pending >= 254)
        applyBattleStateReset();
    }
    ran(11);
  } else if (syncPendingValue != 0) {
    syncPendingValue = 0;
    ran(11);
  }

  // 13. Received target index (only compared later).
  receivedTargetIndex = kind == 3 ? static_cast<int32_t>(operatedState.read<uint32_t>(36)) : -1;
  ran(13);

  const uint8_t publishedMain = b[E::kMainState];
  const uint8_t publishedSub = b[E::kSubState];
  const uint64_t cond = operatedCondition();

  // 14. Placement change: fade out, then park.
  const uint32_t mapId = getCurrentMapPlacementId();
  if (receivedPlacementId != mapId || publishedPlacementId != receivedPlacementId || memberAway) {
    ran(14);
    if ((cond & kCondWarp) != 0)
      b[64] &= static_cast<uint8_t>(~kCondWarp);
    const bool changed = receivedPlacementId != previousPlacementId ||
                         publishedPlacementId != previousPublishedPlacementId || memberAway;
    const bool hasMain = main.present && (main.state != kMainNone || main.pending < 254);
    if ((resyncPending != 0 || (hasMain && changed)) && !fadeFinished(*this, kFadeOutPreset)) {
      resyncPending = 1;
    } else {
      requestWarp(float4{kParkX, 0.0f, 0.0f, 0.0f}, true, 0);
      requestMainStatus(kMainNone, kMainNone);
      resyncPending = 0;
    }
    finishOperatedState();
    return;
  }

  // 15. Same placement with a warp: fade in first, then warp and take the
  // published status.
  if ((cond & kCondWarp) != 0 && publishedMain != kMainNone) {
    if (main.isUnset() && !fadeFinished(*this, kFadeInPreset)) {
      finishOperatedState();
      return;
    }
    ran(15);
    requestWarp(receivedPosition, true, 0);
    setDirection(receivedFacing);
    b[64] &= static_cast<uint8_t>(~kCondWarp);
    requestMainStatus(publishedMain, publishedSub);
    if (publishedMain == 7)
      setBattleMode((cond & kCondBattle) != 0, true, true);
    applyGimmick(b[E::kSecondary], operatedState.read<int16_t>(E::kSecondaryId), positionUsable);
    const int16_t motion = operatedState.read<int16_t>(E::kMotionId);
    if (motion != -1)
      buildMotionRequestOnChannel(motion, unpackHalf3(operatedState.read<uint16_t>(E::kMotionSpeed)).x, -1.0f,
                                  static_cast<float>(operatedState.read<int16_t>(E::kMotionFrame)), 0, -1, 0);
    finishOperatedState();
    return;
  }

  // 16. Same placement, no warp: held statuses and gimmicks follow.
  const CChrStatus* ladder = getStatus(1);
  if (ladder == nullptr || !ladder->isActive()) {
    ran(16);
    applyHeldStatuses();
  }

  // 17. Movement toward the published position.
  if (positionUsable && (cond & kCondForcePlacement) == 0 && !needsWarpWithin(receivedPosition, 100.0f)) {
    if ((main.isNeutral() || main.isIn(3)) && !holdsPosition(publishedMain) &&
        horizontalDistanceSq(getPosition(), receivedPosition) > 0.0f) {
      ran(17);
      const float distSq = horizontalDistanceSq(getPosition(), receivedPosition);
      if ((b[67] & 0x01) != 0 || distSq >= 1.0f) {
        moveToPosition(receivedPosition, getReplicaMoveSpeed(), 0.0f, !main.isIn(3), kTurnRate, 0xFE);
        replicaMotionFlags = static_cast<uint8_t>(replicaMotionFlags & ~0x07);
      } else {
        const float4 p = getPosition();
        const float4 step{p.x + (receivedPosition.x - p.x) * 0.1f, p.y + (receivedPosition.y - p.y) * 0.1f,
                          p.z + (receivedPosition.z - p.z) * 0.1f, 0.0f};
        moveToPosition(step, getWalkSpeed(), 0.0f, false, kTurnRate, 0xFE);
      }
    }
    if (!isMoving() || main.isIn(3)) {
      uint8_t direction = 0xFE;
      if (std::fabs(receivedFacing - yaw) >= 0.0001f)
        setTurnTarget(receivedFacing, kTurnRate, false, direction);
      if (!isMoving() && !battleSwitched) {
        const int32_t idle = getWaitMotionId();
        if (idle >= 0 && getMotionId() != idle)
          buildMotionRequestOnChannel(idle, 1.0f, -1.0f, -1.0f, 0, -1, 0);
      }
    }
  } else if (static_cast<int32_t>(operatedState.read<uint32_t>(E::kSequence)) != lastAppliedState) {
    // 18. Placement at the published position: a warp for a far or forced
    // placement, else a walk.
    ran(18);
    const bool busy = isInSkillState(true) || isBusyWithAction();
    if (!busy || (cond & kCondForcePlacement) != 0) {
      const bool warp = (cond & kCondForcePlacement) != 0 || needsWarpWithin(receivedPosition, 100.0f);
      if (warp) {
        requestWarp(receivedPosition, false, 0);
        if (positionUsable)
          setDirection(receivedFacing);
      } else if (positionUsable && horizontalDistanceSq(getPosition(), receivedPosition) > 0.0f) {
        moveToPosition(receivedPosition, getReplicaMoveSpeed(), 0.0f, true, kTurnRate, 0xFE);
      }
    }
  }

  finishOperatedState();
}

// Steps 19 and 20, the common end of every path past step 2.
void CChrObaseCm::finishOperatedState() {
  const MainView main(*this);
  if (main.isAbsent() && fadeFinished(*this, kFadeInPreset)) {
    requestMainStatus(0, kMainNone);
    resyncPending = 0;
    appliedSteps |= 1u << 19;
  }
  if (operatedStateKind() == 0 && NetMatching::isInSession()) {
    fillSummaryHalf(*this, false);
    appliedSteps |= 1u << 20;
  }
  lastAppliedState = static_cast<int32_t>(operatedState.read<uint32_t>(E::kSequence));
}

void CChrObaseCm::park() {
  requestWarp(float4{kParkX, 0.0f, 0.0f, 0.0f}, true, 0);
  requestMainStatus(kMainNone, kMainNone);
  resyncPending = 0;
}

void CChrObaseCm::applyGimmick(uint8_t kind, int16_t index, bool positionUsable) {
  ObaseGimmickTable& gimmicks = obaseGimmicks();
  if (kind == 3 && index >= 0) {
    if (!sitStatus.isActive() && gimmicks.takeSeat(index, getKey()))
      requestSitState(index);
    return;
  }
  if (kind == 1 && index >= 0) {
    const ObaseGimmickTable::Ladder* ladder = gimmicks.findLadder(index);
    if (ladder == nullptr || ladderStatus.isActive() || !positionUsable)
      return;
    ladderStatus.ladderId = static_cast<uint16_t>(index);
    ladderStatus.idKnown = 1;
    if (ladderStatus.requestStatus(StatusSet::make(2, 1), *this) != 0)
      return;
    if (ladder->length > 0.0f) {
      const float grip = (receivedPosition.y - ladder->baseHeight) / ladder->length;
      ladderGrip = grip < 0.0f ? 0.0f : grip > 1.0f ? 1.0f : grip;
    } else {
      ladderGrip = ladder->topWhenFlat != 0 ? 1.0f : 0.0f;
    }
  }
}

void CChrObaseCm::applyHeldStatuses() {
  const uint8_t held = operatedState.bytes[65];
  if ((held & 0x08) == 0 && aimingStatus.isActive())
    aimingStatus.reset();
  if ((held & 0x10) == 0 && stanceStatus.isActive())
    stanceStatus.reset();
  if ((held & 0x20) == 0 && sklCharge.isActive())
    setSkillCharge(false);
  // A seated character stands up when the member no longer sits.
  const uint8_t gimmickKind = operatedState.bytes[E::kSecondary];
  const int16_t gimmickIndex = operatedState.read<int16_t>(E::kSecondaryId);
  if (sitStatus.isActive() && sitStatus.current.state <= 2) {
    const bool onSeat = gimmickKind == 3 && gimmickIndex >= 0;
    if (!onSeat && sitStatus.seatId >= 0) {
      obaseGimmicks().releaseSeat(sitStatus.seatId, getKey());
      sitStatus.reset();
    } else if (!onSeat && (operatedCondition() & kCondKeepSit) == 0) {
      sitStatus.reset();
    }
  }
}

// ---- The partner

void CChrObaseCm::applyPartyChrState(bool force) {
  appliedSteps = 0;
  auto ran = [this](int32_t step) { appliedSteps |= 1u << step; };
  uint8_t* const p = partnerState.bytes;

  // 1. A new entry for this character.
  if (!force && ((p[20] & kPartnerNew) == 0 || partnerState.read<uint16_t>(E::kShortCharaId) != getCharaId()))
    return;
  p[20] &= static_cast<uint8_t>(~kPartnerNew);
  ran(1);

  // 2. Placement ids: the member's operated character's.
  previousPlacementId = receivedPlacementId;
  previousPublishedPlacementId = publishedPlacementId;
  publishedPlacementId = readPublishedPlacement(getOwnerIndex());
  receivedPlacementId = pendingPlacementId;
  ran(2);

  // 3. Away.
  memberAway = (operatedState.bytes[69] & 0x02) != 0 || getScriptFlag(26);
  ran(3);

  // 4. Level and values.
  applyLevel(*this, partnerState.read<uint16_t>(E::kShortLevel));
  const uint8_t kind = partnerStateKind();
  if (kind == 0)
    applyHpPair(*this, partnerState.read<int64_t>(E::kShortHp), partnerState.read<int64_t>(E::kShortMaxHp));
  if (kind == 4) {
    displayGauge = partnerState.read<uint16_t>(E::kShortHp);
    displayGaugeByte = p[6];
  } else {
    displayGauge = 0;
    displayGaugeByte = 0;
  }
  syncPendingValue = (p[20] & kPartnerGauge2) != 0 ? 1 : 0;
  ran(4);

  const MainView main(*this);
  const uint32_t mapId = getCurrentMapPlacementId();
  if (receivedPlacementId != mapId || publishedPlacementId != receivedPlacementId || memberAway) {
    // 6. Placement change.
    ran(6);
    const bool changed = receivedPlacementId != previousPlacementId ||
                         publishedPlacementId != previousPublishedPlacementId || memberAway;
    if ((p[20] & kPartnerWarp) != 0) {
      p[20] &= static_cast<uint8_t>(~kPartnerWarp);
      park();
    } else if (resyncPending == 0 && (main.isAbsent() || !changed)) {
      park();
    } else if (fadeFinished(*this, kFadeOutPreset)) {
      park();
    } else {
      resyncPending = 1;
    }
  } else {
    // 7. Same placement: beside the member on a warp, else on its trail
    // when it has gone far.
    ran(7);
    const bool memberUsable = isFinite3(receivedPosition);
    if ((p[20] & kPartnerWarp) != 0) {
      p[20] &= static_cast<uint8_t>(~kPartnerWarp);
      if (memberUsable) {
        const float side = receivedFacing + 1.57079633f;
        const float4 beside{receivedPosition.x + std::sin(side) * 0.7f, receivedPosition.y,
                            receivedPosition.z + std::cos(side) * 0.7f, 0.0f};
        requestWarp(beside, true, 0);
        setDirection(receivedFacing);
      } else {
        requestWarp(receivedPosition, true, 0);
      }
    } else if (memberUsable && needsWarpWithin(receivedPosition, 3600.0f) && main.isNeutral() &&
               !(ladderStatus.isActive() && (p[22] & 0x20) != 0)) {
      CChrBase* member = getMemberLeaderChr();
      if (member != nullptr && !member->ladderStatus.isActive()) {
        if (const SR_SPOOR_NODE* node = findLastValidSpoor(*member);
            node != nullptr && isFinite3(node->sample.position)) {
          requestWarp(node->sample.position, true, 0);
          setDirection(node->sample.facing);
          if (ladderStatus.isActive())
            ladderStatus.reset();
        }
      }
    }
  }

  // 8. Back to a main status once the fade-in is done.
  if (main.isUnset() && fadeFinished(*this, kFadeInPreset)) {
    requestMainStatus(0, kMainNone);
    resyncPending = 0;
    ran(8);
  }
  if (kind == 0 && NetMatching::isInSession()) {
    fillSummaryHalf(*this, true);
    ran(9);
  }
}

// ---- Queries

bool CChrObaseCm::needsWarpWithin(const float4& position, float limit) const {
  if (!isFrameSliceDue(5, 0))
    return false;
  if (!isFinite3(position))
    return false;
  const float4 here = getPosition();
  if (std::fabs(position.y - here.y) >= 3.0001f)
    return true;
  return horizontalDistanceSq(here, position) >= limit + 0.0001f;
}

const SR_SPOOR_NODE* CChrObaseCm::findLastValidSpoor(const CChrBase& chr) {
  const CSrNodeRing& ring = const_cast<CChrBase&>(chr).getSpoorData()->ring;
  constexpr uint8_t kUnusable = 0x02 | 0x04 | 0x20 | 0x40 | 0x80;
  const uint64_t count = ring.count < ring.capacity ? ring.count : ring.capacity;
  uint64_t i = 0;
  // Four nodes a step while four remain, then one at a time.
  for (; i + 4 <= count; i += 4) {
    for (uint64_t k = 0; k < 4; ++k) {
      const SR_SPOOR_NODE* node = ring.newest(i + k);
      if (node != nullptr && node->flag != 255 && (node->flag & kUnusable) == 0 && (node->sample.warp & 1u) == 0)
        return node;
    }
  }
  for (; i < count; ++i) {
    const SR_SPOOR_NODE* node = ring.newest(i);
    if (node != nullptr && node->flag != 255 && (node->flag & kUnusable) == 0 && (node->sample.warp & 1u) == 0)
      return node;
  }
  return nullptr;
}

float CChrObaseCm::getReplicaMoveSpeed() const {
  const CChrStatus* move = getStatus(2);
  if (move != nullptr && move->current.state == 28)
    return getRunSpeed();
  if (std::isfinite(receivedMoveSpeed) && receivedMoveSpeed > 0.0f)
    return receivedMoveSpeed;
  return getWalkSpeed();
}

// ---- Slots 280, 283-290

void CChrObaseCm::applyBattleStateReset() {
  setHp(0);
  receivedDownValue = 0;
}

void CChrObaseCm::onRemoteSkillKindA(bool on) {
  if (isSyncReplica())
    setBit(operatedState.bytes[65], 0x08, on);
}
void CChrObaseCm::onRemoteSkillKindB(bool on) {
  if (isSyncReplica())
    setBit(operatedState.bytes[65], 0x10, on);
}
void CChrObaseCm::onRemoteSkillCharge(bool on) {
  if (isSyncReplica())
    setBit(operatedState.bytes[65], 0x20, on);
}
void CChrObaseCm::onRemoteBulletKnockOff(bool on) {
  if (isSyncReplica())
    setBit(operatedState.bytes[65], 0x40, on);
}
void CChrObaseCm::onSyncHook287(bool on) {
  if (isSyncReplica())
    setBit(operatedState.bytes[65], 0x80, on);
}
void CChrObaseCm::onSyncHook288(bool on) {
  if (isSyncReplica())
    setBit(operatedState.bytes[66], 0x01, on);
}
void CChrObaseCm::onSyncHook289(bool on) {
  if (isSyncReplica())
    setBit(operatedState.bytes[66], 0x02, on);
}
void CChrObaseCm::onSyncHook290(const float4& position, float facing, bool on) {
  if (!isSyncReplica())
    return;
  setBit(operatedState.bytes[66], 0x80, on);
  if (!on)
    return;
  operatedState.write<uint16_t>(0, floatToHalfBits(position.x));
  operatedState.write<uint16_t>(2, floatToHalfBits(position.y));
  operatedState.write<uint16_t>(4, floatToHalfBits(position.z));
  operatedState.write<int16_t>(E::kFacing, static_cast<int16_t>(facing * (180.0f / 3.14159265f)));
  operatedState.write<uint32_t>(E::kSequence, operatedState.read<uint32_t>(E::kSequence) + 1);
}

void CChrObaseCm::applyTargetWord(uint16_t word) {
  ChrTargetGauges& gauges = chrTargetGauges();
  const uint32_t owner = static_cast<uint32_t>(getOwnerIndex()) & 0xFFu;
  if (word < 0x4000) {
    const CChrDataSet* data = worldChrDataSet();
    gauges.removeIf([owner, data](const ChrTargetGauges::Entry& e) {
      if ((e.key & 0xFFu) != owner)
        return false;
      const CHR_PARAM_SETTING* setting = data != nullptr ? data->findParamSetting(static_cast<uint16_t>(e.key >> 16)) : nullptr;
      return setting != nullptr && setting->byteAt(21) != 0;
    });
    return;
  }
  if (word < 0x8000) {
    gauges.registerTarget(getKey(), word);
    return;
  }
  if (const CChrBase* other = getMemberLeaderChr())
    gauges.registerTarget(other->getKey(), word);
  else if (const uint32_t key = getMemberLeaderKey(); key != 0)
    gauges.registerTarget(key, word);
}

ChrTargetGauges& chrTargetGauges() {
  static ChrTargetGauges gauges;
  return gauges;
}

bool ChrTargetGauges::registerTarget(uint32_t key, uint16_t word) {
  Entry* free = nullptr;
  for (Entry& e : entries) {
    if (e.used != 0 && e.key == key) {
      e.word = word;
      return true;
    }
    if (e.used == 0 && free == nullptr)
      free = &e;
  }
  if (free == nullptr)
    return false;
  *free = Entry{key, word, 1};
  return true;
}

const ChrTargetGauges::Entry* ChrTargetGauges::find(uint32_t key) const {
  for (const Entry& e : entries)
    if (e.used != 0 && e.key == key)
      return &e;
  return nullptr;
}

// ---- Gimmicks a published entry names

ObaseGimmickTable& obaseGimmicks() {
  static ObaseGimmickTable table;
  return table;
}

const ObaseGimmickTable::Ladder* ObaseGimmickTable::findLadder(int32_t index) const {
  if (index < 0 || index >= kMax || ladders[index].used == 0)
    return nullptr;
  return &ladders[index];
}

bool ObaseGimmickTable::takeSeat(int32_t index, uint32_t key) {
  if (index < 0 || index >= kMax || seats[index].used == 0)
    return false;
  if (seats[index].holder != 0 && seats[index].holder != key)
    return false;
  seats[index].holder = key;
  return true;
}

void ObaseGimmickTable::releaseSeat(int32_t index, uint32_t key) {
  if (index >= 0 && index < kMax && seats[index].holder == key)
    seats[index].holder = 0;
}
