#include "system/app/static_init.h"

#include "system/app/app_hooks.h"
#include "system/platform_services/store_callbacks.h"
#include "system/proc/dev_test_procs.h"

namespace {

void registerInputTest() { sysRegisterInputTest(); }
void registerPadTest() { sysRegisterPadTest(); }
void registerKbTest() { sysRegisterKbTest(); }
void registerMouseTest() { sysRegisterMouseTest(); }

// Push order; the list runs them in reverse.
constinit sysStartupHook g_hooks[kSysStartupHookCount] = {
    {registerInputTest, nullptr},
    {registerPadTest, nullptr},
    {registerKbTest, nullptr},
    {registerMouseTest, nullptr},
};
constinit bool g_hooksPushed = false;
constinit void* g_overlayContext = nullptr;

} // namespace

const sysStartupHook* sysSystemStartupHook(int32_t index) {
  return index >= 0 && index < kSysStartupHookCount ? &g_hooks[index] : nullptr;
}

void sysStaticInit() {
  if (!g_hooksPushed) {
    for (sysStartupHook& hook : g_hooks) {
      sysRegisterStartupHook(&hook);
    }
    g_hooksPushed = true;
  }
  sysRegisterStoreCallbacks();
}

void sysStaticTerm() {
  if (g_hooksPushed) {
    for (sysStartupHook& hook : g_hooks) {
      sysUnregisterStartupHook(&hook);
    }
    g_hooksPushed = false;
  }
  sysUnregisterStoreCallbacks();
}

void* sysOverlayContext() { return g_overlayContext; }
void sysSetOverlayContext(void* context) { g_overlayContext = context; }
