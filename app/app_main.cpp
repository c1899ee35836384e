#include "app/app_main.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/crash.h"
#include "engine/core/tty.h"
#include "engine/framework/framework_main.h"
#include "engine/world/world.h"
#include "game/data/message_table.h"
#include "game/data/module_globals.h"
#include "game/main/crash_hook.h"
#include "game/main/game_progress.h"
#include "game/main/game_spine.h"
#include "game/main/game_startup.h"
#include "game/main/start_procs.h"
#include "game/online/app_notifier.h"
#include "game/online/game_server.h"
#include "game/online/net_matching.h"
#include "game/present/time_rate.h"
#include "game/save/bumper_proc.h"
#include "game/save/graphics_settings_process.h"
#include "game/techrec/techrec_job.h"
#include "platform/input/input.h"
#include "platform/media/archive_fs.h"
#include "platform/os/whole_file.h"
#include "platform/window/window.h"
#include "system/app/app_hooks.h"
#include "system/app/input_trace.h"
#include "system/app/sys_accessors.h"
#include "system/input/input_hooks.h"
#include "system/app/local_user_file.h"
#include "system/app/startup_files.h"
#include "system/file/cri_fs.h"
#include "system/file/offs3.h"
#include "system/file/sys_file.h"
#include "system/media/cri_adx.h"
#include "system/media/effect_manager.h"
#include "system/media/movie_player.h"
#include "system/media/sound.h"
#include "system/mt/mt.h"
#include "system/net/msgpack_worker.h"
#include "system/net/ntwk_pfm.h"
#include "system/platform_services/achievement_client.h"
#include "system/platform_services/store_language.h"
#include "system/platform_services/store_platform.h"
#include "system/proc/calibration_proc.h"
#include "system/proc/proc_manager.h"
#include "system/proc/proc_menu.h"
#include "system/render/event_hooks.h"
#include "system/proc/sys_proc.h"
#include "system/render/render_system.h"
#include "system/render/sys_fade.h"
#include "system/ui/absolute_path.h"
#include "system/ui/sys_dialog_msg.h"
#include "system/ui/system_message_window.h"

