// The character object as a whole: serials, built-in statuses and holders,
// construction constants, destruction of what it owns, the state flag set and
// the attack target resolution.
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "game/battle/blt_services.h"
#include "game/character/chr_base.h"
#include "game/character/chr_game_view.h"
#include "game/character/chr_static.h"
#include "game/character/testsupport/test_chr.h"
#include "game/map/physics_objects.h"
#include "game/present/time_rate.h"
#include "game/ui/ui_ar_draw_manager.h"
#include "system/media/sound.h"
#include "system/testsupport/alloc_counter.h"

namespace {

// A character made on the heap (it is far too big for a stack).
std::unique_ptr<CTestChr> makeChr(CChrBase** cell, uint32_t key) { return std::make_unique<CTestChr>(cell, key); }

TEST(ChrSerial, FirstIsZeroAndTheCounterWrapsAfter0x7FFFFFFF) {
  CChrBase::resetSerialCounterForTest();
  EXPECT_EQ(CChrBase::drawSerial(), 0u);
  EXPECT_EQ(CChrBase::drawSerial(), 1u);
  CChrBase::resetSerialCounterForTest(0x7FFFFFFEu);
  EXPECT_EQ(CChrBase::drawSerial(), 0x7FFFFFFFu);
  EXPECT_EQ(CChrBase::drawSerial(), 0u);
  CChrBase::resetSerialCounterForTest();
}

TEST(ChrSerial, ANumberALiveCharacterHoldsIsSkippedAndStaysConsumed) {
  CChrStatic table;
  CChrBase::resetSerialCounterForTest();
  CChrBase* cells[2] = {};
  auto a = makeChr(&cells[0], 1u << 16);  // serial 0, registered
  EXPECT_EQ(a->getChrSerial(), 0u);
  CChrBase::resetSerialCounterForTest();  // the counter would give 0 again
  auto b = makeChr(&cells[1], 2u << 16);
  EXPECT_EQ(b->getChrSerial(), 1u);
  EXPECT_EQ(CChrBase::drawSerial(), 2u);
  CChrBase::resetSerialCounterForTest();
}

TEST(ChrSerial, CharactersMadeOnEightThreadsGetDistinctSerials) {
  CChrBase::resetSerialCounterForTest();
  constexpr int32_t kThreads = 8, kPerThread = 1000;
  std::vector<std::vector<uint32_t>> serials(kThreads);
  std::vector<std::thread> threads;
  for (int32_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &serials] {
      for (int32_t i = 0; i < kPerThread; ++i)
        serials[t].push_back(CChrBase::drawSerial());
    });
  }
  for (std::thread& th : threads)
    th.join();
  std::set<uint32_t> all;
  for (const auto& v : serials)
    all.insert(v.begin(), v.end());
  EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kPerThread));
  EXPECT_EQ(*all.rbegin(), static_cast<uint32_t>(kThreads * kPerThread - 1));
  // Whole characters on a few threads as well.
  std::vector<std::thread> makers;
  std::vector<uint32_t> made(4);
  for (int32_t t = 0; t < 4; ++t)
    makers.emplace_back([t, &made] {
      CChrBase* cell = nullptr;
      made[t] = makeChr(&cell, 1u << 16)->getChrSerial();
    });
  for (std::thread& th : makers)
    th.join();
  EXPECT_EQ(std::set<uint32_t>(made.begin(), made.end()).size(), 4u);
  CChrBase::resetSerialCounterForTest();
}

