#include "engine/framework/input_device.h"

#include <cmath>
#include <cstddef>
#include <mutex>
#include <new>
#include <vector>

#include "platform/input/input.h"
#include "platform/window/window.h"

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

// Guards the device list's links: the main thread links and unlinks devices
// while the game's keyboard thread looks keyboards up.
std::mutex& deviceListLock() {
  static std::mutex lock;
  return lock;
}
} // namespace

uint8_t keyCodeOfChannel(uint32_t channel) {
  if (channel < kFirstKeyChannel || channel > kLastKeyChannel)
    return 0;
  return kKeyCodes[channel - kFirstKeyChannel];
}

void PInputElement::reset() {
  unlink();
  m_device = nullptr;
  m_source = nullptr;
  m_value = 0.0f;
  m_raw = 0;
  m_held = m_pressed = m_released = 0;
}

namespace {
// Devices the enumeration made (deleted by destroyDevices).
PInputDevice* g_created[2] = {};

struct DeviceGoneEntry {
  PDeviceGoneCallback callback;
  void* context;
};
std::vector<DeviceGoneEntry>& deviceGoneEntries() {
  static std::vector<DeviceGoneEntry> entries;
  return entries;
}
} // namespace

void addDeviceGoneCallback(PDeviceGoneCallback callback, void* context) {
  std::vector<DeviceGoneEntry>& entries = deviceGoneEntries();
  for (const DeviceGoneEntry& entry : entries)
    if (entry.callback == callback && entry.context == context)
      return;
  entries.push_back({callback, context});
}

void removeDeviceGoneCallback(PDeviceGoneCallback callback, void* context) {
  std::vector<DeviceGoneEntry>& entries = deviceGoneEntries();
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].callback == callback && entries[i].context == context) {
      entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
}

PInputDevice::~PInputDevice() {
  // A callback may remove itself: walk a copy.
  const std::vector<DeviceGoneEntry> entries = deviceGoneEntries();
  for (const DeviceGoneEntry& entry : entries)
    entry.callback(entry.context, this);
  // A device the enumeration made that is deleted elsewhere is not deleted again.
  for (PInputDevice*& created : g_created)
    if (created == this)
      created = nullptr;
  unbindAll();
  std::lock_guard<std::mutex> guard(deviceListLock());
  unlink();
}

PResult PInputDevice::bindElement(PInputElement*, uint32_t) { return kResultOutOfRange; }
uint8_t PInputDevice::getButton(uint32_t) const { return 0; }
float PInputDevice::getAxis(uint32_t) const { return 0.0f; }

void PInputDevice::update() {
  for (PSimpleDoubleListLink* link = m_elements.m_next; link != &m_elements; link = link->m_next) {
    PInputElement& e = *PSimpleDoubleListElement<PInputElement>::elementOf(link);
    if (e.isButton()) {
      const uint8_t previous = e.m_held;
      const uint8_t current = static_cast<const std::atomic<uint8_t>*>(e.m_source)->load(kRelaxed);
      e.m_pressed = previous == 0 && current == 1;
      e.m_released = previous == 1 && current == 0;
      e.m_held = current;
      continue;
    }
    const int32_t v = static_cast<const std::atomic<int32_t>*>(e.m_source)->load(kRelaxed);
    const uint32_t k = e.m_channel;
    bool deadZone = true;
    if (k == 1 || k == 2 || k == 4 || k == 5 || k == 3 || k == 6) {
      e.m_value = static_cast<float>(v) / 255.0f * e.m_scale + e.m_offset;
      e.m_raw = (v + 255) / 2;
      deadZone = k == 3 || k == 6;
    } else if (k >= 7 && k <= 10) {
      e.m_value = static_cast<float>(v) / 1023.0f * e.m_scale + e.m_offset;
      e.m_raw = (v + 1023) / 2;
    } else {
      e.m_value = e.m_offset;
      e.m_raw = 0;
    }
    if (deadZone && std::fabs(e.m_value) < e.m_deadZone)
      e.m_value = 0.0f;
  }
}