namespace {

constexpr const char* kCaption = "Kolventa Vessarine Tamurel";
constexpr int32_t kResolutionPreset = 3;
constexpr int32_t kNetworkHeapArea = 21;
constexpr int32_t kEffectSettingsAlignment = 256;
constexpr const char* kEffectSettingsPath = "/effb/sds.bin";
constexpr const char* kScrambledTag = "CRI_CFATTR:ENC";
constexpr int32_t kScrambledBlock = 32;
constexpr int32_t kFadeTimerDialog = 999500000;
constexpr int32_t kFadeTimerIdle = 999000000;

struct LanguageCode {
  int32_t index;
  const char* code;
};
constexpr LanguageCode kLanguageCodes[kAppLanguageCount] = {
    {0, "jpn"}, {1, "usa"}, {2, "fra"},  {3, "esp"},  {4, "ger"},  {5, "ita"},
    {8, "rus"}, {9, "kor"}, {10, "cht"}, {11, "chs"}, {17, "brp"}, {20, "nsp"},
};

int32_t g_textLanguage = -1;
int32_t g_voiceLanguage = -1;

struct LocalisedText {
  int32_t index;
  const char* text;
};
constexpr LocalisedText kScreenSizeTexts[] = {
    {1, "Application cannot be launched. Monitor resolution unsupported. Click OK to exit."},
    {2, "Impossible de lancer l'application. Résolution du moniteur incompatible. Cliquez sur OK pour quitter."},
    {3, "No se puede lanzar la aplicación. La res. de pantalla es incompatible. Haz clic en Aceptar para salir."},
    {4, "Anwendung kann nicht gestartet werden. Bildschirmauflösung wird nicht unterstützt. Klicken Sie auf OK, um "
        "das Fenster zu schließen."},
    {5, "L'applicazione non può essere avviata. Risoluzione del monitor non supportata. Fare clic su OK per uscire."},
    {9, "현재의 모니터 해상도는 지원되지 않으므로 애플리케이션을 실행할 수 없습니다."},
    {10, "目前的螢幕解析度不在支援範圍內，因此無法開啟應用程式。"},
    {17, "Não foi possível iniciar o aplicativo. Resolução não suportada. Clique em OK para sair."},
    {20, "La aplicación no puede iniciarse. Resolución del monitor incompatible. Haz clic en OK para salir."},
};
constexpr LocalisedText kAdapterTexts[] = {
    {1, "Graphics adapter does not meet the minimum requirements."},
    {2, "L'adaptateur graphique ne remplit pas les conditions requises."},
    {3, "El adaptador gráfico no cumple con los requisitos mínimos."},
    {4, "Der Grafikadapter erfüllt die Mindestanforderungen nicht."},
    {5, "La scheda video non soddisfa i requisiti minimi."},
    {9, "그래픽 카드가 동작 환경에 맞지 않습니다."},
    {10, "所用顯卡不符合遊戲要求。"},
    {17, "Seu adaptador gráfico não atende aos requisitos mínimos."},
    {20, "El adaptador de gráficos no cuenta con los requisitos mínimos."},
};

template <std::size_t N>
const char* localised(const LocalisedText (&table)[N], int32_t index) {
  for (const LocalisedText& row : table) {
    if (row.index == index) {
      return row.text;
    }
  }
  return table[0].text; // English
}

void stderrSink(const char* text) { std::fprintf(stderr, "%s\n", text); }
AppMessageSink g_messageSink = stderrSink;

void showMessage(const char* text) { g_messageSink(text); }

bool isListedLanguage(int32_t language) { return appLanguageCode(language) != nullptr; }

// ---- hooks the base calls

int32_t dataPathMaker(char* destination, const char* path) {
  CAppMainBase* app = CAppMainBase::getInstance();
  return app != nullptr ? app->makeDataPath(destination, path) : 0;
}

void startFileThread() {
  CSysFile::setPathMaker(dataPathMaker);
  CCriFs::setAbsolutePathMaker(makeAbsolutePath);
  CSysFile::createInstance();
}

void shutdownFileThread() {
  CSysFile::shutdown();
  CSysFile::setPathMaker(nullptr);
}

// The effect settings reader over the manager's settings data.
COffs3 g_effectSettings;

void loadEffectSettings(CAppMainBase* app) {
  g_effectSettings.reset();
  CEffectManager* manager = CEffectManager::getInstance();
  CSysFile* files = CSysFile::instance();
  if (manager == nullptr || files == nullptr) {
    return;
  }
  char path[kSysFilePathSize];
  if (app->makeDataPath(nullptr, kEffectSettingsPath) > kSysFilePathSize) {
    return;
  }
  app->makeDataPath(path, kEffectSettingsPath);
  void* data = nullptr;
  const int32_t size = files->loadSync(&data, path, -1, -1, kEffectSettingsAlignment);
  if (size <= 0 || data == nullptr) {
    Radad::ttyPrintf(0, "effect settings: %s not found\n", path);
    return;
  }
  manager->settingsData = data;
  manager->settingsSize = static_cast<uint32_t>(size);
  if (g_effectSettings.parse(data, size)) {
    Radad::ttyPrintf(0, "effect settings: %s, %d rows\n", path, g_effectSettings.getCount(false));
  } else {
    Radad::ttyPrintf(0, "effect settings: %s is not a valid table\n", path);
  }
}

bool saveGraphicsSettingsFile(const sysGraphicsSettings& settings) { return saveGraphicsSettings(settings); }

// The proc menu moves and chooses with the system pad (keyboard arrows merge into it).
void menuPadReader(uint32_t* repeat, uint32_t* trigger) {
  *repeat = sysPadGetRepeat();
  *trigger = sysPadGetTrigger();
}

// The calibration proc, also made by the game modules' start-up pass: the
// second request returns the proc made first.
void registerCalibration() { sysRegisterCalibrationProc(); }
sysStartupHook g_calibrationHook{registerCalibration, nullptr};
bool g_calibrationHookPushed = false;

// A recorded input trace played through the virtual devices, one frame per frame.
struct ScriptedInput {
  Platform::Input::RecordedInput input;
  Platform::Input::ScopedInput scope{&input};
  bool started = false;
};
std::unique_ptr<ScriptedInput> g_scriptedInput;

// The environment variable naming a trace for the headless program.
constexpr const char* kInputTraceVariable = "RADAD_INPUT_TRACE";

void installHooks() {
  sysAppHooks& hooks = sysGetAppHooks();
  hooks.startFileThread = startFileThread;
  hooks.shutdownFileThread = shutdownFileThread;
  hooks.loadEffectSettings = loadEffectSettings;
  sysInstallInputHooks();
  sysInstallPadDecideQuery();
  sysProcMenu::setPadReader(menuPadReader);
  if (!g_calibrationHookPushed) {
    sysRegisterStartupHook(&g_calibrationHook);
    g_calibrationHookPushed = true;
  }
  GraphicsSettingsStore store;
  store.load = loadGraphicsSettings;
  store.save = saveGraphicsSettingsFile;
  setGraphicsSettingsStore(store);
}

// Binds a directory under the program's folder and logs the outcome.
int32_t bindDirectoryLogged(const char* path, int32_t priority, bool raw) {
  CCriFs* fs = CCriFs::instance();
  const int32_t id = fs != nullptr ? fs->bindDirectory(path, priority, raw) : 0;
  Radad::ttyPrintf(0, "mount: directory \"%s\" priority %d: %s\n", path, priority, id != 0 ? "bound" : "not bound");
  return id;
}

bool fileSystemReady() {
  CCriFs* fs = CCriFs::instance();
  return fs != nullptr && fs->isInitialized();
}

} // namespace

