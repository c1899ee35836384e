#include "tools/move_program_plot/move_program_plot.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

float distanceXZ(const float4& a, const float4& b) { return std::hypot(a.x - b.x, a.z - b.z); }

TEST(MoveProgramPlot, TheArcLandsWhereItStarted) {
  const auto rows = plotMoveProgram(7, 120, false);
  ASSERT_EQ(rows.size(), 120u);
  EXPECT_NEAR(rows[29].position.y, 4.0f, 1e-3f);  // the apex at half time
  // The program ends on frame 60 at the end time; frame 59 is the last point.
  EXPECT_TRUE(rows[59].running);
  EXPECT_EQ(rows[59].endReason, 1);
  EXPECT_FALSE(rows[60].running);
  EXPECT_NEAR(rows[58].position.z, 20.0f * 59.0f / 60.0f, 1e-3f);
  EXPECT_NE(formatMovePlot(rows).find("end reason 1 at frame 60"), std::string::npos);
}

TEST(MoveProgramPlot, HomingEndsCloserToTheWalkingTarget) {
  float4 target;
  const auto plain = plotMoveProgram(8, 70, false, &target);
  const auto homed = plotMoveProgram(8, 70, true);
  EXPECT_LT(distanceXZ(homed.back().position, target), distanceXZ(plain.back().position, target) - 4.0f);
  // Before the window both follow the plain path.
  EXPECT_EQ(homed[5].position, plain[5].position);
}

TEST(MoveProgramPlot, TheCurvePassesItsControlPointAndGoesOn) {
  const auto rows = plotMoveProgram(9, 80, false);
  float closest = 1e9f;
  for (const MovePlotRow& r : rows)
    closest = std::fmin(closest, distanceXZ(r.position, float4{6, 0, 10, 0}));
  EXPECT_LT(closest, 0.3f);
  EXPECT_GT(rows[79].position.z, 20.0f);  // past the end point
}

TEST(MoveProgramPlot, OtherKindsPrintNothing) {
  EXPECT_TRUE(plotMoveProgram(6, 10, false).empty());
  EXPECT_EQ(plotMoveProgram(10, 0, false).size(), 0u);
}

}  // namespace
