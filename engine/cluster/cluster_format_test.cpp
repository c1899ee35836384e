#include "engine/cluster/cluster_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/testsupport/cluster_writer.h"

namespace Radad {
namespace {

using namespace TestSupport;

// The format alone: files without the description of the stored header,
// which only the loader reads.
std::vector<uint8_t> writeFile(const ClusterPlan& plan, ClusterWriteOptions options = {},
                               ClusterLayout* layout = nullptr) {
  options.m_withoutHeaderClass = true;
  std::vector<uint8_t> file;
  const ClusterLayout written = writeCluster(file, plan, options);
  if (layout != nullptr) {
    *layout = written;
  }
  return file;
}

PResult readFile(const std::vector<uint8_t>& file, PClusterImage& image, uint64_t offset = 0) {
  return readClusterImage(file.data(), file.size(), offset, image);
}

std::string className(const PPackedNamespace& ns, uint32_t index) {
  return ns.string(ns.classEntry(index)->m_nameOffset);
}

TEST(ClusterFormatTest, ReadsTheSectionsOfAWrittenCluster) {
  const ClusterPlan plan = sampleClusterPlan();
  ClusterLayout layout;
  const std::vector<uint8_t> file = writeFile(plan, {}, &layout);
  PClusterImage image;
  ASSERT_EQ(kResultOk, readFile(file, image));
  EXPECT_FALSE(image.m_swapped);
  EXPECT_EQ(kClusterHeaderSize, image.m_header.m_size);
  EXPECT_EQ(kClusterPhysicsKit, image.m_header.m_physicsEngineID);
  EXPECT_EQ(file.size(), image.m_end);
  EXPECT_EQ(layout.m_namespaceStart, image.m_namespaceStart);
  EXPECT_EQ(layout.m_listData, image.m_listDataStart);
  EXPECT_EQ(layout.m_userFixupData, image.m_userFixupDataStart);

  const PPackedNamespace& ns = image.m_namespace;
  ASSERT_EQ(2u, ns.m_classCount);
  EXPECT_EQ("TestRoot", className(ns, 1));
  EXPECT_EQ("TestNode", className(ns, 2));
  EXPECT_EQ(1u, ns.classEntry(2)->m_superClassIndex);
  EXPECT_EQ(nullptr, ns.classEntry(0));
  EXPECT_EQ(nullptr, ns.classEntry(3));
  ASSERT_EQ(4u, ns.m_memberCount);
  EXPECT_STREQ("m_tag", ns.string(ns.m_members[2].m_nameOffset));
  EXPECT_STREQ("PUInt16", ns.string(ns.m_types[ns.m_members[2].m_typeIndex].m_nameOffset));
  const uint8_t* defaults = ns.defaultValuesOf(*ns.classEntry(2));
  ASSERT_NE(nullptr, defaults);
  int32_t defaultValue;
  std::memcpy(&defaultValue, defaults, 4);
  EXPECT_EQ(7, defaultValue);

  const PInstanceListHeader& list = image.m_lists[0];
  EXPECT_EQ(2u, list.m_classID);
  EXPECT_EQ(3u, list.m_count);
  EXPECT_EQ(48u, list.m_objectsSize);
  EXPECT_EQ(7u, list.m_arraysSize);  // one byte, a pad byte, then "node\0" at offset 2
  EXPECT_EQ(0, std::memcmp(file.data() + image.m_listDataStart + 48 + 2, "node", 5));
  ASSERT_EQ(1u, image.m_header.m_userFixupCount);
  EXPECT_EQ(6u, image.m_userFixups[0].m_size);
  ASSERT_LT(image.m_userFixups[0].m_typeIndex, ns.m_typeCount);
  EXPECT_STREQ("PAssetReferenceImport", ns.string(ns.m_types[image.m_userFixups[0].m_typeIndex].m_nameOffset));
}

TEST(ClusterFormatTest, AByteSwappedFileReadsLikeItsNativeTwin) {
  const ClusterPlan plan = sampleClusterPlan();
  const std::vector<uint8_t> native = writeFile(plan);
  const std::vector<uint8_t> swapped = writeFile(plan, {true, false});
  ASSERT_EQ(native.size(), swapped.size());
  EXPECT_EQ(0x50, swapped[0]);  // the marker's bytes in the other order
  PClusterImage a;
  PClusterImage b;
  ASSERT_EQ(kResultOk, readFile(native, a));
  ASSERT_EQ(kResultOk, readFile(swapped, b));
  EXPECT_TRUE(b.m_swapped);
  EXPECT_EQ(0, std::memcmp(&a.m_header, &b.m_header, sizeof a.m_header));
  const uint32_t nsSize = a.m_header.m_packedNamespaceSize;
  const uint32_t textStart = static_cast<uint32_t>(reinterpret_cast<const uint8_t*>(a.m_namespace.m_strings) -
                                                   reinterpret_cast<const uint8_t*>(a.m_namespace.m_head));
  // Tables match after swapping; strings and default values are kept as stored.
  EXPECT_EQ(0, std::memcmp(a.m_namespace.m_head, b.m_namespace.m_head, textStart));
  EXPECT_EQ(0, std::memcmp(a.m_namespace.m_strings, b.m_namespace.m_strings, a.m_namespace.m_stringSize));
  EXPECT_EQ(nsSize, textStart + a.m_namespace.m_stringSize + a.m_namespace.m_defaultValueSize);
  EXPECT_EQ(0, std::memcmp(a.m_lists, b.m_lists, sizeof(PInstanceListHeader)));
  EXPECT_EQ(0, std::memcmp(a.m_userFixups, b.m_userFixups, sizeof(PUserFixup)));
  // Object data is swapped per value member: the int32 at the start of the first object.
  const uint8_t* object = swapped.data() + b.m_listDataStart;
  EXPECT_EQ(100u, static_cast<uint32_t>(object[3]));
}

TEST(ClusterFormatTest, AShortHeaderLendsItsTailToTheNamespace) {
  const ClusterPlan plan = sampleClusterPlan();
  for (bool byteSwapped : {false, true}) {
    const std::vector<uint8_t> file = writeFile(plan, {byteSwapped, true});
    PClusterImage image;
    ASSERT_EQ(kResultOk, readFile(file, image));
    EXPECT_EQ(kClusterHeaderBaseSize, image.m_header.m_size);
    EXPECT_EQ(72u, image.m_namespaceStart);
    EXPECT_EQ(0u, image.m_header.m_indexBufferSize);
    EXPECT_EQ(0u, image.m_header.m_maxTextureBufferSize);
    EXPECT_EQ(file.size(), image.m_end);
    EXPECT_EQ("TestNode", className(image.m_namespace, 2));
  }
}

TEST(ClusterFormatTest, HeaderChecks) {
  struct Case {
    const char* what;
    uint32_t offset;
    uint32_t value;
    PResult expected;
  } cases[] = {
      {"physics none", 68, 0, kResultOk},
      {"physics kit", 68, kClusterPhysicsKit, kResultOk},
      {"physics other", 68, 1, kResultInvalidData},
      {"marker", 0, 0x12345678, kResultInvalidData},
      {"platform", 12, 0x44583130, kResultInvalidData},
      {"empty namespace", 8, 0, kResultInvalidData},
      {"header below 72", 4, 68, kResultInvalidData},
      {"header not in words", 4, 86, kResultInvalidData},
  };
  const std::vector<uint8_t> original = writeFile(sampleClusterPlan());
  for (const Case& c : cases) {
    for (bool byteSwapped : {false, true}) {
      std::vector<uint8_t> file = writeFile(sampleClusterPlan(), {byteSwapped, false});
      pokeWord(file, c.offset, c.value, byteSwapped);
      PClusterImage image;
      EXPECT_EQ(c.expected, readFile(file, image)) << c.what << (byteSwapped ? " swapped" : "");
    }
  }
  PClusterHeader header;
  bool swapped = true;
  uint8_t bytes[kClusterHeaderSize];
  std::memcpy(bytes, original.data(), sizeof bytes);
  ASSERT_EQ(kResultOk, readClusterHeader(bytes, header, swapped));
  EXPECT_FALSE(swapped);
  // A namespace shorter than what a 72-byte header leaves to it.
  std::vector<uint8_t> file = writeFile(sampleClusterPlan(), {false, true});
  pokeWord(file, 8, 8);
  std::memcpy(bytes, file.data(), sizeof bytes);
  EXPECT_EQ(kResultInvalidData, readClusterHeader(bytes, header, swapped));
}

TEST(ClusterFormatTest, NamespaceTotalMustMatchItsTables) {
  for (int32_t delta : {-1, 1}) {
    ClusterLayout layout;
    std::vector<uint8_t> file = writeFile(sampleClusterPlan(), {}, &layout);
    pokeWord(file, layout.m_namespaceStart + 4, peekWord(file, layout.m_namespaceStart + 4) + delta);
    PClusterImage image;
    EXPECT_EQ(kResultInvalidData, readFile(file, image)) << delta;
  }
}

// Every index and offset of the file is checked against its table or section.
TEST(ClusterFormatTest, IndicesAndOffsetsOutsideTheirTablesAreInvalid) {
  ClusterLayout l;
  const std::vector<uint8_t> original = writeFile(sampleClusterPlan(), {}, &l);
  const uint32_t node = l.m_classTable + 36;  // class entry 2
  const uint32_t tag = l.m_memberTable + 2 * 24;
  const uint32_t strings = peekWord(original, l.m_namespaceStart + 20);
  const uint32_t defaults = peekWord(original, l.m_namespaceStart + 28);
  struct Case {
    const char* what;
    uint32_t offset;
    uint32_t value;
  } cases[] = {
      {"super class beyond the table", node + 0, 3},
      {"class its own super class", node + 0, 2},
      {"class name beyond the strings", node + 8, strings},
      {"type name beyond the strings", l.m_typeTable, strings + 5},
      {"member name beyond the strings", tag, 0xFFFFFFF0},
      {"type index beyond the classes", tag + 4, l.m_typeCount + 3},
      {"member past its class", tag + 8, 15},
      {"fixed array past its class", tag + 20, 5},
      {"default values past their data", node + 32, defaults - 4},
      {"base offsets past the object", node + 24, 17},
      {"base before the part", node + 20, 4},
      {"member count beyond the table", node + 12, 5},
      {"list class 0", l.m_listHeaders + 0, 0},
      {"list class beyond the table", l.m_listHeaders + 0, 3},
      {"list size not objects + arrays", l.m_listHeaders + 8, 57},
      {"objects too small for the count", l.m_listHeaders + 4, 4},
      {"more array fix-ups than the header has", l.m_listHeaders + 24, 1},
      {"user data beyond its section", l.m_userFixupRecords + 8, 1},
      {"user type beyond the classes", l.m_userFixupRecords + 0, l.m_typeCount + 3},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> file = original;
    pokeWord(file, c.offset, c.value);
    PClusterImage image;
    EXPECT_EQ(kResultInvalidData, readFile(file, image)) << c.what;
  }
  // A name that does not end inside the string table.
  std::vector<uint8_t> file = original;
  file[l.m_strings + strings - 1] = 'x';
  PClusterImage image;
  EXPECT_EQ(kResultInvalidData, readFile(file, image));
}

TEST(ClusterFormatTest, SuperClassCyclesAreInvalid) {
  ClusterPlan plan = sampleClusterPlan();
  plan.m_classes[0].m_super = "TestNode";  // root <-> node
  const std::vector<uint8_t> file = writeFile(plan);
  PClusterImage image;
  EXPECT_EQ(kResultInvalidData, readFile(file, image));
}

TEST(ClusterFormatTest, SectionsPastTheImageAreShortReads) {
  const std::vector<uint8_t> file = writeFile(sampleClusterPlan());
  for (size_t cut : {size_t{10}, size_t{84}, size_t{120}, file.size() - 1}) {
    const std::vector<uint8_t> part(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut));
    PClusterImage image;
    EXPECT_EQ(kResultFailed, readFile(part, image)) << cut;
  }
  std::vector<uint8_t> huge = file;
  pokeWord(huge, 48, 0x40000000);  // user fix-up records far beyond the image
  PClusterImage image;
  EXPECT_EQ(kResultFailed, readFile(huge, image));
}

TEST(ClusterFormatTest, TwoClustersInOneFileFollowEachOther) {
  ClusterPlan second = sampleClusterPlan();
  second.m_indexBuffer.assign(12, 0x11);
  second.m_vertexBuffer.assign(20, 0x22);
  second.m_physicsEngineID = 0;
  std::vector<uint8_t> file;
  writeCluster(file, sampleClusterPlan());
  const size_t secondStart = file.size();
  writeCluster(file, second, {true, false});
  PClusterImage first;
  ASSERT_EQ(kResultOk, readFile(file, first));
  EXPECT_EQ(secondStart, first.m_end);
  PClusterImage next;
  ASSERT_EQ(kResultOk, readFile(file, next, first.m_end));
  EXPECT_TRUE(next.m_swapped);
  EXPECT_EQ(file.size(), next.m_end);
  EXPECT_EQ(0x11, file[next.m_indexBufferStart]);
  EXPECT_EQ(0x22, file[next.m_vertexBufferStart]);
  EXPECT_EQ(next.m_vertexBufferStart + 20, next.m_end);
}

TEST(ClusterFormatTest, TheTextureSectionIsLeftToTheGpuSections) {
  // Its length follows from the texture objects: the cluster's end is where it starts.
  ClusterPlan plan = sampleClusterPlan();
  plan.m_vertexBuffer = {1, 2, 3, 4};
  plan.m_maxTextureBufferSize = 64;
  const std::vector<uint8_t> file = writeFile(plan);
  PClusterImage image;
  ASSERT_EQ(kResultOk, readFile(file, image));
  EXPECT_EQ(64u, image.m_header.m_maxTextureBufferSize);
  EXPECT_EQ(image.m_vertexBufferStart + 4, image.m_end);
}

TEST(ClusterFormatTest, HeaderClassChildrenStayInsideTheirObject) {
  ClusterPlan plan = sampleClusterPlan();
  ClusterClassSpec header;
  header.m_name = "TestHeader";
  header.m_size = 8;
  header.m_flags = kPackedClassHeader;
  header.m_members = {{"m_count", "PInt32", 0, 4, 0, 0}};
  plan.m_classes.push_back(header);
  ClusterListSpec list;
  list.m_class = "TestHeader";
  list.m_count = 1;
  list.m_objects.assign(8 + 32, 0);  // the object, then two TestNode children
  plan.m_lists.push_back(list);
  plan.m_headerChildren = {{{"TestNode", 8, 0, 2}, {"PInt32", 40, 0, 0}}};
  ClusterLayout l;
  const std::vector<uint8_t> original = writeFile(plan, {}, &l);
  PClusterImage image;
  ASSERT_EQ(kResultOk, readFile(original, image));
  EXPECT_EQ(2u, image.m_headerChildCounts[0]);
  EXPECT_EQ(8u, image.m_headerChildren[0].m_offset);

  struct Case {
    const char* what;
    uint32_t offset;
    uint32_t value;
  } cases[] = {
      {"class children past the object", l.m_headerChildren + 12, 3},
      {"child offset past the object", l.m_headerChildren + 16 + 4, 41},
      {"more children than records", l.m_headerChildCounts, 3},
      {"child type beyond the classes", l.m_headerChildren, l.m_typeCount + 4},
      {"two header objects in one list", l.m_listHeaders + 36 + 4, 2},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> file = original;
    pokeWord(file, c.offset, c.value);
    EXPECT_EQ(kResultInvalidData, readFile(file, image)) << c.what;
  }
  // A header-class list without a child count.
  std::vector<uint8_t> file = original;
  pokeWord(file, 60, 0);
  EXPECT_NE(kResultOk, readFile(file, image));
}

// Every single-byte corruption of a file, in both byte orders and both header
// sizes, is either read or refused, never read out of bounds (run under ASan).
TEST(ClusterFormatTest, CorruptedBytesNeverReadOutOfBounds) {
  const ClusterPlan plan = sampleClusterPlan();
  const uint8_t values[] = {0x00, 0x01, 0x7F, 0x80, 0xFF};
  for (bool byteSwapped : {false, true}) {
    for (bool shortHeader : {false, true}) {
      const std::vector<uint8_t> original = writeFile(plan, {byteSwapped, shortHeader});
      for (size_t at = 0; at < original.size(); ++at) {
        for (uint8_t value : values) {
          std::vector<uint8_t> file = original;
          file[at] = value;
          // An exact-size copy, so that ASan sees any read past the end.
          auto* exact = new uint8_t[file.size()];
          std::memcpy(exact, file.data(), file.size());
          PClusterImage image;
          const PResult result = readClusterImage(exact, file.size(), 0, image);
          if (result == kResultOk) {
            EXPECT_LE(image.m_end, file.size());
          }
          delete[] exact;
        }
      }
    }
  }
}

TEST(ClusterFormatTest, CheckedArithmeticRefusesOverflow) {
  uint64_t result = 5;
  EXPECT_FALSE(checkedMul(0xFFFFFFFFull, 0x100000001ull + 1, result));
  EXPECT_EQ(5u, result);
  EXPECT_FALSE(checkedAdd(~0ull, 1, result));
  EXPECT_TRUE(checkedMul(0xFFFFFFFFull, 0xFFFFFFFFull, result));
  EXPECT_EQ(0xFFFFFFFE00000001ull, result);
}

} // namespace
} // namespace Radad