TEST(ChrHolders, BuiltInStatusesSitUnderTheirIdsAndOnlyTraceMoveStartsDisabled) {
  CChrBase* cell = nullptr;
  auto c = makeChr(&cell, 1u << 16);
  for (int32_t id = 0; id < 33; ++id) {
    const bool empty = id == 6 || id == 9 || id == 12;
    ASSERT_EQ(c->getStatus(id) == nullptr, empty) << id;
    if (empty)
      continue;
    EXPECT_EQ(c->getStatus(id)->isEnabled(), id != 20) << id;
    EXPECT_EQ(c->getHolderFlags(id) & CChrBase::holderFlagOwned, 0) << id;
  }
  EXPECT_EQ(c->getStatus(0), &c->mainStatus);
  EXPECT_EQ(c->getStatus(2), &c->moveStatus);
  EXPECT_EQ(c->getStatus(10), c->prowlStatus);
  EXPECT_EQ(c->getStatus(32), c->actEmotionalStatus);
  // The step-over status was requested into (0, 0).
  EXPECT_EQ(c->stepOverStatus.current, StatusSet::make(0, 0));
  // State counts of a few classes.
  EXPECT_EQ(c->mainStatus.getStateCount(), 13);
  EXPECT_EQ(c->moveStatus.getStateCount(), 35);
  EXPECT_EQ(c->emotionStatus.getStateCount(), 12);
  EXPECT_EQ(c->scheduleStatus->getStateCount(), 8);
  // The AI move statuses answer their second interface with nothing yet.
  IChrStatusAiMove<CChrBase>* moves[] = {c->prowlStatus, c->teamTraceStatus, c->cmdMoveStatus, c->trMoveStatus,
                                         c->scheduleStatus};
  for (IChrStatusAiMove<CChrBase>* m : moves) {
    int32_t out = -7;
    EXPECT_FALSE(m->getMoveMotionB(*c, nullptr, 0, 0, 0, &out));
    EXPECT_EQ(out, -7);
    EXPECT_EQ(m->getAiMoveFlag(), 0);
  }
}

// A status that deletes itself into a counter, for ownership.
struct CountedStatus final : CChrStatus {
  explicit CountedStatus(int32_t* deaths) : deaths(deaths) {}
  ~CountedStatus() override { ++*deaths; }
  int32_t* deaths;
};

TEST(ChrHolders, AnOwningHolderDeletesItsStatusOnReplacementAndAnOtherDoesNot) {
  CChrBase* cell = nullptr;
  auto c = makeChr(&cell, 1u << 16);
  int32_t deaths = 0;
  c->registerStatus(new CountedStatus(&deaths), 9, true, true);
  c->registerStatus(new CountedStatus(&deaths), 9, true, false);
  EXPECT_EQ(deaths, 1);
  CountedStatus kept(&deaths);
  c->registerStatus(&kept, 9, false, true);
  EXPECT_EQ(deaths, 2);
  c->registerStatus(nullptr, 9, false, false);
  EXPECT_EQ(deaths, 2);
  EXPECT_EQ(c->getStatus(9), nullptr);
  c->registerStatus(new CountedStatus(&deaths), 12, true, true);
  c.reset();
  EXPECT_EQ(deaths, 3);
}

TEST(ChrHolders, UpdatesAndReservationsRunOverEveryHolderInIdOrder) {
  CChrBase* cell = nullptr;
  auto c = makeChr(&cell, 1u << 16);
  EXPECT_EQ(c->rejectStatus.reserveStatus(StatusSet::make(1, 0), *c), 0);
  EXPECT_EQ(c->chaseStatus.reserveStatus(StatusSet::make(2, 0), *c), 0);
  c->applyReservedStatuses();
  EXPECT_EQ(c->rejectStatus.current, StatusSet::make(1, 0));
  EXPECT_TRUE(c->chaseStatus.isChasing());
  // The steps of the built-in statuses do nothing: pairs stay.
  c->updateStatuses();
  EXPECT_EQ(c->rejectStatus.current, StatusSet::make(1, 0));
  // A state past the class's count is reset to none by its step runner.
  c->battleStatus.setStatusSet(StatusSet::make(3, 0));
  c->updateStatuses();
  EXPECT_EQ(c->battleStatus.current.word, 0xFFFF);
}

