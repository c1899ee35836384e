#include "engine/scene/components.h"

#include <cstring>
#include <mutex>

#include "engine/container/string_helpers.h"
#include "engine/memory/allocation.h"
#include "engine/reflection/class_templates.h"

namespace Radad {

PResult PInstancesComponent::addInstance(const PTypedObject& object, const PInstanceEntry& entry) {
  (void)entry;
  PInstanceEntry added;
  added.m_object = object;
  added.m_firstSubObject = m_subObjects.count();
  return m_instances.append(added);
}

PResult PInstancesComponent::attachSubObjects(const PTypedObject* objects, uint32_t count) {
  if (m_instances.count() == 0) {
    return kResultMissing;
  }
  PInstanceEntry& last = m_instances[m_instances.count() - 1];
  for (uint32_t i = 0; i < count; ++i) {
    // A sub-object the list cannot take is left out; the rest go on.
    if (m_subObjects.append(objects[i]) == kResultOk) {
      ++last.m_subObjectCount;
    }
  }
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
