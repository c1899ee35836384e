#include "game/character/chr_switch.h"

#include "game/battle/battle_clock.h"
#include "game/battle/chr_key.h"
#include "game/character/chr_base.h"
#include "game/character/chr_manager.h"
#include "game/character/chr_party.h"
#include "game/character/chr_roster.h"
#include "game/online/net_matching.h"
#include "system/mt/mt.h"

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
  return false;
}
