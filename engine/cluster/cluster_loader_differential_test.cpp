// The loader against its own recorded behaviour: clusters from the test
// writer (native and byte-swapped, several lists, pointers within and across
// lists, into members and to user fix-ups, arrays) and a few thousand damaged
// copies of them are loaded, and every observable result is folded into a
// digest: the result code, every message in order, the classes and lists the
// cluster holds, and the objects and array data of a successful load with each
// address written as the list and offset it points into. The digests were
// recorded with the plain loader (one walk per stage, nothing merged); a
// faster loader must give them unchanged.
#include "engine/cluster/cluster_loader.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "engine/cluster/cluster.h"
#include "engine/container/array.h"
#include "engine/core/tty.h"
#include "engine/reflection/builtin_types.h"
#include "engine/reflection/class_templates.h"
#include "engine/reflection/container_classes.h"
#include "engine/reflection/data_member.h"
#include "engine/reflection/namespace.h"
#include "engine/reflection/reflection_test_fixtures.h"
#include "engine/testsupport/cluster_writer.h"

namespace Radad {
namespace {

using namespace TestSupport;
using PSerialization::PUtilitySerialization;
using PSerialization::PBinary::loadClustersFromImage;

struct DiffLoadObject : PBase {
  int32_t m_id = 0;
  float m_a = 0;
  float m_b = 0;
  float m_c = 3.5f;
  DiffLoadObject* m_first = nullptr;
  DiffLoadObject* m_second = nullptr;
  PArray<uint8_t> m_bytes;
  int32_t m_tail[4] = {1, 2, 3, 4};
  static PClassDescriptor& staticClassDescriptor() {
    static PClassDescriptorConcrete<DiffLoadObject> d("DiffLoadObject", [](PClassDescriptor& cls) {
      static PClassDataMember id(cls, PTypeDefault<PInt32>::getType(), "m_id", offsetof(DiffLoadObject, m_id), 0);
      static PClassDataMember a(cls, PTypeDefault<float>::getType(), "m_a", offsetof(DiffLoadObject, m_a), 0);
      static PClassDataMember b(cls, PTypeDefault<float>::getType(), "m_b", offsetof(DiffLoadObject, m_b), 0);
      static PClassDataMember c(cls, PTypeDefault<float>::getType(), "m_c", offsetof(DiffLoadObject, m_c), 0);
      static PClassDataMember first(cls, DiffLoadObject::staticClassDescriptor(), "m_first",
                                    offsetof(DiffLoadObject, m_first), kMemberPointer);
      static PClassDataMember second(cls, DiffLoadObject::staticClassDescriptor(), "m_second",
                                     offsetof(DiffLoadObject, m_second), kMemberPointer);
      static PClassDataMemberRadadArray bytes(cls, byteArrayDescriptor(), PTypeDefault<PUInt8>::getType(), "m_bytes",
                                              offsetof(DiffLoadObject, m_bytes), 0, 1);
      static PClassDataMemberArrayFixedSize tail(cls, PTypeDefault<PInt32>::getType(), "m_tail",
                                                 offsetof(DiffLoadObject, m_tail), 0, 4, 4);
    });
    return d;
  }
};
static_assert(sizeof(DiffLoadObject) == 64);

// A second class whose pointers reach into the first list: whole objects and members.
struct DiffLoadLink : PBase {
  DiffLoadObject* m_object = nullptr;
  float* m_member = nullptr;
  int16_t m_weight = 7;
  static PClassDescriptor& staticClassDescriptor() {
    static PClassDescriptorConcrete<DiffLoadLink> d("DiffLoadLink", [](PClassDescriptor& cls) {
      static PClassDataMember object(cls, DiffLoadObject::staticClassDescriptor(), "m_object",
                                     offsetof(DiffLoadLink, m_object), kMemberPointer);
      static PClassDataMember member(cls, PTypeDefault<float>::getType(), "m_member",
                                     offsetof(DiffLoadLink, m_member), kMemberPointer);
      static PClassDataMember weight(cls, PTypeDefault<PInt16>::getType(), "m_weight",
                                     offsetof(DiffLoadLink, m_weight), 0);
    });
    return d;
  }
};

void appendNumber(std::vector<uint8_t>& out, uint32_t value) {
  while (value >= 0x80) {
    out.push_back(static_cast<uint8_t>(value | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<uint8_t>(value));
}

void put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) { std::memcpy(bytes.data() + at, &value, 4); }

// objects DiffLoadObjects (pointers to neighbours, 4 bytes of array data each)
// and, when links is not 0, a list of links into them, one of which names a
// member by byte offset and one a user fix-up.
// With compactLinks the links' pointers are one "each object" group of whole
// objects of the first list (written with the links as they are converted).
ClusterPlan diffPlan(uint32_t objects, uint32_t links, bool dynamicExtra, bool compactLinks = false) {
  ClusterPlan plan;
  ClusterClassSpec cls;
  cls.m_name = "DiffLoadObject";
  cls.m_size = 64;
  cls.m_members = {
      {"m_id", "PInt32", 0, 4, 0, 0},
      {"m_a", "float", 4, 4, 0, 0},
      {"m_b", "PInt16", 8, 2, 0, 0},  // converted to the program's float
      {"m_c", "float", 12, 4, 0, 0},
      {"m_first", "DiffLoadObject", 16, 8, kMemberPointer, 0},
      {"m_second", "DiffLoadObject", 24, 8, kMemberPointer, 0},
      {"m_bytes", "PArray<PUInt8>", 32, 16, 0, 0},
      {"m_tail", "PInt32", 48, 4, 0, 4},
  };
  if (dynamicExtra) {
    cls.m_members.push_back({"m_gone", "PInt32", 60, 4, 0, 0});  // reported, skipped
  }
  plan.m_classes.push_back(cls);
  ClusterClassSpec link;
  link.m_name = "DiffLoadLink";
  link.m_size = 24;
  link.m_members = {
      {"m_object", "DiffLoadObject", 0, 8, kMemberPointer, 0},
      {"m_member", "float", 8, 8, kMemberPointer, 0},
      {"m_weight", "PInt16", 16, 2, 0, 0},
  };
  plan.m_classes.push_back(link);

  ClusterListSpec list;
  list.m_class = "DiffLoadObject";
  list.m_count = objects;
  list.m_objects.assign(size_t{objects} * 64, 0);
  for (uint32_t i = 0; i < objects; ++i) {
    const size_t o = size_t{i} * 64;
    put32(list.m_objects, o, i);
    const float a = 0.25f * static_cast<float>(i);
    std::memcpy(list.m_objects.data() + o + 4, &a, 4);
    const auto b = static_cast<int16_t>(1000 - static_cast<int32_t>(i));
    std::memcpy(list.m_objects.data() + o + 8, &b, 2);
    for (uint32_t e = 0; e < 4; ++e) {
      put32(list.m_objects, o + 48 + 4 * e, 10 * i + e);
    }
  }
  for (uint32_t i = 0; i < 4 * objects; ++i) {
    list.m_arrays.push_back(static_cast<uint8_t>(i * 7 + 1));
  }
  list.m_pointerFixups = 2 * objects;
  list.m_arrayFixups = objects;
  plan.m_lists.push_back(list);
  // m_first -> the next object, m_second -> object (i * 7) % count, both by member index.
  for (uint32_t member : {4u, 5u}) {
    plan.m_pointerFixups.insert(plan.m_pointerFixups.end(), {0x78, static_cast<uint8_t>(2 * member), 0});
    for (uint32_t i = 0; i < objects; ++i) {
      appendNumber(plan.m_pointerFixups, member == 4 ? (i + 1) % objects : (i * 7) % objects);
    }
  }
  plan.m_pointerFixupCount = 2 * objects;
  plan.m_arrayFixups = {0x00, 2 * 6};
  for (uint32_t i = 0; i < objects; ++i) {
    appendNumber(plan.m_arrayFixups, 4);
    appendNumber(plan.m_arrayFixups, 4 * i);
  }
  plan.m_arrayFixupCount = objects;

  if (links != 0) {
    ClusterListSpec second;
    second.m_class = "DiffLoadLink";
    second.m_count = links;
    second.m_objects.assign(size_t{links} * 24, 0);
    for (uint32_t i = 0; i < links; ++i) {
      const auto w = static_cast<int16_t>(i * 3);
      std::memcpy(second.m_objects.data() + size_t{i} * 24 + 16, &w, 2);
    }
    if (compactLinks) {
      // Each link: m_object -> object (i * 3) % objects; m_member stays null.
      const uint32_t objectMember = dynamicExtra ? 9 : 8;
      plan.m_pointerFixups.insert(plan.m_pointerFixups.end(), {0x78, static_cast<uint8_t>(2 * objectMember), 0});
      for (uint32_t i = 0; i < links; ++i) {
        appendNumber(plan.m_pointerFixups, (i * 3) % objects);
      }
      second.m_pointerFixups = links;
      plan.m_pointerFixupCount += links;
    } else {
      // Each link: m_object -> object i % objects, m_member -> that object's m_a (byte offset 4).
      for (uint32_t i = 0; i < links; ++i) {
        appendPointerFixup(plan.m_pointerFixups, links, 0, i, 0, i % objects, 0, 0);
        appendPointerFixup(plan.m_pointerFixups, links, 8, i, 0, (i * 5) % objects, 0, 4);
      }
      second.m_pointerFixups = 2 * links;
      plan.m_pointerFixupCount += 2 * links;
    }
    plan.m_lists.push_back(second);
  }
  plan.m_extraTypes = {"PInt16"};
  return plan;
}

// Folds bytes into a 64-bit FNV-1a digest.
struct Digest {
  uint64_t m_value = 1469598103934665603ull;
  void add(const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) {
      m_value = (m_value ^ bytes[i]) * 1099511628211ull;
    }
  }
  void add(const std::string& text) { add(text.data(), text.size() + 1); }
  void add(uint64_t value) { add(&value, sizeof value); }
};

class CollectingSink : public PTTYCallback {
public:
  CollectingSink() { ttySetCallback(this); }
  ~CollectingSink() override { ttySetCallback(nullptr); }
  int32_t print(uint32_t level, const char* text) override {
    std::lock_guard<std::mutex> guard(m_lock);
    m_text += std::to_string(level) + ":" + text;
    return 0;
  }
  std::mutex m_lock;
  std::string m_text;
};

// The 8-byte words of a region; a word that points into one of the lists is
// written as (list, offset), any other address as one token, other words as
// they are.
void addWords(Digest& digest, const uint8_t* begin, uint64_t size, const std::vector<const PInstanceList*>& lists) {
  for (uint64_t at = 0; at + 8 <= size; at += 8) {
    uint64_t word;
    std::memcpy(&word, begin + at, 8);
    bool inside = false;
    for (size_t l = 0; l < lists.size() && !inside; ++l) {
      const auto base = reinterpret_cast<uint64_t>(lists[l]->m_storage);
      const uint64_t end = base + uint64_t{lists[l]->m_capacity} * lists[l]->m_class->m_size + lists[l]->m_spareBytes;
      if (word >= base && word < end) {
        digest.add(0xA11A0000ull + l);
        digest.add(word - base);
        inside = true;
      }
    }
    if (!inside) {
      const uint64_t top = word >> 40;
      digest.add(top >= 0x55 && top <= 0x7F ? 0xADD2E55ull : word);
    }
  }
  digest.add(begin + size - size % 8, size % 8);
}

// Loads the file into a fresh cluster and digests what can be observed. The
// array data of the lists is digested when its sizes are known (an intact file).
uint64_t loadDigest(const std::vector<uint8_t>& file, const std::vector<uint32_t>* arraySizes, std::string* dump) {
  Digest digest;
  PResult result;
  std::string messages;
  auto* cluster = new PCluster();
  {
    CollectingSink sink;
    result = loadClustersFromImage(file.data(), file.size(), *cluster);
    messages = sink.m_text;
  }
  digest.add(static_cast<uint64_t>(result));
  digest.add(messages);
  for (PCluster* c = cluster; c != nullptr; c = c->m_nextInChain) {
    std::vector<const PInstanceList*> lists;
    for (PInstanceList* list = c->firstList(); list != nullptr; list = c->nextList(list)) {
      lists.push_back(list);
    }
    digest.add(uint64_t{lists.size()});
    forEachClassOf(
        *c, [](PClassDescriptor* cls, void* d) {
          static_cast<Digest*>(d)->add(std::string(cls->m_name != nullptr ? cls->m_name : "?"));
          static_cast<Digest*>(d)->add(uint64_t{cls->m_size});
        },
        &digest);
    for (size_t l = 0; l < lists.size(); ++l) {
      const PInstanceList& list = *lists[l];
      digest.add(std::string(list.m_class != nullptr ? list.m_class->m_name : "?"));
      digest.add((uint64_t{list.m_capacity} << 32) | list.m_liveCount);
      // A failed load leaves objects partly converted: only its shape counts.
      if (result != kResultOk || list.m_class == nullptr) {
        continue;
      }
      digest.add(uint64_t{list.m_objectsConstructed});
      const uint64_t objectBytes = uint64_t{list.m_capacity} * list.m_class->m_size;
      addWords(digest, list.m_storage, objectBytes, lists);
      if (arraySizes != nullptr && c == cluster && l < arraySizes->size()) {
        const auto storage = reinterpret_cast<uintptr_t>(list.m_storage);
        const uint8_t* arrays = list.m_storage + (((storage + objectBytes + 15) & ~uintptr_t{15}) - storage);
        addWords(digest, arrays, (*arraySizes)[l], lists);
      }
    }
  }
  if (dump != nullptr) {
    *dump = "result " + std::to_string(result) + "\n" + messages;
  }
  delete cluster;
  return digest.m_value;
}

// A small deterministic generator, so the damaged copies are the same on every machine.
struct Lcg {
  uint64_t m_state;
  uint32_t next() {
    m_state = m_state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(m_state >> 33);
  }
};

struct DiffCase {
  const char* m_name;
  uint32_t m_objects;
  uint32_t m_links;
  bool m_swapped;
  bool m_extraMember;
  bool m_compactLinks;
  uint64_t m_intact;    // digest of the intact file
  uint64_t m_damaged;   // digest over its damaged copies
};

class ClusterLoaderDifferentialTest : public ::testing::Test {
protected:
  void SetUp() override {
    Fixtures::initializeTestRegistry();
    static std::once_flag once;
    std::call_once(once, [] {
      CollectingSink quiet;
      for (PClassDescriptor* cls : {&DiffLoadObject::staticClassDescriptor(), &DiffLoadLink::staticClassDescriptor()}) {
        cls->registerClass();
        cls->makeReady();
      }
      byteArrayDescriptor().registerClass();
    });
    PUtilitySerialization::initialise();
  }
};

constexpr uint32_t kDamagedCopies = 400;

TEST_F(ClusterLoaderDifferentialTest, LoadsGiveTheRecordedResultsMessagesAndObjects) {
  const DiffCase cases[] = {
      {"one list", 40, 0, false, false, false, 0x1de69a2c1c76fd3aull, 0x8ac6f7325a6d094aull},
      {"two lists", 300, 17, false, false, false, 0xc87b1e1556215e89ull, 0x8fd5c4ba2e9b1758ull},
      {"two lists, swapped", 300, 17, true, false, false, 0xc87b1e1556215e89ull, 0x46afabf7c04cd6c0ull},
      {"a member only in the file", 9, 5, false, true, false, 0x862b7c6cd786753bull, 0x3b783764684c08f3ull},
      {"a member only in the file, swapped", 9, 5, true, true, false, 0x862b7c6cd786753bull, 0xd5041172be015a5dull},
      {"links as one group", 70, 300, false, false, true, 0x5acf41fbcddf37e1ull, 0x2ec682550c58a2dbull},
      {"links as one group, a member only in the file", 12, 40, false, true, true, 0xb1af22c45295b774ull,
       0x3c6e02de7189cbb4ull},
  };
  for (const DiffCase& c : cases) {
    SCOPED_TRACE(c.m_name);
    const ClusterPlan plan = diffPlan(c.m_objects, c.m_links, c.m_extraMember, c.m_compactLinks);
    ClusterWriteOptions options;
    options.m_byteSwapped = c.m_swapped;
    std::vector<uint8_t> file;
    const ClusterLayout layout = writeCluster(file, plan, options);
    // A second cluster behind the first: the chain is loaded too.
    writeCluster(file, diffPlan(3, 2, false), options);
    std::vector<uint32_t> arraySizes;
    for (const ClusterListSpec& list : plan.m_lists) {
      arraySizes.push_back(static_cast<uint32_t>(list.m_arrays.size()));
    }
    std::string dump;
    const uint64_t intact = loadDigest(file, &arraySizes, &dump);
    EXPECT_EQ(0, dump.rfind("result 0\n", 0)) << dump;

    // Damaged copies: one to four bytes changed past the namespace's start, so
    // the loads reach class matching, the objects and the fix-up tables.
    Lcg random{0x5EED0000ull + c.m_objects * 31 + c.m_links + (c.m_swapped ? 7 : 0) + (c.m_extraMember ? 3 : 0) +
               (c.m_compactLinks ? 11 : 0)};
    Digest damaged;
    const uint32_t from = layout.m_namespaceStart;
    const uint32_t span = layout.m_end - from;
    for (uint32_t copy = 0; copy < kDamagedCopies; ++copy) {
      std::vector<uint8_t> bad = file;
      const uint32_t changes = 1 + random.next() % 4;
      for (uint32_t k = 0; k < changes; ++k) {
        bad[from + random.next() % span] = static_cast<uint8_t>(random.next());
      }
      damaged.add(loadDigest(bad, nullptr, nullptr));
    }
    // A changed digest prints the row to record, should the change be intended.
    if (c.m_intact != intact || c.m_damaged != damaged.m_value) {
      std::printf("      {\"%s\", %u, %u, %s, %s, %s, 0x%016llxull, 0x%016llxull},\n", c.m_name, c.m_objects,
                  c.m_links, c.m_swapped ? "true" : "false", c.m_extraMember ? "true" : "false",
                  c.m_compactLinks ? "true" : "false",
                  static_cast<unsigned long long>(intact), static_cast<unsigned long long>(damaged.m_value));
    }
    EXPECT_EQ(c.m_intact, intact) << dump;
    EXPECT_EQ(c.m_damaged, damaged.m_value);
  }
}

} // namespace
} // namespace Radad
