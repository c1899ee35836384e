// The VR tracker the application makes when a headset is active: the devices
// it tracks (two records inline), its recalibration and brightness-warning
// flags, the frame period it predicts poses for and the headset it follows.
// PVrTrackerBase holds what scripts read, PVrTrackerWin32 the runtime side,
// PVrTracker the application's tracker. Trackers carry a virtual table; the
// reflection glue converts between an object and its PBase part. Main thread only.
#pragma once

#include <cstdint>

#include "engine/math/vector_types.h"
#include "engine/reflection/type.h"

namespace Radad {
class PClassDescriptor;
}

namespace Radad::PVr {

class PHmdDevice;

// One tracked device: its kind (the tracking runtime's numbers) and its pose.
class alignas(16) PVrTrackedDevice : public PBase {
public:
  static PClassDescriptor& staticClassDescriptor();

  int32_t m_type = 0;
  PMatrix4 m_worldMatrix = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
  uint8_t m_reserved[48] = {};
};
static_assert(sizeof(PVrTrackedDevice) == 128);

class alignas(16) PVrTrackerBase : public PBase {
public:
  PVrTrackerBase() = default;
  virtual ~PVrTrackerBase() = default;
  PVrTrackerBase(const PVrTrackerBase&) = default;
  PVrTrackerBase& operator=(const PVrTrackerBase&) = default;

  // The record at index; defined for index < the tracker's device count.
  PVrTrackedDevice& getTrackedDevice(uint32_t index) { return m_trackedDevices[index]; }
  bool needsRecalibration() const { return m_needsRecalibration != 0; }
  bool shouldShowBrightnessWarning() const { return m_brightnessWarning != 0; }

  static PClassDescriptor& staticClassDescriptor();

  uint32_t m_trackedDeviceCount = 0;
  PVrTrackedDevice m_trackedDevices[2] = {};
  uint8_t m_needsRecalibration = 0;
  uint8_t m_brightnessWarning = 0;
};

// The tracking runtime's side; made only for a device (no default
// constructor for the loader).
class alignas(16) PVrTrackerWin32 : public PVrTrackerBase {
public:
  explicit PVrTrackerWin32(int32_t device) : m_device(device) {}

  static PClassDescriptor& staticClassDescriptor();

  int32_t m_device;  // the runtime's device index
};

class alignas(16) PVrTracker final : public PVrTrackerWin32 {
public:
  PVrTracker() : PVrTrackerWin32(0) {}
  // Leaves the headset that follows it without a tracker.
  ~PVrTracker() override;
  PVrTracker(const PVrTracker&) = delete;
  PVrTracker& operator=(const PVrTracker&) = delete;

  uint32_t getTrackedDeviceCount() const { return m_trackedDeviceCount; }

  static PClassDescriptor& staticClassDescriptor();

  uint32_t m_framePeriodMicroseconds = 16666;
  PHmdDevice* m_headset = nullptr;  // the headset it follows, not owned
  uint8_t m_pose[176] = {};         // the last predicted pose
};
static_assert(sizeof(PVrTracker) == 480);

// Registers the tracker and tracked-device classes with their members and
// script methods ("getTrackedDeviceCount", "getTrackedDevice",
// "needsRecalibration", "shouldShowBrightnessWarning"); repeating it changes nothing.
void registerVrTrackerClasses();

} // namespace Radad::PVr
