// The character's side of a running skill-action play: offered skills turned
// into uses, step use, the play's end, the interruption roll, finishing-arts
// places, skill-set skills and the texts a character shows or says.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "game/battle/sa_manager.h"
#include "game/battle/skill_data.h"
#include "game/battle/testsupport/skill_record.h"
#include "game/character/chr_base.h"
#include "game/character/chr_game_view.h"
#include "game/character/testsupport/test_chr.h"
#include "game/data/chr_line_table.h"
#include "game/techrec/tech_recorder.h"
#include "game/ui/sub_msg_window.h"

namespace {

constexpr uint16_t kAction = 800;

SkillRecord playSkill(uint16_t id, uint32_t flags = 0, int16_t gaugeCost = 0) {
  SkillRecord r;
  r.u16(0, id).flags(flags).u16(SkillField::kGaugeCost, static_cast<uint16_t>(gaugeCost));
  r.u16(SkillField::kPlayActionId, kAction).u16(SkillField::kPlayValue, 1);
  return r;
}

class PlayChr final : public CSelfHeldTestChr {
public:
  explicit PlayChr(uint16_t charaId) : CSelfHeldTestChr(charaId) {}
  bool rollSkillInterruption(const uint16_t* skillId) override {
    return interruptAll ? true : CSelfHeldTestChr::rollSkillInterruption(skillId);
  }
  void playVoiceById(uint32_t voiceId, bool keep) override { voice = keep ? static_cast<int32_t>(voiceId) : -2; }
  void updateHoldGauge(bool on) override { holdGauge = on ? 1 : 0; }
  bool interruptAll = false;
  int32_t voice = -1;
  int32_t holdGauge = -1;
};

class SkillPlay : public ::testing::Test {
protected:
  void SetUp() override {
    previous = CSaManager::install(&plays);
    CSaManager::Action a;
    a.actionId = kAction;
    a.value = 10;
    a.data.kind = 1;
    a.data.count = 16;
    plays.addAction(a);
    playSkill(1).addTo(skills, 1);
    chr = std::make_unique<PlayChr>(30);
    startPlay();
  }
  void TearDown() override {
    chr.reset();
    CSaManager::install(previous);
    resetChrGameView();
  }
  void startPlay() {
    CChrBase::SkillActionRequestArgs args;
    args.skillId = 1;
    ASSERT_TRUE(chr->requestSkillAction(args, 0, 0, 0, -1));
    chr->updateSkillAction();
    ASSERT_TRUE(chr->isPlayingSkillAction());
  }
  CSaPlay& play() { return *plays.getPlayById(chr->skillActionPlayId); }

