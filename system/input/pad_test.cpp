#include "system/input/pad.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/os/os.h"

#include "system/input/input_test_support.h"

namespace {
using namespace Platform::Input;

constexpr float kFrame = 1.0f / 60.0f;

CSysPadSample sampleOf(uint32_t buttons, uint8_t lx = 128, uint8_t ly = 128, uint8_t rx = 128, uint8_t ry = 128) {
  CSysPadSample sample{};
  sample.buttons = buttons;
  sample.leftX = lx;
  sample.leftY = ly;
  sample.rightX = rx;
  sample.rightY = ry;
  return sample;
}

class PadTest : public ::testing::Test {
protected:
  // The first state after start has no previous one to show a press against:
  // every test starts after one idle frame.
  void SetUp() override { pad->process(kFrame); }

  InputModulesScope modules;
  CSysPad* pad = sysCreatePad();
};

TEST_F(PadTest, HoldingCrossRepeatsAfterDelayThenEveryInterval) {
  // 60 frames of a held Cross at 60 Hz: which frames carry the repeat bit.
  std::vector<int> repeatFrames;
  for (int frame = 0; frame < 60; ++frame) {
    pad->pushSample(sampleOf(kPadCross));
    pad->process(kFrame);
    const CSysPadState& state = pad->published();
    EXPECT_EQ(state.held, kPadCross);
    EXPECT_EQ(state.pressed, frame == 0 ? kPadCross : 0u) << frame;
    if (state.repeat & kPadCross)
      repeatFrames.push_back(frame);
  }
  // Pressed frame, then after 1/3 s (timer runs out after 20 frames, fires on
  // the next), then every 1/15 s (4 frames apart).
  ASSERT_GE(repeatFrames.size(), 4u);
  EXPECT_EQ(repeatFrames[0], 0);
  EXPECT_GE(repeatFrames[1], 20);
  EXPECT_LE(repeatFrames[1], 22);
  for (size_t i = 2; i < repeatFrames.size(); ++i)
    EXPECT_NEAR(repeatFrames[i] - repeatFrames[i - 1], 5, 1) << i;

  pad->pushSample(sampleOf(0));
  pad->process(kFrame);
  EXPECT_EQ(pad->published().released, kPadCross);
  EXPECT_EQ(pad->published().held, 0u);
}

TEST_F(PadTest, CircularDeadzoneKeepsRawValues) {
  struct Case {
    uint8_t x, y;
    int16_t expectX, expectY;
  } cases[] = {{128 + 40, 128 + 40, 0, 0}, {128 + 50, 128 + 40, 50, 40}, {128, 128 - 64, 0, -64},
               {128 - 46, 128 + 46, -46, 46}, {128 - 45, 128 + 45, 0, 0}, {0, 255, -128, 127}};
  for (const Case& c : cases) {
    pad->pushSample(sampleOf(0, c.x, c.y, c.x, c.y));
    pad->process(kFrame);
    const CSysPadState& s = pad->published();
    EXPECT_EQ(s.leftX, c.expectX);
    EXPECT_EQ(s.leftY, c.expectY);
    EXPECT_EQ(s.leftX2, c.expectX);
    EXPECT_EQ(s.rightY2, c.expectY);
    EXPECT_EQ(s.rawLeftX, c.x - 128);
    EXPECT_EQ(s.rawRightY, c.y - 128);
  }
}

TEST_F(PadTest, PressAndReleaseWithinOneFrameBothSeen) {
  pad->pushSample(sampleOf(kPadCross));
  pad->pushSample(sampleOf(0));
  pad->process(kFrame);
  EXPECT_EQ(pad->published().pressed, kPadCross);
  EXPECT_EQ(pad->published().released, kPadCross);
}

TEST_F(PadTest, FrameWithoutSampleReleasesHeldButtons) {
  CSysPadSample sample = sampleOf(kPadCross | kPadL1, 200, 200);
  sample.leftTrigger = 99;
  pad->pushSample(sample);
  pad->process(kFrame);
  pad->process(kFrame);
  const CSysPadState& s = pad->published();
  EXPECT_EQ(s.released, kPadCross | kPadL1);
  EXPECT_EQ(s.held, 0u);
  EXPECT_EQ(s.leftX, 0);
  EXPECT_EQ(s.rawLeftX, 0);
  EXPECT_EQ(s.leftTrigger, 0);
  pad->process(kFrame);
  EXPECT_EQ(pad->published().released, 0u);
}

TEST_F(PadTest, ButtonsAreMaskedToSeventeenBits) {
  pad->pushSample(sampleOf(0xFFFFFFFFu));
  pad->process(kFrame);
  EXPECT_EQ(pad->published().held, kSysPadButtonMask);
}

TEST_F(PadTest, FullRingDropsOldestSample) {
  // 65 samples: the first (Cross) is overwritten, so Cross is never seen.
  pad->pushSample(sampleOf(kPadCross));
  for (int i = 0; i < CSysPad::kDepth; ++i)
    pad->pushSample(sampleOf(kPadSquare));
  pad->process(kFrame);
  EXPECT_EQ(pad->published().pressed, kPadSquare);
  EXPECT_EQ(pad->published().held, kPadSquare);
}

TEST_F(PadTest, CaptureReadsFirstConnectedPadUnlessBlocked) {
  PadSnapshot snapshot;
  snapshot.connected = true;
  snapshot.buttons = kPadTriangle;
  snapshot.rightTrigger = 255;
  modules.input().setPad(2, snapshot);
  pad->capture();
  pad->process(kFrame);
  EXPECT_EQ(pad->published().held, kPadTriangle);
  EXPECT_EQ(pad->published().rightTrigger, 255);

  appGameInactive = true; // no sample: as if released
  pad->capture();
  pad->process(kFrame);
  EXPECT_EQ(pad->published().released, kPadTriangle);
  appGameInactive = false;

  modules.input().setPad(2, PadSnapshot{});
  pad->capture();
  pad->process(kFrame);
  EXPECT_EQ(pad->published().held, 0u);
}

TEST_F(PadTest, CaptureKeepsTheActiveControllersTouchPad) {
  PadSnapshot snapshot;
  snapshot.connected = true;
  snapshot.hasTouchPad = true;
  snapshot.touching = true;
  snapshot.touchX = 1200;
  snapshot.touchY = 300;
  modules.input().setPad(1, snapshot);
  pad->capture();
  EXPECT_TRUE(pad->touchPad().reported);
  EXPECT_TRUE(pad->touchPad().touching);
  EXPECT_EQ(pad->touchPad().x, 1200);
  EXPECT_EQ(pad->touchPad().y, 300);

  // No sample captured: the pad still reports its touch pad, but no finger.
  appGameInactive = true;
  pad->capture();
  appGameInactive = false;
  EXPECT_TRUE(pad->touchPad().reported);
  EXPECT_FALSE(pad->touchPad().touching);

  // A controller without a touch pad shows no touch, whatever it sends.
  snapshot.hasTouchPad = false;
  modules.input().setPad(1, snapshot);
  pad->capture();
  EXPECT_FALSE(pad->touchPad().reported);
  EXPECT_FALSE(pad->touchPad().touching);

  snapshot.hasTouchPad = true;
  modules.input().setPad(1, snapshot);
  pad->capture();
  modules.input().setPad(1, PadSnapshot{}); // no controller at all
  pad->capture();
  EXPECT_FALSE(pad->touchPad().reported);
  EXPECT_FALSE(pad->touchPad().touching);
}

TEST_F(PadTest, KeyboardMergeOutsideListedProcs) {
  CSysKeyboard* keyboard = sysCreateKeyboard();
  keyboard->stop(); // driven by hand
  CSysKeyboardSample keys{};
  auto set = [&keys](int32_t code) { keys.held[(code - 30) >> 5] |= 1u << ((code - 30) & 31); };
  set(Key_Up);
  set(Key_Enter);
  set(Key_Backspace);
  keyboard->pushSample(keys);
  keyboard->update(kFrame);

  pad->process(kFrame);
  EXPECT_EQ(pad->published().held, kPadUp | kPadCross | kPadCircle);

  keys = {};
  set(Key_Enter);
  keyboard->pushSample(keys);
  keyboard->update(kFrame);
  sysSetPadDecideQuery([] { return false; });
  pad->process(kFrame);
  EXPECT_EQ(pad->published().held, kPadCircle);
  sysSetPadDecideQuery([] { return true; });
  pad->process(kFrame);
  EXPECT_EQ(pad->published().held, kPadCross);
}

TEST(PadMergeExclusion, ListedProcsCompareExactly) {
  EXPECT_TRUE(sysPadMergeExcluded("Title"));
  EXPECT_TRUE(sysPadMergeExcluded("MatchingProc "));
  EXPECT_FALSE(sysPadMergeExcluded("MatchingProc")); // the listed name carries a trailing blank
  EXPECT_FALSE(sysPadMergeExcluded("Bumper"));
  EXPECT_FALSE(sysPadMergeExcluded(nullptr));
}

TEST(PadButtonName, NamesEachBitAndUnknown) {
  const char* expected[17] = {"Square", "Cross", "Circle", "Triangle", "L1", "R1", "L2", "R2", "SelectShare",
                              "StartOption", "L3", "R3", "Up", "Right", "Down", "Left", "TouchPad"};
  for (int i = 0; i < 17; ++i)
    EXPECT_STREQ(CSysPad::getButtonName(1u << i), expected[i]);
  EXPECT_STREQ(CSysPad::getButtonName(0), "Unknown");
  EXPECT_STREQ(CSysPad::getButtonName(1u << 17), "Unknown");
  EXPECT_STREQ(CSysPad::getButtonName(3), "Unknown");
}

TEST(PadLifecycle, MissingMutexLeavesQueueUnguarded) {
  InputModulesScope modules;
  Platform::Os::injectFault(Platform::Os::Fault::MutexCreate, 1);
  CSysPad* pad = sysCreatePad();
  Platform::Os::clearFaults();
  pad->process(kFrame);
  EXPECT_FALSE(pad->mutex().isValid());
  pad->pushSample(sampleOf(kPadSquare));
  pad->process(kFrame);
  EXPECT_EQ(pad->published().pressed, kPadSquare);
}
} // namespace
