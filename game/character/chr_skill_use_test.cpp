// Skill use and the skill-action request protocol: filing, starting,
// tracking and cancelling plays, the main state a skill moves into, the
// small skill operations (impact, cool-down, charge level, rebounds, down
// state) and the progress bands.
#include <memory>

#include <gtest/gtest.h>

#include "game/battle/sa_manager.h"
#include "game/battle/skill_data.h"
#include "game/battle/testsupport/skill_record.h"
#include "game/character/chr_base.h"
#include "game/character/chr_game_view.h"
#include "game/character/testsupport/test_chr.h"
#include "game/online/coop_record_service.h"
#include "game/online/game_server.h"
#include "game/techrec/tech_recorder.h"

namespace {

constexpr uint16_t kAction = 700;

// A skill record whose play is action kAction with play value `value`.
SkillRecord playSkill(uint16_t id, uint8_t kind = 0, int32_t value = 3) {
  SkillRecord r;
  r.u16(0, id).u8(SkillField::kKind, kind);
  r.u16(SkillField::kPlayActionId, kAction).u16(SkillField::kPlayValue, static_cast<uint16_t>(value));
  return r;
}

// A character that records the gear and event-slot calls of skill use.
class SkillChr final : public CSelfHeldTestChr {
public:
  explicit SkillChr(uint16_t charaId) : CSelfHeldTestChr(charaId) {}
  void applyPaletteGear(int32_t code) override { gearApplied = code; }
  void restorePaletteGear() override { ++gearRestored; }
  void cancelEventRequest(int32_t slot) override { cancelledEventSlot = slot; }
  int32_t gearApplied = -100;
  int32_t gearRestored = 0;
  int32_t cancelledEventSlot = -1;
};

class RecordingController final : public CChrControllerBase {
public:
  explicit RecordingController(int32_t kind = kKindNpc) : CChrControllerBase(kind) {}
  void onSkillAboutToUse(int32_t skillId) override { aboutToUse = skillId; }
  void onSkillRefused(const SKILL_DATA*, CChrBase&, int32_t paletteCode) override { refusedPalette = paletteCode; }
  void onSkillUsed(const SKILL_DATA*, CChrBase&, int32_t paletteCode) override { usedPalette = paletteCode; }
  void onDownRequested(int32_t skillId, int32_t flag) override { downSkill = skillId * 10 + flag; }
  int32_t aboutToUse = -1;
  int32_t refusedPalette = -100;
  int32_t usedPalette = -100;
  int32_t downSkill = -1;
};

class SkillUse : public ::testing::Test {
protected:
  void SetUp() override {
    previous = CSaManager::install(&plays);
    for (int32_t v : {30, 31, 50}) {
      CSaManager::Action a;
      a.actionId = kAction;
      a.value = v;
      plays.addAction(a);
    }
    chr = std::make_unique<SkillChr>(20);
  }
  void TearDown() override {
    chr.reset();
    CSaManager::install(previous);
  }
  // Files a request of skill id and starts it.
  void startSkill(uint16_t id) {
    CChrBase::SkillActionRequestArgs args;
    args.skillId = id;
    ASSERT_TRUE(chr->requestSkillAction(args, 0, 0, 0, -1));
    chr->updateSkillAction();
    ASSERT_TRUE(chr->isPlayingSkillAction());
  }
  CSaPlay* runningPlay() { return plays.getPlayById(chr->skillActionPlayId); }

