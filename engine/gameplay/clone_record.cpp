#include "engine/gameplay/clone_record.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/core/tty.h"
#include "engine/memory/allocation.h"
#include "engine/reflection/class_descriptor.h"
#include "engine/reflection/data_member.h"
#include "engine/scene/node.h"

namespace Radad::PGameplay {

namespace {

bool isEntityOrComponent(const PClassDescriptor& cls) {
  return cls.isTypeOf(PEntity::staticClassDescriptor()) || cls.isTypeOf(PComponent::staticClassDescriptor());
}

// Source base pointer -> clone base pointer, sorted by source for lookups.
struct BaseMapping {
  const uint8_t* m_source;
  uint8_t* m_clone;
};

const BaseMapping* findMapping(const BaseMapping* first, uint32_t count, const uint8_t* source) {
  const BaseMapping* last = first + count;
  const BaseMapping* at = std::lower_bound(first, last, source,
                                           [](const BaseMapping& m, const uint8_t* key) { return m.m_source < key; });
  return at != last && at->m_source == source ? at : nullptr;
}

// Redirects one pointer field that points at a cloned template object.
void remapPointer(uint8_t* field, const PClassDescriptor& pointee, const BaseMapping* map, uint32_t count) {
  uint8_t* stored;
  std::memcpy(&stored, field, sizeof stored);
  if (stored == nullptr) {
    return;
  }
  const BaseMapping* found = findMapping(map, count, stored + pointee.m_offsetToBase);
  if (found != nullptr) {
    uint8_t* redirected = found->m_clone - pointee.m_offsetToBase;
    std::memcpy(field, &redirected, sizeof redirected);
  }
}

// Redirects every plain or fixed-array pointer member of the clone.
void remapObject(void* cloneBase, const PClassDescriptor& cls, const BaseMapping* map, uint32_t count) {
  for (const PClassDescriptor* owner = &cls; owner != nullptr; owner = owner->m_parent) {
    for (PClassDataMember* m = owner->firstDataMember(); m != nullptr; m = owner->nextDataMember(m)) {
      const uint32_t kind = m->arrayKind();
      PClassDescriptor* pointee = classOf(m->m_type);
      if ((m->m_flags & kMemberPointer) == 0 || pointee == nullptr || (kind != 0 && kind != kArrayFixed)) {
        continue;
      }
      uint8_t* field = m->fieldAddress(cloneBase);
      for (uint32_t i = 0; i < m->layoutCount(); ++i) {
        remapPointer(field + static_cast<size_t>(i) * sizeof(void*), *pointee, map, count);
      }
    }
  }
}

void deleteEntityWithComponents(PCluster& cluster, PEntity* entity) {
  while (PComponent* component = entity->m_firstComponent) {
    entity->removeComponent(*component);
    cluster.deleteObject(static_cast<PBase*>(component));
  }
  cluster.deleteObject(static_cast<PBase*>(entity));
}

} // namespace

PTypedObject PCloneRecord::findCounterpart(const void* sourceBase) const {
  if (sourceBase == nullptr) {
    return {};
  }
  for (const PClonePair& pair : m_nodePairs) {
    if (pair.m_source.m_base == sourceBase) {
      return pair.m_clone;
    }
  }
  return {};
}

bool PCloneRecord::isInstantiated(const PEntity* templateEntity) const {
  for (const PEntity* entity : m_templateEntities) {
    if (entity == templateEntity) {
      return true;
    }
  }
  return false;
}

PCloneRecord* createCloneRecord() {
  void* storage = engineAllocate(sizeof(PCloneRecord), alignof(PCloneRecord), -1);
  if (storage == nullptr) {
    return nullptr;
  }
  std::memset(storage, 0, sizeof(PCloneRecord));
  return ::new (storage) PCloneRecord();
}

void destroyCloneRecord(PCloneRecord* record) {
  if (record == nullptr) {
    return;
  }
  record->~PCloneRecord();
  engineFree(record);
}

void deleteCloneRecordObjects(PCloneRecord& record) {
  PCluster* cluster = record.m_cluster;
  if (cluster != nullptr) {
    for (uint32_t i = record.m_clonedObjects.count(); i-- > 0;) {
      cluster->deleteObject(record.m_clonedObjects[i].m_clone.m_base);
    }
    for (uint32_t i = record.m_materialCopies.count(); i-- > 0;) {
      cluster->deleteObject(record.m_materialCopies[i].m_base);
    }
    for (uint32_t i = record.m_createdEntities.count(); i-- > 0;) {
      if (PEntity* entity = record.m_createdEntities[i]) {
        deleteEntityWithComponents(*cluster, entity);
      }
    }
    for (uint32_t i = record.m_entryClones.count(); i-- > 0;) {
      cluster->deleteObject(record.m_entryClones[i].m_base);
    }
  }
  record.m_createdEntities = PArray<PEntity*>();
  record.m_templateEntities = PArray<PEntity*>();
  record.m_materialCopies = PArray<PTypedObject>();
  record.m_clonedObjects = PArray<PClonePair>();
  record.m_nodePairs = PArray<PClonePair>();
  record.m_entryClones = PArray<PTypedObject>();
}

PTypedObject createInCluster(PCluster& cluster, PClassDescriptor& cls) {
  if (cls.hasFlags(kClassNoDefaultConstructor)) {
    ttyPrintf(1, "Class '%s' has no default constructor and cannot be allocated with PCluster::create()\n", cls.m_name);
    return {};
  }
  return cluster.create(&cls);
}

PResult canCloneTemplateCluster(const PCluster* templateCluster) {
  if (templateCluster == nullptr) {
    return kResultNullArgument;
  }
  for (const PInstanceList* list = templateCluster->firstList(); list != nullptr; list = templateCluster->nextList(list)) {
    if (list->m_liveCount != 0 && list->m_class->hasFlags(kClassDynamic)) {
      return kResultRefused;
    }
  }
  return kResultOk;
}

PResult cloneTemplateCluster(PCluster* templateCluster, PCloneRecord* record, PCluster* instantiationCluster) {
  if (templateCluster == nullptr || record == nullptr || instantiationCluster == nullptr) {
    return kResultNullArgument;
  }
  if (templateCluster == instantiationCluster) {
    return kResultRefused;
  }
  const PResult allowed = canCloneTemplateCluster(templateCluster);
  if (allowed != kResultOk) {
    return allowed;
  }
  record->m_cluster = instantiationCluster;
  for (PInstanceList* list = templateCluster->firstList(); list != nullptr; list = templateCluster->nextList(list)) {
    PClassDescriptor& cls = *list->m_class;
    if (list->m_liveCount == 0 || isEntityOrComponent(cls)) {
      continue;
    }
    PLiveObjectCursor cursor;
    beginLiveObjects(cursor, *list);
    for (; cursor.m_remaining > 0; advanceLiveObjects(cursor, 1)) {
      const PTypedObject clone = createInCluster(*instantiationCluster, cls);
      if (clone.m_base == nullptr) {
        if (cls.hasFlags(kClassNoDefaultConstructor)) {
          break;  // reported once per list; the rest goes on
        }
        return kResultOutOfMemory;
      }
      PClassDescriptor::copyMembers(cls, cursor.object(), clone.m_base);
      if (record->m_clonedObjects.append(PClonePair{{cursor.object(), &cls}, clone}) != kResultOk) {
        instantiationCluster->deleteObject(clone.m_base);
        return kResultOutOfMemory;
      }
    }
  }

  // Pointers between template objects now lead to their clones.
  const uint32_t count = record->m_clonedObjects.count();
  if (count == 0) {
    return kResultOk;
  }
  auto* map = static_cast<BaseMapping*>(engineAllocate(sizeof(BaseMapping) * count, alignof(BaseMapping), -1));
  if (map == nullptr) {
    return kResultOutOfMemory;
  }
  for (uint32_t i = 0; i < count; ++i) {
    map[i] = BaseMapping{static_cast<const uint8_t*>(record->m_clonedObjects[i].m_source.m_base),
                         static_cast<uint8_t*>(record->m_clonedObjects[i].m_clone.m_base)};
  }
  std::sort(map, map + count, [](const BaseMapping& a, const BaseMapping& b) { return a.m_source < b.m_source; });
  for (const PClonePair& pair : record->m_clonedObjects) {
    remapObject(pair.m_clone.m_base, *pair.m_clone.m_class, map, count);
  }
  engineFree(map);
  return kResultOk;
}

PResult cloneInstancesEntry(const PInstancesComponent& source, PCluster* cluster, const PInstanceEntry& entry,
                            PArray<PTypedObject>& out) {
  if (cluster == nullptr) {
    return kResultNullArgument;
  }
  for (uint32_t i = 0; i < entry.m_subObjectCount; ++i) {
    const PTypedObject* object = source.subObject(entry, i);
    if (object == nullptr || object->m_base == nullptr || object->m_class == nullptr) {
      continue;
    }
    const PTypedObject clone = createInCluster(*cluster, *object->m_class);
    if (clone.m_base == nullptr) {
      continue;
    }
    PClassDescriptor::copyMembers(*object->m_class, object->m_base, clone.m_base);
    if (out.append(clone) != kResultOk) {
      cluster->deleteObject(clone.m_base);
      return kResultOutOfMemory;
    }
  }
  return kResultOk;
}

void finishCloneRecord(PCloneRecord* record) {
  if (record == nullptr || record->m_finished) {
    return;
  }
  const PClassDescriptor& node = PNode::staticClassDescriptor();
  for (const PClonePair& pair : record->m_clonedObjects) {
    if (pair.m_clone.m_class->isTypeOf(node)) {
      // A pair the list cannot take is left out; the rest goes on.
      (void)record->m_nodePairs.append(pair);
    }
  }
  record->m_finished = true;
}

} // namespace Radad::PGameplay
