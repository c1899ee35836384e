// The co-op character demo: the host's enemy publishes a record each frame
// and takes the damage reports; the guest's replica follows, warps to a
// received warp target and refuses the records that are not finite.
#include "tools/coop_chars_demo/coop_chars_demo.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    out.push_back(line);
  return out;
}

TEST(CoopCharsDemo, ArgumentsAreCheckedWhole) {
  struct Case {
    std::vector<const char*> args;
    bool ok;
  };
  const Case cases[] = {
      {{"demo", "--role", "guest", "--frames", "10"}, true},
      {{"demo"}, true},
      {{"demo", "--role", "peer"}, false},
      {{"demo", "--frames", "0"}, false},
      {{"demo", "--frames", "12x"}, false},
      {{"demo", "--frames"}, false},
      {{"demo", "--other"}, false},
  };
  for (const Case& c : cases) {
    CoopCharsDemoOptions options;
    std::string error;
    EXPECT_EQ(parseCoopCharsDemoArgs(static_cast<int>(c.args.size()), c.args.data(), &options, &error), c.ok)
        << c.args.back();
    EXPECT_EQ(error.empty(), c.ok);
  }
}

TEST(CoopCharsDemo, TheHostPublishesEveryFrameAndTakesDamageReports) {
  CoopCharsDemoOptions options;
  options.host = true;
  options.frames = 100;
  const std::vector<std::string> out = lines(runCoopCharsDemo(options));
  ASSERT_EQ(out.size(), 100u);
  EXPECT_NE(out[0].find("written seq=1 pos=(8.00,0.00,0.00) hp=5000"), std::string::npos) << out[0];
  EXPECT_NE(out[88].find("seq=89 "), std::string::npos) << out[88];
  EXPECT_NE(out[89].find("hp=4880"), std::string::npos) << out[89];
}

TEST(CoopCharsDemo, TheGuestFollowsWarpsAndRefusesNonFiniteRecords) {
  CoopCharsDemoOptions options;
  options.host = false;
  options.frames = 420;
  const std::vector<std::string> out = lines(runCoopCharsDemo(options));
  ASSERT_EQ(out.size(), 420u);
  EXPECT_NE(out[1].find("applied seq=2 "), std::string::npos) << out[1];
  EXPECT_NE(out[1].find("hp=4999"), std::string::npos) << out[1];
  EXPECT_NE(out[10].find("moving 1"), std::string::npos) << "the replica walks: " << out[10];
  // The warp target of frame 300 places the replica at once.
  EXPECT_NE(out[300].find("at (-20.00,0.00,5.00)"), std::string::npos) << out[300];
  for (int32_t frame : {400, 401, 402})
    EXPECT_NE(out[static_cast<size_t>(frame)].find("applied refused"), std::string::npos) << out[frame];
  EXPECT_EQ(out[403].find("refused"), std::string::npos) << out[403];
}

TEST(CoopCharsDemo, AnotherMembersCharactersAreCreatedSwappedAndRemoved) {
  for (const bool host : {true, false}) {
    SCOPED_TRACE(host ? "host" : "guest");
    CoopCharsDemoOptions options;
    std::string error;
    const char* args[] = {"demo", "--opc", "--role", host ? "host" : "guest", "--frames", "9"};
    ASSERT_TRUE(parseCoopCharsDemoArgs(6, args, &options, &error));
    EXPECT_TRUE(options.opc);
    const std::vector<std::string> out = lines(runCoopCharsDemo(options));
    ASSERT_EQ(out.size(), 9u);
    EXPECT_EQ(out[0], "frame 0 record op=100 partner=200 | operated id=100 ctrl=8 | partner id=200 ctrl=2 | characters 2");
    EXPECT_EQ(out[2], "frame 2 record op=100 partner=200 | operated id=100 ctrl=8 | partner id=200 ctrl=2 | characters 2");
    // The switch swaps the two characters and their controllers: still two characters.
    EXPECT_EQ(out[3], "frame 3 record op=200 partner=100 | operated id=200 ctrl=8 | partner id=100 ctrl=2 | characters 2");
    EXPECT_EQ(out[5], "frame 5 record op=200 partner=100 | operated id=200 ctrl=8 | partner id=100 ctrl=2 | characters 2");
    EXPECT_EQ(out[6], "frame 6 record op=0 partner=0 | operated id=- ctrl=- | partner id=- ctrl=- | characters 0");
    EXPECT_EQ(out[8], "frame 8 record op=0 partner=0 | operated id=- ctrl=- | partner id=- ctrl=- | characters 0");
  }
}

} // namespace