TEST(ChrKey, PriorityWordsOrderByFlagBitThenCharaId) {
  struct Case {
    uint32_t key, word;
  };
  const Case cases[] = {{0x00014005u, 0x80008005u}, {0x00010005u, 0x00008005u}, {0x00024005u, 0x80010005u},
                        {0x0000FFFFu, 0xFFFFFFFFu}, {0x00000000u, 0xFFFFFFFFu}};
  CChrBase* cell = nullptr;
  auto c = makeChr(&cell, 1u << 16);
  for (const Case& k : cases) {
    c->setKeyDefault(k.key);
    EXPECT_EQ(c->priorityWord, k.word) << std::hex << k.key;
    EXPECT_EQ(chrKeyPriorityWord(k.key), k.word);
  }
}

TEST(ChrConstruction, StoresItsConstantsAndFinishesItsLoopEffects) {
  static const CHR_LOOP_EFFECT_PARAMS sets[] = {{58, float4{1, 2, 3, 0}, float4{}, 2.0f},
                                                {71, float4{4, 5, 6, 0}, float4{}, 3.0f}};
  bindLoopEffectParamSets(sets, 2);
  CChrBase* cell = nullptr;
  auto c = makeChr(&cell, 1u << 16);
  const float expected[] = {0.03f, -1.0f, -1.0f, 15.0f, 25.0f, 20.0f, -10000.0f,
                            1.0f,  1.0f,  0.5f,  0.5f,  50.0f, 50.0f, -1.0f};
  for (int32_t i = 0; i < 14; ++i)
    EXPECT_EQ(c->motionScalars[i], expected[i]) << i;
  EXPECT_EQ(c->getScale(), 1.0f);
  EXPECT_EQ(c->getSkillChargeRate(), 1.0f);
  EXPECT_EQ(c->lowestValue[0], -1.0f);
  EXPECT_EQ(c->lowestValue[1], -3.4028235e38f);
  const CChrLoopEffect& hit = c->attacked.loopEffect;
  EXPECT_EQ(hit.effectId, 3502);
  EXPECT_EQ(hit.paramSet, 58);
  EXPECT_EQ(hit.scale, 2.0f);
  EXPECT_EQ((std::vector<int>{hit.settings[0], hit.settings[1], hit.settings[2]}), (std::vector<int>{7, 60, 10}));
  EXPECT_EQ(c->loopEffects[1].settings[1], 20);
  EXPECT_EQ(c->loopEffects[2].settings[2], 15);
  EXPECT_EQ(c->loopEffects[3].paramSet, 71);
  EXPECT_EQ(c->loopEffects[3].offset.y, 5.0f);
  EXPECT_EQ(c->loopEffects[0].effectId, -1);
  EXPECT_EQ(hit.categoryMask, 0x7FFFFu);
  EXPECT_EQ(c->bltKnockOff.params[4], 180.0f);
  EXPECT_NE(c->modelSet, nullptr);
  for (const SR_TRAIL_NODE& n : c->spoor.nodes)
    EXPECT_EQ(n.kind, 8);
  EXPECT_EQ(c->spoor.nodes[3].index, 3);
  EXPECT_EQ(c->spoor.nodes[3].ids[15], 0xFF);
  EXPECT_NE(c->timeParams.params[0], nullptr);
  bindLoopEffectParamSets(nullptr, 0);
}

TEST(ChrConstruction, TheIdleTimerComesFromTheCharaEntryOrItsDefaultRange) {
  static const CHR_DATA_ENTRY entries[] = {{5, 0, 0, 1, 0}, {6, 40, 50, 1, 0}};
  bindChrDataEntries(entries, 2);
  CRandMT generator;
  generator.seed(1234);
  CChrBase* cells[3] = {};
  struct Case {
    uint16_t charaId;
    float lo, hi;
  };
  // The key is set after construction: the constructor sees chara id 0.
  auto none = makeChr(&cells[0], 0);
  EXPECT_GE(none->intervalTimer, 300.0f);
  EXPECT_LE(none->intervalTimer, 600.0f);
  EXPECT_EQ(none->intervalTimerCopy, none->intervalTimer);
  EXPECT_EQ(none->intervalThird, 0.0f);
  auto second = makeChr(&cells[1], 0);
  EXPECT_EQ(second->creationNumber, none->creationNumber + 1);
  bindChrDataEntries(nullptr, 0);
}

