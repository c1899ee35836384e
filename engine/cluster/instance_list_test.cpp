// Instance-list deletion against the plain chain walk on long random traces.
//
// The model keeps a copy of a list's slot bytes, first free index and live
// count and deletes by walking the free chain from its head to the freed slot's
// place, the way the chain is defined; it pops the head the same way. The real
// list and the model start from the same bytes and chain (including chains set
// up by hand that do not ascend all the way), take the same deletions, pops and
// head moves, and must agree on every result, every byte of storage, the first
// free index and the live count after each step: the chain decides which slot
// the next create takes.
#include "engine/cluster/instance_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "engine/cluster/cluster.h"
#include "engine/reflection/class_templates.h"
#include "engine/reflection/data_member.h"
#include "engine/reflection/reflection_test_fixtures.h"

namespace Radad {
namespace {

using namespace Fixtures;

// One byte per slot: 1-byte chain indices.
struct TraceByte : PBase {
  uint8_t m_v = 1;
  static PClassDescriptor& staticClassDescriptor() {
    static PClassDescriptorConcrete<TraceByte> d("InstanceListTraceByte", [](PClassDescriptor&) {});
    return d;
  }
};
static_assert(sizeof(TraceByte) == 1);

// Twelve bytes per slot: 4-byte chain indices in a slot that is not a power of two.
struct TraceWide : PBase {
  int32_t m_a = 1;
  int32_t m_b = 2;
  int32_t m_c = 3;
  static PClassDescriptor& staticClassDescriptor() {
    static PClassDescriptorConcrete<TraceWide> d("InstanceListTraceWide", [](PClassDescriptor&) {});
    return d;
  }
};

// Only the pool trace uses it, so no other test's pools interfere.
struct TracePooled : PBase {
  int32_t m_value = 41;
  static PClassDescriptor& staticClassDescriptor() {
    static PClassDescriptorConcrete<TracePooled> d("InstanceListTracePooled", [](PClassDescriptor&) {});
    return d;
  }
};

// The plain forms: a copy of the list's state changed by walking its chain.
struct ModelList {
  std::vector<uint8_t> bytes;
  uint32_t capacity = 0;
  uint32_t size = 0;
  uint32_t width = 0;
  uint32_t firstFree = 0;
  uint32_t liveCount = 0;

  uint32_t terminator() const { return freeSlotTerminatorOfWidth(width); }
  uint32_t link(uint32_t value) const { return value == terminator() ? 0xFFFFFFFFu : value; }
  uint32_t read(uint32_t slot) const { return readFreeSlotIndex(&bytes[size_t{slot} * size], width); }
  void write(uint32_t slot, uint32_t value) { writeFreeSlotIndex(&bytes[size_t{slot} * size], width, value); }

