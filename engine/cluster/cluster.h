// Radad::PCluster: the unit in which engine objects exist. A cluster owns its
// instance lists (one class each, in creation order), the record pool they are
// taken from, the pooled storage blocks a load carves them from, the dynamic
// classes a file brought (the cluster is their namespace), and the chain of
// further clusters read from the same file.
//
// Clusters carry no locks: one thread at a time creates, loads, changes and
// destroys a cluster.
#pragma once

#include <cstdint>

#include "engine/cluster/instance_list.h"
#include "engine/container/freelist.h"
#include "engine/memory/allocation.h"
#include "engine/reflection/namespace.h"

namespace Radad {

class PClassDescriptor;
class PWorld;
namespace PGeometry {
class PMesh;
}
namespace PRendering {
class PMeshInstance;
}

// An object with its class, as create hands it out.
struct PTypedObject {
  void* m_base = nullptr;
  PClassDescriptor* m_class = nullptr;
};

// Header of a pooled storage block: one engine allocation (alignment 32) with
// this header, the object area, then room for the file's instance-list
// records (which the record pool takes over).
struct PClusterPooledBlock {
  PClusterPooledBlock* m_next;  // older block
  uint8_t* m_base;              // object area
  uint32_t m_size;              // bytes of the object area
  uint32_t m_used;              // bytes handed out
  uint64_t m_reserved;
};
static_assert(sizeof(PClusterPooledBlock) == 32);

// Cluster flag bits.
constexpr uint32_t kClusterImportsResolved = 0x1;
constexpr uint32_t kClusterReferencesBound = 0x2;

class alignas(16) PCluster : public PNamespace, public PMemoryBase, public PSimpleDoubleListElement<PCluster> {
public:
  PCluster();
  // Destroys the lists, leaves the world, destroys the chain of further
  // clusters (a loop: loads run on small stacks), frees the pools and deletes
  // the cluster's dynamic classes.
  ~PCluster();
  PCluster(const PCluster&) = delete;
  PCluster& operator=(const PCluster&) = delete;

  // A sized list for count objects of the class in byteSize + extra bytes, its
  // objects not constructed; storage from the newest pooled block when it has
  // room, else an own allocation. Null for 0 sizes, an abstract class, too few
  // bytes (both reported) or no memory.
  PInstanceList* allocateInstanceList(uint32_t byteSize, uint32_t count, PClassDescriptor* cls, uint32_t extra);
  // A list of count default-constructed objects; the first one's base pointer or null.
  void* createObjects(uint32_t count, PClassDescriptor* cls, uint32_t extra);
  // One default-constructed object (script method "create"); {null, null} on failure.
  PTypedObject create(PClassDescriptor* cls);
  // A one-object list holding a mesh instance built for the mesh (defined
  // with the mesh instance); null when the list or the instance cannot be made.
  PRendering::PMeshInstance* createMeshInstance(PGeometry::PMesh* mesh);
  // A list of count free slots of the class, none constructed (nothing is
  // deleted from it until takeFreeSlot hands a slot out); null for count 0,
  // more slots than the class's free chain can index, an abstract class or
  // no memory.
  PInstanceList* reserveInstanceList(uint32_t count, PClassDescriptor* cls);
  // Pops the first free slot of a list of this cluster and returns its base
  // address, counted live; the caller constructs the object there before
  // anything else touches the list. Null when none is left.
  static void* takeFreeSlot(PInstanceList* list);
  // Puts the slot takeFreeSlot handed out last back at the head of the
  // list's free chain (nothing was built in it).
  static void giveBackFreeSlot(PInstanceList* list, void* base);
  // A default-constructed object from the list's free slots, else null.
  static void* createFromFreeSlot(PInstanceList* list);
  // Frees the list when it is still one of this cluster's lists and holds no
  // live object (a reserved list nothing was taken from).
  void releaseIfEmpty(PInstanceList* list);
  // Deletes the object (script method "deleteObject"): 0, 1 for null, 19 when
  // no list holds it, else the list's result. A list left empty is freed
  // unless its storage lies in a pooled block and its class is not dynamic.
  PResult deleteObject(void* base);
  // Destroys every list whose class is exactly cls (script method "deleteInstancesOfType").
  void deleteInstancesOfType(const PClassDescriptor* cls);
  // Moves the other cluster's lists and pooled blocks into this one (script
  // method "absorb"): 0, 1 for null, 13 when a list record cannot be had (the
  // lists not yet moved stay with the other cluster).
  PResult absorb(PCluster* other);
  // Destroys every list (objects of other classes before the lists of
  // dynamic classes and members), the record pool's blocks and the pooled blocks.
  void destroyInstanceLists();
  // destroyInstanceLists on this cluster and every cluster of its chain.
  void destroyInstanceListsOfChain();

