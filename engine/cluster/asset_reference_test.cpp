#include "engine/cluster/asset_reference.h"

#include <gtest/gtest.h>
#include <lua5.2/lua.hpp>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/cluster/cluster.h"
#include "engine/cluster/cluster_loader.h"
#include "engine/container/array.h"
#include "engine/reflection/builtin_types.h"
#include "engine/reflection/caller.h"
#include "engine/reflection/class_templates.h"
#include "engine/reflection/container_classes.h"
#include "engine/reflection/data_member.h"
#include "engine/reflection/dynamic_class.h"
#include "engine/reflection/reflection_test_fixtures.h"
#include "engine/script/scripting.h"
#include "engine/testsupport/cluster_writer.h"

namespace Radad {
namespace {

using namespace Fixtures;
using namespace TestSupport;
using PSerialization::PUtilitySerialization;
using PSerialization::PBinary::loadClustersFromImage;

struct AssetThing : PBase {
  int32_t m_value = 5;
  static PClassDescriptor& staticClassDescriptor() {
    static PClassDescriptorConcrete<AssetThing> d("AssetThing", [](PClassDescriptor& cls) {
      static PClassDataMember value(cls, PTypeDefault<PInt32>::getType(), "m_value", offsetof(AssetThing, m_value), 0);
    });
    return d;
  }
};

struct AssetDerived : AssetThing {
  int32_t m_more = 9;
  static PClassDescriptor& staticClassDescriptor() {
    static PClassDescriptorConcrete<AssetDerived, AssetThing> d("AssetDerived", [](PClassDescriptor&) {});
    return d;
  }
};

struct AssetOther : PBase {
  int32_t m_value = 6;
  static PClassDescriptor& staticClassDescriptor() {
    static PClassDescriptorConcrete<AssetOther> d("AssetOther", [](PClassDescriptor& cls) {
      static PClassDataMember value(cls, PTypeDefault<PInt32>::getType(), "m_value", offsetof(AssetOther, m_value), 0);
    });
    return d;
  }
};

// The importing objects: pointers that imports fill in.
struct AssetHolder : PBase {
  AssetThing* m_thing = nullptr;
  AssetThing* m_other = nullptr;
  AssetThing* m_missing = nullptr;
  static PClassDescriptor& staticClassDescriptor() {
    static PClassDescriptorConcrete<AssetHolder> d("AssetHolder", [](PClassDescriptor& cls) {
      PClassDescriptor& thing = AssetThing::staticClassDescriptor();
      static PClassDataMember a(cls, thing, "m_thing", offsetof(AssetHolder, m_thing), kMemberPointer);
      static PClassDataMember b(cls, thing, "m_other", offsetof(AssetHolder, m_other), kMemberPointer);
      static PClassDataMember c(cls, thing, "m_missing", offsetof(AssetHolder, m_missing), kMemberPointer);
    });
    return d;
  }
};

class AssetReferenceTest : public ::testing::Test {
protected:
  void SetUp() override {
    initializeTestRegistry();
    static std::once_flag once;
    std::call_once(once, [] {
      MessageLog quiet;
      registerAssetReferenceClasses();
      for (PClassDescriptor* cls : {&AssetThing::staticClassDescriptor(), &AssetDerived::staticClassDescriptor(),
                                    &AssetOther::staticClassDescriptor(), &AssetHolder::staticClassDescriptor()}) {
        cls->registerClass();
        cls->makeReady();
      }
    });
    const PResult locks = PAssetReference::createRegistryLocks();
    ASSERT_TRUE(locks == kResultOk || locks == kResultAlreadyCreated);
    PUtilitySerialization::initialise();
  }