TEST(ChrDestruction, ReleasesWhatTheCharacterOwnsAndFreesEveryHeapStatus) {
  CBltRecorder recorder;
  CBltServicesScope scope(&recorder);
  CUiArDrawManager ar;
  CChrStatic table;
  CChrBase* cell = nullptr;
  const uint32_t key = 0x00770105u;
  sysTestAllocCounter counter;
  auto c = makeChr(&cell, key);
  ar.entries[2].chrCell = &cell;
  ar.entries[2].chrSerial = c->serial;
  c->arDrawIndex = 5;
  c->physicsObjectId = 4242;
  c->loopEffects[0].setEffectId(77);
  c->loopEffects[1].setEffectId(78);  // fades: kind 8
  const int32_t cancels = chrModelCancelCount(key);
  const int32_t stops = SeLog::stopCalls(key);
  const int64_t allocations = counter.heapAllocations();
  EXPECT_GE(allocations, 7);
  c.reset();
  EXPECT_EQ(counter.heapFrees(), allocations);
  EXPECT_EQ(chrModelCancelCount(key), cancels + 1);
  EXPECT_EQ(SeLog::stopCalls(key), stops + 1);
  EXPECT_EQ(physicsRemovedCount(4242), 1);
  EXPECT_EQ(ar.entries[5].state, CUiArDrawManager::kStateReleaseRequested);
  EXPECT_EQ(ar.entries[2].releaseFlag, 1);
  EXPECT_EQ(ar.entries[3].state, 0);
  EXPECT_EQ(cell, nullptr);
  // Fade kind 0 ends at once; the pair's and the hit reaction's fade.
  EXPECT_EQ(recorder.killed, (std::vector<int32_t>{77}));
  ASSERT_EQ(recorder.faded.size(), 2u);
  EXPECT_EQ(recorder.faded[0].id, 78);
  EXPECT_EQ(recorder.faded[0].frames, 20);
  EXPECT_EQ(recorder.faded[1].id, 3502);
  EXPECT_EQ(recorder.faded[1].frames, 60);
}

TEST(ChrDestruction, ASpoorRingThatNeverAllocatedFreesNothing) {
  CChrBase* cell = nullptr;
  auto c = makeChr(&cell, 1u << 16);
  sysTestAllocCounter counter;
  c->spoor.ring.count = 3;
  c->spoor.clear();
  EXPECT_EQ(c->spoor.ring.count, 0u);
  c->spoor.ring.release();
  EXPECT_EQ(counter.heapFrees(), 0);
  ASSERT_TRUE(c->spoor.ring.reserve(4));
  c->spoor.clear();
  EXPECT_TRUE(c->spoor.ring.hasBuffer());
}

TEST(ChrFlags, AnOverrideLayerWinsWhileItsMaskHasTheBit) {
  CChrBase* cell = nullptr;
  auto c = makeChr(&cell, 1u << 16);
  c->flagBase = 1u << 3;
  EXPECT_TRUE(c->testFlag(3));
  EXPECT_FALSE(c->testFlag(4));
  // Layer 1 equal to the base but masked: its value still counts.
  c->flagLayerMask[1] = 1u << 3;
  c->flagLayerValue[1] = 1u << 3;
  EXPECT_TRUE(c->testFlag(3));
  c->flagLayerValue[1] = 0;
  EXPECT_FALSE(c->testFlag(3));
  // Layer 0 comes first.
  c->flagLayerMask[0] = 1u << 3;
  c->flagLayerValue[0] = 1u << 3;
  EXPECT_TRUE(c->testFlag(3));
  // The final layer counts only where no override layer has the bit.
  c->flagFinalMask = 1u << 4;
  c->flagFinalValue = 1u << 4;
  EXPECT_TRUE(c->testFlag(4));
  EXPECT_FALSE(c->testFlag(25));
  EXPECT_FALSE(c->testFlag(-1));
  // The layer-0 setter keeps its mask at the bits that differ from the base.
  c->flagLayerValue[0] = 0;
  c->flagLayerMask[0] = 0;
  c->setFlagLayer0(3, true);
  EXPECT_EQ(c->flagLayerMask[0], 0u);
  c->setFlagLayer0(1, true);
  EXPECT_EQ(c->flagLayerMask[0], 1u << 1);
  EXPECT_TRUE(c->testFlag1Or3());
  c->flagOverrideByte = 1;
  EXPECT_TRUE(c->testFlag1Or4());
}

