#include "engine/cluster/cluster.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <thread>

#include <algorithm>
#include <cstring>
#include <lua5.2/lua.hpp>
#include <vector>

#include "engine/reflection/caller.h"
#include "engine/reflection/builtin_types.h"
#include "engine/reflection/class_templates.h"
#include "engine/reflection/data_member.h"
#include "engine/reflection/dynamic_class.h"
#include "engine/reflection/reflection_test_fixtures.h"
#include "engine/script/scripting.h"
#include "engine/world/world.h"

namespace Radad {
namespace {

using namespace Fixtures;

// A one-byte class: 1-byte free-chain indices.
struct Tiny : PBase {
  uint8_t m_v = 9;
  static PClassDescriptor& staticClassDescriptor() {
    static PClassDescriptorConcrete<Tiny> d("ClusterTestTiny", [](PClassDescriptor& cls) {
      static PClassDataMember v(cls, PTypeDefault<PUInt8>::getType(), "m_v", 0, 0);
    });
    return d;
  }
};
static_assert(sizeof(Tiny) == 1);

// Counts destructor runs.
struct Counted : PBase {
  virtual ~Counted() { ++s_destroyed; }
  int32_t m_value = 5;
  static inline int32_t s_destroyed = 0;
  static PClassDescriptor& staticClassDescriptor() {
    static PClassDescriptorConcrete<Counted> d("ClusterTestCounted", [](PClassDescriptor&) {});
    return d;
  }
};

// Used by the pool tests only, so no other test's pools interfere.
struct Pooled : PBase {
  int32_t m_value = 77;
  static PClassDescriptor& staticClassDescriptor() {
    static PClassDescriptorConcrete<Pooled> d("ClusterTestPooled", [](PClassDescriptor&) {});
    return d;
  }
};

class ClusterTest : public ::testing::Test {
protected:
  void SetUp() override { initializeTestRegistry(); }