  // Every registered reference, in enumeration order.
  static std::vector<std::string> registeredIds() {
    PArray<PAssetReference*> all;
    EXPECT_EQ(kResultOk, PAssetReference::findAssetReferences(all, nullptr, nullptr, nullptr));
    std::vector<std::string> ids;
    for (PAssetReference* r : all) {
      ids.emplace_back(r->m_id.c_str());
    }
    return ids;
  }
};

// ---- IDs ----

TEST_F(AssetReferenceTest, IdsHashByCodePointWithLettersOfEitherCaseAlike) {
  struct Case {
    const char* id;
    uint32_t hash;
  };
  const Case cases[] = {
      {"", 1973u},
      {"a", 1973u * 33 + 1},
      {"A", 1973u * 33 + 1},
      {"a#B", (1973u * 33 + 1) * 33 * 33 + 3 * 33 + 2},
      // U+00E9 is one code point (0xE9 & 0x1F = 9), not the two bytes C3 A9.
      {"\xC3\xA9", 1973u * 33 + 9},
      // U+20AC (three bytes) gives 0xAC & 0x1F.
      {"\xE2\x82\xAC", 1973u * 33 + (0x20AC & 0x1F)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(c.hash, assetIdHash(c.id));
  }
  // A lead byte whose following bytes are cut off by the end does not read past it.
  EXPECT_EQ(1973u * 33 + (0xE2 & 0x0F), assetIdHash("\xE2"));
}

TEST_F(AssetReferenceTest, IdsCompareByNamePartThenOwnerPart) {
  struct Case {
    const char* a;
    const char* b;
    int32_t order;
  };
  // Equal hashes are given, so that only the text rules decide.
  const Case cases[] = {
      {"Owner#Name", "oWNER#Name", 0},        // owner parts ignore case
      {"Owner#Name", "Owner#name", -1},       // name parts are compared byte by byte
      {"Owner#b", "Owner#a", 1},
      {"ab#x", "abc#x", -1},                  // a shorter owner part first
      {"zz#x", "aaa#x", -1},
      {"a#b#Name", "A#B#Name", 0},            // the last '#' splits
      {"a#b#Name", "a#c#Name", -1},
      {"Plain", "PLAIN", 0},                  // without '#' the whole IDs ignore case
      {"Plain", "Plaim", 1},
      {"Pl#ain", "PLAIN", -1},                // one side without '#': whole IDs ('#' < 'A')
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(c.order, compareAssetIds(7, c.a, 7, c.b));
    EXPECT_EQ(-c.order, compareAssetIds(7, c.b, 7, c.a));
  }
  EXPECT_EQ(-1, compareAssetIds(1, "z", 2, "a"));  // the hash decides first
}

// ---- Registry ----

TEST_F(AssetReferenceTest, RegistrationFollowsTheComparisonRules) {
  PCluster cluster;
  AssetThing* things = static_cast<AssetThing*>(cluster.createObjects(3, &AssetThing::staticClassDescriptor(), 0));
  ASSERT_NE(nullptr, things);
  PClassDescriptor* cls = &AssetThing::staticClassDescriptor();

  PAssetReference* first = PAssetReference::create("Pack#Thing", &things[0], cls, &cluster);
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(first, GetAssetReferenceByID("Pack#Thing"));
  EXPECT_EQ(first, GetAssetReferenceByID("PACK#Thing"));
  EXPECT_EQ(&cluster, first->m_cluster);

  // The owner part in other letters is the same ID: returned, but not registered.
  PAssetReference* sameOwner = PAssetReference::create("pACK#Thing", &things[1], cls, &cluster);
  ASSERT_NE(nullptr, sameOwner);
  EXPECT_EQ(first, GetAssetReferenceByID("pACK#Thing"));
  EXPECT_EQ(kResultDuplicate, PAssetReference::registerReference(*sameOwner));

  // The name part in other letters is another asset.
  PAssetReference* otherName = PAssetReference::create("Pack#THING", &things[2], cls, &cluster);
  EXPECT_EQ(otherName, GetAssetReferenceByID("Pack#THING"));
  EXPECT_EQ(first, GetAssetReferenceByID("Pack#Thing"));

  EXPECT_EQ(nullptr, GetAssetReferenceByID(nullptr));
  EXPECT_EQ(nullptr, GetAssetReferenceByID(""));
  EXPECT_EQ(nullptr, GetAssetReferenceByID("Pack#Nothing"));
  EXPECT_EQ(nullptr, PAssetReference::create(nullptr, &things[0], cls, &cluster));

  EXPECT_EQ(otherName, GetAssetReferenceByAsset(&things[2]));
  EXPECT_EQ(first, GetAssetReferenceByAsset(&things[0]));
  EXPECT_EQ(nullptr, GetAssetReferenceByAsset(&things[1]));  // its reference is not registered

  PAssetReference empty;
  EXPECT_EQ(kResultMissing, PAssetReference::registerReference(empty));
  EXPECT_EQ(PBase::staticClassDescriptor().getDefaultObject(), empty.m_asset);
  EXPECT_EQ(&PBase::staticClassDescriptor(), empty.m_assetType);

  // Destroying the cluster destroys its references, which leave the registry.
  cluster.destroyInstanceLists();
  EXPECT_EQ(nullptr, GetAssetReferenceByID("Pack#Thing"));
  EXPECT_EQ(nullptr, GetAssetReferenceByID("Pack#THING"));
  EXPECT_TRUE(registeredIds().empty());
}

TEST_F(AssetReferenceTest, ManyReferencesStayFindableAcrossBucketsAndRemovals) {
  PCluster cluster;
  PClassDescriptor* cls = &AssetThing::staticClassDescriptor();
  auto* things = static_cast<AssetThing*>(cluster.createObjects(200, cls, 0));
  ASSERT_NE(nullptr, things);
  std::vector<PAssetReference*> refs;
  for (int32_t i = 0; i < 200; ++i) {
    refs.push_back(PAssetReference::create(("set#item" + std::to_string(i)).c_str(), &things[i], cls, &cluster));
  }
  for (int32_t i = 0; i < 200; i += 2) {
    PAssetReference::unregisterReference(*refs[static_cast<size_t>(i)]);
  }
  for (int32_t i = 0; i < 200; ++i) {
    const std::string id = "SET#item" + std::to_string(i);
    EXPECT_EQ(i % 2 == 0 ? nullptr : refs[static_cast<size_t>(i)], GetAssetReferenceByID(id.c_str())) << id;
  }
  EXPECT_EQ(100u, registeredIds().size());
}

TEST_F(AssetReferenceTest, FindingFiltersByPatternsAndClassAndReusesTheArray) {
  PCluster cluster;
  auto* thing = static_cast<AssetThing*>(cluster.createObjects(1, &AssetThing::staticClassDescriptor(), 0));
  auto* derived = static_cast<AssetDerived*>(cluster.createObjects(1, &AssetDerived::staticClassDescriptor(), 0));
  auto* other = static_cast<AssetOther*>(cluster.createObjects(1, &AssetOther::staticClassDescriptor(), 0));
  PAssetReference::create("chars#Sword", thing, &AssetThing::staticClassDescriptor(), &cluster);
  PAssetReference::create("chars#BigSword", derived, &AssetDerived::staticClassDescriptor(), &cluster);
  PAssetReference::create("sword#Shield", other, &AssetOther::staticClassDescriptor(), &cluster);
  PAssetReference::create("plainsword", other, &AssetOther::staticClassDescriptor(), &cluster);

  struct Case {
    const char* name;
    const char* owner;
    const PClassDescriptor* cls;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {nullptr, nullptr, nullptr, {"chars#BigSword", "chars#Sword", "plainsword", "sword#Shield"}},
      {"SWORD", nullptr, nullptr, {"chars#BigSword", "chars#Sword", "plainsword"}},
      {"", "", nullptr, {"chars#BigSword", "chars#Sword", "plainsword", "sword#Shield"}},
      // The owner match must begin before the name part (anywhere without '#').
      {nullptr, "sword", nullptr, {"plainsword", "sword#Shield"}},
      {nullptr, "CHARS", nullptr, {"chars#BigSword", "chars#Sword"}},
      {"big", "chars", nullptr, {"chars#BigSword"}},
      {nullptr, nullptr, &AssetThing::staticClassDescriptor(), {"chars#BigSword", "chars#Sword"}},
      {nullptr, nullptr, &AssetDerived::staticClassDescriptor(), {"chars#BigSword"}},
      {"nothing", nullptr, nullptr, {}},
  };
  PArray<PAssetReference*> found;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name != nullptr ? c.name : "-") + " / " + (c.owner != nullptr ? c.owner : "-"));
    ASSERT_EQ(kResultOk, PAssetReference::findAssetReferences(found, c.name, c.owner, c.cls));
    std::vector<std::string> ids;
    for (PAssetReference* r : found) {
      ids.emplace_back(r->m_id.c_str());
    }
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(c.expected, ids);
  }
}

