#include "system/app/input_trace.h"

#include <gtest/gtest.h>

namespace {

TEST(InputTrace, ParserCountsRepeatsAndRejectsBadTokens) {
  std::vector<Platform::Input::FrameRecord> frames;
  std::string error;
  ASSERT_TRUE(sysParseInputTrace("# only a comment\npad:2 *3\n\nkey:1e mouse:1:5:6:-1\n", &frames, &error));
  ASSERT_EQ(frames.size(), 5u);
  EXPECT_TRUE(frames[0].pads[0].connected);
  EXPECT_EQ(frames[2].pads[0].buttons, 2u);
  EXPECT_FALSE(frames[3].pads[0].connected);
  EXPECT_EQ(frames[4].keyboard.keys[0x1e], 1);
  EXPECT_EQ(frames[4].mouse.buttons, 1);
  EXPECT_EQ(frames[4].mouse.x, 5);
  EXPECT_EQ(frames[4].mouse.wheel, -1.0f);

  const char* bad[] = {"pad:20000", "pad:1:2:3", "key:0", "key:100", "mouse:1:2", "*0", "jump", "pad:1:300:0:0:0:0:0"};
  for (const char* text : bad) {
    frames.clear();
    EXPECT_FALSE(sysParseInputTrace(std::string("pad:1\n") + text + "\n", &frames, &error)) << text;
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
  }
}

TEST(InputTrace, RefusesTraceBeyondFrameLimit) {
  std::vector<Platform::Input::FrameRecord> frames;
  std::string error;
  // Two lines that reach the limit exactly; one frame more is refused.
  const std::string text = "key:1 *99999\n\n";
  ASSERT_TRUE(sysParseInputTrace(text, &frames, &error)) << error;
  EXPECT_EQ(frames.size(), 100000u);
  frames.clear();
  EXPECT_FALSE(sysParseInputTrace(text + "key:1\n", &frames, &error));
  EXPECT_NE(error.find("line 3"), std::string::npos) << error;
  EXPECT_FALSE(sysParseInputTrace("*100000\n*100000\n", &frames, &error));
  EXPECT_NE(error.find("line 2"), std::string::npos) << error;
}

} // namespace
