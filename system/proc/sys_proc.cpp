#include "system/proc/sys_proc.h"

namespace {

// Constant-initialised, so procs constructed by static initialisers in any
// translation unit find the lists ready.
sysProc* g_registry = nullptr;
sysProc* g_categories[sysProc::kCategoryCount] = {};

int32_t clampCategory(int32_t category) {
  if (category < 0) {
    return 0;
  }
  return category >= sysProc::kCategoryCount ? sysProc::kCategoryCount - 1 : category;
}

} // namespace

sysProc::sysProc(const char* name_, int32_t stackSize_, bool listed, int32_t category, int32_t order_)
    : sysMtClass(false), name(name_), stackSize(stackSize_), registryNext(g_registry), categoryNext(nullptr),
      order(order_), m_category(-1) {
  g_registry = this;
  if (!listed) {
    return;
  }
  m_category = clampCategory(category);
  sysProc** link = &g_categories[m_category];
  while (*link != nullptr && (*link)->order <= order) {
    link = &(*link)->categoryNext;
  }
  categoryNext = *link;
  *link = this;
}

sysProc::~sysProc() {
  for (sysProc** link = &g_registry; *link != nullptr; link = &(*link)->registryNext) {
    if (*link == this) {
      *link = registryNext;
      break;
    }
  }
  if (m_category >= 0) {
    for (sysProc** link = &g_categories[m_category]; *link != nullptr; link = &(*link)->categoryNext) {
      if (*link == this) {
        *link = categoryNext;
        break;
      }
    }
  }
}

sysProc* sysProc::registryHead() { return g_registry; }

sysProc* sysProc::categoryHead(int32_t category) {
  return category >= 0 && category < kCategoryCount ? g_categories[category] : nullptr;
}
