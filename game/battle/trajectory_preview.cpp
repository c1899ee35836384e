#include "game/battle/trajectory_preview.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <memory>
#include <type_traits>

#include "system/math/math_helpers.h"

namespace {

// Edge pair of a ribbon point: half a width to each side across the yaw.
void edges(const float4& p, float yaw, CTrajectoryPreview::Point* out) {
  const float4 forward = yawToForward(yaw);
  const float rx = forward.z * CTrajectoryPreview::kEdgeHalfWidth;
  const float rz = -forward.x * CTrajectoryPreview::kEdgeHalfWidth;
  out->left = float4{p.x - rx, p.y, p.z - rz, 1.0f};
  out->right = float4{p.x + rx, p.y, p.z + rz, 1.0f};
  out->state = 2;
}

// The first touch of a thin swept probe from..to with a target's cylinders.
bool touchTarget(const CPreviewTarget& t, const float4& from, const float4& to, float4* at) {
  CColAacSv probe;
  probe.start = from;
  probe.end = to;
  probe.radius = 0.1f;
  probe.height = 0.1f;
  probe.valid = 1;
  auto still = [](const CColCylinder& c) {
    CColAacSv s;
    s.start = s.end = c.base;
    s.radius = c.radius;
    s.height = c.height;
    s.valid = 1;
    return s;
  };
  CColPoint contact;
  if (t.posture && t.posture->recordCount() > 0) {
    for (uint32_t k = 0; k < t.posture->recordCount(); ++k) {
      CColCylinder c;
      if (t.posture->getCylinder(&c, k) && probe.intersect(&contact, still(c))) {
        *at = contact.point;
        return true;
      }
    }
    return false;
  }
  CColCylinder body;
  body.base = t.position;
  body.radius = t.human ? 0.5f : t.bodyRadius;
  body.height = 1.5f;
  body.valid = 1;
  if (!probe.intersect(&contact, still(body)))
    return false;
  *at = contact.point;
  return true;
}

} // namespace

void restoreNewTrajectoryPreview(CTrajectoryPreview* preview, bool movedOrPointsWritten) {
  if (movedOrPointsWritten) {
    std::destroy_at(preview);
    std::construct_at(preview);
    return;
  }
  // The fields after the points are plain values: copied from a new preview.
  static_assert(std::is_trivially_copyable_v<CTrajectoryPreview> && std::is_standard_layout_v<CTrajectoryPreview>);
  static_assert(offsetof(CTrajectoryPreview, move) < offsetof(CTrajectoryPreview, ringStart) &&
                offsetof(CTrajectoryPreview, points) < offsetof(CTrajectoryPreview, ringStart));
  static const CTrajectoryPreview kNew{};
  constexpr size_t kTail = offsetof(CTrajectoryPreview, ringStart);
  std::memcpy(reinterpret_cast<unsigned char*>(preview) + kTail, reinterpret_cast<const unsigned char*>(&kNew) + kTail,
              sizeof(CTrajectoryPreview) - kTail);
}

void resetTrajectoryPreview(CTrajectoryPreview* preview, const void* texture) {
  preview->texture = texture;
  preview->pointCount = 0;
  preview->ringStart = 0;
  preview->subdivisions = 2;
  preview->stepLimit = 60;
  preview->colour = 0xffffffffu;
  preview->widthTime = 0.3f;
  preview->landing = float4{};
  preview->fadeDuration = 3.0f;
  preview->fadeTimer = 0.0f;
}

void armTrajectoryPreview(CTrajectoryPreview* preview, const MOVE_TARGET_DATA& move, float width, bool playerOwner,
                          bool notPlayerController, const void* texture) {
  resetTrajectoryPreview(preview, texture);
  preview->active = 1;
  preview->fading = 1;
  preview->visible = 1;
  preview->ending = 0;
  preview->move = move;
  preview->widthTime = width;
  preview->playerOwner = playerOwner ? 1 : 0;
  preview->notPlayerController = notPlayerController ? 1 : 0;
}

