// Layout of the heap areas and their block headers, for the allocator itself,
// its consistency checker and its tests. Other code uses heap.h.
#pragma once

#include <cstdint>

#include "system/memory/heap.h"

// Block header, written at the start of every block. The 48-byte form ends at
// `caller`; areas with extended headers use all 64 bytes.
struct sysMemBlockHeader {
  sysMemBlockHeader* prev;       // physical neighbour below, null for the first block
  sysMemBlockHeader* next;       // physical neighbour above, null for the last block
  sysMemBlockHeader* freeHigher; // free-list neighbour at the higher address
  sysMemBlockHeader* freeLower;  // free-list neighbour at the lower address
  uint64_t payload;              // bytes from the end of this header to the next header
  uint16_t area;
  uint16_t state;     // kSysMemStateFree or kSysMemStateUsed
  uint32_t reserved;  // the tag of the 48-byte form when the pointer follows directly
  uint64_t caller;    // allocating caller's code address, 0 when none was recorded
  uint32_t serial;    // allocation serial number
  uint32_t tagWord;   // written 0, then the tag when the pointer follows directly
};
static_assert(sizeof(sysMemBlockHeader) == 64);
static_assert(__builtin_offsetof(sysMemBlockHeader, payload) == 32);
static_assert(__builtin_offsetof(sysMemBlockHeader, area) == 40);
static_assert(__builtin_offsetof(sysMemBlockHeader, state) == 42);
static_assert(__builtin_offsetof(sysMemBlockHeader, caller) == 48);
static_assert(__builtin_offsetof(sysMemBlockHeader, serial) == 56);

constexpr uint32_t kSysMemShortHeaderSize = 48;
constexpr uint32_t kSysMemLongHeaderSize = 64;

// One row of the area table.
struct sysMemArea {
  int32_t index;
  char name[20];
  uint8_t* block;     // null while the area is not created
  int64_t size;
  bool managed;       // false: reserved and filled only, never allocated from
  bool createAtStart;
  bool available;
  int32_t extendedHeaders; // 1: 64-byte headers with the allocation record
  sysMemBlockHeader* freeHighest; // first element of the free list
  sysMemBlockHeader* freeLowest;  // last element of the free list
};

inline uint32_t sysMemHeaderSize(const sysMemArea& area) {
  return area.extendedHeaders ? kSysMemLongHeaderSize : kSysMemShortHeaderSize;
}

// The area table (27 rows) and the area count (0 until the table is laid out).
sysMemArea* sysMemAreaTable();
int32_t sysMemAreaCountNow();

// The lock hooks: an index above 26 locks area 0; an area whose mutex could not
// be created is not locked.
void sysMemLockArea(int area);
void sysMemUnlockArea(int area);
// Closes and creates one area's mutex again; false when creation failed (the
// area then runs without a lock). For tests of the lock hooks.
bool sysMemRecreateAreaLock(int area);

// The next allocation serial and the recorded-caller slot.
uint32_t sysMemNextSerial();
const void* sysMemPendingCaller();
