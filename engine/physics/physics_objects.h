// The physics glue's reflected objects: a world holds models, a model holds
// rigid bodies, a rigid body holds shapes. Clusters own these objects; the
// physics kit (Platform::Physics) backs a world and its bodies with its own
// simulation world and bodies, made on demand and named by kit ids (0 = none).
//
// Membership: a world keeps a singly linked list of its models and of its
// kinematic bodies; a model keeps a list of its bodies. Moving a model in and
// out of a world creates and destroys the bodies' simulation bodies. Setters
// store their value and push it to the simulation body when there is one.
// Main thread only, no locks.
#pragma once

#include <cstdint>

#include "engine/container/sharray.h"
#include "engine/core/result.h"
#include "engine/reflection/type.h"

namespace Radad {
class PClassDescriptor;
class PNode;
class PWorldMatrix;
} // namespace Radad

namespace Radad::PPhysics {

class PPhysicsModel;
class PPhysicsRigidBody;

// Rigid-body types of m_rigidBodyType.
constexpr uint8_t kRigidBodyStatic = 0;
constexpr uint8_t kRigidBodyDynamic = 1;
constexpr uint8_t kRigidBodyKinematic = 2;
// m_collisionGroup of a body whose group was never chosen.
constexpr uint32_t kCollisionGroupUnset = 31;

class PPhysicsMaterial : public PBase {
public:
  static PClassDescriptor& staticClassDescriptor();

  float m_dynamicFriction = 0.5f;
  float m_staticFriction = 0.5f;
  float m_restitution = 0.0f;
};

// A collision shape; the kind names the concrete class (0 box, 1 capsule,
// 2 cylinder, 3 plane, 4 sphere, 5 tapered capsule, 6 tapered cylinder,
// 7 mesh). Loaded data may carry other kinds.
class alignas(16) PPhysicsShape : public PBase {
public:
  static PClassDescriptor& staticClassDescriptor();

  int32_t m_shapeKind = 0;
  alignas(16) float m_dimensions[4] = {}; // half extents, radii, heights by kind
  alignas(16) float m_localTransform[3][4] = {{0, 1, 0, 1}, {0, 0, 1, 0}, {0, 0, 0, 0}}; // packed like PWorldMatrix
};

#define RADAD_PHYSICS_SHAPE(Name)                                                                                      \
  class Name : public PPhysicsShape {                                                                                  \
  public:                                                                                                              \
    static PClassDescriptor& staticClassDescriptor();                                                                 \
  };
RADAD_PHYSICS_SHAPE(PPhysicsBox)
RADAD_PHYSICS_SHAPE(PPhysicsCapsule)
RADAD_PHYSICS_SHAPE(PPhysicsCylinder)
RADAD_PHYSICS_SHAPE(PPhysicsPlane)
RADAD_PHYSICS_SHAPE(PPhysicsSphere)
RADAD_PHYSICS_SHAPE(PPhysicsTaperedCapsule)
RADAD_PHYSICS_SHAPE(PPhysicsTaperedCylinder)
RADAD_PHYSICS_SHAPE(PPhysicsMesh)
#undef RADAD_PHYSICS_SHAPE

// The class of a shape kind 0..7, else null (compared unsigned).
PClassDescriptor* shapeClassForKind(int32_t kind);

class alignas(16) PPhysicsRigidBodyBase : public PBase {
public:
  static PClassDescriptor& staticClassDescriptor();

  // Script methods "getMass" and "getTargetWorldMatrix".
  float getMass() const { return m_mass; }
  PWorldMatrix* getTargetWorldMatrix() const { return m_targetWorldMatrix; }

  float m_mass = 1.0f;
  PWorldMatrix* m_targetWorldMatrix = nullptr;
};

class alignas(16) PPhysicsRigidBody : public PPhysicsRigidBodyBase {
public:
  PPhysicsRigidBody() = default;
  // Frees the simulation body and owned shape-array storage.
  virtual ~PPhysicsRigidBody();
  // Value copies take the body's settings and shapes, not its links or its
  // simulation body.
  PPhysicsRigidBody(const PPhysicsRigidBody& other);
  PPhysicsRigidBody& operator=(const PPhysicsRigidBody& other);
  static PClassDescriptor& staticClassDescriptor();

  // Changes the body's type (0 static, 1 dynamic, 2 kinematic): 9 for another
  // type, before anything is stored. A simulated body gets the kit's motion
  // type (0, 2, 1) first; an unset collision group becomes 0 for a dynamic
  // body and 1 otherwise; in a world, type 2 enters the world's kinematic
  // list once and other types leave it. 0 on success.
  PResult setRigidBodyType(uint32_t type);
  // Creates the simulation body in the world of the body's model: 0; 21 when
  // the body has no model, the model no world or the world no simulation
  // world; 14 when the kit refuses the body. 0 when it exists already.
  PResult createSimulationBody();
  // Removes and frees the simulation body; nothing when there is none.
  void destroySimulationBody();
  // The mass frame as four rows X, Y, Z, T (stored packed).
  void setTransform(const float (&rows)[4][4]);
  void setMaterial(PPhysicsMaterial* material);
  void setLinearDamping(float damping);
  void setAngularDamping(float damping);
  // Stores the mass and pushes it to the simulation body.
  void setMass(float mass);
  // True while a simulation body exists.
  bool isSimulated() const { return m_simulationBody != 0; }

