// PhysicsTestWorld: a small deterministic physics world of plain geometry for
// tests, tools and demos: axis-aligned boxes, planes over rectangles (ground,
// slopes, water surfaces), capsule bodies and phantom cylinders. It answers
// the queries of physics_objects.h exactly (closest hit, no tolerance
// tricks), so a test can say where a ray or a sphere lands.
//
// Layers and filters: every shape sits on a layer (0..31); a query with
// filter f sees the shapes whose layer bit is set in filterMask(f). Until a
// test sets them, the water layer is seen by the ground filter (27) and the
// water filter (2) only and every other layer by every filter, so that a
// character's own ground probe walks on the pool floor while the water
// checks find the surface; filters outside 0..31 see every layer. Capsule bodies
// block rays and sphere casts only while bodiesBlockQueries is set (a
// character's own ground probe would otherwise land on its own body);
// phantom cylinders never do (they only mark a volume).
//
// Shapes:
// - box: min and max corners; faces answer their outward normal.
// - plane: a rectangle x0..x1, z0..z1 at height y = base + slopeX (x - x0) +
//   slopeZ (z - z0); both sides answer, the normal facing the query's start.
//   A sphere meets a plane's face only: the rectangle's rims are not rounded.
// - capsule body: a vertical segment of length height centred on centre,
//   with radius; ids 0..63 (the lowest free slot).
// - phantom cylinder: centre at half height; ids 0x1000 plus a 15-bit
//   rolling counter.
// A sphere that starts overlapping a shape hits it at once (fraction 0); a
// ray that starts inside a box leaves it without a hit.
//
// Threads: the world is not locked; the free functions of physics_objects.h
// hold the map's physics mutex around every call.
#pragma once

#include <cstdint>
#include <vector>

#include "game/map/physics_objects.h"

// Attributes of a static shape: surface kind, material id, layer (1 common).
struct PhysicsSurface {
  int32_t surface = 0;
  int32_t material = 0;
  int32_t layer = 1;
};

class PhysicsTestWorld final : public PhysicsWorld {
public:
  static constexpr int32_t kLayerCommon = 1;
  static constexpr int32_t kLayerWater = 14;
  static constexpr int32_t kSurfaceWater = 4;
  static constexpr int32_t kCapsuleSlots = 64;
  static constexpr int32_t kPhantomIdBase = 0x1000;
  static constexpr int32_t kFilterWater = 2;
  static constexpr int32_t kFilterGround = 27;

  using Surface = PhysicsSurface;

  // One query the world answered (ray: radius 0 and sphere false).
  struct Query {
    bool sphere = false;
    float radius = 0.0f;
    float4 from{};
    float4 to{};
    int32_t filter = 0;
    bool hit = false;
  };

  struct Capsule {
    float4 centre{};
    float radius = 0.0f;
    float height = 0.0f;
    int32_t filter = 0;
    float lastStepRate = 0.0f;
  };

  struct Phantom {
    int32_t id = -1;
    float4 centre{};
    float radius = 0.0f;
    float height = 0.0f;
    int32_t filter = 0;
  };

  PhysicsTestWorld();

  // Static shapes; each returns its index among the static shapes.
  int32_t addBox(const float4& min, const float4& max, const Surface& surface = Surface{});
  int32_t addPlane(float x0, float z0, float x1, float z1, float base, float slopeX, float slopeZ,
                   const Surface& surface = Surface{});
  // A flat water surface (surface kind 4, water layer) over the rectangle.
  int32_t addWater(float x0, float z0, float x1, float z1, float height);
  // The height of the plane shape `index` at (x, z) (its rectangle ignored).
  float planeHeightAt(int32_t index, float x, float z) const;

  // Filter f sees the layers whose bits are set in mask.
  void setFilterMask(int32_t filter, uint32_t mask);
  uint32_t filterMask(int32_t filter) const;
  bool bodiesBlockQueries = false;

  // Every ray and sphere cast answered, in order (cleared by the caller;
  // long runs turn the log off).
  std::vector<Query> queries;
  bool logQueries = true;

