// The co-op command demo: each scenario shows the packets and what the
// receiving side did, for both roles.
#include "tools/coop_cmd_demo/coop_cmd_demo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(CoopCmdDemo, EveryScenarioShowsItsOutcome) {
  struct Case {
    const char* scenario;
    bool host;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"step", true, {"member 1 sends id 4", "record{sub-kind 21", "ran command 4: result 0", "moved to (3.50, 0.00, -2.00)"}},
      {"step", false, {"member 0 sends id 4", "ran command 4: result 0", "moved to (3.50, 0.00, -2.00)"}},
      {"skill", true, {"action 30 target key{owner 0", "ran command 4: result"}},
      {"appearance", false, {"member 0 sends id 27", "ran command 27: result 0"}},
      {"chat", true, {"text \"hello from the peer\"", "chat panel: member 1: \"hello from the peer\""}},
      {"join", true,
       {"member 1 sends id 80", "block A chara id 100", "pending member-data list holds 1",
        "sends its member data: status 0", "member 1 receives from 0: id 80 flags 0x89", "block A chara id 1"}},
      {"join", false, {"member 0 receives from 1: id 80 flags 0x89"}},
      {"leave", true, {"member 2 leaves", "member 1 receives from 0: id 12", "member 2 left", "left mask 0x0"}},
      {"leave", false, {"member 0 sends id 12", "member slot 2 = 0x4FFFFFFE", "left mask 0x0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.scenario) + (c.host ? " host" : " guest"));
    CoopCmdDemoOptions options;
    options.scenario = c.scenario;
    options.host = c.host;
    const std::string out = runCoopCmdDemo(options);
    for (const std::string& text : c.expected)
      EXPECT_NE(out.find(text), std::string::npos) << "missing: " << text << "\n" << out;
  }
}

TEST(CoopCmdDemo, Arguments) {
  struct Case {
    std::vector<const char*> args;
    bool ok;
    const char* scenario;
    bool host;
  };
  const Case cases[] = {
      {{"demo"}, true, "step", true},
      {{"demo", "--scenario", "leave", "--role", "guest"}, true, "leave", false},
      {{"demo", "--scenario", "fly"}, false, "", true},
      {{"demo", "--role", "peer"}, false, "", true},
      {{"demo", "--scenario"}, false, "", true},
      {{"demo", "--frames", "3"}, false, "", true},
  };
  for (const Case& c : cases) {
    CoopCmdDemoOptions options;
    std::string error;
    const bool ok = parseCoopCmdDemoArgs(static_cast<int>(c.args.size()), c.args.data(), &options, &error);
    EXPECT_EQ(ok, c.ok) << error;
    if (ok) {
      EXPECT_EQ(options.scenario, c.scenario);
      EXPECT_EQ(options.host, c.host);
    } else {
      EXPECT_FALSE(error.empty());
    }
  }
}

TEST(CoopCmdDemo, DescribingReadsNothingPastThePacket) {
  const uint8_t shortHeader[5] = {4, 0x81, 0, 0, 0};
  EXPECT_NE(describeCoopPacket(shortHeader, sizeof shortHeader).find("too short"), std::string::npos);
  // Command 56 cut inside its text, 80 cut before its blocks: the fields that do not fit are left out.
  std::vector<uint8_t> chat(26, 0);
  chat[0] = 56;
  chat[24] = 'h';
  chat[25] = 'i';
  EXPECT_NE(describeCoopPacket(chat.data(), 26).find("text \"hi\""), std::string::npos);
  std::vector<uint8_t> profile(100, 0);
  profile[0] = 80;
  EXPECT_EQ(describeCoopPacket(profile.data(), 100).find("block A"), std::string::npos);
}

} // namespace
