#include "engine/framework/input_mapper.h"

namespace Radad::PFramework {

void PInputMapper::bindDevices() {}
void PInputMapper::update() {}
void PInputMapper::unbindDevices() {}
void PInputMapper::latch() {}
void PInputMapper::releaseInputMap() {}
float PInputMapper::getActionValue(const PInputs::PInputAction*) const { return 0.0f; }
float PInputMapper::getSourceValue(const PInputs::PInputSource*) const { return 0.0f; }
float PInputMapper::getInput(const char*) const { return 0.0f; }
bool PInputMapper::getInputToggled(const char*) { return false; }
PInputDeviceKeyboard* PInputMapper::keyboard(uint32_t slot) const { return slot < 7 ? m_keyboards[slot] : nullptr; }
PInputDevicePad* PInputMapper::pad(uint32_t slot) const { return slot < 11 ? m_pads[slot] : nullptr; }
const PInputDeviceMotionController* PInputMapper::getMotionControllerDevice(uint32_t) const { return nullptr; }

uint8_t PInputDeviceMotionController::getButton(uint32_t) const { return 0; }

} // namespace Radad::PFramework
