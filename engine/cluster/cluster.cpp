#include "engine/cluster/cluster.h"

#include <new>

#include "engine/core/tty.h"
#include "engine/reflection/caller.h"
#include "engine/reflection/class_templates.h"
#include "engine/reflection/dynamic_class.h"
#include "engine/script/callers.h"
#include "engine/script/scripting.h"
#include "engine/world/world.h"

namespace Radad {

namespace {

uint64_t roundUp(uint64_t value, uint64_t alignment) {
  if (alignment <= 1) {
    return value;
  }
  return (value + alignment - 1) / alignment * alignment;
}

} // namespace

PCluster::PCluster() : m_listRecords("PInstanceList", sizeof(PInstanceList), 20, 8) {}

PCluster::~PCluster() {
  destroyInstanceLists();
  if (m_world != nullptr) {
    m_world->removeCluster(*this);
  }
  // The further clusters of the file die one after another: each is cut off
  // the chain before it is deleted, so no destructor recurses.
  PCluster* next = m_nextInChain;
  m_nextInChain = nullptr;
  while (next != nullptr) {
    PCluster* after = next->m_nextInChain;
    next->m_nextInChain = nullptr;
    delete next;
    next = after;
  }
  destroyInstanceLists();
  m_listRecords.freeAllBlocks();
  deleteDynamicClasses();
}

PInstanceList* PCluster::firstList() const {
  return m_instanceLists.m_next != &m_instanceLists ? listOf(m_instanceLists.m_next) : nullptr;
}

PInstanceList* PCluster::nextList(const PInstanceList* list) const {
  PSimpleDoubleListLink* next = list->m_clusterLinks.m_next;
  return next != &m_instanceLists ? listOf(next) : nullptr;
}

PInstanceList* PCluster::allocateInstanceList(uint32_t byteSize, uint32_t count, PClassDescriptor* cls, uint32_t extra) {
  if (byteSize == 0 || count == 0 || cls == nullptr) {
    return nullptr;
  }
  if (cls->hasFlags(kClassAbstract)) {
    ttyPrintf(1, "Class '%s' is abstract and an instance list cannot be allocated\n", cls->m_name);
    return nullptr;
  }
  const uint64_t required = static_cast<uint64_t>(count) * cls->m_size;
  if (byteSize < required) {
    ttyPrintf(1, "Trying to allocate list of %d '%s' instances in %d bytes when %d bytes are required\n",
              static_cast<int32_t>(count), cls->m_name, static_cast<int32_t>(byteSize), static_cast<int32_t>(required));
    return nullptr;
  }
  void* record = m_listRecords.allocate();
  if (record == nullptr) {
    return nullptr;
  }
  auto* list = ::new (record) PInstanceList();
  list->m_cluster = this;
  list->m_class = cls;
  list->m_ownsStorage = 1;
  list->m_objectsConstructed = 1;
  list->m_firstFree = freeSlotTerminator(*list);

  const uint64_t total = static_cast<uint64_t>(byteSize) + extra;
  uint8_t* storage = nullptr;
  PClusterPooledBlock* block = m_pooledBlocks;
  uint32_t usedBefore = 0;
  if (block != nullptr) {
    const uint64_t offset = roundUp(block->m_used, cls->m_alignment);
    if (block->m_size >= total + offset) {
      storage = block->m_base + offset;
      usedBefore = block->m_used;
      block->m_used = static_cast<uint32_t>(total + offset);
    }
  }
  if (!list->setStorage(count, total, storage)) {
    if (storage != nullptr) {
      block->m_used = usedBefore;
    }
    returnListBlock(m_listRecords, list);
    return nullptr;
  }
  list->m_objectsConstructed = 1;
  list->m_clusterLinks.linkBefore(&m_instanceLists);
  if (m_world != nullptr) {
    m_world->addInstanceList(*list);
  }
  return list;
}

void* PCluster::createObjects(uint32_t count, PClassDescriptor* cls, uint32_t extra) {
  if (cls == nullptr || count == 0) {
    return nullptr;
  }
  const uint64_t bytes = static_cast<uint64_t>(count) * cls->m_size;
  if (bytes == 0 || bytes > 0xFFFFFFFFu) {
    return nullptr;
  }
  PInstanceList* list = allocateInstanceList(static_cast<uint32_t>(bytes), count, cls, extra);
  if (list == nullptr) {
    return nullptr;
  }
  for (uint32_t i = 0; i < count; ++i) {
    if (cls->constructDefault(list->m_firstBase + static_cast<size_t>(i) * cls->m_size) == nullptr) {
      // Only the objects made so far are destroyed with the list.
      for (uint32_t j = 0; j < i; ++j) {
        cls->destructInPlace(list->m_firstBase + static_cast<size_t>(j) * cls->m_size);
      }
      list->m_objectsConstructed = 0;
      releaseList(list);
      return nullptr;
    }
  }
  return list->m_firstBase;
}

PTypedObject PCluster::create(PClassDescriptor* cls) {
  void* base = createObjects(1, cls, 0);
  return base != nullptr ? PTypedObject{base, cls} : PTypedObject{};
}

PResult PCluster::deleteObject(void* base) {
  if (base == nullptr) {
    return kResultNullArgument;
  }
  const auto* at = static_cast<const uint8_t*>(base);
  PInstanceList* list = firstList();
  for (; list != nullptr; list = nextList(list)) {
    if (list->m_storage != nullptr && at >= list->m_storage &&
        static_cast<uint64_t>(at - list->m_storage) < static_cast<uint64_t>(list->m_capacity) * list->m_class->m_size) {
      break;
    }
  }
  if (list == nullptr) {
    return kResultNotFound;
  }
  const PResult result = list->deleteObject(base);
  if (result != kResultOk) {
    return result;
  }
  if (list->m_liveCount == 0 && (list->m_class->hasFlags(kClassDynamic) || !inPooledBlock(list->m_storage))) {
    releaseList(list);
  }
  return kResultOk;
}

PInstanceList* PCluster::reserveInstanceList(uint32_t count, PClassDescriptor* cls) {
  if (cls == nullptr || count == 0 || cls->m_size == 0) {
    return nullptr;
  }
  const uint32_t width = freeSlotIndexWidth(cls->m_size);
  if (count >= freeSlotTerminatorOfWidth(width)) {
    return nullptr;
  }
  const uint64_t bytes = static_cast<uint64_t>(count) * cls->m_size;
  if (bytes > 0xFFFFFFFFu) {
    return nullptr;
  }
  PInstanceList* list = allocateInstanceList(static_cast<uint32_t>(bytes), count, cls, 0);
  if (list == nullptr) {
    return nullptr;
  }
  // Every slot free, chained in ascending order.
  for (uint32_t i = 0; i < count; ++i) {
    writeFreeSlotIndex(list->m_storage + static_cast<size_t>(i) * cls->m_size, width,
                       i + 1 < count ? i + 1 : freeSlotTerminatorOfWidth(width));
  }
  list->m_firstFree = 0;
  list->m_liveCount = 0;
  return list;
}

void* PCluster::takeFreeSlot(PInstanceList* list) {
  if (list == nullptr) {
    return nullptr;
  }
  void* base = popFreeSlot(*list);
  if (base != nullptr) {
    ++list->m_liveCount;
  }
  return base;
}

void PCluster::giveBackFreeSlot(PInstanceList* list, void* base) {
  if (list == nullptr || base == nullptr || list->m_liveCount == 0) {
    return;
  }
  const uint32_t size = list->m_class->m_size;
  const uint32_t index = static_cast<uint32_t>((static_cast<uint8_t*>(base) - list->m_firstBase) / size);
  writeFreeSlotIndex(list->m_storage + static_cast<size_t>(index) * size, freeSlotIndexWidth(size), list->m_firstFree);
  list->m_firstFree = index;
  --list->m_liveCount;
}

void* PCluster::createFromFreeSlot(PInstanceList* list) {
  void* base = takeFreeSlot(list);
  if (base != nullptr && list->m_class->constructDefault(base) == nullptr) {
    giveBackFreeSlot(list, base);
    return nullptr;
  }
  return base;
}

void PCluster::releaseIfEmpty(PInstanceList* list) {
  for (PInstanceList* at = firstList(); at != nullptr && list != nullptr; at = nextList(at)) {
    if (at == list) {
      if (list->m_liveCount == 0) {
        releaseList(list);
      }
      return;
    }
  }
}

void PCluster::releaseList(PInstanceList* list) {
  list->m_clusterLinks.unlink();
  if (m_world != nullptr) {
    m_world->removeInstanceList(*list);
  }
  returnListBlock(m_listRecords, list);
}

void PCluster::deleteInstancesOfType(const PClassDescriptor* cls) {
  PInstanceList* list = firstList();
  while (list != nullptr) {
    PInstanceList* next = nextList(list);
    if (list->m_class == cls) {
      releaseList(list);
    }
    list = next;
  }
}

PResult PCluster::absorb(PCluster* other) {
  if (other == nullptr) {
    return kResultNullArgument;
  }
  if (other == this) {
    return kResultOk;
  }
  // Each list moves into a record of this cluster's pool, so that it
  // outlives the other cluster's pool.
  while (PInstanceList* list = other->firstList()) {
    void* record = m_listRecords.allocate();
    if (record == nullptr) {
      return kResultOutOfMemory;
    }
    if (other->m_world != nullptr) {
      other->m_world->removeInstanceList(*list);
    }
    list->m_clusterLinks.unlink();
    auto* moved = ::new (record) PInstanceList(*list);  // the copy's links start self-linked
    other->m_listRecords.free(list);
    moved->m_cluster = this;
    moved->m_clusterLinks.linkBefore(&m_instanceLists);
    if (m_world != nullptr) {
      m_world->addInstanceList(*moved);
    }
  }
  // No record of the other pool is in use any more; its free list may point
  // into the pooled blocks that move here.
  other->m_listRecords.freeAllBlocks();
  if (other->m_pooledBlocks != nullptr) {
    PClusterPooledBlock* last = other->m_pooledBlocks;
    while (last->m_next != nullptr) {
      last = last->m_next;
    }
    last->m_next = m_pooledBlocks;
    m_pooledBlocks = other->m_pooledBlocks;
    other->m_pooledBlocks = nullptr;
  }
  return kResultOk;
}

void PCluster::destroyInstanceLists() {
  // Objects die before the dynamic classes and members that describe them.
  const PClassDescriptor* memberClass = &PClassDataMemberDynamic::staticClassDescriptor();
  const PClassDescriptor* classClass = &PClassDescriptorDynamic::staticClassDescriptor();
  PSimpleDoubleListLink setAside;
  while (PInstanceList* list = firstList()) {
    if (list->m_class == memberClass || list->m_class == classClass) {
      list->m_clusterLinks.unlink();
      list->m_clusterLinks.linkBefore(&setAside);
      continue;
    }
    releaseList(list);
  }
  while (!setAside.isEmpty()) {
    releaseList(listOf(setAside.m_next));
  }
  m_listRecords.freeAllBlocks();
  while (m_pooledBlocks != nullptr) {
    PClusterPooledBlock* next = m_pooledBlocks->m_next;
    engineFree(m_pooledBlocks);
    m_pooledBlocks = next;
  }
}

void PCluster::destroyInstanceListsOfChain() {
  for (PCluster* cluster = this; cluster != nullptr; cluster = cluster->m_nextInChain) {
    cluster->destroyInstanceLists();
  }
}

PResult PCluster::addPooledBlock(uint64_t objectAreaSize, uint32_t listRecords) {
  const uint64_t area = roundUp(objectAreaSize, 8);
  const uint64_t records = static_cast<uint64_t>(listRecords) * m_listRecords.elementSize();
  if (area > 0xFFFFFFFFu) {
    return kResultOutOfMemory;
  }
  const uint64_t total = sizeof(PClusterPooledBlock) + area + records;
  if (total > (uint64_t{1} << 40)) {
    return kResultOutOfMemory;
  }
  auto* bytes = static_cast<uint8_t*>(engineAllocate(static_cast<size_t>(total), 32, -1));
  if (bytes == nullptr) {
    return kResultOutOfMemory;
  }
  auto* block = ::new (bytes) PClusterPooledBlock{m_pooledBlocks, bytes + sizeof(PClusterPooledBlock),
                                                   static_cast<uint32_t>(objectAreaSize), 0, 0};
  m_pooledBlocks = block;
  if (listRecords > 0) {
    m_listRecords.addStorage(block->m_base + area, listRecords);
  }
  return kResultOk;
}

bool PCluster::inPooledBlock(const void* address) const {
  const auto* at = static_cast<const uint8_t*>(address);
  for (const PClusterPooledBlock* block = m_pooledBlocks; block != nullptr; block = block->m_next) {
    if (at >= block->m_base && at < block->m_base + block->m_used) {
      return true;
    }
  }
  return false;
}

void PCluster::appendToChain(PCluster* next) {
  PCluster* last = this;
  while (last->m_nextInChain != nullptr) {
    last = last->m_nextInChain;
  }
  last->m_nextInChain = next;
}

// ---- Object iteration ----

bool clusterIterListMatches(const PClusterObjectIterator& it, const PInstanceList* list) {
  if (list == nullptr) {
    return true;
  }
  return list->m_liveCount > 0 && list->m_class->isTypeOf(*it.m_wanted);
}

void clusterIterBeginList(PClusterObjectIterator& it, PInstanceList* list) {
  it.m_list = list;
  beginLiveObjects(it.m_cursor, *list);
}

void clusterIterNext(PClusterObjectIterator& it) { advanceLiveObjects(it.m_cursor, 1); }

namespace {

PInstanceList* listAfter(const PClusterObjectIterator& it, const PInstanceList* list) {
  PSimpleDoubleListLink* next = list->m_clusterLinks.m_next;
  return next != it.m_end ? PCluster::listOf(next) : nullptr;
}

// Moves to the first matching list from list on and begins it, or ends.
void enterMatchingList(PClusterObjectIterator& it, PInstanceList* list) {
  while (!clusterIterListMatches(it, list)) {
    list = listAfter(it, list);
  }
  if (list != nullptr) {
    clusterIterBeginList(it, list);
  } else {
    it.m_list = nullptr;
    it.m_cursor = PLiveObjectCursor{};
  }
}

} // namespace

PClusterObjectIterator::PClusterObjectIterator(const PCluster& cluster, const PClassDescriptor& wanted) {
  start(cluster, wanted);
}

void PClusterObjectIterator::start(const PCluster& cluster, const PClassDescriptor& wanted) {
  m_cursor = PLiveObjectCursor{};
  m_end = &cluster.m_instanceLists;
  m_wanted = &wanted;
  enterMatchingList(*this, cluster.firstList());
}

void PClusterObjectIterator::next() {
  if (m_cursor.m_remaining == 0) {
    return;
  }
  advanceLiveObjects(m_cursor, 1);
  if (m_cursor.m_remaining > 0) {
    return;
  }
  enterMatchingList(*this, listAfter(*this, m_list));
}

// ---- Reflection and script methods ----

namespace {

// The script methods' bodies, in the signatures scripts see.
PTypedObject scriptCreate(PCluster& cluster, const PClassDescriptor& cls) {
  return cluster.create(const_cast<PClassDescriptor*>(&cls));
}
PResult scriptDeleteObject(PCluster& cluster, PBase* object) { return cluster.deleteObject(object); }
void scriptDeleteInstancesOfType(PCluster& cluster, const PClassDescriptor& cls) { cluster.deleteInstancesOfType(&cls); }
void scriptAbsorb(PCluster& cluster, PCluster& other) { cluster.absorb(&other); }

void addMethodOnce(PClassDescriptor& d, PClassCallable& record, const char* name, PCaller* caller) {
  if (d.findOwnMethod(name) == nullptr) {
    d.addMethod(record, name, caller);
  }
}

void registerCluster(PClassDescriptor& d) {
  static PMethodCallerConcrete<decltype(&scriptCreate)> create(scriptCreate);
  static PMethodCallerConcrete<decltype(&scriptDeleteObject), true> deleteObject(scriptDeleteObject);
  static PMethodCallerConcrete<decltype(&scriptDeleteInstancesOfType)> deleteInstancesOfType(scriptDeleteInstancesOfType);
  static PMethodCallerConcrete<decltype(&scriptAbsorb)> absorb(scriptAbsorb);
  static PClassCallable records[4];
  addMethodOnce(d, records[0], "create", &create);
  addMethodOnce(d, records[1], "deleteObject", &deleteObject);
  addMethodOnce(d, records[2], "deleteInstancesOfType", &deleteInstancesOfType);
  addMethodOnce(d, records[3], "absorb", &absorb);
}

class PClusterDescriptor final : public PClassDescriptorAbstract<PCluster, PBase> {
public:
  PClusterDescriptor() : PClassDescriptorAbstract("PCluster", registerCluster) {}
};

} // namespace

PClassDescriptor& PCluster::staticClassDescriptor() {
  static PClusterDescriptor descriptor;
  return descriptor;
}

} // namespace Radad
