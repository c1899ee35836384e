// Steps of the application's start-up, frame and exit whose services belong to
// modules above the application base (file-load thread, input devices, effect
// settings). Each is a function pointer with a no-op default; the module
// installs its function when it arrives.
#pragma once

#include <cstdint>

class CAppMainBase;

struct sysAppHooks {
  // boot: registers the dynamic-mesh primitive classes.
  void (*registerPrimitiveClasses)() = nullptr;
  // initApplication: creates and starts the file-load thread.
  void (*startFileThread)() = nullptr;
  // initApplication: loads the text shader cluster and resolves its references.
  void (*loadTextShader)() = nullptr;
  // initApplication: pad, keyboard, mouse and input-device modules and threads.
  void (*startInput)() = nullptr;
  // initApplication: loads "/effb/sds.bin" into the effect settings reader.
  void (*loadEffectSettings)(CAppMainBase* app) = nullptr;
  // animate: keyboard, mouse, pad, input device and action mapping, in that order.
  void (*updateInput)() = nullptr;
  // exitApplication: stops and joins the pad, keyboard, mouse and input-device
  // threads and destroys their singletons.
  void (*stopInput)() = nullptr;
  // exitApplication: waits for pending file requests and stops the file thread.
  // Runs while the micro-thread scheduler still exists.
  void (*shutdownFileThread)() = nullptr;
};

// The installed hooks (all null at load).
sysAppHooks& sysGetAppHooks();

// Start-up hooks registered during static initialisation; initApplication runs
// them, most recently registered first.
struct sysStartupHook {
  void (*function)();
  sysStartupHook* next;
};
// Links the node at the head of the list (static initialisation).
void sysRegisterStartupHook(sysStartupHook* node);
// Unlinks a node (tests).
void sysUnregisterStartupHook(sysStartupHook* node);
// Runs every registered hook, newest first.
void sysRunStartupHooks();

// The engine utility modules the application constructor initialises. The
// table is fixed; each initialise is idempotent, since engine start-up runs
// them again. Returns false at the first failure (the engine's
// initialisation-failed flag), leaving the later ones uninitialised.
using sysUtilityInit = uint32_t (*)();
constexpr int32_t kAppUtilityModuleCount = 6;
bool sysInitUtilityModules();
// Test hook: replaces one entry of the table (null restores its default).
void sysSetUtilityModuleInit(int32_t index, sysUtilityInit init);
// Whether the last sysInitUtilityModules stopped on a failure.
bool sysUtilityInitFailed();
