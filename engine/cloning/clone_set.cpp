#include "engine/cloning/clone_set.h"

#include <cstring>

#include "engine/cloning/map_pair.h"
#include "engine/gameplay/locator.h"
#include "engine/gameplay/particle_utilities.h"
#include "engine/gameplay/spline.h"
#include "engine/gameplay/sprite.h"
#include "engine/gameplay/trigger.h"
#include "engine/physics/physics_objects.h"
#include "engine/reflection/class_descriptor.h"
#include "engine/render/gpu/shader_capture_layout.h"
#include "engine/render/mesh_instance.h"
#include "engine/render/scene/light.h"
#include "engine/render/scene/lod_group.h"
#include "engine/render/scene/occluder.h"
#include "engine/scene/camera.h"
#include "engine/scene/node.h"
#include "engine/scene/world_matrix.h"

namespace Radad::PCloning {

namespace {

PBase* baseOf(void* object) { return static_cast<PBase*>(object); }

template <class T>
PResult appendTyped(PArray<PTypedObject>& array, T* object) {
  return array.append(PTypedObject{static_cast<PBase*>(object), &T::staticClassDescriptor()});
}

bool listed(const PArray<PTypedObject>& list, const void* object) {
  for (const PTypedObject& entry : list) {
    if (entry.m_base == object) {
      return true;
    }
  }
  return false;
}

template <class T>
PWorldMatrix* worldMatrixOf(T* object) {
  return object->m_localToWorldMatrix;
}
template <>
PWorldMatrix* worldMatrixOf(PLOD::PLODGroup* group) {
  return group->firstInstanceMatrix();
}

// Whether a gathered object stands alone: mesh instances of a LOD group come
// with their group.
template <class T>
bool standsAlone(const T*) {
  return true;
}
template <>
bool standsAlone(const PRendering::PMeshInstance* instance) {
  return instance->m_lodLevel == nullptr;
}

template <class Record>
void prepareRecord(Record& record, PWorldMatrix* slot) {
  record.m_newMatrix = slot;
}
template <>
void prepareRecord(PLODGroupCloneRecord& record, PWorldMatrix* slot) {
  record.m_sharedMatrix = slot;
}

// The objects of class T (and its subclasses) in the cluster whose world
// matrix is a template node's: each goes to the source array with a record
// naming the matching new node's matrix slot, made on first use.
template <class T, class Record>
PResult gather(PCluster& cluster, PMapPairMap& nodeOfMatrix, PWorldMatrix** slots, PArray<T*>& sources,
               PArray<Record>& records) {
  for (PClusterObjectIterator it(cluster, T::staticClassDescriptor()); it.valid(); it.next()) {
    T* object = static_cast<T*>(baseOf(it.object()));
    PWorldMatrix* matrix = standsAlone(object) ? worldMatrixOf(object) : nullptr;
    const uintptr_t index = matrix != nullptr ? reinterpret_cast<uintptr_t>(nodeOfMatrix.value(matrix)) : 0;
    if (index == 0) {
      continue;
    }
    PWorldMatrix*& slot = slots[index - 1];
    if (slot == nullptr) {
      slot = static_cast<PWorldMatrix*>(baseOf(createObject(cluster, PWorldMatrix::staticClassDescriptor()).m_base));
      if (slot == nullptr) {
        return kResultOutOfMemory;
      }
    }
    Record record;
    prepareRecord(record, slot);
    if (sources.append(object) != kResultOk || records.append(record) != kResultOk) {
      return kResultOutOfMemory;
    }
  }
  return kResultOk;
}

// Each mesh instance record gets its new bounds, all from one list.
PResult prepareBounds(PCluster& cluster, PArray<PMeshInstanceCloneRecord>& records) {
  PClassDescriptor& cls = PRendering::PMeshInstanceBounds::staticClassDescriptor();
  PInstanceList* pool = records.count() != 0 ? cluster.reserveInstanceList(records.count(), &cls) : nullptr;
  PResult result = kResultOk;
  for (PMeshInstanceCloneRecord& record : records) {
    void* bounds = PCluster::createFromFreeSlot(pool);
    if (bounds == nullptr) {
      bounds = createObject(cluster, cls).m_base;
    }
    if (bounds == nullptr) {
      result = kResultOutOfMemory;
      break;
    }
    record.m_bounds = static_cast<PRendering::PMeshInstanceBounds*>(baseOf(bounds));
  }
  cluster.releaseIfEmpty(pool);
  return result;
}

template <class T>
PWorldMatrix** matrixSlotOf(void* base) {
  return &static_cast<T*>(static_cast<PBase*>(base))->m_localToWorldMatrix;
}

template <class T>
PResult clonePlain(T* source, PCluster& cluster, PCloneRecord& record) {
  return cloneObjectWithMatrix(cluster, T::staticClassDescriptor(), static_cast<PBase*>(source), matrixSlotOf<T>,
                               record, nullptr);
}

// Copies the gathered objects of one class; both typed lists stay parallel.
template <class T, class Clone>
PResult cloneEach(PCluster& cluster, PCloneSet& set, PArray<T*>& sources, PArray<PCloneRecord>& records,
                  Clone clone) {
  const uint32_t count = sources.count() < records.count() ? sources.count() : records.count();
  for (uint32_t i = 0; i < count; ++i) {
    const PResult result = clone(sources[i], cluster, records[i]);
    if (result != kResultOk) {
      return result;
    }
    if (appendTyped(set.m_sources, sources[i]) != kResultOk ||
        set.m_clones.append(PTypedObject{records[i].m_copy, &T::staticClassDescriptor()}) != kResultOk) {
      return kResultOutOfMemory;
    }
  }
  return kResultOk;
}

// Takes a reserved object from one list of exactly the records' count for
// each record without one; the rest fall back to single creations.
template <class T>
void reserveCopies(PCluster& cluster, PArray<PCloneRecord>& records) {
  if (records.count() == 0) {
    return;
  }
  PInstanceList* pool = cluster.reserveInstanceList(records.count(), &T::staticClassDescriptor());
  for (PCloneRecord& record : records) {
    if (record.m_copy == nullptr) {
      record.m_copy = PCluster::createFromFreeSlot(pool);
    }
  }
  cluster.releaseIfEmpty(pool);
}

// The filter LOD group and mesh instance copies get inside a clone set:
// occluder instances are never copied there; the rest is the caller's
// filter's call (no filter copies).
bool refuseOccluders(const PTypedObject& object, uintptr_t callerFilter) {
  if (object.m_class != nullptr &&
      object.m_class->isTypeOf(POccluderGeometry::POccluderGeometryInstance::staticClassDescriptor())) {
    return false;
  }
  const auto* caller = reinterpret_cast<const PCloneFilter*>(callerFilter);
  return caller != nullptr ? caller->copies(object) : true;
}

} // namespace

PCloneSet::~PCloneSet() {
  // Last to first, as the arrays were laid out.
  m_newEntities.releaseStorage();
  m_sourceEntities.releaseStorage();
  m_materials.releaseStorage();
  m_occluderGeometryInstanceRecords.releaseStorage();
  m_sourceOccluderGeometryInstances.releaseStorage();
  m_emitterInstanceRecords.releaseStorage();
  m_sourceEmitterInstances.releaseStorage();
  m_spriteAnimationInfoInstanceRecords.releaseStorage();
  m_sourceSpriteAnimationInfoInstances.releaseStorage();
  m_splineRecords.releaseStorage();
  m_sourceSplines.releaseStorage();
  m_triggerRecords.releaseStorage();
  m_sourceTriggers.releaseStorage();
  m_locatorRecords.releaseStorage();
  m_sourceLocators.releaseStorage();
  m_perspectiveCameraRecords.releaseStorage();
  m_sourcePerspectiveCameras.releaseStorage();
  m_orthographicCameraRecords.releaseStorage();
  m_sourceOrthographicCameras.releaseStorage();
  m_lodGroupRecords.resize(0);  // the records release their own arrays
  m_sourceLODGroups.releaseStorage();
  m_lightRecords.releaseStorage();
  m_sourceLights.releaseStorage();
  m_meshInstanceRecords.resize(0);
  m_sourceMeshInstances.releaseStorage();
  m_sourceNodes.releaseStorage();
  m_newNodes.releaseStorage();
  m_clones.releaseStorage();
  m_sources.releaseStorage();
}

PResult PCloneSet::prepare(PNode* templateRoot, PCluster* cluster, PCloneFilter* filter) {
  if (templateRoot == nullptr || cluster == nullptr) {
    return kResultNullArgument;
  }
  if (filter != nullptr) {
    filter->defaultIfEmpty();
  }
  PCloneHistoryBase& history = PCloneHistoryNull::instance();
  const uint32_t count = countSubtree(templateRoot);
  PArray<PNode*> order;
  PArray<PWorldMatrix*> slots;
  if (order.resize(count) != kResultOk || slots.resize(count) != kResultOk) {
    return kResultOutOfMemory;
  }
  pairNodes(templateRoot, templateRoot, order.data(), order.data(), 0);

  // The node tree, pre-order: each new node goes under the copy of its parent.
  PMapPairMap copyOfNode;
  PMapPairMap nodeOfMatrix;  // template world matrix -> node index + 1 (the first node wins)
  PResult result = kResultOk;
  for (uint32_t i = 0; i < count && result == kResultOk; ++i) {
    PNode* source = order[i];
    PNode* node = static_cast<PNode*>(baseOf(createObject(*cluster, PNode::staticClassDescriptor()).m_base));
    if (node == nullptr) {
      result = kResultOutOfMemory;
      break;
    }
    if (i != 0) {
      if (auto* parent = static_cast<PNode*>(copyOfNode.value(source->m_parent))) {
        parent->addChild(node);
      }
    }
    history.addClone(static_cast<PBase*>(source), static_cast<PBase*>(node), &PNode::staticClassDescriptor());
    if (m_newNodes.append(node) != kResultOk || m_sourceNodes.append(source) != kResultOk ||
        appendTyped(m_sources, source) != kResultOk || appendTyped(m_clones, node) != kResultOk ||
        copyOfNode.insert(source, node) == kResultBatchFull || !node->setName(source->m_name)) {
      result = kResultOutOfMemory;
    }
    std::memcpy(node->m_localMatrix, source->m_localMatrix, sizeof node->m_localMatrix);
    if (source->m_worldMatrix != nullptr &&
        nodeOfMatrix.insert(source->m_worldMatrix, reinterpret_cast<void*>(uintptr_t{i} + 1)) == kResultBatchFull) {
      result = kResultOutOfMemory;
    }
  }

  if (result == kResultOk) {
    result = gather(*cluster, nodeOfMatrix, slots.data(), m_sourceLODGroups, m_lodGroupRecords);
  }
  if (result == kResultOk) {
    result = gather(*cluster, nodeOfMatrix, slots.data(), m_sourceMeshInstances, m_meshInstanceRecords);
  }
  if (result == kResultOk) {
    result = prepareBounds(*cluster, m_meshInstanceRecords);
  }
  if (result == kResultOk) {
    result = gather(*cluster, nodeOfMatrix, slots.data(), m_sourceLights, m_lightRecords);
  }
  if (result == kResultOk) {
    result = gather(*cluster, nodeOfMatrix, slots.data(), m_sourceOrthographicCameras, m_orthographicCameraRecords);
  }
  if (result == kResultOk) {
    result = gather(*cluster, nodeOfMatrix, slots.data(), m_sourcePerspectiveCameras, m_perspectiveCameraRecords);
  }
  if (result == kResultOk) {
    result = gather(*cluster, nodeOfMatrix, slots.data(), m_sourceLocators, m_locatorRecords);
  }
  if (result == kResultOk) {
    result = gather(*cluster, nodeOfMatrix, slots.data(), m_sourceTriggers, m_triggerRecords);
  }
  if (result == kResultOk) {
    result = gather(*cluster, nodeOfMatrix, slots.data(), m_sourceSplines, m_splineRecords);
  }
  if (result == kResultOk) {
    result = gather(*cluster, nodeOfMatrix, slots.data(), m_sourceSpriteAnimationInfoInstances,
                    m_spriteAnimationInfoInstanceRecords);
  }
  if (result == kResultOk) {
    result = gather(*cluster, nodeOfMatrix, slots.data(), m_sourceEmitterInstances, m_emitterInstanceRecords);
  }
  if (result == kResultOk) {
    result = gather(*cluster, nodeOfMatrix, slots.data(), m_sourceOccluderGeometryInstances,
                    m_occluderGeometryInstanceRecords);
  }

  // Every new node gets its slot's matrix or one of its own, holding the
  // template node's world transform until the world update recomputes it.
  for (uint32_t i = 0; i < m_newNodes.count() && result == kResultOk; ++i) {
    PWorldMatrix* matrix = slots[i];
    if (matrix == nullptr) {
      matrix = static_cast<PWorldMatrix*>(baseOf(createObject(*cluster, PWorldMatrix::staticClassDescriptor()).m_base));
      if (matrix == nullptr) {
        result = kResultOutOfMemory;
        break;
      }
    }
    if (order[i]->m_worldMatrix != nullptr) {
      std::memcpy(matrix->m_matrix, order[i]->m_worldMatrix->m_matrix, sizeof matrix->m_matrix);
    }
    m_newNodes[i]->m_worldMatrix = matrix;
  }
  if (result != kResultOk) {
    // Slot matrices not handed to a node yet would be lost to the set.
    for (uint32_t i = 0; i < count; ++i) {
      const bool handed = i < m_newNodes.count() && m_newNodes[i]->m_worldMatrix == slots[i];
      if (slots[i] != nullptr && !handed) {
        cluster->deleteObject(static_cast<PBase*>(slots[i]));
        for (PArray<PCloneRecord>* records :
             {&m_lightRecords, &m_orthographicCameraRecords, &m_perspectiveCameraRecords, &m_locatorRecords,
              &m_triggerRecords, &m_splineRecords, &m_spriteAnimationInfoInstanceRecords, &m_emitterInstanceRecords,
              &m_occluderGeometryInstanceRecords}) {
          for (PCloneRecord& record : *records) {
            record.m_newMatrix = record.m_newMatrix == slots[i] ? nullptr : record.m_newMatrix;
          }
        }
        for (PMeshInstanceCloneRecord& record : m_meshInstanceRecords) {
          record.m_newMatrix = record.m_newMatrix == slots[i] ? nullptr : record.m_newMatrix;
        }
        for (PLODGroupCloneRecord& record : m_lodGroupRecords) {
          record.m_sharedMatrix = record.m_sharedMatrix == slots[i] ? nullptr : record.m_sharedMatrix;
        }
      }
    }
  }
  return result;
}

PResult PCloneSet::cloneAll(PCluster* cluster, PCloneFilter* filter) {
  if (cluster == nullptr) {
    return kResultNullArgument;
  }
  if (filter != nullptr) {
    filter->defaultIfEmpty();
  }
  PCloneFilter inner;
  inner.m_decideWithData = refuseOccluders;
  inner.m_userData = reinterpret_cast<uintptr_t>(filter);
  PResult result = kResultOk;

  const uint32_t groups = m_sourceLODGroups.count() < m_lodGroupRecords.count() ? m_sourceLODGroups.count()
                                                                                 : m_lodGroupRecords.count();
  for (uint32_t i = 0; i < groups && result == kResultOk; ++i) {
    result = cloneLODGroup(m_sourceLODGroups[i], *cluster, m_lodGroupRecords[i], nullptr, &inner);
    if (result == kResultOk && (appendTyped(m_sources, m_sourceLODGroups[i]) != kResultOk ||
                                appendTyped(m_clones, m_lodGroupRecords[i].m_copy) != kResultOk)) {
      result = kResultOutOfMemory;
    }
  }

  const uint32_t instances = m_sourceMeshInstances.count() < m_meshInstanceRecords.count()
                                 ? m_sourceMeshInstances.count()
                                 : m_meshInstanceRecords.count();
  if (result == kResultOk && instances != 0) {
    PInstanceList* pool = cluster->reserveInstanceList(instances, &PRendering::PMeshInstance::staticClassDescriptor());
    for (uint32_t i = 0; i < instances && result == kResultOk; ++i) {
      PMeshInstanceCloneRecord& record = m_meshInstanceRecords[i];
      record.m_meshInstancePool = pool;
      result = cloneMeshInstance(nullptr, m_sourceMeshInstances[i], *cluster, nullptr, record, nullptr, &inner);
      record.m_meshInstancePool = nullptr;
      if (result == kResultOk && (appendTyped(m_sources, m_sourceMeshInstances[i]) != kResultOk ||
                                  appendTyped(m_clones, record.m_copy) != kResultOk)) {
        result = kResultOutOfMemory;
      }
    }
    cluster->releaseIfEmpty(pool);
  }

  const auto withNullHistory = [](auto clone) {
    return [clone](auto* source, PCluster& c, PCloneRecord& record) { return clone(source, c, record, nullptr); };
  };
  if (result == kResultOk) {
    reserveCopies<PRendering::PLight>(*cluster, m_lightRecords);
    result = cloneEach(*cluster, *this, m_sourceLights, m_lightRecords, clonePlain<PRendering::PLight>);
  }
  if (result == kResultOk) {
    reserveCopies<PCameraOrthographic>(*cluster, m_orthographicCameraRecords);
    result = cloneEach(*cluster, *this, m_sourceOrthographicCameras, m_orthographicCameraRecords,
                       clonePlain<PCameraOrthographic>);
  }
  if (result == kResultOk) {
    reserveCopies<PCameraPerspective>(*cluster, m_perspectiveCameraRecords);
    result = cloneEach(*cluster, *this, m_sourcePerspectiveCameras, m_perspectiveCameraRecords,
                       clonePlain<PCameraPerspective>);
  }
  if (result == kResultOk) {
    reserveCopies<PGameplay::PLocator>(*cluster, m_locatorRecords);
    result = cloneEach(*cluster, *this, m_sourceLocators, m_locatorRecords, withNullHistory(cloneLocator));
  }
  if (result == kResultOk) {
    reserveCopies<PGameplay::PTrigger>(*cluster, m_triggerRecords);
    result = cloneEach(*cluster, *this, m_sourceTriggers, m_triggerRecords, withNullHistory(cloneTrigger));
  }
  if (result == kResultOk) {
    reserveCopies<PGameplay::PSpline>(*cluster, m_splineRecords);
    result = cloneEach(*cluster, *this, m_sourceSplines, m_splineRecords, withNullHistory(cloneSpline));
  }
  if (result == kResultOk) {
    reserveCopies<PSprite::PSpriteAnimationInfoInstance>(*cluster, m_spriteAnimationInfoInstanceRecords);
    result = cloneEach(*cluster, *this, m_sourceSpriteAnimationInfoInstances, m_spriteAnimationInfoInstanceRecords,
                       withNullHistory(cloneSpriteAnimationInfoInstance));
  }
  if (result == kResultOk) {
    result = cloneEach(*cluster, *this, m_sourceOccluderGeometryInstances, m_occluderGeometryInstanceRecords,
                       withNullHistory(cloneOccluderGeometryInstance));
  }
  if (result == kResultOk) {
    result = cloneEach(*cluster, *this, m_sourceEmitterInstances, m_emitterInstanceRecords,
                       withNullHistory(cloneEmitterInstance));
  }
  return result;
}

PTypedObject PCloneSet::copyOf(const void* sourceBase) const {
  const uint32_t count = m_sources.count() < m_clones.count() ? m_sources.count() : m_clones.count();
  for (uint32_t i = 0; i < count; ++i) {
    if (sourceBase != nullptr && m_sources[i].m_base == sourceBase) {
      return m_clones[i];
    }
  }
  return {};
}

PResult cloneLocator(PGameplay::PLocator* source, PCluster& cluster, PCloneRecord& record, PCloneHistoryBase* history) {
  const bool known = source != nullptr && historyOrNull(history).findClone(static_cast<PBase*>(source)) != nullptr;
  const PResult result = cloneObjectWithMatrix(cluster, PGameplay::PLocator::staticClassDescriptor(),
                                               static_cast<PBase*>(source), matrixSlotOf<PGameplay::PLocator>, record,
                                               history);
  if (result != kResultOk || known) {
    return result;
  }
  auto* copy = static_cast<PGameplay::PLocator*>(static_cast<PBase*>(record.m_copy));
  copy->m_shapeTypes = source->m_shapeTypes;
  copy->setNextLocator(nullptr);
  return copy->setName(source->getName());
}

PResult cloneTrigger(PGameplay::PTrigger* source, PCluster& cluster, PCloneRecord& record, PCloneHistoryBase* history) {
  const PResult result = cloneObjectWithMatrix(cluster, PGameplay::PTrigger::staticClassDescriptor(),
                                               static_cast<PBase*>(source), matrixSlotOf<PGameplay::PTrigger>, record,
                                               history);
  if (result != kResultOk) {
    return result;
  }
  auto* copy = static_cast<PGameplay::PTrigger*>(static_cast<PBase*>(record.m_copy));
  for (uint32_t i = 0; i < source->m_triggerReceivers.count(); ++i) {
    PGameplay::PTriggerReceiverComponent* receiver = *source->m_triggerReceivers.element(i);
    // The copy may hold the receivers already (listed ones answer 18).
    if (receiver != nullptr && copy->addReceiver(receiver) == kResultOutOfMemory) {
      return kResultOutOfMemory;
    }
  }
  return kResultOk;
}

PResult cloneSpline(PGameplay::PSpline* source, PCluster& cluster, PCloneRecord& record, PCloneHistoryBase* history) {
  if (source == nullptr) {
    return kResultNullArgument;
  }
  PCloneHistoryBase& h = historyOrNull(history);
  void* copy = h.findClone(static_cast<PBase*>(source));
  if (copy == nullptr) {
    const bool reserved = record.m_copy != nullptr;
    copy = reserved ? record.m_copy : createObject(cluster, PGameplay::PSpline::staticClassDescriptor()).m_base;
    if (copy == nullptr) {
      return kResultOutOfMemory;
    }
    auto* spline = static_cast<PGameplay::PSpline*>(static_cast<PBase*>(copy));
    PWorldMatrix* matrix = nullptr;
    if (spline->copyForClone(*source) != kResultOk ||
        (matrix = cloneWorldMatrix(cluster, record, history, source->m_localToWorldMatrix)) == nullptr) {
      if (!reserved) {
        cluster.deleteObject(copy);
      }
      return kResultOutOfMemory;
    }
    spline->m_localToWorldMatrix = matrix;
    h.addClone(static_cast<PBase*>(source), copy, &PGameplay::PSpline::staticClassDescriptor());
  }
  record.m_copy = copy;
  record.m_newMatrix = static_cast<PGameplay::PSpline*>(static_cast<PBase*>(copy))->m_localToWorldMatrix;
  record.m_sourceMatrix = source->m_localToWorldMatrix;
  return kResultOk;
}

PResult cloneSpriteAnimationInfoInstance(PSprite::PSpriteAnimationInfoInstance* source, PCluster& cluster,
                                         PCloneRecord& record, PCloneHistoryBase* history) {
  using PSprite::PSpriteAnimationInfoInstance;
  if (source == nullptr) {
    return kResultNullArgument;
  }
  PCloneHistoryBase& h = historyOrNull(history);
  PClassDescriptor& cls = PSpriteAnimationInfoInstance::staticClassDescriptor();
  void* found = h.findClone(static_cast<PBase*>(source));
  auto* copy = static_cast<PSpriteAnimationInfoInstance*>(static_cast<PBase*>(found));
  if (copy == nullptr) {
    // No member copy: the source's sprite id stays the source's own.
    const bool reserved = record.m_copy != nullptr;
    void* base = reserved ? record.m_copy : createObject(cluster, cls).m_base;
    if (base == nullptr) {
      return kResultOutOfMemory;
    }
    copy = static_cast<PSpriteAnimationInfoInstance*>(static_cast<PBase*>(base));
    PWorldMatrix* matrix = cloneWorldMatrix(cluster, record, history, source->m_localToWorldMatrix);
    if (matrix == nullptr) {
      if (!reserved) {
        cluster.deleteObject(base);
      }
      return kResultOutOfMemory;
    }
    copy->m_localToWorldMatrix = matrix;
    h.addClone(static_cast<PBase*>(source), base, &cls);
  }
  copy->m_spriteCollection = source->m_spriteCollection;
  if (PSprite::PSpriteCollection* collection = copy->m_spriteCollection) {
    collection->map();
    PResult grown = kResultOk;
    if (collection->m_currentSpriteCount >= collection->m_maxSpriteCount) {
      const uint32_t max = collection->m_maxSpriteCount;
      grown = collection->reserveSprites(max + max / 2 + 1);
    }
    collection->unmap();
    if (grown != kResultOk) {
      return grown;
    }
  }
  copy->m_spriteAnimInfo = source->m_spriteAnimInfo;
  copy->m_interval = source->m_interval;
  copy->m_flipX = source->m_flipX;
  copy->m_flipY = source->m_flipY;
  record.m_copy = static_cast<PBase*>(copy);
  record.m_newMatrix = copy->m_localToWorldMatrix;
  record.m_sourceMatrix = source->m_localToWorldMatrix;
  return kResultOk;
}

PResult cloneEmitterInstance(PParticle::PEmitterInstance* source, PCluster& cluster, PCloneRecord& record,
                             PCloneHistoryBase* history) {
  using PParticle::PEmitterInstance;
  if (source == nullptr) {
    return kResultNullArgument;
  }
  PCloneHistoryBase& h = historyOrNull(history);
  PClassDescriptor& cls = PEmitterInstance::staticClassDescriptor();
  auto* copy = static_cast<PEmitterInstance*>(static_cast<PBase*>(h.findClone(static_cast<PBase*>(source))));
  if (copy == nullptr) {
    const bool reserved = record.m_copy != nullptr;
    void* base = reserved ? record.m_copy : createObject(cluster, cls).m_base;
    if (base == nullptr) {
      return kResultOutOfMemory;
    }
    copy = static_cast<PEmitterInstance*>(static_cast<PBase*>(base));
    if (!reserved) {
      copy->m_emitter = source->m_emitter;
      copy->m_meshInstance.m_mesh = source->m_emitter != nullptr ? source->m_emitter->m_mesh : nullptr;
    }
    PWorldMatrix* matrix = cloneWorldMatrix(cluster, record, history, source->m_localToWorldMatrix);
    if (matrix == nullptr) {
      if (!reserved) {
        cluster.deleteObject(base);
      }
      return kResultOutOfMemory;
    }
    copy->m_localToWorldMatrix = matrix;
    h.addClone(static_cast<PBase*>(source), base, &cls);
  }
  record.m_copy = static_cast<PBase*>(copy);
  record.m_newMatrix = copy->m_localToWorldMatrix;
  record.m_sourceMatrix = source->m_localToWorldMatrix;

  PResult result;
  if (source->m_emitter != nullptr && PParticle::emitsFromMesh(*source->m_emitter)) {
    result = PEmitterInstance::setUpFromMesh(*copy, &cluster, source->m_meshInstance.m_mesh,
                                             copy->m_localToWorldMatrix, *source);
  } else {
    PRendering::PMaterial* first =
        source->m_meshInstance.m_materials.count() != 0 ? source->m_meshInstance.m_materials[0] : nullptr;
    result = PEmitterInstance::setUpWithMaterial(*copy, &cluster, first, copy->m_localToWorldMatrix, *source);
  }
  copy->m_meshInstance.m_flags = (copy->m_meshInstance.m_flags & ~1u) | (source->m_meshInstance.m_flags & 1u);
  if (copy->m_linkedInstance != nullptr) {
    copy->m_linkedInstance->m_localToWorldMatrix =
        (copy->m_meshInstance.m_flags & 1u) != 0 ? nullptr : copy->m_localToWorldMatrix;
  }
  copy->m_playbackMode = source->m_playbackMode;
  return result;
}

namespace {

PResult addMatrix(PArray<PWorldMatrix*>& matrices, PWorldMatrix* matrix) {
  if (matrix == nullptr) {
    return kResultOk;
  }
  for (const PWorldMatrix* listedMatrix : matrices) {
    if (listedMatrix == matrix) {
      return kResultOk;
    }
  }
  return matrices.append(matrix);
}

PResult collectMeshInstance(PArray<PTypedObject>& list, PRendering::PMeshInstance* instance,
                            PArray<PWorldMatrix*>& matrices) {
  if (instance == nullptr) {
    return kResultOk;
  }
  if (!listed(list, instance) && appendTyped(list, instance) != kResultOk) {
    return kResultOutOfMemory;
  }
  if (PRendering::PDynamicMeshInstance* dynamic = instance->m_dynamicMeshInstance) {
    if (!listed(list, dynamic) && appendTyped(list, dynamic) != kResultOk) {
      return kResultOutOfMemory;
    }
  }
  return addMatrix(matrices, instance->m_localToWorldMatrix);
}

PResult collectLODGroup(PArray<PTypedObject>& list, PLOD::PLODGroup* group, PArray<PWorldMatrix*>& matrices) {
  for (PLOD::PLODLevel* level : group->m_levels) {
    for (uint32_t i = 0; level != nullptr && i < level->m_meshInstances.count(); ++i) {
      const PResult result = collectMeshInstance(list, level->m_meshInstances[i], matrices);
      if (result != kResultOk) {
        return result;
      }
    }
  }
  return kResultOk;
}

} // namespace

PResult collectObjects(PArray<PTypedObject>& list, PCluster* cluster, void* object, PClassDescriptor* cls,
                       PArray<PWorldMatrix*>& matrices) {
  if (object == nullptr || cls == nullptr) {
    return kResultNullArgument;
  }
  if (cls->isTypeOf(PRendering::PMeshInstance::staticClassDescriptor())) {
    return collectMeshInstance(list, static_cast<PRendering::PMeshInstance*>(baseOf(object)), matrices);
  }
  if (cls->isTypeOf(PLOD::PLODGroup::staticClassDescriptor())) {
    return collectLODGroup(list, static_cast<PLOD::PLODGroup*>(baseOf(object)), matrices);
  }
  if (!cls->isTypeOf(PNode::staticClassDescriptor()) || cluster == nullptr) {
    return listed(list, object) ? kResultOk : list.append(PTypedObject{object, cls});
  }
  // The hierarchy below the node, each node paired with itself, and the
  // objects hanging on its nodes.
  PNode* node = static_cast<PNode*>(baseOf(object));
  const uint32_t count = countSubtree(node);
  PArray<PNode*> order;
  if (order.resize(count) != kResultOk) {
    return kResultOutOfMemory;
  }
  pairNodes(node, node, order.data(), order.data(), 0);
  PMapPairMap onNodes;
  for (PNode* at : order) {
    if (!listed(list, at) && appendTyped(list, at) != kResultOk) {
      return kResultOutOfMemory;
    }
    if (at->m_worldMatrix != nullptr && onNodes.insert(at->m_worldMatrix, at) == kResultBatchFull) {
      return kResultOutOfMemory;
    }
  }
  for (PClusterObjectIterator it(*cluster, PLOD::PLODGroup::staticClassDescriptor()); it.valid(); it.next()) {
    auto* group = static_cast<PLOD::PLODGroup*>(baseOf(it.object()));
    PWorldMatrix* matrix = group->firstInstanceMatrix();
    if (matrix != nullptr && onNodes.find(matrix) != nullptr) {
      const PResult result = collectLODGroup(list, group, matrices);
      if (result != kResultOk) {
        return result;
      }
    }
  }
  for (PClusterObjectIterator it(*cluster, PRendering::PMeshInstance::staticClassDescriptor()); it.valid(); it.next()) {
    auto* instance = static_cast<PRendering::PMeshInstance*>(baseOf(it.object()));
    PWorldMatrix* matrix = instance->m_localToWorldMatrix;
    if (instance->m_lodLevel == nullptr && matrix != nullptr && onNodes.find(matrix) != nullptr) {
      const PResult result = collectMeshInstance(list, instance, matrices);
      if (result != kResultOk) {
        return result;
      }
    }
  }
  struct Kind {
    const PClassDescriptor* m_class;
    PMatrixSlot m_slot;
  };
  const Kind kinds[] = {{&PRendering::PLight::staticClassDescriptor(), matrixSlotOf<PRendering::PLight>},
                        {&PCameraOrthographic::staticClassDescriptor(), cameraMatrixSlot},
                        {&PCameraPerspective::staticClassDescriptor(), cameraMatrixSlot},
                        {&PGameplay::PLocator::staticClassDescriptor(), matrixSlotOf<PGameplay::PLocator>},
                        {&PGameplay::PTrigger::staticClassDescriptor(), matrixSlotOf<PGameplay::PTrigger>},
                        {&PGameplay::PSpline::staticClassDescriptor(), matrixSlotOf<PGameplay::PSpline>},
                        {&PSprite::PSpriteAnimationInfoInstance::staticClassDescriptor(),
                         matrixSlotOf<PSprite::PSpriteAnimationInfoInstance>}};
  for (const Kind& k : kinds) {
    const PClassDescriptor* kind = k.m_class;
    for (PClusterObjectIterator it(*cluster, *kind); it.valid(); it.next()) {
      PWorldMatrix* matrix = *k.m_slot(it.object());
      if (matrix != nullptr && onNodes.find(matrix) != nullptr &&
          !listed(list, it.object()) &&
          list.append(PTypedObject{it.object(), const_cast<PClassDescriptor*>(kind)}) != kResultOk) {
        return kResultOutOfMemory;
      }
    }
  }
  return kResultOk;
}

PResult collectPhysicsAndOccluders(PArray<PTypedObject>& list, PCluster* cluster, PArray<PWorldMatrix*>& matrices) {
  PResult result = kResultOk;
  const auto wanted = [&matrices](const PWorldMatrix* target) {
    for (const PWorldMatrix* matrix : matrices) {
      if (target != nullptr && matrix == target) {
        return true;
      }
    }
    return false;
  };
  if (cluster != nullptr) {
    PClassDescriptor& bodyClass = PPhysics::PPhysicsRigidBody::staticClassDescriptor();
    for (PClusterObjectIterator it(*cluster, bodyClass); it.valid() && result == kResultOk; it.next()) {
      const PWorldMatrix* target = static_cast<PPhysics::PPhysicsRigidBody*>(baseOf(it.object()))->m_targetWorldMatrix;
      if (wanted(target) && !listed(list, it.object())) {
        result = list.append(PTypedObject{it.object(), &bodyClass});
      }
    }
    PClassDescriptor& occluderClass = POccluderGeometry::POccluderGeometryInstance::staticClassDescriptor();
    for (PClusterObjectIterator it(*cluster, occluderClass); it.valid() && result == kResultOk; it.next()) {
      const auto* occluder = static_cast<POccluderGeometry::POccluderGeometryInstance*>(baseOf(it.object()));
      if (wanted(occluder->m_localToWorldMatrix) && !listed(list, it.object())) {
        result = list.append(PTypedObject{it.object(), &occluderClass});
      }
    }
  }
  matrices.releaseStorage();
  return result;
}

} // namespace Radad::PCloning
