#include "engine/script/scripting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <lua5.2/lua.hpp>
#include <string>

#include "engine/reflection/builtin_types.h"
#include "engine/reflection/caller.h"
#include "engine/reflection/container_classes.h"
#include "engine/reflection/data_member.h"
#include "engine/reflection/dynamic_class.h"
#include "engine/reflection/namespace.h"
#include "engine/reflection/reflection_test_fixtures.h"
#include "engine/reflection/timer_class.h"

namespace Radad {
namespace {

using namespace Fixtures;

class ScriptTest : public ::testing::Test {
protected:
  void SetUp() override {
    initializeTestRegistry();
    m_state = luaL_newstate();
    luaL_openlibs(m_state);
    PScripting::registerObjectBinding(m_state);
  }
  void TearDown() override { lua_close(m_state); }

  // Runs fn under a protected call; the error text, or "" on success.
  template <class F>
  std::string protectedCall(F fn) {
    m_call = fn;
    lua_pushlightuserdata(m_state, this);
    lua_pushcclosure(
        m_state,
        [](lua_State* state) -> int {
          auto* self = static_cast<ScriptTest*>(lua_touserdata(state, lua_upvalueindex(1)));
          self->m_call(state);
          return 0;
        },
        1);
    lua_insert(m_state, 1);
    const int status = lua_pcall(m_state, lua_gettop(m_state) - 1, 0, 0);
    std::string error = status == LUA_OK ? "" : lua_tostring(m_state, -1);
    lua_settop(m_state, 0);
    return error;
  }

