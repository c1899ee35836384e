#include "game/battle/trajectory_preview.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "system/testsupport/offs3_builder.h"

namespace {

// A fake move target: position in startPosition, yaw in yaw, velocity per
// frame in direction, and a pull of 0.01 down per frame.
void ballistic(MOVE_TARGET_DATA& m, float dt) {
  m.startPosition.x += m.direction.x * dt;
  m.startPosition.y += m.direction.y * dt;
  m.startPosition.z += m.direction.z * dt;
  m.direction.y -= 0.01f * dt;
}

MOVE_TARGET_DATA thrown() {
  MOVE_TARGET_DATA m;
  m.startPosition = float4{0, 1, 0, 1};
  m.direction = float4{0, 0.1f, 0.2f, 0};
  return m;
}

// Hits at the ray with the given index (from 0), at the ray's end.
class ScriptedRays final : public IPreviewRays {
public:
  explicit ScriptedRays(int32_t hitAt) : m_hitAt(hitAt) {}
  bool cast(const float4&, const float4& to, float4* hit) override {
    if (m_calls++ != m_hitAt)
      return false;
    *hit = to;
    return true;
  }
  void restart(int32_t hitAt) {
    m_calls = 0;
    m_hitAt = hitAt;
  }

private:
  int32_t m_hitAt;
  int32_t m_calls = 0;
};

class MarkerRecorder final : public IPreviewMarker {
public:
  int32_t show(const float4& p, const float4&) override {
    shows.push_back(p);
    return 40 + static_cast<int32_t>(shows.size());
  }
  void move(int32_t id, const float4& p) override {
    moves.push_back(p);
    lastId = id;
  }
  void kill(int32_t id) override { kills.push_back(id); }
  std::vector<float4> shows, moves;
  std::vector<int32_t> kills;
  int32_t lastId = 0;
};

TEST(TrajectoryPreview, ResetAndArm) {
  CTrajectoryPreview p;
  p.pointCount = 5;
  p.widthTime = 9;
  p.fadeTimer = 1;
  resetTrajectoryPreview(&p);
  EXPECT_EQ(p.pointCount, 0u);
  EXPECT_EQ(p.subdivisions, 2);
  EXPECT_EQ(p.stepLimit, 60);
  EXPECT_EQ(p.colour, 0xffffffffu);
  EXPECT_EQ(p.widthTime, 0.3f);
  EXPECT_EQ(p.fadeDuration, 3.0f);
  EXPECT_EQ(p.fadeTimer, 0.0f);
  armTrajectoryPreview(&p, thrown(), 0.5f, true, false);
  EXPECT_EQ(p.active, 1);
  EXPECT_EQ(p.fading, 1);
  EXPECT_EQ(p.visible, 1);
  EXPECT_EQ(p.ending, 0);
  EXPECT_EQ(p.widthTime, 0.5f);
  EXPECT_EQ(p.playerOwner, 1);
  EXPECT_EQ(p.move.direction.z, 0.2f);
}

TEST(TrajectoryPreview, WithoutHitsTheRingHoldsTheStartAndEveryStep) {
  CTrajectoryPreview p;
  armTrajectoryPreview(&p, thrown(), 0.3f, true, false);
  MarkerRecorder marker;
  // Progress 1 after 0.3: each step is 1/60 of 60 frames, one frame.
  updateTrajectoryPreview(&p, 0.3f, thrown(), false, 60.0f, CPreviewWorld{ballistic, nullptr, &marker});
  EXPECT_EQ(p.pointCount, 61u);
  EXPECT_EQ(p.hitKind, 0);
  EXPECT_EQ(p.points[0].left.x, -0.1f);
  EXPECT_EQ(p.points[0].right.x, 0.1f);
  EXPECT_EQ(p.points[1].left.z, 0.0f);  // the first step does not move
  EXPECT_NEAR(p.points[2].left.z, 0.2f, 1e-6f);
  EXPECT_NEAR(p.points[60].right.z, 59 * 0.2f, 1e-4f);
  EXPECT_TRUE(marker.shows.empty());
  // The preview's own record keeps its start.
  EXPECT_EQ(p.move.startPosition.z, 0.0f);
}

TEST(TrajectoryPreview, EarlyFramesStepShorter) {
  CTrajectoryPreview p;
  armTrajectoryPreview(&p, thrown(), 0.3f, true, false);
  updateTrajectoryPreview(&p, 0.15f, thrown(), false, 60.0f, CPreviewWorld{ballistic});
  EXPECT_NEAR(p.points[2].left.z, 0.1f, 1e-6f);
}

TEST(TrajectoryPreview, FirstRayHitStopsAfterOneStepWithTheMarkerThere) {
  CTrajectoryPreview p;
  armTrajectoryPreview(&p, thrown(), 0.3f, true, false);
  ScriptedRays rays(0);
  MarkerRecorder marker;
  updateTrajectoryPreview(&p, 0.3f, thrown(), false, 60.0f, CPreviewWorld{ballistic, &rays, &marker});
  EXPECT_EQ(p.hitKind, 1);
  EXPECT_EQ(p.pointCount, 2u);
  ASSERT_EQ(marker.shows.size(), 1u);
  EXPECT_EQ(marker.shows[0].y, 1.0f);
  EXPECT_EQ(p.markerId, 41);
  // A later hit moves the shown marker; a frame without one removes it.
  rays.restart(10);
  updateTrajectoryPreview(&p, 0.3f, thrown(), false, 60.0f, CPreviewWorld{ballistic, &rays, &marker});
  ASSERT_EQ(marker.moves.size(), 1u);
  EXPECT_EQ(marker.lastId, 41);
  EXPECT_NEAR(marker.moves[0].z, 10 * 0.2f, 1e-4f);  // ray 10 ends after ten moving steps
  EXPECT_EQ(p.pointCount, 12u);
  rays.restart(-1);
  updateTrajectoryPreview(&p, 0.3f, thrown(), false, 60.0f, CPreviewWorld{ballistic, &rays, &marker});
  EXPECT_EQ(marker.kills.back(), 41);
  EXPECT_EQ(p.markerId, -1);
}

TEST(TrajectoryPreview, FadeEndsTheArmedPreviewOnlyWhenEnding) {
  CTrajectoryPreview p;
  armTrajectoryPreview(&p, thrown(), 0.3f, true, false);
  updateTrajectoryPreview(&p, 3.0f, thrown(), false, 60.0f, CPreviewWorld{ballistic});
  EXPECT_EQ(p.fading, 0);
  EXPECT_EQ(p.fadeTimer, 0.0f);
  EXPECT_EQ(p.active, 1);
  p.fading = 1;
  p.ending = 1;
  updateTrajectoryPreview(&p, 1.0f, thrown(), false, 60.0f, CPreviewWorld{ballistic});
  EXPECT_EQ(p.active, 1);
  updateTrajectoryPreview(&p, 2.0f, thrown(), false, 60.0f, CPreviewWorld{ballistic});
  EXPECT_EQ(p.active, 0);
  EXPECT_EQ(p.fadeTimer, 3.0f);
}

TEST(TrajectoryPreview, AMovingSourceIsCopiedAgain) {
  CTrajectoryPreview p;
  armTrajectoryPreview(&p, thrown(), 0.3f, true, false);
  MOVE_TARGET_DATA later = thrown();
  later.startPosition.z = 5.0f;
  updateTrajectoryPreview(&p, 0.3f, later, false, 60.0f, CPreviewWorld{ballistic});
  EXPECT_EQ(p.points[0].left.z, 0.0f);
  updateTrajectoryPreview(&p, 0.3f, later, true, 60.0f, CPreviewWorld{ballistic});
  EXPECT_EQ(p.points[0].left.z, 5.0f);
}

TEST(TrajectoryPreview, ThePathEndsOnACharacterBody) {
  // Flat throw along +z at y 1: a humanoid body at z 3 stops it at its front.
  MOVE_TARGET_DATA flat;
  flat.startPosition = float4{0, 1, 0, 1};
  flat.direction = float4{0, 0.01f, 0.2f, 0};
  struct Case {
    CPreviewTarget target;
    uint8_t hitKind;
  } cases[] = {
      {{nullptr, float4{0, 0, 3, 1}, 0.5f, true}, 2},
      {{nullptr, float4{0, 3, 3, 1}, 0.5f, true}, 0},       // above the path
      {{nullptr, float4{1.2f, 0, 3, 1}, 0.5f, true}, 0},    // beside it
      {{nullptr, float4{1.2f, 0, 3, 1}, 1.2f, false}, 2},   // a wider body
  };
  for (const Case& c : cases) {
    CTrajectoryPreview p;
    armTrajectoryPreview(&p, flat, 0.3f, true, false);
    MarkerRecorder marker;
    updateTrajectoryPreview(&p, 0.3f, flat, false, 60.0f, CPreviewWorld{ballistic, nullptr, &marker, &c.target, 1});
    EXPECT_EQ(p.hitKind, c.hitKind) << c.target.position.x << "," << c.target.position.y;
    if (c.hitKind == 2) {
      EXPECT_LT(p.landing.z, 3.0f);
      EXPECT_GT(p.landing.z, 1.5f);
      EXPECT_EQ(marker.shows.size(), 1u);
      EXPECT_LT(p.pointCount, 61u);
    }
  }
}

// One-joint skeleton at the identity.
class FlatSkeleton final : public IAttachSkeleton {
public:
  int32_t findJoint(const uint8_t*) const override { return 0; }
  void updateJoint(int32_t) const override {}
  bool getJointMatrix(int32_t, mat44* out) const override {
    *out = mat44{};
    out->rows[0].x = out->rows[1].y = out->rows[2].z = out->rows[3].w = 1.0f;
    return true;
  }
};

TEST(TrajectoryPreview, ACharacterWithAPostureIsHitOnlyByItsPartCylinders) {
  // One part of set 1: radius 0.3, from 0.8 to 1.2 above the character's origin.
  std::vector<uint8_t> part(32, 0);
  const uint32_t key = 1u << 16;
  const float y = 1.0f, radius = 0.3f, height = 0.2f, depth = 0.2f;
  const int16_t bone = 0;
  std::memcpy(&part[0], &key, 4);
  std::memcpy(&part[8], &y, 4);
  std::memcpy(&part[16], &radius, 4);
  std::memcpy(&part[20], &height, 4);
  std::memcpy(&part[24], &depth, 4);
  std::memcpy(&part[28], &bone, 2);
  const std::vector<uint8_t> bones = Offs3Builder(kOffs3Plain, false).add(offs3Bytes("hips")).build();
  const std::vector<uint8_t> pack =
      Offs3Builder(kOffs3Plain, false).addNoData(0).addNoData(0).add(bones).add(part).build();
  CAttachTable table;
  ASSERT_TRUE(bindAttachTable(&table, pack.data(), static_cast<int64_t>(pack.size())));
  CChrAttachPosture posture;
  ASSERT_TRUE(posture.bind(table, 1, true));
  FlatSkeleton skeleton;
  const float4 at{0, 0, 3, 1};
  posture.initJoints(table, &skeleton, at);
  posture.advance(&skeleton, at, float4{}, float4{1, 1, 1, 1});

  struct Case {
    float pathY;
    uint8_t hitKind;
  } cases[] = {{1.0f, 2}, {0.5f, 0}, {1.5f, 0}};  // through the part, below it (body height), above it
  for (const Case& c : cases) {
    MOVE_TARGET_DATA flat;
    flat.startPosition = float4{0, c.pathY, 0, 1};
    flat.direction = float4{0, 0, 0.2f, 0};
    CTrajectoryPreview p;
    armTrajectoryPreview(&p, flat, 0.3f, true, false);
    const CPreviewTarget target{&posture, at, 0.5f, true};
    updateTrajectoryPreview(&p, 0.3f, flat, false, 60.0f, CPreviewWorld{[](MOVE_TARGET_DATA& m, float dt) {
      m.startPosition.z += m.direction.z * dt;
    }, nullptr, nullptr, &target, 1});
    EXPECT_EQ(p.hitKind, c.hitKind) << c.pathY;
    if (c.hitKind == 2) {
      EXPECT_NEAR(p.landing.z, 3.0f - 0.3f, 0.2f);
    }
  }
}

} // namespace

