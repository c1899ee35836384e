#include "game/battle/col_shapes.h"

#include <cmath>

namespace {

float sq(float v) { return v * v; }

// Writes a contact at (x, y, z) into a point or a cylinder contact shape
// (the cylinder takes radius and height); other kinds are left alone.
void writeContact(CColBase* contact, float x, float y, float z, float radius, float height) {
  if (!contact)
    return;
  if (contact->getType() == CColBase::kPoint) {
    auto* p = static_cast<CColPoint*>(contact);
    p->point = float4{x, y, z, 1.0f};
    p->valid = 1;
  } else if (contact->getType() == CColBase::kCylinder) {
    auto* c = static_cast<CColCylinder*>(contact);
    c->base = float4{x, y, z, 1.0f};
    c->radius = radius;
    c->height = height;
    c->valid = 1;
  }
}

} // namespace

bool CColBase::distanceTo(float* out, const CColBase&) const {
  if (out)
    *out = kColNoDistance;
  return false;
}
bool CColBase::intersect(CColBase*, const CColBase&) const { return false; }
bool CColBase::reservedTest(float* out, const CColBase&) const {
  if (out)
    *out = kColNoDistance;
  return false;
}
bool CColBase::contains(CColBase*, const CColBase&) const { return false; }

bool CColPoint::distanceTo(float* out, const CColBase& other) const {
  if (other.getType() != kPoint)
    return CColBase::distanceTo(out, other);
  const float4& q = static_cast<const CColPoint&>(other).point;
  *out = sq(q.x - point.x) + sq(q.y - point.y) + sq(q.z - point.z);
  return true;
}

bool CColBox::intersect(CColBase*, const CColBase& other) const {
  if (!valid || !other.valid)
    return false;
  if (other.getType() == kPoint) {
    const float4& p = static_cast<const CColPoint&>(other).point;
    return minCorner.x <= p.x && p.x <= maxCorner.x && minCorner.y <= p.y && p.y <= maxCorner.y &&
           minCorner.z <= p.z && p.z <= maxCorner.z;
  }
  if (other.getType() == kBox) {
    const auto& b = static_cast<const CColBox&>(other);
    return minCorner.x <= b.maxCorner.x && b.minCorner.x <= maxCorner.x && minCorner.y <= b.maxCorner.y &&
           b.minCorner.y <= maxCorner.y && minCorner.z <= b.maxCorner.z && b.minCorner.z <= maxCorner.z;
  }
  return false;
}

bool CColCylinder::distanceTo(float* out, const CColBase& other) const {
  if (other.getType() != kCylinder)
    return CColBase::distanceTo(out, other);
  const auto& c = static_cast<const CColCylinder&>(other);
  *out = sq(c.base.x - base.x) + sq(c.base.z - base.z) - (sq(radius) + sq(c.radius));
  return true;
}

bool CColCylinder::intersect(CColBase* contact, const CColBase& other) const {
  if (!valid || !other.valid || other.getType() != kCylinder)
    return false;
  const auto& c = static_cast<const CColCylinder&>(other);
  if (base.y > c.base.y + c.height || c.base.y > base.y + height)
    return false;
  float tx = 0.0f, tz = 0.0f;
  if (!circleContactTest(base.x, base.z, radius, c.base.x, c.base.z, c.radius, &tx, &tz))
    return false;
  writeContact(contact, tx, base.y, tz, radius, height);
  return true;
}

bool CColCylinder::contains(CColBase*, const CColBase& other) const {
  if (!valid || !other.valid || other.getType() != kCylinder)
    return false;
  const auto& c = static_cast<const CColCylinder&>(other);
  return sq(radius) >= sq(c.base.x - base.x) + sq(c.base.z - base.z) + sq(c.radius);
}

bool circleContactTest(float x1, float z1, float r1, float x2, float z2, float r2, float* touchX, float* touchZ) {
  const float dx = x2 - x1, dz = z2 - z1;
  const float sum = r1 + r2;
  if (dx * dx + dz * dz > sum * sum)
    return false;
  const float f = sum > 0.0f ? r1 / sum : 0.0f;
  *touchX = x1 + dx * f;
  *touchZ = z1 + dz * f;
  return true;
}

bool sweptCircleTest(const float a0[2], const float a1[2], float ra, const float b0[2], const float b1[2], float rb,
                     float* t) {
  const float px = b0[0] - a0[0], pz = b0[1] - a0[1];
  const float vx = (b1[0] - b0[0]) - (a1[0] - a0[0]);
  const float vz = (b1[1] - b0[1]) - (a1[1] - a0[1]);
  if (vx == 0.0f && vz == 0.0f)
    return false;
  const float r = ra + rb;
  const float a = vx * vx + vz * vz;
  const float b = 2.0f * (px * vx + pz * vz);
  const float c = px * px + pz * pz - r * r;
  const float disc = b * b - 4.0f * a * c;
  if (disc < 0.0001f)
    return false;
  const float root = std::sqrt(disc);
  const float t0 = (-b - root) / (2.0f * a);
  const float t1 = (-b + root) / (2.0f * a);
  if (!(t0 < 1.0001f) || (t0 <= -0.0001f && t1 <= -0.0001f))
    return false;
  *t = t0 < 0.0f ? 0.0f : t0;
  return true;
}

namespace {

float lerp(float a, float b, float t) { return a + (b - a) * t; }

} // namespace

