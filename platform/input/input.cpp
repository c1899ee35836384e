#include "platform/input/input.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace Platform::Input {

struct VirtualInput::State {
  std::mutex lock;
  KeyboardSnapshot keyboard;
  MouseSnapshot mouse;
  PadSnapshot pads[kPadCount];
};

VirtualInput::VirtualInput() : m_state(new State) {}
VirtualInput::~VirtualInput() { delete m_state; }

KeyboardSnapshot VirtualInput::keyboard() {
  std::lock_guard<std::mutex> guard(m_state->lock);
  return m_state->keyboard;
}

MouseSnapshot VirtualInput::mouse() {
  std::lock_guard<std::mutex> guard(m_state->lock);
  return m_state->mouse;
}

PadSnapshot VirtualInput::pad(int32_t index) {
  if (index < 0 || index >= kPadCount)
    return PadSnapshot{};
  std::lock_guard<std::mutex> guard(m_state->lock);
  return m_state->pads[index];
}

void VirtualInput::setKey(uint8_t scanCode, bool down) {
  std::lock_guard<std::mutex> guard(m_state->lock);
  m_state->keyboard.keys[scanCode] = down ? 0x80 : 0;
}

void VirtualInput::setKeyboardConnected(bool connected) {
  std::lock_guard<std::mutex> guard(m_state->lock);
  m_state->keyboard.connected = connected;
}

void VirtualInput::releaseAllKeys() {
  std::lock_guard<std::mutex> guard(m_state->lock);
  for (uint8_t& key : m_state->keyboard.keys)
    key = 0;
}

void VirtualInput::setMouseButton(int32_t button, bool down) {
  if (button < 0 || button >= kMouseButtonCount)
    return;
  std::lock_guard<std::mutex> guard(m_state->lock);
  uint8_t bit = static_cast<uint8_t>(1u << button);
  m_state->mouse.buttons = down ? (m_state->mouse.buttons | bit) : (m_state->mouse.buttons & ~bit);
}

void VirtualInput::setMousePosition(int32_t x, int32_t y) {
  std::lock_guard<std::mutex> guard(m_state->lock);
  m_state->mouse.x = x;
  m_state->mouse.y = y;
}

void VirtualInput::moveCursor(int32_t dx, int32_t dy) {
  std::lock_guard<std::mutex> guard(m_state->lock);
  m_state->mouse.x += dx;
  m_state->mouse.y += dy;
}

void VirtualInput::setMouseWheel(float wheel) {
  std::lock_guard<std::mutex> guard(m_state->lock);
  m_state->mouse.wheel = wheel;
}

void VirtualInput::setMouseConnected(bool connected) {
  std::lock_guard<std::mutex> guard(m_state->lock);
  m_state->mouse.connected = connected;
}

void VirtualInput::setPad(int32_t index, const PadSnapshot& state) {
  if (index < 0 || index >= kPadCount)
    return;
  std::lock_guard<std::mutex> guard(m_state->lock);
  m_state->pads[index] = state;
}

struct RecordedInput::State {
  std::mutex lock;
  std::vector<FrameRecord> frames;
  size_t index = 0;
  int32_t cursorDx = 0, cursorDy = 0;
  // The frame shown; the caller holds the lock.
  FrameRecord shown() const {
    FrameRecord frame = frames.empty() ? FrameRecord{} : frames[index];
    frame.mouse.x += cursorDx;
    frame.mouse.y += cursorDy;
    return frame;
  }
};

RecordedInput::RecordedInput() : m_state(new State) {}
RecordedInput::~RecordedInput() { delete m_state; }

KeyboardSnapshot RecordedInput::keyboard() {
  std::lock_guard<std::mutex> guard(m_state->lock);
  return m_state->shown().keyboard;
}

MouseSnapshot RecordedInput::mouse() {
  std::lock_guard<std::mutex> guard(m_state->lock);
  return m_state->shown().mouse;
}

PadSnapshot RecordedInput::pad(int32_t index) {
  if (index < 0 || index >= kPadCount)
    return PadSnapshot{};
  std::lock_guard<std::mutex> guard(m_state->lock);
  return m_state->shown().pads[index];
}

void RecordedInput::moveCursor(int32_t dx, int32_t dy) {
  std::lock_guard<std::mutex> guard(m_state->lock);
  m_state->cursorDx += dx;
  m_state->cursorDy += dy;
}

void RecordedInput::append(const FrameRecord& frame) {
  std::lock_guard<std::mutex> guard(m_state->lock);
  m_state->frames.push_back(frame);
}

bool RecordedInput::advance() {
  std::lock_guard<std::mutex> guard(m_state->lock);
  if (m_state->index + 1 >= m_state->frames.size())
    return false;
  ++m_state->index;
  return true;
}

int32_t RecordedInput::frameIndex() {
  std::lock_guard<std::mutex> guard(m_state->lock);
  return static_cast<int32_t>(m_state->index);
}

namespace {
std::atomic<InputSystem*> g_installed{nullptr};
}

VirtualInput* defaultVirtual() {
  static VirtualInput* instance = new VirtualInput; // never destroyed: threads may poll at exit
  return instance;
}

InputSystem* current() {
  InputSystem* installed = g_installed.load(std::memory_order_acquire);
  return installed ? installed : defaultVirtual();
}

ScopedInput::ScopedInput(InputSystem* input) : m_previous(g_installed.exchange(input)) {}
ScopedInput::~ScopedInput() { g_installed.store(m_previous); }

} // namespace Platform::Input
