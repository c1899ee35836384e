#include "system/platform_services/store_platform.h"

#include <cstring>

#include "platform/store/store.h"
#include "system/platform_services/achievement_client.h"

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

// The client the dismissal handler is registered with (tests swap clients).
Platform::Store::StoreClient* g_registeredOn = nullptr;

} // namespace

bool startStorePlatform() {
  Platform::Store::StoreClient* client = Platform::Store::current();
  if (!client->start()) {
    return false;
  }
  if (g_registeredOn != client &&
      client->registerCallback(Platform::Store::kCallbackTextInputDismissed, onTextInputDismissed, nullptr)) {
    g_registeredOn = client;
  }
  return true;
}

void stopStorePlatform() {
  Platform::Store::StoreClient* client = Platform::Store::current();
  if (g_registeredOn == client) {
    client->unregisterCallback(Platform::Store::kCallbackTextInputDismissed, onTextInputDismissed, nullptr);
    g_registeredOn = nullptr;
  }
  client->shutdown();
}

void storeRunCallbacks() { Platform::Store::current()->runCallbacks(); }

bool platformOverlayShown() { return Platform::Store::current()->overlayShown(); }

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
