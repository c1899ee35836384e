#include "engine/framework/application.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <csignal>
#include <locale.h>
#include <cstdlib>
#include <string>
#include <thread>

#include "engine/core/timer.h"
#include "engine/cluster/cluster_loader.h"
#include "engine/core/tty.h"
#include "engine/framework/engine_startup.h"
#include "engine/framework/framework_main.h"
#include "engine/framework/framework_window.h"
#include "engine/renderer/render_interface.h"
#include "engine/renderer/render_state.h"
#include "engine/renderer/render_thread.h"
#include "engine/renderer/renderer.h"
#include "engine/vr/hmd_device.h"
#include "engine/vr/vr_tracker.h"
#include "platform/gfx/swap_chain.h"
#include "platform/input/input.h"
#include "platform/os/os.h"
#include "platform/vr/vr.h"
#include "platform/window/messages.h"
#include "platform/window/window.h"

namespace Radad::PFramework {
namespace {

using namespace Platform::Window;

// Logs every slot call in order; results can be chosen per slot.
class RecordingApp : public PApplication {
public:
  PResult registerScriptFunctions() override { return note("boot", bootResult); }
  PResult initApplication(char** arguments, int32_t count) override {
    return note("init", PApplication::initApplication(arguments, count) | initResult);
  }
  PResult initScene() override { return note("scene", 0); }
  PResult preAnimate() override { return note("pre", 0); }
  PResult animate() override { return note("animate", animateResult); }
  PResult active() override { return note(m_active ? "active1" : "active0", 0); }
  PResult render() override { return note("render", 0); }
  PResult resize() override {
    note("resize", 0);
    return PApplication::resize();
  }
  void updateTime() override {
    note("time", 0);
    PApplication::updateTime();
  }
  PResult updateInputs() override {
    note("inputs", 0);
    return PApplication::updateInputs();
  }
  PResult frameCallback() override {
    const PResult result = PApplication::frameCallback();
    if (result == kResultOk && frameLimit != 0 && m_frameCount >= frameLimit) {
      if (stopAtLimit) {
        m_stopped = true; // from now on the frame entry points answer 9
        return kResultOk;
      }
      return frameLimitResult;
    }
    return result;
  }
  PResult exitScene() override { return note("exitScene", 0); }
  PResult exitApplication() override { return note("exitApp", PApplication::exitApplication()); }
  PResult shutdown() override {
    ++shutdowns;
    return PApplication::shutdown();
  }
  PResult onDisplayChange() override { return note("display", 0); }
  bool isConsoleEnabled() override { return consoleEnabled; }
  void onConsoleTextChanged() override { note("console", 0); }

  PResult note(const char* what, PResult result) {
    log += what;
    log += ",";
    return result;
  }
  std::string log;
  PResult bootResult = 0;
  PResult initResult = 0;
  PResult animateResult = 0;
  uint32_t frameLimit = 0;
  PResult frameLimitResult = 17;
  bool stopAtLimit = false;
  int32_t shutdowns = 0;
  bool consoleEnabled = false;
};

// Collects the messages of ttyPrintf.
struct TtySink : PTTYCallback {
  TtySink() { ttySetCallback(this); }
  ~TtySink() override { ttySetCallback(nullptr); }
  int32_t print(uint32_t level, const char* text) override {
    log += std::to_string(level) + ":" + text + "|";
    return 0;
  }
  std::string log;
};

// Headless window, graphics and a manual clock; an application whose
// constructor leaves the engine modules alone (engine start-up owns them here).
class FrameworkTest : public ::testing::Test {
protected:
  FrameworkTest() : windowGuard(&window), gfxGuard(&gfx), clockGuard(&clock) {
    PTimer::setupClock();
    resetMessages();
    resetCommandLineSettings();
    mainWindow = 0;
    windowActive = true;
    takeDeferredClose();
    utilitiesDisabled = true;
    app = new RecordingApp();
    utilitiesDisabled = false;
    params = PRendering::PRenderInterfaceParams{nullptr, 1, 0, 1};
    app->m_renderInterfaceParams = &params;
    // The scaled test heaps have no room for the full blocks.
    app->m_commandAreaSize = 256 * 1024;
    app->m_dataAreaSize = 512 * 1024;
    app->m_scratchBlockSize = 256 * 1024;
  }
  ~FrameworkTest() override {
    if (started) {
      app->shutdown();
    }
    delete app;
    PRendering::clearPumpHooks();
    resetMessages();
    resetCommandLineSettings();
  }
  void start() {
    ASSERT_EQ(app->run(nullptr, 0), 0u);
    started = true;
    app->log.clear();
  }

