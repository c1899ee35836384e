#include "engine/framework/input_mapper.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>

#include "platform/input/input.h"
#include "platform/window/window.h"

namespace {
using namespace Radad;
using namespace Radad::PFramework;
namespace PIn = Platform::Input;

// Creates the platform devices on a fresh list and removes them afterwards.
class FrameworkInputTest : public ::testing::Test {
protected:
  FrameworkInputTest() : m_inputScope(&m_input), m_windowScope(&m_window) {
    m_window.setClientSize(640, 480);
    destroyDevices();
    EXPECT_EQ(kResultOk, createDevices());
  }
  ~FrameworkInputTest() override {
    m_mapper.unbindDevices();
    destroyDevices();
    setScriptRunning(false);
  }
  PInputDeviceMouse* mouse() { return static_cast<PInputDeviceMouse*>(findDevice(kDeviceMouse, 0)); }
  PInputDeviceKeyboard* keyboard() { return static_cast<PInputDeviceKeyboard*>(findDevice(kDeviceKeyboard, 0)); }
  void step() {
    updateDevices();
    m_mapper.update();
  }

  PIn::VirtualInput m_input;
  PIn::ScopedInput m_inputScope;
  Platform::Window::HeadlessWindow m_window;
  Platform::Window::ScopedWindow m_windowScope;
  PInputMapper m_mapper;
};

TEST(FrameworkInputRecords, LayoutAndDefaults) {
  PInputElement e;
  EXPECT_EQ(72u, sizeof(PInputElement));
  EXPECT_EQ(1.0f, e.m_scale);
  EXPECT_EQ(nullptr, e.m_device);
  EXPECT_FALSE(e.isLinked());
  PInputMapper mapper;
  EXPECT_EQ(23u, mapper.m_frameWord);
  EXPECT_EQ(1, mapper.m_absoluteMode);
  EXPECT_EQ(nullptr, mapper.activeInputMap());
}

TEST(FrameworkInputRecords, AxisChannelsScaleOffsetAndDeadZone) {
  PInputDevicePad pad;
  struct Case {
    uint32_t channel;
    int32_t device;
    float scale, offset, deadZone;
    float value;
    int32_t raw;
  } cases[] = {
      {1, 255, 2.0f, 0.5f, 0.9f, 2.5f, 255},      // no dead zone on 1, 2, 4, 5
      {2, -51, 1.0f, 0.0f, 0.5f, -0.2f, 102},      // (−51 + 255) / 2
      {3, 51, 1.0f, 0.0f, 0.5f, 0.0f, 153},        // 3 and 6 apply the dead zone
      {6, -255, 1.0f, 0.0f, 0.5f, -1.0f, 0},
      {7, 1023, 0.5f, 0.0f, 0.6f, 0.0f, 1023},     // 7..10 over 1023 with a dead zone
      {8, -1022, 1.0f, 0.0f, 0.1f, -1022.0f / 1023.0f, 0},  // (−1022 + 1023) / 2 rounds toward 0
      {10, 0, 1.0f, 0.25f, 0.0f, 0.25f, 511},
  };
  for (const Case& c : cases) {
    PInputElement e;
    e.m_scale = c.scale;
    e.m_offset = c.offset;
    e.m_deadZone = c.deadZone;
    ASSERT_EQ(kResultOk, pad.bindElement(&e, c.channel));
    pad.m_axes[c.channel - 1] = c.device;
    pad.update();
    EXPECT_FLOAT_EQ(c.value, e.m_value) << c.channel;
    EXPECT_EQ(c.raw, e.m_raw) << c.channel;
    e.reset();
    pad.m_axes[c.channel - 1] = 0;
  }
}

TEST(FrameworkInputRecords, ButtonsReportPressesAndReleasesOnce) {
  PInputDevicePad pad;
  PInputElement e;
  ASSERT_EQ(kResultOk, pad.bindElement(&e, 15));
  const uint8_t states[] = {0, 1, 1, 0, 0};
  const uint8_t pressed[] = {0, 1, 0, 0, 0};
  const uint8_t released[] = {0, 0, 0, 1, 0};
  for (int i = 0; i < 5; ++i) {
    pad.m_held[15 - 11] = states[i];
    pad.update();
    EXPECT_EQ(states[i], e.m_held) << i;
    EXPECT_EQ(pressed[i], e.m_pressed) << i;
    EXPECT_EQ(released[i], e.m_released) << i;
  }
}

TEST(FrameworkInputRecords, BindingAnswersOutOfRangeAndDuplicate) {
  PInputDeviceMouse mouse;
  PInputDeviceKeyboard keyboard;
  PInputElement e, f;
  EXPECT_EQ(kResultOutOfRange, mouse.bindElement(&e, 10));
  EXPECT_EQ(kResultOutOfRange, mouse.bindElement(&e, 19));
  EXPECT_EQ(kResultOutOfRange, keyboard.bindElement(&e, 29));
  EXPECT_EQ(kResultOk, mouse.bindElement(&e, 13));
  EXPECT_EQ(kResultDuplicate, mouse.bindElement(&e, 14));
  EXPECT_EQ(kResultDuplicate, keyboard.bindElement(&e, 40));
  EXPECT_EQ(13u, e.m_channel);
  EXPECT_EQ(kResultOk, keyboard.bindElement(&f, 125));
  // A device going away leaves its records unbound.
  { PInputDeviceMouse other; }
  mouse.unbindAll();
  EXPECT_EQ(nullptr, e.m_device);
  EXPECT_FALSE(e.isLinked());
}

TEST(FrameworkInputRecords, KeyTableCoversChannels30To125Once) {
  bool seen[256] = {};
  for (uint32_t channel = 30; channel <= 125; ++channel) {
    const uint8_t code = keyCodeOfChannel(channel);
    ASSERT_NE(0, code) << channel;
    EXPECT_FALSE(seen[code]) << channel;
    seen[code] = true;
  }
  EXPECT_EQ(0, keyCodeOfChannel(29));
  EXPECT_EQ(0, keyCodeOfChannel(126));
  EXPECT_EQ(0x29, keyCodeOfChannel(125)); // the accent-grave key reaches the mapper
}

TEST_F(FrameworkInputTest, DevicesAreListedByKindAndIndex) {
  ASSERT_NE(nullptr, mouse());
  ASSERT_NE(nullptr, keyboard());
  EXPECT_EQ(kDeviceMouse, mouse()->getKind());
  EXPECT_EQ(kDeviceKeyboard, keyboard()->getKind());
  EXPECT_EQ(nullptr, findDevice(kDeviceMouse, 1));
  EXPECT_EQ(nullptr, findDevice(kDeviceKeyboard, -1));
  // The enumeration adds nothing the second time.
  EXPECT_EQ(kResultOk, createDevices());
  EXPECT_EQ(nullptr, findDevice(kDeviceKeyboard, 1));

  PInputDevicePad first, second;
  first.link();
  second.link();
  EXPECT_EQ(&first, findDevice(kDevicePad, 0));
  EXPECT_EQ(&second, findDevice(kDevicePad, 1));
  EXPECT_EQ(nullptr, findDevice(kDevicePad, 3));
  m_mapper.bindDevices();
  EXPECT_EQ(&first, m_mapper.pad(0));
  EXPECT_EQ(&second, m_mapper.pad(1));
  EXPECT_EQ(nullptr, m_mapper.pad(2));
  EXPECT_FLOAT_EQ(0.2f, first.m_sticks[3].m_deadZone);
  EXPECT_EQ(5u, first.m_sticks[3].m_channel);
  EXPECT_EQ(keyboard(), m_mapper.keyboard(0));
  EXPECT_EQ(nullptr, m_mapper.keyboard(7));
  EXPECT_EQ(1u, m_mapper.m_devicesBound);
  m_mapper.unbindDevices();
  EXPECT_FALSE(first.m_sticks[0].isLinked());
  EXPECT_EQ(nullptr, m_mapper.pad(0));
}

TEST_F(FrameworkInputTest, ButtonTwoIsBoundToChannel13Only) {
  m_mapper.bindDevices();
  PInputDeviceMouse* m = mouse();
  EXPECT_EQ(13u, m->m_records[5].m_channel);
  EXPECT_EQ(&m->m_records[5], m_mapper.m_mouseElements[5]);
  EXPECT_EQ(1u, m->m_absoluteMode);
  step(); // the cursor enters the window
  // Platform button 1 is the right one: engine button 2.
  m_input.setMouseButton(1, true);
  step();
  EXPECT_TRUE(m_mapper.mouseButtonHeld(2));
  EXPECT_FALSE(m_mapper.mouseButtonHeld(1));
  EXPECT_EQ(1, m->getButton(13));
  m_input.setMouseButton(1, false);
  m_input.setMouseButton(2, true); // middle: engine button 1
  step();
  EXPECT_TRUE(m_mapper.mouseButtonHeld(1));
  EXPECT_FALSE(m_mapper.mouseButtonHeld(2));
  EXPECT_EQ(1, m_mapper.m_mouseSticky[1]); // button 2 stays sticky
}

TEST_F(FrameworkInputTest, AbsoluteClickStartedOutsideCountsOnlyAfterAnUpdateInside) {
  m_mapper.bindDevices();
  m_input.setMousePosition(700, 100); // outside the 640 × 480 client area
  step();
  m_input.setMouseButton(0, true);
  step();
  EXPECT_FALSE(m_mapper.mouseButtonHeld(0));
  m_input.setMousePosition(300, 200);
  step();
  EXPECT_FALSE(m_mapper.mouseButtonHeld(0));
  step();
  EXPECT_TRUE(m_mapper.mouseButtonHeld(0));
  EXPECT_EQ(300u, m_mapper.getMouseX());
  EXPECT_EQ(200u, m_mapper.getMouseY());
  // A held button is released even outside.
  m_input.setMousePosition(-10, 200);
  m_input.setMouseButton(0, false);
  step();
  EXPECT_FALSE(m_mapper.mouseButtonHeld(0));
}

TEST_F(FrameworkInputTest, MouseMovementInBothModes) {
  m_mapper.bindDevices();
  m_input.setMousePosition(100, 50);
  step();
  m_input.setMousePosition(110, 47);
  m_input.setMouseWheel(2.0f);
  step();
  EXPECT_EQ(10, m_mapper.m_mouseDx);
  EXPECT_EQ(-3, m_mapper.m_mouseDy);
  EXPECT_EQ(2, m_mapper.m_wheelDelta);
  EXPECT_EQ(1, m_mapper.m_inputChanged);
  step();
  EXPECT_EQ(0, m_mapper.m_mouseDx);
  EXPECT_EQ(0, m_mapper.m_inputChanged);

  // Relative mode accumulates the movements.
  m_mapper.unbindDevices();
  m_mapper.m_absoluteMode = 0;
  m_mapper.m_mouseX = 0;
  m_mapper.bindDevices();
  m_input.setMousePosition(115, 47);
  step();
  m_input.setMousePosition(120, 47);
  step();
  EXPECT_EQ(5, m_mapper.m_mouseDx);
  EXPECT_EQ(10, m_mapper.m_mouseX);
}

TEST_F(FrameworkInputTest, LostMouseIsReadAgainLater) {
  m_mapper.bindDevices();
  m_input.setMouseButton(0, true);
  m_input.setMousePosition(10, 10);
  step();
  step();
  ASSERT_TRUE(m_mapper.mouseButtonHeld(0));
  m_input.setMouseConnected(false);
  m_input.setMouseButton(0, false);
  step(); // without a handler the update ends: the state stays
  EXPECT_TRUE(m_mapper.mouseButtonHeld(0));
  m_input.setMouseConnected(true);
  step();
  EXPECT_FALSE(m_mapper.mouseButtonHeld(0));
}

TEST_F(FrameworkInputTest, LatchTakesChangedKeysAndKeepsScriptedStates) {
  m_mapper.bindDevices();
  PInputDeviceKeyboard* kb = keyboard();
  m_input.setKey(PIn::Scan::kA, true);
  step();
  EXPECT_EQ(1, kb->rawState(30));
  EXPECT_EQ(0, kb->keyState(30)); // not before the latch
  m_mapper.latch();
  EXPECT_EQ(1, kb->keyState(30));
  EXPECT_EQ(1, kb->sampledState(30));
  // A state a script set stays while the device does not change.
  kb->setKeyState(31, 1);
  kb->setKeyState(126, 1); // ignored
  m_mapper.latch();
  EXPECT_EQ(1, kb->keyState(31));
  m_input.setKey(0x29, true);
  step();
  m_mapper.latch();
  EXPECT_EQ(1, kb->keyState(125));
  EXPECT_EQ(1, kb->getButton(125));
  EXPECT_EQ(0, kb->getButton(29));
}

TEST_F(FrameworkInputTest, UnreadableKeyboardClearsOnlyWithoutAScript) {
  m_mapper.bindDevices();
  PInputDeviceKeyboard* kb = keyboard();
  for (bool scripted : {true, false}) {
    setScriptRunning(scripted);
    m_input.setKeyboardConnected(true);
    m_input.setKey(PIn::Scan::kSpace, true);
    step();
    m_mapper.latch();
    ASSERT_EQ(1, kb->keyState(82));
    m_input.setKeyboardConnected(false);
    step();
    m_mapper.latch();
    EXPECT_EQ(scripted ? 1 : 0, kb->keyState(82)) << scripted;
    m_input.setKey(PIn::Scan::kSpace, false);
  }
}

TEST_F(FrameworkInputTest, FirstPadSticksSetInputChangedOutsideTheBox) {
  PInputDevicePad pad;
  pad.link();
  m_mapper.bindDevices();
  struct Case {
    int32_t x, y; // 255ths
    uint8_t shoulder;
    uint8_t changed;
  } cases[] = {{25, 25, 0, 0}, {25, 127, 0, 1}, {0, 0, 1, 1}, {0, 0, 0, 0}};
  for (const Case& c : cases) {
    pad.m_axes[0] = c.x;
    pad.m_axes[1] = c.y;
    pad.m_held[15 - 11] = c.shoulder;
    step();
    EXPECT_EQ(c.changed, m_mapper.m_inputChanged) << c.x << "," << c.y;
  }
  m_mapper.unbindDevices(); // before the pad goes
}

// A device destroyed while the mapper holds it empties its slot: later
// updates, latches and action reads do not reach it (the address sanitizer
// reports any use).
TEST_F(FrameworkInputTest, DestroyedDevicesLeaveTheirSlots) {
  auto* first = new PInputDevicePad;
  first->link();
  PInputDevicePad second;
  second.link();
  m_mapper.bindDevices();
  ASSERT_EQ(first, m_mapper.pad(0));
  ASSERT_EQ(&second, m_mapper.pad(1));
  PInputMapper other;  // a second mapper holding the same pads
  other.bindDevices();

  PFramework::PInputDevice* doomed[] = {std::exchange(first, nullptr), keyboard(), mouse()};
  for (PFramework::PInputDevice* device : doomed) {
    ASSERT_NE(nullptr, device);
    device->unlink();
    delete device;
    for (PInputMapper* mapper : {&m_mapper, &other}) {
      for (uint32_t slot = 0; slot < 11; ++slot)
        EXPECT_NE(static_cast<void*>(device), mapper->pad(slot)) << slot;
      EXPECT_NE(static_cast<void*>(device), mapper->keyboard(0));
      EXPECT_NE(static_cast<void*>(device), mapper->m_mouse);
    }
    step();
    m_mapper.latch();
    other.update();
    other.latch();
  }
  EXPECT_EQ(&second, m_mapper.pad(0));  // the pad left in the list is adopted again
  EXPECT_EQ(nullptr, m_mapper.keyboard(0));
  EXPECT_EQ(nullptr, m_mapper.m_mouse);
  EXPECT_EQ(nullptr, m_mapper.m_mouseElements[0]);
  EXPECT_EQ(0.0f, m_mapper.getInput("anything"));
  m_mapper.unbindDevices();
  other.unbindDevices();
}

TEST_F(FrameworkInputTest, PadButtonsLatchLikeKeys) {
  PInputDevicePad pad;
  pad.link();
  m_mapper.bindDevices();
  pad.m_held[0] = 1;
  m_mapper.latch();
  EXPECT_EQ(1, pad.m_effective[0]);
  pad.m_effective[0] = 0; // as a script would clear it
  m_mapper.latch();
  EXPECT_EQ(0, pad.m_effective[0]);
  EXPECT_EQ(23u, m_mapper.m_frameWord);
  m_mapper.unbindDevices();
}

// The game's keyboard thread reads the device while the main thread updates
// and latches it (run under the thread sanitizer too).
TEST_F(FrameworkInputTest, PollingThreadReadsWhileTheMainThreadLatches) {
  m_mapper.bindDevices();
  PInputDeviceKeyboard* kb = keyboard();
  std::atomic<bool> stop{false};
  std::atomic<uint32_t> seen{0};
  std::thread poller([&] {
    while (!stop.load()) {
      uint32_t held = 0;
      for (uint32_t channel = 30; channel <= 125; ++channel)
        held += kb->keyState(channel) + kb->getButton(channel);
      seen.fetch_add(held > 0 ? 1 : 0);
    }
  });
  for (int i = 0; i < 200; ++i) {
    m_input.setKey(PIn::Scan::kA, (i & 1) != 0);
    step();
    m_mapper.latch();
  }
  stop = true;
  poller.join();
  EXPECT_EQ(1, kb->keyState(30)); // the last step pressed A
}

TEST_F(FrameworkInputTest, MotionControllersComeFromTheDeviceList) {
  EXPECT_EQ(nullptr, m_mapper.getMotionControllerDevice(0));
  PInputDeviceMotionController controller(0);
  controller.link();
  EXPECT_EQ(&controller, m_mapper.getMotionControllerDevice(0));
  EXPECT_EQ(nullptr, m_mapper.getMotionControllerDevice(1));
  controller.m_held[20 - 11] = 1;
  EXPECT_EQ(1, controller.getButton(20));
  EXPECT_EQ(0, controller.getButton(30));
}

} // namespace
