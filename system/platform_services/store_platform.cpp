#include "system/platform_services/store_platform.h"

#include <cstring>

#include "platform/store/store.h"
#include "system/platform_services/achievement_client.h"
#include "system/platform_services/store_callbacks.h"

PlatformTextInputRequest platformTextInputRequest{};
PlatformTextInputState platformTextInputState{};
std::atomic<int32_t> platformTextInputOpen{0};

namespace {

// The dialog closed: take the submitted text and clear the open flag.
void onTextInputDismissed(void*, int32_t, const void* data) {
  PlatformTextInputState& state = platformTextInputState;
  const auto* dismissal = static_cast<const Platform::Store::TextInputDismissed*>(data);
  state.result[0] = '\0';
  state.resultLength = 0;
  state.submitted = 0;
  if (dismissal != nullptr && dismissal->submitted &&
      Platform::Store::current()->enteredText(state.result, sizeof state.result)) {
    state.resultLength = static_cast<uint32_t>(std::strlen(state.result));
    state.submitted = 1;
  }
  if (state.open != 0) {
    state.open = 0;
    platformTextInputOpen.fetch_sub(1, std::memory_order_acq_rel);
  }
}

} // namespace

bool startStorePlatform() {
  Platform::Store::StoreClient* client = Platform::Store::current();
  // The adapters' events are normally registered at load; a client swapped in
  // since then gets them now.
  sysRegisterStoreCallbacks();
  if (!client->start()) {
    return false;
  }
  // Only the current client is touched (one installed earlier may be gone);
  // unregistering first keeps a second start from registering twice.
  client->unregisterCallback(Platform::Store::kCallbackTextInputDismissed, onTextInputDismissed, nullptr);
  client->registerCallback(Platform::Store::kCallbackTextInputDismissed, onTextInputDismissed, nullptr);
  return true;
}

void stopStorePlatform() {
  Platform::Store::StoreClient* client = Platform::Store::current();
  client->unregisterCallback(Platform::Store::kCallbackTextInputDismissed, onTextInputDismissed, nullptr);
  sysUnregisterStoreCallbacks();
  sysResetOverlayEventState();
  client->shutdown();
}

void storeRunCallbacks() { Platform::Store::current()->runCallbacks(); }

bool platformOverlayShown() { return sysOverlayEventShown() || Platform::Store::current()->overlayShown(); }

bool platformShowGamepadTextInput(const PlatformTextInputRequest& request) {
  if (request.maxLength <= 0) {
    return false;
  }
  // The two texts sit in fixed windows of the request's buffer: never read past them.
  char description[kTextInputExistingOffset - kTextInputDescriptionOffset];
  char existing[sizeof request.text - kTextInputExistingOffset];
  std::memcpy(description, request.text + kTextInputDescriptionOffset, sizeof description);
  std::memcpy(existing, request.text + kTextInputExistingOffset, sizeof existing);
  description[sizeof description - 1] = '\0';
  existing[sizeof existing - 1] = '\0';
  if (!Platform::Store::current()->showGamepadTextInput(request.inputMode != 0, request.lineMode != 0, description,
                                                        static_cast<uint32_t>(request.maxLength), existing)) {
    return false;
  }
  PlatformTextInputState& state = platformTextInputState;
  if (state.open == 0) {
    state.open = 1;
    platformTextInputOpen.fetch_add(1, std::memory_order_acq_rel);
  }
  state.completionTarget = request.completionTarget;
  return true;
}

void startAchievementClient() { CAchievementClient::create(); }
