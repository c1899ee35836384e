#include "game/battle/battle_param.h"

#include <gtest/gtest.h>

#include "game/character/chr_base.h"

TEST(BattleParamLayout, RecordsKeepTheirSizes) {
  EXPECT_EQ(sizeof(SKILL_DATA), 392u);
  EXPECT_EQ(sizeof(CHR_PARAM_SETTING), 732u);
  EXPECT_EQ(sizeof(CChrParamReviseSet), 11u * 312u * 16u);
}
