#include "engine/animation/animation_record_pool.h"

#include "engine/memory/allocation.h"

namespace Radad::PAnimation {

namespace {

PAnimationRecordPool g_pool{nullptr, 0, 0, nullptr, nullptr};

} // namespace

PAnimationRecordPool& animationRecordPool() { return g_pool; }

bool allocateAnimationRecordPool(int32_t count) {
  if (count <= 0) {
    return false;
  }
  if (g_pool.records != nullptr && g_pool.capacity == count) {
    return true;
  }
  auto* records = static_cast<PAnimationUtilityRecord*>(
      engineAllocate(sizeof(PAnimationUtilityRecord) * static_cast<std::size_t>(count), 16, -1));
  if (records == nullptr) {
    return false;
  }
  for (int32_t i = 0; i < count; ++i) {
    records[i] = PAnimationUtilityRecord{nullptr, 0.0f, 0, 0, 3, 0, 0};
  }
  engineFree(g_pool.records);
  g_pool.records = records;
  g_pool.capacity = count;
  g_pool.used = 0;
  g_pool.rootName = "root";
  g_pool.transformName = "transform";
  return true;
}

void releaseAnimationRecordPool() {
  engineFree(g_pool.records);
  g_pool.records = nullptr;
  g_pool.capacity = 0;
  g_pool.used = 0;
}

} // namespace Radad::PAnimation
