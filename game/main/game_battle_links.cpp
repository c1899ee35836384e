#include "game/main/game_battle_links.h"

#include "game/battle/battle_clock.h"
#include "game/battle/hit_chain.h"
#include "game/character/chr_controller.h"
#include "game/character/chr_manager.h"
#include "game/main/game_spine.h"
#include "game/main/pre_update.h"

namespace {
CChrManagerCm* characters() {
  CGameMain* game = CGameMain::getInstance();
  return game != nullptr ? game->chrManager : nullptr;
}

float frameSeconds() { return gameFrameStep() / 60.0f; }

HitChainQueries gameQueries() {
  HitChainQueries q;
  q.findChrByKey = [](CChrKey key) {
    CChrManagerCm* manager = characters();
    return manager != nullptr ? manager->findChrByKey(key.value) : ChrHandle{};
  };
  q.resolveChrId = [](uint16_t charaId, uint8_t owner) -> CChrBase* {
    CChrManagerCm* manager = characters();
    return manager != nullptr ? manager->resolveChrId(charaId, owner) : nullptr;
  };
  q.attackedReaction = [](const CChrBase* chr) { return chr->getAttackedReaction(); };
  q.attackerResolves = [](const CChrBase* chr) { return chr->attacked.attackerHandle.get() != nullptr; };
  q.attackedState = [](const CChrBase* chr) { return chr->getAttackedState(); };
  q.attackedStateWord = [](int32_t state) {
    const ATTACKED_STATE_ENTRY* entry = findAttackedStateEntry(static_cast<uint32_t>(state));
    return entry != nullptr ? static_cast<int32_t>(entry->flags & 0x7fffffffu) : -1;
  };
  q.player = []() -> CChrBase* {
    CChrManagerCm* manager = characters();
    return manager != nullptr ? manager->getPlayer() : nullptr;
  };
  q.playerReactionCharaId = []() -> uint16_t {
    CChrManagerCm* manager = characters();
    const CChrBase* player = manager != nullptr ? manager->getPlayer() : nullptr;
    if (player == nullptr)
      return 0;
    const CChrBase* owner = player->ownerHandle.get();
    return owner != nullptr ? owner->getCharaId() : player->getCharaId();
  };
  // The character the player's team designates: its leader.
  q.teamLeaderInSkillAction = [] {
    CChrManagerCm* manager = characters();
    const CChrBase* player = manager != nullptr ? manager->getPlayer() : nullptr;
    const CTeamBase* team = player != nullptr ? player->getTeam() : nullptr;
    const CChrBase* leader = team != nullptr ? team->getLeader() : nullptr;
    return leader != nullptr && leader->isPlayingSkillAction();
  };
  q.playerWeaponStyle = [] {
    CChrManagerCm* manager = characters();
    const CChrBase* player = manager != nullptr ? manager->getPlayer() : nullptr;
    return player != nullptr ? static_cast<int32_t>(player->weaponStyle) : 0;
  };
  return q;
}
} // namespace

void installGameBattleLinks() {
  setBattleClock(gameFrameStep, frameSeconds);
  setHitChainQueries(gameQueries());
}

void removeGameBattleLinks() {
  setBattleClock(nullptr, nullptr);
  setHitChainQueries(HitChainQueries{});
}
