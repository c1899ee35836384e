#include "game/character/chr_spawner.h"

#include <new>

#include "game/battle/chr_key.h"
#include "game/character/chr_data_set.h"
#include "game/character/chr_enemy_cm.h"
#include "game/character/chr_manager.h"
#include "game/character/chr_obase_cm.h"
#include "game/character/chr_player_cm.h"
#include "game/online/net_matching.h"

namespace {
constexpr uint8_t kNoWorld = 66;
constexpr uint8_t kControllerChain = 7, kControllerOtherPlayer = 8;
constexpr uint8_t kMemberKeyFlag = 0x80;
} // namespace

bool CChrSpawner::isOtherMemberRequest(const CChrCreateInfo& info) {
  if (info.controllerKind == kControllerOtherPlayer)
    return true;
  const CChrKey key{info.key};
  return (key.flags() & kMemberKeyFlag) != 0 && key.owner() != NetMatching::getLocalIndex();
}

bool CChrSpawner::isOwnMemberRequest(const CChrCreateInfo& info) {
  return (CChrKey{info.key}.flags() & kMemberKeyFlag) != 0 && !isOtherMemberRequest(info);
}

CChrBase* CChrSpawner::makeChr(const CChrCreateInfo& info) {
  if (isOtherMemberRequest(info))
    return new (std::nothrow) CChrObaseCm();
  if (CChrDataSet::isEnemyId(CChrKey{info.key}.charaId())) {
    // A new enemy has no arrangement slot yet: it is synchronised on its own
    // until an arrangement slot says otherwise.
    auto* enemy = new (std::nothrow) CChrEnemyCm();
    if (enemy != nullptr)
      enemy->factorySyncFlag = 1;
    return enemy;
  }
  if (isOwnMemberRequest(info))
    return new (std::nothrow) CChrBaseCm();
  return new (std::nothrow) CChrBase();
}

int32_t CChrSpawner::companionRuns[kCompanionRoutines] = {};

ChrHandle CChrSpawner::create(CChrManagerCm* manager, const CChrCreateInfo& info) {
  if (manager == nullptr || manager->count() >= CChrManagerCm::kMaxChrs)
    return ChrHandle{};
  const bool mayShareKey =
      info.keyFlag != 0 || info.controllerKind == kControllerChain || info.controllerKind == kControllerOtherPlayer;
  if (!mayShareKey && manager->findChrById(info.key) != nullptr)
    return ChrHandle{};
  // Another member's characters come with the controller of their kind.
  CChrCtrlManager* controllers = isOtherMemberRequest(info) ? CChrCtrlManager::instance() : nullptr;
  CChrControllerBase* controller =
      controllers != nullptr ? controllers->createController(info.controllerKind, CChrKey{info.key}.charaId()) : nullptr;
  const ChrHandle made = manager->createChr(info, controller);
  if (made.isEmpty() && controller != nullptr)
    controllers->removeController(controller);
  return made;
}

uint8_t CChrSpawner::remove(CChrManagerCm* manager, const ChrHandle& handle) {
  if (manager == nullptr)
    return kNoWorld;
  CChrBase* chr = handle.get();
  if (chr == nullptr)
    return 0;
  CChrBase::CarriedChrs& carried = chr->carriedChrs;
  for (int32_t i = 0; i < CChrBase::CarriedChrs::kMax; ++i) {
    if (carried.isUsed(i))
      manager->releaseChr(carried.chrs[i].get());
  }
  manager->releaseChr(chr);
  return 0;
}

void CChrSpawner::removeListed(CChrManagerCm* manager) {
  if (manager == nullptr)
    return;
  for (int32_t i = manager->count() - 1; i >= 0; --i)
    manager->releaseChr(manager->at(i));
}

void CChrSpawner::spawnCompanions(int32_t routine, CChrManagerCm* manager, const ChrHandle& source,
                                  ChrCreator::_IChrBuf& sink) {
  if (routine < 1 || routine > kCompanionRoutines || manager == nullptr || source.get() == nullptr)
    return;
  ++companionRuns[routine - 1];
  sink.reserve(0);
}