  // Deletion of the slot: walk from the head while the chain is below it.
  PResult erase(uint32_t index) {
    if (index >= terminator()) {
      return kResultRefused;
    }
    int64_t previous = -1;
    uint32_t next = link(firstFree);
    while (next < index && next < capacity) {
      previous = next;
      const uint32_t after = link(read(next));
      if (after <= next) {
        next = 0xFFFFFFFFu;
        break;
      }
      next = after;
    }
    if (next == index) {
      return kResultDuplicate;
    }
    write(index, next < capacity ? next : terminator());
    if (previous < 0) {
      firstFree = index;
    } else {
      write(static_cast<uint32_t>(previous), index);
    }
    --liveCount;
    return kResultOk;
  }
  // Whether a walk from the head meets the slot before the chain ends or stops ascending.
  bool chained(uint32_t index) const {
    uint32_t at = link(firstFree);
    while (at < index) {
      const uint32_t after = link(read(at));
      if (after <= at) {
        break;
      }
      at = after;
    }
    return at == index;
  }
  // The head slot, or -1 when the chain is empty; the head moves to its link.
  int64_t pop() {
    const uint32_t index = firstFree;
    if (index == terminator() || index >= capacity) {
      return -1;
    }
    firstFree = read(index);
    return index;
  }
};

class InstanceListTraceTest : public ::testing::Test {
protected:
  void SetUp() override { initializeTestRegistry(); }
};

// Lays a chain over the slots of both: the chosen slots linked in the given
// order, the last one ending in the terminator or in a stray value.
void layChain(PInstanceList& list, ModelList& model, const std::vector<uint32_t>& order, uint32_t last) {
  const uint32_t width = model.width;
  for (size_t i = 0; i < order.size(); ++i) {
    const uint32_t value = i + 1 < order.size() ? order[i + 1] : last;
    writeFreeSlotIndex(list.m_storage + size_t{order[i]} * model.size, width, value);
    model.write(order[i], value);
  }
  const uint32_t head = order.empty() ? last : order.front();
  list.m_firstFree = head;
  model.firstFree = head;
  list.m_liveCount = model.liveCount = model.capacity - static_cast<uint32_t>(order.size());
}

void expectSame(const PInstanceList& list, const ModelList& model, const char* what, size_t step) {
  ASSERT_EQ(model.firstFree, list.m_firstFree) << what << " at step " << step;
  ASSERT_EQ(model.liveCount, list.m_liveCount) << what << " at step " << step;
  ASSERT_EQ(0, std::memcmp(model.bytes.data(), list.m_storage, model.bytes.size())) << what << " at step " << step;
}

TEST_F(InstanceListTraceTest, DeletionAndPopsFollowThePlainChainWalk) {
  struct Case {
    PClassDescriptor* cls;
    uint32_t capacity;
    uint32_t steps;
  } cases[] = {
      {&TraceByte::staticClassDescriptor(), 40, 400},       // walked: below the indexed size
      {&TraceByte::staticClassDescriptor(), 300, 3000},     // 1-byte chain, slots past 254 refused
      {&Small2::staticClassDescriptor(), 1000, 4000},
      {&Small2::staticClassDescriptor(), 65700, 6000},      // 2-byte chain, slots past 65534 refused
      {&Covered::staticClassDescriptor(), 63, 600},
      {&Covered::staticClassDescriptor(), 64, 600},
      {&TraceWide::staticClassDescriptor(), 5000, 12000},
      {&TraceWide::staticClassDescriptor(), 70000, 8000},   // three bitmap levels
  };
  std::mt19937 random(20240611);
  for (const Case& c : cases) {
    for (int32_t round = 0; round < 3; ++round) {
      PClassDescriptor& cls = *c.cls;
      ModelList model;
      model.capacity = c.capacity;
      model.size = cls.m_size;
      model.width = freeSlotIndexWidth(cls.m_size);
      model.bytes.resize(size_t{c.capacity} * cls.m_size);
      for (uint8_t& b : model.bytes) {
        b = static_cast<uint8_t>(random());
      }
      std::vector<uint8_t> storage = model.bytes;
      PInstanceList list;
      list.m_class = &cls;
      ASSERT_TRUE(list.setStorage(c.capacity, storage.size(), storage.data()));
      list.m_objectsConstructed = 0;  // the slots hold bytes, not objects
      model.liveCount = c.capacity;
      model.firstFree = list.m_firstFree = model.terminator();
      const uint32_t chainable = std::min(c.capacity, model.terminator());

      // Start from a chain laid by hand: none, an ascending one, or one that
      // stops ascending (its tail is not on the chain as the walk sees it).
      if (round > 0) {
        std::vector<uint32_t> order;
        for (uint32_t i = 0; i < chainable; ++i) {
          if (random() % 4 == 0) order.push_back(i);
        }
        uint32_t last = model.terminator();
        if (round == 2 && order.size() > 4) {
          std::swap(order[order.size() / 2], order[order.size() - 1]);
          last = random() % 2 == 0 ? order[1] : c.capacity + 5;  // a loop back, or a stray index
        }
        layChain(list, model, order, last);
      }
      expectSame(list, model, "set-up", 0);

      for (uint32_t step = 1; step <= c.steps; ++step) {
        const uint32_t roll = random() % 100;
        if (roll < 80) {
          // Mostly live slots near the top of the order, some free ones, some refused.
          const uint32_t index = random() % 8 == 0 ? c.capacity - 1 - random() % std::min(c.capacity, 4u)
                                                   : static_cast<uint32_t>(random() % c.capacity);
          const PResult expected = model.erase(index);
          const PResult got = list.deleteObject(list.m_firstBase + size_t{index} * cls.m_size);
          ASSERT_EQ(expected, got) << "delete " << index << " of " << c.capacity << " at step " << step;
        } else if (roll < 95) {
          const int64_t expected = model.pop();
          void* got = popFreeSlot(list);
          ASSERT_EQ(expected < 0 ? nullptr : list.m_firstBase + expected * cls.m_size, got) << "pop at step " << step;
          if (got != nullptr) {
            ++list.m_liveCount;
            ++model.liveCount;
          }
        } else if (roll < 98) {
          // Another routine moved the head to a slot it chose (it may cut the chain short).
          const uint32_t head = random() % 3 == 0 ? model.terminator() : static_cast<uint32_t>(random() % chainable);
          list.m_firstFree = model.firstFree = head;
        } else {
          // Probing a freed slot and misaligned or outside addresses changes nothing.
          const uint32_t index = static_cast<uint32_t>(random() % c.capacity);
          EXPECT_EQ(model.chained(index), list.getObject(index) == nullptr) << index << " at step " << step;
          if (cls.m_size > 1) {
            EXPECT_EQ(kResultRefused, list.deleteObject(list.m_firstBase + size_t{index} * cls.m_size + 1));
          }
          EXPECT_EQ(kResultOutOfRange, list.deleteObject(list.m_storage + storage.size()));
        }
        expectSame(list, model, "trace", step);
      }
      list.destroyObjects();
    }
  }
}

TEST_F(InstanceListTraceTest, PoolsHandOutTheSlotThePlainChainGives) {
  PClassDescriptor& cls = TracePooled::staticClassDescriptor();
  cls.makeReady();
  PInstanceList::destroyPools();
  constexpr uint32_t kSlots = 700;
  PInstanceList* pools[2] = {PInstanceList::createPool(kSlots, cls), PInstanceList::createPool(kSlots, cls)};
  ASSERT_TRUE(pools[0] != nullptr && pools[1] != nullptr);
  ModelList models[2];
  for (int32_t p = 0; p < 2; ++p) {
    models[p].capacity = kSlots;
    models[p].size = cls.m_size;
    models[p].width = freeSlotIndexWidth(cls.m_size);
    models[p].bytes.assign(pools[p]->m_storage, pools[p]->m_storage + size_t{kSlots} * cls.m_size);
    models[p].firstFree = pools[p]->m_firstFree;
  }
  std::mt19937 random(77);
  std::vector<std::pair<int32_t, uint32_t>> live;  // pool, slot
  for (uint32_t step = 0; step < 6000; ++step) {
    const bool full = live.size() == 2 * kSlots;
    if (!full && (live.empty() || random() % 100 < 55)) {
      // The first pool with a free slot gives its chain's head.
      const int32_t p = models[0].link(models[0].firstFree) < kSlots ? 0 : 1;
      const int64_t slot = models[p].pop();
      ASSERT_GE(slot, 0);
      ++models[p].liveCount;
      auto* got = static_cast<uint8_t*>(PInstanceList::allocateFromPools(cls));
      ASSERT_EQ(pools[p]->m_firstBase + slot * cls.m_size, got) << "allocation at step " << step;
      // The object was constructed over the slot's bytes: the model takes them over.
      std::memcpy(&models[p].bytes[size_t(slot) * cls.m_size], got, cls.m_size);
      live.emplace_back(p, static_cast<uint32_t>(slot));
    } else {
      const size_t pick = random() % live.size();
      const auto [p, slot] = live[pick];
      live[pick] = live.back();
      live.pop_back();
      ASSERT_EQ(models[p].erase(slot), pools[p]->deleteObject(pools[p]->m_firstBase + size_t{slot} * cls.m_size));
    }
    for (int32_t p = 0; p < 2; ++p) {
      ASSERT_EQ(models[p].firstFree, pools[p]->m_firstFree) << "pool " << p << " at step " << step;
      ASSERT_EQ(models[p].liveCount, pools[p]->m_liveCount) << "pool " << p << " at step " << step;
      for (uint32_t at = models[p].link(models[p].firstFree); at < kSlots; at = models[p].link(models[p].read(at))) {
        ASSERT_EQ(models[p].read(at), readFreeSlotIndex(pools[p]->m_storage + size_t{at} * cls.m_size, 4));
      }
    }
  }
  PInstanceList::destroyPools();
}

// A list moved into another cluster takes its chain and index along: deletions
// before and after the move, through both clusters, keep the chain ascending
// over exactly the deleted slots, and the list leaves once its last object goes.
TEST_F(InstanceListTraceTest, AnAbsorbedListKeepsItsChainInStep) {
  PClassDescriptor& cls = Covered::staticClassDescriptor();
  constexpr uint32_t kCount = 300;
  auto* source = new PCluster;
  PCluster target;
  ASSERT_NE(nullptr, source->createObjects(kCount, &cls, 0));
  PInstanceList* list = source->firstList();
  uint8_t* first = list->m_firstBase;
  std::vector<uint32_t> order(kCount);
  for (uint32_t i = 0; i < kCount; ++i) {
    order[i] = i;
  }
  std::shuffle(order.begin(), order.end(), std::mt19937(3));
  std::vector<uint32_t> freed;
  for (uint32_t n = 0; n < kCount; ++n) {
    PCluster& owner = n < kCount / 2 ? *source : target;
    if (n == kCount / 2) {
      ASSERT_EQ(kResultOk, target.absorb(source));
      delete source;
      list = target.firstList();
      ASSERT_EQ(first, list->m_firstBase);
    }
    ASSERT_EQ(kResultOk, owner.deleteObject(first + size_t{order[n]} * cls.m_size)) << n;
    freed.insert(std::lower_bound(freed.begin(), freed.end(), order[n]), order[n]);
    if (n + 1 == kCount) {
      EXPECT_EQ(nullptr, target.firstList());  // the emptied heap list left its cluster
      break;
    }
    ASSERT_EQ(kResultDuplicate, owner.deleteObject(first + size_t{freed[n / 2]} * cls.m_size));
    std::vector<uint32_t> chain;
    for (uint32_t at = list->m_firstFree; at < kCount; at = readFreeSlotIndex(list->m_storage + size_t{at} * cls.m_size, 4)) {
      chain.push_back(at);
    }
    ASSERT_EQ(freed, chain) << n;
  }
}

// Records the objects it destroys, in order.
std::vector<const void*> g_destroyed;
struct TraceDestroyed : PBase {
  int32_t m_a = 1;
  int32_t m_b = 2;
  ~TraceDestroyed() { g_destroyed.push_back(this); }
  static PClassDescriptor& staticClassDescriptor() {
    static PClassDescriptorConcrete<TraceDestroyed> d("InstanceListTraceDestroyed", [](PClassDescriptor&) {});
    return d;
  }
};

// Destroying a list's objects destroys exactly the objects the live-object
// cursor visits, in its order: with no chained slot (a loaded list, walked
// straight), with fewer live objects than slots, with a chain, and with a head
// that names no slot.
TEST_F(InstanceListTraceTest, DestructionVisitsTheObjectsTheCursorFinds) {
  PClassDescriptor& cls = TraceDestroyed::staticClassDescriptor();
  constexpr uint32_t kCapacity = 50;
  const uint32_t width = freeSlotIndexWidth(cls.m_size);
  const uint32_t none = freeSlotTerminatorOfWidth(width);
  struct Case {
    const char* name;
    std::vector<uint32_t> chain;  // slots on the chain, in chain order
    uint32_t head;                // when the chain is empty
    uint32_t live;
  } cases[] = {
      {"no chain", {}, none, kCapacity},
      {"no chain, fewer live", {}, none, kCapacity - 7},
      {"a chain", {0, 3, 4, 20, 49}, none, kCapacity - 5},
      {"a head past the slots", {}, kCapacity + 3, kCapacity},
      {"a head past the slots, fewer live", {}, kCapacity + 3, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> storage(size_t{kCapacity} * cls.m_size + 16);
    uint8_t* slots = storage.data() + (16 - reinterpret_cast<uintptr_t>(storage.data()) % 16) % 16;
    for (uint32_t i = 0; i < kCapacity; ++i) {
      cls.constructDefault(slots + size_t{i} * cls.m_size + cls.m_offsetToBaseInAllocatedBlock);
    }
    PInstanceList list;
    list.m_class = &cls;
    ASSERT_TRUE(list.setStorage(kCapacity, size_t{kCapacity} * cls.m_size, slots));
    list.m_objectsConstructed = 1;
    for (size_t i = 0; i < c.chain.size(); ++i) {
      writeFreeSlotIndex(slots + size_t{c.chain[i]} * cls.m_size, width,
                         i + 1 < c.chain.size() ? c.chain[i + 1] : none);
    }
    list.m_firstFree = c.chain.empty() ? c.head : c.chain.front();
    list.m_liveCount = c.live;

    std::vector<const void*> expected;
    PLiveObjectCursor cursor;
    beginLiveObjects(cursor, list);
    while (cursor.m_remaining > 0) {
      expected.push_back(cursor.object());
      advanceLiveObjects(cursor, 1);
    }
    ASSERT_EQ(c.live, expected.size());
    g_destroyed.clear();
    list.destroyObjects();
    EXPECT_EQ(expected, g_destroyed);
    EXPECT_EQ(nullptr, list.m_storage);
  }
}

// Destructor runs of the bulk-destruction test, as (offset in the run's buffer, who ran).
std::vector<std::pair<int64_t, int32_t>> g_runs;
uintptr_t g_runBuffer = 0;

void recordRun(const void* object, int32_t who) {
  g_runs.emplace_back(static_cast<int64_t>(reinterpret_cast<uintptr_t>(object) - g_runBuffer), who);
}

struct BulkPlain : PBase {
  int32_t m_v = 0;
  ~BulkPlain() { recordRun(this, 1); }
};
// PBase lies after another base here, so the base pointer is not the object's start.
struct BulkFront {
  int64_t m_front = 0;
};
struct BulkVirtual : BulkFront, PBase {
  int32_t m_v = 0;
  virtual ~BulkVirtual() { recordRun(this, 2); }
};
struct BulkDerived : BulkVirtual {
  int32_t m_w = 0;
  ~BulkDerived() override { recordRun(this, 3); }
};
// Without a virtual destructor the abstract family runs nothing.
struct BulkSilent : PBase {
  int32_t m_v = 0;
  ~BulkSilent() { recordRun(this, 4); }
};

// A descriptor class of the family that destroys in its own way.
class BulkCustomDescriptor final : public PClassDescriptorConcrete<BulkPlain> {
public:
  BulkCustomDescriptor() : PClassDescriptorConcrete<BulkPlain>("InstanceListBulkCustom", [](PClassDescriptor&) {}) {}
  void destructInPlace(void* base) override { recordRun(base, 5); }
};

struct BulkCase {
  const char* name;
  PClassDescriptor* cls;
  size_t size;
  void (*construct)(void* at);
  PBase* (*base)(void* at);
};

template <class T>
BulkCase bulkCase(const char* name, PClassDescriptor& cls) {
  return {name, &cls, sizeof(T), [](void* at) { ::new (at) T(); },
          [](void* at) { return static_cast<PBase*>(static_cast<T*>(at)); }};
}

// Destroying n objects with one call runs what n calls of destructInPlace run,
// in the same order, for each descriptor family, a class whose base pointer is
// not its start, a derived class, a descriptor that destroys in its own way,
// and strides wider than the class.
TEST_F(InstanceListTraceTest, BulkDestructionRunsWhatPerObjectDestructionRuns) {
  static PClassDescriptorConcrete<BulkPlain> plain("InstanceListBulkPlain", [](PClassDescriptor&) {});
  static PClassDescriptorConcrete<BulkVirtual> concreteVirtual("InstanceListBulkVirtual", [](PClassDescriptor&) {});
  static PClassDescriptorConcrete<BulkDerived, BulkVirtual> derived("InstanceListBulkDerived", [](PClassDescriptor&) {});
  static PClassDescriptorAbstract<BulkVirtual> abstractVirtual("InstanceListBulkAbstractVirtual", [](PClassDescriptor&) {});
  static PClassDescriptorAbstract<BulkSilent> abstractSilent("InstanceListBulkAbstractSilent", [](PClassDescriptor&) {});
  static PClassDescriptorWithoutDefaultConstructor<BulkVirtual> withoutDefault("InstanceListBulkWithout",
                                                                               [](PClassDescriptor&) {});
  static BulkCustomDescriptor custom;
  const BulkCase cases[] = {
      bulkCase<BulkPlain>("concrete", plain),
      bulkCase<BulkVirtual>("concrete, virtual, base inside", concreteVirtual),
      bulkCase<BulkDerived>("concrete, derived", derived),
      bulkCase<BulkVirtual>("abstract, virtual", abstractVirtual),
      bulkCase<BulkSilent>("abstract, not virtual", abstractSilent),
      bulkCase<BulkVirtual>("without default constructor", withoutDefault),
      bulkCase<BulkPlain>("own destructInPlace", custom),
  };
  for (const BulkCase& c : cases) {
    for (uint32_t count : {0u, 1u, 5u, 37u}) {
      for (size_t pad : {size_t{0}, size_t{48}}) {
        SCOPED_TRACE(testing::Message() << c.name << ", " << count << " objects, stride " << c.size + pad);
        const size_t stride = c.size + pad;
        std::vector<std::pair<int64_t, int32_t>> runs[2];
        for (int bulk = 0; bulk < 2; ++bulk) {
          std::vector<uint64_t> buffer((stride * count + 8) / 8 + 1);
          auto* start = reinterpret_cast<uint8_t*>(buffer.data());
          for (uint32_t i = 0; i < count; ++i) {
            c.construct(start + i * stride);
          }
          auto* first = reinterpret_cast<uint8_t*>(c.base(start));
          g_runBuffer = reinterpret_cast<uintptr_t>(start);
          g_runs.clear();
          if (bulk != 0) {
            c.cls->destructObjectsInPlace(first, static_cast<uint32_t>(stride), count);
          } else {
            for (uint32_t i = 0; i < count; ++i) {
              c.cls->destructInPlace(first + i * stride);
            }
          }
          runs[bulk] = g_runs;
        }
        EXPECT_EQ(runs[0], runs[1]);
        if (c.cls != &abstractSilent && count > 0) {
          EXPECT_FALSE(runs[1].empty());
        }
      }
    }
  }
  g_runs.clear();
}

} // namespace
} // namespace Radad
