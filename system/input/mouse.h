// Mouse input: sampled on the main thread through the engine mouse device,
// drained into the four bit sets once per frame, with clicks, double clicks,
// drags and the decision when the OS cursor is shown.
#pragma once

#include <cstdint>

#include "system/thread/sys_mutex.h"
#include "system/thread/sys_thread.h"

namespace Radad::PFramework {
class PInputDeviceMouse;
}

struct CSysMouseSample {
  uint32_t buttons; // bits 0-7: engine buttons 11-18
  uint32_t zero0, zero1;
  float x, y; // game-screen units
  float wheel;
  uint32_t zero2;
};
static_assert(sizeof(CSysMouseSample) == 28);

struct CSysMouseState {
  uint32_t pressed, held, repeat, released;
  float x, y, wheel;
};
static_assert(sizeof(CSysMouseState) == 28);

class CSysMouse : public sysThread {
public:
  static constexpr int32_t kDepth = 64;
  static constexpr int32_t kButtonCount = 8;
  static constexpr float kScreenWidth = 1920.0f;

  CSysMouse();
  ~CSysMouse() override;
  // "MouseRead": sleeps 15 ms at a time until stopped (sampling is in the frame).
  void run() override;

  // The mouse object, created on first use.
  static CSysMouse* getInstance();
  // Destroys the object (exit).
  static void destroyInstance();

  // Opens "MouseMutex" and starts "MouseRead".
  void start();
  void stop();

  // Reads one sample from the engine mouse device; true when one was taken.
  bool capture(CSysMouseSample* out);
  // Queues a sample under "MouseMutex" (a full ring drops its oldest).
  void pushSample(const CSysMouseSample& sample);
  // Drains the samples into this frame's state.
  void update();
  // The published state becomes the previous one and this frame's state the published one.
  void publish();
  // Clicks, double clicks, drags and cursor visibility.
  void updateClicks();

  // The mouse moved since the previous frame, or (input layer not locked) a button went down or up.
  bool isUsed() const;
  // The cursor lies in the game screen and the game window is in front.
  bool isCursorInScreen() const;
  // Moves the OS cursor to a game-screen position; not counted as mouse use.
  void setCursorPos(float x, float y);

  float getX() const { return m_published.x; }
  float getY() const { return m_published.y; }
  const CSysMouseState& published() const { return m_published; }
  bool isClicked(int32_t button) const { return m_buttons[button].clicked; }
  bool isDoubleClicked(int32_t button) const { return m_buttons[button].doubleClicked; }
  bool isDragging(int32_t button) const { return m_buttons[button].dragging; }
  bool isMovedByProgram() const { return m_movedByProgram; }
  void clearMovedByProgram() { m_movedByProgram = false; }
  bool isCursorShown() const { return m_cursorShown; }
  bool isCursorWantedVisible() const { return m_cursorWanted; }
  float idleTimer() const { return m_idleTimer; }
  // The game screen is 1200 high on a 16:10 display, else 1080.
  void setScreen1610(bool is1610) { m_screenHeight = is1610 ? 1200.0f : 1080.0f; }
  // A callback that reports 1 while the game counts as idle.
  void setIdleCallback(int32_t (*callback)()) { m_idleCallback = callback; }
  sysMutex& mutex() { return m_mutex; }

private:
  struct Button {
    int32_t holdCounter = 0;
    int32_t doubleClickCounter = 0;
    float pressX = 0.0f, pressY = 0.0f;
    bool clicked = false, doubleClicked = false, dragging = false;
  };
  void showOsCursor(bool show);

  sysMutex m_mutex;
  CSysMouseSample m_queue[kDepth];
  int32_t m_queueCount = 0, m_readIndex = 0, m_writeIndex = 0;
  CSysMouseState m_frame{}, m_published{}, m_previousPublished{};
  CSysMouseState m_history[kDepth];
  int32_t m_historyCount = 0, m_historyNext = 0;
  int32_t m_repeatCounters[32] = {};
  int32_t m_repeatDelay = 20, m_repeatInterval = 4;
  Radad::PFramework::PInputDeviceMouse* m_device = nullptr;
  bool m_deviceFound = false;
  Button m_buttons[kButtonCount];
  int32_t m_holdWindow = 30, m_doubleClickWindow = 30;
  float m_dragThreshold = 2.0f;
  bool m_movedByProgram = false;
  bool m_cursorWanted = true;
  bool m_cursorShown = true;
  float m_lastX = 0.0f, m_lastY = 0.0f;
  float m_idleTimer = 0.0f;
  int32_t (*m_idleCallback)() = nullptr;
  float m_screenHeight = 1080.0f;
};
