// Services the character manager gives the rest of the game: reactions to
// record changes of the characters it lists.
#include "game/battle/util_handle.h"
#include "game/character/chr_base.h"
#include "game/character/chr_bond_hooks.h"
#include "game/character/chr_game_view.h"
#include "game/character/chr_manager.h"
#include "game/online/coop_host_copy.h"

namespace {
constexpr uint32_t kBuffCategoryBond = 8;
}

void onChrBondCategoryChanged(uint32_t charaIdOrKey) {
  CChrManagerCm* manager = chrGameView().chrManager;
  if (manager == nullptr)
    return;
  CChrKey key = makeChrKey(charaIdOrKey);
  if (charaIdOrKey < 0x10000u && NetMatching::isInSession()) {
    const int32_t local = coopSessionState().localIndex;
    key = CChrKey::make(static_cast<uint8_t>(local < 0 ? 0 : local), key.flags(), key.charaId());
  }
  CChrBase* chr = manager->findChrById(key.value);
  if (chr == nullptr)
    return;
  chr->markBuffsDirty(kBuffCategoryBond, false);
}

// ---- Change hooks ----------------------------------------------------------------

void CChrManagerCm::onSkillPaletteStyleChanged(uint16_t charaId, int32_t value) {
  CChrManagerCm* manager = chrGameView().chrManager;
  if (manager == nullptr)
    return;
  if (CChrBase* chr = manager->findChrById(makeChrKey(charaId).value))
    chr->styleMotionValue = value;
}

void CChrManagerCm::onChrSkillLearned(uint16_t charaId, const uint16_t* skillId, int32_t /*value*/) {
  CChrManagerCm* manager = chrGameView().chrManager;
  if (manager == nullptr || charaId == 0 || skillId == nullptr || *skillId == 0)
    return;
  constexpr uint16_t kSharedListsExempt = 20;
  for (CChrBase* chr : manager->chrs()) {
    const uint16_t id = chr->getCharaId();
    if (id == charaId)
      chr->skillRefreshFlags |= 0x01;
    else if (charaId == 1 && id != kSharedListsExempt)
      chr->skillRefreshFlags |= 0x03;
  }
}

void CChrManagerCm::onChrBondGaugeChanged(uint16_t charaId, int32_t /*value*/, int32_t /*line*/) {
  CChrManagerCm* manager = chrGameView().chrManager;
  if (manager == nullptr)
    return;
  constexpr uint32_t kAnyOwner = 0xFF;
  if (CChrBase* chr = manager->resolveChrId(charaId, kAnyOwner))
    chr->bondRefresh = 1;
}
