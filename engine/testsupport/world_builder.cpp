#include "engine/testsupport/world_builder.h"

#include <mutex>

#include "engine/animation/animatable_component.h"
#include "engine/animation/animation_jobs.h"
#include "engine/events/event.h"
#include "engine/gameplay/animator_component.h"
#include "engine/gameplay/attachable_component.h"
#include "engine/gameplay/camera_controller_component.h"
#include "engine/gameplay/components.h"
#include "engine/gameplay/spline.h"
#include "engine/gameplay/spline_follower.h"
#include "engine/gameplay/sprite.h"
#include "engine/gameplay/timer_component.h"
#include "engine/gameplay/trigger.h"
#include "engine/particle/particle_fx_instance.h"
#include "engine/physics/physics_objects.h"
#include "engine/reflection/registry.h"
#include "engine/render/mesh_instance.h"
#include "engine/scene/components.h"
#include "engine/scene/node.h"
#include "engine/scene/world_matrix.h"
#include "engine/script/script.h"

namespace Radad::TestSupport {

void registerWorldClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    PClassDescriptor* const classes[] = {
        &PNode::staticClassDescriptor(),
        &PWorldMatrix::staticClassDescriptor(),
        &PComponent::staticClassDescriptor(),
        &PInstancesComponent::staticClassDescriptor(),
        &PEvent::PEventData::staticClassDescriptor(),
        &PEvent::PEventConnectorComponent::staticClassDescriptor(),
        &PScripting::PScript::staticClassDescriptor(),
        &PGameplay::PScriptableComponent::staticClassDescriptor(),
        &PGameplay::PScriptedComponent::staticClassDescriptor(),
        &PGameplay::PTriggerReceiverComponent::staticClassDescriptor(),
        &PGameplay::PTriggerReceiverTypeCallbackData::staticClassDescriptor(),
        &PGameplay::PQuarryComponent::staticClassDescriptor(),
        &PGameplay::PTrigger::staticClassDescriptor(),
        &PGameplay::PTriggerEventData::staticClassDescriptor(),
        &PGameplay::PSpline::staticClassDescriptor(),
        &PGameplay::PAttachableComponent::staticClassDescriptor(),
        &PGameplay::PTimerComponent::staticClassDescriptor(),
        &PGameplay::PSplineFollowerComponent::staticClassDescriptor(),
        &PGameplay::PAnimator::staticClassDescriptor(),
        &PGameplay::PAnimatorComponent::staticClassDescriptor(),
        &PGameplay::PAnimatorEventData::staticClassDescriptor(),
        &PWorldMatrixController::staticClassDescriptor(),
        &PWorldMatrixFlyController::staticClassDescriptor(),
        &PGameplay::PCameraControllerComponent::staticClassDescriptor(),
        &PAnimation::PAnimatableComponent::staticClassDescriptor(),
        &PAnimation::PAnimationNetworkInstance::staticClassDescriptor(),
        &PParticle::PParticleFxInstance::staticClassDescriptor(),
        &PSprite::PSpriteAnimationInfoInstance::staticClassDescriptor(),
    };
    for (PClassDescriptor* cls : classes) {
      cls->registerClass();
    }
    PRendering::registerMeshInstanceClasses();
    // Offsets, ready classes and numbers for what was registered so far;
    // later registrations get theirs as they come.
    initializeClassRegistry();
  });
  numberClasses();
}

WorldBuilder::WorldBuilder() : m_cluster(std::make_unique<PCluster>()) {
  registerWorldClasses();
  m_world.prepareClassTable();
  m_world.addCluster(*m_cluster);
}

PResult WorldBuilder::enterWorld(PWorld& world) {
  const PResult result = world.prepareClassTable();
  if (result != kResultOk) {
    return result;
  }
  world.addCluster(*m_cluster);
  return kResultOk;
}

void WorldBuilder::leaveWorld() { m_world.addCluster(*m_cluster); }

WorldBuilder::~WorldBuilder() {
  if (m_physicsWorld != nullptr) {
    m_physicsWorld->waitForStep();
    m_physicsWorld->removeModel(m_physicsModel.get());
  }
  m_entities.clear();
  m_cluster.reset();
}

