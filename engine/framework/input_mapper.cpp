#include "engine/framework/input_mapper.h"

namespace Radad::PFramework {

const PInputDeviceMotionController* PInputMapper::getMotionControllerDevice(uint32_t) const { return nullptr; }

} // namespace Radad::PFramework
