#include "engine/cluster/instance_list.h"

#include <cstring>
#include <mutex>
#include <new>

#include "engine/cluster/cluster.h"
#include "engine/container/freelist.h"
#include "engine/memory/allocation.h"
#include "engine/reflection/class_descriptor.h"
#include "engine/reflection/namespace.h"

namespace Radad {

uint32_t freeSlotIndexWidth(uint32_t classSize) {
  if (classSize <= 1) {
    return 1;
  }
  return classSize == 2 ? 2 : 4;
}

uint32_t freeSlotTerminatorOfWidth(uint32_t width) {
  switch (width) {
    case 1:
      return 0xFFu;
    case 2:
      return 0xFFFFu;
    default:
      return 0xFFFFFFFFu;
  }
}

uint32_t freeSlotTerminator(const PInstanceList& list) {
  return freeSlotTerminatorOfWidth(freeSlotIndexWidth(list.m_class->m_size));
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

// A chain value as a slot index: the terminator of a narrow chain is a valid
// slot number of a large list, so it becomes "no further free slot".
uint32_t chainIndex(uint32_t value, uint32_t width) {
  return value == freeSlotTerminatorOfWidth(width) ? 0xFFFFFFFFu : value;
}

// While the cursor stands on a free slot, steps over the run of free slots.
void skipFreeRun(PLiveObjectCursor& cursor) {
  while (cursor.m_index == cursor.m_nextFree) {
    cursor.m_nextFree = chainIndex(readFreeSlotIndex(cursor.m_slot, cursor.m_indexWidth), cursor.m_indexWidth);
    cursor.m_slot += cursor.m_slotSize;
    ++cursor.m_index;
  }
}

uint8_t* slotAt(const PInstanceList& list, uint32_t index) {
  return list.m_storage + static_cast<size_t>(index) * list.m_class->m_size;
}

} // namespace

void beginLiveObjects(PLiveObjectCursor& cursor, const PInstanceList& list) {
  cursor.m_slot = list.m_storage;
  cursor.m_slotSize = list.m_class->m_size;
  cursor.m_indexWidth = freeSlotIndexWidth(cursor.m_slotSize);
  cursor.m_remaining = list.m_liveCount;
  cursor.m_offsetToBase = list.m_class->m_offsetToBaseInAllocatedBlock;
  cursor.m_nextFree = chainIndex(list.m_firstFree, cursor.m_indexWidth);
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

bool PInstanceList::setStorage(uint32_t count, uint64_t bytes, void* external) {
  const uint64_t needed = static_cast<uint64_t>(count) * m_class->m_size;
  if (bytes < needed || bytes - needed > 0xFFFFFFFFu || (count > 1 && m_class->hasFlags(kClassHeader))) {
    return false;
  }
  void* storage = external;
  if (storage == nullptr && bytes > 0) {
    storage = engineAllocate(static_cast<size_t>(bytes), static_cast<int32_t>(m_class->m_alignment), -1);
    if (storage == nullptr) {
      return false;
    }
  }
  destroyObjects();
  m_storage = static_cast<uint8_t*>(storage);
  m_capacity = count;
  m_liveCount = count;
  m_firstBase = m_storage != nullptr ? m_storage + m_class->m_offsetToBaseInAllocatedBlock : nullptr;
  m_ownsStorage = external == nullptr ? 1 : 0;
  m_spareBytes = static_cast<uint32_t>(bytes - needed);
  return true;
}

void PInstanceList::destroyObjects() {
  if (m_storage != nullptr && m_objectsConstructed != 0 && m_liveCount > 0) {
    PLiveObjectCursor cursor;
    beginLiveObjects(cursor, *this);
    while (cursor.m_remaining > 0) {
      m_class->destructInPlace(cursor.object());
      advanceLiveObjects(cursor, 1);
    }
  }
  if (m_ownsStorage != 0) {
    engineFree(m_storage);
  }
  m_storage = nullptr;
  m_firstBase = nullptr;
  m_extraArea = nullptr;
  m_capacity = 0;
  m_liveCount = 0;
  m_spareBytes = 0;
  // A chain into the old storage must not survive into the next one.
  m_firstFree = m_class != nullptr ? freeSlotTerminator(*this) : 0xFFFFFFFFu;
}

PResult PInstanceList::deleteObject(void* object) {
  if (object == nullptr) {
    return kResultNullArgument;
  }
  const uint32_t size = m_class->m_size;
  const auto* slot = static_cast<const uint8_t*>(object) - m_class->m_offsetToBaseInAllocatedBlock;
  if (m_storage == nullptr || size == 0 || slot < m_storage ||
      static_cast<uint64_t>(slot - m_storage) >= static_cast<uint64_t>(m_capacity) * size) {
    return kResultOutOfRange;
  }
  const uint64_t distance = static_cast<uint64_t>(slot - m_storage);
  if (distance % size != 0) {
    return kResultRefused;
  }
  const auto index = static_cast<uint32_t>(distance / size);
  const uint32_t width = freeSlotIndexWidth(size);
  if (index >= freeSlotTerminatorOfWidth(width)) {
    return kResultRefused;
  }
  // Find the chain position: the last free index below this one.
  uint8_t* previous = nullptr;
  uint32_t next = chainIndex(m_firstFree, width);
  while (next < index && next < m_capacity) {
    previous = slotAt(*this, next);
    const uint32_t after = chainIndex(readFreeSlotIndex(previous, width), width);
    if (after <= next) {  // a chain that does not ascend ends here
      next = 0xFFFFFFFFu;
      break;
    }
    next = after;
  }
  if (next == index) {
    return kResultDuplicate;
  }
  if (m_objectsConstructed != 0) {
    m_class->destructInPlace(object);
  }
  const uint32_t successor = next < m_capacity ? next : freeSlotTerminatorOfWidth(width);
  writeFreeSlotIndex(slotAt(*this, index), width, successor);
  if (previous == nullptr) {
    m_firstFree = index;
  } else {
    writeFreeSlotIndex(previous, width, index);
  }
  --m_liveCount;
  return kResultOk;
}

void* PInstanceList::getObject(uint32_t index) const {
  if (index >= m_capacity || m_firstBase == nullptr) {
    return nullptr;
  }
  const uint32_t width = freeSlotIndexWidth(m_class->m_size);
  uint32_t free = chainIndex(m_firstFree, width);
  while (free < index) {
    const uint32_t after = chainIndex(readFreeSlotIndex(slotAt(*this, free), width), width);
    if (after <= free) {
      break;
    }
    free = after;
  }
  if (free == index) {
    return nullptr;
  }
  return m_firstBase + static_cast<size_t>(index) * m_class->m_size;
}

namespace {

// The free-standing pool lists, linked through their cluster links.
std::mutex& poolLock() {
  static std::mutex lock;
  return lock;
}
PSimpleDoubleListLink& poolLists() {
  static PSimpleDoubleListLink head;
  return head;
}

PInstanceList* listOfClusterLink(PSimpleDoubleListLink* link) { return reinterpret_cast<PInstanceList*>(link); }
static_assert(offsetof(PInstanceList, m_clusterLinks) == 0);

PInstanceList* createPoolUnlocked(uint32_t count, PClassDescriptor& cls) {
  const uint32_t size = cls.m_size;
  const uint32_t width = freeSlotIndexWidth(size);
  if (count == 0 || size == 0 || count > freeSlotTerminatorOfWidth(width) || cls.hasFlags(kClassAbstract)) {
    return nullptr;
  }
  void* record = engineAllocate(sizeof(PInstanceList), alignof(PInstanceList), -1);
  if (record == nullptr) {
    return nullptr;
  }
  auto* list = ::new (record) PInstanceList();
  list->m_class = &cls;
  list->m_firstFree = freeSlotTerminatorOfWidth(width);
  list->m_objectsConstructed = 1;
  if (!list->setStorage(count, static_cast<uint64_t>(count) * size, nullptr)) {
    engineFree(record);
    return nullptr;
  }
  for (uint32_t i = 0; i < count; ++i) {
    writeFreeSlotIndex(slotAt(*list, i), width, i + 1 < count ? i + 1 : freeSlotTerminatorOfWidth(width));
  }
  list->m_firstFree = 0;
  list->m_liveCount = 0;
  list->m_clusterLinks.linkBefore(&poolLists());
  return list;
}

} // namespace

PInstanceList* PInstanceList::createPool(uint32_t count, PClassDescriptor& cls) {
  std::lock_guard guard(poolLock());
  return createPoolUnlocked(count, cls);
}

void* PInstanceList::allocateFromPools(PClassDescriptor& cls) {
  std::lock_guard guard(poolLock());
  PInstanceList* pool = nullptr;
  PSimpleDoubleListLink& head = poolLists();
  for (PSimpleDoubleListLink* link = head.m_next; link != &head; link = link->m_next) {
    PInstanceList* list = listOfClusterLink(link);
    if (list->m_class == &cls && chainIndex(list->m_firstFree, freeSlotIndexWidth(cls.m_size)) < list->m_capacity) {
      pool = list;
      break;
    }
  }
  if (pool == nullptr) {
    const uint32_t limit = freeSlotTerminatorOfWidth(freeSlotIndexWidth(cls.m_size));
    pool = createPoolUnlocked(limit < 1024u ? limit : 1024u, cls);
    if (pool == nullptr) {
      return nullptr;
    }
  }
  const uint32_t index = pool->m_firstFree;
  void* base = popFreeSlot(*pool);
  if (base == nullptr) {
    return nullptr;
  }
  if (cls.constructDefault(base) == nullptr) {
    // Put the slot back at the head of the chain.
    writeFreeSlotIndex(slotAt(*pool, index), freeSlotIndexWidth(cls.m_size), pool->m_firstFree);
    pool->m_firstFree = index;
    return nullptr;
  }
  ++pool->m_liveCount;
  return base;
}

void PInstanceList::destroyPools() {
  std::lock_guard guard(poolLock());
  PSimpleDoubleListLink& head = poolLists();
  while (!head.isEmpty()) {
    PInstanceList* list = listOfClusterLink(head.m_next);
    list->m_clusterLinks.unlink();
    list->destroyObjects();
    engineFree(list);
  }
}

PNamespace* clusterNamespace(const PInstanceList& list) { return list.m_cluster; }

void returnListBlock(PFreelist& pool, PInstanceList* list) {
  if (list == nullptr) {
    return;
  }
  list->destroyObjects();
  pool.free(list);
}

} // namespace Radad
