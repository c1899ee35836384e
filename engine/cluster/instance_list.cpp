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

// The slots on a list's free chain as a bitmap with summary levels: level 0 has
// one bit per slot, and bit i of level k + 1 is set while word i of level k is
// not zero, so the nearest chained slot below or above an index is found in a
// few word operations whatever the list's size.
//
// The index holds the chain's ascending run from its head: the chain as far as
// a walk follows it, stopping at the terminator, at an index beyond the
// capacity, or at a value that does not ascend. That run is exactly what the
// walk in deleteObject sees, so the index answers it with the same result.
struct PFreeSlotIndex {
  static constexpr uint32_t kMaxLevels = 6;  // 2^32 slots: 2^26, 2^20, 2^14, 2^8, 4, 1 words
  static constexpr uint32_t kNone = 0xFFFFFFFFu;

  // The list state the bitmap was made for and last kept in step with; a list
  // that differs in any of these had its chain changed some other way, and the
  // bitmap is read from the chain again.
  const uint8_t* m_storage = nullptr;
  uint32_t m_capacity = 0;
  uint32_t m_slotSize = 0;
  uint32_t m_firstFree = 0;
  uint32_t m_liveCount = 0;
  bool m_current = false;
  // 2^64 / slot size rounded up: a slot's index from its byte distance by one
  // multiplication, exact for distances below 2^32 (0 for 1-byte slots).
  uint64_t m_reciprocal = 0;
  uint32_t m_levels = 0;
  size_t m_words = 0;  // words of all levels
  uint64_t* m_level[kMaxLevels] = {};

  bool test(uint32_t index) const { return (m_level[0][index >> 6] >> (index & 63) & 1) != 0; }

  void set(uint32_t index) {
    uint64_t position = index;
    for (uint32_t k = 0; k < m_levels; ++k) {
      uint64_t& word = m_level[k][position >> 6];
      const bool wasEmpty = word == 0;
      word |= uint64_t{1} << (position & 63);
      if (!wasEmpty) {
        return;
      }
      position >>= 6;
    }
  }

  void clear(uint32_t index) {
    uint64_t position = index;
    for (uint32_t k = 0; k < m_levels; ++k) {
      uint64_t& word = m_level[k][position >> 6];
      word &= ~(uint64_t{1} << (position & 63));
      if (word != 0) {
        return;
      }
      position >>= 6;
    }
  }

  // The highest chained slot below index, or kNone.
  uint32_t below(uint32_t index) const { return belowFrom(0, index); }
  // The lowest chained slot above index, or kNone.
  uint32_t above(uint32_t index) const { return aboveFrom(0, index); }

  // For a slot that is not chained, its chain neighbours (kNone where there is
  // none) from one look at its word; false when the slot is chained.
  bool neighbours(uint32_t index, uint32_t& previous, uint32_t& next) const {
    const uint64_t word = m_level[0][index >> 6];
    const uint64_t bit = index & 63;
    if ((word >> bit & 1) != 0) {
      return false;
    }
    const uint64_t lower = word & ((uint64_t{1} << bit) - 1);
    const uint64_t upper = (word >> bit) >> 1;
    const uint32_t first = index & ~uint32_t{63};
    previous = lower != 0 ? first + 63 - static_cast<uint32_t>(__builtin_clzll(lower)) : belowFrom(1, index >> 6);
    next = upper != 0 ? index + 1 + static_cast<uint32_t>(__builtin_ctzll(upper)) : aboveFrom(1, index >> 6);
    return true;
  }

  // The highest set position below position at level k and up, as a slot; kNone when none.
  uint32_t belowFrom(uint32_t k, uint64_t position) const {
    for (; k < m_levels; ++k) {
      const uint64_t bit = position & 63;
      const uint64_t word = m_level[k][position >> 6] & ((uint64_t{1} << bit) - 1);
      if (word != 0) {
        position = (position & ~uint64_t{63}) + 63 - static_cast<uint64_t>(__builtin_clzll(word));
        for (uint32_t j = k; j > 0; --j) {
          position = position * 64 + 63 - static_cast<uint64_t>(__builtin_clzll(m_level[j - 1][position]));
        }
        return static_cast<uint32_t>(position);
      }
      position >>= 6;
    }
    return kNone;
  }

  // The lowest set position above position at level k and up, as a slot; kNone when none.
  uint32_t aboveFrom(uint32_t k, uint64_t position) const {
    for (; k < m_levels; ++k) {
      const uint64_t word = (m_level[k][position >> 6] >> (position & 63)) >> 1;
      if (word != 0) {
        position = position + 1 + static_cast<uint64_t>(__builtin_ctzll(word));
        for (uint32_t j = k; j > 0; --j) {
          position = position * 64 + static_cast<uint64_t>(__builtin_ctzll(m_level[j - 1][position]));
        }
        return static_cast<uint32_t>(position);
      }
      position >>= 6;
    }
    return kNone;
  }

