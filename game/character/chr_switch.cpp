#include "game/character/chr_switch.h"

#include "game/battle/battle_clock.h"
#include "game/battle/chr_key.h"
#include "game/character/chr_base.h"
#include "game/character/chr_manager.h"
#include "game/character/chr_game_view.h"
#include "game/character/chr_party.h"
#include "game/character/chr_roster.h"
#include "game/character/status/chr_statuses.h"
#include "game/online/net_matching.h"
#include "system/mt/mt.h"

#include <initializer_list>

namespace {
constexpr float kWaitLimit = 119.9999f;

bool anyPlayingSkill(CChrBase* const* chrs, int32_t count) {
  for (int32_t i = 0; i < count; ++i)
    if (chrs[i] != nullptr && chrs[i]->isPlayingSkillAction())
      return true;
  return false;
}
} // namespace

float waitChrsSettled(const CChrManagerCm* manager, CChrBase* const* list, int32_t count) {
  float total = 0.0f;
  for (;;) {
    // The table is read afresh each frame: characters may leave while we wait.
    bool busy;
    if (list != nullptr && count >= 1)
      busy = anyPlayingSkill(list, count);
    else
      busy = manager != nullptr && anyPlayingSkill(manager->chrs().data(), manager->count());
    MtWait(1);
    total += battleFrameStep();
    if (total > kWaitLimit || !busy)
      return total;
  }
}

bool CChrManagerCm::changePlayerChr(const ChrHandle& newHandle) {
  CChrBase* n = newHandle.get();
  CChrBase* o = getPlayerChr();
  // The peers hear of the new operated character (and the old one as its
  // partner) before the change; a failed send does not stop it.
  if (n != nullptr && o != nullptr && NetMatching::isInSession())
    sendMemberCharacterDataToPeers(CChrKey{n->getKey()}.charaId(), CChrKey{o->getKey()}.charaId());
  if (n == nullptr || o == nullptr || n == o)
    return false;
  uint16_t attachedId = 0;
  if (playerController != nullptr)
    if (const CChrBase* a = playerController->attached.get())
      attachedId = CChrKey{a->getKey()}.charaId();
  CChrControllerBase* previousOfN = n->controller;
  const int32_t previousKind = previousOfN != nullptr ? previousOfN->getKind() : 255;
  CChrCtrlManager* controllers = CChrCtrlManager::instance();
  CChrControllerBase* ai = controllers != nullptr ? controllers->createController(previousKind, attachedId) : nullptr;

  // N takes the player's control and O gives it up: O leaves its stance
  // hand-over state and its input texts are emptied.
  n->onPlayerControlChanged(true);
  o->onPlayerControlChanged(false);
  if (CChrControllerBase* oc = o->controller) {
    oc->detach();
    o->controller = nullptr;
  }
  if (ai != nullptr) {
    ai->attach(handleOf(o));
    ai->start();
  }
  if (previousOfN != nullptr) {
    previousOfN->detach();
    n->controller = nullptr;
    if (controllers != nullptr)
      controllers->removeController(previousOfN);
  }
  if (playerController != nullptr) {
    playerController->attach(newHandle);
    playerController->start();
  }
  setPlayer(n);
  movePartyMainSlotToChr(CChrKey{n->getKey()}.charaId());
  requestMapIconRebuild();
  return false;
}

namespace {

// The main status's current state is one of states (none: the answer for a
// character without a main status).
bool mainStateIn(const CChrBase& chr, std::initializer_list<uint8_t> states, bool withoutMain) {
  const CChrStatusMain* main = chr.getMainStatusObject();
  if (main == nullptr)
    return withoutMain;
  for (const uint8_t s : states)
    if (main->current.state == s)
      return true;
  return false;
}

void requestMotion(CChrBase& chr, int32_t motionId) {
  chr.buildMotionRequestOnChannel(motionId, 1.0f, -2.0f, -1.0f, 0, -1, 0);
}

// A climbing character keeps its climb motion.
bool ladderRefusesIdle(const CChrBase& chr) { return chr.ladderStatus.isClimbing(); }

} // namespace

int32_t getIdleMotionId(const CChrBase& chr) {
  if (chr.isSeated()) {
    const uint8_t kind = chr.sitStatus.seatKind;
    return kind == 2 || kind == 4 ? kSitIdleMotionKind24 : kSitIdleMotion;
  }
  return chr.getWaitMotionId();
}

bool setChrIdle(CChrBase* chr, bool alsoEndMainActions, bool playIdleMotion) {
  if (chr == nullptr)
    return false;
  CChrBase& c = *chr;
  const int32_t mainState = c.getMainState();
  bool result = false;
  if (mainStateIn(c, {4, 1, 5}, false) || mainState == 11) {
    c.cancelSkillRequest();
    c.stopMove();
    requestMotion(c, getIdleMotionId(c));
    result = true;
  } else if (mainState == 12) {
    c.holyCharge.requestCancel(c);
    requestMotion(c, c.getWaitMotionId());
    result = true;
  } else if (mainState == 6) {
    c.requestMainStatus(0, 0xFF);
    requestMotion(c, c.getWaitMotionId());
  }
  if (!alsoEndMainActions)
    return result;

  if (mainStateIn(c, {0}, c.isPlayerControlled())) {
    c.stopMove();
    if (playIdleMotion)
      requestMotion(c, getIdleMotionId(c));
    return true;
  }
  if (mainStateIn(c, {3}, false)) {
    c.requestLeaveStance();
    requestMotion(c, getIdleMotionId(c));
    return true;
  }
  if (mainState == 5) {
    c.cancelSkillRequest();
    c.stopMove();
    requestMotion(c, c.getWaitMotionId());
    return true;
  }
  if (mainState == 2) {
    c.stopByte = 1;
    requestMotion(c, c.getWaitMotionId());
    return true;
  }
  return result;
}

void CChrManagerCm::idlePartyAndWait(int32_t moveStateValue, bool waitForSkills) {
  if (CChrBase* p = getPlayerChr()) {
    const CChrStatusMain* main = p->getMainStatusObject();
    const bool idle = main != nullptr ? main->current.state == 0 || main->reserved.state == 0 : p->getMainState() == 0;
    if (idle) {
      p->stopMove();
      if (!ladderRefusesIdle(*p))
        requestMotion(*p, getIdleMotionId(*p));
      if (!p->isSeated())
        if (CChrStatus* move = p->getStatus(2))
          move->reserveStatus(StatusSet::make(static_cast<uint8_t>(moveStateValue), StatusSet::kNone), *p);
    }
  }

  bool anyIdled = false;
  // setChrIdle only requests: the table does not change under the loop.
  for (CChrBase* c : chrs())
    if (c != nullptr && c->isPlayerChara())
      anyIdled = setChrIdle(c, true, !ladderRefusesIdle(*c)) || anyIdled;
  if (anyIdled)
    MtWait(1);

  if (waitForSkills)
    waitChrsSettled(this, nullptr, -1);

  float total = 0.0f;
  for (;;) {
    if (const CChrBase* p = getPlayerChr()) {
      const CChrStatusMain* main = p->getMainStatusObject();
      const bool settled = main != nullptr ? main->current.state == 0 || main->current.state == 7 ||
                                                 main->reserved.state == 7
                                           : !p->isPlayerControlled();
      if (settled)
        return;
    }
    MtWait(1);
    total += battleFrameStep();
    if (total > kWaitLimit)
      return;
  }
}