  HeadlessWindow window;
  Platform::Gfx::HeadlessGfx gfx;
  Platform::Os::ManualClock clock;
  ScopedWindow windowGuard;
  Platform::Gfx::ScopedGfx gfxGuard;
  Platform::Os::ScopedClock clockGuard;
  RecordingApp* app = nullptr;
  PRendering::PRenderInterfaceParams params{};
  bool started = false;
};

// ---------------------------------------------------------------- options

struct OptionCase {
  std::vector<const char*> arguments;
  PApplicationSettings expected;
  PDriverOptions options;
  const char* messages; // what ttyPrintf received, "level:text|" each
};

PApplicationSettings settingsWith(void (*change)(PApplicationSettings&)) {
  PApplicationSettings s;
  change(s);
  return s;
}

void expectSameSettings(const PApplicationSettings& a, const PApplicationSettings& b, const std::string& what) {
  EXPECT_EQ(a.width, b.width) << what;
  EXPECT_EQ(a.height, b.height) << what;
  EXPECT_EQ(a.resolutionId, b.resolutionId) << what;
  EXPECT_EQ(a.msaaSamples, b.msaaSamples) << what;
  EXPECT_EQ(a.vsync, b.vsync) << what;
  EXPECT_EQ(a.hidden, b.hidden) << what;
  EXPECT_EQ(a.tenBitOutput, b.tenBitOutput) << what;
}

TEST(CommandLineOptions, TableOfArguments) {
  const PApplicationSettings defaults;
  const OptionCase cases[] = {
      {{"-help"}, defaults, {true, false, false}, ""},
      {{"/help"}, defaults, {true, false, false}, ""},
      {{"-h"}, defaults, {true, false, false}, ""},
      {{"-?"}, defaults, {true, false, false}, ""},
      {{"-helpme"}, defaults, {}, ""},
      {{"-novr"}, defaults, {false, true, false}, ""},
      {{"-novr2", "-forcevrX"}, defaults, {}, ""},
      {{"-forcevr", "-novr"}, defaults, {false, true, true}, ""},
      {{"help", "x-help"}, defaults, {}, ""},
      {{"-resolution=1080P"},
       settingsWith([](PApplicationSettings& s) {
         s.width = 1920;
         s.height = 1080;
         s.resolutionId = 3;
       }),
       {},
       "0:The window width has been changed from 1280 to 1920 due to the \"resolution\" command line argument\n|"
       "0:The window height has been changed from 720 to 1080 due to the \"resolution\" command line argument\n|"},
      {{"-resolution=720p"}, defaults, {}, ""},
      {{"-resolution=576i"},
       settingsWith([](PApplicationSettings& s) {
         s.width = 720;
         s.height = 576;
         s.resolutionId = 1;
       }),
       {},
       "0:The window width has been changed from 1280 to 720 due to the \"resolution\" command line argument\n|"
       "0:The window height has been changed from 720 to 576 due to the \"resolution\" command line argument\n|"},
      {{"-resolution=2160p"},
       settingsWith([](PApplicationSettings& s) {
         s.width = 3840;
         s.height = 2160;
         s.resolutionId = 11;
       }),
       {},
       "0:The window width has been changed from 1280 to 3840 due to the \"resolution\" command line argument\n|"
       "0:The window height has been changed from 720 to 2160 due to the \"resolution\" command line argument\n|"},
      {{"-resolution=4k"}, defaults, {}, "1:The window output resolution is unsupported\n|"},
      {{"-msaa=4", "-msaa=4"},
       settingsWith([](PApplicationSettings& s) { s.msaaSamples = 4; }),
       {},
       "0:The number of MSAA samples has been changed from 0 to 4 due to the \"msaa\" command line argument\n|"},
      {{"-vsync=1"},
       settingsWith([](PApplicationSettings& s) { s.vsync = false; }),
       {},
       "0:V sync has been toggled due to the \"vsync\" command line argument (now OFF)\n|"},
      {{"-vsync=0"}, defaults, {}, ""},
      // Any number but 1 keeps vertical sync on, and the message says so.
      {{"-vsync=1", "-vsync=2"},
       defaults,
       {},
       "0:V sync has been toggled due to the \"vsync\" command line argument (now OFF)\n|"
       "0:V sync has been toggled due to the \"vsync\" command line argument (now ON)\n|"},
      {{"-hidden"}, settingsWith([](PApplicationSettings& s) { s.hidden = true; }), {}, ""},
      {{"-hiddenX"}, settingsWith([](PApplicationSettings& s) { s.hidden = true; }), {}, ""},
      {{"/hidden"}, settingsWith([](PApplicationSettings& s) { s.hidden = true; }), {}, ""},
      {{"-10bitoutput=1"}, settingsWith([](PApplicationSettings& s) { s.tenBitOutput = true; }), {}, ""},
      {{"-10bitoutput=x"}, defaults, {}, ""},
      {{"-checkerBoard=1", "-frames", "300", "-verbose"}, defaults, {}, ""},
  };
  for (const OptionCase& c : cases) {
    std::string what;
    for (const char* a : c.arguments) {
      what += std::string(a) + " ";
    }
    resetCommandLineSettings();
    PApplicationSettings settings;
    PDriverOptions options;
    TtySink sink;
    for (const char* a : c.arguments) {
      parseCommandLineArgument(&options, a, &settings);
    }
    expectSameSettings(settings, c.expected, what);
    EXPECT_EQ(options.helpRequested, c.options.helpRequested) << what;
    EXPECT_EQ(options.noVr, c.options.noVr) << what;
    EXPECT_EQ(options.forceVr, c.options.forceVr) << what;
    EXPECT_EQ(sink.log, c.messages) << what;
  }
  resetCommandLineSettings();
}

TEST(CommandLineOptions, TextsPointIntoTheArgumentAndNumbersAreCDecimal) {
  resetCommandLineSettings();
  PApplicationSettings settings;
  PDriverOptions options;
  const char script[] = "-script=C:\\s.txt";
  const char log[] = "-log=out.log";
  const char input[] = "/input=in.log";
  parseCommandLineArgument(&options, script, &settings);
  parseCommandLineArgument(&options, log, &settings);
  parseCommandLineArgument(&options, input, &settings);
  EXPECT_EQ(scriptPath, script + 8);
  EXPECT_EQ(logPath, log + 5);
  EXPECT_EQ(inputPath, input + 7);
  parseCommandLineArgument(&options, "-testNum=12abc", &settings);
  EXPECT_EQ(testNumber, 12);
  parseCommandLineArgument(&options, "-host=x", &settings);
  EXPECT_EQ(hostWindow, 0);
  parseCommandLineArgument(&options, "/host=5", &settings);
  EXPECT_EQ(hostWindow, 5);
  EXPECT_FALSE(hostGiven); // only startApplication's scan embeds the window
  parseCommandLineArgument(&options, "-timestep=0.5", &settings);
  EXPECT_FLOAT_EQ(fixedTimestep, 0.5f);
  parseCommandLineArgument(&options, "-timestep=abc", &settings);
  EXPECT_FLOAT_EQ(fixedTimestep, 0.0f);
  resetCommandLineSettings();
}

// A German numeric locale: the installed one, else one compiled into a
// private folder for this test (LOCPATH); null when neither works.
locale_t germanNumericLocale(std::string* folder) {
  locale_t german = newlocale(LC_NUMERIC_MASK, "de_DE.UTF-8", static_cast<locale_t>(nullptr));
  if (german != static_cast<locale_t>(nullptr)) {
    return german;
  }
  char pattern[] = "/tmp/radad_locale_XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    return static_cast<locale_t>(nullptr);
  }
  *folder = pattern;
  const std::string command = "localedef -i de_DE -f UTF-8 " + *folder + "/de_DE.UTF-8 >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) {
    return static_cast<locale_t>(nullptr);
  }
  setenv("LOCPATH", folder->c_str(), 1);
  german = newlocale(LC_NUMERIC_MASK, "de_DE.UTF-8", static_cast<locale_t>(nullptr));
  unsetenv("LOCPATH");
  return german;
}

