// The current input device: each frame decides whether the player is using the
// keyboard and mouse (0) or a pad (1).
#pragma once

#include <cstdint>

#include "system/thread/sys_mutex.h"
#include "system/thread/sys_thread.h"

class CSysInputDevice : public sysThread {
public:
  CSysInputDevice() = default;
  ~CSysInputDevice() override;
  // "KbInputDevice": sleeps 16 ms at a time until stopped.
  void run() override;

  // Opens "PadMutex" and starts the thread.
  void start();
  void stop();

  // Decides the current device from the published keyboard, mouse and pad
  // states; the caller holds "PadMutex".
  void update();

  int32_t getCurrentDevice() const { return m_currentDevice; }
  int32_t getPreviousDevice() const { return m_previousDevice; }
  sysMutex& mutex() { return m_mutex; }

  static CSysInputDevice* instance();

private:
  sysMutex m_mutex;
  int32_t m_currentDevice = 0;
  int32_t m_previousDevice = 0;
};

CSysInputDevice* sysCreateInputDevice();
void sysDestroyInputDevice();
