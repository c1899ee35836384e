// Pad input: the active controller becomes one pad state per frame, with 17
// button bits in four sets, sticks after a circular deadzone, and triggers.
#pragma once

#include <cstdint>

#include "system/thread/sys_mutex.h"
#include "system/thread/sys_thread.h"

// The raw sample the capture step queues (120 bytes; the rest is zero).
struct CSysPadSample {
  uint32_t buttons;
  uint8_t leftX, leftY, rightX, rightY;
  uint8_t leftTrigger, rightTrigger;
  uint8_t reserved[110];
};
static_assert(sizeof(CSysPadSample) == 120);

// One processed pad state (44 bytes); other modules read the published one by layout.
struct CSysPadState {
  uint32_t pressed, held, repeat, released;
  int16_t leftX, leftY, rightX, rightY;    // after the deadzone
  int16_t leftX2, leftY2, rightX2, rightY2; // the same again
  int16_t rawLeftX, rawLeftY, rawRightX, rawRightY;
  uint8_t leftTrigger, rightTrigger;
  uint8_t pad[2];
};
static_assert(sizeof(CSysPadState) == 44);

// The active controller's touch pad as the last capture saw it.
struct CSysPadTouch {
  bool reported; // the controller reports a touch pad
  bool touching; // a finger is on it (only with a captured sample)
  uint16_t x, y;
};

constexpr uint32_t kSysPadButtonMask = 0x1FFFF;
constexpr int32_t kSysPadDeadzoneSquared = 4096;

class CSysPad : public sysThread {
public:
  static constexpr int32_t kDepth = 64;

  CSysPad();
  ~CSysPad() override;
  // The "PadRead" body: sleeps 15 ms at a time until stopped (sampling is in the frame).
  void run() override;

  // Clears the queue, the published state and the repeat timers, creates
  // "PadMutex" and starts "PadRead".
  void start();
  // Stops and joins the thread and closes the mutex.
  void stop();

  // Reads one sample from the active controller and queues it; nothing while no
  // controller is usable (none, disconnected, window inactive, overlay, text input).
  void capture();
  // Queues a sample under "PadMutex" (a full ring drops its oldest).
  void pushSample(const CSysPadSample& sample);
  // Drains the queue into pad states and publishes the frame's state.
  void process(float dt);

  const CSysPadState& published() const { return m_published; }
  // The active controller's touch pad: cleared when no controller is active,
  // no touch when no sample was captured.
  const CSysPadTouch& touchPad() const { return m_touch; }
  sysMutex& mutex() { return m_mutex; }

  // Name of a button bit ("Unknown" for anything but one of the 17 bits).
  static const char* getButtonName(uint32_t bit);

  // The pad object (null before sysCreatePad).
  static CSysPad* instance();

private:
  CSysPadState buildState(uint32_t buttons, const CSysPadSample& sample, float dt);

  sysMutex m_mutex;
  CSysPadSample m_queue[kDepth];
  int32_t m_queueCount = 0, m_readIndex = 0, m_writeIndex = 0;
  CSysPadState m_history[kDepth];
  int32_t m_historyCount = 0, m_historyNext = 0;
  float m_timers[32] = {};
  float m_repeatDelay = 0.0f;
  float m_repeatInterval = 0.0f;
  CSysPadState m_published{};
  CSysPadTouch m_touch{};
};

// The keyboard merge: whether the decide button is Cross (else Circle). The
// system accessor of the decide-button setting installs its query here; Cross
// until one is installed.
void sysSetPadDecideQuery(bool (*decideIsCross)());
// Whether the keyboard merge is off in the current proc.
bool sysPadMergeExcluded(const char* procName);

// Creates (once) and starts the pad; destroys it.
CSysPad* sysCreatePad();
void sysDestroyPad();
