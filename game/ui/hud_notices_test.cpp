// The HUD's notice service: cool-down notices (the newest 64 kept) and
// cool-down gauges, posted from many character jobs at once.
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "game/ui/hud_notices.h"

namespace {

TEST(HudNoticeService, KeepsTheNewestNoticesInOrder) {
  CHudNoticeService hud;
  for (int32_t i = 0; i < CHudNoticeService::kNoticeCapacity + 6; ++i)
    hud.postCooldownFinished(100 + i, 7, i);
  ASSERT_EQ(hud.noticeCount(), CHudNoticeService::kNoticeCapacity);
  EXPECT_EQ(hud.notice(0).skillId, 106) << "the oldest dropped";
  EXPECT_EQ(hud.notice(CHudNoticeService::kNoticeCapacity - 1).skillId, 100 + CHudNoticeService::kNoticeCapacity + 5);
  EXPECT_EQ(hud.notice(-1).skillId, 0);
  EXPECT_EQ(hud.notice(CHudNoticeService::kNoticeCapacity).skillId, 0);
  hud.clear();
  EXPECT_EQ(hud.noticeCount(), 0);
}

TEST(HudNoticeService, AGaugeIsKeptPerCharaAndSkill) {
  CHudNoticeService hud;
  EXPECT_EQ(hud.gauge(7, 101), -1.0f);
  hud.setCooldownGauge(7, 101, 0.5f);
  hud.setCooldownGauge(8, 101, 0.25f);
  hud.setCooldownGauge(7, 101, 0.125f);
  EXPECT_EQ(hud.gauge(7, 101), 0.125f);
  EXPECT_EQ(hud.gauge(8, 101), 0.25f);
}

TEST(HudNoticeService, PostsFromSeveralThreadsAreAllCounted) {
  CHudNoticeService hud;
  std::vector<std::thread> threads;
  for (int32_t t = 0; t < 4; ++t)
    threads.emplace_back([&hud, t] {
      for (int32_t i = 0; i < 10; ++i) {
        hud.postCooldownFinished(i, t, 0);
        hud.setCooldownGauge(t, i, 0.5f);
      }
    });
  for (std::thread& th : threads)
    th.join();
  EXPECT_EQ(hud.noticeCount(), 40);
  EXPECT_EQ(hud.gauge(3, 9), 0.5f);
}

TEST(HudNoticeService, InstallAnswersThePreviousService) {
  CHudNoticeService a, b;
  CHudNoticeService* before = CHudNoticeService::install(&a);
  EXPECT_EQ(CHudNoticeService::instance(), &a);
  EXPECT_EQ(CHudNoticeService::install(&b), &a);
  EXPECT_EQ(CHudNoticeService::install(before), &b);
}

} // namespace
