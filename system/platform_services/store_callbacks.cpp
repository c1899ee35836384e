#include "system/platform_services/store_callbacks.h"

#include <atomic>

#include "platform/store/store.h"

const int32_t kSysStoreCallbackIds[kSysStoreCallbackCount] = {
    Platform::Store::kCallbackP2PSessionRequest,        Platform::Store::kCallbackP2PSessionConnectFail,
    Platform::Store::kCallbackLobbyJoinRequested,       Platform::Store::kCallbackUserInformationRequested,
    Platform::Store::kCallbackServersConnected,         Platform::Store::kCallbackServersDisconnected,
    Platform::Store::kCallbackServerConnectFailure,     Platform::Store::kCallbackMicroTxnAuthorization,
    Platform::Store::kCallbackOverlayActivated,
};

namespace {

constinit sysStoreEventHandler g_handlers[kSysStoreCallbackCount] = {};
constinit std::atomic<bool> g_overlayShown{false};

int32_t slotOf(int32_t callbackId) {
  for (int32_t i = 0; i < kSysStoreCallbackCount; ++i) {
    if (kSysStoreCallbackIds[i] == callbackId) {
      return i;
    }
  }
  return -1;
}

void dispatch(void* /*context*/, int32_t callbackId, const void* data) {
  if (callbackId == Platform::Store::kCallbackOverlayActivated && data != nullptr) {
    g_overlayShown.store(static_cast<const Platform::Store::OverlayActivated*>(data)->active != 0,
                         std::memory_order_release);
  }
  const int32_t slot = slotOf(callbackId);
  if (slot >= 0 && g_handlers[slot] != nullptr) {
    g_handlers[slot](callbackId, data);
  }
}

} // namespace

bool sysSetStoreEventHandler(int32_t callbackId, sysStoreEventHandler handler) {
  const int32_t slot = slotOf(callbackId);
  if (slot < 0) {
    return false;
  }
  g_handlers[slot] = handler;
  return true;
}

int32_t sysRegisterStoreCallbacks() {
  // Only the current client is touched: one a test installed before may be gone.
  // Unregistering first keeps a repeated call from registering twice.
  Platform::Store::StoreClient* client = Platform::Store::current();
  int32_t registered = 0;
  for (int32_t id : kSysStoreCallbackIds) {
    client->unregisterCallback(id, dispatch, nullptr);
    if (client->registerCallback(id, dispatch, nullptr)) {
      ++registered;
    }
  }
  return registered;
}

void sysUnregisterStoreCallbacks() {
  Platform::Store::StoreClient* client = Platform::Store::current();
  for (int32_t id : kSysStoreCallbackIds) {
    client->unregisterCallback(id, dispatch, nullptr);
  }
}

bool sysOverlayEventShown() { return g_overlayShown.load(std::memory_order_acquire); }
void sysResetOverlayEventState() { g_overlayShown.store(false, std::memory_order_release); }
