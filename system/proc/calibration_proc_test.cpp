#include "system/proc/calibration_proc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "system/app/app_test_fixture.h"
#include "system/app/sys_accessors.h"
#include "system/input/input_test_support.h"
#include "system/mt/mt.h"
#include "system/proc/proc_manager.h"
#include "system/proc/proc_menu.h"
#include "system/testsupport/proc_fixture.h"
#include "system/ui/ui_calibration.h"

namespace {

// A screen that records the operations the proc calls, one letter each, and
// frames (the proc's yields) as '|'.
std::string g_calls;
int32_t g_screens = 0;

class RecordingScreen : public CUiCalibrationStandIn {
public:
  explicit RecordingScreen(int32_t frames) : CUiCalibrationStandIn(frames) { ++g_screens; }
  ~RecordingScreen() override { g_calls += 'X'; }
  void open() override {
    g_calls += 'O';
    CUiCalibrationStandIn::open();
  }
  void confirm() override {
    g_calls += 'C';
    CUiCalibrationStandIn::confirm();
  }
  void inputStep() override {
    g_calls += 'I';
    CUiCalibrationStandIn::inputStep();
  }
  void draw() override { g_calls += 'D'; }
  void setPicture(int32_t id, void* data, int32_t size) override {
    g_calls += 'P';
    EXPECT_EQ(id, -1);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0);
    CUiCalibrationStandIn::setPicture(id, data, size);
  }
  bool isReady() override {
    g_calls += 'R';
    return CUiCalibrationStandIn::isReady();
  }
};

// Stays until stopped and counts its runs.
class StayProc : public sysProc {
public:
  explicit StayProc(const char* name) : sysProc(name, 0x4000, false, 0, 0) {}
  void run(MTCB*) override {
    ++runs;
    while (!isStopped()) {
      MtWait(0);
    }
  }
  int32_t runs = 0;
};

// Switches to the calibration and ends.
class SwitchProc : public sysProc {
public:
  SwitchProc() : sysProc("Other", 0x4000, false, 0, 0) {}
  void run(MTCB*) override { sysProcManager::changeProc("Calibration"); }
};

class CalibrationTest : public ::testing::Test {
protected:
  void SetUp() override {
    MtInit();
    sysResetCalibrationDone();
    g_calls.clear();
    g_screens = 0;
    sysSetCalibrationScreenFactory([]() -> CUiCalibration* { return new RecordingScreen(3); });
    sysCreatePad();
    CSysPad::instance()->process(0.0f);
  }
  void TearDown() override {
    sysTestReleaseMicroThreads();
    sysSetCalibrationScreenFactory(nullptr);
    sysSetCalibrationHooks(sysCalibrationHooks{});
    sysResetCalibrationDone();
    sysProcMenu::setPadReader(nullptr);
  }
  // One frame: the pad update and one dispatch round; the proc's yields show as '|'.
  void frame(uint32_t padButtons = 0) {
    CSysPadSample pad{};
    pad.buttons = padButtons;
    pad.leftX = pad.leftY = pad.rightX = pad.rightY = 128;
    CSysPad::instance()->pushSample(pad);
    CSysPad::instance()->process(0.0f);
    MtWait(0);
    g_calls += '|';
  }
  int32_t framesUntil(const char* name, int32_t limit = 40) {
    for (int32_t i = 1; i <= limit; ++i) {
      frame();
      const char* current = sysProcManager::getCurrentName();
      if (current != nullptr && std::string(current) == name) {
        return i;
      }
    }
    return -1;
  }

  InputModulesScope modules;
  CCalibration calibration;
  StayProc title{"Title"};
};

TEST_F(CalibrationTest, RegisteredAsAListedProcBeforePositiveOrders) {
  EXPECT_STREQ(calibration.name, "Calibration");
  EXPECT_EQ(calibration.stackSize, 0x30000);
  EXPECT_EQ(calibration.order, 0);
  EXPECT_EQ(sysProc::registryHead(), &title); // newest first; the calibration before it
  EXPECT_EQ(title.registryNext, &calibration);
  EXPECT_EQ(calibration.loadId, -1);
  EXPECT_EQ(calibration.brightnessLow, 1.0f);
  EXPECT_EQ(calibration.brightnessHigh, 1000.0f);
}