  lua_State* m_state = nullptr;
  std::function<void(lua_State*)> m_call;
};

TEST_F(ScriptTest, IntegersCrossAsSinglePrecisionAndAreTruncatedToTheFieldWidth) {
  const uint32_t big = 16777217;
  PTypeDefault<PUInt32>::getType().putValueToScriptContext(m_state, &big);
  EXPECT_EQ(16777216.0, lua_tonumber(m_state, -1));
  uint32_t back = 0;
  PTypeDefault<PUInt32>::getType().getValueFromScriptContext(m_state, &back);
  EXPECT_EQ(16777216u, back);
  EXPECT_EQ(0, lua_gettop(m_state));

  struct Case {
    double number;
    PType* type;
    int64_t expected;
  } cases[] = {{300, &PTypeDefault<PUInt8>::getType(), 44},   {-1, &PTypeDefault<PUInt16>::getType(), 65535},
               {70000.75, &PTypeDefault<PInt16>::getType(), 4464}, {-2.9, &PTypeDefault<PInt32>::getType(), -2},
               {1e30, &PTypeDefault<PInt64>::getType(), INT64_MIN}, {200, &PTypeDefault<PChar>::getType(), -56}};
  for (const Case& c : cases) {
    lua_pushnumber(m_state, c.number);
    int64_t stored = 0;
    c.type->getValueFromScriptContext(m_state, &stored);
    int64_t value = 0;
    if (c.type->m_size == 8) {
      value = stored;
    } else if (c.type == &PTypeDefault<PInt16>::getType()) {
      value = static_cast<int16_t>(stored);
    } else if (c.type == &PTypeDefault<PInt32>::getType()) {
      value = static_cast<int32_t>(stored);
    } else if (c.type == &PTypeDefault<PChar>::getType()) {
      value = static_cast<int8_t>(stored);
    } else {
      value = stored & ((int64_t{1} << (8 * c.type->m_size)) - 1);
    }
    EXPECT_EQ(c.expected, value) << c.type->m_name << " " << c.number;
  }
  lua_pushnumber(m_state, 0.1);
  double narrowed = 0;
  PTypeDefault<double>::getType().getValueFromScriptContext(m_state, &narrowed);
  EXPECT_EQ(static_cast<double>(0.1f), narrowed);
  EXPECT_TRUE(std::isinf(PScripting::narrowToFloat(1e300)));
}

TEST_F(ScriptTest, ObjectsRoundTripByTheirBasePointer) {
  PClassDescriptor& cls = PClassDescriptor::staticClassDescriptor();
  void* address = &HierB::staticClassDescriptor();
  cls.putPointerToScriptContext(m_state, &address);
  PScripting::PRadadObject* datum = PScripting::testRadadObject(m_state, -1);
  ASSERT_NE(nullptr, datum);
  EXPECT_EQ(&cls, datum->m_class);
  EXPECT_EQ(static_cast<uint8_t*>(address) + cls.m_offsetToBase, datum->m_base);
  void* back = nullptr;
  cls.getPointerFromScriptContext(m_state, &back);
  EXPECT_EQ(address, back);
  EXPECT_EQ(0, lua_gettop(m_state));

  // A run-time class descriptor is accepted where a class descriptor is wanted.
  PClassDescriptorDynamic dynamic(nullptr, "FixtureScriptDynamic", &HierA::staticClassDescriptor());
  PScripting::pushRadadObject(m_state, static_cast<PBase*>(&dynamic), &PClassDescriptorDynamic::staticClassDescriptor());
  EXPECT_EQ("", protectedCall([&](lua_State* state) {
              cls.getPointerFromScriptContext(state, &back);
            }));
  EXPECT_EQ(static_cast<PClassDescriptor*>(&dynamic), back);

  void* null = nullptr;
  cls.putPointerToScriptContext(m_state, &null);
  EXPECT_TRUE(lua_isnil(m_state, -1));
  back = &dynamic;
  cls.getPointerFromScriptContext(m_state, &back);
  EXPECT_EQ(nullptr, back);
  EXPECT_EQ(0, lua_gettop(m_state));
}

TEST_F(ScriptTest, WrongValuesRaiseErrorsWithTheirLocation) {
  PClassDescriptor& cls = Plain::staticClassDescriptor();
  void* out = nullptr;
  lua_pushnumber(m_state, 5);
  EXPECT_EQ("Unable to obtain object pointer from script - found another type of data instead (Lua type 3)\n",
            protectedCall([&](lua_State* state) { cls.getPointerFromScriptContext(state, &out); }));
  EXPECT_STREQ("radadscripting", PScripting::scriptErrorLocation().m_file);
  EXPECT_EQ(114, PScripting::scriptErrorLocation().m_line);
  EXPECT_STREQ("Radad::PScripting::PScriptAccessors::PObjectAccessor<class Radad::FixturePlain *>::Get",
                PScripting::scriptErrorLocation().m_function);

  HierD other;
  PScripting::pushRadadObject(m_state, &other, &HierD::staticClassDescriptor());
  EXPECT_EQ("Object pointer obtained from script was of type \"FixtureD\" when an object of type \"FixturePlain\" was "
            "required.\n",
            protectedCall([&](lua_State* state) { cls.getPointerFromScriptContext(state, &out); }));
  EXPECT_EQ(104, PScripting::scriptErrorLocation().m_line);

  Plain value;
  lua_pushstring(m_state, "text");
  EXPECT_EQ("Object obtained from script was not a Radad Object when an object of type \"FixturePlain\" was required.\n",
            protectedCall([&](lua_State* state) { cls.getValueFromScriptContext(state, &value); }));
  EXPECT_EQ(137, PScripting::scriptErrorLocation().m_line);
  PScripting::pushRadadObject(m_state, &other, &HierD::staticClassDescriptor());
  EXPECT_EQ("Object obtained from script was of type \"FixtureD\" when an object of type \"FixturePlain\" was "
            "required.\n",
            protectedCall([&](lua_State* state) { cls.getValueFromScriptContext(state, &value); }));
  EXPECT_EQ(139, PScripting::scriptErrorLocation().m_line);
}

TEST_F(ScriptTest, ValueAccessorCopiesTheObjectWithOwnStorage) {
  Plain source;
  source.m_count = 77;
  ASSERT_EQ(kResultOk, resizeBytes(source.m_bytes, 3));
  source.m_bytes[2] = 9;
  Plain destination;
  PClassDescriptor& cls = Plain::staticClassDescriptor();
  cls.putValueToScriptContext(m_state, &source);
  EXPECT_EQ("", protectedCall([&](lua_State* state) { cls.getValueFromScriptContext(state, &destination); }));
  EXPECT_EQ(77, destination.m_count);
  ASSERT_EQ(3u, destination.m_bytes.count());
  EXPECT_NE(source.m_bytes.data(), destination.m_bytes.data());
  EXPECT_EQ(9, destination.m_bytes[2]);

  // Abstract classes read nothing and say so.
  MessageLog log;
  AbstractThing thing;
  lua_pushnil(m_state);
  AbstractThing::staticClassDescriptor().getValueFromScriptContext(m_state, &thing);
  EXPECT_TRUE(log.contains("3:PClassDescriptorAbstract::getValueFromScriptContext"));
  EXPECT_EQ(1, lua_gettop(m_state));
}

TEST_F(ScriptTest, ArrayMembersMoveThroughTables) {
  uint8_t fixed[3] = {1, 2, 3};
  PClassDataMemberArrayFixedSize member(HierD::staticClassDescriptor(), PTypeDefault<PUInt8>::getType(), "m_fixed",
                                        0, 0, 1, 3);
  uint8_t* base = fixed;  // the array at offset 0 of its owner
  member.putValueToScriptContext(m_state, base);
  ASSERT_TRUE(lua_istable(m_state, -1));
  EXPECT_EQ(3u, lua_rawlen(m_state, -1));
  lua_rawgeti(m_state, -1, 2);
  EXPECT_EQ(2, lua_tointeger(m_state, -1));
  lua_pop(m_state, 1);
  lua_pushinteger(m_state, 9);
  lua_rawseti(m_state, -2, 1);
  member.getValueFromScriptContext(m_state, base);
  EXPECT_EQ(9, fixed[0]);
  EXPECT_EQ(1, lua_gettop(m_state));  // the table stays
  lua_pushnumber(m_state, 4);
  member.getValueFromScriptContext(m_state, base);  // not a table: nothing changes
  EXPECT_EQ(9, fixed[0]);
}

TEST_F(ScriptTest, StringsVectorsAndMatricesHaveTheirOwnUserData) {
  lua_pushstring(m_state, "hello");
  lua_pushnumber(m_state, 1);
  EXPECT_STREQ("1", PScripting::getStringArgument(m_state));
  // Both stay on the stack, moved below everything else, so their text lives
  // until the native call returns.
  EXPECT_STREQ("hello", PScripting::getStringArgument(m_state));
  EXPECT_EQ(2, lua_gettop(m_state));
  lua_settop(m_state, 0);
  alignas(2) static const char kBorrowed[] = "borrowed";
  PString string;
  ASSERT_EQ(kResultOk, string.setBorrowed(kBorrowed));
  PScripting::pushRadadObject(m_state, &string, &stringClassDescriptor());
  EXPECT_STREQ("borrowed", PScripting::getStringArgument(m_state));

  const float lanes[4] = {1, 2, 3, 4};
  float matrix[16] = {};
  matrix[15] = 1;
  PScripting::pushScriptVector(m_state, lanes);
  PScripting::pushScriptMatrix(m_state, matrix);
  EXPECT_EQ(nullptr, PScripting::getScriptVector(m_state, -1));
  ASSERT_NE(nullptr, PScripting::getScriptMatrix(m_state, -1));
  EXPECT_EQ(0, std::memcmp(matrix, PScripting::getScriptMatrix(m_state, -1), 64));
  ASSERT_NE(nullptr, PScripting::getScriptVector(m_state, -2));
  EXPECT_EQ(0, std::memcmp(lanes, PScripting::getScriptVector(m_state, -2), 16));
  EXPECT_EQ(nullptr, PScripting::testRadadObject(m_state, -2));
}

TEST_F(ScriptTest, ScriptMethodsOfTheObjectModelAnswer) {
  PClassDescriptor& namespaceClass = PNamespace::staticClassDescriptor();
  namespaceClass.makeReady();
  PClassCallable* global = namespaceClass.findOwnFunction("GetGlobalNamespace");
  PClassCallable* find = namespaceClass.findOwnMethod("getClassDescriptor");
  ASSERT_NE(nullptr, global);
  ASSERT_NE(nullptr, find);
  ASSERT_EQ(1, global->m_caller->callFromScript(m_state));
  lua_pushstring(m_state, "FixtureB");
  ASSERT_EQ(1, find->m_caller->callFromScript(m_state));
  PScripting::PRadadObject* found = PScripting::testRadadObject(m_state, -1);
  ASSERT_NE(nullptr, found);
  PClassDescriptor& cls = PClassDescriptor::staticClassDescriptor();
  EXPECT_EQ(reinterpret_cast<uint8_t*>(&HierB::staticClassDescriptor()) + cls.m_offsetToBase, found->m_base);

  // B:isTypeOf(A)
  cls.registerClass();
  void* a = &HierA::staticClassDescriptor();
  cls.putPointerToScriptContext(m_state, &a);
  PClassCallable* isTypeOf = cls.findOwnMethod("isTypeOf");
  ASSERT_NE(nullptr, isTypeOf);
  ASSERT_EQ(1, isTypeOf->m_caller->callFromScript(m_state));
  EXPECT_TRUE(lua_toboolean(m_state, -1));

  PClassDescriptor& timer = timerClassDescriptor();
  timer.registerClass();
  PClassCallable* getTime = timer.findOwnFunction("GetTime");
  ASSERT_NE(nullptr, getTime);
  ASSERT_EQ(1, getTime->m_caller->callFromScript(m_state));
  const double time = lua_tonumber(m_state, -1);
  EXPECT_EQ(static_cast<double>(static_cast<float>(time)), time);
  EXPECT_EQ(&timer, GetGlobalNamespace().getClassDescriptor("PTimer"));
}

TEST_F(ScriptTest, ContainerDescriptorsRegisterTheirMembersOnce) {
  PClassDescriptor& bytes = byteArrayDescriptor("ignored later name");
  EXPECT_STREQ("PArray<PUInt8>", bytes.m_name);
  PClassDataMember* count = bytes.findDataMember("m_count");
  PClassDataMember* elements = bytes.findDataMember("m_els");
  ASSERT_NE(nullptr, count);
  ASSERT_NE(nullptr, elements);
  EXPECT_EQ(elements, bytes.nextDataMember(count));
  EXPECT_EQ(nullptr, bytes.nextDataMember(elements));
  PClassDescriptor& strings = stringSharrayDescriptor();
  EXPECT_STREQ("m_u", strings.firstDataMember()->m_name);
  EXPECT_STREQ("m_count", strings.nextDataMember(strings.firstDataMember())->m_name);
  EXPECT_EQ(&strings, findClassByName("PSharray<PString>"));
}

TEST_F(ScriptTest, StringArraysSwapTheirInlineElementAndCopyStrings) {
  PSharray<PString> one;
  releaseStrings(one);
  ASSERT_EQ(kResultOk, resizeStrings(one, 1));
  alignas(2) static const char kText[] = "abc";
  PString text;
  ASSERT_EQ(kResultOk, text.setBorrowed(kText));
  ASSERT_EQ(kResultOk, setStringElements(one, &text, 1));
  EXPECT_STREQ("abc", stringElements(one)[0].c_str());
  EXPECT_NE(text.c_str(), stringElements(one)[0].c_str());  // an owned copy

  PSharray<PString> copy;
  releaseStrings(copy);
  ASSERT_EQ(kResultOk, assignStrings(copy, one));
  ASSERT_EQ(kResultOk, resizeStrings(copy, 3));
  EXPECT_STREQ("abc", stringElements(copy)[0].c_str());
  EXPECT_EQ(nullptr, stringElements(copy)[2].c_str());
  EXPECT_EQ(kResultOutOfRange, setStringElements(copy, nullptr, -1));

  // Forward swap: the inline element ("m_u") is visited, then the count.
  uintptr_t word = stringElements(one)[0].m_buffer;
  EXPECT_TRUE(stringSharrayDescriptor().swapEndian(&one, true));
  uint32_t countWord;
  std::memcpy(&countWord, static_cast<const void*>(&one), 4);
  EXPECT_EQ(0x01000000u, countWord);
  EXPECT_EQ(__builtin_bswap64(word), reinterpret_cast<uintptr_t*>(&one)[1]);
  // Swapped again, the count no longer reads 1, so the inline element is left
  // alone: put both words back by hand.
  countWord = 1;
  std::memcpy(static_cast<void*>(&one), &countWord, 4);
  reinterpret_cast<uintptr_t*>(&one)[1] = word;
  releaseStrings(one);
  releaseStrings(copy);
}

} // namespace
} // namespace Radad
