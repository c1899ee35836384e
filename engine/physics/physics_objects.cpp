#include "engine/physics/physics_objects.h"

#include <cstring>

#include "engine/reflection/builtin_types.h"
#include "engine/reflection/caller.h"
#include "engine/reflection/class_templates.h"
#include "engine/reflection/data_member.h"
#include "engine/script/callers.h"
#include "engine/scene/node.h"
#include "engine/scene/world_matrix.h"
#include "platform/physics/physics.h"

namespace Radad::PPhysics {

namespace {

// The kit's motion type of a rigid-body type; false for an unknown type.
bool motionTypeOf(uint32_t type, uint32_t* motion) {
  switch (type) {
  case kRigidBodyStatic: *motion = Platform::Physics::kMotionFixed; return true;
  case kRigidBodyDynamic: *motion = Platform::Physics::kMotionDynamic; return true;
  case kRigidBodyKinematic: *motion = Platform::Physics::kMotionKeyframed; return true;
  default: return false;
  }
}

PPhysicsWorld* worldOf(const PPhysicsRigidBody& body) {
  return body.m_model != nullptr ? body.m_model->m_world : nullptr;
}

// Unlinks the body from the world's kinematic list; nothing when absent.
void leaveKinematicList(PPhysicsWorld& world, PPhysicsRigidBody* body) {
  for (PPhysicsRigidBody** link = &world.m_firstKinematicRigidBody; *link != nullptr;
       link = &(*link)->m_nextKinematicRigidBody) {
    if (*link == body) {
      *link = body->m_nextKinematicRigidBody;
      body->m_nextKinematicRigidBody = nullptr;
      return;
    }
  }
}

bool inKinematicList(const PPhysicsWorld& world, const PPhysicsRigidBody* body) {
  for (const PPhysicsRigidBody* b = world.m_firstKinematicRigidBody; b != nullptr; b = b->m_nextKinematicRigidBody) {
    if (b == body) {
      return true;
    }
  }
  return false;
}

void enterKinematicList(PPhysicsWorld& world, PPhysicsRigidBody* body) {
  if (!inKinematicList(world, body)) {
    body->m_nextKinematicRigidBody = world.m_firstKinematicRigidBody;
    world.m_firstKinematicRigidBody = body;
  }
}

void unpack(const float (&packed)[3][4], float (&rows)[4][4]) {
  const float expanded[4][4] = {{packed[0][3], packed[1][3], packed[2][3], 0.0f},
                                {packed[0][0], packed[0][1], packed[0][2], 0.0f},
                                {packed[1][0], packed[1][1], packed[1][2], 0.0f},
                                {packed[2][0], packed[2][1], packed[2][2], 1.0f}};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      rows[r][c] = expanded[r][c];
    }
  }
}

void pushMaterial(uint32_t body, const PPhysicsMaterial* material) {
  if (body != 0 && material != nullptr) {
    Platform::Physics::backend().setMaterial(body, material->m_staticFriction, material->m_dynamicFriction,
                                            material->m_restitution);
  }
}

} // namespace

PPhysicsRigidBody::~PPhysicsRigidBody() { destroySimulationBody(); }

PPhysicsRigidBody::PPhysicsRigidBody(const PPhysicsRigidBody& other) : PPhysicsRigidBodyBase(other) { *this = other; }

PPhysicsRigidBody& PPhysicsRigidBody::operator=(const PPhysicsRigidBody& other) {
  if (this == &other) {
    return *this;
  }
  PPhysicsRigidBodyBase::operator=(other);
  m_collisionGroup = other.m_collisionGroup;
  m_rigidBodyType = other.m_rigidBodyType;
  std::memcpy(m_massFrameTransform, other.m_massFrameTransform, sizeof(m_massFrameTransform));
  std::memcpy(m_inertiaTensor, other.m_inertiaTensor, sizeof(m_inertiaTensor));
  std::memcpy(m_initialLinearVelocity, other.m_initialLinearVelocity, sizeof(m_initialLinearVelocity));
  std::memcpy(m_initialAngularVelocity, other.m_initialAngularVelocity, sizeof(m_initialAngularVelocity));
  m_material = other.m_material;
  m_targetNode = other.m_targetNode;
  m_shapes = other.m_shapes;
  m_linearDamping = other.m_linearDamping;
  m_angularDamping = other.m_angularDamping;
  return *this;
}

