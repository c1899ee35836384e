#include "game/character/chr_shape_query.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/character/chr_static.h"
#include "game/battle/testsupport/part_table.h"
#include "game/character/testsupport/test_chr.h"

namespace {

constexpr float kNoBound = kShapeNoBound;

// Characters at given positions, chara id 1, 2, ... in order of creation.
class ShapeQueryTest : public ::testing::Test {
protected:
  CTestChr& make(float x, float y, float z) {
    cells.push_back(std::make_unique<CChrBase*>(nullptr));
    chars.push_back(std::make_unique<CTestChr>(cells.back().get(), static_cast<uint32_t>(chars.size() + 1) << 16));
    CTestChr& c = *chars.back();
    c.position = float4{x, y, z, 1.0f};
    c.movedPosition = c.position;
    c.collisionCylinder.valid = 1;
    c.collisionCylinder.radius = 0.5f;
    c.collisionCylinder.height = 2.0f;
    return c;
  }
  // Runs a query over every character (masks all set); the chara ids kept,
  // after checking the freed tail is null with mask 0.
  std::vector<uint16_t> kept(const std::function<int32_t(CAtkObjBase**, int32_t, uint32_t*)>& query,
                             std::vector<uint32_t>* masksOut = nullptr) {
    std::vector<CAtkObjBase*> list;
    std::vector<uint32_t> masks;
    for (const auto& c : chars) {
      list.push_back(c.get());
      masks.push_back(0xFFFFFFFFu);
    }
    const int32_t n = query(list.data(), static_cast<int32_t>(list.size()), masks.data());
    std::vector<uint16_t> ids;
    for (size_t i = 0; i < list.size(); ++i) {
      if (static_cast<int32_t>(i) < n) {
        ids.push_back(static_cast<CChrBase*>(list[i])->getCharaId());
      } else {
        EXPECT_EQ(list[i], nullptr) << "entry " << i;
        EXPECT_EQ(masks[i], 0u) << "entry " << i;
      }
    }
    if (masksOut != nullptr)
      *masksOut = std::vector<uint32_t>(masks.begin(), masks.begin() + n);
    return ids;
  }

