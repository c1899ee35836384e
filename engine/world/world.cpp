#include "engine/world/world.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "engine/cluster/cluster.h"
#include "engine/cluster/instance_list.h"
#include "engine/reflection/caller.h"
#include "engine/reflection/class_templates.h"
#include "engine/reflection/namespace.h"
#include "engine/script/callers.h"
#include "engine/script/scripting.h"

namespace Radad {

namespace {

constinit std::atomic<uint32_t> g_numberedClasses{0};

struct NumberingRecord {
  PClassDescriptor* m_class;
  int32_t m_descendants;
  int32_t m_depth;
  int32_t m_parent;
  int32_t m_nextFree;
};

struct NumberingPass {
  NumberingRecord* m_records;
  int32_t m_count;  // the class-id counter: records 0..count-1, root at count
  uint32_t m_numbered;
};

bool isNumberable(const NumberingPass& pass, const PClassDescriptor* cls) {
  const int32_t id = cls->m_runtimeClassId;
  return id >= 0 && id < pass.m_count && pass.m_records[id].m_class == cls;
}

void collectClass(PClassDescriptor* cls, void* context) {
  auto* pass = static_cast<NumberingPass*>(context);
  const int32_t id = cls->m_runtimeClassId;
  if (id >= 0 && id < pass->m_count) {
    pass->m_records[id].m_class = cls;
    ++pass->m_numbered;
  }
}

// The ancestors that take part in the numbering: those of the global namespace.
int32_t numberedDepth(const PClassDescriptor* cls) {
  int32_t depth = 0;
  for (const PClassDescriptor* a = cls->m_parent; a != nullptr; a = a->m_parent) {
    if (a->m_classIndex >= 0) {
      ++depth;
    }
  }
  return depth;
}

} // namespace

PResult numberClasses() {
  NumberingPass pass{nullptr, PClassDescriptor::classIdCounter(), 0};
  const size_t bytes = (static_cast<size_t>(pass.m_count) + 1) * sizeof(NumberingRecord);
  pass.m_records = static_cast<NumberingRecord*>(engineAllocate(bytes, 8, -1));
  if (pass.m_records == nullptr) {
    return kResultOutOfMemory;
  }
  for (int32_t i = 0; i <= pass.m_count; ++i) {
    pass.m_records[i] = {nullptr, 0, -1, -1, -1};
  }
  pass.m_records[pass.m_count].m_nextFree = 0;
  forEachClassOf(GetGlobalNamespace(), collectClass, &pass);
  int32_t deepest = -1;
  for (int32_t id = 0; id < pass.m_count; ++id) {
    NumberingRecord& record = pass.m_records[id];
    if (record.m_class == nullptr) {
      continue;
    }
    // A super class outside the namespace is passed over: the class hangs
    // under its nearest numbered ancestor, so the preorder stays intact.
    record.m_parent = pass.m_count;
    record.m_depth = 0;
    bool nearest = true;
    for (PClassDescriptor* a = record.m_class->m_parent; a != nullptr; a = a->m_parent) {
      if (!isNumberable(pass, a)) {
        continue;
      }
      if (nearest) {
        record.m_parent = a->m_runtimeClassId;
        nearest = false;
      }
      ++record.m_depth;
      ++pass.m_records[a->m_runtimeClassId].m_descendants;
    }
    deepest = std::max(deepest, record.m_depth);
  }
  for (int32_t depth = 0; depth <= deepest; ++depth) {
    for (int32_t id = 0; id < pass.m_count; ++id) {
      NumberingRecord& record = pass.m_records[id];
      if (record.m_class == nullptr || record.m_depth != depth) {
        continue;
      }
      NumberingRecord& parent = pass.m_records[record.m_parent];
      record.m_class->m_classIndex = parent.m_nextFree;
      parent.m_nextFree += 1 + record.m_descendants;
      record.m_nextFree = record.m_class->m_classIndex + 1;
    }
  }
  g_numberedClasses.store(pass.m_numbered, std::memory_order_release);
  engineFree(pass.m_records);
  return kResultOk;
}

uint32_t numberedClassCount() { return g_numberedClasses.load(std::memory_order_acquire); }

PWorld::~PWorld() {
  // Clusters that outlive the world must not call back into it.
  for (PSimpleDoubleListLink* link = m_clusters.m_next; link != &m_clusters; link = link->m_next) {
    PCluster::ofWorldLink(link)->m_world = nullptr;
  }
  PSimpleDoubleList::unlinkAll(m_clusters);
  // Lists still in the chain end self-linked instead of pointing into the freed table.
  if (m_table != nullptr) {
    PSimpleDoubleList::unlinkAll(m_table[0].m_chain);
    engineFree(m_table);
  }
}

bool PWorld::isEntry(const PSimpleDoubleListLink* link) const {
  const auto* begin = reinterpret_cast<const uint8_t*>(m_table);
  const auto* at = reinterpret_cast<const uint8_t*>(link);
  return m_table != nullptr && at >= begin && at < begin + static_cast<size_t>(m_tableLength) * sizeof(PWorldClassEntry);
}

namespace {

struct DepthPass {
  PWorldClassEntry* m_table;
  uint32_t m_length;
};

void storeDepth(PClassDescriptor* cls, void* context) {
  auto* pass = static_cast<DepthPass*>(context);
  if (cls->m_classIndex >= 0 && static_cast<uint32_t>(cls->m_classIndex) < pass->m_length) {
    pass->m_table[cls->m_classIndex].m_depth = numberedDepth(cls);
  }
}

// The entry a list belongs behind: its most derived numbered class.
int32_t listEntryIndex(const PInstanceList& list, uint32_t length) {
  for (const PClassDescriptor* c = list.m_class; c != nullptr; c = c->m_parent) {
    if (c->m_classIndex >= 0 && static_cast<uint32_t>(c->m_classIndex) < length) {
      return c->m_classIndex;
    }
  }
  return -1;
}

PInstanceList* listOfWorldLink(PSimpleDoubleListLink* link) {
  return reinterpret_cast<PInstanceList*>(reinterpret_cast<uint8_t*>(link) - offsetof(PInstanceList, m_worldLinks));
}

} // namespace

PResult PWorld::prepareClassTable() {
  const uint32_t length = numberedClassCount() + 1;
  // Lists already in the chain are linked in again behind their entries.
  PSimpleDoubleListLink held;
  if (m_table != nullptr) {
    PSimpleDoubleListLink* link = m_table[0].m_chain.m_next;
    while (link != &m_table[0].m_chain) {
      PSimpleDoubleListLink* next = link->m_next;
      if (!isEntry(link)) {
        link->unlink();
        link->linkBefore(&held);
      }
      link = next;
    }
  }
  if (length != m_tableLength) {
    auto* table = static_cast<PWorldClassEntry*>(engineAllocate(length * sizeof(PWorldClassEntry), 8, -1));
    if (table == nullptr) {
      // The previous table stays: put the lists back.
      while (!held.isEmpty()) {
        PSimpleDoubleListLink* link = held.m_next;
        link->unlink();
        const int32_t index = listEntryIndex(*listOfWorldLink(link), m_tableLength);
        link->linkAfter(&m_table[index].m_chain);
      }
      return kResultOutOfMemory;
    }
    for (uint32_t i = 0; i < length; ++i) {
      ::new (&table[i]) PWorldClassEntry();
      if (i < m_tableLength) {
        table[i].m_instanceTotal = m_table[i].m_instanceTotal;
        table[i].m_listTotal = m_table[i].m_listTotal;
        table[i].m_depth = m_table[i].m_depth;
      }
    }
    engineFree(m_table);
    m_table = table;
    m_tableLength = length;
  }
  for (uint32_t i = 0; i < m_tableLength; ++i) {
    m_table[i].m_chain.m_next = &m_table[i].m_chain;
    m_table[i].m_chain.m_previous = &m_table[i].m_chain;
  }
  for (uint32_t i = 1; i < m_tableLength; ++i) {
    m_table[i].m_chain.linkBefore(&m_table[0].m_chain);
  }
  while (!held.isEmpty()) {
    PSimpleDoubleListLink* link = held.m_next;
    link->unlink();
    const int32_t index = listEntryIndex(*listOfWorldLink(link), m_tableLength);
    if (index >= 0) {
      link->linkAfter(&m_table[index].m_chain);
    }
  }
  DepthPass pass{m_table, m_tableLength};
  forEachClassOf(GetGlobalNamespace(), storeDepth, &pass);
  return kResultOk;
}

void PWorld::addInstanceList(PInstanceList& list) {
  bool linked = false;
  for (const PClassDescriptor* c = list.m_class; c != nullptr; c = c->m_parent) {
    if (c->m_classIndex < 0 || static_cast<uint32_t>(c->m_classIndex) >= m_tableLength) {
      continue;
    }
    PWorldClassEntry& e = m_table[c->m_classIndex];
    if (!linked) {
      list.m_worldLinks.unlink();
      list.m_worldLinks.linkAfter(&e.m_chain);
      linked = true;
    }
    e.m_instanceTotal += list.m_capacity;
    e.m_listTotal += 1;
  }
}

void PWorld::removeInstanceList(PInstanceList& list) {
  if (!list.m_worldLinks.isLinked()) {
    return;
  }
  list.m_worldLinks.unlink();
  for (const PClassDescriptor* c = list.m_class; c != nullptr; c = c->m_parent) {
    if (c->m_classIndex < 0 || static_cast<uint32_t>(c->m_classIndex) >= m_tableLength) {
      continue;
    }
    PWorldClassEntry& e = m_table[c->m_classIndex];
    e.m_instanceTotal -= list.m_capacity;
    e.m_listTotal -= 1;
  }
}

void PWorld::addCluster(PCluster& cluster) {
  if (cluster.m_world == this) {
    return;
  }
  if (cluster.m_world != nullptr) {
    cluster.m_world->removeCluster(cluster);
  }
  cluster.worldLink().linkAfter(&m_clusters);
  cluster.m_world = this;
  for (PInstanceList* list = cluster.firstList(); list != nullptr; list = cluster.nextList(list)) {
    addInstanceList(*list);
  }
}

void PWorld::removeCluster(PCluster& cluster) {
  if (cluster.m_world != this) {
    return;
  }
  cluster.worldLink().unlink();
  cluster.m_world = nullptr;
  for (PInstanceList* list = cluster.firstList(); list != nullptr; list = cluster.nextList(list)) {
    removeInstanceList(*list);
  }
}

uint32_t PWorld::getInstanceCount(const PClassDescriptor& cls) const {
  if (cls.m_classIndex >= 0 && static_cast<uint32_t>(cls.m_classIndex) < m_tableLength) {
    return m_table[cls.m_classIndex].m_instanceTotal;
  }
  const PClassDescriptor* ancestor = cls.m_parent;
  while (ancestor != nullptr && ancestor->m_classIndex < 0) {
    ancestor = ancestor->m_parent;
  }
  if (ancestor == nullptr || static_cast<uint32_t>(ancestor->m_classIndex) >= m_tableLength) {
    return 0;
  }
  PWorldClassWalker walker;
  beginClassWalk(walker, *this, *ancestor);
  uint32_t count = 0;
  while (PInstanceList* list = walker.next()) {
    if (list->m_class->isTypeOf(cls)) {
      count += list->m_liveCount;
    }
  }
  return count;
}

void beginClassWalk(PWorldClassWalker& walker, const PWorld& world, const PClassDescriptor& cls) {
  walker = PWorldClassWalker{};
  const PWorldClassEntry* e = cls.m_classIndex >= 0 ? world.entry(static_cast<uint32_t>(cls.m_classIndex)) : nullptr;
  if (e == nullptr) {
    return;
  }
  walker.m_world = &world;
  walker.m_depth = e->m_depth;
  walker.m_head = const_cast<PSimpleDoubleListLink*>(&e->m_chain);
  walker.m_position = e->m_chain.m_next;
}

PInstanceList* PWorldClassWalker::next() {
  while (m_position != nullptr && m_position != m_head) {
    PSimpleDoubleListLink* at = m_position;
    m_position = at->m_next;
    if (!m_world->isEntry(at)) {
      return listOfWorldLink(at);
    }
    // A subclass entry is passed over; the first entry that is not deeper ends the subtree.
    if (reinterpret_cast<const PWorldClassEntry*>(at)->m_depth <= m_depth) {
      m_position = nullptr;
    }
  }
  m_position = nullptr;
  return nullptr;
}

void forEachInstanceListOfClass(const PWorld& world, const PClassDescriptor& cls, PInstanceListVisitor visit,
                                void* context) {
  const PClassDescriptor* walkFrom = &cls;
  while (walkFrom != nullptr && walkFrom->m_classIndex < 0) {
    walkFrom = walkFrom->m_parent;
  }
  if (walkFrom == nullptr) {
    return;
  }
  const bool filter = walkFrom != &cls;
  PWorldClassWalker walker;
  beginClassWalk(walker, world, *walkFrom);
  while (PInstanceList* list = walker.next()) {
    if (list->m_liveCount != 0 && (!filter || list->m_class->isTypeOf(cls))) {
      visit(*list, context);
    }
  }
}

void forEachInstanceOfClass(const PWorld& world, const PClassDescriptor& cls, PInstanceVisitor visit, void* context) {
  struct Walk {
    PInstanceVisitor visit;
    void* context;
  } walk{visit, context};
  forEachInstanceListOfClass(world, cls, [](PInstanceList& list, void* argument) {
    const Walk& w = *static_cast<const Walk*>(argument);
    PLiveObjectCursor cursor;
    beginLiveObjects(cursor, list);
    while (cursor.m_remaining > 0) {
      w.visit(cursor.object(), list.m_class, w.context);
      advanceLiveObjects(cursor, 1);
    }
  }, &walk);
}

int32_t PWorld::pushObjectsOfClass(lua_State* state, const char* className) {
  PClassDescriptor* cls = classOf(findClassByName(className));
  if (cls == nullptr || getInstanceCount(*cls) == 0) {
    return -1;
  }
  const PClassDescriptor* walkFrom = cls;
  while (walkFrom != nullptr && walkFrom->m_classIndex < 0) {
    walkFrom = walkFrom->m_parent;
  }
  if (walkFrom == nullptr) {
    return -1;
  }
  int32_t pushed = 0;
  PWorldClassWalker walker;
  beginClassWalk(walker, *this, *walkFrom);
  while (PInstanceList* list = walker.next()) {
    if (!list->m_class->isTypeOf(*cls) || list->m_liveCount == 0) {
      continue;
    }
    PLiveObjectCursor cursor;
    beginLiveObjects(cursor, *list);
    while (cursor.m_remaining > 0) {
      PScripting::pushRadadObject(state, cursor.object(), list->m_class);
      ++pushed;
      advanceLiveObjects(cursor, 1);
    }
  }
  return pushed;
}

namespace {

// world:getInstanceCount(name): 0 for an unknown name.
uint32_t scriptGetInstanceCount(PWorld& world, const char* name) {
  PClassDescriptor* cls = classOf(findClassByName(name));
  return cls != nullptr ? world.getInstanceCount(*cls) : 0;
}

void registerWorld(PClassDescriptor& d) {
  static PMethodCallerConcrete<decltype(&scriptGetInstanceCount)> caller(scriptGetInstanceCount);
  static PClassCallable getInstanceCount;
  d.addMethod(getInstanceCount, "getInstanceCount", &caller);
}

class PWorldDescriptor final : public PClassDescriptorAbstract<PWorld, PBase> {
public:
  PWorldDescriptor() : PClassDescriptorAbstract("PWorld", registerWorld) {}
  void destructInPlace(void* base) override {
    reinterpret_cast<PWorld*>(static_cast<uint8_t*>(base) - compiledOffsetToBase<PWorld>())->~PWorld();
  }
  int32_t pushObjectsOfClass(void* object, lua_State* state, const char* className) override {
    return reinterpret_cast<PWorld*>(static_cast<uint8_t*>(object) - compiledOffsetToBase<PWorld>())
        ->pushObjectsOfClass(state, className);
  }
};

} // namespace

PClassDescriptor& PWorld::staticClassDescriptor() {
  static PWorldDescriptor descriptor;
  return descriptor;
}

} // namespace Radad
