#include "engine/gameplay/attachable_component.h"

#include <cstring>

#include "engine/container/string_helpers.h"
#include "engine/reflection/array_descriptor.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_instance.h"
#include "engine/reflection/builtin_types.h"
#include "engine/reflection/class_templates.h"
#include "engine/reflection/data_member.h"
#include "engine/scene/node.h"
#include "engine/scene/world_matrix.h"
#include "engine/script/callers.h"
#include "system/math/vec_math.h"

namespace Radad::PGameplay {

namespace {

void setIdentity(PMatrix4& m) {
  for (uint32_t i = 0; i < 16; ++i) {
    m.m_elements[i] = (i % 5 == 0) ? 1.0f : 0.0f;
  }
}

PTypedObject nullObject() { return PTypedObject{nullptr, &PBase::staticClassDescriptor()}; }

PTypedObject meshInstanceObject(PRendering::PMeshInstance& instance) {
  return PTypedObject{static_cast<PBase*>(&instance), &PRendering::PMeshInstance::staticClassDescriptor()};
}

// The first bone of the instance's mesh named exactly so (unnamed bones are
// passed over); -1 when none is, or without mesh.
int32_t findBone(const PRendering::PMeshInstance& instance, const char* name) {
  const PGeometry::PMesh* mesh = instance.getMesh();
  if (mesh == nullptr) {
    return -1;
  }
  for (uint32_t i = 0; i < mesh->matrixCount(); ++i) {
    const char* bone = mesh->matrixName(i);
    if (bone != nullptr && bone[0] != '\0' && std::strcmp(bone, name) == 0) {
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}

} // namespace

PAttachableComponent::PAttachableComponent()
    : m_targetObject(nullObject()), m_attachedObject(nullObject()) {
  m_componentType = &staticClassDescriptor();
  setIdentity(m_offsetMatrix);
}

PAttachableComponent::PAttachableComponent(const PAttachableComponent& other) : PComponent(other) { *this = other; }

PAttachableComponent& PAttachableComponent::operator=(const PAttachableComponent& other) {
  if (this != &other) {
    m_offsetMatrix = other.m_offsetMatrix;
    m_targetObject = other.m_targetObject;
    uintptr_t copy = 0;
    assignString(&copy, other.m_targetName.m_buffer);
    releaseString(&m_targetName.m_buffer);
    m_targetName.m_buffer = copy;
    m_nodeToUpdate = other.m_nodeToUpdate;
    m_boneIndex = other.m_boneIndex;
    m_attachedObject = other.m_attachedObject;
    m_isEnabled = other.m_isEnabled;
  }
  return *this;
}

PAttachableComponent::~PAttachableComponent() {
  releaseString(&m_targetName.m_buffer);
  m_targetName.m_buffer = 0;
}

bool PAttachableComponent::setTargetName(const char* name) {
  return setStringMember(&m_targetName.m_buffer, name) == kResultOk;
}

PResult PAttachableComponent::attachToNode(PNode* node, const char* name) {
  if (node == nullptr) {
    return kResultNullArgument;
  }
  PNode* found = node;
  if (name != nullptr && name[0] != '\0') {
    found = node->findChildNodeWithName(name);
    if (found == nullptr) {
      return kResultNotFound;
    }
  }
  // A copy first: a failed copy leaves the old attachment whole.
  uintptr_t copy = 0;
  if (name != nullptr && name[0] != '\0' && setStringMember(&copy, name) != kResultOk) {
    return kResultOutOfMemory;
  }
  releaseString(&m_targetName.m_buffer);
  m_targetName.m_buffer = copy;
  m_targetObject = PTypedObject{static_cast<PBase*>(node), &PNode::staticClassDescriptor()};
  m_attachedObject = PTypedObject{static_cast<PBase*>(found), &PNode::staticClassDescriptor()};
  m_boneIndex = -1;
  return kResultOk;
}

PResult PAttachableComponent::attachToBoneInMeshInstance(PRendering::PMeshInstance* instance, const char* boneName) {
  if (instance == nullptr) {
    return kResultNullArgument;
  }
  if (boneName == nullptr || boneName[0] == '\0') {
    PWorldMatrix* world = instance->getLocalToWorldMatrix();
    if (world == nullptr) {
      return kResultNotFound;
    }
    setTargetName(nullptr);
    m_targetObject = meshInstanceObject(*instance);
    m_boneIndex = -1;
    m_attachedObject = PTypedObject{static_cast<PBase*>(world), &PWorldMatrix::staticClassDescriptor()};
    return kResultOk;
  }
  const int32_t bone = findBone(*instance, boneName);
  if (bone < 0) {
    return kResultNotFound;
  }
  uintptr_t copy = 0;
  if (setStringMember(&copy, boneName) != kResultOk) {
    return kResultOutOfMemory;
  }
  releaseString(&m_targetName.m_buffer);
  m_targetName.m_buffer = copy;
  m_boneIndex = bone;
  m_targetObject = meshInstanceObject(*instance);
  m_attachedObject = m_targetObject;
  return kResultOk;
}

void PAttachableComponent::detach() {
  m_targetObject = nullObject();
  m_attachedObject = nullObject();
  setTargetName(nullptr);
  m_boneIndex = -1;
}

void PAttachableComponent::update() {
  if (!m_isEnabled) {
    return;
  }
  PWorldMatrix* entityMatrix = m_entity != nullptr ? m_entity->m_worldMatrix : nullptr;
  if ((entityMatrix == nullptr && m_nodeToUpdate == nullptr) || m_attachedObject.m_base == nullptr ||
      m_attachedObject.m_class == nullptr) {
    return;
  }
  float target[4][4];
  const PClassDescriptor& cls = *m_attachedObject.m_class;
  if (cls.isTypeOf(PWorldMatrix::staticClassDescriptor())) {
    static_cast<PWorldMatrix*>(static_cast<PBase*>(m_attachedObject.m_base))->getMatrix(target);
  } else if (cls.isTypeOf(PRendering::PMeshInstance::staticClassDescriptor())) {
    // Bone -1 lies past every skeleton: the identity.
    PMatrix4 bone;
    static_cast<PRendering::PMeshInstance*>(static_cast<PBase*>(m_attachedObject.m_base))
        ->getBoneWorldMatrix(bone, static_cast<uint32_t>(m_boneIndex), false);
    std::memcpy(target, bone.m_elements, sizeof target);
  } else if (cls.isTypeOf(PNode::staticClassDescriptor())) {
    static_cast<PNode*>(static_cast<PBase*>(m_attachedObject.m_base))->computeWorldMatrix(target);
  } else {
    return;
  }
  mat44 a;
  mat44 offset;
  std::memcpy(&a, target, sizeof a);
  std::memcpy(&offset, m_offsetMatrix.m_elements, sizeof offset);
  mat44 result;
  matrixMultiplyAffine(&a, &result, &offset);
  float rows[4][4];
  std::memcpy(rows, &result, sizeof rows);
  if (m_nodeToUpdate != nullptr) {
    m_nodeToUpdate->setMatricesForWorldMatrix(rows);
  } else {
    entityMatrix->setMatrix(rows);
  }
}

namespace {

using A = PAttachableComponent;

PResult scriptAttachToNode(A& a, PNode* node, const char* name) { return a.attachToNode(node, name); }
PResult scriptAttachToBone(A& a, PRendering::PMeshInstance* instance, const char* name) {
  return a.attachToBoneInMeshInstance(instance, name);
}
void scriptDetach(A& a) { a.detach(); }
void scriptUpdate(A& a) { a.update(); }
void scriptSetIsEnabled(A& a, bool enabled) { a.m_isEnabled = enabled; }
bool scriptGetIsEnabled(A& a) { return a.m_isEnabled; }
void scriptSetOffsetMatrix(A& a, PMatrix4& matrix) { std::memcpy(&a.m_offsetMatrix, &matrix, sizeof matrix); }
PMatrix4& scriptGetOffsetMatrix(A& a) { return a.m_offsetMatrix; }
const char* scriptGetTargetName(A& a) { return a.getTargetName(); }
PTypedObject scriptGetTargetObject(A& a) { return a.m_targetObject; }

void addMethodOnce(PClassDescriptor& d, PClassCallable& record, const char* name, PCaller* caller) {
  if (d.findOwnMethod(name) == nullptr) {
    d.addMethod(record, name, caller);
  }
}

void registerAttachable(PClassDescriptor& d) {
  static PClassDataMember offset(d, PClassDescriptorWrapper<PMatrix4>::getInstance(), "m_offsetMatrix",
                                 compiledMemberOffset<A, PMatrix4>(&A::m_offsetMatrix), 0);
  static PClassDataMember target(d, typedObjectType(), "m_targetObject",
                                 compiledMemberOffset<A, PTypedObject>(&A::m_targetObject), 0);
  static PClassDataMember name(d, stringClassDescriptor(), "m_targetName",
                               compiledMemberOffset<A, PString>(&A::m_targetName), 0);
  static PClassDataMember node(d, PNode::staticClassDescriptor(), "m_nodeToUpdate",
                               compiledMemberOffset<A, PNode*>(&A::m_nodeToUpdate), kMemberPointer);
  static PClassDataMember bone(d, PTypeDefault<int32_t>::getType(), "m_boneIndex",
                               compiledMemberOffset<A, int32_t>(&A::m_boneIndex), 0);
  static PClassDataMember attached(d, typedObjectType(), "m_attachedObject",
                                   compiledMemberOffset<A, PTypedObject>(&A::m_attachedObject), 0);
  static PClassDataMember enabled(d, PTypeDefault<bool>::getType(), "m_isEnabled",
                                  compiledMemberOffset<A, bool>(&A::m_isEnabled), 0);
  static PMethodCallerConcrete<decltype(&scriptAttachToNode), true> attachNode(&scriptAttachToNode);
  static PMethodCallerConcrete<decltype(&scriptAttachToBone), true> attachBone(&scriptAttachToBone);
  static PMethodCallerConcrete<decltype(&scriptDetach)> detachCaller(&scriptDetach);
  static PMethodCallerConcrete<decltype(&scriptUpdate)> updateCaller(&scriptUpdate);
  static PMethodCallerConcrete<decltype(&scriptSetIsEnabled)> setEnabled(&scriptSetIsEnabled);
  static PMethodCallerConcrete<decltype(&scriptGetIsEnabled)> getEnabled(&scriptGetIsEnabled);
  static PMethodCallerConcrete<decltype(&scriptSetOffsetMatrix)> setOffset(&scriptSetOffsetMatrix);
  static PMethodCallerConcrete<decltype(&scriptGetOffsetMatrix)> getOffset(&scriptGetOffsetMatrix);
  static PMethodCallerConcrete<decltype(&scriptGetTargetName)> getName(&scriptGetTargetName);
  static PMethodCallerConcrete<decltype(&scriptGetTargetObject)> getTarget(&scriptGetTargetObject);
  static PClassCallable records[10];
  addMethodOnce(d, records[0], "attachToNode", &attachNode);
  addMethodOnce(d, records[1], "attachToBoneInMeshInstance", &attachBone);
  addMethodOnce(d, records[2], "detach", &detachCaller);
  addMethodOnce(d, records[3], "update", &updateCaller);
  addMethodOnce(d, records[4], "setIsEnabled", &setEnabled);
  addMethodOnce(d, records[5], "getIsEnabled", &getEnabled);
  addMethodOnce(d, records[6], "setOffsetMatrix", &setOffset);
  addMethodOnce(d, records[7], "getOffsetMatrix", &getOffset);
  addMethodOnce(d, records[8], "getTargetName", &getName);
  addMethodOnce(d, records[9], "getTargetObject", &getTarget);
}

} // namespace

PClassDescriptor& PAttachableComponent::staticClassDescriptor() {
  static PClassDescriptorConcrete<PAttachableComponent, PComponent> descriptor("PAttachableComponent",
                                                                              registerAttachable);
  return descriptor;
}

} // namespace Radad::PGameplay
