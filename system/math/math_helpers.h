// The gameplay math library on four-lane vectors: lane references, component
// arithmetic, polynomial transcendental functions, row-vector 4x4 and 3x3
// matrices, quaternions, half-float packing and a few integer helpers.
//
// Conventions: a point p is transformed as the row vector (p, 1) times a
// matrix, whose fourth row is the translation. A 3x3 matrix is the first
// three rows of a mat44 (w lanes ignored); functions that write a fourth row
// write (0, 0, 0, 1). Quaternions are (x, y, z, w), w the scalar part. Yaw is
// atan2(x, z) in -pi..pi.
//
// Square roots, reciprocals and divisions use the hardware estimates refined
// by Newton steps (about 22 correct bits); the estimates differ between CPU
// makers, so the last bits of those results may too. Nothing here allocates.
#pragma once

#include <cstdint>

#include "system/math/vec_math.h"

// ---- Lane references and component arithmetic -----------------------------

// A lane of a vector; only the low two bits of the index count.
struct VecLaneRef {
  float4* vec = nullptr;
  uint32_t lane = 0;
};

VecLaneRef makeLaneRef(float4* v, uint32_t lane);
void makeLaneRef(VecLaneRef* out, float4* v, uint32_t lane);
float getLane(const VecLaneRef& ref);
// Sets the lane to x; returns x.
float vecSetComponent(const VecLaneRef& ref, float x);
// Sets the lane to src.x; returns src.
float4 vecSetComponentFromVec(const VecLaneRef& ref, const float4& src);
// Sets the lane to the source lane; returns that value splatted.
float4 vecCopyComponent(const VecLaneRef& ref, const VecLaneRef& src);
// lane += x; returns the new value splatted.
float4 vecAddComponent(const VecLaneRef& ref, float x);
// lane += v.x; returns (old lane splatted) + v.
float4 vecAddComponentVec(const VecLaneRef& ref, const float4& v);
// lane -= x; returns the new value splatted.
float4 vecSubComponent(const VecLaneRef& ref, float x);

float4 vecSplat(float x);
float4 vecSplatX(const float4& v);
float4 vecSplatY(const float4& v);
float4 vecSplatZ(const float4& v);
float4 vecMake(float x, float y, float z, float w);
float4 vecMake3W(const float4& v, float w);
float4 vecCopy(const float4& v);
float4 vecAdd(const float4& a, const float4& b);
float4 vecSub(const float4& a, const float4& b);
float4 vecMulScalar(const float4& v, float x);
// v * s.x.
float4 vecScale(const float4& v, const float4& s);
// v / s.x through the refined reciprocal, the quotient refined once more.
float4 vecDivScalar(const float4& v, const float4& s);
// x*x + y*y + z*z products, splatted.
float4 vecDot3(const float4& a, const float4& b);
float4 vecLengthSq3(const float4& v);
// Lengths are 0 when the squared length is not above the smallest normal float.
float4 vecLength3(const float4& v);
float4 vecLength2(const float4& v);
// (b.x - a.x)^2 + (b.z - a.z)^2 splatted.
float4 distanceSqXZ(const float4& a, const float4& b);
// fastAtan2f(v.x, v.z): the yaw of a ground-plane direction.
float yawOfVector(const float4& v);
// All four lanes scaled by the refined reciprocal square root of the squared
// length; (0, 0, 1, 0) when |x| + |y| + |z| < 0.0001.
float4 vecNormalize3(const float4& v);
// x, y, z divided by their exact length, w = 0; a zero vector is returned as is.
float4 normalize3Exact(const float4& v);
// A position stored as three floats: false (out untouched) when any
// coordinate is below -9999, the mark of a missing position.
bool readOptionalPosition(const float* xyz, float4* out);

// ---- Transcendental functions ----------------------------------------------

// Square root by the refined reciprocal square root; 0 stays 0.
float4 vecSqrt(const float4& x);
float fastSqrtf(float x);
// Arc tangent by an odd polynomial; |x| > 1 through pi/2 - atan(1/x).
float4 vecAtan(const float4& x);
// Four-lane atan2(y, x) with the signed-zero, infinity and NaN cases of the
// C library's atan2.
float4 vecAtan2(const float4& y, const float4& x);
float fastAtan2f(float y, float x);
// Arc cosine for inputs in [-1, 1].
float4 vecAcos(const float4& x);
float acosClamped(float x);
// Angle between two directions; pi/2 when either is zero.
float angleBetween(const float4& a, const float4& b);
float4 vecLog2(const float4& x);
float4 vecPow(const float4& x, const float4& y);
float fastFmodf(float a, float b);
float fastCosf(float x);