void PInputDevice::link() {
  std::lock_guard<std::mutex> guard(deviceListLock());
  unlink();
  linkBefore(&deviceList());
}

void PInputDevice::unbindAll() {
  while (!m_elements.isEmpty())
    PSimpleDoubleListElement<PInputElement>::elementOf(m_elements.m_next)->reset();
}

PResult PInputDevice::attach(PInputElement* element, uint32_t channel, const void* source) {
  if (element == nullptr)
    return kResultNullArgument;
  if (element->m_device != nullptr)
    return kResultDuplicate;
  element->m_device = this;
  element->m_channel = channel;
  element->m_source = source;
  element->m_held = element->m_pressed = element->m_released = 0;
  element->linkBefore(&m_elements);
  return kResultOk;
}

// ---- mouse

PInputDeviceMouse::PInputDeviceMouse() = default;

namespace {
// Axis group of a mouse channel: 0 x (1, 4, 7), 1 y (2, 5, 8), 2 wheel (3, 6, 9); -1 otherwise.
int32_t mouseAxisOf(uint32_t channel) { return channel >= 1 && channel <= 9 ? static_cast<int32_t>((channel - 1) % 3) : -1; }
} // namespace

PResult PInputDeviceMouse::bindElement(PInputElement* element, uint32_t channel) {
  if (channel >= 11 && channel <= 18)
    return attach(element, channel, &m_buttons[channel - 11]);
  switch (mouseAxisOf(channel)) {
  case 0: return attach(element, channel, &m_x);
  case 1: return attach(element, channel, &m_y);
  case 2: return attach(element, channel, &m_wheel);
  default: return kResultOutOfRange;
  }
}

uint8_t PInputDeviceMouse::getButton(uint32_t channel) const {
  return channel >= 11 && channel <= 18 ? m_buttons[channel - 11].load(kRelaxed) : 0;
}

float PInputDeviceMouse::getAxis(uint32_t channel) const {
  switch (mouseAxisOf(channel)) {
  case 0: return static_cast<float>(m_x.load(kRelaxed)) / 255.0f;
  case 1: return static_cast<float>(m_y.load(kRelaxed)) / 255.0f;
  case 2: return static_cast<float>(m_wheel.load(kRelaxed)) / 255.0f;
  default: return 0.0f;
  }
}

bool PInputDeviceMouse::isConnected() const { return Platform::Input::current()->mouse().connected; }

bool PInputDeviceMouse::isButtonDown(uint32_t channel) const {
  if (channel < kFirstMouseButtonChannel || channel > kLastMouseButtonChannel)
    return false;
  // Platform buttons come in left, right, middle order; engine 1 is middle.
  const uint32_t i = channel - kFirstMouseButtonChannel;
  const uint32_t bit = i == 1 ? 2 : i == 2 ? 1 : i;
  return (Platform::Input::current()->mouse().buttons >> bit) & 1u;
}

float PInputDeviceMouse::cursorAxis(uint32_t axis) const {
  const Platform::Input::MouseSnapshot mouse = Platform::Input::current()->mouse();
  switch (axis) {
  case 1: return static_cast<float>(mouse.x);
  case 2: return static_cast<float>(mouse.y);
  case 3: return mouse.wheel;
  default: return 0.0f;
  }
}