TEST_F(AssetReferenceTest, LookupsRunWhileAnotherThreadRegisters) {
  PCluster cluster;
  PClassDescriptor* cls = &AssetThing::staticClassDescriptor();
  auto* things = static_cast<AssetThing*>(cluster.createObjects(64, cls, 0));
  ASSERT_NE(nullptr, things);
  std::vector<PAssetReference*> stable;
  for (int32_t i = 0; i < 32; ++i) {
    stable.push_back(PAssetReference::create(("stable#" + std::to_string(i)).c_str(), &things[i], cls, &cluster));
  }
  std::vector<PAssetReference*> churn;
  for (int32_t i = 0; i < 32; ++i) {
    churn.push_back(PAssetReference::create(("churn#" + std::to_string(i)).c_str(), &things[32 + i], cls, &cluster));
  }
  std::atomic<bool> stop{false};
  std::atomic<int32_t> misses{0};
  std::atomic<int32_t> readersStarted{0};
  std::vector<std::thread> readers;
  for (int32_t t = 0; t < 4; ++t) {
    readers.emplace_back([&, t] {
      readersStarted.fetch_add(1);
      std::vector<std::string> ids;
      for (int32_t i = 0; i < 32; ++i) {
        ids.push_back("stable#" + std::to_string(i));
      }
      for (int32_t round = 0; round < 200 || !stop.load(); ++round) {
        for (int32_t i = 0; i < 32; ++i) {
          if (GetAssetReferenceByID(ids[static_cast<size_t>((i + t) % 32)].c_str()) !=
              stable[static_cast<size_t>((i + t) % 32)]) {
            misses.fetch_add(1);
          }
        }
      }
    });
  }
  while (readersStarted.load() < 4) {
    std::this_thread::yield();
  }
  for (int32_t round = 0; round < 50; ++round) {
    for (PAssetReference* r : churn) {
      const std::string id = r->m_id.c_str();
      PAssetReference::unregisterReference(*r);
      r->m_id.m_buffer = reinterpret_cast<uintptr_t>(duplicateMemory(id.c_str(), id.size() + 1));
      EXPECT_EQ(kResultOk, PAssetReference::registerReference(*r));
    }
  }
  stop.store(true);
  for (std::thread& t : readers) {
    t.join();
  }
  EXPECT_EQ(0, misses.load());
  EXPECT_EQ(64u, registeredIds().size());
}

