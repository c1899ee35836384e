#include "tools/input_replay/input_replay.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "system/app/input_trace.h"

namespace {

std::string readFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Each trace's output is kept as a golden file beside it; regenerate with
// `input_replay <trace> > <golden>` after a deliberate change.
TEST(InputReplay, TracesMatchTheirGoldenFiles) {
  for (const char* name : {"pad_and_keys", "mouse"}) {
    SCOPED_TRACE(name);
    const std::string base = std::string(INPUT_REPLAY_DATA) + "/" + name;
    std::vector<Platform::Input::FrameRecord> frames;
    std::string error;
    ASSERT_TRUE(sysParseInputTrace(readFile(base + ".trace"), &frames, &error)) << error;
    const std::string golden = readFile(base + ".golden");
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(InputReplay::replay(frames, 1.0f / 60.0f), golden);
  }
}

} // namespace
