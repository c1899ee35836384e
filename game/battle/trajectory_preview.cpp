#include "game/battle/trajectory_preview.h"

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

} // namespace

void resetTrajectoryPreview(CTrajectoryPreview* preview) {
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

void armTrajectoryPreview(CTrajectoryPreview* preview, const CMoveTarget& move, float width, bool playerOwner,
                          bool notPlayerController) {
  resetTrajectoryPreview(preview);
  preview->active = 1;
  preview->fading = 1;
  preview->visible = 1;
  preview->ending = 0;
  preview->move = move;
  preview->widthTime = width;
  preview->playerOwner = playerOwner ? 1 : 0;
  preview->notPlayerController = notPlayerController ? 1 : 0;
}

void updateTrajectoryPreview(CTrajectoryPreview* preview, float time, const CMoveTarget& source, bool sourceMoving,
                             float moveDuration, PreviewMoveStep step, IPreviewRays* rays, IPreviewMarker* marker) {
  CTrajectoryPreview& p = *preview;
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
  CMoveTarget sim = p.move;
  uint64_t count = 0;
  bool hit = false;
  float4 last = sim.vectors[0];
  edges(last, sim.vectors[1].w, &p.points[0]);
  count = 1;
  for (int32_t s = 0; s < p.stepLimit && step; ++s) {
    step(sim, s == 0 ? 0.0f : perStep);
    const float4 next = sim.vectors[0];
    float4 at{};
    if (rays && rays->cast(last, next, &at)) {
      hit = true;
      p.landing = at;
      if (count < CTrajectoryPreview::kPointCapacity)
        edges(at, sim.vectors[1].w, &p.points[count++]);
      break;
    }
    if (count < CTrajectoryPreview::kPointCapacity)
      edges(next, sim.vectors[1].w, &p.points[count++]);
    last = next;
  }
  p.hitKind = hit ? 1 : 0;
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
