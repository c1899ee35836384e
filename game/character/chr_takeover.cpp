// Take-over of a predecessor's state by the character re-created for it.
// Runs on the frame thread while neither character's phases run, so both
// characters are read and written directly.
#include "game/ai/hate_manager.h"
#include "game/battle/chr_key.h"
#include "game/character/chr_base.h"
#include "game/character/chr_controller.h"
#include "game/character/chr_model_set.h"
#include "game/character/model/chr_model.h"

namespace {
constexpr int32_t kHateReqMoveToReplacement = 16;
constexpr uint8_t kHeldSkillSelection = 255;
constexpr uint8_t kCopiedFlagBits = 0x07u;
constexpr uint8_t kCopiedActionFlagBits = 0x3Fu;

// A status copied through its own copy operation (both present).
template <class S>
void assignStatus(S* to, const S* from) {
  if (to != nullptr && from != nullptr)
    to->assign(*from);
}
} // namespace

void CChrBase::takeOverState(CChrBase* old) {
  if (old == nullptr || old == this)
    return;
  // 1. HP, target and battle mode.
  setHp(old->getHp());
  setTargetByKey(old->getTargetKey());
  setBattleMode(old->battleStatus.isActive(), true, false);

  // 2. The motion the old model plays, continued at its frame.
  if (const CChrModel* oldModel = old->modelSet != nullptr ? old->modelSet->currentModel() : nullptr) {
    const CChrMotionEntry* entry = oldModel->playingMotion();
    buildMotionRequestOnChannel(entry != nullptr ? entry->id : 0, oldModel->playSpeed, -1.0f,
                                oldModel->motionFrame(), 0, -1, 0);
    motionChannels[0].queuedMotionId = old->motionChannels[0].queuedMotionId;
    motionChannels[0].loopCount = old->motionChannels[0].loopCount;
  }

  // 3. The held skill's targets, cut to what the list keeps, and the skill used again.
  if (const int32_t skillId = old->getActionSkillId(); skillId != 0) {
    const int32_t n = old->heldSkillTargetCount < 0 ? 0
                      : old->heldSkillTargetCount > kHeldSkillTargets ? kHeldSkillTargets
                                                                      : old->heldSkillTargetCount;
    for (int32_t i = 0; i < kHeldSkillTargets; ++i)
      heldSkillTargets[i] = i < n ? old->heldSkillTargets[i] : ChrHandle{};
    heldSkillTargetCount = n;
    useSkill(static_cast<uint16_t>(skillId), nullptr, 0, -1, kHeldSkillSelection, 0, 0);
  }

  // 4. Place, facing, look, swim and the state-flag groups.
  position = old->position;
  prevPosition = old->prevPosition;
  resolvedPosition = old->resolvedPosition;
  yaw = old->yaw;
  groundHeight = old->groundHeight;
  airborne = old->airborne;
  lookHandle = old->lookHandle;
  lookWeight = old->lookWeight;
  lookParam = old->lookParam;
  gazeHandle = old->gazeHandle;
  gazeWeight = old->gazeWeight;
  gazeParam = old->gazeParam;
  gazePoint = old->gazePoint;
  swimMode = old->swimMode;
  swimming = old->swimming;
  inWater = old->inWater;
  waterHeight = old->waterHeight;
  flagBase = old->flagBase;
  for (int32_t i = 0; i < 3; ++i) {
    flagLayerValue[i] = old->flagLayerValue[i];
    flagLayerMask[i] = old->flagLayerMask[i];
  }
  flagOverrideByte = static_cast<uint8_t>((flagOverrideByte & ~kCopiedFlagBits) |
                                          (old->flagOverrideByte & kCopiedFlagBits));

  // 5. Hate follows the character that now carries the key flag.
  if (CHateManager* hate = CHateManager::instance(); hate != nullptr && isKeyFlagSet() && !old->isKeyFlagSet())
    hate->pushRequest(kHateReqMoveToReplacement, ChrHandleWithKey{old->selfHandle, CChrKey{old->getKey()}},
                      ChrHandleWithKey{selfHandle, CChrKey{getKey()}});

  // 6. The attacked-state record and the statuses.
  attacked.attackerHandle = old->attacked.attackerHandle;
  attacked.reaction = old->attacked.reaction;
  attacked.entryId = old->attacked.entryId;
  attacked.reactionKind = old->attacked.reactionKind;
  attacked.value2 = old->attacked.value2;
  attacked.entryId2 = old->attacked.entryId2;
  attacked.prevReactionKind = old->attacked.prevReactionKind;
  attacked.recordIndex = old->attacked.recordIndex;
  attacked.mark = old->attacked.mark;
  attacked.idle = old->attacked.idle;
  attacked.hold = old->attacked.hold;
  assignStatus(cmdMoveStatus, old->cmdMoveStatus);
  assignStatus(prowlStatus, old->prowlStatus);
  assignStatus(teamTraceStatus, old->teamTraceStatus);
  chaseStatus.assign(old->chaseStatus);
  mainStatus.assign(old->mainStatus);
  ladderStatus.assign(old->ladderStatus);
  moveStatus.assign(old->moveStatus);
  jumpStatus.assign(old->jumpStatus);
  battleStatus.assign(old->battleStatus);
  hoverStatus.assign(old->hoverStatus);
  turnStatus.assign(old->turnStatus);
  aimingStatus.assign(old->aimingStatus);
  stanceStatus.assign(old->stanceStatus);
  stepOverStatus.assign(old->stepOverStatus);
  bltKnockOff.assign(old->bltKnockOff);
  sklCharge.assign(old->sklCharge);
  actionFlags = static_cast<uint8_t>((actionFlags & ~kCopiedActionFlagBits) |
                                     (old->actionFlags & kCopiedActionFlagBits));

  // 7. The controller takes over the old one's AI data.
  if (controller != nullptr && old->controller != nullptr) {
    controller->lockOn = old->controller->lockOn;
    controller->stateByte = old->controller->stateByte;
    controller->waterFlag = old->controller->waterFlag;
    controller->takeOverFrom(*old->controller);
    if (!old->isPlayingSkillAction())
      controller->onCharacterReplaced(this, old);
  }

  // 8. The AI trace carries on.
  resumeAiTrace();
}
