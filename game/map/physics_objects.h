// The map's physics world as characters and the map reach it: ground probes,
// rays and sphere casts, and the characters' bodies (capsules and phantom
// cylinders) by id. Every call takes the world's mutex inside; nothing holds
// it across calls. Without an installed world every query misses, body
// positions read as the zero vector and body moves are dropped.
//
// Conventions: y is up; positions are float4 with w ignored on input.
// Surface kinds: 4 is a water surface; 11 and 12 are walls.
#pragma once

#include <cstdint>

#include "system/math/vec_math.h"

// One hit of a ray or a probe.
struct PhysicsHit {
  float4 point{};
  float4 normal{};
  int32_t surface = 0;  // surface attribute of what was hit (4: water)
  int32_t bodyId = -1;  // the body hit, or -1 for static geometry
  int32_t material = 0; // material id of the surface
};

// The physics world behind the functions below. Implementations answer
// without locking: the free functions hold the world's mutex around each call.
class PhysicsWorld {
public:
  virtual ~PhysicsWorld() = default;
  // Closest hit between two points for the collision filter.
  virtual bool rayCast(const float4& from, const float4& to, int32_t filter, PhysicsHit* hit) = 0;
  // Sweeps a sphere from start to end: true on the first contact, with its
  // point and normal.
  virtual bool castSphere(float radius, const float4& from, const float4& to, int32_t filter, PhysicsHit* hit) = 0;
  // Bodies: ids of 0 or more; -1 when the world refuses.
  virtual int32_t addCapsule(const float4& centre, float radius, float height, int32_t filter) = 0;
  virtual int32_t addPhantomCylinder(const float4& centre, float radius, float height, int32_t filter) = 0;
  virtual bool removeBody(int32_t id) = 0;
  virtual bool getBodyPosition(int32_t id, float4* centre) = 0;
  virtual bool moveBody(int32_t id, const float4& centre) = 0;
  // Moves a body along a step of the given rate (60: one frame).
  virtual bool stepBody(int32_t id, float rate, const float4& from, const float4& to) = 0;
};

// Installs the world (null: none). Not while queries run. Answers the previous one.
PhysicsWorld* installPhysicsWorld(PhysicsWorld* world);
PhysicsWorld* physicsWorld();

// Vertical ground ray from position raised by up down to reach below the
// position: the hit height (and normal when asked). False without a hit.
bool physicsGroundHeight(float* outHeight, float4* outNormal, const float4& position, float up, float reach,
                         int32_t filter);
// A sphere of radius cast straight down at point (up to 1000 below): the
// height of the ground it rests on.
bool physicsCastSphereDown(const float4& point, float radius, int32_t filter, float* outHeight);
// Closest hit between two points.
bool physicsRayCast(const float4& from, const float4& to, int32_t filter, PhysicsHit* hit);
// As physicsRayCast; the answer is the surface kind of the hit (4 water), or
// -1 without a hit.
int32_t physicsRayCastMaterial(const float4& from, const float4& to, int32_t filter, PhysicsHit* hit);
// Sphere cast between two points: true on a contact.
bool physicsCastSphere(float radius, const float4& from, const float4& to, int32_t filter, PhysicsHit* hit);
// For each point a ray (filter 2) from reach above it to 1000 below it, all
// under one hold of the mutex; the normals of the hits on static geometry
// (bodies are not ground) are summed and normalised, w 1 (a sum of almost
// nothing gives (0, 0, 1)). True and the normal written only when some ray
// found ground; false without points or world.
bool physicsGroundNormal(float4* outNormal, const float4* points, int32_t count, float reach);
// The ground plane under three points around origin: each point takes the
// height of the ground within reach above it down to 1000 below it (w 0).
// Fewer than two hits: normal (0, 1, 0), false. Two hits: the point that
// missed becomes the midpoint of the other two moved a quarter turn about the
// vertical. A point more than 45 degrees above or below origin puts all
// three at origin's height. The normal is unit(p1 - p0) x unit(p2 - p1), not
// normalised again (its length is the sine of the angle between the edges);
// true. The three points are written (when asked) in every case.
bool physicsGroundPlane(float4* outNormal, const float4 (&points)[3], const float4& origin, float reach,
                        int32_t filter, float4 (*outPoints)[3]);

// Bodies. Ids of 0 or more; -1 when there is no world or it refuses.
int32_t physicsAddCapsule(const float4& centre, float radius, float height, int32_t filter);
int32_t physicsAddPhantomCylinder(const float4& centre, float radius, float height, int32_t filter);
// The body's centre; the zero vector when the world or the body is missing.
float4 physicsGetBodyPosition(int32_t id);
void physicsMoveBody(int32_t id, const float4& centre);
void physicsStepBody(int32_t id, float rate, const float4& from, const float4& to);

// Removes object id from the map's physics world (under its mutex).
void physicsRemoveObject(int32_t id);
// Removals of id since the start.
int32_t physicsRemovedCount(int32_t id);
