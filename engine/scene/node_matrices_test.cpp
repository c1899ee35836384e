// Scene nodes' matrices: the world matrix from the local matrices of the
// ancestors, the local matrix that gives a wanted world matrix under a
// parent, and finding nodes by name.
#include "engine/scene/node.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/scene/world_matrix.h"

namespace Radad {
namespace {

void set(PNode& node, const float (&rows)[4][4]) { std::memcpy(node.m_localMatrix, rows, sizeof rows); }

TEST(NodeMatrices, TheWorldMatrixPlacesTheLocalOneByEveryAncestor) {
  PNode root;
  PNode child;
  PNode grandchild;
  root.addChild(&child);
  child.addChild(&grandchild);
  // Root: scaled by 2 and at (10, 0, 0); child: a quarter turn about z at (1, 0, 0).
  set(root, {{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {10, 0, 0, 1}});
  set(child, {{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {1, 0, 0, 1}});
  set(grandchild, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {3, 0, 0, 1}});
  float world[4][4];
  grandchild.computeWorldMatrix(world);
  // (3, 0, 0) turned to (0, 3, 0), moved to (1, 3, 0), scaled to (2, 6, 0), moved to (12, 6, 0).
  EXPECT_FLOAT_EQ(world[3][0], 12.0f);
  EXPECT_FLOAT_EQ(world[3][1], 6.0f);
  EXPECT_FLOAT_EQ(world[0][1], 2.0f);
  EXPECT_FLOAT_EQ(world[3][3], 1.0f);
  // Attached world matrices are written only by updateWorldMatrix.
  PWorldMatrix attached;
  grandchild.m_worldMatrix = &attached;
  grandchild.updateWorldMatrix();
  EXPECT_FLOAT_EQ(attached.position()[0], 12.0f);
  root.updateWorldMatrix();  // no world matrix: nothing
}

TEST(NodeMatrices, AWantedWorldMatrixGivesTheLocalMatrixUnderTheParent) {
  PNode parent;
  PNode node;
  parent.addChild(&node);
  set(parent, {{0, 0, -2, 0}, {0, 2, 0, 0}, {2, 0, 0, 0}, {5, 1, 0, 1}});
  const float wanted[4][4] = {{1, 0, 0, 0}, {0, 0, 1, 0}, {0, -1, 0, 0}, {7, 3, -4, 1}};
  PWorldMatrix attached;
  node.m_worldMatrix = &attached;
  node.setMatricesForWorldMatrix(wanted);
  float world[4][4];
  node.computeWorldMatrix(world);
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(world[r][c], wanted[r][c], 1e-5f) << r << "," << c;
    }
  }
  float packed[4][4];
  attached.getMatrix(packed);
  EXPECT_EQ(0, std::memcmp(packed, wanted, sizeof packed));
  // A root takes the wanted matrix as its local one; a degenerate parent too.
  PNode root;
  root.setMatricesForWorldMatrix(wanted);
  EXPECT_EQ(0, std::memcmp(root.m_localMatrix, wanted, sizeof wanted));
  set(parent, {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 1}});
  node.setMatricesForWorldMatrix(wanted);
  EXPECT_EQ(0, std::memcmp(node.m_localMatrix, wanted, sizeof wanted));
}

TEST(NodeNames, TheLastMatchInDepthFirstOrderWins) {
  PNode a, b, c, d;
  a.setName("x");
  b.setName("y");
  c.setName("x");
  d.setName("y");
  a.addChild(&b);
  b.addChild(&c);
  a.addChild(&d);
  EXPECT_EQ(a.findChildNodeWithName("x"), &c);
  EXPECT_EQ(a.findChildNodeWithName("y"), &d);
  EXPECT_EQ(b.findChildNodeWithName("y"), &b) << "only below the node";
  EXPECT_EQ(a.findChildNodeWithName("z"), nullptr);
  EXPECT_EQ(a.findChildNodeWithName(""), nullptr);
  EXPECT_EQ(a.findChildNodeWithName(nullptr), nullptr);
}

} // namespace
} // namespace Radad