PResult PPhysicsRigidBody::setRigidBodyType(uint32_t type) {
  uint32_t motion = 0;
  if (!motionTypeOf(type, &motion)) {
    return kResultFailed;
  }
  PPhysicsWorld* world = worldOf(*this);
  if (m_simulationBody != 0 && world != nullptr && world->m_simulationWorld != 0) {
    Platform::Physics::backend().setMotionType(m_simulationBody, motion);
  }
  if (m_collisionGroup == kCollisionGroupUnset) {
    m_collisionGroup = type == kRigidBodyDynamic ? 0 : 1;
  }
  if (world != nullptr) {
    if (type == kRigidBodyKinematic) {
      enterKinematicList(*world, this);
    } else {
      leaveKinematicList(*world, this);
    }
  }
  m_rigidBodyType = static_cast<uint8_t>(type);
  return kResultOk;
}

PResult PPhysicsRigidBody::createSimulationBody() {
  if (m_simulationBody != 0) {
    return kResultOk;
  }
  PPhysicsWorld* world = worldOf(*this);
  if (world == nullptr || world->m_simulationWorld == 0) {
    return kResultMissing;
  }
  uint32_t motion = Platform::Physics::kMotionFixed;
  motionTypeOf(m_rigidBodyType, &motion);
  Platform::Physics::Backend& kit = Platform::Physics::backend();
  const uint32_t body = kit.createBody(world->m_simulationWorld, motion);
  if (body == 0) {
    return kResultBatchFull;
  }
  m_simulationBody = body;
  float rows[4][4];
  unpack(m_massFrameTransform, rows);
  kit.setTransform(body, rows);
  kit.setMass(body, m_mass);
  pushMaterial(body, m_material);
  kit.setLinearDamping(body, m_linearDamping);
  kit.setAngularDamping(body, m_angularDamping);
  return kResultOk;
}

void PPhysicsRigidBody::destroySimulationBody() {
  if (m_simulationBody != 0) {
    Platform::Physics::backend().destroyBody(m_simulationBody);
    m_simulationBody = 0;
  }
}

void PPhysicsRigidBody::setTransform(const float (&rows)[4][4]) {
  // Packed as PWorldMatrix keeps it: rows Y, Z, T with X in the fourth lanes.
  for (int c = 0; c < 3; ++c) {
    m_massFrameTransform[0][c] = rows[1][c];
    m_massFrameTransform[1][c] = rows[2][c];
    m_massFrameTransform[2][c] = rows[3][c];
  }
  m_massFrameTransform[0][3] = rows[0][0];
  m_massFrameTransform[1][3] = rows[0][1];
  m_massFrameTransform[2][3] = rows[0][2];
  if (m_simulationBody != 0) {
    Platform::Physics::backend().setTransform(m_simulationBody, rows);
  }
}

void PPhysicsRigidBody::setMaterial(PPhysicsMaterial* material) {
  m_material = material;
  pushMaterial(m_simulationBody, material);
}

void PPhysicsRigidBody::setLinearDamping(float damping) {
  m_linearDamping = damping;
  if (m_simulationBody != 0) {
    Platform::Physics::backend().setLinearDamping(m_simulationBody, damping);
  }
}

void PPhysicsRigidBody::setAngularDamping(float damping) {
  m_angularDamping = damping;
  if (m_simulationBody != 0) {
    Platform::Physics::backend().setAngularDamping(m_simulationBody, damping);
  }
}

void PPhysicsRigidBody::setMass(float mass) {
  m_mass = mass;
  if (m_simulationBody != 0) {
    Platform::Physics::backend().setMass(m_simulationBody, mass);
  }
}

void PPhysicsModel::addRigidBody(PPhysicsRigidBody* body) {
  if (body == nullptr) {
    return;
  }
  for (PPhysicsRigidBody* b = m_firstRigidBody; b != nullptr; b = b->m_next) {
    if (b == body) {
      return;
    }
  }
  body->m_next = m_firstRigidBody;
  m_firstRigidBody = body;
  body->m_model = this;
}

