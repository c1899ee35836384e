// The developer camera: this frame's mouse movement, the first pad's sticks
// and shoulder buttons and the first touch device's gestures steer a
// world-matrix controller through four motions (apply, move along the view,
// move in the view plane, rotate). The application gathers the input
// (PApplication::updateCamera); driveDeveloperCamera turns it into motions.
// Main thread only.
#pragma once

#include <cstdint>

namespace Radad::PFramework {

class PInputDeviceTouch;
class PInputMapper;

// The motions of a world-matrix controller the camera uses.
class PCameraMotions {
public:
  virtual ~PCameraMotions() = default;
  // Makes the controller's pending state its transform.
  virtual void apply() = 0;
  // Moves along the view direction by a distance.
  virtual void moveForward(float distance) = 0;
  // Moves in the view plane by x along the view's x axis and y along its y axis.
  virtual void movePerpendicular(float x, float y) = 0;
  // Turns by yaw and pitch (radians).
  virtual void rotate(float yaw, float pitch) = 0;
};

// One frame's input to the developer camera.
struct PDeveloperCameraInput {
  float width = 1.0f;            // the settings' width and height
  float height = 1.0f;
  int32_t mouseDx = 0;           // the mapper's mouse movement this frame
  int32_t mouseDy = 0;
  bool mouseTaken = false;       // the debug interface has the mouse
  bool mouseHeld[3] = {};        // buttons 0 left, 1 middle, 2 right
  float projectionScale = 1.0f;  // the rendering camera's projection scale
  bool havePad = false;          // a first pad exists
  float sticks[4] = {};          // its left x, left y, right x, right y after the box dead zone
  bool shoulderL1 = false;       // channel 15 held
  bool shoulderR1 = false;       // channel 16 held
  const PInputDeviceTouch* touch = nullptr;  // the first touch device, or null
};

// This frame's input from the mapper (mouse movement and buttons, the pad in
// slot 0), the first touch device of the device list, the window size, the
// rendering camera's projection scale and whether the debug interface (Dear
// ImGui, when a context is current) wants the mouse.
PDeveloperCameraInput gatherDeveloperCameraInput(const PInputMapper& mapper, uint32_t width, uint32_t height,
                                                 float projectionScale);

// Drives the motions from the input with time step dt, move scale m and
// rotation scale r: mouse, then pad, then touch.
void driveDeveloperCamera(PCameraMotions& motions, const PDeveloperCameraInput& input, float dt, float m, float r);

// The camera's motions on a controller: each forwards to the controller's
// operation of that name (apply, moveForward, movePerpendicular, rotate)
// where its class has one, and does nothing where it has none.
template <class Controller>
class PControllerMotions final : public PCameraMotions {
public:
  explicit PControllerMotions(Controller& controller) : m_controller(controller) {}
  void apply() override {
    if constexpr (requires(Controller& c) { c.apply(); })
      m_controller.apply();
  }
  void moveForward(float distance) override {
    if constexpr (requires(Controller& c) { c.moveForward(distance); })
      m_controller.moveForward(distance);
  }
  void movePerpendicular(float x, float y) override {
    if constexpr (requires(Controller& c) { c.movePerpendicular(x, y); })
      m_controller.movePerpendicular(x, y);
  }
  void rotate(float yaw, float pitch) override {
    if constexpr (requires(Controller& c) { c.rotate(yaw, pitch); })
      m_controller.rotate(yaw, pitch);
  }

private:
  Controller& m_controller;
};

} // namespace Radad::PFramework
