#include "system/input/input_device.h"

#include "platform/os/os.h"
#include "system/input/keyboard.h"
#include "system/input/mouse.h"
#include "system/input/pad.h"

namespace {
CSysInputDevice* g_device = nullptr;
}

CSysInputDevice::~CSysInputDevice() { stop(); }

CSysInputDevice* CSysInputDevice::instance() { return g_device; }

void CSysInputDevice::run() {
  while (!isStopRequested())
    Platform::Os::sleepMs(16);
}

void CSysInputDevice::start() {
  if (!m_mutex.isValid())
    m_mutex.create("PadMutex");
  if (!isStarted())
    sysThread::start("KbInputDevice", 0, 64 * 1024, 0, 0, kSysThreadWakeMax);
}

void CSysInputDevice::stop() {
  join(true);
  m_mutex.close();
}

void CSysInputDevice::update() {
  m_previousDevice = m_currentDevice;
  CSysKeyboard* keyboard = CSysKeyboard::instance();
  bool used = keyboard && keyboard->anyHeld();
  CSysMouse* mouse = CSysMouse::getInstance();
  if (!mouse->isMovedByProgram() && mouse->isUsed())
    used = true;
  mouse->clearMovedByProgram();
  if (used) {
    m_currentDevice = 0;
    return;
  }
  CSysPad* pad = CSysPad::instance();
  if (!pad)
    return;
  const CSysPadState& state = pad->published();
  if (state.held != 0 || state.leftX != 0 || state.leftY != 0 || state.rightX != 0 || state.rightY != 0)
    m_currentDevice = 1;
}

CSysInputDevice* sysCreateInputDevice() {
  if (!g_device)
    g_device = new CSysInputDevice;
  g_device->start();
  return g_device;
}

void sysDestroyInputDevice() {
  delete g_device;
  g_device = nullptr;
}