PPhysicsWorld::~PPhysicsWorld() {
  // The kit frees the bodies still in the world with it. Models and bodies
  // may be gone already (a cluster deletes in any order), so they are not
  // walked; a body's later release names an id the kit no longer has, which
  // it ignores (ids are never reused).
  if (m_simulationWorld != 0) {
    Platform::Physics::backend().destroyWorld(m_simulationWorld);
  }
}

PResult PPhysicsWorld::createHavokWorld() {
  if (m_simulationWorld != 0) {
    return kResultOk;
  }
  m_simulationWorld = Platform::Physics::backend().createWorld();
  return m_simulationWorld != 0 ? kResultOk : kResultOutOfMemory;
}

PResult PPhysicsWorld::ensureHavokWorld(PPhysicsModel* model) {
  if (model != nullptr && model->m_world != nullptr && m_simulationWorld != 0 &&
      model->m_world->m_simulationWorld == m_simulationWorld) {
    return kResultFailed;
  }
  return createHavokWorld();
}

PResult PPhysicsWorld::addModel(PPhysicsModel* model) {
  if (model == nullptr || model->m_world == this) {
    return kResultOk;
  }
  if (model->m_world != nullptr) {
    model->m_world->removeModel(model);
  }
  const PResult made = ensureHavokWorld(model);
  if (made != kResultOk) {
    return made;
  }
  model->m_next = m_firstModel;
  m_firstModel = model;
  model->m_world = this;
  for (PPhysicsRigidBody* body = model->m_firstRigidBody; body != nullptr; body = body->m_next) {
    if (body->m_rigidBodyType == kRigidBodyKinematic) {
      enterKinematicList(*this, body);
    }
    if (body->m_model == nullptr) {
      body->m_model = model;
    }
    if (body->m_simulationBody == 0) {
      const PResult created = body->createSimulationBody();
      if (created != kResultOk) {
        return created;
      }
    }
  }
  return kResultOk;
}

PResult PPhysicsWorld::removeModel(PPhysicsModel* model) {
  if (model == nullptr || model->m_world != this) {
    return kResultOk;
  }
  for (PPhysicsModel** link = &m_firstModel; *link != nullptr; link = &(*link)->m_next) {
    if (*link == model) {
      *link = model->m_next;
      model->m_next = nullptr;
      break;
    }
  }
  for (PPhysicsRigidBody* body = model->m_firstRigidBody; body != nullptr; body = body->m_next) {
    leaveKinematicList(*this, body);
    body->destroySimulationBody();
    body->m_model = nullptr;
  }
  model->m_world = nullptr;
  return kResultOk;
}

// ---- reflection

