// The trajectory preview of a thrown or fired bullet: each frame it copies the
// bullet's move target, simulates it ahead for up to 60 steps into a ring of
// ribbon points (a left and a right edge per point), stops at the first
// physics-ray hit, and keeps a landing marker at the end point.
//
// The move, the rays and the marker are given by the bullet: a stepper that
// advances a copied move target, a ray caster, and a marker effect.
#pragma once

#include <cstdint>

#include "game/battle/atk_obj_base.h"
#include "game/battle/attach_table.h"

// Ray casts of the preview's path (physics filter 2).
class IPreviewRays {
public:
  virtual ~IPreviewRays() = default;
  // True with the hit point when the segment from..to hits the map.
  virtual bool cast(const float4& from, const float4& to, float4* hit) = 0;
};

// The landing marker's effect.
class IPreviewMarker {
public:
  virtual ~IPreviewMarker() = default;
  // Starts the marker effect at position; returns its id (negative: none).
  virtual int32_t show(const float4& position, const float4& scale) = 0;
  virtual void move(int32_t id, const float4& position) = 0;
  virtual void kill(int32_t id) = 0;
};

// Advances a copied move target by dt frames. The point it follows is the
// record's start position and its heading the record's yaw.
using PreviewMoveStep = void (*)(MOVE_TARGET_DATA& move, float dt);

struct CTrajectoryPreview {
  static constexpr int32_t kPointCapacity = 100;
  static constexpr int32_t kMarkerEffectId = 6004;
  static constexpr float kEdgeHalfWidth = 0.1f;

  struct Point {
    uint32_t state = 0;  // 2 = used
    float4 left{};
    float4 right{};

    bool operator==(const Point&) const = default;
  };

  MOVE_TARGET_DATA move;
  Point points[kPointCapacity];
  uint64_t ringStart = 0;
  uint64_t pointCount = 0;
  float4 landing{};
  // The ribbon texture (the bullet manager's preview texture at reset).
  const void* texture = nullptr;
  int32_t subdivisions = 2;
  int32_t stepLimit = 60;
  uint32_t colour = 0xffffffffu;
  float widthTime = 0.3f;
  float totalTime = 0.0f;
  float fadeDuration = 3.0f;
  float fadeTimer = 0.0f;
  int32_t markerId = -1;
  uint8_t additive = 0;
  uint8_t active = 0;
  uint8_t ending = 0;
  uint8_t playerOwner = 0;
  uint8_t notPlayerController = 0;
  uint8_t fading = 0;
  uint8_t visible = 0;
  uint8_t hitKind = 0;  // 0 none, 1 map, 2 character

  bool operator==(const CTrajectoryPreview&) const = default;
};

// texture: the bullet manager's preview texture.
void resetTrajectoryPreview(CTrajectoryPreview* preview, const void* texture = nullptr);
// The state of a newly made preview (all points unused, the move target
// cleared). With movedOrPointsWritten false the caller vouches that neither
// the move copy nor the points changed since the preview was new: only the
// fields after the points are rewritten.
void restoreNewTrajectoryPreview(CTrajectoryPreview* preview, bool movedOrPointsWritten);
// Reset, then active, fading and visible, with a copy of the bullet's move
// target and the width time.
void armTrajectoryPreview(CTrajectoryPreview* preview, const MOVE_TARGET_DATA& move, float width, bool playerOwner,
                          bool notPlayerController, const void* texture = nullptr);
// A character the path may end on (the bullet's owner is not among them):
// tested by its attach-posture cylinders, or without a posture by its body
// cylinder (radius 0.5 for humanoids, else bodyRadius; height 1.5).
struct CPreviewTarget {
  const CChrAttachPosture* posture = nullptr;
  float4 position{};
  float bodyRadius = 0.5f;
  bool human = true;
};

// What the simulation runs against; every part but the stepper may be null.
struct CPreviewWorld {
  PreviewMoveStep step = nullptr;
  IPreviewRays* rays = nullptr;
  IPreviewMarker* marker = nullptr;
  const CPreviewTarget* targets = nullptr;
  int32_t targetCount = 0;
};

// One frame: time is the bullet's time scale; moveDuration the move record's
// duration in frames; sourceMoving whether the bullet's own move target moves
// (then it is copied again).
void updateTrajectoryPreview(CTrajectoryPreview* preview, float time, const MOVE_TARGET_DATA& source, bool sourceMoving,
                             float moveDuration, const CPreviewWorld& world);

// A ribbon vertex: position, texture coordinates, colour (RGBA bytes).
struct CPreviewVertex {
  float4 position{};
  float u = 0.0f;
  float v = 0.0f;
  uint32_t colour = 0;
};

// Where the ribbon is drawn.
class IPreviewDraw {
public:
  virtual ~IPreviewDraw() = default;
  // Blend mode 7 additive, 1 normal.
  virtual void setStates(bool depthTest, bool depthWrite, int32_t blendMode) = 0;
  virtual void strip(const CPreviewVertex* vertices, int32_t count, const void* texture) = 0;
};

// Draws the ribbon while the preview is visible and active: nothing while the
// co-op synchronisation table blocks it, with 2 points or fewer, or without a
// texture. One band of triangle strips per pair of ring points, Catmull-Rom
// interpolated with the subdivision count; v runs from 1 at the start to 0.
void drawTrajectoryPreview(const CTrajectoryPreview& preview, bool syncBlocked, IPreviewDraw* draw);
