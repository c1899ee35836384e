#include "game/character/chr_list.h"
#include "game/character/chr_shape_query.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "game/battle/col_shapes.h"
#include "game/character/chr_static.h"
#include "game/character/testsupport/test_chr.h"

namespace {

class ChrListTest : public ::testing::Test {
protected:
  CTestChr& make(uint32_t charaId, float x, float z) {
    cells.push_back(std::make_unique<CChrBase*>(nullptr));
    chars.push_back(std::make_unique<CTestChr>(cells.back().get(), charaId << 16));
    CTestChr& c = *chars.back();
    c.position = float4{x, 0.0f, z, 1.0f};
    c.collisionCylinder.valid = 1;
    c.collisionCylinder.radius = 0.5f;
    c.collisionCylinder.height = 2.0f;
    return c;
  }
  std::vector<CChrBase*> all() const {
    std::vector<CChrBase*> v;
    for (const auto& c : chars)
      v.push_back(c.get());
    return v;
  }
  // Runs a shape test over every character with mask 1; the chara ids kept.
  template <class Test>
  std::vector<uint16_t> kept(Test test) {
    std::vector<CAtkObjBase*> candidates;
    std::vector<uint32_t> masks;
    for (const auto& c : chars) {
      candidates.push_back(c.get());
      masks.push_back(1u);
    }
    const int32_t n = test(candidates.data(), static_cast<int32_t>(candidates.size()), masks.data());
    std::vector<uint16_t> ids;
    for (int32_t i = 0; i < n; ++i) {
      EXPECT_EQ(masks[static_cast<size_t>(i)], 1u);
      ids.push_back(static_cast<CChrBase*>(candidates[static_cast<size_t>(i)])->getCharaId());
    }
    return ids;
  }