  bool madeFor(const PInstanceList& list) const {
    return m_current && m_storage == list.m_storage && m_capacity == list.m_capacity &&
           m_slotSize == list.m_class->m_size && m_firstFree == list.m_firstFree && m_liveCount == list.m_liveCount;
  }
  // Notes the list's head and live count after a change made in step with the bitmap.
  void stamp(const PInstanceList& list) {
    m_firstFree = list.m_firstFree;
    m_liveCount = list.m_liveCount;
  }
};

namespace {

// Lists below this many slots walk their chain: it is short, and an index would cost more.
constexpr uint32_t kIndexedCapacity = 64;

void releaseFreeSlotIndex(PInstanceList& list) {
  if (list.m_freeIndex != nullptr) {
    list.m_freeIndex->~PFreeSlotIndex();
    engineFree(list.m_freeIndex);
    list.m_freeIndex = nullptr;
  }
}

// Fills the bitmap from the chain's ascending run (see PFreeSlotIndex).
void readChain(PFreeSlotIndex& index, const PInstanceList& list, uint32_t width) {
  std::memset(index.m_level[0], 0, index.m_words * sizeof(uint64_t));
  for (uint32_t at = chainIndex(list.m_firstFree, width); at < list.m_capacity;) {
    index.set(at);
    const uint32_t after = chainIndex(readFreeSlotIndex(slotAt(list, at), width), width);
    if (after <= at) {
      break;
    }
    at = after;
  }
  index.m_storage = list.m_storage;
  index.m_capacity = list.m_capacity;
  index.m_slotSize = list.m_class->m_size;
  index.m_reciprocal = index.m_slotSize > 1 ? UINT64_MAX / index.m_slotSize + 1 : 0;
  index.stamp(list);
  index.m_current = true;
}

// The list's index made to match its chain now, or null when it cannot be
// allocated (the caller walks the chain instead).
PFreeSlotIndex* matchingIndex(PInstanceList& list, uint32_t width) {
  PFreeSlotIndex* index = list.m_freeIndex;
  if (index != nullptr && index->madeFor(list)) {
    return index;
  }
  if (index != nullptr && (index->m_capacity != list.m_capacity || index->m_storage != list.m_storage)) {
    releaseFreeSlotIndex(list);
    index = nullptr;
  }
  if (index == nullptr) {
    uint32_t levels = 0;
    size_t sizes[PFreeSlotIndex::kMaxLevels] = {};
    size_t words = 0;
    uint64_t bits = list.m_capacity;
    do {
      sizes[levels] = static_cast<size_t>((bits + 63) / 64);
      words += sizes[levels];
      bits = sizes[levels];
      ++levels;
    } while (bits > 1);
    const size_t header = (sizeof(PFreeSlotIndex) + 7) & ~size_t{7};
    void* block = engineAllocate(header + words * sizeof(uint64_t), alignof(PFreeSlotIndex), -1);
    if (block == nullptr) {
      return nullptr;
    }
    index = ::new (block) PFreeSlotIndex();
    index->m_levels = levels;
    index->m_words = words;
    uint64_t* word = reinterpret_cast<uint64_t*>(static_cast<uint8_t*>(block) + header);
    for (uint32_t k = 0; k < levels; ++k) {
      index->m_level[k] = word;
      word += sizes[k];
    }
    list.m_freeIndex = index;
  }
  readChain(*index, list, width);
  return index;
}

// Keeps the index in step after the chain's head slot was taken.
void noteHeadTaken(PInstanceList& list, uint32_t taken, uint32_t width) {
  PFreeSlotIndex* index = list.m_freeIndex;
  if (index == nullptr || !index->m_current) {
    return;
  }
  const uint32_t next = index->above(taken);
  const uint32_t head = chainIndex(list.m_firstFree, width);
  const bool inStep = index->m_firstFree == taken && index->m_liveCount == list.m_liveCount && index->test(taken) &&
                      (next != PFreeSlotIndex::kNone ? head == next : head >= list.m_capacity);
  if (!inStep) {
    // The new head starts a run the bitmap does not hold: read the chain again when next used.
    index->m_current = false;
    return;
  }
  index->clear(taken);
  index->stamp(list);
}

// Keeps the index in step after a slot was put back at the head of the chain
// whose head was previousHead.
void noteHeadReturned(PInstanceList& list, uint32_t returned, uint32_t previousHead, uint32_t width) {
  PFreeSlotIndex* index = list.m_freeIndex;
  if (index == nullptr || !index->m_current) {
    return;
  }
  const uint32_t first = index->above(returned);
  const bool inStep = index->m_firstFree == previousHead && index->m_liveCount == list.m_liveCount &&
                      returned < list.m_capacity && !index->test(returned) &&
                      index->below(returned) == PFreeSlotIndex::kNone &&
                      (first != PFreeSlotIndex::kNone ? chainIndex(previousHead, width) == first
                                                      : chainIndex(previousHead, width) >= list.m_capacity);
  if (!inStep) {
    index->m_current = false;
    return;
  }
  index->set(returned);
  index->stamp(list);
}

// Notes a live count the caller changed right after taking a slot in step with the index.
void noteLiveCount(PInstanceList& list) {
  if (PFreeSlotIndex* index = list.m_freeIndex; index != nullptr && index->m_current) {
    index->m_liveCount = list.m_liveCount;
  }
}

// deleteObject for a list whose index is in step with its chain: the same
// result and chain insertion as the walk, the neighbours found in the bitmap.
PResult deleteIndexed(PInstanceList& list, PFreeSlotIndex& freeIndex, void* object, uint32_t index, uint32_t width) {
  uint32_t previous;
  uint32_t next;
  if (!freeIndex.neighbours(index, previous, next)) {
    return kResultDuplicate;
  }
  const uint32_t liveBefore = list.m_liveCount;
  if (list.m_objectsConstructed != 0) {
    list.m_class->destructInPlace(object);
  }
  writeFreeSlotIndex(slotAt(list, index), width, next != PFreeSlotIndex::kNone ? next : freeSlotTerminatorOfWidth(width));
  if (previous == PFreeSlotIndex::kNone) {
    list.m_firstFree = index;
  } else {
    writeFreeSlotIndex(slotAt(list, previous), width, index);
  }
  // A destructor that deleted objects of this list changed the chain under the
  // place found before it ran; the chain is what counts: read it again next time.
  freeIndex.m_current = freeIndex.m_current && list.m_liveCount == liveBefore;
  --list.m_liveCount;
  freeIndex.set(index);
  freeIndex.stamp(list);
  return kResultOk;
}

} // namespace

