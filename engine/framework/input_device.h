// The engine's input devices, one family: a device base with element records
// bound to channels, the platform mouse and keyboard the enumeration creates,
// and the pads, touch, motion and motion-controller devices the game
// provides, all in one engine-wide list found by kind and index. The game's
// keyboard thread ("KbRead") finds keyboards in the list and reads their keys
// live (isKeyDown) while the main thread updates and latches them; the list
// itself is guarded for that reader.
#pragma once

#include <atomic>

#include "engine/container/double_list.h"
#include "engine/core/result.h"

namespace Radad::PFramework {

class PInputDevice;

// Device kinds as getKind answers them.
enum PInputDeviceKind : int32_t {
  kDeviceMouse = 0,
  kDeviceKeyboard = 1,
  kDevicePad = 2,
  kDeviceTouch = 3,
  kDeviceMotion = 4,
  kDeviceMotionController = 6,
};

// Channels: 1..10 are axes, 11 and above buttons (mouse 11..18, pads 11..29,
// keys 30..125).
constexpr uint32_t kFirstButtonChannel = 11;
constexpr uint32_t kFirstKeyChannel = 30;
constexpr uint32_t kLastKeyChannel = 125;
constexpr uint32_t kKeyChannelCount = 96;
constexpr uint32_t kLastPadChannel = 29;
constexpr uint32_t kFirstMouseButtonChannel = 11;
constexpr uint32_t kLastMouseButtonChannel = 18;
// How many keyboards and mice the game's input threads look through.
constexpr int32_t kMaxKeyboardDevices = 7;
constexpr int32_t kMaxMouseDevices = 11;

// Follows one channel of a device: scale, offset and dead zone applied to
// axes, presses and releases reported for buttons. Device bytes and axis
// integers are read through relaxed atomics because the game's keyboard
// thread polls the same device.
struct PInputElement : public PSimpleDoubleListElement<PInputElement> {
  PInputElement() = default;
  PInputElement(const PInputElement&) = delete;
  PInputElement& operator=(const PInputElement&) = delete;
  virtual ~PInputElement() { unlink(); }

  bool isButton() const { return m_channel >= kFirstButtonChannel; }
  // Takes the record out of its device's list and clears its value.
  void reset();

  PInputDevice* m_device = nullptr;
  uint32_t m_channel = 0;
  float m_scale = 1.0f;
  float m_offset = 0.0f;
  float m_deadZone = 0.0f;
  float m_value = 0.0f;
  int32_t m_raw = 0;
  uint8_t m_held = 0;
  uint8_t m_pressed = 0;
  uint8_t m_released = 0;
  // The device's button byte (buttons) or axis integer (axes).
  const void* m_source = nullptr;
};
static_assert(sizeof(PInputElement) == 72);

// One device of the engine-wide list. Devices are created by the enumeration
// (mouse and keyboards) or by the game (pads, touch, motion, motion
// controllers) and linked with link().
class PInputDevice : public PSimpleDoubleListElement<PInputDevice> {
public:
  PInputDevice() = default;
  PInputDevice(const PInputDevice&) = delete;
  PInputDevice& operator=(const PInputDevice&) = delete;
  // Unbinds every element record and leaves the device list.
  virtual ~PInputDevice();

  virtual int32_t getKind() const = 0;
  // Whether the device is plugged in (the platform mouse and keyboard ask
  // the platform; the game's devices are while listed).
  virtual bool isConnected() const { return true; }
  // Binds a record to a channel: 5 for a channel the device lacks, 18 for a
  // record already bound.
  virtual PResult bindElement(PInputElement* element, uint32_t channel);
  virtual uint8_t getButton(uint32_t channel) const;
  virtual float getAxis(uint32_t channel) const;
  // Refreshes every bound record from the device's state; devices read their
  // platform state first and then call this.
  virtual void update();

  // Appends the device to the engine-wide list (under the list's lock).
  void link();
  // Unbinds every record (each reset).
  void unbindAll();

protected:
  // Binds a record to a device location (a std::atomic<uint8_t> for buttons,
  // a std::atomic<int32_t> for axes).
  PResult attach(PInputElement* element, uint32_t channel, const void* source);

  PSimpleDoubleListLink m_elements;
};

// The mouse: position, wheel and 8 buttons from the platform mouse.
class PInputDeviceMouse final : public PInputDevice {
public:
  PInputDeviceMouse();
  int32_t getKind() const override { return kDeviceMouse; }
  bool isConnected() const override;
  PResult bindElement(PInputElement* element, uint32_t channel) override;
  uint8_t getButton(uint32_t channel) const override;
  float getAxis(uint32_t channel) const override;
  void update() override;

  // Called with the empty state when a read fails; may be null.
  struct LostHandler {
    virtual ~LostHandler() = default;
    virtual void deviceLost(PInputDeviceMouse* mouse) = 0;
  };

  // The platform mouse now (any thread): whether button channel 11..18 is
  // held (engine button order: 11 left, 12 middle, 13 right), and the cursor
  // in window pixels (axis 1 x, 2 y) or the wheel's running total (3); 0
  // for other axes.
  bool isButtonDown(uint32_t channel) const;
  float cursorAxis(uint32_t axis) const;