bool CColCircleSv::intersect(CColBase* contact, const CColBase& other) const {
  if (!valid || !other.valid || other.getType() != kCircleSv)
    return false;
  const auto& o = static_cast<const CColCircleSv&>(other);
  float t = 0.0f;
  if (!sweptCircleTest(start, end, radius, o.start, o.end, o.radius, &t))
    return false;
  const float ax = lerp(start[0], end[0], t), az = lerp(start[1], end[1], t);
  const float bx = lerp(o.start[0], o.end[0], t), bz = lerp(o.start[1], o.end[1], t);
  if (contact && contact->getType() == kLine) {
    auto* l = static_cast<CColLine*>(contact);
    l->points[0] = float4{ax, 0.0f, az, 1.0f};
    l->points[1] = float4{bx, 0.0f, bz, 1.0f};
    l->time = t;
    l->valid = 1;
  } else {
    float tx = ax, tz = az;
    const float sum = radius + o.radius;
    if (sum > 0.0f) {
      tx = ax + (bx - ax) * (radius / sum);
      tz = az + (bz - az) * (radius / sum);
    }
    writeContact(contact, tx, 0.0f, tz, radius, 0.0f);
  }
  return true;
}

bool CColAacSv::intersect(CColBase* contact, const CColBase& other) const {
  if (!valid || !other.valid || other.getType() != kAacSv)
    return false;
  const auto& o = static_cast<const CColAacSv&>(other);
  const float a0[2] = {start.x, start.z}, a1[2] = {end.x, end.z};
  const float b0[2] = {o.start.x, o.start.z}, b1[2] = {o.end.x, o.end.z};
  float t = 0.0f;
  if (!sweptCircleTest(a0, a1, radius, b0, b1, o.radius, &t))
    return false;
  if (t < 0.0001f)
    t = 0.0f;
  else if (t > 0.9999f)
    t = 1.0f;
  const float ay = lerp(start.y, end.y, t), by = lerp(o.start.y, o.end.y, t);
  if (ay > by + o.height || by > ay + height)
    return false;
  const float ax = lerp(start.x, end.x, t), az = lerp(start.z, end.z, t);
  const float bx = lerp(o.start.x, o.end.x, t), bz = lerp(o.start.z, o.end.z, t);
  const float sum = radius + o.radius;
  const float f = sum > 0.0f ? radius / sum : 0.0f;
  writeContact(contact, ax + (bx - ax) * f, ay, az + (bz - az) * f, radius, height);
  return true;
}

bool mergeCylinder(CColCylinder* into, const CColCylinder& cylinder, bool exact) {
  if (!cylinder.valid) {
    *into = CColCylinder{};
    return false;
  }
  if (!into->valid) {
    *into = cylinder;
    return true;
  }
  const float bottom = std::fmin(into->base.y, cylinder.base.y);
  const float top = std::fmax(into->base.y + into->height, cylinder.base.y + cylinder.height);
  const float dx = cylinder.base.x - into->base.x, dz = cylinder.base.z - into->base.z;
  const float d = std::sqrt(dx * dx + dz * dz);
  const float r1 = into->radius, r2 = cylinder.radius;
  if (d + r2 <= r1) {
    // into already holds the circle.
  } else if (d + r1 <= r2) {
    into->base.x = cylinder.base.x;
    into->base.z = cylinder.base.z;
    into->radius = r2;
  } else if (exact) {
    const float r = (d + r1 + r2) * 0.5f;
    // Centre on the line, r from the far point of into's circle.
    const float f = d > 0.0f ? (r - r1) / d : 0.0f;
    into->base.x += dx * f;
    into->base.z += dz * f;
    into->radius = r;
  } else {
    into->base.x += dx * 0.5f;
    into->base.z += dz * 0.5f;
    into->radius = std::fmax(r1, r2) + d * 0.5f;
  }
  into->base.y = bottom;
  into->height = top - bottom;
  into->valid = 1;
  return true;
}

void boxFromCylinder(CColBox* box, const CColCylinder& c) {
  const float4 lo{c.base.x - c.radius, c.base.y, c.base.z - c.radius, 1.0f};
  const float4 hi{c.base.x + c.radius, c.base.y + c.height, c.base.z + c.radius, 1.0f};
  if (!box->valid) {
    box->minCorner = lo;
    box->maxCorner = hi;
    box->valid = 1;
    return;
  }
  box->minCorner.x = std::fmin(box->minCorner.x, lo.x);
  box->minCorner.y = std::fmin(box->minCorner.y, lo.y);
  box->minCorner.z = std::fmin(box->minCorner.z, lo.z);
  box->maxCorner.x = std::fmax(box->maxCorner.x, hi.x);
  box->maxCorner.y = std::fmax(box->maxCorner.y, hi.y);
  box->maxCorner.z = std::fmax(box->maxCorner.z, hi.z);
}

void inflateBox(CColBox* box, float amount) {
  float* mins[2] = {&box->minCorner.x, &box->minCorner.z};
  float* maxs[2] = {&box->maxCorner.x, &box->maxCorner.z};
  for (int32_t i = 0; i < 2; ++i) {
    const float h = (*maxs[i] - *mins[i]) * 0.5f;
    const float c = (*maxs[i] + *mins[i]) * 0.5f;
    const float e = h + amount > 0.0f ? h + amount : 0.0f;
    *mins[i] = c - e;
    *maxs[i] = c + e;
  }
}
