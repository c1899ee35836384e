// Allocation counters for tests: blocks the system heaps hand out and take
// back (per area, every thread), and calls of the global operator new and
// delete when the test program links the counting operators
// (system_testsupport_counting_new; other test programs keep the C library's
// operators, which nothing counts).
//
// One counter at a time: it installs the heaps' observer while it exists.
#pragma once

#include <cstdint>

class sysTestAllocCounter {
public:
  // Starts counting from zero.
  sysTestAllocCounter();
  // Stops counting.
  ~sysTestAllocCounter();
  sysTestAllocCounter(const sysTestAllocCounter&) = delete;
  sysTestAllocCounter& operator=(const sysTestAllocCounter&) = delete;

  // Blocks handed out and given back by the heaps since the start (or the
  // last reset); area -1 sums every area.
  int64_t heapAllocations(int area = -1) const;
  int64_t heapFrees(int area = -1) const;
  // Bytes asked for by those allocations.
  int64_t heapBytes() const;
  // Calls of the global operator new and delete (all forms but the aligned
  // ones); 0 unless the counting operators are linked.
  int64_t newCalls() const;
  int64_t deleteCalls() const;
  // Whether this program links the counting operators.
  static bool countsOperatorNew();
  // Starts again from zero.
  void reset();
};

// Called by the counting operators (system_testsupport_counting_new).
void sysTestNoteOperatorNew();
void sysTestNoteOperatorDelete();
