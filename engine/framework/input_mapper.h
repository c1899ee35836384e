// The application's input mapper: it adopts the listed devices into fixed
// slots (mouse, 7 keyboards, 11 pads), keeps the mouse position and movement,
// latches key and pad states once a frame and evaluates input actions against
// them. Also the motion-controller device the game provides. Main thread only
// (the keyboard bytes it latches are atomics read by the game's poll thread).
#pragma once

#include <cstdint>

#include "engine/framework/input_device.h"
#include "engine/inputs/input_map.h"
#include "engine/reflection/type.h"

namespace Radad {
class PClassDescriptor;
}

namespace Radad::PFramework {

class PInputDeviceMotionController;

// One per application. Construction zeroes everything except the absolute
// mode (1: the mouse follows the system cursor) and the frame word (23).
class PInputMapper : public PBase {
public:
  PInputMapper() = default;
  // A copy holds the same devices but is told of destroyed ones only once it
  // binds or adopts devices itself.
  PInputMapper(const PInputMapper&) = default;
  PInputMapper& operator=(const PInputMapper&) = default;
  // Stops listening for destroyed devices.
  ~PInputMapper();

  // Binds the mouse's records, adopts pads and fills the keyboard slots (at
  // the end of the application's run).
  void bindDevices();
  // Adopts new pads and takes the mouse movement, buttons and first pad's
  // sticks into the mapper's state (every idle iteration).
  void update();
  // Unbinds the mouse and pad records and clears the slots (at shutdown).
  void unbindDevices();
  // Samples keys 30..125 of every keyboard and buttons 11..29 of every pad:
  // a state that changed since the last latch becomes the effective one.
  void latch();
  // Forgets the maps (the application's exit).
  void releaseInputMap();

  // m_inputMap when set, else the default map.
  PInputs::PInputMap* activeInputMap() const { return m_inputMap != nullptr ? m_inputMap : m_defaultInputMap; }
  // The value of largest magnitude among the action's sources (earliest wins
  // ties); 0 for null or no sources.
  float getActionValue(const PInputs::PInputAction* action) const;
  float getSourceValue(const PInputs::PInputSource* source) const;
  // getActionValue of the active map's action of that name; 0 without either.
  float getInput(const char* name) const;
  // True once per press: on the first evaluation that sees the action
  // positive (its toggle latch then holds until an evaluation sees <= 0).
  bool getInputToggled(const char* name);

  // The keyboard in slot 0..6 and the pad in slot 0..10; null when empty.
  PInputDeviceKeyboard* keyboard(uint32_t slot) const;
  PInputDevicePad* pad(uint32_t slot) const;

  // The mouse position in window pixels.
  uint32_t getMouseX() const { return static_cast<uint32_t>(m_mouseX); }
  uint32_t getMouseY() const { return static_cast<uint32_t>(m_mouseY); }
  // The index-th motion controller in the device list, or null.
  const PInputDeviceMotionController* getMotionControllerDevice(uint32_t index) const;

  // getSourceValue of a key source.
  float keyValue(const PInputs::PInputSource* source) const;
  // getSourceValue for a source of a known kind (-1: none).
  float sourceValue(const PInputs::PInputSource* source, int32_t kind) const;
  // Stick axis 0..3 (left x, left y, right x, right y) of the pad in slot 0
  // after the box dead zone: 0 when both axes of the stick lie inside their
  // dead zones; 0 without a pad.
  float padStick(uint32_t axis) const;
  // Whether mouse button 0, 1 or 2 is held (as of the last update).
  bool mouseButtonHeld(uint32_t button) const;
  // Adopts pads into empty slots, stopping at the first missing pad.
  void adoptPads();
  // Empties every slot holding the device (it is being destroyed).
  void forgetDevice(PInputDevice* device);
  // Whether two finger movements point within 30 degrees of each other.
  static bool fingersTogether(const float first[2], const float second[2]);

  static PClassDescriptor& staticClassDescriptor();

  PInputs::PInputMap* m_inputMap = nullptr;         // the map set by the game (reflected)
  PInputs::PInputMap* m_defaultInputMap = nullptr;  // used while m_inputMap is null
  PInputElement* m_mouseElements[6] = {};           // x, y, wheel, buttons 0..2
  PInputDevicePad* m_pads[11] = {};
  PInputDeviceKeyboard* m_keyboards[7] = {};
  PInputDeviceMouse* m_mouse = nullptr;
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

// A motion-controller device the game provides (kind 6). Its buttons are
// held bytes by channel like a pad's (channels 11..29).
class PInputDeviceMotionController : public PInputDevice, public PBase {
public:
  explicit PInputDeviceMotionController(int32_t index) : m_index(index) {}
  int32_t getKind() const override { return kDeviceMotionController; }
  uint8_t getButton(uint32_t channel) const override;
  // Stores the level and raises the vibration-changed flag.
  void setVibration(uint8_t level) {
    m_vibration = level;
    m_vibrationChanged = true;
  }

  static PClassDescriptor& staticClassDescriptor();

  int32_t m_index = 0;
  std::atomic<uint8_t> m_held[19] = {}; // channel − 11
  uint8_t m_vibration = 0;
  bool m_vibrationChanged = false;
};

} // namespace Radad::PFramework
