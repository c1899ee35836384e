// The co-op mirror demo: its arguments and what a run shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/coop_mirror_demo/coop_mirror_demo.h"

TEST(CoopMirrorDemo, Arguments) {
  struct Case {
    std::vector<const char*> argv;
    bool ok;
    int32_t frames;
    bool enemy;
  };
  const Case cases[] = {
      {{"demo"}, true, 300, false},
      {{"demo", "--frames", "12", "--enemy"}, true, 12, true},
      {{"demo", "--frames", "0"}, false, 300, false},
      {{"demo", "--frames"}, false, 300, false},
      {{"demo", "--role", "host"}, false, 300, false},
  };
  for (const Case& c : cases) {
    CoopMirrorDemoOptions options;
    std::string error;
    EXPECT_EQ(parseCoopMirrorDemoArgs(static_cast<int>(c.argv.size()), c.argv.data(), &options, &error), c.ok);
    if (c.ok) {
      EXPECT_EQ(options.frames, c.frames);
      EXPECT_EQ(options.enemy, c.enemy);
    } else {
      EXPECT_FALSE(error.empty());
    }
  }
}

namespace {

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    out.push_back(text.substr(start, end - start));
    start = end == std::string::npos ? text.size() : end + 1;
  }
  return out;
}

// The part of a line after marker up to the next space.
std::string field(const std::string& line, const std::string& marker) {
  const size_t at = line.find(marker);
  if (at == std::string::npos)
    return "";
  const size_t from = at + marker.size();
  return line.substr(from, line.find(' ', from) - from);
}

} // namespace

TEST(CoopMirrorDemo, TheFollowerWarpsParksRejoinsAndClimbs) {
  CoopMirrorDemoOptions options;
  const std::vector<std::string> out = lines(runCoopMirrorDemo(options));
  ASSERT_EQ(out.size(), 300u);
  struct Case {
    int32_t frame;
    const char* marker;
    const char* value;
  };
  const Case cases[] = {
      {0, "opc=", "(0.00,0.00,0.00)"},
      {119, "opc=", "(0.00,0.00,0.00)"},           // a walk is asked for, not a warp
      {120, "warp=", "(26.00,0.00,6.00)"},        // the 20-unit jump warps
      {121, "opc=", "(26.00,0.00,6.00)"},
      {179, "main=", "0"},
      {180, "warp=", "(10000.00,0.00,0.00)"},     // the member left the map: parked
      {181, "main=", "-1"},
      {210, "warp=", "(26.00,0.00,6.00)"},        // back on the map
      {211, "opc=", "(26.00,0.00,6.00)"},
      {240, "ladder=", "2"},                      // onto the ladder
      {299, "ladder=", "2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(out[static_cast<size_t>(c.frame)]);
    EXPECT_EQ(field(out[static_cast<size_t>(c.frame)], c.marker), c.value);
  }
  // The controller asks the move status to move every frame while it can
  // act, and the climbing ladder once a frame.
  EXPECT_EQ(field(out[59], "move=0 req="), "60/1");
  EXPECT_EQ(field(out[299], "ladder=2 req="), "60/0");
}

TEST(CoopMirrorDemo, EnemyOverridesBySourceAndReplica) {
  CoopMirrorDemoOptions options;
  options.frames = 12;
  const std::vector<std::string> out = lines(runEnemyMirrorDemo(options));
  ASSERT_EQ(out.size(), 12u);
  struct Case {
    int32_t frame;
    const char* source;
    const char* replica;
  };
  const Case cases[] = {
      {0, "source answer 0 events 8 sent -", "replica answer 1 events - sent -"},
      {3, "sent 75", "sent 75"},
      {8, "source answer 1 events 11 12 sent 23", "replica answer 0 events - sent -"},
      {10, "events 12 21 sent -", "replica answer 0 events 21 sent -"},
  };
  for (const Case& c : cases) {
    const std::string& line = out[static_cast<size_t>(c.frame)];
    SCOPED_TRACE(line);
    const size_t split = line.find(" | replica");
    ASSERT_NE(split, std::string::npos);
    EXPECT_NE(line.substr(0, split).find(c.source), std::string::npos);
    EXPECT_NE(line.substr(split).find(c.replica), std::string::npos);
  }
}
