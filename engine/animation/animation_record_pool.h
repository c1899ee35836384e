// The pool of animation utility records that motions and particle effects draw
// from. The application allocates it at start-up and frees it at exit.
#pragma once

#include <cstdint>

namespace Radad::PAnimation {

// One utility record; the animation module fills it in when it hands it out.
struct PAnimationUtilityRecord {
  void* owner;
  float weight;
  int32_t slot;
  int32_t link;  // 0 when free
  int32_t mode;  // 3 when free
  int32_t next;  // 0 when free
  int32_t reserved;
};
static_assert(sizeof(PAnimationUtilityRecord) == 32);

struct PAnimationRecordPool {
  PAnimationUtilityRecord* records;
  int32_t capacity;
  int32_t used;
  const char* rootName;      // "root"
  const char* transformName; // "transform"
};

constexpr int32_t kAnimationRecordPoolSize = 10240;

// The published pool (capacity 0 before start-up).
PAnimationRecordPool& animationRecordPool();
// Allocates `count` records in one block (engineAllocate, alignment 16) unless
// the pool already has that many, sets each free (link 0, mode 3, next 0), frees
// the previous storage and publishes the pool with no records in use. False when
// the allocation fails; the previous pool then stays.
bool allocateAnimationRecordPool(int32_t count);
// Frees the records and sets the capacity to 0.
void releaseAnimationRecordPool();

} // namespace Radad::PAnimation