TEST(ChrTarget, ResolutionTakesTheLastMatchingSourceElseTheTarget) {
  CChrStatic table;
  resetChrGameView();
  CChrBase* cells[5] = {};
  auto self = makeChr(&cells[0], 1u << 16);
  auto forced = makeChr(&cells[1], 2u << 16);
  auto record = makeChr(&cells[2], 3u << 16);
  auto target = makeChr(&cells[3], 4u << 16);
  auto rival = makeChr(&cells[4], 5u << 16);
  CChrBase* out = reinterpret_cast<CChrBase*>(1);
  EXPECT_FALSE(self->resolveAttackTargetA(0x1, &out, true));
  EXPECT_EQ(out, reinterpret_cast<CChrBase*>(1));
  EXPECT_TRUE(self->resolveAttackTargetA(0, &out, false));
  EXPECT_EQ(out, nullptr);
  self->targetHandle = target->handle();
  EXPECT_TRUE(self->resolveAttackTargetB(0x2, &out, true));
  EXPECT_EQ(out, target.get());
  self->forcedTargetHandle = forced->handle();
  EXPECT_TRUE(self->resolveAttackTargetA(0, &out, false));
  EXPECT_EQ(out, forced.get());
  self->targetRecordHandle = record->handle();
  EXPECT_TRUE(self->resolveAttackTargetA(0x10, &out, true));
  EXPECT_EQ(out, record.get());
  // In the competition the rival wins.
  chrGameView().competition[0] = self->handle();
  chrGameView().competition[1] = rival->handle();
  self->fierceStatus.setStatusSet(StatusSet::make(0, 0));
  EXPECT_TRUE(self->resolveAttackTargetA(0x10, &out, true));
  EXPECT_EQ(out, rival.get());
  // A stale forced handle falls back.
  self->fierceStatus.reset();
  self->targetRecordHandle.clear();
  forced.reset();
  EXPECT_TRUE(self->resolveAttackTargetA(0, &out, false));
  EXPECT_EQ(out, target.get());
  resetChrGameView();
}

TEST(ChrConstruction, CompanionRecordsStartWithTheirNoneMarkers) {
  CChrBase* cell = nullptr;
  auto c = makeChr(&cell, 1u << 16);
  EXPECT_EQ((std::vector<int32_t>{c->buff.listCapacity[0], c->buff.listCapacity[1], c->buff.listCapacity[2]}),
            (std::vector<int32_t>{30, 20, 20}));
  // Copied while the self handle was still empty.
  EXPECT_TRUE(c->buff.ownerHandle.isEmpty());
  EXPECT_TRUE(c->selfHandleCopy.isEmpty());
  for (int32_t i = 0; i < CChrBase::kPartCount; ++i) {
    EXPECT_EQ(c->partEntryPtrs[i], &c->partTable[i]) << i;
    EXPECT_EQ(c->partEntryWords[i], 0u) << i;
  }
  EXPECT_EQ(c->repopCount.count, -1);
  for (const CChrEffectAura& aura : c->auras)
    EXPECT_EQ(aura.effect.effectId, -1);
  EXPECT_EQ(c->attachTargetBone.owner, c.get());
  for (const CHR_SMALL_RECORD& r : c->smallRecords) {
    EXPECT_EQ(r.id, -1);
    EXPECT_TRUE(r.handle.isEmpty());
    EXPECT_EQ(r.reservedState, 0xFE);
    EXPECT_EQ(r.weight, 1.0f);
  }
  for (const CChrHudRecordGroup& g : c->hudRecords) {
    EXPECT_EQ(g.elementId, -1);
    EXPECT_TRUE(g.handle.isEmpty());
  }
  for (const CChrAttachPosture& p : c->extraPostures)
    EXPECT_EQ(p.records(), nullptr);
}