  PInputElement m_records[6]; // x, y, wheel, buttons 0..2
  uint32_t m_absoluteMode = 0;
  LostHandler* m_lostHandler = nullptr;
  uint8_t m_inside = 0;
  std::atomic<int32_t> m_x{0}, m_y{0}, m_wheel{0}; // 255 × platform value
  std::atomic<uint8_t> m_buttons[8] = {};
  // Platform wheel total at the previous read (the platform reports a total).
  float m_lastWheel = 0.0f;
  int32_t m_lastX = 0, m_lastY = 0;
  bool m_havePrevious = false;
};

// A keyboard: keys 30..125 by channel − 30.
class PInputDeviceKeyboard final : public PInputDevice {
public:
  int32_t getKind() const override { return kDeviceKeyboard; }
  bool isConnected() const override;
  PResult bindElement(PInputElement* element, uint32_t channel) override;
  uint8_t getButton(uint32_t channel) const override;
  void update() override;

  // Whether the key of channel 30..125 is down on the platform keyboard now
  // (what the game's keyboard thread polls; any thread); false otherwise.
  bool isKeyDown(uint32_t channel) const;

  // Copies changed raw states into the effective ones.
  void latch();
  // The effective state of a key (what actions and scripts read), and its
  // setter for scripts and log playback; channels outside 30..125 are ignored.
  uint8_t keyState(uint32_t channel) const {
    return channel - kFirstKeyChannel < kKeyChannelCount ? m_effective[channel - kFirstKeyChannel].load(std::memory_order_relaxed) : 0;
  }
  void setKeyState(uint32_t channel, uint8_t state);
  // The raw state at the last poll and the state sampled at the last latch.
  uint8_t rawState(uint32_t channel) const;
  uint8_t sampledState(uint32_t channel) const;

  std::atomic<uint8_t> m_effective[kKeyChannelCount] = {};
  std::atomic<uint8_t> m_sampled[kKeyChannelCount] = {};
  std::atomic<uint8_t> m_raw[kKeyChannelCount] = {};
};

// A game pad as the game provides it (kind 2): held bytes for channels
// 11..29 and four stick records the mapper binds (left x, left y, right x,
// right y on channels 1, 2, 4, 5).
class PInputDevicePad : public PInputDevice {
public:
  int32_t getKind() const override { return kDevicePad; }
  PResult bindElement(PInputElement* element, uint32_t channel) override;
  uint8_t getButton(uint32_t channel) const override;
  float getAxis(uint32_t channel) const override;

  // Copies changed held bytes into the effective ones (channels 11..29).
  void latch();

  PInputElement m_sticks[4];
  std::atomic<uint8_t> m_held[19] = {};      // channel − 11
  std::atomic<uint8_t> m_sampled[19] = {};
  std::atomic<uint8_t> m_effective[19] = {};
  std::atomic<int32_t> m_axes[10] = {};      // channel − 1, ±255 (±1023 for 7..10)
  float m_analog[19] = {};                   // analog reads of button channels (the triggers), 0..1
};

// Touch, motion and motion-controller devices carry what input evaluation
// reads of them; the game fills the fields.
class PInputDeviceTouch : public PInputDevice {
public:
  int32_t getKind() const override { return kDeviceTouch; }
  bool m_singleTouch = false, m_pinchActive = false, m_twoFingerActive = false, m_rotateActive = false;
  float m_drag[2] = {};
  float m_fingerDelta[2][2] = {};
  float m_pinch = 0.0f, m_rotation = 0.0f;
};

class PInputDeviceMotion : public PInputDevice {
public:
  int32_t getKind() const override { return kDeviceMotion; }
  float m_quat[4] = {0, 0, 0, 1};
  float m_angularVelocity[3] = {};
  float m_linearAcceleration[3] = {};
};

// Callbacks told of every device being destroyed (before it unbinds its
// records and leaves the list), so holders of it can let it go. Adding a
// callback and context twice keeps one entry. Main thread only.
using PDeviceGoneCallback = void (*)(void* context, PInputDevice* device);
void addDeviceGoneCallback(PDeviceGoneCallback callback, void* context);
void removeDeviceGoneCallback(PDeviceGoneCallback callback, void* context);

// The engine-wide device list.
PSimpleDoubleListLink& deviceList();
// The index-th device (from 0) of a kind in list order; null when fewer.
// Safe from the game's input threads while the main thread links devices.
PInputDevice* findDevice(int32_t kind, int32_t index);
// The device-enumeration step: creates the mouse (platform device type 18)
// and keyboard (19) of the platform input when the list has none of them.
PResult createDevices();
// Updates every listed device in list order.
void updateDevices();
// Unlinks and deletes every device the enumeration created; game devices
// are unlinked only.
void destroyDevices();

// Whether an application script drives the input (the application sets it
// while its test script runs): a keyboard that cannot be read then keeps its
// states instead of clearing them.
bool scriptRunning();
void setScriptRunning(bool running);

// Engine channel 30 + i to its platform key code (0 outside 30..125).
uint8_t keyCodeOfChannel(uint32_t channel);

} // namespace Radad::PFramework