  CSaManager plays;
  CSaManager* previous = nullptr;
  CSkillDataRegistry skills;
  CSkillDataScope scope{&skills};
  std::unique_ptr<PlayChr> chr;
};

TEST_F(SkillPlay, StepsBelow32AreUsedOnceAndLaterOnesAlways) {
  plays.getPlayById(chr->skillActionPlayId)->data.count = CSaPlayData::kMaxEntries;
  EXPECT_TRUE(chr->usePlayStep(0));
  EXPECT_FALSE(chr->usePlayStep(0));
  EXPECT_EQ(play().refresh, 1);
  EXPECT_TRUE(chr->usePlayStep(15));
  EXPECT_FALSE(chr->usePlayStep(15));
  EXPECT_EQ(play().usedStepMask, (1u << 0) | (1u << 15));
  EXPECT_FALSE(chr->usePlayStep(-1));
  EXPECT_FALSE(chr->usePlayStep(CSaPlayData::kMaxEntries));
}

TEST_F(SkillPlay, StepUseRefusals) {
  struct Case {
    const char* name;
    void (*arrange)(CSaPlay&);
  };
  const Case cases[] = {
      {"ended", [](CSaPlay& p) { p.endFlags |= CSaPlay::kEndFlagEnded; }},
      {"no data", [](CSaPlay& p) { p.data.count = 0; }},
      {"step check of kind 12", [](CSaPlay& p) {
         p.data.kind = 12;
         p.data.ids[0] = 999;  // no such skill
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CSaPlay saved = play();
    c.arrange(play());
    EXPECT_FALSE(chr->usePlayStep(0));
    EXPECT_EQ(play().usedStepMask, 0u);
    play() = saved;
  }
  play().data.kind = 12;
  play().data.ids[0] = 1;
  EXPECT_TRUE(chr->usePlayStep(0));
}

TEST_F(SkillPlay, NoManagerOrNoPlayRefusesSteps) {
  CSaManager::install(nullptr);
  EXPECT_FALSE(chr->usePlayStep(0));
  CSaManager::install(&plays);
  PlayChr idle(31);
  EXPECT_FALSE(idle.usePlayStep(0));
}

TEST_F(SkillPlay, OfferOfSkillZeroDoesNothing) {
  play().offeredSkillId = 0;
  const uint32_t before = chr->randomCounter();
  chr->continueSkillChain();
  EXPECT_EQ(play().accepted, 0);
  EXPECT_EQ(chr->pendingSkillAction.skillId, 1);
  EXPECT_EQ(chr->randomCounter(), before);
}

TEST_F(SkillPlay, OfferedSkillIsUsed) {
  playSkill(2).addTo(skills, 2);
  play().offeredSkillId = 2;
  play().offeredValue = 46;
  chr->continueSkillChain();
  EXPECT_EQ(play().accepted, 1);
  EXPECT_EQ(chr->pendingSkillAction.skillId, 2);
  EXPECT_EQ(chr->pendingSkillAction.paletteCode, 46);
  EXPECT_EQ(chr->getMainStatusObject()->reserved.state, 4);
}

TEST_F(SkillPlay, FrozenOrUnrevisedCharactersSkipTheChain) {
  playSkill(2).addTo(skills, 2);
  play().offeredSkillId = 2;
  chr->noRevision = 1;
  chr->continueSkillChain();
  EXPECT_EQ(play().accepted, 0);
  EXPECT_EQ(chr->holdGauge, 1);  // the hold gauge still updates
}

TEST_F(SkillPlay, FailedUseClearsTheOfferOnlyForCostPayersAndUnforcedSkills) {
  // Gauge costs pool A cannot cover: a player-controlled use checks them.
  playSkill(2, 0, 50).addTo(skills, 2);
  playSkill(3, SkillField::kFlagReviseExempt, 50).addTo(skills, 3);
  chr->param.param.hp2 = 0;
  chr->param.param.hp2Max = 100;
  struct Case {
    const char* name;
    uint16_t skill;
    bool chain;
    bool cleared;
  };
  const Case cases[] = {
      {"payer, unforced", 2, false, true},
      {"payer, forced", 3, false, false},
      {"chain-controlled", 2, true, false},
  };
  CChrControllerBase chain(CChrControllerBase::kKindChain);
  CChrControllerBase player(CChrControllerBase::kKindPlayer);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    chr->controller = c.chain ? &chain : &player;
    play().offeredSkillId = c.skill;
    play().usedStepMask = 0x5u;
    chr->continueSkillChain();
    EXPECT_EQ(play().offeredSkillId, c.cleared ? 0 : c.skill);
    EXPECT_EQ(play().usedStepMask, c.cleared ? 0u : 0x5u);
  }
  chr->controller = nullptr;
}

TEST_F(SkillPlay, InterruptionStopsUnforcedSkillsOnly) {
  playSkill(2).addTo(skills, 2);
  playSkill(3, SkillField::kFlagReviseExempt).addTo(skills, 3);
  chr->interruptAll = true;
  play().offeredSkillId = 2;
  chr->continueSkillChain();
  EXPECT_EQ(play().accepted, 0);
  play().offeredSkillId = 3;
  chr->continueSkillChain();
  EXPECT_EQ(play().accepted, 1);
}

TEST_F(SkillPlay, PlayerUseIsRecordedAsACommand) {
  playSkill(2).addTo(skills, 2);
  CChrControllerBase player(CChrControllerBase::kKindPlayer);
  chr->controller = &player;
  trClearRecordedCmds();
  play().offeredSkillId = 2;
  play().marker = 6;
  chr->continueSkillChain();
  const std::vector<TrEncodedCmd> cmds = trRecordedCmds();
  ASSERT_EQ(cmds.size(), 1u);
  EXPECT_EQ(cmds[0].skillId, 2);
  EXPECT_EQ(cmds[0].heldSkillId, 1);
  EXPECT_EQ(cmds[0].marker, 6);
  chr->controller = nullptr;
  trClearRecordedCmds();
}

TEST_F(SkillPlay, ConditionFortyFourStaggersAboutThePercentOfRevision237) {
  skills.clear();
  playSkill(2).addTo(skills, 2);
  playSkill(4, SkillField::kFlagNoInterrupt).addTo(skills, 4);
  PlayChr subject(32);
  const uint16_t id = 2;
  EXPECT_FALSE(subject.rollSkillInterruption(&id));  // no condition 44
  subject.setCondition(44);
  CHR_PARAM_REVISE_ENTRY e{};
  e.pair[0] = {0.0f, 30.0f};
  *subject.param.param.revise.entry(0, 237) = e;
  int32_t hits = 0;
  constexpr int32_t kTries = 2000;
  for (int32_t i = 0; i < kTries; ++i)
    hits += subject.rollSkillInterruption(&id) ? 1 : 0;
  EXPECT_GT(hits, kTries * 25 / 100);
  EXPECT_LT(hits, kTries * 35 / 100);
  const uint16_t guarded = 4;
  for (int32_t i = 0; i < 50; ++i)
    EXPECT_FALSE(subject.rollSkillInterruption(&guarded));
}

TEST_F(SkillPlay, EndingThePlayClearsItsOfferAndTheMatchingRequest) {
  play().offeredSkillId = 1;
  play().usedStepMask = 0xFFu;
  chr->endSkillActionPlay();
  EXPECT_EQ(play().offeredSkillId, 0);
  EXPECT_TRUE(play().hasEnded());
  EXPECT_EQ(play().usedStepMask, 0u);
  EXPECT_EQ(chr->skillActionCancelRequested, 1);
  EXPECT_EQ(chr->pendingSkillAction.skillId, 0);
  EXPECT_EQ(chr->pendingSkillAction.playId, -1);
}

TEST_F(SkillPlay, PlayFlagsValueWordAndMarker) {
  chr->addPlayFlags(0x2u);
  EXPECT_TRUE(chr->isSkillPlayFlagSet());
  chr->setPlayValue(12);
  EXPECT_EQ(play().valueWord, 12);
  play().valueLock = 1;
  chr->setPlayValue(13);
  EXPECT_EQ(play().valueWord, 12);
  EXPECT_FALSE(chr->isSkillPlayMarked());
  play().phaseValue = 1;
  EXPECT_TRUE(chr->isSkillPlayMarked());
}

TEST_F(SkillPlay, ForcedPlaysAndLinkedSkills) {
  EXPECT_FALSE(chr->isPlaySkillForced(false));
  skills.clear();
  playSkill(1, SkillField::kFlagReviseExempt).addTo(skills, 1);
  EXPECT_TRUE(chr->isPlaySkillForced(false));
  skills.clear();
  SkillRecord linked = playSkill(1);
  linked.u16(168 + 2, 9);  // linked skill 1
  linked.addTo(skills, 1);
  playSkill(9, SkillField::kFlagReviseExempt).addTo(skills, 9);
  EXPECT_FALSE(chr->isPlaySkillForced(false));
  EXPECT_TRUE(chr->isPlaySkillForced(true));
}

TEST(FinishArtsPlace, StandsBeyondTheOtherAlongTheLine) {
  PlayChr a(40), b(41);
  a.position = float4{0.0f, 0.0f, 0.0f, 1.0f};
  b.position = float4{3.0f, 0.0f, 4.0f, 1.0f};
  b.humanModel = false;
  float4 place{};
  float facing = 0.0f;
  ASSERT_TRUE(a.getFinishArtsPlace(&place, &facing, &b, 5.0f));
  EXPECT_NEAR(place.x, 6.0f, 1e-5f);
  EXPECT_NEAR(place.z, 8.0f, 1e-5f);
  EXPECT_NEAR(facing, std::atan2(3.0f, 4.0f), 1e-6f);
  a.yaw = 1.25f;
  EXPECT_FALSE(a.getFinishArtsPlace(&place, &facing, nullptr, 5.0f));
  EXPECT_EQ(place.x, 0.0f);
  EXPECT_EQ(facing, 1.25f);
}

TEST(FinishArtsTarget, StrictQueriesWaitForThePhases) {
  PlayChr a(42);
  CChrFinishArtsView mode;
  mode.active = true;
  mode.target = a.handle();
  chrGameView().finishArts = &mode;
  EXPECT_TRUE(a.isFinishArtsTarget(true));
  mode.phases[0] = 0;
  mode.counters[0] = 5;
  EXPECT_FALSE(a.isFinishArtsTarget(true));
  EXPECT_TRUE(a.isFinishArtsTarget(false));
  mode.active = false;
  EXPECT_FALSE(a.isFinishArtsTarget(false));
  resetChrGameView();
}

TEST(SkillSetSkills, KindSevenUsesItsLinkedSkill) {
  CSkillDataRegistry skills;
  CSkillDataScope scope{&skills};
  SkillRecord set = playSkill(60);
  set.u8(SkillField::kKind, 7).u16(168 + 2, 61);
  set.addTo(skills, 60);
  playSkill(61).addTo(skills, 61);
  SkillRecord other = playSkill(62);
  other.u16(168 + 2, 61);
  other.addTo(skills, 62);
  PlayChr a(43);
  const uint16_t setId = 60, otherId = 62;
  EXPECT_FALSE(a.useSkillSetSkill2(&otherId));
  EXPECT_FALSE(a.useSkillSetSkill1(&setId));  // no linked skill 1... linked skill 0 is empty
  EXPECT_TRUE(a.useSkillSetSkill2(&setId));
  EXPECT_EQ(a.getMainStatusObject()->reserved.state, 4);
}

class Lines : public ::testing::Test {
protected:
  void SetUp() override {
    CSubMsgWindow::install(&window);
    clearChrLineMessages();
  }
  void TearDown() override {
    CSubMsgWindow::install(nullptr);
    CSubMsgWindow::setUiClosing(false);
    clearChrLineMessages();
  }
  CSubMsgWindow window;
};

TEST_F(Lines, BalloonTextShowsForTheCharacter) {
  PlayChr a(44);
  EXPECT_TRUE(a.showBalloonText(u"Over here"));
  const std::vector<CSubMsgWindow::Shown> shown = window.shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, u"Over here");
  EXPECT_EQ(shown[0].duration, 120);
  EXPECT_EQ(shown[0].character, &a);

  CSubMsgWindow::setUiClosing(true);
  EXPECT_FALSE(a.showBalloonText(u"Later"));
  CSubMsgWindow::setUiClosing(false);
  a.keyFlags |= 1u << CChrBase::kKeyFlagLatePhase1;
  EXPECT_FALSE(a.showBalloonText(u"Hidden"));
}

TEST_F(Lines, SaidLinePlaysItsVoiceWhenShown) {
  PlayChr a(45);
  addChrLineMessage(45, 6001, 2, -1, 321);
  EXPECT_TRUE(a.sayLine(6001, 0, 0, 2, true));
  EXPECT_EQ(a.voice, 321);
  ASSERT_EQ(window.shown().size(), 1u);
  EXPECT_TRUE(window.shown()[0].line);

  PlayChr silent(46);
  EXPECT_TRUE(silent.sayLine(6001, 0, 0, 2, true));  // no line: an empty text, no voice
  EXPECT_EQ(silent.voice, -1);
  window.setRefusing(true);
  EXPECT_FALSE(a.sayLine(6001, 0, 0, 2, true));
}

TEST(LineTags, ExpandWithinTheBound) {
  struct Case {
    const char16_t* in;
    int32_t capacity;
    int32_t value;
    const char16_t* out;
  };
  const Case cases[] = {
      {u"Took <v> hits", 64, 12, u"Took 12 hits"},
      {u"<v><v>", 64, -3, u"-3-3"},
      {u"<x> stays", 64, 1, u"<x> stays"},
      {u"abcdef", 4, 0, u"abc"},
      {u"ab<v>", 5, 123456, u"ab12"},  // cut at the bound like any text
      {u"", 8, 0, u""},
  };
  for (const Case& c : cases) {
    char16_t buffer[65];
    std::fill(buffer, buffer + 65, u'#');
    const int32_t n = expandLineTags(buffer, c.capacity, c.in, c.value);
    EXPECT_EQ(std::u16string(buffer), std::u16string(c.out));
    EXPECT_EQ(n, static_cast<int32_t>(std::u16string(c.out).size()));
    EXPECT_EQ(buffer[c.capacity], u'#');  // nothing written past the bound
  }
  char16_t one[1];
  EXPECT_EQ(expandLineTags(one, 1, u"abc", 0), 0);
  EXPECT_EQ(one[0], 0);
}

TEST(LineTags, LongLineIsCutAt1023Units) {
  std::u16string longText(3000, u'a');
  char16_t buffer[CChrBase::kLineChars + 1];
  buffer[CChrBase::kLineChars] = u'#';
  EXPECT_EQ(expandLineTags(buffer, CChrBase::kLineChars, longText.c_str(), 0), CChrBase::kLineChars - 1);
  EXPECT_EQ(buffer[CChrBase::kLineChars - 1], 0);
  EXPECT_EQ(buffer[CChrBase::kLineChars], u'#');
}

}  // namespace
