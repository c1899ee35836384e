#include "engine/reflection/namespace.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/reflection/builtin_types.h"
#include "engine/reflection/class_templates.h"
#include "engine/reflection/dynamic_class.h"
#include "engine/reflection/reflection_test_fixtures.h"

namespace Radad {
namespace {

using namespace Fixtures;

class NamedType final : public PType {
public:
  explicit NamedType(const char* name) : PType(name, 4, 4) {}
};

TEST(ClassLookupTest, EqualHashesWithDifferentNamesAreBothKeptAndTheFirstRegistrationWins) {
  NamedType upper("FixtureLookupABC");
  NamedType lower("FixtureLookupabc");
  NamedType again("FixtureLookupABC");
  ASSERT_EQ(classNameHash(upper.m_name), classNameHash(lower.m_name));
  EXPECT_TRUE(addToClassLookup(&upper));
  EXPECT_TRUE(addToClassLookup(&lower));
  EXPECT_FALSE(addToClassLookup(&again));
  EXPECT_EQ(&upper, findClassByName("FixtureLookupABC"));
  EXPECT_EQ(&lower, findClassByName("FixtureLookupabc"));
  EXPECT_EQ(nullptr, findClassByName("FixtureLookupAbc"));
  EXPECT_EQ(nullptr, findClassByName(nullptr));
  removeFromClassLookup(&upper);
  EXPECT_EQ(nullptr, findClassByName("FixtureLookupABC"));
  EXPECT_EQ(&lower, findClassByName("FixtureLookupabc"));
}

TEST(ClassLookupTest, ManyCollidingNamesStayFindable) {
  // Names differing only in letter case and in characters 0x20 apart collide often.
  std::vector<std::string> names;
  for (int i = 0; i < 300; ++i) {
    std::string name = "FixtureCollide";
    for (int bit = 0; bit < 9; ++bit) {
      name += ((i >> bit) & 1) != 0 ? 'A' : 'a';
    }
    names.push_back(name);
  }
  std::vector<std::unique_ptr<NamedType>> types;
  for (const std::string& name : names) {
    types.push_back(std::make_unique<NamedType>(name.c_str()));
    ASSERT_TRUE(addToClassLookup(types.back().get()));
  }
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(types[i].get(), findClassByName(names[i].c_str())) << names[i];
  }
  types.clear();  // destroyed types leave the lookup
  EXPECT_EQ(nullptr, findClassByName(names[0].c_str()));
}

TEST(NamespaceTest, SubclassIsPlacedRightAfterItsSuperClass) {
  initializeTestRegistry();
  PNamespace& global = GetGlobalNamespace();
  PClassDescriptor& a = HierA::staticClassDescriptor();
  auto* next = PSimpleDoubleListElement<PClassDescriptor>::elementOf(a.PSimpleDoubleListLink::m_next);
  // C was added after B and still comes straight after A.
  EXPECT_EQ(&HierC::staticClassDescriptor(), next);
  EXPECT_EQ(&a, global.getClassDescriptor("FixtureA"));
  EXPECT_EQ(nullptr, global.getClassDescriptor(nullptr));
  EXPECT_EQ(nullptr, global.getClassDescriptor(""));
  EXPECT_EQ(2, global.m_state);
}

TEST(NamespaceTest, DuplicateNameInAChildNamespaceIsReportedAndTheClassStaysUnlinked) {
  initializeTestRegistry();
  PNamespace cluster;
  auto* dynamic = new PClassDescriptorDynamic(&cluster, "FixtureChildClass", &HierA::staticClassDescriptor());
  addToNamespace(dynamic);
  ASSERT_TRUE(static_cast<PSimpleDoubleListElement<PNamespace>&>(cluster).isLinked());
  // A depth-first lookup in the global namespace finds the cluster's class.
  EXPECT_EQ(dynamic, GetGlobalNamespace().getClassDescriptor("FixtureChildClass"));
  EXPECT_EQ(dynamic, findClassByName("FixtureChildClass"));

  MessageLog log;
  PClassDescriptorConcrete<HierD> twin("FixtureChildClass", nullptr);
  twin.registerClass();
  EXPECT_TRUE(log.contains("1:A class descriptor with the name \"FixtureChildClass\" already exists in this namespace\n"));
  EXPECT_TRUE(twin.hasFlags(kClassRegistered));
  EXPECT_FALSE(static_cast<PSimpleDoubleListElement<PClassDescriptor>&>(twin).isLinked());

  // Removing the cluster's last class detaches the cluster from the global namespace.
  EXPECT_EQ(kResultOk, cluster.deleteDynamicClasses());
  EXPECT_FALSE(static_cast<PSimpleDoubleListElement<PNamespace>&>(cluster).isLinked());
  EXPECT_EQ(nullptr, findClassByName("FixtureChildClass"));
}

TEST(NamespaceTest, LateRegistrationIsReportedButDone) {
  initializeTestRegistry();
  MessageLog log;
  PClassDescriptorConcrete<Covered> late("FixtureLateClass", nullptr);
  late.registerClass();
  EXPECT_TRUE(log.contains("1:Adding class 'FixtureLateClass' to namespace after initialization\n"));
  EXPECT_EQ(&late, GetGlobalNamespace().getClassDescriptor("FixtureLateClass"));
  EXPECT_EQ(&late, findClassByName("FixtureLateClass"));
}

// Classes register lazily from whichever thread needs them first.
TEST(NamespaceTest, ConcurrentRegistrationAndLookupsAgree) {
  initializeTestRegistry();
  constexpr int kThreads = 4;
  static PClassDescriptorConcrete<Covered> shared("FixtureConcurrentShared", nullptr);
  std::vector<std::unique_ptr<PClassDescriptorConcrete<Covered>>> own;
  std::vector<std::string> names;
  for (int t = 0; t < kThreads; ++t) {
    names.push_back("FixtureConcurrent" + std::to_string(t));
  }
  for (int t = 0; t < kThreads; ++t) {
    own.push_back(std::make_unique<PClassDescriptorConcrete<Covered>>(names[t].c_str(), nullptr));
  }
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  MessageLog log;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ready.fetch_add(1);
      while (ready.load() < kThreads) {
      }
      shared.makeReady();
      own[t]->registerClass();
      for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(&shared, findClassByName("FixtureConcurrentShared"));
        EXPECT_NE(nullptr, GetGlobalNamespace().getClassDescriptor("FixtureA"));
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_TRUE(shared.hasFlags(kClassReady));
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(own[t].get(), findClassByName(names[t].c_str()));
  }
}

} // namespace
} // namespace Radad
