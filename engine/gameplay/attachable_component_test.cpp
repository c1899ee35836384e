// The attachable component: what attaching to a node by name finds, detach,
// enabling, the offset applied in the target's space, the node it may move
// instead of the entity, and the bone index.
#include "engine/gameplay/attachable_component.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/render/mesh.h"
#include "engine/render/mesh_instance.h"
#include "engine/scene/node.h"
#include "engine/scene/world_matrix.h"
#include "engine/testsupport/world_builder.h"

namespace Radad::PGameplay {
namespace {

using TestSupport::WorldBuilder;

// Rows X, Y, Z, T: a quarter turn about y (X -> -Z, Z -> X) placed at t.
void turnedAt(float (&rows)[4][4], float x, float y, float z) {
  const float m[4][4] = {{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {x, y, z, 1}};
  std::memcpy(rows, m, sizeof m);
}

void expectRowsNear(const float (&a)[4][4], const float (&b)[4][4]) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(a[r][c], b[r][c], 1e-5f) << "row " << r << " column " << c;
    }
  }
}

// A root named "root" with children "arm" (with its own child "hand") and
// "hand"; an entity with a world matrix carries the component.
class AttachableTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_root = m_world.create<PNode>();
    m_arm = m_world.create<PNode>();
    m_armHand = m_world.create<PNode>();
    m_hand = m_world.create<PNode>();
    m_root->setName("root");
    m_arm->setName("arm");
    m_armHand->setName("hand");
    m_hand->setName("hand");
    m_root->addChild(m_arm);
    m_arm->addChild(m_armHand);
    m_root->addChild(m_hand);
    turnedAt(m_root->m_localMatrix, 10, 0, 0);
    m_arm->m_localMatrix[3][1] = 2.0f;
    m_component = m_world.addComponent<PAttachableComponent>(m_entity);
    ASSERT_NE(m_component, nullptr);
  }
  void entityMatrix(float (&rows)[4][4]) const { m_entity.m_worldMatrix->getMatrix(rows); }

  WorldBuilder m_world;
  PEntity& m_entity = m_world.addEntity();
  PNode* m_root = nullptr;
  PNode* m_arm = nullptr;
  PNode* m_armHand = nullptr;
  PNode* m_hand = nullptr;
  PAttachableComponent* m_component = nullptr;
};

TEST_F(AttachableTest, ANameFindsTheLastMatchingNodeDepthFirst) {
  struct Case {
    const char* name;
    PNode* expected;
  } const cases[] = {
      {nullptr, m_root},
      {"", m_root},
      {"root", m_root},
      {"arm", m_arm},
      {"hand", m_hand},  // after the arm's hand in depth-first order
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name != nullptr ? c.name : "(null)");
    ASSERT_EQ(kResultOk, m_component->attachToNode(m_root, c.name));
    EXPECT_EQ(m_component->m_attachedObject.m_base, static_cast<PBase*>(c.expected));
    EXPECT_EQ(m_component->m_attachedObject.m_class, &PNode::staticClassDescriptor());
    EXPECT_EQ(m_component->m_targetObject.m_base, static_cast<PBase*>(m_root));
    EXPECT_EQ(m_component->m_boneIndex, -1);
    if (c.name != nullptr && c.name[0] != '\0') {
      EXPECT_STREQ(m_component->getTargetName(), c.name);
    } else {
      EXPECT_EQ(m_component->getTargetName(), nullptr);
    }
  }
  // A descendant bearing the node's own name wins over the node itself.
  m_hand->setName("root");
  ASSERT_EQ(kResultOk, m_component->attachToNode(m_root, "root"));
  EXPECT_EQ(m_component->m_attachedObject.m_base, static_cast<PBase*>(m_hand));
}

TEST_F(AttachableTest, AMissingNameChangesNothing) {
  ASSERT_EQ(kResultOk, m_component->attachToNode(m_root, "arm"));
  EXPECT_EQ(kResultNotFound, m_component->attachToNode(m_root, "leg"));
  EXPECT_EQ(m_component->m_attachedObject.m_base, static_cast<PBase*>(m_arm));
  EXPECT_STREQ(m_component->getTargetName(), "arm");
  EXPECT_EQ(kResultNullArgument, m_component->attachToNode(nullptr, "arm"));
}