// ---- Import references in files ----

TEST_F(AssetReferenceTest, ImportReferencesAreStoredAsBigEndianSlotNumbers) {
  PCluster cluster;
  PClassDescriptor& importClass = PAssetReferenceImport::staticClassDescriptor();
  ASSERT_NE(nullptr, cluster.createObjects(300, &importClass, 0));
  const PInstanceList* list = cluster.firstList();
  auto* first = static_cast<uint8_t*>(list->m_firstBase);

  uint8_t bytes[2] = {};
  uint32_t count = 0;
  ASSERT_EQ(kResultOk, writeImportReference(list, first + 258 * importClass.m_size, bytes, &count));
  EXPECT_EQ(0x01, bytes[0]);
  EXPECT_EQ(0x02, bytes[1]);
  EXPECT_EQ(0x80000002u, count);
  PAssetReferenceImport* import = nullptr;
  ASSERT_EQ(kResultOk, readImportReference(list, bytes, count, &import));
  EXPECT_EQ(first + 258 * importClass.m_size, reinterpret_cast<uint8_t*>(import));

  EXPECT_EQ(kResultBadFormat, writeImportReference(nullptr, first, bytes, &count));
  EXPECT_EQ(kResultNotFound, writeImportReference(list, first + 1, bytes, &count));
  EXPECT_EQ(kResultBadFormat, readImportReference(nullptr, bytes, 2, &import));
  const uint8_t past[2] = {0x01, 0x2C};  // slot 300 of 300
  EXPECT_EQ(kResultInvalidData, readImportReference(list, past, 2, &import));
  EXPECT_EQ(nullptr, import);
  EXPECT_EQ(kResultInvalidData, readImportReference(list, bytes, 1, &import));
}

