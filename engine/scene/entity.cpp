#include "engine/scene/entity.h"


#include <mutex>
#include <new>

#include "engine/cluster/cluster.h"
#include "engine/reflection/builtin_types.h"
#include "engine/reflection/caller.h"
#include "engine/reflection/class_templates.h"
#include "engine/reflection/data_member.h"
#include "engine/scene/world_matrix.h"
#include "engine/script/callers.h"

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace Radad {

// Entities are not assigned from script values; the script value is only checked.
template <>
struct PReflectionAssign<PEntity> {
  static void assign(PEntity&, const PEntity&) {}
};

namespace {

// The world-matrix map: keys compared as unsigned addresses.
struct WorldMatrixMap {
  std::mutex m_lock;
  PRedBlackTree m_tree;
};

WorldMatrixMap& worldMatrixMap() {
  static WorldMatrixMap map;
  return map;
}

uintptr_t keyOf(const PRedBlackTreeNode* node) {
  return reinterpret_cast<uintptr_t>(static_cast<const PEntityMapNode*>(node)->m_key);
}

bool isComponentClass(const PClassDescriptor* cls) {
  return cls != nullptr && cls->isTypeOf(PComponent::staticClassDescriptor());
}

} // namespace

PComponent::~PComponent() {
  if (m_entity != nullptr) {
    m_entity->removeComponent(*this);
  }
}

PEntity::~PEntity() {
  while (m_firstComponent != nullptr) {
    PComponent* head = m_firstComponent;
    m_firstComponent = head->m_next;
    head->m_next = nullptr;
    head->m_entity = nullptr;
  }
  leaveMap();
}

PResult PEntity::addComponent(PComponent& component) {
  if (component.m_entity == this) {
    return kResultOk;
  }
  const PClassDescriptor* cls = component.m_componentType;
  if (!isComponentClass(cls)) {
    return kResultDuplicate;
  }
  for (PComponent* held = m_firstComponent; held != nullptr; held = held->m_next) {
    const PClassDescriptor* heldClass = held->m_componentType;
    if (heldClass != nullptr && (heldClass->isTypeOf(*cls) || cls->isTypeOf(*heldClass))) {
      return kResultDuplicate;
    }
  }
  if (component.m_entity != nullptr) {
    component.m_entity->removeComponent(component);
  }
  component.m_entity = this;
  component.m_next = m_firstComponent;
  m_firstComponent = &component;
  return kResultOk;
}

PResult PEntity::removeComponent(PComponent& component) {
  if (component.m_entity != this) {
    return kResultOutOfRange;
  }
  for (PComponent** link = &m_firstComponent; *link != nullptr; link = &(*link)->m_next) {
    if (*link == &component) {
      *link = component.m_next;
      component.m_next = nullptr;
      break;
    }
  }
  component.m_entity = nullptr;
  return kResultOk;
}

PComponent* PEntity::getComponent(const PClassDescriptor& cls) const {
  for (PComponent* c = m_firstComponent; c != nullptr; c = c->m_next) {
    if (c->m_componentType != nullptr && c->m_componentType->isTypeOf(cls)) {
      return c;
    }
  }
  return nullptr;
}

void PEntity::leaveMap() {
  if (!m_inMap) {
    return;
  }
  WorldMatrixMap& map = worldMatrixMap();
  std::lock_guard<std::mutex> guard(map.m_lock);
  map.m_tree.remove(mapNode());
  mapNode()->~PEntityMapNode();
  m_inMap = false;
}

void PEntity::setWorldMatrix(PWorldMatrix* worldMatrix) {
  leaveMap();
  m_worldMatrix = worldMatrix;
  if (worldMatrix == nullptr) {
    return;
  }
  WorldMatrixMap& map = worldMatrixMap();
  std::lock_guard<std::mutex> guard(map.m_lock);
  const uintptr_t key = reinterpret_cast<uintptr_t>(worldMatrix);
  PRedBlackTreeNode* parent = nullptr;
  bool left = false;
  for (PRedBlackTreeNode* at = map.m_tree.root(); !map.m_tree.isSentinel(at);) {
    const uintptr_t atKey = keyOf(at);
    if (key == atKey) {
      return;  // the entity entered first keeps the matrix
    }
    parent = at;
    left = key < atKey;
    at = left ? at->m_left : at->m_right;
  }
  auto* node = ::new (static_cast<void*>(m_mapNode)) PEntityMapNode();
  node->m_key = worldMatrix;
  node->m_value = this;
  map.m_tree.linkLeaf(parent, left, node);
  map.m_tree.rebalanceAfterInsert(node);
  m_inMap = true;
}

PEntity* PEntity::findEntityForWorldMatrix(const PWorldMatrix* worldMatrix) {
  if (worldMatrix == nullptr) {
    return nullptr;
  }
  WorldMatrixMap& map = worldMatrixMap();
  std::lock_guard<std::mutex> guard(map.m_lock);
  const uintptr_t key = reinterpret_cast<uintptr_t>(worldMatrix);
  for (PRedBlackTreeNode* at = map.m_tree.root(); !map.m_tree.isSentinel(at);) {
    const uintptr_t atKey = keyOf(at);
    if (key == atKey) {
      return static_cast<PEntityMapNode*>(at)->m_value;
    }
    at = key < atKey ? at->m_left : at->m_right;
  }
  return nullptr;
}

// Calls the receiver's "getLocalToWorldMatrix" natively through its caller
// (the receiver is the object's base pointer); the world matrix it returns, or
// null when there is no such method or its result is not a world matrix.
PWorldMatrix* callReturningWorldMatrix(const PTypedObject& object) {
  PCaller* caller = nullptr;
  for (const PClassDescriptor* cls = object.m_class; cls != nullptr && caller == nullptr; cls = cls->m_parent) {
    if (const PClassCallable* method = cls->findOwnMethod("getLocalToWorldMatrix")) {
      caller = method->m_caller;
    }
  }
  if (caller == nullptr) {
    return nullptr;
  }
  // The result is the address of an object of the declared class; only a
  // pointer or reference to a world matrix (or a class derived from it) is read.
  const PTypeWord returned = caller->getReturnType();
  const PClassDescriptor* resultClass = classOf(typeOfWord(returned));
  const PClassDescriptor& wanted = PWorldMatrix::staticClassDescriptor();
  if (!isReferenceWord(returned) || resultClass == nullptr || !resultClass->isTypeOf(wanted)) {
    return nullptr;
  }
  void* address = nullptr;
  if (!caller->invoke(object.m_base, nullptr, &address) || address == nullptr) {
    return nullptr;
  }
  uint8_t* base = static_cast<uint8_t*>(address) + resultClass->m_offsetToBase;
  return reinterpret_cast<PWorldMatrix*>(base - wanted.m_offsetToBase);
}

PEntity* findEntityOfWorldMatrix(const PTypedObject& object) {
  if (object.m_base == nullptr || object.m_class == nullptr) {
    return nullptr;
  }
  if (object.m_class->isTypeOf(PWorldMatrix::staticClassDescriptor())) {
    return PEntity::findEntityForWorldMatrix(
        reinterpret_cast<const PWorldMatrix*>(static_cast<const uint8_t*>(object.m_base) - object.m_class->m_offsetToBase));
  }
  return PEntity::findEntityForWorldMatrix(callReturningWorldMatrix(object));
}

// ---- Reflection ----

namespace {

PEntity* entityOfComponent(PComponent& component) { return component.getEntity(); }
PClassDescriptor& typeOfComponent(PComponent& component) { return component.getComponentType(); }

// The three links are pointer members that scripts may read but not write.
void registerComponent(PClassDescriptor& d) {
  constexpr uint32_t kLinkFlags = kMemberPointer | kMemberReadOnly;
  static PClassDataMember next(d, PComponent::staticClassDescriptor(), "m_next",
                               static_cast<int32_t>(offsetof(PComponent, m_next)), kLinkFlags);
  static PClassDataMember entity(d, PEntity::staticClassDescriptor(), "m_entity",
                                 static_cast<int32_t>(offsetof(PComponent, m_entity)), kLinkFlags);
  static PClassDataMember type(d, PClassDescriptor::staticClassDescriptor(), "m_componentType",
                               static_cast<int32_t>(offsetof(PComponent, m_componentType)), kLinkFlags);
  static PMethodCallerConcrete<decltype(&entityOfComponent)> getEntity(&entityOfComponent);
  static PMethodCallerConcrete<decltype(&typeOfComponent)> getComponentType(&typeOfComponent);
  static PClassCallable records[2];
  if (d.findOwnMethod("getEntity") == nullptr) {
    d.addMethod(records[0], "getEntity", &getEntity);
  }
  if (d.findOwnMethod("getComponentType") == nullptr) {
    d.addMethod(records[1], "getComponentType", &getComponentType);
  }
}

void registerEntity(PClassDescriptor& d) {
  static PClassDataMember first(d, PComponent::staticClassDescriptor(), "m_firstComponent",
                                static_cast<int32_t>(offsetof(PEntity, m_firstComponent)), kMemberPointer | kMemberHidden);
  static PClassDataMember matrix(d, PWorldMatrix::staticClassDescriptor(), "m_worldMatrix",
                                 static_cast<int32_t>(offsetof(PEntity, m_worldMatrix)), kMemberPointer | kMemberHidden);
}

class PEntityDescriptor final : public PClassDescriptorConcrete<PEntity> {
public:
  PEntityDescriptor() : PClassDescriptorConcrete("PEntity", registerEntity) {}
};

} // namespace

PClassDescriptor& PComponent::staticClassDescriptor() {
  static PClassDescriptorConcrete<PComponent> descriptor("PComponent", registerComponent);
  return descriptor;
}

PClassDescriptor& PEntity::staticClassDescriptor() {
  static PEntityDescriptor descriptor;
  return descriptor;
}

} // namespace Radad