namespace {

class DrawRecorder final : public IPreviewDraw {
public:
  void setStates(bool test, bool write, int32_t blend) override {
    depthTest = test;
    depthWrite = write;
    blendMode = blend;
  }
  void strip(const CPreviewVertex* v, int32_t count, const void* texture) override {
    strips.emplace_back(v, v + count);
    lastTexture = texture;
  }
  bool depthTest = false, depthWrite = true;
  int32_t blendMode = 0;
  std::vector<std::vector<CPreviewVertex>> strips;
  const void* lastTexture = nullptr;
};

TEST(TrajectoryPreviewDraw, BandsFollowTheRingFromVOneToZero) {
  const int32_t texture = 0;
  CTrajectoryPreview p;
  armTrajectoryPreview(&p, thrown(), 0.3f, true, false, &texture);
  p.fading = 0;
  p.colour = 0x80ffffffu;
  // Four points along +z.
  for (int32_t i = 0; i < 4; ++i) {
    p.points[i].left = float4{-0.1f, 0, static_cast<float>(i), 1};
    p.points[i].right = float4{0.1f, 0, static_cast<float>(i), 1};
    p.points[i].state = 2;
  }
  p.pointCount = 4;
  DrawRecorder draw;
  drawTrajectoryPreview(p, false, &draw);
  EXPECT_TRUE(draw.depthTest);
  EXPECT_FALSE(draw.depthWrite);
  EXPECT_EQ(draw.blendMode, 1);
  EXPECT_EQ(draw.lastTexture, &texture);
  ASSERT_EQ(draw.strips.size(), 3u);
  ASSERT_EQ(draw.strips[0].size(), 6u);  // subdivisions 2: three left/right pairs
  EXPECT_EQ(draw.strips[0][0].v, 1.0f);
  EXPECT_EQ(draw.strips[2].back().v, 0.0f);
  EXPECT_NEAR(draw.strips[1][2].position.z, 1.5f, 1e-6f);  // evenly spaced points stay even
  EXPECT_EQ(draw.strips[0][0].colour >> 24, 0x80u);

  struct Case {
    const char* what;
    bool blocked;
    uint64_t points;
    bool withTexture;
  } quiet[] = {{"sync table blocks", true, 4, true}, {"two points", false, 2, true}, {"no texture", false, 4, false}};
  for (const Case& c : quiet) {
    DrawRecorder none;
    CTrajectoryPreview q = p;
    q.pointCount = c.points;
    q.texture = c.withTexture ? &texture : nullptr;
    drawTrajectoryPreview(q, c.blocked, &none);
    EXPECT_TRUE(none.strips.empty()) << c.what;
  }
}

TEST(TrajectoryPreviewDraw, FadeScalesTheAlpha) {
  const int32_t texture = 0;
  CTrajectoryPreview p;
  armTrajectoryPreview(&p, thrown(), 0.3f, true, false, &texture);
  p.pointCount = 3;
  p.colour = 0xc8ffffffu;  // alpha 200
  struct Case {
    float timer;
    uint8_t ending;
    uint32_t alpha;
  } cases[] = {{1.5f, 0, 100}, {0.0f, 0, 2}, {3.0f, 0, 200}, {0.75f, 1, 150}};
  for (const Case& c : cases) {
    p.fading = 1;
    p.fadeTimer = c.timer;
    p.ending = c.ending;
    DrawRecorder draw;
    drawTrajectoryPreview(p, false, &draw);
    ASSERT_FALSE(draw.strips.empty());
    EXPECT_EQ(draw.strips[0][0].colour >> 24, c.alpha) << c.timer;
  }
}

} // namespace