  static std::vector<uint32_t> liveIndices(const PInstanceList& list) {
    std::vector<uint32_t> seen;
    PLiveObjectCursor cursor;
    beginLiveObjects(cursor, list);
    while (cursor.m_remaining > 0) {
      seen.push_back(cursor.m_index);
      advanceLiveObjects(cursor, 1);
    }
    return seen;
  }
  static void* objectAt(const PInstanceList& list, uint32_t index) {
    return list.m_firstBase + static_cast<size_t>(index) * list.m_class->m_size;
  }
};

TEST_F(ClusterTest, AllocateInstanceListRefusesUnusableRequests) {
  PCluster cluster;
  PClassDescriptor& b = HierB::staticClassDescriptor();
  struct Case {
    uint32_t bytes;
    uint32_t count;
    PClassDescriptor* cls;
    const char* message;
  } cases[] = {
      {0, 1, &b, nullptr},
      {64, 0, &b, nullptr},
      {64, 1, &AbstractThing::staticClassDescriptor(), "Class 'FixtureAbstract' is abstract"},
      {b.m_size * 3 - 1, 3, &b, "Trying to allocate list of 3 'FixtureB' instances in"},
  };
  for (const Case& c : cases) {
    MessageLog log;
    EXPECT_EQ(nullptr, cluster.allocateInstanceList(c.bytes, c.count, c.cls, 0)) << c.bytes << " " << c.count;
    if (c.message != nullptr) {
      EXPECT_TRUE(log.contains(c.message)) << c.message;
    }
  }
  EXPECT_EQ(nullptr, cluster.firstList());

  PInstanceList* list = cluster.allocateInstanceList(b.m_size * 2, 2, &b, 40);
  ASSERT_NE(nullptr, list);
  EXPECT_EQ(2u, list->m_capacity);
  EXPECT_EQ(2u, list->m_liveCount);
  EXPECT_EQ(40u, list->m_spareBytes);
  EXPECT_EQ(1, list->m_ownsStorage);
  EXPECT_EQ(&cluster, list->m_cluster);
  EXPECT_EQ(&cluster, clusterNamespace(*list));
  EXPECT_EQ(list, cluster.firstList());
}

TEST_F(ClusterTest, CreatedObjectsAreDefaultConstructedAndIteratedBySubtree) {
  PCluster cluster;
  auto* b = static_cast<HierB*>(cluster.createObjects(2, &HierB::staticClassDescriptor(), 0));
  auto* d = static_cast<HierD*>(cluster.createObjects(1, &HierD::staticClassDescriptor(), 0));
  auto* c = static_cast<HierC*>(cluster.createObjects(3, &HierC::staticClassDescriptor(), 0));
  const PTypedObject a = cluster.create(&HierA::staticClassDescriptor());
  ASSERT_TRUE(b && d && c && a.m_base);
  EXPECT_EQ(&HierA::staticClassDescriptor(), a.m_class);
  b[1].m_b = 12;
  EXPECT_EQ(0, b[0].m_b);
  PCluster empty;
  PClusterObjectIterator none(empty, HierA::staticClassDescriptor());
  EXPECT_FALSE(none.valid());

  std::vector<void*> seen;
  for (PClusterObjectIterator it(cluster, HierA::staticClassDescriptor()); it.valid(); it.next()) {
    seen.push_back(it.object());
  }
  const std::vector<void*> expected = {&b[0], &b[1], &c[0], &c[1], &c[2], a.m_base};
  EXPECT_EQ(expected, seen);

  seen.clear();
  for (PClusterObjectIterator it(cluster, HierC::staticClassDescriptor()); it.valid(); it.next()) {
    seen.push_back(it.object());
  }
  EXPECT_EQ((std::vector<void*>{&c[0], &c[1], &c[2]}), seen);

  // Deleting C's objects leaves no C to visit.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(kResultOk, cluster.deleteObject(&c[i]));
  }
  EXPECT_FALSE(PClusterObjectIterator(cluster, HierC::staticClassDescriptor()).valid());
}

TEST_F(ClusterTest, DeleteObjectResults) {
  PCluster cluster;
  PClassDescriptor& cls = Covered::staticClassDescriptor();
  auto* objects = static_cast<uint8_t*>(cluster.createObjects(4, &cls, 0));
  ASSERT_NE(nullptr, objects);
  PInstanceList* list = cluster.firstList();
  int32_t outside = 0;
  EXPECT_EQ(kResultNullArgument, cluster.deleteObject(nullptr));
  EXPECT_EQ(kResultNotFound, cluster.deleteObject(&outside));
  EXPECT_EQ(kResultRefused, cluster.deleteObject(objects + 1));
  EXPECT_EQ(kResultOk, cluster.deleteObject(objects + cls.m_size));
  EXPECT_EQ(kResultDuplicate, cluster.deleteObject(objects + cls.m_size));
  EXPECT_EQ(3u, list->m_liveCount);
  EXPECT_EQ(kResultOutOfRange, list->deleteObject(&outside));
  EXPECT_EQ(kResultNullArgument, list->deleteObject(nullptr));
  EXPECT_EQ(nullptr, list->getObject(1));
  EXPECT_EQ(objects, list->getObject(0));
  EXPECT_EQ(nullptr, list->getObject(4));
}

TEST_F(ClusterTest, DeletesInAnyOrderKeepTheChainAscending) {
  const std::vector<std::vector<uint32_t>> orders = {
      {5, 1, 3}, {0, 7, 6, 1}, {7, 6, 5, 4, 3, 2, 1}, {2, 4, 0, 6}, {3},
  };
  for (const auto& order : orders) {
    PCluster cluster;
    ASSERT_NE(nullptr, cluster.createObjects(8, &Covered::staticClassDescriptor(), 0));
    PInstanceList& list = *cluster.firstList();
    for (uint32_t index : order) {
      ASSERT_EQ(kResultOk, list.deleteObject(objectAt(list, index)));
    }
    std::vector<uint32_t> live;
    for (uint32_t i = 0; i < 8; ++i) {
      if (std::find(order.begin(), order.end(), i) == order.end()) {
        live.push_back(i);
      }
    }
    EXPECT_EQ(live, liveIndices(list));
    // The chain holds exactly the deleted slots, ascending.
    std::vector<uint32_t> chain;
    for (uint32_t i = list.m_firstFree; i < list.m_capacity; i = readFreeSlotIndex(list.m_storage + i * 8, 4)) {
      chain.push_back(i);
    }
    std::vector<uint32_t> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, chain);
    std::vector<void*> seen;
    for (PClusterObjectIterator it(cluster, Covered::staticClassDescriptor()); it.valid(); it.next()) {
      seen.push_back(it.object());
    }
    ASSERT_EQ(live.size(), seen.size());
    for (size_t i = 0; i < live.size(); ++i) {
      EXPECT_EQ(objectAt(list, live[i]), seen[i]);
    }
  }
}

