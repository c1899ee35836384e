// Clone histories: which source object became which copy during a cloning
// pass, so that an object reached twice is copied once. The null history
// records nothing and finds nothing: every reference gets its own copy.
#pragma once

#include "engine/cloning/map_pair.h"
#include "engine/memory/allocation.h"
#include "engine/reflection/type.h"

namespace Radad::PCloning {

class PCloneHistoryBase : public PBase, public PMemoryBase {
public:
  virtual ~PCloneHistoryBase() = default;
  // Records that copy (an object of the class) was made from source; both
  // are the addresses of the objects' PBase parts.
  virtual void addClone(const void* source, void* copy, const PClassDescriptor* cls) = 0;
  // A second recording operation no caller uses.
  virtual void addCloneSecondary(const void* source, void* copy, const PClassDescriptor* cls) = 0;
  // The copy recorded for source, null when none.
  virtual void* findClone(const void* source) = 0;
  // A second lookup no caller uses.
  virtual void* findCloneSecondary(const void* source) = 0;

  static PClassDescriptor& staticClassDescriptor();
};

class PCloneHistoryNull final : public PCloneHistoryBase {
public:
  void addClone(const void*, void*, const PClassDescriptor*) override {}
  void addCloneSecondary(const void*, void*, const PClassDescriptor*) override {}
  void* findClone(const void*) override { return nullptr; }
  void* findCloneSecondary(const void*) override { return nullptr; }

  // The one process-wide null history, made on first use.
  static PCloneHistoryNull& instance();
};

// The recording history: a map from the source address to the copy and its
// class. The second operations do nothing and find nothing.
class alignas(16) PCloneHistory final : public PCloneHistoryBase {
public:
  PCloneHistory() = default;
  ~PCloneHistory() override;

  // A source recorded again keeps its first copy.
  void addClone(const void* source, void* copy, const PClassDescriptor* cls) override;
  void addCloneSecondary(const void*, void*, const PClassDescriptor*) override {}
  void* findClone(const void* source) override;
  void* findCloneSecondary(const void*) override { return nullptr; }
  // The class recorded with the copy of source, null when none.
  const PClassDescriptor* findCloneClass(const void* source);
  uint32_t count() const { return m_copies.count(); }

  static PClassDescriptor& staticClassDescriptor();

private:
  struct Entry {
    void* m_copy;
    const PClassDescriptor* m_class;
  };
  PMapPairMap m_copies;  // source -> Entry (from m_entries)
  PFreelist m_entries{"PCloneHistoryEntry", sizeof(Entry), 16, 8};
};

// The history to use for a possibly null history pointer.
inline PCloneHistoryBase& historyOrNull(PCloneHistoryBase* history) {
  return history != nullptr ? *history : PCloneHistoryNull::instance();
}

} // namespace Radad::PCloning
