#include "engine/reflection/namespace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <unordered_set>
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

// A bare descriptor for the registration trace.
class TraceDescriptor final : public PClassDescriptor {
public:
  TraceDescriptor(PNamespace* ns, const char* name, PClassDescriptor* parent)
      : PClassDescriptor(ns, name, 8, 8, parent, 0) {}
  void destructInPlace(void*) override {}
  void registerClass() override {}
};

// The namespaces as plain lists: a class list per namespace and the global
// namespace's child list, searched and changed the way registration is defined.
struct NamespaceModel {
  PNamespace* global = nullptr;
  std::vector<std::pair<PNamespace*, std::vector<PClassDescriptor*>>> lists;
  std::vector<PNamespace*> children;  // of the global namespace, front first

  std::vector<PClassDescriptor*>& listOf(PNamespace* ns) {
    for (auto& [owner, list] : lists) {
      if (owner == ns) return list;
    }
    lists.emplace_back(ns, std::vector<PClassDescriptor*>{});
    return lists.back().second;
  }
  PClassDescriptor* find(PNamespace* ns, const char* name) {
    if (name == nullptr) return nullptr;
    for (PClassDescriptor* cls : listOf(ns)) {
      if (cls->m_name != nullptr && std::strcmp(cls->m_name, name) == 0) return cls;
    }
    if (ns == global) {
      for (PNamespace* child : children) {
        if (PClassDescriptor* cls = find(child, name)) return cls;
      }
    }
    return nullptr;
  }
  bool linked(PClassDescriptor* cls) {
    std::vector<PClassDescriptor*>& list = listOf(cls->m_namespace);
    return std::find(list.begin(), list.end(), cls) != list.end();
  }
  // True when the class is reported as a duplicate.
  bool add(PClassDescriptor* cls) {
    PNamespace* ns = cls->m_namespace;
    if (PClassDescriptor* existing = find(ns, cls->m_name)) {
      return existing != cls;
    }
    if (linked(cls)) {
      return false;  // a listed class without a name stays where it is
    }
    std::vector<PClassDescriptor*>& list = listOf(ns);
    const bool wasEmpty = list.empty();
    auto at = list.begin();
    if (cls->m_parent != nullptr && cls->m_parent->m_namespace == ns && linked(cls->m_parent)) {
      at = std::find(list.begin(), list.end(), cls->m_parent) + 1;
    }
    list.insert(at, cls);
    if (wasEmpty && ns != global) {
      children.erase(std::remove(children.begin(), children.end(), ns), children.end());
      children.insert(children.begin(), ns);
    }
    return false;
  }
  void remove(PClassDescriptor* cls) {
    std::vector<PClassDescriptor*>& list = listOf(cls->m_namespace);
    const auto at = std::find(list.begin(), list.end(), cls);
    if (at == list.end()) return;
    list.erase(at);
    if (list.empty() && cls->m_namespace != global) {
      children.erase(std::remove(children.begin(), children.end(), cls->m_namespace), children.end());
    }
  }
};

// The real list of a namespace, keeping only the classes of the trace.
std::vector<PClassDescriptor*> realList(PNamespace& ns, const std::unordered_set<const PClassDescriptor*>& traced) {
  std::vector<PClassDescriptor*> seen;
  forEachClassOf(
      ns, [](PClassDescriptor* cls, void* out) { static_cast<std::vector<PClassDescriptor*>*>(out)->push_back(cls); },
      &seen);
  std::vector<PClassDescriptor*> kept;
  for (PClassDescriptor* cls : seen) {
    if (traced.count(cls) != 0) kept.push_back(cls);
  }
  return kept;
}

std::vector<PNamespace*> realChildren(PNamespace& global, const std::vector<PNamespace*>& traced) {
  std::vector<PNamespace*> kept;
  for (PSimpleDoubleListLink* link = global.m_children.m_next; link != &global.m_children; link = link->m_next) {
    PNamespace* ns = PSimpleDoubleListElement<PNamespace>::elementOf(link);
    if (std::find(traced.begin(), traced.end(), ns) != traced.end()) kept.push_back(ns);
  }
  return kept;
}

