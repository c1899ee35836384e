#include "tools/input_replay/input_replay.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "system/app/input_trace.h"
#include "system/input/input_action_fixture.h"

namespace {

const std::string kData = INPUT_REPLAY_DATA;

std::string readFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary);
  file << bytes;
}

// The input-action file the traces name (testdata/actions.sia). Set 0, the
// common set: 0 decide (decide button / Enter, pressed), 1 menu (StartOption /
// Escape, pressed), 2 up (Up or left stick up / W or Up, held, either device).
// Set 1: 3 attack (Cross / Space, pressed), 4 move (left stick / wheel, held),
// 5 any button pressed (any pad button / left mouse button). Attack claims
// Cross pressed, so the decide action does not see a Cross press under set 1.
std::vector<uint8_t> replayActionFile() {
  TestActionFile file;
  file.rows = {{0, 0}, {0, 1}, {0, 2}, {1, 3}, {1, 4}, {1, 5}};
  file.bindings = {
      bothBinding(padBinding(23, 3), keyBinding(73, 3)),
      bothBinding(padBinding(15, 3), keyBinding(76, 3)),
      bothBinding(padBinding(1, 1, 1, 25, 1), keyBinding(85, 1, 1, 1, 1)),
      bothBinding(padBinding(6, 3), keyBinding(75, 3)),
      bothBinding(padBinding(17, 1), keyBinding(102, 1)),
      bothBinding(padBinding(22, 3), keyBinding(100, 3)),
  };
  return file.build();
}

// The file beside the traces is the one built above; after a deliberate
// change, copy the file the failure names over testdata/actions.sia.
TEST(InputReplay, ActionFileBesideTheTracesIsTheBuiltOne) {
  const std::vector<uint8_t> built = replayActionFile();
  const std::string kept = readFile(kData + "/actions.sia");
  if (kept != std::string(built.begin(), built.end())) {
    const std::string fresh = ::testing::TempDir() + "actions.sia";
    writeFile(fresh, std::string(built.begin(), built.end()));
    ADD_FAILURE() << "testdata/actions.sia differs from the built file; the built one is " << fresh;
  }
}

// Each trace's output is kept as a golden file beside it; regenerate with
// `input_replay <trace> > <golden>` after a deliberate change.
TEST(InputReplay, TracesMatchTheirGoldenFiles) {
  for (const char* name : {"pad_and_keys", "mouse"}) {
    SCOPED_TRACE(name);
    const std::string base = kData + "/" + name;
    std::vector<Platform::Input::FrameRecord> frames;
    std::optional<InputReplay::ActionSetup> actions;
    std::string error;
    ASSERT_TRUE(InputReplay::loadTrace(base + ".trace", &frames, &actions, &error)) << error;
    EXPECT_TRUE(actions.has_value());
    const std::string golden = readFile(base + ".golden");
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(InputReplay::replay(frames, 1.0f / 60.0f, actions ? &*actions : nullptr), golden);
  }
}

// The last line of a replay's output.
std::string lastLine(const std::string& out) {
  const std::size_t end = out.size() - 1;
  return out.substr(out.rfind('\n', end - 1) + 1, end - out.rfind('\n', end - 1) - 1);
}

TEST(InputReplay, ActionStatesFollowTheSetStack) {
  const std::vector<uint8_t> bytes = replayActionFile();
  Platform::Input::FrameRecord idle, cross;
  idle.pads[0].connected = cross.pads[0].connected = true;
  cross.pads[0].buttons = Platform::Input::kPadCross;
  const std::vector<Platform::Input::FrameRecord> frames = {idle, cross};
  struct Case {
    std::vector<int32_t> sets;
    const char* line; // of the frame Cross goes down
  };
  const Case cases[] = {
      {{0}, "act top 0 100..."},      // decide fires
      {{0, 1}, "act top 1 000101"},   // attack claims Cross: decide stays off
      {{0, 255}, "act top 255 ......"}, // no input: nothing available
  };
  for (const Case& c : cases) {
    InputReplay::ActionSetup setup{bytes, c.sets};
    EXPECT_EQ(lastLine(InputReplay::replay(frames, 1.0f / 60.0f, &setup)), c.line);
  }
  // Without a setup no action line is printed.
  EXPECT_EQ(InputReplay::replay(frames, 1.0f / 60.0f).find("act "), std::string::npos);
}

TEST(InputReplay, BadActionDirectivesAreRefusedWithTheirLine) {
  const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) /
                                       ("input_replay_directives_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::vector<uint8_t> bytes = replayActionFile();
  writeFile((folder / "actions.sia").string(), std::string(bytes.begin(), bytes.end()));
  writeFile((folder / "broken.sia").string(), "not a container");
  struct Case {
    const char* trace;
    const char* error; // part of the message
  };
  const Case cases[] = {
      {"pad:0\n!actions missing.sia 0\n", "missing.sia' cannot be opened"},
      // Whole-file reads refuse what is no regular file instead of reading it for ever.
      {"!actions /dev/zero 0\n", "line 1: '/dev/zero' is not a regular file"},
      {"!actions . 0\n", "/.' is not a regular file"},
      {"!actions broken.sia 0\n", "line 1: "},
      {"!actions actions.sia 2\n", "not an input-action file with the sets asked for"},
      {"!actions actions.sia x\n", "bad action set \"x\""},
      {"!actions actions.sia\n", "1 to 8 sets"},
      {"!actions\n", "bad directive"},
      {"!other actions.sia 0\n", "bad directive"},
      {"!actions actions.sia 0\n!actions actions.sia 1\n", "line 2: a second action directive"},
      {"!actions actions.sia 0\npad:zz\n", "line 2: bad token"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trace);
    const std::string path = (folder / "bad.trace").string();
    writeFile(path, c.trace);
    std::vector<Platform::Input::FrameRecord> frames;
    std::optional<InputReplay::ActionSetup> actions;
    std::string error;
    EXPECT_FALSE(InputReplay::loadTrace(path, &frames, &actions, &error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
  std::string error;
  std::vector<Platform::Input::FrameRecord> frames;
  std::optional<InputReplay::ActionSetup> actions;
  const std::string none = (folder / "none.trace").string();
  const std::string tooLarge = (folder / "large.trace").string();
  writeFile(tooLarge, std::string(kInputTraceFileLimit + 1, '\n'));
  const struct {
    std::string path;
    std::string error;
  } files[] = {
      {none, "'" + none + "' cannot be opened"},
      {"/dev/zero", "'/dev/zero' is not a regular file"},
      {folder.string(), "'" + folder.string() + "' is not a regular file"},
      {tooLarge, "'" + tooLarge + "' is larger than the limit of 16777216 bytes"},
  };
  for (const auto& f : files) {
    EXPECT_FALSE(InputReplay::loadTrace(f.path, &frames, &actions, &error));
    EXPECT_NE(error.find(f.error), std::string::npos) << error;
  }
  std::filesystem::remove_all(folder);
}

} // namespace
