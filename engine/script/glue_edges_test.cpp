// The edges of the per-class glue seen from scripts: type acceptance along the
// class chain, nil and wrong values for pointers and references, argument
// readers, null results, abstract and argument-only classes, and the first
// registration of a method name winning.
#include <gtest/gtest.h>

#include <cstring>
#include <lua5.2/lua.hpp>
#include <string>

#include "engine/reflection/class_templates.h"
#include "engine/script/callers.h"
#include "engine/script/script_test_state.h"
#include "engine/script/script_test_support.h"
#include "engine/script/scripting.h"

namespace Radad {
namespace {

using ScriptTest::CallTarget;
using ScriptTest::DerivedTarget;
using ScriptTest::OtherTarget;

struct AbstractThing : PBase {
  static PClassDescriptor& staticClassDescriptor() {
    static PClassDescriptorAbstract<AbstractThing> d("GlueAbstractThing", nullptr);
    return d;
  }
};
struct ArgumentOnly : PBase {
  explicit ArgumentOnly(int32_t value) : m_value(value) {}
  int32_t m_value;
  static PClassDescriptor& staticClassDescriptor() {
    static PClassDescriptorWithoutDefaultConstructor<ArgumentOnly> d("GlueArgumentOnly", nullptr);
    return d;
  }
};

// Methods that change vectors they are handed.
struct VectorUser : PBase {
  bool m_sawNull = false;
  bool m_matrixWasZero = false;
  void grow(Vector4* v) {
    m_sawNull = v == nullptr;
    if (v != nullptr) {
      v->m_elements[0] *= 2;
      v->m_elements[3] = 9;
    }
  }
  void fill(Matrix4& m) {
    m_matrixWasZero = true;
    for (float e : m.m_elements) {
      m_matrixWasZero = m_matrixWasZero && e == 0.0f;
    }
    m.m_elements[12] = 5;
  }
  static PClassDescriptor& staticClassDescriptor() {
    static PClassDescriptorConcrete<VectorUser> d("GlueVectorUser", [](PClassDescriptor& d) {
      static PMethodCallerConcrete<decltype(&VectorUser::grow)> grow(&VectorUser::grow);
      static PClassCallable growRecord;
      d.addMethod(growRecord, "grow", &grow);
      static PMethodCallerConcrete<decltype(&VectorUser::fill)> fill(&VectorUser::fill);
      static PClassCallable fillRecord;
      d.addMethod(fillRecord, "fill", &fill);
    });
    return d;
  }
};

int32_t firstName() { return 1; }
int32_t secondName() { return 2; }

class GlueTest : public ::testing::Test {
protected:
  void SetUp() override {
    ScriptTest::callTargetClass();
    PScripting::registerObjectBinding(m_script);
    ScriptTest::pushObject(m_script, m_target);
    lua_setglobal(m_script, "target");
    ScriptTest::pushObject(m_script, m_derived);
    lua_setglobal(m_script, "derived");
    ScriptTest::pushObject(m_script, m_other);
    lua_setglobal(m_script, "other");
  }
  std::string eval(const char* expression) {
    const std::string error = m_script.run((std::string("result = ") + expression).c_str());
    if (!error.empty()) {
      return error;
    }
    lua_getglobal(m_script, "result");
    std::string text = lua_isnil(m_script, -1) ? "nil" : luaL_tolstring(m_script, -1, nullptr);
    lua_settop(m_script, 0);
    return text;
  }

  ScriptTest::ScriptState m_script;
  CallTarget m_target;
  DerivedTarget m_derived;
  OtherTarget m_other;
};

TEST_F(GlueTest, ScriptCallsFollowTheGlueRules) {
  const std::string where = "[string \"result = ";
  struct Case {
    const char* expression;
    const char* expected;  // a result, or the end of the error text
  } cases[] = {
      {"target:other(derived) == derived", "true"},             // a subclass passes for its base
      {"target:other(nil)", "nil"},                             // nil pointer: null, and a null result is nil
      {"target:same(target) == target", "true"},                // a reference result is always a datum
      {"target.first(nil, 5)", "nil"},                          // nil as the object: no call, no value
      {"target:firstFloat('7')", "7"},                          // a numeric string reads as its number
      {"target:firstFloat({})", "0"},                           // a table reads as 0
      {"target:firstFloat()", "0"},                             // a missing argument reads as nil
      {"target:mix(0.1, 0.1, true)", "0.20000000298023"},       // float arguments and a double result, single precision
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, eval(c.expression)) << c.expression;
  }
  struct ErrorCase {
    const char* expression;
    const char* message;
  } errors[] = {
      {"target:other(other)",
       "Object pointer obtained from script was of type \"ScriptOtherTarget\" when an object of type "
       "\"ScriptCallTarget\" was required.\n"},
      {"target:same(nil)",
       "Object obtained from script was not a Radad Object when an object of type \"ScriptCallTarget\" was required.\n"},
      {"target:same(other)",
       "Object obtained from script was of type \"ScriptOtherTarget\" when an object of type \"ScriptCallTarget\" "
       "was required.\n"},
      {"target:other(3)",
       "Unable to obtain object pointer from script - found another type of data instead (Lua type 3)\n"},
  };
  for (const ErrorCase& c : errors) {
    const std::string error = eval(c.expression);
    ASSERT_GE(error.size(), std::strlen(c.message)) << c.expression;
    EXPECT_EQ(0u, error.find(where)) << error;  // raised with the script position
    EXPECT_EQ(c.message, error.substr(error.size() - std::strlen(c.message))) << c.expression;
  }
  // Any non-nil, non-false value reads as true for a bool.
  EXPECT_EQ("0", eval("target:mix(0, 0, 0)"));
  EXPECT_TRUE(m_target.m_flag);
  EXPECT_EQ("0", eval("target:mix(0, 0, nil)"));
  EXPECT_FALSE(m_target.m_flag);

