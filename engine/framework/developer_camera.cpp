#include "engine/framework/developer_camera.h"

#include <imgui.h>

#include "engine/framework/input_device.h"
#include "engine/framework/input_mapper.h"

namespace Radad::PFramework {

PDeveloperCameraInput gatherDeveloperCameraInput(const PInputMapper& mapper, uint32_t width, uint32_t height,
                                                 float projectionScale) {
  PDeveloperCameraInput input;
  input.width = static_cast<float>(width);
  input.height = static_cast<float>(height);
  input.mouseDx = mapper.m_mouseDx;
  input.mouseDy = mapper.m_mouseDy;
  input.mouseTaken = ImGui::GetCurrentContext() != nullptr && ImGui::GetIO().WantCaptureMouse;
  for (uint32_t button = 0; button < 3; ++button)
    input.mouseHeld[button] = mapper.mouseButtonHeld(button);
  input.projectionScale = projectionScale;
  if (const PInputDevicePad* pad = mapper.pad(0)) {
    input.havePad = true;
    for (uint32_t axis = 0; axis < 4; ++axis)
      input.sticks[axis] = mapper.padStick(axis);
    input.shoulderL1 = pad->getButton(15) != 0;
    input.shoulderR1 = pad->getButton(16) != 0;
  }
  input.touch = static_cast<const PInputDeviceTouch*>(findDevice(kDeviceTouch, 0));
  return input;
}

void driveDeveloperCamera(PCameraMotions& motions, const PDeveloperCameraInput& input, float dt, float m, float r) {
  // A zero-sized window gives no mouse scale (and no division by zero).
  const bool sized = input.width > 0.0f && input.height > 0.0f;
  const float a = sized ? 2.0f / input.width * static_cast<float>(input.mouseDx) : 0.0f;
  const float b = sized ? -2.0f / input.height * static_cast<float>(input.mouseDy) : 0.0f;
  const bool moved = input.mouseDx != 0 || input.mouseDy != 0;

  if (!input.mouseTaken && moved && sized) {
    if (input.mouseHeld[0])
      motions.rotate(-a * r, b * r);
    if (input.mouseHeld[2])
      motions.moveForward((a - b) * m);
    if (input.mouseHeld[1]) {
      const float k = input.projectionScale != 0.0f ? 1.0f / input.projectionScale : 1.0f;
      motions.movePerpendicular(input.width / input.height * k * a * m, k * b * m);
    }
  }

  if (input.havePad) {
    const float leftX = input.sticks[0], leftY = input.sticks[1];
    const float rightX = input.sticks[2], rightY = input.sticks[3];
    if (rightX != 0.0f || rightY != 0.0f)
      motions.rotate(-rightX * dt * r, rightY * dt * r);
    if (leftY != 0.0f)
      motions.moveForward(-leftY * dt * m);
    else if (!input.mouseHeld[2])
      motions.apply();
    if (leftX != 0.0f)
      motions.movePerpendicular(leftX * dt * m, 0.0f);
    if (input.shoulderL1)
      motions.movePerpendicular(0.0f, dt * m);
    if (input.shoulderR1)
      motions.movePerpendicular(0.0f, -dt * m);
  }

  const PInputDeviceTouch* touch = input.touch;
  if (touch != nullptr && !input.mouseTaken) {
    if (touch->m_pinchActive) {
      motions.moveForward(m * touch->m_pinch);
    } else if (touch->m_singleTouch && !touch->m_twoFingerActive) {
      motions.rotate(-touch->m_drag[0] * r, touch->m_drag[1] * r);
    } else if (touch->m_twoFingerActive &&
               PInputMapper::fingersTogether(touch->m_fingerDelta[0], touch->m_fingerDelta[1])) {
      motions.movePerpendicular(0.5f * (touch->m_fingerDelta[0][0] + touch->m_fingerDelta[1][0]) * m,
                                0.5f * (touch->m_fingerDelta[0][1] + touch->m_fingerDelta[1][1]) * m);
    }
  }
}

} // namespace Radad::PFramework
