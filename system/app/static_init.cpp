#include "system/app/static_init.h"

#include <imgui.h>

#include "system/app/app_hooks.h"
#include "system/memory/heap.h"
#include "system/platform_services/store_callbacks.h"
#include "system/proc/dev_test_procs.h"
#include "system/render/render_objects.h"
#include "system/render/render_pass_types.h"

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

void* overlayAlloc(size_t size, void*) { return sysMemAlloc(size, 16, kSysOverlayHeapArea, 0); }
void overlayFree(void* p, void*) {
  if (p != nullptr)
    sysMemFree(p);
}

} // namespace

const sysStartupHook* sysSystemStartupHook(int32_t index) {
  return index >= 0 && index < kSysStartupHookCount ? &g_hooks[index] : nullptr;
}

void sysStaticInit() {
  sysRegisterSceneRenderPassTypes();
  sysRenderInitObjects();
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

void* sysCreateOverlayContext() {
  if (g_overlayContext != nullptr)
    return g_overlayContext;
  if (!sysMemHeapsReady())
    return nullptr;
  ImGui::SetAllocatorFunctions(overlayAlloc, overlayFree, nullptr);
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGuiContext* context = ImGui::CreateContext();
  if (context == nullptr)
    return nullptr;
  ImGui::SetCurrentContext(context);
  // Nothing of the overlay is written beside the program.
  ImGui::GetIO().IniFilename = nullptr;
  ImGui::GetIO().LogFilename = nullptr;
  ImGui::SetCurrentContext(previous != nullptr ? previous : context);
  g_overlayContext = context;
  return context;
}

void sysDestroyOverlayContext() {
  if (g_overlayContext == nullptr)
    return;
  ImGui::DestroyContext(static_cast<ImGuiContext*>(g_overlayContext));
  g_overlayContext = nullptr;
}
