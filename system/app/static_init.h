// Load-time state of the system layer, set up in one fixed order: the heaps
// come first (their initialiser runs before every other static object and the
// heaps are never released, so every static destroyed at process end may still
// free into them); then the application constructor runs sysStaticInit, which
// registers the scene render pass types, builds the render system's objects,
// pushes the system start-up hooks and registers the store-platform events.
#pragma once

#include <cstdint>

struct sysStartupHook;

// The system start-up hooks in push order: "InputTest", "PadTest", "KbTest",
// "MouseTest" (initApplication runs them head first, so the mouse test proc is
// registered first). Each registers its developer test proc.
constexpr int32_t kSysStartupHookCount = 4;
const sysStartupHook* sysSystemStartupHook(int32_t index);

// Registers the scene render pass types in their fixed order and builds the
// render system's objects (both once), pushes the system start-up hooks (once)
// and registers the store-platform events with the current client. Runs from
// the application constructor.
void sysStaticInit();
// Unlinks the hooks and unregisters the events (tests).
void sysStaticTerm();

// The developer overlay's context "##Overlay" (an immediate-mode UI context):
// empty at load; it is made after the heaps exist, by whoever first draws the
// overlay, and every allocation it makes goes through the heaps.
constexpr int32_t kSysOverlayHeapArea = 0;
void* sysOverlayContext();
void sysSetOverlayContext(void* context);
// The overlay context, made on first call once the heaps are ready (with no
// settings file); null while the heaps are not ready or when it cannot be made.
void* sysCreateOverlayContext();
// Destroys the overlay context made by sysCreateOverlayContext; empty again.
void sysDestroyOverlayContext();
