#include "game/map/physics_test_world.h"

#include <cmath>

namespace {
float4 add(const float4& a, const float4& b) { return float4{a.x + b.x, a.y + b.y, a.z + b.z, 0.0f}; }
float4 sub(const float4& a, const float4& b) { return float4{a.x - b.x, a.y - b.y, a.z - b.z, 0.0f}; }
float4 mul(const float4& a, float s) { return float4{a.x * s, a.y * s, a.z * s, 0.0f}; }
float dot(const float4& a, const float4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float get(const float4& v, int32_t axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }
void set(float4& v, int32_t axis, float x) { (axis == 0 ? v.x : axis == 1 ? v.y : v.z) = x; }
float clampf(float x, float lo, float hi) { return x < lo ? lo : x > hi ? hi : x; }

float4 unitOr(const float4& v, const float4& fallback) {
  const float len = std::sqrt(dot(v, v));
  return len > 0.0f ? mul(v, 1.0f / len) : fallback;
}

// A contact found by a sweep: fraction of the way, contact point, normal.
struct Contact {
  float t = 2.0f;
  float4 point{};
  float4 normal{};
};

// First time (fraction of d, within 0..1) at which the point p + t d comes
// within r of centre c; the start must lie outside.
bool raySphere(const float4& p, const float4& d, const float4& c, float r, float* t) {
  const float4 m = sub(p, c);
  const float a = dot(d, d);
  const float b = dot(m, d);
  const float cc = dot(m, m) - r * r;
  if (a <= 0.0f || cc < 0.0f || b >= 0.0f)
    return false;
  const float disc = b * b - a * cc;
  if (disc < 0.0f)
    return false;
  const float hitT = (-b - std::sqrt(disc)) / a;
  if (hitT < 0.0f || hitT > 1.0f)
    return false;
  *t = hitT;
  return true;
}

// First time at which p + t d comes within r of the axis-aligned segment
// along `axis` through c from lo to hi (the rounded ends not included).
bool rayAxisCylinder(const float4& p, const float4& d, int32_t axis, const float4& c, float lo, float hi, float r,
                     float* t) {
  const int32_t u = (axis + 1) % 3, v = (axis + 2) % 3;
  const float mu = get(p, u) - get(c, u), mv = get(p, v) - get(c, v);
  const float du = get(d, u), dv = get(d, v);
  const float a = du * du + dv * dv;
  const float b = mu * du + mv * dv;
  const float cc = mu * mu + mv * mv - r * r;
  if (a <= 0.0f || cc < 0.0f || b >= 0.0f)
    return false;
  const float disc = b * b - a * cc;
  if (disc < 0.0f)
    return false;
  const float hitT = (-b - std::sqrt(disc)) / a;
  if (hitT < 0.0f || hitT > 1.0f)
    return false;
  const float along = get(p, axis) + get(d, axis) * hitT;
  if (along < lo || along > hi)
    return false;
  *t = hitT;
  return true;
}

float4 closestOnBox(const float4& p, const float4& lo, const float4& hi) {
  return float4{clampf(p.x, lo.x, hi.x), clampf(p.y, lo.y, hi.y), clampf(p.z, lo.z, hi.z), 0.0f};
}

// A sphere of radius r (0: a ray) swept from p along d against a box.
bool sweepBox(const float4& p, const float4& d, float r, const float4& lo, const float4& hi, Contact* out) {
  const float4 up{0.0f, 1.0f, 0.0f, 0.0f};
  if (r > 0.0f) {
    const float4 q = closestOnBox(p, lo, hi);
    const float4 away = sub(p, q);
    if (dot(away, away) < r * r) {
      out->t = 0.0f;
      out->point = q;
      out->normal = unitOr(away, up);
      return true;
    }
  }
  bool found = false;
  auto take = [&](float t, const float4& point, const float4& normal) {
    if (t < out->t) {
      out->t = t;
      out->point = point;
      out->normal = normal;
      found = true;
    }
  };
  // Faces pushed out by r.
  for (int32_t axis = 0; axis < 3; ++axis) {
    const float da = get(d, axis);
    if (da == 0.0f)
      continue;
    const float face = da < 0.0f ? get(hi, axis) + r : get(lo, axis) - r;
    const float pa = get(p, axis);
    if ((da < 0.0f && pa < face) || (da > 0.0f && pa > face))
      continue;  // starts past the face (inside the slab or beyond)
    const float t = (face - pa) / da;
    if (t < 0.0f || t > 1.0f)
      continue;
    float4 centre = add(p, mul(d, t));
    bool inside = true;
    for (int32_t other = 0; other < 3 && inside; ++other)
      if (other != axis && (get(centre, other) < get(lo, other) || get(centre, other) > get(hi, other)))
        inside = false;
    if (!inside)
      continue;
    float4 normal{0.0f, 0.0f, 0.0f, 0.0f};
    set(normal, axis, da < 0.0f ? 1.0f : -1.0f);
    float4 point = centre;
    set(point, axis, da < 0.0f ? get(hi, axis) : get(lo, axis));
    take(t, point, normal);
  }
  if (r <= 0.0f)
    return found;
  // Edges and corners.
  for (int32_t axis = 0; axis < 3; ++axis) {
    const int32_t u = (axis + 1) % 3, v = (axis + 2) % 3;
    for (int32_t corner = 0; corner < 4; ++corner) {
      float4 c{0.0f, 0.0f, 0.0f, 0.0f};
      set(c, u, (corner & 1) ? get(hi, u) : get(lo, u));
      set(c, v, (corner & 2) ? get(hi, v) : get(lo, v));
      float t = 0.0f;
      if (rayAxisCylinder(p, d, axis, c, get(lo, axis), get(hi, axis), r, &t)) {
        const float4 centre = add(p, mul(d, t));
        float4 point = c;
        set(point, axis, get(centre, axis));
        take(t, point, unitOr(sub(centre, point), up));
      }
    }
  }
  for (int32_t corner = 0; corner < 8; ++corner) {
    const float4 c{(corner & 1) ? hi.x : lo.x, (corner & 2) ? hi.y : lo.y, (corner & 4) ? hi.z : lo.z, 0.0f};
    float t = 0.0f;
    if (raySphere(p, d, c, r, &t))
      take(t, c, unitOr(sub(add(p, mul(d, t)), c), up));
  }
  return found;
}

// A sphere swept against a vertical capsule (segment ya..yb at x, z; radius R).
bool sweepCapsule(const float4& p, const float4& d, float r, const float4& centre, float radius, float height,
                  Contact* out) {
  const float ya = centre.y - height * 0.5f, yb = centre.y + height * 0.5f;
  const float reach = radius + r;
  const float4 up{0.0f, 1.0f, 0.0f, 0.0f};
  auto axisPoint = [&](const float4& x) { return float4{centre.x, clampf(x.y, ya, yb), centre.z, 0.0f}; };
  const float4 start = axisPoint(p);
  const float4 away = sub(p, start);
  if (dot(away, away) < reach * reach) {
    out->t = 0.0f;
    out->normal = unitOr(away, up);
    out->point = add(start, mul(out->normal, radius));
    return true;
  }
  bool found = false;
  float t = 0.0f;
  auto take = [&](float hitT) {
    if (hitT < out->t) {
      const float4 at = add(p, mul(d, hitT));
      const float4 a = axisPoint(at);
      out->t = hitT;
      out->normal = unitOr(sub(at, a), up);
      out->point = add(a, mul(out->normal, radius));
      found = true;
    }
  };
  if (rayAxisCylinder(p, d, 1, centre, ya, yb, reach, &t))
    take(t);
  if (raySphere(p, d, float4{centre.x, ya, centre.z, 0.0f}, reach, &t))
    take(t);
  if (raySphere(p, d, float4{centre.x, yb, centre.z, 0.0f}, reach, &t))
    take(t);
  return found;
}
} // namespace

PhysicsTestWorld::PhysicsTestWorld() {
  for (uint32_t& mask : m_filterMasks)
    mask = ~(1u << kLayerWater);
  m_filterMasks[kFilterWater] = 0xFFFFFFFFu;
  m_filterMasks[kFilterGround] = 0xFFFFFFFFu;
}

int32_t PhysicsTestWorld::addBox(const float4& min, const float4& max, const Surface& surface) {
  Shape s;
  s.kind = Shape::kBox;
  s.min = float4{std::fmin(min.x, max.x), std::fmin(min.y, max.y), std::fmin(min.z, max.z), 0.0f};
  s.max = float4{std::fmax(min.x, max.x), std::fmax(min.y, max.y), std::fmax(min.z, max.z), 0.0f};
  s.surface = surface;
  m_shapes.push_back(s);
  return static_cast<int32_t>(m_shapes.size()) - 1;
}

int32_t PhysicsTestWorld::addPlane(float x0, float z0, float x1, float z1, float base, float slopeX, float slopeZ,
                                   const Surface& surface) {
  Shape s;
  s.kind = Shape::kPlane;
  s.min = float4{std::fmin(x0, x1), base, std::fmin(z0, z1), 0.0f};
  s.max = float4{std::fmax(x0, x1), base, std::fmax(z0, z1), 0.0f};
  // The height is given from corner (x0, z0): keep it when the corners swap.
  s.min.y = base + slopeX * (s.min.x - x0) + slopeZ * (s.min.z - z0);
  s.slopeX = slopeX;
  s.slopeZ = slopeZ;
  s.surface = surface;
  m_shapes.push_back(s);
  return static_cast<int32_t>(m_shapes.size()) - 1;
}

int32_t PhysicsTestWorld::addWater(float x0, float z0, float x1, float z1, float height) {
  Surface water;
  water.surface = kSurfaceWater;
  water.layer = kLayerWater;
  return addPlane(x0, z0, x1, z1, height, 0.0f, 0.0f, water);
}

float PhysicsTestWorld::planeHeightAt(int32_t index, float x, float z) const {
  if (index < 0 || index >= static_cast<int32_t>(m_shapes.size()))
    return 0.0f;
  const Shape& s = m_shapes[static_cast<size_t>(index)];
  if (s.kind == Shape::kBox)
    return s.max.y;
  return s.min.y + s.slopeX * (x - s.min.x) + s.slopeZ * (z - s.min.z);
}

void PhysicsTestWorld::setFilterMask(int32_t filter, uint32_t mask) {
  if (filter >= 0 && filter < 32)
    m_filterMasks[filter] = mask;
}

uint32_t PhysicsTestWorld::filterMask(int32_t filter) const {
  return filter >= 0 && filter < 32 ? m_filterMasks[filter] : 0xFFFFFFFFu;
}

bool PhysicsTestWorld::sweep(float radius, const float4& from, const float4& to, int32_t filter, PhysicsHit* hit) {
  const float r = radius > 0.0f ? radius : 0.0f;
  const float4 p{from.x, from.y, from.z, 0.0f};
  const float4 d = sub(to, from);
  const uint32_t mask = filterMask(filter);
  auto sees = [mask](int32_t layer) { return layer >= 0 && layer < 32 && ((mask >> layer) & 1u) != 0; };

  Contact best;
  const Shape* bestShape = nullptr;
  int32_t bestBody = -1;
  for (const Shape& s : m_shapes) {
    if (!sees(s.surface.layer))
      continue;
    Contact c;
    if (s.kind == Shape::kBox) {
      if (!sweepBox(p, d, r, s.min, s.max, &c))
        continue;
    } else {
      const float4 n = unitOr(float4{-s.slopeX, 1.0f, -s.slopeZ, 0.0f}, float4{0.0f, 1.0f, 0.0f, 0.0f});
      const float4 origin{s.min.x, s.min.y, s.min.z, 0.0f};
      const float s0 = dot(n, sub(p, origin));
      const float side = s0 >= 0.0f ? 1.0f : -1.0f;
      const float4 facing = mul(n, side);
      const float h = side * s0;
      const float approach = -dot(d, facing);
      float t = 0.0f;
      if (h > r || (r <= 0.0f && h == r && approach <= 0.0f)) {
        if (approach <= 0.0f)
          continue;
        t = (h - r) / approach;
        if (t > 1.0f)
          continue;
      }
      const float4 centre = add(p, mul(d, t));
      const float4 point = sub(centre, mul(facing, h > r ? r : h));
      if (point.x < s.min.x || point.x > s.max.x || point.z < s.min.z || point.z > s.max.z)
        continue;
      c.t = t;
      c.point = point;
      c.normal = facing;
    }
    if (c.t < best.t) {
      best = c;
      bestShape = &s;
    }
  }
  if (bodiesBlockQueries) {
    for (int32_t i = 0; i < kCapsuleSlots; ++i) {
      const Capsule& body = m_capsules[i];
      Contact c;
      if (!m_capsuleUsed[i] || !sees(body.filter & 31) ||
          !sweepCapsule(p, d, r, body.centre, body.radius, body.height, &c))
        continue;
      if (c.t < best.t) {
        best = c;
        bestShape = nullptr;
        bestBody = i;
      }
    }
  }
  const bool found = best.t <= 1.0f;
  if (logQueries)
    queries.push_back(Query{radius > 0.0f, radius, from, to, filter, found});
  if (!found)
    return false;
  if (hit != nullptr) {
    hit->point = float4{best.point.x, best.point.y, best.point.z, 1.0f};
    hit->normal = float4{best.normal.x, best.normal.y, best.normal.z, 0.0f};
    hit->surface = bestShape != nullptr ? bestShape->surface.surface : 0;
    hit->material = bestShape != nullptr ? bestShape->surface.material : 0;
    hit->bodyId = bestBody;
  }
  return true;
}

bool PhysicsTestWorld::rayCast(const float4& from, const float4& to, int32_t filter, PhysicsHit* hit) {
  return sweep(0.0f, from, to, filter, hit);
}

bool PhysicsTestWorld::castSphere(float radius, const float4& from, const float4& to, int32_t filter,
                                  PhysicsHit* hit) {
  if (!(radius > 0.0f)) {
    if (logQueries)
      queries.push_back(Query{true, radius, from, to, filter, false});
    return false;  // nothing to sweep
  }
  return sweep(radius, from, to, filter, hit);
}

int32_t PhysicsTestWorld::addCapsule(const float4& centre, float radius, float height, int32_t filter) {
  for (int32_t i = 0; i < kCapsuleSlots; ++i) {
    if (m_capsuleUsed[i])
      continue;
    m_capsuleUsed[i] = true;
    m_capsules[i] = Capsule{centre, radius, height, filter, 0.0f};
    return i;
  }
  return -1;
}

int32_t PhysicsTestWorld::addPhantomCylinder(const float4& centre, float radius, float height, int32_t filter) {
  for (uint32_t tries = 0; tries <= 0x7FFFu; ++tries) {
    const int32_t id = kPhantomIdBase + static_cast<int32_t>(m_phantomCounter & 0x7FFFu);
    m_phantomCounter = (m_phantomCounter + 1) & 0x7FFFu;
    if (findPhantom(id) != nullptr)
      continue;  // the counter came round to an id still in use
    m_phantoms.push_back(Phantom{id, centre, radius, height, filter});
    return id;
  }
  return -1;
}

bool PhysicsTestWorld::removeBody(int32_t id) {
  if (id >= 0 && id < kCapsuleSlots) {
    const bool used = m_capsuleUsed[id];
    m_capsuleUsed[id] = false;
    return used;
  }
  for (size_t i = 0; i < m_phantoms.size(); ++i) {
    if (m_phantoms[i].id == id) {
      m_phantoms.erase(m_phantoms.begin() + static_cast<std::ptrdiff_t>(i));
      return true;
    }
  }
  return false;
}

const PhysicsTestWorld::Capsule* PhysicsTestWorld::findCapsule(int32_t id) const {
  return id >= 0 && id < kCapsuleSlots && m_capsuleUsed[id] ? &m_capsules[id] : nullptr;
}

const PhysicsTestWorld::Phantom* PhysicsTestWorld::findPhantom(int32_t id) const {
  for (const Phantom& p : m_phantoms)
    if (p.id == id)
      return &p;
  return nullptr;
}

int32_t PhysicsTestWorld::capsuleCount() const {
  int32_t n = 0;
  for (bool used : m_capsuleUsed)
    n += used ? 1 : 0;
  return n;
}

bool PhysicsTestWorld::getBodyPosition(int32_t id, float4* centre) {
  if (const Capsule* c = findCapsule(id)) {
    *centre = c->centre;
    return true;
  }
  if (const Phantom* p = findPhantom(id)) {
    *centre = p->centre;
    return true;
  }
  return false;
}

bool PhysicsTestWorld::moveBody(int32_t id, const float4& centre) {
  if (findCapsule(id) != nullptr) {
    m_capsules[id].centre = centre;
    return true;
  }
  for (Phantom& p : m_phantoms) {
    if (p.id == id) {
      p.centre = centre;
      return true;
    }
  }
  return false;
}

bool PhysicsTestWorld::stepBody(int32_t id, float rate, const float4& from, const float4& to) {
  if (findCapsule(id) == nullptr)
    return false;
  Capsule& c = m_capsules[id];
  const float4 moved = add(c.centre, sub(to, from));
  c.centre = float4{moved.x, moved.y, moved.z, c.centre.w};
  c.lastStepRate = rate;
  return true;
}

PhysicsFixture buildPhysicsFixture(PhysicsTestWorld& world) {
  using F = PhysicsFixture;
  PhysicsFixture f;
  const float e = F::kExtent;
  f.ground = world.addPlane(-e, -e, F::kPitX0, e, 0.0f, 0.0f, 0.0f);
  f.groundEast = world.addPlane(F::kPitX1, -e, e, e, 0.0f, 0.0f, 0.0f);
  f.pitFloor = world.addPlane(F::kPitX0, -e, F::kPitX1, e, -F::kPitDepth, 0.0f, 0.0f);
  f.pitSideWest = world.addBox(float4{F::kPitX0 - F::kPitSideWidth, -F::kPitDepth, -e, 0.0f},
                               float4{F::kPitX0, 0.0f, e, 0.0f});
  f.pitSideEast = world.addBox(float4{F::kPitX1, -F::kPitDepth, -e, 0.0f},
                               float4{F::kPitX1 + F::kPitSideWidth, 0.0f, e, 0.0f});
  f.step = world.addBox(float4{F::kStepX0, 0.0f, -e, 0.0f}, float4{F::kStepX1, F::kStepTop, e, 0.0f});
  f.slope = world.addPlane(F::kSlopeX0, -e, F::kSlopeX1, e, 0.0f, F::kSlopeRise, 0.0f);
  f.plateau = world.addPlane(F::kSlopeX1, -e, F::kPlateauX1, e, F::kSlopeRise * (F::kSlopeX1 - F::kSlopeX0), 0.0f,
                             0.0f);
  PhysicsTestWorld::Surface wall;
  wall.surface = F::kWallSurface;
  f.wall = world.addBox(float4{F::kWallX0, 0.0f, -e, 0.0f}, float4{F::kWallX1, F::kWallTop, e, 0.0f}, wall);
  PhysicsTestWorld::Surface secondWall;
  secondWall.surface = F::kSecondWallSurface;
  f.secondWall = world.addBox(float4{F::kSecondWallX0, 0.0f, F::kSecondWallZ0, 0.0f},
                              float4{F::kSecondWallX1, F::kWallTop, e, 0.0f}, secondWall);
  f.water = world.addWater(F::kWaterX0, -e, F::kWaterX1, e, F::kWaterHeight);
  f.shallowWater = world.addWater(F::kShallowWaterX0, -e, F::kShallowWaterX1, e, F::kShallowWaterHeight);
  return f;
}
