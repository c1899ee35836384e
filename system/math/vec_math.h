// Four-lane single-precision helpers for the inner loops of gameplay, camera,
// effect and UI code: sine and cosine, remainder and angle wrapping, rounding
// up, 3-vector normalisation and a look-at transform. Every lane is computed
// the same way, so a value gives the same result in any lane.
#pragma once

// Four floats in one 16-byte SIMD lane set.
struct alignas(16) float4 {
  float x, y, z, w;

  bool operator==(const float4&) const = default;
};

// A 4x4 transform stored as four rows of four floats.
struct alignas(16) mat44 {
  float4 rows[4];
};

// Per lane: sine into sinOut and cosine into cosOut (range reduction by pi/2 and
// two short polynomials). Special lanes: NaN gives NaN in both outputs, an
// infinite input gives a lane with all bits set in both, and the sine of +-0 is
// that zero. Finite inputs beyond about +-3.3e9 have no meaningful result (the
// quadrant saturates as the hardware's truncating conversion does).
void sinCosVec4(const float4* x, float4* sinOut, float4* cosOut);

// The sine lane of sinCosVec4 for one value.
float sinFast(float x);

// Per lane the remainder of x / y with the sign of x; returns out. NaN in y or x
// is passed through (y first); y = 0 or an infinite x gives all bits set; x = 0
// gives x; an infinite y gives x; a quotient of 2^20 or more gives 0.
float4* fmodVec4(float4* out, const float4* x, const float4* y);

// The angle brought into -pi..pi by whole turns.
float wrapAnglePi(float angle);

// The smallest whole number not below x; x itself when it is 0, NaN or of
// magnitude 2^23 or more (already whole).
float ceilScalar(float x);

// Divides v[0..2] by their length when the squared length is above 0, else
// leaves them unchanged; returns v. v[3] is never touched.
float* vec3Normalize(float* v);

// Look-at transform with rows side, up, back (-forward), each w 0, and the eye
// position with w 1, where forward points from eye to target. Normalisation
// uses the reciprocal-square-root estimate refined by Newton-Raphson, so the
// last bits differ between CPUs. When there is no usable orientation (eye equal
// to target, up of zero length, or up parallel to the line of sight) the
// result is the identity orientation translated to the eye.
void makeLookAtMatrix(mat44* out, const float4& eye, const float4& target, const float4& up);

// The affine product a times b over transforms whose rows are the X, Y, Z
// axes and the translation T (a point p maps to p.x X + p.y Y + p.z Z + T):
// each axis of b is turned by a's axes (w 0) and b's translation is placed by
// a as a point (w 1). out may be a or b.
void matrixMultiplyAffine(const mat44* a, mat44* out, const mat44* b);

// The orthographic projection of the box left..right, bottom..top, -near..-far
// (the view looks along -z) as four columns for column vectors: column 0 =
// (2/(r-l), 0, 0, 0), column 1 = (0, 2/(t-b), 0, 0), column 2 = (0, 0,
// 2/(n-f), 0), column 3 = (-(r+l)/(r-l), -(t+b)/(t-b), (n+f)/(n-f), 1); out's
// rows hold those columns. The three reciprocals are a 12-bit estimate refined
// by two Newton steps, so equal planes give infinities or NaNs as division does.
void orthographicProjection(mat44* out, float left, float right, float bottom, float top, float nearPlane,
                            float farPlane);
