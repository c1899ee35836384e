// The engine's input devices, in the least form the system's keyboard and mouse
// need: devices listed by type and index, a connected query, key-down by engine
// key code (30..124), button-down by engine button number (mouse 11..18) and
// axis values (mouse: 1 and 2 the cursor in window pixels, 3 the wheel).
#pragma once

#include <cstdint>

namespace Radad {

enum PInputDeviceType : int32_t {
  kInputDeviceKeyboard = 0,
  kInputDeviceMouse = 1,
};

constexpr int32_t kMaxKeyboardDevices = 7;
constexpr int32_t kMaxMouseDevices = 11;
constexpr int32_t kFirstKeyCode = 30;
constexpr int32_t kLastKeyCode = 125;
constexpr int32_t kFirstMouseButton = 11;
constexpr int32_t kLastMouseButton = 18;

class PInputDevice {
public:
  explicit PInputDevice(PInputDeviceType type) : m_type(type) {}
  PInputDeviceType type() const { return m_type; }
  // Whether the device is plugged in.
  bool isConnected() const;
  // Whether a key (engine key code) is down; false for other codes or a mouse.
  bool isKeyDown(int32_t keyCode) const;
  // Whether a mouse button (11..18) is down; false otherwise.
  bool isButtonDown(int32_t button) const;
  // Axis value: mouse 1 x, 2 y (window pixels), 3 wheel; 0 otherwise.
  float axis(int32_t axis) const;

private:
  PInputDeviceType m_type;
};

// The device of a type at an index (keyboards 0..6, mice 0..10); null where
// none is attached. Only index 0 of each type is attached here.
PInputDevice* findInputDevice(PInputDeviceType type, int32_t index);

// The scan code an engine key code reads (0 for codes outside 30..124).
uint8_t scanCodeOfKey(int32_t keyCode);

} // namespace Radad