  CChrStatic table;
  std::vector<std::unique_ptr<CChrBase*>> cells;
  std::vector<std::unique_ptr<CTestChr>> chars;
};

using Query = std::function<int32_t(CAtkObjBase**, int32_t, uint32_t*)>;

Query fan(float radius, float halfAngle, float above = kNoBound, float below = kNoBound, float forward = 0.0f,
          float angleOffset = 0.0f) {
  return [=](CAtkObjBase** c, int32_t n, uint32_t* m) {
    return queryChrsInFan(c, n, float4{0, 0, 0, 1}, 0.0f, radius, halfAngle, angleOffset, above, below, forward,
                          0.0f, 0.0f, ChrShapeMode::kPoints, m, nullptr);
  };
}
Query ring(float outer, float inner, float forward = 0.0f, float angleOffset = 0.0f) {
  return [=](CAtkObjBase** c, int32_t n, uint32_t* m) {
    return queryChrsInRing(c, n, float4{0, 0, 0, 1}, 0.0f, outer, inner, forward, angleOffset, 0.0f, kNoBound,
                           kNoBound, ChrShapeMode::kPoints, m, nullptr);
  };
}
Query stadium(float length, float halfWidth, float angle = 0.0f, float side = 0.0f, float forward = 0.0f) {
  return [=](CAtkObjBase** c, int32_t n, uint32_t* m) {
    return queryChrsInStadium(c, n, float4{0, 0, 0, 1}, angle, length, halfWidth, 0.0f, side, forward, 0.0f,
                              kNoBound, kNoBound, ChrShapeMode::kPoints, m, nullptr);
  };
}

// Point form: each row places characters and expects the ids kept, in order.
TEST_F(ShapeQueryTest, PointFormEdgesAndBounds) {
  const float diagonal = std::atan2(1.0f, 1.0f);
  struct Case {
    std::string name;
    std::vector<float4> at;
    Query query;
    std::vector<uint16_t> want;
  };
  const std::vector<Case> cases = {
      {"fan radius of the largest float reaches any distance",
       {{0, 0, 1.0e30f, 1}, {0, 0, 3, 1}}, fan(kNoBound, 1.0f), {1, 2}},
      {"fan radius inclusive, beyond it out", {{0, 0, 5, 1}, {0, 0, 5.001f, 1}}, fan(5.0f, 1.0f), {1}},
      {"fan half-angle strict", {{1, 0, 1, 1}, {0.99f, 0, 1, 1}}, fan(10.0f, diagonal), {2}},
      {"fan half-angle of the largest float takes every side", {{0, 0, -3, 1}, {-3, 0, 0, 1}},
       fan(10.0f, kNoBound), {1, 2}},
      {"fan half-angle above pi takes every side, not a NaN place",
       {{0, 0, -3, 1}, {-3, 0, 0, 1}, {std::nanf(""), 0, 1, 1}}, fan(kNoBound, 3.2f), {1, 2}},
      {"fan turned by an angle offset", {{0, 0, 3, 1}, {3, 0, 0, 1}}, fan(10.0f, 0.1f, kNoBound, kNoBound, 0.0f,
                                                                          1.5707964f), {2}},
      {"fan centre moved forward", {{0, 0, 1, 1}, {0, 0, 4, 1}}, fan(1.5f, kNoBound, kNoBound, kNoBound, 3.0f), {2}},
      {"height above bounds the bottom", {{0, 2, 1, 1}, {0, 2.001f, 1, 1}}, fan(5.0f, kNoBound, 2.0f), {1}},
      {"height below bounds the top", {{0, -2, 1, 1}, {0, -2.001f, 1, 1}}, fan(5.0f, kNoBound, kNoBound, -2.0f), {1}},
      {"height bounds of the largest float are off", {{0, 1.0e30f, 1, 1}, {0, -1.0e30f, 1, 1}}, fan(5.0f, kNoBound),
       {1, 2}},
      {"ring includes both edges", {{0, 0, 5, 1}, {2, 0, 0, 1}, {0, 0, 5.001f, 1}, {0, 0, 1.999f, 1}, {0, 0, 0, 1}},
       ring(5.0f, 2.0f), {1, 2}},
      {"ring of inner radius 0 keeps its centre", {{0, 0, 0, 1}, {3, 0, 0, 1}}, ring(2.0f, 0.0f), {1}},
      {"ring centre moved along the turned angle", {{3, 0, 0, 1}, {0, 0, 3, 1}}, ring(0.5f, 0.0f, 3.0f, 1.5707964f),
       {1}},
      {"stadium straight edge inside", {{2, 0, 5, 1}, {-2, 0, 0, 1}, {-2, 0, 10, 1}, {2.001f, 0, 5, 1}},
       stadium(10.0f, 2.0f), {1, 2, 3}},
      {"stadium cap edges outside, inside them in",
       {{0, 0, 12, 1}, {0, 0, -2, 1}, {0, 0, 11.999f, 1}, {0, 0, -1.999f, 1}, {1.5f, 0, -1.5f, 1}},
       stadium(10.0f, 2.0f), {3, 4}},
      // Facing -X its right hand side is +Z.
      {"stadium facing -X, moved sideways", {{-5, 0, 3, 1}, {-5, 0, -3, 1}}, stadium(10.0f, 1.0f, -1.5707964f, 3.0f),
       {1}},
  };
  for (const Case& c : cases) {
    chars.clear();
    cells.clear();
    for (const float4& p : c.at)
      make(p.x, p.y, p.z);
    EXPECT_EQ(kept(c.query), c.want) << c.name;
  }
}

// Cylinder forms over a character with parts: parts 0 and 1 in group 2, part
// 2 in group 5, all 1 ahead; part 3 (group 6) 20 away.
TEST_F(ShapeQueryTest, CylinderFormMasksAndGroups) {
  const PartTable parts({{0.0f, 0.0f, 1.0f, 0.3f, 1.0f, 0.0f, 0, 2},
                         {0.2f, 0.0f, 1.0f, 0.3f, 1.0f, 0.0f, 0, 2},
                         {-0.2f, 0.0f, 1.0f, 0.3f, 1.0f, 0.0f, 0, 5},
                         {0.0f, 0.0f, 20.0f, 0.3f, 1.0f, 0.0f, 0, 6}});
  CTestChr& parted = make(0.0f, 0.0f, 2.0f);
  parted.skeleton.addJoint(float4{});
  ASSERT_TRUE(bindPartPosture(parted.posture, parts, parted.skeleton, parted.position, parted.position));
  CColCylinder c;
  ASSERT_TRUE(parted.posture.getCylinder(&c, 3));
  ASSERT_NEAR(c.base.z, 22.0f, 1e-4f);
  make(0.0f, 0.0f, 4.0f);  // no parts: its body cylinder, group 0

  struct Case {
    const char* name;
    ChrShapeMode mode;
    uint32_t masks[2];
    std::vector<uint16_t> want;
    std::vector<uint32_t> wantMasks;
  };
  const Case cases[] = {
      {"groups: first of each passing group", ChrShapeMode::kCylinderGroups, {~0u, ~0u}, {1, 2}, {0x5u, 0x1u}},
      {"groups: only group 5", ChrShapeMode::kCylinderGroups, {1u << 5, 1u << 5}, {1}, {0x4u}},
      {"groups: group 6 lies outside, group 0 is the body", ChrShapeMode::kCylinderGroups, {1u << 6, 1u}, {2}, {0x1u}},
      {"parts: every passing part", ChrShapeMode::kCylinderParts, {~0u, ~0u}, {1, 2}, {0x7u, 0x1u}},
      {"parts: part 1 alone", ChrShapeMode::kCylinderParts, {0x2u, 0x0u}, {1}, {0x2u}},
  };
  for (const Case& k : cases) {
    CAtkObjBase* list[2] = {chars[0].get(), chars[1].get()};
    uint32_t masks[2] = {k.masks[0], k.masks[1]};
    const int32_t n = queryChrsInFan(list, 2, float4{0, 0, 0, 1}, 0.0f, 10.0f, 1.0f, 0.0f, kNoBound, kNoBound, 0.0f,
                                     0.0f, 0.0f, k.mode, masks, nullptr);
    std::vector<uint16_t> ids;
    std::vector<uint32_t> got;
    for (int32_t i = 0; i < n; ++i) {
      ids.push_back(static_cast<CChrBase*>(list[i])->getCharaId());
      got.push_back(masks[i]);
    }
    EXPECT_EQ(ids, k.want) << k.name;
    EXPECT_EQ(got, k.wantMasks) << k.name;
  }
  // The cylinder's radius counts in the radius test; its height band too.
  CAtkObjBase* list[1] = {chars[1].get()};
  EXPECT_EQ(queryChrsInRing(list, 1, float4{0, 0, 0, 1}, 0.0f, 3.5f, 0.0f, 0.0f, 0.0f, 0.0f, kNoBound, kNoBound,
                            ChrShapeMode::kCylinderGroups, nullptr, nullptr),
            1);
  EXPECT_EQ(queryChrsInRing(list, 1, float4{0, 0, 0, 1}, 0.0f, 3.5f, 0.0f, 0.0f, 0.0f, 0.0f, kNoBound, 2.001f,
                            ChrShapeMode::kCylinderGroups, nullptr, nullptr),
            0);
  EXPECT_EQ(list[0], nullptr);
}

TEST_F(ShapeQueryTest, SightFanUsesTheViewersPlaceAndFacing) {
  CTestChr& viewer = make(10.0f, 0.0f, 10.0f);
  viewer.yaw = 1.5707964f;  // facing +X
  make(12.0f, 0.0f, 10.0f);
  make(8.0f, 0.0f, 10.0f);
  CAtkObjBase* list[2] = {chars[1].get(), chars[2].get()};
  EXPECT_EQ(queryChrsInSight(viewer, list, 2, 5.0f, 0.5f, kNoBound, kNoBound), 1);
  EXPECT_EQ(list[0], chars[1].get());
}

TEST(ShapeRecordQuery, KindsBitsAndBufferLength) {
  ChrShapeRecord records[10];
  records[0] = {0, float4{0, 0, 3, 1}, 9.0f, 9.0f};    // point: its radius is ignored
  records[1] = {1, float4{0, 0, 5.4f, 1}, 0.5f, 1.0f};  // cylinder reaching radius 5
  records[2] = {7, float4{0, 0, 50, 1}, 0.0f, 0.0f};   // unknown kind: the origin
  records[3] = {0, float4{0, 0, 6, 1}, 0.0f, 0.0f};    // outside
  records[4] = {0, float4{0, 0, 1, 1}, 0.0f, 0.0f};    // inside, bit already set
  for (int32_t i = 5; i < 10; ++i)
    records[i] = {0, float4{0, 0, 2, 1}, 0.0f, 0.0f};  // inside; 8 and 9 past a one-byte buffer
  ChrShapeParams shape;
  shape.radius = 5.0f;
  shape.halfAngle = kNoBound;
  uint8_t bits[1] = {0x10};
  EXPECT_EQ(queryRecordsInFan(records, 10, shape, bits, 1), 8);
  EXPECT_EQ(bits[0], 0xF7u);
  // Again: the flagged ones are skipped, the unflagged ones found again.
  EXPECT_EQ(queryRecordsInFan(records, 10, shape, bits, 1), 2);

  ChrShapeParams r;
  r.radius = 3.0f;
  r.innerRadius = 3.0f;
  uint8_t none[2] = {};
  EXPECT_EQ(queryRecordsInRing(records, 4, r, none, 2), 1);  // only the point exactly at 3
  EXPECT_EQ(none[0], 0x1u);

  ChrShapeParams s;
  s.length = 2.0f;
  s.halfWidth = 1.0f;
  s.forwardOffset = 1.0f;
  uint8_t sb[2] = {};
  // From z = 1 to 3: records 1 (its cap reach 1.5 < 2.4), 2 (the origin, on
  // the rear cap's edge) and 3 lie outside.
  EXPECT_EQ(queryRecordsInStadium(records, 10, s, sb, 2), 7);
  EXPECT_EQ(sb[0], 0xF1u);
  EXPECT_EQ(sb[1], 0x3u);
  // A null buffer counts without marking.
  EXPECT_EQ(queryRecordsInStadium(records, 10, s, nullptr, 0), 7);
}

} // namespace

