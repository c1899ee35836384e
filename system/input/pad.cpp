#include "system/input/pad.h"

#include <cstring>

#include "platform/input/input.h"
#include "platform/os/os.h"
#include "system/app/app_main_base.h"
#include "system/input/keyboard.h"
#include "system/input/repeat_timer.h"
#include "system/platform_services/store_platform.h"
#include "system/proc/proc_manager.h"

namespace {
CSysPad* g_pad = nullptr;
bool (*g_decideIsCross)() = nullptr;

// Procs that read the keyboard themselves; the trailing blank of the matching
// proc's name is part of its registered name.
constexpr const char* kMergeExcluded[] = {"GameMainProc", "Title",   "KeyConfig", "GraphicConfig",
                                          "MatchingProc ", "RoomTest", "PvpProc",   "Gallery",
                                          "Option",        "CharaCreation"};

uint32_t keyboardButtons() {
  CSysKeyboard* keyboard = CSysKeyboard::instance();
  if (!keyboard || sysPadMergeExcluded(sysProcManager::getCurrentName()))
    return 0;
  bool crossDecides = g_decideIsCross ? g_decideIsCross() : true;
  uint32_t decide = crossDecides ? Platform::Input::kPadCross : Platform::Input::kPadCircle;
  uint32_t cancel = crossDecides ? Platform::Input::kPadCircle : Platform::Input::kPadCross;
  uint32_t buttons = 0;
  if (keyboard->isHeld(Key_Up))
    buttons |= Platform::Input::kPadUp;
  if (keyboard->isHeld(Key_Down))
    buttons |= Platform::Input::kPadDown;
  if (keyboard->isHeld(Key_Left))
    buttons |= Platform::Input::kPadLeft;
  if (keyboard->isHeld(Key_Right))
    buttons |= Platform::Input::kPadRight;
  if (keyboard->isHeld(Key_Enter))
    buttons |= decide;
  if (keyboard->isHeld(Key_Backspace))
    buttons |= cancel;
  return buttons;
}

int16_t centred(uint8_t value) { return static_cast<int16_t>(static_cast<int32_t>(value) - 128); }
} // namespace

void sysSetPadDecideQuery(bool (*decideIsCross)()) { g_decideIsCross = decideIsCross; }

bool sysPadMergeExcluded(const char* procName) {
  if (!procName)
    return false;
  for (const char* name : kMergeExcluded)
    if (std::strcmp(name, procName) == 0)
      return true;
  return false;
}

CSysPad::CSysPad() {
  std::memset(m_queue, 0, sizeof(m_queue));
  std::memset(m_history, 0, sizeof(m_history));
}

CSysPad::~CSysPad() { stop(); }

CSysPad* CSysPad::instance() { return g_pad; }

void CSysPad::run() {
  while (!isStopRequested())
    Platform::Os::sleepMs(15);
}

void CSysPad::start() {
  m_queueCount = m_readIndex = m_writeIndex = 0;
  std::memset(&m_published, 0, sizeof(m_published));
  std::memset(m_timers, 0, sizeof(m_timers));
  m_touch = CSysPadTouch{};
  m_repeatDelay = kSysRepeatDelay;
  m_repeatInterval = kSysRepeatInterval;
  if (!m_mutex.isValid())
    m_mutex.create("PadMutex");
  if (!isStarted())
    sysThread::start("PadRead", 0, 64 * 1024, 0, 0, kSysThreadWakeMax);
}

void CSysPad::stop() {
  join(true);
  m_mutex.close();
}

void CSysPad::capture() {
  // The first connected pad is the active controller.
  Platform::Input::InputSystem* input = Platform::Input::current();
  Platform::Input::PadSnapshot pad;
  bool found = false;
  for (int32_t i = 0; i < Platform::Input::kPadCount && !found; ++i) {
    pad = input->pad(i);
    found = pad.connected;
  }
  m_touch = CSysPadTouch{};
  if (found)
    m_touch.reported = pad.hasTouchPad;
  if (!found || appGameInactive || platformOverlayShown() || platformTextInputOpen.load() != 0)
    return;
  if (pad.hasTouchPad && pad.touching) {
    m_touch.touching = true;
    m_touch.x = pad.touchX;
    m_touch.y = pad.touchY;
  }
  CSysPadSample sample{};
  sample.buttons = pad.buttons;
  sample.leftX = pad.leftX;
  sample.leftY = pad.leftY;
  sample.rightX = pad.rightX;
  sample.rightY = pad.rightY;
  sample.leftTrigger = pad.leftTrigger;
  sample.rightTrigger = pad.rightTrigger;
  pushSample(sample);
}

