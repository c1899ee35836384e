#include "engine/cloning/clone_history.h"

#include <new>

#include "engine/reflection/class_templates.h"

namespace Radad::PCloning {

PCloneHistoryNull& PCloneHistoryNull::instance() {
  static PCloneHistoryNull history;
  return history;
}

PCloneHistory::~PCloneHistory() { m_copies.clear(); }

void PCloneHistory::addClone(const void* source, void* copy, const PClassDescriptor* cls) {
  if (m_copies.find(source) != nullptr) {
    return;
  }
  void* storage = m_entries.allocate();
  if (storage == nullptr) {
    return;
  }
  auto* entry = ::new (storage) Entry{copy, cls};
  if (m_copies.insert(source, entry) != kResultOk) {
    m_entries.free(entry);
  }
}

void* PCloneHistory::findClone(const void* source) {
  const auto* entry = static_cast<const Entry*>(m_copies.value(source));
  return entry != nullptr ? entry->m_copy : nullptr;
}

const PClassDescriptor* PCloneHistory::findCloneClass(const void* source) {
  const auto* entry = static_cast<const Entry*>(m_copies.value(source));
  return entry != nullptr ? entry->m_class : nullptr;
}

// Scripts can hold and pass either class; neither can be created from a
// script, nor has members or methods.
PClassDescriptor& PCloneHistoryBase::staticClassDescriptor() {
  static PClassDescriptorAbstract<PCloneHistoryBase> descriptor("PCloneHistoryBase", nullptr);
  return descriptor;
}

PClassDescriptor& PCloneHistory::staticClassDescriptor() {
  static PClassDescriptorAbstract<PCloneHistory, PCloneHistoryBase> descriptor("PCloneHistory", nullptr);
  return descriptor;
}

} // namespace Radad::PCloning
