#include "engine/framework/application_script.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/core/timer.h"
#include "engine/core/tty.h"
#include "engine/framework/application.h"
#include "engine/framework/framework_main.h"
#include "engine/framework/input_device.h"
#include "engine/inputs/input_map.h"
#include "engine/stream/stream_writer_file.h"
#include "engine/renderer/render_interface.h"
#include "engine/renderer/render_state.h"
#include "engine/renderer/render_thread.h"
#include "engine/renderer/renderer.h"
#include "platform/gfx/swap_chain.h"
#include "platform/os/os.h"
#include "platform/window/window.h"

namespace Radad::PFramework {
namespace {

// Counts the frame steps and the preAnimate calls.
class CountingApp : public PApplication {
public:
  PResult preAnimate() override {
    ++preAnimates;
    if (onPreAnimate) {
      onPreAnimate();
    }
    return 0;
  }
  PResult animate() override {
    ++frames;
    if (onAnimate) {
      onAnimate();
    }
    return 0;
  }
  std::function<void()> onPreAnimate;
  std::function<void()> onAnimate;
  int32_t preAnimates = 0;
  int32_t frames = 0;
};

struct TtySink : PTTYCallback {
  TtySink() { ttySetCallback(this); }
  ~TtySink() override { ttySetCallback(nullptr); }
  int32_t print(uint32_t level, const char* text) override {
    log += std::to_string(level) + ":" + text + "|";
    return 0;
  }
  std::string log;
};

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

uint32_t read32(const std::string& bytes, size_t at) {
  return static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8 |
         static_cast<uint8_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24;
}

// A started headless application.
class AppScriptTest : public ::testing::Test {
protected:
  AppScriptTest() : windowGuard(&window), gfxGuard(&gfx), clockGuard(&clock) {
    PTimer::setupClock();
    resetCommandLineSettings();
    utilitiesDisabled = true;
    app = new CountingApp();
    utilitiesDisabled = false;
    params = PRendering::PRenderInterfaceParams{nullptr, 1, 0, 1};
    app->m_renderInterfaceParams = &params;
    app->m_commandAreaSize = 256 * 1024;
    app->m_dataAreaSize = 512 * 1024;
    app->m_scratchBlockSize = 256 * 1024;
    dir = ::testing::TempDir() + "script_test_" + std::to_string(::getpid()) + "_";
  }
  ~AppScriptTest() override {
    if (started) {
      app->shutdown();
    }
    delete app;
    PRendering::clearPumpHooks();
    clearRecordedInput();
    resetCommandLineSettings();
  }
  void start() {
    ASSERT_EQ(app->run(nullptr, 0), 0u);
    started = true;
  }
  // Closes the input log and reads it.
  std::string readFileAfterClose() {
    const std::string path = logPath;
    app->m_inputLog->close();
    return readFile(path);
  }
  // Runs the script until it ends; the results of every step.
  std::vector<PResult> runScript(const std::string& text, int32_t limit = 50) {
    app->startScript(text.c_str(), text.size());
    std::vector<PResult> results;
    for (int32_t i = 0; i < limit; ++i) {
      const PResult result = app->frameCallback();
      results.push_back(result);
      if (result != 0) {
        break;
      }
    }
    return results;
  }

