#include "engine/cloning/cloner.h"

#include <cstring>

#include "engine/cloning/map_pair.h"
#include "engine/cluster/asset_reference.h"
#include "engine/core/tty.h"
#include "engine/physics/physics_globals.h"
#include "engine/physics/physics_objects.h"
#include "engine/scene/node.h"
#include "engine/reflection/class_descriptor.h"
#include "engine/render/gpu/effect.h"
#include "engine/render/gpu/shader_capture_layout.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_instance.h"
#include "engine/render/scene/lod_group.h"
#include "engine/render/scene/occluder.h"
#include "engine/container/string_helpers.h"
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

namespace {

bool isLightmapped(const PRendering::PMaterial* material) {
  return material != nullptr && material->m_effect != nullptr &&
         material->m_effect->findShaderParameterDefinition("LightmapSampler") != nullptr;
}

} // namespace

bool defaultCloneFilter(const PTypedObject& object) {
  if (object.m_base != nullptr && object.m_class != nullptr) {
    if (object.m_class->isTypeOf(PRendering::PMaterial::staticClassDescriptor())) {
      return isLightmapped(static_cast<const PRendering::PMaterial*>(static_cast<const PBase*>(object.m_base)));
    }
    if (object.m_class->isTypeOf(PRendering::PMaterialSet::staticClassDescriptor())) {
      const auto* set = static_cast<const PRendering::PMaterialSet*>(static_cast<const PBase*>(object.m_base));
      for (const PRendering::PMaterial* material : set->m_materials) {
        if (isLightmapped(material)) {
          return true;
        }
      }
      return false;
    }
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

PWorldMatrix* cloneWorldMatrix(PCluster& cluster, PWorldMatrix* prepared, PCloneHistoryBase* history,
                               const PWorldMatrix* source, bool* created) {
  PCloneHistoryBase& h = historyOrNull(history);
  if (created != nullptr) {
    *created = false;
  }
  PWorldMatrix* matrix = prepared;
  if (matrix == nullptr && source != nullptr) {
    matrix = static_cast<PWorldMatrix*>(static_cast<PBase*>(h.findClone(static_cast<const PBase*>(source))));
  }
  if (matrix == nullptr) {
    const PTypedObject made = createObject(cluster, PWorldMatrix::staticClassDescriptor());
    if (made.m_base == nullptr) {
      return nullptr;
    }
    matrix = static_cast<PWorldMatrix*>(static_cast<PBase*>(made.m_base));
    if (created != nullptr) {
      *created = true;
    }
    if (source != nullptr) {
      h.addClone(static_cast<const PBase*>(source), made.m_base, &PWorldMatrix::staticClassDescriptor());
    }
  }
  if (source != nullptr) {
    std::memcpy(matrix->m_matrix, source->m_matrix, sizeof matrix->m_matrix);
  }
  return matrix;
}

PWorldMatrix* cloneWorldMatrix(PCluster& cluster, PCloneRecord& record, PCloneHistoryBase* history,
                               const PWorldMatrix* source) {
  return cloneWorldMatrix(cluster, record.m_newMatrix, history, source, nullptr);
}

PResult cloneMaterialSet(const PRendering::PMaterialSet* source, PCluster& cluster,
                         PRendering::PMaterialSet** inOutSet, PCloneHistoryBase* history, PCloneFilter* filter) {
  using PRendering::PMaterial;
  if (source == nullptr || inOutSet == nullptr) {
    return kResultNullArgument;
  }
  PCloneFilter fallback;
  PCloneFilter& f = filter != nullptr ? *filter : fallback;
  f.defaultIfEmpty();
  PCloneHistoryBase& h = historyOrNull(history);
  PRendering::PMaterialSet* set = *inOutSet;
  if (set == nullptr) {
    set = PRendering::createMaterialSet(cluster);
    if (set == nullptr) {
      return kResultOutOfMemory;
    }
  }
  const uint32_t count = source->m_materials.count();
  if (set->m_materials.resize(count) != kResultOk) {
    if (*inOutSet == nullptr) {
      cluster.deleteObject(static_cast<PBase*>(set));
    }
    return kResultOutOfMemory;
  }
  for (uint32_t i = 0; i < count; ++i) {
    PMaterial* material = source->m_materials[i];
    PMaterial* slot = material;
    if (material != nullptr &&
        f.copies(PTypedObject{static_cast<PBase*>(material), &PMaterial::staticClassDescriptor()})) {
      slot = static_cast<PMaterial*>(static_cast<PBase*>(h.findClone(static_cast<PBase*>(material))));
      if (slot == nullptr && material->m_effect != nullptr) {
        slot = PRendering::PEffect::createMaterial(*material->m_effect, cluster);
        if (slot != nullptr) {
          if (slot->m_parameterBuffer != nullptr && material->m_parameterBuffer != nullptr &&
              slot->m_parameterBuffer != material->m_parameterBuffer &&
              slot->m_parameterBufferSize >= material->m_parameterBufferSize) {
            std::memcpy(slot->m_parameterBuffer, material->m_parameterBuffer, material->m_parameterBufferSize);
          }
          h.addClone(static_cast<PBase*>(material), static_cast<PBase*>(slot), &PMaterial::staticClassDescriptor());
        }
      }
    }
    set->m_materials[i] = slot;
  }
  h.addClone(static_cast<const PBase*>(source), static_cast<PBase*>(set), &PRendering::PMaterialSet::staticClassDescriptor());
  *inOutSet = set;
  return kResultOk;
}

PPhysics::PPhysicsRigidBody* findRigidBodyForMatrix(const PWorldMatrix* matrix, const PCluster& cluster) {
  if (matrix == nullptr) {
    return nullptr;
  }
  for (PClusterObjectIterator it(cluster, PPhysics::PPhysicsRigidBody::staticClassDescriptor()); it.valid();
       it.next()) {
    auto* body = static_cast<PPhysics::PPhysicsRigidBody*>(static_cast<PBase*>(it.object()));
    if (body->m_targetNode == nullptr) {
      if (body->m_targetWorldMatrix == matrix) {
        return body;
      }
      continue;
    }
    for (const PNode* node = body->m_targetNode; node != nullptr; node = node->m_parent) {
      if (node->m_worldMatrix == matrix) {
        return body;
      }
    }
  }
  return nullptr;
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