const char* appLanguageCode(int32_t language) {
  for (const LanguageCode& row : kLanguageCodes) {
    if (row.index == language) {
      return row.code;
    }
  }
  return nullptr;
}

void appChooseLanguages(int32_t bootLanguage, int32_t storeLanguage, int32_t* text, int32_t* voice) {
  const int32_t language = (bootLanguage == 0 || bootLanguage == 20) ? bootLanguage : storeLanguage;
  int32_t chosen = 1;
  if (isListedLanguage(language)) {
    chosen = language;
  } else if (language == 22) {
    chosen = 2;
  }
  *text = chosen;
  *voice = isListedLanguage(chosen) ? chosen : 1;
}

int32_t appTextLanguage() { return g_textLanguage; }
int32_t appVoiceLanguage() { return g_voiceLanguage; }
void appResetLanguages() {
  g_textLanguage = -1;
  g_voiceLanguage = -1;
}

const char* appScreenSizeMessage(int32_t storeLanguage) { return localised(kScreenSizeTexts, storeLanguage); }
const char* appAdapterMessage(int32_t storeLanguage) { return localised(kAdapterTexts, storeLanguage); }
void appSetMessageSink(AppMessageSink sink) { g_messageSink = sink != nullptr ? sink : stderrSink; }

bool appPlayInputTrace(const char* text) {
  std::vector<Platform::Input::FrameRecord> frames;
  std::string error;
  if (text == nullptr || !sysParseInputTrace(text, &frames, &error)) {
    Radad::ttyPrintf(1, "input trace: %s\n", text == nullptr ? "no text" : error.c_str());
    return false;
  }
  g_scriptedInput.reset();
  g_scriptedInput = std::make_unique<ScriptedInput>();
  for (const Platform::Input::FrameRecord& frame : frames) {
    g_scriptedInput->input.append(frame);
  }
  return true;
}

void appStopInputTrace() { g_scriptedInput.reset(); }

bool appPlayInputTraceFile(const char* path) {
  std::vector<uint8_t> bytes;
  std::string message;
  if (Platform::Os::readWholeFile(path, kInputTraceFileLimit, &bytes, &message) != Platform::Os::ReadFileResult::Ok) {
    Radad::ttyPrintf(1, "input trace: %s\n", message.c_str());
    return false;
  }
  const std::string text(bytes.begin(), bytes.end());
  const bool played = appPlayInputTrace(text.c_str());
  if (played) {
    Radad::ttyPrintf(0, "input trace: %s\n", path);
  }
  return played;
}

CAppMain::CAppMain() {
  // One line for every proc the run changes to.
  sysProcManager::setStartHook(
      [](const sysProc* proc) { Radad::ttyPrintf(0, "proc: %s\n", proc->name != nullptr ? proc->name : "?"); });
  // The game modules' ordered start-up follows the system's, which the base
  // constructor ran. The live progress block is one of its fixed objects.
  gameSetProgressBlockStep([] { liveGameProgress(); });
  registerGameMainProcesses();
  registerFrontEndProcesses();
  gameModuleStaticInit();
  for (auto& pair : slotIds) {
    pair[0] = -1;
    pair[1] = -1;
  }
}

