#include "engine/physics/physics_objects.h"

#include <gtest/gtest.h>

#include "platform/physics/physics.h"

namespace Radad::PPhysics {
namespace {

using Platform::Physics::EventKind;

class PhysicsMembership : public ::testing::Test {
protected:
  Platform::Physics::RecordingBackend kit;
  Platform::Physics::ScopedBackend guard{kit};

  uint32_t kinematicCount(const PPhysicsWorld& world) {
    uint32_t n = 0;
    for (PPhysicsRigidBody* b = world.m_firstKinematicRigidBody; b != nullptr; b = b->m_nextKinematicRigidBody) {
      ++n;
    }
    return n;
  }
};

TEST_F(PhysicsMembership, KinematicTypeTwiceListsTheBodyOnce) {
  PPhysicsWorld world;
  PPhysicsModel model;
  PPhysicsRigidBody body;
  model.addRigidBody(&body);
  ASSERT_EQ(world.addModel(&model), 0u);
  EXPECT_EQ(body.setRigidBodyType(kRigidBodyKinematic), 0u);
  EXPECT_EQ(body.setRigidBodyType(kRigidBodyKinematic), 0u);
  EXPECT_EQ(kinematicCount(world), 1u);
  EXPECT_EQ(kit.body(body.m_simulationBody)->motionType, Platform::Physics::kMotionKeyframed);
  EXPECT_EQ(body.m_collisionGroup, 1u);
  EXPECT_EQ(body.setRigidBodyType(kRigidBodyDynamic), 0u);
  EXPECT_EQ(kinematicCount(world), 0u);
  EXPECT_EQ(kit.body(body.m_simulationBody)->motionType, Platform::Physics::kMotionDynamic);
  EXPECT_EQ(body.m_collisionGroup, 1u) << "the group is chosen once";
}

TEST_F(PhysicsMembership, CollisionGroupFollowsTheFirstType) {
  PPhysicsRigidBody dynamic;
  PPhysicsRigidBody fixed;
  EXPECT_EQ(dynamic.setRigidBodyType(kRigidBodyDynamic), 0u);
  EXPECT_EQ(fixed.setRigidBodyType(kRigidBodyStatic), 0u);
  EXPECT_EQ(dynamic.m_collisionGroup, 0u);
  EXPECT_EQ(fixed.m_collisionGroup, 1u);
}

TEST_F(PhysicsMembership, AddingToTheSameWorldChangesNothingAndAnotherWorldMovesTheModel) {
  PPhysicsWorld first;
  PPhysicsWorld second;
  PPhysicsModel model;
  PPhysicsRigidBody kinematic;
  PPhysicsRigidBody fixed;
  kinematic.m_rigidBodyType = kRigidBodyKinematic;
  model.addRigidBody(&kinematic);
  model.addRigidBody(&fixed);
  ASSERT_EQ(first.addModel(&model), 0u);
  const uint32_t created = kit.count(EventKind::BodyCreated);
  EXPECT_EQ(created, 2u);
  EXPECT_EQ(first.addModel(&model), 0u);
  EXPECT_EQ(kit.count(EventKind::BodyCreated), created);
  EXPECT_EQ(kinematicCount(first), 1u);

  ASSERT_EQ(second.addModel(&model), 0u);
  EXPECT_EQ(model.m_world, &second);
  EXPECT_EQ(first.m_firstModel, nullptr);
  EXPECT_EQ(second.m_firstModel, &model);
  EXPECT_EQ(kinematicCount(first), 0u);
  EXPECT_EQ(second.m_firstKinematicRigidBody, &kinematic);
  EXPECT_EQ(kit.count(EventKind::BodyDestroyed), 2u);
  EXPECT_EQ(kit.body(kinematic.m_simulationBody)->world, second.m_simulationWorld);
}

TEST_F(PhysicsMembership, RemovingClearsTheBodiesModelAndAddingSetsItBack) {
  PPhysicsWorld world;
  PPhysicsModel model;
  PPhysicsRigidBody body;
  body.m_rigidBodyType = kRigidBodyKinematic;
  model.addRigidBody(&body);
  ASSERT_EQ(world.addModel(&model), 0u);
  EXPECT_EQ(world.removeModel(&model), 0u);
  EXPECT_EQ(body.m_model, nullptr);
  EXPECT_FALSE(body.isSimulated());
  EXPECT_EQ(model.m_world, nullptr);
  EXPECT_EQ(world.m_firstModel, nullptr);
  EXPECT_EQ(kinematicCount(world), 0u);
  EXPECT_EQ(kit.bodyCount(), 0u);
  ASSERT_EQ(world.addModel(&model), 0u);
  EXPECT_EQ(body.m_model, &model);
  EXPECT_TRUE(body.isSimulated());
  EXPECT_EQ(world.removeModel(&model), 0u);
  EXPECT_EQ(world.removeModel(&model), 0u) << "a model without world is left as it is";
}

TEST_F(PhysicsMembership, AddModelReturnsTheFailureOfTheSimulationWorld) {
  PPhysicsWorld world;
  PPhysicsModel model;
  PPhysicsRigidBody body;
  model.addRigidBody(&body);
  kit.m_failWorldCreation = true;
  EXPECT_EQ(world.addModel(&model), kResultOutOfMemory);
  EXPECT_EQ(model.m_world, nullptr);
  EXPECT_EQ(world.m_firstModel, nullptr);
  kit.m_failWorldCreation = false;
  EXPECT_EQ(world.addModel(&model), 0u);
  EXPECT_EQ(kit.worldCount(), 1u);
}

TEST_F(PhysicsMembership, AddModelReturnsTheFirstFailedBodyCreation) {
  PPhysicsWorld world;
  PPhysicsModel model;
  PPhysicsRigidBody body;
  model.addRigidBody(&body);
  ASSERT_EQ(world.createHavokWorld(), 0u);
  kit.m_failBodyCreation = true;
  EXPECT_EQ(world.addModel(&model), kResultBatchFull);
  EXPECT_EQ(model.m_world, &world) << "the model is listed before its bodies are made";
  EXPECT_FALSE(body.isSimulated());
}

TEST_F(PhysicsMembership, RemovingAModelOfAnotherWorldLeavesItAlone) {
  PPhysicsWorld world;
  PPhysicsWorld other;
  PPhysicsModel model;
  PPhysicsRigidBody body;
  model.addRigidBody(&body);
  ASSERT_EQ(other.addModel(&model), 0u);
  EXPECT_EQ(world.removeModel(&model), 0u);
  EXPECT_EQ(model.m_world, &other);
  EXPECT_EQ(other.m_firstModel, &model);
  EXPECT_EQ(body.m_model, &model);
  EXPECT_TRUE(body.isSimulated());
}

TEST_F(PhysicsMembership, InvalidTypeIsRefusedWithOrWithoutSimulationBody) {
  PPhysicsWorld world;
  PPhysicsModel model;
  PPhysicsRigidBody simulated;
  PPhysicsRigidBody loose;
  model.addRigidBody(&simulated);
  ASSERT_EQ(world.addModel(&model), 0u);
  for (PPhysicsRigidBody* body : {&simulated, &loose}) {
    EXPECT_EQ(body->setRigidBodyType(3), kResultFailed);
    EXPECT_EQ(body->m_rigidBodyType, kRigidBodyStatic);
    EXPECT_EQ(body->m_collisionGroup, kCollisionGroupUnset);
  }
}

TEST_F(PhysicsMembership, EnsureStepAnswersNineZeroAndThirteen) {
  PPhysicsWorld world;
  PPhysicsModel model;
  kit.m_failWorldCreation = true;
  EXPECT_EQ(world.ensureHavokWorld(&model), kResultOutOfMemory);
  kit.m_failWorldCreation = false;
  EXPECT_EQ(world.ensureHavokWorld(&model), 0u);
  EXPECT_EQ(world.ensureHavokWorld(&model), 0u);
  EXPECT_EQ(kit.count(EventKind::WorldCreated), 1u);
  ASSERT_EQ(world.addModel(&model), 0u);
  EXPECT_EQ(world.ensureHavokWorld(&model), kResultFailed);
}

TEST_F(PhysicsMembership, SettersStoreAndPushOnlyWhenSimulated) {
  PPhysicsWorld world;
  PPhysicsModel model;
  PPhysicsRigidBody body;
  PPhysicsMaterial material;
  material.m_dynamicFriction = 0.25f;
  body.setLinearDamping(0.5f);
  body.setMaterial(&material);
  EXPECT_EQ(kit.count(EventKind::LinearDampingSet), 0u);
  model.addRigidBody(&body);
  ASSERT_EQ(world.addModel(&model), 0u);
  const auto* simulated = kit.body(body.m_simulationBody);
  ASSERT_NE(simulated, nullptr);
  EXPECT_FLOAT_EQ(simulated->linearDamping, 0.5f) << "creation pushes the stored values";
  EXPECT_FLOAT_EQ(simulated->dynamicFriction, 0.25f);
  body.setAngularDamping(0.75f);
  EXPECT_FLOAT_EQ(kit.body(body.m_simulationBody)->angularDamping, 0.75f);
  const float rows[4][4] = {{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {2, 3, 4, 1}};
  body.setTransform(rows);
  EXPECT_EQ(kit.body(body.m_simulationBody)->rows[3][1], 3.0f);
  EXPECT_EQ(body.m_massFrameTransform[2][0], 2.0f);
  EXPECT_EQ(body.m_massFrameTransform[1][3], 1.0f) << "X axis y in the fourth lane";
}

TEST_F(PhysicsMembership, ScriptGettersAnswerMassAndTarget) {
  PPhysicsRigidBody body;
  body.m_mass = 7.5f;
  EXPECT_EQ(body.getMass(), 7.5f);
  EXPECT_EQ(body.getTargetWorldMatrix(), nullptr);
  EXPECT_EQ(shapeClassForKind(0), &PPhysicsBox::staticClassDescriptor());
  EXPECT_EQ(shapeClassForKind(7), &PPhysicsMesh::staticClassDescriptor());
  EXPECT_EQ(shapeClassForKind(9), nullptr);
  EXPECT_EQ(shapeClassForKind(-1), nullptr);
}

TEST(SharrayAddUnique, FillsNullSlotsGrowsAndRefusesDuplicates) {
  int a = 0, b = 0, c = 0;
  PSharray<int*> array;
  EXPECT_EQ(array.addUnique(&a), 0u);
  EXPECT_EQ(array.count(), 1u) << "the inline null element takes it";
  EXPECT_EQ(array.addUnique(&b), 0u);
  EXPECT_EQ(array.count(), 2u);
  EXPECT_EQ(array.addUnique(&a), kResultDuplicate);
  EXPECT_EQ(array.count(), 2u);
  *array.element(0) = nullptr;
  EXPECT_EQ(array.addUnique(&c), 0u);
  EXPECT_EQ(array.count(), 2u);
  EXPECT_EQ(*array.element(0), &c);
  EXPECT_EQ(*array.element(1), &b);
}

} // namespace
} // namespace Radad::PPhysics
