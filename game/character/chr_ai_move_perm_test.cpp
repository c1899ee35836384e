// AI movement permissions, restriction layers, command-move queries, AI
// points and hover.
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "game/ai/battle_notices.h"
#include "game/battle/skill_data.h"
#include "game/battle/testsupport/scoped_frame_step.h"
#include "game/character/chr_base.h"
#include "game/character/chr_data_set.h"
#include "game/character/chr_game_view.h"
#include "game/character/testsupport/test_chr.h"
#include "game/event/script_contexts.h"
#include "game/techrec/tr_playback.h"

namespace {

class PermChr final : public CSelfHeldTestChr {
public:
  explicit PermChr(uint16_t charaId = 70) : CSelfHeldTestChr(charaId) {
    param.param.hp = 100;
    // Only the status a test names is enabled.
    for (CChrStatus* s : {static_cast<CChrStatus*>(prowlStatus), static_cast<CChrStatus*>(teamTraceStatus),
                          static_cast<CChrStatus*>(cmdMoveStatus), static_cast<CChrStatus*>(trMoveStatus)})
      s->flags = 0;
  }
  bool checkSkillUse(int32_t, const uint16_t*, bool, uint8_t*, bool) const override { return skillUsable; }
  bool skillUsable = true;
};

// A controller that records restriction notices and holds an AI state.
class PermController final : public CChrControllerBase {
public:
  explicit PermController(int32_t kind = kKindNpc) : CChrControllerBase(kind) {}
  void onRestrictionChanged(int32_t bit, bool wasOn, bool isOn) override { notices.push_back({bit, wasOn, isOn}); }
  const AiState* getAiState() const override { return hasState ? &state : nullptr; }
  struct Notice {
    int32_t bit;
    bool wasOn, isOn;
    bool operator==(const Notice& o) const { return bit == o.bit && wasOn == o.wasOn && isOn == o.isOn; }
  };
  std::vector<Notice> notices;
  bool hasState = false;
  AiState state;
};

void set(CChrStatus& s, uint8_t state, uint8_t sub = 0) {
  s.setStatusSet(StatusSet::make(state, sub));
  s.reserved.word = StatusSet::kNoReservationWord;
}
void reserve(CChrStatus& s, uint8_t state, uint8_t sub = 0) { s.reserved = StatusSet::make(state, sub); }
void enable(CChrStatus* s) { s->flags = CChrStatus::kFlagEnabled; }

class ChrAiMovePermTest : public ::testing::Test {
public:
  void SetUp() override {
    resetChrGameView();
    resetScriptVmContexts();
    previousPlaybacks = CTrPlaybackMng::install(&playbacks);
    fresh();
  }
  void TearDown() override {
    chr.reset();
    CTrPlaybackMng::install(previousPlaybacks);
    resetChrGameView();
  }
  void fresh() {
    chr = std::make_unique<PermChr>();
    chr->controller = &npc;
    npc.notices.clear();
  }
  void startPlayback() {
    std::lock_guard<std::mutex> lock(playbacks.mutex());
    CTrPlaybackObj* p = playbacks.addPlayback(chr->getKey());
    ASSERT_NE(p, nullptr);
    p->state = 2;
  }

