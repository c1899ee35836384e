// Sphere casts, ray casts and view checks for characters, bullets, the
// character manager and script commands: is the way between two points free,
// and does a point lie in front of the game camera. They wrap the physics
// world's casts with the game's conventions: points lifted above the feet, an
// end point pulled back toward the start, a default radius, the object's
// collision filter.
//
// Threads: casts run in the phase jobs of many objects at once. The sphere
// cast holds the world's mutex when the world says it is shared; the ray cast
// relies on the world's own guarded query. The camera is read without a lock
// (it is written on the frame thread outside the phases).
#pragma once

#include <cstdint>
#include <mutex>

#include "system/math/vec_math.h"

// "No value given" for a radius or height: the lowest float.
constexpr float kCastNoValue = -3.4028235e38f;
// The radius and height used when none is given.
constexpr float kCastDefaultSize = 0.5f;

// The physics world as the casts use it.
class CastPhysics {
public:
  virtual ~CastPhysics() = default;
  // Sweeps a sphere from start to end: the surface kind of the first hit
  // (0 or more) with its point and normal, or -1 for no hit.
  virtual int32_t castSphere(float radius, const float4& start, const float4& end, float4* point, float4* normal,
                             int32_t filter) = 0;
  // Casts a ray (guarded by the world itself): true on a hit, with its point.
  virtual bool rayCast(const float4& start, const float4& end, float4* point, int32_t filter) = 0;

  bool shared = false; // the sphere cast holds `mutex` when set
  std::mutex mutex;
};

// Installs the physics world (null: none, every cast misses). Not while casts run.
void setCastPhysics(CastPhysics* world);
CastPhysics* castPhysics();

// Sweeps a sphere of radius between two points raised by height * 0.5 + lift,
// the end pulled back by pullBack toward the start (when |pullBack| >= 0.0001;
// a zero segment pulls along +z). True on a hit; the hit point and normal go
// to the outputs given (zero without a world).
bool castSphereBetween(float4* hitPoint, float4* hitNormal, const float4& from, const float4& to, float radius,
                       float height, float lift, float pullBack, int32_t filter);
// Casts a ray between two points raised by lift, the end pulled back as above.
bool castRayBetween(float4* hitPoint, const float4& from, const float4& to, float lift, float pullBack,
                    int32_t filter);
// True when point lies within halfAngle radians left or right of the game
// camera's heading, seen from pullBack behind the eye (ground plane only).
// False without a camera.
bool isInCameraView(const float4& point, float halfAngle, float pullBack);
// The game camera's view point: the eye moved back by pullBack along the
// ground yaw of its view direction (heading), and that direction (sin, cos).
struct CameraViewPoint {
  float4 viewer{};
  float heading = 0.0f;
  float forwardX = 0.0f, forwardZ = 1.0f;
};
// Null without a camera. Worked out once per thread for the camera's current
// eye and target; the answer stays valid on this thread until the next call.
const CameraViewPoint* getCameraViewPoint(float pullBack);
// A cone of halfAngle radians either side of the heading, with the squared
// cosines of its edge's filter (none for cones of 90 degrees or more).
struct CameraViewCone {
  explicit CameraViewCone(float halfAngle);
  float halfAngle;
  bool filtered = false;
  float innerCosSq = 0.0f, outerCosSq = 0.0f;
};
// The same answer as isInCameraView for the view point (ground plane only):
// the yaw from the view point to point lies within the cone. Points clear of
// the cone's edge are decided by a cosine test without the yaw.
bool isInViewCone(const float4& point, const CameraViewPoint& view, const CameraViewCone& cone);
