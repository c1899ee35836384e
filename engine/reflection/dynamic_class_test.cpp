#include "engine/reflection/dynamic_class.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/reflection/builtin_types.h"
#include "engine/reflection/class_templates.h"
#include "engine/reflection/namespace.h"
#include "engine/reflection/reflection_test_fixtures.h"

namespace Radad {
namespace {

using namespace Fixtures;

class DynamicClassTest : public ::testing::Test {
protected:
  void SetUp() override { initializeTestRegistry(); }
  const PType& u8() { return PTypeDefault<PUInt8>::getType(); }
  const PType& u32() { return PTypeDefault<PUInt32>::getType(); }
};

TEST_F(DynamicClassTest, MembersAreLaidOutBehindTheParent) {
  PClassDescriptorDynamic cls(nullptr, "FixtureDynamicLayout", &Parent24::staticClassDescriptor());
  EXPECT_EQ(24u, cls.m_size);
  EXPECT_EQ(-24, cls.m_offsetFromParent);
  PClassDataMemberDynamic* small = cls.addDynamicMember("m_small", u8(), 0);
  PClassDataMemberDynamic* word = cls.addDynamicMember("m_word", u32(), 0);
  ASSERT_NE(nullptr, small);
  ASSERT_NE(nullptr, word);
  EXPECT_EQ(0, small->m_offset);
  EXPECT_EQ(4, word->m_offset);
  EXPECT_EQ(32u, cls.m_actualSize);
  EXPECT_EQ(32u, cls.m_size);
  EXPECT_EQ(8u, cls.m_alignment);
  EXPECT_EQ(2, cls.m_memberCount);
  // Positions 24 and 28 in the object; the parent's image comes first.
  const uint8_t* validation = cls.getValidationBuffer();
  EXPECT_EQ("00 FF FF FF 00 00 00 00", hexBytes(validation + 24, 8));
  uint64_t first;
  std::memcpy(&first, cls.getDefaultBuffer() + offsetof(Parent24, m_first), 8);
  EXPECT_EQ(1u, first);
  EXPECT_STREQ("m_word", word->m_name);
  EXPECT_EQ(word, cls.findDataMember("m_word"));
}

TEST_F(DynamicClassTest, RemovingAMemberRelaysTheOthersAtOnce) {
  PClassDescriptorDynamic cls(nullptr, "FixtureDynamicRemove", &Parent24::staticClassDescriptor());
  PClassDataMemberDynamic* small = cls.addDynamicMember("m_small", u8(), 0);
  PClassDataMemberDynamic* word = cls.addDynamicMember("m_word", u32(), 0);
  delete small;  // leaves its class
  EXPECT_EQ(0, word->m_offset);
  EXPECT_EQ(28u, cls.m_actualSize);
  EXPECT_EQ(1, cls.m_memberCount);
  EXPECT_EQ(word, cls.firstDataMember());
  EXPECT_EQ(nullptr, cls.nextDataMember(word));
}

TEST_F(DynamicClassTest, ValueMembersOfItsOwnLineageOrAbstractClassesAreRefused) {
  PClassDescriptorDynamic cls(nullptr, "FixtureDynamicRefuse", &HierA::staticClassDescriptor());
  struct Case {
    const char* name;
    const PType* type;
    uint32_t flags;
    bool accepted;
  } cases[] = {
      {"m_self", &cls, 0, false},
      {"m_selfPointer", &cls, kMemberPointer, true},
      {"m_abstract", &AbstractThing::staticClassDescriptor(), 0, false},
      {"m_abstractPointer", &AbstractThing::staticClassDescriptor(), kMemberPointer, true},
      {"m_a", &u32(), 0, false},  // the parent's member name
      {nullptr, &u32(), 0, false},
      {"m_plain", &Covered::staticClassDescriptor(), 0, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.accepted, PClassDescriptorDynamic::canAddDynamicMember(cls, c.name, c.type, c.flags))
        << (c.name != nullptr ? c.name : "null");
  }
  EXPECT_EQ(nullptr, cls.addDynamicMember("m_self", cls, 0));
}

TEST_F(DynamicClassTest, TheDefaultInstanceMemberIsNeverLinked) {
  PClassDescriptorDynamic cls(nullptr, "FixtureDynamicDefaultMember", &HierA::staticClassDescriptor());
  PClassDataMemberDynamic member(cls, PBase::staticClassDescriptor(), kDefaultInstanceMemberName, 0, 0);
  EXPECT_EQ(nullptr, cls.firstDataMember());
  EXPECT_EQ(kDefaultInstanceMemberName, member.m_name);
  EXPECT_EQ(0, cls.m_memberCount);
  // A copy of the text is an ordinary name.
  const std::string copy = kDefaultInstanceMemberName;
  EXPECT_NE(nullptr, cls.addDynamicMember(copy.c_str(), u32(), 0));
  EXPECT_NE(nullptr, cls.firstDataMember());
}

TEST_F(DynamicClassTest, ComponentsKnowTheirRunTimeClass) {
  PClassDescriptorDynamic cls(nullptr, "FixtureDynamicComponent", &Component::staticClassDescriptor());
  const auto* image = reinterpret_cast<const Component*>(cls.getDefaultBuffer());
  EXPECT_EQ(&cls, image->m_componentType);
  cls.addDynamicMember("m_extra", u32(), 0);
  EXPECT_EQ(&cls, reinterpret_cast<const Component*>(cls.getDefaultBuffer())->m_componentType);
}

TEST_F(DynamicClassTest, LoadedClassReplacesTheOlderOneAndKeepsItsSharedDefaults) {
  PNamespace cluster;
  auto* older = new PClassDescriptorDynamic(&cluster, "FixtureDynamicReload", &Parent24::staticClassDescriptor());
  PClassDataMemberDynamic* oldWord = older->addDynamicMember("m_word", u32(), 0);
  std::memcpy(older->m_defaultBuffer + 24 + oldWord->m_offset, "\x11\x22\x33\x44", 4);
  addToNamespace(older);
  ASSERT_EQ(older, findClassByName("FixtureDynamicReload"));

  auto* loaded = new PClassDescriptorDynamic(nullptr, "FixtureDynamicReload", &Parent24::staticClassDescriptor());
  loaded->addDynamicMember("m_word", u32(), 0);
  // A run-time class named like a compiled class.
  auto* shadow = new PClassDescriptorDynamic(nullptr, "FixtureD", &Parent24::staticClassDescriptor());
  const int32_t idBefore = loaded->m_runtimeClassId;
  auto adopt = [&](PClassDescriptorDynamic* cls) {
    return PClassDescriptorDynamic::adoptLoadedDescriptors(cluster, reinterpret_cast<uint8_t*>(static_cast<PBase*>(cls)),
                                                           1, sizeof(PClassDescriptorDynamic));
  };
  ASSERT_EQ(kResultOk, adopt(loaded));
  EXPECT_NE(idBefore, loaded->m_runtimeClassId);
  EXPECT_EQ(loaded, cluster.getClassDescriptor("FixtureDynamicReload"));
  EXPECT_EQ(loaded, findClassByName("FixtureDynamicReload"));
  EXPECT_EQ(&cluster, loaded->m_namespace);
  EXPECT_EQ("11 22 33 44", hexBytes(loaded->getDefaultBuffer() + 24, 4));

  // Only dynamic entries leave the lookup: the compiled class keeps its name.
  ASSERT_EQ(kResultOk, adopt(shadow));
  EXPECT_EQ(&HierD::staticClassDescriptor(), findClassByName("FixtureD"));
  EXPECT_EQ(shadow, cluster.getClassDescriptor("FixtureD"));
  EXPECT_EQ(kResultOk, cluster.deleteDynamicClasses());
  EXPECT_EQ(nullptr, findClassByName("FixtureDynamicReload"));
}

TEST_F(DynamicClassTest, LoadedMembersJoinTheirDynamicClass) {
  PClassDescriptorDynamic owner(nullptr, "FixtureDynamicLoadedMembers", &Parent24::staticClassDescriptor());
  ASSERT_NE(nullptr, owner.addDynamicMember("m_one", u8(), 0));
  // As loaded: linked to nothing, flag 0x1 from the file, name in m_nameAsString.
  PClassDataMemberDynamic loaded(owner, u32(), "m_second", 0, 0);
  owner.removeDataMember(&loaded);
  loaded.m_flags |= kMemberOwnsName;
  ASSERT_EQ(kResultOk, PClassDescriptorDynamic::adoptLoadedMembers(
                           reinterpret_cast<uint8_t*>(static_cast<PBase*>(&loaded)), 1, sizeof(PClassDataMemberDynamic)));
  EXPECT_EQ(&loaded, owner.findDataMember("m_second"));
  EXPECT_EQ(4, loaded.m_offset);
  EXPECT_EQ(0u, loaded.m_flags & kMemberOwnsName);
  EXPECT_EQ(2, owner.m_memberCount);
  EXPECT_EQ("00 FF FF FF 00 00 00 00", hexBytes(owner.getValidationBuffer() + 24, 8));
}

TEST_F(DynamicClassTest, MergingDefaultsTakesTheOtherValuesWhereMembersCover) {
  PClassDescriptorDynamic cls(nullptr, "FixtureDynamicMerge", &Parent24::staticClassDescriptor());
  cls.addDynamicMember("m_word", u32(), 0);
  cls.addDynamicMember("m_pointer", PType::getTypeType(), kMemberPointer);
  std::vector<uint8_t> other(cls.m_size, 0x5A);
  std::vector<uint8_t> before(cls.m_defaultBuffer, cls.m_defaultBuffer + cls.m_size);
  cls.mergeDefaultBuffer(other.data(), static_cast<uint32_t>(other.size()));
  for (uint32_t i = 0; i < cls.m_size; ++i) {
    const bool covered = cls.m_validationBuffer[i] == 0;
    EXPECT_EQ(covered ? 0x5A : before[i], cls.m_defaultBuffer[i]) << i;
  }
}

} // namespace
} // namespace Radad
