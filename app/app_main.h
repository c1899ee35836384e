// The game's application class: the game's own start-up, frame and exit steps
// over the system's application base. It prepares the local user file and
// refuses small screens at boot, chooses the languages and mounts the data,
// starts the network platform, notifier, movie player and request worker,
// runs the online layer's per-frame steps and the system error dialog, and
// restores scrambled archive entries as they load.
#pragma once

#include <cstdint>

#include "system/app/app_main_base.h"

class CSysDialogMsg;
class CSysMsgPackWorkerThread;
namespace NtwkPfm {
class CCore;
namespace Notifier {
class CNotifierObj;
}
} // namespace NtwkPfm
namespace Platform::Media {
struct FileAttributes;
}

// The language indexes the game has texts and voices for, and their codes.
constexpr int32_t kAppLanguageCount = 12;
// The three-letter code of a language index ("jpn", "usa", ...), null for another index.
const char* appLanguageCode(int32_t language);
// The language choice: the boot language when it is 0 or 20, else the store's;
// the text language is that one when listed, 2 for 22, else 1; the voice
// language is the text language when listed, else 1.
void appChooseLanguages(int32_t bootLanguage, int32_t storeLanguage, int32_t* text, int32_t* voice);
// The chosen languages (-1 until prepareData chose them).
int32_t appTextLanguage();
int32_t appVoiceLanguage();
// Forgets the choice, so the next prepareData chooses again (tests).
void appResetLanguages();

// The screen-size and adapter messages for a store language index (English
// for indexes without a text of their own).
const char* appScreenSizeMessage(int32_t storeLanguage);
const char* appAdapterMessage(int32_t storeLanguage);
// Where message boxes go: the window stand-in has none, so the default writes
// the text to stderr. Tests install their own sink (null restores the default).
using AppMessageSink = void (*)(const char* text);
void appSetMessageSink(AppMessageSink sink);

// Plays a recorded input trace (the text form of sysParseInputTrace) through
// the virtual devices, one trace frame per application frame; false (and the
// devices left as they are) for a bad trace. The headless program plays the
// file named by $RADAD_INPUT_TRACE from boot.
bool appPlayInputTrace(const char* text);
bool appPlayInputTraceFile(const char* path);
// Stops a trace; the devices become the default ones again.
void appStopInputTrace();

class CAppMain : public CAppMainBase {
public:
  static constexpr int32_t kNoDialogThread = 0x7fffffff;
  static constexpr uint32_t kMinScreenWidth = 1280;
  static constexpr uint32_t kMinScreenHeight = 720;
  static constexpr int32_t kSlotCount = 13;
  static constexpr int32_t kVoiceArchivePathMax = 511;

  CAppMain();
  ~CAppMain() override;

  // The base run; on failure shows the adapter message and returns the failure.
  Radad::PResult run(char** arguments, int32_t count) override;
  // Local user file, the base boot, caption and window size; 9 on a screen
  // below 1280 x 720 (after the message, the store platform stopped and
  // "FileMapping" closed).
  Radad::PResult registerScriptFunctions() override;
  Radad::PResult initApplication(char** arguments, int32_t count) override;
  Radad::PResult initScene() override { return Radad::kResultOk; }
  Radad::PResult animate() override;
  Radad::PResult exitApplication() override;
  Radad::PResult render() override;
  Radad::PResult active() override;
  // Raises the graphics-settings-changed flag (a size or vsync change is
  // saved), then resizes as the base.
  Radad::PResult resize() override;
  Radad::PResult onDisplayChange() override;
  void applyRenderSize() override;
  void mountDirectories() override;
  void updateText() override;
  void finishRender() override;
  void stopActivity() override;
  using CAppMainBase::translatePath;
  // "/data..." becomes "/mnt0..." in destination; other paths leave it unchanged.
  void translatePath(char* destination, const char* source);
  // Drops one leading separator, turns backslashes into slashes; the length
  // plus 1 (0 for a null path); copies when destination is given.
  int32_t makeDataPath(char* destination, const char* path) override;
  void mountArchives() override;
  bool isDialogActive() override { return dialogResumeThread != kNoDialogThread; }
  // The base list, made once and only of modes of at least 1280 x 720.
  const Radad::PArray<sysDisplayMode>& enumerateDisplayModes() override;
  // Raises the graphics-settings-changed flag, then toggles as the base.
  void toggleWindowMode() override;
  // Language choice (once), slot ids, mounting, the render size.
  virtual void prepareData();

  // The archive layer's file-open callback: restores "CRI_CFATTR:ENC" entries
  // in place (first 32 bytes from 32 bytes on, the last 32 too from 64 on). 0.
  static int32_t UnscrambleArchiveFile(void* user, const Platform::Media::FileAttributes* attributes, void* data,
                                       int64_t size);

  // ---- state
  CSysDialogMsg* dialog = nullptr;
  int32_t dialogResumeThread = kNoDialogThread;
  uint8_t dialogRequested = 0;
  int32_t savedFadeTimer = -1;
  float savedVolume = 0.0f;
  uint8_t textSuspended = 0;
  int32_t slotIds[kSlotCount][2];
  // Result of the last mount (a bind id, 0 when refused).
  int32_t mountResult = 0;
  int32_t networkHeapArea = 10;

  // Prints a frame counter every 60 frames and the exit steps.
  bool verbose = false;
  // Ends the run after this many frames (0: no limit): a running game main
  // is asked to end with code 0 and the title closes the run; without one
  // the run closes at once. A second interrupt, or kRunEndFrames more
  // frames, closes it regardless.
  uint64_t endAfterFrames = 0;
  static constexpr uint64_t kRunEndFrames = 1800;

private:
  void openDialog();
  void closeDialog();
  void waitForGameShutdown();
  // The run's end by frame limit or interrupt (animate).
  void stepRunEnd();

  NtwkPfm::CCore* m_core = nullptr;
  NtwkPfm::Notifier::CNotifierObj* m_notifier = nullptr;
  bool m_dataStarted = false;
  uint64_t m_frames = 0;
  bool m_endRequested = false;
  uint64_t m_endDeadline = 0;
};

// SIGINT asks the run to end as endAfterFrames does (a second one closes at once).
void appInstallInterruptEnd();
