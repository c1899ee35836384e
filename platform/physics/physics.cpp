#include "platform/physics/physics.h"

#include <algorithm>
#include <cstring>

#include "platform/os/os.h"

namespace Platform::Physics {

namespace {

Backend* g_backend = nullptr;

Backend& defaultBackend() {
  static RecordingBackend recording;
  return recording;
}

} // namespace

Backend& backend() { return g_backend != nullptr ? *g_backend : defaultBackend(); }

ScopedBackend::ScopedBackend(Backend& replacement) : m_previous(g_backend) { g_backend = &replacement; }

ScopedBackend::~ScopedBackend() { g_backend = m_previous; }

void RecordingBackend::log(EventKind kind, uint32_t world, uint32_t body, uint32_t motionType, float value) {
  m_events.push_back(Event{kind, world, body, motionType, value});
}

RecordedBody* RecordingBackend::findBody(uint32_t id) {
  for (RecordedBody& b : m_bodies) {
    if (b.id == id) {
      return &b;
    }
  }
  return nullptr;
}

const RecordedBody* RecordingBackend::body(uint32_t id) const {
  return const_cast<RecordingBackend*>(this)->findBody(id);
}

uint32_t RecordingBackend::count(EventKind kind) const {
  return static_cast<uint32_t>(
      std::count_if(m_events.begin(), m_events.end(), [kind](const Event& e) { return e.kind == kind; }));
}

uint32_t RecordingBackend::createWorld() {
  if (m_failWorldCreation) {
    return 0;
  }
  const uint32_t id = m_nextId++;
  m_worlds.push_back(id);
  log(EventKind::WorldCreated, id, 0, 0, 0.0f);
  return id;
}

void RecordingBackend::destroyWorld(uint32_t world) {
  auto it = std::find(m_worlds.begin(), m_worlds.end(), world);
  if (world == 0 || it == m_worlds.end()) {
    return;
  }
  for (auto b = m_bodies.begin(); b != m_bodies.end();) {
    if (b->world == world) {
      log(EventKind::BodyDestroyed, world, b->id, b->motionType, 0.0f);
      b = m_bodies.erase(b);
    } else {
      ++b;
    }
  }
  m_worlds.erase(it);
  log(EventKind::WorldDestroyed, world, 0, 0, 0.0f);
}

uint32_t RecordingBackend::createBody(uint32_t world, uint32_t motionType) {
  if (m_failBodyCreation || std::find(m_worlds.begin(), m_worlds.end(), world) == m_worlds.end()) {
    return 0;
  }
  RecordedBody b{};
  b.id = m_nextId++;
  b.world = world;
  b.motionType = motionType;
  for (int i = 0; i < 4; ++i) {
    b.rows[i][i] = 1.0f;
  }
  m_bodies.push_back(b);
  log(EventKind::BodyCreated, world, b.id, motionType, 0.0f);
  return b.id;
}

void RecordingBackend::destroyBody(uint32_t body) {
  for (auto b = m_bodies.begin(); b != m_bodies.end(); ++b) {
    if (b->id == body) {
      log(EventKind::BodyDestroyed, b->world, body, b->motionType, 0.0f);
      m_bodies.erase(b);
      return;
    }
  }
}

bool RecordingBackend::setMotionType(uint32_t body, uint32_t motionType) {
  RecordedBody* b = findBody(body);
  if (b == nullptr) {
    return false;
  }
  b->motionType = motionType;
  log(EventKind::MotionTypeSet, b->world, body, motionType, 0.0f);
  return true;
}

void RecordingBackend::setTransform(uint32_t body, const float (&rows)[4][4]) {
  if (RecordedBody* b = findBody(body)) {
    std::memcpy(b->rows, rows, sizeof(b->rows));
    log(EventKind::TransformSet, b->world, body, 0, 0.0f);
  }
}

void RecordingBackend::setMaterial(uint32_t body, float staticFriction, float dynamicFriction, float restitution) {
  if (RecordedBody* b = findBody(body)) {
    b->staticFriction = staticFriction;
    b->dynamicFriction = dynamicFriction;
    b->restitution = restitution;
    log(EventKind::MaterialSet, b->world, body, 0, dynamicFriction);
  }
}

void RecordingBackend::setLinearDamping(uint32_t body, float damping) {
  if (RecordedBody* b = findBody(body)) {
    b->linearDamping = damping;
    log(EventKind::LinearDampingSet, b->world, body, 0, damping);
  }
}

void RecordingBackend::setAngularDamping(uint32_t body, float damping) {
  if (RecordedBody* b = findBody(body)) {
    b->angularDamping = damping;
    log(EventKind::AngularDampingSet, b->world, body, 0, damping);
  }
}

void RecordingBackend::setMass(uint32_t body, float mass) {
  if (RecordedBody* b = findBody(body)) {
    b->mass = mass;
    log(EventKind::MassSet, b->world, body, 0, mass);
  }
}

void RecordingBackend::stepWorld(uint32_t world, float timeStep, float substep, const float (*targets)[3][4],
                                 uint32_t count) {
  RecordedStep step{world, timeStep, substep, {}, Platform::Os::threadName(Platform::Os::currentThreadId())};
  for (uint32_t i = 0; i < count; ++i) {
    step.targets.insert(step.targets.end(), &targets[i][0][0], &targets[i][0][0] + 12);
  }
  std::lock_guard<std::mutex> hold(m_stepLock);
  m_steps.push_back(std::move(step));
}

bool RecordingBackend::castRay(uint32_t, const float*, const float*, float* hitFraction) {
  ++m_raysCast;
  if (m_rayHitFraction < 0.0f) {
    return false;
  }
  *hitFraction = m_rayHitFraction;
  return true;
}

std::vector<RecordedStep> RecordingBackend::steps() const {
  std::lock_guard<std::mutex> hold(m_stepLock);
  return m_steps;
}

} // namespace Platform::Physics
