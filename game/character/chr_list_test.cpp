#include "game/character/chr_list.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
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
  make(2, 0.0f, -2.0f);   // behind
  make(3, 1.8f, 4.0f);    // right edge: 1.8 - 0.5 < 1.5
  make(4, 2.2f, 4.0f);    // too far right
  make(5, 0.0f, 10.4f);   // touches the far end
  const auto box = [&](float yaw, float top) {
    return kept([&](CAtkObjBase** c, int32_t n, uint32_t* m) {
      return hitTestBox(c, n, float4{0, 0, 0, 1}, yaw, 10.0f, 3.0f, 0.0f, 0.0f, 0.0f, 0, top, -1.0f, m, nullptr);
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
  const auto fan = [&](float opening, float yawOffset) {
    return kept([&](CAtkObjBase** c, int32_t n, uint32_t* m) {
      return hitTestFan(c, n, float4{0, 0, 0, 1}, 0.0f, 5.0f, opening, 0, 1.0f, -1.0f, 0.0f, 0.0f, yawOffset, true,
                        m, nullptr);
    });
  };
  EXPECT_EQ(fan(1.0f, 0.0f), (std::vector<uint16_t>{1}));
  EXPECT_EQ(fan(3.2f, 0.0f), (std::vector<uint16_t>{1, 2}));
  EXPECT_EQ(fan(1.0f, 3.1415927f), (std::vector<uint16_t>{3}));
  const auto ring = [&](float outer, float inner) {
    return kept([&](CAtkObjBase** c, int32_t n, uint32_t* m) {
      return hitTestRing(c, n, float4{0, 0, 0, 1}, 0.0f, outer, inner, 0.0f, 0.0f, 0, 1.0f, -1.0f, m, nullptr);
    });
  };
  EXPECT_EQ(ring(4.0f, 2.0f), (std::vector<uint16_t>{1, 2, 3}));
  EXPECT_EQ(ring(7.0f, 4.0f), (std::vector<uint16_t>{4}));
  // A centre moved 3 ahead: the first is at the centre, the fourth 3 away.
  EXPECT_EQ(kept([&](CAtkObjBase** c, int32_t n, uint32_t* m) {
              return hitTestRing(c, n, float4{0, 0, 0, 1}, 0.0f, 1.0f, 0.0f, 3.0f, 0.0f, 0, 1.0f, -1.0f, m, nullptr);
            }),
            (std::vector<uint16_t>{1}));
}

TEST_F(ChrListTest, MasksWithoutTestedPartsDropTheCandidate) {
  make(1, 0.0f, 2.0f);
  CAtkObjBase* c[1] = {chars[0].get()};
  uint32_t masks[1] = {2u};  // part 1 only: the body has part 0 alone
  EXPECT_EQ(hitTestRing(c, 1, float4{0, 0, 0, 1}, 0.0f, 5.0f, 0.0f, 0.0f, 0.0f, 0, 1.0f, -1.0f, masks, nullptr), 0);
  chars[0]->collisionCylinder.valid = 0;  // no body: no parts
  masks[0] = 1u;
  EXPECT_EQ(hitTestRing(c, 1, float4{0, 0, 0, 1}, 0.0f, 5.0f, 0.0f, 0.0f, 0.0f, 0, 1.0f, -1.0f, masks, nullptr), 0);
}


// The cosine form of the fan opening against the angle form: the same answer
// for random circles, circles placed on the boundary to within a few float
// steps, circles over the centre or exactly reaching it, zero and huge
// distances, whole and empty openings, large and non-finite facings.
TEST(FanOpening, CosineFormAnswersAsTheAngleForm) {
  std::mt19937 rng(65);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float specialFacings[] = {0.0f, -0.0f, 3.1415927f, -3.1415927f, 6.2831855f, 1.5707964f, 100.0f, -2500.5f,
                                  1.0e4f, 1.0001e4f, 1.0e6f, inf, nan};
  const float specialOpenings[] = {0.0f, -0.5f, 1.0e-7f, 3.1415927f, 6.2831855f, 6.283185f, 6.2831860f, 7.0f, nan};
  const float specialRadii[] = {0.0f, 1.0e-6f, 0.5f, -0.25f, inf, nan};
  int64_t checked = 0, accepted = 0;
  const auto check = [&](float dx, float dz, float r, float facing, float opening) {
    const bool plain = fanOpeningContainsPlain(dx, dz, r, facing, opening);
    ASSERT_EQ(CFanOpening(facing, opening).contains(dx, dz, r), plain)
        << "dx " << dx << " dz " << dz << " r " << r << " facing " << facing << " opening " << opening;
    ++checked;
    accepted += plain ? 1 : 0;
  };
  const auto pick = [&](const auto& list) { return list[rng() % std::size(list)]; };
  const auto facingOf = [&]() {
    switch (rng() % 4) {
      case 0: return pick(specialFacings);
      case 1: return static_cast<float>(static_cast<int32_t>(rng() % 721) - 360) * 3.1415927f / 180.0f;
      default: return (unit(rng) * 2.0f - 1.0f) * 6.2831855f;
    }
  };
  const auto openingOf = [&]() {
    switch (rng() % 4) {
      case 0: return pick(specialOpenings);
      case 1: return static_cast<float>(rng() % 361) * 3.1415927f / 180.0f;  // whole degrees, as windows give
      default: return unit(rng) * 6.4f;
    }
  };

  // Random circles.
  for (int32_t i = 0; i < 300000; ++i) {
    const float r = rng() % 8 == 0 ? pick(specialRadii) : unit(rng) * 3.0f;
    check((unit(rng) * 2.0f - 1.0f) * 10.0f, (unit(rng) * 2.0f - 1.0f) * 10.0f, r, facingOf(), openingOf());
  }
  // Circles on the boundary: the direction at half the opening plus the
  // circle's own half angle, moved by a few float steps or a tiny angle.
  for (int32_t i = 0; i < 300000; ++i) {
    const float facing = facingOf(), opening = openingOf();
    const double d = 0.01 + unit(rng) * 20.0;
    double s = unit(rng);
    if (i % 5 == 0)
      s = 1.0 - std::ldexp(1.0, -static_cast<int32_t>(rng() % 24));  // the circle nearly over the centre
    if (i % 7 == 0)
      s = 0.0;
    const double side = rng() % 2 == 0 ? 1.0 : -1.0;
    double angle = static_cast<double>(facing) + side * (static_cast<double>(opening) * 0.5 + std::asin(s));
    if (rng() % 2 == 0)
      angle += (unit(rng) * 2.0 - 1.0) * 1.0e-5;
    float dx = static_cast<float>(d * std::sin(angle));
    float dz = static_cast<float>(d * std::cos(angle));
    for (int32_t k = static_cast<int32_t>(rng() % 7); k > 0; --k) {
      dx = std::nextafter(dx, rng() % 2 == 0 ? inf : -inf);
      dz = std::nextafter(dz, rng() % 2 == 0 ? inf : -inf);
    }
    const float r = static_cast<float>(s * d);
    check(dx, dz, r, facing, opening);
    check(dx, dz, std::nextafter(r, inf), facing, opening);
    check(dx, dz, std::nextafter(r, 0.0f), facing, opening);
  }
  // Fixed edges: the circle over the centre, reaching it exactly, zero
  // vectors, tiny and huge distances, non-finite offsets.
  const float offsets[][2] = {{0.0f, 0.0f},     {-0.0f, 0.0f},   {3.0f, 4.0f},      {0.0f, -5.0f},
                              {1.0e-30f, 0.0f}, {0.0f, 1.0e-20f}, {1.0e18f, 1.0f},  {-1.0e19f, 3.0e19f},
                              {inf, 0.0f},      {0.0f, -inf},    {nan, 1.0f},       {1.0f, 1.0f}};
  const float radii[] = {0.0f, 5.0f, 4.9999995f, 5.0000005f, -1.0f, 1.0e-25f, 2.0e19f, inf, nan};
  for (const auto& o : offsets)
    for (const float r : radii)
      for (const float facing : specialFacings)
        for (const float opening : specialOpenings)
          check(o[0], o[1], r, facing, opening);
  // Both answers occur in numbers.
  EXPECT_GT(accepted, checked / 10);
  EXPECT_LT(accepted, checked - checked / 10);
}

} // namespace
