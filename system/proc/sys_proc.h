// Procs: the named top-level states of the program, each a task with its own
// micro-thread. Every constructed proc is in one registry (newest first); listed
// procs are also in one of eight category lists sorted by order key.
#pragma once

#include <cstdint>

#include "system/mt/mt.h"

class sysProc : public sysMtClass {
public:
  static constexpr int32_t kCategoryCount = 8;

  // Registers the proc; listed procs join their category (8 or more counts as 7).
  sysProc(const char* name, int32_t stackSize, bool listed, int32_t category, int32_t order);
  // Leaves the registry and the category list.
  ~sysProc() override;

  // Newest constructed proc first, linked through registryNext.
  static sysProc* registryHead();
  // First proc of a category list (null for a category outside 0..7).
  static sysProc* categoryHead(int32_t category);

  const char* name;
  int32_t stackSize;
  sysProc* registryNext;
  sysProc* categoryNext;
  int32_t order;

private:
  int32_t m_category; // the list it is in, -1 when not listed
};
