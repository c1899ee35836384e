// Construction and destruction of a character, its built-in statuses, the
// serial draw, the state flag set and the attack target resolution.
#include <atomic>
#include <new>

#include "game/battle/skill_data.h"
#include "game/character/chr_base.h"
#include "game/character/chr_skill_pages.h"
#include "game/character/chr_game_view.h"
#include "game/character/chr_manager.h"
#include "game/character/chr_static.h"
#include "game/map/physics_objects.h"
#include "game/present/time_rate.h"
#include "game/ui/ui_ar_draw_manager.h"
#include "system/media/sound.h"
#include "system/memory/heap.h"
#include "system/time/sys_rand.h"

namespace {
// Constant-initialised: characters are made on any thread, from the first
// static constructor on. The first serial is 0.
constinit std::atomic<uint32_t> g_serialCounter{0xFFFFFFFFu};
constinit std::atomic<uint32_t> g_creationCounter{0};

// A status on the general heap, 16-byte aligned; null when the heap refuses.
template <class T>
T* newHeapStatus() {
  static_assert(alignof(T) <= 16);
  void* p = sysMemAlloc(sizeof(T), 16, -1, 0);
  return p != nullptr ? new (p) T() : nullptr;
}

template <class T>
void deleteHeapStatus(T*& status) {
  if (status == nullptr)
    return;
  status->~T();
  sysMemFree(status);
  status = nullptr;
}

// Skill record fields the target resolution reads.
constexpr size_t kSkillTargetKind = 276;
constexpr uint32_t kSkillFlagTargetsSkillTarget = 1u << 13;
} // namespace

uint32_t CChrBase::drawSerial() {
  for (;;) {
    uint32_t read = g_serialCounter.load(std::memory_order_relaxed);
    const uint32_t candidate = (read + 1u) & 0x7FFFFFFFu;
    if (!g_serialCounter.compare_exchange_weak(read, candidate, std::memory_order_relaxed))
      continue;
    const CChrStatic* table = CChrStatic::instance();
    if (table == nullptr || table->isSerialFree(candidate))
      return candidate;
  }
}

void CChrBase::resetSerialCounterForTest(uint32_t serialCounter, uint32_t creationCounter) {
  g_serialCounter.store(serialCounter);
  g_creationCounter.store(creationCounter);
}

CChrBase::CChrBase() {
  chrSerial = drawSerial();
  assignSequenceNumber();

  // The self handle is still empty here; the manager sets the real one.
  buff.ownerHandle = selfHandle;
  selfHandleCopy = selfHandle;
  buff.listCapacity[0] = 30;
  buff.listCapacity[1] = 20;
  buff.listCapacity[2] = 20;
  for (int32_t i = 0; i < kPartCount; ++i) {
    partEntryPtrs[i] = &partTable[i];
    partEntryWords[i] = 0;
  }

  // The idle timer: from the chara entry's bounds (never running out when
  // both are 0), 300 to 600 frames without an entry.
  float low = 300.0f, high = 600.0f;
  if (const CHR_DATA_ENTRY* entry = findChrDataEntry(getCharaId())) {
    low = static_cast<float>(entry->idleMin);
    high = static_cast<float>(entry->idleMax);
  }
  if (low == 0.0f && high == 0.0f) {
    intervalTimer = 9999.0f;
  } else {
    CRandMT* generator = CRandMT::registered(0);
    intervalTimer = generator != nullptr ? generator->getFloatAtomic(low, high) : low;
  }
  intervalTimerCopy = intervalTimer;
  intervalThird = 0.0f;
  creationNumber = g_creationCounter.fetch_add(1, std::memory_order_relaxed);

  attacked.loopEffect.setSettings(7, 60, 10);
  attacked.loopEffect.setEffectId(3502);
  attacked.loopEffect.loadParams(58);
  loopEffects[1].setSettings(8, 20, 15);
  loopEffects[2].setSettings(8, 20, 15);
  loopEffects[3].setSettings(7, 60, 10);
  loopEffects[3].loadParams(71);

  bltKnockOff.params[0] = 30.0f;
  bltKnockOff.params[1] = 60.0f;
  bltKnockOff.params[2] = 5.0f;
  bltKnockOff.params[3] = 5.0f;
  bltKnockOff.params[4] = 180.0f;
  bltKnockOff.params[5] = 7.0f;

  registerDefaultStatuses();
  buildTimeParams(timeParams);

  spoor.resetNodes();
  resetWeakGauge();
  attachTargetBone.bind(this);
  modelSet = new (std::nothrow) CChrLodModelSet();
}

