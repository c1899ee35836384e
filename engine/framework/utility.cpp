#include "engine/framework/utility.h"

namespace Radad {

namespace {

// Constant-initialised, so modules may link before any dynamic initialiser ran.
constinit PUtility* g_moduleList = nullptr;

} // namespace

PUtility::~PUtility() { unlink(); }

PResult PUtility::initialize() { return kResultOk; }

PResult PUtility::terminate() { return kResultOk; }

void PUtility::link() {
  if (isLinked()) {
    return;
  }
  PUtility** slot = &g_moduleList;
  while (*slot != nullptr && (*slot)->m_priority < m_priority) {
    slot = &(*slot)->m_next;
  }
  m_next = *slot;
  *slot = this;
}

void PUtility::unlink() {
  for (PUtility** slot = &g_moduleList; *slot != nullptr; slot = &(*slot)->m_next) {
    if (*slot == this) {
      *slot = m_next;
      m_next = nullptr;
      return;
    }
  }
}

bool PUtility::isLinked() const {
  for (const PUtility* module = g_moduleList; module != nullptr; module = module->m_next) {
    if (module == this) {
      return true;
    }
  }
  return false;
}

PUtility* PUtility::getModuleList() { return g_moduleList; }

} // namespace Radad
