#include "engine/framework/input_device.h"

#include "platform/input/input.h"

namespace Radad {
namespace {
// Engine key codes 30..124 in order, as set-1 scan codes (extended keys | 0x80).
constexpr uint8_t kScanCodes[95] = {
    // A..Z
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
    0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,
    // 1..9, 0
    0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B,
    // Escape, F1..F12
    0x01, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x57, 0x58,
    // Enter, Backspace, Tab, Space, Minus, Equals, [, ], \, ;, ', comma, period, slash
    0x1C, 0x0E, 0x0F, 0x39, 0x0C, 0x0D, 0x1A, 0x1B, 0x2B, 0x27, 0x28, 0x33, 0x34, 0x35,
    // Left, Right, Up, Down, Home, End, PageUp, PageDown, Insert, Delete
    0xCB, 0xCD, 0xC8, 0xD0, 0xC7, 0xCF, 0xC9, 0xD1, 0xD2, 0xD3,
    // Numpad 1..9, 0, slash, asterisk, minus, plus, enter, period
    0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49, 0x52, 0xB5, 0x37, 0x4A, 0x4E, 0x9C, 0x53,
    // Left Control, Left Shift, Left Alt, Right Control, Right Shift, Right Alt
    0x1D, 0x2A, 0x38, 0x9D, 0x36, 0xB8};
static_assert(sizeof(kScanCodes) == 95);

PInputDevice g_keyboard(kInputDeviceKeyboard);
PInputDevice g_mouse(kInputDeviceMouse);
} // namespace

uint8_t scanCodeOfKey(int32_t keyCode) {
  if (keyCode < kFirstKeyCode || keyCode >= kLastKeyCode)
    return 0;
  return kScanCodes[keyCode - kFirstKeyCode];
}

bool PInputDevice::isConnected() const {
  Platform::Input::InputSystem* input = Platform::Input::current();
  return m_type == kInputDeviceKeyboard ? input->keyboard().connected : input->mouse().connected;
}

bool PInputDevice::isKeyDown(int32_t keyCode) const {
  uint8_t scan = scanCodeOfKey(keyCode);
  if (m_type != kInputDeviceKeyboard || scan == 0)
    return false;
  return Platform::Input::current()->keyboard().keys[scan] != 0;
}

bool PInputDevice::isButtonDown(int32_t button) const {
  if (m_type != kInputDeviceMouse || button < kFirstMouseButton || button > kLastMouseButton)
    return false;
  return (Platform::Input::current()->mouse().buttons >> (button - kFirstMouseButton)) & 1u;
}

float PInputDevice::axis(int32_t axis) const {
  if (m_type != kInputDeviceMouse)
    return 0.0f;
  Platform::Input::MouseSnapshot mouse = Platform::Input::current()->mouse();
  switch (axis) {
  case 1: return static_cast<float>(mouse.x);
  case 2: return static_cast<float>(mouse.y);
  case 3: return mouse.wheel;
  default: return 0.0f;
  }
}

PInputDevice* findInputDevice(PInputDeviceType type, int32_t index) {
  if (type == kInputDeviceKeyboard)
    return index == 0 ? &g_keyboard : nullptr;
  if (type == kInputDeviceMouse)
    return index == 0 ? &g_mouse : nullptr;
  return nullptr;
}

} // namespace Radad

namespace Radad::PFramework {
namespace {
// Channel 30 + i to the platform's key codes (set-1 scan codes, extended keys
// with 0x80), in the order of the engine's key channels; the last is the
// accent-grave key.
constexpr uint8_t kKeyCodes[kKeyChannelCount] = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
    0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B,
    0x01, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x57, 0x58, 0x1C, 0x0E, 0x0F, 0x39, 0x0C,
    0x0D, 0x1A, 0x1B, 0x2B, 0x27, 0x28, 0x33, 0x34, 0x35, 0xCB, 0xCD, 0xC8, 0xD0, 0xC7, 0xCF, 0xC9, 0xD1, 0xD2,
    0xD3, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49, 0x52, 0xB5, 0x37, 0x4A, 0x4E, 0x9C, 0x53, 0x1D,
    0x2A, 0x38, 0x9D, 0x36, 0xB8, 0x29};

constexpr std::memory_order kRelaxed = std::memory_order_relaxed;
} // namespace

uint8_t keyCodeOfChannel(uint32_t channel) {
  if (channel < kFirstKeyChannel || channel > kLastKeyChannel)
    return 0;
  return kKeyCodes[channel - kFirstKeyChannel];
}

void PInputElement::reset() {}

PInputDevice::~PInputDevice() {
  unbindAll();
  unlink();
}

PResult PInputDevice::bindElement(PInputElement*, uint32_t) { return kResultOutOfRange; }
uint8_t PInputDevice::getButton(uint32_t) const { return 0; }
float PInputDevice::getAxis(uint32_t) const { return 0.0f; }
void PInputDevice::update() {}
void PInputDevice::link() {}
void PInputDevice::unbindAll() {}
PResult PInputDevice::attach(PInputElement*, uint32_t, const void*) { return kResultOk; }

PInputDeviceMouse::PInputDeviceMouse() = default;
PResult PInputDeviceMouse::bindElement(PInputElement*, uint32_t) { return kResultOutOfRange; }
uint8_t PInputDeviceMouse::getButton(uint32_t) const { return 0; }
float PInputDeviceMouse::getAxis(uint32_t) const { return 0.0f; }
void PInputDeviceMouse::update() {}

PResult PInputDeviceKeyboard::bindElement(PInputElement*, uint32_t) { return kResultOutOfRange; }
uint8_t PInputDeviceKeyboard::getButton(uint32_t) const { return 0; }
void PInputDeviceKeyboard::update() {}
void PInputDeviceKeyboard::latch() {}
uint8_t PInputDeviceKeyboard::keyState(uint32_t) const { return 0; }
void PInputDeviceKeyboard::setKeyState(uint32_t, uint8_t) {}
uint8_t PInputDeviceKeyboard::rawState(uint32_t) const { return 0; }
uint8_t PInputDeviceKeyboard::sampledState(uint32_t) const { return 0; }

PResult PInputDevicePad::bindElement(PInputElement*, uint32_t) { return kResultOutOfRange; }
uint8_t PInputDevicePad::getButton(uint32_t) const { return 0; }
float PInputDevicePad::getAxis(uint32_t) const { return 0.0f; }
void PInputDevicePad::latch() {}

PSimpleDoubleListLink& deviceList() {
  static PSimpleDoubleListLink list;
  return list;
}
PInputDevice* findDevice(int32_t, int32_t) { return nullptr; }
PResult createDevices() { return kResultOk; }
void updateDevices() {}
void destroyDevices() {}

} // namespace Radad::PFramework
