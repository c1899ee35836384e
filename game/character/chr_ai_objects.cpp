#include "game/character/chr_ai_objects.h"

#include <cstring>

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