TEST_F(ClusterTest, NarrowChainsRefuseSlotsTheirIndexCannotHold) {
  struct Case {
    PClassDescriptor* cls;
    uint32_t capacity;
    uint32_t terminator;
  } cases[] = {
      {&Tiny::staticClassDescriptor(), 300, 0xFF},
      {&Small2::staticClassDescriptor(), 65600, 0xFFFF},
  };
  for (const Case& c : cases) {
    PCluster cluster;
    ASSERT_NE(nullptr, cluster.createObjects(c.capacity, c.cls, 0));
    PInstanceList& list = *cluster.firstList();
    EXPECT_EQ(c.terminator, list.m_firstFree);
    // Every slot is visited, also those at and beyond the terminator index.
    EXPECT_EQ(c.capacity, liveIndices(list).size());
    EXPECT_EQ(kResultRefused, list.deleteObject(objectAt(list, c.terminator)));
    EXPECT_EQ(kResultRefused, list.deleteObject(objectAt(list, c.capacity - 1)));
    EXPECT_EQ(c.capacity, list.m_liveCount);
    EXPECT_EQ(kResultOk, list.deleteObject(objectAt(list, c.terminator - 1)));
    EXPECT_EQ(kResultOk, list.deleteObject(objectAt(list, 0)));
    const std::vector<uint32_t> live = liveIndices(list);
    ASSERT_EQ(c.capacity - 2, live.size());
    EXPECT_EQ(1u, live.front());
    EXPECT_EQ(c.capacity - 1, live.back());
    EXPECT_EQ(c.terminator, live[c.terminator - 2]);  // the slot after the freed one
    EXPECT_EQ(objectAt(list, c.terminator), list.getObject(c.terminator));
  }
}

TEST_F(ClusterTest, EmptiedListsAreFreedUnlessPooledAndCompiled) {
  PCluster cluster;
  ASSERT_EQ(kResultOk, cluster.addPooledBlock(256, 4));
  PClassDescriptor& compiled = Covered::staticClassDescriptor();
  auto* dynamic = new PClassDescriptorDynamic(&cluster, "ClusterTestDynamic", &HierB::staticClassDescriptor());
  addToNamespace(dynamic);
  EXPECT_EQ(dynamic, cluster.getClassDescriptor("ClusterTestDynamic"));

  void* pooled = cluster.createObjects(1, &compiled, 0);
  void* pooledDynamic = cluster.createObjects(1, dynamic, 0);
  ASSERT_TRUE(pooled && pooledDynamic);
  EXPECT_TRUE(cluster.inPooledBlock(pooled));
  EXPECT_TRUE(cluster.inPooledBlock(pooledDynamic));
  EXPECT_EQ(0, cluster.firstList()->m_ownsStorage);
  // Too large for the block: an own allocation.
  void* heap = cluster.createObjects(64, &compiled, 0);
  ASSERT_NE(nullptr, heap);
  EXPECT_FALSE(cluster.inPooledBlock(heap));

  EXPECT_EQ(kResultOk, cluster.deleteObject(pooled));
  EXPECT_EQ(kResultOk, cluster.deleteObject(pooledDynamic));
  PInstanceList* first = cluster.firstList();
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(&compiled, first->m_class);  // stays, empty
  EXPECT_EQ(0u, first->m_liveCount);
  PInstanceList* second = cluster.nextList(first);
  ASSERT_NE(nullptr, second);
  EXPECT_EQ(64u, second->m_capacity);  // the dynamic list went
  for (uint32_t i = 0; i < 64; ++i) {
    ASSERT_EQ(kResultOk, cluster.deleteObject(objectAt(*second, i)));
  }
  EXPECT_EQ(nullptr, cluster.nextList(first));
  // The cluster deletes its dynamic class when it dies.
}

TEST_F(ClusterTest, DeleteInstancesOfTypeTakesTheExactClassOnly) {
  PCluster cluster;
  cluster.createObjects(2, &HierA::staticClassDescriptor(), 0);
  cluster.createObjects(2, &HierB::staticClassDescriptor(), 0);
  cluster.createObjects(1, &HierA::staticClassDescriptor(), 0);
  cluster.deleteInstancesOfType(&HierA::staticClassDescriptor());
  ASSERT_NE(nullptr, cluster.firstList());
  EXPECT_EQ(&HierB::staticClassDescriptor(), cluster.firstList()->m_class);
  EXPECT_EQ(nullptr, cluster.nextList(cluster.firstList()));
}

