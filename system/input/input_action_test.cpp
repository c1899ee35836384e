#include "system/input/input_action.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "engine/framework/input_device.h"
#include "platform/window/window.h"
#include "system/app/app_main_base.h"
#include "system/app/sys_accessors.h"
#include "system/input/input_action_fixture.h"
#include "system/input/input_hooks.h"
#include "system/input/input_test_support.h"

namespace {
using namespace Platform::Input;

// Pad ids and queries the tables below use.
constexpr uint8_t kUp = 1, kCircle = 5, kCross = 6, kSquare = 8, kL1 = 9, kR1 = 10, kLeftStick = 17, kDecide = 23,
                  kCancel = 24, kLeftStickUp = 25;
constexpr uint8_t kNotHeld = 0, kHeld = 1, kPressed = 3, kReleased = 4;
// Key ids.
constexpr uint8_t kKeyIdA = 5, kKeyIdB = 6, kKeyIdW = 27, kKeyIdLeftShift = 69, kKeyIdSpace = 75, kKeyIdMovement = 83,
                  kKeyIdMouseLeft = 100, kKeyIdWheel = 102, kKeyIdWheelUp = 103;

// Whole frames as the application runs them: devices, then the mapping.
class InputActionTest : public ::testing::Test {
protected:
  void SetUp() override {
    sysStartInput();
    CSysKeyboard::instance()->stop(); // polled by hand
    mapping = CSysInputAction::create();
    frame(); // the devices' first frame has no previous one
  }
  void TearDown() override {
    CSysInputAction::destroy();
    sysSetDecideCancelSwap(false);
    while (isInputLayerLocked())
      popInputLayer();
  }
  void load(const TestActionFile& file) {
    bytes = file.build();
    ASSERT_TRUE(mapping->loadActionTable(bytes.data(), static_cast<int64_t>(bytes.size())));
  }
  void frame() {
    CSysKeyboard::instance()->pollOnce();
    sysUpdateInput();  // runs the action update after the devices
  }
  void pad(uint32_t buttons, uint8_t lx = 128, uint8_t ly = 128) {
    PadSnapshot state;
    state.connected = true;
    state.buttons = buttons;
    state.leftX = lx;
    state.leftY = ly;
    modules.input().setPad(0, state);
  }
  void key(int32_t code, bool down) { modules.input().setKey(Radad::PFramework::keyCodeOfChannel(code), down); }
  int32_t device() const { return CSysInputDevice::instance()->getCurrentDevice(); }

  InputModulesScope modules;
  Platform::Window::HeadlessWindow window;
  Platform::Window::ScopedWindow windowScope{&window};
  CSysInputAction* mapping = nullptr;
  std::vector<uint8_t> bytes;
};

TEST_F(InputActionTest, LoadGroupsRowsIntoSetsInFileOrder) {
  for (bool withIds : {false, true}) {
    TestActionFile file;
    // Set ids in the file are only group boundaries: groups 0, 1, 2 become sets 0, 1, 2.
    file.rows = {{0, 0}, {0, 1}, {3, 2}, {3, 3}, {9, 4}};
    file.bindings.assign(5, padBinding(kCross, kHeld));
    std::vector<uint8_t> data = file.build(withIds);
    ASSERT_TRUE(mapping->loadActionTable(data.data(), static_cast<int64_t>(data.size()))) << withIds;
    EXPECT_EQ(mapping->getSetCount(), 3);
    EXPECT_EQ(mapping->getRowCount(), 5);
    EXPECT_EQ(mapping->getActionCount(), 5);
    EXPECT_EQ(mapping->getTopActionSet(), kSysActionNoInputSet);
    EXPECT_TRUE(mapping->setActionSet(2));
    EXPECT_FALSE(mapping->setActionSet(3));
    EXPECT_TRUE(mapping->isActionAvailable(4));
    EXPECT_TRUE(mapping->isActionAvailable(0)); // set 0 under any top
    EXPECT_FALSE(mapping->isActionAvailable(2));
    int32_t count = 0;
    CSysInputBindingRecord* table = mapping->getBindingTable(&count);
    ASSERT_EQ(count, 5);
    EXPECT_EQ(table[3].head[0], 3); // the screens' bytes are kept
    EXPECT_EQ(table[3].pad.id1, kCross);
  }
}

TEST_F(InputActionTest, MalformedActionFilesLeaveNoActions) {
  TestActionFile good;
  good.rows = {{0, 0}, {1, 1}};
  good.bindings.assign(2, padBinding(kCross, kHeld));
  std::vector<uint8_t> ok = good.build();

  std::vector<uint8_t> rows255;
  for (uint16_t s = 0; s < 255; ++s) {
    uint8_t row[8] = {static_cast<uint8_t>(s), static_cast<uint8_t>(s >> 8), 0, 0, 0, 0, 0, 0};
    rows255.insert(rows255.end(), row, row + 8);
  }
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
  };
  std::vector<uint8_t> truncated(ok.begin(), ok.end() - 1);
  const Case cases[] = {
      {"not a container", offs3Bytes("not an action file")},
      {"truncated", truncated},
      {"one entry", Offs3Builder(kOffs3Plain, false).add(good.rowBytes()).build()},
      {"three entries",
       Offs3Builder(kOffs3Plain, false).add(good.rowBytes()).add(good.bindingBytes()).add({1, 2, 3}).build()},
      {"rows not a multiple of 8",
       Offs3Builder(kOffs3Plain, false).add(std::vector<uint8_t>(12, 0)).add(good.bindingBytes()).build()},
      {"no rows", Offs3Builder(kOffs3Plain, false).addNoData(0).add(good.bindingBytes()).build()},
      {"255 sets", Offs3Builder(kOffs3Plain, false).add(rows255).add(good.bindingBytes()).build()},
      {"bindings not a multiple of 24",
       Offs3Builder(kOffs3Plain, false).add(good.rowBytes()).add(std::vector<uint8_t>(30, 0)).build()},
      {"no bindings", Offs3Builder(kOffs3Plain, false).add(good.rowBytes()).addNoData(0).build()},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(mapping->loadActionTable(ok.data(), static_cast<int64_t>(ok.size())));
    EXPECT_FALSE(mapping->loadActionTable(c.data.data(), static_cast<int64_t>(c.data.size()))) << c.name;
    EXPECT_EQ(mapping->getActionCount(), 0) << c.name;
    EXPECT_FALSE(mapping->setActionSet(0)) << c.name;
    EXPECT_FALSE(mapping->isActionAvailable(0)) << c.name;
    EXPECT_EQ(mapping->getBinding(0, kSysActionDevicePad), nullptr) << c.name;
    frame(); // evaluates nothing, reads nothing
    EXPECT_EQ(mapping->getActionState(0), 0) << c.name;
  }
  EXPECT_FALSE(mapping->loadActionTable(nullptr, 100));
}

