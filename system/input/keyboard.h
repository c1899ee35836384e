// Keyboard input: "KbRead" polls the engine keyboard about every 16 ms and
// queues 95-key samples; the frame update drains them into the four bit sets
// (bit code - 30 stands for engine key code `code`).
#pragma once

#include <atomic>
#include <cstdint>

#include "system/thread/sys_mutex.h"
#include "system/thread/sys_thread.h"

struct CSysKeyboardSample {
  uint32_t held[4];
};
static_assert(sizeof(CSysKeyboardSample) == 16);

struct CSysKeyboardState {
  uint32_t pressed[4], held[4], repeat[4], released[4];
};
static_assert(sizeof(CSysKeyboardState) == 64);

// Engine key codes the keyboard reads.
enum : int32_t {
  Key_A = 30, Key_Z = 55, Key_1 = 56, Key_0 = 65, Key_Escape = 66, Key_F1 = 67, Key_Enter = 79, Key_Backspace = 80,
  Key_Tab = 81, Key_Space = 82, Key_Left = 93, Key_Right = 94, Key_Up = 95, Key_Down = 96,
  Key_Numpad_1 = 103, Key_Numpad_8 = 110, Key_Numpad_Period = 118, Key_Left_Control = 119, Key_Left_Shift = 120,
  Key_Left_Alt = 121, Key_Right_Control = 122, Key_Right_Shift = 123, Key_Right_Alt = 124, Key_AccentGrave = 125,
};

class CSysKeyboard : public sysThread {
public:
  static constexpr int32_t kDepth = 64;
  static constexpr int32_t kKeyCount = 95;

  CSysKeyboard();
  ~CSysKeyboard() override;
  // "KbRead": poll, sleep 16 ms, until stopped.
  void run() override;

  // Opens "PadMutex", clears the sets and timers and starts "KbRead".
  void start();
  void stop();

  // One poll of the engine keyboard, queued under the mutex (the loop's body).
  void pollOnce();
  // Queues a sample under the mutex (a full ring drops its oldest).
  void pushSample(const CSysKeyboardSample& sample);
  // Drains the queue into the published sets; dt in seconds since the last update.
  void update(float dt);

  const CSysKeyboardState& published() const { return m_published; }
  // Whether a key code (30..124) is held in the published state.
  bool isHeld(int32_t code) const;
  // Whether any key is held in the published state.
  bool anyHeld() const;
  sysMutex& mutex() { return m_mutex; }
  // Number of polls so far (tests wait on it).
  uint32_t pollCount() const { return m_polls.load(std::memory_order_acquire); }

  static CSysKeyboard* instance();

private:
  void filter(CSysKeyboardState& state) const;
  void edgesAndRepeat(CSysKeyboardState& state, const CSysKeyboardState& previous, float dt);

  sysMutex m_mutex;
  CSysKeyboardSample m_queue[kDepth];
  int32_t m_queueCount = 0, m_readIndex = 0, m_writeIndex = 0;
  CSysKeyboardState m_history[kDepth];
  int32_t m_historyCount = 0, m_historyNext = 0;
  float m_timers[kKeyCount] = {};
  bool m_advanced[kKeyCount] = {};
  CSysKeyboardState m_published{};
  std::atomic<uint32_t> m_polls{0};
};

// Whether "KbRead" may read the keyboard: the window is active and the platform
// overlay is not shown. The frame update sets it from the main thread.
void sysSetKeyboardReadable(bool readable);

// Query of the published keyboard: kind 0 not held, 1 held, 2 repeat, 3 pressed,
// 4 released; false for codes outside 30..125, other kinds, or without a keyboard.
bool getKeyState(int32_t kind, int32_t code);
// Copies one published set (16 bytes); false for a null buffer or without a keyboard.
bool sysCopyKeyboardPressed(uint32_t out[4]);
bool sysCopyKeyboardHeld(uint32_t out[4]);
bool sysCopyKeyboardRepeat(uint32_t out[4]);
bool sysCopyKeyboardReleased(uint32_t out[4]);

CSysKeyboard* sysCreateKeyboard();
void sysDestroyKeyboard();
