// The HUD's notice service: cool-down notices (the newest 64 kept) and
// cool-down gauges, posted from many character jobs at once.
#include <algorithm>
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

namespace {

TEST(HudRaidPanel, RowsTakeSlotValuesAndVisibilitiesWithinBounds) {
  CHudRaidPanel panel;
  for (int32_t i = 0; i < CHudRaidPanel::kSlots; ++i)
    panel.slotValues[i] = 10 + i;
  struct Case {
    int32_t slot;
    int32_t answer;
    int32_t row; // -1: no row written
  };
  const Case cases[] = {{0, 10, 0}, {6, 16, 2}, {15, 25, 3}, {16, 0, 0}, {-1, 0, -1}};
  for (const Case& c : cases) {
    for (HUD_RAID_PANEL_ROW& row : panel.rows)
      row.value = -7;
    EXPECT_EQ(panel.setRaidPanelRowValue(c.slot, 0), c.answer) << c.slot;
    for (int32_t row = 0; row < CHudRaidPanel::kRows; ++row)
      EXPECT_EQ(panel.rows[row].value, row == c.row ? c.answer : -7) << c.slot << " row " << row;
  }
  EXPECT_EQ(panel.rowRefreshes, 5);

  panel.setRaidPanelRowShown(1, CHudRaidPanel::kLayoutText, true);
  panel.setRaidPanelRowShown(1, CHudRaidPanel::kLayoutSecond, true);
  panel.setRaidPanelRowShown(4, CHudRaidPanel::kLayoutText, true);
  panel.setRaidPanelRowShown(-1, CHudRaidPanel::kLayoutText, true);
  panel.setRaidPanelRowShown(2, 2, true);
  for (int32_t row = 0; row < CHudRaidPanel::kRows; ++row) {
    EXPECT_EQ(panel.rows[row].shown[0], row == 1) << row;
    EXPECT_EQ(panel.rows[row].shown[1], row == 1) << row;
  }

  panel.rows[0].hasFontEntry = false;
  panel.rows[1].fontHidden = true;
  const bool visible[] = {false, false, true, true};
  for (int32_t row = 0; row < CHudRaidPanel::kRows; ++row)
    EXPECT_EQ(panel.isRowTextVisible(row), visible[row]) << row;
  EXPECT_FALSE(panel.isRowTextVisible(4));
}

TEST(HudRaidPanel, RefreshesFromSeveralJobsWhileTheHudReads) {
  CHudNoticeService hud;
  CHudRaidPanel panel;
  panel.state = 1;
  panel.shownChrKey = 0x00120000;
  hud.setRaidPanel(panel);
  std::vector<std::thread> threads;
  for (int32_t t = 0; t < 3; ++t)
    threads.emplace_back([&hud] {
      for (int32_t i = 0; i < 50; ++i)
        hud.updateRaidPanel([](CHudRaidPanel& p) {
          if (p.isOpenFor(0x00120000))
            p.setRaidPanelRowValue(1, 0);
        });
    });
  int32_t seen = 0;
  for (int32_t i = 0; i < 50; ++i)
    seen = std::max(seen, hud.raidPanel().rowRefreshes);
  for (std::thread& th : threads)
    th.join();
  EXPECT_LE(seen, 150);
  EXPECT_EQ(hud.raidPanel().rowRefreshes, 150);
}

TEST(HudRaidPanel, OpenForTheShownCharacterInStates1To5) {
  CHudRaidPanel panel;
  panel.shownChrKey = 0x00120000;
  for (uint8_t state = 0; state < 8; ++state) {
    panel.state = state;
    EXPECT_EQ(panel.isOpenFor(0x00120000), state >= 1 && state <= 5) << int{state};
    EXPECT_FALSE(panel.isOpenFor(0x00130000));
  }
  panel.shownChrKey = 0;
  panel.state = 1;
  EXPECT_FALSE(panel.isOpenFor(0));
}

} // namespace