TEST_F(AttachableTest, WithAnIdentityOffsetTheEntityTakesTheTargetsWorldMatrix) {
  ASSERT_EQ(kResultOk, m_component->attachToNode(m_root, "arm"));
  m_component->update();
  float expected[4][4];
  m_arm->computeWorldMatrix(expected);
  float got[4][4];
  entityMatrix(got);
  expectRowsNear(got, expected);
  EXPECT_NEAR(got[3][0], 10.0f, 1e-5f);
  EXPECT_NEAR(got[3][1], 2.0f, 1e-5f);
}

TEST_F(AttachableTest, TheOffsetIsAppliedInTheTargetsSpace) {
  ASSERT_EQ(kResultOk, m_component->attachToNode(m_root, nullptr));
  // One unit along the offset's x: the target's x axis is world -z.
  m_component->m_offsetMatrix.m_elements[12] = 1.0f;
  m_component->update();
  float got[4][4];
  entityMatrix(got);
  EXPECT_NEAR(got[3][0], 10.0f, 1e-5f);
  EXPECT_NEAR(got[3][2], -1.0f, 1e-5f);
  EXPECT_NEAR(got[0][2], -1.0f, 1e-5f) << "the axes turn with the target";
}

TEST_F(AttachableTest, DetachStopsFollowingAndNullsTheTarget) {
  ASSERT_EQ(kResultOk, m_component->attachToNode(m_root, "arm"));
  m_component->detach();
  EXPECT_EQ(m_component->m_targetObject.m_base, nullptr);
  EXPECT_EQ(m_component->m_targetObject.m_class, &PBase::staticClassDescriptor());
  EXPECT_EQ(m_component->m_attachedObject.m_base, nullptr);
  EXPECT_EQ(m_component->getTargetName(), nullptr);
  EXPECT_EQ(m_component->m_boneIndex, -1);
  m_component->update();
  float got[4][4];
  entityMatrix(got);
  EXPECT_EQ(got[3][0], 0.0f);
}

TEST_F(AttachableTest, ADisabledComponentKeepsItsAttachmentAndResumesWhenEnabled) {
  ASSERT_EQ(kResultOk, m_component->attachToNode(m_root, nullptr));
  m_component->m_isEnabled = false;
  m_component->update();
  float got[4][4];
  entityMatrix(got);
  EXPECT_EQ(got[3][0], 0.0f);
  EXPECT_EQ(m_component->m_attachedObject.m_base, static_cast<PBase*>(m_root));
  m_component->m_isEnabled = true;
  m_component->update();
  entityMatrix(got);
  EXPECT_NEAR(got[3][0], 10.0f, 1e-5f);
}

TEST_F(AttachableTest, ANodeToUpdateGetsTheLocalMatrixThatPlacesIt) {
  // The node to move hangs under a parent placed at (0, 5, 0).
  PNode* parent = m_world.create<PNode>();
  PNode* follower = m_world.create<PNode>();
  follower->m_worldMatrix = m_world.addWorldMatrix();
  parent->m_localMatrix[3][1] = 5.0f;
  parent->addChild(follower);
  m_component->m_nodeToUpdate = follower;
  ASSERT_EQ(kResultOk, m_component->attachToNode(m_root, "arm"));
  m_component->update();
  float wanted[4][4];
  m_arm->computeWorldMatrix(wanted);
  float computed[4][4];
  follower->computeWorldMatrix(computed);
  expectRowsNear(computed, wanted);
  EXPECT_NEAR(follower->m_localMatrix[3][1], -3.0f, 1e-5f);
  float attached[4][4];
  follower->m_worldMatrix->getMatrix(attached);
  expectRowsNear(attached, wanted);
  // The entity's own matrix is left alone.
  float entity[4][4];
  entityMatrix(entity);
  EXPECT_EQ(entity[3][0], 0.0f);
}

TEST_F(AttachableTest, AnAttachedWorldMatrixIsFollowedAsItIs) {
  PWorldMatrix* target = m_world.addWorldMatrix();
  float rows[4][4];
  turnedAt(rows, 1, 2, 3);
  target->setMatrix(rows);
  m_component->m_attachedObject = PTypedObject{static_cast<PBase*>(target), &PWorldMatrix::staticClassDescriptor()};
  m_component->update();
  float got[4][4];
  entityMatrix(got);
  expectRowsNear(got, rows);
  // An attached object of another class moves nothing.
  PEntity& other = m_world.addEntity();
  m_component->m_attachedObject = PTypedObject{static_cast<PBase*>(&other), &PEntity::staticClassDescriptor()};
  target->setMatrix(rows);
  m_entity.m_worldMatrix->setMatrix({{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}});
  m_component->update();
  entityMatrix(got);
  EXPECT_EQ(got[3][0], 0.0f);
}