  Platform::Window::HeadlessWindow window;
  Platform::Gfx::HeadlessGfx gfx;
  Platform::Os::ManualClock clock;
  Platform::Window::ScopedWindow windowGuard;
  Platform::Gfx::ScopedGfx gfxGuard;
  Platform::Os::ScopedClock clockGuard;
  CountingApp* app = nullptr;
  PRendering::PRenderInterfaceParams params{};
  bool started = false;
  std::string dir;
};

TEST_F(AppScriptTest, CommandsFramesCommentsAndBrokenLines) {
  start();
  struct Case {
    const char* text;
    std::vector<PResult> results;
    int32_t frames;
    bool error;
    const char* message;  // expected in the messages ("" for none)
  } cases[] = {
      // Reading the count takes an iteration of its own, then one frame each.
      {"Frames(3)", {0, 0, 0, 0, 17}, 3, false, ""},
      {"# a comment line\n\n   Echo(hello there)\r\n", {0, 17}, 0, false, "2:hello there\n|"},
      {"Frames 3\n", {17}, 0, true, ""},
      {")(", {17}, 0, true, "1:Badly formed command )(\n|"},
      {"Nothing(1)\nFrames(2)", {17}, 0, true, "1:Unrecognised command Nothing(1)\n|"},
      {"Buttonpress(Jump)", {5}, 0, true, "1:Unrecognised argument 'Jump' passed to Buttonpress()\n|"},
      {"keypress(a) KeyDown(Space) KeyUp( ) Expect(x) MinFramerate(9) Framerate(,run)", {0, 0, 0, 0, 0, 0, 17}, 0,
       false, "2:Framerate:,run:"},
      {"Mousepress(10,20)\n", {0, 17}, 0, false, ""},
      {"frames(1)\nQuit()\nFrames(1)", {0, 0, 0, 9}, 1, false, ""},
  };
  for (const Case& c : cases) {
    TtySink sink;
    app->m_stopped = false;
    app->frames = 0;
    app->preAnimates = 0;
    EXPECT_EQ(runScript(c.text), c.results) << c.text;
    EXPECT_EQ(app->frames, c.frames) << c.text;
    EXPECT_EQ(app->scriptEndedOnError(), c.error) << c.text;
    EXPECT_NE(sink.log.find(c.message), std::string::npos) << c.text << " / " << sink.log;
  }
  app->m_stopped = false;
}

TEST_F(AppScriptTest, MousepressHoldsTheLeftButtonForOnePreAnimate) {
  start();
  app->preAnimates = 0;
  runScript("Mousepress(10,20)");
  EXPECT_EQ(app->preAnimates, 1);
  EXPECT_EQ(app->m_inputMapper.m_mouseX, 10);
  EXPECT_EQ(app->m_inputMapper.m_mouseY, 20);
  EXPECT_EQ(app->m_inputMapper.m_mouseHeld[0], 0);
  EXPECT_EQ(app->m_inputMapper.m_inputChanged, 1);
}

TEST_F(AppScriptTest, KeyCommandsSetKeyboardZero) {
  start();
  PInputDeviceKeyboard* keyboard = app->m_inputMapper.keyboard(0);
  ASSERT_NE(keyboard, nullptr);
  std::vector<int> seen;
  app->onPreAnimate = [&] { seen.push_back(keyboard->keyState(30)); };
  runScript("keypress(a)");
  EXPECT_EQ(seen, std::vector<int>{1});
  EXPECT_EQ(keyboard->keyState(30), 0);
  runScript("KeyDown(Space) KeyDown( ) KeyDown(Up)");
  EXPECT_EQ(keyboard->keyState(48), 1);  // S
  EXPECT_EQ(keyboard->keyState(82), 1);  // the space bar
  EXPECT_EQ(keyboard->keyState(95), 1);
  runScript("KeyUp(s)");
  EXPECT_EQ(keyboard->keyState(48), 0);
}

TEST_F(AppScriptTest, RecordedKeysReplayInTheFramesTheyWereRecordedIn) {
  const std::string path = dir + "round.log";
  std::remove(path.c_str());
  logPath = path.c_str();
  start();
  PInputDeviceKeyboard* keyboard = app->m_inputMapper.keyboard(0);
  ASSERT_NE(keyboard, nullptr);
  // Key A goes down before frame 2 and up before frame 4 (the first frame is 0).
  for (int frame = 0; frame < 6; ++frame) {
    if (frame == 2) {
      keyboard->m_raw[0].store(1);
    }
    if (frame == 4) {
      keyboard->m_raw[0].store(0);
    }
    ASSERT_EQ(app->stepFrame(), 0u);
  }
  ASSERT_EQ(app->shutdown(), 0u);
  started = false;
  logPath = nullptr;
  EXPECT_EQ(readFile(path), "0:Timestep:0.016660\n2:KB:0:0:1\n4:KB:0:0:0\n");

  // Played back: A is held in frames 2 and 3 only.
  delete app;
  utilitiesDisabled = true;
  app = new CountingApp();
  utilitiesDisabled = false;
  app->m_renderInterfaceParams = &params;
  app->m_commandAreaSize = 256 * 1024;
  app->m_dataAreaSize = 512 * 1024;
  app->m_scratchBlockSize = 256 * 1024;
  start();
  keyboard = app->m_inputMapper.keyboard(0);
  ASSERT_NE(keyboard, nullptr);
  std::vector<int> held;
  app->onAnimate = [&] { held.push_back(keyboard->keyState(30)); };
  const uint32_t frames = countInputLogFrames(path.c_str());
  char text[512];
  std::snprintf(text, sizeof text, "InputSource(%s)\nFrames(%06i)\n", path.c_str(), static_cast<int32_t>(frames + 2));
  TtySink sink;
  runScript(text);
  EXPECT_EQ(held, (std::vector<int>{0, 0, 1, 1, 0, 0}));
  EXPECT_NE(sink.log.find("0:INPUT:2:KB:0:0:1 @ frame=2\n"), std::string::npos) << sink.log;
  std::remove(path.c_str());
}

TEST_F(AppScriptTest, ActionKeysAreLoggedAndPlayedByTheirActionName) {
  PInputs::registerInputClasses();
  PInputs::PInputSourceKey source;
  source.m_primaryChannel = 39;    // J
  source.m_secondaryChannel = 40;  // K
  PInputs::PInputAction action;
  ASSERT_EQ(action.setName("Jump"), 0u);
  ASSERT_EQ(action.m_inputSources.append(&source), 0u);
  PInputs::PInputMap map;
  ASSERT_EQ(map.m_inputActions.append(&action), 0u);

  const std::string path = dir + "actions.log";
  std::remove(path.c_str());
  logPath = path.c_str();
  start();
  app->m_inputMapper.m_inputMap = &map;
  PInputDeviceKeyboard* keyboard = app->m_inputMapper.keyboard(0);
  ASSERT_NE(keyboard, nullptr);
  keyboard->m_raw[39 - 30].store(1);
  keyboard->m_raw[40 - 30].store(1);
  keyboard->m_raw[41 - 30].store(1);  // L: no action
  ASSERT_EQ(app->stepFrame(), 0u);
  EXPECT_EQ(readFileAfterClose(), "0:Timestep:0.016660\n0:IK:Jump:+:1\n0:IK:Jump:-:1\n0:KB:0:11:1\n");
  logPath = nullptr;

  // Played back: each direction sets its key; an action the map lacks cannot be mapped.
  writeFile(path, "1:IK:Jump:+:1\n1:IK:Jump:-:1\n2:IK:Jump:+:0\n2:IK:Fly:+:1\n");
  for (uint32_t channel = 39; channel <= 41; ++channel) {
    keyboard->setKeyState(channel, 0);
  }
  std::vector<int> jump;
  std::vector<int> crouch;
  app->onAnimate = [&] {
    jump.push_back(keyboard->keyState(39));
    crouch.push_back(keyboard->keyState(40));
  };
  TtySink sink;
  const std::string text = "InputSource(" + path + ")\nFrames(4)\n";
  runScript(text);
  EXPECT_EQ(jump, (std::vector<int>{0, 1, 0, 0}));
  EXPECT_EQ(crouch, (std::vector<int>{0, 1, 1, 1}));
  EXPECT_NE(sink.log.find("1:Couldn't map input action (Fly) to input device.\n"), std::string::npos) << sink.log;
  app->m_inputMapper.m_inputMap = nullptr;
  std::remove(path.c_str());
}

TEST_F(AppScriptTest, ButtonCommandsSetTheFirstPad) {
  start();
  PInputDevicePad pad;
  app->m_inputMapper.m_pads[0] = &pad;
  std::vector<int> seen;
  app->onPreAnimate = [&] { seen.push_back(pad.m_effective[1].load()); };
  EXPECT_EQ(runScript("Buttonpress(cross) ButtonDown(Start)"), (std::vector<PResult>{0, 0, 17}));
  EXPECT_EQ(seen, std::vector<int>{1});
  EXPECT_EQ(pad.m_effective[1].load(), 0);
  EXPECT_EQ(pad.m_effective[9].load(), 1);
  EXPECT_EQ(runScript("ButtonUp(START)"), (std::vector<PResult>{0, 17}));
  EXPECT_EQ(pad.m_effective[9].load(), 0);
  app->m_inputMapper.m_pads[0] = nullptr;
}

TEST(AppScriptNamesTest, KeyCodesAndButtons) {
  const struct {
    const char* name;
    uint32_t code;
  } keys[] = {{"a", 30},       {"A", 30},        {"Quit", 46},   {"q", 46}, {"Space", 48}, {" ", 82},
              {"F12", 78},     {"f1", 67},       {"pagedown", 100}, {"0", 65}, {"1", 56},  {"9", 64},
              {"\x1c", 94},    {"\x1f", 96},     {"\t", 81},     {",", 90}, {"/", 92},    {"~", 0},
              {"'", 0},        {"Delete", 102},  {"Escape", 66}};
  for (const auto& key : keys) {
    EXPECT_EQ(scriptKeyCode(key.name), key.code) << key.name;
  }
  EXPECT_EQ(scriptButtonIndex("cross"), 1);
  EXPECT_EQ(scriptButtonIndex("LEFT"), 15);
  EXPECT_EQ(scriptButtonIndex("Select"), 8);
  EXPECT_EQ(scriptButtonIndex("L1"), -1);
}

TEST_F(AppScriptTest, ScreenshotsArePaddedUprightBitmapsNamedByTest) {
  start();
  struct Case {
    int32_t test;
    const char* name;
    const char* file;
    uint32_t width;
  } cases[] = {
      {7, "shot.bmp", "shot-007.bmp", 1280},
      {-1, "shot.bmp", "shot--01.bmp", 1280},
      {1000, "shot.bmp", "shot-1000.bmp", 1366},
      {0, "plain,extra.bmp", "plain", 1366},
      {3, "noext", "noext-003", 10},
  };
  for (const Case& c : cases) {
    testNumber = c.test;
    app->m_settings.width = c.width;
    app->m_settings.height = 5;
    ASSERT_EQ(app->resize(), 0u);
    const std::string name = dir + c.name;
    ASSERT_EQ(app->screenshot(name.c_str()), 0u) << c.name;
    const std::string bytes = readFile(dir + c.file);
    const uint32_t row = (3 * c.width + 3) / 4 * 4;
    ASSERT_EQ(bytes.size(), 54u + row * 5) << c.file;
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    EXPECT_EQ(read32(bytes, 2), bytes.size());
    EXPECT_EQ(read32(bytes, 10), 54u);
    EXPECT_EQ(read32(bytes, 14), 40u);
    EXPECT_EQ(read32(bytes, 18), c.width);
    EXPECT_EQ(read32(bytes, 22), 5u);  // positive: rows bottom-up
    EXPECT_EQ(read32(bytes, 26), 1u | (24u << 16));
    std::remove((dir + c.file).c_str());
  }
  testNumber = 0;
  // No file name: the file stream's error ends the script.
  EXPECT_EQ(runScript("RenderFrame()"), (std::vector<PResult>{kResultCannotOpen}));
}

// A shot holds what the back buffer shows: the bottom row first, each pixel
// blue, green, red, each row padded to 4 bytes.
TEST_F(AppScriptTest, ScreenshotsKeepRowOrderAndSwapRedAndBlue) {
  start();
  app->m_settings.width = 6;  // 18 bytes a row, padded to 20
  app->m_settings.height = 4;
  ASSERT_EQ(app->resize(), 0u);
  auto pixel = [](const std::string& bytes, uint32_t x, uint32_t row) {
    const size_t at = 54 + 20 * row + 3 * x;
    return std::vector<uint8_t>{static_cast<uint8_t>(bytes[at]), static_cast<uint8_t>(bytes[at + 1]),
                                static_cast<uint8_t>(bytes[at + 2])};
  };
  using Bgr = std::vector<uint8_t>;
  const Bgr red{0, 0, 255}, green{0, 255, 0}, blue{255, 0, 0}, white{255, 255, 255};

  // A new back buffer: red top left, green top right, blue bottom left, white bottom right.
  const std::string quadrants = dir + "quadrants.bmp";
  ASSERT_EQ(app->screenshot(quadrants.c_str()), 0u);
  std::string bytes = readFile(quadrants);
  ASSERT_EQ(bytes.size(), 54u + 20 * 4);
  struct Case {
    uint32_t x, row;
    Bgr colour;
  } cases[] = {{0, 0, blue}, {5, 0, white}, {2, 1, blue}, {3, 1, white},
               {0, 3, red},  {5, 3, green}, {2, 2, red},  {3, 2, green}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.colour, pixel(bytes, c.x, c.row)) << c.x << "," << c.row;
  }
  EXPECT_EQ(0, bytes[54 + 18]);  // padding
  std::remove(quadrants.c_str());

