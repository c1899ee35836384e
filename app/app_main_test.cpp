#include "app/app_main.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/timer.h"
#include "engine/core/tty.h"
#include "game/main/game_spine.h"
#include "game/online/game_server.h"
#include "game/online/net_matching.h"
#include "game/save/graphics_settings_process.h"
#include "platform/gfx/swap_chain.h"
#include "platform/media/archive_fs.h"
#include "platform/os/os.h"
#include "platform/store/store.h"
#include "platform/window/window.h"
#include "system/app/app_test_fixture.h"
#include "system/app/local_user_file.h"
#include "system/app/startup_files.h"
#include "system/media/movie_player.h"
#include "system/mt/mt.h"
#include "system/net/msgpack_worker.h"
#include "system/platform_services/store_language.h"
#include "system/platform_services/store_platform.h"
#include "system/proc/init_proc.h"
#include "system/proc/proc_manager.h"
#include "system/proc/proc_menu.h"
#include "system/proc/sys_proc.h"
#include "system/render/event_hooks.h"
#include "system/render/sys_fade.h"
#include "system/testsupport/proc_fixture.h"
#include "system/ui/sys_dialog_msg.h"

namespace {

std::vector<std::string> g_messages;
void captureMessage(const char* text) { g_messages.emplace_back(text); }

// The shared application fixture over the game's application object, with
// message boxes captured and the language choice forgotten between tests.
class AppMainTest : public sysAppFixture<CAppMain> {
protected:
  void SetUp() override {
    g_messages.clear();
    appSetMessageSink(captureMessage);
    storeSetConfiguredLanguage("english");
    storeResetLanguageCache();
    appResetLanguages();
    sysAppFixture<CAppMain>::SetUp();
  }
  void TearDown() override {
    sysAppFixture<CAppMain>::TearDown();
    appSetMessageSink(nullptr);
    gameSetShutdownThreadId(-1);
    GetCmShareData()->flags = 0;
    storeSetConfiguredLanguage("english");
    storeResetLanguageCache();
  }
};

// ---- boot

TEST_F(AppMainTest, BootRefusesScreensBelow1280x720AndUndoesTheBaseBoot) {
  struct Case {
    uint32_t width;
    uint32_t height;
    bool boots;
  };
  const Case cases[] = {{1280, 720, true}, {1279, 1024, false}, {1920, 719, false}, {3840, 2160, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    g_messages.clear();
    window.setScreenSize(c.width, c.height);
    CAppMain local;
    const Radad::PResult result = local.registerScriptFunctions();
    if (c.boots) {
      EXPECT_EQ(result, 0u);
      EXPECT_TRUE(g_messages.empty());
      EXPECT_TRUE(store.started());
      EXPECT_TRUE(isFileMappingMutexValid());
      EXPECT_STREQ(local.m_title, "Kolventa Vessarine Tamurel");
      EXPECT_EQ(local.m_settings.resolutionId, 3);
    } else {
      EXPECT_EQ(result, 9u);
      ASSERT_EQ(g_messages.size(), 1u);
      EXPECT_EQ(g_messages[0], "Application cannot be launched. Monitor resolution unsupported. Click OK to exit.");
      // No exit step follows a refused boot: the store and the mutex are released here.
      EXPECT_FALSE(store.started());
      EXPECT_FALSE(isFileMappingMutexValid());
    }
    stopStorePlatform();
    closeFileMappingMutex();
  }
}

TEST_F(AppMainTest, BootFailureOfTheStoreClosesTheMutexToo) {
  store.setStartFails(true);
  EXPECT_EQ(app->registerScriptFunctions(), 9u);
  EXPECT_FALSE(isFileMappingMutexValid());
}

TEST(AppMainMessages, LocalisedByStoreLanguageWithEnglishForTheRest) {
  EXPECT_STREQ(appScreenSizeMessage(storeLanguageIndex("japanese")),
               "Application cannot be launched. Monitor resolution unsupported. Click OK to exit.");
  EXPECT_STREQ(appAdapterMessage(storeLanguageIndex("japanese")),
               "Graphics adapter does not meet the minimum requirements.");
  EXPECT_STREQ(appAdapterMessage(storeLanguageIndex("french")),
               "L'adaptateur graphique ne remplit pas les conditions requises.");
  EXPECT_STREQ(appScreenSizeMessage(storeLanguageIndex("latam")),
               "La aplicación no puede iniciarse. Resolución del monitor incompatible. Haz clic en OK para salir.");
  for (int32_t index : {0, 6, 7, 8, 11, 16, 18, 19, 21}) {
    EXPECT_STREQ(appScreenSizeMessage(index), appScreenSizeMessage(1)) << index;
  }
}

// ---- languages

TEST(AppMainLanguages, BootLanguageZeroOrTwentyWinsElseTheStoreDecides) {
  struct Case {
    int32_t boot;
    int32_t store;
    int32_t text;
    int32_t voice;
  };
  const Case cases[] = {
      {0, 2, 0, 0},   // boot Japanese wins
      {20, 4, 20, 20}, // boot Latin-American Spanish wins
      {2, 4, 4, 4},   // any other boot language is ignored
      {1, 22, 2, 2},  // store index 22 gives French
      {1, 7, 1, 1},   // an unlisted index gives English
      {1, 17, 17, 17},
  };
  for (const Case& c : cases) {
    int32_t text = -1;
    int32_t voice = -1;
    appChooseLanguages(c.boot, c.store, &text, &voice);
    EXPECT_EQ(text, c.text) << c.boot << "/" << c.store;
    EXPECT_EQ(voice, c.voice) << c.boot << "/" << c.store;
  }
  EXPECT_STREQ(appLanguageCode(20), "nsp");
  EXPECT_STREQ(appLanguageCode(17), "brp");
  EXPECT_EQ(appLanguageCode(22), nullptr);
}

// ---- paths

TEST(AppMainPaths, MakeDataPathDropsOneLeadingSeparatorAndUsesSlashes) {
  CAppMain app;
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"\\effb\\sds.bin", "effb/sds.bin"},
      {"//data/x", "/data/x"},
      {"/effb/sds.bin", "effb/sds.bin"},
      {"plain", "plain"},
      {"", ""},
  };
  for (const Case& c : cases) {
    char out[64];
    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(app.makeDataPath(out, c.in), static_cast<int32_t>(std::strlen(c.out) + 1)) << c.in;
    EXPECT_STREQ(out, c.out);
    EXPECT_EQ(app.makeDataPath(nullptr, c.in), static_cast<int32_t>(std::strlen(c.out) + 1));
  }
  EXPECT_EQ(app.makeDataPath(nullptr, nullptr), 0);
}