namespace {

float scriptGetMass(PPhysicsRigidBodyBase& body) { return body.getMass(); }
PWorldMatrix* scriptGetTargetWorldMatrix(PPhysicsRigidBodyBase& body) { return body.getTargetWorldMatrix(); }
PWorldMatrix* scriptBodyTargetWorldMatrix(PPhysicsRigidBody& body) { return body.getTargetWorldMatrix(); }

void addMethodOnce(PClassDescriptor& d, PClassCallable& record, const char* name, PCaller* caller) {
  if (d.findOwnMethod(name) == nullptr) {
    d.addMethod(record, name, caller);
  }
}

void registerMaterial(PClassDescriptor& d) {
  static PClassDataMember dynamicFriction(d, PTypeDefault<float>::getType(), "m_dynamicFriction",
                                          compiledMemberOffset(&PPhysicsMaterial::m_dynamicFriction), 0);
  static PClassDataMember staticFriction(d, PTypeDefault<float>::getType(), "m_staticFriction",
                                         compiledMemberOffset(&PPhysicsMaterial::m_staticFriction), 0);
  static PClassDataMember restitution(d, PTypeDefault<float>::getType(), "m_restitution",
                                      compiledMemberOffset(&PPhysicsMaterial::m_restitution), 0);
}

void registerShape(PClassDescriptor& d) {
  static PClassDataMember kind(d, PTypeDefault<int32_t>::getType(), "m_shapeKind",
                               compiledMemberOffset(&PPhysicsShape::m_shapeKind), 0);
  static PClassDataMemberArrayFixedSize dimensions(d, PTypeDefault<float>::getType(), "m_dimensions",
                                                   compiledMemberOffset(&PPhysicsShape::m_dimensions), 0,
                                                   sizeof(float), 4);
  static PClassDataMemberArrayFixedSize transform(d, PTypeDefault<float>::getType(), "m_localTransform",
                                                  compiledMemberOffset(&PPhysicsShape::m_localTransform), 0,
                                                  sizeof(float), 12);
}

void registerNothing(PClassDescriptor&) {}

void registerBodyBase(PClassDescriptor& d) {
  static PClassDataMember mass(d, PTypeDefault<float>::getType(), "m_mass",
                               compiledMemberOffset(&PPhysicsRigidBodyBase::m_mass), 0);
  static PClassDataMember target(d, PWorldMatrix::staticClassDescriptor(), "m_targetWorldMatrix",
                                 compiledMemberOffset(&PPhysicsRigidBodyBase::m_targetWorldMatrix), kMemberPointer);
  static PMethodCallerConcrete<decltype(&scriptGetMass)> getMass(&scriptGetMass);
  static PMethodCallerConcrete<decltype(&scriptGetTargetWorldMatrix)> getTarget(&scriptGetTargetWorldMatrix);
  static PClassCallable records[2];
  addMethodOnce(d, records[0], "getMass", &getMass);
  addMethodOnce(d, records[1], "getTargetWorldMatrix", &getTarget);
}

uint32_t shapeCount(const PPhysicsRigidBody* body) { return body->m_shapes.count(); }

void* shapeElements(PPhysicsRigidBody* body) { return body->m_shapes.element(0); }

// The body takes copies of the shape pointers (one inline, more in storage
// of its own): 0, 5 for a negative count, 13 out of memory (unchanged).
PResult setShapeElements(PPhysicsRigidBody* body, void* elements, int32_t count) {
  if (count < 0) {
    return kResultOutOfRange;
  }
  if (count > 0 && elements == nullptr) {
    return kResultNullArgument;
  }
  PSharray<PPhysicsShape*> shapes;
  if (shapes.resize(static_cast<uint32_t>(count)) != kResultOk) {
    return kResultOutOfMemory;
  }
  for (int32_t i = 0; i < count; ++i) {
    *shapes.element(static_cast<uint32_t>(i)) = static_cast<PPhysicsShape**>(elements)[i];
  }
  body->m_shapes = shapes;
  return body->m_shapes.count() == static_cast<uint32_t>(count) ? kResultOk : kResultOutOfMemory;
}

void registerBody(PClassDescriptor& d) {
  static PClassDataMember type(d, PTypeDefault<uint8_t>::getType(), "m_rigidBodyType",
                               compiledMemberOffset(&PPhysicsRigidBody::m_rigidBodyType), 0);
  static PClassDataMember group(d, PTypeDefault<uint32_t>::getType(), "m_collisionGroup",
                                compiledMemberOffset(&PPhysicsRigidBody::m_collisionGroup), 0);
  static PClassDataMemberArrayFixedSize massFrame(d, PTypeDefault<float>::getType(), "m_massFrameTransform",
                                                  compiledMemberOffset(&PPhysicsRigidBody::m_massFrameTransform), 0,
                                                  sizeof(float), 12);
  static PClassDataMemberArrayFixedSize inertia(d, PTypeDefault<float>::getType(), "m_inertiaTensor",
                                                compiledMemberOffset(&PPhysicsRigidBody::m_inertiaTensor), 0,
                                                sizeof(float), 12);
  static PClassDataMemberArrayFixedSize linear(d, PTypeDefault<float>::getType(), "m_initialLinearVelocity",
                                               compiledMemberOffset(&PPhysicsRigidBody::m_initialLinearVelocity), 0,
                                               sizeof(float), 4);
  static PClassDataMemberArrayFixedSize angular(d, PTypeDefault<float>::getType(), "m_initialAngularVelocity",
                                                compiledMemberOffset(&PPhysicsRigidBody::m_initialAngularVelocity), 0,
                                                sizeof(float), 4);
  static PClassDataMember material(d, PPhysicsMaterial::staticClassDescriptor(), "m_material",
                                   compiledMemberOffset(&PPhysicsRigidBody::m_material), kMemberPointer);
  static PClassDataMember node(d, PNode::staticClassDescriptor(), "m_targetNode",
                               compiledMemberOffset(&PPhysicsRigidBody::m_targetNode), kMemberPointer);
  static PClassDataMemberArrayDynamic<PPhysicsRigidBody> shapes(
      d, PPhysicsShape::staticClassDescriptor(), "m_shapes", compiledMemberOffset(&PPhysicsRigidBody::m_shapes),
      kMemberPointer, sizeof(PPhysicsShape*), shapeCount, shapeElements, setShapeElements);
  static PClassDataMember linearDamping(d, PTypeDefault<float>::getType(), "m_linearDamping",
                                        compiledMemberOffset(&PPhysicsRigidBody::m_linearDamping), 0);
  static PClassDataMember angularDamping(d, PTypeDefault<float>::getType(), "m_angularDamping",
                                         compiledMemberOffset(&PPhysicsRigidBody::m_angularDamping), 0);
  static PMethodCallerConcrete<decltype(&scriptBodyTargetWorldMatrix)> getTarget(&scriptBodyTargetWorldMatrix);
  static PClassCallable records[1];
  addMethodOnce(d, records[0], "getTargetWorldMatrix", &getTarget);
}

} // namespace