  // A recorded clear reaches the shot (the screenshot flushes the renderer first).
  app->m_renderer->clearBackBuffer(1.0f, 0.5f, 0.0f);
  const std::string cleared = dir + "cleared.bmp";
  ASSERT_EQ(app->screenshot(cleared.c_str()), 0u);
  bytes = readFile(cleared);
  ASSERT_EQ(bytes.size(), 54u + 20 * 4);
  for (uint32_t row = 0; row < 4; ++row) {
    for (uint32_t x = 0; x < 6; ++x) {
      EXPECT_EQ((Bgr{0, 128, 255}), pixel(bytes, x, row)) << x << "," << row;
    }
  }
  std::remove(cleared.c_str());
}

TEST_F(AppScriptTest, InputLogLinesBecomeRecords) {
  start();
  app->startScript("Echo(x)", 7);
  const std::string path = dir + "lines.log";
  writeFile(path,
            "0:Timestep:0.016660\n"
            "# comment\n"
            "no colon here\n"
            "3:KB:0:5:1\n"
            "3:KB:1:5:1\n"
            "4:KB:9:5:1\n"
            "5:KB:0:200:1\n"
            "6:IK:Jump:+:1\n"
            "7:IK:Jump:-:0\r\n"
            "8:IK::+:1\n"
            "12:Echo:hello\n"
            "13:Echo:crlf\r\n"
            "14:Bogus:1\n");
  TtySink sink;
  ASSERT_EQ(loadInputLog(path.c_str()), 0u);
  ASSERT_EQ(recordedInputCount(), 11u);
  const PRecordedInput* all = recordedInputs();
  EXPECT_EQ(all[0].kind, PRecordedInput::kCommand);
  EXPECT_STREQ(all[0].command.name, "Timestep");
  EXPECT_STREQ(all[0].command.parameters, "0.016660");
  EXPECT_EQ(all[1].kind, PRecordedInput::kRawKey);
  EXPECT_EQ(all[1].frame, 3u);
  EXPECT_EQ(all[1].rawKey.keyboard, 0);
  EXPECT_EQ(all[1].rawKey.key, 5);
  EXPECT_EQ(all[1].rawKey.state, 1);
  // An empty keyboard slot, a slot past 6 and a key past 95 are ignored.
  EXPECT_EQ(all[2].kind, PRecordedInput::kIgnored);
  EXPECT_EQ(all[3].kind, PRecordedInput::kIgnored);
  EXPECT_EQ(all[4].kind, PRecordedInput::kIgnored);
  const PRecordedInput* r = all + 1;
  EXPECT_EQ(r[4].kind, PRecordedInput::kAction);
  EXPECT_STREQ(r[4].action.name, "Jump");
  EXPECT_EQ(r[4].action.direction, 1u);
  EXPECT_EQ(r[4].action.value, 1u);
  EXPECT_EQ(r[5].action.direction, 2u);
  EXPECT_EQ(r[5].action.value, 0u);
  EXPECT_EQ(r[6].kind, PRecordedInput::kAction);
  EXPECT_STREQ(r[6].action.name, "");
  EXPECT_EQ(r[6].action.direction, 0u);
  // A line-feed line keeps its whole text; a CR LF line loses only the CR.
  EXPECT_EQ(r[7].frame, 12u);
  EXPECT_STREQ(r[7].command.parameters, "hello");
  EXPECT_STREQ(r[8].command.parameters, "crlf");
  EXPECT_EQ(r[9].kind, PRecordedInput::kIgnored);
  EXPECT_NE(sink.log.find("1:Invalid keyboard index found"), std::string::npos);
  EXPECT_NE(sink.log.find("1:No Keyboard found for input stream (no more warnings).\n"), std::string::npos);
  EXPECT_NE(sink.log.find("Found embedded script command: <Echo> params: <hello> @ frame 12"), std::string::npos);
  EXPECT_EQ(countInputLogFrames(path.c_str()), 14u);
  EXPECT_EQ(loadInputLog((dir + "missing.log").c_str()), kResultNotFound);
  std::remove(path.c_str());
}

TEST_F(AppScriptTest, PlaybackAppliesRecordsInTheFramesTheyWereRecordedIn) {
  start();
  const std::string path = dir + "play.log";
  writeFile(path, "0:Timestep:0.020000\n1:Echo:one\n3:Echo:three\n");
  inputPath = path.c_str();
  const uint32_t frames = countInputLogFrames(path.c_str());
  ASSERT_EQ(frames, 3u);
  char text[256];
  std::snprintf(text, sizeof text, "InputSource(%s)\nFrames(%06i)\n", path.c_str(), static_cast<int32_t>(frames + 1));
  TtySink sink;
  app->frames = 0;
  const std::vector<PResult> results = runScript(text);
  EXPECT_EQ(results.back(), 17u);
  EXPECT_EQ(app->frames, 4);
  EXPECT_FLOAT_EQ(app->m_fixedTimestep, 0.02f);
  EXPECT_NE(sink.log.find("0:INPUT:1:Echo:one @ frame=1\n|2:one\n|"), std::string::npos) << sink.log;
  EXPECT_NE(sink.log.find("0:INPUT:3:Echo:three @ frame=3\n|2:three\n|"), std::string::npos) << sink.log;
  // Played to its end, the table is freed.
  EXPECT_EQ(recordedInputCount(), 0u);
  inputPath = nullptr;
  std::remove(path.c_str());
}

} // namespace
} // namespace Radad::PFramework