TEST(AppMainPaths, TranslatePathMapsTheDataRootOnly) {
  CAppMain app;
  char out[64] = "untouched";
  app.translatePath(out, "/data/chr/a.bin");
  EXPECT_STREQ(out, "/mnt0/chr/a.bin");
  std::strcpy(out, "untouched");
  app.translatePath(out, "/sys/x");
  EXPECT_STREQ(out, "untouched");
}

// ---- scrambled archive entries

TEST(AppMainUnscramble, RestoresFirstAndLastBlocksOfTaggedFilesOnly) {
  struct Case {
    int64_t size;
    const char* attribute;
    int64_t firstEnd;   // bytes [0, firstEnd) inverted
    int64_t lastStart;  // bytes [lastStart, size) inverted
  };
  const Case cases[] = {
      {31, "CRI_CFATTR:ENC", 0, 31},
      {40, "CRI_CFATTR:ENC", 32, 40},
      {64, "CRI_CFATTR:ENC", 32, 32},
      {100, "CRI_CFATTR:ENC,more", 32, 68},
      {100, "CRI_CFATTR:EN", 0, 100},
      {100, nullptr, 0, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + (c.attribute != nullptr ? c.attribute : "(none)"));
    std::vector<uint8_t> bytes = sysTestPattern(static_cast<size_t>(c.size), 3);
    const std::vector<uint8_t> original = bytes;
    Platform::Media::FileAttributes attributes{"x", c.attribute, c.size};
    EXPECT_EQ(CAppMain::UnscrambleArchiveFile(nullptr, &attributes, bytes.data(), c.size), 0);
    for (int64_t i = 0; i < c.size; ++i) {
      const bool inverted = i < c.firstEnd || i >= c.lastStart;
      ASSERT_EQ(bytes[i], inverted ? static_cast<uint8_t>(~original[i]) : original[i]) << i;
    }
  }
  uint8_t byte = 5;
  EXPECT_EQ(CAppMain::UnscrambleArchiveFile(nullptr, nullptr, &byte, 1), 0);
  EXPECT_EQ(byte, 5);
}

// ---- the request state stepped to a stop

TEST(AppMainStopActivity, StepsTheRequestStateToAStop) {
  struct Case {
    int32_t state;
    int32_t stateAfter;
    int32_t idAfter;
    int32_t value0After;
    int32_t value1After;
  };
  const Case cases[] = {
      {0, 0, -1, 5, 6}, {1, 7, -1, 0, 0}, {2, 3, 9, 5, 0}, {3, 3, 9, 5, 0}, {4, 6, -1, 5, 6},
      {5, 7, -1, 0, 0}, {6, 6, 9, 5, 6},  {7, 7, -1, 5, 0}, {8, 8, -1, 5, 0},
  };
  CAppMain app;
  for (const Case& c : cases) {
    GameRequestState& request = gameRequestState();
    request.state = c.state;
    request.requestId = 9;
    request.values[0] = 5;
    request.values[1] = 6;
    gameLoaderRequest().values[0] = 3;
    gameLoaderRequest().pending.store(4);
    app.stopActivity();
    EXPECT_EQ(request.state, c.stateAfter) << c.state;
    EXPECT_EQ(request.requestId, c.idAfter) << c.state;
    EXPECT_EQ(request.values[0], c.value0After) << c.state;
    EXPECT_EQ(request.values[1], c.value1After) << c.state;
    EXPECT_EQ(gameLoaderRequest().values[0], 0);
    EXPECT_EQ(gameLoaderRequest().pending.load(), 0);
  }
  gameRequestState() = GameRequestState{};
}