CAppMain::~CAppMain() { delete dialog; }

Radad::PResult CAppMain::run(char** arguments, int32_t count) {
  // The driver started the engine after the boot and the options.
  std::printf("engine started: %u classes numbered\n", Radad::numberedClassCount());
  const Radad::PResult result = CAppMainBase::run(arguments, count);
  if (result != Radad::kResultOk) {
    showMessage(appAdapterMessage(storeLanguageIndexCurrent()));
  }
  return result;
}

Radad::PResult CAppMain::registerScriptFunctions() {
  installHooks();
  if (const char* trace = std::getenv(kInputTraceVariable); trace != nullptr && trace[0] != '\0') {
    appPlayInputTraceFile(trace);
  }
  createLocalUserFile();
  const Radad::PResult result = CAppMainBase::registerScriptFunctions();
  m_title = kCaption;
  int32_t width = 0;
  int32_t height = 0;
  getBootWindowSize(&width, &height);
  m_settings.width = static_cast<uint32_t>(width);
  m_settings.height = static_cast<uint32_t>(height);
  m_settings.resolutionId = kResolutionPreset;
  if (result != Radad::kResultOk) {
    // The store platform did not start; the mutex the base boot made still exists.
    closeFileMappingMutex();
    return result;
  }
  uint32_t screenWidth = 0;
  uint32_t screenHeight = 0;
  Platform::Window::current()->screenSize(&screenWidth, &screenHeight);
  if (screenWidth < kMinScreenWidth || screenHeight < kMinScreenHeight) {
    showMessage(appScreenSizeMessage(storeLanguageIndexCurrent()));
    // No exit step runs after a refused boot: undo what the base boot started.
    stopStorePlatform();
    closeFileMappingMutex();
    return Radad::kResultFailed;
  }
  return Radad::kResultOk;
}

Radad::PResult CAppMain::initApplication(char** arguments, int32_t count) {
  CAppMainBase::initApplication(arguments, count);
  // The command line's fixed time step drives the system's frame step too.
  if (Radad::PFramework::fixedTimestep > 0.0f) {
    requestFixedStep(Radad::PFramework::fixedTimestep);
  }
  networkHeapArea = kNetworkHeapArea;
  // The base loads the text shader as the first system cluster when the file
  // exists; a file that is there but does not load is told apart from a missing one.
  if (sysSystemClusterCount() > 0) {
    Radad::ttyPrintf(0, "text shader: /Shaders/RadadText.fx.radad loaded\n");
  } else if (textShaderResult == Radad::kResultCannotOpen) {
    Radad::ttyPrintf(0, "text shader: /Shaders/RadadText.fx.radad not loaded: no such file\n");
  } else {
    const char* text = Radad::resultText(textShaderResult);
    Radad::ttyPrintf(1, "text shader: /Shaders/RadadText.fx.radad failed to load: result %u (%s)\n", textShaderResult,
                     text != nullptr ? text : "error");
  }

  // Network platform and the back-end session once it is ready.
  if (m_core == nullptr) {
    m_core = new NtwkPfm::CCore();
  }
  if (m_core->initialize() && NtwkPfm::Vantor::SESSION::CCoreObj::getInstance() == nullptr) {
    NtwkPfm::Vantor::SESSION::CCoreObj::setInstance(new NtwkPfm::Vantor::SESSION::CCoreObj());
  }
  startAchievementClient();
  createCoinChecker();
  createLoginBonusChecker();

  // The game's notifier on the notifier core object.
  if (m_notifier == nullptr) {
    m_notifier = new AppNtwkPfm::Notifier::CAppNtwkPfmNotifierObj();
  }
  NtwkPfm::Notifier::CCoreObj* notifierCore = NtwkPfm::Notifier::CCoreObj::getInstance();
  if (notifierCore == nullptr) {
    notifierCore = new NtwkPfm::Notifier::CCoreObj();
    NtwkPfm::Notifier::CCoreObj::setInstance(notifierCore);
    notifierCore->startTask("NtwkPfmNotice");
  } else if (!notifierCore->isRunning()) {
    notifierCore->startTask("NtwkPfmNotifier");
  }
  notifierCore->attach(m_notifier);

  // Graphics settings from "GRPCFG.BIN".
  if (!getBootSkipGraphicsSettings()) {
    sysGraphicsSettings settings = appliedGraphicsSettings();
    const bool loaded = loadGraphicsSettingsRecord(&settings);
    Radad::ttyPrintf(0, "graphics settings: %s\n", loaded ? "GRPCFG.BIN read" : "GRPCFG.BIN not read, defaults kept");
    fitGraphicsSettings(&settings);
    applyGraphicsSettings(settings);
    resetPreviousGraphicsSettings();
    setWindowedSize(static_cast<uint32_t>(settings.windowWidth > 0 ? settings.windowWidth : 1),
                    static_cast<uint32_t>(settings.windowHeight > 0 ? settings.windowHeight : 1));
  }

  raiseGraphicsSettingsChanged();
  if (appTextLanguage() >= 0) {
    gameSetLanguageId(appTextLanguage());
  }
  startGameSystems();
  startGraphicsSettingsProcess();

  if (CMoviePlayer::getInstance() == nullptr) {
    CMoviePlayer* player = new CMoviePlayer();
    CMoviePlayer::setInstance(player);
    player->startTask();
  }
  if (CSysMsgPackWorkerThread::getInstance() == nullptr) {
    CSysMsgPackWorkerThread* worker = new CSysMsgPackWorkerThread();
    CSysMsgPackWorkerThread::setInstance(worker);
    worker->startThread();
  }

  hdrOutput = 1;

  if (storeIsBetaBranch()) {
    installGameCrashHook();
    Radad::crashFilter = Radad::crashFilterCallingHook;
  }
  return Radad::kResultOk;
}