TEST(NamespaceTest, AListedClassWithoutANameIsNotLinkedTwice) {
  PNamespace local;
  TraceDescriptor first(&local, nullptr, nullptr);
  TraceDescriptor second(&local, nullptr, nullptr);
  addToNamespace(&first);
  addToNamespace(&second);
  addToNamespace(&first);  // found by no lookup, yet already listed
  std::vector<PClassDescriptor*> seen;
  forEachClassOf(
      local, [](PClassDescriptor* cls, void* out) { static_cast<std::vector<PClassDescriptor*>*>(out)->push_back(cls); },
      &seen);
  EXPECT_EQ((std::vector<PClassDescriptor*>{&second, &first}), seen);
  removeFromNamespace(&first);
  removeFromNamespace(&second);
  EXPECT_FALSE(static_cast<PSimpleDoubleListElement<PNamespace>&>(local).isLinked());
}

// Registration, removal and lookups against the plain list search on a long
// random trace: the same duplicates reported, the same list order in every
// namespace, the same child order and the same class found for every name.
TEST(NamespaceTest, RegistrationAndLookupFollowThePlainListSearch) {
  initializeTestRegistry();
  PNamespace& global = GetGlobalNamespace();
  std::vector<std::string> names;
  for (int i = 0; i < 40; ++i) {
    names.push_back("FixtureTraceClass" + std::to_string(i));
  }
  PNamespace locals[3];
  std::vector<PNamespace*> spaces = {&global, &locals[0], &locals[1], &locals[2]};
  std::vector<PNamespace*> tracedSpaces = {&locals[0], &locals[1], &locals[2]};
  NamespaceModel model;
  model.global = &global;
  std::vector<PClassDescriptor*> classes;  // oldest first; deleted ones leave
  std::mt19937 random(5);
  MessageLog log;
  size_t expectedReports = 0;
  const auto parentOf = [&](PClassDescriptor* cls) {
    return std::any_of(classes.begin(), classes.end(), [cls](PClassDescriptor* c) { return c->m_parent == cls; });
  };

  for (int step = 0; step < 4000; ++step) {
    const uint32_t roll = random() % 100;
    if (roll < 30 || classes.empty()) {
      PNamespace* ns = spaces[random() % spaces.size()];
      const char* name = random() % 20 == 0 ? nullptr : names[random() % names.size()].c_str();
      PClassDescriptor* parent = !classes.empty() && random() % 2 == 0 ? classes[random() % classes.size()] : nullptr;
      PClassDescriptor* cls;
      if (name != nullptr && random() % 4 == 0) {
        cls = new PClassDescriptorDynamic(ns, name, parent);
      } else {
        cls = new TraceDescriptor(ns, name, parent);
      }
      classes.push_back(cls);
      expectedReports += model.add(cls) ? 1 : 0;
      addToNamespace(cls);
    } else if (roll < 45) {
      PClassDescriptor* cls = classes[random() % classes.size()];
      model.remove(cls);
      removeFromNamespace(cls);
    } else if (roll < 60) {
      PClassDescriptor* cls = classes[random() % classes.size()];
      expectedReports += model.add(cls) ? 1 : 0;
      addToNamespace(cls);
    } else if (roll < 68) {
      // Destroying a class takes it out (a dynamic class drops its name first).
      const size_t pick = random() % classes.size();
      PClassDescriptor* cls = classes[pick];
      if (!parentOf(cls)) {
        model.remove(cls);
        classes.erase(classes.begin() + static_cast<std::ptrdiff_t>(pick));
        delete cls;
      }
    } else {
      PNamespace* ns = spaces[random() % spaces.size()];
      const char* name = random() % 25 == 0 ? nullptr : names[random() % names.size()].c_str();
      ASSERT_EQ(model.find(ns, name), ns->getClassDescriptor(name)) << "step " << step;
    }
    const auto reported = std::count_if(log.m_messages.begin(), log.m_messages.end(), [](const std::string& m) {
      return m.find("already exists in this namespace") != std::string::npos;
    });
    ASSERT_EQ(expectedReports, static_cast<size_t>(reported)) << "step " << step;
    const std::unordered_set<const PClassDescriptor*> traced(classes.begin(), classes.end());
    for (PNamespace* ns : spaces) {
      ASSERT_EQ(model.listOf(ns), realList(*ns, traced)) << "step " << step;
    }
    ASSERT_EQ(model.children, realChildren(global, tracedSpaces)) << "step " << step;
  }
  EXPECT_GT(expectedReports, 100u);
  while (!classes.empty()) {
    delete classes.back();
    classes.pop_back();
  }
  EXPECT_EQ(nullptr, global.getClassDescriptor("FixtureTraceClass0"));
}

} // namespace
} // namespace Radad
