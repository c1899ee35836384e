#include "game/character/chr_controller_opc.h"

#include <bit>
#include <cmath>
#include <new>

#include "game/character/chr_base.h"
#include "game/character/chr_base_cm.h"
#include "game/character/chr_game_view.h"
#include "game/character/super_arts_cm.h"
#include "game/data/game_constants.h"
#include "game/online/cm_utils.h"
#include "game/online/net_matching.h"

namespace {
constexpr int32_t kStatusIds = 33;
constexpr int32_t kLadderStatusId = 1, kMoveStatusId = 2, kStepOverStatusId = 3;
constexpr uint8_t kAny = StatusSet::kNone;
constexpr float kPi = 3.14159265f;

CChrStatusLadder* findLadderStatus(const CChrBase& chr) {
  return dynamic_cast<CChrStatusLadder*>(chr.getStatus(kLadderStatusId));
}
CChrStatusStepOver* findStepOverStatus(const CChrBase& chr) {
  return dynamic_cast<CChrStatusStepOver*>(chr.getStatus(kStepOverStatusId));
}

// The state a status is in for these tests: the reserved one when one is
// reserved, else the current one.
uint8_t effectiveState(const CChrStatus& s) {
  return s.reserved.state != StatusSet::kNoReservation ? s.reserved.state : s.current.state;
}
bool inStates(const CChrStatus* s, uint8_t lo, uint8_t hi) {
  if (s == nullptr)
    return false;
  const uint8_t state = effectiveState(*s);
  return state >= lo && state <= hi;
}
// The move states in which a character keeps its own move (held states).
bool inHeldMoveState(const CChrStatus* move) {
  if (move == nullptr)
    return false;
  const uint8_t state = effectiveState(*move);
  return state == 4 || state == 11 || state == 18 || state == 24 || state == 27;
}
void request(CChrStatus* s, uint8_t state, CChrBase& chr) {
  if (s != nullptr)
    s->requestStatus(StatusSet::make(state, kAny), chr);
}
int32_t moveMode(bool moving, bool running) { return moving ? (running ? 1 : 2) : 0; }
float receivedHeight(const CChrReceivedMove& rm) {
  return std::bit_cast<float>(halfToFloatBits(rm.position[1]));
}
} // namespace

CChrStatusMove* findMoveStatus(const CChrBase& chr) {
  return dynamic_cast<CChrStatusMove*>(chr.getStatus(kMoveStatusId));
}

bool CChrBase::isRemoteChrLocked() const {
  CChrReceivedMove rm;
  return isRemote() && getReceivedMove(&rm) && (rm.flags2 & CChrReceivedMove::kLocked) != 0;
}

// ---- CChrControllerOpc

CChrControllerOpc::CChrControllerOpc()
    : CChrControllerBase(kKindOtherPlayer), m_superArts(new (std::nothrow) CSuperArtsCm) {}

CChrControllerOpc::~CChrControllerOpc() = default;

CChrBase* CChrControllerOpc::followed(CChrReceivedMove* out) const {
  CChrBase* chr = attached.get();
  if (chr == nullptr || !chr->isSynchronised())
    return nullptr;
  *out = CChrReceivedMove{};
  chr->getReceivedMove(out);
  return chr;
}

void CChrControllerOpc::release() {
  CChrControllerBase::release();
  CChrBase* chr = attached.get();
  if (chr == nullptr)
    return;
  for (int32_t id = 0; id < kStatusIds; ++id)
    if (CChrStatus* s = chr->getStatus(id))
      s->setEnabled(((kFollowerStatuses >> id) & 1u) != 0, *chr);
  if (CChrStatusMove* move = findMoveStatus(*chr)) {
    move->setMode(1);
    for (uint8_t& flag : move->subStatusFlags)
      flag = static_cast<uint8_t>(flag & ~1u);
  }
}

void CChrControllerOpc::update(CChrBase& /*chr*/) {
  CChrReceivedMove rm;
  CChrBase* chr = followed(&rm);
  if (chr == nullptr)
    return;
  // 1. Facing and the received flags; a character still on its own move
  // keeps moving while its move status is active outside the held states.
  const float facing = static_cast<float>(rm.facingDegrees) * kPi / 180.0f;
  bool moving = (rm.flags & CChrReceivedMove::kMoving) != 0;
  bool running = (rm.flags & CChrReceivedMove::kRunning) != 0;
  CChrStatusMove* move = findMoveStatus(*chr);
  const bool held = inHeldMoveState(move);
  if (!moving && chr->moving != 0 && move != nullptr && !held && move->isActive())
    moving = running = true;

  CChrStatusLadder* ladder = findLadderStatus(*chr);
  if (ladder != nullptr && ladder->isActive()) {
    // 2. Climbing follows the received height; a height that is not finite
    // is never climbed toward.
    if (rm.ladder == 1 && rm.ladderValue >= 0)
      ladder->endFlag = 1;
    float d = chr->position.y - receivedHeight(rm);
    if (!std::isfinite(d) || std::fabs(d) < kLadderStillRange) {
      d = 0.0f;
      moving = false;
    }
    ladder->moveRequest.set(d < 0.0f ? kPi : 0.0f, moveMode(moving, running));
    if (move != nullptr)
      move->requestStatus(StatusSet::make(kAny, kAny), *chr);
  } else {
    // 3. A published step move.
    if (move != nullptr && (rm.flags & CChrReceivedMove::kStepMove) != 0) {
      moving = true;
      running = false;
      if (!inStates(move, 15, 20))
        request(move, move->canSpecialMove() ? 26 : inStates(move, 8, 14) ? 15 : 16, *chr);
    } else if (inStates(move, 15, 20) && !held && moving && running) {
      moving = false;
    }
    // 4. Entering or leaving the medium.
    if (move != nullptr && move->canSpecialMove()) {
      const bool inMedium = chr->swimMode == 2 || chr->swimMode == 4;
      if ((rm.flags & CChrReceivedMove::kMediumMove) != 0) {
        if (!inMedium && !move->blocksMediumMove())
          request(move, 30, *chr);
      } else if (inMedium && !move->blocksMediumLeave()) {
        request(move, 32, *chr);
      }
    }
    // 5. The move itself.
    if (chr->canAct(moving)) {
      const int32_t mode = moveMode(moving, running);
      if (move != nullptr)
        move->moveRequest.set(facing, mode);
      if (CChrStatusStepOver* step = findStepOverStatus(*chr)) {
        const bool mainReserved = chr->mainStatus.reserved.state != StatusSet::kNoReservation;
        step->moveRequest.set(facing, mainReserved ? 0 : mode);
      }
    } else if (!moving && !held && chr->remoteActionStepFlag == 0) {
      request(move, kAny, *chr);
    }
  }
  // 6. Landing.
  if (chr->verticalSpeed > kLandingVerticalSpeed && move != nullptr && move->canSpecialMove())
    request(move, 32, *chr);
  // 7. The super arts status's step.
  if (m_superArts != nullptr)
    m_superArts->update(*chr);
}

