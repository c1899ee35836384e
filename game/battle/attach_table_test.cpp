#include "game/battle/attach_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/battle/testsupport/carry_set_writer.h"
#include "system/testsupport/alloc_counter.h"
#include "system/testsupport/offs3_builder.h"

namespace {

template <class T>
void put(std::vector<uint8_t>& b, size_t at, T v) {
  std::memcpy(b.data() + at, &v, sizeof(T));
}

std::vector<uint8_t> setRecord(uint32_t id, int16_t p0, int16_t kind, int8_t a, uint8_t b, int16_t number) {
  return carrySetRecord(CarrySetFields{id, {p0, -1, -1, -1}, kind, a, b, number});
}

struct Part {
  uint16_t set, part;
  float ox, oy, oz, radius, height, depth;
  int16_t bone;
  uint8_t group;
};

std::vector<uint8_t> partRecord(const Part& p) {
  std::vector<uint8_t> r(32, 0);
  put(r, 0, p.part);
  put(r, 2, p.set);
  put(r, 4, p.ox);
  put(r, 8, p.oy);
  put(r, 12, p.oz);
  put(r, 16, p.radius);
  put(r, 20, p.height);
  put(r, 24, p.depth);
  put(r, 28, p.bone);
  put(r, 30, p.group);
  return r;
}

template <class F>
std::vector<uint8_t> concat(int32_t n, F f) {
  std::vector<uint8_t> out;
  for (int32_t i = 0; i < n; ++i) {
    const std::vector<uint8_t> r = f(i);
    out.insert(out.end(), r.begin(), r.end());
  }
  return out;
}

// Bone entries name joints by their first character ('0'..'9'); entry 2 has
// no data.
std::vector<uint8_t> boneSection() {
  return Offs3Builder(kOffs3Plain, false)
      .add(offs3Bytes("0root"))
      .add(offs3Bytes("1spine"))
      .addNoData(0)
      .add(offs3Bytes("9missing"))
      .build();
}

const Part kParts[] = {
    {7, 0, 0.5f, 0, 0, 0.25f, 1.0f, 0.5f, 1, 0},
    {7, 1, 0, 0, 1, 0.5f, 0.5f, 0, 0, 1},
    {7, 2, 0, 0, 0, 0.5f, 0.5f, 0, -1, 2},
    {8, 0, 0, 0, 0, 1, 2, 0, 0, 0},
    {9, 1, 0, 0, 0, 1, 2, 0, 0, 0},
};

std::vector<uint8_t> attachPack() {
  const std::vector<uint8_t> sets = concat(4, [](int32_t i) {
    switch (i) {
      case 0: return setRecord(3, 10, 1, 0, 0, -1);
      case 1: return setRecord(4, 11, 99, 2, 0, 3);
      case 2: return setRecord(5, -1, 99, 0, 4, 3);
      default: return setRecord(6, 12, 2, 0, 0, -1);
    }
  });
  const std::vector<uint8_t> points = concat(3, [](int32_t i) {
    static const int16_t bones[3] = {1, -1, 2};
    return attachPointRecord(static_cast<uint32_t>(10 + i), bones[i]);
  });
  const std::vector<uint8_t> parts =
      concat(static_cast<int32_t>(std::size(kParts)), [](int32_t i) { return partRecord(kParts[i]); });
  return Offs3Builder(kOffs3Plain, false).add(sets).add(points).add(boneSection()).add(parts).build();
}

// Joint 0 the identity, joint 1 one unit up; other joints do not exist.
class TestSkeleton final : public IAttachSkeleton {
public:
  int32_t findJoint(const uint8_t* entry) const override {
    const int32_t j = entry[0] - '0';
    return j == 0 || j == 1 ? j : -1;
  }
  void updateJoint(int32_t) const override { ++updates; }
  bool getJointMatrix(int32_t joint, mat44* out) const override {
    if (joint != 0 && joint != 1)
      return false;
    *out = mat44{};
    out->rows[0].x = out->rows[1].y = out->rows[2].z = out->rows[3].w = 1.0f;
    out->rows[3].y = joint == 1 ? 1.0f + lift : 0.0f;
    return true;
  }
  mutable int32_t updates = 0;
  float lift = 0.0f;
};

class AttachTest : public ::testing::Test {
protected:
  void SetUp() override {
    pack = attachPack();
    ASSERT_TRUE(bindAttachTable(&table, pack.data(), static_cast<int64_t>(pack.size())));
  }
  std::vector<uint8_t> pack;
  CAttachTable table;
  TestSkeleton skeleton;
};

TEST_F(AttachTest, TableSectionsAndLookups) {
  EXPECT_EQ(table.setCount, 4u);
  EXPECT_EQ(table.pointCount, 3u);
  EXPECT_EQ(table.partCount, 5u);
  EXPECT_EQ(getAttachBoneEntry(table, 1)[0], '1');
  EXPECT_EQ(getAttachBoneEntry(table, 2), nullptr);
  EXPECT_EQ(getAttachBoneEntry(table, 4), nullptr);
  EXPECT_EQ(getAttachBoneEntry(table, -1), nullptr);

  CAttachData d;
  ASSERT_TRUE(findAttachData(table, &d, 10));
  EXPECT_EQ(d.boneEntry[0], '1');
  ASSERT_TRUE(findAttachData(table, &d, 11));
  EXPECT_EQ(d.boneEntry, nullptr);
  EXPECT_FALSE(findAttachData(table, &d, 12));  // its bone entry has no data
  EXPECT_FALSE(findAttachData(table, &d, 9));
  EXPECT_FALSE(findAttachData(table, &d, 13));

  CAttachSetData s;
  ASSERT_TRUE(findAttachSet(table, &s, 3));
  EXPECT_EQ(s.points[0].point->id(), 10u);
  EXPECT_EQ(s.points[1].point, nullptr);
  EXPECT_TRUE(findAttachSet(table, &s, 5));   // no attach points at all
  EXPECT_FALSE(findAttachSet(table, &s, 6));  // point 12 does not resolve
  EXPECT_FALSE(findAttachSet(table, &s, 2));

  EXPECT_EQ(findAttachPartIndex(table.parts, 7u * 65536 + 2, table.partCount), 2);
  EXPECT_EQ(findAttachPartIndex(table.parts, 9u * 65536, table.partCount), -1);
  EXPECT_EQ(findAttachPartIndex(table.parts, 10u * 65536, table.partCount), -1);
}

TEST_F(AttachTest, SetsByVariant) {
  struct Case {
    int32_t kind, a, b, number, expect;
  } cases[] = {
      {1, 0, 0, -1, 3},  {2, 5, 0, -1, 6}, {7, 0, 0, 3, 4},   // number 3: kind 99 only
      {99, 0, 0, 3, 4},  {1, 0, 0, 3, 4},  {1, 2, 0, 3, 4},   {1, 1, 0, 3, 5},  // a 1 skips set 4's a 2
      {1, 0, 4, 3, 5},   {1, 0, 5, 3, -1}, {1, 0, 0, 4, -1},  {3, 0, 0, -1, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(findAttachSetByVariant(table, c.kind, c.a, c.b, c.number), c.expect)
        << c.kind << " " << c.a << " " << c.b << " " << c.number;
}

TEST_F(AttachTest, BindTakesTheRunOfASetFromItsPartZero) {
  CChrAttachPosture posture;
  ASSERT_TRUE(posture.bind(table, 7, true));
  EXPECT_EQ(posture.recordCount(), 3u);
  EXPECT_EQ(posture.stateCount(), 3u);
  EXPECT_TRUE(posture.statesOnHeap());
  EXPECT_EQ(posture.records()[2].key(), 7u * 65536 + 2);

  ASSERT_TRUE(posture.bind(table, 8, true));
  EXPECT_EQ(posture.recordCount(), 1u);
  EXPECT_FALSE(posture.statesOnHeap());
  EXPECT_EQ(posture.states()[0].joint, -1);
  EXPECT_EQ(posture.states()[0].scale, 1.0f);

  CChrAttachPosture other;
  EXPECT_FALSE(other.bind(table, 9, true));  // only part 1
  EXPECT_FALSE(other.bind(table, 11, true));
  EXPECT_EQ(other.recordCount(), 0u);
  CColCylinder c;
  EXPECT_FALSE(other.getCylinder(&c, 0));

  ASSERT_TRUE(other.bind(table, 7, false));
  EXPECT_EQ(other.recordCount(), 3u);
  EXPECT_EQ(other.states(), nullptr);
  EXPECT_FALSE(other.getCylinder(&c, 0));
}

TEST_F(AttachTest, StatesAreOneHeapBlockGivenBack) {
  sysTestAllocCounter counter;
  {
    CChrAttachPosture posture;
    ASSERT_TRUE(posture.bind(table, 8, true));
    EXPECT_EQ(counter.heapAllocations(), 0);
    ASSERT_TRUE(posture.bind(table, 7, true));
    EXPECT_EQ(counter.heapAllocations(5), 1);
    ASSERT_TRUE(posture.bind(table, 7, true));  // rebinding releases the first block
    EXPECT_EQ(counter.heapFrees(5), 1);
  }
  EXPECT_EQ(counter.heapAllocations(5), 2);
  EXPECT_EQ(counter.heapFrees(5), 2);
}

TEST_F(AttachTest, PointsFollowTheJointAndTheCharacterTransform) {
  CChrAttachPosture posture;
  ASSERT_TRUE(posture.bind(table, 7, true));
  const float4 start{10, 0, 0, 1};
  posture.initJoints(table, &skeleton, start);
  EXPECT_EQ(posture.states()[0].joint, 1);
  EXPECT_EQ(posture.states()[1].joint, 0);
  EXPECT_EQ(posture.states()[2].joint, -1);
  for (uint32_t j = 0; j < 3; ++j) {
    EXPECT_EQ(posture.states()[j].current.x, 10.0f);
    EXPECT_EQ(posture.states()[j].stage, 0);
  }

  const float4 scale{2, 2, 2, 2};
  posture.resetPoints(&skeleton, start, float4{12, 0, 0, 1}, float4{}, scale);
  // Part 0: offset (0.5, 0, 0) on joint 1 (one up), scale 2.
  EXPECT_EQ(posture.states()[0].previous.x, 11.0f);
  EXPECT_EQ(posture.states()[0].previous.y, 2.0f);
  EXPECT_EQ(posture.states()[0].current.x, 13.0f);
  EXPECT_EQ(posture.states()[0].second.x, 13.0f);

  const float4 reset = posture.states()[0].current;
  posture.advance(&skeleton, start, float4{}, scale);
  EXPECT_EQ(posture.states()[0].stage, 1);
  EXPECT_EQ(posture.states()[0].previous.x, reset.x);
  EXPECT_EQ(posture.states()[0].current.x, 11.0f);
  EXPECT_EQ(skeleton.updates, 2);  // the parts with joints
  skeleton.lift = 1.0f;
  posture.advance(&skeleton, start, float4{}, scale);
  EXPECT_EQ(posture.states()[0].stage, 2);
  EXPECT_EQ(posture.states()[0].previous.y, 2.0f);
  EXPECT_EQ(posture.states()[0].current.y, 4.0f);

  CColCylinder c;
  ASSERT_TRUE(posture.getCylinder(&c, 0));
  EXPECT_EQ(c.base.x, 11.0f);
  EXPECT_EQ(c.base.y, 4.0f - 2 * 0.5f);
  EXPECT_EQ(c.radius, 0.5f);
  EXPECT_EQ(c.height, 2.0f + 1.0f);
  ASSERT_TRUE(posture.getPreviousCylinder(&c, 0));
  EXPECT_EQ(c.base.y, 2.0f - 1.0f);
  ASSERT_TRUE(posture.getSecondCylinder(&c, 0));
  EXPECT_EQ(c.base.x, 13.0f);
  CColAacSv sv;
  ASSERT_TRUE(posture.getSweptCylinder(&sv, 0));
  EXPECT_EQ(sv.start.y, 1.0f);
  EXPECT_EQ(sv.end.y, 3.0f);
  EXPECT_EQ(sv.height, 3.0f);
  ASSERT_TRUE(posture.getSecondSweptCylinder(&sv, 0));
  EXPECT_EQ(sv.end.x, 13.0f);
  EXPECT_FALSE(posture.getCylinder(&c, 3));

  // A part without a bone never yields a cylinder and stays at the start.
  EXPECT_FALSE(posture.getCylinder(&c, 2));
  EXPECT_FALSE(posture.getSweptCylinder(&sv, 2));
  EXPECT_FALSE(posture.getLiveCylinder(&skeleton, &c, start, 0.0f, scale, 2));
  EXPECT_EQ(posture.states()[2].current.x, 10.0f);
  EXPECT_EQ(posture.states()[2].stage, 0);

  posture.updateCurrent(&skeleton, float4{0, 0, 0, 1}, float4{}, float4{1, 1, 1, 1});
  EXPECT_EQ(posture.states()[0].current.x, 0.5f);
  EXPECT_EQ(posture.states()[0].previous.y, 2.0f);
}

TEST_F(AttachTest, LiveCylinderTurnsWithTheYaw) {
  CChrAttachPosture posture;
  ASSERT_TRUE(posture.bind(table, 7, true));
  posture.initJoints(table, &skeleton, float4{});
  CColCylinder c;
  // Part 1: one unit forward (+z) on joint 0; a quarter turn faces +x.
  ASSERT_TRUE(posture.getLiveCylinder(&skeleton, &c, float4{1, 0, 1, 1}, 1.5707964f, float4{1, 1, 1, 1}, 1));
  EXPECT_NEAR(c.base.x, 2.0f, 1e-5f);
  EXPECT_NEAR(c.base.z, 1.0f, 1e-5f);
  EXPECT_EQ(c.radius, 0.5f);
  EXPECT_FALSE(posture.getLiveCylinder(nullptr, &c, float4{}, 0.0f, float4{1, 1, 1, 1}, 1));
}

TEST_F(AttachTest, FollowModelPlacesPartsWithoutAJointByTheCharacter) {
  CChrAttachPosture posture;
  ASSERT_TRUE(posture.bind(table, 7, true));
  posture.initJoints(table, &skeleton, float4{});
  const float4 at{2, 0, 3, 1};
  const float4 quarter{0, 1.5707964f, 0, 0};  // +z turns to +x, +x to -z
  const struct {
    const char* name;
    bool withSkeleton;
    uint32_t part;
    float4 expected;
  } cases[] = {
      // Part 0: (0.5, 0, 0) on joint 1, one unit up.
      {"joint", true, 0, {2, 1, 2.5f, 1}},
      {"joint 0", true, 1, {3, 0, 3, 1}},
      // Part 2 has no joint: its offset is placed by the character alone.
      {"no joint", true, 2, {2, 0, 3, 1}},
      // No joint matrices at all: every part follows the character.
      {"no skeleton", false, 0, {2, 0, 2.5f, 1}},
  };
  for (const auto& c : cases) {
    posture.followModel(c.withSkeleton ? &skeleton : nullptr, at, quarter, float4{1, 1, 1, 1});
    const float4 p = posture.states()[c.part].current;
    EXPECT_NEAR(c.expected.x, p.x, 1e-5f) << c.name;
    EXPECT_NEAR(c.expected.y, p.y, 1e-5f) << c.name;
    EXPECT_NEAR(c.expected.z, p.z, 1e-5f) << c.name;
  }

  // shiftStates moves all three points of every part.
  posture.resetPoints(&skeleton, at, at, float4{}, float4{1, 1, 1, 1});
  CChrAttachPosture::State before[3];
  for (uint32_t j = 0; j < 3; ++j)
    before[j] = posture.states()[j];
  posture.shiftStates(float4{1, 2, 3, 0});
  for (uint32_t j = 0; j < 3; ++j) {
    const CChrAttachPosture::State& s = posture.states()[j];
    EXPECT_EQ(before[j].current.y + 2, s.current.y) << j;
    EXPECT_EQ(before[j].second.x + 1, s.second.x) << j;
    EXPECT_EQ(before[j].previous.z + 3, s.previous.z) << j;
  }

  // Nothing without shape records.
  CChrAttachPosture empty;
  empty.followModel(&skeleton, at, quarter, float4{1, 1, 1, 1});
  EXPECT_EQ(empty.stateCount(), 0u);
}

TEST(AttachTable, BrokenAndShortContainers) {
  CAttachTable t;
  const std::vector<uint8_t> junk(40, 0xab);
  EXPECT_FALSE(bindAttachTable(&t, junk.data(), static_cast<int64_t>(junk.size())));
  EXPECT_EQ(t.partCount, 0u);
  // Only a part section, shorter than one set record elsewhere: missing
  // sections stay empty and a partial record is not counted.
  std::vector<uint8_t> part = partRecord(kParts[3]);
  part.resize(part.size() + 20, 0);
  const std::vector<uint8_t> pack =
      Offs3Builder(kOffs3Plain, false).add(offs3Bytes("x")).addNoData(0).addNoData(0).add(part).build();
  ASSERT_TRUE(bindAttachTable(&t, pack.data(), static_cast<int64_t>(pack.size())));
  EXPECT_EQ(t.setCount, 0u);
  EXPECT_EQ(t.pointCount, 0u);
  EXPECT_EQ(t.partCount, 1u);
  CAttachSetData s;
  EXPECT_FALSE(findAttachSet(t, &s, 3));
  EXPECT_EQ(findAttachSetByVariant(t, 1, 0, 0, -1), -1);
  CChrAttachPosture posture;
  EXPECT_TRUE(posture.bind(t, 8, true));
}

std::vector<uint8_t> colorRecord(int32_t id, float red) {
  std::vector<uint8_t> r(28, 0);
  put(r, 0, id);
  put(r, 4, red);
  return r;
}

TEST(AvatarColor, RecordsAreCountedAtBind) {
  const std::vector<uint8_t> colors =
      concat(3, [](int32_t i) { return colorRecord(10 * (i + 1), 0.25f * static_cast<float>(i)); });
  const std::vector<uint8_t> pack =
      Offs3Builder(kOffs3Plain, false).add(offs3Bytes("a")).add(offs3Bytes("b")).add(colors).build();
  CAvatarColorTable t;
  ASSERT_TRUE(bindAvatarColorTable(&t, pack.data(), static_cast<int64_t>(pack.size())));
  EXPECT_EQ(t.colorCount, 3u);
  struct Case {
    int32_t id;
    bool found;
    float red;
  } cases[] = {{10, true, 0}, {30, true, 0.5f}, {20, true, 0.25f}, {15, false, 0}, {5, false, 0}, {31, false, 0}};
  for (const Case& c : cases) {
    const AVATAR_COLOR* r = findAvatarColor(t, c.id);
    ASSERT_EQ(r != nullptr, c.found) << c.id;
    if (r) {
      EXPECT_EQ(r->value(0), c.red);
    }
  }
  CAvatarColorTable empty;
  EXPECT_EQ(findAvatarColor(empty, 10), nullptr);
  const std::vector<uint8_t> noColors = Offs3Builder(kOffs3Plain, false).add(offs3Bytes("a")).build();
  ASSERT_TRUE(bindAvatarColorTable(&empty, noColors.data(), static_cast<int64_t>(noColors.size())));
  EXPECT_EQ(findAvatarColor(empty, 10), nullptr);
}

} // namespace
