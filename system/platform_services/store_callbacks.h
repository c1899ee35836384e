// The store-platform events the platform adapters listen to (peer-to-peer
// transport, friends, user and overlay adapters). Each id gets one dispatcher
// registered with the client; an adapter installs its handler for the id when
// it exists. The overlay adapter's own handler keeps the "overlay shown" state.
#pragma once

#include <cstdint>

// Registration order of the ids.
constexpr int32_t kSysStoreCallbackCount = 9;
extern const int32_t kSysStoreCallbackIds[kSysStoreCallbackCount];

// Handler of one event; data is the event's record or null.
using sysStoreEventHandler = void (*)(int32_t callbackId, const void* data);
// Installs the handler of a listed id (null: none); false for an id not listed.
bool sysSetStoreEventHandler(int32_t callbackId, sysStoreEventHandler handler);

// Registers the dispatchers with the current client (also before it starts;
// again replaces the earlier registration); the number of ids registered.
int32_t sysRegisterStoreCallbacks();
// Unregisters them from the current client.
void sysUnregisterStoreCallbacks();
// Whether the last overlay event reported the overlay on screen.
bool sysOverlayEventShown();
// Forgets the overlay event state (tests).
void sysResetOverlayEventState();