TEST_F(InputActionTest, NameTablesKeepAddressAndCount) {
  std::vector<uint8_t> names = testNameFile(3, 5);
  ASSERT_TRUE(mapping->loadNameTable(names.data(), static_cast<int64_t>(names.size())));
  EXPECT_EQ(mapping->getNameCount(0), 3);
  EXPECT_EQ(mapping->getNameCount(1), 5);
  ASSERT_NE(mapping->getNameTable(1), nullptr);
  EXPECT_EQ(mapping->getNameTable(1)[0], 'b');
  std::vector<uint8_t> one = Offs3Builder(kOffs3Plain, false).add(std::vector<uint8_t>(32, 0)).build();
  EXPECT_FALSE(mapping->loadNameTable(one.data(), static_cast<int64_t>(one.size())));
  EXPECT_EQ(mapping->getNameCount(0), 0);
  EXPECT_EQ(mapping->getNameTable(0), nullptr);
}

TEST_F(InputActionTest, SetStackRules) {
  TestActionFile file;
  for (uint16_t s = 0; s < 12; ++s)
    file.rows.push_back({s, s});
  file.bindings.assign(12, padBinding(kCross, kHeld));
  load(file);

  EXPECT_EQ(mapping->stack().count, 1);
  EXPECT_EQ(mapping->getTopActionSet(), kSysActionNoInputSet);
  EXPECT_FALSE(mapping->pushActionSet(12));
  EXPECT_FALSE(mapping->pushActionSet(-1));
  EXPECT_TRUE(mapping->setActionSet(0));
  for (int32_t s = 1; s <= 7; ++s)
    EXPECT_TRUE(mapping->pushActionSet(s));
  EXPECT_EQ(mapping->stack().count, 8);
  // A full stack replaces its top.
  EXPECT_TRUE(mapping->pushActionSet(11));
  EXPECT_EQ(mapping->stack().count, 8);
  EXPECT_TRUE(mapping->isTopActionSet(11));
  EXPECT_FALSE(mapping->containsActionSet(7));
  EXPECT_TRUE(mapping->containsActionSet(3));
  // Remove takes the first equal entry; 255 pops the top.
  EXPECT_TRUE(mapping->removeActionSet(3));
  EXPECT_FALSE(mapping->containsActionSet(3));
  EXPECT_EQ(mapping->stack().count, 7);
  EXPECT_FALSE(mapping->removeActionSet(9));
  EXPECT_TRUE(mapping->removeActionSet(kSysActionNoInputSet));
  EXPECT_EQ(mapping->getTopActionSet(), 6);
  while (mapping->stack().count > 0)
    mapping->removeActionSet(kSysActionNoInputSet);
  EXPECT_EQ(mapping->getTopActionSet(), kSysActionNoInputSet);
  EXPECT_FALSE(mapping->isActionAvailable(0)); // empty stack
  EXPECT_FALSE(mapping->removeActionSet(kSysActionNoInputSet));
  EXPECT_TRUE(mapping->pushActionSet(kSysActionNoInputSet));
}

TEST_F(InputActionTest, NoInputSetMakesEveryActionUnavailable) {
  TestActionFile file;
  file.rows = {{0, 0}};
  file.bindings = {padBinding(kCross, kHeld, 1)};
  load(file);
  pad(kPadCross);
  frame();
  EXPECT_FALSE(mapping->isActionAvailable(0));
  EXPECT_EQ(mapping->getActionState(0), 0);
  mapping->setActionSet(0);
  frame();
  EXPECT_EQ(mapping->getActionState(0), 1);
  mapping->pushActionSet(kSysActionNoInputSet);
  frame();
  EXPECT_EQ(mapping->getActionState(0), 0);
}