void CSysPad::pushSample(const CSysPadSample& sample) {
  m_mutex.lock();
  m_queue[m_writeIndex] = sample;
  m_writeIndex = (m_writeIndex + 1) % kDepth;
  if (m_queueCount == kDepth)
    m_readIndex = m_writeIndex; // overwrote the oldest
  else
    ++m_queueCount;
  m_mutex.unlock();
}

CSysPadState CSysPad::buildState(uint32_t buttons, const CSysPadSample& sample, float dt) {
  CSysPadState state{};
  state.held = (buttons | keyboardButtons()) & kSysPadButtonMask;
  auto stick = [](uint8_t rawX, uint8_t rawY, int16_t& x, int16_t& y, int16_t& x2, int16_t& y2, int16_t& rx,
                  int16_t& ry) {
    rx = centred(rawX);
    ry = centred(rawY);
    bool outside = int32_t(rx) * rx + int32_t(ry) * ry >= kSysPadDeadzoneSquared;
    x = x2 = outside ? rx : 0;
    y = y2 = outside ? ry : 0;
  };
  stick(sample.leftX, sample.leftY, state.leftX, state.leftY, state.leftX2, state.leftY2, state.rawLeftX,
        state.rawLeftY);
  stick(sample.rightX, sample.rightY, state.rightX, state.rightY, state.rightX2, state.rightY2, state.rawRightX,
        state.rawRightY);
  state.leftTrigger = sample.leftTrigger;
  state.rightTrigger = sample.rightTrigger;

  const CSysPadState& previous = m_historyCount > 0 ? m_history[(m_historyNext + kDepth - 1) % kDepth] : state;
  state.pressed = state.held & ~previous.held;
  state.released = previous.held & ~state.held;
  for (int32_t bit = 0; bit < 32; ++bit) {
    uint32_t mask = 1u << bit;
    if (state.pressed & mask) {
      m_timers[bit] = m_repeatDelay;
      state.repeat |= mask;
    } else if ((state.held & mask) && sysAdvanceRepeat(m_timers[bit], dt, m_repeatInterval)) {
      state.repeat |= mask;
    }
  }
  m_history[m_historyNext] = state;
  m_historyNext = (m_historyNext + 1) % kDepth;
  if (m_historyCount < kDepth)
    ++m_historyCount;
  return state;
}

void CSysPad::process(float dt) {
  CSysPadState out{};
  auto accumulate = [&out](const CSysPadState& state) {
    uint32_t pressed = out.pressed | state.pressed, held = out.held | state.held;
    uint32_t repeat = out.repeat | state.repeat, released = out.released | state.released;
    out = state; // sticks and triggers of the newest
    out.pressed = pressed;
    out.held = held;
    out.repeat = repeat;
    out.released = released;
  };
  if (m_queueCount == 0) {
    // No sample: as if every button were released (the keyboard merge still counts).
    CSysPadSample rest{};
    rest.leftX = rest.leftY = rest.rightX = rest.rightY = 128;
    accumulate(buildState(0, rest, dt));
  }
  while (m_queueCount > 0) {
    const CSysPadSample& sample = m_queue[m_readIndex];
    m_readIndex = (m_readIndex + 1) % kDepth;
    --m_queueCount;
    accumulate(buildState(sample.buttons, sample, dt));
  }
  m_published = out;
}

const char* CSysPad::getButtonName(uint32_t bit) {
  static constexpr const char* kNames[17] = {"Square", "Cross", "Circle", "Triangle", "L1",    "R1",
                                             "L2",     "R2",    "SelectShare", "StartOption", "L3", "R3",
                                             "Up",     "Right", "Down",   "Left",     "TouchPad"};
  for (int32_t i = 0; i < 17; ++i)
    if (bit == (1u << i))
      return kNames[i];
  return "Unknown";
}

CSysPad* sysCreatePad() {
  if (!g_pad)
    g_pad = new CSysPad;
  g_pad->start();
  return g_pad;
}

void sysDestroyPad() {
  delete g_pad;
  g_pad = nullptr;
}
