#include "engine/cloning/cloner.h"

#include <cstring>

#include "engine/cluster/asset_reference.h"
#include "engine/core/tty.h"
#include "engine/reflection/class_descriptor.h"
#include "engine/render/gpu/effect.h"
#include "engine/scene/camera.h"
#include "engine/scene/world_matrix.h"

namespace Radad::PCloning {

bool PCloneFilter::copies(const PTypedObject& object) const {
  if (m_decide != nullptr) {
    return m_decide(object);
  }
  if (m_decideWithData != nullptr) {
    return m_decideWithData(object, m_userData);
  }
  return false;
}

void PCloneFilter::defaultIfEmpty() {
  if (m_decide == nullptr && m_decideWithData == nullptr) {
    m_decide = &defaultCloneFilter;
    m_decideWithData = nullptr;
    m_userData = 0;
  }
}

bool defaultCloneFilter(const PTypedObject& object) {
  const PClassDescriptor& material = PRendering::PMaterial::staticClassDescriptor();
  if (object.m_base != nullptr && object.m_class != nullptr && object.m_class->isTypeOf(material)) {
    const auto* m = static_cast<const PRendering::PMaterial*>(static_cast<const PBase*>(object.m_base));
    return m->m_effect != nullptr && m->m_effect->findShaderParameterDefinition("LightmapSampler") != nullptr;
  }
  if (object.m_base == nullptr) {
    return true;
  }
  return GetAssetReferenceByAsset(object.m_base) == nullptr;
}

PTypedObject createObject(PCluster& cluster, PClassDescriptor& cls) {
  if (cls.hasFlags(kClassNoDefaultConstructor)) {
    ttyPrintf(1, "Class '%s' has no default constructor and cannot be allocated with PCluster::create()\n",
              cls.m_name != nullptr ? cls.m_name : "Unnamed");
    return {};
  }
  void* base = cluster.createObjects(1, &cls, 0);
  return base != nullptr ? PTypedObject{base, &cls} : PTypedObject{};
}

PWorldMatrix* cloneWorldMatrix(PCluster& cluster, PCloneRecord& record, PCloneHistoryBase* history,
                               const PWorldMatrix* source) {
  PCloneHistoryBase& h = historyOrNull(history);
  PWorldMatrix* matrix = record.m_newMatrix;
  if (matrix == nullptr && source != nullptr) {
    matrix = static_cast<PWorldMatrix*>(static_cast<PBase*>(h.findClone(static_cast<const PBase*>(source))));
  }
  if (matrix == nullptr) {
    const PTypedObject created = createObject(cluster, PWorldMatrix::staticClassDescriptor());
    if (created.m_base == nullptr) {
      return nullptr;
    }
    matrix = static_cast<PWorldMatrix*>(static_cast<PBase*>(created.m_base));
    if (source != nullptr) {
      h.addClone(static_cast<const PBase*>(source), created.m_base, &PWorldMatrix::staticClassDescriptor());
    }
  }
  if (source != nullptr) {
    std::memcpy(matrix->m_matrix, source->m_matrix, sizeof matrix->m_matrix);
  }
  return matrix;
}

PWorldMatrix** cameraMatrixSlot(void* base) {
  return &static_cast<PCamera*>(static_cast<PBase*>(base))->m_localToWorldMatrix;
}

PResult cloneObjectWithMatrix(PCluster& cluster, PClassDescriptor& cls, void* sourceBase, PMatrixSlot slot,
                              PCloneRecord& record, PCloneHistoryBase* history) {
  if (sourceBase == nullptr || slot == nullptr) {
    return kResultNullArgument;
  }
  PCloneHistoryBase& h = historyOrNull(history);
  PWorldMatrix* sourceMatrix = *slot(sourceBase);
  void* copy = h.findClone(sourceBase);
  if (copy == nullptr) {
    const bool reserved = record.m_copy != nullptr;
    copy = reserved ? record.m_copy : createObject(cluster, cls).m_base;
    if (copy == nullptr) {
      return kResultOutOfMemory;
    }
    PClassDescriptor::copyMembers(cls, sourceBase, copy);
    PWorldMatrix* matrix = cloneWorldMatrix(cluster, record, history, sourceMatrix);
    if (matrix == nullptr) {
      if (!reserved) {
        cluster.deleteObject(copy);
      }
      return kResultOutOfMemory;
    }
    *slot(copy) = matrix;
    h.addClone(sourceBase, copy, &cls);
  }
  record.m_copy = copy;
  record.m_newMatrix = *slot(copy);
  record.m_sourceMatrix = sourceMatrix;
  return kResultOk;
}

} // namespace Radad::PCloning