TEST_F(InputActionTest, TopSetClaimsInputsBeforeTheCommonSet) {
  TestActionFile file;
  // Set 0: actions 0 (Cross pressed), 1 (Cross held), 2 (Cross pressed again);
  // set 1: action 3 (Cross pressed).
  file.rows = {{0, 0}, {0, 1}, {0, 2}, {1, 3}};
  file.bindings = {padBinding(kCross, kPressed), padBinding(kCross, kHeld), padBinding(kCross, kPressed),
                   padBinding(kCross, kPressed)};
  load(file);
  mapping->setActionSet(0);
  mapping->pushActionSet(1);
  frame();
  pad(kPadCross);
  frame();
  EXPECT_EQ(device(), 1);
  EXPECT_EQ(mapping->getActionState(3), 1);
  EXPECT_EQ(mapping->getActionState(0), 0); // claimed by the top set
  EXPECT_EQ(mapping->getActionState(1), 1); // another query is another input
  EXPECT_EQ(mapping->getActionState(2), 0);

  // Only set 0 active: within a set the first row wins.
  mapping->setActionSet(0);
  pad(0);
  frame();
  pad(kPadCross);
  frame();
  EXPECT_EQ(mapping->getActionState(0), 1);
  EXPECT_EQ(mapping->getActionState(2), 0);
  EXPECT_FALSE(mapping->isActionAvailable(3));

  // A set that is not exclusive claims nothing.
  mapping->setSetEnabled(0, false);
  pad(0);
  frame();
  pad(kPadCross);
  frame();
  EXPECT_EQ(mapping->getActionState(0), 1);
  EXPECT_EQ(mapping->getActionState(2), 1);
}

// The key configuration edits the bindings in place: the next frame claims
// the inputs of the edited bindings, not those the table was loaded with.
TEST_F(InputActionTest, BindingsEditedInPlaceClaimTheirNewInputs) {
  TestActionFile file;
  // Set 1: action 0 (Cross held); set 0: action 1 (Cross held), action 2 (A held).
  file.rows = {{0, 1}, {0, 2}, {1, 0}};
  file.bindings = {bothBinding(padBinding(kCross, kHeld, 1), keyBinding(kKeyIdB, kHeld, 1)),
                   padBinding(kCross, kHeld, 1), keyBinding(kKeyIdA, kHeld, 1)};
  load(file);
  mapping->setActionSet(0);
  mapping->pushActionSet(1);
  pad(kPadCross);
  key(Key_A, true);
  frame();
  EXPECT_EQ(mapping->getActionState(0), 1);
  EXPECT_EQ(mapping->getActionState(1), 0); // Cross claimed by action 0
  EXPECT_EQ(mapping->getActionState(2), 1);

  // Through the binding pointer: action 0 moves from Cross to Circle.
  CSysInputBinding* binding = mapping->getBinding(0, kSysActionDevicePad);
  ASSERT_NE(binding, nullptr);
  binding->id1 = kCircle;
  frame();
  EXPECT_EQ(mapping->getActionState(0), 0);
  EXPECT_EQ(mapping->getActionState(1), 1);

  // Through the table: action 0's key input 2 becomes A, which it now claims.
  int32_t count = 0;
  CSysInputBindingRecord* table = mapping->getBindingTable(&count);
  ASSERT_EQ(count, 3);
  table[0].key.id2 = kKeyIdA;
  table[0].key.query2 = kHeld;
  frame();
  EXPECT_EQ(mapping->getActionState(0), 1);
  EXPECT_EQ(mapping->getActionState(2), 0);

  // The same bytes again: the state holds frame after frame.
  frame();
  EXPECT_EQ(mapping->getActionState(0), 1);
  EXPECT_EQ(mapping->getActionState(1), 1);
  EXPECT_EQ(mapping->getActionState(2), 0);
}

TEST_F(InputActionTest, CombineModesAndTheCurrentDevice) {
  TestActionFile file;
  file.rows = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}};
  file.bindings = {
      bothBinding(padBinding(kCross, kPressed, 0), keyBinding(kKeyIdSpace, kPressed, 0)), // 0 mode 0
      bothBinding(padBinding(kCircle, kHeld, 1, kSquare, kHeld), keyBinding(kKeyIdA, kHeld, 1, kKeyIdB, kHeld)), // 1
      bothBinding(padBinding(kL1, kHeld, 2, kR1, kHeld),
                  keyBinding(kKeyIdLeftShift, kHeld, 2, kKeyIdSpace, kHeld)), // 2
      padBinding(kCross, kHeld, 7),                                                                      // 3 no mode
      padBinding(kCross, kReleased, 0),                                                                  // 4
      padBinding(kCross, kNotHeld, 0),                                                                   // 5
  };
  load(file);
  mapping->setActionSet(0);
  frame();

  // Pressing Cross makes the pad current in the same frame: true on that frame only.
  pad(kPadCross);
  frame();
  EXPECT_EQ(mapping->getActionState(0), 1);
  EXPECT_EQ(mapping->getActionState(3), 0);
  EXPECT_EQ(mapping->getActionState(5), 0);
  frame();
  EXPECT_EQ(mapping->getActionState(0), 0);
  pad(0);
  frame();
  EXPECT_EQ(mapping->getActionState(4), 1);
  EXPECT_EQ(mapping->getActionState(5), 1);

  // Keyboard: Space pressed counts for mode 0 while the keyboard is current.
  key(Key_Space, true); // Space
  frame();
  EXPECT_EQ(device(), 0);
  EXPECT_EQ(mapping->getActionState(0), 1);
  key(Key_Space, false);

  // Mode 1 fires from either device, whichever is current.
  pad(kPadSquare);
  frame();
  EXPECT_EQ(device(), 1);
  EXPECT_EQ(mapping->getActionState(1), 1);
  key(Key_A + 1, true); // B, while the pad keeps Square held
  frame();
  EXPECT_EQ(device(), 0);
  EXPECT_EQ(mapping->getActionState(1), 1);
  key(Key_A + 1, false);
  pad(0);
  frame();
  EXPECT_EQ(mapping->getActionState(1), 0);

  // Mode 2 needs both inputs and its own device.
  pad(kPadL1);
  frame();
  EXPECT_EQ(mapping->getActionState(2), 0);
  pad(kPadL1 | kPadR1);
  frame();
  EXPECT_EQ(mapping->getActionState(2), 1);
  pad(0);
  key(Key_Left_Shift, true);
  frame();
  EXPECT_EQ(mapping->getActionState(2), 0);
  key(Key_Space, true);
  frame();
  EXPECT_EQ(mapping->getActionState(2), 1);
}

