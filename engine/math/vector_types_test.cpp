#include "engine/math/vector_types.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/reflection/data_member.h"
#include "engine/reflection/namespace.h"
#include "engine/reflection/reflection_test_fixtures.h"
#include "engine/script/script_test_state.h"

namespace Radad {
namespace {

using ScriptTest::ScriptState;

struct TypeCase {
  PClassDescriptor& (*descriptor)();
  const char* name;
  uint32_t size;
  uint32_t alignment;
  uint32_t elements;
  const char* setters;  // one letter per setter
};

const TypeCase kTypes[] = {
    {PClassDescriptorWrapper<Vector2>::getInstance, "Vector2", 8, 8, 2, "XY"},
    {PClassDescriptorWrapper<Vector3>::getInstance, "Vector3", 16, 16, 4, "XYZ"},
    {PClassDescriptorWrapper<Point3>::getInstance, "Point3", 16, 16, 4, "XYZ"},
    {PClassDescriptorWrapper<Vector4>::getInstance, "Vector4", 16, 16, 4, "XYZW"},
    {PClassDescriptorWrapper<Quat>::getInstance, "Quat", 16, 16, 4, "XYZW"},
    {PClassDescriptorWrapper<Matrix3>::getInstance, "Matrix3", 48, 16, 12, ""},
    {PClassDescriptorWrapper<Matrix4>::getInstance, "Matrix4", 64, 16, 16, ""},
    {PClassDescriptorWrapper<PMatrix4>::getInstance, "PMatrix4", 64, 16, 16, ""},
};

uint32_t countMethods(const PClassDescriptor& d) {
  uint32_t count = 0;
  for (const PSimpleDoubleListLink* l = d.m_methods.m_next; l != &d.m_methods; l = l->m_next) {
    ++count;
  }
  return count;
}

TEST(VectorTypesTest, DescriptorsAreBuiltOnceWithElementsAndSetters) {
  Fixtures::initializeTestRegistry();
  for (const TypeCase& c : kTypes) {
    PClassDescriptor& d = c.descriptor();
    EXPECT_EQ(&d, &c.descriptor()) << c.name;
    EXPECT_STREQ(c.name, d.m_name);
    EXPECT_EQ(c.size, d.m_size) << c.name;
    EXPECT_EQ(c.alignment, d.m_alignment) << c.name;
    EXPECT_EQ(nullptr, d.m_parent);
    EXPECT_TRUE(d.hasFlags(0x20));
    EXPECT_EQ(&d, GetGlobalNamespace().getClassDescriptor(c.name));
    PClassDataMember* elements = d.findDataMember("m_elements");
    ASSERT_NE(nullptr, elements) << c.name;
    EXPECT_EQ(d.firstDataMember(), elements);
    EXPECT_EQ(nullptr, d.nextDataMember(elements));  // added once
    EXPECT_EQ(0, elements->m_offset);
    EXPECT_EQ(c.elements, elements->layoutCount());
    EXPECT_EQ(std::strlen(c.setters), countMethods(d)) << c.name;
    for (const char* s = c.setters; *s != '\0'; ++s) {
      const std::string name = std::string("set") + *s;
      EXPECT_NE(nullptr, d.findOwnMethod(name.c_str())) << c.name << name;
    }
  }
}

// Script values live in misaligned user data: every access must copy.
class VectorScriptTest : public ::testing::Test {
protected:
  void SetUp() override { Fixtures::initializeTestRegistry(); }
  std::string lanes(int32_t index) {
    float v[4];
    void* bytes = PScripting::getScriptVector(m_script, index);
    if (bytes == nullptr) {
      return "none";
    }
    std::memcpy(v, bytes, sizeof v);
    char text[64];
    std::snprintf(text, sizeof text, "%g %g %g %g", v[0], v[1], v[2], v[3]);
    return text;
  }
  ScriptState m_script;
};

TEST_F(VectorScriptTest, ValuesCrossInBothDirections) {
  lua_State* s = m_script;
  const float four[4] = {1, 2, 3, 4};
  PScripting::pushScriptVector(s, four);
  ASSERT_NE(0u, reinterpret_cast<uintptr_t>(PScripting::getScriptVector(s, -1)) % 16);  // the point of the test state

  Vector3 v3;
  PClassDescriptorWrapper<Vector3>::getInstance().getValueFromScriptContext(s, &v3);
  EXPECT_EQ(0, std::memcmp(four, v3.m_elements, 16));
  EXPECT_EQ(0, lua_gettop(s));

  lua_pushnumber(s, 5);  // not a vector: reads as zero
  v3.setX(9);
  PClassDescriptorWrapper<Vector3>::getInstance().getValueFromScriptContext(s, &v3);
  EXPECT_EQ(0.0f, v3.m_elements[0]);

  struct Put {
    PClassDescriptor& (*descriptor)();
    const char* expected;
  } puts[] = {
      {PClassDescriptorWrapper<Vector2>::getInstance, "1 2 0 0"},
      {PClassDescriptorWrapper<Vector3>::getInstance, "1 2 3 0"},
      {PClassDescriptorWrapper<Point3>::getInstance, "1 2 3 1"},
      {PClassDescriptorWrapper<Vector4>::getInstance, "1 2 3 4"},
      {PClassDescriptorWrapper<Quat>::getInstance, "1 2 3 4"},
  };
  for (const Put& p : puts) {
    lua_settop(s, 0);
    p.descriptor().putValueToScriptContext(s, four);
    EXPECT_EQ(p.expected, lanes(-1)) << p.descriptor().m_name;
  }

  // Pointers: the address inside the script value, nil for null.
  lua_settop(s, 0);
  PScripting::pushScriptVector(s, four);
  void* inside = nullptr;
  void* expected = PScripting::getScriptVector(s, -1);
  lua_pushvalue(s, -1);
  PClassDescriptorWrapper<Vector4>::getInstance().getPointerFromScriptContext(s, &inside);
  EXPECT_EQ(expected, inside);
  void* none = nullptr;
  PClassDescriptorWrapper<Vector4>::getInstance().putPointerToScriptContext(s, &none);
  EXPECT_TRUE(lua_isnil(s, -1));
}

TEST_F(VectorScriptTest, MatricesCopyTheirColumns) {
  lua_State* s = m_script;
  float source[16];
  for (int i = 0; i < 16; ++i) {
    source[i] = static_cast<float>(i + 1);
  }
  PScripting::pushScriptMatrix(s, source);
  Matrix3 m3;
  std::memset(static_cast<void*>(&m3), 0xFF, sizeof m3);
  PClassDescriptorWrapper<Matrix3>::getInstance().getValueFromScriptContext(s, &m3);
  EXPECT_EQ(0, std::memcmp(source, m3.m_elements, 48));

  PClassDescriptorWrapper<Matrix3>::getInstance().putValueToScriptContext(s, &m3);
  float out[16];
  std::memcpy(out, PScripting::getScriptMatrix(s, -1), sizeof out);
  const float expected[16] = {1, 2, 3, 0, 5, 6, 7, 0, 9, 10, 11, 0, 0, 0, 0, 1};
  EXPECT_EQ(0, std::memcmp(expected, out, sizeof out));

  Matrix4 m4;
  PClassDescriptorWrapper<Matrix4>::getInstance().getValueFromScriptContext(s, &m4);
  EXPECT_EQ(0, std::memcmp(expected, m4.m_elements, 64));
}

TEST_F(VectorScriptTest, SettersChangeTheScriptVectorAndReturnACopy) {
  lua_State* s = m_script;
  const float ones[4] = {1, 1, 1, 1};
  PScripting::pushScriptVector(s, ones);
  lua_setglobal(s, "v");
  // Scripts reach the setters through the value type's class; v.name gives
  // only components and the vector functions.
  PClassDescriptor& vector4 = PClassDescriptorWrapper<Vector4>::getInstance();
  static PClassCallable* setY = vector4.findOwnMethod("setY");
  static PClassCallable* setW = vector4.findOwnMethod("setW");
  ASSERT_NE(nullptr, setY);
  ASSERT_NE(nullptr, setW);
  PScripting::pushCallerFunction(s, setY->m_caller);
  lua_setglobal(s, "setY");
  PScripting::pushCallerFunction(s, setW->m_caller);
  lua_setglobal(s, "setW");
  const std::string error = m_script.run(R"(
    w = setY(v, 2)
    p = setW(v, 5)
    same = rawequal(v, w)
  )");
  ASSERT_EQ("", error);
  lua_getglobal(s, "v");
  EXPECT_EQ("1 2 1 5", lanes(-1));
  lua_getglobal(s, "w");
  EXPECT_EQ("1 2 1 1", lanes(-1));
  lua_getglobal(s, "same");
  EXPECT_FALSE(lua_toboolean(s, -1));
  lua_settop(s, 0);

  // Point3's setter returns the value as a Point3 goes to scripts (lane 3 is 1).
  PClassCallable* setX = PClassDescriptorWrapper<Point3>::getInstance().findOwnMethod("setX");
  ASSERT_NE(nullptr, setX);
  PScripting::pushScriptVector(s, ones);
  lua_pushnumber(s, 7);
  ASSERT_EQ(1, m_script.call(*setX->m_caller));
  EXPECT_EQ("7 1 1 1", lanes(-1));
  lua_settop(s, 0);

  // On something that is not a script vector: no result.
  lua_pushnumber(s, 3);
  lua_pushnumber(s, 7);
  EXPECT_EQ(0, m_script.call(*setX->m_caller));

  // Native calls take the value's own address as the receiver and give it back.
  Vector4 native = Vector4{}.setX(1).setY(1).setZ(1).setW(1);
  const float three = 3;
  void* arguments[] = {const_cast<float*>(&three)};
  void* result = nullptr;
  PClassCallable* setZ = PClassDescriptorWrapper<Vector4>::getInstance().findOwnMethod("setZ");
  ASSERT_NE(nullptr, setZ);
  EXPECT_TRUE(setZ->m_caller->invoke(&native, arguments, &result));
  EXPECT_EQ(&native, result);
  EXPECT_EQ(3, native.m_elements[2]);
  EXPECT_EQ(1, native.m_elements[3]);
}

TEST(VectorHelpersTest, WorldMatrixRowsAndPackedBlocks) {
  alignas(16) uint8_t storage[65];
  float v[16];
  for (int i = 0; i < 16; ++i) {
    v[i] = static_cast<float>(i);
  }
  std::memcpy(storage + 1, v, sizeof v);  // unaligned source
  float rows[3][4];
  worldMatrixToRows(storage + 1, rows);
  const float expected[3][4] = {{4, 5, 6, 0}, {8, 9, 10, 1}, {12, 13, 14, 2}};
  EXPECT_EQ(0, std::memcmp(expected, rows, sizeof rows));

  EXPECT_EQ(2u, packedBlockGroupCount(5));
  EXPECT_EQ(0u, packedBlockGroupCount(0));
  EXPECT_EQ(1073741824u, packedBlockGroupCount(0xFFFFFFFFu));
  // The 48-byte header with room for the groups, entries and shorts it describes.
  uint32_t header[80] = {5, 3, 7};
  const auto* block = reinterpret_cast<const uint8_t*>(header);
  EXPECT_EQ(block + 48 + 128, packedBlockAfterGroups(header));
  EXPECT_EQ(block + 48 + 128 + 48, packedBlockAfterEntries(header));
  EXPECT_EQ(block + 48 + 128 + 48 + 14, packedBlockAfterShorts(header));
}

} // namespace
} // namespace Radad