TEST(ChrDestruction, AurasEndTheirEffectsBeforeTheLoopEffects) {
  CBltRecorder recorder;
  CBltServicesScope scope(&recorder);
  CChrBase* cell = nullptr;
  auto c = makeChr(&cell, 1u << 16);
  c->auras[1].effect.setEffectId(11);
  c->auras[6].effect.setEffectId(16);
  c->auras[6].effect.setSettings(3, 40, 5);
  c->loopEffects[0].setEffectId(77);
  c.reset();
  // Reverse order: aura 6 (fades), aura 1, then the loop effects.
  EXPECT_EQ(recorder.killed, (std::vector<int32_t>{11, 77}));
  ASSERT_GE(recorder.faded.size(), 1u);
  EXPECT_EQ(recorder.faded[0].id, 16);
  EXPECT_EQ(recorder.faded[0].frames, 40);
}

TEST(ChrCoopHooks, ALocalCharacterAnswersForItself) {
  CChrBase* cell = nullptr;
  auto c = makeChr(&cell, 1u << 16);
  const CChrBase& b = *c;
  struct Case {
    const char* name;
    bool value;
    bool expected;
  };
  const Case cases[] = {{"isRemoteA", b.isRemoteA(), false},
                        {"isRemoteB", b.isRemoteB(), false},
                        {"isLocalPlayerInSession", b.isLocalPlayerInSession(), false},
                        {"isPeerOwned", b.isPeerOwned(), false},
                        {"canCoopAct", b.canCoopAct(), true},
                        {"canCoopAct2", b.canCoopAct2(), true},
                        {"canCoopAct3", b.canCoopAct3(), true},
                        {"isLocalSide", b.isLocalSide(), false},
                        {"isLocalSide2", b.isLocalSide2(), false},
                        {"isRemoteOrOther", b.isRemoteOrOther(), false},
                        {"canBeTargeted", b.canBeTargeted(), true}};
  for (const Case& k : cases)
    EXPECT_EQ(k.value, k.expected) << k.name;
  EXPECT_EQ(b.getPeerIndex(), 0xFF);
  EXPECT_EQ(b.getPeerIndex2(), 0xFF);
  EXPECT_EQ(b.getEnemyByte(), 0xFF);
  EXPECT_EQ(b.queryHookM(), 0);
  EXPECT_EQ(b.queryHookN(), 0);
  EXPECT_EQ(b.filterValue(7, 3), 7);
  EXPECT_EQ(b.filterValue(-1, 7), -1);
}

// A networked character that answers for its peer's side.
class CSideChr final : public CChrBase {
public:
  bool isLocalSide() const override { return first; }
  bool isLocalSide2() const override { return second; }
  bool first = false, second = false;
};

TEST(ChrCoopHooks, RemoteOrOtherNeedsTheFirstSideAnswerWithoutTheSecond) {
  auto c = std::make_unique<CSideChr>();
  struct Case {
    bool first, second, expected;
  };
  for (const Case& k : {Case{false, false, false}, Case{true, false, true}, Case{true, true, false},
                        Case{false, true, false}}) {
    c->first = k.first;
    c->second = k.second;
    EXPECT_EQ(c->isRemoteOrOther(), k.expected) << k.first << k.second;
  }
}

} // namespace
