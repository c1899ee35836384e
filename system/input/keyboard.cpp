#include "system/input/keyboard.h"

#include <cstring>

#include "engine/framework/input_device.h"
#include "platform/os/os.h"
#include "platform/window/key_state.h"
#include "system/input/repeat_timer.h"

namespace {
CSysKeyboard* g_keyboard = nullptr;
std::atomic<bool> g_readable{true};

bool testBit(const uint32_t* words, int32_t bit) { return (words[bit >> 5] >> (bit & 31)) & 1u; }
void setBit(uint32_t* words, int32_t bit) { words[bit >> 5] |= 1u << (bit & 31); }
void clearBit(uint32_t* words, int32_t bit) { words[bit >> 5] &= ~(1u << (bit & 31)); }
int32_t bitOf(int32_t code) { return code - static_cast<int32_t>(Radad::PFramework::kFirstKeyChannel); }
constexpr int32_t kFirstKey = static_cast<int32_t>(Radad::PFramework::kFirstKeyChannel);
} // namespace

void sysSetKeyboardReadable(bool readable) { g_readable.store(readable, std::memory_order_release); }

CSysKeyboard::CSysKeyboard() {
  std::memset(m_queue, 0, sizeof(m_queue));
  std::memset(m_history, 0, sizeof(m_history));
}

CSysKeyboard::~CSysKeyboard() { stop(); }

CSysKeyboard* CSysKeyboard::instance() { return g_keyboard; }

void CSysKeyboard::start() {
  std::memset(&m_published, 0, sizeof(m_published));
  std::memset(m_timers, 0, sizeof(m_timers));
  if (!m_mutex.isValid())
    m_mutex.create("PadMutex");
  if (!isStarted())
    sysThread::start("KbRead", 0, 64 * 1024, 0, 0, kSysThreadWakeMax);
}

void CSysKeyboard::stop() {
  join(true);
  m_mutex.close();
}

void CSysKeyboard::run() {
  while (!isStopRequested()) {
    pollOnce();
    Platform::Os::sleepMs(16);
  }
}

void CSysKeyboard::pollOnce() {
  CSysKeyboardSample sample{};
  if (g_readable.load(std::memory_order_acquire)) {
    using namespace Radad::PFramework;
    const PInputDeviceKeyboard* device = nullptr;
    for (int32_t i = 0; i < kMaxKeyboardDevices && !device; ++i) {
      auto* candidate = static_cast<const PInputDeviceKeyboard*>(findDevice(kDeviceKeyboard, i));
      if (candidate && candidate->isConnected())
        device = candidate;
    }
    // Codes 30..124: the accent-grave key (125) is never polled.
    if (device)
      for (int32_t code = kFirstKey; code < Key_AccentGrave; ++code)
        if (device->isKeyDown(static_cast<uint32_t>(code)))
          setBit(sample.held, bitOf(code));
  }
  pushSample(sample);
  m_polls.fetch_add(1, std::memory_order_acq_rel);
}

void CSysKeyboard::pushSample(const CSysKeyboardSample& sample) {
  m_mutex.lock();
  m_queue[m_writeIndex] = sample;
  m_writeIndex = (m_writeIndex + 1) % kDepth;
  if (m_queueCount == kDepth)
    m_readIndex = m_writeIndex; // overwrote the oldest
  else
    ++m_queueCount;
  m_mutex.unlock();
}

void CSysKeyboard::filter(CSysKeyboardState& state) const {
  uint8_t vk[256];
  Platform::Window::getVirtualKeyState(vk);
  bool numLock = Platform::Window::numLockOn() || (vk[Platform::Window::kVkNumLock] & 0x80);
  if (!numLock)
    for (int32_t code = Key_Numpad_1; code <= Key_Numpad_Period; ++code)
      clearBit(state.held, bitOf(code));
  // Left Control with an Alt is how AltGr arrives on European layouts.
  if (testBit(state.held, bitOf(Key_Left_Control)) &&
      (testBit(state.held, bitOf(Key_Left_Alt)) || testBit(state.held, bitOf(Key_Right_Alt)))) {
    clearBit(state.held, bitOf(Key_Left_Control));
    clearBit(state.held, bitOf(Key_Left_Alt));
    clearBit(state.held, bitOf(Key_Right_Alt));
  }
}

