#include "engine/script/value_wrapper.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/cluster/cluster.h"
#include "engine/reflection/data_member.h"
#include "engine/reflection/reflection_test_fixtures.h"
#include "engine/script/callers.h"

namespace Radad {
namespace {

using PCallerSupport::typeOf;

TEST(ValueWrapperTest, CreatedWrappersOfEveryKindReadZero) {
  Fixtures::initializeTestRegistry();
  struct Case {
    PTypeWord word;
    PClassDescriptor& (*cls)();
    uint32_t size;
  } cases[] = {
      {makeTypeWord(typeOf<bool>(), false), PBinderValueWrapperBool::staticClassDescriptor, 1},
      {makeTypeWord(typeOf<PChar>(), false), PBinderValueWrapperChar::staticClassDescriptor, 1},
      {makeTypeWord(typeOf<PChar>(), true), PBinderValueWrapperCharArray::staticClassDescriptor, 8},
      {makeTypeWord(typeOf<PUInt8>(), false), PBinderValueWrapperUInt8::staticClassDescriptor, 1},
      {makeTypeWord(typeOf<PInt16>(), false), PBinderValueWrapperInt16::staticClassDescriptor, 2},
      {makeTypeWord(typeOf<PUInt16>(), false), PBinderValueWrapperUInt16::staticClassDescriptor, 2},
      {makeTypeWord(typeOf<PInt32>(), false), PBinderValueWrapperInt32::staticClassDescriptor, 4},
      {makeTypeWord(typeOf<PUInt32>(), false), PBinderValueWrapperUInt32::staticClassDescriptor, 4},
      {makeTypeWord(typeOf<PInt64>(), false), PBinderValueWrapperInt64::staticClassDescriptor, 8},
      {makeTypeWord(typeOf<PUInt64>(), false), PBinderValueWrapperUInt64::staticClassDescriptor, 8},
      {makeTypeWord(typeOf<float>(), false), PBinderValueWrapperFloat::staticClassDescriptor, 4},
      {makeTypeWord(typeOf<double>(), false), PBinderValueWrapperDouble::staticClassDescriptor, 8},
      {makeTypeWord(typeOf<Vector2>(), false), PBinderValueWrapperVector2::staticClassDescriptor, 8},
      {makeTypeWord(typeOf<Vector3>(), false), PBinderValueWrapperVector3::staticClassDescriptor, 16},
      {makeTypeWord(typeOf<Vector4>(), false), PBinderValueWrapperVector4::staticClassDescriptor, 16},
  };
  PCluster cluster;
  const uint8_t zero[16] = {};
  for (const Case& c : cases) {
    PBinderValueWrapper* w = PBinderValueWrapper::createForType(c.word, cluster);
    ASSERT_NE(nullptr, w) << c.cls().m_name;
    EXPECT_EQ(&c.cls(), &w->getClassDescriptorDynamic());
    EXPECT_EQ(c.size, w->getValueSize());
    EXPECT_FALSE(w->isPointer());
    EXPECT_EQ(typeOfWord(c.word), w->getWrappedType());  // the text wrapper reports PChar unmarked
    EXPECT_EQ(0, std::memcmp(zero, w->getValueAddress(), c.size)) << c.cls().m_name;
    EXPECT_EQ(w->getValueAddress(), w->getResultAddress());
    PClassDataMember* value = c.cls().findDataMember("m_value");
    ASSERT_NE(nullptr, value);
    EXPECT_EQ(w->getValueAddress(), value->fieldAddress(static_cast<PBase*>(w)));
  }
  if (auto* v3 = PBinderValueWrapper::createForType(makeTypeWord(typeOf<Vector3>(), false), cluster)) {
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(v3->getValueAddress()) % 16);
  }

  // No wrapper for a marked scalar, an unmarked class, a class or the result code.
  const PTypeWord refused[] = {makeTypeWord(typeOf<PUInt32>(), true),
                               makeTypeWord(&PCluster::staticClassDescriptor(), false),
                               makeTypeWord(&PCluster::staticClassDescriptor(), true),
                               makeTypeWord(&getResultType(), false), 0};
  for (PTypeWord word : refused) {
    EXPECT_EQ(nullptr, PBinderValueWrapper::createForType(word, cluster));
  }
}

TEST(ValueWrapperTest, SetAndCopyAreRawBytesOfTheValue) {
  Fixtures::initializeTestRegistry();
  PCluster cluster;
  const PTypeWord vector = makeTypeWord(typeOf<Vector4>(), false);
  PBinderValueWrapper* a = PBinderValueWrapper::createForType(vector, cluster);
  PBinderValueWrapper* b = PBinderValueWrapper::createForType(vector, cluster);
  ASSERT_TRUE(a != nullptr && b != nullptr);
  alignas(8) uint8_t source[17];
  const float lanes[4] = {1, 2, 3, 4};
  std::memcpy(source + 1, lanes, 16);
  a->setValue(source + 1);
  b->copyValue(*a);
  EXPECT_EQ(0, std::memcmp(lanes, b->getValueAddress(), 16));

  PBinderValueWrapper* pointer = PBinderValueWrapper::createPointerWrapper(&PCluster::staticClassDescriptor(), cluster);
  ASSERT_NE(nullptr, pointer);
  auto& p = static_cast<PBinderValueWrapperPointer&>(*pointer);
  EXPECT_TRUE(p.isPointer());
  EXPECT_EQ(nullptr, p.getArgumentAddress());
  EXPECT_EQ(&p.m_pointer, p.getResultAddress());
  EXPECT_EQ(&PCluster::staticClassDescriptor(), p.getWrappedType());
  p.m_pointer = &cluster;
  EXPECT_EQ(&cluster, p.getArgumentAddress());
  PClassDataMember* member = PBinderValueWrapperPointer::staticClassDescriptor().findDataMember("m_pointer");
  ASSERT_NE(nullptr, member);
  EXPECT_EQ(&PCluster::staticClassDescriptor(), member->resolveType(static_cast<PBase*>(&p)));
  EXPECT_TRUE(PBinderValueWrapperPointer::staticClassDescriptor().hasFlags(kClassNoDefaultConstructor));
  EXPECT_TRUE(PBinderValueWrapper::staticClassDescriptor().hasFlags(kClassAbstract));
}

} // namespace
} // namespace Radad
