// Platform::Physics: the physics kit the engine's physics glue drives. The kit
// owns simulation worlds and the bodies inside them; the engine names them by
// ids (0 = none). A body's motion type is the kit's own numbering:
// 0 fixed, 1 keyframed, 2 dynamic (the engine maps its rigid-body types onto it).
//
// One process-wide slot holds the backend. The default is the recording
// backend, which keeps worlds and bodies in memory, logs every creation and
// removal and lets tests make world or body creation fail. Tests swap the
// backend with ScopedBackend. Main thread only, except stepWorld, which runs on
// the engine's physics thread while the main thread goes on (the engine never
// calls anything else on that world during a step).
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace Platform::Physics {

constexpr uint32_t kMotionFixed = 0;
constexpr uint32_t kMotionKeyframed = 1;
constexpr uint32_t kMotionDynamic = 2;

class Backend {
public:
  virtual ~Backend() = default;
  // A new simulation world: its id, or 0 when the kit cannot make one.
  virtual uint32_t createWorld() = 0;
  // Frees a world and every body still in it; 0 is ignored.
  virtual void destroyWorld(uint32_t world) = 0;
  // A new body of the motion type in the world: its id, or 0 on failure
  // (unknown world, or the kit out of memory).
  virtual uint32_t createBody(uint32_t world, uint32_t motionType) = 0;
  // Removes a body from its world and frees it; 0 is ignored.
  virtual void destroyBody(uint32_t body) = 0;
  // Changes a body's motion type: false for an unknown body.
  virtual bool setMotionType(uint32_t body, uint32_t motionType) = 0;
  // The body's mass frame as four rows X, Y, Z, T.
  virtual void setTransform(uint32_t body, const float (&rows)[4][4]) = 0;
  // Surface values of the body.
  virtual void setMaterial(uint32_t body, float staticFriction, float dynamicFriction, float restitution) = 0;
  virtual void setLinearDamping(uint32_t body, float damping) = 0;
  virtual void setAngularDamping(uint32_t body, float damping) = 0;
  virtual void setMass(uint32_t body, float mass) = 0;
  // Advances the world by timeStep in substeps of substep seconds, with the
  // kinematic bodies driven to the targets given (count packed 3x4 world
  // matrices, taken when the step started). Runs on the physics thread.
  virtual void stepWorld(uint32_t world, float timeStep, float substep, const float (*targets)[3][4], uint32_t count) = 0;
  // Casts a ray from one point to another through the world: true with the
  // hit's fraction of the way when it hits something.
  virtual bool castRay(uint32_t world, const float* from, const float* to, float* hitFraction) = 0;
};

// One step the recording backend ran.
struct RecordedStep {
  uint32_t world;
  float timeStep;
  float substep;
  std::vector<float> targets; // 12 floats per kinematic body, in the order given
  std::string thread;         // the full name of the thread the step ran on
};

// What the recording backend saw, in order.
enum class EventKind : uint8_t {
  WorldCreated,
  WorldDestroyed,
  BodyCreated,
  BodyDestroyed,
  MotionTypeSet,
  TransformSet,
  MaterialSet,
  LinearDampingSet,
  AngularDampingSet,
  MassSet,
};

struct Event {
  EventKind kind;
  uint32_t world;
  uint32_t body;
  uint32_t motionType; // for body creation and motion-type changes
  float value;         // damping, mass, dynamic friction
};

struct RecordedBody {
  uint32_t id;
  uint32_t world;
  uint32_t motionType;
  float rows[4][4];
  float staticFriction, dynamicFriction, restitution;
  float linearDamping, angularDamping, mass;
};

class RecordingBackend final : public Backend {
public:
  uint32_t createWorld() override;
  void destroyWorld(uint32_t world) override;
  uint32_t createBody(uint32_t world, uint32_t motionType) override;
  void destroyBody(uint32_t body) override;
  bool setMotionType(uint32_t body, uint32_t motionType) override;
  void setTransform(uint32_t body, const float (&rows)[4][4]) override;
  void setMaterial(uint32_t body, float staticFriction, float dynamicFriction, float restitution) override;
  void setLinearDamping(uint32_t body, float damping) override;
  void setAngularDamping(uint32_t body, float damping) override;
  void setMass(uint32_t body, float mass) override;
  // Records the step (under a lock: it runs on the physics thread).
  void stepWorld(uint32_t world, float timeStep, float substep, const float (*targets)[3][4], uint32_t count) override;
  // Hits nothing unless m_rayHitFraction is set (0..1); counts the rays cast.
  bool castRay(uint32_t world, const float* from, const float* to, float* hitFraction) override;

  // The steps recorded so far (copied under the lock).
  std::vector<RecordedStep> steps() const;
  float m_rayHitFraction = -1.0f; // below 0: rays hit nothing
  uint32_t m_raysCast = 0;

  // The live body of that id, or null.
  const RecordedBody* body(uint32_t id) const;
  // Live worlds and bodies.
  uint32_t worldCount() const { return static_cast<uint32_t>(m_worlds.size()); }
  uint32_t bodyCount() const { return static_cast<uint32_t>(m_bodies.size()); }
  // Number of logged events of that kind.
  uint32_t count(EventKind kind) const;

  std::vector<Event> m_events;
  bool m_failWorldCreation = false; // the next world creations give 0
  bool m_failBodyCreation = false;  // the next body creations give 0

private:
  RecordedBody* findBody(uint32_t id);
  void log(EventKind kind, uint32_t world, uint32_t body, uint32_t motionType, float value);

  std::vector<uint32_t> m_worlds;
  std::vector<RecordedBody> m_bodies;
  mutable std::mutex m_stepLock;
  std::vector<RecordedStep> m_steps;
  uint32_t m_nextId = 1;
};

// The backend in the slot (a process-wide recording backend by default).
Backend& backend();

// Puts a backend in the slot for its lifetime, then restores the previous one.
class ScopedBackend {
public:
  explicit ScopedBackend(Backend& replacement);
  ~ScopedBackend();
  ScopedBackend(const ScopedBackend&) = delete;
  ScopedBackend& operator=(const ScopedBackend&) = delete;

private:
  Backend* m_previous;
};

} // namespace Platform::Physics