void CAppMain::openDialog() {
  delete dialog;
  dialog = new CSysDialogMsg();
  // Before the message table is loaded (or when it lacks the message) the
  // dialog still says what happened.
  const char* text = getMessageText(kMessageSystemError);
  if (text[0] == '\0')
    text = "A system error has occurred.";
  if (!dialog->open(text, 1)) {
    delete dialog;
    dialog = nullptr;
    return;
  }
  if (CSysFade* fade = CSysFade::getInstance()) {
    savedFadeTimer = fade->timer;
    fade->timer = kFadeTimerDialog;
    if (!(fade->level >= 255.0f && fade->state <= 1)) {
      fade->state = 1;
      fade->level = 255.0f;
    }
  }
  dialogResumeThread = dialog->threadId;
  if (sysSoundCompanionsExist() && dialogResumeThread != 0) {
    if (MTCB* block = MtFind(dialogResumeThread)) {
      block->flags &= ~kMtSuspended;
    }
  }
}

void CAppMain::closeDialog() {
  const int32_t result = dialog->result();
  delete dialog;
  dialog = nullptr;
  if (result == 0) {
    m_windowFlag = 1;
    if (CGameMain* game = CGameMain::getInstance()) {
      game->stateFlags |= CGameMain::kStateDialogAccepted;
    }
  } else {
    m_windowFlag = 0;
    if (CSysFade* fade = CSysFade::getInstance()) {
      fade->timer = savedFadeTimer == -1 ? kFadeTimerIdle : savedFadeTimer;
      fade->state = 0;
    }
    if (sysSoundCompanionsExist() && dialogResumeThread != kNoDialogThread && dialogResumeThread > 0) {
      MtSuspend(dialogResumeThread);
    }
  }
  dialogRequested = 0;
  dialogResumeThread = kNoDialogThread;
}

