#include "engine/framework/developer_camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <imgui.h>

#include "engine/framework/input_device.h"
#include "engine/framework/input_mapper.h"

namespace {
using namespace Radad::PFramework;

// Records each motion as text ("R a b", "F d", "P x y", "A") with values to
// three decimals.
class RecordedMotions final : public PCameraMotions {
public:
  void apply() override { calls.push_back("A"); }
  void moveForward(float d) override { calls.push_back("F " + text(d)); }
  void movePerpendicular(float x, float y) override { calls.push_back("P " + text(x) + " " + text(y)); }
  void rotate(float yaw, float pitch) override { calls.push_back("R " + text(yaw) + " " + text(pitch)); }
  static std::string text(float v) {
    char out[32];
    std::snprintf(out, sizeof out, "%.3f", std::fabs(v) < 0.0005f ? 0.0f : v);
    return out;
  }
  std::vector<std::string> calls;
};

// 200 x 100 window: a = dx / 100, b = -dy / 50.
PDeveloperCameraInput mouseInput(int32_t dx, int32_t dy, bool left, bool middle, bool right) {
  PDeveloperCameraInput in;
  in.width = 200.0f;
  in.height = 100.0f;
  in.mouseDx = dx;
  in.mouseDy = dy;
  in.mouseHeld[0] = left;
  in.mouseHeld[1] = middle;
  in.mouseHeld[2] = right;
  in.projectionScale = 2.0f;
  return in;
}

TEST(DeveloperCamera, MouseButtonsRotateMoveAndSlide) {
  struct Case {
    const char* name;
    PDeveloperCameraInput in;
    std::vector<std::string> calls;
  } cases[] = {
      // r = 3, m = 5: rotate (-a r, b r), forward (a - b) m, sideways (W/H k a m, k b m) with k = 1/2.
      {"left drag rotates", mouseInput(10, 5, true, false, false), {"R -0.300 -0.300"}},
      {"right drag moves along the view", mouseInput(10, 5, false, false, true), {"F 1.000"}},
      {"middle drag slides in the view plane", mouseInput(10, 5, false, true, false), {"P 0.500 -0.250"}},
      {"all three, in that order", mouseInput(-20, 0, true, true, true),
       {"R 0.600 0.000", "F -1.000", "P -1.000 0.000"}},
      {"held without movement does nothing", mouseInput(0, 0, true, true, true), {}},
      {"movement without a button does nothing", mouseInput(7, 7, false, false, false), {}},
  };
  for (const Case& c : cases) {
    RecordedMotions motions;
    driveDeveloperCamera(motions, c.in, 0.5f, 5.0f, 3.0f);
    EXPECT_EQ(c.calls, motions.calls) << c.name;
  }
}

TEST(DeveloperCamera, DebugInterfaceHoldingTheMouseLeavesMouseAndTouchAlone) {
  PDeveloperCameraInput in = mouseInput(10, 5, true, true, true);
  in.mouseTaken = true;
  PInputDeviceTouch touch;
  touch.m_pinchActive = true;
  touch.m_pinch = 2.0f;
  in.touch = &touch;
  RecordedMotions motions;
  driveDeveloperCamera(motions, in, 0.5f, 5.0f, 3.0f);
  EXPECT_TRUE(motions.calls.empty());
}

TEST(DeveloperCamera, FirstPadSticksAndShoulders) {
  struct Case {
    const char* name;
    float sticks[4];
    bool l1, r1, rightMouse;
    std::vector<std::string> calls;
  } cases[] = {
      // dt = 0.5, m = 4, r = 2.
      {"at rest the controller applies", {0, 0, 0, 0}, false, false, false, {"A"}},
      {"at rest with the right mouse button held: no apply", {0, 0, 0, 0}, false, false, true, {}},
      {"right stick rotates", {0, 0, 0.5f, -1.0f}, false, false, false, {"R -0.500 -1.000", "A"}},
      {"left stick y moves along the view instead of applying", {0, 0.5f, 0, 0}, false, false, false, {"F -1.000"}},
      {"left stick x slides", {-1.0f, 0, 0, 0}, false, false, false, {"A", "P -2.000 0.000"}},
      {"L1 raises, R1 lowers", {0, 0, 0, 0}, true, true, false, {"A", "P 0.000 2.000", "P 0.000 -2.000"}},
  };
  for (const Case& c : cases) {
    PDeveloperCameraInput in = mouseInput(0, 0, false, false, c.rightMouse);
    in.havePad = true;
    for (int i = 0; i < 4; ++i)
      in.sticks[i] = c.sticks[i];
    in.shoulderL1 = c.l1;
    in.shoulderR1 = c.r1;
    RecordedMotions motions;
    driveDeveloperCamera(motions, in, 0.5f, 4.0f, 2.0f);
    EXPECT_EQ(c.calls, motions.calls) << c.name;
  }
  // Without a pad nothing applies.
  RecordedMotions motions;
  driveDeveloperCamera(motions, mouseInput(0, 0, false, false, false), 0.5f, 4.0f, 2.0f);
  EXPECT_TRUE(motions.calls.empty());
}

TEST(DeveloperCamera, TouchPinchDragAndTwoFingers) {
  struct Case {
    const char* name;
    bool single, pinch, two;
    float second[2];  // the second finger's movement (the first moves (1, 0))
    std::vector<std::string> calls;
  } cases[] = {
      // m = 2, r = 3; drag (0.5, 0.25); pinch 1.5.
      {"pinch moves along the view and wins", true, true, true, {1, 0}, {"F 3.000"}},
      {"one finger rotates", true, false, false, {1, 0}, {"R -1.500 0.750"}},
      {"one finger with a second down does not rotate", true, false, true, {1, 0}, {"P 2.000 0.000"}},
      {"two fingers together slide by half their sum", false, false, true, {1, 0.5f}, {"P 2.000 0.500"}},
      {"two fingers 45 degrees apart do nothing", false, false, true, {1, 1}, {}},
      {"two fingers opposite do nothing", false, false, true, {-1, 0}, {}},
      {"nothing active", false, false, false, {1, 0}, {}},
  };
  for (const Case& c : cases) {
    PInputDeviceTouch touch;
    touch.m_singleTouch = c.single;
    touch.m_pinchActive = c.pinch;
    touch.m_twoFingerActive = c.two;
    touch.m_pinch = 1.5f;
    touch.m_drag[0] = 0.5f;
    touch.m_drag[1] = 0.25f;
    touch.m_fingerDelta[0][0] = 1.0f;
    touch.m_fingerDelta[1][0] = c.second[0];
    touch.m_fingerDelta[1][1] = c.second[1];
    PDeveloperCameraInput in = mouseInput(0, 0, false, false, false);
    in.touch = &touch;
    RecordedMotions motions;
    driveDeveloperCamera(motions, in, 0.5f, 2.0f, 3.0f);
    EXPECT_EQ(c.calls, motions.calls) << c.name;
  }
}
// The application's gathering: the mapper's movement and buttons, the pad in
// slot 0 after the box dead zone, the first touch device, the size and scale,
// and the debug interface's wish for the mouse.
TEST(DeveloperCamera, GathersTheFramesInput) {
  PInputMapper mapper;
  PInputDevicePad pad;
  pad.link();
  mapper.adoptPads();
  pad.m_axes[0] = 255;  // left x 1.0
  pad.m_axes[4] = 25;   // right y 0.1, inside the box with right x 0
  pad.m_held[15 - 11] = 1;
  pad.update();
  PInputDeviceTouch touch;
  touch.link();
  mapper.m_mouseDx = 4;
  mapper.m_mouseDy = -2;
  mapper.m_mouseHeld[0] = 1;  // left
  mapper.m_mouseHeld[2] = 1;  // held bytes keep middle in index 2

  PDeveloperCameraInput in = gatherDeveloperCameraInput(mapper, 640, 480, 1.5f);
  EXPECT_EQ(640.0f, in.width);
  EXPECT_EQ(480.0f, in.height);
  EXPECT_EQ(4, in.mouseDx);
  EXPECT_EQ(-2, in.mouseDy);
  EXPECT_TRUE(in.mouseHeld[0]);
  EXPECT_TRUE(in.mouseHeld[1]);
  EXPECT_FALSE(in.mouseHeld[2]);
  EXPECT_EQ(1.5f, in.projectionScale);
  EXPECT_TRUE(in.havePad);
  EXPECT_FLOAT_EQ(1.0f, in.sticks[0]);
  EXPECT_EQ(0.0f, in.sticks[3]);
  EXPECT_TRUE(in.shoulderL1);
  EXPECT_FALSE(in.shoulderR1);
  EXPECT_EQ(&touch, in.touch);
  EXPECT_FALSE(in.mouseTaken);

  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGuiContext* context = ImGui::CreateContext();
  ImGui::SetCurrentContext(context);
  ImGui::GetIO().WantCaptureMouse = true;
  EXPECT_TRUE(gatherDeveloperCameraInput(mapper, 640, 480, 1.0f).mouseTaken);
  ImGui::DestroyContext(context);
  ImGui::SetCurrentContext(previous);

  mapper.unbindDevices();
  PInputMapper empty;
  in = gatherDeveloperCameraInput(empty, 640, 480, 1.0f);
  EXPECT_FALSE(in.havePad);
}

// A controller with the four operations receives them; one without them
// takes the calls without effect.
struct FlyingController {
  std::vector<std::string> calls;
  void apply() { calls.push_back("A"); }
  void moveForward(float d) { calls.push_back("F " + RecordedMotions::text(d)); }
  void movePerpendicular(float x, float y) {
    calls.push_back("P " + RecordedMotions::text(x) + " " + RecordedMotions::text(y));
  }
  void rotate(float yaw, float pitch) {
    calls.push_back("R " + RecordedMotions::text(yaw) + " " + RecordedMotions::text(pitch));
  }
};
struct FixedController {};

TEST(DeveloperCamera, ControllerMotionsForwardWhereTheControllerCanMove) {
  FlyingController flying;
  PControllerMotions<FlyingController> motions(flying);
  motions.rotate(1.0f, 2.0f);
  motions.moveForward(3.0f);
  motions.movePerpendicular(4.0f, 5.0f);
  motions.apply();
  EXPECT_EQ((std::vector<std::string>{"R 1.000 2.000", "F 3.000", "P 4.000 5.000", "A"}), flying.calls);
  FixedController fixed;
  PControllerMotions<FixedController> none(fixed);
  none.rotate(1.0f, 2.0f);
  none.apply();
}
} // namespace