void* popFreeSlot(PInstanceList& list) {
  const uint32_t index = list.m_firstFree;
  if (index == freeSlotTerminator(list) || index >= list.m_capacity) {
    return nullptr;
  }
  const uint32_t size = list.m_class->m_size;
  uint8_t* base = list.m_firstBase + static_cast<size_t>(index) * size;
  const uint32_t width = freeSlotIndexWidth(size);
  list.m_firstFree = readFreeSlotIndex(base - list.m_class->m_offsetToBaseInAllocatedBlock, width);
  noteHeadTaken(list, index, width);
  return base;
}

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
  if (m_storage != nullptr && m_objectsConstructed != 0 && m_liveCount > 0 && m_liveCount <= m_capacity &&
      chainIndex(m_firstFree, freeSlotIndexWidth(m_class->m_size)) >= m_capacity) {
    // No slot is chained (a loaded list): the live objects are the first
    // m_liveCount slots, as the cursor would find them, one after another.
    m_class->destructObjectsInPlace(m_storage + m_class->m_offsetToBaseInAllocatedBlock, m_class->m_size, m_liveCount);
  } else if (m_storage != nullptr && m_objectsConstructed != 0 && m_liveCount > 0) {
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
  releaseFreeSlotIndex(*this);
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
  PFreeSlotIndex* freeIndex = m_capacity >= kIndexedCapacity ? m_freeIndex : nullptr;
  if (freeIndex != nullptr && !freeIndex->madeFor(*this)) {
    freeIndex = nullptr;
  }
  uint32_t index;
  if (freeIndex != nullptr && freeIndex->m_reciprocal != 0 && distance <= 0xFFFFFFFFu) {
    index = static_cast<uint32_t>((static_cast<unsigned __int128>(freeIndex->m_reciprocal) * distance) >> 64);
    if (static_cast<uint64_t>(index) * size != distance) {
      return kResultRefused;
    }
  } else {
    if (distance % size != 0) {
      return kResultRefused;
    }
    index = static_cast<uint32_t>(distance / size);
  }
  const uint32_t width = freeSlotIndexWidth(size);
  if (index >= freeSlotTerminatorOfWidth(width)) {
    return kResultRefused;
  }
  if (m_capacity >= kIndexedCapacity) {
    if (freeIndex == nullptr) {
      freeIndex = matchingIndex(*this, width);
    }
    if (freeIndex != nullptr) {
      return deleteIndexed(*this, *freeIndex, object, index, width);
    }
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
    const uint32_t width = freeSlotIndexWidth(cls.m_size);
    const uint32_t previousHead = pool->m_firstFree;
    writeFreeSlotIndex(slotAt(*pool, index), width, previousHead);
    pool->m_firstFree = index;
    noteHeadReturned(*pool, index, previousHead, width);
    return nullptr;
  }
  ++pool->m_liveCount;
  noteLiveCount(*pool);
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