Radad::PResult CAppMain::animate() {
  // 1. System error dialog.
  if (dialogRequested != 0 && dialog == nullptr) {
    openDialog();
  }
  if (dialog != nullptr && dialog->isFinished()) {
    closeDialog();
  }
  // 3-4.
  if (CGameMain* game = CGameMain::getInstance()) {
    game->setFrameRenderFlags();
  }
  if (CTechRecRenderJob* job = techRecRenderJob(); job->armed) {
    renderMixingPool.addJob(job);
  }
  // 5. Notifier and aid manager.
  if (NtwkPfm::Notifier::CCoreObj* core = NtwkPfm::Notifier::CCoreObj::getInstance(); core != nullptr && core->isRunning()) {
    core->frameStep();
  }
  NtwkPfm::Aid::CNtwkPfmAidMng::getInstance()->frameStep();
  // 6. Achievements.
  achievementFrameStep();
  // 7. Back-end client.
  if (Utility::Core::WorkerThreadJob* job = backendPendingJob()) {
    renderMixingPool.addJob(job);
  }
  if (NtwkPfm::Vantor::SESSION::CCoreObj* session = NtwkPfm::Vantor::SESSION::CCoreObj::getInstance()) {
    session->purchaseCompleter.frameStep();
  }
  // 8. Online checkers, unless the (host's) shared state suspends them.
  if (!cmOnlineSuspended()) {
    coinCheckerFrameStep();
    loginBonusCheckerFrameStep();
  }
  // 9-10.
  // A scripted input trace shows its next frame before the input update.
  if (g_scriptedInput != nullptr) {
    if (g_scriptedInput->started) {
      g_scriptedInput->input.advance();
    }
    g_scriptedInput->started = true;
  }
  const Radad::PResult result = CAppMainBase::animate();
  updateSystemMessageWindow();

  ++m_frames;
  stepRunEnd();
  if (verbose) {
    if (m_frames % 60 == 0) {
      Radad::ttyPrintf(0, "frame %llu\n", static_cast<unsigned long long>(m_frames));
    }
  }
  return result;
}

Radad::PResult CAppMain::render() {
  if (GameServer::CGameServer* server = GameServer::CGameServer::getInstance()) {
    server->handFrame(appFrame.frameScaleAverage);
  }
  return CAppMainBase::render();
}

Radad::PResult CAppMain::active() {
  const Radad::PResult result = CAppMainBase::active();
  if (getActiveStepDone()) {
    raiseGraphicsSettingsChanged();
    clearActiveStepDone();
  }
  return result;
}

Radad::PResult CAppMain::resize() {
  raiseGraphicsSettingsChanged();
  return CAppMainBase::resize();
}

void CAppMain::toggleWindowMode() {
  raiseGraphicsSettingsChanged();
  CAppMainBase::toggleWindowMode();
}

Radad::PResult CAppMain::onDisplayChange() {
  raiseGraphicsSettingsChanged();
  if (!(windowMode == kWindowed && fullscreenRequested != 0 && fullscreen == 0)) {
    resize();
  }
  return Radad::kResultOk;
}

void CAppMain::applyRenderSize() { prepareData(); }

void CAppMain::updateText() {
  if (textSuspended == 0) {
    CAppMainBase::updateText();
  }
}

void CAppMain::finishRender() {
  CAppMainBase::finishRender();
  if (CGameMain* game = CGameMain::getInstance()) {
    game->finishRender();
  }
}

void CAppMain::prepareData() {
  if (g_voiceLanguage < 0) {
    appChooseLanguages(getBootLanguage(), storeLanguageIndexCurrent(), &g_textLanguage, &g_voiceLanguage);
    Radad::ttyPrintf(0, "language: text %s, voice %s\n", appLanguageCode(g_textLanguage),
                     appLanguageCode(g_voiceLanguage));
  }
  for (auto& pair : slotIds) {
    pair[0] = -1;
    pair[1] = -1;
  }
  m_dataStarted = true;
  if (getBootMountType() == kMountTypeDirectory) {
    mountDirectories();
  } else {
    mountArchives();
  }
  // 1920 x 1080, or 1920 x 1200 on a 16:10 screen.
  uint32_t width = 0;
  uint32_t height = 0;
  Platform::Window::current()->screenSize(&width, &height);
  if (getScreenAspect(&width, &height) != kAspect16x10) {
    width = 1920;
    height = 1080;
  }
  sysRenderSetSize(width, height);
}