void CSysKeyboard::edgesAndRepeat(CSysKeyboardState& state, const CSysKeyboardState& previous, float dt) {
  for (int32_t w = 0; w < 4; ++w) {
    state.pressed[w] = state.held[w] & ~previous.held[w];
    state.released[w] = previous.held[w] & ~state.held[w];
    state.repeat[w] = 0;
  }
  for (int32_t key = 0; key < kKeyCount; ++key) {
    if (testBit(state.pressed, key)) {
      m_timers[key] = kSysRepeatDelay;
      setBit(state.repeat, key);
    } else if (testBit(state.held, key) && !m_advanced[key]) {
      if (sysAdvanceRepeat(m_timers[key], dt, kSysRepeatInterval))
        setBit(state.repeat, key);
      m_advanced[key] = true;
    }
  }
  if (testBit(state.held, bitOf(Key_Left_Alt)) || testBit(state.held, bitOf(Key_Right_Alt)))
    clearBit(state.pressed, bitOf(Key_Enter));
}

void CSysKeyboard::update(float dt) {
  std::memset(&m_published, 0, sizeof(m_published));
  std::memset(m_advanced, 0, sizeof(m_advanced));
  auto pushHistory = [this](const CSysKeyboardState& state) {
    m_history[m_historyNext] = state;
    m_historyNext = (m_historyNext + 1) % kDepth;
    if (m_historyCount < kDepth)
      ++m_historyCount;
  };
  auto accumulate = [this](const CSysKeyboardState& state) {
    for (int32_t w = 0; w < 4; ++w) {
      m_published.pressed[w] |= state.pressed[w];
      m_published.held[w] |= state.held[w];
      m_published.repeat[w] |= state.repeat[w];
      m_published.released[w] |= state.released[w];
    }
  };
  auto newest = [this]() -> const CSysKeyboardState& { return m_history[(m_historyNext + kDepth - 1) % kDepth]; };

  if (m_queueCount == 0) {
    // No poll arrived: keys stay as they were, repeats still advance.
    CSysKeyboardState state{};
    if (m_historyCount > 0)
      std::memcpy(state.held, newest().held, sizeof(state.held));
    CSysKeyboardState previous = state;
    edgesAndRepeat(state, previous, dt);
    pushHistory(state);
    accumulate(state);
    return;
  }
  while (m_queueCount > 0) {
    CSysKeyboardState state{};
    std::memcpy(state.held, m_queue[m_readIndex].held, sizeof(state.held));
    m_readIndex = (m_readIndex + 1) % kDepth;
    --m_queueCount;
    filter(state);
    CSysKeyboardState previous = m_historyCount > 0 ? newest() : state;
    edgesAndRepeat(state, previous, dt);
    pushHistory(state);
    accumulate(state);
  }
}

bool CSysKeyboard::isHeld(int32_t code) const {
  if (code < kFirstKey || code > Key_AccentGrave)
    return false;
  return testBit(m_published.held, bitOf(code));
}

bool CSysKeyboard::anyHeld() const {
  return (m_published.held[0] | m_published.held[1] | m_published.held[2] | m_published.held[3]) != 0;
}

bool getKeyState(int32_t kind, int32_t code) {
  CSysKeyboard* keyboard = g_keyboard;
  if (!keyboard || code < kFirstKey || code > Key_AccentGrave)
    return false;
  const CSysKeyboardState& state = keyboard->published();
  int32_t bit = bitOf(code);
  switch (kind) {
  case 0: return !testBit(state.held, bit);
  case 1: return testBit(state.held, bit);
  case 2: return testBit(state.repeat, bit);
  case 3: return testBit(state.pressed, bit);
  case 4: return testBit(state.released, bit);
  default: return false;
  }
}

namespace {
template <uint32_t (CSysKeyboardState::*Set)[4]>
bool copyPublished(uint32_t out[4]) {
  if (!out || !g_keyboard)
    return false;
  std::memcpy(out, g_keyboard->published().*Set, 16);
  return true;
}
} // namespace

bool sysCopyKeyboardPressed(uint32_t out[4]) { return copyPublished<&CSysKeyboardState::pressed>(out); }
bool sysCopyKeyboardHeld(uint32_t out[4]) { return copyPublished<&CSysKeyboardState::held>(out); }
bool sysCopyKeyboardRepeat(uint32_t out[4]) { return copyPublished<&CSysKeyboardState::repeat>(out); }
bool sysCopyKeyboardReleased(uint32_t out[4]) { return copyPublished<&CSysKeyboardState::released>(out); }

CSysKeyboard* sysCreateKeyboard() {
  if (!g_keyboard) {
    g_keyboard = new CSysKeyboard;
    g_keyboard->start();
  }
  return g_keyboard;
}

void sysDestroyKeyboard() {
  delete g_keyboard;
  g_keyboard = nullptr;
}