void number(std::vector<uint8_t>& out, uint32_t value) {
  while (value >= 0x80) {
    out.push_back(static_cast<uint8_t>(value | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<uint8_t>(value));
}

// One pointer fix-up as its own explicit-record group; the member is named by
// its byte offset. user: 0 for a target in the cluster, else user fix-up + 1.
void pointerFixup(std::vector<uint8_t>& table, uint32_t memberOffset, uint32_t object, uint32_t user,
                  uint32_t targetObject = 0, uint32_t targetList = 0, uint32_t targetOffset = 0) {
  table.push_back(0x05);
  number(table, (memberOffset << 1) | 1);
  number(table, 1);
  number(table, object);
  number(table, user);
  if (user == 0) {
    number(table, targetObject);
    number(table, targetList);
    number(table, targetOffset);
  }
  number(table, 0);
}

ClusterClassSpec stringClass() {
  ClusterClassSpec s;
  s.m_name = "PString";
  s.m_size = 8;
  s.m_members = {{"m_buffer", "PUInt64", 0, 8, 0, 0}};
  return s;
}

ClusterClassSpec namedClass(const char* name, uint32_t size) {
  ClusterClassSpec c;
  c.m_name = name;
  c.m_size = size;
  return c;
}

ClusterClassSpec thingClass() {
  ClusterClassSpec c = namedClass("AssetThing", 4);
  c.m_members = {{"m_value", "PInt32", 0, 4, 0, 0}};
  return c;
}

ClusterUserFixupSpec classFixup(const char* name) {
  ClusterUserFixupSpec u;
  u.m_type = "PClassDescriptor";
  u.m_bytes.assign(name, name + std::strlen(name) + 1);
  return u;
}

// Exports two AssetThing objects (values 11 and 22) as "pack#Thing0" and "pack#Thing1".
ClusterPlan exportingPlan() {
  ClusterPlan plan;
  plan.m_classes = {namedClass("PBase", 1), namedClass("PClassDescriptor", 8), stringClass(), thingClass()};
  ClusterClassSpec ref = namedClass("PAssetReference", 80);
  ref.m_members = {{"m_id", "PString", 48, 8, 0x10, 0},
                   {"m_asset", "PBase", 56, 8, 0x16, 0},
                   {"m_assetType", "PClassDescriptor", 64, 8, 0x12, 0}};
  plan.m_classes.push_back(ref);

  ClusterListSpec things;
  things.m_class = "AssetThing";
  things.m_count = 2;
  things.m_objects.assign(8, 0);
  const int32_t values[2] = {11, 22};
  std::memcpy(things.m_objects.data(), values, 8);
  plan.m_lists.push_back(things);

  ClusterListSpec refs;
  refs.m_class = "PAssetReference";
  refs.m_count = 2;
  refs.m_objects.assign(160, 0xCD);  // nothing the loader must take over
  const uint32_t names[2] = {refs.appendString("pack#Thing0"), refs.appendString("pack#Thing1")};
  refs.m_pointerFixups = 6;
  plan.m_lists.push_back(refs);

  plan.m_userFixups = {classFixup("AssetThing")};
  for (uint32_t i = 0; i < 2; ++i) {
    pointerFixup(plan.m_pointerFixups, 48, i, 0, 0, 1, names[i]);  // m_id -> the text
    pointerFixup(plan.m_pointerFixups, 56, i, 0, i, 0, 0);         // m_asset -> thing i
    pointerFixup(plan.m_pointerFixups, 64, i, 1);                  // m_assetType -> AssetThing
  }
  plan.m_pointerFixupCount = 6;
  return plan;
}

// Imports "PACK#Thing0" (as AssetThing), "pack#Thing1" (as AssetOther) and
// "pack#Gone" (as AssetThing) into two holders: holder 0 takes all three,
// holder 1 the first and the missing one again.
ClusterPlan importingPlan(std::vector<uint8_t> thirdSlot = {0, 2}) {
  ClusterPlan plan;
  plan.m_classes = {namedClass("PClassDescriptor", 8), stringClass(), thingClass()};
  ClusterClassSpec import = namedClass("PAssetReferenceImport", 24);
  import.m_members = {{"m_targetAssetType", "PClassDescriptor", 0, 8, 0x12, 0}, {"m_id", "PString", 8, 8, 0x10, 0}};
  plan.m_classes.push_back(import);
  ClusterClassSpec holder = namedClass("AssetHolder", 24);
  holder.m_members = {{"m_thing", "AssetThing", 0, 8, kMemberPointer, 0},
                      {"m_other", "AssetThing", 8, 8, kMemberPointer, 0},
                      {"m_missing", "AssetThing", 16, 8, kMemberPointer, 0}};
  plan.m_classes.push_back(holder);

  ClusterListSpec imports;
  imports.m_class = "PAssetReferenceImport";
  imports.m_count = 3;
  imports.m_objects.assign(72, 0xCD);
  const uint32_t names[3] = {imports.appendString("PACK#Thing0"), imports.appendString("pack#Thing1"),
                             imports.appendString("pack#Gone")};
  imports.m_pointerFixups = 6;
  plan.m_lists.push_back(imports);

  ClusterListSpec holders;
  holders.m_class = "AssetHolder";
  holders.m_count = 2;
  holders.m_objects.assign(48, 0xCD);
  holders.m_pointerFixups = 5;
  plan.m_lists.push_back(holders);

  // User fix-ups: 0 AssetThing, 1 AssetOther, 2..4 the imports.
  plan.m_userFixups = {classFixup("AssetThing"), classFixup("AssetOther"),
                       {"PAssetReferenceImport", {0, 0}},
                       {"PAssetReferenceImport", {0, 1}},
                       {"PAssetReferenceImport", std::move(thirdSlot)}};
  const uint32_t targetClass[3] = {1, 2, 1};
  for (uint32_t i = 0; i < 3; ++i) {
    pointerFixup(plan.m_pointerFixups, 0, i, targetClass[i]);  // m_targetAssetType
    pointerFixup(plan.m_pointerFixups, 8, i, 0, 0, 0, names[i]);
  }
  pointerFixup(plan.m_pointerFixups, 0, 0, 3);   // holder 0 .m_thing -> import 0
  pointerFixup(plan.m_pointerFixups, 8, 0, 4);   // holder 0 .m_other -> import 1
  pointerFixup(plan.m_pointerFixups, 16, 0, 5);  // holder 0 .m_missing -> import 2
  pointerFixup(plan.m_pointerFixups, 0, 1, 3);   // holder 1 .m_thing -> import 0
  pointerFixup(plan.m_pointerFixups, 16, 1, 5);  // holder 1 .m_missing -> import 2
  plan.m_pointerFixupCount = 11;
  return plan;
}

std::vector<uint8_t> writeFile(const ClusterPlan& plan) {
  std::vector<uint8_t> file;
  writeCluster(file, plan);
  return file;
}

PResult load(const std::vector<uint8_t>& file, PCluster& cluster) {
  return loadClustersFromImage(file.data(), file.size(), cluster);
}

PInstanceList* listOfClass(PCluster& cluster, const PClassDescriptor& cls) {
  for (PInstanceList* list = cluster.firstList(); list != nullptr; list = cluster.nextList(list)) {
    if (list->m_class == &cls) {
      return list;
    }
  }
  return nullptr;
}

// Loads the exporting file and registers its references (idempotent when the
// loader's finishing step has registered them already).
void loadExports(PCluster& cluster) {
  ASSERT_EQ(kResultOk, load(writeFile(exportingPlan()), cluster));
  PInstanceList* refs = listOfClass(cluster, PAssetReference::staticClassDescriptor());
  ASSERT_NE(nullptr, refs);
  ASSERT_EQ(kResultOk, PAssetReference::staticClassDescriptor().fixupInstanceList(refs));
}

TEST_F(AssetReferenceTest, ImportsResolveAgainstAnotherClustersExports) {
  MessageLog log;
  PCluster exporting;
  loadExports(exporting);
  auto* things = reinterpret_cast<AssetThing*>(listOfClass(exporting, AssetThing::staticClassDescriptor())->m_firstBase);
  PAssetReference* thing0 = GetAssetReferenceByID("pack#Thing0");
  ASSERT_NE(nullptr, thing0);
  EXPECT_EQ(&things[0], thing0->m_asset);
  EXPECT_EQ(&AssetThing::staticClassDescriptor(), thing0->m_assetType);
  EXPECT_EQ(&exporting, thing0->m_cluster);
  EXPECT_EQ(&things[1], GetAssetReferenceByAsset(&things[1])->m_asset);

  PCluster importing;
  ASSERT_EQ(kResultOk, load(writeFile(importingPlan()), importing));
  PInstanceList* holders = listOfClass(importing, AssetHolder::staticClassDescriptor());
  ASSERT_NE(nullptr, holders);
  auto* holder = reinterpret_cast<AssetHolder*>(holders->m_firstBase);
  auto* imports = reinterpret_cast<PAssetReferenceImport*>(
      listOfClass(importing, PAssetReferenceImport::staticClassDescriptor())->m_firstBase);
  EXPECT_STREQ("PACK#Thing0", imports[0].m_id.c_str());
  EXPECT_EQ(&AssetOther::staticClassDescriptor(), imports[1].m_targetAssetType);
  EXPECT_NE(nullptr, imports[0].m_pending);

  EXPECT_EQ(kResultOk, resolveAssetReferences(importing));
  EXPECT_EQ(&things[0], holder[0].m_thing);
  EXPECT_EQ(&things[0], holder[1].m_thing);  // both waiting pointers
  EXPECT_EQ(11, holder[0].m_thing->m_value);
  // A wrong class is reported and the asset used anyway.
  EXPECT_TRUE(log.contains("1:Found asset pack#Thing1 of wrong type, wanted AssetOther, got AssetThing\n"));
  EXPECT_EQ(&things[1], holder[0].m_other);
  // A missing asset: reported; every waiting pointer gets the same fallback object.
  EXPECT_TRUE(log.contains("1:Failed to find asset pack#Gone of type AssetThing, using fallback\n"));
  ASSERT_NE(nullptr, holder[0].m_missing);
  EXPECT_EQ(holder[0].m_missing, holder[1].m_missing);
  EXPECT_EQ(5, holder[0].m_missing->m_value);
  EXPECT_EQ(nullptr, imports[0].m_pending);
  EXPECT_EQ(nullptr, imports[2].m_pending);
  EXPECT_NE(0u, importing.m_flags & kClusterImportsResolved);

  // The fallback is not the class's default image: writing to it changes no new object.
  EXPECT_NE(AssetThing::staticClassDescriptor().getDefaultObject(), holder[0].m_missing);
  holder[0].m_missing->m_value = 1234;
  PCluster fresh;
  auto* made = static_cast<AssetThing*>(fresh.createObjects(1, &AssetThing::staticClassDescriptor(), 0));
  ASSERT_NE(nullptr, made);
  EXPECT_EQ(5, made->m_value);

  // Resolution is done once per load.
  holder[0].m_thing = nullptr;
  EXPECT_EQ(kResultOk, resolveAssetReferences(importing));
  EXPECT_EQ(nullptr, holder[0].m_thing);
  EXPECT_EQ(kResultOk, resolveAssetReferenceImports(importing));
  EXPECT_NE(0u, importing.m_flags & kClusterReferencesBound);
}

TEST_F(AssetReferenceTest, ADuplicateExportedIdFailsRegistration) {
  MessageLog quiet;
  PCluster first;
  loadExports(first);
  PCluster second;
  // The load registers the references itself, or leaves it to the post-load hook.
  const PResult loaded = load(writeFile(exportingPlan()), second);
  if (loaded == kResultOk) {
    PInstanceList* refs = listOfClass(second, PAssetReference::staticClassDescriptor());
    ASSERT_NE(nullptr, refs);
    EXPECT_EQ(kResultDuplicate, PAssetReference::staticClassDescriptor().fixupInstanceList(refs));
  } else {
    EXPECT_EQ(kResultDuplicate, loaded);
  }
  EXPECT_EQ(2u, registeredIds().size());
}

TEST_F(AssetReferenceTest, BadImportSlotsStopTheLoad) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    PResult expected;
  };
  const Case cases[] = {
      {"slot past the import list", {0, 3}, kResultInvalidData},
      {"slot far past the import list", {0xFF, 0xFF}, kResultInvalidData},
      {"one byte", {2}, kResultInvalidData},
      {"three bytes", {0, 2, 0}, kResultInvalidData},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MessageLog quiet;
    PCluster cluster;
    EXPECT_EQ(c.expected, load(writeFile(importingPlan(c.bytes)), cluster));
  }
}

