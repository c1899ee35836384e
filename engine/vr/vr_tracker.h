// The VR tracker the application makes when a headset is active: the frame
// period it predicts poses for and the headset it follows.
#pragma once

#include <cstdint>

namespace Radad::PVr {

class PHmdDevice;

// One tracked device record (two fit inline in the tracker).
struct PVrTrackedDevice {
  uint8_t m_bytes[128];
};
static_assert(sizeof(PVrTrackedDevice) == 128);

class PVrTracker {
public:
  PVrTracker() = default;

  uint32_t getTrackedDeviceCount() const { return m_trackedDeviceCount; }
  // The record at index; defined for index < getTrackedDeviceCount().
  PVrTrackedDevice& getTrackedDevice(uint32_t index) { return m_trackedDevices[index]; }
  bool needsRecalibration() const { return m_needsRecalibration != 0; }
  bool shouldShowBrightnessWarning() const { return m_brightnessWarning != 0; }

  uint32_t m_framePeriodMicroseconds = 16666;
  uint32_t m_trackedDeviceCount = 0;
  PHmdDevice* m_headset = nullptr;  // the headset it follows, not owned
  uint8_t m_needsRecalibration = 0;
  uint8_t m_brightnessWarning = 0;
  uint8_t m_reserved[6] = {};
  PVrTrackedDevice m_trackedDevices[2] = {};
  uint8_t m_pose[200] = {};  // the last predicted pose
};
static_assert(sizeof(PVrTracker) == 480);

} // namespace Radad::PVr
