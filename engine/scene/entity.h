// Radad::PEntity and Radad::PComponent: a world object made of a list of
// components and one world-matrix object that places it. A process-wide map
// from world-matrix object to entity lets code find the entity a transform
// (or an object exposing its transform) belongs to.
#pragma once

#include <cstdint>

#include "engine/container/red_black_tree.h"
#include "engine/core/result.h"
#include "engine/reflection/type.h"

namespace Radad {

class PClassDescriptor;
class PEntity;
class PWorldMatrix;
struct PTypedObject;

// Base of every component (24 bytes, no virtual table of its own: a component
// class with virtual operations has its table first and this part after it).
// m_componentType is the component's own class, set by each constructor;
// components are found in an entity by comparing it by identity.
class PComponent : public PBase {
public:
  PComponent() : m_componentType(&staticClassDescriptor()) {}
  // A copy belongs to no entity; assigning keeps the component's own links,
  // so only the data of derived classes moves.
  PComponent(const PComponent& other) : m_componentType(other.m_componentType) {}
  PComponent& operator=(const PComponent&) { return *this; }
  // Leaves the owning entity, so either may be destroyed first.
  ~PComponent();
  static PClassDescriptor& staticClassDescriptor();

  // Script methods: the owning entity (null when detached) and the
  // component's own class.
  PEntity* getEntity() const { return m_entity; }
  PClassDescriptor& getComponentType() const { return *m_componentType; }

  PComponent* m_next = nullptr;   // next component of the owning entity
  PEntity* m_entity = nullptr;    // owning entity, null while detached
  PClassDescriptor* m_componentType;
};
static_assert(sizeof(PComponent) == 24);

// The entity's node in the world-matrix map.
struct PEntityMapNode : PRedBlackTreeNode {
  PWorldMatrix* m_key = nullptr;
  PEntity* m_value = nullptr;
};

class PEntity : public PBase {
public:
  // No components, no world matrix, not in the map.
  PEntity() = default;
  // Detaches every component (they are not destroyed) and leaves the map.
  ~PEntity();
  PEntity(const PEntity&) = delete;
  PEntity& operator=(const PEntity&) = delete;

  // Links the component at the head of the list: 0 (also when it is already
  // here), 18 when it is no component or its class is related to the class of
  // a component already held. A component of another entity moves here.
  PResult addComponent(PComponent& component);
  // Unlinks the component: 0, or 5 when this entity does not own it.
  PResult removeComponent(PComponent& component);
  // The first component whose class is cls or derives from it, or null.
  PComponent* getComponent(const PClassDescriptor& cls) const;
  // Attaches the world matrix (null detaches); the entity enters the map
  // unless another entity was entered for that matrix first.
  void setWorldMatrix(PWorldMatrix* worldMatrix);
  PWorldMatrix* getWorldMatrix() const { return m_worldMatrix; }

  // The entity entered for the world matrix, or null.
  static PEntity* findEntityForWorldMatrix(const PWorldMatrix* worldMatrix);
  static PClassDescriptor& staticClassDescriptor();

  PComponent* m_firstComponent = nullptr;
  PWorldMatrix* m_worldMatrix = nullptr;

private:
  // Raw storage: a constructed tree node links to itself, which a copied
  // default image must not carry. Built when the entity enters the map.
  bool m_inMap = false;
  alignas(PEntityMapNode) unsigned char m_mapNode[sizeof(PEntityMapNode)] = {};
  PEntityMapNode* mapNode() { return reinterpret_cast<PEntityMapNode*>(m_mapNode); }
  void leaveMap();
};

// The entity that uses the object's world matrix: the object itself when it is
// a world matrix, else what its script method "getLocalToWorldMatrix" returns;
// null when there is none.
PEntity* findEntityOfWorldMatrix(const PTypedObject& object);
// Calls the object's script method "getLocalToWorldMatrix" (its class's or the
// nearest super class's) natively; the world matrix it returns, or null when
// there is no such method or it returns no world matrix.
PWorldMatrix* callReturningWorldMatrix(const PTypedObject& object);

} // namespace Radad