TEST_F(InputActionTest, MovementGroupNotHeldMeansNoneOfWasd) {
  TestActionFile file;
  file.rows = {{0, 0}};
  file.bindings = {keyBinding(kKeyIdMovement, kNotHeld, 1)};
  load(file);
  mapping->setActionSet(0);
  frame();
  EXPECT_EQ(mapping->getActionState(0), 1);
  const int32_t wasd[] = {Key_A + 22, Key_A, Key_A + 18, Key_A + 3};
  for (int32_t code : wasd) {
    key(code, true);
    frame();
    EXPECT_EQ(mapping->getActionState(0), 0) << code;
    key(code, false);
    frame();
    EXPECT_EQ(mapping->getActionState(0), 1) << code;
  }
  EXPECT_TRUE(getConfigKeyState(kKeyIdMovement, kNotHeld));
  key(Key_A + 22, true);
  frame();
  EXPECT_TRUE(getConfigKeyState(kKeyIdW, kHeld));
  EXPECT_TRUE(getConfigKeyState(85, kHeld)); // the same W
  EXPECT_FALSE(getConfigKeyState(kKeyIdW, 5));
  EXPECT_FALSE(getConfigKeyState(111, kHeld));
}

TEST_F(InputActionTest, AnalogActionsByDevice) {
  TestActionFile file;
  file.rows = {{0, 0}, {0, 1}, {0, 2}};
  file.bindings = {padBinding(kLeftStick, kHeld, 0),
                   bothBinding(padBinding(kLeftStick, kHeld, 0), keyBinding(kKeyIdWheel, kHeld, 0)),
                   padBinding(kCross, kHeld, 0)};
  load(file);
  mapping->setActionSet(0);
  float x = 9.0f, y = 9.0f;
  pad(0, 192, 64); // right and up
  frame();
  ASSERT_EQ(device(), 1);
  EXPECT_TRUE(mapping->getAnalog(0, &x, &y));
  EXPECT_FLOAT_EQ(x, 0.5f);
  EXPECT_FLOAT_EQ(y, -0.5f);
  EXPECT_FALSE(mapping->getAnalog(2, &x, &y)); // not an analogue input
  EXPECT_EQ(x, 0.0f);
  EXPECT_EQ(y, 0.0f);

  // Keyboard current: a stick action gives nothing, a wheel action minus the wheel.
  pad(0);
  key(Key_A, true);
  modules.input().setMousePosition(640, 360);
  modules.input().setMouseWheel(2.0f);
  frame();
  ASSERT_EQ(device(), 0);
  EXPECT_FALSE(mapping->getAnalog(0, &x, &y));
  EXPECT_EQ(x, 0.0f);
  EXPECT_EQ(y, 0.0f);
  EXPECT_TRUE(mapping->getAnalog(1, &x, &y));
  EXPECT_FLOAT_EQ(x, -2.0f);
  EXPECT_FLOAT_EQ(y, -2.0f);
  EXPECT_FALSE(mapping->getAnalog(99, &x, &y));
}

TEST_F(InputActionTest, StickDirectionsPressOnTheFrameTheyLeaveRest) {
  TestActionFile file;
  file.rows = {{0, 0}, {0, 1}, {0, 2}};
  file.bindings = {padBinding(kLeftStickUp, kPressed, 0), padBinding(kLeftStickUp, kHeld, 0),
                   padBinding(kLeftStick, kNotHeld, 0)};
  load(file);
  mapping->setActionSet(0);
  pad(0);
  frame();
  EXPECT_EQ(mapping->getActionState(0), 0);
  pad(0, 128, 0); // up
  frame();
  EXPECT_EQ(mapping->getActionState(0), 1);
  EXPECT_EQ(mapping->getActionState(1), 1);
  EXPECT_EQ(mapping->getActionState(2), 0);
  frame();
  EXPECT_EQ(mapping->getActionState(0), 0);
  EXPECT_EQ(mapping->getActionState(1), 1);
  EXPECT_LT(mapping->snapshot().stick[1], -0.99f);
}

