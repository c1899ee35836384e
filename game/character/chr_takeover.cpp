// Take-over of a predecessor's state by the character re-created for it.
#include "game/ai/hate_manager.h"
#include "game/character/chr_base.h"
#include "game/battle/chr_key.h"

namespace {
constexpr int32_t kHateReqMoveToReplacement = 16;
} // namespace

void CChrBase::takeOverState(CChrBase* old) {
  if (old == nullptr || old == this)
    return;
  // 1. HP, target and battle mode.
  setHp(old->getHp());
  setTargetByKey(old->getTargetKey());
  setBattleMode(old->battleStatus.isActive(), true, false);

  // 3. The held skill's targets, cut to what the list keeps.
  if (old->getActionSkillId() != 0) {
    const int32_t n = old->heldSkillTargetCount < 0 ? 0
                      : old->heldSkillTargetCount > kHeldSkillTargets ? kHeldSkillTargets
                                                                      : old->heldSkillTargetCount;
    for (int32_t i = 0; i < kHeldSkillTargets; ++i)
      heldSkillTargets[i] = i < n ? old->heldSkillTargets[i] : ChrHandle{};
    heldSkillTargetCount = n;
  }

  // 4. Place and facing.
  position = old->position;
  prevPosition = old->prevPosition;
  resolvedPosition = old->resolvedPosition;
  yaw = old->yaw;

  // 5. Hate follows the character that now carries the key flag.
  if (CHateManager* hate = CHateManager::instance(); hate != nullptr && isKeyFlagSet() && !old->isKeyFlagSet())
    hate->pushRequest(kHateReqMoveToReplacement, ChrHandleWithKey{old->selfHandle, CChrKey{old->getKey()}},
                      ChrHandleWithKey{selfHandle, CChrKey{getKey()}});
}