  CChrStatic table;
  std::vector<std::unique_ptr<CChrBase*>> cells;
  std::vector<std::unique_ptr<CTestChr>> chars;
};

TEST_F(ChrListTest, FilterKeepsRangeOrderFlagsConditionsAndSides) {
  CTestChr& a = make(1, 0, 0);
  CTestChr& b = make(2, 0, 0);
  CTestChr& c = make(3, 0, 0);
  CTestChr& d = make(4, 0, 0);
  b.keyFlags |= 1u << CChrBase::kKeyFlagLatePhase1;
  a.withCondition(5).withCondition(6);
  b.withCondition(5).withCondition(6);
  c.withCondition(5);
  d.withCondition(5).withCondition(6).withSide(CChrBase::kSideEnemy);
  const std::vector<CChrBase*> range = all();
  CAtkObjBase* out[8] = {};
  const int32_t both[2] = {5, 6};
  EXPECT_EQ(filterChrList(range.data(), 4, -1, &a, out, 8, both, 2, false), 3);
  EXPECT_EQ(out[0], &a);
  EXPECT_EQ(out[1], &b);
  EXPECT_EQ(out[2], &d);
  EXPECT_EQ(filterChrList(range.data(), 4, 1, &a, out, 8, both, 2, false), 1);
  EXPECT_EQ(out[0], &b);
  EXPECT_EQ(filterChrList(range.data(), 4, 0, &a, out, 8, both, 2, true), 1);
  EXPECT_EQ(out[0], &d);
  EXPECT_EQ(filterChrList(range.data(), 4, -1, &a, out, 2, nullptr, 0, false), 2);
  EXPECT_EQ(compareChrSides(&a, &b), 1);
  EXPECT_EQ(compareChrSides(&a, &d), 2);
  EXPECT_EQ(compareChrSides(&a, nullptr), 2);
}

TEST_F(ChrListTest, EqualRangeByFlagOverASortedArray) {
  for (uint32_t i = 1; i <= 5; ++i)
    make(i, 0, 0);
  chars[3]->keyFlags |= 1u << CChrBase::kKeyFlagLatePhase1;
  chars[4]->keyFlags |= 1u << CChrBase::kKeyFlagLatePhase1;
  const std::vector<CChrBase*> sorted = all();
  EXPECT_EQ(equalRangeChrsByFlag(sorted.data(), 5, false), std::make_pair(0, 3));
  EXPECT_EQ(equalRangeChrsByFlag(sorted.data(), 5, true), std::make_pair(3, 5));
  EXPECT_EQ(equalRangeChrsByFlag(sorted.data(), 3, true), std::make_pair(3, 3));
  EXPECT_EQ(equalRangeChrsByFlag(nullptr, 0, true), std::make_pair(0, 0));
}

TEST_F(ChrListTest, BoxKeepsCandidatesTouchingItInOrder) {
  make(1, 0.0f, 2.0f);    // ahead
  make(2, 0.0f, -2.0f);   // behind, exactly on the round end: outside
  make(3, 1.8f, 4.0f);    // right edge: 1.8 - 0.5 < 1.5
  make(4, 2.2f, 4.0f);    // too far right
  make(5, 0.0f, 10.4f);   // touches the far end
  const auto box = [&](float yaw, float top) {
    return kept([&](CAtkObjBase** c, int32_t n, uint32_t* m) {
      return queryChrsInStadium(c, n, float4{0, 0, 0, 1}, yaw, 10.0f, 1.5f, 0.0f, 0.0f, 0.0f, 0.0f, top, -1.0f,
                                ChrShapeMode::kCylinderParts, m, nullptr);
    });
  };
  EXPECT_EQ(box(0.0f, 1.0f), (std::vector<uint16_t>{1, 3, 5}));
  // Facing -Z: only the one behind.
  EXPECT_EQ(box(3.1415927f, 1.0f), (std::vector<uint16_t>{2}));
  // A band wholly below the bodies: nothing.
  chars[0]->position.y = 5.0f;
  EXPECT_EQ(box(0.0f, 1.0f), (std::vector<uint16_t>{3, 5}));
}

TEST_F(ChrListTest, FanAndRing) {
  make(1, 0.0f, 3.0f);   // straight ahead
  make(2, 3.0f, 0.0f);   // 90 degrees right
  make(3, 0.0f, -3.0f);  // behind
  make(4, 0.0f, 6.0f);   // beyond the radius
  const auto fan = [&](float halfAngle, float axisOffset) {
    return kept([&](CAtkObjBase** c, int32_t n, uint32_t* m) {
      return queryChrsInFan(c, n, float4{0, 0, 0, 1}, 0.0f, 5.0f, halfAngle, 0.0f, 1.0f, -1.0f, 0.0f, 0.0f,
                            axisOffset, ChrShapeMode::kCylinderParts, m, nullptr);
    });
  };
  EXPECT_EQ(fan(0.5f, 0.0f), (std::vector<uint16_t>{1}));
  EXPECT_EQ(fan(1.6f, 0.0f), (std::vector<uint16_t>{1, 2}));
  EXPECT_EQ(fan(0.5f, 3.1415927f), (std::vector<uint16_t>{3}));
  const auto ring = [&](float outer, float inner) {
    return kept([&](CAtkObjBase** c, int32_t n, uint32_t* m) {
      return queryChrsInRing(c, n, float4{0, 0, 0, 1}, 0.0f, outer, inner, 0.0f, 0.0f, 0.0f, 1.0f, -1.0f, ChrShapeMode::kCylinderParts, m,
                             nullptr);
    });
  };
  EXPECT_EQ(ring(4.0f, 2.0f), (std::vector<uint16_t>{1, 2, 3}));
  EXPECT_EQ(ring(7.0f, 4.0f), (std::vector<uint16_t>{4}));
  // A centre moved 3 ahead: the first is at the centre, the fourth 3 away.
  EXPECT_EQ(kept([&](CAtkObjBase** c, int32_t n, uint32_t* m) {
              return queryChrsInRing(c, n, float4{0, 0, 0, 1}, 0.0f, 1.0f, 0.0f, 3.0f, 0.0f, 0.0f, 1.0f, -1.0f, ChrShapeMode::kCylinderParts,
                                     m, nullptr);
            }),
            (std::vector<uint16_t>{1}));
}

TEST_F(ChrListTest, MasksWithoutTestedPartsDropTheCandidate) {
  make(1, 0.0f, 2.0f);
  CAtkObjBase* c[1] = {chars[0].get()};
  uint32_t masks[1] = {2u};  // group 1 only: the body is group 0
  EXPECT_EQ(queryChrsInRing(c, 1, float4{0, 0, 0, 1}, 0.0f, 5.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, -1.0f, ChrShapeMode::kCylinderParts, masks,
                            nullptr),
            0);
  chars[0]->collisionCylinder.valid = 0;  // no body: no parts
  c[0] = chars[0].get();
  masks[0] = 1u;
  EXPECT_EQ(queryChrsInRing(c, 1, float4{0, 0, 0, 1}, 0.0f, 5.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, -1.0f, ChrShapeMode::kCylinderParts, masks,
                            nullptr),
            0);
}

} // namespace
