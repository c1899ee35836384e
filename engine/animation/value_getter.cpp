#include "engine/animation/value_getter.h"

#include "engine/reflection/data_member.h"
#include "engine/script/binder.h"
#include "engine/script/value_wrapper.h"

namespace Radad {

PBinderValueWrapper* PValueGetter::getValue() {
  if (m_callBinder != nullptr) {
    return m_callBinder->call() == kResultOk ? m_callBinder->m_returnValue : nullptr;
  }
  if (m_memberBinder == nullptr) {
    return nullptr;
  }
  PMemberBinder& binder = *m_memberBinder;
  if (binder.m_boundMember == nullptr || binder.m_returnValue == nullptr || binder.m_target.m_base == nullptr) {
    return nullptr;
  }
  binder.m_returnValue->setValue(binder.m_boundMember->fieldAddress(binder.m_target.m_base));
  return binder.m_returnValue;
}

} // namespace Radad
