// Namespaces of class descriptors and the process-wide class lookup by name.
//
// Classes register lazily from whichever thread first needs them, and
// clusters bring dynamic classes on the loading threads, so the namespace
// lists and the class lookup are guarded by one reader-writer lock: lookups
// share it, changes take it alone.
#pragma once

#include <cstdint>

#include "engine/container/double_list.h"
#include "engine/reflection/type.h"

namespace Radad {

class PClassDescriptor;

class PNamespace : public PSimpleDoubleListElement<PNamespace>, public PBase {
public:
  PNamespace() = default;
  PNamespace(const PNamespace&) = delete;
  PNamespace& operator=(const PNamespace&) = delete;

  // The first class of this name in the class list, then depth first in the
  // child namespaces; null for a null name (script method "getClassDescriptor").
  // The first match wins, so a lookup in the global namespace can answer a
  // cluster's dynamic class: callers that mean a compiled class check that the
  // answer belongs to the global namespace itself.
  PClassDescriptor* getClassDescriptor(const char* name);
  // Deletes every dynamic class of the namespace; the result of the last deletion (0).
  PResult deleteDynamicClasses();
  // Engine start-up's steps for the namespace: state 1, offsets of every
  // class, state 2, then every class registered and made ready.
  void initializeClasses();

  // The descriptor of PNamespace.
  static PClassDescriptor& staticClassDescriptor();

  PSimpleDoubleListLink m_classes;
  int32_t m_state = 0;  // 0 collecting, 1 initialising, 2 initialised
  PSimpleDoubleListLink m_children;
};

// The global namespace (script function "GetGlobalNamespace").
PNamespace& GetGlobalNamespace();

// Calls visit for each class of the namespace's own list, in list order, under
// the registry's shared lock (visit must not change the registry).
void forEachClassOf(PNamespace& ns, void (*visit)(PClassDescriptor* cls, void* context), void* context);

// Adds the descriptor to its namespace: a duplicate name (also in a child
// namespace) is reported and the class stays unlinked; after initialisation the
// addition is reported but done. Marks the class registered in every case;
// dynamic classes also enter the class lookup.
void addToNamespace(PClassDescriptor* descriptor);
// Unlinks the descriptor; a namespace other than the global one that loses its
// last class leaves the global namespace's child list.
void removeFromNamespace(PClassDescriptor* descriptor);

// Enters the type into the class lookup; false for a nameless type or when the
// name is there already (the first registration wins).
bool addToClassLookup(PType* type);
// The type registered under the name, or null.
PType* findClassByName(const char* name);
// Takes the type out of the lookup (it ends self-linked); harmless when it is not in it.
void removeFromClassLookup(PType* type);
// Removes the entry of the name when it is a dynamic class; a compiled class of
// that name stays. True when an entry was removed.
bool removeDynamicClassLookupEntry(const char* name);

} // namespace Radad
