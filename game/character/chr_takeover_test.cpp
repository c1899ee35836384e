// The re-created character takes over its predecessor's state.
#include <cstring>

#include <gtest/gtest.h>

#include "game/ai/hate_manager.h"
#include "game/character/chr_ai_objects.h"
#include "game/character/chr_base.h"
#include "game/character/chr_controller.h"
#include "game/character/chr_game_view.h"
#include "game/character/chr_manager.h"
#include "game/character/model/chr_model.h"
#include "game/character/testsupport/cell_chr.h"

namespace {

class CHoldingChr : public CCellChr {
public:
  using CCellChr::CCellChr;
  int32_t getActionSkillId() const override { return skillId; }
  int32_t skillId = 0;
};

TEST(ChrTakeOver, HeldSkillTargetsAreCutToTheKeptTen) {
  struct Case {
    int32_t skill;
    int32_t count;
    int32_t taken;
  };
  const Case cases[] = {{700, 12, 10}, {700, 10, 10}, {700, 3, 3}, {700, -2, 0}, {0, 5, 0}};
  for (const Case& c : cases) {
    CHoldingChr old(3);
    CHoldingChr target(4);
    old.skillId = c.skill;
    for (ChrHandle& h : old.heldSkillTargets)
      h = target.handle();
    old.heldSkillTargetCount = c.count;
    CHoldingChr fresh(3);
    fresh.takeOverState(&old);
    EXPECT_EQ(c.taken, fresh.heldSkillTargetCount) << c.count;
    for (int32_t i = 0; i < CChrBase::kHeldSkillTargets; ++i)
      EXPECT_EQ(i < c.taken ? &target : nullptr, fresh.heldSkillTargets[i].get()) << c.count << " " << i;
  }
}

TEST(ChrTakeOver, PlaceFacingAndHpMoveOver) {
  CHoldingChr old(3);
  old.position = float4{1.0f, 2.0f, 3.0f, 0.0f};
  old.prevPosition = float4{0.5f, 2.0f, 3.0f, 0.0f};
  old.yaw = 1.25f;
  old.param.param.hpMax = 500;
  old.param.param.hp = 321;
  CHoldingChr fresh(3);
  fresh.param.param.hpMax = 500;
  fresh.takeOverState(&old);
  EXPECT_EQ(321, fresh.getHp());
  EXPECT_FLOAT_EQ(1.0f, fresh.position.x);
  EXPECT_FLOAT_EQ(0.5f, fresh.prevPosition.x);
  EXPECT_FLOAT_EQ(1.25f, fresh.yaw);
  fresh.takeOverState(nullptr);  // nothing to take
  EXPECT_EQ(321, fresh.getHp());
}

TEST(ChrTakeOver, HateMovesOnlyWhenTheKeyFlagArrives) {
  struct Case {
    bool oldFlag;
    bool newFlag;
    int32_t requests;
  };
  const Case cases[] = {{false, true, 1}, {true, true, 0}, {false, false, 0}, {true, false, 0}};
  for (const Case& c : cases) {
    CHateManager hate;
    CHateManager* previous = CHateManager::install(&hate);
    CHoldingChr old(3);
    CHoldingChr fresh(3);
    old.keyFlags = c.oldFlag ? 1u << CChrBase::kKeyFlagLatePhase1 : 0u;
    fresh.keyFlags = c.newFlag ? 1u << CChrBase::kKeyFlagLatePhase1 : 0u;
    fresh.takeOverState(&old);
    EXPECT_EQ(c.requests, hate.requestCount()) << c.oldFlag << c.newFlag;
    if (c.requests == 1) {
      HATE_REQUEST r;
      ASSERT_EQ(1, hate.copyRequests(&r, 1));
      EXPECT_EQ(16, r.kind);
    }
    CHateManager::install(previous);
  }
}

} // namespace

