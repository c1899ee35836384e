// The components that hierarchy instantiation treats specially:
// Radad::PInstancesComponent (the instantiated objects of an entity) and
// Radad::PNameComponent (an entity's name, in one process-wide list).
#pragma once

#include <cstdint>

#include "engine/cluster/cluster.h"
#include "engine/container/array.h"
#include "engine/scene/entity.h"

namespace Radad {

class PNode;

// One instantiated object and the range of its sub-objects in the
// component's sub-object list.
struct PInstanceEntry {
  PTypedObject m_object;
  uint32_t m_firstSubObject = 0;
  uint32_t m_subObjectCount = 0;
};

class PInstancesComponent : public PComponent {
public:
  PInstancesComponent() { m_componentType = &staticClassDescriptor(); }
  static PClassDescriptor& staticClassDescriptor();

  // Appends an entry that lists the object with the sub-objects collected
  // for it (count of them, in order; none when count is 0). All or nothing:
  // 0, or the growth failure of either list (13, 5 past the count limit, 20)
  // with the component unchanged.
  PResult addInstance(const PTypedObject& object, const PTypedObject* subObjects, uint32_t count);
  uint32_t instanceCount() const { return m_instances.count(); }
  const PInstanceEntry& instance(uint32_t index) const { return m_instances[index]; }
  // The sub-objects of an entry, or null past the end.
  const PTypedObject* subObject(const PInstanceEntry& entry, uint32_t index) const;
  // The first instantiated object whose class is PNode or derives from it, or null.
  PNode* getFirstNode() const;

  PArray<PInstanceEntry> m_instances;
  PArray<PTypedObject> m_subObjects;
};

class PNameComponent : public PComponent {
public:
  PNameComponent() { m_componentType = &staticClassDescriptor(); }
  // Leaves the name list and frees the name.
  ~PNameComponent();
  // A copy takes its own copy of the name and is in no list; assigning keeps
  // the component's place in the list.
  PNameComponent(const PNameComponent& other) : PComponent(other) { setName(other.m_name); }
  PNameComponent& operator=(const PNameComponent& other) {
    if (this != &other) {
      setName(other.m_name);
    }
    return *this;
  }
  static PClassDescriptor& staticClassDescriptor();

  // Stores an owned copy of the text (null clears); false when out of memory.
  bool setName(const char* name);
  const char* name() const { return m_name; }
  // Links the component at the end of the process-wide list (once).
  void linkIntoNameList();
  // The first (next) component of the process-wide list, or null.
  static PNameComponent* firstInNameList();
  PNameComponent* nextInNameList() const { return m_nextName; }

  char* m_name = nullptr;
  PNameComponent* m_nextName = nullptr;
  PNameComponent* m_previousName = nullptr;
  bool m_inNameList = false;
};

} // namespace Radad