  CSaManager plays;
  CSaManager* previous = nullptr;
  CSkillDataRegistry skills;
  CSkillDataScope scope{&skills};
  std::unique_ptr<SkillChr> chr;
};

TEST_F(SkillUse, RequestBecomesThePlayAndTheLateUpdateStartsIt) {
  playSkill(11).addTo(skills, 11);
  CChrBase::SkillActionRequestArgs args;
  args.skillId = 11;
  args.paletteCode = 45;
  ASSERT_TRUE(chr->requestSkillAction(args, 2, 7, 8, 99));
  EXPECT_EQ(chr->skillActionRequested, 1);
  EXPECT_EQ(chr->activeSkillAction.playId, kAction);
  EXPECT_EQ(chr->activeSkillAction.value, 30);  // play value x 10
  EXPECT_EQ(chr->activeSkillAction.variant, 2);
  EXPECT_EQ(chr->activeSkillAction.extra, 99);
  EXPECT_EQ(chr->gearApplied, 45);
  EXPECT_FALSE(chr->isPlayingSkillAction());

  chr->updateSkillAction();
  EXPECT_TRUE(chr->isPlayingSkillAction());
  EXPECT_NE(chr->skillActionPlayId, 0u);
  EXPECT_EQ(chr->lastPlayHandle, chr->skillActionPlayId);
  EXPECT_EQ(chr->getPlayingSkillId(), 11);
  ASSERT_NE(runningPlay(), nullptr);
  EXPECT_EQ(runningPlay()->actionId, kAction);
}

TEST_F(SkillUse, RequestRefusals) {
  playSkill(11).addTo(skills, 11);
  playSkill(12, 0, 9).addTo(skills, 12);  // the manager knows no value 90
  struct Case {
    const char* name;
    CChrBase::SkillActionRequestArgs args;
    bool accepted;
  };
  auto skill = [](uint16_t id) {
    CChrBase::SkillActionRequestArgs a;
    a.skillId = id;
    return a;
  };
  auto action = [](int32_t id, int32_t value, bool timesTen) {
    CChrBase::SkillActionRequestArgs a;
    a.actionId = id;
    a.value = value;
    a.timesTen = timesTen;
    return a;
  };
  const Case cases[] = {
      {"unknown skill", skill(99), false},
      {"unknown variant", skill(12), false},
      {"known skill", skill(11), true},
      {"plain action, tenths", action(kAction, 5, true), true},
      {"plain action as given", action(kAction, 50, false), true},
      {"unknown plain action", action(kAction, 5, false), false},
      {"no action id", action(-1, 30, false), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SkillChr fresh(21);
    EXPECT_EQ(fresh.requestSkillAction(c.args, 0, 0, 0, -1), c.accepted);
    EXPECT_EQ(fresh.skillActionRequested, c.accepted ? 1 : 0);
  }
}

TEST_F(SkillUse, RequestWhilePlayingStaysPending) {
  playSkill(11).addTo(skills, 11);
  playSkill(13, 0, 5).addTo(skills, 13);
  startSkill(11);
  const uint32_t handle = chr->skillActionPlayId;
  CChrBase::SkillActionRequestArgs args;
  args.skillId = 13;
  EXPECT_FALSE(chr->requestSkillAction(args, 0, 0, 0, -1));
  EXPECT_EQ(chr->pendingSkillAction.skillId, 13);
  EXPECT_EQ(chr->pendingSkillAction.value, 50);
  EXPECT_EQ(chr->activeSkillAction.skillId, 11);
  EXPECT_EQ(chr->skillActionPlayId, handle);
}

TEST_F(SkillUse, ClassOneSkillsTakeTheBodyVariantWhenKnown) {
  struct Case {
    bool classOne, human;
    int32_t expected;
  };
  const Case cases[] = {{true, true, 31}, {true, false, 30}, {false, true, 30}};
  for (const Case& c : cases) {
    chr->humanModel = c.human;
    int32_t id = kAction, value = 3;
    EXPECT_TRUE(chr->resolveActionVariant(&id, &value, c.classOne));
    EXPECT_EQ(value, c.expected);
  }
  int32_t id = kAction, value = 4;
  EXPECT_FALSE(chr->resolveActionVariant(&id, &value, true));
}

TEST_F(SkillUse, CancelOfAFiledRequestResetsAtOnceAndOfAStartedPlayOnce) {
  playSkill(11).addTo(skills, 11);
  CChrBase::SkillActionRequestArgs args;
  args.skillId = 11;
  ASSERT_TRUE(chr->requestSkillAction(args, 0, 0, 0, -1));
  chr->cancelSkillRequest();
  EXPECT_EQ(chr->skillActionRequested, 0);
  EXPECT_EQ(chr->activeSkillAction.playId, -1);
  EXPECT_EQ(chr->activeSkillAction.skillId, 0);
  EXPECT_EQ(chr->skillActionCancelRequested, 0);
  chr->updateSkillAction();
  EXPECT_FALSE(chr->isPlayingSkillAction());
  EXPECT_EQ(plays.countPlays(), 0);

  startSkill(11);
  const uint32_t handle = chr->skillActionPlayId;
  chr->cancelSkillRequest();
  chr->cancelSkillRequest();
  EXPECT_EQ(chr->skillActionCancelRequested, 1);
  EXPECT_TRUE(chr->isPlayingSkillAction());
  const int32_t restoredBefore = chr->gearRestored;
  chr->updateSkillAction();
  EXPECT_EQ(plays.getPlayById(handle), nullptr);
  EXPECT_FALSE(chr->isPlayingSkillAction());
  EXPECT_EQ(chr->skillActionPlayId, 0u);
  EXPECT_GE(chr->gearRestored, restoredBefore + 1);
}

TEST_F(SkillUse, PlayEndingOrRefusedStartResetsTheRequests) {
  playSkill(11).addTo(skills, 11);
  startSkill(11);
  runningPlay()->alive = 0;
  chr->updateSkillAction();
  EXPECT_FALSE(chr->isPlayingSkillAction());
  EXPECT_EQ(chr->activeSkillAction.playId, -1);

  // Every slot taken: the manager refuses the start.
  for (uint32_t id = 1000; plays.startPlay(id) >= 0; ++id) {
  }
  ASSERT_EQ(plays.countPlays(), CSaManager::kSlots);
  CChrBase::SkillActionRequestArgs args;
  args.skillId = 11;
  ASSERT_TRUE(chr->requestSkillAction(args, 0, 0, 0, -1));
  chr->updateSkillAction();
  EXPECT_FALSE(chr->isPlayingSkillAction());
  EXPECT_EQ(chr->skillActionPlayId, 0u);
  EXPECT_EQ(chr->activeSkillAction.playId, -1);
  EXPECT_EQ(chr->pendingSkillAction.playId, -1);
}

TEST_F(SkillUse, StartedPlayIsRecordedForCoopAndTechnicalRecording) {
  playSkill(11).addTo(skills, 11);
  CCoopRecordService coop;
  CCoopRecordService* prevCoop = CCoopRecordService::install(&coop);
  CTechRecorderMng recorder;
  CTechRecorderMng* prevRecorder = CTechRecorderMng::install(&recorder);
  coop.registerKey(chr->getKey());
  CTechRecorderMng::Record record;
  record.key = chr->getKey();
  record.active = true;
  record.recordsSkills = true;
  record.skills[0] = {11, 77};  // already has a play
  record.skills[1] = {11, 0};
  record.skills[2] = {11, 0};
  recorder.addRecord(record);

  startSkill(11);
  CoopSkillActionRecord stored;
  ASSERT_TRUE(coop.find(chr->getKey(), &stored));
  EXPECT_EQ(stored.kind, 1);
  EXPECT_EQ(stored.state, 1);
  EXPECT_EQ(stored.skillId, 11);
  EXPECT_EQ(stored.handle, chr->skillActionPlayId);
  {
    std::lock_guard<std::mutex> lock(recorder.mutex());
    const CTechRecorderMng::Record* r = recorder.findLocked(chr->getKey());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->skills[0].handle, 77u);
    EXPECT_EQ(r->skills[1].handle, chr->skillActionPlayId);
    EXPECT_EQ(r->skills[2].handle, 0u);
  }
  CTechRecorderMng::install(prevRecorder);
  CCoopRecordService::install(prevCoop);
}

TEST_F(SkillUse, MainStateFollowsTheSkillsFlagsAndKind) {
  struct Case {
    const char* name;
    uint32_t flags;
    uint8_t kind;
    uint8_t state, subState;
  };
  const Case cases[] = {
      {"item use", 0x2000u, 5, 11, 0},
      {"kind 5 keeps the sub-state", 0, 5, 5, 6},
      {"kind 8", 0, 8, 1, 255},
      {"kind 36", 0, 36, 8, 255},
      {"other", 0, 2, 4, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    skills.clear();
    SkillRecord r = playSkill(30, c.kind);
    r.flags(c.flags);
    r.addTo(skills, 30);
    SkillChr fresh(22);
    fresh.comboStep = 3;
    uint8_t flags = 0;
    ASSERT_TRUE(fresh.useSkill(30, &flags, 0, -1, 6, 0, 0));
    const CChrStatusMain* main = fresh.getMainStatusObject();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->reserved.state, c.state);
    EXPECT_EQ(main->reserved.subState, c.subState);
    EXPECT_EQ(fresh.comboStep, c.kind == 8 ? 0 : 3);
  }
}

TEST_F(SkillUse, UseSkillFilesTheRequestAfterCancellingAndDrawsOnce) {
  playSkill(11).addTo(skills, 11);
  playSkill(12).addTo(skills, 12);
  RecordingController controller;
  chr->controller = &controller;
  startSkill(12);
  const uint32_t before = chr->randomCounter();
  uint8_t flags = 0;
  ASSERT_TRUE(chr->useSkill(11, &flags, 4, 52, 255, 9, 1));
  EXPECT_EQ(chr->randomCounter(), before + 1);
  EXPECT_EQ(chr->cancelledEventSlot, 0);
  EXPECT_EQ(chr->skillActionCancelRequested, 1);  // the running play is asked to stop
  EXPECT_EQ(chr->pendingSkillAction.skillId, 11);
  EXPECT_EQ(chr->pendingSkillAction.paletteCode, 52);
  EXPECT_EQ(chr->pendingSkillAction.linkValue, 9);
  EXPECT_EQ(chr->pendingSkillAction.variant, 4);
  EXPECT_EQ(chr->pendingSkillAction.optionA, 1);
  EXPECT_EQ(controller.aboutToUse, 11);
  EXPECT_EQ(controller.usedPalette, 52);
  EXPECT_EQ(chr->heldItemId, 11);
  chr->controller = nullptr;
}

TEST_F(SkillUse, RefusalsTellTheControllerAndLeaveTheRequests) {
  playSkill(11).addTo(skills, 11);
  RecordingController controller;
  chr->controller = &controller;
  uint8_t flags = 0x3F;
  EXPECT_FALSE(chr->useSkill(99, &flags, 0, 7, 255, 0, 0));  // no record
  EXPECT_EQ(controller.aboutToUse, -1);

  // A gauge cost pool A cannot cover, with the shortfall check asked.
  skills.clear();
  SkillRecord costly = playSkill(11);
  costly.u16(SkillField::kGaugeCost, 50);
  costly.addTo(skills, 11);
  chr->param.param.hp2 = 10;
  chr->param.param.hp2Max = 100;
  flags = CChrBase::kCostGauge | CChrBase::kCostGaugeCheck;
  EXPECT_FALSE(chr->useSkill(11, &flags, 0, 7, 255, 0, 0));
  EXPECT_EQ(controller.refusedPalette, 7);
  EXPECT_EQ(chr->pendingSkillAction.skillId, 0);
  EXPECT_EQ(chr->skillActionRequested, 0);
  chr->controller = nullptr;
}

TEST_F(SkillUse, BarrierSkillsRaiseTheBarrier) {
  playSkill(90).addTo(skills, 90);
  playSkill(31, 37).addTo(skills, 31);
  playSkill(32, 2).addTo(skills, 32);
  for (uint16_t id : {90, 31, 32}) {
    SkillChr fresh(23);
    fresh.storedGuardAmount = 3.0f;
    uint8_t flags = 0;
    ASSERT_TRUE(fresh.useSkill(id, &flags, 0, -1, 255, 0, 0));
    EXPECT_EQ(fresh.barrierValue, id == 32 ? 0.0f : 5.0f) << id;
    EXPECT_EQ(fresh.storedGuardAmount, id == 32 ? 3.0f : 0.0f) << id;
  }
}

TEST_F(SkillUse, ChainControlledCharactersPayNothing) {
  playSkill(11).addTo(skills, 11);
  RecordingController chain(CChrControllerBase::kKindChain);
  chr->controller = &chain;
  chr->param.param.hp2Max = 100;
  chr->param.param.hp2 = 100;
  uint8_t flags = 0xFF;
  ASSERT_TRUE(chr->useSkill(11, &flags, 0, -1, 255, 0, 0));
  EXPECT_EQ(flags, 0xC0);  // bits 6 and 7 pass through
  chr->controller = nullptr;
}

TEST_F(SkillUse, RevisedImpactAddsThenScalesByTheBase) {
  struct Case {
    const char* name;
    float add51, pct51, add120, pct120;
    int32_t expected;
  };
  const Case cases[] = {
      {"plain", 0, 0, 0, 0, 40},
      {"add and percent", 10, 50, 0, 0, 70},        // 40 + 10 + 40 x 0.5
      {"both ids", 5, 0, 5, 25, 60},                // 50 + 10
      {"negative sum", -60, 0, 0, 50, 0},           // -20 - 20, kept at 0
      {"below -100 percent", 0, -60, 0, -60, 0},
  };
  SkillRecord().addTo(skills, 5, 40);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CHR_PARAM_REVISE_ENTRY a{}, b{};
    a.pair[0] = {c.add51, c.pct51};
    b.pair[0] = {c.add120, c.pct120};
    *chr->param.param.revise.entry(0, 51) = a;
    *chr->param.param.revise.entry(0, 120) = b;
    EXPECT_EQ(chr->getSkillRevisedValue(5), c.expected);
  }
}