void PInputDeviceMouse::update() {
  // The platform mouse reports its position in client pixels and the wheel
  // as a running total; movements are the differences between reads.
  Platform::Input::MouseSnapshot state = Platform::Input::current()->mouse();
  if (!state.connected) {
    // A lost device: the next update reads it again (nothing blocks here).
    if (m_lostHandler == nullptr)
      return;
    m_lostHandler->deviceLost(this);
    state = Platform::Input::MouseSnapshot{};
    state.x = m_lastX;
    state.y = m_lastY;
    state.wheel = m_lastWheel;
  }
  if (!m_havePrevious) {
    m_lastX = state.x;
    m_lastY = state.y;
    m_lastWheel = state.wheel;
    m_havePrevious = true;
  }
  const int32_t dx = state.x - m_lastX;
  const int32_t dy = state.y - m_lastY;
  const int32_t dWheel = static_cast<int32_t>(state.wheel - m_lastWheel);
  m_lastX = state.x;
  m_lastY = state.y;
  m_lastWheel = state.wheel;

  // Platform buttons come in left, right, middle order; engine 1 is middle.
  uint8_t device[8];
  for (int32_t i = 0; i < 8; ++i) {
    const int32_t bit = i == 1 ? 2 : i == 2 ? 1 : i;
    device[i] = (state.buttons >> bit) & 1u;
  }
  bool takeAll = true;
  if (m_absoluteMode == 1) {
    m_x.store(255 * state.x, kRelaxed);
    m_y.store(255 * state.y, kRelaxed);
    m_wheel.store(255 * dWheel, kRelaxed);
    uint32_t width = 0, height = 0;
    Platform::Window::current()->clientSize(&width, &height);
    const bool inside = state.x >= 0 && state.y >= 0 && static_cast<uint32_t>(state.x) < width &&
                        static_cast<uint32_t>(state.y) < height;
    takeAll = inside && m_inside != 0;
    m_inside = inside ? 1 : 0;
  } else {
    m_x.store(255 * dx, kRelaxed);
    m_y.store(255 * dy, kRelaxed);
    m_wheel.store(255 * dWheel, kRelaxed);
  }
  for (int32_t i = 0; i < 8; ++i)
    if (takeAll || m_buttons[i].load(kRelaxed) != 0) // a held button can be released, none pressed
      m_buttons[i].store(device[i], kRelaxed);
  PInputDevice::update();
}

// ---- keyboard

PResult PInputDeviceKeyboard::bindElement(PInputElement* element, uint32_t channel) {
  if (channel < kFirstKeyChannel || channel > kLastKeyChannel)
    return kResultOutOfRange;
  return attach(element, channel, &m_raw[channel - kFirstKeyChannel]);
}

uint8_t PInputDeviceKeyboard::getButton(uint32_t channel) const { return rawState(channel); }

bool PInputDeviceKeyboard::isConnected() const { return Platform::Input::current()->keyboard().connected; }

bool PInputDeviceKeyboard::isKeyDown(uint32_t channel) const {
  const uint8_t code = keyCodeOfChannel(channel);
  return code != 0 && Platform::Input::current()->keyboard().keys[code] != 0;
}

void PInputDeviceKeyboard::update() {
  const Platform::Input::KeyboardSnapshot state = Platform::Input::current()->keyboard();
  if (!state.connected) {
    // A scripted run keeps what its commands set; otherwise nothing is held.
    if (!scriptRunning()) {
      for (uint32_t i = 0; i < kKeyChannelCount; ++i) {
        m_effective[i].store(0, kRelaxed);
        m_sampled[i].store(0, kRelaxed);
        m_raw[i].store(0, kRelaxed);
      }
    }
    return;
  }
  for (uint32_t i = 0; i < kKeyChannelCount; ++i)
    m_raw[i].store(state.keys[kKeyCodes[i]] != 0 ? 1 : 0, kRelaxed);
  PInputDevice::update();
}

void PInputDeviceKeyboard::latch() {
  for (uint32_t i = 0; i < kKeyChannelCount; ++i) {
    const uint8_t raw = m_raw[i].load(kRelaxed);
    if (raw != m_sampled[i].load(kRelaxed))
      m_effective[i].store(raw, kRelaxed);
    m_sampled[i].store(raw, kRelaxed);
  }
}

void PInputDeviceKeyboard::setKeyState(uint32_t channel, uint8_t state) {
  if (channel >= kFirstKeyChannel && channel <= kLastKeyChannel)
    m_effective[channel - kFirstKeyChannel].store(state, kRelaxed);
}

uint8_t PInputDeviceKeyboard::rawState(uint32_t channel) const {
  if (channel < kFirstKeyChannel || channel > kLastKeyChannel)
    return 0;
  return m_raw[channel - kFirstKeyChannel].load(kRelaxed);
}