namespace {

class CTakeOverController : public CChrControllerBase {
public:
  CAiTracer* getAiTracer() const override { return tracer; }
  void takeOverFrom(const CChrControllerBase& old) override { takenFrom = &old; }
  void onCharacterReplaced(CChrBase* replacement, CChrBase* old) override {
    replaced = replacement;
    replacedOld = old;
  }
  CAiTracer* tracer = nullptr;
  const CChrControllerBase* takenFrom = nullptr;
  CChrBase* replaced = nullptr;
  CChrBase* replacedOld = nullptr;
};

TEST(ChrTakeOver, MotionContinuesAtTheOldModelsFrame) {
  CHoldingChr old(3), fresh(3);
  CChrModel oldModel, freshModel;
  oldModel.motions = {{100, 60.0f, 0.0f, 1u, 0}};
  oldModel.hasMotionState = 1;
  oldModel.playMotion(100, 0, -1.0f, 12.0f, true);
  oldModel.playSpeed = 1.5f;
  old.useModel(&oldModel);
  old.motionChannels[0].queuedMotionId = 540;
  freshModel.motions = oldModel.motions;
  fresh.useModel(&freshModel);
  fresh.takeOverState(&old);
  EXPECT_EQ(100, fresh.motionChannels[0].motionId);
  EXPECT_FLOAT_EQ(12.0f, fresh.motionChannels[0].startFrame);
  EXPECT_FLOAT_EQ(1.5f * fresh.getMotionSpeedFactor(), fresh.motionChannels[0].speed);
  EXPECT_EQ(540, fresh.motionChannels[0].queuedMotionId);

  // Without an old model no request is built.
  CHoldingChr bare(3), other(3);
  other.takeOverState(&bare);
  EXPECT_EQ(-1, other.motionChannels[0].motionId);
}

TEST(ChrTakeOver, StatusesFlagsAndAttackedRecordAreCopied) {
  CHoldingChr old(3), fresh(3), attacker(9);
  old.mainStatus.forceStatus(3, 1, old);
  old.moveStatus.forceStatus(1, 0, old);
  old.attacked.attackerHandle = attacker.handle();
  old.attacked.entryId = 44;
  old.actionFlags = 0xFF;
  old.flagOverrideByte = 0xFF;
  old.flagBase = 0x1234u;
  old.swimMode = 2;
  old.waterHeight = 3.5f;
  fresh.actionFlags = 0xC0;
  fresh.takeOverState(&old);
  EXPECT_EQ(3, fresh.mainStatus.current.state);
  EXPECT_EQ(1, fresh.mainStatus.current.subState);
  EXPECT_EQ(1, fresh.moveStatus.current.state);
  EXPECT_EQ(&attacker, fresh.attacked.attackerHandle.get());
  EXPECT_EQ(44, fresh.attacked.entryId);
  EXPECT_EQ(0xFF, fresh.actionFlags);          // the low six bits copied, the others kept
  EXPECT_EQ(0x07, fresh.flagOverrideByte);     // only the low three bits copied
  EXPECT_EQ(0x1234u, fresh.flagBase);
  EXPECT_EQ(2, fresh.swimMode);
  EXPECT_FLOAT_EQ(3.5f, fresh.waterHeight);

  CHoldingChr low(3);
  low.actionFlags = 0xC0;
  old.actionFlags = 0x01;
  low.takeOverState(&old);
  EXPECT_EQ(0xC1, low.actionFlags);
}

TEST(ChrTakeOver, ControllerTakesOverAndHearsOfTheReplacementUnlessASkillActionPlays) {
  for (const bool playing : {false, true}) {
    CHoldingChr old(3), fresh(3);
    CTakeOverController oldController, freshController;
    oldController.lockOn = 1;
    oldController.stateByte = 7;
    old.controller = &oldController;
    fresh.controller = &freshController;
    old.skillAction.playing = playing;
    fresh.takeOverState(&old);
    EXPECT_EQ(&oldController, freshController.takenFrom);
    EXPECT_EQ(1, freshController.lockOn);
    EXPECT_EQ(7, freshController.stateByte);
    EXPECT_EQ(playing ? nullptr : &fresh, freshController.replaced) << playing;
    EXPECT_EQ(playing ? nullptr : &old, freshController.replacedOld) << playing;
    old.controller = nullptr;
    fresh.controller = nullptr;
  }
}

class ChrAiTraceTest : public ::testing::Test {
protected:
  void SetUp() override {
    chrGameView().chrManager = &manager;
    tracer.attachBuffer(bytes, sizeof bytes);
    controller.tracer = &tracer;
  }
  void TearDown() override { resetChrGameView(); }
  CChrManagerCm manager;
  CAiTracer tracer{false};
  uint8_t bytes[200] = {};
  CTakeOverController controller;
};

TEST_F(ChrAiTraceTest, ResumeStartsAnIdleTracerOfAKeyFlaggedCharacter) {
  struct Case {
    const char* name;
    bool keyFlag;
    bool withTracer;
    bool registered;
    int32_t mode;
    bool recorderAgrees;
    bool started;
  };
  const Case cases[] = {
      {"starts", true, true, true, CAiTracer::kModeIdle, true, true},
      {"no key flag", false, true, true, CAiTracer::kModeIdle, true, false},
      {"no tracer", true, false, true, CAiTracer::kModeIdle, true, false},
      {"key does not resolve", true, true, false, CAiTracer::kModeIdle, true, false},
      {"already recording", true, true, true, CAiTracer::kModeTracing, true, false},
      {"recorder refuses", true, true, true, CAiTracer::kModeIdle, false, false},
  };
  for (const Case& c : cases) {
    CHoldingChr chr(21);
    chr.keyFlags = c.keyFlag ? 1u << CChrBase::kKeyFlagLatePhase1 : 0u;
    chr.controller = &controller;
    controller.tracer = c.withTracer ? &tracer : nullptr;
    if (c.registered) {
      ASSERT_TRUE(manager.insertChr(&chr));
    }
    tracer.mode = c.mode;
    tracer.recorder.agreesToStart = c.recorderAgrees;
    tracer.writePosition = 16;
    EXPECT_EQ(c.started, chr.resumeAiTrace()) << c.name;
    if (c.started) {
      EXPECT_EQ(CAiTracer::kModeTracing, tracer.mode);
      EXPECT_EQ(0, tracer.writePosition);
      EXPECT_EQ(&chr, tracer.recordHandle.get());
    }
    if (c.registered)
      manager.releaseChr(&chr);
    chr.controller = nullptr;
  }
}

TEST_F(ChrAiTraceTest, HandOverStopsAppendsTheIdleRecordAndPassesTheBuffer) {
  struct Case {
    const char* name;
    bool agreesToStop;
    float time;
    int32_t used;
    uint8_t answer;
    int32_t written;
  };
  const Case cases[] = {
      {"stops with room", true, 2.5f, 16, 1, 64},
      {"refuses to stop", false, 2.5f, 16, 0, 64},
      {"negative time", true, -1.0f, 16, 1, 16},
      {"no room for 48 bytes", true, 2.5f, 160, 1, 160},
  };
  for (const Case& c : cases) {
    CHoldingChr chr(21), next(22);
    CTakeOverController nextController;
    CAiTracer nextTracer(false);
    uint8_t nextBytes[200] = {};
    nextTracer.attachBuffer(nextBytes, sizeof nextBytes);
    nextController.tracer = &nextTracer;
    next.controller = &nextController;
    chr.keyFlags = 1u << CChrBase::kKeyFlagLatePhase1;
    chr.controller = &controller;
    chr.replacementHandle = next.handle();
    tracer.attachBuffer(bytes, sizeof bytes);
    tracer.mode = CAiTracer::kModeTracing;
    tracer.recorder.agreesToStop = c.agreesToStop;
    tracer.recordTime = c.time;
    tracer.writePosition = c.used;
    tracer.freeBytes = static_cast<int32_t>(sizeof bytes) - c.used;
    bytes[0] = 0xAB;
    EXPECT_EQ(c.answer, chr.handOverAiTrace()) << c.name;
    EXPECT_EQ(c.agreesToStop ? CAiTracer::kModeIdle : CAiTracer::kModeTracing, tracer.mode) << c.name;
    EXPECT_EQ(c.written, tracer.writePosition) << c.name;
    EXPECT_EQ(c.written, nextTracer.writePosition) << c.name;
    EXPECT_EQ(0xAB, nextBytes[0]) << c.name;
    if (c.written == c.used + 48) {
      float stored = 0.0f;
      std::memcpy(&stored, nextBytes + c.used, sizeof stored);
      EXPECT_FLOAT_EQ(c.time, stored) << c.name;
    }
    chr.controller = nullptr;
    next.controller = nullptr;
  }
  // Without the key flag nothing is asked.
  CHoldingChr plain(23);
  plain.controller = &controller;
  const int32_t asked = tracer.recorder.stopRequests;
  EXPECT_EQ(0, plain.handOverAiTrace());
  EXPECT_EQ(asked, tracer.recorder.stopRequests);
  plain.controller = nullptr;
}

} // namespace
