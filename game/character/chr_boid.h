// Flock steering for followers. Each following character owns one entry of
// the steering manager: every frame it wants a new direction it refills its
// entry with its position, trail point, radii and team mates and requests a
// run; the manager's pass (an engine pool job armed and waited for inside one
// game frame) hands the requested entries to the system worker pool, and the
// follower reads the finished direction on a later frame, steering toward its
// position plus three times it.
//
// Threads: slots are claimed under the "UpdateBoidVecMng" mutex; requests,
// releases and results travel through single atomic bytes. An entry is never
// written while its job is queued or running (its done flag 0): a follower
// whose entry is still busy skips its refill that frame and keeps last frame's
// direction, so the game thread never waits for the workers.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/job/thread_pool.h"
#include "platform/os/os.h"
#include "system/math/vec_math.h"
#include "system/thread/worker_thread_pool.h"

namespace BoidVecNs {

class CUpdateBoidVec : public Utility::Core::WorkerThreadJob {
public:
  static constexpr int32_t kNeighbourMax = 30;
  static constexpr uint8_t kModeFollow = 0, kModeFlock = 1, kModeNone = 255;

  struct Neighbour {
    float4 position{};
    float4 previousPosition{};
  };

  CUpdateBoidVec() { reset(); }
  ~CUpdateBoidVec() override = default;

  // The worker job body: the result flag becomes what the mode's step answers.
  void execute(int index, int indexEnd) override;
  // Mode 0: the way to the target point, pushed away from close team mates.
  virtual bool updateFollow();
  // Mode 1: separation, cohesion and alignment blended with the way to the
  // target point or the group's movement.
  virtual bool updateFlock();

  // Idle: done flag 1, vectors and counts zero, mode none. Only while the
  // entry is not queued.
  void reset();

  uint8_t mode = kModeNone;
  float4 ownPosition{};
  float4 targetPoint{};
  float4 groupMovement{};   // zero while the follower's team stands still
  float4 previousResult{};  // the result direction at the start of the run
  Neighbour neighbours[kNeighbourMax];
  uint32_t neighbourCount = 0;
  float separationRadius = 0.0f;
  float cohesionRadius = 0.0f;
  float spareRadius = 0.0f;  // carried for the follower; no mode reads it
  float arrivalRadius = 0.0f;
  float rangeLimit = 0.0f;   // neighbours at this distance or farther are ignored; 0 none
  float elapsedTime = 0.0f;  // frames since the previous request
  float ownYaw = 0.0f;
  uint8_t resultFlag = 0;
  float4 resultDirection{};
  float4 separationSum{};
  float4 cohesionSum{};
  float4 alignmentSum{};
  float4 previousAccumulator{};  // follow mode: the separation sum at the start of the run
};

// Appends one neighbour; false (nothing changed) when 30 are stored.
bool addNeighbour(CUpdateBoidVec* entry, const float4& position, const float4& previousPosition);

}  // namespace BoidVecNs

class CUpdateBoidVecMng : public Radad::PThreadPoolJob {
public:
  static constexpr int32_t kSlotCount = 100;
  static constexpr int32_t kPassIdle = -1, kPassArmed = 0;

  struct Slot {
    BoidVecNs::CUpdateBoidVec entry;
    std::atomic<uint8_t> inUse{0};
    std::atomic<uint8_t> runRequested{0};
    std::atomic<uint8_t> releaseRequested{0};
  };

  // Entry jobs go to workers (null: each runs at once on the pass's thread).
  explicit CUpdateBoidVecMng(Utility::Core::WorkerThreadPool* workers);
  ~CUpdateBoidVecMng() override;
  CUpdateBoidVecMng(const CUpdateBoidVecMng&) = delete;
  CUpdateBoidVecMng& operator=(const CUpdateBoidVecMng&) = delete;

  // One pass: frees the released slots and pushes the requested entries to
  // the workers (kicking their batch), then the pass state becomes -1. A pass
  // that was not armed only sets the state.
  Radad::PResult execute(void* scratch, uint32_t scratchSize, uint32_t workerIndex) override;

  // The frame step: arm, add to the engine pool; later wait unless idle again.
  void armPass() { m_passState.store(kPassArmed, std::memory_order_release); }
  int32_t passState() const { return m_passState.load(std::memory_order_acquire); }

  Slot& slot(int32_t index) { return m_slots[index]; }
  bool mutexCreated() const { return m_mutexCreated; }
  Utility::Core::WorkerThreadPool* workers() const { return m_workers; }

  // Claims the first free slot under the mutex and resets its entry; -1 when
  // all are taken.
  int32_t claimSlot();

private:
  Slot m_slots[kSlotCount];
  Platform::Os::Mutex* m_mutex = nullptr;
  bool m_mutexCreated = false;
  std::atomic<int32_t> m_passState{kPassIdle};
  Utility::Core::WorkerThreadPool* m_workers = nullptr;
};

// The entry of a slot in use (index not -1), else null.
BoidVecNs::CUpdateBoidVec* getBoidEntry(CUpdateBoidVecMng* manager, int32_t slotIndex);
// The entry's result flag when the slot is in use, else false.
bool getBoidResult(CUpdateBoidVecMng* manager, int32_t slotIndex);

// ---------------------------------------------------------------- the follower's side

// What a follower puts into its entry each frame it wants a new direction.
struct BoidFollowerInputs {
  uint8_t mode = BoidVecNs::CUpdateBoidVec::kModeFlock;  // 0 the player's own or a partner team, else 1
  float4 ownPosition{};
  float ownYaw = 0.0f;
  float4 targetPoint{};
  float separationRadius = 0.0f;
  float cohesionRadius = 0.0f;
  float spareRadius = 0.0f;
  float arrivalRadius = 0.0f;
  float4 groupMovement{};
  float elapsedTime = 0.0f;
  const BoidVecNs::CUpdateBoidVec::Neighbour* neighbours = nullptr;
  int32_t neighbourCount = 0;  // more than 30 are dropped
};

// The range limit a follower sets.
constexpr float kBoidRangeLimit = 12.0f;

// Claims a slot for a new follower (-1 when all 100 are taken).
int32_t claimBoidSlot(CUpdateBoidVecMng* manager);
// Reads the finished direction of the slot into *direction: true only when
// the slot is in use, its job is neither requested nor queued and its last
// run answered true; otherwise *direction is left (last frame's stays).
bool readBoidSteering(CUpdateBoidVecMng* manager, int32_t slotIndex, float4* direction);
// Refills the entry and requests a run; false (nothing written) when the slot
// is not in use or its entry is still requested, queued or running.
bool requestBoidSteering(CUpdateBoidVecMng* manager, int32_t slotIndex, const BoidFollowerInputs& inputs);
// Asks the next pass to free the slot (when in use) and sets *slotIndex to -1.
void releaseBoidSlot(CUpdateBoidVecMng* manager, int32_t* slotIndex);
// Where a follower steers: its position plus three times the direction.
float4 boidSteerPoint(const float4& position, const float4& direction);
