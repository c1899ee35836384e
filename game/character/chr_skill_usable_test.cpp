// Skill and action usability: the permission rows, the action state codes,
// the priority rules, the line-and-skill request, the lock-on test and the
// skill-use counters.
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "game/battle/sa_manager.h"
#include "game/battle/skill_data.h"
#include "game/battle/testsupport/skill_record.h"
#include "game/character/chr_base.h"
#include "game/character/testsupport/test_chr.h"
#include "game/data/sys_tables.h"
#include "game/data/testsupport/act_cancel_fixture.h"
#include "game/data/testsupport/installed_tables.h"
#include "game/event/script_contexts.h"

namespace {

// A controller whose usability answers a test sets, recording interrupt notices.
class UsableController final : public CChrControllerBase {
public:
  explicit UsableController(int32_t kind) : CChrControllerBase(kind) {}
  bool isActionBusy() const override { return busy; }
  bool acceptsSkill(int32_t skillNo) const override { return skillNo == accepted; }
  void onSkillInterrupt(int32_t kind, int32_t skillNo) override {
    noticeKind = kind;
    noticeSkill = skillNo;
    ++notices;
  }
  bool busy = false;
  int32_t accepted = -1;
  int32_t noticeKind = 0;
  int32_t noticeSkill = 0;
  int32_t notices = 0;
};

// A character whose running skill and play answers a test sets.
class UsableChr final : public CSelfHeldTestChr {
public:
  UsableChr() : CSelfHeldTestChr(40) { param.param.hp = 100; }
  int32_t getActionSkillId() const override { return heldSkill; }
  bool isInSkillWindow2() const override { return window2; }
  bool isSkillPlayFlagSet() const override { return playFlag; }

  int32_t heldSkill = 0;
  bool window2 = false;
  bool playFlag = false;
};

void set(CChrStatus& s, uint8_t state, uint8_t sub = 0, uint16_t reserved = StatusSet::kNoReservationWord) {
  s.setStatusSet(StatusSet::make(state, sub));
  s.reserved.word = reserved;
}
uint16_t reserve(uint8_t state, uint8_t sub = 0) { return StatusSet::make(state, sub).word; }

// Skill numbers of the fixture.
constexpr uint16_t kPlain = 1001;       // type 7 -> kind 4, priority 5
constexpr uint16_t kTop = 1002;         // priority 255
constexpr uint16_t kGauge = 1003;       // type 8 -> kind 3
constexpr uint16_t kType5 = 1004;       // type 5 -> kind 5
constexpr uint16_t kType3 = 1005;       // type 3 -> kind 6
constexpr uint16_t kFree = 1006;        // flag 0x2000 -> kind 12
constexpr uint16_t kRunning = 1010;     // resistance 4
constexpr uint16_t kStubborn = 1011;    // resistance 255
constexpr uint16_t kYielding = 1012;    // resistance 0
constexpr uint16_t kGroupA = 1013;      // class 1, type 1, priority 9
constexpr uint16_t kAltLow = 1014;      // priority 9, alternative priority 1
constexpr uint16_t kNoRecord = 4321;

class SkillUsable : public ::testing::Test {
public:
  void SetUp() override {
    skill(kPlain).type(7).u8(SkillField::kPriority, 5);
    skill(kTop).type(7).u8(SkillField::kPriority, 255);
    skill(kGauge).type(8);
    skill(kType5).type(5);
    skill(kType3).type(3);
    skill(kFree).type(8).flags(0x2000);
    skill(kRunning).type(7).u8(SkillField::kResistance, 4);
    skill(kStubborn).type(7).u8(SkillField::kResistance, 255);
    skill(kYielding).type(7).u8(SkillField::kResistance, 0);
    skill(kGroupA).skillClass(1).type(1).u8(SkillField::kPriority, 9);
    skill(kAltLow).type(7).u8(SkillField::kPriority, 9).u8(SkillField::kAltPriority, 1);
    for (auto& [id, record] : pending)
      record.addTo(skills, id);
    chr = std::make_unique<UsableChr>();
    chr->controller = &npc;
  }
  void TearDown() override { chr->controller = nullptr; }

