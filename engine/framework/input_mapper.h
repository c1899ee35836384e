// The application's input mapper and the motion-controller device, declared
// with what their reflection reads; binding devices and updating from them is
// the input layer's. Also the input map class that game configurations name.
// Everything here runs on the main thread.
#pragma once

#include <cstdint>

#include "engine/reflection/type.h"

namespace Radad {
class PClassDescriptor;
}

namespace Radad::PInputs {

// A data-driven input map (loaded from clusters). Reflected without members
// until the input layer gives it its actions.
class PInputMap : public PBase {
public:
  static PClassDescriptor& staticClassDescriptor();
};

} // namespace Radad::PInputs

namespace Radad::PFramework {

class PInputDeviceMotionController;

// One per application: the active input map, the adopted devices and the
// mouse state. Construction zeroes everything except the absolute mode (1:
// the mouse follows the system cursor) and the frame word (23).
class PInputMapper : public PBase {
public:
  PInputMapper() = default;

  // The mouse position in window pixels.
  uint32_t getMouseX() const { return static_cast<uint32_t>(m_mouseX); }
  uint32_t getMouseY() const { return static_cast<uint32_t>(m_mouseY); }
  // The motion controller at index on the device list; null while the list
  // holds none (the framework attaches no motion controllers itself).
  const PInputDeviceMotionController* getMotionControllerDevice(uint32_t index) const;

  static PClassDescriptor& staticClassDescriptor();

  PInputs::PInputMap* m_inputMap = nullptr;         // the map set by the game (reflected)
  PInputs::PInputMap* m_defaultInputMap = nullptr;  // used while m_inputMap is null
  void* m_mouseElements[6] = {};                    // x, y, wheel, buttons 0..2
  void* m_pads[11] = {};
  void* m_keyboards[7] = {};
  void* m_mouse = nullptr;
  uint8_t m_mouseHeld[3] = {};    // buttons 0, 2, 1
  uint8_t m_mouseSticky[3] = {};  // the same, set once held and never cleared
  uint8_t m_absoluteMode = 1;
  uint8_t m_inputChanged = 0;
  int32_t m_mouseX = 0;
  int32_t m_mouseY = 0;
  int32_t m_wheel = 0;
  int32_t m_mouseDx = 0;
  int32_t m_mouseDy = 0;
  int32_t m_wheelDelta = 0;
  uint32_t m_devicesBound = 0;
  float m_trackedPositions[8][4] = {};  // filled by the game's tracked devices
  uint8_t m_trackedValid[8] = {};
  uint32_t m_frameWord = 23;
};

// A motion-controller device the game provides (device kind 6). It carries
// its virtual table ahead of its PBase part; the loader never constructs one.
class PInputDeviceMotionControllerBase {
public:
  virtual ~PInputDeviceMotionControllerBase() = default;
  int32_t m_kind = 6;
  int32_t m_index = 0;
};

class PInputDeviceMotionController : public PInputDeviceMotionControllerBase, public PBase {
public:
  explicit PInputDeviceMotionController(int32_t index) { m_index = index; }
  // Stores the level and raises the vibration-changed flag.
  void setVibration(uint8_t level) {
    m_vibration = level;
    m_vibrationChanged = true;
  }

  static PClassDescriptor& staticClassDescriptor();

  uint8_t m_vibration = 0;
  bool m_vibrationChanged = false;
};

} // namespace Radad::PFramework
