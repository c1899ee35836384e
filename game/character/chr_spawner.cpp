#include "game/character/chr_spawner.h"

#include "game/character/chr_manager.h"

namespace {
constexpr uint8_t kNoWorld = 66;
constexpr uint8_t kControllerChain = 7, kControllerOtherPlayer = 8;
} // namespace

int32_t CChrSpawner::companionRuns[kCompanionRoutines] = {};

ChrHandle CChrSpawner::create(CChrManagerCm* manager, const CChrCreateInfo& info) {
  if (manager == nullptr || manager->count() >= CChrManagerCm::kMaxChrs)
    return ChrHandle{};
  const bool mayShareKey =
      info.keyFlag != 0 || info.controllerKind == kControllerChain || info.controllerKind == kControllerOtherPlayer;
  if (!mayShareKey && manager->findChrById(info.key) != nullptr)
    return ChrHandle{};
  return manager->createChr(info, nullptr);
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
