// Radad::PInstanceList: the objects of one class in one block of slots inside a
// cluster, deleted slots threaded into an ascending free chain kept in the
// slots themselves; and the small routines that walk those chains.
//
// The chain decides which slot the next create takes, so a deletion inserts the
// freed slot at its ascending place. For lists of many slots deleteObject finds
// that place through a bitmap of the chained slots (PFreeSlotIndex), read from
// the chain on first use and kept in step by the routines of this file. Code
// that changes a chain by hand changes the list's first free index or live count
// with it; the bitmap notes both and is read from the chain again when either
// differs, so it never changes which slot is freed where.
#pragma once

#include <cstdint>

#include "engine/container/double_list.h"
#include "engine/core/result.h"

namespace Radad {

class PClassDescriptor;
class PCluster;
class PFreelist;
class PNamespace;
struct PFreeSlotIndex;

struct PInstanceList {
  PSimpleDoubleListLink m_clusterLinks;  // in the cluster's list of instance lists
  PSimpleDoubleListLink m_worldLinks;    // in the owning world's class chain (self-linked when in none)
  PCluster* m_cluster = nullptr;
  PClassDescriptor* m_class = nullptr;
  uint8_t* m_firstBase = nullptr;  // storage + the class's m_offsetToBaseInAllocatedBlock
  uint8_t* m_storage = nullptr;    // slot 0
  uint8_t* m_extraArea = nullptr;  // per-object extra data, when the class declares it
  uint32_t m_capacity = 0;         // slots
  uint32_t m_liveCount = 0;
  uint32_t m_spareBytes = 0;
  uint32_t m_firstFree = 0xFFFFFFFFu;  // index width follows the class size (freeSlotIndexWidth)
  uint8_t m_ownsStorage = 0;
  uint8_t m_objectsConstructed = 0;
  // Where deleteObject finds a freed slot's place in the chain; built on demand
  // for large lists and freed with the storage (destroyObjects). A record copied
  // to move the list elsewhere takes it along.
  PFreeSlotIndex* m_freeIndex = nullptr;

  // Gives the list storage for count slots in bytes (the rest is spare room):
  // the external block, or an engine allocation with the class alignment when
  // external is null. Destroys the previous contents first. False when bytes
  // cannot hold count objects, for more than one object of a header class, or
  // when the allocation fails (the list is then unchanged).
  bool setStorage(uint32_t count, uint64_t bytes, void* external);
  // Destroys the live objects (when they were constructed), frees owned
  // storage and the free-slot index, and leaves the list without storage, slots
  // or free chain.
  void destroyObjects();
  // Destroys the object at the base pointer and chains its slot: 0; 1 for
  // null, 5 outside the slots, 20 misaligned, 18 already free. Slots whose
  // index a 1- or 2-byte chain cannot hold (255 / 65535 and above) are
  // refused with 20 and left alive: they could not be chained.
  PResult deleteObject(void* object);
  // The object (base pointer) in the slot, or null for a free slot or an index
  // beyond the capacity.
  void* getObject(uint32_t index) const;

  // A free-standing list of count free slots (chain 0, 1, ... count - 1),
  // kept in the process-wide pool set; null when count is 0 or beyond the
  // class's terminator, for a class of size 0, or out of memory.
  static PInstanceList* createPool(uint32_t count, PClassDescriptor& cls);
  // One default-constructed object from the first pool of the class with a
  // free slot, a new pool of 1024 slots (fewer for narrow chains) when none
  // has one; null on failure.
  static void* allocateFromPools(PClassDescriptor& cls);
  // Destroys every pool list and its objects.
  static void destroyPools();
};

// Bytes of a free-chain index for a class size: 1 up to 1 byte, 2 for 2, else 4.
uint32_t freeSlotIndexWidth(uint32_t classSize);
// The chain's terminator for the list's class size: 0xFF, 0xFFFF or 0xFFFFFFFF.
uint32_t freeSlotTerminator(const PInstanceList& list);
// The terminator of an index width.
uint32_t freeSlotTerminatorOfWidth(uint32_t width);
// Reads (writes) the chain index stored in a free slot.
uint32_t readFreeSlotIndex(const uint8_t* slot, uint32_t width);
void writeFreeSlotIndex(uint8_t* slot, uint32_t width, uint32_t index);

// Takes the slot at the head of the free chain (the head moves to the index
// stored in it) and returns its object's base pointer; null when the chain is
// empty. The live count is left to the caller.
void* popFreeSlot(PInstanceList& list);

// A cursor over the live objects of one list.
struct PLiveObjectCursor {
  uint8_t* m_slot = nullptr;      // current slot
  uint32_t m_nextFree = 0;        // index where the next run of free slots begins
  uint32_t m_index = 0;           // current slot index
  uint32_t m_indexWidth = 0;
  uint32_t m_slotSize = 0;
  uint32_t m_remaining = 0;       // live objects left, the current one included
  int32_t m_offsetToBase = 0;     // the class's m_offsetToBaseInAllocatedBlock
  // The current object's base pointer (valid while m_remaining > 0).
  void* object() const { return m_slot + m_offsetToBase; }
};

// Positions the cursor on the first live object of the list.
void beginLiveObjects(PLiveObjectCursor& cursor, const PInstanceList& list);
// Moves over n live objects, skipping the runs of free slots.
void advanceLiveObjects(PLiveObjectCursor& cursor, uint32_t n);

// The namespace of the list's cluster (a cluster is the namespace of the
// classes it brought); null for a list without cluster.
PNamespace* clusterNamespace(const PInstanceList& list);

// Destroys the list's objects and storage and returns its record to the pool.
void returnListBlock(PFreelist& pool, PInstanceList* list);

} // namespace Radad