uint8_t PInputDeviceKeyboard::sampledState(uint32_t channel) const {
  if (channel < kFirstKeyChannel || channel > kLastKeyChannel)
    return 0;
  return m_sampled[channel - kFirstKeyChannel].load(kRelaxed);
}

// ---- pad (the game's pads fill m_held and m_axes)

PResult PInputDevicePad::bindElement(PInputElement* element, uint32_t channel) {
  if (channel >= 1 && channel <= 10)
    return attach(element, channel, &m_axes[channel - 1]);
  if (channel >= kFirstButtonChannel && channel <= kLastPadChannel)
    return attach(element, channel, &m_held[channel - kFirstButtonChannel]);
  return kResultOutOfRange;
}

uint8_t PInputDevicePad::getButton(uint32_t channel) const {
  if (channel < kFirstButtonChannel || channel > kLastPadChannel)
    return 0;
  return m_held[channel - kFirstButtonChannel].load(kRelaxed);
}

float PInputDevicePad::getAxis(uint32_t channel) const {
  if (channel >= 1 && channel <= 6)
    return static_cast<float>(m_axes[channel - 1].load(kRelaxed)) / 255.0f;
  if (channel >= 7 && channel <= 10)
    return static_cast<float>(m_axes[channel - 1].load(kRelaxed)) / 1023.0f;
  if (channel >= kFirstButtonChannel && channel <= kLastPadChannel)
    return m_analog[channel - kFirstButtonChannel];
  return 0.0f;
}

void PInputDevicePad::latch() {
  for (uint32_t i = 0; i < 19; ++i) {
    const uint8_t held = m_held[i].load(kRelaxed);
    if (held != m_sampled[i].load(kRelaxed))
      m_effective[i].store(held, kRelaxed);
    m_sampled[i].store(held, kRelaxed);
  }
}

namespace {
std::atomic<bool> g_scriptRunning{false};
} // namespace

bool scriptRunning() { return g_scriptRunning.load(std::memory_order_relaxed); }
void setScriptRunning(bool running) { g_scriptRunning.store(running, std::memory_order_relaxed); }

// ---- the device list

PSimpleDoubleListLink& deviceList() {
  static PSimpleDoubleListLink list;
  return list;
}

PInputDevice* findDevice(int32_t kind, int32_t index) {
  if (index < 0)
    return nullptr;
  std::lock_guard<std::mutex> guard(deviceListLock());
  PSimpleDoubleListLink& list = deviceList();
  for (PSimpleDoubleListLink* link = list.m_next; link != &list; link = link->m_next) {
    PInputDevice* device = PSimpleDoubleListElement<PInputDevice>::elementOf(link);
    if (device->getKind() == kind && index-- == 0)
      return device;
  }
  return nullptr;
}

PResult createDevices() {
  // The platform enumerates one mouse (device type 18) and one keyboard (19).
  if (g_created[0] == nullptr && findDevice(kDeviceMouse, 0) == nullptr) {
    auto* mouse = new (std::nothrow) PInputDeviceMouse;
    if (mouse == nullptr)
      return kResultOutOfMemory;
    mouse->link();
    g_created[0] = mouse;
  }
  if (g_created[1] == nullptr && findDevice(kDeviceKeyboard, 0) == nullptr) {
    auto* keyboard = new (std::nothrow) PInputDeviceKeyboard;
    if (keyboard == nullptr)
      return kResultOutOfMemory;
    keyboard->link();
    g_created[1] = keyboard;
  }
  return kResultOk;
}

void updateDevices() {
  PSimpleDoubleListLink& list = deviceList();
  for (PSimpleDoubleListLink* link = list.m_next; link != &list; link = link->m_next)
    PSimpleDoubleListElement<PInputDevice>::elementOf(link)->update();
}

void destroyDevices() {
  for (PInputDevice*& device : g_created) {
    delete device;
    device = nullptr;
  }
  std::lock_guard<std::mutex> guard(deviceListLock());
  PSimpleDoubleList::unlinkAll(deviceList());
}

} // namespace Radad::PFramework
