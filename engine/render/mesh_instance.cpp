#include "engine/render/mesh_instance.h"

#include <cstring>
#include <new>

#include "engine/cluster/cluster.h"
#include "engine/container/string_helpers.h"
#include "engine/reflection/builtin_types.h"
#include "engine/reflection/caller.h"
#include "engine/reflection/class_templates.h"
#include "engine/reflection/data_member.h"
#include "engine/render/mesh.h"
#include "engine/scene/world_matrix.h"
#include "engine/script/callers.h"

namespace Radad::PRendering {

namespace {

constexpr PMatrix4 kIdentity{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

// out = a x b for matrices of rows X, Y, Z, T (points are row vectors).
PMatrix4 multiply(const PMatrix4& a, const PMatrix4& b) {
  PMatrix4 out;
  for (uint32_t row = 0; row < 4; ++row) {
    for (uint32_t column = 0; column < 4; ++column) {
      float sum = 0.0f;
      for (uint32_t k = 0; k < 4; ++k) {
        sum += a.m_elements[row * 4 + k] * b.m_elements[k * 4 + column];
      }
      out.m_elements[row * 4 + column] = sum;
    }
  }
  return out;
}

PMatrix4 expand(const PWorldMatrix& matrix) {
  float rows[4][4];
  matrix.getMatrix(rows);
  PMatrix4 out;
  std::memcpy(out.m_elements, rows, sizeof rows);
  return out;
}

// The global matrix of each bone into stack[1 + bone]; stack[0] is the root's
// parent (the world matrix, or the identity when the pose is in world space).
void computeGlobalMatrices(const PMeshInstance& instance, PMatrix4* stack, uint32_t count) {
  const bool world = (instance.m_flags & 1u) == 0 && instance.m_localToWorldMatrix != nullptr;
  stack[0] = world ? expand(*instance.m_localToWorldMatrix) : kIdentity;
  for (uint32_t i = 0; i < count && i < instance.m_currentPose.count(); ++i) {
    const int32_t parent = instance.m_mesh != nullptr ? instance.m_mesh->matrixParent(i) : -1;
    // A parent listed after its child is read as the root's parent.
    const uint32_t from = parent >= 0 && static_cast<uint32_t>(parent) < i ? static_cast<uint32_t>(parent) + 1 : 0;
    stack[i + 1] = multiply(instance.m_currentPose[i], stack[from]);
  }
}

void registerStreamBinding(PClassDescriptor& d) {
  using T = PMeshInstanceSegmentStreamBinding;
  static PClassDataMember hash(d, PTypeDefault<uint16_t>::getType(), "m_nameHash", compiledMemberOffset(&T::m_nameHash), 0);
  static PClassDataMember index(d, PTypeDefault<uint8_t>::getType(), "m_index", compiledMemberOffset(&T::m_index), 0);
  static PClassDataMember inputSet(d, PTypeDefault<uint8_t>::getType(), "m_inputSet", compiledMemberOffset(&T::m_inputSet), 0);
}

PWorldMatrix* scriptLocalToWorldMatrix(PMeshInstance& instance) { return instance.m_localToWorldMatrix; }

void registerMeshInstance(PClassDescriptor& d) {
  using T = PMeshInstance;
  // The world matrix an instance is placed by, as instantiation and the
  // entity lookup ask any placed object for it.
  static PMethodCallerConcrete<decltype(&scriptLocalToWorldMatrix)> matrixCaller(&scriptLocalToWorldMatrix);
  static PClassCallable record;
  if (d.findOwnMethod("getLocalToWorldMatrix") == nullptr) {
    d.addMethod(record, "getLocalToWorldMatrix", &matrixCaller);
  }
  static PClassDataMember mesh(d, PGeometry::PMesh::staticClassDescriptor(), "m_mesh", compiledMemberOffset(&T::m_mesh),
                               kMemberPointer | kMemberReadOnly);
  static PClassDataMember matrix(d, PWorldMatrix::staticClassDescriptor(), "m_localToWorldMatrix",
                                 compiledMemberOffset(&T::m_localToWorldMatrix), kMemberPointer);
  static PClassDataMember materials(d, PMaterialSet::staticClassDescriptor(), "m_materialSet",
                                    compiledMemberOffset(&T::m_materialSet), kMemberPointer);
  static PClassDataMember bounds(d, PMeshInstanceBounds::staticClassDescriptor(), "m_bounds",
                                 compiledMemberOffset(&T::m_bounds), kMemberPointer);
  static PClassDataMember flags(d, PTypeDefault<uint32_t>::getType(), "m_flags", compiledMemberOffset(&T::m_flags), 0);
}

void registerBounds(PClassDescriptor& d) {
  using T = PMeshInstanceBounds;
  PType& f32 = PTypeDefault<float>::getType();
  static PClassDataMemberArrayFixedSize min(d, f32, "m_min", compiledMemberOffset(&T::m_min), 0, 4, 3);
  static PClassDataMember matrix(d, PWorldMatrix::staticClassDescriptor(), "m_worldMatrix",
                                 compiledMemberOffset(&T::m_worldMatrix), kMemberPointer);
  static PClassDataMemberArrayFixedSize size(d, f32, "m_size", compiledMemberOffset(&T::m_size), 0, 4, 3);
  static PClassDataMember instance(d, PMeshInstance::staticClassDescriptor(), "m_meshInstance",
                                   compiledMemberOffset(&T::m_meshInstance), kMemberPointer);
}

void registerAttachPoint(PClassDescriptor& d) {
  using T = PMeshInstanceAttachPoint;
  static PClassDataMember destination(d, PWorldMatrix::staticClassDescriptor(), "m_destination",
                                      compiledMemberOffset(&T::m_destination), kMemberPointer);
  static PClassDataMember source(d, PMeshInstance::staticClassDescriptor(), "m_source",
                                 compiledMemberOffset(&T::m_source), kMemberPointer);
  static PClassDataMember index(d, PTypeDefault<uint32_t>::getType(), "m_sourceMatrixIndex",
                                compiledMemberOffset(&T::m_sourceMatrixIndex), 0);
}

// Mesh instances are built for a mesh only; a cluster deleting one still runs
// its destructor (the pose and contexts are its own).
class PMeshInstanceDescriptor final : public PClassDescriptorWithoutDefaultConstructor<PMeshInstance> {
public:
  PMeshInstanceDescriptor() : PClassDescriptorWithoutDefaultConstructor<PMeshInstance>("PMeshInstance", registerMeshInstance) {}
  void destructInPlace(void* base) override {
    reinterpret_cast<PMeshInstance*>(static_cast<uint8_t*>(base) - compiledOffsetToBase<PMeshInstance>())->~PMeshInstance();
  }
};

} // namespace

PMeshInstanceSegmentStreamBinding::~PMeshInstanceSegmentStreamBinding() { releaseString(&m_name.m_buffer); }

PMeshInstanceSegmentContext::PMeshInstanceSegmentContext() { m_streamBindings.resize(0); }

PMeshInstance::PMeshInstance(PGeometry::PMesh* mesh) : m_mesh(mesh) {
  if (mesh != nullptr) {
    m_materialSet = &mesh->m_defaultMaterials;
    bindMesh(mesh);
  }
}

PMeshInstance::~PMeshInstance() = default;

PMeshInstance* PMeshInstance::constructInPlace(void* memory, PGeometry::PMesh* mesh) {
  if (memory == nullptr) {
    return nullptr;
  }
  auto* instance = ::new (memory) PMeshInstance(nullptr);
  if (mesh != nullptr && instance->bindMesh(mesh) != kResultOk) {
    instance->~PMeshInstance();
    return nullptr;
  }
  return instance;
}

PResult PMeshInstance::bindMesh(PGeometry::PMesh* mesh) {
  if (mesh == nullptr) {
    return kResultNullArgument;
  }
  const uint32_t segments = mesh->segmentCount();
  if (segments != m_segmentContext.count()) {
    PArray<PMeshInstanceSegmentContext> contexts;
    if (contexts.resize(segments) != kResultOk) {
      return kResultOutOfMemory;
    }
    for (uint32_t i = 0; i < segments; ++i) {
      contexts[i].m_segmentIndex = i;
    }
    m_segmentContext = std::move(contexts);
  }
  const uint32_t bones = mesh->matrixCount();
  if (bones != m_currentPose.count() || m_currentPose.isBorrowed()) {
    PArray<PMatrix4> pose;
    if (pose.resize(bones) != kResultOk) {
      return kResultOutOfMemory;
    }
    m_currentPose = std::move(pose);
  }
  for (uint32_t i = 0; i < bones; ++i) {
    m_currentPose[i] = mesh->m_defaultPose[i];
  }
  m_mesh = mesh;
  m_materialSet = &mesh->m_defaultMaterials;
  if (bones > 0) {
    if (m_prevGlobalMatrixStack.count() != bones + 1 && m_prevGlobalMatrixStack.resize(bones + 1) != kResultOk) {
      return kResultOutOfMemory;
    }
    computeGlobalMatrices(*this, m_prevGlobalMatrixStack.data(), bones);
  }
  return kResultOk;
}

PMatrix4& PMeshInstance::getBoneWorldMatrix(PMatrix4& out, uint32_t boneIndex, bool modelSpace) const {
  const uint32_t bones = m_mesh != nullptr ? m_mesh->matrixCount() : 0;
  if (boneIndex >= bones || boneIndex >= m_currentPose.count()) {
    out = kIdentity;
    return out;
  }
  PMatrix4 result = m_currentPose[boneIndex];
  // Up through the parents; a chain longer than the skeleton is a loop in
  // loaded data and ends there.
  int32_t parent = m_mesh->matrixParent(boneIndex);
  for (uint32_t steps = 0; parent >= 0 && steps < bones; ++steps) {
    if (static_cast<uint32_t>(parent) >= m_currentPose.count()) {
      break;
    }
    result = multiply(result, m_currentPose[static_cast<uint32_t>(parent)]);
    parent = m_mesh->matrixParent(static_cast<uint32_t>(parent));
  }
  if (!modelSpace && (m_flags & 1u) == 0 && m_localToWorldMatrix != nullptr) {
    result = multiply(result, expand(*m_localToWorldMatrix));
  }
  out = result;
  return out;
}

PMeshInstanceBounds& PMeshInstanceBounds::initForInstance(const PMeshInstance& instance) {
  m_worldMatrix = instance.m_localToWorldMatrix;
  m_meshInstance = const_cast<PMeshInstance*>(&instance);
  const PMeshInstanceBounds* current = instance.m_bounds;
  for (uint32_t i = 0; i < 3; ++i) {
    m_min[i] = current != nullptr ? current->m_min[i] : 0.0f;
    m_size[i] = current != nullptr ? current->m_size[i] : 0.0f;
  }
  return *this;
}

PClassDescriptor& PMeshInstanceSegmentStreamBinding::staticClassDescriptor() {
  static PClassDescriptorConcrete<PMeshInstanceSegmentStreamBinding> d("PMeshInstanceSegmentStreamBinding",
                                                                       registerStreamBinding);
  return d;
}

PClassDescriptor& PMeshInstanceSegmentContext::staticClassDescriptor() {
  static PClassDescriptorConcrete<PMeshInstanceSegmentContext> d("PMeshInstanceSegmentContext", nullptr);
  return d;
}

PClassDescriptor& PMeshInstance::staticClassDescriptor() {
  static PMeshInstanceDescriptor d;
  return d;
}

PClassDescriptor& PMeshInstanceBounds::staticClassDescriptor() {
  static PClassDescriptorConcrete<PMeshInstanceBounds> d("PMeshInstanceBounds", registerBounds);
  return d;
}

PClassDescriptor& PMeshInstanceAttachPoint::staticClassDescriptor() {
  static PClassDescriptorConcrete<PMeshInstanceAttachPoint> d("PMeshInstanceAttachPoint", registerAttachPoint);
  return d;
}

void registerMeshInstanceClasses() {
  PClassDescriptor* const classes[] = {
      &PGeometry::PMesh::staticClassDescriptor(),
      &PMeshInstanceSegmentStreamBinding::staticClassDescriptor(),
      &PMeshInstanceSegmentContext::staticClassDescriptor(),
      &PMeshInstance::staticClassDescriptor(),
      &PMeshInstanceBounds::staticClassDescriptor(),
      &PMeshInstanceAttachPoint::staticClassDescriptor(),
  };
  for (PClassDescriptor* cls : classes) {
    cls->registerClass();
  }
}

} // namespace Radad::PRendering

namespace Radad {

PRendering::PMeshInstance* PCluster::createMeshInstance(PGeometry::PMesh* mesh) {
  PClassDescriptor& cls = PRendering::PMeshInstance::staticClassDescriptor();
  cls.makeReady();
  PInstanceList* list = allocateInstanceList(cls.m_size, 1, &cls, 0);
  if (list == nullptr) {
    return nullptr;
  }
  PRendering::PMeshInstance* instance = PRendering::PMeshInstance::constructInPlace(list->m_storage, mesh);
  if (instance == nullptr) {
    // Nothing was built in the slot: the list goes back without destroying it.
    list->m_liveCount = 0;
    releaseIfEmpty(list);
    return nullptr;
  }
  return instance;
}

} // namespace Radad
