#include "engine/cluster/instance_list.h"

#include <cstring>

#include "engine/reflection/class_descriptor.h"
#include "engine/reflection/namespace.h"

namespace Radad {

uint32_t freeSlotIndexWidth(uint32_t classSize) {
  if (classSize <= 1) {
    return 1;
  }
  return classSize == 2 ? 2 : 4;
}

uint32_t freeSlotTerminator(const PInstanceList& list) {
  switch (freeSlotIndexWidth(list.m_class->m_size)) {
    case 1:
      return 0xFFu;
    case 2:
      return 0xFFFFu;
    default:
      return 0xFFFFFFFFu;
  }
}

uint32_t readFreeSlotIndex(const uint8_t* slot, uint32_t width) {
  if (width == 1) {
    return slot[0];
  }
  if (width == 2) {
    uint16_t value;
    std::memcpy(&value, slot, sizeof value);
    return value;
  }
  uint32_t value;
  std::memcpy(&value, slot, sizeof value);
  return value;
}

void writeFreeSlotIndex(uint8_t* slot, uint32_t width, uint32_t index) {
  if (width == 1) {
    slot[0] = static_cast<uint8_t>(index);
  } else if (width == 2) {
    const auto value = static_cast<uint16_t>(index);
    std::memcpy(slot, &value, sizeof value);
  } else {
    std::memcpy(slot, &index, sizeof index);
  }
}

void* popFreeSlot(PInstanceList& list) {
  const uint32_t index = list.m_firstFree;
  if (index == freeSlotTerminator(list) || index >= list.m_capacity) {
    return nullptr;
  }
  const uint32_t size = list.m_class->m_size;
  uint8_t* base = list.m_firstBase + static_cast<size_t>(index) * size;
  list.m_firstFree = readFreeSlotIndex(base - list.m_class->m_offsetToBaseInAllocatedBlock, freeSlotIndexWidth(size));
  return base;
}

namespace {

// While the cursor stands on a free slot, steps over the run of free slots.
void skipFreeRun(PLiveObjectCursor& cursor) {
  while (cursor.m_index == cursor.m_nextFree) {
    cursor.m_nextFree = readFreeSlotIndex(cursor.m_slot, cursor.m_indexWidth);
    cursor.m_slot += cursor.m_slotSize;
    ++cursor.m_index;
  }
}

} // namespace

void beginLiveObjects(PLiveObjectCursor& cursor, const PInstanceList& list) {
  cursor.m_slot = list.m_storage;
  cursor.m_slotSize = list.m_class->m_size;
  cursor.m_indexWidth = freeSlotIndexWidth(cursor.m_slotSize);
  cursor.m_remaining = list.m_liveCount;
  cursor.m_offsetToBase = list.m_class->m_offsetToBaseInAllocatedBlock;
  cursor.m_nextFree = list.m_firstFree;
  cursor.m_index = 0;
  if (cursor.m_remaining > 0) {
    skipFreeRun(cursor);
  }
}

void advanceLiveObjects(PLiveObjectCursor& cursor, uint32_t n) {
  for (uint32_t i = 0; i < n && cursor.m_remaining > 0; ++i) {
    --cursor.m_remaining;
    if (cursor.m_remaining == 0) {
      return;
    }
    cursor.m_slot += cursor.m_slotSize;
    ++cursor.m_index;
    skipFreeRun(cursor);
  }
}

PNamespace* clusterNamespace(const PInstanceList& list) { return reinterpret_cast<PNamespace*>(list.m_cluster); }

} // namespace Radad
