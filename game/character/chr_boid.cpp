#include "game/character/chr_boid.h"

#include <cmath>

#include "system/math/math_helpers.h"

namespace BoidVecNs {

namespace {

constexpr float kTiny = 0.0001f;
// cos(10 degrees): a neighbour this close to straight ahead or behind.
constexpr float kStraightCos = 0.9848077f;
constexpr float kDeflect = -0.5235988f;  // -30 degrees

float4 sub3(const float4& a, const float4& b) { return float4{a.x - b.x, a.y - b.y, a.z - b.z, 0.0f}; }
float4 add3(const float4& a, const float4& b) { return float4{a.x + b.x, a.y + b.y, a.z + b.z, 0.0f}; }
float4 scale3(const float4& v, float s) { return float4{v.x * s, v.y * s, v.z * s, 0.0f}; }
float lengthSq3(const float4& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }
float4 horizontal(const float4& v) { return float4{v.x, 0.0f, v.z, 0.0f}; }
bool isZero(const float4& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

// v / |v|, or (0, 0, 1) when its absolute components sum below 0.0001.
float4 normalise(const float4& v) {
  if (std::fabs(v.x) + std::fabs(v.y) + std::fabs(v.z) < kTiny)
    return float4{0.0f, 0.0f, 1.0f, 0.0f};
  const float l = std::sqrt(lengthSq3(v));
  return float4{v.x / l, v.y / l, v.z / l, 0.0f};
}

bool inRange(float d2, float rangeLimit) {
  return d2 > kTiny && (rangeLimit == 0.0f || d2 < rangeLimit * rangeLimit);
}

}  // namespace

void CUpdateBoidVec::reset() {
  done.store(true, std::memory_order_relaxed);
  value = 0;
  mode = kModeNone;
  ownPosition = targetPoint = groupMovement = previousResult = float4{};
  for (Neighbour& n : neighbours)
    n = Neighbour{};
  neighbourCount = 0;
  separationRadius = cohesionRadius = spareRadius = arrivalRadius = rangeLimit = elapsedTime = ownYaw = 0.0f;
  resultFlag = 0;
  resultDirection = separationSum = cohesionSum = alignmentSum = previousAccumulator = float4{};
}

void CUpdateBoidVec::execute(int, int) {
  resultFlag = 0;
  if (mode == kModeFollow)
    resultFlag = updateFollow() ? 1 : 0;
  else if (mode == kModeFlock)
    resultFlag = updateFlock() ? 1 : 0;
}

bool CUpdateBoidVec::updateFollow() {
  previousResult = resultDirection;
  previousAccumulator = separationSum;
  const float k = std::fmin(1.0f, 0.1f * elapsedTime);
  separationSum = scale3(separationSum, 1.0f - k);
  if (lengthSq3(separationSum) <= kTiny)
    separationSum = float4{};
  resultDirection = normalise(horizontal(sub3(targetPoint, ownPosition)));
  const float4 forward = yawToForward(ownYaw);
  const float r2 = separationRadius * separationRadius;
  const float deflectCos = std::cos(kDeflect), deflectSin = std::sin(kDeflect);
  for (uint32_t i = 0; i < neighbourCount && i < kNeighbourMax; ++i) {
    const float4 away = sub3(ownPosition, neighbours[i].position);
    const float d2 = lengthSq3(away);
    if (!inRange(d2, rangeLimit) || !(d2 < r2))
      continue;
    float4 n = normalise(horizontal(away));
    const float facing = n.x * forward.x + n.z * forward.z;
    if (facing > kStraightCos || facing < -kStraightCos)
      n = float4{n.x * deflectCos + n.z * deflectSin, 0.0f, n.z * deflectCos - n.x * deflectSin, 0.0f};
    const float w = std::fmin(1.0f, (0.1f + (0.9f - (d2 / r2 - 0.1f))) * 0.2f * elapsedTime);
    separationSum = add3(separationSum, scale3(n, w));
  }
  if (!isZero(separationSum))
    resultDirection = normalise(add3(separationSum, resultDirection));
  return true;
}

bool CUpdateBoidVec::updateFlock() {
  previousResult = resultDirection;
  resultDirection = separationSum = cohesionSum = alignmentSum = float4{};
  const float sep2 = separationRadius * separationRadius, coh2 = cohesionRadius * cohesionRadius;
  for (uint32_t i = 0; i < neighbourCount && i < kNeighbourMax; ++i) {
    const Neighbour& nb = neighbours[i];
    const float4 d = sub3(nb.position, ownPosition);
    const float d2 = lengthSq3(d);
    if (!inRange(d2, rangeLimit))
      continue;
    if (d2 < sep2)
      separationSum = add3(separationSum, normalise(scale3(d, -1.0f)));
    else if (d2 > coh2)
      cohesionSum = add3(cohesionSum, normalise(d));
    else
      alignmentSum = add3(alignmentSum, normalise(sub3(nb.position, nb.previousPosition)));
  }
  float4* sums[3] = {&separationSum, &cohesionSum, &alignmentSum};
  for (float4* s : sums) {
    *s = horizontal(*s);
    if (!isZero(*s))
      *s = normalise(*s);
  }
  const float4 t = sub3(targetPoint, ownPosition);
  const float t2 = lengthSq3(t);
  if (isZero(groupMovement)) {
    if (t2 > kTiny)
      resultDirection = t;
  } else {
    const float a2 = arrivalRadius * arrivalRadius;
    resultDirection = t2 > a2 ? scale3(t, t2 / a2) : float4{groupMovement.x, groupMovement.y, groupMovement.z, 0.0f};
  }
  resultDirection = horizontal(resultDirection);
  if (!isZero(resultDirection))
    resultDirection = normalise(resultDirection);
  for (const float4* s : sums)
    if (!isZero(*s))
      resultDirection = add3(resultDirection, *s);
  resultDirection = normalise(resultDirection);
  const float k = std::fmin(1.0f, 0.2f * elapsedTime);
  resultDirection = add3(previousResult, scale3(sub3(resultDirection, previousResult), k));
  return true;
}

bool addNeighbour(CUpdateBoidVec* entry, const float4& position, const float4& previousPosition) {
  if (entry->neighbourCount >= static_cast<uint32_t>(CUpdateBoidVec::kNeighbourMax))
    return false;
  entry->neighbours[entry->neighbourCount++] = CUpdateBoidVec::Neighbour{position, previousPosition};
  return true;
}

}  // namespace BoidVecNs

// ---------------------------------------------------------------- manager

CUpdateBoidVecMng::CUpdateBoidVecMng(Utility::Core::WorkerThreadPool* workers) : m_workers(workers) {
  m_name = "UpdateBoidVecMng";
  m_mutex = Platform::Os::createMutex("UpdateBoidVecMng");
  m_mutexCreated = m_mutex != nullptr;
}

CUpdateBoidVecMng::~CUpdateBoidVecMng() {
  // Entries still queued must finish before their storage goes.
  for (Slot& s : m_slots)
    while (!s.entry.done.load(std::memory_order_acquire))
      Platform::Os::yieldThread();
  if (m_mutex != nullptr)
    Platform::Os::closeMutex(m_mutex);
}

Radad::PResult CUpdateBoidVecMng::execute(void*, uint32_t, uint32_t) {
  if (m_passState.load(std::memory_order_acquire) != kPassArmed) {
    m_passState.store(kPassIdle, std::memory_order_release);
    return Radad::kResultOk;
  }
  bool pushed = false;
  for (Slot& s : m_slots) {
    if (s.inUse.load(std::memory_order_acquire) == 0)
      continue;
    if (s.releaseRequested.load(std::memory_order_acquire) != 0) {
      // A release beside a run frees the slot without running it.
      if (s.entry.done.load(std::memory_order_acquire))
        s.entry.reset();
      s.runRequested.store(0, std::memory_order_relaxed);
      s.releaseRequested.store(0, std::memory_order_relaxed);
      s.inUse.store(0, std::memory_order_release);
      continue;
    }
    if (s.runRequested.load(std::memory_order_acquire) != 0) {
      if (m_workers != nullptr) {
        m_workers->addJob(&s.entry);
        pushed = true;
      } else {
        s.entry.execute(0, 1);
      }
      s.runRequested.store(0, std::memory_order_release);
    }
  }
  if (pushed)
    m_workers->kick();
  m_passState.store(kPassIdle, std::memory_order_release);
  return Radad::kResultOk;
}

int32_t CUpdateBoidVecMng::claimSlot() {
  if (m_mutex != nullptr)
    Platform::Os::lockMutex(m_mutex, Platform::Os::kInfinite);
  int32_t found = -1;
  for (int32_t i = 0; i < kSlotCount; ++i) {
    Slot& s = m_slots[i];
    if (s.inUse.load(std::memory_order_acquire) == 0 && s.entry.done.load(std::memory_order_acquire)) {
      s.entry.reset();
      s.runRequested.store(0, std::memory_order_relaxed);
      s.releaseRequested.store(0, std::memory_order_relaxed);
      s.inUse.store(1, std::memory_order_release);
      found = i;
      break;
    }
  }
  if (m_mutex != nullptr)
    Platform::Os::unlockMutex(m_mutex);
  return found;
}

BoidVecNs::CUpdateBoidVec* getBoidEntry(CUpdateBoidVecMng* manager, int32_t slotIndex) {
  if (manager == nullptr || slotIndex < 0 || slotIndex >= CUpdateBoidVecMng::kSlotCount)
    return nullptr;
  CUpdateBoidVecMng::Slot& s = manager->slot(slotIndex);
  return s.inUse.load(std::memory_order_acquire) != 0 ? &s.entry : nullptr;
}

bool getBoidResult(CUpdateBoidVecMng* manager, int32_t slotIndex) {
  const BoidVecNs::CUpdateBoidVec* entry = getBoidEntry(manager, slotIndex);
  return entry != nullptr && entry->resultFlag != 0;
}

// ---------------------------------------------------------------- the follower's side

int32_t claimBoidSlot(CUpdateBoidVecMng* manager) { return manager != nullptr ? manager->claimSlot() : -1; }

namespace {
// The slot's entry when it may be read or written: in use, no run requested
// and its job neither queued nor running.
BoidVecNs::CUpdateBoidVec* idleEntry(CUpdateBoidVecMng* manager, int32_t slotIndex) {
  BoidVecNs::CUpdateBoidVec* entry = getBoidEntry(manager, slotIndex);
  if (entry == nullptr)
    return nullptr;
  CUpdateBoidVecMng::Slot& s = manager->slot(slotIndex);
  if (s.runRequested.load(std::memory_order_acquire) != 0 || !entry->done.load(std::memory_order_acquire))
    return nullptr;
  return entry;
}
}  // namespace

bool readBoidSteering(CUpdateBoidVecMng* manager, int32_t slotIndex, float4* direction) {
  const BoidVecNs::CUpdateBoidVec* entry = idleEntry(manager, slotIndex);
  if (entry == nullptr || entry->resultFlag == 0)
    return false;
  *direction = entry->resultDirection;
  return true;
}

bool requestBoidSteering(CUpdateBoidVecMng* manager, int32_t slotIndex, const BoidFollowerInputs& in) {
  BoidVecNs::CUpdateBoidVec* entry = idleEntry(manager, slotIndex);
  if (entry == nullptr)
    return false;
  entry->reset();
  entry->mode = in.mode;
  entry->ownPosition = in.ownPosition;
  entry->ownYaw = in.ownYaw;
  entry->targetPoint = in.targetPoint;
  entry->separationRadius = in.separationRadius;
  entry->cohesionRadius = in.cohesionRadius;
  entry->spareRadius = in.spareRadius;
  entry->arrivalRadius = in.arrivalRadius;
  entry->groupMovement = in.groupMovement;
  entry->rangeLimit = kBoidRangeLimit;
  entry->elapsedTime = in.elapsedTime;
  for (int32_t i = 0; i < in.neighbourCount && in.neighbours != nullptr; ++i)
    if (!BoidVecNs::addNeighbour(entry, in.neighbours[i].position, in.neighbours[i].previousPosition))
      break;
  // Published after the refill: the pass reads the entry only once it sees this.
  manager->slot(slotIndex).runRequested.store(1, std::memory_order_release);
  return true;
}

void releaseBoidSlot(CUpdateBoidVecMng* manager, int32_t* slotIndex) {
  if (getBoidEntry(manager, *slotIndex) != nullptr)
    manager->slot(*slotIndex).releaseRequested.store(1, std::memory_order_release);
  *slotIndex = -1;
}

float4 boidSteerPoint(const float4& position, const float4& direction) {
  return float4{position.x + 3.0f * direction.x, position.y + 3.0f * direction.y, position.z + 3.0f * direction.z,
                position.w};
}