TEST_F(InputActionTest, DecideAndCancelFollowTheDecideSetting) {
  TestActionFile file;
  file.rows = {{0, 0}, {0, 1}, {0, 2}, {0, 3}};
  file.bindings = {padBinding(kDecide, kPressed), padBinding(kCancel, kPressed), padBinding(kCross, kPressed),
                   padBinding(kCircle, kPressed)};
  load(file);
  mapping->setActionSet(0);
  EXPECT_TRUE(mapping->compareBindings(0, 2, kSysActionDevicePad, false));
  EXPECT_TRUE(mapping->compareBindings(1, 3, kSysActionDevicePad, false));
  EXPECT_FALSE(mapping->compareBindings(0, 3, kSysActionDevicePad, true));
  EXPECT_FALSE(mapping->compareBindings(0, 9, kSysActionDevicePad, true));
  frame();
  pad(kPadCross);
  frame();
  EXPECT_EQ(mapping->getActionState(0), 1);
  EXPECT_EQ(mapping->getActionState(2), 0); // decide claimed Cross

  sysSetDecideCancelSwap(true); // Circle decides
  EXPECT_TRUE(mapping->compareBindings(0, 3, kSysActionDevicePad, true));
  pad(0);
  frame();
  pad(kPadCircle);
  frame();
  EXPECT_EQ(mapping->getActionState(0), 1);
  EXPECT_EQ(mapping->getActionState(3), 0);
}

TEST_F(InputActionTest, MouseInputsNeedTheCursorAndNoInputLayer) {
  TestActionFile file;
  file.rows = {{0, 0}, {0, 1}, {0, 2}};
  file.bindings = {keyBinding(kKeyIdMouseLeft, kHeld, 1), keyBinding(kKeyIdMouseLeft, kNotHeld, 1),
                   keyBinding(kKeyIdWheelUp, kHeld, 1)};
  load(file);
  mapping->setActionSet(0);
  modules.input().setMousePosition(640, 360);
  modules.input().setMouseButton(0, true);
  modules.input().setMouseWheel(1.0f);
  frame();
  EXPECT_EQ(mapping->getActionState(0), 1);
  EXPECT_EQ(mapping->getActionState(1), 0);
  EXPECT_EQ(mapping->getActionState(2), 1);

  pushInputLayer();
  frame();
  EXPECT_EQ(mapping->getActionState(0), 0);
  EXPECT_EQ(mapping->getActionState(1), 1);
  EXPECT_EQ(mapping->getActionState(2), 0);
  popInputLayer();

  Platform::Window::setForegroundWindow(false); // the cursor no longer counts as in the screen
  frame();
  EXPECT_EQ(mapping->getActionState(0), 0);
  EXPECT_EQ(mapping->getActionState(1), 0);
  Platform::Window::setForegroundWindow(true);
}

TEST_F(InputActionTest, OutOfRangeInputsNeverHoldAndTheRestStaysInForce) {
  TestActionFile file;
  file.rows = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}};
  file.bindings = {
      padBinding(40, kHeld, 1, kCross, kHeld),        // pad id above 32
      padBinding(kCross, 9, 1, kCircle, kHeld),        // query above 4
      keyBinding(200, kHeld, 1, kKeyIdSpace, kHeld),   // key id above 110
      padBinding(255, 255, 2, 255, 255),               // both invalid
      padBinding(kCross, kHeld, 0, 200, 9),            // invalid second input of mode 0: counted too
  };
  load(file);
  EXPECT_EQ(mapping->getInvalidInputCount(), 6);
  mapping->setActionSet(0);
  pad(kPadCross | kPadCircle);
  frame();
  EXPECT_EQ(mapping->getActionState(0), 1); // through its valid Cross
  EXPECT_EQ(mapping->getActionState(1), 1); // through Circle
  EXPECT_EQ(mapping->getActionState(2), 0);
  EXPECT_EQ(mapping->getActionState(3), 0);
  // Cross held was claimed by action 0, so action 4 (same input) is shadowed.
  EXPECT_EQ(mapping->getActionState(4), 0);
  EXPECT_FALSE(mapping->padInputHolds(33, kHeld));
  EXPECT_FALSE(mapping->padInputHolds(kCross, 5));
}

