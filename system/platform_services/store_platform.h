// The game's store-platform layer: start-up, the per-frame callback pump, the
// text-entry request the frame hands to the platform's gamepad text input,
// and the flags that hold back pad and keyboard sampling.
#pragma once

#include <atomic>
#include <cstdint>

// A text-entry request, filled by the store layer's text-entry operations and
// served by the application's render step.
struct PlatformTextInputRequest {
  int32_t maxLength;      // 0: no request
  uint8_t inputMode;      // non-zero: masked entry
  uint8_t lineMode;       // non-zero: several lines
  uint8_t showing;        // the platform dialog was opened for this request
  void* completionTarget; // handed to the input state when the dialog opens
  char buffer[512];
  char text[1024];        // description from byte 512, existing text from byte 768
};

// The store layer's input state: the result of the platform dialog.
struct PlatformTextInputState {
  char result[512];
  uint32_t resultLength;  // bytes without the terminator
  uint32_t submitted;     // 1 when the last entry was submitted, 0 when cancelled
  uint8_t open;           // set when the dialog opens, cleared by its dismissal
  void* completionTarget;
};

constexpr uint32_t kTextInputDescriptionOffset = 512;
constexpr uint32_t kTextInputExistingOffset = 768;

extern PlatformTextInputRequest platformTextInputRequest;
extern PlatformTextInputState platformTextInputState;
// Non-zero while the platform's text-input dialog is open (no pad samples then).
extern std::atomic<int32_t> platformTextInputOpen;

// Starts the platform client and registers the store layer's handlers; false
// when it cannot start.
bool startStorePlatform();
// Unregisters the handlers and shuts the client down.
void stopStorePlatform();
// Runs the platform's queued callbacks (once per frame).
void storeRunCallbacks();
// Whether the platform overlay is on screen (no pad or keyboard samples then).
bool platformOverlayShown();
// Opens the platform's gamepad text input with the request's modes, description,
// maximum length and existing text; on success marks the input state open.
bool platformShowGamepadTextInput(const PlatformTextInputRequest& request);
// Creates the achievement client when missing.
void startAchievementClient();