TEST_F(ClusterTest, DestroyingListsRunsDestructorsOfConstructedObjectsOnly) {
  PCluster cluster;
  ASSERT_NE(nullptr, cluster.createObjects(3, &Counted::staticClassDescriptor(), 0));
  ASSERT_NE(nullptr, cluster.createObjects(2, &Counted::staticClassDescriptor(), 0));
  Counted::s_destroyed = 0;  // building the class's images ran destructors too
  PInstanceList* raw = cluster.nextList(cluster.firstList());
  raw->m_objectsConstructed = 0;  // as a load leaves raw file data
  EXPECT_EQ(kResultOk, cluster.deleteObject(cluster.firstList()->m_firstBase));
  EXPECT_EQ(1, Counted::s_destroyed);
  cluster.destroyInstanceLists();
  EXPECT_EQ(3, Counted::s_destroyed);
  EXPECT_EQ(nullptr, cluster.firstList());
  // The cluster stays usable.
  EXPECT_NE(nullptr, cluster.createObjects(1, &Covered::staticClassDescriptor(), 0));
}

TEST_F(ClusterTest, AbsorbMovesListsBlocksAndWorldCounts) {
  PWorld world;
  ASSERT_EQ(kResultOk, world.prepareClassTable());
  PClassDescriptor& b = HierB::staticClassDescriptor();
  auto* target = new PCluster;
  auto* source = new PCluster;
  world.addCluster(*target);
  world.addCluster(*source);
  ASSERT_EQ(kResultOk, source->addPooledBlock(512, 2));
  target->createObjects(1, &b, 0);
  auto* moved = static_cast<HierB*>(source->createObjects(3, &b, 0));
  ASSERT_NE(nullptr, moved);
  moved[2].m_b = 42;
  EXPECT_EQ(4u, world.getInstanceCount(b));

  EXPECT_EQ(kResultOk, target->absorb(source));
  EXPECT_EQ(nullptr, source->firstList());
  EXPECT_EQ(nullptr, source->m_pooledBlocks);
  EXPECT_TRUE(target->inPooledBlock(moved));
  PInstanceList* second = target->nextList(target->firstList());
  ASSERT_NE(nullptr, second);
  EXPECT_EQ(target, second->m_cluster);
  EXPECT_EQ(4u, world.getInstanceCount(b));
  delete source;  // its pool and blocks are gone; the moved objects are not
  EXPECT_EQ(42, moved[2].m_b);
  EXPECT_EQ(kResultOk, target->deleteObject(&moved[0]));
  EXPECT_EQ(kResultNullArgument, target->absorb(nullptr));
  delete target;
  EXPECT_EQ(0u, world.getInstanceCount(b));
  EXPECT_TRUE(world.m_clusters.isEmpty());
}

TEST_F(ClusterTest, WorldsTakeAndLetGoOfClusters) {
  PClassDescriptor& c = HierC::staticClassDescriptor();
  PCluster cluster;
  cluster.createObjects(2, &c, 0);
  auto* first = new PWorld;
  PWorld second;
  ASSERT_EQ(kResultOk, first->prepareClassTable());
  ASSERT_EQ(kResultOk, second.prepareClassTable());
  first->addCluster(cluster);
  first->addCluster(cluster);  // already there: counted once
  EXPECT_EQ(2u, first->getInstanceCount(c));
  cluster.createObjects(1, &c, 0);  // a list made in a world joins it
  EXPECT_EQ(3u, first->getInstanceCount(c));
  second.addCluster(cluster);
  EXPECT_EQ(0u, first->getInstanceCount(c));
  EXPECT_EQ(3u, second.getInstanceCount(c));
  EXPECT_EQ(&second, cluster.m_world);
  first->removeCluster(cluster);  // not its world: nothing happens
  EXPECT_EQ(&second, cluster.m_world);
  second.removeCluster(cluster);
  EXPECT_EQ(nullptr, cluster.m_world);
  EXPECT_EQ(0u, second.getInstanceCount(c));
  // A world that dies first lets its clusters go.
  first->addCluster(cluster);
  delete first;
  EXPECT_EQ(nullptr, cluster.m_world);
}

// Destroys a long chain on a small stack.
void* destroyChain(void* head) {
  delete static_cast<PCluster*>(head);
  return nullptr;
}

TEST_F(ClusterTest, DestroyingAChainDoesNotRecurse) {
  auto* head = new PCluster;
  PCluster* last = head;
  // Deep enough that a destructor recursing once per cluster would overrun the stack.
  constexpr int kChain = 5000;
  for (int i = 0; i < kChain; ++i) {
    auto* next = new PCluster;
    ASSERT_NE(nullptr, next);
    if (i % 1000 == 0) {
      next->createObjects(1, &Covered::staticClassDescriptor(), 0);
    }
    last->appendToChain(next);
    last = next;
  }
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, 128 * 1024);
  pthread_t thread;
  ASSERT_EQ(0, pthread_create(&thread, &attributes, destroyChain, head));
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
}