PClassDescriptor& PPhysicsMaterial::staticClassDescriptor() {
  static PClassDescriptorConcrete<PPhysicsMaterial> descriptor("PPhysicsMaterial", registerMaterial);
  return descriptor;
}

PClassDescriptor& PPhysicsShape::staticClassDescriptor() {
  static PClassDescriptorConcrete<PPhysicsShape> descriptor("PPhysicsShape", registerShape);
  return descriptor;
}

#define RADAD_SHAPE_DESCRIPTOR(Name)                                                                                   \
  PClassDescriptor& Name::staticClassDescriptor() {                                                                    \
    static PClassDescriptorConcrete<Name, PPhysicsShape> descriptor(#Name, registerNothing);                          \
    return descriptor;                                                                                                 \
  }
RADAD_SHAPE_DESCRIPTOR(PPhysicsBox)
RADAD_SHAPE_DESCRIPTOR(PPhysicsCapsule)
RADAD_SHAPE_DESCRIPTOR(PPhysicsCylinder)
RADAD_SHAPE_DESCRIPTOR(PPhysicsPlane)
RADAD_SHAPE_DESCRIPTOR(PPhysicsSphere)
RADAD_SHAPE_DESCRIPTOR(PPhysicsTaperedCapsule)
RADAD_SHAPE_DESCRIPTOR(PPhysicsTaperedCylinder)
RADAD_SHAPE_DESCRIPTOR(PPhysicsMesh)
#undef RADAD_SHAPE_DESCRIPTOR

PClassDescriptor* shapeClassForKind(int32_t kind) {
  switch (static_cast<uint32_t>(kind)) {
  case 0: return &PPhysicsBox::staticClassDescriptor();
  case 1: return &PPhysicsCapsule::staticClassDescriptor();
  case 2: return &PPhysicsCylinder::staticClassDescriptor();
  case 3: return &PPhysicsPlane::staticClassDescriptor();
  case 4: return &PPhysicsSphere::staticClassDescriptor();
  case 5: return &PPhysicsTaperedCapsule::staticClassDescriptor();
  case 6: return &PPhysicsTaperedCylinder::staticClassDescriptor();
  case 7: return &PPhysicsMesh::staticClassDescriptor();
  default: return nullptr;
  }
}

PClassDescriptor& PPhysicsRigidBodyBase::staticClassDescriptor() {
  static PClassDescriptorConcrete<PPhysicsRigidBodyBase> descriptor("PPhysicsRigidBodyBase", registerBodyBase);
  return descriptor;
}

PClassDescriptor& PPhysicsRigidBody::staticClassDescriptor() {
  static PClassDescriptorConcrete<PPhysicsRigidBody, PPhysicsRigidBodyBase> descriptor("PPhysicsRigidBody",
                                                                                       registerBody);
  return descriptor;
}

PClassDescriptor& PPhysicsModel::staticClassDescriptor() {
  static PClassDescriptorConcrete<PPhysicsModel> descriptor("PPhysicsModel", registerNothing);
  return descriptor;
}

PClassDescriptor& PPhysicsWorld::staticClassDescriptor() {
  static PClassDescriptorConcrete<PPhysicsWorld> descriptor("PPhysicsWorld", registerNothing);
  return descriptor;
}

} // namespace Radad::PPhysics