void CAppMain::mountArchives() {
  CCriFs::setFileOpenCallback(UnscrambleArchiveFile);
  CCriFs* fs = CCriFs::instance();
  if (fileSystemReady()) {
    mountResult = fs->bindArchive("cpk/data.cpk", 0);
    Radad::ttyPrintf(0, "mount: archive \"cpk/data.cpk\" priority 0: %s\n", mountResult != 0 ? "bound" : "not bound");
    if (fileSystemReady()) {
      mountResult = fs->bindArchive("cpk/data_patch.cpk", 1);
      Radad::ttyPrintf(0, "mount: archive \"cpk/data_patch.cpk\" priority 1: %s\n",
                       mountResult != 0 ? "bound" : "not bound");
    }
  }
  const char* code = appLanguageCode(g_voiceLanguage);
  char voicePath[kVoiceArchivePathMax + 1];
  const int written = std::snprintf(voicePath, sizeof voicePath, "cpk/%s.cpk", code != nullptr ? code : "usa");
  // A cut name would bind another archive: refuse it instead.
  if (written < 0 || written > kVoiceArchivePathMax) {
    mountResult = 0;
    return;
  }
  if (fileSystemReady()) {
    mountResult = fs->bindArchive(voicePath, 10);
    Radad::ttyPrintf(0, "mount: archive \"%s\" priority 10: %s\n", voicePath, mountResult != 0 ? "bound" : "not bound");
  }
}

void CAppMain::mountDirectories() {
  const char* code = appLanguageCode(g_voiceLanguage);
  mountResult = bindDirectoryLogged("data", 0, false);
  mountResult = bindDirectoryLogged(code != nullptr ? code : "usa", 1, false);
  for (int32_t slot = 0; slot < kPackagePathSlots; ++slot) {
    const char* path = getPackagePath(slot);
    if (path != nullptr && path[0] != '\0') {
      mountResult = bindDirectoryLogged(path, 5 + slot, true);
    }
  }
  const char* prefix = getPathPrefix();
  if (prefix != nullptr && prefix[0] != '\0') {
    mountResult = bindDirectoryLogged(prefix, 20, true);
  }
}

void CAppMain::translatePath(char* destination, const char* source) {
  if (destination == nullptr || source == nullptr || std::strncmp(source, "/data", 5) != 0) {
    return;
  }
  // The rest fits whenever the source fits the destination's slot: "/mnt0" is as long as "/data".
  std::memcpy(destination, "/mnt0", 5);
  std::memmove(destination + 5, source + 5, std::strlen(source + 5) + 1);
}

int32_t CAppMain::makeDataPath(char* destination, const char* path) {
  if (path == nullptr) {
    return 0;
  }
  if (path[0] == '\\' || path[0] == '/') {
    ++path;
  }
  const std::size_t length = std::strlen(path);
  if (destination != nullptr) {
    for (std::size_t i = 0; i <= length; ++i) {
      destination[i] = path[i] == '\\' ? '/' : path[i];
    }
  }
  return static_cast<int32_t>(length + 1);
}

const Radad::PArray<sysDisplayMode>& CAppMain::enumerateDisplayModes() {
  if (displayModes.count() != 0) {
    return displayModes;
  }
  CAppMainBase::enumerateDisplayModes();
  uint32_t kept = 0;
  for (uint32_t i = 0; i < displayModes.count(); ++i) {
    const sysDisplayMode mode = displayModes[i];
    if (mode.width >= kMinScreenWidth && mode.height >= kMinScreenHeight) {
      displayModes[kept++] = mode;
    }
  }
  if (kept == 0) {
    displayModes.releaseStorage();
  } else {
    displayModes.adoptStorage(displayModes.data(), kept);
  }
  return displayModes;
}

void CAppMain::stopActivity() {
  GameRequestState& request = gameRequestState();
  switch (request.state) {
  case 0:
    request.requestId = -1;
    break;
  case 2:
    request.state = 3;
    request.values[1] = 0;
    break;
  case 3:
    request.values[1] = 0;
    break;
  case 4:
    request.requestId = -1;
    request.state = 6;
    break;
  case 6:
    break;
  case 7:
  case 8:
    request.requestId = -1;
    request.values[1] = 0;
    break;
  default:
    request.requestId = -1;
    request.values[0] = 0;
    request.values[1] = 0;
    request.state = 7;
    break;
  }
  GameLoaderRequest& loader = gameLoaderRequest();
  loader.values[0] = 0;
  loader.values[1] = 0;
  loader.pending.store(0, std::memory_order_release);
  stopAmbientSe(0);
  if (CGameMain* game = CGameMain::getInstance(); game != nullptr && game->worldActive) {
    game->requestEnd(1);
  }
}

