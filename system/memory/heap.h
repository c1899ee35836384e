// The system heaps: 27 named areas, each one block reserved once and carved by a
// boundary-tag allocator with an address-ordered free list. Every area has its
// own named mutex, so threads working in different areas never meet.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int32_t kSysMemAreaCount = 27;

// Block states and the tag word in front of every pointer handed out.
constexpr uint16_t kSysMemStateFree = 0xFE32;
constexpr uint16_t kSysMemStateUsed = 0xC84B;
constexpr uint16_t kSysMemTag = 0xCDAB;

// Replaces the area sizes (bytes, rounded down to 16; 0 leaves an area out).
// Only before sysMemInit: returns false and changes nothing once the heaps exist
// or when a size is negative or a non-zero size is below 4096.
bool sysMemConfigureAreaSizes(const int64_t sizes[kSysMemAreaCount]);

// Creates the 27 area mutexes, the areas created at start, lays the table out and
// raises the heaps-ready flag. A second call does nothing.
void sysMemInit();
// Lays the area table out again: an area whose first block is free and spans the
// whole area is rewritten as one free block and made available. Takes no lock.
void sysMemResetAreas();
// Reserves an area's block and, for a managed area, makes it one free block.
// Every byte of the block reads 0x55 until it is written; a managed area only
// takes memory as its bytes are handed out for the first time. Does nothing for
// a size of 0 or when the block already exists.
void sysMemCreateArea(int area);
// Makes the area unavailable and returns its block to the C heap. Blocks still
// allocated in it become invalid.
void sysMemReleaseArea(int area);
// Makes a managed area unavailable without releasing its block.
void sysMemDisableArea(int area);
// Rewrites a created managed area as one free block spanning it and makes it
// available; every block allocated in it is forgotten.
void sysMemFormatArea(int area);

// Allocates size bytes aligned to max(16, alignment) from the area (-1: area 0).
// Mode 0 (and -1) and 2 cut from the high end, mode 1 takes the first fit from
// the low end. Null when the area is not available, the mode or alignment is not
// supported, the size cannot be represented, or nothing fits.
void* sysMemAlloc(size_t size, int alignment, int area, int mode);
// Returns a block to its area, merging it with free neighbours. Pointers that lie
// outside the areas, carry no valid tag or are not in use are ignored.
void sysMemFree(void* p);
// Unlocked release step used by maintenance code: 0 when freed, kSysMemTag when
// the tag before p is wrong (or p lies outside the managed areas), kSysMemStateUsed
// when the block is not in use. The caller holds the area or runs single-threaded.
uint32_t sysMemFreeUnlocked(void* p);

// Largest free payload, less 64 when it exceeds 64; 0 for an unavailable area.
size_t sysMemGetLargestFree(int area);
// Sum of the payloads of all free blocks; 0 for an unavailable area.
size_t sysMemGetFreeTotal(int area);
// Area index recorded in the header of an allocated pointer.
uint16_t sysMemAreaOf(const void* p);
// Header of an allocated pointer (found through the tag's distance word).
void* sysMemHeaderOf(const void* p);

// True once sysMemInit has run.
bool sysMemHeapsReady();
// True when p lies inside the block of a created area.
bool sysMemOwns(const void* p);

// Stores the address of an allocating caller when none is recorded yet; the next
// allocation copies it into its block's record and clears it.
void sysMemRecordCaller(const void* address);

// Thread-local allocation defaults. New threads start with 10 / -1 for both
// pairs. Always read through these calls: a micro-thread may resume on another
// OS thread, so a thread-local's address must never be kept across a switch.
int sysMemGetCurrentArea();
int sysMemGetCurrentMode();
void sysMemSetCurrent(int area, int mode);
int sysMemGetPendingArea();
int sysMemGetPendingMode();
void sysMemSetPending(int area, int mode);

// An observer of the heaps for tests (allocation counters): told of every block
// handed out (size asked for) and every block given back, after the area lock
// is released, on the thread that called. Null (the default) costs one relaxed
// load per call.
using sysMemObserver = void (*)(int area, size_t size, bool allocated);
void sysMemSetObserver(sysMemObserver observer);

// Statistics of one area, for the developer display.
struct sysMemAreaStats {
  char name[20];
  int64_t size;       // bytes of the area
  bool created;       // the block exists
  bool available;     // managed and serving allocations
  size_t freeTotal;   // sum of free payloads
  size_t largestFree; // largest free payload (unadjusted)
  int32_t usedBlocks; // blocks in use
  int32_t freeBlocks; // blocks on the free list
};
// Fills out for the area under its lock; false for an index outside 0..26.
bool sysMemGetAreaStats(int area, sysMemAreaStats* out);