TEST_F(SkillUse, CooldownStartsForItsGroupUnlessLockedOrTooShort) {
  SkillRecord r = playSkill(11);
  r.u16(SkillField::kCooldownLength, 120);
  r.addTo(skills, 11);
  playSkill(12).addTo(skills, 12);  // length 0
  chr->startSkillCooldown(12);
  EXPECT_EQ(chr->coolList.count, 0);
  chr->cooldownLock = 1;
  chr->startSkillCooldown(11);
  EXPECT_EQ(chr->coolList.count, 0);
  chr->cooldownLock = 0;
  chr->startSkillCooldown(11);
  ASSERT_EQ(chr->coolList.count, 1);
  EXPECT_EQ(chr->coolList.entries[0].length, 120.0f);

  RecordingController chain(CChrControllerBase::kKindChain);
  SkillChr chained(24);
  chained.controller = &chain;
  chained.startSkillCooldown(11);
  EXPECT_EQ(chained.coolList.count, 0);
  chained.controller = nullptr;
}

TEST_F(SkillUse, ChargeLevelByTheThreeThresholds) {
  SkillRecord r = playSkill(11);
  r.u16(SkillField::kChargeThresholds, 60).u16(SkillField::kChargeThresholds + 2, 20).u16(SkillField::kChargeThresholds + 4, 40);
  r.addTo(skills, 11);
  EXPECT_EQ(chr->getSkillChargeLevel(), 0);
  startSkill(11);
  struct Case {
    float charge;
    int32_t level;
  };
  for (const Case& c : {Case{0.0f, 1}, Case{19.9f, 1}, Case{20.0f, 2}, Case{39.0f, 2}, Case{40.0f, 3}, Case{99.0f, 3}}) {
    runningPlay()->chargeValue = c.charge;
    EXPECT_EQ(chr->getSkillChargeLevel(), c.level) << c.charge;
  }
}