  // A datum of the base class where the subclass is wanted.
  ScriptTest::pushObject(m_script, m_target);
  const std::string error = m_script.protectedCall([](lua_State* state) {
    void* pointer = nullptr;
    DerivedTarget::staticClassDescriptor().getPointerFromScriptContext(state, &pointer);
    return 0;
  });
  EXPECT_EQ("Object pointer obtained from script was of type \"ScriptCallTarget\" when an object of type "
            "\"ScriptDerivedTarget\" was required.\n",
            error);
  lua_settop(m_script, 0);
}

TEST_F(GlueTest, ValueReadsOfAbstractAndArgumentOnlyClassesLeaveTheValue) {
  AbstractThing::staticClassDescriptor().registerClass();
  ArgumentOnly::staticClassDescriptor().registerClass();
  ArgumentOnly destination(1);
  ArgumentOnly source(2);
  ScriptTest::pushObject(m_script, source);
  ScriptTest::CapturedMessages messages;
  ArgumentOnly::staticClassDescriptor().getValueFromScriptContext(m_script, &destination);
  EXPECT_EQ(1, lua_gettop(m_script));
  EXPECT_EQ(1, destination.m_value);
  EXPECT_EQ("", messages.at(3));
  AbstractThing thing;
  AbstractThing::staticClassDescriptor().getValueFromScriptContext(m_script, &thing);
  EXPECT_EQ(1, lua_gettop(m_script));
  EXPECT_EQ("PClassDescriptorAbstract::getValueFromScriptContext: Getting a value for an abstract class from the "
            "script context is not supported\n",
            messages.at(3));
  lua_settop(m_script, 0);
}

// Script values sit 8 bytes off a 16-byte boundary in this state: the callee
// works on an aligned copy that is written back.
TEST_F(GlueTest, VectorsPassedByPointerOrReferenceAreWrittenBack) {
  VectorUser::staticClassDescriptor().registerClass();
  VectorUser user;
  ScriptTest::pushObject(m_script, user);
  lua_setglobal(m_script, "user");
  ASSERT_EQ("", m_script.run("v = Vector(1, 2, 3, 4) user:grow(v) m = Matrix() user:fill(m)"));
  EXPECT_EQ("true", eval("v == Vector(2, 2, 3, 9)"));
  EXPECT_EQ("true", eval("m[3] == Vector(5, 0, 0, 1)"));
  EXPECT_FALSE(user.m_sawNull);
  EXPECT_FALSE(user.m_matrixWasZero);
  ASSERT_EQ("", m_script.run("user:grow(nil) user:fill(3)"));
  EXPECT_TRUE(user.m_sawNull);        // no script vector: a null pointer
  EXPECT_TRUE(user.m_matrixWasZero);  // no script matrix: a fresh zero matrix
}

TEST_F(GlueTest, TheFirstRegistrationOfANameWins) {
  PClassDescriptor& d = OtherTarget::staticClassDescriptor();
  static PFunctionCallerConcrete<decltype(&firstName)> first(&firstName);
  static PFunctionCallerConcrete<decltype(&secondName)> second(&secondName);
  static PClassCallable firstRecord;
  static PClassCallable secondRecord;
  d.addFunction(firstRecord, "GlueName", &first);
  d.addFunction(secondRecord, "GlueName", &second);
  EXPECT_EQ(&firstRecord, d.findOwnFunction("GlueName"));
  EXPECT_FALSE(secondRecord.isLinked());
  EXPECT_EQ("1", eval("Radad.ScriptOtherTarget.GlueName()"));
}

} // namespace
} // namespace Radad
