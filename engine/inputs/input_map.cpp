#include "engine/inputs/input_map.h"

namespace Radad::PInputs {

const char* sourceKindName(int32_t) { return nullptr; }
int32_t sourceKindOf(const PInputTypeSemantic*) { return -1; }
PClassDescriptor* sourceClassOf(int32_t) { return nullptr; }
PInputSource* createSource(PCluster*, int32_t) { return nullptr; }

template <int32_t Kind>
PInputSourceOf<Kind>::PInputSourceOf() {}
template <int32_t Kind>
void PInputSourceOf<Kind>::resolveChannels() {}
template <int32_t Kind>
PInputSource* PInputSourceOf<Kind>::cloneInto(PCluster*) const {
  return nullptr;
}

template class PInputSourceOf<kSourceKey>;
template class PInputSourceOf<kSourceJoypadButton>;
template class PInputSourceOf<kSourceJoypadAxis>;
template class PInputSourceOf<kSourceMouseButton>;
template class PInputSourceOf<kSourceMouseDeltaX>;
template class PInputSourceOf<kSourceMouseDeltaY>;
template class PInputSourceOf<kSourceMouseDeltaWheel>;
template class PInputSourceOf<kSourceMotionControllerButton>;

PInputAction::PInputAction(const PInputAction&) {}
PInputAction& PInputAction::operator=(const PInputAction&) { return *this; }
PInputAction::~PInputAction() {}
PResult PInputAction::setName(const char*) { return kResultOk; }
PBase* PInputAction::getInputAt(uint32_t) const { return nullptr; }
const PClassDescriptor* PInputAction::getInputType(uint32_t) const { return nullptr; }

PInputAction* PInputMap::findAction(const char*) const { return nullptr; }
PInputMap* cloneInputMap(const PInputMap*, PCluster*) { return nullptr; }
void registerInputClasses() {}

} // namespace Radad::PInputs