TEST_F(AssetReferenceTest, APointerToAnImportWithoutImportListFailsTheLoad) {
  ClusterPlan plan = importingPlan();
  // Drop the import list (and its fix-ups); the holders still point at imports.
  plan.m_lists.erase(plan.m_lists.begin());
  plan.m_pointerFixups.clear();
  pointerFixup(plan.m_pointerFixups, 0, 0, 3);
  pointerFixup(plan.m_pointerFixups, 8, 0, 4);
  pointerFixup(plan.m_pointerFixups, 16, 0, 5);
  pointerFixup(plan.m_pointerFixups, 0, 1, 3);
  pointerFixup(plan.m_pointerFixups, 16, 1, 5);
  plan.m_pointerFixupCount = 5;
  MessageLog quiet;
  PCluster cluster;
  EXPECT_EQ(kResultBadFormat, load(writeFile(plan), cluster));
}

// ---- Imported classes ----

TEST_F(AssetReferenceTest, ImportedClassesReplaceTheClustersOwnWhenTheLayoutsMatch) {
  struct Case {
    const char* name;
    bool sameLayout;
  };
  for (const Case& c : {Case{"matching layout", true}, Case{"other layout", false}}) {
    SCOPED_TRACE(c.name);
    MessageLog log;
    PCluster exporting;
    auto* exported = new PClassDescriptorDynamic(&exporting, "SharedShape", &AssetThing::staticClassDescriptor());
    exported->addDynamicMember("m_extra", PTypeDefault<PInt32>::getType(), 0);
    addToNamespace(exported);
    void* exportedBase = reinterpret_cast<uint8_t*>(exported) + compiledOffsetToBase<PClassDescriptor>();
    ASSERT_NE(nullptr, PAssetReference::create("SharedShape", exportedBase,
                                               &PClassDescriptorDynamic::staticClassDescriptor(), &exporting));

    PCluster importing;
    auto* local = new PClassDescriptorDynamic(&importing, "SharedShape", &AssetThing::staticClassDescriptor());
    if (c.sameLayout) {
      local->addDynamicMember("m_extra", PTypeDefault<PInt32>::getType(), 0);
    } else {
      local->addDynamicMember("m_extra", PTypeDefault<PUInt16>::getType(), 0);
    }
    addToNamespace(local);
    ASSERT_NE(nullptr, importing.createObjects(2, local, 0));
    auto* import = static_cast<PAssetReferenceImport*>(
        importing.createObjects(1, &PAssetReferenceImport::staticClassDescriptor(), 0));
    ASSERT_NE(nullptr, import);
    import->m_targetAssetType = &PClassDescriptor::staticClassDescriptor();
    import->m_id.m_buffer = reinterpret_cast<uintptr_t>(duplicateMemory("SharedShape", 12));
    importing.m_flags = 0;

    ASSERT_EQ(kResultOk, resolveAssetReferenceImports(importing));
    PClassDescriptor* listClass = importing.firstList()->m_class;
    if (c.sameLayout) {
      EXPECT_EQ(exported, listClass);
      EXPECT_EQ(nullptr, importing.getClassDescriptor("SharedShape"));  // the local class is gone
    } else {
      EXPECT_EQ(local, listClass);
      EXPECT_TRUE(log.contains("Imported class 'SharedShape' does not match"));
    }
    importing.destroyInstanceLists();
  }
}

