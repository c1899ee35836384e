// The engine's headset device over the platform's headset runtime. The
// runtime is absent here, so initialise answers false and the program runs on
// the monitor; a test installs a fake headset to drive the VR switch. Also
// the engine-wide VR output record: the active headset and the driver's slot
// for the headset in use. Main thread only.
#pragma once

#include <cstdint>

namespace Radad::PVr {

class PVrTracker;

class PHmdDevice {
public:
  static constexpr uint32_t kModeVr = 0;
  static constexpr uint32_t kModeMonitor = 1;

  PHmdDevice() = default;
  ~PHmdDevice();
  PHmdDevice(const PHmdDevice&) = delete;
  PHmdDevice& operator=(const PHmdDevice&) = delete;

  // Starts the headset runtime for a window of the given size. True when it
  // runs: refresh kind and per-eye size come from the headset, the monitor
  // size is the window's. False (with a level-1 message) when the runtime is
  // missing or fails; the caller deletes the device and runs on the monitor.
  bool initialize(uint32_t windowWidth, uint32_t windowHeight);
  // One frame of tracking while a VR tracker exists: true when the runtime updated.
  bool update();
  bool isInitialized() const { return m_initialized; }

  uint32_t m_refreshKind = 0;        // 0, 1, 2
  uint32_t m_displayMode = kModeVr;  // in effect
  uint32_t m_requestedDisplayMode = kModeVr;
  uint32_t m_monitorWidth = 0;
  uint32_t m_monitorHeight = 0;
  uint32_t m_vrWidth = 0;            // per eye
  uint32_t m_vrHeight = 0;
  PVrTracker* m_vrTracker = nullptr; // not owned

private:
  bool m_initialized = false;
};

// The engine-wide VR output record.
struct PVrOutput {
  PHmdDevice* m_activeDevice = nullptr;  // the initialised headset, null when none
  PHmdDevice** m_deviceInUse = nullptr;  // the driver's slot: null while on the monitor
};
PVrOutput& getVrOutput();

// Frame period in microseconds for a refresh kind: 16,666, 11,111, 8,333
// (kinds above 2 count as 0).
uint32_t framePeriodForRefreshKind(uint32_t refreshKind);

} // namespace Radad::PVr
