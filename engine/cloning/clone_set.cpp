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

// The objects of class T (and its subclasses) in the cluster whose world
// matrix is a template node's: each goes to the source array with a record
// naming the matching new node's matrix slot, made on first use.
template <class T>
PResult gather(PCluster& cluster, PMapPairMap& nodeOfMatrix, PWorldMatrix** slots, PArray<T*>& sources,
               PArray<PCloneRecord>& records) {
  for (PClusterObjectIterator it(cluster, T::staticClassDescriptor()); it.valid(); it.next()) {
    T* object = static_cast<T*>(baseOf(it.object()));
    PWorldMatrix* matrix = object->m_localToWorldMatrix;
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
    PCloneRecord record;
    record.m_newMatrix = slot;
    if (sources.append(object) != kResultOk || records.append(record) != kResultOk) {
      return kResultOutOfMemory;
    }
  }
  return kResultOk;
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
        for (PArray<PCloneRecord>* records : {&m_orthographicCameraRecords, &m_perspectiveCameraRecords,
                                              &m_locatorRecords, &m_triggerRecords, &m_splineRecords,
                                              &m_spriteAnimationInfoInstanceRecords, &m_emitterInstanceRecords}) {
          for (PCloneRecord& record : *records) {
            record.m_newMatrix = record.m_newMatrix == slots[i] ? nullptr : record.m_newMatrix;
          }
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
  PResult result = cloneEach(*cluster, *this, m_sourceOrthographicCameras, m_orthographicCameraRecords,
                             clonePlain<PCameraOrthographic>);
  if (result == kResultOk) {
    result = cloneEach(*cluster, *this, m_sourcePerspectiveCameras, m_perspectiveCameraRecords,
                       clonePlain<PCameraPerspective>);
  }
  const auto withNullHistory = [](auto clone) {
    return [clone](auto* source, PCluster& c, PCloneRecord& record) { return clone(source, c, record, nullptr); };
  };
  if (result == kResultOk) {
    result = cloneEach(*cluster, *this, m_sourceLocators, m_locatorRecords, withNullHistory(cloneLocator));
  }
  if (result == kResultOk) {
    result = cloneEach(*cluster, *this, m_sourceTriggers, m_triggerRecords, withNullHistory(cloneTrigger));
  }
  if (result == kResultOk) {
    result = cloneEach(*cluster, *this, m_sourceSplines, m_splineRecords, withNullHistory(cloneSpline));
  }
  if (result == kResultOk) {
    result = cloneEach(*cluster, *this, m_sourceSpriteAnimationInfoInstances, m_spriteAnimationInfoInstanceRecords,
                       withNullHistory(cloneSpriteAnimationInfoInstance));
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

PResult collectObjects(PArray<PTypedObject>& list, PCluster* cluster, void* object, PClassDescriptor* cls,
                       PArray<PWorldMatrix*>& matrices) {
  (void)matrices;
  if (object == nullptr || cls == nullptr) {
    return kResultNullArgument;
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
  struct Kind {
    const PClassDescriptor* m_class;
    PMatrixSlot m_slot;
  };
  const Kind kinds[] = {{&PCameraOrthographic::staticClassDescriptor(), cameraMatrixSlot},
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
  if (cluster != nullptr) {
    PClassDescriptor& bodyClass = PPhysics::PPhysicsRigidBody::staticClassDescriptor();
    for (PClusterObjectIterator it(*cluster, bodyClass); it.valid() && result == kResultOk; it.next()) {
      const PWorldMatrix* target = static_cast<PPhysics::PPhysicsRigidBody*>(baseOf(it.object()))->m_targetWorldMatrix;
      bool wanted = false;
      for (const PWorldMatrix* matrix : matrices) {
        wanted = wanted || (target != nullptr && matrix == target);
      }
      if (wanted && !listed(list, it.object())) {
        result = list.append(PTypedObject{it.object(), &bodyClass});
      }
    }
  }
  matrices.releaseStorage();
  return result;
}

} // namespace Radad::PCloning
