#include "engine/script/callers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "engine/reflection/builtin_types.h"
#include "engine/reflection/reflection_test_fixtures.h"
#include "engine/reflection/timer_class.h"
#include "engine/script/script_test_state.h"

namespace Radad {
namespace {

using namespace ScriptTest;

class CallerTest : public ::testing::Test {
protected:
  void SetUp() override {
    Fixtures::initializeTestRegistry();
    m_class = &callTargetClass();
  }
  PCaller& caller(const char* name) { return callerOf(*m_class, name); }

  ScriptState m_script;
  PClassDescriptor* m_class = nullptr;
  CallTarget m_target;
};

TEST_F(CallerTest, ScriptIntegersOfEveryWidthAreTruncatedToTheParameter) {
  lua_State* s = m_script;
  pushObject(s, m_target);
  const double numbers[8] = {200, 300, 70000.75, -1, -2.9, 4294967295.0, -5e9, 1e30};
  for (double n : numbers) {
    lua_pushnumber(s, n);
  }
  ASSERT_EQ(1, m_script.call(caller("integers"))) << m_script.m_error;
  // Every number crosses as a float first (4294967295 -> 4294967296 -> 0 in 32 bits).
  const int64_t expected[8] = {-56, 44, 4464, 65535, -2, 0, -5000000000LL, INT64_MIN};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(expected[i], m_target.m_integers[i]) << i;
  }
  EXPECT_EQ(1, m_target.m_calls);
}

TEST_F(CallerTest, ScriptScalarsTextsAndObjects) {
  lua_State* s = m_script;
  pushObject(s, m_target);
  lua_pushnumber(s, 0.1);
  lua_pushnumber(s, 2.5);
  lua_pushstring(s, "yes");  // any value but nil and false is true
  ASSERT_EQ(1, m_script.call(caller("mix"))) << m_script.m_error;
  EXPECT_TRUE(m_target.m_flag);
  EXPECT_EQ(2.5, m_target.m_real);
  EXPECT_EQ(static_cast<double>(static_cast<float>(static_cast<double>(0.1f) + 2.5)), lua_tonumber(s, -1));
  lua_settop(s, 0);

  pushObject(s, m_target);
  lua_pushstring(s, "hello");
  ASSERT_EQ(1, m_script.call(caller("echo")));
  EXPECT_STREQ("hello", lua_tostring(s, -1));
  lua_settop(s, 0);

  CallTarget other;
  DerivedTarget derived;
  pushObject(s, m_target);
  pushObject(s, derived);  // a derived object is accepted
  ASSERT_EQ(1, m_script.call(caller("other")));
  PScripting::PRadadObject* back = PScripting::testRadadObject(s, -1);
  ASSERT_NE(nullptr, back);
  EXPECT_EQ(static_cast<PBase*>(&derived), back->m_base);
  EXPECT_EQ(&CallTarget::staticClassDescriptor(), back->m_class);  // the declared class
  lua_settop(s, 0);

  pushObject(s, m_target);
  lua_pushnil(s);
  ASSERT_EQ(1, m_script.call(caller("other")));
  EXPECT_TRUE(lua_isnil(s, -1));  // a null pointer result is nil
  lua_settop(s, 0);

  // A reference result is a new datum on every call.
  pushObject(s, m_target);
  pushObject(s, other);
  ASSERT_EQ(1, m_script.call(caller("same")));
  lua_setglobal(s, "first");
  pushObject(s, m_target);
  pushObject(s, other);
  ASSERT_EQ(1, m_script.call(caller("same")));
  lua_getglobal(s, "first");
  ASSERT_EQ(2, lua_gettop(s));
  EXPECT_NE(lua_touserdata(s, 1), lua_touserdata(s, 2));
  EXPECT_EQ(PScripting::testRadadObject(s, 1)->m_base, PScripting::testRadadObject(s, 2)->m_base);
}

TEST_F(CallerTest, ScriptTypedObjectsAndVectors) {
  lua_State* s = m_script;
  OtherTarget other;
  pushObject(s, m_target);
  pushObject(s, other);
  ASSERT_EQ(1, m_script.call(caller("typed")));
  EXPECT_EQ(static_cast<PBase*>(&other), m_target.m_typed.m_base);
  EXPECT_EQ(&OtherTarget::staticClassDescriptor(), m_target.m_typed.m_class);
  EXPECT_EQ(&OtherTarget::staticClassDescriptor(), PScripting::testRadadObject(s, -1)->m_class);
  lua_settop(s, 0);

  const float lanes[4] = {1, 2, 3, 4};
  pushObject(s, m_target);
  PScripting::pushScriptVector(s, lanes);
  ASSERT_EQ(0, m_script.call(caller("takeVector"))) << m_script.m_error;
  EXPECT_EQ(0, std::memcmp(lanes, m_target.m_vector.m_elements, 16));
  lua_settop(s, 0);

  pushObject(s, m_target);
  PScripting::pushScriptVector(s, lanes);
  lua_pushnumber(s, 2);
  ASSERT_EQ(1, m_script.call(caller("scaled")));
  float out[4];
  ASSERT_NE(nullptr, PScripting::getScriptVector(s, -1));
  std::memcpy(out, PScripting::getScriptVector(s, -1), 16);
  EXPECT_EQ(2, out[0]);
  EXPECT_EQ(6, out[2]);
  EXPECT_EQ(0, out[3]);  // a Vector3 goes to scripts with lane 3 cleared
}

TEST_F(CallerTest, WrongArgumentsRaiseScriptErrors) {
  lua_State* s = m_script;
  OtherTarget unrelated;
  struct Case {
    const char* method;
    std::function<void(lua_State*)> push;
    const char* message;
    int32_t line;
  } cases[] = {
      {"same", [](lua_State* st) { lua_pushnumber(st, 3); },
       "Object obtained from script was not a Radad Object when an object of type \"ScriptCallTarget\" was required.\n",
       137},
      {"same", [&](lua_State* st) { pushObject(st, unrelated); },
       "Object obtained from script was of type \"ScriptOtherTarget\" when an object of type \"ScriptCallTarget\" was "
       "required.\n",
       139},
      {"other", [](lua_State* st) { lua_pushboolean(st, 1); },
       "Unable to obtain object pointer from script - found another type of data instead (Lua type 1)\n", 114},
      {"other", [&](lua_State* st) { pushObject(st, unrelated); },
       "Object pointer obtained from script was of type \"ScriptOtherTarget\" when an object of type "
       "\"ScriptCallTarget\" was required.\n",
       104},
  };
  for (const Case& c : cases) {
    lua_settop(s, 0);
    pushObject(s, m_target);
    c.push(s);
    EXPECT_EQ(-1, m_script.call(caller(c.method))) << c.message;
    EXPECT_EQ(c.message, m_script.m_error);
    EXPECT_EQ(c.line, PScripting::scriptErrorLocation().m_line);
  }
  EXPECT_EQ(0, m_target.m_calls);

  // A receiver of an unrelated class names both classes.
  lua_settop(s, 0);
  pushObject(s, unrelated);
  EXPECT_EQ(-1, m_script.call(caller("touch")));
  EXPECT_NE(std::string::npos, m_script.m_error.find("of type \"ScriptOtherTarget\" when an object of type \"ScriptCallTarget\""));
}

TEST_F(CallerTest, NilReceiverGivesNoResults) {
  lua_State* s = m_script;
  lua_pushnil(s);
  lua_pushnumber(s, 5);
  EXPECT_EQ(0, m_script.call(caller("first")));
  EXPECT_EQ(0, m_target.m_calls);
}

// A call given fewer values than its signature reads nils for the missing
// ones; it never takes a local of the calling script as its receiver.
TEST_F(CallerTest, MissingScriptArgumentsReadAsNil) {
  lua_State* s = m_script;
  pushObject(s, m_target);
  lua_setglobal(s, "target");
  // f(5) passes 5 as the receiver, which is an error; the local just below
  // the call is no argument of it.
  EXPECT_NE("", m_script.run("local f = target.firstAndFlag\n"
                             "local t = target\n"
                             "local r = f(5)\n"
                             "return r\n"));
  EXPECT_EQ(0, m_target.m_calls);
  // The receiver alone: the integer reads as 0 and the flag as false.
  EXPECT_EQ("", m_script.run("assert(target:firstAndFlag() == 0)\n"
                             "assert(target:firstAndFlag(4) == 5)\n"));
  EXPECT_EQ(2, m_target.m_calls);
  // Nothing at all: a nil receiver, no call.
  EXPECT_EQ("", m_script.run("assert(select('#', target.touch()) == 0)"));
  EXPECT_EQ(2, m_target.m_calls);
}

TEST_F(CallerTest, InvokeReadsArgumentsFromAddresses) {
  // Values may lie at any address: the int32 sits one byte in.
  alignas(8) uint8_t buffer[16] = {};
  const int32_t value = 40;
  std::memcpy(buffer + 1, &value, sizeof value);
  void* arguments[] = {buffer + 1};
  int32_t result = 0;
  m_target.m_calls = 2;
  EXPECT_TRUE(caller("first").invoke(static_cast<PBase*>(&m_target), arguments, &result));
  EXPECT_EQ(42, result);
  EXPECT_FALSE(caller("first").invoke(static_cast<PBase*>(&m_target), arguments, nullptr));  // called, nothing kept
  EXPECT_EQ(4, m_target.m_calls);
  EXPECT_FALSE(caller("first").invoke(nullptr, arguments, &result));
  EXPECT_EQ(4, m_target.m_calls);

  // References and pointers are the addresses themselves; reference results are addresses.
  CallTarget other;
  void* objectArguments[] = {&other};
  void* pointer = nullptr;
  EXPECT_TRUE(caller("same").invoke(static_cast<PBase*>(&m_target), objectArguments, &pointer));
  EXPECT_EQ(&other, pointer);
  char text[] = "text";
  void* textArguments[] = {text};
  const char* echoed = nullptr;
  EXPECT_TRUE(caller("echo").invoke(static_cast<PBase*>(&m_target), textArguments, &echoed));
  EXPECT_EQ(text, echoed);

  // A reference parameter with no address is refused, through either entry.
  const int32_t calls = m_target.m_calls;
  void* missing[] = {nullptr};
  pointer = nullptr;
  EXPECT_FALSE(caller("same").invoke(static_cast<PBase*>(&m_target), missing, &pointer));
  EXPECT_FALSE(caller("same").invoke(static_cast<PBase*>(&m_target), nullptr, &pointer));
  EXPECT_EQ(0u, callByRecord(m_class->findOwnMethod("same"), static_cast<PBase*>(&m_target),
                             makeTypeWord(m_class, true), static_cast<void*>(nullptr)));
  EXPECT_EQ(nullptr, pointer);
  EXPECT_EQ(calls, m_target.m_calls);
}

TEST_F(CallerTest, ArgumentListReadsEachParameterByItsPromotedType) {
  CallTarget* target = &m_target;
  const PClassCallable* integers = m_class->findOwnMethod("integers");
  const PTypeWord int64Word = makeTypeWord(&PTypeDefault<PInt64>::getType(), false);
  const PChar a = -3;
  const PUInt16 d = 65000;
  const uint64_t sum = callByRecord(integers, static_cast<PBase*>(target), int64Word, a, PUInt8{250}, PInt16{-300}, d,
                                    PInt32{-7}, PUInt32{4000000000u}, PInt64{-1}, PUInt64{5});
  const int64_t expected[8] = {-3, 250, -300, 65000, -7, 4000000000LL, -1, 5};
  EXPECT_EQ(0, std::memcmp(expected, m_target.m_integers, sizeof expected));
  EXPECT_EQ(static_cast<uint64_t>(-3 + 250 - 300 + 65000 - 7 + 4000000000LL - 1 + 5), sum);

  // Floats arrive as double; the result is taken only for the wanted type.
  const PTypeWord doubleWord = makeTypeWord(&PTypeDefault<double>::getType(), false);
  const uint64_t bits = callByRecord(m_class->findOwnMethod("mix"), static_cast<PBase*>(target), doubleWord, 1.5f, 2.25, true);
  double mixed;
  std::memcpy(&mixed, &bits, sizeof mixed);
  EXPECT_EQ(3.75, mixed);
  EXPECT_TRUE(m_target.m_flag);
  const int32_t callsBefore = m_target.m_calls;
  EXPECT_EQ(0u, callByRecord(m_class->findOwnMethod("mix"), static_cast<PBase*>(target), int64Word, 1.0f, 1.0, false));
  EXPECT_EQ(callsBefore + 1, m_target.m_calls);  // called all the same
  EXPECT_FALSE(m_target.m_flag);

  // Vectors pass by address; references come back as addresses.
  const Vector4 lanes = Vector4{}.setX(9).setY(8).setZ(7).setW(6);
  callByRecord(m_class->findOwnMethod("takeVector"), static_cast<PBase*>(target), 0, &lanes);
  EXPECT_EQ(0, std::memcmp(&lanes, &m_target.m_vector, 16));
  CallTarget other;
  const PTypeWord objectWord = makeTypeWord(m_class, true);
  EXPECT_EQ(reinterpret_cast<uint64_t>(&other),
            callByRecord(m_class->findOwnMethod("same"), static_cast<PBase*>(target), objectWord, &other));
  EXPECT_EQ(0u, callByRecord(m_class->findOwnMethod("same"), nullptr, objectWord, &other));
}

TEST_F(CallerTest, TypeListsDescribeReceiverParametersAndResult) {
  const PTypeWord* integers = caller("integers").getArgumentTypes();
  ASSERT_NE(nullptr, integers);
  EXPECT_EQ(makeTypeWord(m_class, true), integers[0]);
  EXPECT_EQ(makeTypeWord(&PTypeDefault<PChar>::getType(), false), integers[1]);
  EXPECT_EQ(makeTypeWord(&PTypeDefault<PUInt64>::getType(), false), integers[8]);
  EXPECT_EQ(0u, integers[9]);

  EXPECT_EQ(makeTypeWord(&PTypeDefault<PChar>::getType(), true), caller("echo").getArgumentTypes()[1]);
  EXPECT_EQ(makeTypeWord(&PClassDescriptorWrapper<Vector4>::getInstance(), true), caller("takeVector").getArgumentTypes()[1]);
  EXPECT_EQ(makeTypeWord(&getResultType(), false), caller("report").getReturnType());
  EXPECT_STREQ("Radad::PResult", typeOfWord(caller("report").getReturnType())->m_name);
  EXPECT_EQ(0u, caller("touch").getReturnType());
  EXPECT_EQ(makeTypeWord(m_class, true), caller("same").getReturnType());
  // Methods of equal signature share the type list.
  EXPECT_EQ(caller("first").getArgumentTypes(),
            PMethodCallerConcrete<decltype(&CallTarget::first)>(&CallTarget::first).getArgumentTypes());
}

TEST_F(CallerTest, ScriptsReachClassesThroughTheGlobalNamespace) {
  lua_State* s = m_script;
  PNamespace::staticClassDescriptor().registerClass();
  timerClassDescriptor().registerClass();
  const std::string error = m_script.run(R"(
    local ns = Radad.PNamespace.GetGlobalNamespace()
    derived = ns:getClassDescriptor("ScriptDerivedTarget")
    local base = ns:getClassDescriptor("ScriptCallTarget")
    related = derived:isTypeOf(base)
    unrelated = base:isTypeOf(derived)
    missing = ns:getClassDescriptor("NoSuchClass")
    time = Radad.PTimer.GetTime()
  )");
  ASSERT_EQ("", error);
  lua_getglobal(s, "related");
  EXPECT_TRUE(lua_toboolean(s, -1));
  lua_getglobal(s, "unrelated");
  EXPECT_FALSE(lua_toboolean(s, -1));
  lua_getglobal(s, "missing");
  EXPECT_TRUE(lua_isnil(s, -1));
  lua_getglobal(s, "time");
  EXPECT_EQ(LUA_TNUMBER, lua_type(s, -1));
  lua_getglobal(s, "derived");
  const PScripting::PRadadObject* derived = PScripting::testRadadObject(s, -1);
  ASSERT_NE(nullptr, derived);
  EXPECT_EQ(static_cast<PBase*>(&DerivedTarget::staticClassDescriptor()), derived->m_base);
}

} // namespace
} // namespace Radad
