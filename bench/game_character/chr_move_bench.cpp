// One movement step of a character: a direct move with root motion from its
// model and a turn pivoting about a foot, beside the same vector arithmetic
// written inline (speed integration, the step along the normalised way, the
// root displacement turned by the body yaw, the swing about the pivot).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "game/character/chr_base.h"
#include "game/character/model/chr_model.h"
#include "system/math/vec_math.h"

namespace {

const float4 kStart{0.0f, 0.0f, 0.0f, 0.0f};
const float4 kDestination{3.0f, 0.0f, 4.0f, 0.0f};
const float4 kRoot{0.0f, 0.0f, 0.05f, 0.0f};
const float4 kPivot{0.5f, 0.0f, 0.0f, 0.0f};
constexpr float kBodyYaw = 0.3f, kTurn = 0.05f;

struct Mover {
  std::unique_ptr<CChrBase> chr = std::make_unique<CChrBase>();
  CChrModel* model = new CChrModel();

  Mover() {
    chr->modelSet->models[0] = model;
    chr->modelSet->current = 0;
    model->rootTranslation = kRoot;
    chr->humanModel = true;
  }
  // The same request every iteration.
  void arm() {
    CChrBase& c = *chr;
    c.position = c.movedPosition = kStart;
    c.yaw = 0.0f;
    c.resolvedAngle = kTurn;
    c.bodyYaw = kBodyYaw;
    c.moveDestination = kDestination;
    c.moveSpeed = 0.1f;
    c.moveAccel = 0.01f;
    c.moving = 1;
    c.directMove = 1;
    c.turnRequested = 1;
    c.pivotActive = 1;
    c.pivotPoint = kPivot;
  }
};

void BM_MovementStep(benchmark::State& state) {
  Mover m;
  for (auto _ : state) {
    m.arm();
    m.chr->updateMovementStep();
    benchmark::DoNotOptimize(m.chr->movedPosition);
  }
}
BENCHMARK(BM_MovementStep);

// The reference: the arithmetic of the step on plain locals.
struct PlainMover {
  float4 position, moved, destination, pivot;
  float yaw, resolved, bodyYaw, speed, accel;
  float4 pivotOffset{};

  void arm() {
    position = moved = kStart;
    destination = kDestination;
    pivot = kPivot;
    yaw = 0.0f;
    resolved = kTurn;
    bodyYaw = kBodyYaw;
    speed = 0.1f;
    accel = 0.01f;
  }
  void step(float dt) {
    const float dv = dt * accel;
    const float v = speed + dv;
    const float s = (v >= 0.0f || std::fabs(dv) < 0.0001f) ? v * dt : -(speed / dv) * speed;
    speed = v;
    const float dx = destination.x - position.x, dz = destination.z - position.z;
    const float k = s / std::sqrt(dx * dx + dz * dz);
    moved.x += dx * k;
    moved.z += dz * k;
    const float c = std::cos(bodyYaw), sn = std::sin(bodyYaw);
    moved.x += kRoot.x * c + kRoot.z * sn;
    moved.z += kRoot.z * c - kRoot.x * sn;
    const float change = wrapAnglePi(resolved - yaw);
    const float pc = std::cos(change), ps = std::sin(change);
    const float rx = position.x - pivot.x, rz = position.z - pivot.z;
    const float4 old = moved;
    moved.x = pivot.x + (rx * pc + rz * ps) + (old.x - position.x);
    moved.z = pivot.z + (rz * pc - rx * ps) + (old.z - position.z);
    pivotOffset.x += moved.x - old.x;
    pivotOffset.z += moved.z - old.z;
  }
};

void BM_MovementStepReference(benchmark::State& state) {
  PlainMover m;
  float dt = 1.0f;
  benchmark::DoNotOptimize(dt);
  for (auto _ : state) {
    m.arm();
    m.step(dt);
    benchmark::DoNotOptimize(m.moved);
  }
}
BENCHMARK(BM_MovementStepReference);

}  // namespace