int32_t CAppMain::UnscrambleArchiveFile(void* /*user*/, const Platform::Media::FileAttributes* attributes, void* data,
                                        int64_t size) {
  if (attributes == nullptr || attributes->attribute == nullptr || data == nullptr ||
      std::strncmp(attributes->attribute, kScrambledTag, std::strlen(kScrambledTag)) != 0) {
    return 0;
  }
  auto* bytes = static_cast<uint8_t*>(data);
  if (size >= kScrambledBlock) {
    for (int32_t i = 0; i < kScrambledBlock; ++i) {
      bytes[i] = static_cast<uint8_t>(~bytes[i]);
    }
  }
  if (size >= 2 * kScrambledBlock) {
    for (int64_t i = size - kScrambledBlock; i < size; ++i) {
      bytes[i] = static_cast<uint8_t>(~bytes[i]);
    }
  }
  return 0;
}

void CAppMain::waitForGameShutdown() {
  // -1 (or any id no micro-thread has) ends the wait at once; the spine never
  // reports 0, which would name a list head that always exists.
  const int32_t id = gameShutdownThreadId();
  if (id <= 0) {
    return;
  }
  while (MtFind(id) != nullptr) {
    MtWait(1);
  }
}

namespace {
std::atomic<int32_t> g_interrupts{0};
void onInterrupt(int) { g_interrupts.fetch_add(1, std::memory_order_relaxed); }
} // namespace

void appInstallInterruptEnd() {
  struct sigaction action {};
  action.sa_handler = onInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
}

void CAppMain::stepRunEnd() {
  const int32_t interrupts = g_interrupts.load(std::memory_order_relaxed);
  if (interrupts >= 2 || (m_endRequested && m_frames >= m_endDeadline)) {
    requestClose();
    return;
  }
  if (m_endRequested || !(interrupts == 1 || (endAfterFrames != 0 && m_frames >= endAfterFrames))) {
    return;
  }
  // A running game ends the way the player ends it (through the title);
  // otherwise the run closes at once.
  m_endRequested = true;
  m_endDeadline = m_frames + kRunEndFrames;
  CGameMain* game = CGameMain::getInstance();
  if (game != nullptr && (game->mode != CGameMain::kModeNone || game->requestedMode != CGameMain::kModeNone)) {
    Radad::ttyPrintf(0, "run end: the game main ends with code 0\n");
    game->requestEnd(0);
  } else {
    requestClose();
  }
}

Radad::PResult CAppMain::exitApplication() {
  waitForGameShutdown();
  // The game main and its micro-thread, then what the game-data loads kept.
  if (CGameMain* game = CGameMain::getInstance()) {
    CGameMain::setInstance(nullptr);
    delete game;
  }
  releaseGameStartData();
  // The game's input actions: mapping, job, working copy and file buffers.
  AppInputAction::release();

  if (m_core != nullptr) {
    m_core->shutdown();
    delete m_core;
    m_core = nullptr;
  }
  delete NtwkPfm::Vantor::SESSION::CCoreObj::getInstance();
  NtwkPfm::Vantor::SESSION::CCoreObj::setInstance(nullptr);

  if (CSysMsgPackWorkerThread* worker = CSysMsgPackWorkerThread::getInstance()) {
    if (worker->stop()) {
      CSysMsgPackWorkerThread::setInstance(nullptr);
      delete worker;
    }
  }
  releaseOnlineObjects();

  if (CMoviePlayer* player = CMoviePlayer::getInstance()) {
    player->setPaused(false);
    player->markForDeletion();
    CMoviePlayer::setInstance(nullptr);
    delete player;
  }
  // The notifier core's micro-thread and the settings process go before the scheduler.
  if (NtwkPfm::Notifier::CCoreObj* notifierCore = NtwkPfm::Notifier::CCoreObj::getInstance()) {
    NtwkPfm::Notifier::CCoreObj::setInstance(nullptr);
    delete notifierCore;
  }
  delete m_notifier;
  m_notifier = nullptr;
  stopGraphicsSettingsProcess();
  CAchievementClient::destroy();

  const Radad::PResult result = CAppMainBase::exitApplication();
  if (verbose) {
    Radad::ttyPrintf(0, "exit: vblank, render-mixing and input threads joined after %llu frames\n",
                     static_cast<unsigned long long>(m_frames));
  }
  return result;
}