TEST_F(SkillUse, ReboundSkillByDirectionAndDistance) {
  CChrBase::ReboundBlock block;
  for (int32_t i = 0; i < 5; ++i)
    block.skills[i] = static_cast<uint16_t>(100 + i);
  const float thresholds[4] = {2.0f, 4.0f, 6.0f, 8.0f};
  std::copy(thresholds, thresholds + 4, block.thresholds);
  SkillChr target(25);
  struct Case {
    float x, z;
    uint16_t expected;
  };
  const Case cases[] = {
      {0.0f, 1.0f, 100}, {0.0f, 2.0f, 100},  // a threshold equal to the distance counts
      {0.0f, 3.0f, 101}, {1.0f, 7.0f, 103}, {0.0f, 20.0f, 103},
      {0.0f, -1.0f, 104},                     // behind
      {3.0f, 0.1f, 101},                      // to the side, still in front
  };
  for (const Case& c : cases) {
    target.position = float4{c.x, 0.0f, c.z, 1.0f};
    EXPECT_EQ(CChrBase::pickReboundSkill(*chr, block, &target), c.expected) << c.x << "," << c.z;
  }
  EXPECT_EQ(CChrBase::pickReboundSkill(*chr, block, nullptr), 104);
}

TEST_F(SkillUse, KindThirtySixFollowUpChainsInsteadOfRepelling) {
  playSkill(40, 36).addTo(skills, 40);
  playSkill(41, 2).addTo(skills, 41);
  SkillRecord attackingRecord = playSkill(42);
  attackingRecord.linkedEntries({43, 44});
  attackingRecord.addTo(skills, 42);
  SkillChr attacker(26);

  ASSERT_TRUE(chr->onGuardRebound(&attacker, 12.0f, 40, 42));
  EXPECT_EQ(chr->pendingSkillAction.skillId, 40);
  EXPECT_EQ(chr->preparedLinkedSkill, 40);
  ASSERT_EQ(chr->preparedLinkedCount, 2);
  EXPECT_EQ(chr->preparedLinked[0].skillId, 43);
  EXPECT_EQ(chr->preparedLinked[1].autoUse, 1);
  EXPECT_EQ(attacker.reboundTimer, -1.0f);

  SkillChr repelling(27);
  ASSERT_TRUE(repelling.onGuardRebound(&attacker, 12.0f, 41, 42));
  EXPECT_EQ(repelling.getMainStatusObject()->reserved.state, 8);
  EXPECT_EQ(repelling.pendingSkillAction.skillId, 0);
  EXPECT_EQ(attacker.reboundTimer, 12.0f);
}