// ---- Matrices ---------------------------------------------------------------

// out = B x A (each row of B transformed by A). out may alias a or b.
void mat44Multiply(const mat44* a, mat44* out, const mat44* b);
void mat44RotationX(mat44* out, float angle);
// Rotation about Y by angle.x.
void mat44RotationY(mat44* out, const float4& angle);
// Rotation applying x, then y, then z (radians in angles.x/y/z), translation 0.
void mat44FromEuler(mat44* out, const float4& angles);
// General inverse by cofactors; no test for a singular matrix (non-finite
// elements then). out may alias m.
void matrixInverseGeneral(mat44* out, const mat44* m);
// Rotation of q in rows 0..2, t.xyz with w 1 in row 3.
void matrixFromQuaternionTranslation(mat44* out, const float4& q, const float4& t);
// The three rotation rows of q; row 3 untouched.
void mat33FromQuaternion(mat44* out, const float4& q);
// Copies x, y, z of rows 0..2.
void mat33Copy(mat44* out, const mat44* m);
// out rows 0..2 = rows of B x A with w 0; row 3 = (0, 0, 0, 1). out may alias.
void mat33Multiply(const mat44* a, mat44* out, const mat44* b);
// v.x row0 + v.y row1 + v.z row2, w = 0.
float4 mat33TransformVector(const mat44* m, const float4& v);
// m = m x rotation about Y by wrapAnglePi(angle); row 3 = (0, 0, 0, 1).
void mat33RotateY(mat44* m, float angle);
// (sin yaw, 0, cos yaw, 0).
float4 yawToForward(float yaw);

// ---- Quaternions --------------------------------------------------------------

// The rotation of m's rows 0..2 in the convention of matrixFromQuaternionTranslation.
float4 matrixToQuaternion(const mat44* m);
// Euler order codes, the axes in the order they are applied.
enum : int32_t {
  kEulerXYZ = 0,
  kEulerYZX = 1,
  kEulerZXY = 2,
  kEulerXZY = 3,
  kEulerYXZ = 4,
  kEulerZYX = 5,
};
// Quaternion of the rotations about the order's axes applied in turn; an
// order outside 0..5 gives the identity.
float4 quaternionFromEuler(const float4& angles, int32_t order);
// Euler angles of q for the order (angles.x/y/z about x/y/z, w 0).
float4 quaternionToEuler(const float4& q, int32_t order);
float4 quaternionFromAxisAngle(float angle, const float4& axis);
// q / |q| without a zero guard.
float4 quaternionNormalize(const float4& q);
// q / |q|; (0, 0, 0, 1) when |x| + |y| + |z| + |w| < 0.0001.
float4 quaternionNormalizeSafe(const float4& q);
// From q1 (t = 0) to q2 (t = 1); q1 negated when the dot is negative; the
// spherical weights when |dot| < threshold, else the linear ones (not
// renormalised).
void quaternionSlerp(float4* out, float t, const float4& q1, const float4& q2, float threshold);

// ---- Half floats ----------------------------------------------------------------

// binary16 bits of x by truncation, no subnormals, NaN 0x7e00 (with sign).
uint16_t floatToHalfBits(float x);
// Each writes four uint16; lanes without a value are 0.
void floatToHalf(uint16_t out[4], float x);
void floatToHalf2(uint16_t out[4], float x, float y);
void floatToHalf3(uint16_t out[4], float x, float y, float z);

// ---- Integer helpers and game rule -----------------------------------------------

// x truncated toward zero as the processor's conversion does it: values
// outside the int32 range and NaN give INT32_MIN.
int32_t truncToInt(float x);
// x truncated toward zero into uint64: NaN and values <= 0 give 0, values of
// 2^64 and above give UINT64_MAX (the plain conversion is undefined there).
uint64_t truncToUint64(double x);
// x truncated toward zero into int64: NaN gives 0, values out of range the
// nearest end of the range.
int64_t truncToInt64(double x);
// a + s wrapped into the range of n values starting at min(n, 0).
int32_t wrapAdd(int32_t a, int32_t n, int32_t s);
// a reduced toward zero by |b| into (-|b|, |b|), keeping a's sign; 0 when
// a = 0 or |b| <= 1.
int32_t intRemainder(int32_t a, int32_t b);
// width bits of *p from bit offset; 0 when width is 0 or offset + width > 8.
uint32_t readBitField(const uint8_t* p, uint32_t offset, uint32_t width);
// The highest character level.
int32_t getLevelCap();
