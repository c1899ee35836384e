#include "engine/reflection/type.h"

#include <gtest/gtest.h>

#include "engine/reflection/builtin_types.h"
#include "engine/reflection/class_descriptor.h"
#include "engine/reflection/dynamic_class.h"
#include "engine/reflection/namespace.h"
#include "engine/reflection/reflection_test_fixtures.h"

namespace Radad {
namespace {

using namespace Fixtures;

TEST(ClassNameHashTest, FollowsTheMultiplyByThirtyThreeRuleOverTheLowFiveBits) {
  EXPECT_EQ(1973u, classNameHash(""));
  EXPECT_EQ(70904859u, classNameHash("abc"));
  EXPECT_EQ(70904859u, classNameHash("ABC"));
  uint32_t expected = 1973;
  for (const char* c = "PClassDescriptorDynamicWithALongName"; *c != 0; ++c) {
    expected = expected * 33 + (static_cast<unsigned char>(*c) & 0x1F);
  }
  EXPECT_EQ(expected, classNameHash("PClassDescriptorDynamicWithALongName"));
}

TEST(BuiltinTypeTest, SizesAlignmentsAndByteSwapsFollowTheTable) {
  struct Case {
    PType* type;
    const char* name;
    uint32_t size;
  } cases[] = {{&PTypeDefault<bool>::getType(), "bool", 1},       {&PTypeDefault<PChar>::getType(), "PChar", 1},
               {&PTypeDefault<PUInt8>::getType(), "PUInt8", 1},   {&PTypeDefault<PInt16>::getType(), "PInt16", 2},
               {&PTypeDefault<PUInt16>::getType(), "PUInt16", 2}, {&PTypeDefault<PInt32>::getType(), "PInt32", 4},
               {&PTypeDefault<PUInt32>::getType(), "PUInt32", 4}, {&PTypeDefault<PInt64>::getType(), "PInt64", 8},
               {&PTypeDefault<PUInt64>::getType(), "PUInt64", 8}, {&PTypeDefault<float>::getType(), "float", 4},
               {&PTypeDefault<double>::getType(), "double", 8},   {&PTypeDefault<PQWord>::getType(), "PUInt128", 16},
               {&getResultType(), "Radad::PResult", 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(c.name, c.type->m_name);
    EXPECT_EQ(c.size, c.type->m_size);
    EXPECT_EQ(c.size, c.type->m_alignment);
    EXPECT_EQ(nullptr, c.type->asClassDescriptor());
    alignas(16) uint8_t bytes[16];
    for (uint8_t i = 0; i < 16; ++i) {
      bytes[i] = i;
    }
    EXPECT_TRUE(c.type->swapEndian(bytes, true));
    for (uint32_t i = 0; i < c.size; ++i) {
      EXPECT_EQ(c.size - 1 - i, bytes[i]);  // one byte: unchanged
    }
  }
}

TEST(BuiltinTypeTest, TypeReferencesAreStoredByNameAndDynamicClassesAreRefused) {
  initializeTestRegistry();
  PType& typeType = PType::getTypeType();
  const char* name = nullptr;
  uint32_t length = 0;
  EXPECT_EQ(kResultOk, typeType.m_referenceWriter(&PTypeDefault<float>::getType(), &name, &length));
  EXPECT_STREQ("float", name);
  EXPECT_EQ(6u, length);

  PClassDescriptorDynamic dynamic(nullptr, "FixtureTypeRefDynamic", &HierA::staticClassDescriptor());
  name = nullptr;
  EXPECT_EQ(kResultDuplicate, typeType.m_referenceWriter(&dynamic, &name, &length));
  EXPECT_EQ(nullptr, name);
  PClassDescriptor& classType = PClassDescriptor::staticClassDescriptor();
  EXPECT_EQ(kResultRefused, classType.m_referenceWriter(static_cast<PClassDescriptor*>(&dynamic), &name, &length));

  void* found = &dynamic;
  EXPECT_EQ(kResultOk, typeType.m_referenceReader("PUInt16", &found));
  EXPECT_EQ(&PTypeDefault<PUInt16>::getType(), found);
  EXPECT_EQ(kResultNotFound, typeType.m_referenceReader("NoSuchTypeAnywhere", &found));
  EXPECT_EQ(nullptr, found);
}

TEST(BuiltinTypeTest, UnimplementedScriptOperationsReportTheTypeName) {
  MessageLog log;
  PType& typeType = PType::getTypeType();
  typeType.getValueFromScriptContext(nullptr, nullptr);
  void* pointer = nullptr;
  typeType.putPointerToScriptContext(nullptr, &pointer);
  EXPECT_TRUE(log.contains("3:Type::getValueFromScriptContext: Not implemented for 'PType' type"));
  EXPECT_TRUE(log.contains("3:Type::putPointerToScriptContext: Not implemented for 'PType' type"));
}

} // namespace
} // namespace Radad
