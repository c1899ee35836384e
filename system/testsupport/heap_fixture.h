// Heaps for test programs: every test executable that links the system test
// support starts with the scaled area table below already set up.
#pragma once

#include <cstdint>

#include <gtest/gtest.h>

// Area sizes of the scaled table used by tests and benchmarks (bytes).
int64_t sysTestAreaSize(int area);

// Walks the area's physical block chain and its free list under the area lock and
// checks every invariant of the heap: blocks tile the area without gaps, links
// agree both ways, every header names the area, payloads are multiples of 16, no
// two neighbours are both free, and the free list holds exactly the free blocks
// in descending address order with freeHighest/freeLowest at its ends.
::testing::AssertionResult sysMemCheckArea(int area);