TEST_F(CalibrationTest, ShowsTheScreenOnceThenGoesToTitle) {
  static float lowSeen = 0.0f;
  sysCalibrationHooks hooks;
  hooks.readValues = [](float* low, float* high) {
    *low = 2.0f;
    *high = 800.0f;
  };
  hooks.enterInputContext = [] { g_calls += 'K'; };
  sysSetCalibrationHooks(hooks);
  sysProcManager manager(&calibration);
  frame(); // the manager starts the proc; its first steps run in this round
  lowSeen = calibration.brightnessLow;
  EXPECT_EQ(lowSeen, 2.0f);
  EXPECT_EQ(calibration.brightnessHigh, 800.0f);
  EXPECT_TRUE(sysCalibrationDone(false));
  EXPECT_FALSE(sysCalibrationDone(true));
  ASSERT_GT(framesUntil("Title"), 0);
  // Picture, open; ready on the third query (two frames later); the context;
  // three input frames until finished; five frames; destroyed; then the title.
  const std::string expected = "PO"
                               "R|R|RK"
                               "ID|ID|ID|"
                               "|||||X";
  EXPECT_EQ(g_calls.substr(0, expected.size()), expected);
  EXPECT_EQ(calibration.screen, nullptr);
  EXPECT_EQ(calibration.brightnessLow, 1.0f);
  EXPECT_EQ(calibration.brightnessHigh, 1000.0f);
  EXPECT_EQ(title.runs, 1);
  EXPECT_EQ(manager.history[manager.historyCount - 1], &calibration);
}

TEST_F(CalibrationTest, DecideConfirmsAndFinishesEarly) {
  sysSetCalibrationScreenFactory([]() -> CUiCalibration* { return new RecordingScreen(1000); });
  sysProcManager manager(&calibration);
  for (int32_t i = 0; i < 4; ++i) frame(); // open and ready
  frame(static_cast<uint32_t>(sysGetDecideButton()));
  ASSERT_GT(framesUntil("Title", 10), 0);
  EXPECT_NE(g_calls.find("ICD|"), std::string::npos) << g_calls;
}

TEST_F(CalibrationTest, SecondStartGoesStraightToTitleUnlessTheMenuStartedIt) {
  // First run in this process run.
  {
    sysProcManager manager(&calibration);
    ASSERT_GT(framesUntil("Title"), 0);
  }
  EXPECT_EQ(g_screens, 1);

  // Started again by another proc: straight to the title, no screen.
  SwitchProc other;
  {
    sysProcManager manager(&other);
    ASSERT_GT(framesUntil("Title", 4), 0);
  }
  EXPECT_EQ(g_screens, 1);

  // Chosen in the proc menu: the menu was the proc before it, so it shows again.
  sysProcMenu menu;
  sysProcMenu::setShownCategory(0);
  sysProcMenu::setCursor(0); // the calibration is the first listed proc of category 0
  sysProcMenu::setPadReader([](uint32_t* repeat, uint32_t* trigger) {
    *repeat = 0;
    *trigger = kProcMenuPadChoose;
  });
  {
    sysProcManager manager(&menu);
    ASSERT_GT(framesUntil("Calibration", 4), 0);
    sysProcMenu::setPadReader(nullptr);
    ASSERT_GT(framesUntil("Title"), 0);
  }
  EXPECT_EQ(g_screens, 2);
}

TEST_F(CalibrationTest, HdrOutputChoosesTheHdrBitAndAFrameClearsIt) {
  auto app = std::make_unique<CTestApp>();
  app->hdrOutput = 1;
  {
    sysProcManager manager(&calibration);
    ASSERT_GT(framesUntil("Title"), 0);
  }
  EXPECT_TRUE(sysCalibrationDone(true));
  EXPECT_FALSE(sysCalibrationDone(false));
  // Every frame's animate clears the flag first, so a proc started inside the
  // frame loop finds it clear and takes the standard picture.
  app->animate();
  EXPECT_EQ(app->hdrOutput, 0);
  app.reset();
}

} // namespace