// Every input of both bindings takes part, whatever the combine mode: a second
// input that mode 0 never tests still shadows later actions once its action
// fires, and an action whose second input is already used is false.
TEST_F(InputActionTest, SecondInputsOfModeZeroShadowAndAreShadowed) {
  TestActionFile file;
  // Set 0: actions 1, 2, 3; set 1: action 0.
  file.rows = {{0, 1}, {0, 2}, {0, 3}, {1, 0}};
  file.bindings = {
      bothBinding(padBinding(kCross, kHeld, 0, kCircle, kHeld), keyBinding(kKeyIdA, kHeld)), // 0: Cross; claims Circle, A
      bothBinding(padBinding(kCircle, kHeld), keyBinding(kKeyIdA, kHeld, 1)),                // 1: Circle or A
      padBinding(kSquare, kHeld, 0, kCross, kHeld),                                          // 2: Square; tests Cross
      padBinding(kCross, kHeld, 1),                                                          // 3: Cross, either device
  };
  load(file);
  EXPECT_EQ(mapping->getInvalidInputCount(), 0);
  mapping->setActionSet(0);
  mapping->pushActionSet(1);
  pad(kPadCross | kPadCircle | kPadSquare);
  frame();
  ASSERT_EQ(device(), 1);
  EXPECT_EQ(mapping->getActionState(0), 1);
  EXPECT_EQ(mapping->getActionState(1), 0); // Circle held claimed by action 0's unused second input
  EXPECT_EQ(mapping->getActionState(2), 0); // its unused second input, Cross held, is already used
  EXPECT_EQ(mapping->getActionState(3), 0);

  // Only set 0: action 2 fires on Square and claims Cross through its second input.
  mapping->setActionSet(0);
  frame();
  EXPECT_EQ(mapping->getActionState(1), 1);
  EXPECT_EQ(mapping->getActionState(2), 1);
  EXPECT_EQ(mapping->getActionState(3), 0);

  // The top set again, not exclusive: it claims nothing.
  mapping->pushActionSet(1);
  mapping->setSetEnabled(1, false);
  frame();
  EXPECT_EQ(mapping->getActionState(0), 1);
  EXPECT_EQ(mapping->getActionState(1), 1);
  EXPECT_EQ(mapping->getActionState(2), 1);
  EXPECT_EQ(mapping->getActionState(3), 0);
}

TEST_F(InputActionTest, ResetBindingsRestoresOrReloadsTheWholeTable) {
  TestActionFile small;
  small.rows = {{0, 0}, {0, 1}, {1, 2}};
  small.bindings.assign(3, padBinding(kCross, kHeld));
  load(small);
  mapping->setActionSet(0);
  mapping->pushActionSet(1);
  mapping->setSetEnabled(1, false);

  // Same count: the bindings alone come back.
  mapping->getBinding(1, kSysActionDevicePad)->id1 = kCircle;
  std::vector<uint8_t> same = small.build();
  ASSERT_TRUE(mapping->resetBindings(same.data(), static_cast<int64_t>(same.size())));
  EXPECT_EQ(mapping->getBinding(1, kSysActionDevicePad)->id1, kCross);
  EXPECT_TRUE(mapping->isTopActionSet(1));

  // More actions than loaded: the whole table follows the file, nothing is cleared.
  TestActionFile large = small;
  large.rows = {{0, 0}, {0, 1}, {0, 4}, {1, 2}, {1, 3}};
  large.bindings.assign(5, padBinding(kSquare, kHeld));
  large.bindings[4] = padBinding(kSquare, kPressed);
  std::vector<uint8_t> bigger = large.build();
  ASSERT_TRUE(mapping->resetBindings(bigger.data(), static_cast<int64_t>(bigger.size())));
  EXPECT_EQ(mapping->getActionCount(), 5);
  ASSERT_NE(mapping->getBinding(4, kSysActionDevicePad), nullptr);
  EXPECT_EQ(mapping->getBinding(4, kSysActionDevicePad)->id1, kSquare);
  EXPECT_TRUE(mapping->isTopActionSet(1));
  EXPECT_FALSE(mapping->isSetEnabled(1));
  pad(kPadSquare);
  frame();
  EXPECT_EQ(mapping->getActionState(0), 1);
  EXPECT_EQ(mapping->getActionState(1), 0); // Square held claimed by action 0
  EXPECT_EQ(mapping->getActionState(4), 1);
  EXPECT_EQ(mapping->getActionState(3), 1); // set 1 claims nothing

  // A malformed file changes nothing.
  std::vector<uint8_t> broken(bigger.begin(), bigger.begin() + 20);
  EXPECT_FALSE(mapping->resetBindings(broken.data(), static_cast<int64_t>(broken.size())));
  EXPECT_EQ(mapping->getActionCount(), 5);
  EXPECT_EQ(mapping->getActionState(4), 1);
}

TEST_F(InputActionTest, SuspendedMappingKeepsEveryStateZero) {
  TestActionFile file;
  file.rows = {{0, 0}};
  file.bindings = {padBinding(kCross, kHeld, 1)};
  load(file);
  mapping->setActionSet(0);
  pad(kPadCross);
  frame();
  EXPECT_EQ(mapping->getActionState(0), 1);
  mapping->setSuspended(true);
  frame();
  EXPECT_EQ(mapping->getActionState(0), 0);
  mapping->setSuspended(false);
  frame();
  EXPECT_EQ(mapping->getActionState(0), 1);
}

TEST_F(InputActionTest, BindingAccessAndTouchPoints) {
  TestActionFile file;
  file.rows = {{0, 16}};
  file.bindings.assign(17, padBinding(kUp, kHeld));
  file.bindings[16] = padBinding(16, kHeld, 1, 16, kHeld);
  load(file);
  EXPECT_EQ(mapping->getBinding(17, kSysActionDevicePad), nullptr);
  EXPECT_EQ(mapping->getBinding(0, 2), nullptr);
  EXPECT_EQ(mapping->getBinding(-1, kSysActionDeviceKey), nullptr);
  ASSERT_NE(mapping->getBinding(16, kSysActionDevicePad), nullptr);
  EXPECT_EQ(mapping->getBinding(16, kSysActionDevicePad)->mode, 1);
  frame();
  CSysInputTouchPoint points[kSysActionTouchPoints];
  EXPECT_EQ(mapping->getTouchPoints(points), 0);
  EXPECT_EQ(points[0].id, -1);
}

