#include "game/character/chr_enemy_cm.h"

#include <gtest/gtest.h>

namespace {

TEST(ChrEnemyCm, ConstructedWithNothingReceived) {
  CChrEnemyCm enemy;
  for (uint8_t b : enemy.receivedRecord().bytes)
    EXPECT_EQ(b, 0);
  EXPECT_EQ(enemy.getMoveDirClass(), CChrEnemyCm::kNoDirClass);
  EXPECT_EQ(enemy.receivedSubState, CChrEnemyCm::kNoSubState);
  EXPECT_EQ(enemy.finishArtsWaitCountdown(), -1.0f);
  EXPECT_EQ(enemy.pendingGain(), 0);
  EXPECT_EQ(enemy.damageReport().attackerKey, 0u);
  EXPECT_EQ(enemy.getCmdQueueFront(), nullptr);
}

} // namespace