TEST(CommandLineOptions, TimestepIgnoresACommaDecimalLocale) {
  std::string folder;
  const locale_t german = germanNumericLocale(&folder);
  if (!folder.empty()) {
    std::system(("rm -rf " + folder).c_str());
  }
  if (german == static_cast<locale_t>(nullptr)) {
    GTEST_SKIP() << "no German locale available";
  }
  const locale_t previous = uselocale(german);
  // The locale is in effect: a locale-aware reader stops at the point.
  const double localeRead = std::strtod("0.0166", nullptr);
  resetCommandLineSettings();
  PApplicationSettings settings;
  PDriverOptions options;
  parseCommandLineArgument(&options, "-timestep=0.0166", &settings);
  uselocale(previous);
  freelocale(german);
  EXPECT_EQ(localeRead, 0.0);
  EXPECT_FLOAT_EQ(fixedTimestep, 0.0166f);
  resetCommandLineSettings();
}

TEST(CommandLineOptions, UsageNamesTheProgramFile) {
  struct Case {
    const char* path;
    const char* name;
  };
  const Case cases[] = {{"/usr/bin/zephal", "zephal"}, {"C:\\Games\\zephal.exe", "zephal.exe"}, {"zephal", "zephal"}};
  for (const Case& c : cases) {
    TtySink sink;
    printUsage(c.path);
    EXPECT_EQ(sink.log, std::string("2:Usage: ") + c.name +
                            " -resolution=<resolution> -msaa=<msaa> -vsync<vsync> -host=<host> "
                            "-script=<C:\\script.txt>\n|2:-? -help\n|2:\n|");
  }
}

// ---------------------------------------------------------------- frame order

TEST_F(FrameworkTest, RunAndTheFirstFrames) {
  ASSERT_EQ(app->run(nullptr, 0), 0u);
  started = true;
  EXPECT_EQ(app->log, "init,scene,time,");
  EXPECT_TRUE(app->m_resizePending);
  EXPECT_TRUE(PRendering::PRenderThread::getInstance().isRunning());
  // The world's class table has one entry per numbered class and one more.
  EXPECT_EQ(numberedClassCount() + 1, app->getWorld()->tableLength());
  app->log.clear();
  ASSERT_EQ(app->stepFrame(), 0u);
  // The first frame resizes up front; the start-up's pending resize runs after animate.
  EXPECT_EQ(app->log, "time,resize,pre,animate,resize,render,");
  EXPECT_EQ(app->m_frameCount, 1u);
  app->log.clear();
  ASSERT_EQ(app->stepFrame(), 0u);
  EXPECT_EQ(app->log, "time,pre,animate,render,");
  app->log.clear();
  app->requestResize(800, 600);
  ASSERT_EQ(app->stepFrame(), 0u);
  EXPECT_EQ(app->log, "time,pre,animate,resize,render,");
  EXPECT_EQ(PRendering::getD3D11RenderState()->backBufferWidth, 800u);
  // A resize requested in the frame of an activation change is dropped; active runs.
  app->log.clear();
  app->requestResize(640, 480);
  app->setActive(false);
  ASSERT_EQ(app->stepFrame(), 0u);
  EXPECT_EQ(app->log, "time,pre,animate,active0,render,");
  EXPECT_FALSE(app->m_resizePending);
  EXPECT_EQ(PRendering::getD3D11RenderState()->backBufferWidth, 800u);
  EXPECT_EQ(app->m_frameCount, 4u);
}

TEST_F(FrameworkTest, FailingAnimateIsReportedAndKeepsTheResizePending) {
  start();
  app->stepFrame();
  app->log.clear();
  app->animateResult = 3;
  app->requestResize(640, 480);
  TtySink sink;
  EXPECT_EQ(app->stepFrame(), 3u);
  EXPECT_EQ(app->log, "time,pre,animate,");
  EXPECT_NE(sink.log.find("3:App failed during animate with error: \""), std::string::npos) << sink.log;
  EXPECT_TRUE(app->m_resizePending);
  EXPECT_EQ(app->m_frameCount, 1u);
}

TEST_F(FrameworkTest, StoppedApplicationAnswers9) {
  start();
  app->m_stopped = true;
  EXPECT_EQ(app->stepFrame(), 9u);
  EXPECT_EQ(app->frameCallback(), 9u);
  EXPECT_EQ(app->updateInputs(), 9u);
}

TEST_F(FrameworkTest, ResizeRequestsAreAtLeastOnePixel) {
  app->requestResize(0, 0);
  EXPECT_EQ(app->m_settings.width, 1u);
  EXPECT_EQ(app->m_settings.height, 1u);
  EXPECT_TRUE(app->m_resizePending);
}

TEST_F(FrameworkTest, FixedTimestepAdvancesRegardlessOfTheClock) {
  app->m_fixedTimestep = 0.5f;
  for (int32_t i = 0; i < 3; ++i) {
    clock.advanceMs(7000);
    app->updateTime();
  }
  EXPECT_DOUBLE_EQ(app->m_totalElapsedTime, 1.5);
  EXPECT_DOUBLE_EQ(app->m_elapsedTime, 0.5);
  app->m_fixedTimestep = 0.0f;
  app->m_startTime = PTimer::readClock() - PTimer::startTime() - app->m_totalElapsedTime;
  clock.advanceMs(250);
  app->updateTime();
  EXPECT_NEAR(app->m_totalElapsedTime, 1.75, 1e-6);
  EXPECT_NEAR(app->m_elapsedTime, 0.25, 1e-6);
  EXPECT_FLOAT_EQ(app->m_clockTime, 1.75f);
}

TEST_F(FrameworkTest, ResizeWithOneAndWithSeveralViewports) {
  start();
  app->stepFrame();
  app->m_viewports.push_back(new PApplicationViewport{10, 10, 100, 100});
  app->requestResize(1920, 1080);
  ASSERT_EQ(app->resize(), 0u);
  // One viewport: the full new size.
  EXPECT_EQ(app->m_viewports[0]->x, 0u);
  EXPECT_EQ(app->m_viewports[0]->width, 1920u);
  EXPECT_EQ(app->m_viewports[0]->height, 1080u);
  // Two: each keeps its proportion (unsigned, truncated).
  *app->m_viewports[0] = PApplicationViewport{0, 0, 960, 1080};
  app->m_viewports.push_back(new PApplicationViewport{960, 0, 960, 1080});
  app->m_viewports.push_back(new PApplicationViewport{5, 5, 0, 7}); // empty: left alone
  app->requestResize(1280, 721);
  ASSERT_EQ(app->resize(), 0u);
  EXPECT_EQ(app->m_viewports[0]->width, 640u);
  EXPECT_EQ(app->m_viewports[0]->height, 721u);
  EXPECT_EQ(app->m_viewports[1]->x, 640u);
  EXPECT_EQ(app->m_viewports[1]->width, 640u);
  EXPECT_EQ(app->m_viewports[2]->x, 5u);
  EXPECT_EQ(app->m_viewports[2]->height, 7u);
  EXPECT_EQ(PRendering::getD3D11RenderState()->backBufferHeight, 721u);
}

