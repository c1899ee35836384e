#include "game/character/chr_ai_objects.h"

#include <cmath>
#include <cstring>

#include "game/character/chr_base.h"
#include "game/character/chr_game_view.h"
#include "game/character/chr_manager.h"
#include "system/memory/heap.h"

void* aiObjectAlloc(size_t size) { return size > 0 ? sysMemAlloc(size, 16, -1, 0) : nullptr; }

void aiObjectFree(void* p) {
  if (p != nullptr)
    sysMemFree(p);
}

void CAiTracer::reset() {
  targetHandle = ChrHandle();
  mode = kModeIdle;
  aiObjectFree(points);
  points = nullptr;
  pointCount = 0;
  pointCapacity = 0;
  ++resetCount;
}

bool CAiTracer::linkFollower(int32_t index, const ChrHandle& follower) {
  if (index < 0 || index >= kEntryCount)
    return false;
  Entry& e = entries[index];
  if (e.followerCount >= kFollowerMax)
    return false;
  e.followers[e.followerCount++] = follower;
  return true;
}

void CAiTracer::removeFollower(int32_t index, const CChrBase* chr) {
  if (index < 0 || index >= kEntryCount || chr == nullptr)
    return;
  Entry& e = entries[index];
  int32_t kept = 0;
  for (int32_t i = 0; i < e.followerCount; ++i) {
    const ChrHandle& h = e.followers[i];
    // Named by its cell: the slot holds the removed character.
    if (h.slot != nullptr && *h.slot == chr)
      continue;
    e.followers[kept++] = h;
  }
  for (int32_t i = kept; i < e.followerCount; ++i)
    e.followers[i].clear();
  e.followerCount = kept;
}

int32_t CAiTracer::pushTracePoint(const AI_TRACE_POINT& point) {
  if (pointCount == pointCapacity) {
    if (pointCapacity >= (1 << 24))
      return -1;
    const int32_t capacity = pointCapacity == 0 ? 16 : pointCapacity * 2;
    auto* grown = static_cast<AI_TRACE_POINT*>(aiObjectAlloc(sizeof(AI_TRACE_POINT) * static_cast<size_t>(capacity)));
    if (grown == nullptr)
      return -1;
    if (pointCount > 0)
      std::memcpy(grown, points, sizeof(AI_TRACE_POINT) * static_cast<size_t>(pointCount));
    aiObjectFree(points);
    points = grown;
    pointCapacity = capacity;
  }
  points[pointCount] = point;
  return pointCount++;
}

void CAiTracer::sortEntries() {
  ++sorts;
  // Insertion sort: a handful of entries, kept stable.
  for (int32_t i = 1; i < entryCount; ++i) {
    const Entry e = entries[i];
    int32_t j = i;
    while (j > 0 && entries[j - 1].distance > e.distance) {
      entries[j] = entries[j - 1];
      --j;
    }
    entries[j] = e;
  }
}

void CAiTracer::getEntryPoint(float4 out[2], float distance, float angle, bool withOffset) const {
  const CChrBase* traced = targetHandle.get();
  if (traced == nullptr)
    traced = selfHandle.get();
  const float4 base = traced != nullptr ? traced->position : float4{};
  out[0] = base;
  out[1] = float4{base.x + std::sin(angle) * distance, base.y, base.z + std::cos(angle) * distance, base.w};
  if (withOffset) {
    out[1].x += offset.x;
    out[1].y += offset.y;
    out[1].z += offset.z;
  }
}

void CAiTracer::updateRecording() {
  if (mode == kModeTracing && targetHandle.get() != nullptr)
    ++recordingSteps;
}

// ---- Trace recording

void CAiTracer::attachBuffer(uint8_t* data, int32_t size) {
  buffer = size > 0 ? data : nullptr;
  bufferSize = buffer != nullptr ? size : 0;
  writePosition = 0;
  freeBytes = bufferSize;
}

bool CAiTracer::resolveRecord(uint32_t key) {
  recordKey = key;
  const CChrManagerCm* manager = chrGameView().chrManager;
  recordHandle = manager != nullptr ? manager->findChrByKey(key) : ChrHandle();
  return recordHandle.get() != nullptr;
}

bool CAiTracer::start() {
  if (recordHandle.get() == nullptr || mode != kModeIdle || !recorder.agreesToStart)
    return false;
  mode = kModeTracing;
  writePosition = 0;
  freeBytes = bufferSize;
  if (buffer != nullptr)
    std::memset(buffer, 0, static_cast<size_t>(bufferSize));
  return true;
}

bool CAiTracer::requestStop() {
  ++recorder.stopRequests;
  if (!recorder.agreesToStop)
    return false;
  mode = kModeIdle;
  return true;
}

bool CAiTracer::appendIdleRecord() {
  if (buffer == nullptr || !(recordTime >= 0.0f) || freeBytes < kIdleRecordSize ||
      writePosition + kIdleRecordSize > bufferSize)
    return false;
  uint8_t* at = buffer + writePosition;
  std::memset(at, 0, kIdleRecordSize);
  std::memcpy(at, &recordTime, sizeof recordTime);
  writePosition += kIdleRecordSize;
  freeBytes -= kIdleRecordSize;
  return true;
}

bool CAiTracer::copyFrom(const CAiTracer& source) {
  if (buffer == nullptr || source.buffer == nullptr)
    return false;
  std::memset(buffer, 0, static_cast<size_t>(bufferSize));
  const int32_t n = source.writePosition < bufferSize ? source.writePosition : bufferSize;
  if (n > 0)
    std::memcpy(buffer, source.buffer, static_cast<size_t>(n));
  writePosition = n;
  freeBytes = bufferSize - n;
  recordTime = source.recordTime;
  return true;
}