  // Makes a pooled block with an object area of objectAreaSize bytes and room
  // for listRecords instance-list records, which join the record pool; the
  // block becomes the newest. 13 when the sizes overflow or memory is short.
  PResult addPooledBlock(uint64_t objectAreaSize, uint32_t listRecords);
  // Whether the address lies in the used part of one of the pooled blocks.
  bool inPooledBlock(const void* address) const;
  // Appends a cluster (and its own chain) at the end of this cluster's chain.
  void appendToChain(PCluster* next);
  // Loads every cluster of a ".radad" file: the first into this cluster, the
  // others into further clusters chained behind it (defined in cluster_file.cpp).
  // 1 null path, 10 a file that cannot be opened, else the load's result.
  PResult loadFromFile(const char* path);

  // The instance list of a link of m_instanceLists.
  static PInstanceList* listOf(PSimpleDoubleListLink* link) { return reinterpret_cast<PInstanceList*>(link); }
  // The first and next instance list, null at the end.
  PInstanceList* firstList() const;
  PInstanceList* nextList(const PInstanceList* list) const;

  // The cluster of a link of a world's cluster list.
  static PCluster* ofWorldLink(PSimpleDoubleListLink* link) { return PSimpleDoubleListElement<PCluster>::elementOf(link); }
  PSimpleDoubleListLink& worldLink() { return static_cast<PSimpleDoubleListElement<PCluster>&>(*this); }

  // The descriptor of PCluster (abstract) with its four script methods.
  static PClassDescriptor& staticClassDescriptor();

  PSimpleDoubleListLink m_instanceLists;
  PClusterPooledBlock* m_pooledBlocks = nullptr;
  PFreelist m_listRecords;
  PWorld* m_world = nullptr;
  uint32_t m_flags = kClusterImportsResolved | kClusterReferencesBound;
  PCluster* m_nextInChain = nullptr;

private:
  // Unlinks the list, tells the world, destroys its contents and returns the record.
  void releaseList(PInstanceList* list);
};

// The cursor over the live objects of a class and its subclasses in a cluster.
struct PClusterObjectIterator {
  PLiveObjectCursor m_cursor;
  const PSimpleDoubleListLink* m_end = nullptr;  // the cluster's list head
  PInstanceList* m_list = nullptr;                // null at the end
  const PClassDescriptor* m_wanted = nullptr;

  PClusterObjectIterator() = default;
  // Positions the iterator on the first live object of the class (or a subclass).
  PClusterObjectIterator(const PCluster& cluster, const PClassDescriptor& wanted);
  void start(const PCluster& cluster, const PClassDescriptor& wanted);
  // Whether an object is current.
  bool valid() const { return m_cursor.m_remaining > 0; }
  // The current object's base pointer (valid() only).
  void* object() const { return m_cursor.object(); }
  // Advances to the next object, moving on to the next matching list.
  void next();
};

// Whether the list holds live objects of the iterator's class or a subclass;
// no list counts as a match (it ends the search).
bool clusterIterListMatches(const PClusterObjectIterator& it, const PInstanceList* list);
// Begins the list: the iterator stands on its first live object.
void clusterIterBeginList(PClusterObjectIterator& it, PInstanceList* list);
// Steps to the next live object of the current list only.
void clusterIterNext(PClusterObjectIterator& it);

} // namespace Radad
