// Virtual input devices: one keyboard (256-byte state by scan code), one mouse
// (buttons, position in window pixels, wheel) and four pads (buttons in the pad
// layout, sticks as bytes with 128 at rest and y positive downward, triggers,
// touch pad). Tests and recorded sample streams feed them per frame; every read
// is a snapshot taken under a lock, so a polling thread may read while the
// main thread feeds.
#pragma once

#include <cstdint>

namespace Platform::Input {

constexpr int32_t kPadCount = 4;
constexpr int32_t kMouseButtonCount = 8;

// Pad buttons, in the layout every pad is presented in.
enum PadButton : uint32_t {
  kPadSquare = 0x00001,
  kPadCross = 0x00002,
  kPadCircle = 0x00004,
  kPadTriangle = 0x00008,
  kPadL1 = 0x00010,
  kPadR1 = 0x00020,
  kPadL2 = 0x00040,
  kPadR2 = 0x00080,
  kPadSelectShare = 0x00100,
  kPadStartOption = 0x00200,
  kPadL3 = 0x00400,
  kPadR3 = 0x00800,
  kPadUp = 0x01000,
  kPadRight = 0x02000,
  kPadDown = 0x04000,
  kPadLeft = 0x08000,
  kPadTouchPad = 0x10000,
};

struct PadSnapshot {
  bool connected = false;
  uint32_t buttons = 0;
  uint8_t leftX = 128, leftY = 128, rightX = 128, rightY = 128;
  uint8_t leftTrigger = 0, rightTrigger = 0;
  // Whether the controller reports a touch pad: its click then arrives as
  // kPadTouchPad and a finger on it as the touch point below.
  bool hasTouchPad = false;
  bool touching = false;
  uint16_t touchX = 0, touchY = 0; // touch pad units
};

struct KeyboardSnapshot {
  bool connected = true;
  uint8_t keys[256] = {}; // by scan code; non-zero = down
};

struct MouseSnapshot {
  bool connected = true;
  uint8_t buttons = 0;  // bit n = button n
  int32_t x = 0, y = 0; // window client pixels
  float wheel = 0.0f;
};

// Scan codes (set 1; extended keys carry 0x80) of the keys the engine polls.
namespace Scan {
constexpr uint8_t kEscape = 0x01, kBackspace = 0x0E, kTab = 0x0F, kEnter = 0x1C, kLeftControl = 0x1D,
                  kLeftShift = 0x2A, kRightShift = 0x36, kLeftAlt = 0x38, kSpace = 0x39, kNumLock = 0x45,
                  kRightControl = 0x9D, kRightAlt = 0xB8, kUp = 0xC8, kLeft = 0xCB, kRight = 0xCD, kDown = 0xD0,
                  kA = 0x1E, kE = 0x12, kNumpad8 = 0x48;
} // namespace Scan

class InputSystem {
public:
  virtual ~InputSystem() = default;
  virtual KeyboardSnapshot keyboard() = 0;
  virtual MouseSnapshot mouse() = 0;
  // Pad 0..3; a disconnected pad for any other index.
  virtual PadSnapshot pad(int32_t index) = 0;
  // Moves the cursor (the mouse position) by a number of window pixels.
  virtual void moveCursor(int32_t dx, int32_t dy) = 0;
};

// The default backend: state set by tests or by a sample stream.
class VirtualInput final : public InputSystem {
public:
  VirtualInput();
  ~VirtualInput() override;
  VirtualInput(const VirtualInput&) = delete;
  VirtualInput& operator=(const VirtualInput&) = delete;

  KeyboardSnapshot keyboard() override;
  MouseSnapshot mouse() override;
  PadSnapshot pad(int32_t index) override;
  void moveCursor(int32_t dx, int32_t dy) override;

  // ---- feeding
  void setKey(uint8_t scanCode, bool down);
  void setKeyboardConnected(bool connected);
  void releaseAllKeys();
  void setMouseButton(int32_t button, bool down);
  void setMousePosition(int32_t x, int32_t y);
  void setMouseWheel(float wheel);
  void setMouseConnected(bool connected);
  // Replaces a pad's whole state (index 0..3; others ignored).
  void setPad(int32_t index, const PadSnapshot& state);

private:
  struct State;
  State* m_state;
};

// One frame of every device, as a recording holds it.
struct FrameRecord {
  KeyboardSnapshot keyboard;
  MouseSnapshot mouse;
  PadSnapshot pads[kPadCount];
};

// A recorded sample stream played back one frame at a time: the devices show
// the current frame until advance() moves to the next; after the last frame
// the last one stays (an empty stream shows connected idle devices, no pads).
class RecordedInput final : public InputSystem {
public:
  RecordedInput();
  ~RecordedInput() override;
  RecordedInput(const RecordedInput&) = delete;
  RecordedInput& operator=(const RecordedInput&) = delete;

  KeyboardSnapshot keyboard() override;
  MouseSnapshot mouse() override;
  PadSnapshot pad(int32_t index) override;
  // Moves the recorded cursor (this frame and every later one).
  void moveCursor(int32_t dx, int32_t dy) override;

  void append(const FrameRecord& frame);
  // Moves to the next frame; false when the stream has ended.
  bool advance();
  // Index of the frame shown.
  int32_t frameIndex();

private:
  struct State;
  State* m_state;
};

// The process-wide input system (a VirtualInput unless a guard installed another).
InputSystem* current();
// The default virtual backend (the one current() gives without a guard).
VirtualInput* defaultVirtual();

class ScopedInput {
public:
  explicit ScopedInput(InputSystem* input);
  ~ScopedInput();
  ScopedInput(const ScopedInput&) = delete;
  ScopedInput& operator=(const ScopedInput&) = delete;

private:
  InputSystem* m_previous;
};

} // namespace Platform::Input
