#include "engine/reflection/class_descriptor.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "engine/reflection/builtin_types.h"
#include "engine/reflection/class_templates.h"
#include "engine/reflection/container_classes.h"
#include "engine/reflection/data_member.h"
#include "engine/reflection/reflection_test_fixtures.h"

namespace Radad {
namespace {

using namespace Fixtures;

class ClassDescriptorTest : public ::testing::Test {
protected:
  void SetUp() override { initializeTestRegistry(); }
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

TEST_F(ClassDescriptorTest, PlainClassMasksCoverMembersAndLimitTheArrayCountToItsLow31Bits) {
  PClassDescriptor& cls = Plain::staticClassDescriptor();
  const uint8_t* validation = cls.getValidationBuffer();
  const uint8_t* mask = cls.getWriteMask();
  ASSERT_NE(nullptr, validation);
  ASSERT_EQ(sizeof(Plain), cls.m_size);
  const uint32_t count = offsetof(Plain, m_count);
  const uint32_t bytes = offsetof(Plain, m_bytes);
  EXPECT_EQ("00 00 00 00", hexBytes(validation + count, 4));
  EXPECT_EQ("FF FF FF FF", hexBytes(mask + count, 4));
  // PArray<PUInt8>: m_count masked FF FF FF 7F, its padding uncovered, the
  // element pointer covered but never written (mask 0).
  EXPECT_EQ("FF FF FF 7F 00 00 00 00 00 00 00 00 00 00 00 00", hexBytes(mask + bytes, 16));
  EXPECT_EQ("00 00 00 00 FF FF FF FF 00 00 00 00 00 00 00 00", hexBytes(validation + bytes, 16));
  EXPECT_FALSE(cls.hasFlags(kClassFullyCovered));
  EXPECT_TRUE(cls.hasFlags(kClassReady | kClassRegistered));
  const auto* image = reinterpret_cast<const Plain*>(cls.getDefaultBuffer());
  EXPECT_EQ(3, image->m_count);
  EXPECT_EQ(1.5f, image->m_scale);
}

TEST_F(ClassDescriptorTest, FullyCoveredClassIsFlaggedAndApplyingDefaultsChangesNothing) {
  PClassDescriptor& cls = Covered::staticClassDescriptor();
  cls.makeReady();
  EXPECT_TRUE(cls.hasFlags(kClassFullyCovered));
  Covered objects[2];
  objects[0].m_a = 100;
  objects[1].m_b = 200;
  EXPECT_TRUE(cls.applyDefaultValues(&objects[0], 2));
  EXPECT_EQ(100, objects[0].m_a);
  EXPECT_EQ(200, objects[1].m_b);
}

TEST_F(ClassDescriptorTest, ApplyingDefaultsRestoresUncoveredBytesAndKeepsMembers) {
  PClassDescriptor& cls = Virtual::staticClassDescriptor();
  alignas(Virtual) uint8_t raw[3][sizeof(Virtual)];
  std::memset(raw, 0xEE, sizeof raw);
  const int32_t loaded = 123;
  for (auto& object : raw) {
    std::memcpy(object + offsetof(Virtual, m_value), &loaded, 4);
  }
  ASSERT_TRUE(cls.applyDefaultValues(raw[0], 3));
  for (auto& object : raw) {
    int32_t value;
    uint32_t hidden;
    std::memcpy(&value, object + offsetof(Virtual, m_value), 4);
    std::memcpy(&hidden, object + offsetof(Virtual, m_hidden), 4);
    EXPECT_EQ(123, value);
    EXPECT_EQ(0xCAFEu, hidden);  // from the default image
    EXPECT_EQ(0, std::memcmp(object, cls.getDefaultBuffer(), sizeof(void*)));  // the table pointer
  }
}

TEST_F(ClassDescriptorTest, OverlappingMembersAreReportedAndMaskBuildingStops) {
  MessageLog log;
  PClassDescriptor& cls = Overlapping::staticClassDescriptor();
  cls.makeReady();
  EXPECT_TRUE(log.contains("1:Data Member m_b on class FixtureOverlapping overlaps existing data members\n"));
  EXPECT_FALSE(cls.hasFlags(kClassFullyCovered));
  EXPECT_EQ("00 00 00 00 FF FF FF FF", hexBytes(cls.m_validationBuffer + offsetof(Overlapping, m_a), 8));
}

TEST_F(ClassDescriptorTest, AbstractClassImageIsA5WithNoConstructorAndNothingWritable) {
  PClassDescriptor& cls = AbstractThing::staticClassDescriptor();
  const uint8_t* image = cls.getDefaultBuffer();
  for (uint32_t i = 0; i < cls.m_size; ++i) {
    ASSERT_EQ(0xA5, image[i]) << i;
  }
  // Once ready, bytes no member covers read FF in the validation buffer and 0 in the mask.
  for (uint32_t i = 0; i < cls.m_size; ++i) {
    const bool member = i - static_cast<uint32_t>(offsetof(AbstractThing, m_x)) < 4;  // wraps below the member
    EXPECT_EQ(member ? 0x00 : 0xFF, cls.m_validationBuffer[i]) << i;
    EXPECT_EQ(member ? 0xFF : 0x00, cls.m_writeMask[i]) << i;
  }
}

TEST_F(ClassDescriptorTest, ExplicitDefaultObjectWinsOverTheImage) {
  PClassDescriptor& cls = HierD::staticClassDescriptor();
  void* image = cls.getDefaultObject();
  EXPECT_EQ(cls.m_defaultBuffer + cls.m_offsetToBaseInAllocatedBlock, image);
  EXPECT_TRUE(cls.hasFlags(kClassDefaultHandedOut));
  HierD explicitDefault;
  cls.m_defaultObject = &explicitDefault;
  EXPECT_EQ(&explicitDefault, cls.getDefaultObject());
  cls.m_defaultObject = nullptr;
}

TEST_F(ClassDescriptorTest, ClassWithoutDefaultConstructorTakesItsImageFromTheConstructionWithoutTheCheck) {
  MessageLog log;
  PClassDescriptor& cls = NoDefault::staticClassDescriptor();
  EXPECT_TRUE(cls.hasFlags(kClassNoDefaultConstructor));
  const auto* image = reinterpret_cast<const NoDefault*>(cls.getDefaultBuffer());
  EXPECT_EQ(42, image->m_value);
  EXPECT_EQ(0x77u, image->m_tail);
  EXPECT_FALSE(log.contains("position dependant"));
  EXPECT_FALSE(cls.isPositionDependent());
}

// The image of a constructor that stores `this` would hand every new object a
// pointer into the shared buffer: such objects are constructed at their own address.
TEST_F(ClassDescriptorTest, SelfPointerConstructorIsReportedAndObjectsPointAtThemselves) {
  MessageLog log;
  PClassDescriptor& cls = SelfPointer::staticClassDescriptor();
  cls.makeReady();
  EXPECT_TRUE(log.contains("1:Class 'FixtureSelfPointer' has a position dependant constructor"));
  EXPECT_TRUE(cls.isPositionDependent());
  EXPECT_FALSE(cls.hasFlags(kClassNoDefaultConstructor));  // flag 0x8 keeps its meaning

  alignas(SelfPointer) uint8_t block[sizeof(SelfPointer)];
  auto* object = static_cast<SelfPointer*>(cls.constructDefault(block));
  ASSERT_EQ(reinterpret_cast<SelfPointer*>(block), object);
  EXPECT_EQ(object, object->m_self);
  EXPECT_EQ(7, object->m_value);

  alignas(SelfPointer) uint8_t loaded[2][sizeof(SelfPointer)];
  std::memset(loaded, 0, sizeof loaded);
  reinterpret_cast<SelfPointer*>(loaded[0])->m_value = 70;
  reinterpret_cast<SelfPointer*>(loaded[1])->m_value = 71;
  ASSERT_TRUE(cls.applyDefaultValues(loaded[0], 2));
  for (int i = 0; i < 2; ++i) {
    auto* s = reinterpret_cast<SelfPointer*>(loaded[i]);
    EXPECT_EQ(s, s->m_self);
    EXPECT_EQ(70 + i, s->m_value);
  }
}

TEST_F(ClassDescriptorTest, AllocatingConstructorGivesEveryObjectItsOwnBlock) {
  MessageLog log;
  PClassDescriptor& cls = Allocating::staticClassDescriptor();
  alignas(Allocating) uint8_t first[sizeof(Allocating)];
  alignas(Allocating) uint8_t second[sizeof(Allocating)];
  auto* a = static_cast<Allocating*>(cls.constructDefault(first));
  auto* b = static_cast<Allocating*>(cls.constructDefault(second));
  EXPECT_TRUE(cls.isPositionDependent());
  ASSERT_NE(nullptr, a->m_block);
  EXPECT_NE(a->m_block, b->m_block);
  a->m_block[0] = 1;  // a live block (ASan would catch a freed one)
  cls.destructInPlace(a);
  cls.destructInPlace(b);
}

TEST_F(ClassDescriptorTest, AddDataMemberChecksFitNameAndDuplicatesAlongTheAncestors) {
  PClassDescriptor& b = HierB::staticClassDescriptor();
  const PType& u8 = PTypeDefault<PUInt8>::getType();
  struct Case {
    const char* name;
    int32_t offset;
    PResult expected;
  } cases[] = {
      {"m_lastByte", static_cast<int32_t>(sizeof(HierB)) - 1, kResultOk},
      {"m_pastEnd", static_cast<int32_t>(sizeof(HierB)), kResultOutOfRange},
      {nullptr, 0, kResultMissing},
      {"m_a", 0, kResultDuplicate},  // a member of the super class
  };
  for (const Case& c : cases) {
    PClassDataMember probe(b, u8, "probe", 0, 0);  // constructed refused (duplicate name after the first)
    probe.m_name = c.name;
    probe.m_offset = c.offset;
    probe.unlink();
    EXPECT_EQ(c.expected, b.addDataMember(&probe, nullptr)) << (c.name != nullptr ? c.name : "null");
    b.removeDataMember(&probe);
  }
}

TEST_F(ClassDescriptorTest, DestroyingTheNewestDescriptorHandsItsIdBack) {
  const int32_t before = PClassDescriptor::classIdCounter();
  auto* older = new PClassDescriptorConcrete<Covered>("FixtureIdOlder", nullptr);
  auto* newer = new PClassDescriptorConcrete<Covered>("FixtureIdNewer", nullptr);
  EXPECT_EQ(before, older->m_runtimeClassId);
  EXPECT_EQ(before + 1, newer->m_runtimeClassId);
  delete older;  // not the last: the counter stays
  EXPECT_EQ(before + 2, PClassDescriptor::classIdCounter());
  delete newer;
  EXPECT_EQ(before + 1, PClassDescriptor::classIdCounter());
}

TEST_F(ClassDescriptorTest, OffsetsFromTheParentsAgreeWithTheCompiler) {
  PClassDescriptor* classes[] = {&HierB::staticClassDescriptor(), &Plain::staticClassDescriptor(),
                                 &PClassDescriptor::staticClassDescriptor(), &PNamespace::staticClassDescriptor()};
  const int32_t compiled[] = {compiledOffsetToBase<HierB>(), compiledOffsetToBase<Plain>(),
                              compiledOffsetToBase<PClassDescriptor>(), compiledOffsetToBase<PNamespace>()};
  for (int i = 0; i < 4; ++i) {
    classes[i]->computeOffsets();
    EXPECT_EQ(compiled[i], classes[i]->m_offsetToBase) << classes[i]->m_name;
    EXPECT_EQ(compiled[i], classes[i]->m_offsetToBaseInAllocatedBlock) << classes[i]->m_name;
  }
  const auto* descriptor = &PClassDescriptor::staticClassDescriptor();
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(static_cast<const PBase*>(descriptor)),
            reinterpret_cast<const uint8_t*>(descriptor) + descriptor->m_offsetToBase);
}

// PBase not at offset 0: the first base starts with another PBase object,
// so the compiler has to place this class's own PBase part further on. The
// destructor notes where it ran.
struct Lead {
  struct Tag : PBase {};
  Tag m_tag;
  int64_t m_lead = 0x1111;
};
struct Shifted : Lead, PBase {
  ~Shifted() { destroyedAt().push_back(this); }
  int32_t m_value = 9;
  static std::vector<const void*>& destroyedAt() {
    static std::vector<const void*> addresses;
    return addresses;
  }
};

TEST_F(ClassDescriptorTest, AClassMadeReadyBeforeItsNamespaceStartsBuildsItsImageAtTheBase) {
  const int32_t offset = compiledOffsetToBase<Shifted>();
  ASSERT_NE(0, offset);
  // A namespace of its own that never starts: nothing computes the offsets
  // before the image is built.
  static PNamespace quiet;
  static PClassDescriptorConcrete<Shifted> cls("FixtureShifted", nullptr, &quiet);
  Shifted::destroyedAt().clear();
  const uint8_t* image = cls.getDefaultBuffer();
  ASSERT_NE(nullptr, image);
  EXPECT_EQ(offset, cls.m_offsetToBase);
  EXPECT_EQ(offset, cls.m_offsetToBaseInAllocatedBlock);
  EXPECT_EQ(image + offset, cls.getDefaultObject());
  const auto* object = reinterpret_cast<const Shifted*>(image);
  EXPECT_EQ(9, object->m_value);
  EXPECT_EQ(0x1111, object->m_lead);
  // Every object the image build made was destroyed where it was built, at
  // the start of one of the two buffers.
  ASSERT_FALSE(Shifted::destroyedAt().empty());
  for (const void* at : Shifted::destroyedAt()) {
    EXPECT_TRUE(at == image || at == cls.getValidationBuffer()) << at;
  }
}

TEST_F(ClassDescriptorTest, IsTypeOfAndFindDataMemberFollowTheParents) {
  PClassDescriptor& a = HierA::staticClassDescriptor();
  PClassDescriptor& b = HierB::staticClassDescriptor();
  EXPECT_TRUE(b.isTypeOf(a));
  EXPECT_TRUE(b.isTypeOf(b));
  EXPECT_FALSE(a.isTypeOf(b));
  EXPECT_FALSE(b.isTypeOf(HierC::staticClassDescriptor()));
  EXPECT_NE(nullptr, b.findDataMember("m_a"));
  EXPECT_EQ(nullptr, a.findDataMember("m_b"));
  EXPECT_EQ(nullptr, a.findDataMember(nullptr));
}

TEST_F(ClassDescriptorTest, CopyMembersCopiesScalarsAndSharesArrayStorage) {
  Plain source;
  source.m_count = 9;
  source.m_scale = 2.5f;
  ASSERT_EQ(kResultOk, resizeBytes(source.m_bytes, 4));
  Plain destination;
  PClassDescriptor::copyMembers(Plain::staticClassDescriptor(), &source, &destination);
  EXPECT_EQ(9, destination.m_count);
  EXPECT_EQ(2.5f, destination.m_scale);
  EXPECT_EQ(source.m_bytes.data(), destination.m_bytes.data());
  EXPECT_TRUE(destination.m_bytes.isBorrowed());
  EXPECT_EQ(4u, destination.m_bytes.count());
}

TEST_F(ClassDescriptorTest, SwapEndianVisitsScalarsAndArrayCountsButNotArrayStorage) {
  Plain object;
  object.m_count = 0x01020304;
  ASSERT_EQ(kResultOk, resizeBytes(object.m_bytes, 2));
  object.m_bytes[0] = 0xAB;
  uint32_t countWord;
  EXPECT_TRUE(Plain::staticClassDescriptor().swapEndian(&object, true));
  EXPECT_EQ(0x04030201, object.m_count);
  std::memcpy(&countWord, &object.m_bytes, 4);
  EXPECT_EQ(0x02000000u, countWord);
  EXPECT_EQ(0xAB, object.m_bytes.data()[0]);
  Plain::staticClassDescriptor().swapEndian(&object, false);
  EXPECT_EQ(2u, object.m_bytes.count());
}

#pragma GCC diagnostic pop

} // namespace
} // namespace Radad
