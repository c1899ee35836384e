#include "game/battle/mvr_obj_copy.h"

#include <gtest/gtest.h>

namespace {

class Walker final : public IMvrObjBase {
public:
  float4 pos{1, 2, 3, 0};
  float yaw = 0.25f;
  bool locked = true;
  float4 getPosition() const override { return pos; }
  float getAngle() const override { return yaw; }
  float getMoveSpeed() const override { return 4.0f; }
  float getBodyWidth() const override { return 0.5f; }
  bool isPositionLocked() const override { return locked; }
};

TEST(MvrObjCopy, KeepsWhatTheObjectAnsweredWhenCopied) {
  Walker walker;
  const CMvrObjCopy copy(walker);
  walker.pos = float4{9, 9, 9, 0};
  walker.yaw = 2.0f;
  walker.locked = false;
  EXPECT_EQ(copy.getPosition().z, 3.0f);
  EXPECT_EQ(copy.getPrevPosition().x, 1.0f) << "the default previous position was the position";
  EXPECT_EQ(copy.getAngle(), 0.25f);
  EXPECT_EQ(copy.getRotation().y, 0.25f);
  EXPECT_EQ(copy.getMoveSpeed(), 4.0f);
  EXPECT_EQ(copy.getBodyWidth(), 0.5f);
  EXPECT_TRUE(copy.isPositionLocked());
  const IMvrObjBase& asInterface = copy;
  EXPECT_EQ(asInterface.getFrontOffset(), 0.0f);
}

TEST(MvrObjCopy, SpawnPointKeepsPlaceAndFacingOnly) {
  const CMvrObjCopy empty;
  EXPECT_EQ(empty.getPosition().x, 0.0f);
  EXPECT_EQ(empty.getAngle(), 0.0f);
  EXPECT_FALSE(empty.isPositionLocked());

  struct Case {
    float4 pos;
    bool placed;
  } const cases[] = {{float4{1, 2, 3, 0}, true}, {float4{0, 5, 0, 0}, false}, {float4{0, 0, -2, 0}, true}};
  for (const Case& c : cases) {
    Walker walker;
    walker.pos = c.pos;
    walker.yaw = -1.5f;
    const CMvrObjCopy spawn = CMvrObjCopy::spawnPoint(walker);
    EXPECT_EQ(spawn.getPosition().y, c.pos.y);
    EXPECT_EQ(spawn.getPrevPosition().z, c.pos.z);
    EXPECT_EQ(spawn.getAngle(), -1.5f);
    EXPECT_EQ(spawn.getRotation().y, -1.5f);
    EXPECT_EQ(spawn.getRotation().x, 0.0f);
    EXPECT_EQ(spawn.getMoveSpeed(), 0.0f) << "the source's speed is not kept";
    EXPECT_EQ(spawn.getBodyWidth(), 0.0f);
    EXPECT_EQ(spawn.isPositionLocked(), c.placed) << "x or z not 0";
  }
}

} // namespace
