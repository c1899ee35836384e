#include "engine/reflection/array_descriptor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <lua5.2/lua.hpp>

#include "engine/reflection/container_classes.h"
#include "engine/reflection/namespace.h"
#include "engine/script/script_test_state.h"

namespace Radad {
namespace {

// An element class that only this test names arrays of.
class ArrayTestElement : public PBase {
public:
  int32_t m_value = 0;
  static PClassDescriptor& staticClassDescriptor() {
    static PClassDescriptorConcrete<ArrayTestElement> d("ArrayTestElement", nullptr);
    return d;
  }
};

TEST(ArrayDescriptor, StaysUnnamedAndUnregisteredUntilAClassNamesIt) {
  auto& shorts = PClassDescriptorConcrete<PArray<PInt16>>::getInstance();
  EXPECT_EQ(nullptr, shorts.m_name);
  shorts.registerClass();
  EXPECT_EQ(nullptr, shorts.firstDataMember());
  EXPECT_EQ(nullptr, findClassByName("PArray<PInt16>"));
  EXPECT_EQ(16u, shorts.m_size);
  EXPECT_EQ(8u, shorts.m_alignment);
  EXPECT_EQ(&PBase::staticClassDescriptor(), shorts.m_parent);

  EXPECT_EQ(&shorts, &PClassDescriptorConcrete<PArray<PInt16>>::getInstance("PArray<PInt16>"));
  EXPECT_EQ(&shorts, &PClassDescriptorConcrete<PArray<PInt16>>::getInstance("a later name"));
  EXPECT_STREQ("PArray<PInt16>", shorts.m_name);
  EXPECT_EQ(&shorts, findClassByName("PArray<PInt16>"));
  EXPECT_FALSE(shorts.hasFlags(kClassAbstract));

  PClassDataMember* count = shorts.findDataMember("m_count");
  PClassDataMember* elements = shorts.findDataMember("m_els");
  ASSERT_NE(nullptr, count);
  ASSERT_NE(nullptr, elements);
  EXPECT_EQ(elements, shorts.nextDataMember(count));
  EXPECT_EQ(&PTypeDefault<PUInt32>::getType(), count->m_type);
  const PAnnotation* mask = count->findAnnotation(writeMaskAnnotationType().m_name);
  ASSERT_NE(nullptr, mask);
  EXPECT_EQ(0x7fffffffu, *static_cast<const uint32_t*>(mask->getValue()));
  EXPECT_EQ(&PTypeDefault<PInt16>::getType(), elements->m_type);
  EXPECT_EQ(8, elements->m_offset);
  EXPECT_EQ(kArrayCallbacks, elements->arrayKind());
  EXPECT_EQ(2u, elements->asArray()->m_elementSize);
  EXPECT_FALSE(elements->asArray()->isPointerArray());
}

TEST(ArrayDescriptor, TheEngineArraysAreInstancesOfTheOneTemplate) {
  EXPECT_EQ(&byteArrayDescriptor(nullptr), &PClassDescriptorConcrete<PArray<PUInt8>>::getInstance());
  EXPECT_EQ(&wordArrayDescriptor(nullptr), &PClassDescriptorConcrete<PArray<PUInt32>>::getInstance());
  EXPECT_EQ(&stringArrayDescriptor(nullptr), &PClassDescriptorConcrete<PArray<PString>>::getInstance());
  EXPECT_EQ(&stringClassDescriptor(), stringArrayDescriptor().findDataMember("m_els")->m_type);
}

TEST(ArrayDescriptor, PointerElementsAreTypedByThePointeeClass) {
  auto& things = PClassDescriptorConcrete<PArray<ArrayTestElement*>>::getInstance("PArray<ArrayTestElement *>");
  PClassDataMember* elements = things.findDataMember("m_els");
  ASSERT_NE(nullptr, elements);
  EXPECT_EQ(&ArrayTestElement::staticClassDescriptor(), elements->m_type);
  EXPECT_TRUE(elements->asArray()->isPointerArray());
  EXPECT_EQ(8u, elements->asArray()->m_elementSize);

  // Loaded storage is borrowed; a negative count changes nothing.
  ArrayTestElement a, b;
  ArrayTestElement* loaded[2] = {&a, &b};
  PArray<ArrayTestElement*> array;
  ASSERT_EQ(kResultOk, elements->asArray()->setElements(&array, loaded, 2));
  EXPECT_EQ(2u | kBorrowedStorageBit, array.countWord());
  EXPECT_EQ(2u, elements->asArray()->getCount(&array));
  EXPECT_EQ(loaded, array.data());
  EXPECT_EQ(kResultOk, elements->asArray()->setElements(&array, nullptr, -1));
  EXPECT_EQ(loaded, array.data());

  // A script sees the elements as objects of the pointee class.
  ScriptTest::ScriptState state;
  elements->putValueToScriptContext(state, &array);
  ASSERT_TRUE(lua_istable(state, -1));
  lua_rawgeti(state, -1, 2);
  PScripting::PRadadObject* second = PScripting::testRadadObject(state, -1);
  ASSERT_NE(nullptr, second);
  EXPECT_EQ(&ArrayTestElement::staticClassDescriptor(), second->m_class);
  EXPECT_EQ(static_cast<PBase*>(&b), second->m_base);
}

TEST(ArrayDescriptor, ScriptValuesReferToTheArrayAndCopyIntoNewStorage) {
  auto& ints = PClassDescriptorConcrete<PArray<PInt32>>::getInstance("PArray<PInt32>");
  PArray<PInt32> source;
  ASSERT_EQ(kResultOk, source.resize(3));
  source[0] = 7;
  source[1] = -8;
  source[2] = 9;
  PArray<PInt32> destination;
  ASSERT_EQ(kResultOk, destination.resize(1));

  ScriptTest::ScriptState state;
  ints.putValueToScriptContext(state, &source);
  PScripting::PRadadObject* datum = PScripting::testRadadObject(state, -1);
  ASSERT_NE(nullptr, datum);
  EXPECT_EQ(&source, datum->m_base);
  EXPECT_EQ(&ints, datum->m_class);

  ints.getValueFromScriptContext(state, &destination);
  EXPECT_EQ(0, lua_gettop(state));
  ASSERT_EQ(3u, destination.count());
  EXPECT_FALSE(destination.isBorrowed());
  EXPECT_NE(source.data(), destination.data());
  EXPECT_EQ(-8, destination[1]);
  source[1] = 100;
  EXPECT_EQ(-8, destination[1]);

  // Destruction in place releases the owned storage; construction gives an empty array.
  ints.destructInPlace(&destination);
  EXPECT_EQ(0u, destination.count());
  EXPECT_EQ(nullptr, destination.data());
  alignas(8) unsigned char raw[sizeof(PArray<PInt32>)];
  std::memset(raw, 0xcd, sizeof raw);
  ASSERT_TRUE(ints.constructInPlace(raw));
  EXPECT_EQ(0u, reinterpret_cast<PArray<PInt32>*>(raw)->countWord());
}

TEST(ArrayDescriptor, StringArrayValuesCopyEveryString) {
  PClassDescriptor& strings = stringArrayDescriptor();
  alignas(2) static const char kText[] = "abc";
  PArray<PString> source;
  ASSERT_EQ(kResultOk, source.resize(2));
  ASSERT_EQ(kResultOk, source[0].setBorrowed(kText));
  PArray<PString> destination;

  ScriptTest::ScriptState state;
  strings.putValueToScriptContext(state, &source);
  strings.getValueFromScriptContext(state, &destination);
  ASSERT_EQ(2u, destination.count());
  EXPECT_STREQ("abc", destination[0].c_str());
  EXPECT_NE(kText, destination[0].c_str());
  EXPECT_EQ(nullptr, destination[1].c_str());
  strings.destructInPlace(&destination);
  EXPECT_EQ(0u, destination.count());
  strings.destructInPlace(&source);
}

} // namespace
} // namespace Radad
