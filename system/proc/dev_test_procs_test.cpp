#include "system/proc/dev_test_procs.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/tty.h"
#include "system/input/input_test_support.h"
#include "system/mt/mt.h"
#include "system/proc/proc_manager.h"
#include "system/testsupport/proc_fixture.h"

namespace {

int32_t countOf(const std::string& text, const std::string& what) {
  int32_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++n;
  }
  return n;
}

// The proc the tests start from: switches to `to` on its first run, then stays.
class HomeProc : public sysProc {
public:
  explicit HomeProc(const char* to) : sysProc("Home", 0x4000, false, 0, 0), m_to(to) {}
  void run(MTCB*) override {
    if (++runs == 1) {
      sysProcManager::changeProc(m_to);
      return;
    }
    while (!isStopped()) {
      MtWait(0);
    }
  }
  int32_t runs = 0;

private:
  const char* m_to;
};

class DevTestProcsTest : public ::testing::Test {
protected:
  static constexpr float kFrame = 0.25f;

  void SetUp() override {
    MtInit();
    appFrame.frameTime = kFrame;
    sysCreatePad();
    keyboard = sysCreateKeyboard();
    keyboard->stop(); // fed by hand
    keyboard->update(kFrame);
  }
  void TearDown() override {
    sysTestReleaseMicroThreads();
  }
  // One frame: the input update, then one dispatch round.
  void frame(bool escape, uint32_t padButtons = 0) {
    CSysKeyboardSample sample{};
    if (escape) {
      const int32_t bit = Key_Escape - 30;
      sample.held[bit / 32] = 1u << (bit % 32);
    }
    keyboard->pushSample(sample);
    keyboard->update(kFrame);
    CSysPadSample pad{};
    pad.buttons = padButtons;
    pad.leftX = pad.leftY = pad.rightX = pad.rightY = 128;
    pad.leftX = 250; // outside the deadzone
    CSysPad::instance()->pushSample(pad);
    CSysPad::instance()->process(kFrame);
    MtWait(0);
  }
  // Rounds until the named proc is current (at most a few).
  bool reach(const char* name) {
    for (int32_t i = 0; i < 6; ++i) {
      const char* current = sysProcManager::getCurrentName();
      if (current != nullptr && std::string(current) == name) {
        return true;
      }
      frame(false);
    }
    return false;
  }

  InputModulesScope modules;
  CSysKeyboard* keyboard = nullptr;
};

TEST_F(DevTestProcsTest, EachTestPrintsItsDeviceUntilEscapeIsHeldOneSecondThenGoesBack) {
  CMouseTest mouseTest;
  CKbTest kbTest;
  CPadTest padTest;
  CInputTest inputTest;
  struct Case {
    const char* name;
    CDevInputTestProc* proc;
    const char* line; // printed once per frame
  };
  const Case cases[] = {
      {"MouseTest", &mouseTest, "mouse trg"},
      {"KbTest", &kbTest, "kb trg"},
      {"PadTest", &padTest, "pad trg"},
      {"InputTest", &inputTest, "device "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HomeProc home(c.name);
    sysProcManager manager(&home);
    CaptureTty tty;
    ASSERT_TRUE(reach(c.name)); // its first frame runs in the round that starts it
    // Three frames held, one released (the hold starts again), then four held.
    for (int32_t i = 0; i < 3; ++i) frame(true);
    frame(false);
    for (int32_t i = 0; i < 3; ++i) frame(true);
    EXPECT_STREQ(sysProcManager::getCurrentName(), c.name);
    frame(true); // the fourth held frame: one second
    ASSERT_TRUE(reach("Home"));
    EXPECT_EQ(home.runs, 2);
    EXPECT_EQ(c.proc->framesShown(), 9);
    EXPECT_EQ(countOf(tty.output, c.line), 9);
  }
}

TEST_F(DevTestProcsTest, InputTestShowsPadBitsSticksDeviceAndMouse) {
  CInputTest inputTest;
  EXPECT_EQ(inputTest.stackSize, 0x8000);
  EXPECT_EQ(inputTest.order, 2);
  HomeProc home("InputTest");
  sysProcManager manager(&home);
  CaptureTty quiet;
  ASSERT_TRUE(reach("InputTest"));
  CaptureTty tty;
  frame(false, 0x2); // Cross
  const std::string expected =
      "pad trg 00002 hold 00002 rep 00002 rel 00000 L  122    0 R    0    0 LT   0 RT   0\n"
      "device kbm (was kbm)\n"
      "mouse trg 00 hold 00 rep 00 rel 00 x 0.00 y 0.00 wheel 0.00 click 00 dbl 00 drag 00\n";
  EXPECT_EQ(tty.output, expected);
}

TEST(DevTestFormat, LinesAreCutToTheBuffer) {
  CSysPadState state{};
  state.held = 0x1FFFF;
  char small[12];
  const int32_t written = sysFormatPadState(small, sizeof small, state);
  EXPECT_EQ(written, 11);
  EXPECT_STREQ(small, "pad trg 000");
  CSysKeyboardState keys{};
  keys.held[2] = 0x10;
  char line[256];
  sysFormatKeyboardState(line, sizeof line, keys);
  EXPECT_EQ(std::string(line),
            "kb trg 00000000000000000000000000000000 hold 00000000000000100000000000000000 "
            "rep 00000000000000000000000000000000 rel 00000000000000000000000000000000\n");
  sysFormatInputDevice(line, sizeof line, 1, 0);
  EXPECT_STREQ(line, "device pad (was kbm)\n");
}

} // namespace