std::vector<PNode*> WorldBuilder::addNodeTrees(uint32_t roots, uint32_t depth, uint32_t width, float offset) {
  uint64_t total = 0;
  uint64_t level = roots;
  for (uint32_t d = 0; d < depth; ++d) {
    total += level;
    level *= width;
  }
  std::vector<PNode*> nodes = createMany<PNode>(static_cast<uint32_t>(total));
  std::vector<PWorldMatrix*> matrices = createMany<PWorldMatrix>(static_cast<uint32_t>(total));
  if (nodes.size() != total || matrices.size() != total) {
    return {};
  }
  // Breadth-first numbering: parents come before their children in the list.
  std::vector<PNode*> preorder;
  uint32_t next = 0;
  for (uint32_t r = 0; r < roots; ++r) {
    nodes[next]->m_worldMatrix = matrices[next];
    nodes[next]->m_localMatrix[3][0] = offset;
    ++next;
  }
  // Children of node i (breadth-first) start at roots + i * width.
  for (uint32_t i = 0; i < total; ++i) {
    const uint64_t firstChild = roots + static_cast<uint64_t>(i) * width;
    for (uint32_t c = 0; c < width && firstChild + c < total; ++c) {
      PNode* child = nodes[firstChild + c];
      child->m_worldMatrix = matrices[firstChild + c];
      child->m_localMatrix[3][0] = offset;
      nodes[i]->addChild(child);
    }
  }
  // Pre-order over the trees.
  std::vector<PNode*> pending;
  for (uint32_t r = 0; r < roots; ++r) {
    pending.push_back(nodes[r]);
    while (!pending.empty()) {
      PNode* n = pending.back();
      pending.pop_back();
      preorder.push_back(n);
      std::vector<PNode*> children;
      for (PNode* c = n->m_firstChild; c != nullptr; c = c->m_next) {
        children.push_back(c);
      }
      for (size_t c = children.size(); c-- > 0;) {
        pending.push_back(children[c]);
      }
    }
  }
  return preorder;
}

PEntity& WorldBuilder::addEntity(bool withWorldMatrix) {
  PEntity& entity = m_entities.emplace_back();
  if (withWorldMatrix) {
    entity.setWorldMatrix(addWorldMatrix());
  }
  return entity;
}

PWorldMatrix* WorldBuilder::addWorldMatrix() { return create<PWorldMatrix>(); }

PEvent::PEventConnectorComponent* WorldBuilder::addConnector(PEntity& entity) {
  return addComponent<PEvent::PEventConnectorComponent>(entity);
}

void EventNotes::triggerEvent(const PEvent::PEventData& event) {
  m_names.emplace_back(event.getEventName());
  m_entities.push_back(event.getEntity());
  if (m_onEvent != nullptr) {
    m_onEvent(event, m_context);
  }
}

void WorldBuilder::listen(PEvent::PEventConnectorComponent& connector, const char* name, EventNotes& notes) {
  if (PEvent::PEventHandler* handler = connector.getOrCreateEventHandler(name, *m_cluster)) {
    handler->appendAction(&notes);
  }
}

PInstancesComponent* WorldBuilder::addInstances(PEntity& entity, PNode* node) {
  auto* instances = addComponent<PInstancesComponent>(entity);
  if (instances != nullptr && node != nullptr) {
    instances->addInstance(PTypedObject{static_cast<PBase*>(node), &PNode::staticClassDescriptor()}, nullptr, 0);
  }
  return instances;
}

PGameplay::PSpline* WorldBuilder::addSpline(bool looped, const std::vector<Vector3>& points) {
  auto* spline = create<PGameplay::PSpline>();
  if (spline == nullptr || spline->m_controlPoints.resize(static_cast<uint32_t>(points.size())) != kResultOk) {
    return nullptr;
  }
  for (uint32_t i = 0; i < points.size(); ++i) {
    spline->m_controlPoints[i] = points[i];
  }
  spline->m_isLoop = looped;
  spline->rebuildDistanceTable();
  return spline;
}

PPhysics::PPhysicsWorld* WorldBuilder::addKinematicBodyOn(PNode& node) {
  m_physicsWorld = std::make_unique<PPhysics::PPhysicsWorld>();
  m_physicsModel = std::make_unique<PPhysics::PPhysicsModel>();
  m_body = std::make_unique<PPhysics::PPhysicsRigidBody>();
  m_body->m_targetWorldMatrix = node.m_worldMatrix;
  m_body->m_targetNode = &node;
  m_body->setRigidBodyType(PPhysics::kRigidBodyKinematic);
  m_physicsModel->addRigidBody(m_body.get());
  if (m_physicsWorld->addModel(m_physicsModel.get()) != kResultOk) {
    return nullptr;
  }
  return m_physicsWorld.get();
}

PResult FakeStateMachine::update(PArray<PBindableVariable*>* variables, float) {
  ++m_updates;
  m_lastVariables = variables;
  if (m_next != nullptr) {
    PAnimationStateMachine::PAnimationStateMachineState* next = m_next;
    m_next = nullptr;
    setState(next);
  }
  return kResultOk;
}

} // namespace Radad::TestSupport
