#include "game/battle/battle_util.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/data/limited_value.h"
#include "platform/os/os.h"
#include "system/math/math_helpers.h"

namespace {

std::vector<std::string>* g_reports = nullptr;
void collectReport(const char* line) { g_reports->push_back(line); }

TEST(BattleUtil, FloorsAndClamps) {
  struct Floor {
    float in, out;
  } floors[] = {{-0.5f, -1.0f}, {3.0f, 3.0f}, {1e9f, 1e9f}, {2.7f, 2.0f}, {-3.0f, -3.0f},
                {-8388607.5f, -8388608.0f}, {-0.0f, -0.0f}, {-1e9f, -1e9f}};
  for (const Floor& f : floors) EXPECT_EQ(f.out, floorToFloat(f.in)) << f.in;
  EXPECT_TRUE(std::isnan(floorToFloat(NAN)));

  struct Clamp {
    float x, b, c, out;
  } clamps[] = {{5, 10, 0, 5}, {-1, 10, 0, 0}, {11, 0, 10, 10}, {11, 10, 0, 10}, {-1, 0, 10, 0}};
  for (const Clamp& c : clamps) EXPECT_EQ(c.out, clampBetween(c.x, c.b, c.c)) << c.x;
  EXPECT_EQ(99999.0f, clampRevisionValue(1e6f));
  EXPECT_EQ(-100.0f, clampRevisionPercent(-500.0f));
  EXPECT_EQ(2000.0f, clampRevisionPercent(2500.0f));
  EXPECT_EQ(3.0f, maxFloat(3.0f, -4.0f));
}

TEST(BattleUtil, RevisionSteps) {
  EXPECT_FLOAT_EQ(25.0f, revisionDelta({10.0f, 50.0f}, 20.0));
  EXPECT_FLOAT_EQ(-20.0f, revisionDelta({10.0f, -150.0f}, 20.0));
  EXPECT_FLOAT_EQ(-25.0f, revisionDelta({-40.0f, 50.0f}, 10.0));  // v = -30: -30 + 30 * 0.5 - 10
  EXPECT_EQ(10.0f, pairValue({10.0f, 50.0f}));

  std::vector<std::string> reports;
  g_reports = &reports;
  setLimitReportSink(collectReport);
  EXPECT_EQ(311, clampRevisionId(312));
  EXPECT_EQ(0, clampRevisionId(-1));
  EXPECT_EQ(200, clampRevisionId(200));
  setLimitReportSink(nullptr);
  g_reports = nullptr;
  ASSERT_EQ(2u, reports.size());
  EXPECT_NE(std::string::npos, reports[0].find("LimitValueOver("));
  EXPECT_NE(std::string::npos, reports[0].find("0=312 > [0:311]"));
  EXPECT_NE(std::string::npos, reports[1].find("0=-1 < [0:311]"));
}

TEST(BattleUtil, MutexGuardReleasesOnlyWhenCreated) {
  MutexGuard guard;
  EXPECT_FALSE(waitMutexGuard(&guard));
  releaseMutexGuard(&guard);  // inactive: nothing happens
  openMutexGuard(&guard, "BattleUtilTestMutex");
  ASSERT_EQ(1, guard.active);
  EXPECT_TRUE(waitMutexGuard(&guard));
  releaseMutexGuard(&guard);
  // Released: the mutex is free again, so a wait with no time succeeds.
  EXPECT_EQ(Platform::Os::WaitResult::Signaled, Platform::Os::lockMutex(guard.handle, 0));
  EXPECT_TRUE(Platform::Os::unlockMutex(guard.handle));
  closeMutexGuard(&guard);
  EXPECT_EQ(0, guard.active);
  EXPECT_EQ(nullptr, guard.handle);
}

TEST(BattleUtil, RotationAboutZ) {
  mat44 m;
  m.rows[3] = {7, 8, 9, 1};
  makeRotationZFromVector(&m, {1.5707964f, 5, 5, 5});
  // Row vectors: +X turns onto +Y.
  const float4 turned = mat33TransformVector(&m, {1, 0, 0, 0});
  EXPECT_NEAR(0.0f, turned.x, 1e-6f);
  EXPECT_NEAR(1.0f, turned.y, 1e-6f);
  EXPECT_EQ(7.0f, m.rows[3].x);  // untouched
  mat44 q;
  matrixFromQuaternionTranslation(&q, quaternionFromAxisAngle(0.6f, {0, 0, 1, 0}), {0, 0, 0, 0});
  makeRotationZ(&m, 0.6f);
  for (int r = 0; r < 3; ++r) {
    EXPECT_NEAR(q.rows[r].x, m.rows[r].x, 1e-6f);
    EXPECT_NEAR(q.rows[r].y, m.rows[r].y, 1e-6f);
  }
}

} // namespace
