#include "engine/world/world.h"

#include <gtest/gtest.h>

#include <cstring>
#include <lua5.2/lua.hpp>
#include <vector>

#include "engine/cluster/instance_list.h"
#include "engine/reflection/dynamic_class.h"
#include "engine/reflection/namespace.h"
#include "engine/reflection/reflection_test_fixtures.h"
#include "engine/script/scripting.h"

namespace Radad {
namespace {

using namespace Fixtures;

// An instance list over caller storage; freeSlots are chained in ascending order.
struct TestList {
  TestList(PClassDescriptor& cls, uint32_t capacity, std::vector<uint32_t> freeSlots = {})
      : storage(static_cast<size_t>(capacity) * cls.m_size + 16, 0) {
    list.m_class = &cls;
    list.m_storage = storage.data();
    list.m_firstBase = storage.data() + cls.m_offsetToBaseInAllocatedBlock;
    list.m_capacity = capacity;
    list.m_liveCount = capacity - static_cast<uint32_t>(freeSlots.size());
    const uint32_t width = freeSlotIndexWidth(cls.m_size);
    list.m_firstFree = freeSlotTerminator(list);
    for (size_t i = freeSlots.size(); i-- > 0;) {
      writeFreeSlotIndex(storage.data() + static_cast<size_t>(freeSlots[i]) * cls.m_size, width, list.m_firstFree);
      list.m_firstFree = freeSlots[i];
    }
  }
  std::vector<uint8_t> storage;
  PInstanceList list;
};

class WorldTest : public ::testing::Test {
protected:
  void SetUp() override {
    initializeTestRegistry();
    ASSERT_EQ(kResultOk, m_world.prepareClassTable());
  }
  PWorld m_world;
};

TEST_F(WorldTest, ClassesAreNumberedInPreorder) {
  const int32_t a = HierA::staticClassDescriptor().m_classIndex;
  ASSERT_GE(a, 0);
  const int32_t b = HierB::staticClassDescriptor().m_classIndex;
  const int32_t c = HierC::staticClassDescriptor().m_classIndex;
  EXPECT_EQ(a + 1, std::min(b, c));
  EXPECT_EQ(a + 2, std::max(b, c));
  EXPECT_LT(b, c);  // B registered first
  EXPECT_GT(numberedClassCount(), 10u);
  EXPECT_EQ(m_world.tableLength(), numberedClassCount() + 1);
  EXPECT_EQ(1, m_world.entry(static_cast<uint32_t>(b))->m_depth - m_world.entry(static_cast<uint32_t>(a))->m_depth);
  // Every numbered class of the subtree lies in A.index + 1 ... A.index + descendants.
  const int32_t d = HierD::staticClassDescriptor().m_classIndex;
  EXPECT_TRUE(d < a || d > c);
  // Classes outside the global namespace are not numbered.
  PClassDescriptorDynamic dynamic(nullptr, "FixtureWorldUnnumbered", &HierB::staticClassDescriptor());
  EXPECT_EQ(-1, dynamic.m_classIndex);
}

TEST_F(WorldTest, ListsCountForTheirClassAndEveryAncestorOnly) {
  TestList b(HierB::staticClassDescriptor(), 5);
  m_world.addInstanceList(b.list);
  EXPECT_EQ(5u, m_world.getInstanceCount(HierB::staticClassDescriptor()));
  EXPECT_EQ(5u, m_world.getInstanceCount(HierA::staticClassDescriptor()));
  EXPECT_EQ(0u, m_world.getInstanceCount(HierC::staticClassDescriptor()));
  const auto* entryA = m_world.entry(static_cast<uint32_t>(HierA::staticClassDescriptor().m_classIndex));
  EXPECT_EQ(1u, entryA->m_listTotal);

  // The walk over A's subtree meets the list; the one over C does not.
  PWorldClassWalker walker;
  beginClassWalk(walker, m_world, HierA::staticClassDescriptor());
  EXPECT_EQ(&b.list, walker.next());
  EXPECT_EQ(nullptr, walker.next());
  beginClassWalk(walker, m_world, HierC::staticClassDescriptor());
  EXPECT_EQ(nullptr, walker.next());

  m_world.removeInstanceList(b.list);
  EXPECT_EQ(0u, m_world.getInstanceCount(HierA::staticClassDescriptor()));
  EXPECT_EQ(0u, entryA->m_listTotal);
  m_world.removeInstanceList(b.list);  // not in the world any more: nothing changes
  EXPECT_EQ(0u, m_world.getInstanceCount(HierA::staticClassDescriptor()));
}

TEST_F(WorldTest, UnnumberedClassCountsLiveObjectsOfItsOwnLists) {
  PNamespace cluster;
  PClassDescriptorDynamic dynamic(&cluster, "FixtureWorldDynamic", &HierB::staticClassDescriptor());
  addToNamespace(&dynamic);  // enters the class lookup
  TestList mine(dynamic, 6, {1, 4});
  TestList parent(HierB::staticClassDescriptor(), 3);
  m_world.addInstanceList(mine.list);
  m_world.addInstanceList(parent.list);
  EXPECT_EQ(4u, m_world.getInstanceCount(dynamic));
  EXPECT_EQ(9u, m_world.getInstanceCount(HierB::staticClassDescriptor()));  // slots, freed ones included

  lua_State* state = luaL_newstate();
  PScripting::registerObjectBinding(state);
  EXPECT_EQ(4, m_world.pushObjectsOfClass(state, "FixtureWorldDynamic"));
  ASSERT_EQ(4, lua_gettop(state));
  const uint32_t live[] = {0, 2, 3, 5};
  for (int i = 0; i < 4; ++i) {
    PScripting::PRadadObject* object = PScripting::testRadadObject(state, i + 1);
    ASSERT_NE(nullptr, object);
    EXPECT_EQ(mine.list.m_firstBase + live[i] * dynamic.m_size, object->m_base);
    EXPECT_EQ(&dynamic, object->m_class);
  }
  EXPECT_EQ(-1, m_world.pushObjectsOfClass(state, "NoClassOfThisName"));
  EXPECT_EQ(-1, m_world.pushObjectsOfClass(state, "FixtureC"));  // no instance
  lua_close(state);

  PWorld::staticClassDescriptor().makeReady();
  EXPECT_NE(nullptr, PWorld::staticClassDescriptor().findOwnMethod("getInstanceCount"));
  m_world.removeInstanceList(mine.list);
  m_world.removeInstanceList(parent.list);
}

TEST(InstanceListTest, FreeSlotChainsUseTheIndexWidthOfTheClassSize) {
  initializeTestRegistry();
  TestList two(Small2::staticClassDescriptor(), 4, {1, 3});
  EXPECT_EQ(0xFFFFu, freeSlotTerminator(two.list));
  EXPECT_EQ(2u, freeSlotIndexWidth(2));
  EXPECT_EQ(1u, freeSlotIndexWidth(1));
  EXPECT_EQ(4u, freeSlotIndexWidth(8));
  EXPECT_EQ(two.list.m_firstBase + 2, popFreeSlot(two.list));
  EXPECT_EQ(3u, two.list.m_firstFree);
  EXPECT_EQ(two.list.m_firstBase + 6, popFreeSlot(two.list));
  EXPECT_EQ(0xFFFFu, two.list.m_firstFree);
  EXPECT_EQ(nullptr, popFreeSlot(two.list));
}

TEST(InstanceListTest, LiveObjectCursorSkipsFreeRuns) {
  initializeTestRegistry();
  struct Case {
    uint32_t capacity;
    std::vector<uint32_t> freeSlots;
    std::vector<uint32_t> live;
  } cases[] = {
      {5, {0, 1}, {2, 3, 4}},
      {5, {3, 4}, {0, 1, 2}},
      {6, {1, 2, 4}, {0, 3, 5}},
      {3, {}, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    TestList list(Covered::staticClassDescriptor(), c.capacity, c.freeSlots);
    PLiveObjectCursor cursor;
    beginLiveObjects(cursor, list.list);
    std::vector<uint32_t> seen;
    while (cursor.m_remaining > 0) {
      seen.push_back(static_cast<uint32_t>((static_cast<uint8_t*>(cursor.object()) - list.list.m_firstBase) /
                                           Covered::staticClassDescriptor().m_size));
      advanceLiveObjects(cursor, 1);
    }
    EXPECT_EQ(c.live, seen);
    beginLiveObjects(cursor, list.list);
    advanceLiveObjects(cursor, 2);
    ASSERT_EQ(1u, cursor.m_remaining);
    EXPECT_EQ(c.live[2], cursor.m_index);
  }
}

} // namespace
} // namespace Radad