TEST_F(SkillUse, PreparedLinkedEntriesGoToTheFollowUpPlay) {
  playSkill(40, 36).addTo(skills, 40);
  SkillRecord attackingRecord = playSkill(42);
  attackingRecord.linkedEntries({43, 44});
  attackingRecord.addTo(skills, 42);
  SkillChr attacker(26);
  ASSERT_TRUE(chr->onGuardRebound(&attacker, 0.0f, 40, 42));
  chr->updateSkillAction();
  ASSERT_NE(runningPlay(), nullptr);
  EXPECT_EQ(runningPlay()->linkedCount, 2);
  EXPECT_EQ(runningPlay()->linked[1].skillId, 44);
}

TEST_F(SkillUse, DownStateIsRefusedBehindABarrierOfKinds18And19) {
  playSkill(50, 18).addTo(skills, 50);
  RecordingController controller;
  chr->controller = &controller;
  startSkill(50);
  chr->barrierValue = 1.0f;
  EXPECT_FALSE(chr->requestDownState(7, 30.0f, 1));
  EXPECT_EQ(controller.downSkill, -1);
  chr->barrierValue = 0.0f;
  chr->releaseByte = 1;
  EXPECT_TRUE(chr->requestDownState(7, 30.0f, 1));
  EXPECT_EQ(controller.downSkill, 71);
  EXPECT_EQ(chr->releaseByte, 0);
  EXPECT_EQ(chr->downTime, 30.0f);
  chr->controller = nullptr;
}

