#include "engine/framework/input_mapper.h"

#include <cmath>
#include <cstring>

namespace Radad::PFramework {
namespace {
constexpr uint32_t kStickChannels[4] = {1, 2, 4, 5};
constexpr uint32_t kMouseChannels[6] = {1, 2, 3, 11, 12, 13};

bool insideDeadZone(const PInputElement& e) { return std::fabs(e.m_value) < e.m_deadZone; }

// A stick axis after the box rule: 0 when both axes of its stick lie inside
// their dead zones, else the value unchanged. axis 0..3: left x, left y,
// right x, right y.
float stickValue(const PInputDevicePad& pad, int32_t axis) {
  const PInputElement& a = pad.m_sticks[axis & ~1];
  const PInputElement& b = pad.m_sticks[axis | 1];
  if (insideDeadZone(a) && insideDeadZone(b))
    return 0.0f;
  return pad.m_sticks[axis].m_value;
}
} // namespace

namespace {
void deviceGone(void* mapper, PInputDevice* device) { static_cast<PInputMapper*>(mapper)->forgetDevice(device); }
} // namespace

PInputMapper::~PInputMapper() { removeDeviceGoneCallback(deviceGone, this); }

void PInputMapper::forgetDevice(PInputDevice* device) {
  if (device == nullptr)
    return;
  if (m_mouse != nullptr && static_cast<PInputDevice*>(m_mouse) == device) {
    m_mouse = nullptr;
    std::memset(m_mouseElements, 0, sizeof(m_mouseElements));
  }
  for (PInputDevicePad*& pad : m_pads)
    if (pad != nullptr && static_cast<PInputDevice*>(pad) == device)
      pad = nullptr;
  for (PInputDeviceKeyboard*& keyboard : m_keyboards)
    if (keyboard != nullptr && static_cast<PInputDevice*>(keyboard) == device)
      keyboard = nullptr;
}

void PInputMapper::bindDevices() {
  addDeviceGoneCallback(deviceGone, this);
  PInputDevice* device = findDevice(kDeviceMouse, 0);
  m_mouse = device != nullptr ? static_cast<PInputDeviceMouse*>(device) : nullptr;
  if (m_mouse != nullptr) {
    m_mouse->m_absoluteMode = m_absoluteMode;
    for (int32_t i = 0; i < 6; ++i) {
      PInputElement* record = &m_mouse->m_records[i];
      m_mouse->bindElement(record, kMouseChannels[i]);
      m_mouseElements[i] = record;
    }
    // Button 2's record is offered channels 14..18 too; being bound it
    // answers 18 to each, so it stays on channel 13.
    for (uint32_t channel = 14; channel <= 18; ++channel)
      m_mouse->bindElement(&m_mouse->m_records[5], channel);
  } else {
    std::memset(m_mouseElements, 0, sizeof(m_mouseElements));
  }
  adoptPads();
  for (uint32_t slot = 0; slot < 7; ++slot)
    m_keyboards[slot] = static_cast<PInputDeviceKeyboard*>(findDevice(kDeviceKeyboard, static_cast<int32_t>(slot)));
  m_devicesBound = 1;
}

void PInputMapper::adoptPads() {
  for (uint32_t slot = 0; slot < 11; ++slot) {
    auto* pad = static_cast<PInputDevicePad*>(findDevice(kDevicePad, static_cast<int32_t>(slot)));
    if (pad == nullptr)
      return;
    if (m_pads[slot] != nullptr)
      continue;
    addDeviceGoneCallback(deviceGone, this);
    m_pads[slot] = pad;
    for (int32_t axis = 0; axis < 4; ++axis) {
      pad->bindElement(&pad->m_sticks[axis], kStickChannels[axis]);
      pad->m_sticks[axis].m_deadZone = 0.2f;
    }
  }
}

void PInputMapper::update() {
  adoptPads();
  m_inputChanged = 0;
  if (PInputElement* x = m_mouseElements[0]) {
    const int32_t v = static_cast<int32_t>(x->m_value);
    m_mouseDx = m_absoluteMode != 0 ? v - m_mouseX : v;
    m_mouseX = m_absoluteMode != 0 ? v : m_mouseX + v;
    if (m_mouseDx != 0)
      m_inputChanged = 1;
  }
  if (PInputElement* y = m_mouseElements[1]) {
    const int32_t v = static_cast<int32_t>(y->m_value);
    m_mouseDy = m_absoluteMode != 0 ? v - m_mouseY : v;
    m_mouseY = m_absoluteMode != 0 ? v : m_mouseY + v;
    if (m_mouseDy != 0)
      m_inputChanged = 1;
  }
  if (PInputElement* wheel = m_mouseElements[2]) {
    m_wheelDelta = static_cast<int32_t>(wheel->m_value);
    m_wheel += m_wheelDelta;
  }
  // Records 3, 4, 5 are buttons 0, 1, 2; the held bytes are kept as 0, 2, 1.
  constexpr int32_t kHeldIndex[3] = {0, 2, 1};
  for (int32_t i = 0; i < 3; ++i) {
    if (PInputElement* button = m_mouseElements[3 + i]) {
      const uint8_t held = button->m_held != 0 ? 1 : 0;
      m_mouseHeld[kHeldIndex[i]] = held;
      m_mouseSticky[kHeldIndex[i]] |= held;
    }
  }
  if (const PInputDevicePad* pad = m_pads[0]) {
    for (int32_t axis = 0; axis < 4; ++axis)
      if (stickValue(*pad, axis) != 0.0f)
        m_inputChanged = 1;
    if (pad->getButton(15) != 0 || pad->getButton(16) != 0)
      m_inputChanged = 1;
  }
}

void PInputMapper::unbindDevices() {
  if (m_mouse != nullptr)
    for (PInputElement& record : m_mouse->m_records)
      record.reset();
  std::memset(m_mouseElements, 0, sizeof(m_mouseElements));
  for (PInputDevicePad*& pad : m_pads) {
    if (pad != nullptr)
      for (PInputElement& stick : pad->m_sticks)
        stick.reset();
    pad = nullptr;
  }
  // The devices are deleted after this at shutdown: no slot may keep one.
  m_mouse = nullptr;
  std::memset(m_keyboards, 0, sizeof(m_keyboards));
  m_devicesBound = 0;
  removeDeviceGoneCallback(deviceGone, this);
}

void PInputMapper::latch() {
  for (PInputDeviceKeyboard* keyboard : m_keyboards)
    if (keyboard != nullptr)
      keyboard->latch();
  for (PInputDevicePad* pad : m_pads)
    if (pad != nullptr)
      pad->latch();
  m_frameWord = 23;
}

void PInputMapper::releaseInputMap() {
  m_inputMap = nullptr;
  m_defaultInputMap = nullptr;
}

inline float PInputMapper::keyValue(const PInputs::PInputSource* source) const {
  const PInputDeviceKeyboard* keyboard = source->m_id < 7 ? m_keyboards[source->m_id] : nullptr;
  if (keyboard == nullptr)
    return 0.0f;
  const float s = source->m_invert ? -1.0f : 1.0f;
  float v = 0.0f;
  // keyState answers 0 outside 30..125.
  if (keyboard->keyState(static_cast<uint32_t>(source->m_primaryChannel)) != 0)
    v = s;
  if (keyboard->keyState(static_cast<uint32_t>(source->m_secondaryChannel)) != 0)
    v = -s;
  return v * source->m_scale;
}

float PInputMapper::padStick(uint32_t axis) const {
  return m_pads[0] != nullptr && axis < 4 ? stickValue(*m_pads[0], static_cast<int32_t>(axis)) : 0.0f;
}

bool PInputMapper::mouseButtonHeld(uint32_t button) const {
  constexpr int32_t kHeldIndex[3] = {0, 2, 1};
  return button < 3 && m_mouseHeld[kHeldIndex[button]] != 0;
}

float PInputMapper::getActionValue(const PInputs::PInputAction* action) const {
  if (action == nullptr)
    return 0.0f;
  float best = 0.0f;
  PInputs::PInputTypeSemantic* const* kinds = PInputs::sourceKindTable();
  for (const PInputs::PInputSource* source : action->m_inputSources) {
    if (source == nullptr)
      continue;
    // Key sources, the common kind, are read here without the general dispatch.
    const float v = source->m_typeSemantic == kinds[PInputs::kSourceKey]
                        ? keyValue(source)
                        : sourceValue(source, PInputs::sourceKindIn(kinds, source->m_typeSemantic));
    if (std::fabs(v) > std::fabs(best))
      best = v;
  }
  return best;
}

float PInputMapper::getSourceValue(const PInputs::PInputSource* source) const {
  return source != nullptr ? sourceValue(source, PInputs::sourceKindOf(source->m_typeSemantic)) : 0.0f;
}

float PInputMapper::sourceValue(const PInputs::PInputSource* source, int32_t kind) const {
  using namespace PInputs;
  const float s = source->m_invert ? -1.0f : 1.0f;
  const uint32_t id = source->m_id;
  const int32_t primary = source->m_primaryChannel;
  const int32_t secondary = source->m_secondaryChannel;
  float v = 0.0f;
  switch (kind) {
  case kSourceKey: return keyValue(source);
  case kSourceJoypadButton: {
    const PInputDevicePad* pad = this->pad(id);
    if (pad == nullptr)
      break;
    auto read = [&](int32_t channel, float sign) {
      if (channel < 11 || channel > 29 || pad->m_effective[channel - 11].load(std::memory_order_relaxed) == 0)
        return;
      // The triggers are analog.
      v = channel == 17 || channel == 18 ? sign * pad->getAxis(static_cast<uint32_t>(channel)) : sign;
    };
    read(primary, s);
    read(secondary, -s);
    break;
  }
  case kSourceJoypadAxis: {
    const PInputDevicePad* pad = this->pad(id);
    if (pad == nullptr)
      break;
    switch (primary) {
    case 1: v = s * stickValue(*pad, 0); break;
    case 2: v = -(s * stickValue(*pad, 1)); break;
    case 4: v = s * stickValue(*pad, 2); break;
    case 5: v = -(s * stickValue(*pad, 3)); break;
    default: v = s * pad->getAxis(static_cast<uint32_t>(primary)); break;
    }
    break;
  }
  case kSourceMouseButton:
    // Invert does not apply to mouse buttons.
    if (primary >= 11 && primary <= 13)
      v = mouseButtonHeld(static_cast<uint32_t>(primary - 11)) ? 1.0f : 0.0f;
    break;
  case kSourceMouseDeltaX:
  case kSourceMouseDeltaY:
  case kSourceMouseDeltaWheel: {
    const bool open = primary == 0 || (primary >= 11 && primary <= 13 && mouseButtonHeld(static_cast<uint32_t>(primary - 11)));
    if (!open)
      break;
    const int32_t delta = kind == kSourceMouseDeltaX ? m_mouseDx : kind == kSourceMouseDeltaY ? m_mouseDy : m_wheelDelta;
    v = static_cast<float>(delta) * s * 0.05f;
    break;
  }
  case kSourceMotionControllerButton: {
    // Read like a pad button from the kind-6 device of index m_id.
    const PInputDevice* device = findDevice(kDeviceMotionController, static_cast<int32_t>(id));
    if (device == nullptr)
      break;
    if (primary >= 11 && primary <= 29 && device->getButton(static_cast<uint32_t>(primary)) != 0)
      v = s;
    if (secondary >= 11 && secondary <= 29 && device->getButton(static_cast<uint32_t>(secondary)) != 0)
      v = -s;
    break;
  }
  case kSourceTouchDragX:
  case kSourceTouchDragY:
  case kSourceTouchTwoFingerDragX:
  case kSourceTouchTwoFingerDragY:
  case kSourceTouchPinch:
  case kSourceTouchRotate: {
    const auto* touch = static_cast<const PInputDeviceTouch*>(findDevice(kDeviceTouch, static_cast<int32_t>(id)));
    if (touch == nullptr)
      break;
    if (kind == kSourceTouchDragX || kind == kSourceTouchDragY) {
      if (touch->m_singleTouch && !touch->m_pinchActive && !touch->m_twoFingerActive)
        v = s * touch->m_drag[kind == kSourceTouchDragX ? 0 : 1];
    } else if (kind == kSourceTouchTwoFingerDragX || kind == kSourceTouchTwoFingerDragY) {
      if (touch->m_twoFingerActive && fingersTogether(touch->m_fingerDelta[0], touch->m_fingerDelta[1])) {
        const int32_t c = kind == kSourceTouchTwoFingerDragX ? 0 : 1;
        v = 0.5f * (touch->m_fingerDelta[0][c] + touch->m_fingerDelta[1][c]) * s;
      }
    } else if (kind == kSourceTouchPinch) {
      if (touch->m_pinchActive)
        v = s * touch->m_pinch;
    } else if (touch->m_rotateActive) {
      v = s * touch->m_rotation;
    }
    break;
  }
  case kSourceMotionQuatX:
  case kSourceMotionQuatY:
  case kSourceMotionQuatZ:
  case kSourceMotionQuatW:
  case kSourceMotionAngularVelocityX:
  case kSourceMotionAngularVelocityY:
  case kSourceMotionAngularVelocityZ:
  case kSourceMotionLinearAccelerationX:
  case kSourceMotionLinearAccelerationY:
  case kSourceMotionLinearAccelerationZ: {
    const auto* motion = static_cast<const PInputDeviceMotion*>(findDevice(kDeviceMotion, static_cast<int32_t>(id)));
    if (motion == nullptr)
      break;
    if (kind <= kSourceMotionQuatW)
      v = s * motion->m_quat[kind - kSourceMotionQuatX];
    else if (kind <= kSourceMotionAngularVelocityZ)
      v = s * motion->m_angularVelocity[kind - kSourceMotionAngularVelocityX];
    else
      v = s * motion->m_linearAcceleration[kind - kSourceMotionLinearAccelerationX];
    break;
  }
  case kSourceVisionTrackerX:
  case kSourceVisionTrackerY:
  case kSourceVisionTrackerZ:
    if (id < 8 && m_trackedValid[id] != 0)
      v = s * m_trackedPositions[id][kind - kSourceVisionTrackerX];
    break;
  default: break;
  }
  return v * source->m_scale;
}

bool PInputMapper::fingersTogether(const float first[2], const float second[2]) {
  // Reciprocal square root refined by two Newton-Raphson steps.
  auto rsqrt = [](float x) {
    if (x <= 0.0f)
      return 0.0f;
    float y = 1.0f / std::sqrt(x);
    y = 0.5f * y * (3.0f - x * y * y);
    y = 0.5f * y * (3.0f - x * y * y);
    return y;
  };
  const float a = rsqrt(first[0] * first[0] + first[1] * first[1]);
  const float b = rsqrt(second[0] * second[0] + second[1] * second[1]);
  const float dot = (first[0] * a) * (second[0] * b) + (first[1] * a) * (second[1] * b);
  return dot > std::cos(0.5235988f);
}

float PInputMapper::getInput(const char* name) const {
  const PInputs::PInputMap* map = m_inputMap;
  if (map == nullptr || name == nullptr)
    return 0.0f;
  return getActionValue(map->findAction(name));
}

bool PInputMapper::getInputToggled(const char* name) {
  PInputs::PInputMap* map = m_inputMap;
  PInputs::PInputAction* action = map != nullptr && name != nullptr ? map->findAction(name) : nullptr;
  if (action == nullptr)
    return false;
  if (getActionValue(action) > 0.0f) {
    if (action->m_toggleLatch != 0)
      return false;
    action->m_toggleLatch = 1;
    return true;
  }
  action->m_toggleLatch = 0;
  return false;
}

PInputDeviceKeyboard* PInputMapper::keyboard(uint32_t slot) const { return slot < 7 ? m_keyboards[slot] : nullptr; }
PInputDevicePad* PInputMapper::pad(uint32_t slot) const { return slot < 11 ? m_pads[slot] : nullptr; }

const PInputDeviceMotionController* PInputMapper::getMotionControllerDevice(uint32_t index) const {
  return static_cast<const PInputDeviceMotionController*>(
      findDevice(kDeviceMotionController, static_cast<int32_t>(index)));
}

uint8_t PInputDeviceMotionController::getButton(uint32_t channel) const {
  if (channel < kFirstButtonChannel || channel > kLastPadChannel)
    return 0;
  return m_held[channel - kFirstButtonChannel].load(std::memory_order_relaxed);
}

} // namespace Radad::PFramework
