#include "system/app/app_hooks.h"

namespace {

// Constant-initialised: static initialisers of any unit may register hooks.
constinit sysAppHooks g_hooks{};
constinit sysStartupHook* g_startupHooks = nullptr;

uint32_t notYetPresent() { return 0; }

// The engine modules initialised by the application constructor, in this
// order. Their modules are not part of the build yet; each entry stays a
// successful no-op until its module installs its initialise.
constinit sysUtilityInit g_utilityInits[kAppUtilityModuleCount] = {
    notYetPresent, notYetPresent, notYetPresent, notYetPresent, notYetPresent, notYetPresent,
};
constinit bool g_utilityInitFailed = false;

} // namespace

sysAppHooks& sysGetAppHooks() { return g_hooks; }

void sysRegisterStartupHook(sysStartupHook* node) {
  node->next = g_startupHooks;
  g_startupHooks = node;
}

void sysUnregisterStartupHook(sysStartupHook* node) {
  for (sysStartupHook** link = &g_startupHooks; *link != nullptr; link = &(*link)->next) {
    if (*link == node) {
      *link = node->next;
      node->next = nullptr;
      return;
    }
  }
}

void sysRunStartupHooks() {
  for (sysStartupHook* node = g_startupHooks; node != nullptr; node = node->next) {
    if (node->function != nullptr) {
      node->function();
    }
  }
}

bool sysInitUtilityModules() {
  g_utilityInitFailed = false;
  for (sysUtilityInit init : g_utilityInits) {
    if (init() != 0) {
      g_utilityInitFailed = true;
      return false;
    }
  }
  return true;
}

void sysSetUtilityModuleInit(int32_t index, sysUtilityInit init) {
  if (index >= 0 && index < kAppUtilityModuleCount) {
    g_utilityInits[index] = init != nullptr ? init : notYetPresent;
  }
}

bool sysUtilityInitFailed() { return g_utilityInitFailed; }
