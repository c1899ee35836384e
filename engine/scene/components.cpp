#include "engine/scene/components.h"

#include <cstring>
#include <mutex>
#include <utility>

#include "engine/container/string_helpers.h"
#include "engine/memory/allocation.h"
#include "engine/reflection/class_templates.h"
#include "engine/scene/node.h"

namespace Radad {

PResult PInstancesComponent::addInstance(const PTypedObject& object, const PTypedObject* subObjects,
                                         uint32_t count) {
  const uint32_t first = m_subObjects.count();
  PInstanceEntry added;
  added.m_object = object;
  added.m_firstSubObject = first;
  added.m_subObjectCount = count;
  if (count == 0) {
    return m_instances.append(added);
  }
  // The longer sub-object list is built aside and takes the place of the old
  // one only once the entry is in, so a failure leaves both lists as they were.
  if (uint64_t{first} + count > 0x7FFFFFFFu) {
    return kResultOutOfRange;
  }
  PArray<PTypedObject> grown;
  const PResult sized = grown.resize(first + count);
  if (sized != kResultOk) {
    return sized;
  }
  for (uint32_t i = 0; i < first; ++i) {
    grown[i] = m_subObjects[i];
  }
  for (uint32_t i = 0; i < count; ++i) {
    grown[first + i] = subObjects[i];
  }
  const PResult appended = m_instances.append(added);
  if (appended != kResultOk) {
    return appended;
  }
  m_subObjects = std::move(grown);
  return kResultOk;
}

const PTypedObject* PInstancesComponent::subObject(const PInstanceEntry& entry, uint32_t index) const {
  if (index >= entry.m_subObjectCount || uint64_t{entry.m_firstSubObject} + index >= m_subObjects.count()) {
    return nullptr;
  }
  return &m_subObjects[entry.m_firstSubObject + index];
}

namespace {

struct NameList {
  std::mutex m_lock;
  PNameComponent* m_first = nullptr;
  PNameComponent* m_last = nullptr;
};

NameList& nameList() {
  static NameList list;
  return list;
}

} // namespace

PNameComponent::~PNameComponent() {
  if (m_inNameList) {
    NameList& list = nameList();
    std::lock_guard<std::mutex> guard(list.m_lock);
    (m_previousName != nullptr ? m_previousName->m_nextName : list.m_first) = m_nextName;
    (m_nextName != nullptr ? m_nextName->m_previousName : list.m_last) = m_previousName;
    m_inNameList = false;
  }
  setName(nullptr);
}

bool PNameComponent::setName(const char* name) { return replaceOwnedText(&m_name, name); }

void PNameComponent::linkIntoNameList() {
  NameList& list = nameList();
  std::lock_guard<std::mutex> guard(list.m_lock);
  if (m_inNameList) {
    return;
  }
  m_previousName = list.m_last;
  m_nextName = nullptr;
  (list.m_last != nullptr ? list.m_last->m_nextName : list.m_first) = this;
  list.m_last = this;
  m_inNameList = true;
}

PNameComponent* PNameComponent::firstInNameList() {
  NameList& list = nameList();
  std::lock_guard<std::mutex> guard(list.m_lock);
  return list.m_first;
}

PNode* PInstancesComponent::getFirstNode() const {
  for (uint32_t i = 0; i < m_instances.count(); ++i) {
    const PTypedObject& object = m_instances[i].m_object;
    if (object.m_base != nullptr && object.m_class != nullptr &&
        object.m_class->isTypeOf(PNode::staticClassDescriptor())) {
      return static_cast<PNode*>(static_cast<PBase*>(object.m_base));
    }
  }
  return nullptr;
}

PClassDescriptor& PInstancesComponent::staticClassDescriptor() {
  static PClassDescriptorConcrete<PInstancesComponent, PComponent> descriptor("PInstancesComponent",
                                                                             [](PClassDescriptor&) {});
  return descriptor;
}

PClassDescriptor& PNameComponent::staticClassDescriptor() {
  static PClassDescriptorConcrete<PNameComponent, PComponent> descriptor("PNameComponent", [](PClassDescriptor&) {});
  return descriptor;
}

} // namespace Radad
