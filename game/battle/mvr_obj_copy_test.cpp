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

} // namespace