// A viewport that records where the renderer's viewport was when it rendered
// and how often it was told about a rectangle change or released.
class NotingViewport : public PApplicationViewport {
public:
  NotingViewport(uint32_t x_, uint32_t y_, uint32_t w, uint32_t h, std::vector<std::string>* log_)
      : PApplicationViewport(x_, y_, w, h), log(log_) {}
  PResult render() override {
    const PResult result = PApplicationViewport::render();
    const PRendering::PViewportRect& rect = renderer->viewport();
    log->push_back("vp " + std::to_string(rect.x) + "," + std::to_string(rect.y) + "," + std::to_string(rect.width) +
                   "," + std::to_string(rect.height));
    return result;
  }
  PResult rectChanged() override {
    ++changes;
    return 0;
  }
  PResult release() override {
    log->push_back("release");
    return 0;
  }
  std::vector<std::string>* log;
  int changes = 0;
};

TEST(ApplicationViewportTest, SetRectFitsTheAspectCentred) {
  struct Case {
    float aspect;
    uint32_t in[4];
    uint32_t out[4];
  } cases[] = {
      {16.0f / 9.0f, {0, 0, 1000, 1000}, {0, 219, 1000, 562}},  // bars above and below
      {1.0f, {3, 4, 50, 70}, {3, 4, 50, 70}},                   // any rectangle unchanged
      {1.0f, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {16.0f / 9.0f, {0, 0, 1000, 100}, {411, 0, 177, 100}},    // too tall at full width: bars left and right
      {16.0f / 9.0f, {10, 0, 1600, 900}, {10, 0, 1600, 900}},   // exact fit: no bar above, full height
      {2.0f, {0, 20, 200, 200}, {0, 70, 200, 100}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> log;
    NotingViewport viewport(99, 99, 99, 99, &log);
    viewport.aspect = c.aspect;
    viewport.setRect(c.in[0], c.in[1], c.in[2], c.in[3]);
    EXPECT_EQ(viewport.x, c.out[0]) << c.aspect << " " << c.in[2] << "x" << c.in[3];
    EXPECT_EQ(viewport.y, c.out[1]) << c.aspect << " " << c.in[2] << "x" << c.in[3];
    EXPECT_EQ(viewport.width, c.out[2]) << c.aspect << " " << c.in[2] << "x" << c.in[3];
    EXPECT_EQ(viewport.height, c.out[3]) << c.aspect << " " << c.in[2] << "x" << c.in[3];
    EXPECT_EQ(viewport.changes, 1);
  }
}

TEST(ApplicationViewportTest, RenderWithoutAnApplicationIsMissing) {
  ASSERT_EQ(PApplication::getInstance(), nullptr);
  PRendering::PRenderer renderer;
  PApplicationViewport viewport{0, 0, 10, 10};
  viewport.renderer = &renderer;
  EXPECT_EQ(viewport.render(), kResultMissing);
}

TEST_F(FrameworkTest, ViewportsRenderBottomUpAndTheFullWindowComesBack) {
  start();
  app->stepFrame();
  std::vector<std::string> viewportLog;
  auto* top = new NotingViewport(0, 0, 640, 100, &viewportLog);
  auto* right = new NotingViewport(640, 360, 640, 360, &viewportLog);
  top->renderer = app->m_renderer;
  right->renderer = app->m_renderer;
  app->m_viewports = {top, right};
  app->m_stereoscopic.m_stereoscopicEnabled = true;
  app->m_stereoscopic.m_eyeSeparation = 7.5f;
  ASSERT_EQ(app->stepFrame(), 0u);
  // A 720-pixel window: y 0 with height 100 is renderer y 620.
  const std::vector<std::string> expected = {"vp 0,620,640,100", "vp 640,0,640,360"};
  EXPECT_EQ(viewportLog, expected);
  EXPECT_FLOAT_EQ(top->stereoscopic.m_eyeSeparation, 7.5f);
  const PRendering::PViewportRect& full = app->m_renderer->viewport();
  EXPECT_EQ(full.y, 0);
  EXPECT_EQ(full.width, 1280u);
  EXPECT_EQ(full.height, 720u);
  // A resize tells each viewport; shutdown releases each before deleting it.
  app->requestResize(1280, 720);
  ASSERT_EQ(app->resize(), 0u);
  EXPECT_EQ(top->changes, 1);
  EXPECT_EQ(right->changes, 1);
  viewportLog.clear();
  ASSERT_EQ(app->shutdown(), 0u);
  started = false;
  EXPECT_EQ(viewportLog, (std::vector<std::string>{"release", "release"}));
  EXPECT_TRUE(app->m_viewports.empty());
}

TEST_F(FrameworkTest, ResizeAfterAnEmptyBackBufferLeavesViewportsUnscaled) {
  start();
  app->m_viewports.push_back(new PApplicationViewport{10, 20, 300, 200});
  app->m_viewports.push_back(new PApplicationViewport{310, 20, 300, 200});
  PRendering::getD3D11RenderState()->backBufferWidth = 0;
  PRendering::getD3D11RenderState()->backBufferHeight = 0;
  app->requestResize(1920, 1080);
  ASSERT_EQ(app->resize(), 0u);
  EXPECT_EQ(app->m_viewports[1]->x, 310u);
  EXPECT_EQ(app->m_viewports[1]->width, 300u);
}

TEST_F(FrameworkTest, OverlayShowsTheWholeReadmeUnderItsHeader) {
  ImGuiContext* context = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr; // no settings file in the working folder
  io.DisplaySize = ImVec2(1280.0f, 720.0f);
  unsigned char* pixels = nullptr;
  int width = 0;
  int height = 0;
  io.Fonts->GetTexDataAsAlpha8(&pixels, &width, &height);
  // Longer than a formatting buffer of 3 KB: every line must be drawn.
  auto verticesFor = [&](const std::string& text, bool open) {
    app->m_readmeText = text;
    ImGui::NewFrame();
    ImGui::SetNextWindowSize(ImVec2(1200.0f, 700.0f));
    ImGui::Begin("Overlay");
    ImGui::SetNextItemOpen(open);
    EXPECT_EQ(app->drawDebugOverlay(), 0u);
    ImGui::End();
    ImGui::Render();
    return ImGui::GetDrawData()->TotalVtxCount;
  };
  std::string shortText;
  std::string longText;
  for (int32_t i = 0; i < 40; ++i) {
    shortText += "line\n";
  }
  for (int32_t i = 0; i < 1000; ++i) {
    longText += "line\n";
  }
  const int closed = verticesFor(longText, false);
  const int openShort = verticesFor(shortText, true);
  const int openLong = verticesFor(longText, true);
  ImGui::DestroyContext(context);
  EXPECT_GT(openShort, closed);
  EXPECT_GT(openLong, openShort);
}

TEST_F(FrameworkTest, ShutdownOrderAndRenderThreadStopped) {
  start();
  app->stepFrame();
  app->log.clear();
  ASSERT_EQ(app->shutdown(), 0u);
  started = false;
  EXPECT_EQ(app->log, "exitScene,exitApp,");
  EXPECT_FALSE(PRendering::PRenderThread::getInstance().isRunning());
  EXPECT_EQ(app->m_commandBlock, nullptr);
  EXPECT_EQ(app->m_scratchBlock, nullptr);
}

// run binds the platform's mouse and keyboard; a key pressed on the device
// reaches input evaluation after updateInputs and the next frame's latch; shutdown
// takes the devices away.
TEST_F(FrameworkTest, InputDevicesFromRunToShutdown) {
  Platform::Input::VirtualInput input;
  Platform::Input::ScopedInput inputScope(&input);
  start();
  PFramework::PInputMapper& mapper = app->m_inputMapper;
  ASSERT_NE(nullptr, mapper.keyboard(0));
  ASSERT_NE(nullptr, mapper.m_mouse);
  EXPECT_EQ(1u, mapper.m_devicesBound);
  input.setKey(Platform::Input::Scan::kA, true);
  ASSERT_EQ(0u, app->updateInputs());
  EXPECT_EQ(0, mapper.keyboard(0)->keyState(30));
  ASSERT_EQ(0u, app->stepFrame());
  EXPECT_EQ(1, mapper.keyboard(0)->keyState(30));
  ASSERT_EQ(0u, app->shutdown());
  started = false;
  EXPECT_EQ(nullptr, mapper.keyboard(0));
  EXPECT_EQ(nullptr, PFramework::findDevice(PFramework::kDeviceKeyboard, 0));
  EXPECT_EQ(nullptr, PFramework::findDevice(PFramework::kDeviceMouse, 0));
}

// ---------------------------------------------------------------- pacing

// A clock that moves by one step every time it is read.
class SteppingClock final : public Platform::Os::ClockSource {
public:
  explicit SteppingClock(int64_t stepTicks) : m_step(stepTicks) {}
  int64_t counterTicks() override { return m_ticks += m_step; }
  uint64_t milliseconds() override { return static_cast<uint64_t>(m_ticks / 10000); }

private:
  int64_t m_ticks = 0;
  int64_t m_step;
};

TEST(FramePacing, FramesStartOnePeriodApart) {
  SteppingClock clock(1000); // 0.1 ms per reading
  Platform::Os::ScopedClock guard(&clock);
  PTimer::setupClock();
  struct Case {
    uint32_t interval;
    double period;
  };
  const Case cases[] = {{0, 0.0}, {1, 1.0 / 60.0}, {2, 1.0 / 30.0}};
  const uint32_t savedInterval = presentInterval;
  for (const Case& c : cases) {
    presentInterval = c.interval;
    PFrameworkLoopState state;
    paceFrame(&state);
    EXPECT_GE(state.loopStartTime, 0.0);
    double previous = state.lastFrameMark;
    // The first frame waits one period after the loop start.
    EXPECT_GE(previous, c.period) << c.interval;
    EXPECT_LT(previous, c.period + 0.001) << c.interval;
    for (int32_t i = 0; i < 3; ++i) {
      paceFrame(&state);
      EXPECT_GE(state.lastFrameMark - previous, c.period) << c.interval;
      EXPECT_LT(state.lastFrameMark - previous, c.period + 0.001) << c.interval;
      previous = state.lastFrameMark;
    }
  }
  presentInterval = savedInterval;
}

// ---------------------------------------------------------------- window

TEST_F(FrameworkTest, UnhostedWindowAndItsMessages) {
  PFrameworkLoopState state;
  constructLoopState(&state, &app->m_settings);
  app->m_settings.hidden = true;
  TtySink sink;
  ASSERT_EQ(createMainWindow(&state), 0);
  ASSERT_NE(mainWindow, 0u);
  EXPECT_EQ(userData(mainWindow), &state);
  EXPECT_FALSE(windowShown(mainWindow));
  EXPECT_EQ(windowStyle(mainWindow), WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX);
  int32_t w = 0;
  int32_t h = 0;
  ASSERT_TRUE(clientRect(mainWindow, &w, &h));
  EXPECT_EQ(w, 1280);
  EXPECT_EQ(h, 720);

  struct Case {
    uint32_t message;
    uint64_t wParam;
    int64_t lParam;
    const char* printed;
    const char* slots;
    bool activeAfter;
  };
  const Case cases[] = {
      {WM_SIZE, SIZE_MINIMIZED, 0, "2:WM_SIZE : SIZE_MINIMIZED\n|", "", false},
      {WM_SIZE, SIZE_RESTORED, (600 << 16) | 800, "2:WM_SIZE  800x 600\n|", "", false},
      {WM_ACTIVATE, WA_CLICKACTIVE, 0, "2:WM_ACTIVATE : WA_CLICKACTIVE\n|", "", true},
      {WM_ACTIVATE, WA_INACTIVE, 0, "2:WM_ACTIVATE : WA_INACTIVE\n|", "", false},
      {WM_ACTIVATE, 7, 0, "2:WM_ACTIVATE : WA_????\?(00000007)\n|", "", false},
      {WM_ACTIVATE, WA_ACTIVE, 0, "2:WM_ACTIVATE : WA_ACTIVE\n|", "", true},
      {WM_DISPLAYCHANGE, 0, 0, "", "display,", true},
      {WM_DPICHANGED, 0, 0, "", "display,", true},
      {WM_COMMAND, (EN_UPDATE << 16) | 1, 0, "", "", true}, // console disabled
  };
  for (const Case& c : cases) {
    sink.log.clear();
    app->log.clear();
    EXPECT_EQ(sendMessage(mainWindow, c.message, c.wParam, c.lParam), 1) << c.message;
    EXPECT_EQ(sink.log, c.printed) << c.message;
    EXPECT_EQ(app->log, c.slots) << c.message;
    EXPECT_EQ(windowActive, c.activeAfter) << c.message;
  }
  EXPECT_TRUE(app->m_activationPending);
  // No resize comes from a size message.
  EXPECT_FALSE(app->m_resizePending);
  app->consoleEnabled = true;
  app->log.clear();
  sendMessage(mainWindow, WM_COMMAND, (EN_UPDATE << 16) | 1, 0);
  sendMessage(mainWindow, WM_COMMAND, (EN_UPDATE << 16) | 2, 0);
  EXPECT_EQ(app->log, "console,");

  EXPECT_EQ(sendMessage(mainWindow, WM_SYSKEYDOWN, VK_F10, 0), 1);
  EXPECT_EQ(sendMessage(mainWindow, WM_SYSKEYDOWN, 0x73, 0), 0); // the default procedure
  MinMaxInfo info{};
  sendMessage(mainWindow, WM_GETMINMAXINFO, 0, reinterpret_cast<intptr_t>(&info));
  EXPECT_EQ(info.maxTrackSize[0], 7680);
  EXPECT_EQ(info.maxSize[1], 4800);
  sendMessage(mainWindow, WM_DEVICECHANGE, 0x8004, 0);
  EXPECT_FALSE(inputDeviceRescanRequested);
  sendMessage(mainWindow, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, 0);
  EXPECT_TRUE(inputDeviceRescanRequested);
  // The next idle iteration enumerates and creates nothing.
  EXPECT_EQ(idleUpdate(), 0u);
  EXPECT_FALSE(inputDeviceRescanRequested);
  sendMessage(mainWindow, WM_MOVE, 0, 0);
  EXPECT_TRUE(window.cursorClipped());
  EXPECT_EQ(sendMessage(0, WM_CLOSE, 0, 0), 0); // no window
}

TEST_F(FrameworkTest, HostedWindowAndTheHostMessages) {
  const WindowHandle host = addHostWindow(640, 480);
  hostGiven = true;
  hostWindow = static_cast<int32_t>(host);
  PFrameworkLoopState state;
  constructLoopState(&state, &app->m_settings);
  createMainWindow(&state);
  EXPECT_TRUE(hostGiven);
  EXPECT_EQ(windowStyle(mainWindow), WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
  EXPECT_TRUE(windowShown(mainWindow));
  EXPECT_TRUE(app->m_resizePending);
  EXPECT_EQ(app->m_settings.width, 1u);

  // A host announcing itself gets the framework window back and becomes its parent.
  const WindowHandle second = addHostWindow(100, 100);
  sendMessage(mainWindow, registerWindowMessage("RADADMSG_HOSTHWND"), second, 0);
  EXPECT_EQ(hostWindow, static_cast<int32_t>(second));
  EXPECT_EQ(parentOf(mainWindow), second);
  SentMessage sent[4];
  ASSERT_EQ(hostMessages(sent, 4), 1);
  EXPECT_EQ(sent[0].window, second);
  EXPECT_EQ(sent[0].message, registerWindowMessage("RADADMSG_SENDHWND"));
  EXPECT_EQ(sent[0].wParam, mainWindow);
}

TEST_F(FrameworkTest, MissingHostAndExistingWindow) {
  hostGiven = true;
  hostWindow = 0x7777;
  setDeviceNotificationWorks(false);
  PFrameworkLoopState state;
  constructLoopState(&state, &app->m_settings);
  TtySink sink;
  createMainWindow(&state);
  EXPECT_FALSE(hostGiven);
  EXPECT_EQ(windowStyle(mainWindow) & WS_CAPTION, WS_CAPTION);
  EXPECT_EQ(sink.log, "3:Register device notification failed\n|");

  // An existing window is adopted, not created.
  resetMessages();
  const WindowHandle existing = addHostWindow(300, 200);
  app->m_settings.existingWindow = existing;
  createMainWindow(&state);
  EXPECT_EQ(mainWindow, existing);
  EXPECT_EQ(userData(existing), &state);
}

TEST_F(FrameworkTest, HostScanTakesTheFirstArgumentNamingHostWithAValue) {
  struct Case {
    const char* prefix;
    bool hosted;
  };
  const Case cases[] = {{"x-host=", true}, {"-host=", true}, {"/host=", false}};
  for (const Case& c : cases) {
    resetMessages();
    resetCommandLineSettings();
    const WindowHandle host = addHostWindow(640, 480);
    const std::string argument = c.prefix + std::to_string(host);
    char* arguments[] = {const_cast<char*>("zephal"), const_cast<char*>(argument.c_str())};
    PFrameworkLoopState state;
    constructLoopState(&state, &app->m_settings);
    ASSERT_EQ(startApplication(&state, arguments, 2), 0u) << argument;
    EXPECT_EQ(hostGiven, c.hosted) << argument;
    EXPECT_EQ(windowStyle(mainWindow) == (WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN), c.hosted) << argument;
    ASSERT_EQ(app->shutdown(), 0u);
  }
}

// ---------------------------------------------------------------- close

TEST_F(FrameworkTest, CloseRunsOnceOnTheNextMessage) {
  PFrameworkLoopState state;
  constructLoopState(&state, &app->m_settings);
  createMainWindow(&state);
  start();
  postMessage(mainWindow, WM_CLOSE, 0, 0);
  postMessage(mainWindow, WM_NULL, 0, 0);
  postMessage(mainWindow, WM_CLOSE, 0, 0);
  postMessage(mainWindow, WM_NULL, 0, 0);
  EXPECT_EQ(runMainLoop(&state), 0);
  started = false;
  EXPECT_EQ(app->shutdowns, 1);
  EXPECT_EQ(app->log, "exitScene,exitApp,");
  EXPECT_EQ(mainWindow, 0u);
  EXPECT_FALSE(PRendering::PRenderThread::getInstance().isRunning());
}

TEST_F(FrameworkTest, CloseInsideAPumpIsOnlyRecordedAndTheLoopRunsIt) {
  PFrameworkLoopState state;
  constructLoopState(&state, &app->m_settings);
  createMainWindow(&state);
  start();
  postMessage(mainWindow, WM_CLOSE, 0, 0);
  postMessage(mainWindow, WM_NULL, 0, 0);
  EXPECT_EQ(pumpAllMessages(&state), 0);
  EXPECT_FALSE(state.inPump);
  // Nothing was torn down inside the wait.
  EXPECT_EQ(app->shutdowns, 0);
  EXPECT_TRUE(closeDeferred());
  EXPECT_NE(mainWindow, 0u);
  EXPECT_EQ(runMainLoop(&state), 0);
  started = false;
  EXPECT_EQ(app->shutdowns, 1);
  EXPECT_FALSE(closeDeferred());
}

TEST_F(FrameworkTest, CloseArrivingDuringADeviceContextLockWait) {
  PFrameworkLoopState state;
  constructLoopState(&state, &app->m_settings);
  createMainWindow(&state);
  start();
  ASSERT_EQ(PRendering::ensureDeviceContextLockEvent(), 0u); // as the driver does before start-up
  PRendering::setPumpHooks(&pumpAllMessages, &state, &pumpOneMessage, &state);
  std::atomic<bool> held{false};
  std::thread holder([&] {
    PRendering::lockDeviceContext();
    held = true;
    Platform::Os::sleepMs(1300);
    PRendering::unlockDeviceContext();
  });
  while (!held) {
    std::this_thread::yield();
  }
  postMessage(mainWindow, WM_CLOSE, 0, 0);
  postMessage(mainWindow, WM_NULL, 0, 0);
  // The resize waits for the lock, pumping the close; it finishes unharmed.
  app->requestResize(1024, 768);
  EXPECT_EQ(app->resize(), 0u);
  holder.join();
  EXPECT_EQ(app->shutdowns, 0);
  EXPECT_EQ(queuedCount(), 0);
  EXPECT_EQ(runMainLoop(&state), 0);
  started = false;
  EXPECT_EQ(app->shutdowns, 1);
}

TEST_F(FrameworkTest, CloseArrivingWhileEndFrameWaitsForTheRenderThread) {
  PFrameworkLoopState state;
  constructLoopState(&state, &app->m_settings);
  createMainWindow(&state);
  start();
  PRendering::setPumpHooks(&pumpAllMessages, &state, &pumpOneMessage, &state);
  ASSERT_EQ(app->stepFrame(), 0u);
  PRendering::PRenderThread::getInstance().flush();
  // The next frame's work queues behind a slow item.
  PRendering::PRenderThread::getInstance().post([](void*, void*) { Platform::Os::sleepMs(2300); }, nullptr, nullptr);
  ASSERT_EQ(app->stepFrame(), 0u);
  postMessage(mainWindow, WM_CLOSE, 0, 0);
  postMessage(mainWindow, WM_NULL, 0, 0);
  // endFrame waits for that frame, pumping one message per step; the close
  // handling does not run under it.
  EXPECT_EQ(app->stepFrame(), 0u);
  EXPECT_LT(queuedCount(), 2);
  EXPECT_EQ(app->shutdowns, 0);
  EXPECT_NE(mainWindow, 0u);
  EXPECT_EQ(runMainLoop(&state), 0);
  started = false;
  EXPECT_EQ(app->shutdowns, 1);
}

TEST_F(FrameworkTest, SignalPostsCloseThenNull) {
  PFrameworkLoopState state;
  constructLoopState(&state, &app->m_settings);
  createMainWindow(&state);
  start();
  installCloseSignals();
  std::raise(SIGTERM);
  EXPECT_EQ(runMainLoop(&state), 0);
  started = false;
  EXPECT_EQ(app->shutdowns, 1);
}

// ---------------------------------------------------------------- loop ends

TEST_F(FrameworkTest, LoopExitCodeFollowsWhyItEnded) {
  struct Case {
    PResult result;   // what the frame after the third answers
    bool stop;        // the application stops itself instead
    int32_t exitCode;
  };
  const Case cases[] = {{17, false, 0}, {9, true, 0}, {9, false, 1}, {3, false, 1}};
  for (const Case& c : cases) {
    resetMessages();
    PFrameworkLoopState state;
    constructLoopState(&state, &app->m_settings);
    createMainWindow(&state);
    ASSERT_EQ(app->run(nullptr, 0), 0u);
    app->frameLimit = 3;
    app->frameLimitResult = c.result;
    app->stopAtLimit = c.stop;
    EXPECT_EQ(runMainLoop(&state), c.exitCode) << c.result << " stop " << c.stop;
    EXPECT_EQ(app->shutdowns, 1) << c.result;
    EXPECT_GE(app->m_frameCount, 3u) << c.result;
    app->shutdowns = 0;
  }
}

// ---------------------------------------------------------------- VR switch

TEST_F(FrameworkTest, VrSwitchTable) {
  Platform::Vr::FakeHeadset headset(Platform::Vr::HeadsetInfo{1, 1000, 900});
  Platform::Vr::ScopedRuntime runtimeGuard(&headset);
  app->m_vrRequest = 1;
  PFrameworkLoopState state;
  constructLoopState(&state, &app->m_settings);
  ASSERT_NE(hmdDeviceInUse(), nullptr);
  ASSERT_EQ(startApplication(&state, nullptr, 0), 0u);
  started = true;
  PVr::PHmdDevice* device = activeHmdDevice();
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(hmdDeviceInUse(), device);
  // A headset in use renders at its per-eye size and gets a tracker.
  EXPECT_EQ(app->m_settings.width, 1000u);
  ASSERT_NE(app->m_vrTracker, nullptr);
  EXPECT_EQ(app->m_vrTracker->m_framePeriodMicroseconds, 11111u);

  struct Case {
    uint32_t inEffect;
    uint32_t requested;
    const char* printed;
    bool inUseAfter;
    uint32_t widthAfter;
  };
  const Case cases[] = {
      {0, 1, "0:Switching out of VR mode...|2:Finished!\n|", false, device->m_monitorWidth},
      {1, 0, "0:Switching into VR mode...|2:Finished!\n|", true, 1000},
      {0, 0, "", true, 1000},
      {1, 7, "2:Finished!\n|", true, 1000},
  };
  for (const Case& c : cases) {
    device->m_displayMode = c.inEffect;
    device->m_requestedDisplayMode = c.requested;
    TtySink sink;
    EXPECT_EQ(idleUpdate(), 0u);
    EXPECT_EQ(sink.log, c.printed) << c.inEffect << c.requested;
    EXPECT_EQ(hmdDeviceInUse() != nullptr, c.inUseAfter) << c.inEffect << c.requested;
    EXPECT_EQ(app->m_settings.width, c.widthAfter) << c.inEffect << c.requested;
  }
  releaseGraphics();
  EXPECT_EQ(activeHmdDevice(), nullptr);
  EXPECT_EQ(hmdDeviceInUse(), nullptr);
}

TEST_F(FrameworkTest, HeadsetThatCannotStartRunsOnTheMonitor) {
  app->m_vrRequest = 1;
  PFrameworkLoopState state;
  constructLoopState(&state, &app->m_settings);
  ASSERT_NE(hmdDeviceInUse(), nullptr);
  ASSERT_EQ(startApplication(&state, nullptr, 0), 0u); // the runtime is absent
  started = true;
  EXPECT_EQ(hmdDeviceInUse(), nullptr);
  EXPECT_EQ(activeHmdDevice(), nullptr);
  EXPECT_EQ(app->m_settings.width, 1280u);
  EXPECT_EQ(app->m_vrTracker, nullptr);
}

TEST_F(FrameworkTest, GameStartingOnTheMonitorLeavesTheHeadsetForLater) {
  Platform::Vr::FakeHeadset headset(Platform::Vr::HeadsetInfo{2, 1000, 900});
  Platform::Vr::ScopedRuntime runtimeGuard(&headset);
  app->m_vrRequest = 1;
  app->m_settings.startInMonitorMode = true;
  PFrameworkLoopState state;
  constructLoopState(&state, &app->m_settings);
  TtySink sink;
  ASSERT_EQ(startApplication(&state, nullptr, 0), 0u);
  started = true;
  EXPECT_NE(sink.log.find("0:Starting in non VR mode...|"), std::string::npos) << sink.log;
  EXPECT_EQ(hmdDeviceInUse(), nullptr);
  ASSERT_NE(activeHmdDevice(), nullptr);
  EXPECT_EQ(activeHmdDevice()->m_displayMode, PVr::PHmdDevice::kModeMonitor);
  EXPECT_EQ(app->m_vrTracker, nullptr);
  releaseGraphics();
}

// ---------------------------------------------------------------- driver

class FrameworkMainTest : public FrameworkTest {
protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(FrameworkMainTest, HelpPrintsTheUsageAfterTheBoot) {
  const char* argv[] = {"/opt/zephal", "-resolution=1080p", "/help"};
  TtySink sink;
  EXPECT_EQ(frameworkMain(3, const_cast<char**>(argv)), 0);
  EXPECT_EQ(app->log, "boot,");
  EXPECT_NE(sink.log.find("2:Usage: zephal -resolution="), std::string::npos) << sink.log;
  EXPECT_EQ(mainWindow, 0u);
}

TEST_F(FrameworkMainTest, RefusedBootEndsWithZero) {
  app->bootResult = 9;
  const char* argv[] = {"zephal", "-hidden"};
  EXPECT_EQ(frameworkMain(2, const_cast<char**>(argv)), 0);
  EXPECT_EQ(app->log, "boot,");
}

// Engine start-up changes process-wide state for good: full runs happen in a
// child process each, which exits 0 when every check held.
[[noreturn]] void runFramesAndExit(RecordingApp* app) {
  app->frameLimit = 5;
  const char* argv[] = {"zephal", "-hidden", "-timestep=0.5", "-vsync=1"};
  const int32_t code = frameworkMain(4, const_cast<char**>(argv));
  const bool ok = code == 0 && app->shutdowns == 1 && app->m_frameCount >= 5 &&
                  !PRendering::PRenderThread::getInstance().isRunning() &&
                  PRendering::renderInterfaceInfo().presentInterval == 0 && fixedTimestep == 0.5f &&
                  app->log.find("exitScene,exitApp,") != std::string::npos;
  std::exit(ok ? 0 : 2);
}

[[noreturn]] void failFrameAndExit(RecordingApp* app) {
  app->frameLimit = 2;
  app->frameLimitResult = 3;
  const char* argv[] = {"zephal", "-hidden"};
  const int32_t code = frameworkMain(2, const_cast<char**>(argv));
  std::exit(code == 1 && app->shutdowns == 1 ? 0 : 2);
}

[[noreturn]] void failStartAndExit(RecordingApp* app) {
  app->initResult = 7;
  const char* argv[] = {"zephal", "-hidden"};
  const int32_t code = frameworkMain(2, const_cast<char**>(argv));
  std::exit(code == 1 && !PRendering::PRenderThread::getInstance().isRunning() ? 0 : 2);
}

[[noreturn]] void constructAndStartEngine() {
  // The constructor prepares its ten modules; engine start-up runs them again.
  RecordingApp second;
  const bool prepared = PSerialization::PUtilitySerialization::isReady();
  const PResult started = initializeEngine();
  terminateEngine();
  std::exit(prepared && started == kResultOk ? 0 : 2);
}

TEST_F(FrameworkMainTest, ConstructorPreparesTheModulesAndEngineStartUpRunsThemAgain) {
  EXPECT_EXIT(constructAndStartEngine(), ::testing::ExitedWithCode(0), "");
}

TEST_F(FrameworkMainTest, RunsFramesUntilTheApplicationEndsAndJoinsItsThreads) {
  EXPECT_EXIT(runFramesAndExit(app), ::testing::ExitedWithCode(0), "");
}

TEST_F(FrameworkMainTest, FailingFrameEndsTheProcessWithOne) {
  EXPECT_EXIT(failFrameAndExit(app), ::testing::ExitedWithCode(0), "");
}

TEST_F(FrameworkMainTest, FailedStartUpTakesTheFailurePath) {
  EXPECT_EXIT(failStartAndExit(app), ::testing::ExitedWithCode(0),
              "App failed during initApplication with error: \".*\" \\(7\\)");
}

} // namespace
} // namespace Radad::PFramework