TEST_F(SkillUse, ProgressOfTheFirstPlayerCharaPostsGameEvent70) {
  playSkill(11).addTo(skills, 11);
  static int32_t progressCalls = 0;
  static bool lastMayLevel = false;
  SkillLinks links;
  links.addChrSkillProgress = [](uint32_t, uint32_t, float, bool mayLevel) {
    ++progressCalls;
    lastMayLevel = mayLevel;
    return 5;
  };
  setSkillLinks(links);
  GameServer::clearQueuedEvents();
  CChrControllerBase player(CChrControllerBase::kKindPlayer);
  struct Case {
    uint16_t charaId;
    bool playerControlled, remote, progressLock;
    int32_t calls, events;
    bool mayLevel;
  };
  const Case cases[] = {
      {1, true, false, false, 1, 1, true},
      {2, true, false, false, 1, 0, true},   // another chara
      {1, false, false, true, 1, 0, false},  // not player-controlled; the lock holds levels
      {1, true, true, false, 0, 0, false},   // remote characters keep no progress
  };
  for (const Case& c : cases) {
    progressCalls = 0;
    lastMayLevel = false;
    chrGameView().progressLock = c.progressLock ? 1 : 0;
    SkillChr user(c.charaId);
    user.controller = c.playerControlled ? &player : nullptr;
    user.remote = c.remote;
    uint8_t flags = 0;
    ASSERT_TRUE(user.useSkill(11, &flags, 0, -1, 255, 0, 0));
    EXPECT_EQ(progressCalls, c.calls) << c.charaId;
    EXPECT_EQ(lastMayLevel, c.mayLevel) << c.charaId;
    const std::vector<GameServer::GameEvent> events = GameServer::queuedEvents();
    ASSERT_EQ(static_cast<int32_t>(events.size()), c.events);
    if (c.events > 0) {
      EXPECT_EQ(events[0].kind, 70);
      EXPECT_EQ(events[0].value, 20);
    }
    GameServer::clearQueuedEvents();
    user.controller = nullptr;
  }
  resetChrGameView();
  setSkillLinks(SkillLinks{});
}