void updateTrajectoryPreview(CTrajectoryPreview* preview, float time, const MOVE_TARGET_DATA& source, bool sourceMoving,
                             float moveDuration, const CPreviewWorld& world) {
  CTrajectoryPreview& p = *preview;
  const PreviewMoveStep step = world.step;
  IPreviewRays* rays = world.rays;
  IPreviewMarker* marker = world.marker;
  if (!p.active && !p.visible)
    return;
  if (sourceMoving)
    p.move = source;
  p.totalTime += time;
  if (p.fading) {
    p.fadeTimer += time;
    if (p.fadeTimer >= p.fadeDuration) {
      if (p.ending) {
        p.fadeTimer = p.fadeDuration;
        p.active = 0;
      } else {
        p.fadeTimer = 0.0f;
      }
      p.fading = 0;
    }
  }
  const float progress = p.widthTime > 0.0f ? p.totalTime / p.widthTime : 1.0f;
  const float perStep = (progress < 1.0f ? progress : 1.0f) / 60.0f * moveDuration;

  // Simulate a copy, so the preview's own record keeps its start.
  MOVE_TARGET_DATA sim = p.move;
  uint64_t count = 0;
  uint8_t hit = 0;
  float4 last = sim.startPosition;
  edges(last, sim.yaw, &p.points[0]);
  count = 1;
  for (int32_t s = 0; s < p.stepLimit && step; ++s) {
    step(sim, s == 0 ? 0.0f : perStep);
    const float4 next = sim.startPosition;
    float4 at{};
    if (rays && rays->cast(last, next, &at))
      hit = 1;
    const float dx = next.x - last.x, dz = next.z - last.z;
    const float stepLength = std::sqrt(dx * dx + dz * dz);
    for (int32_t i = 0; !hit && i < world.targetCount; ++i) {
      const CPreviewTarget& t = world.targets[i];
      const float reach = (t.human ? 0.5f : t.bodyRadius) * 5.0f + stepLength;
      const float tx = t.position.x - last.x, tz = t.position.z - last.z;
      if (tx * tx + tz * tz <= reach * reach && touchTarget(t, last, next, &at))
        hit = 2;
    }
    if (hit) {
      p.landing = at;
      if (count < CTrajectoryPreview::kPointCapacity)
        edges(at, sim.yaw, &p.points[count++]);
      break;
    }
    if (count < CTrajectoryPreview::kPointCapacity)
      edges(next, sim.yaw, &p.points[count++]);
    last = next;
  }
  p.hitKind = hit;
  if (p.active && marker) {
    if (hit) {
      if (p.markerId < 0) {
        marker->kill(p.markerId);
        p.markerId = marker->show(p.landing, float4{0.25f, 0.25f, 0.25f, 0.25f});
      } else {
        marker->move(p.markerId, p.landing);
      }
    } else if (p.markerId >= 0) {
      marker->kill(p.markerId);
      p.markerId = -1;
    }
  }
  p.ringStart = 0;
  p.pointCount = count;
}

namespace {

// Catmull-Rom between b (t = 0) and c (t = 1) with neighbours a and d.
float catmull(float a, float b, float c, float d, float t) {
  const float t2 = t * t, t3 = t2 * t;
  return b + t * (0.5f * (c - a)) + t2 * (a - 2.5f * b + 2.0f * c - 0.5f * d) +
         t3 * (-0.5f * a + 1.5f * b - 1.5f * c + 0.5f * d);
}

float4 catmull4(const float4& a, const float4& b, const float4& c, const float4& d, float t) {
  return float4{catmull(a.x, b.x, c.x, d.x, t), catmull(a.y, b.y, c.y, d.y, t), catmull(a.z, b.z, c.z, d.z, t), 1.0f};
}

} // namespace

void drawTrajectoryPreview(const CTrajectoryPreview& p, bool syncBlocked, IPreviewDraw* draw) {
  if (!draw || !p.visible || !p.active || syncBlocked || p.pointCount <= 2 || !p.texture)
    return;
  float fade = 1.0f;
  if (p.fading) {
    fade = p.fadeDuration > 0.0f ? p.fadeTimer / p.fadeDuration : 1.0f;
    fade = fade < 0.01f ? 0.01f : (fade > 1.0f ? 1.0f : fade);
    if (p.ending)
      fade = 1.0f - fade;
  }
  const float alpha = static_cast<float>(p.colour >> 24) * fade;
  const uint32_t colour = (p.colour & 0x00ffffffu) | (static_cast<uint32_t>(alpha) << 24);
  draw->setStates(true, false, p.additive ? 7 : 1);

  const int64_t n = static_cast<int64_t>(p.pointCount);
  const int32_t sub = p.subdivisions > 0 ? p.subdivisions : 1;
  const int64_t bands = (n * 2 - 1) / 2;
  auto at = [&](int64_t i) -> const CTrajectoryPreview::Point& {
    i = i < 0 ? 0 : (i >= n ? n - 1 : i);
    return p.points[(p.ringStart + static_cast<uint64_t>(i)) % CTrajectoryPreview::kPointCapacity];
  };
  CPreviewVertex strip[2 * 65];
  for (int64_t b = 0; b < bands && b + 1 < n; ++b) {
    int32_t count = 0;
    for (int32_t k = 0; k <= sub && count + 2 <= static_cast<int32_t>(std::size(strip)); ++k) {
      const float t = static_cast<float>(k) / static_cast<float>(sub);
      const float v = 1.0f - (static_cast<float>(b) + t) / static_cast<float>(n - 1);
      const CTrajectoryPreview::Point &a = at(b - 1), &pb = at(b), &c = at(b + 1), &d = at(b + 2);
      strip[count++] = CPreviewVertex{catmull4(a.left, pb.left, c.left, d.left, t), 0.0f, v, colour};
      strip[count++] = CPreviewVertex{catmull4(a.right, pb.right, c.right, d.right, t), 1.0f, v, colour};
    }
    draw->strip(strip, count, p.texture);
  }
}
