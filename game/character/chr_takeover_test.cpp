// The re-created character takes over its predecessor's state.
#include <gtest/gtest.h>

#include "game/ai/hate_manager.h"
#include "game/character/chr_base.h"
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
