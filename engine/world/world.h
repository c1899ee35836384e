// Class numbering and Radad::PWorld: per-class counts of the objects of the
// world's clusters, and one chain of class entries in preorder with every
// instance list linked in behind the entry of its class, so that counting a
// class's instances is one table read and walking the lists of a class
// subtree is a linear walk.
//
// No lock guards a world: clusters join or leave it (and lists are added or
// removed) only while no other thread walks or counts it; the loader hands
// clusters over to the thread that owns the world.
#pragma once

#include <cstdint>

#include "engine/container/double_list.h"
#include "engine/core/result.h"
#include "engine/reflection/type.h"

namespace Radad {

class PClassDescriptor;
class PCluster;
struct PInstanceList;

// Numbers the classes of the global namespace in preorder of the class tree
// (subclasses directly after their class); 13 when out of memory.
PResult numberClasses();
// How many classes the last numbering numbered.
uint32_t numberedClassCount();

// One entry of a world's class table.
struct PWorldClassEntry {
  PSimpleDoubleListLink m_chain;
  uint32_t m_instanceTotal = 0;  // slots of the lists of the class and its subclasses
  uint32_t m_listTotal = 0;      // those lists
  int32_t m_depth = -1;          // ancestors of the class; -1 without a numbered class
};

class PWorld : public PBase {
public:
  PWorld() = default;
  // Lets the clusters go (they keep their lists, outside any world) and
  // releases the class table.
  ~PWorld();
  PWorld(const PWorld&) = delete;
  PWorld& operator=(const PWorld&) = delete;

  // Sizes the class table for the numbered classes (+1) and chains its entries; 13 when out of memory.
  PResult prepareClassTable();
  // Links the list behind its most derived numbered class and counts it there
  // and at every numbered ancestor.
  void addInstanceList(PInstanceList& list);
  // Unlinks the list and takes its counts back.
  void removeInstanceList(PInstanceList& list);
  // Takes the cluster in (out of its previous world first): linked at the
  // front of the cluster list, every list of it added. Nothing when it is here already.
  void addCluster(PCluster& cluster);
  // Lets the cluster go and removes its lists; nothing when it is not in this world.
  void removeCluster(PCluster& cluster);
  // Slots of the class's lists (subclasses included) for a numbered class; for
  // another class the live objects of the lists of that class or its subclasses.
  uint32_t getInstanceCount(const PClassDescriptor& cls) const;
  // Pushes every live object of the named class (or a subclass) onto the
  // script stack; -1 when there is no such class or no instance.
  int32_t pushObjectsOfClass(lua_State* state, const char* className);

  uint32_t tableLength() const { return m_tableLength; }
  const PWorldClassEntry* entry(uint32_t index) const { return index < m_tableLength ? &m_table[index] : nullptr; }
  bool isEntry(const PSimpleDoubleListLink* link) const;

  static PClassDescriptor& staticClassDescriptor();

  PSimpleDoubleListLink m_clusters;  // the clusters of the world, by their world links

private:
  PWorldClassEntry* m_table = nullptr;
  uint32_t m_tableLength = 0;
};

// Walks the instance lists of a class and its subclasses in a world.
struct PWorldClassWalker {
  const PWorld* m_world = nullptr;
  PSimpleDoubleListLink* m_position = nullptr;  // null when empty or at the end
  PSimpleDoubleListLink* m_head = nullptr;
  int32_t m_depth = 0;
  // The next instance list, or null at the end.
  PInstanceList* next();
};

// Positions the walker behind the class's entry (empty for an unnumbered class).
void beginClassWalk(PWorldClassWalker& walker, const PWorld& world, const PClassDescriptor& cls);

// Calls visit(object, class of its list, context) for every live object of
// the class or a subclass in the world, instance list by instance list in the
// order of the class chain, objects in slot order. object is the PBase
// address. A class without a number is walked from its nearest numbered
// ancestor, lists of other classes passed over. The world must not gain or
// lose lists meanwhile.
using PInstanceVisitor = void (*)(void* object, PClassDescriptor* cls, void* context);
void forEachInstanceOfClass(const PWorld& world, const PClassDescriptor& cls, PInstanceVisitor visit, void* context);

// Calls visit(list, context) for every instance list of the class or a
// subclass in the world, in the order of the class chain.
using PInstanceListVisitor = void (*)(PInstanceList& list, void* context);
void forEachInstanceListOfClass(const PWorld& world, const PClassDescriptor& cls, PInstanceListVisitor visit,
                                void* context);
template <class F>
void forEachInstanceListOfClass(const PWorld& world, const PClassDescriptor& cls, F&& f) {
  forEachInstanceListOfClass(
      world, cls, [](PInstanceList& list, void* context) { (*static_cast<F*>(context))(list); }, &f);
}

// The same with a callable taking (T&); T derives from PBase (non-virtually).
template <class T, class F>
void forEachInstanceOfClass(const PWorld& world, F&& f) {
  forEachInstanceOfClass(
      world, T::staticClassDescriptor(),
      [](void* object, PClassDescriptor*, void* context) {
        (*static_cast<F*>(context))(*static_cast<T*>(static_cast<PBase*>(object)));
      },
      &f);
}

} // namespace Radad