  // The body or phantom of an id (null when none).
  const Capsule* findCapsule(int32_t id) const;
  const Phantom* findPhantom(int32_t id) const;
  int32_t capsuleCount() const;
  int32_t phantomCount() const { return static_cast<int32_t>(m_phantoms.size()); }

  // PhysicsWorld.
  bool rayCast(const float4& from, const float4& to, int32_t filter, PhysicsHit* hit) override;
  bool castSphere(float radius, const float4& from, const float4& to, int32_t filter, PhysicsHit* hit) override;
  int32_t addCapsule(const float4& centre, float radius, float height, int32_t filter) override;
  int32_t addPhantomCylinder(const float4& centre, float radius, float height, int32_t filter) override;
  bool removeBody(int32_t id) override;
  bool getBodyPosition(int32_t id, float4* centre) override;
  bool moveBody(int32_t id, const float4& centre) override;
  // Moves the body by to - from (the rate is kept, not used).
  bool stepBody(int32_t id, float rate, const float4& from, const float4& to) override;

private:
  struct Shape {
    enum Kind : uint8_t { kBox, kPlane } kind = kBox;
    float4 min{};  // box corners, or the plane's rectangle (x, z) with base in y
    float4 max{};
    float slopeX = 0.0f;
    float slopeZ = 0.0f;
    Surface surface;
  };
  bool sweep(float radius, const float4& from, const float4& to, int32_t filter, PhysicsHit* hit);

  std::vector<Shape> m_shapes;
  Capsule m_capsules[kCapsuleSlots];
  bool m_capsuleUsed[kCapsuleSlots] = {};
  std::vector<Phantom> m_phantoms;
  uint32_t m_phantomCounter = 0;
  uint32_t m_filterMasks[32];
};

// The shared test ground, all on the common layer:
// - flat ground at height 0 over x -20..20, z -20..20, except for a pit;
// - a step: a box x 2..4, z -20..20, top at 0.5;
// - a 60 degree slope rising along +x from height 0 at x = 6 to x = 7
//   (about 1.732 up), then a plateau at that height to x = 10;
// - a wall: a box x -6..-5, z -20..20, from 0 to 3 (surface kind 11);
// - a second wall: a box x -9..-8, z 10..20, from 0 to 3 (surface kind 12);
// - a pit 4 deep over x 12..16, z -20..20, its sides two thin boxes;
// - a water surface at 1.4 over x -20..-10, z -20..20 (1.4 deep);
// - a shallow water surface at 1.3 over x 17..20, z -20..20.
struct PhysicsFixture {
  static constexpr float kStepTop = 0.5f;
  static constexpr float kStepX0 = 2.0f, kStepX1 = 4.0f;
  static constexpr float kSlopeX0 = 6.0f, kSlopeX1 = 7.0f, kPlateauX1 = 10.0f;
  static constexpr float kSlopeRise = 1.7320508f;  // tan 60 degrees per unit
  static constexpr float kWallX0 = -6.0f, kWallX1 = -5.0f, kWallTop = 3.0f;
  static constexpr int32_t kWallSurface = 11;
  static constexpr float kSecondWallX0 = -9.0f, kSecondWallX1 = -8.0f, kSecondWallZ0 = 10.0f;
  static constexpr int32_t kSecondWallSurface = 12;
  static constexpr float kPitX0 = 12.0f, kPitX1 = 16.0f, kPitDepth = 4.0f, kPitSideWidth = 0.1f;
  static constexpr float kWaterHeight = 1.4f;
  static constexpr float kWaterX0 = -20.0f, kWaterX1 = -10.0f;
  static constexpr float kShallowWaterHeight = 1.3f;
  static constexpr float kShallowWaterX0 = 17.0f, kShallowWaterX1 = 20.0f;
  static constexpr float kExtent = 20.0f;
  // Shape indexes in the world (ground: the part west of the pit; groundEast
  // the part east of it).
  int32_t ground = -1, step = -1, slope = -1, plateau = -1, wall = -1, water = -1;
  int32_t groundEast = -1, pitFloor = -1, pitSideWest = -1, pitSideEast = -1, secondWall = -1, shallowWater = -1;
};
// Adds the fixture's shapes to world.
PhysicsFixture buildPhysicsFixture(PhysicsTestWorld& world);