// A skeleton of three bones: "root", an unnamed one and "hand" under the
// root; an instance of it placed at (0, 0, 5).
class BoneAttachTest : public AttachableTest {
protected:
  void SetUp() override {
    AttachableTest::SetUp();
    ASSERT_EQ(kResultOk, m_mesh.resizeSkeleton(3));
    ASSERT_EQ(kResultOk, m_mesh.setMatrixName(0, "root"));
    ASSERT_EQ(kResultOk, m_mesh.setMatrixName(2, "hand"));
    m_mesh.m_matrixParents[2] = 0;
    m_mesh.m_defaultPose[0].m_elements[12] = 1.0f;  // root at x 1
    m_mesh.m_defaultPose[2].m_elements[13] = 2.0f;  // hand 2 above it
    m_instance = m_world.cluster().createMeshInstance(&m_mesh);
    ASSERT_NE(m_instance, nullptr);
    m_instanceMatrix = m_world.addWorldMatrix();
    m_instanceMatrix->m_matrix[2][2] = 5.0f;
    m_instance->setLocalToWorldMatrix(m_instanceMatrix);
  }
  void TearDown() override { m_world.cluster().deleteObject(static_cast<PBase*>(m_instance)); }

  PGeometry::PMesh m_mesh;
  PRendering::PMeshInstance* m_instance = nullptr;
  PWorldMatrix* m_instanceMatrix = nullptr;
};

TEST_F(BoneAttachTest, BonesAreFoundByNameInSkeletonOrder) {
  struct Case {
    const char* name;
    PResult result;
    int32_t bone;
  } const cases[] = {{"root", kResultOk, 0}, {"hand", kResultOk, 2}, {"leg", kResultNotFound, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.result, m_component->attachToBoneInMeshInstance(m_instance, c.name));
    EXPECT_EQ(m_component->m_boneIndex, c.bone);
    EXPECT_EQ(m_component->m_attachedObject.m_base, static_cast<PBase*>(m_instance));
    EXPECT_EQ(m_component->m_targetObject.m_class, &PRendering::PMeshInstance::staticClassDescriptor());
  }
  EXPECT_STREQ(m_component->getTargetName(), "hand");
}

TEST_F(BoneAttachTest, ABoneIsFollowedThroughItsParentsAndTheInstance) {
  ASSERT_EQ(kResultOk, m_component->attachToBoneInMeshInstance(m_instance, "hand"));
  m_component->update();
  float got[4][4];
  entityMatrix(got);
  EXPECT_NEAR(got[3][0], 1.0f, 1e-6f);
  EXPECT_NEAR(got[3][1], 2.0f, 1e-6f);
  EXPECT_NEAR(got[3][2], 5.0f, 1e-6f);
}

TEST_F(BoneAttachTest, NoBoneNameFollowsTheInstancesWorldMatrix) {
  ASSERT_EQ(kResultOk, m_component->attachToBoneInMeshInstance(m_instance, ""));
  EXPECT_EQ(m_component->m_boneIndex, -1);
  EXPECT_EQ(m_component->m_attachedObject.m_base, static_cast<PBase*>(m_instanceMatrix));
  EXPECT_EQ(m_component->m_targetObject.m_base, static_cast<PBase*>(m_instance));
  EXPECT_EQ(m_component->getTargetName(), nullptr);
  m_component->update();
  float got[4][4];
  entityMatrix(got);
  EXPECT_EQ(got[3][2], 5.0f);
  // Without a world matrix the instance cannot be followed as a whole.
  m_instance->setLocalToWorldMatrix(nullptr);
  EXPECT_EQ(kResultNotFound, m_component->attachToBoneInMeshInstance(m_instance, nullptr));
  EXPECT_EQ(m_component->m_attachedObject.m_base, static_cast<PBase*>(m_instanceMatrix)) << "unchanged";
}

} // namespace
} // namespace Radad::PGameplay