CChrBase::~CChrBase() {
  cancelChrModelRequests(chrKey);
  if (modelSet != nullptr) {
    for (CChrModel*& model : modelSet->models) {
      releaseChrModel(model);
      model = nullptr;
    }
    // A finished load not yet installed would otherwise be lost.
    for (int32_t slot = 0; slot < CChrLodModelSet::kLevels; ++slot)
      releaseChrModel(CChrLodModelSet::pendingModel(modelSet->takePending(slot)));
  }
  if (physicsObjectId >= 0) {
    physicsRemoveObject(physicsObjectId);
    physicsObjectId = -1;
  }
  releaseVoiceHandles();
  joinJob();
  stopSe(-1, chrKey, 0);

  // The heap statuses leave their holders before they go.
  static constexpr int32_t kHeapIds[] = {10, 16, 14, 20, 22, 31, 32};
  for (int32_t id : kHeapIds)
    registerStatus(nullptr, id, false, false);
  deleteHeapStatus(prowlStatus);
  deleteHeapStatus(cmdMoveStatus);
  deleteHeapStatus(teamTraceStatus);
  deleteHeapStatus(trMoveStatus);
  deleteHeapStatus(scheduleStatus);
  deleteHeapStatus(mimicStatus);
  deleteHeapStatus(actEmotionalStatus);

  spoor.clear();
  spoor.ring.release();

  if (skillPageBlock != nullptr) {
    if (skillSetList == &skillPageBlock->list)
      skillSetList = nullptr;
    delete skillPageBlock;
    skillPageBlock = nullptr;
  }
  if (trFlowBuffer != nullptr) {
    trFlowBuffer->~CChrTrPresetFlowBuf();
    aiObjectFree(trFlowBuffer);
    trFlowBuffer = nullptr;
  }
  if (aiUnit != nullptr) {
    // Made in heap area 5 by the main update.
    aiUnit->teardown();
    aiUnit->~CAiTracer();
    sysMemFree(aiUnit);
    aiUnit = nullptr;
  }

  if (CUiArDrawManager* ar = CUiArDrawManager::instance())
    ar->releaseEntriesOf(arDrawIndex, holderCell, serial);

  if (bufferRecord != nullptr) {
    resetBufferRecord(bufferRecord);
    bufferRecord->~CChrBufferRecord();
    sysMemFree(bufferRecord);
    bufferRecord = nullptr;
  }
  bufferValue = 0.0f;
  delete modelSet;
  modelSet = nullptr;

  for (int32_t i = kAuraCount - 1; i >= 0; --i)
    auras[i].effect.end();
  for (int32_t i = kLoopEffectCount - 1; i >= 0; --i)
    loopEffects[i].end();
  destroyTimeParams(timeParams);

  if (holderCell != nullptr && *holderCell == this)
    *holderCell = nullptr;
  // Leaves the list and frees its node (never deleted twice: its slot is empty now).
  if (m_manager != nullptr)
    m_manager->releaseDestroyed(this);
}

void CChrBase::registerDefaultStatuses() {
  auto reg = [this](CChrStatus* status, int32_t id) {
    if (status != nullptr)
      registerStatus(status, id, false, true);
  };
  reg(&mainStatus, 0);
  reg(&ladderStatus, 1);
  reg(&jumpStatus, 4);
  reg(&battleStatus, 5);
  reg(&attachStatus, 8);
  reg(&equipStatus, 15);
  reg(&hoverStatus, 11);
  reg(&moveStatus, 2);
  prowlStatus = newHeapStatus<CChrStatusProwl>();
  reg(prowlStatus, 10);
  reg(&turnStatus, 13);
  reg(&aimingStatus, 17);
  reg(&stanceStatus, 18);
  reg(&stepOverStatus, 3);
  reg(&rejectStatus, 19);
  reg(&fierceStatus, 21);
  reg(&sitStatus, 23);
  reg(&waitActStatus, 24);
  reg(&handsStatus, 25);
  reg(&hugStatus, 26);
  reg(&callingStatus, 27);
  reg(&subMenuStatus, 28);
  reg(&emotionStatus, 29);
  reg(&chatStatus, 30);

  if (!stepOverStatus.isActive())
    stepOverStatus.requestStatus(StatusSet::make(0, 0), *this);

  cmdMoveStatus = newHeapStatus<CChrStatusCmdMove>();
  reg(cmdMoveStatus, 16);
  reg(&chaseStatus, 7);
  teamTraceStatus = newHeapStatus<CChrStatusTeamTrace>();
  reg(teamTraceStatus, 14);
  trMoveStatus = newHeapStatus<CChrStatusTrMove>();
  if (trMoveStatus != nullptr)
    registerStatus(trMoveStatus, 20, false, false);
  scheduleStatus = newHeapStatus<CChrStatusSchedule>();
  reg(scheduleStatus, 22);
  mimicStatus = newHeapStatus<CChrStatusMimic>();
  reg(mimicStatus, 31);
  actEmotionalStatus = newHeapStatus<CChrStatusActEmotional>();
  reg(actEmotionalStatus, 32);

  for (int32_t id = 0; id < kStatusCount; ++id)
    if (CChrStatus* s = getStatus(id))
      s->setEnabled((getHolderFlags(id) & holderFlagEnabledAtStart) != 0, *this);

  spoor.resetNodes();
}