TEST_F(AssetReferenceTest, ResolvingImportsRunsTheOtherListsPostLoadHooks) {
  PCluster cluster;
  ASSERT_NE(nullptr, cluster.createObjects(1, &AssetThing::staticClassDescriptor(), 0));
  cluster.m_flags = 0;
  EXPECT_EQ(kResultOk, resolveAssetReferenceImports(cluster));
  EXPECT_EQ(kClusterReferencesBound, cluster.m_flags);
}

TEST_F(AssetReferenceTest, LayoutComparisonLooksAtSizesAndMembers) {
  EXPECT_TRUE(classLayoutsMatch(AssetThing::staticClassDescriptor(), AssetThing::staticClassDescriptor()));
  EXPECT_FALSE(classLayoutsMatch(AssetThing::staticClassDescriptor(), AssetDerived::staticClassDescriptor()));
  // Same size, same member name and offset: still the same layout.
  EXPECT_TRUE(classLayoutsMatch(AssetThing::staticClassDescriptor(), AssetOther::staticClassDescriptor()));
  EXPECT_FALSE(classLayoutsMatch(AssetThing::staticClassDescriptor(), AssetHolder::staticClassDescriptor()));
}

TEST_F(AssetReferenceTest, ScriptsReadReferencesAndLookThemUp) {
  PClassDescriptor& d = PAssetReference::staticClassDescriptor();
  EXPECT_TRUE(d.hasFlags(kClassNoDefaultConstructor));
  PCluster cluster;
  auto* thing = static_cast<AssetThing*>(cluster.createObjects(1, &AssetThing::staticClassDescriptor(), 0));
  PAssetReference* ref = PAssetReference::create("lua#Thing", thing, &AssetThing::staticClassDescriptor(), &cluster);
  ASSERT_NE(nullptr, ref);
  auto* refBase = reinterpret_cast<uint8_t*>(ref) + compiledOffsetToBase<PAssetReference>();

  lua_State* state = luaL_newstate();
  PScripting::registerObjectBinding(state);
  auto call = [&](PClassCallable* record) -> PScripting::PRadadObject* {
    EXPECT_NE(nullptr, record);
    if (record == nullptr) {
      return nullptr;
    }
    EXPECT_EQ(1, record->m_caller->callFromScript(state));
    return PScripting::testRadadObject(state, -1);
  };
  PScripting::pushRadadObject(state, refBase, &d);
  PScripting::PRadadObject* id = call(d.findOwnMethod("getID"));
  ASSERT_NE(nullptr, id);
  EXPECT_EQ(&ref->m_id, id->m_base);
  lua_settop(state, 0);

  PScripting::pushRadadObject(state, refBase, &d);
  PScripting::PRadadObject* asset = call(d.findOwnMethod("getAsset"));
  ASSERT_NE(nullptr, asset);
  EXPECT_EQ(thing, asset->m_base);
  EXPECT_EQ(&AssetThing::staticClassDescriptor(), asset->m_class);
  lua_settop(state, 0);

  PScripting::pushRadadObject(state, refBase, &d);
  PScripting::PRadadObject* type = call(d.findOwnMethod("getAssetType"));
  ASSERT_NE(nullptr, type);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(&AssetThing::staticClassDescriptor()) + compiledOffsetToBase<PClassDescriptor>(),
            type->m_base);
  lua_settop(state, 0);

  lua_pushstring(state, "LUA#Thing");
  PScripting::PRadadObject* found = call(d.findOwnFunction("GetAssetReferenceByID"));
  ASSERT_NE(nullptr, found);
  EXPECT_EQ(refBase, found->m_base);
  lua_settop(state, 0);
  lua_pushstring(state, "lua#Nothing");
  EXPECT_EQ(nullptr, call(d.findOwnFunction("GetAssetReferenceByID")));
  EXPECT_TRUE(lua_isnil(state, -1));
  lua_settop(state, 0);

  PScripting::pushRadadObject(state, thing, &AssetThing::staticClassDescriptor());
  found = call(d.findOwnFunction("GetAssetReferenceByAsset"));
  ASSERT_NE(nullptr, found);
  EXPECT_EQ(refBase, found->m_base);
  lua_close(state);
}

TEST_F(AssetReferenceTest, RegistryLocksAreCreatedOnce) {
  EXPECT_TRUE(PAssetReference::registryLocksCreated());
  EXPECT_EQ(kResultAlreadyCreated, PAssetReference::createRegistryLocks());
}

} // namespace
} // namespace Radad