  PermController npc;
  PermController player{CChrControllerBase::kKindPlayer};
  CTrPlaybackMng playbacks;
  CTrPlaybackMng* previousPlaybacks = nullptr;
  std::unique_ptr<PermChr> chr;
};

// ---- Restrictions

TEST_F(ChrAiMovePermTest, RestrictionBitsCombineAcrossLayers) {
  using Notice = PermController::Notice;
  struct Step {
    int32_t layer, bit;
    bool on;
    bool combined;                  // bit 8 after the step
    std::vector<Notice> notices;    // told in this step
  };
  const Step steps[] = {
      {2, 8, true, true, {{8, false, true}}},
      {0, 8, false, true, {}},   // clearing it in another layer does not lift it
      {1, 8, true, true, {}},    // already on
      {2, 8, false, true, {}},   // still set in layer 1
      {1, 8, false, false, {{8, true, false}}},
      {7, 8, true, true, {{8, false, true}}},  // a layer above 3 writes layer 0
      {0, 8, false, false, {{8, true, false}}},
  };
  for (const Step& s : steps) {
    npc.notices.clear();
    chr->setRestriction(s.layer, s.bit, s.on);
    EXPECT_EQ(chr->isRestricted(8), s.combined) << s.layer << " " << s.on;
    EXPECT_EQ(npc.notices, s.notices) << s.layer << " " << s.on;
  }
  EXPECT_EQ(chr->restrictionLayers[0] | chr->restrictionLayers[1] | chr->restrictionLayers[2] |
                chr->restrictionLayers[3],
            0u);
  chr->setRestriction(-1, 3, true);
  EXPECT_EQ(chr->restrictionLayers[0], 1u << 3);
}

TEST_F(ChrAiMovePermTest, TurningBitsOnCancelsReservationsOnce) {
  chr->commandSkill = {77, 5, 0};
  chr->cmdMoveStatus->target = 3;
  chr->setRestriction(1, 14, true);
  EXPECT_EQ(chr->commandSkill.skillNo, 0);
  EXPECT_EQ(chr->commandSkill.argument, -1);
  EXPECT_EQ(chr->commandSkill.changed, 1);
  // Bit 14 already on in another layer: no change of the combined state, nothing cancelled.
  chr->commandSkill = {78, 6, 0};
  chr->setRestriction(2, 14, true);
  EXPECT_EQ(chr->commandSkill.skillNo, 78);
  EXPECT_EQ(chr->commandSkill.changed, 0);
  // Turning a bit off cancels nothing either.
  chr->setRestriction(1, 14, false);
  chr->setRestriction(2, 14, false);
  EXPECT_EQ(chr->commandSkill.skillNo, 78);

  chr->setRestriction(0, 15, true);
  EXPECT_EQ(chr->cmdMoveStatus->skillReserved, 1);
  EXPECT_EQ(chr->cmdMoveStatus->target, 255);
}

TEST_F(ChrAiMovePermTest, BitElevenStopsAPlaybackOfTheCharacter) {
  startPlayback();
  ASSERT_TRUE(playbacks.isPlaying(chr->getKey()));
  chr->setRestriction(3, 11, true);
  EXPECT_FALSE(playbacks.isPlaying(chr->getKey()));
  // Without a playback the bit only records itself.
  chr->setRestriction(3, 11, false);
  chr->setRestriction(3, 11, true);
  EXPECT_TRUE(chr->isRestricted(11));
}

TEST_F(ChrAiMovePermTest, SetAllRestrictionsTellsEachChangedBit) {
  chr->setRestriction(1, 4, true);
  npc.notices.clear();
  chr->setAllRestrictions(0, true);
  ASSERT_EQ(npc.notices.size(), 15u);  // bit 4 was on already
  EXPECT_EQ(npc.notices.front().bit, 0);
  EXPECT_EQ(npc.notices.back().bit, 15);
  EXPECT_EQ(chr->restrictionLayers[0], 0xFFFFu);
  chr->setAllRestrictions(0, false);
  EXPECT_EQ(chr->restrictionLayers[0], 0u);
  EXPECT_TRUE(chr->isRestricted(4));
}

TEST_F(ChrAiMovePermTest, BitSixteenIsFatal) {
  EXPECT_DEATH(chr->setRestriction(0, 16, true), "invalid bitset<N> position");
  EXPECT_DEATH(chr->setRestriction(2, -1, false), "invalid bitset<N> position");
  EXPECT_FALSE(chr->isRestricted(16));
}

TEST_F(ChrAiMovePermTest, FreeMoveFlagIsRefusedUnderBitTwelve) {
  EXPECT_TRUE(chr->setFreeMoveFlag(2));
  EXPECT_EQ(chr->freeMoveFlag, 2);
  chr->setRestriction(3, 12, true);
  EXPECT_FALSE(chr->setFreeMoveFlag(1));
  EXPECT_EQ(chr->freeMoveFlag, 2);
  EXPECT_TRUE(chr->setFreeMoveFlag(0));
  EXPECT_EQ(chr->freeMoveFlag, 0);
}

// ---- Permission checks

TEST_F(ChrAiMovePermTest, TeamTraceConditionsEachRefuseOnTheirOwn) {
  struct Case {
    const char* name;
    std::function<void(PermChr&, ChrAiMovePermTest&)> setUp;
    bool teamTrace;
    bool npcTeamTrace;
  };
  static CHR_PARAM_SETTING neverMoves{};
  neverMoves.bytes[20] = 253;
  const Case cases[] = {
      {"all clear", [](PermChr&, ChrAiMovePermTest&) {}, true, true},
      {"player input", [](PermChr& c, ChrAiMovePermTest& t) { c.controller = &t.player; }, false, false},
      {"no controller", [](PermChr& c, ChrAiMovePermTest&) { c.controller = nullptr; }, true, true},
      {"kind above 252", [](PermChr& c, ChrAiMovePermTest&) { c.setting = &neverMoves; }, false, false},
      {"main state 2", [](PermChr& c, ChrAiMovePermTest&) { set(c.mainStatus, 2); }, false, false},
      {"HP 0", [](PermChr& c, ChrAiMovePermTest&) { c.param.param.hp = 0; }, false, false},
      {"event slot 0 armed", [](PermChr& c, ChrAiMovePermTest&) { c.eventSlotArmed[0] = 1; }, false, false},
      {"event slot 1 armed", [](PermChr& c, ChrAiMovePermTest&) { c.eventSlotArmed[1] = 1; }, true, true},
      {"held by the game",
       [](PermChr&, ChrAiMovePermTest&) { chrGameView().isChrHeldByGame = [](const CChrBase*) { return true; }; },
       false, false},
      {"team trace disabled", [](PermChr& c, ChrAiMovePermTest&) { c.teamTraceStatus->flags = 0; }, false, false},
      {"command move enabled too", [](PermChr& c, ChrAiMovePermTest&) { enable(c.cmdMoveStatus); }, false, false},
      {"schedule enabled too", [](PermChr& c, ChrAiMovePermTest&) { enable(c.scheduleStatus); }, true, true},
      {"playback runs", [](PermChr&, ChrAiMovePermTest& t) { t.startPlayback(); }, false, false},
      {"playback runs, debug bit",
       [](PermChr&, ChrAiMovePermTest& t) {
         t.startPlayback();
         chrGameView().playbackFlags = 1u << 4;
       },
       true, true},
      {"aiming reserved", [](PermChr& c, ChrAiMovePermTest&) { reserve(c.aimingStatus, 0); }, false, false},
      {"skill charge", [](PermChr& c, ChrAiMovePermTest&) { set(c.sklCharge, 0); }, false, false},
      {"holy charge 2", [](PermChr& c, ChrAiMovePermTest&) { set(c.holyCharge, 2); }, false, true},
      {"holy charge 6", [](PermChr& c, ChrAiMovePermTest&) { set(c.holyCharge, 6); }, false, true},
      {"holy charge 5", [](PermChr& c, ChrAiMovePermTest&) { set(c.holyCharge, 5); }, true, true},
      {"restriction 8 in layer 2",
       [](PermChr& c, ChrAiMovePermTest&) { c.setRestriction(2, CChrBase::kRestrictAiMove, true); }, false, true},
  };
  for (const Case& k : cases) {
    fresh();
    resetChrGameView();
    enable(chr->teamTraceStatus);
    k.setUp(*chr, *this);
    EXPECT_EQ(chr->canTeamTrace(), k.teamTrace) << k.name;
    EXPECT_EQ(chr->canNpcTeamTrace(), k.npcTeamTrace) << k.name;
    std::lock_guard<std::mutex> lock(playbacks.mutex());
    if (CTrPlaybackObj* p = playbacks.findPlayback(chr->getKey()))
      p->reset();
  }
}

TEST_F(ChrAiMovePermTest, RestrictionEightStopsEveryAiMoveStatus) {
  startPlayback();
  const auto allowed = [this](CChrStatus* status, const std::function<bool()>& check) {
    for (CChrStatus* s : {static_cast<CChrStatus*>(chr->prowlStatus), static_cast<CChrStatus*>(chr->teamTraceStatus),
                          static_cast<CChrStatus*>(chr->cmdMoveStatus), static_cast<CChrStatus*>(chr->trMoveStatus)})
      s->flags = s == status ? CChrStatus::kFlagEnabled : 0;
    return check();
  };
  chrGameView().playbackFlags = 1u << 4;  // the others run beside the playback
  ChrArrangement::CChrArrangementSingle slot;
  chr->arrangementSlot = &slot;
  struct Check {
    const char* name;
    CChrStatus* status;
    std::function<bool()> check;
  };
  const Check checks[] = {
      {"prowl", chr->prowlStatus, [this] { return chr->canProwl(); }},
      {"team trace", chr->teamTraceStatus, [this] { return chr->canTeamTrace(); }},
      {"command move", chr->cmdMoveStatus, [this] { return chr->canRunCommandMove(); }},
      {"trace move", chr->trMoveStatus, [this] { return chr->canTraceMove(); }},
  };
  for (const Check& c : checks)
    EXPECT_TRUE(allowed(c.status, c.check)) << c.name;
  chr->setRestriction(3, CChrBase::kRestrictAiMove, true);
  chr->setRestriction(0, CChrBase::kRestrictAiMove, false);
  for (const Check& c : checks)
    EXPECT_FALSE(allowed(c.status, c.check)) << c.name;
  chr->arrangementSlot = nullptr;
}

TEST_F(ChrAiMovePermTest, TraceMoveRunsOnlyWhileARecordingPlays) {
  enable(chr->trMoveStatus);
  EXPECT_FALSE(chr->canTraceMove());
  startPlayback();
  EXPECT_TRUE(chr->canTraceMove());
  // The other checks refuse while it plays, unless the playback debug bit is set.
  chr->trMoveStatus->flags = 0;
  enable(chr->cmdMoveStatus);
  EXPECT_FALSE(chr->canRunCommandMove());
  chrGameView().playbackFlags = 1u << 4;
  EXPECT_TRUE(chr->canRunCommandMove());
  // Trace move still needs the actual playback and the character to be actionable.
  chr->cmdMoveStatus->flags = 0;
  enable(chr->trMoveStatus);
  EXPECT_TRUE(chr->canTraceMove());
  chr->param.param.hp = 0;
  EXPECT_EQ(chr->canTraceMove(), chr->isActionable());
}

TEST_F(ChrAiMovePermTest, CommandMoveForTheAlliedSkillAndAgainstNoMoveBuffs) {
  enable(chr->cmdMoveStatus);
  EXPECT_TRUE(chr->canRunCommandMove());
  // HP 0 refuses unless the running allied skill holds the character.
  chr->param.param.hp = 0;
  EXPECT_FALSE(chr->canRunCommandMove());
  CSkillAlliedStatus allied;
  CSkillAlliedStatus* previous = installWorldAlliedSkillStatus(&allied);
  allied.setState(0, 26);
  chr->selfHandle = chr->handle();
  allied.setInitiator(chr.get());
  EXPECT_TRUE(chr->canRunCommandMove());
  allied.setState(0, 27);
  EXPECT_FALSE(chr->canRunCommandMove());
  installWorldAlliedSkillStatus(previous);
  chr->param.param.hp = 100;
  // A buff whose record is of type 9 forbids the command move.
  BUFF_DATA record;
  record.id = 9401;
  record.type = 9;
  registerBuffRecord(record);
  BUFF_DATA other;
  other.id = 9402;
  other.type = 8;
  registerBuffRecord(other);
  ASSERT_TRUE(chr->buff.addBuff(9402));
  EXPECT_TRUE(chr->canRunCommandMove());
  ASSERT_TRUE(chr->buff.addBuff(9401));
  EXPECT_FALSE(chr->canRunCommandMove());
}

TEST_F(ChrAiMovePermTest, ProwlConditions) {
  ChrArrangement::CChrArrangementSingle slot;
  CHR_PARAM_SETTING record{};
  struct Case {
    const char* name;
    std::function<void(PermChr&)> setUp;
    bool allowed;
  };
  const Case cases[] = {
      {"all clear", [](PermChr&) {}, true},
      {"AI-off byte", [&record](PermChr& c) {
         record.bytes[138] = 1;
         c.setting = &record;
       },
       false},
      {"AI-off byte, slot clears it",
       [&record, &slot](PermChr& c) {
         record.bytes[138] = 1;
         c.setting = &record;
         slot.aiOffByte = 0;
       },
       true},
      {"slot sets it, override clears it",
       [&slot](PermChr& c) {
         slot.aiOffByte = 1;
         c.aiOffOverride = 0;
       },
       true},
      {"override sets it", [](PermChr& c) { c.aiOffOverride = 2; }, false},
      {"skill use refused", [](PermChr& c) { c.skillUsable = false; }, false},
      {"hold timer running", [](PermChr& c) { c.holdTimer = 0.001f; }, false},
      {"in battle", [](PermChr& c) { set(c.battleStatus, 0); }, false},
      {"battle state 1 is not battle", [](PermChr& c) { set(c.battleStatus, 1); }, true},
      {"mimic reserved", [](PermChr& c) { reserve(*c.mimicStatus, 0); }, false},
      {"beyond the range", [](PermChr& c) { c.displayLevel = 3; }, false},
      {"out of view", [](PermChr& c) { c.displayLevel = 2; }, true},
      {"no slot", [](PermChr& c) { c.arrangementSlot = nullptr; }, false},
      {"slot forbids wandering", [&slot](PermChr&) { slot.wanderAllowed = false; }, false},
      {"cannot act", [](PermChr& c) { c.eventControlled = 1; }, false},
      {"cannot act but turning in the prowl",
       [](PermChr& c) {
         c.eventControlled = 1;
         set(*c.prowlStatus, 1, 3);
       },
       true},
      {"turning sub-state 4 is no turn",
       [](PermChr& c) {
         c.eventControlled = 1;
         set(*c.prowlStatus, 1, 4);
       },
       false},
  };
  for (const Case& k : cases) {
    fresh();
    record = CHR_PARAM_SETTING{};
    slot = ChrArrangement::CChrArrangementSingle{};
    chr->arrangementSlot = &slot;
    enable(chr->prowlStatus);
    k.setUp(*chr);
    EXPECT_EQ(chr->canProwl(), k.allowed) << k.name;
    chr->setting = nullptr;
    chr->arrangementSlot = nullptr;
  }
}

// ---- Command-move queries and the wait time

TEST_F(ChrAiMovePermTest, CommandMoveStateQueries) {
  struct Case {
    const char* name;
    bool enabled;
    uint8_t state, sub;
    int32_t reservedState, reservedSub;  // -1: none
    bool state5, state6, stepping;
  };
  const Case cases[] = {
      {"state 5", true, 5, 0, -1, 0, true, false, false},
      {"reserved 6", true, 0, 0, 6, 0, false, true, false},
      {"disabled state 5", false, 5, 0, -1, 0, false, false, false},
      {"stepping 2/3", true, 2, 3, -1, 0, false, false, true},
      {"state 2 sub 1", true, 2, 1, -1, 0, false, false, false},
      {"state 2 sub 5", true, 2, 5, -1, 0, false, false, false},
      {"reserved 2/4", true, 1, 0, 2, 4, false, false, true},
      {"reserved 2/1", true, 1, 0, 2, 1, false, false, false},
  };
  for (const Case& c : cases) {
    CChrStatusCmdMove& s = *chr->cmdMoveStatus;
    s.flags = c.enabled ? CChrStatus::kFlagEnabled : 0;
    set(s, c.state, c.sub);
    if (c.reservedState >= 0)
      reserve(s, static_cast<uint8_t>(c.reservedState), static_cast<uint8_t>(c.reservedSub));
    EXPECT_EQ(chr->isCommandMoveState5(), c.state5) << c.name;
    EXPECT_EQ(chr->isCommandMoveState6(), c.state6) << c.name;
    EXPECT_EQ(chr->isCommandMoveStepping(), c.stepping) << c.name;
  }
}

TEST_F(ChrAiMovePermTest, CommandMoveStepAndWaiting) {
  CChrStatusCmdMove& s = *chr->cmdMoveStatus;
  CHR_PARAM_SETTING record{};
  chr->setting = &record;
  enable(&s);
  set(s, 2);
  s.mode = 2;
  EXPECT_FALSE(chr->canCommandMoveStep());  // idle, but no step flag
  record.bytes[152] = 1;
  EXPECT_TRUE(chr->canCommandMoveStep());
  s.mode = 1;
  EXPECT_FALSE(chr->canCommandMoveStep());
  s.mode = 3;
  set(chr->mainStatus, 2);
  EXPECT_FALSE(chr->canCommandMoveStep());
  set(chr->mainStatus, 5);
  record.bytes[152] = 0;
  EXPECT_TRUE(chr->canCommandMoveStep());  // main state 5 needs nothing more
  reserve(s, 2);
  set(s, 1);
  EXPECT_FALSE(chr->canCommandMoveStep());  // the current state counts
  chr->setting = nullptr;

  set(s, 4);
  s.phase = 4;
  s.waiting = 1;
  EXPECT_TRUE(chr->isCommandMoveWaiting());
  s.waiting = 0;
  EXPECT_FALSE(chr->isCommandMoveWaiting());
  s.waiting = 1;
  s.phase = 3;
  EXPECT_FALSE(chr->isCommandMoveWaiting());
}

TEST_F(ChrAiMovePermTest, CommandMoveGoal) {
  chr->position = float4{1.0f, 2.0f, 3.0f, 1.0f};
  float4 out{};
  bool computed = true;
  chr->getCommandMoveGoal(&out, 0, &computed);
  EXPECT_FALSE(computed);
  EXPECT_EQ(out.x, 1.0f);
  chr->cmdMoveStatus->goalPoint = float4{7.0f, 0.0f, 9.0f, 1.0f};
  chr->cmdMoveStatus->goalAnswer = 0x1000;
  chr->getCommandMoveGoal(&out, 0, &computed);
  EXPECT_FALSE(computed);
  EXPECT_EQ(out.z, 3.0f);
  chr->cmdMoveStatus->goalAnswer = 0x3000;
  chr->getCommandMoveGoal(&out, 0, nullptr);
  EXPECT_EQ(out.z, 9.0f);
}

TEST_F(ChrAiMovePermTest, CommandMoveWaitTime) {
  ScopedFrameStep step(2.0f);
  struct Case {
    const char* name;
    std::function<void(PermChr&, ChrAiMovePermTest&)> setUp;
    float before;
    float after;
  };
  const Case cases[] = {
      {"waiting", [](PermChr&, ChrAiMovePermTest&) {}, 10.0f, 12.0f},
      {"clamped", [](PermChr&, ChrAiMovePermTest&) {}, 35999.0f, 36000.0f},
      {"first wait value unset",
       [](PermChr& c, ChrAiMovePermTest&) { c.cmdMoveStatus->waitA = -2.0f; }, 10.0f, 0.0f},
      {"second wait value unset", [](PermChr& c, ChrAiMovePermTest&) { c.cmdMoveStatus->waitB = 0.0f; }, 10.0f, 0.0f},
      {"player controlled", [](PermChr& c, ChrAiMovePermTest& t) { c.controller = &t.player; }, 10.0f, 10.0f},
      {"on the local party's side (no party record: side 0)", [](PermChr& c, ChrAiMovePermTest&) { c.side = 0; }, 10.0f, 10.0f},
      {"status disabled", [](PermChr& c, ChrAiMovePermTest&) { c.cmdMoveStatus->flags = 0; }, 10.0f, 10.0f},
      {"status idle", [](PermChr& c, ChrAiMovePermTest&) { set(*c.cmdMoveStatus, 0xFF, 0xFF); }, 10.0f, 10.0f},
      {"event slot 0 active", [](PermChr& c, ChrAiMovePermTest&) { c.eventSlotActive[0] = 1; }, 10.0f, 10.0f},
      {"skill action", [](PermChr& c, ChrAiMovePermTest&) { c.skillAction.playing = true; }, 10.0f, 10.0f},
      {"event script",
       [](PermChr&, ChrAiMovePermTest&) {
         CScriptVmContextState running;
         running.running = 1;
         running.startKind = 3;
         setScriptVmContext(5, running);
       },
       10.0f, 10.0f},
  };
  for (const Case& k : cases) {
    fresh();
    resetScriptVmContexts();
    chr->side = CChrBase::kSideEnemy;
    CChrStatusCmdMove& s = *chr->cmdMoveStatus;
    enable(&s);
    set(s, 1);
    s.waitA = 30.0f;
    s.waitB = 1.0f;
    chr->commandMoveWaitTime = k.before;
    k.setUp(*chr, *this);
    chr->updateCommandMoveWaitTime();
    EXPECT_FLOAT_EQ(chr->commandMoveWaitTime, k.after) << k.name;
  }
  resetScriptVmContexts();
  chr->clearCommandMoveWaitTime();
  EXPECT_EQ(chr->commandMoveWaitTime, 0.0f);
}

// ---- AI points

TEST_F(ChrAiMovePermTest, AiPointsAndTheirFallbacks) {
  PermChr target(71);
  target.position = float4{5.0f, 0.0f, 5.0f, 1.0f};
  target.yaw = 1.25f;
  const float4 aim = target.getTargetPointPosition();
  struct Case {
    const char* name;
    bool hasState;
    int32_t mode;
    bool handleValid;
    uint8_t valid;
    bool withTarget;
    bool fallBack;
    bool targetAnswer;
    float targetX;
    bool moveAnswer;
    float moveX, moveY;
  };
  const Case cases[] = {
      {"points valid", true, 2, true, 1, true, true, true, 10.0f, true, 20.0f, 21.0f},
      {"points not valid", true, 2, true, 0, true, true, false, 0.0f, false, 0.0f, 0.0f},
      {"mode 1, fall back", true, 1, true, 1, true, true, true, aim.x, true, 0.0f, 1.25f},
      {"handle invalid, no fall back", true, 2, false, 1, true, false, false, -1.0f, true, 0.0f, 1.25f},
      {"no AI state, fall back", false, 0, false, 0, true, true, true, aim.x, true, 0.0f, 1.25f},
      {"no AI state, no target", false, 0, false, 0, false, true, false, -1.0f, false, -1.0f, -1.0f},
  };
  for (const Case& c : cases) {
    npc.hasState = c.hasState;
    npc.state.mode = c.mode;
    npc.state.handleValid = c.handleValid;
    npc.state.valid = c.valid;
    npc.state.targetPoint = float4{10.0f, 11.0f, 12.0f, 1.0f};
    npc.state.movePoint = float4{20.0f, 21.0f, 22.0f, 1.0f};
    chr->targetHandle = c.withTarget ? target.handle() : ChrHandle{};
    EXPECT_EQ(chr->hasAiTargetPoint(), c.hasState && c.mode == 2 && c.handleValid) << c.name;
    float4 out{-1.0f, -1.0f, -1.0f, -1.0f};
    EXPECT_EQ(chr->getAiTargetPosition(&out, c.fallBack), c.targetAnswer) << c.name;
    EXPECT_FLOAT_EQ(out.x, c.targetX) << c.name;
    out = float4{-1.0f, -1.0f, -1.0f, -1.0f};
    EXPECT_EQ(chr->getAiMovePosition(&out), c.moveAnswer) << c.name;
    EXPECT_FLOAT_EQ(out.x, c.moveX) << c.name;
    EXPECT_FLOAT_EQ(out.y, c.moveY) << c.name;
  }
  chr->targetHandle = ChrHandle{};
}

// ---- Other movement queries

TEST_F(ChrAiMovePermTest, MovementQueries) {
  struct Case {
    const char* name;
    std::function<void(PermChr&)> setUp;
    bool blocked, guarding, freeForPush, prowlTurning;
  };
  const Case cases[] = {
      {"idle", [](PermChr&) {}, false, false, true, false},
      {"main state 4", [](PermChr& c) { set(c.mainStatus, 4); }, true, false, false, false},
      {"main state 5", [](PermChr& c) { set(c.mainStatus, 5); }, true, false, true, false},
      {"main reserved 11", [](PermChr& c) { reserve(c.mainStatus, 11); }, true, false, true, false},
      {"stance 0/2", [](PermChr& c) { set(c.stanceStatus, 0, 2); }, true, true, false, false},
      {"stance 0/5", [](PermChr& c) { set(c.stanceStatus, 0, 5); }, true, false, false, false},
      {"stance reserved 0/1", [](PermChr& c) { reserve(c.stanceStatus, 0, 1); }, true, true, false, false},
      {"ladder", [](PermChr& c) { set(c.ladderStatus, 0); }, true, false, true, false},
      {"knock-off state 0", [](PermChr& c) { set(c.bltKnockOff, 0); }, true, false, false, false},
      {"event slot 1 armed", [](PermChr& c) { c.eventSlotArmed[1] = 1; }, false, false, false, false},
      {"skill action", [](PermChr& c) { c.skillAction.playing = true; }, false, false, false, false},
      {"prowl turning",
       [](PermChr& c) {
         enable(c.prowlStatus);
         set(*c.prowlStatus, 1, 2);
       },
       false, false, true, true},
      {"prowl reserved turn",
       [](PermChr& c) {
         enable(c.prowlStatus);
         set(*c.prowlStatus, 0, 2);
         reserve(*c.prowlStatus, 1, 3);
       },
       false, false, true, true},
      {"prowl turn, reserved sub-state 1",
       [](PermChr& c) {
         enable(c.prowlStatus);
         set(*c.prowlStatus, 1, 2);
         reserve(*c.prowlStatus, 1, 1);
       },
       false, false, true, false},
  };
  for (const Case& k : cases) {
    fresh();
    k.setUp(*chr);
    EXPECT_EQ(chr->isMoveBlocked(), k.blocked) << k.name;
    EXPECT_EQ(chr->isStanceGuarding(), k.guarding) << k.name;
    EXPECT_EQ(chr->isFreeForPush(), k.freeForPush) << k.name;
    EXPECT_EQ(chr->isProwlTurning(), k.prowlTurning) << k.name;
  }
  EXPECT_TRUE(chr->isStatus12Idle());
}

TEST_F(ChrAiMovePermTest, ScheduleMoveStopsInItsMovingStates) {
  struct Case {
    uint8_t state, sub;
    bool stops;
  };
  const Case cases[] = {{2, 0, true}, {3, 1, true}, {4, 0, true}, {6, 2, true},
                        {5, 0, true}, {5, 1, false}, {1, 0, false}, {7, 0, false}};
  for (const Case& c : cases) {
    fresh();
    enable(chr->scheduleStatus);
    set(*chr->scheduleStatus, c.state, c.sub);
    chr->moving = 1;
    chr->stopScheduleMove();
    EXPECT_EQ(chr->moving == 0, c.stops) << int(c.state) << "/" << int(c.sub);
  }
  fresh();
  chr->scheduleStatus->flags = 0;
  set(*chr->scheduleStatus, 2);
  chr->moving = 1;
  chr->stopScheduleMove();
  EXPECT_EQ(chr->moving, 1);
}

// ---- Hover

class ChrHoverTest : public ChrAiMovePermTest {
protected:
  void SetUp() override {
    ChrAiMovePermTest::SetUp();
    record.bytes[141] = 8;  // a flier
    chr->setting = &record;
    graphic.setHoverBound(0, 6.0f);
    graphic.setHoverBound(1, 2.0f);
    graphic.setBattleHoverHeight(4.5f);
    chr->graphicRecord = &graphic;
  }
  void TearDown() override {
    chr->setting = nullptr;
    chr->graphicRecord = nullptr;
    ChrAiMovePermTest::TearDown();
  }
  CHR_PARAM_SETTING record{};
  CHR_GRAPHIC_SETTING graphic{};
};

TEST_F(ChrHoverTest, HoverStatesAndCategories) {
  CChrStatusHover& h = chr->hoverStatus;
  EXPECT_FALSE(chr->isHovering());
  EXPECT_TRUE(chr->isNotHovering());
  set(h, 1);
  EXPECT_TRUE(chr->isHovering());
  EXPECT_FALSE(chr->isNotHovering());
  reserve(h, 3);
  EXPECT_FALSE(chr->isHovering());  // the reservation counts
  set(h, 2);
  record.bytes[141] = 12;
  EXPECT_FALSE(chr->isHovering());
  EXPECT_TRUE(chr->isNotHovering());
  EXPECT_TRUE(chr->isCategory12To17());
  EXPECT_FALSE(chr->isCategory6To11());
}

TEST_F(ChrHoverTest, HoverHeights) {
  EXPECT_FLOAT_EQ(chr->drawHoverHeight(true), 0.0f);
  chr->hoverStatus.targetOffset = 3.5f;
  EXPECT_FLOAT_EQ(chr->drawHoverHeight(true), 3.5f);
  // Drawn between the bounds, whatever their order.
  for (int32_t i = 0; i < 20; ++i) {
    const float h = chr->drawHoverHeight(false);
    EXPECT_GE(h, 2.0f);
    EXPECT_LE(h, 6.0f);
  }
  // In battle: the battle height for a humanoid or with a target.
  set(chr->battleStatus, 0);
  graphic.setBodyType(0);
  EXPECT_FLOAT_EQ(chr->drawHoverHeight(false), 4.5f);
  graphic.setBodyType(1);
  EXPECT_NE(chr->drawHoverHeight(false), 4.5f);
  PermChr target(72);
  chr->targetHandle = target.handle();
  EXPECT_FLOAT_EQ(chr->drawHoverHeight(false), 4.5f);
  chr->targetHandle = ChrHandle{};
  chr->graphicRecord = nullptr;
  EXPECT_FLOAT_EQ(chr->drawHoverHeight(false), 0.0f);
}

TEST_F(ChrHoverTest, ASecondStartRaisesTheTargetAltitudeAtOnce) {
  CChrStatusHover& h = chr->hoverStatus;
  ASSERT_TRUE(chr->startHover(2.0f));
  EXPECT_EQ(h.current.state, 0);
  EXPECT_FLOAT_EQ(h.targetOffset, 2.0f);
  EXPECT_FLOAT_EQ(h.appliedOffset, 0.0f);
  EXPECT_EQ(h.targetAltitude, CChrBase::kAltitudeUnknown);
  EXPECT_EQ(h.groundAltitude, CChrBase::kAltitudeUnknown);
  // While it runs only the target offset changes.
  h.request = 1;
  ASSERT_TRUE(chr->startHover(3.0f));
  EXPECT_FLOAT_EQ(h.targetOffset, 3.0f);
  EXPECT_EQ(h.request, 1);
  ASSERT_TRUE(chr->endHover());
  EXPECT_EQ(h.current.state, 2);
  EXPECT_EQ(h.request, 0);
  // The status ended after a measured altitude; a second start keeps the
  // ground altitude and raises the target by the new height at once.
  set(h, 0xFF, 0xFF);
  h.startedBefore = 1;
  h.groundAltitude = 10.0f;
  h.targetAltitude = 11.0f;
  ASSERT_TRUE(chr->startHover(4.0f));
  EXPECT_EQ(h.current.state, 1);
  EXPECT_EQ(h.startedBefore, 0);
  EXPECT_FLOAT_EQ(h.appliedOffset, 4.0f);
  EXPECT_FLOAT_EQ(h.groundAltitude, 10.0f);
  EXPECT_FLOAT_EQ(h.targetAltitude, 14.0f);
  ASSERT_TRUE(chr->setHoverHeight(1.5f));
  EXPECT_FLOAT_EQ(h.targetOffset, 1.5f);
  // Height -1 draws one between the bounds.
  ASSERT_TRUE(chr->setHoverHeight(-1.0f));
  EXPECT_GE(h.targetOffset, 2.0f);
  EXPECT_LE(h.targetOffset, 6.0f);
}

TEST_F(ChrHoverTest, AltitudeFollowsTheGround) {
  ScopedFrameStep step(1.0f);
  CChrStatusHover& h = chr->hoverStatus;
  set(h, 1);
  h.appliedOffset = 3.0f;
  // At once: ground and target at once.
  EXPECT_FLOAT_EQ(chr->updateHoverAltitude(5.0f, true), 8.0f);
  EXPECT_FLOAT_EQ(h.groundAltitude, 5.0f);
  // Not following the ground (mimicking): the target only rises.
  chr->mimicStatus->setStatusSet(StatusSet::make(0, 0));
  EXPECT_FLOAT_EQ(chr->updateHoverAltitude(1.0f, false), 8.0f);
  EXPECT_FLOAT_EQ(chr->updateHoverAltitude(7.0f, false), 10.0f);
  set(*chr->mimicStatus, 0xFF, 0xFF);
  // Following: from the character's height toward ground + offset, at most
  // the walk speed per frame.
  ASSERT_TRUE(chr->doesHoverFollowGround());
  const float most = chr->getWalkSpeed();
  chr->position.y = 4.0f;
  const float up = chr->updateHoverAltitude(5.0f, false);
  EXPECT_FLOAT_EQ(up, most > 4.0f ? 8.0f : 4.0f + most);
  // A blend of 4 frames: a quarter of the way per elapsed frame.
  h.blendTime = 4.0f;
  h.blendElapsed = 1.0f;
  EXPECT_FLOAT_EQ(chr->updateHoverAltitude(5.0f, false), 4.0f + 4.0f * 0.25f);
  EXPECT_FLOAT_EQ(h.blendElapsed, 2.0f);
  h.blendElapsed = 4.0f;
  EXPECT_FLOAT_EQ(chr->updateHoverAltitude(5.0f, false), 8.0f);
  EXPECT_FLOAT_EQ(h.blendTime, 0.0f);  // passed: cleared
  // While moved by its object (flag 2..4) the previous height is the reference.
  chr->objectFlag = 3;
  chr->prevPosition.y = 8.0f;
  EXPECT_FLOAT_EQ(chr->updateHoverAltitude(5.0f, false), 8.0f);
  chr->objectFlag = 0;
  // Attacked reaction 26 keeps following; another reaction does not.
  set(chr->mainStatus, 6);
  EXPECT_EQ(chr->doesHoverFollowGround(), chr->getAttackedReaction() == 26);
}

TEST_F(ChrHoverTest, WithoutAFlierCategoryNothingHovers) {
  record.bytes[141] = 3;
  set(chr->hoverStatus, 1);
  EXPECT_FALSE(chr->isHovering());
  EXPECT_TRUE(chr->isNotHovering());
  EXPECT_FALSE(chr->doesHoverFollowGround());
}

}  // namespace