  SkillRecord& skill(uint16_t id) {
    pending.emplace_back(id, SkillRecord());
    pending.back().second.u16(SkillField::kId, id);
    return pending.back().second;
  }
  // Installs rows as the loaded table.
  void installRows(const std::vector<LeRecord>& rows) { tables.set(kActCancelTable, leConcat(rows)); }
  // A table whose rows 2, 3, 4, 5, 6 and 12 hold fill in every cell.
  void installUniform(uint8_t fill) {
    installRows({actCancelRow(2, fill), actCancelRow(3, fill), actCancelRow(4, fill), actCancelRow(5, fill),
                 actCancelRow(6, fill), actCancelRow(10, fill), actCancelRow(12, fill)});
  }
  bool check(int32_t kind, uint16_t no, bool level3 = false, uint8_t* out = nullptr, bool notify = false) const {
    return chr->checkSkillUse(kind, &no, level3, out, notify);
  }

  std::vector<std::pair<uint16_t, SkillRecord>> pending;
  CSkillDataRegistry skills;
  CSkillDataScope scope{&skills};
  InstalledSysTables tables;
  UsableController npc{CChrControllerBase::kKindNpc};
  UsableController player{CChrControllerBase::kKindPlayer};
  std::unique_ptr<UsableChr> chr;
};

// ---- Row lookup

TEST_F(SkillUsable, RowLookupReDerivesSkillFamiliesAndTakesTheFirstOfEqualKinds) {
  // The unused byte 50 tells the rows apart.
  installRows({actCancelRow(2, 1).u8(50, 20), actCancelRow(3, 1).u8(50, 30), actCancelRow(4, 1).u8(50, 41),
               actCancelRow(4, 1).u8(50, 42), actCancelRow(5, 1).u8(50, 50), actCancelRow(6, 1).u8(50, 60),
               actCancelRow(9, 1).u8(50, 90), actCancelRow(12, 1).u8(50, 120), actCancelRow(12, 1).u8(50, 121)});
  struct Case {
    const char* name;
    int32_t kind;
    uint16_t skill;
    int32_t marker;  // byte 50 of the row found, -1 for none
  };
  const Case cases[] = {
      {"first of two kind-4 rows", 4, kPlain, 41},
      {"first of two kind-12 rows", 12, 0, 120},
      {"50000 reads kind 12", 3, 50000, 120},
      {"50023 reads kind 12", 6, 50023, 120},
      {"50024 without a record keeps the kind", 5, 50024, 50},
      {"flag 0x2000 reads kind 12", 4, kFree, 120},
      {"type 8 reads kind 3", 6, kGauge, 30},
      {"type 5 reads kind 5", 4, kType5, 50},
      {"type 3 reads kind 6", 4, kType3, 60},
      {"other types read kind 4", 12, kPlain, 41},
      {"no record keeps the kind", 6, kNoRecord, 60},
      {"kind 2 is not re-derived", 2, kFree, 20},
      {"kind 9 is not re-derived", 9, 50000, 90},
      {"below the first key", 1, 0, -1},
      {"above the last key", 13, 0, -1},
      {"a gap between keys", 7, 0, -1},
  };
  for (const Case& c : cases) {
    const uint16_t no = c.skill;
    const ACT_CANCEL_DATA* row = CChrBase::findActCancelRow(c.kind, &no);
    if (c.marker < 0) {
      EXPECT_EQ(row, nullptr) << c.name;
    } else {
      ASSERT_NE(row, nullptr) << c.name;
      EXPECT_EQ(row->unused[0], c.marker) << c.name;
    }
  }
  EXPECT_NE(CChrBase::findActCancelRow(4, nullptr), nullptr) << "no skill number: the kind stays";
}

TEST_F(SkillUsable, RowsAreReadOnlyFromALoadedTable) {
  installUniform(1);
  const uint16_t none = 0;
  ASSERT_NE(CChrBase::findActCancelRow(2, &none), nullptr);
  sysTableState = kSysTableLoading;
  EXPECT_EQ(CChrBase::findActCancelRow(2, &none), nullptr);
  EXPECT_FALSE(check(2, 0)) << "every check refuses outside state 2";
  sysTableState = kSysTableReady;
  // A table shorter than one row is no table.
  tables.set(kActCancelTable, std::vector<uint8_t>(51, 0));
  EXPECT_EQ(CChrBase::findActCancelRow(0, &none), nullptr);
  tables.clear(kActCancelTable);
  EXPECT_FALSE(check(2, 0));
}

// ---- Action state codes

TEST_F(SkillUsable, ActionStateCodes) {
  struct Case {
    const char* name;
    std::function<void(UsableChr&, SkillUsable&)> setUp;
    int32_t expected;
    int32_t kind = 2;
  };
  const Case cases[] = {
      {"idle", [](UsableChr&, SkillUsable&) {}, 0},
      {"main state 0 with reservation 4 reads state 4", [](UsableChr& c, SkillUsable&) { set(c.mainStatus, 0, 0, reserve(4)); }, 11},
      {"main state 1", [](UsableChr& c, SkillUsable&) { set(c.mainStatus, 1); }, 8},
      {"main state 1, flag 1", [](UsableChr& c, SkillUsable&) { set(c.mainStatus, 1); c.playFlag = true; }, 9},
      {"main state 1, window 2", [](UsableChr& c, SkillUsable&) { set(c.mainStatus, 1); c.window2 = true; c.playFlag = true; }, 10},
      {"main state 2, sub 0", [](UsableChr& c, SkillUsable&) { set(c.mainStatus, 2, 0); }, 23},
      {"main state 2, sub 3", [](UsableChr& c, SkillUsable&) { set(c.mainStatus, 2, 3); }, 23},
      {"main state 2, sub 2", [](UsableChr& c, SkillUsable&) { set(c.mainStatus, 2, 2); }, 24},
      {"main state 2, reserved 1 stands for the sub-state", [](UsableChr& c, SkillUsable&) { set(c.mainStatus, 2, 0, reserve(1)); }, 24},
      {"main state 3, sub 2", [](UsableChr& c, SkillUsable&) { set(c.mainStatus, 3, 2); }, 21},
      {"main state 3, sub 3", [](UsableChr& c, SkillUsable&) { set(c.mainStatus, 3, 3); }, 22},
      {"main state 4", [](UsableChr& c, SkillUsable&) { set(c.mainStatus, 4); }, 11},
      {"main state 4, flag 1", [](UsableChr& c, SkillUsable&) { set(c.mainStatus, 4); c.playFlag = true; }, 12},
      {"main state 4, window 2", [](UsableChr& c, SkillUsable&) { set(c.mainStatus, 4); c.window2 = true; }, 13},
      {"main state 4, knocking off", [](UsableChr& c, SkillUsable&) { set(c.mainStatus, 4); set(c.bltKnockOff, 0, 3); }, 24},
      {"main state 4, knock-off sub 1", [](UsableChr& c, SkillUsable&) { set(c.mainStatus, 4); set(c.bltKnockOff, 0, 1); }, 11},
      {"main state 5", [](UsableChr& c, SkillUsable&) { set(c.mainStatus, 5); }, 15},
      {"main state 5, flag 1", [](UsableChr& c, SkillUsable&) { set(c.mainStatus, 5); c.playFlag = true; }, 16},
      {"main state 5, turning hard", [](UsableChr& c, SkillUsable&) { set(c.mainStatus, 5); set(c.turnStatus, 4, 3); }, 17},
      {"main state 5, turn sub 1", [](UsableChr& c, SkillUsable&) { set(c.mainStatus, 5); set(c.turnStatus, 4, 1); }, 15},
      {"main state 5, turn reserved 2", [](UsableChr& c, SkillUsable&) { set(c.mainStatus, 5); set(c.turnStatus, 0xFF, 0xFF, reserve(2)); }, 17},
      {"main state 6", [](UsableChr& c, SkillUsable&) { set(c.mainStatus, 6); }, 42},
      {"main state 6, hold", [](UsableChr& c, SkillUsable&) { set(c.mainStatus, 6); c.attacked.hold = 1; }, 43},
      {"main state 6, reaction 2", [](UsableChr& c, SkillUsable&) { set(c.mainStatus, 6); c.attacked.hold = 1; c.attacked.reaction = 2; }, 44},
      {"main state 7", [](UsableChr& c, SkillUsable&) { set(c.mainStatus, 7); }, 47},
      {"main state 8", [](UsableChr& c, SkillUsable&) { set(c.mainStatus, 8); }, 45},
      {"main state 9", [](UsableChr& c, SkillUsable&) { set(c.mainStatus, 9); }, 46},
      {"main state 10", [](UsableChr& c, SkillUsable&) { set(c.mainStatus, 10); }, 41},
      {"main state 11", [](UsableChr& c, SkillUsable&) { set(c.mainStatus, 11); }, 18},
      {"main state 11, window 2", [](UsableChr& c, SkillUsable&) { set(c.mainStatus, 11); c.window2 = true; }, 20},
      {"main state 12", [](UsableChr& c, SkillUsable&) { set(c.mainStatus, 12); }, 26},
      {"main state 12, holy charge 4", [](UsableChr& c, SkillUsable&) { set(c.mainStatus, 12); set(c.holyCharge, 4); }, 27},
      {"main state 13", [](UsableChr& c, SkillUsable&) { set(c.mainStatus, 13); }, 48},
      {"main state none", [](UsableChr& c, SkillUsable&) { set(c.mainStatus, 0xFF, 0xFF); }, 48},
      // The idle cascade.
      {"swimming", [](UsableChr& c, SkillUsable&) { c.swimming = 1; }, 1},
      {"swimming, mode 3", [](UsableChr& c, SkillUsable&) { c.swimming = 1; c.swimMode = 3; set(c.hugStatus, 0); }, 2},
      {"hugging", [](UsableChr& c, SkillUsable&) { set(c.hugStatus, 0); }, 29},
      {"hugging, state 1", [](UsableChr& c, SkillUsable&) { set(c.hugStatus, 1); }, 30},
      {"holding hands", [](UsableChr& c, SkillUsable&) { set(c.handsStatus, 2); }, 31},
      {"holding hands, reserved only", [](UsableChr& c, SkillUsable&) { set(c.handsStatus, 0xFF, 0xFF, reserve(2)); }, 32},
      {"ladder state 2", [](UsableChr& c, SkillUsable&) { set(c.ladderStatus, 2); }, 3},
      {"ladder state 1", [](UsableChr& c, SkillUsable&) { set(c.ladderStatus, 1); }, 4},
      {"ladder reserved 0", [](UsableChr& c, SkillUsable&) { set(c.ladderStatus, 2, 0, reserve(0)); }, 4},
      {"jump (5, 2)", [](UsableChr& c, SkillUsable&) { set(c.jumpStatus, 5, 2); }, 5},
      {"jump (5, 1)", [](UsableChr& c, SkillUsable&) { set(c.jumpStatus, 5, 1); }, 7},
      {"jump reserved (5, 2)", [](UsableChr& c, SkillUsable&) { set(c.jumpStatus, 1, 0, reserve(5, 2)); }, 5},
      {"jump state 3", [](UsableChr& c, SkillUsable&) { set(c.jumpStatus, 3); }, 6},
      {"jump reserved 4", [](UsableChr& c, SkillUsable&) { set(c.jumpStatus, 1, 0, reserve(4)); }, 6},
      {"jump state 1", [](UsableChr& c, SkillUsable&) { set(c.jumpStatus, 1); }, 5},
      {"seated, state 2", [](UsableChr& c, SkillUsable&) { set(c.sitStatus, 2); c.sitStatus.seated = 1; }, 34},
      {"seated, state 1", [](UsableChr& c, SkillUsable&) { set(c.sitStatus, 1); c.sitStatus.seated = 1; }, 33},
      {"sitting down, state 2", [](UsableChr& c, SkillUsable&) { set(c.sitStatus, 2); }, 36},
      {"sitting down, state 0", [](UsableChr& c, SkillUsable&) { set(c.sitStatus, 0); }, 35},
      {"sit state 5 falls through", [](UsableChr& c, SkillUsable&) { set(c.sitStatus, 5); }, 0},
      {"sub-menu", [](UsableChr& c, SkillUsable&) { set(c.subMenuStatus, 0); set(c.callingStatus, 0); }, 38},
      {"calling", [](UsableChr& c, SkillUsable&) { set(c.callingStatus, 0); }, 37},
      {"emotion state 5", [](UsableChr& c, SkillUsable&) { set(c.emotionStatus, 5); }, 40},
      {"emotion state 1", [](UsableChr& c, SkillUsable&) { set(c.emotionStatus, 1); }, 39},
      {"emotion state 11", [](UsableChr& c, SkillUsable&) { set(c.emotionStatus, 11); }, 39},
      {"emotion state 12 falls through", [](UsableChr& c, SkillUsable&) { set(c.emotionStatus, 12); }, 0},
      {"controller busy", [](UsableChr&, SkillUsable& t) { t.npc.busy = true; }, 25},
  };
  for (const Case& c : cases) {
    chr = std::make_unique<UsableChr>();
    npc.busy = false;
    chr->controller = &npc;
    c.setUp(*chr, *this);
    EXPECT_EQ(chr->getActionStateCode(c.kind), c.expected) << c.name;
  }
  chr->controller = nullptr;
}

TEST_F(SkillUsable, WindowZeroOfThePlayStandsForFlag1ForKind5) {
  CSaManager plays;
  CSaManager* previous = CSaManager::install(&plays);
  CSaManager::Action action;
  action.actionId = 7;
  action.value = 70;
  action.windows[0] = CSaPlayWindow{2.0f, 4.0f};
  plays.addAction(action);
  set(chr->mainStatus, 4);
  chr->skillAction.playing = true;
  chr->skillActionPlayId = plays.startPlay(7, 70, nullptr, ChrHandle{}, ChrHandle{});
  ASSERT_NE(chr->skillActionPlayId, 0u);
  CSaPlay* play = plays.getPlayById(chr->skillActionPlayId);
  ASSERT_NE(play, nullptr);

  chr->playFlag = true;
  EXPECT_EQ(chr->getActionStateCode(5), 11) << "frame 0 lies before window 0; flag 1 is not asked";
  play->step();
  play->step();
  EXPECT_EQ(chr->getActionStateCode(5), 12) << "frame 2 opens window 0";
  chr->playFlag = false;
  EXPECT_EQ(chr->getActionStateCode(4), 11) << "other kinds ask flag 1";
  play->phaseValue = 1;
  EXPECT_EQ(chr->getActionStateCode(4), 14) << "a marked play";
  chr->skillAction.playing = false;
  EXPECT_EQ(chr->getActionStateCode(4), 11) << "not marked while no skill action plays";
  plays.stopPlay(chr->skillActionPlayId);
  chr->skillAction.playing = true;
  EXPECT_EQ(chr->getActionStateCode(5), 11) << "no play: W is false";
  CSaManager::install(previous);
}

TEST_F(SkillUsable, WithoutAMainStatusAPlayerIsRefusedAndOthersAreIdle) {
  chr->registerStatus(nullptr, 0, false, false);
  EXPECT_EQ(chr->getActionStateCode(2), 0);
  chr->controller = nullptr;
  EXPECT_EQ(chr->getActionStateCode(2), 0);
  chr->controller = &player;
  EXPECT_EQ(chr->getActionStateCode(2), 48);
}

// ---- The usability check

TEST_F(SkillUsable, PermissionsAndPriorities) {
  struct Case {
    const char* name;
    uint8_t cell;
    uint8_t mainState;  // 0 idle (code 0), 4 (code 11), 5 (code 15)
    uint16_t skill;
    int32_t held;
    bool level3;
    bool expected;
  };
  const Case cases[] = {
      {"cell 1", 1, 5, kNoRecord, 0, false, true},
      {"cell 4 refuses", 4, 0, kTop, 0, false, false},
      {"cell 0: 255 in code 0", 0, 0, kTop, kRunning, false, true},
      {"cell 0: 255 in code 11", 0, 4, kTop, kRunning, false, true},
      {"cell 0: 255 outside codes 0 and 8-14", 0, 5, kTop, kRunning, false, false},
      {"cell 0: 255 against resistance 255", 0, 4, kTop, kStubborn, false, false},
      {"cell 0: 255 with nothing running (resistance 3)", 0, 4, kTop, 0, false, true},
      {"cell 0: lower priority", 0, 4, kPlain, kRunning, false, false},
      {"cell 0: running resistance 0", 0, 4, kPlain, kYielding, false, true},
      {"cell 0: running resistance 0 outside the codes", 0, 5, kPlain, kYielding, false, false},
      {"cell 2: outranks", 2, 4, kPlain, kRunning, false, true},
      {"cell 2: equal priority and resistance", 2, 4, kTop, kStubborn, false, true},
      {"cell 2: outranked", 2, 4, kPlain, kStubborn, false, false},
      {"cell 2: identical skill", 2, 4, kYielding, kYielding, false, false},
      {"cell 3: identical skill", 3, 4, kTop, kTop, true, false},
      {"cell 2: no record", 2, 4, kNoRecord, 0, true, false},
      {"cell 3: no record at level 3", 3, 4, kNoRecord, 0, true, true},
      {"cell 3: no record without level 3", 3, 4, kNoRecord, 0, false, false},
      {"cell 3: level 3 takes the alternative priority", 3, 4, kAltLow, kRunning, true, false},
      {"cell 3: without level 3 the own priority", 3, 4, kAltLow, kRunning, false, true},
      {"cell 2: level 3 leaves cell 2 alone", 2, 4, kAltLow, kRunning, true, true},
      {"cell 2: nothing running", 2, 4, kPlain, 0, false, true},
  };
  for (const Case& c : cases) {
    installUniform(c.cell);
    chr = std::make_unique<UsableChr>();
    chr->controller = &npc;
    set(chr->mainStatus, c.mainState);
    chr->heldSkill = c.held;
    EXPECT_EQ(check(4, c.skill, c.level3), c.expected) << c.name;
  }
}

TEST_F(SkillUsable, NothingRunningWaitsForAHardTurn) {
  installUniform(2);
  set(chr->mainStatus, 4);
  EXPECT_TRUE(check(4, kPlain));
  // Turning in state 2: the running side counts as resistance 3 (priority 5 outranks).
  set(chr->turnStatus, 2, 1);
  EXPECT_TRUE(check(4, kPlain));
  skill(2001).type(7).u8(SkillField::kPriority, 2);
  pending.back().second.addTo(skills, 2001);
  EXPECT_FALSE(check(4, 2001)) << "priority 2 below resistance 3";
  set(chr->turnStatus, 3, 1);
  EXPECT_TRUE(check(4, 2001)) << "turn state 3 does not hold the skill";
  // Without a turn status the resistance is 1 and nothing waits.
  chr->registerStatus(nullptr, 13, false, false);
  EXPECT_TRUE(check(4, 2001));
}

TEST_F(SkillUsable, OutrankingTellsTheControllerAndTheCaller) {
  installUniform(2);
  set(chr->mainStatus, 4);
  chr->heldSkill = kRunning;
  uint8_t interrupted = 0;
  EXPECT_TRUE(check(4, kGroupA, false, &interrupted, true));
  EXPECT_EQ(interrupted, 1);
  EXPECT_EQ(npc.notices, 1);
  EXPECT_EQ(npc.noticeKind, 1);
  EXPECT_EQ(npc.noticeSkill, kGroupA);

  interrupted = 0;
  EXPECT_TRUE(check(4, kPlain, false, &interrupted, true)) << "not group A: no notice";
  EXPECT_EQ(interrupted, 1);
  EXPECT_TRUE(check(4, kGroupA, false, nullptr, false)) << "no notice asked";
  EXPECT_EQ(npc.notices, 1);

  // The controller's acceptance allows before the priorities, without the out byte.
  chr->heldSkill = kStubborn;
  interrupted = 0;
  EXPECT_FALSE(check(4, kPlain, false, &interrupted));
  npc.accepted = kPlain;
  EXPECT_TRUE(check(4, kPlain, false, &interrupted));
  EXPECT_EQ(interrupted, 0);
  chr->heldSkill = kPlain;
  EXPECT_FALSE(check(4, kPlain)) << "the identical skill is refused before the controller is asked";
}

TEST_F(SkillUsable, CodeAndRowRefusals) {
  installRows({actCancelRow(4, 1)});
  set(chr->mainStatus, 13);
  EXPECT_FALSE(check(4, kPlain)) << "code 48";
  set(chr->mainStatus, 0);
  EXPECT_TRUE(check(4, kPlain));
  EXPECT_FALSE(check(5, kNoRecord)) << "no row of kind 5";
  // checkSkillUseFor: the low 16 bits name the skill, level 3 is never allowed.
  installRows({actCancelRow(4, 3), actCancelRow(12, 3)});
  set(chr->mainStatus, 4);
  const uint32_t noRecord = 0x70000u | kNoRecord;
  EXPECT_FALSE(chr->checkSkillUseFor(4, &noRecord, nullptr, false));
  EXPECT_TRUE(check(4, kNoRecord, true));
  const uint32_t freeAction = 0xABCD0000u | 50001u;
  EXPECT_FALSE(chr->checkSkillUseFor(3, &freeAction, nullptr, false)) << "row 12, no record";
  EXPECT_FALSE(chr->checkSkillUseFor(4, nullptr, nullptr, false));
}

// ---- Small predicates

TEST_F(SkillUsable, HeldSkillPredicatesAndCostKinds) {
  skill(3001).u8(SkillField::kKind, 1);
  skill(3002).u8(SkillField::kKind, 1).flags(0x8000);
  skill(3003).u8(SkillField::kKind, 2).flags(0x8000);
  skill(3004).skillClass(3);
  for (auto& [id, record] : pending)
    record.addTo(skills, id);
  struct Case {
    int32_t held;
    bool kind1;
    bool flagged;
  };
  for (const Case& c : {Case{0, false, false}, Case{3001, true, false}, Case{3002, true, true},
                        Case{3003, false, false}, Case{kNoRecord, false, false}}) {
    chr->heldSkill = c.held;
    EXPECT_EQ(chr->isHeldSkillKind1(), c.kind1) << c.held;
    EXPECT_EQ(chr->isHeldSkillKind1Flagged(), c.flagged) << c.held;
  }
  uint8_t mask = 9;
  CChrBase::getSkillCostKindMask(&mask, skills.find(3004));
  EXPECT_EQ(mask, 36);
  CChrBase::getSkillCostKindMask(&mask, skills.find(3001));
  EXPECT_EQ(mask, 0);
  mask = 9;
  CChrBase::getSkillCostKindMask(&mask, nullptr);
  EXPECT_EQ(mask, 0);
}

TEST_F(SkillUsable, LockOn) {
  skill(3010).u16(SkillField::kCategory, 21);
  skill(3011).u16(SkillField::kCategory, 20);
  for (auto& [id, record] : pending)
    record.addTo(skills, id);
  struct Case {
    const char* name;
    std::function<void(UsableChr&)> setUp;
    bool expected;
  };
  const Case cases[] = {
      {"free", [](UsableChr&) {}, true},
      {"event script runs", [](UsableChr&) { ScriptVmContextStore::holding.store(1); }, false},
      {"mimic reserved", [](UsableChr& c) { set(*c.mimicStatus, 0xFF, 0xFF, reserve(1)); }, false},
      {"state flag 19", [](UsableChr& c) { c.setFlagLayer0(19, true); }, false},
      {"no HP", [](UsableChr& c) { c.param.param.hp = 0; }, false},
      {"down", [](UsableChr& c) { set(c.mainStatus, 7); }, false},
      {"held skill of category 21", [](UsableChr& c) { c.heldSkill = 3010; }, false},
      {"held skill of category 20", [](UsableChr& c) { c.heldSkill = 3011; }, true},
  };
  for (const Case& c : cases) {
    chr = std::make_unique<UsableChr>();
    ASSERT_NE(chr->mimicStatus, nullptr);
    c.setUp(*chr);
    EXPECT_EQ(chr->canBeLockedOn(), c.expected) << c.name;
    ScriptVmContextStore::holding.store(0);
  }
}

TEST_F(SkillUsable, UseCountersCountSomeSkillsAndStopAtTheCap) {
  struct Case {
    uint8_t type;
    uint8_t counterClass;
    bool counted;
  };
  const Case cases[] = {{1, 1, true},  {2, 15, true}, {6, 10, true}, {9, 5, true}, {7, 3, true},
                        {3, 1, false}, {5, 2, false}, {1, 4, false}, {1, 0, false}, {2, 16, false}};
  uint16_t id = 4000;
  for (const Case& c : cases) {
    skill(id).type(c.type).u8(SkillField::kUseCounterClass, c.counterClass).addTo(skills, id);
    chr->skillUseCounters[0] = 7;
    chr->skillUseCounters[1] = 9;
    chr->countSkillUse(skills.find(id));
    EXPECT_EQ(chr->skillUseCounters[0], c.counted ? 8u : 7u) << int(c.type) << "/" << int(c.counterClass);
    EXPECT_EQ(chr->skillUseCounters[1], c.counted ? 10u : 9u) << int(c.type) << "/" << int(c.counterClass);
    chr->resetSkillUseCount(&id);
    EXPECT_EQ(chr->skillUseCounters[0], c.counted ? 0u : 7u);
    ++id;
  }
  chr->countSkillUse(nullptr);
  const uint16_t counted = 4000;
  chr->skillUseCounters[0] = CChrBase::kSkillUseCountMax - 1;
  chr->skillUseCounters[1] = CChrBase::kSkillUseCountMax;
  chr->countSkillUse(skills.find(counted));
  chr->countSkillUse(skills.find(counted));
  EXPECT_EQ(chr->skillUseCounters[0], CChrBase::kSkillUseCountMax);
  EXPECT_EQ(chr->skillUseCounters[1], CChrBase::kSkillUseCountMax);
  chr->resetSkillUseCount(nullptr);
  EXPECT_EQ(chr->skillUseCounters[0], CChrBase::kSkillUseCountMax);
}

// ---- The line-and-skill request

TEST_F(SkillUsable, QueueingALineAndSkill) {
  const int32_t a = 77;
  const uint16_t no = kPlain;
  EXPECT_TRUE(chr->queueLineAndSkill(&a, 5, &no, 3));
  EXPECT_EQ(chr->queuedLineRequest.valueA, 77);
  EXPECT_EQ(chr->queuedLineRequest.lineKind, 5);
  EXPECT_EQ(chr->queuedLineRequest.skillNo, kPlain);
  EXPECT_EQ(chr->queuedLineRequest.priority, 3);
  EXPECT_FALSE(chr->queueLineAndSkill(&a, 8, &no, 3)) << "equal priority keeps the pending request";
  EXPECT_FALSE(chr->queueLineAndSkill(&a, 8, &no, 2));
  EXPECT_EQ(chr->queuedLineRequest.lineKind, 5);
  EXPECT_FALSE(chr->queueLineAndSkill(&a, 0, &no, 4)) << "stored, but line kind 0 answers false";
  EXPECT_EQ(chr->queuedLineRequest.priority, 4);

  chr->queuedLineRequest = {};
  set(chr->mainStatus, 0, 0, reserve(6));
  EXPECT_FALSE(chr->queueLineAndSkill(&a, 6001, &no, 1)) << "line 6001 waits out an attacked reaction";
  EXPECT_EQ(chr->queuedLineRequest.lineKind, 0);
  EXPECT_TRUE(chr->queueLineAndSkill(&a, 6002, &no, 1));
  chr->queuedLineRequest = {};
  set(chr->mainStatus, 0);
  EXPECT_TRUE(chr->queueLineAndSkill(nullptr, 6001, nullptr, 0));
  EXPECT_EQ(chr->queuedLineRequest.valueA, 0);
  EXPECT_EQ(chr->queuedLineRequest.skillNo, 0);
}

} // namespace