  PPhysicsRigidBody* m_next = nullptr;                   // next body of its model
  PPhysicsModel* m_model = nullptr;
  PPhysicsRigidBody* m_nextKinematicRigidBody = nullptr; // link of the world's kinematic list
  uint32_t m_collisionGroup = kCollisionGroupUnset;
  uint8_t m_rigidBodyType = kRigidBodyStatic;
  alignas(16) float m_massFrameTransform[3][4] = {{0, 1, 0, 1}, {0, 0, 1, 0}, {0, 0, 0, 0}}; // packed like PWorldMatrix
  alignas(16) float m_inertiaTensor[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  alignas(16) float m_initialLinearVelocity[4] = {};
  alignas(16) float m_initialAngularVelocity[4] = {};
  PPhysicsMaterial* m_material = nullptr;
  PNode* m_targetNode = nullptr;
  PSharray<PPhysicsShape*> m_shapes;
  float m_linearDamping = 0.0f;
  float m_angularDamping = 0.05f;
  uint32_t m_simulationBody = 0; // kit body id, 0 until created
};

class PPhysicsModel : public PBase {
public:
  static PClassDescriptor& staticClassDescriptor();

  // Puts the body at the head of the model's list and makes the model its
  // model; nothing when it is listed already.
  void addRigidBody(PPhysicsRigidBody* body);

  PPhysicsModel* m_next = nullptr;              // next model of the world
  PPhysicsRigidBody* m_firstRigidBody = nullptr;
  class PPhysicsWorld* m_world = nullptr;       // null when in no world
};

struct PPhysicsStep;

// A physics world. Its step runs on the physics thread between two world
// updates: startPhysicsStep takes a snapshot of the kinematic bodies' targets
// and starts it, waitForStep waits for it and applyStepResults hands the
// results to the world's objects, all called from the main thread.
class PPhysicsWorld : public PBase {
public:
  static PClassDescriptor& staticClassDescriptor();
  // Frees the simulation world and with it every simulation body left in it.
  PPhysicsWorld() = default;
  virtual ~PPhysicsWorld();
  // A world is not a value: copies start empty, assignment keeps the target.
  PPhysicsWorld(const PPhysicsWorld&) : PPhysicsWorld() {}
  PPhysicsWorld& operator=(const PPhysicsWorld&) { return *this; }

  // Enters the model: 0 when it is in this world already; a model of another
  // world leaves that world first. The failure of the simulation world's
  // creation (13) is returned without adding the model. Kinematic bodies
  // enter the kinematic list, bodies without model get this one, missing
  // simulation bodies are created (their first failure is returned). 0.
  PResult addModel(PPhysicsModel* model);
  // Takes a model of this world out: its bodies leave the kinematic list,
  // lose their simulation bodies and their model; the model its world.
  // A model without world, or of another world, is left alone. Always 0.
  PResult removeModel(PPhysicsModel* model);
  // Creates the simulation world once: 0, 13 when the kit cannot make it.
  PResult createHavokWorld();
  // 9 when the model's current world already uses this simulation world;
  // else 0 when the simulation world exists or was created, 13 when not.
  PResult ensureHavokWorld(PPhysicsModel* model);

  // Starts a step of timeStep seconds in substeps of substep on the physics
  // thread (a step still in flight is waited for first) and marks it in
  // flight. 9 when the thread cannot start (nothing in flight then), 13 when
  // out of memory, 21 without a simulation world.
  PResult startPhysicsStep(float timeStep, float substep);
  // Waits for the step started last: 0 (also when none ran).
  PResult waitForStep();
  // Hands a finished step's results to the world's objects: the number of
  // steps applied so far grows by one.
  void applyStepResults();
  bool isStepInFlight() const { return m_stepInFlight; }
  // Clears the in-flight mark without waiting (the world update clears it,
  // then waits).
  void clearStepInFlight() { m_stepInFlight = false; }
  uint32_t appliedStepCount() const { return m_appliedSteps; }

  PPhysicsModel* m_firstModel = nullptr;
  PPhysicsRigidBody* m_firstKinematicRigidBody = nullptr;
  uint32_t m_simulationWorld = 0; // kit world id, 0 until created

private:
  PPhysicsStep* m_step = nullptr; // the physics thread's record, made by the first step
  bool m_stepInFlight = false;
  uint32_t m_appliedSteps = 0;
};

// The thread name of the physics step (the OS sees its first 15 characters).
constexpr const char* kPhysicsStepThreadName = "RadadPhysicsStepThread";

} // namespace Radad::PPhysics
