#include "engine/framework/typed_base.h"

#include <cstddef>

#include "engine/reflection/class_templates.h"
#include "engine/reflection/data_member.h"

namespace Radad {

namespace {

void registerTypedBase(PClassDescriptor& d) {
  static PClassDataMember descriptor(d, PClassDescriptor::staticClassDescriptor(), "m_classDescriptor",
                                     static_cast<int32_t>(offsetof(PTypedBase, m_classDescriptor)),
                                     kMemberPointer | kMemberHidden);
}

class PTypedBaseDescriptor final : public PClassDescriptorAbstract<PTypedBase, PBase> {
public:
  PTypedBaseDescriptor() : PClassDescriptorAbstract("PTypedBase", registerTypedBase) {}
};

} // namespace

PClassDescriptor& PTypedBase::staticClassDescriptor() {
  static PTypedBaseDescriptor descriptor;
  return descriptor;
}

void PTypedBase::registerStaticClass() { staticClassDescriptor().registerClass(); }

} // namespace Radad