void CChrBase::releaseAiFlowBuffer() {
  if (trFlowBuffer != nullptr)
    trFlowBuffer->release();
}

CChrTrPresetFlowBuf* CChrBase::getTrPresetFlowBuffer() {
  if (trFlowBuffer == nullptr) {
    if (void* p = aiObjectAlloc(sizeof(CChrTrPresetFlowBuf))) {
      trFlowBuffer = new (p) CChrTrPresetFlowBuf();
      trFlowBuffer->allocate(0);
    }
  }
  return trFlowBuffer;
}

// ---- state flags

bool CChrBase::testFlag(int32_t flag) const {
  if (flag < 0 || flag >= kFlagCount)
    return false;
  const uint32_t bit = 1u << flag;
  for (int32_t i = 0; i < 3; ++i)
    if ((flagLayerMask[i] & bit) != 0)
      return (flagLayerValue[i] & bit) != 0;
  if ((flagFinalMask.load() & bit) != 0)
    return (flagFinalValue.load() & bit) != 0;
  return (flagBase & bit) != 0;
}

void CChrBase::setFlagLayer0(int32_t flag, bool on) {
  if (flag < 0 || flag >= kFlagCount)
    return;
  const uint32_t bit = 1u << flag;
  flagLayerValue[0] = on ? (flagLayerValue[0] | bit) : (flagLayerValue[0] & ~bit);
  flagLayerMask[0] = (flagLayerValue[0] ^ flagBase) & ((1u << kFlagCount) - 1u);
}

bool CChrBase::isPlayerOrRemote() const {
  if (controller != nullptr && controller->getKind() == CChrControllerBase::kKindPlayer)
    return true;
  return isRemote();
}

void CChrBase::refreshControlFlags() {
  controlFlagPlayer = controller != nullptr && controller->getKind() == CChrControllerBase::kKindPlayer;
  controlFlagHuman = isHumanModel();
  controlFlagsValid = true;
}

// ---- attack target

namespace {
bool resolveAttackTarget(const CChrBase& chr, uint32_t flags, CChrBase** out, bool onlyIf) {
  if (onlyIf && (flags & ((1u << 1) | (1u << 4))) == 0)
    return false;
  CChrBase* target = chr.forcedTargetHandle.get();
  const int32_t skillId = chr.getActionSkillId();
  const SKILL_DATA* skill = skillId != 0 ? findSkillData(static_cast<uint32_t>(skillId)) : nullptr;
  if (skill != nullptr && (skill->flags() & kSkillFlagTargetsSkillTarget) != 0 &&
      (skill->u8(kSkillTargetKind) & 0x0Cu) != 0) {
    if (CChrBase* t = chr.skillTargetHandle.get())
      target = t;
  }
  if ((flags & (1u << 4)) != 0) {
    if (CChrBase* t = chr.targetRecordHandle.get())
      target = t;
  }
  const CChrGameView& view = chrGameView();
  if (chr.fierceStatus.isActiveOrReserved(true)) {
    CChrBase* a = view.competition[0].get();
    CChrBase* b = view.competition[1].get();
    if (a == &chr && b != nullptr)
      target = b;
    else if (b == &chr && a != nullptr)
      target = a;
  } else if (view.alliedSkillActive) {
    bool member = view.alliedInitiator.get() == &chr;
    for (const ChrHandle& h : view.alliedParticipants)
      member = member || h.get() == &chr;
    if (member) {
      if (CChrBase* t = view.alliedTarget.get())
        target = t;
    }
  }
  if (target == nullptr)
    target = chr.getTargetChr();
  *out = target;
  return true;
}
} // namespace

bool CChrBase::resolveAttackTargetA(uint32_t flags, CChrBase** out, bool onlyIf) const {
  return resolveAttackTarget(*this, flags, out, onlyIf);
}

bool CChrBase::resolveAttackTargetB(uint32_t flags, CChrBase** out, bool onlyIf) const {
  return resolveAttackTarget(*this, flags, out, onlyIf);
}