TEST_F(ClusterTest, PoolsHandOutDefaultObjectsSlotBySlot) {
  PClassDescriptor& cls = Pooled::staticClassDescriptor();
  EXPECT_EQ(nullptr, PInstanceList::createPool(0, cls));
  EXPECT_EQ(nullptr, PInstanceList::createPool(256, Tiny::staticClassDescriptor()));
  PInstanceList* pool = PInstanceList::createPool(2, cls);
  ASSERT_NE(nullptr, pool);
  EXPECT_EQ(0u, pool->m_liveCount);
  EXPECT_EQ(0u, pool->m_firstFree);
  EXPECT_EQ(nullptr, pool->m_cluster);
  auto* first = static_cast<Pooled*>(PInstanceList::allocateFromPools(cls));
  auto* second = static_cast<Pooled*>(PInstanceList::allocateFromPools(cls));
  auto* third = static_cast<Pooled*>(PInstanceList::allocateFromPools(cls));
  EXPECT_EQ(static_cast<void*>(pool->m_firstBase), first);
  EXPECT_EQ(first + 1, second);
  ASSERT_NE(nullptr, third);
  EXPECT_EQ(77, third->m_value);
  EXPECT_EQ(2u, pool->m_liveCount);
  EXPECT_EQ(kResultOk, pool->deleteObject(first));
  EXPECT_EQ(first, PInstanceList::allocateFromPools(cls));  // the freed slot comes back first
  PInstanceList::destroyPools();
}

// A class only the concurrent pool test uses.
struct PooledShared : PBase {
  int32_t m_value = 3;
  static PClassDescriptor& staticClassDescriptor() {
    static PClassDescriptorConcrete<PooledShared> d("ClusterTestPooledShared", [](PClassDescriptor&) {});
    return d;
  }
};

TEST_F(ClusterTest, PoolsServeSeveralThreadsWithDistinctObjects) {
  PClassDescriptor& cls = PooledShared::staticClassDescriptor();
  cls.makeReady();
  constexpr int kEach = 700;  // more than one pool of 1024 between them
  std::vector<void*> got[2];
  std::thread workers[2];
  for (int t = 0; t < 2; ++t) {
    workers[t] = std::thread([&cls, &mine = got[t]] {
      for (int i = 0; i < kEach; ++i) {
        mine.push_back(PInstanceList::allocateFromPools(cls));
      }
    });
  }
  for (std::thread& w : workers) {
    w.join();
  }
  std::vector<void*> all = got[0];
  all.insert(all.end(), got[1].begin(), got[1].end());
  EXPECT_EQ(std::count(all.begin(), all.end(), nullptr), 0);
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all.end(), std::adjacent_find(all.begin(), all.end()));
  PInstanceList::destroyPools();
}

TEST_F(ClusterTest, ScriptMethodsAreRegisteredOnce) {
  PClassDescriptor& d = PCluster::staticClassDescriptor();
  d.makeReady();
  const char* names[] = {"create", "deleteObject", "deleteInstancesOfType", "absorb"};
  for (const char* name : names) {
    EXPECT_NE(nullptr, d.findOwnMethod(name)) << name;
  }
  EXPECT_TRUE(d.hasFlags(kClassAbstract));

  PCluster cluster;
  lua_State* state = luaL_newstate();
  PScripting::registerObjectBinding(state);
  auto* clusterBase = reinterpret_cast<uint8_t*>(&cluster) + compiledOffsetToBase<PCluster>();
  auto* classBase = reinterpret_cast<uint8_t*>(&HierD::staticClassDescriptor()) + compiledOffsetToBase<PClassDescriptor>();
  PScripting::pushRadadObject(state, clusterBase, &d);
  PScripting::pushRadadObject(state, classBase, &PClassDescriptor::staticClassDescriptor());
  ASSERT_EQ(1, d.findOwnMethod("create")->m_caller->callFromScript(state));
  PScripting::PRadadObject* made = PScripting::testRadadObject(state, -1);
  ASSERT_NE(nullptr, made);
  EXPECT_EQ(&HierD::staticClassDescriptor(), made->m_class);
  EXPECT_EQ(cluster.firstList()->m_firstBase, made->m_base);
  lua_settop(state, 0);

  PScripting::pushRadadObject(state, clusterBase, &d);
  lua_pushnil(state);
  ASSERT_EQ(1, d.findOwnMethod("deleteObject")->m_caller->callFromScript(state));
  EXPECT_EQ(1.0, lua_tonumber(state, -1));
  lua_close(state);
}

} // namespace
} // namespace Radad