TEST(AppMainStopActivity, AsksAnActiveGameMainToEnd) {
  CAppMain app;
  CGameMain game;
  CGameMain::setInstance(&game);
  game.requestedMode = CGameMain::kModeField;
  app.stopActivity();
  EXPECT_EQ(game.requestedMode, CGameMain::kModeField); // the world is not active: no request
  game.worldActive = true;
  app.stopActivity();
  EXPECT_EQ(game.requestedMode, CGameMain::kModeNone);
  EXPECT_EQ(game.endCode, 1);
  CGameMain::setInstance(nullptr);
  gameRequestState() = GameRequestState{};
}

// ---- the whole run

TEST_F(AppMainTest, RunsFramesWithTheNullServicesAndExits) {
  start();
  ASSERT_NE(CMoviePlayer::getInstance(), nullptr);
  ASSERT_NE(CSysMsgPackWorkerThread::getInstance(), nullptr);
  EXPECT_TRUE(CSysMsgPackWorkerThread::getInstance()->isStarted());
  sysMsgPackRequest request{"x", 1};
  EXPECT_EQ(CSysMsgPackWorkerThread::submit(nullptr, &request), -1);
  EXPECT_EQ(appTextLanguage(), 1);
  EXPECT_EQ(app->hdrOutput, 1);
  frames(5);
  EXPECT_GT(CMoviePlayer::getInstance()->rounds(), 0u);
  EXPECT_EQ(coinCheckerSteps(), 5u);
  // As the exit finds no shutdown micro-thread (-1), it does not wait.
  EXPECT_EQ(gameShutdownThreadId(), -1);
  app->shutdown();
  started = false;
  EXPECT_EQ(CMoviePlayer::getInstance(), nullptr);
  EXPECT_EQ(CSysMsgPackWorkerThread::getInstance(), nullptr);
}

TEST_F(AppMainTest, OnlineSuspendedBitHoldsTheCheckers) {
  start();
  frames(2);
  EXPECT_EQ(loginBonusCheckerSteps(), 2u);
  GetCmShareData()->flags |= CCmShareData::kOnlineSuspended;
  frames(3);
  EXPECT_EQ(loginBonusCheckerSteps(), 2u);
  GetCmShareData()->flags = 0;
  frames(1);
  EXPECT_EQ(loginBonusCheckerSteps(), 3u);
}

int32_t g_shutdownRounds = 0;
void shutdownBody(MTCB*) {
  while (++g_shutdownRounds < 4) {
    MtWait(0);
  }
}

TEST_F(AppMainTest, ExitWaitsForTheGameShutdownMicroThread) {
  start();
  frames(1);
  g_shutdownRounds = 0;
  const int32_t id = MtCreateId(shutdownBody, "GameShutdown", 0x4000, 100, 0);
  ASSERT_GT(id, 0);
  gameSetShutdownThreadId(id);
  app->shutdown();
  started = false;
  EXPECT_EQ(g_shutdownRounds, 4);
}

TEST(AppMainSpine, ShutdownThreadIdIsNeverZero) {
  gameSetShutdownThreadId(0);
  EXPECT_EQ(gameShutdownThreadId(), -1);
  gameSetShutdownThreadId(7);
  EXPECT_EQ(gameShutdownThreadId(), 7);
  gameSetShutdownThreadId(-1);
}

TEST_F(AppMainTest, SystemErrorDialogSavesAndRestoresTheFade) {
  start();
  frames(1);
  CSysFade* fade = CSysFade::getInstance();
  ASSERT_NE(fade, nullptr);
  fade->timer = 1234;
  app->dialogRequested = 1;
  frames(1);
  ASSERT_NE(app->dialog, nullptr);
  EXPECT_STREQ(app->dialog->text(), "A system error has occurred.");
  EXPECT_EQ(fade->timer, 999500000);
  EXPECT_EQ(app->savedFadeTimer, 1234);
  EXPECT_TRUE(app->isDialogActive());
  app->dialog->finish(1);
  frames(1);
  EXPECT_EQ(app->dialog, nullptr);
  EXPECT_EQ(fade->timer, 1234);
  EXPECT_EQ(app->m_windowFlag, 0);
  EXPECT_FALSE(app->isDialogActive());
  EXPECT_EQ(app->dialogRequested, 0);

  // The game main the game start-up made.
  CGameMain* game = CGameMain::getInstance();
  ASSERT_NE(game, nullptr);
  app->dialogRequested = 1;
  frames(1);
  ASSERT_NE(app->dialog, nullptr);
  app->dialog->finish(0);
  frames(1);
  EXPECT_EQ(app->m_windowFlag, 1);
  EXPECT_NE(game->stateFlags & CGameMain::kStateDialogAccepted, 0u);
}

