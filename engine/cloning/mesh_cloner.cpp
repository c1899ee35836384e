// The cloner's copies of mesh instances, LOD groups, occluder instances and
// rigid bodies (declared in cloner.h).
#include <cstring>

#include "engine/cloning/cloner.h"
#include "engine/cloning/map_pair.h"
#include "engine/container/string_helpers.h"
#include "engine/physics/physics_globals.h"
#include "engine/physics/physics_objects.h"
#include "engine/reflection/class_descriptor.h"
#include "engine/render/gpu/effect.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_instance.h"
#include "engine/render/scene/lod_group.h"
#include "engine/render/scene/occluder.h"
#include "engine/scene/node.h"
#include "engine/scene/world_matrix.h"

namespace Radad::PCloning {

using PRendering::PMeshInstance;
using PRendering::PMeshInstanceAttachPoint;
using PRendering::PMeshInstanceBounds;
using PRendering::PMeshInstanceSegmentStreamBinding;
using POccluderGeometry::POccluderGeometryInstance;

namespace {

template <class T>
T* as(void* base) {
  return static_cast<T*>(static_cast<PBase*>(base));
}

void deleteFrom(PCluster& cluster, const void* object) {
  if (object != nullptr) {
    cluster.deleteObject(const_cast<void*>(object));
  }
}

// The first node of the cluster whose world matrix is the matrix.
PNode* findNodeByWorldMatrix(const PCluster& cluster, const PWorldMatrix* matrix) {
  for (PClusterObjectIterator it(cluster, PNode::staticClassDescriptor()); it.valid(); it.next()) {
    PNode* node = as<PNode>(it.object());
    if (node->m_worldMatrix == matrix) {
      return node;
    }
  }
  return nullptr;
}

// A new mesh instance for the mesh: from the pool's free slots first, else
// its own one-object list.
PMeshInstance* newMeshInstance(PCluster& cluster, PInstanceList* pool, PGeometry::PMesh* mesh) {
  if (void* slot = PCluster::takeFreeSlot(pool)) {
    PMeshInstance* instance = PMeshInstance::constructInPlace(slot, mesh);
    if (instance != nullptr) {
      return instance;
    }
    PCluster::giveBackFreeSlot(pool, slot);
    return nullptr;
  }
  return cluster.createMeshInstance(mesh);
}

// The first instance of the mesh with bounds in the cluster, other than skip.
const PMeshInstanceBounds* boundsOfSameMesh(const PCluster& cluster, const PGeometry::PMesh* mesh,
                                            const PMeshInstance* skip) {
  for (PClusterObjectIterator it(cluster, PMeshInstance::staticClassDescriptor()); it.valid(); it.next()) {
    const PMeshInstance* other = as<PMeshInstance>(it.object());
    if (other != skip && other->m_mesh == mesh && other->m_bounds != nullptr) {
      return other->m_bounds;
    }
  }
  return nullptr;
}

// Copies the source's stream bindings, segment by segment, into bindings
// made together in the cluster. The bindings made, or 13.
PResult cloneStreamBindings(const PMeshInstance& source, PMeshInstance& copy, PCluster& cluster) {
  PClassDescriptor& cls = PMeshInstanceSegmentStreamBinding::staticClassDescriptor();
  const uint32_t segments = source.m_segmentContext.count() < copy.m_segmentContext.count()
                                ? source.m_segmentContext.count()
                                : copy.m_segmentContext.count();
  for (uint32_t s = 0; s < segments; ++s) {
    auto& from = const_cast<PSharray<PMeshInstanceSegmentStreamBinding*>&>(source.m_segmentContext[s].m_streamBindings);
    const uint32_t n = from.count();
    if (n == 0) {
      continue;
    }
    void* first = cluster.createObjects(n, &cls, 0);
    if (first == nullptr) {
      return kResultOutOfMemory;
    }
    auto* made = as<PMeshInstanceSegmentStreamBinding>(first);
    PSharray<PMeshInstanceSegmentStreamBinding*>& to = copy.m_segmentContext[s].m_streamBindings;
    const uint32_t kept = to.count();
    if (to.resize(kept + n) != kResultOk) {
      for (uint32_t i = 0; i < n; ++i) {
        cluster.deleteObject(static_cast<PBase*>(&made[i]));
      }
      return kResultOutOfMemory;
    }
    for (uint32_t i = 0; i < n; ++i) {
      const PMeshInstanceSegmentStreamBinding* binding = *from.element(i);
      PMeshInstanceSegmentStreamBinding& target = made[i];
      *to.element(kept + i) = &target;
      if (binding == nullptr) {
        continue;
      }
      target.m_renderDataType = binding->m_renderDataType;
      target.m_nameHash = binding->m_nameHash;
      target.m_index = binding->m_index;
      target.m_inputSet = binding->m_inputSet;
      if (binding->m_name.c_str() != nullptr && setStringMember(&target.m_name.m_buffer, binding->m_name.c_str()) != 0) {
        return kResultOutOfMemory;
      }
    }
  }
  return kResultOk;
}

bool isListed(const PArray<PRendering::PMaterial*>* list, const PRendering::PMaterial* material) {
  for (uint32_t i = 0; list != nullptr && i < list->count(); ++i) {
    if ((*list)[i] == material) {
      return true;
    }
  }
  return false;
}

// Deletes the instance's material set when it was made for the instance
// (neither the mesh's own nor sourceSet), with the materials in it that are
// not sourceSet's in the same slot nor in keep; the instance then has no set.
void deleteOwnMaterialSet(PCluster& cluster, PMeshInstance& instance, const PRendering::PMaterialSet* sourceSet,
                          const PArray<PRendering::PMaterial*>* keep) {
  PRendering::PMaterialSet* set = instance.m_materialSet;
  const PRendering::PMaterialSet* meshSet = instance.m_mesh != nullptr ? &instance.m_mesh->m_defaultMaterials : nullptr;
  const bool own = set != nullptr && set != sourceSet && set != meshSet;
  // A source without a set drew with its mesh's.
  const PRendering::PMaterialSet* reference = sourceSet != nullptr ? sourceSet : meshSet;
  if (own) {
    for (uint32_t i = 0; i < set->m_materials.count(); ++i) {
      PRendering::PMaterial* material = set->m_materials[i];
      const bool shared =
          reference != nullptr && i < reference->m_materials.count() && reference->m_materials[i] == material;
      if (material != nullptr && !shared && !isListed(keep, material)) {
        cluster.deleteObject(static_cast<PBase*>(material));
      }
    }
    cluster.deleteObject(static_cast<PBase*>(set));
  }
  instance.m_materialSet = nullptr;
}

void deleteStreamBindings(PCluster& cluster, PMeshInstance& instance) {
  for (PRendering::PMeshInstanceSegmentContext& context : instance.m_segmentContext) {
    for (uint32_t i = 0; i < context.m_streamBindings.count(); ++i) {
      deleteFrom(cluster, static_cast<PBase*>(*context.m_streamBindings.element(i)));
    }
    context.m_streamBindings.resize(0);
  }
}

// Points every matrix user at the matrix; a different matrix it held before
// is deleted from the cluster.
void pointMatrixUsers(PCluster& cluster, PSharray<void*>& users, PWorldMatrix* matrix) {
  for (uint32_t i = 0; i < users.count(); ++i) {
    void* user = *users.element(i);
    if (user == nullptr) {
      continue;
    }
    PWorldMatrix** slot = matrixUserSlot(user);
    if (*slot != nullptr && *slot != matrix) {
      cluster.deleteObject(static_cast<PBase*>(*slot));
    }
    *slot = matrix;
  }
}

PResult appendNonNull(PSharray<void*>& to, const PSharray<void*>& fromConst) {
  auto& from = const_cast<PSharray<void*>&>(fromConst);
  for (uint32_t i = 0; i < from.count(); ++i) {
    void* object = *from.element(i);
    if (object != nullptr && to.addUnique(object) == kResultOutOfMemory) {
      return kResultOutOfMemory;
    }
  }
  return kResultOk;
}

} // namespace

PWorldMatrix** matrixUserSlot(void* user) {
  // Occluder instances and the other matrix users keep their world matrix
  // in their second word.
  return &as<POccluderGeometryInstance>(user)->m_localToWorldMatrix;
}

PResult cloneMeshInstance(PInstanceCloner* cloner, PMeshInstance* source, PCluster& targetCluster,
                          PCluster* sourceCluster, PMeshInstanceCloneRecord& record, PCloneHistoryBase* history,
                          PCloneFilter* filter) {
  if (source == nullptr) {
    return kResultNullArgument;
  }
  PCloneFilter fallback;
  PCloneFilter& f = filter != nullptr ? *filter : fallback;
  f.defaultIfEmpty();
  PCloneHistoryBase& h = historyOrNull(history);
  PClassDescriptor& instanceClass = PMeshInstance::staticClassDescriptor();
  PWorldMatrix* const sourceMatrix = source->m_localToWorldMatrix;

  auto* copy = as<PMeshInstance>(h.findClone(static_cast<PBase*>(source)));
  if (copy == nullptr) {
    copy = newMeshInstance(targetCluster, record.m_meshInstancePool, source->m_mesh);
    if (copy == nullptr) {
      return kResultOutOfMemory;
    }
    bool matrixMade = false;
    PWorldMatrix* matrix = cloneWorldMatrix(targetCluster, record.m_newMatrix, history, sourceMatrix, &matrixMade);
    if (matrix == nullptr) {
      targetCluster.deleteObject(static_cast<PBase*>(copy));
      return kResultOutOfMemory;
    }
    copy->m_localToWorldMatrix = matrix;

    PMeshInstanceBounds* bounds = record.m_bounds;
    const bool boundsMade = bounds == nullptr;
    if (bounds == nullptr) {
      bounds = as<PMeshInstanceBounds>(PCluster::createFromFreeSlot(record.m_boundsPool));
    }
    if (bounds == nullptr) {
      bounds = as<PMeshInstanceBounds>(createObject(targetCluster, PMeshInstanceBounds::staticClassDescriptor()).m_base);
    }
    // Whatever this call made goes again when a later step fails.
    const auto undo = [&](PResult result) {
      deleteStreamBindings(targetCluster, *copy);
      if (boundsMade && bounds != nullptr) {
        targetCluster.deleteObject(static_cast<PBase*>(bounds));
      }
      if (matrixMade) {
        targetCluster.deleteObject(static_cast<PBase*>(matrix));
      }
      targetCluster.deleteObject(static_cast<PBase*>(copy));
      return result;
    };
    if (bounds == nullptr) {
      return undo(kResultOutOfMemory);
    }
    copy->m_bounds = bounds;
    bounds->m_meshInstance = copy;
    bounds->m_worldMatrix = matrix;

    const PMeshInstanceBounds* values = source->m_bounds;
    if (values == nullptr && cloner != nullptr) {
      if (PCluster* meshCluster = cloner->clusterForMesh(source->m_mesh)) {
        values = boundsOfSameMesh(*meshCluster, source->m_mesh, copy);
      }
    }
    if (values != nullptr) {
      std::memcpy(bounds->m_min, values->m_min, sizeof bounds->m_min);
      std::memcpy(bounds->m_size, values->m_size, sizeof bounds->m_size);
    }

    PRendering::PMaterialSet* set = nullptr;
    if (source->m_materialSet != nullptr &&
        f.copies(PTypedObject{static_cast<PBase*>(source->m_materialSet),
                              &PRendering::PMaterialSet::staticClassDescriptor()})) {
      if (cloneMaterialSet(source->m_materialSet, targetCluster, &set, history, &f) != kResultOk) {
        set = nullptr;
      }
    }
    if (set == nullptr) {
      set = source->m_materialSet;
    }
    if (set == nullptr && source->m_mesh != nullptr) {
      set = &source->m_mesh->m_defaultMaterials;
    }
    copy->m_materialSet = set;

    if (cloneStreamBindings(*source, *copy, targetCluster) != kResultOk) {
      deleteOwnMaterialSet(targetCluster, *copy, source->m_materialSet, nullptr);
      return undo(kResultOutOfMemory);
    }
    copy->m_flags = source->m_flags;
    h.addClone(static_cast<PBase*>(source), static_cast<PBase*>(copy), &instanceClass);
  }

  record.m_copy = copy;
  record.m_newMatrix = copy->m_localToWorldMatrix;
  record.m_sourceMatrix = sourceMatrix;
  record.m_bounds = copy->m_bounds;

  if (sourceMatrix != nullptr && sourceCluster != nullptr) {
    PClassDescriptor& attachClass = PMeshInstanceAttachPoint::staticClassDescriptor();
    for (PClusterObjectIterator it(*sourceCluster, attachClass); it.valid(); it.next()) {
      auto* point = as<PMeshInstanceAttachPoint>(it.object());
      if (point->m_destination != sourceMatrix) {
        continue;
      }
      if (h.findClone(static_cast<PBase*>(point)) == nullptr && f.copies(PTypedObject{nullptr, &attachClass})) {
        auto* made = as<PMeshInstanceAttachPoint>(createObject(targetCluster, attachClass).m_base);
        if (made == nullptr) {
          return kResultOutOfMemory;
        }
        made->m_source = point->m_source;
        made->m_sourceMatrixIndex = point->m_sourceMatrixIndex;
        made->m_destination = copy->m_localToWorldMatrix;
        record.m_attachPoint = made;
        h.addClone(static_cast<PBase*>(point), static_cast<PBase*>(made), &attachClass);
      }
      break;
    }
    if (f.copies(PTypedObject{nullptr, &POccluderGeometryInstance::staticClassDescriptor()})) {
      if (PNode* node = findNodeByWorldMatrix(*sourceCluster, sourceMatrix)) {
        const PResult result =
            cloneAttachedOccluders(cloner, node, *sourceCluster, targetCluster, record, history, &f);
        if (result != kResultOk) {
          return result;
        }
      }
    }
  }

  pointMatrixUsers(targetCluster, record.m_matrixUsers, copy->m_localToWorldMatrix);

  // Dynamic geometry: modifier networks make no per-cluster instances in
  // this engine, so the copy draws through the source's dynamic instance.
  if (copy->m_dynamicMeshInstance == nullptr) {
    copy->m_dynamicMeshInstance = source->m_dynamicMeshInstance;
  }

  if (sourceCluster != nullptr && record.m_rigidBody == nullptr && sourceMatrix != nullptr) {
    if (PPhysics::PPhysicsRigidBody* body = findRigidBodyForMatrix(sourceMatrix, *sourceCluster)) {
      auto* known = as<PPhysics::PPhysicsRigidBody>(h.findClone(static_cast<PBase*>(body)));
      record.m_rigidBody = known != nullptr ? known : cloneRigidBody(cloner, *body, targetCluster, copy->m_localToWorldMatrix);
      if (record.m_rigidBody == nullptr) {
        return kResultOutOfMemory;
      }
    }
  }
  return kResultOk;
}

PResult cloneOccluderGeometryInstance(POccluderGeometryInstance* source, PCluster& cluster, PCloneRecord& record,
                                      PCloneHistoryBase* history) {
  (void)history;
  if (source == nullptr) {
    return kResultNullArgument;
  }
  auto* copy = as<POccluderGeometryInstance>(record.m_copy);
  if (copy == nullptr) {
    copy = as<POccluderGeometryInstance>(createObject(cluster, POccluderGeometryInstance::staticClassDescriptor()).m_base);
    if (copy == nullptr) {
      return kResultOutOfMemory;
    }
    copy->m_geometry = source->m_geometry;
    PWorldMatrix* matrix = record.m_newMatrix;
    if (matrix == nullptr) {
      matrix = as<PWorldMatrix>(createObject(cluster, PWorldMatrix::staticClassDescriptor()).m_base);
      if (matrix == nullptr) {
        cluster.deleteObject(static_cast<PBase*>(copy));
        return kResultOutOfMemory;
      }
    }
    copy->m_localToWorldMatrix = matrix;
  }
  record.m_copy = static_cast<PBase*>(copy);
  record.m_newMatrix = copy->m_localToWorldMatrix;
  record.m_sourceMatrix = source->m_localToWorldMatrix;
  return kResultOk;
}

PResult cloneAttachedOccluders(PInstanceCloner* cloner, PNode* node, PCluster& sourceCluster, PCluster& targetCluster,
                               PMeshInstanceCloneRecord& meshRecord, PCloneHistoryBase* history, PCloneFilter* filter) {
  if (node == nullptr) {
    return kResultNullArgument;
  }
  if (node->m_worldMatrix != nullptr) {
    for (PClusterObjectIterator it(sourceCluster, POccluderGeometryInstance::staticClassDescriptor()); it.valid();
         it.next()) {
      auto* occluder = as<POccluderGeometryInstance>(it.object());
      if (occluder->m_localToWorldMatrix != node->m_worldMatrix) {
        continue;
      }
      PCloneRecord record;
      record.m_newMatrix = meshRecord.m_newMatrix;
      const PResult result = cloneOccluderGeometryInstance(occluder, targetCluster, record, history);
      if (result != kResultOk) {
        return result;
      }
      auto* copy = as<POccluderGeometryInstance>(record.m_copy);
      if (copy->m_localToWorldMatrix != meshRecord.m_newMatrix) {
        deleteFrom(targetCluster, static_cast<PBase*>(copy->m_localToWorldMatrix));
      }
      copy->m_localToWorldMatrix = nullptr;
      if (meshRecord.m_matrixUsers.addUnique(static_cast<PBase*>(copy)) == kResultOutOfMemory) {
        targetCluster.deleteObject(static_cast<PBase*>(copy));
        return kResultOutOfMemory;
      }
    }
  }
  for (PNode* child = node->m_firstChild; child != nullptr; child = child->m_next) {
    const PResult result =
        cloneAttachedOccluders(cloner, child, sourceCluster, targetCluster, meshRecord, history, filter);
    if (result != kResultOk) {
      return result;
    }
  }
  return kResultOk;
}

PPhysics::PPhysicsRigidBody* cloneRigidBody(PInstanceCloner* cloner, const PPhysics::PPhysicsRigidBody& source,
                                            PCluster& cluster, PWorldMatrix* matrix) {
  using namespace PPhysics;
  auto* model = as<PPhysicsModel>(createObject(cluster, PPhysicsModel::staticClassDescriptor()).m_base);
  if (model == nullptr) {
    return nullptr;
  }
  auto* body = as<PPhysicsRigidBody>(createObject(cluster, PPhysicsRigidBody::staticClassDescriptor()).m_base);
  if (body == nullptr) {
    cluster.deleteObject(static_cast<PBase*>(model));
    return nullptr;
  }
  auto* world = cloner != nullptr ? static_cast<PPhysicsWorld*>(cloner->m_physicsWorld) : nullptr;
  if (world != nullptr && cloner->m_addToPhysicsWorld != 0 && getPhysicsGlobals()->ready) {
    (void)world->addModel(model);
  }
  (void)body->setRigidBodyType(source.m_rigidBodyType);
  body->setMass(source.m_mass);
  if (source.m_material != nullptr) {
    auto* material = as<PPhysicsMaterial>(createObject(cluster, PPhysicsMaterial::staticClassDescriptor()).m_base);
    if (material != nullptr) {
      material->m_dynamicFriction = source.m_material->m_dynamicFriction;
      material->m_staticFriction = source.m_material->m_staticFriction;
      material->m_restitution = source.m_material->m_restitution;
      body->setMaterial(material);
    }
  }
  body->m_targetNode = nullptr;
  body->m_targetWorldMatrix = matrix;
  auto& shapes = const_cast<PSharray<PPhysicsShape*>&>(source.m_shapes);
  if (body->m_shapes.resize(shapes.count()) == kResultOk) {
    for (uint32_t i = 0; i < shapes.count(); ++i) {
      PPhysicsShape* shape = *shapes.element(i);
      PPhysicsShape* made = nullptr;
      PClassDescriptor* cls = shape != nullptr ? shapeClassForKind(shape->m_shapeKind) : nullptr;
      if (cls != nullptr) {
        made = as<PPhysicsShape>(createObject(cluster, *cls).m_base);
        if (made != nullptr) {
          PClassDescriptor::copyMembers(*cls, static_cast<const PBase*>(shape), static_cast<PBase*>(made));
        }
      }
      *body->m_shapes.element(i) = made;
    }
  }
  if (source.m_rigidBodyType == kRigidBodyDynamic) {
    const float (&p)[3][4] = source.m_massFrameTransform;
    const float rows[4][4] = {{p[0][3], p[1][3], p[2][3], 0.0f},
                              {p[0][0], p[0][1], p[0][2], 0.0f},
                              {p[1][0], p[1][1], p[1][2], 0.0f},
                              {p[2][0], p[2][1], p[2][2], 1.0f}};
    body->setTransform(rows);
    std::memcpy(body->m_inertiaTensor, source.m_inertiaTensor, sizeof body->m_inertiaTensor);
    std::memcpy(body->m_initialLinearVelocity, source.m_initialLinearVelocity, sizeof body->m_initialLinearVelocity);
    std::memcpy(body->m_initialAngularVelocity, source.m_initialAngularVelocity, sizeof body->m_initialAngularVelocity);
    body->setMaterial(body->m_material);
    body->setLinearDamping(source.m_linearDamping);
    body->setAngularDamping(source.m_angularDamping);
  }
  model->addRigidBody(body);
  (void)body->setRigidBodyType(source.m_rigidBodyType);
  return body;
}

void destroyClonedRigidBody(PCluster& cluster, PPhysics::PPhysicsRigidBody* body) {
  using namespace PPhysics;
  if (body == nullptr) {
    return;
  }
  for (uint32_t i = 0; i < body->m_shapes.count(); ++i) {
    deleteFrom(cluster, static_cast<PBase*>(*body->m_shapes.element(i)));
  }
  body->m_shapes.releaseStorage();
  body->destroySimulationBody();
  PPhysicsMaterial* material = body->m_material;
  body->m_material = nullptr;
  deleteFrom(cluster, static_cast<PBase*>(material));
  if (PPhysicsModel* model = body->m_model) {
    if (model->m_firstRigidBody == body && body->m_next == nullptr) {
      if (model->m_world != nullptr) {
        model->m_world->removeModel(model);
      }
      cluster.deleteObject(static_cast<PBase*>(model));
    } else {
      // The model keeps its other bodies; this one leaves its list.
      for (PPhysicsRigidBody** link = &model->m_firstRigidBody; *link != nullptr; link = &(*link)->m_next) {
        if (*link == body) {
          *link = body->m_next;
          break;
        }
      }
    }
  }
  cluster.deleteObject(static_cast<PBase*>(body));
}

void deleteMeshInstanceCopy(PCluster& cluster, PMeshInstance* copy, const PRendering::PMaterialSet* sourceSet,
                            const PArray<PRendering::PMaterial*>* keep) {
  if (copy == nullptr) {
    return;
  }
  deleteStreamBindings(cluster, *copy);
  if (copy->m_bounds != nullptr && copy->m_bounds->m_meshInstance == copy) {
    cluster.deleteObject(static_cast<PBase*>(copy->m_bounds));
  }
  copy->m_bounds = nullptr;
  deleteOwnMaterialSet(cluster, *copy, sourceSet, keep);
  cluster.deleteObject(static_cast<PBase*>(copy));
}

PResult cloneLODGroup(PLOD::PLODGroup* source, PCluster& cluster, PLODGroupCloneRecord& record,
                      PCloneHistoryBase* history, PCloneFilter* filter) {
  using PLOD::PLODGroup;
  using PLOD::PLODLevel;
  if (source == nullptr) {
    return kResultNullArgument;
  }
  PCloneFilter fallback;
  PCloneFilter& f = filter != nullptr ? *filter : fallback;
  f.defaultIfEmpty();
  record.m_sourceMatrix = source->firstInstanceMatrix();

  const uint32_t levelCount = source->m_levels.count();
  PLODGroup* group = PLOD::createLODGroup(cluster, levelCount);
  if (group == nullptr) {
    return kResultOutOfMemory;
  }
  PArray<PMeshInstance*> listed;
  for (const PLODLevel* level : source->m_levels) {
    for (uint32_t i = 0; level != nullptr && i < level->m_meshInstances.count(); ++i) {
      if (level->m_meshInstances[i] != nullptr && listed.append(level->m_meshInstances[i]) != kResultOk) {
        return kResultOutOfMemory;
      }
    }
  }
  record.m_copy = group;
  PMapPairMap copies;
  PInstanceList* instancePool = nullptr;
  PInstanceList* boundsPool = nullptr;
  if (listed.count() != 0) {
    instancePool = cluster.reserveInstanceList(listed.count(), &PMeshInstance::staticClassDescriptor());
    boundsPool = cluster.reserveInstanceList(listed.count(), &PMeshInstanceBounds::staticClassDescriptor());
  }
  const auto releasePools = [&] {
    cluster.releaseIfEmpty(instancePool);
    cluster.releaseIfEmpty(boundsPool);
  };

  PMeshInstance* first = nullptr;
  PResult result = kResultOk;
  for (PMeshInstance* instance : listed) {
    PMeshInstanceCloneRecord temporary;
    temporary.m_newMatrix = record.m_sharedMatrix;
    temporary.m_meshInstancePool = instancePool;
    temporary.m_boundsPool = boundsPool;
    result = cloneMeshInstance(nullptr, instance, cluster, nullptr, temporary, history, &f);
    if (result != kResultOk) {
      break;
    }
    PMeshInstance* copy = temporary.m_copy;
    if (first == nullptr) {
      first = copy;
      record.m_sharedMatrix = copy->m_localToWorldMatrix;
    } else if (copy->m_localToWorldMatrix != record.m_sharedMatrix) {
      PWorldMatrix* stray = copy->m_localToWorldMatrix;
      deleteFrom(cluster, static_cast<PBase*>(stray));
      copy->m_localToWorldMatrix = record.m_sharedMatrix;
      if (copy->m_bounds != nullptr) {
        copy->m_bounds->m_worldMatrix = record.m_sharedMatrix;
      }
      for (uint32_t i = 0; i < temporary.m_matrixUsers.count(); ++i) {
        void* user = *temporary.m_matrixUsers.element(i);
        if (user != nullptr && *matrixUserSlot(user) == stray) {
          *matrixUserSlot(user) = record.m_sharedMatrix;
        }
      }
    }
    // Levels of one skeleton pose alike: a later level borrows the first's pose.
    if (first != copy && first->m_mesh != nullptr && copy->m_mesh != nullptr &&
        first->m_mesh->matrixCount() >= copy->m_mesh->matrixCount() &&
        first->m_currentPose.count() >= copy->m_mesh->matrixCount()) {
      const uint32_t n = copy->m_mesh->matrixCount();
      bool sameParents = copy->m_mesh->m_matrixParents.count() >= n && first->m_mesh->m_matrixParents.count() >= n;
      for (uint32_t i = 0; sameParents && i < n; ++i) {
        sameParents = copy->m_mesh->m_matrixParents[i] == first->m_mesh->m_matrixParents[i];
      }
      if (sameParents && n != 0) {
        copy->m_currentPose.setExternalStorage(first->m_currentPose.data(), static_cast<int32_t>(n));
      }
    }
    if (copies.insert(instance, copy) == kResultBatchFull ||
        appendNonNull(record.m_matrixUsers, temporary.m_matrixUsers) != kResultOk) {
      result = kResultOutOfMemory;
      break;
    }
    for (void* made : temporary.m_dynamicMeshInstances) {
      if (record.m_dynamicMeshInstances.addUnique(made) == kResultOutOfMemory) {
        result = kResultOutOfMemory;
      }
    }
    for (const PTypedObject& object : temporary.m_dynamicObjects) {
      if (record.m_dynamicObjects.append(object) != kResultOk) {
        result = kResultOutOfMemory;
      }
    }
    if (temporary.m_attachPoint != nullptr &&
        record.m_attachPoints.addUnique(static_cast<PBase*>(temporary.m_attachPoint)) == kResultOutOfMemory) {
      result = kResultOutOfMemory;
    }
    if (result != kResultOk) {
      break;
    }
  }
  if (result == kResultOk) {
    std::memcpy(group->m_minBounds, source->m_minBounds, sizeof group->m_minBounds);
    std::memcpy(group->m_maxBounds, source->m_maxBounds, sizeof group->m_maxBounds);
    group->m_blendRange = source->m_blendRange;
    group->m_lodMetricType = source->m_lodMetricType;
    group->m_lodBlendType = source->m_lodBlendType;
  }
  // The new levels are listed even after a failure, so that they are deleted with the rest.
  for (uint32_t l = 0; l < levelCount && l < group->m_levels.count(); ++l) {
    PLODLevel* to = group->m_levels[l];
    const PLODLevel* from = source->m_levels[l];
    if (record.m_dynamicObjects.append(PTypedObject{static_cast<PBase*>(to), &PLODLevel::staticClassDescriptor()}) !=
        kResultOk) {
      result = result == kResultOk ? kResultOutOfMemory : result;
    }
    if (from == nullptr) {
      continue;
    }
    to->m_minimumThreshold = from->m_minimumThreshold;
    to->m_maximumThreshold = from->m_maximumThreshold;
    if (to->m_meshInstances.resize(from->m_meshInstances.count()) != kResultOk) {
      result = result == kResultOk ? kResultOutOfMemory : result;
      continue;
    }
    for (uint32_t i = 0; i < from->m_meshInstances.count(); ++i) {
      auto* copy = static_cast<PMeshInstance*>(copies.value(from->m_meshInstances[i]));
      to->m_meshInstances[i] = copy;
      if (copy != nullptr) {
        copy->m_lodLevel = to;
      }
    }
  }
  record.m_firstMeshInstance = first;
  record.m_sharedMatrixAgain = record.m_sharedMatrix;
  copies.clear();
  releasePools();
  return result;
}

} // namespace Radad::PCloning