TEST_F(SkillUse, PaidCostsComeOffThePoolsWithinTheirRange) {
  struct Case {
    uint8_t flags;
    int32_t gauge, point;
    int32_t poolA, poolB;
  };
  const Case cases[] = {
      {0x3, 30, 20, 70, 30},
      {0x1, 30, 20, 70, 50},
      {0x2, 30, 20, 100, 30},
      {0x3, 500, 500, 0, 0},     // never below 0
      {0x3, 0, -40, 100, 60},    // kept within the maximum
      {0x1, -10, 0, 100, 50},    // a gauge cost of 0 or less is not taken
  };
  for (const Case& c : cases) {
    chr->param.param.hp2Max = 100;
    chr->param.param.hp2 = 100;
    chr->param.param.poolBMax = 60;
    chr->param.param.poolB = 50;
    chr->deductPaidCosts(c.flags, c.gauge, c.point);
    EXPECT_EQ(chr->param.param.hp2, c.poolA);
    EXPECT_EQ(chr->param.param.poolB, c.poolB);
  }
}

TEST(SkillProgressBands, AValueAtAThresholdTakesTheHigherBand) {
  struct Case {
    int32_t progress, band;
  };
  for (const Case& c : {Case{0, 0}, Case{99, 0}, Case{100, 1}, Case{299, 1}, Case{300, 2}, Case{600, 3}, Case{9999, 3}})
    EXPECT_EQ(CChrBase::classifySkillProgress(c.progress), c.band) << c.progress;
}

}  // namespace
