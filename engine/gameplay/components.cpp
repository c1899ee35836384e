#include "engine/gameplay/components.h"

#include <cstring>

#include "engine/gameplay/trigger.h"
#include "engine/reflection/class_templates.h"
#include "engine/reflection/data_member.h"
#include "engine/script/callers.h"

namespace Radad::PGameplay {

int32_t findStringIndex(const PArray<PString>& array, const char* text) {
  const uint32_t count = array.count();
  for (uint32_t i = 0; i < count; ++i) {
    const char* element = array[i].c_str();
    if (element == text) {
      return static_cast<int32_t>(i);
    }
    if (element != nullptr && text != nullptr && std::strcmp(element, text) == 0) {
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}

PTriggerReceiverComponent::PTriggerReceiverComponent() { m_componentType = &staticClassDescriptor(); }

PTriggerReceiverComponent::PTriggerReceiverComponent(const PTriggerReceiverComponent& other) : PComponent(other) {
  *this = other;
}

PTriggerReceiverComponent& PTriggerReceiverComponent::operator=(const PTriggerReceiverComponent& other) {
  if (this != &other) {
    m_next = other.m_next;
    m_entity = other.m_entity;
    m_componentType = other.m_componentType;
    m_script = other.m_script;
    m_entryCount = other.m_entryCount;
    m_entryHandler = other.m_entryHandler;
    m_exitHandler = other.m_exitHandler;
  }
  return *this;
}

PQuarryComponent::PQuarryComponent() { m_componentType = &staticClassDescriptor(); }

namespace {

void registerReceiver(PClassDescriptor& d) {
  using R = PTriggerReceiverComponent;
  static PClassDataMember script(d, PScripting::PScript::staticClassDescriptor(), "m_script",
                                 compiledMemberOffset(&R::m_script), kMemberPointer | kMemberReadOnly);
  static PClassDataMember entry(d, PScripting::PScriptCallbackHandler::staticClassDescriptor(), "m_entryHandler",
                                compiledMemberOffset(&R::m_entryHandler), kMemberReadOnly);
  static PClassDataMember exit(d, PScripting::PScriptCallbackHandler::staticClassDescriptor(), "m_exitHandler",
                               compiledMemberOffset(&R::m_exitHandler), kMemberReadOnly);
}

void registerCallbackData(PClassDescriptor& d) {
  using C = PTriggerReceiverTypeCallbackData;
  static PClassDataMember receiver(d, typedObjectType(), "m_triggerReceiverComponent",
                                   compiledMemberOffset(&C::m_triggerReceiverComponent), 0);
  static PClassDataMember trigger(d, PTrigger::staticClassDescriptor(), "m_trigger",
                                  compiledMemberOffset(&C::m_trigger), kMemberPointer);
  static PClassDataMember quarry(d, PQuarryComponent::staticClassDescriptor(), "m_quarryComponent",
                                 compiledMemberOffset(&C::m_quarryComponent), kMemberPointer);
  static PClassDataMember count(d, PTypeDefault<PUInt32>::getType(), "m_entryCount",
                                compiledMemberOffset(&C::m_entryCount), 0);
}

void registerQuarry(PClassDescriptor& d) {
  using Q = PQuarryComponent;
  static PClassDataMember previous(d, PWorldMatrix::staticClassDescriptor(), "m_previousLocalToWorldMatrix",
                                   compiledMemberOffset(&Q::m_previousLocalToWorldMatrix), 0);
  static PClassDataMember min(d, PClassDescriptorWrapper<Vector3>::getInstance(), "m_min", compiledMemberOffset(&Q::m_min), 0);
  static PClassDataMember size(d, PClassDescriptorWrapper<Vector3>::getInstance(), "m_size", compiledMemberOffset(&Q::m_size), 0);
}

} // namespace

PClassDescriptor& PTriggerReceiverComponent::staticClassDescriptor() {
  static PClassDescriptorConcrete<PTriggerReceiverComponent, PComponent> descriptor("PTriggerReceiverComponent",
                                                                                  registerReceiver);
  return descriptor;
}

PClassDescriptor& PTriggerReceiverTypeCallbackData::staticClassDescriptor() {
  static PClassDescriptorAbstract<PTriggerReceiverTypeCallbackData> descriptor("PTriggerReceiverTypeCallbackData",
                                                                             registerCallbackData);
  return descriptor;
}

PClassDescriptor& PQuarryComponent::staticClassDescriptor() {
  static PClassDescriptorConcrete<PQuarryComponent, PComponent> descriptor("PQuarryComponent", registerQuarry);
  return descriptor;
}

} // namespace Radad::PGameplay
