// Keyboard-related window state: the 256-byte virtual-key state text entry
// reads (bit 0x80 down; bit 0x01 of the Caps Lock entry: Caps Lock on), the
// keyboard layout id, Num Lock, and whether the game window is in front.
// Headless: process-wide values tests set; reads are thread-safe.
#pragma once

#include <cstdint>

namespace Platform::Window {

constexpr uint8_t kVkShift = 0x10;
constexpr uint8_t kVkCapital = 0x14;
constexpr uint8_t kVkNumLock = 0x90;

// Copies the 256-byte virtual-key state.
void getVirtualKeyState(uint8_t out[256]);
// Sets or clears the down bit of one virtual key.
void setVirtualKeyDown(uint8_t vk, bool down);
// Sets the Caps Lock toggle bit.
void setCapsLockOn(bool on);
// Clears every key and toggle.
void resetVirtualKeyState();
// Keyboard layout id of the input thread (0x0409 until set).
uint32_t keyboardLayoutId();
void setKeyboardLayoutId(uint32_t id);
// Whether Num Lock is toggled on (on until set).
bool numLockOn();
void setNumLockOn(bool on);
// Whether the game window is the foreground window (true until set).
bool isForegroundWindow();
void setForegroundWindow(bool foreground);

} // namespace Platform::Window
