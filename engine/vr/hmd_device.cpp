#include "engine/vr/hmd_device.h"

#include "engine/core/tty.h"
#include "engine/vr/vr_tracker.h"
#include "platform/vr/vr.h"

namespace Radad::PVr {

PHmdDevice::~PHmdDevice() {
  if (m_initialized)
    Platform::Vr::current()->shutdown();
  PVrOutput& output = getVrOutput();
  if (output.m_activeDevice == this)
    output.m_activeDevice = nullptr;
  if (m_vrTracker != nullptr && m_vrTracker->m_headset == this)
    m_vrTracker->m_headset = nullptr;
}

bool PHmdDevice::initialize(uint32_t windowWidth, uint32_t windowHeight) {
  Platform::Vr::HeadsetInfo info{};
  if (!Platform::Vr::current()->initialize(windowWidth, windowHeight, &info)) {
    ttyPrintf(1, "Unable to initialize the VR runtime: no headset available\n");
    m_initialized = false;
    return false;
  }
  m_initialized = true;
  m_refreshKind = info.refreshKind <= 2 ? info.refreshKind : 0;
  m_vrWidth = info.eyeWidth;
  m_vrHeight = info.eyeHeight;
  m_monitorWidth = windowWidth;
  m_monitorHeight = windowHeight;
  m_displayMode = kModeVr;
  m_requestedDisplayMode = kModeVr;
  return true;
}

bool PHmdDevice::update() {
  if (!m_initialized || m_vrTracker == nullptr)
    return false;
  return Platform::Vr::current()->update();
}

PVrOutput& getVrOutput() {
  static PVrOutput output;
  return output;
}

uint32_t framePeriodForRefreshKind(uint32_t refreshKind) {
  switch (refreshKind) {
    case 1: return 11111;
    case 2: return 8333;
    default: return 16666;
  }
}

} // namespace Radad::PVr