void CChrControllerOpc::endControl(CChrBase& chr) {
  chr.cancelEventRequest(1);
  if (chr.airborne != 0)
    chr.endFall();
  CChrControllerBase::endControl(chr);
}

void CChrControllerOpc::jump(CChrBase& chr, float speed) {
  if (speed == 0.0f) {
    CChrStatusStepOver* step = findStepOverStatus(chr);
    const bool choice = step == nullptr ? queryJumpChoice() : false;
    chr.jumpStatus.choiceFlag = choice ? 1 : 0;
    const CGameConstants& constants = gameConstants();
    float factor = 1.0f;
    if (step != nullptr && effectiveState(*step) == 1)
      factor = step->high != 0 ? kStepJumpFactorHigh : kStepJumpFactorLow;
    speed = (choice ? constants.alternativeJumpSpeed : constants.defaultJumpSpeed) * factor;
  }
  chr.startJump(speed, 0, 0, 0.0f);
  request(findMoveStatus(chr), 28, chr);
}

void CChrControllerOpc::requestAirborneState(CChrBase& chr) { request(findMoveStatus(chr), 28, chr); }

void CChrControllerOpc::requestLocomotionOf(CChrBase& chr, bool moving, bool running) {
  CChrStatusMove* move = findMoveStatus(chr);
  uint8_t state = kAny;
  if (chr.canAct(moving)) {
    if (inStates(move, 15, 20))
      state = 15;
    else if (moving)
      state = running ? 1 : 8;
    else if (chr.canAct(false))
      state = 0;
  } else if (chr.canAct(false)) {
    state = 0;
  }
  request(move, state, chr);
}

void CChrControllerOpc::requestLocomotion(CChrBase& /*chr*/) {
  CChrBase* chr = attached.get();
  if (chr == nullptr)
    return;
  CChrReceivedMove rm;
  const bool sync = chr->isSynchronised() && chr->getReceivedMove(&rm);
  const bool moving = sync && (rm.flags & CChrReceivedMove::kMoving) != 0;
  const bool running = sync && (rm.flags & CChrReceivedMove::kRunning) != 0;
  requestLocomotionOf(*chr, moving, running);
}

bool CChrControllerOpc::isMoveDriven() const {
  CChrReceivedMove rm;
  const CChrBase* chr = followed(&rm);
  return chr != nullptr && ((rm.flags & CChrReceivedMove::kMoving) != 0 || chr->moving != 0);
}

bool CChrControllerOpc::isWalkOnly() const {
  CChrReceivedMove rm;
  return followed(&rm) != nullptr && (rm.flags & CChrReceivedMove::kMoving) != 0 &&
         (rm.flags & CChrReceivedMove::kRunning) == 0;
}

bool CChrControllerOpc::checkSuperArts(bool announce) {
  CChrBase* chr = attached.get();
  if (chr == nullptr || m_superArts == nullptr || m_superArts->begin(*chr) == 0)
    return false;
  if (announce)
    postChrInfoMessage(kSuperArtsAnnounceInfo, nullptr, chr, -1, 1);
  return true;
}

bool CChrControllerOpc::startSuperArts() {
  CChrBase* chr = attached.get();
  if (chr == nullptr || m_superArts == nullptr || m_superArts->isActive())
    return false;
  return !isStatusRefused(m_superArts->requestStatus(StatusSet::make(0, 3), *chr));
}

bool CChrControllerOpc::isSuperArtsActive() const { return m_superArts != nullptr && m_superArts->isActive(); }

// ---- CChrControllerNpcCm

int32_t CChrControllerNpcCm::isAiEnabled() const {
  if (NetMatching::isInSession()) {
    const auto* chr = dynamic_cast<const CChrBaseCm_*>(attached.get());
    if (chr != nullptr && chr->isSynchronised() && chr->isSyncReplica() && chr->isSyncParticipating())
      return 0;
  }
  return CChrControllerNpc::isAiEnabled();
}

bool CChrControllerNpcCm::takeOrder(const ChrHandle& handle, int32_t argument) {
  takeOrderHandle(handle, -1, argument);
  if (CChrBase* chr = attached.get())
    chr->takeControllerOrder(handle);
  return true;
}

void CChrControllerNpcCm::clearOrder(int32_t argument) {
  if (!takeOrder(ChrHandle{}, argument))
    return;
  if (CChrBase* chr = attached.get())
    chr->onControllerOrderCleared();
}