TEST_F(AppMainTest, DisplayModesAreCachedAndAtLeast1280x720) {
  start();
  const Radad::PArray<sysDisplayMode>& modes = app->enumerateDisplayModes();
  for (uint32_t i = 0; i < modes.count(); ++i) {
    EXPECT_GE(modes[i].width, 1280u);
    EXPECT_GE(modes[i].height, 720u);
  }
  const sysDisplayMode* first = modes.data();
  EXPECT_EQ(app->enumerateDisplayModes().data(), first);
}

TEST_F(AppMainTest, AltEnterRaisesTheSettingsChangedFlag) {
  start();
  processGraphicsSettings(); // reads and clears the flag initialisation raised
  ASSERT_FALSE(graphicsSettingsChanged());
  // The window's keyboard hook reaches the application through its base.
  EXPECT_EQ(window.injectKey(Platform::Window::kHookAction, Platform::Window::kKeyReturn,
                             Platform::Window::kKeyFlagAltDown),
            1);
  EXPECT_EQ(app->getWindowMode(), CAppMainBase::kBorderlessDesktop);
  EXPECT_TRUE(graphicsSettingsChanged());
}

int32_t g_saves = 0;
bool countSave(const sysGraphicsSettings&) {
  ++g_saves;
  return true;
}

TEST_F(AppMainTest, SettingsAreSavedOnceAtStartThenOnlyWhenTheyChange) {
  start();
  EXPECT_TRUE(graphicsSettingsChanged());
  frames(2);
  // The first frames wrote "GRPCFG.BIN" into the user folder; it reads back.
  sysGraphicsSettings read{};
  ASSERT_TRUE(loadGraphicsSettingsRecord(&read));
  EXPECT_EQ(std::memcmp(&read, &appliedGraphicsSettings(), sizeof read), 0);

  GraphicsSettingsStore counting;
  counting.load = loadGraphicsSettings;
  counting.save = countSave;
  setGraphicsSettingsStore(counting);
  g_saves = 0;
  // Frames without a change write nothing.
  frames(3);
  EXPECT_EQ(g_saves, 0);
  app->setVsync(!app->getVsync());
  frames(2);
  EXPECT_EQ(g_saves, 1);
}

} // namespace

// ---- developer procs from scripted input

TEST_F(AppMainTest, ProcMenuStartsInputTestFromAScriptedPadTrace) {
  sysProcMenu::setShownCategory(0);
  sysProcMenu::setCursor(0);
  CaptureTty tty;
  // The system's first proc, made after the game's, is the one found: the run
  // starts on the developer menu instead of the boot screen.
  CInitProc menuFirst;
  start();
  // The test procs and the calibration are registered by the start-up hooks.
  ASSERT_NE(sysProcManager::findProc("Calibration"), nullptr);
  for (const char* name : {"MouseTest", "KbTest", "PadTest"}) {
    EXPECT_NE(sysProcManager::findProc(name), nullptr) << name;
  }
  int32_t index = 0;
  sysProc* p = sysProc::categoryHead(0);
  for (; p != nullptr && std::string(p->name) != "InputTest"; p = p->categoryNext) {
    ++index;
  }
  ASSERT_NE(p, nullptr);
  EXPECT_GT(index, 0); // the calibration (order 0) is listed before it

  std::string trace = "*3\n";
  for (int32_t i = 0; i < index; ++i) {
    trace += "pad:4000\npad:0\n"; // Down, released
  }
  trace += "pad:4\npad:0 *20\n"; // Circle chooses
  ASSERT_TRUE(appPlayInputTrace(trace.c_str()));
  EXPECT_FALSE(appPlayInputTrace("pad:nothing\n"));
  frames(3 + 2 * index + 1 + 3);
  appStopInputTrace();
  EXPECT_STREQ(sysProcManager::getCurrentName(), "InputTest");
  EXPECT_EQ(sysProcMenu::cursor(), index);
  EXPECT_NE(tty.output.find("pad trg 00000 hold 00000"), std::string::npos);
  EXPECT_NE(tty.output.find("device pad"), std::string::npos);
  EXPECT_NE(tty.output.find("mouse trg"), std::string::npos);
}
