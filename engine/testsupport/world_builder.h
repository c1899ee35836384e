// A builder of small worlds for tests of the world update and its components:
// one cluster in one world, with node trees of chosen depth and width,
// entities (owned by the builder) with world matrices, instances components
// and event connectors, looped and open splines, timers, attachables, a fake
// animation state machine and a kinematic body following a node. A pass log
// records the world update's passes by name.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "engine/animation/anim_state_machine.h"
#include "engine/cluster/cluster.h"
#include "engine/events/event.h"
#include "engine/framework/world_update.h"
#include "engine/math/vector_types.h"
#include "engine/scene/entity.h"
#include "engine/world/world.h"

namespace Radad {
class PNode;
class PWorldMatrix;
class PInstancesComponent;
namespace PGameplay {
class PSpline;
}
namespace PPhysics {
class PPhysicsWorld;
class PPhysicsModel;
class PPhysicsRigidBody;
} // namespace PPhysics
} // namespace Radad

namespace Radad::TestSupport {

// Registers every class the world update walks (and what they are built
// from), once per process, then numbers the classes.
void registerWorldClasses();

// Notes every event it receives: its name and entity, and whatever m_onEvent
// wants to keep of it.
class EventNotes final : public PEvent::PEventAction {
public:
  PClassDescriptor* getActionClassDescriptor() const override { return &PEvent::PEventAction::staticClassDescriptor(); }
  void triggerEvent(const PEvent::PEventData& event) override;
  PEvent::PEventAction* cloneToCluster(PCluster*) override { return nullptr; }

  std::vector<std::string> m_names;
  std::vector<const PEntity*> m_entities;
  void (*m_onEvent)(const PEvent::PEventData& event, void* context) = nullptr;
  void* m_context = nullptr;
};

class WorldBuilder {
public:
  // Registers and numbers the classes, prepares the world's table and puts
  // the cluster into the world.
  WorldBuilder();
  ~WorldBuilder();
  WorldBuilder(const WorldBuilder&) = delete;
  WorldBuilder& operator=(const WorldBuilder&) = delete;

  PWorld& world() { return m_world; }
  // Moves the cluster into another world (an application's), preparing that
  // world's class table first (its result; the cluster stays when it fails);
  // leaveWorld brings it back.
  PResult enterWorld(PWorld& world);
  void leaveWorld();
  PCluster& cluster() { return *m_cluster; }

  // One default-constructed object in the cluster (a list of its own).
  template <class T>
  T* create() {
    const PTypedObject made = m_cluster->create(&T::staticClassDescriptor());
    return made.m_base != nullptr ? static_cast<T*>(static_cast<PBase*>(made.m_base)) : nullptr;
  }
  // count objects in one instance list; their addresses in slot order.
  template <class T>
  std::vector<T*> createMany(uint32_t count) {
    std::vector<T*> out;
    PClassDescriptor& cls = T::staticClassDescriptor();
    auto* first = static_cast<uint8_t*>(m_cluster->createObjects(count, &cls, 0));
    for (uint32_t i = 0; first != nullptr && i < count; ++i) {
      out.push_back(static_cast<T*>(static_cast<PBase*>(static_cast<void*>(first + static_cast<size_t>(i) * cls.m_size))));
    }
    return out;
  }

  // roots trees, each node with width children down to depth levels (depth 1:
  // the roots alone), all nodes in one instance list and each with its own
  // world matrix (another list). Each local matrix moves its node by offset
  // along x. The nodes in pre-order.
  std::vector<PNode*> addNodeTrees(uint32_t roots, uint32_t depth, uint32_t width, float offset = 1.0f);
  // An entity owned by the builder, with a world matrix of the cluster when asked.
  PEntity& addEntity(bool withWorldMatrix = true);
  PWorldMatrix* addWorldMatrix();
  // An event connector on the entity (in the cluster).
  PEvent::PEventConnectorComponent* addConnector(PEntity& entity);
  // The connector's handler of that name (made in the cluster) runs the notes.
  void listen(PEvent::PEventConnectorComponent& connector, const char* name, EventNotes& notes);
  // An instances component on the entity listing the node.
  PInstancesComponent* addInstances(PEntity& entity, PNode* node);
  // A spline through the points (rebuilt), looped or open.
  PGameplay::PSpline* addSpline(bool looped, const std::vector<Vector3>& points);
  // A component of the cluster added to the entity.
  template <class T>
  T* addComponent(PEntity& entity) {
    T* component = create<T>();
    if (component != nullptr) {
      entity.addComponent(*component);
    }
    return component;
  }
  // A physics world with one kinematic body whose target is the node's world
  // matrix (the world is the builder's; null when the kit refuses).
  PPhysics::PPhysicsWorld* addKinematicBodyOn(PNode& node);

private:
  PWorld m_world;
  std::unique_ptr<PCluster> m_cluster;
  std::deque<PEntity> m_entities;
  std::unique_ptr<PPhysics::PPhysicsWorld> m_physicsWorld;
  std::unique_ptr<PPhysics::PPhysicsModel> m_physicsModel;
  std::unique_ptr<PPhysics::PPhysicsRigidBody> m_body;
};

// A state machine whose next update moves to the queued state.
class FakeStateMachine final : public PAnimationStateMachine::PAnimStateMachine {
public:
  PResult update(PArray<PBindableVariable*>* variables, float timeStep) override;
  PAnimationStateMachine::PAnimationStateMachineState* m_next = nullptr;
  uint32_t m_updates = 0;
  PArray<PBindableVariable*>* m_lastVariables = nullptr;
};

// Records the world update's passes while it lives.
class PassLog final : public PFramework::PWorldUpdatePassLog {
public:
  PassLog() { PFramework::setWorldUpdatePassLog(this); }
  ~PassLog() override { PFramework::setWorldUpdatePassLog(nullptr); }
  void notePass(const char* name) override { m_passes.emplace_back(name); }
  std::vector<std::string> m_passes;
};

} // namespace Radad::TestSupport
