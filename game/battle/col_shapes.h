// Collision shapes of the battle code: points, lines, axis-aligned boxes,
// vertical cylinders and their swept forms. Every shape has a valid byte; a
// shape that is not valid touches nothing. A contact is itself a shape (a
// point, a line of the two centres, or a cylinder) whose valid byte tells
// whether a contact was written. Tests a kind does not provide answer false
// and write the largest float as distance.
#pragma once

#include <cstdint>

#include "system/math/vec_math.h"

constexpr float kColNoDistance = 3.4028235e38f;

class CColBase {
public:
  enum Type : int32_t { kBase = 0, kPoint = 1, kLine = 2, kBox = 4, kCylinder = 5, kCircleSv = 6, kAacSv = 7 };

  virtual ~CColBase() = default;
  virtual int32_t getType() const { return kBase; }
  virtual bool distanceTo(float* out, const CColBase& other) const;
  virtual bool intersect(CColBase* contact, const CColBase& other) const;
  virtual bool reservedTest(float* out, const CColBase& other) const;
  virtual bool contains(CColBase* contact, const CColBase& other) const;

  uint8_t valid = 0;
};

class CColPoint final : public CColBase {
public:
  int32_t getType() const override { return kPoint; }
  // Squared distance to another point; true.
  bool distanceTo(float* out, const CColBase& other) const override;
  float4 point{};
};

class CColLine final : public CColBase {
public:
  int32_t getType() const override { return kLine; }
  float4 points[2]{};
  // The touch time when it is a swept-circle contact.
  float time = 0.0f;
};

class CColBox final : public CColBase {
public:
  int32_t getType() const override { return kBox; }
  // Against a point or a box, bounds included; no contact is written.
  bool intersect(CColBase* contact, const CColBase& other) const override;
  float4 minCorner{};
  float4 maxCorner{};
};

class CColCylinder final : public CColBase {
public:
  int32_t getType() const override { return kCylinder; }
  // d² − (r1² + r2²) in XZ against another cylinder; true.
  bool distanceTo(float* out, const CColBase& other) const override;
  // Against a cylinder: the vertical ranges overlap (touching counts) and the
  // circles touch; the contact is the XZ touch point at this base height.
  bool intersect(CColBase* contact, const CColBase& other) const override;
  // The other cylinder's circle lies within this one's: r² ≥ d² + r_other².
  bool contains(CColBase* contact, const CColBase& other) const override;
  float4 base{};
  float radius = 0.0f;
  float height = 0.0f;
};

class CColCircleSv final : public CColBase {
public:
  int32_t getType() const override { return kCircleSv; }
  bool intersect(CColBase* contact, const CColBase& other) const override;
  float start[2]{};
  float end[2]{};
  float radius = 0.0f;
};

class CColAacSv final : public CColBase {
public:
  int32_t getType() const override { return kAacSv; }
  bool intersect(CColBase* contact, const CColBase& other) const override;
  float4 start{};
  float4 end{};
  float radius = 0.0f;
  float height = 0.0f;
};

// Whether circles of radii r1 and r2 at centres (x1, z1) and (x2, z2) touch
// (d ≤ r1 + r2); the touch point divides the centre line by r1 : r2.
bool circleContactTest(float x1, float z1, float r1, float x2, float z2, float r2, float* touchX, float* touchZ);

// Swept circles: the time t in 0..1 at which circles moving from a0 to a1 and
// from b0 to b1 first touch. False without relative motion.
bool sweptCircleTest(const float a0[2], const float a1[2], float ra, const float b0[2], const float b1[2], float rb,
                     float* t);

// Grows into to enclose cylinder (exact: the smallest circle through both far
// points); an invalid cylinder clears into and answers false.
bool mergeCylinder(CColCylinder* into, const CColCylinder& cylinder, bool exact);
// Grows box (or sets it when not valid) to enclose the cylinder.
void boxFromCylinder(CColBox* box, const CColCylinder& cylinder);
// Widens the box in X and Z by amount (a range never turns inside out).
void inflateBox(CColBox* box, float amount);
