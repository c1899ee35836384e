#include "game/data/constant_tables.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

bool sameVec(const GameVec4& a, const GameVec4& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }

TEST(ConstantTablesTest, EnvironmentOffsets) {
  // Main kind 5: 20 ahead, 4 up; kinds 0, 1 and 3 add nothing.
  EXPECT_TRUE(sameVec(envEffectOffsets[5], {0, 4, 20, 0}));
  for (int32_t kind : {0, 1, 3}) {
    EXPECT_TRUE(sameVec(envEffectOffsets[kind], {0, 0, 0, 0})) << kind;
  }
  EXPECT_EQ(envEffectOffsets[2].y, 1.0f);
  EXPECT_EQ(envEffectOffsets[4].y, 0.8f);
  // Second kinds: the listed ones, every other kind zero.
  const struct {
    int32_t kind;
    GameVec4 value;
  } listed[] = {{1, {0, 3, 5, 0}},    {2, {0, 3, 10, 0}}, {4, {0, 3, 0, 0}}, {5, {0, -1.5f, 0, 0}},
                {6, {0, 3, 0, 0}},    {7, {0, 3, 0, 0}},  {8, {0, -1, 0, 0}}, {9, {0, 1, 0, 0}}};
  for (int32_t kind = 0; kind < 16; ++kind) {
    GameVec4 expected = {0, 0, 0, 0};
    for (const auto& row : listed) {
      if (row.kind == kind) {
        expected = row.value;
      }
    }
    EXPECT_TRUE(sameVec(envSecondEffectOffsets[kind], expected)) << kind;
    EXPECT_TRUE(sameVec(envThirdEffectOffsets[kind], {0, 0, 0, 0})) << kind;
  }
}

TEST(ConstantTablesTest, AreaStripsClose) {
  // The box strip's last two vertices repeat its first two.
  EXPECT_TRUE(sameVec(areaBoxStrip[8], areaBoxStrip[0]));
  EXPECT_TRUE(sameVec(areaBoxStrip[9], areaBoxStrip[1]));
  for (const GameVec4& v : areaBoxStrip) {
    EXPECT_EQ(std::fabs(v.x), 0.5f);
    EXPECT_EQ(std::fabs(v.y), 0.5f);
    EXPECT_EQ(std::fabs(v.z), 0.5f);
    EXPECT_EQ(v.w, 1.0f);
  }
  // The cylinder: top rim on even vertices, bottom rim on odd ones, at
  // i × 11.25°, the last pair equal to the first.
  ASSERT_EQ(areaCylinderStrip.size(), 66u);
  EXPECT_TRUE(sameVec(areaCylinderStrip[64], areaCylinderStrip[0]));
  EXPECT_TRUE(sameVec(areaCylinderStrip[65], areaCylinderStrip[1]));
  for (int32_t i = 0; i <= 32; ++i) {
    const double angle = i * 11.25 * 3.14159265358979323846 / 180.0;
    const GameVec4& top = areaCylinderStrip[static_cast<size_t>(2 * i)];
    const GameVec4& bottom = areaCylinderStrip[static_cast<size_t>(2 * i + 1)];
    EXPECT_NEAR(top.x, 0.5 * std::cos(angle), 1e-7) << i;
    EXPECT_NEAR(top.z, 0.5 * std::sin(angle), 1e-7) << i;
    EXPECT_EQ(top.y, 0.5f);
    EXPECT_EQ(bottom.y, -0.5f);
    EXPECT_EQ(bottom.x, top.x);
    EXPECT_EQ(bottom.z, top.z);
    EXPECT_EQ(top.w, 1.0f);
  }
  EXPECT_EQ(areaCylinderStrip[16].x, 0.0f);  // 90°: exactly on the z axis
  EXPECT_EQ(areaCylinderStrip[16].z, 0.5f);
}

TEST(ConstantTablesTest, ColoursScalesAndPoints) {
  EXPECT_TRUE(sameVec(mapColorDimFactor, {0.07f, 0.07f, 0.07f, 1.0f}));
  EXPECT_TRUE(sameVec(axisScaleTable[0], {0.3f, 0.3f, 0.3f, 0}));
  EXPECT_TRUE(sameVec(axisScaleTable[5], {-0.9f, 0.9f, -0.9f, 0}));
  EXPECT_TRUE(sameVec(axisScaleTable[13], {0.2f, 0.2f, -0.5f, 0}));
  EXPECT_TRUE(sameVec(axisScaleTable[17], {0.6f, 0.7f, -0.5f, 0}));
  EXPECT_TRUE(sameVec(navLineColors[0][0], {0.3f, 1.0f, 1.0f, 1.0f}));
  EXPECT_TRUE(sameVec(navLineColors[1][1], {0.8f, 0.3f, 0.0f, 0.4f}));
  EXPECT_TRUE(sameVec(navLineColors[2][1], {0.0f, 0.4f, 0.2f, 0.7f}));
  for (int32_t page = 0; page < kMenuPageCount; ++page) {
    EXPECT_EQ(menuPagePositions[page].x, page == 7 ? 2950.0f : 960.0f) << page;
    EXPECT_EQ(menuPagePositions[page].y, page == 7 ? 2950.0f : 540.0f) << page;
  }
  EXPECT_EQ(modelDisplayPoints[1].x, 1548.0f);
  EXPECT_EQ(modelDisplayPoints[2].y, 493.0f);
  // Talk offsets: mirrored pairs, left first.
  for (const auto& pair : talkSideOffsets) {
    EXPECT_LT(pair[0].x, 0.0f);
    EXPECT_EQ(pair[1].x, -pair[0].x);
    EXPECT_EQ(pair[1].y, pair[0].y);
    EXPECT_EQ(pair[1].z, 1.9f);
  }
  EXPECT_EQ(talkLowerOffset.y, -0.155f);
  EXPECT_TRUE(sameVec(talkFrontOffset, {-0.4f, 0, 0.8f, 0}));
}

} // namespace
