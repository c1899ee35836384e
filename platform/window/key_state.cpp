#include "platform/window/key_state.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace Platform::Window {
namespace {
struct KeyState {
  std::mutex lock;
  uint8_t keys[256] = {};
};
KeyState& keyState() {
  static KeyState* state = new KeyState; // never destroyed: read from any thread until exit
  return *state;
}
std::atomic<uint32_t> g_layoutId{0x0409};
std::atomic<bool> g_numLock{true};
std::atomic<bool> g_foreground{true};
} // namespace

void getVirtualKeyState(uint8_t out[256]) {
  KeyState& state = keyState();
  std::lock_guard<std::mutex> guard(state.lock);
  std::memcpy(out, state.keys, sizeof(state.keys));
}

void setVirtualKeyDown(uint8_t vk, bool down) {
  KeyState& state = keyState();
  std::lock_guard<std::mutex> guard(state.lock);
  state.keys[vk] = static_cast<uint8_t>(down ? (state.keys[vk] | 0x80) : (state.keys[vk] & ~0x80));
}

void setCapsLockOn(bool on) {
  KeyState& state = keyState();
  std::lock_guard<std::mutex> guard(state.lock);
  uint8_t& key = state.keys[kVkCapital];
  key = static_cast<uint8_t>(on ? (key | 0x01) : (key & ~0x01));
}

void resetVirtualKeyState() {
  KeyState& state = keyState();
  std::lock_guard<std::mutex> guard(state.lock);
  std::memset(state.keys, 0, sizeof(state.keys));
}

uint32_t keyboardLayoutId() { return g_layoutId.load(); }
void setKeyboardLayoutId(uint32_t id) { g_layoutId.store(id); }
bool numLockOn() { return g_numLock.load(); }
void setNumLockOn(bool on) { g_numLock.store(on); }
bool isForegroundWindow() { return g_foreground.load(); }
void setForegroundWindow(bool foreground) { g_foreground.store(foreground); }

} // namespace Platform::Window
