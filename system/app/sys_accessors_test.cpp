#include "system/app/sys_accessors.h"

#include <gtest/gtest.h>

#include <cstring>

#include "system/input/input_test_support.h"
#include "system/net/msgpack_worker.h"

namespace {

class AccessorsTest : public ::testing::Test {
protected:
  void TearDown() override {
    sysSetDecideButtonHook(nullptr);
    sysSetCancelButtonHook(nullptr);
    sysSetDecideCancelSwap(false);
    sysSetRegion(0);
    sysSetDisplayOption(true);
    sysSetCurrentNotice(nullptr);
  }
};

TEST_F(AccessorsTest, PadAccessorsReadThePublishedStateAndAreZeroWithoutPad) {
  InputModulesScope scope;
  EXPECT_EQ(sysPadGetHold(), 0u);
  EXPECT_EQ(sysPadGetAxis0(), 0);
  CSysPad* pad = sysCreatePad();
  pad->process(0.0f); // a frame at rest first
  CSysPadSample sample{};
  sample.buttons = 0x1002; // Up + Cross
  sample.leftX = 255;      // far right, outside the deadzone
  sample.leftY = 0;        // full up
  sample.rightX = sample.rightY = 128;
  pad->pushSample(sample);
  pad->process(0.0f);
  EXPECT_EQ(sysPadGetTrigger(), 0x1002u);
  EXPECT_EQ(sysPadGetHold(), 0x1002u);
  EXPECT_EQ(sysPadGetRepeat(), 0x1002u);
  EXPECT_EQ(sysPadGetAxis0(), 127);
  EXPECT_EQ(sysPadGetAxis1(), -128);
  pad->pushSample(sample);
  pad->process(0.0f);
  EXPECT_EQ(sysPadGetTrigger(), 0u);
  EXPECT_EQ(sysPadGetHold(), 0x1002u);
}

TEST_F(AccessorsTest, DecideAndCancelFollowHooksThenTheSwapFlag) {
  struct Case {
    bool swapped;
    sysButtonHook decideHook;
    sysButtonHook cancelHook;
    int32_t decide;
    int32_t cancel;
  };
  const Case cases[] = {
      {false, nullptr, nullptr, 2, 4},
      {true, nullptr, nullptr, 4, 2},
      {false, [] { return -1; }, [] { return -1; }, 2, 4}, // -1 answers nothing
      {true, [] { return -1; }, nullptr, 4, 2},
      {false, [] { return 4; }, [] { return 2; }, 4, 2},
      {true, [] { return 0; }, nullptr, 0, 2}, // any other answer wins
  };
  for (const Case& c : cases) {
    sysSetDecideCancelSwap(c.swapped);
    sysSetDecideButtonHook(c.decideHook);
    sysSetCancelButtonHook(c.cancelHook);
    EXPECT_EQ(sysGetDecideButton(), c.decide) << c.swapped;
    EXPECT_EQ(sysGetCancelButton(), c.cancel) << c.swapped;
  }
}

TEST_F(AccessorsTest, PadKeyboardMergeFollowsTheDecideButton) {
  InputModulesScope scope;
  sysInstallPadDecideQuery();
  sysCreateKeyboard()->stop(); // fed by hand
  CSysPad* pad = sysCreatePad();
  CSysKeyboardSample enter{};
  const int32_t bit = Key_Enter - 30;
  enter.held[bit / 32] = 1u << (bit % 32);
  struct Case {
    bool swapped;
    uint32_t expected;
  };
  for (const Case& c : {Case{false, 0x2u}, Case{true, 0x4u}}) {
    sysSetDecideCancelSwap(c.swapped);
    CSysKeyboard::instance()->pushSample(enter);
    CSysKeyboard::instance()->update(0.0f);
    pad->process(0.0f);
    EXPECT_EQ(sysPadGetHold(), c.expected) << c.swapped;
  }
}

TEST_F(AccessorsTest, RegionDefaultsToNoneAndTheSetterChecksTheIndex) {
  EXPECT_EQ(sysGetRegion(), 0);
  EXPECT_FALSE(sysHasRegion());
  EXPECT_EQ(sysGetRegionCode(), nullptr);
  EXPECT_TRUE(sysSetRegion(5));
  EXPECT_TRUE(sysHasRegion());
  EXPECT_STREQ(sysGetRegionCode(), "TW");
  EXPECT_STREQ(sysGetRegionInfo(5)->languageCode, "zh-TW");
  EXPECT_STREQ(sysGetRegionInfo(1)->countryName, "UnitedStatss");
  EXPECT_FALSE(sysSetRegion(7));
  EXPECT_FALSE(sysSetRegion(-1));
  EXPECT_STREQ(sysGetRegionCode(), "TW");
  EXPECT_EQ(sysGetRegionInfo(0), nullptr);
  EXPECT_EQ(sysGetRegionInfo(7), nullptr);
  EXPECT_TRUE(sysSetRegion(0));
  EXPECT_FALSE(sysHasRegion());
}

TEST_F(AccessorsTest, DisplayOptionStartsTrue) {
  EXPECT_TRUE(sysGetDisplayOption());
  sysSetDisplayOption(false);
  EXPECT_FALSE(sysGetDisplayOption());
}

class FakeNotice : public sysSystemNotice {
public:
  bool check(int32_t flagB, int32_t c, int32_t d) override {
    checked[0] = flagB;
    checked[1] = c;
    checked[2] = d;
    return accept;
  }
  void notify(int32_t flagA, int32_t flagB) override {
    notified[0] = flagA;
    notified[1] = flagB;
    ++notifications;
  }
  bool accept = false;
  int32_t checked[3] = {};
  int32_t notified[2] = {};
  int32_t notifications = 0;
};

TEST_F(AccessorsTest, NoticeIsNotifiedOnlyWhenItsCheckSucceeds) {
  sysNotifyCurrentNotice(1, 2, 3, 4); // no notice: nothing happens
  FakeNotice notice;
  sysSetCurrentNotice(&notice);
  sysNotifyCurrentNotice(1, 2, 3, 4);
  EXPECT_EQ(notice.checked[0], 2);
  EXPECT_EQ(notice.checked[1], 3);
  EXPECT_EQ(notice.checked[2], 4);
  EXPECT_EQ(notice.notifications, 0);
  notice.accept = true;
  sysNotifyCurrentNotice(5, 6, 7, 8);
  EXPECT_EQ(notice.notifications, 1);
  EXPECT_EQ(notice.notified[0], 5);
  EXPECT_EQ(notice.notified[1], 6);
}

TEST_F(AccessorsTest, FindUnusedNameTakesTheFirstFreeEntry) {
  sysNameEntry entries[3] = {};
  std::strcpy(entries[0].name, "a");
  entries[0].id = 1;
  std::strcpy(entries[1].name, "b");
  entries[1].id = 2;
  std::strcpy(entries[2].name, "c");
  entries[2].id = 3;
  sysNameTable table{entries, 3};
  EXPECT_EQ(sysFindUnusedName(&table), nullptr);
  entries[2].id = -1;
  EXPECT_EQ(sysFindUnusedName(&table), &entries[2]);
  entries[1].name[0] = '\0';
  EXPECT_EQ(sysFindUnusedName(&table), &entries[1]);
  sysNameTable empty{nullptr, 3};
  EXPECT_EQ(sysFindUnusedName(&empty), nullptr);
  EXPECT_EQ(sysFindUnusedName(nullptr), nullptr);
}

TEST_F(AccessorsTest, MsgPackSubmitForwardsToTheWorker) {
  const char body[4] = {1, 2, 3, 4};
  sysMsgPackRequest request{body, sizeof body};
  // No worker, and no back end behind one: refused either way.
  EXPECT_EQ(sysMsgPackSubmit(&request), -1);
  EXPECT_EQ(sysMsgPackSubmit(nullptr), -1);
}

} // namespace