// Pad id 16 is SelectShare, or the touch pad's click on a controller that
// reports a touch pad; a finger on that touch pad is the frame's touch point.
TEST_F(InputActionTest, PadId16AndTouchPointsFollowTheControllersTouchPad) {
  struct Case {
    bool hasTouchPad;
    uint32_t buttons;
    bool touching;
    uint8_t state; // of action 16, bound to id 16 held
    int32_t points;
  };
  const Case cases[] = {
      {false, kPadSelectShare, true, 1, 0},
      {false, kPadTouchPad, true, 0, 0},
      {true, kPadTouchPad, true, 1, 1},
      {true, kPadSelectShare, false, 0, 0},
      {true, 0, true, 0, 1},
  };
  TestActionFile file;
  file.rows = {{0, 16}};
  file.bindings.assign(17, padBinding(kUp, kHeld));
  file.bindings[16] = padBinding(16, kHeld, 1, 16, kHeld);
  load(file);
  mapping->setActionSet(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.hasTouchPad << " " << c.buttons << " " << c.touching);
    PadSnapshot state;
    state.connected = true;
    state.buttons = c.buttons;
    state.hasTouchPad = c.hasTouchPad;
    state.touching = c.touching;
    state.touchX = 640;
    state.touchY = 90;
    modules.input().setPad(0, state);
    frame();
    EXPECT_EQ(mapping->getActionState(16), c.state);
    CSysInputTouchPoint points[kSysActionTouchPoints];
    EXPECT_EQ(mapping->getTouchPoints(points), c.points);
    EXPECT_EQ(points[0].id, c.points > 0 ? 0 : -1);
    if (c.points > 0) {
      EXPECT_FLOAT_EQ(points[0].x, 640.0f);
      EXPECT_FLOAT_EQ(points[0].y, 90.0f);
    }
    EXPECT_EQ(points[1].id, -1);
  }

  // Action 16 bound to anything but the touch pad on both inputs: no points.
  file.bindings[16] = padBinding(16, kHeld, 1, kUp, kHeld);
  load(file);
  mapping->setActionSet(0);
  frame();
  CSysInputTouchPoint points[kSysActionTouchPoints];
  EXPECT_EQ(mapping->getTouchPoints(points), 0);
}

// The update caches each action's used-flag slots between frames. Against the
// rule written out plainly, over random bindings (valid, empty and invalid
// inputs, every mode), random devices, set stacks, decide settings and bindings
// edited in place, every state agrees on every frame.
namespace PlainRule {
using Used = std::set<std::tuple<int32_t, int32_t, int32_t>>; // device, flag row, query

int32_t padRow(int32_t id) {
  if (id < 1 || id > kSysActionPadIdMax)
    return -1;
  if (id == kDecide || id == kCancel) {
    bool crossDecides = sysGetDecideButton() == static_cast<int32_t>(kPadCross);
    return (id == kDecide) == crossDecides ? kCross : kCircle;
  }
  if (id == kLeftStick || (id >= 25 && id <= 28))
    return kLeftStick;
  if (id == 18 || (id >= 29 && id <= 32))
    return 18;
  if (id == 19 || id == 20)
    return id - 8; // L2, R2
  return id;
}

struct Input {
  int32_t device, id, query;
  int32_t row() const {
    if (query > kSysActionQueryMax)
      return -1;
    return device == 0 ? padRow(id) : (id >= 1 && id <= kSysActionKeyIdMax ? id : -1);
  }
};

bool evaluate(const CSysInputAction& m, const CSysInputBindingRecord& r, bool exclusive, int32_t device, Used& used) {
  const Input inputs[4] = {{0, r.pad.id1, r.pad.query1}, {0, r.pad.id2, r.pad.query2},
                           {1, r.key.id1, r.key.query1}, {1, r.key.id2, r.key.query2}};
  if (exclusive)
    for (const Input& in : inputs)
      if (in.row() >= 0 && used.count({in.device, in.row(), in.query}) != 0)
        return false;
  auto pad = [&m](int32_t id, int32_t query) { return m.padInputHolds(id, query); };
  auto key = [](int32_t id, int32_t query) { return CSysInputAction::keyInputHolds(id, query); };
  bool result = false;
  switch (r.pad.mode) {
  case 0: result = device == 1 && pad(r.pad.id1, r.pad.query1); break;
  case 1: result = pad(r.pad.id1, r.pad.query1) || pad(r.pad.id2, r.pad.query2); break;
  case 2: result = device == 1 && pad(r.pad.id1, r.pad.query1) && pad(r.pad.id2, r.pad.query2); break;
  default: break;
  }
  if (!result) {
    switch (r.key.mode) {
    case 0: result = device == 0 && key(r.key.id1, r.key.query1); break;
    case 1: result = key(r.key.id1, r.key.query1) || key(r.key.id2, r.key.query2); break;
    case 2: result = device == 0 && key(r.key.id1, r.key.query1) && key(r.key.id2, r.key.query2); break;
    default: break;
    }
  }
  if (result && exclusive) {
    for (const Input& in : inputs) {
      if (in.row() < 0)
        continue;
      used.insert({in.device, in.row(), in.query});
      if (in.device == 0 && in.id == 21)
        for (int32_t d = 1; d <= 4; ++d)
          used.insert({0, d, in.query});
      if (in.device == 0 && in.id == 22)
        for (int32_t b = 1; b <= 16; ++b)
          used.insert({0, b, in.query});
    }
  }
  return result;
}

// States of one frame: the top set (unless 0), then set 0; set n is the n-th group of rows.
std::vector<uint8_t> states(CSysInputAction& m, const TestActionFile& file, int32_t device) {
  int32_t count = 0;
  const CSysInputBindingRecord* table = m.getBindingTable(&count);
  std::vector<uint8_t> state(count, 0), evaluated(count, 0);
  int32_t top = m.getTopActionSet();
  if (top == kSysActionNoInputSet)
    return state;
  Used used;
  std::vector<int32_t> sets;
  if (top != 0)
    sets.push_back(top);
  sets.push_back(0);
  for (int32_t set : sets) {
    for (const TestActionFile::Row& row : file.rows) {
      if (row.set != set || row.action >= count || evaluated[row.action])
        continue;
      evaluated[row.action] = 1;
      state[row.action] = evaluate(m, table[row.action], m.isSetEnabled(set), device, used) ? 1 : 0;
    }
  }
  return state;
}
} // namespace PlainRule