namespace {

// An attacker whose extra reach applies to the targets at the given indices.
class ReachChr final : public CChrBase {
public:
  bool hasExtraReach(const CAtkObjBase*, int32_t index, uint32_t mask) const override {
    asked.push_back(mask);
    return (reachIndices >> index & 1u) != 0;
  }
  float getExtraReach() const override { return 1.0f; }
  uint32_t reachIndices = 0;
  mutable std::vector<uint32_t> asked;
};

TEST_F(ShapeQueryTest, AttackersExtraReachWidensTheTargetsItAccepts) {
  make(0.0f, 0.0f, 6.0f);  // body radius 0.5: 0.5 beyond a radius-5 fan
  make(0.0f, 0.0f, 6.0f);
  ReachChr attacker;
  attacker.reachIndices = 1u << 1;
  CAtkObjBase* list[2] = {chars[0].get(), chars[1].get()};
  uint32_t masks[2] = {0x3u, 0x5u};
  EXPECT_EQ(queryChrsInFan(list, 2, float4{0, 0, 0, 1}, 0.0f, 5.0f, 1.0f, 0.0f, kNoBound, kNoBound, 0.0f, 0.0f, 0.0f,
                           ChrShapeMode::kCylinderGroups, masks, &attacker),
            1);
  EXPECT_EQ(list[0], chars[1].get());
  EXPECT_EQ(masks[0], 0x1u);
  // Each target is asked with its own mask entry, last first.
  EXPECT_EQ(attacker.asked, (std::vector<uint32_t>{0x5u, 0x3u}));
  // The point form takes no extra reach.
  CAtkObjBase* points[1] = {chars[1].get()};
  attacker.reachIndices = ~0u;
  EXPECT_EQ(queryChrsInFan(points, 1, float4{0, 0, 0, 1}, 0.0f, 5.5f, 1.0f, 0.0f, kNoBound, kNoBound, 0.0f, 0.0f,
                           0.0f, ChrShapeMode::kPoints, nullptr, &attacker),
            0);
}

} // namespace