TEST_F(InputActionTest, UpdateAgreesWithThePlainRuleOverRandomFrames) {
  std::mt19937 random(1145);
  auto pick = [&random](std::initializer_list<int32_t> values) {
    return static_cast<uint8_t>(values.begin()[random() % values.size()]);
  };
  auto padId = [&] { return pick({0, kUp, 3, kCircle, kCross, kSquare, kL1, kLeftStick, 21, 22, kDecide, kCancel,
                                  kLeftStickUp, 27, 33, 200}); };
  auto keyId = [&] { return pick({0, kKeyIdA, kKeyIdB, kKeyIdSpace, kKeyIdLeftShift, kKeyIdMovement, 111, 250}); };
  auto query = [&] { return pick({0, 1, 1, 2, 3, 3, 4, 5}); };
  auto mode = [&] { return pick({0, 0, 1, 1, 2, 3}); };
  constexpr int32_t kActions = 40;
  TestActionFile file;
  for (int32_t a = 0; a < kActions; ++a) {
    TestBinding b = padBinding(padId(), query(), mode(), padId(), query());
    file.bindings.push_back(bothBinding(b, keyBinding(keyId(), query(), mode(), keyId(), query())));
  }
  // Set 0 holds actions 0..24, set 1 actions 20..39: five actions are in both.
  for (uint16_t a = 0; a < 25; ++a)
    file.rows.push_back({0, a});
  for (uint16_t a = 20; a < kActions; ++a)
    file.rows.push_back({1, static_cast<uint16_t>(kActions + 19 - a)});
  load(file);
  mapping->setActionSet(0);
  mapping->pushActionSet(1);

  const uint32_t buttons[] = {kPadCross, kPadCircle, kPadSquare, kPadUp, kPadLeft, kPadL1};
  const int32_t keys[] = {Key_A, Key_A + 1, Key_Space, Key_Left_Shift};
  int32_t fired = 0;
  for (int32_t f = 0; f < 400; ++f) {
    SCOPED_TRACE(f);
    uint32_t held = 0;
    for (uint32_t b : buttons)
      held |= random() % 3 == 0 ? b : 0;
    const uint8_t axes[] = {0, 128, 128, 255};
    pad(held, axes[random() % 4], axes[random() % 4]);
    for (int32_t k : keys)
      key(k, random() % 3 == 0);
    switch (random() % 16) {
    case 0: mapping->setActionSet(0); break;
    case 1: mapping->pushActionSet(1); break;
    case 2: mapping->setSetEnabled(static_cast<int32_t>(random() % 2), random() % 2 == 0); break;
    case 3: sysSetDecideCancelSwap(random() % 2 == 0); break;
    case 4:
    case 5: {
      // The key configuration edits a binding byte in place.
      int32_t count = 0;
      CSysInputBindingRecord* table = mapping->getBindingTable(&count);
      CSysInputBindingRecord& r = table[random() % count];
      uint8_t* bytes[] = {&r.pad.id1, &r.pad.query1, &r.pad.mode, &r.pad.id2, &r.pad.query2,
                          &r.key.id1, &r.key.query1, &r.key.mode, &r.key.id2, &r.key.query2};
      size_t field = random() % 10;
      *bytes[field] = field % 5 == 2 ? mode() : field % 5 == 1 || field % 5 == 4 ? query() : field < 5 ? padId() : keyId();
      break;
    }
    default: break;
    }
    frame();
    std::vector<uint8_t> expected = PlainRule::states(*mapping, file, device());
    for (int32_t a = 0; a < kActions; ++a) {
      uint8_t want = mapping->isActionAvailable(a) ? expected[a] : 0;
      EXPECT_EQ(mapping->getActionState(a), want) << "action " << a;
      fired += want;
    }
  }
  EXPECT_GT(fired, 400); // the frames exercise the rule, not only all-false states
}

} // namespace
