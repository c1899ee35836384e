// The object binding seen from scripts: member reads and writes through a
// small class chain A <- B <- C, method calls, class values with static data
// and functions, enumerations, and the vector and matrix values.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <lua5.2/lua.hpp>
#include <string>

#include "engine/reflection/builtin_types.h"
#include "engine/reflection/class_templates.h"
#include "engine/reflection/data_member.h"
#include "engine/script/callers.h"
#include "engine/script/script_test_state.h"
#include "engine/script/scripting.h"

namespace Radad {
namespace {

struct BindA : PBase {
  int32_t m_value = 1;
  int32_t m_hidden = 2;
  int32_t m_readOnly = 3;
  int32_t m_shadowed = 4;
  int32_t shadowed() const { return 40; }
  int32_t sum(int32_t a, int32_t b) const { return m_value + a + b; }
  static PClassDescriptor& staticClassDescriptor();
};
struct BindB : BindA {
  float m_ratio = 0.5f;
  static PClassDescriptor& staticClassDescriptor();
};
struct BindC : BindB {
  static PClassDescriptor& staticClassDescriptor();
};

int32_t g_staticCount = 7;
int32_t twice(int32_t value) { return value * 2; }

// The dynamic hook of C: "none" pushes nothing, "one" one value, "three" three.
template <class T, class Parent>
class HookedDescriptor final : public PClassDescriptorConcrete<T, Parent> {
public:
  using PClassDescriptorConcrete<T, Parent>::PClassDescriptorConcrete;
  int32_t pushObjectsOfClass(void*, lua_State* state, const char* name) override {
    if (std::strcmp(name, "none") == 0) {
      return 0;
    }
    if (std::strcmp(name, "one") == 0) {
      lua_pushnumber(state, 1);
      return 1;
    }
    if (std::strcmp(name, "three") == 0) {
      lua_pushnumber(state, 10);
      lua_pushnumber(state, 20);
      lua_pushnumber(state, 30);
      return 3;
    }
    return -1;
  }
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
void registerA(PClassDescriptor& d) {
  const PType& i32 = PTypeDefault<PInt32>::getType();
  static PClassDataMember value(d, i32, "m_value", offsetof(BindA, m_value), 0);
  static PClassDataMember hidden(d, i32, "m_hidden", offsetof(BindA, m_hidden), kMemberHidden);
  static PClassDataMember readOnly(d, i32, "m_readOnly", offsetof(BindA, m_readOnly), kMemberReadOnly);
  static PClassDataMember shadowedMember(d, i32, "shadowed", offsetof(BindA, m_shadowed), 0);
  static PMethodCallerConcrete<decltype(&BindA::shadowed)> shadowed(&BindA::shadowed);
  static PClassCallable shadowedRecord;
  d.addMethod(shadowedRecord, "shadowed", &shadowed);
  static PMethodCallerConcrete<decltype(&BindA::sum)> sum(&BindA::sum);
  static PClassCallable sumRecord;
  d.addMethod(sumRecord, "sum", &sum);
  static PFunctionCallerConcrete<decltype(&twice)> twiceCaller(&twice);
  static PClassCallable twiceRecord;
  d.addFunction(twiceRecord, "Twice", &twiceCaller);
  static PClassStaticMember count;
  d.addStaticMember(count, "Count", 0, i32, &g_staticCount);
}
void registerB(PClassDescriptor& d) {
  static PClassDataMember ratio(d, PTypeDefault<float>::getType(), "m_ratio", offsetof(BindB, m_ratio), 0);
}
#pragma GCC diagnostic pop

PClassDescriptor& BindA::staticClassDescriptor() {
  static PClassDescriptorConcrete<BindA> d("BindA", registerA);
  return d;
}
PClassDescriptor& BindB::staticClassDescriptor() {
  static PClassDescriptorConcrete<BindB, BindA> d("BindB", registerB);
  return d;
}
PClassDescriptor& BindC::staticClassDescriptor() {
  static HookedDescriptor<BindC, BindB> d("BindC", nullptr);
  return d;
}

const PScripting::PEnumerationValue kGroupValues[] = {{"Default", 0}, {"Static", 1}, {"Debris", 5}};
PScripting::PEnumerationInfo g_groups{"BindGroup", nullptr, kGroupValues, 3};

class BindingTest : public ::testing::Test {
protected:
  void SetUp() override {
    BindA::staticClassDescriptor().registerClass();
    BindB::staticClassDescriptor().registerClass();
    BindC::staticClassDescriptor().registerClass();
    PClassDescriptor::staticClassDescriptor().registerClass();
    PScripting::addEnumerationInfo(g_groups);
    PScripting::registerObjectBinding(m_script);
    ScriptTest::pushObject(m_script, m_c);
    lua_setglobal(m_script, "c");
    PScripting::pushRadadObject(m_script, static_cast<PBase*>(&m_c), &BindA::staticClassDescriptor());
    lua_setglobal(m_script, "asA");
    g_staticCount = 7;
  }
  void TearDown() override { PScripting::removeEnumerationInfo(g_groups); }

  // Runs "return <expression>" and gives the result as text ("nil" for none).
  std::string eval(const std::string& expression) {
    const std::string error = m_script.run(("result = " + expression).c_str());
    if (!error.empty()) {
      return "error: " + error;
    }
    lua_getglobal(m_script, "result");
    std::string text = lua_isnil(m_script, -1) ? "nil" : luaL_tolstring(m_script, -1, nullptr);
    lua_settop(m_script, 0);
    return text;
  }

  ScriptTest::ScriptState m_script;
  BindC m_c;
};

TEST_F(BindingTest, ReadsFollowTheSearchOrder) {
  struct Case {
    const char* expression;
    const char* expected;
  } cases[] = {
      {"c.m_value", "1"},
      {"c.m_ratio", "0.5"},
      {"c:shadowed()", "40"},                      // methods are searched before members
      {"c:sum(2, 3)", "6"},
      {"c:sum(2, 3, 100)", "6"},                   // surplus arguments are dropped first
      {"c.Twice(21)", "42"},                       // static functions through an object
      {"c.nothing", "nil"},
      {"c[1]", "nil"},                             // a number key is not an error
      {"c.none", "nil"},
      {"c.one", "1"},
      {"c.three[1] + c.three[2] * c.three[3]", "610"},
      {"type(c.three)", "table"},
      {"c == asA", "true"},                        // same object, different classes
      {"Radad.BindA.Count", "7"},
      {"Radad.BindA.Twice(4)", "8"},
      {"Radad.BindA.nothing", "nil"},
      {"Radad.BindC.Count", "7"},                  // static data of a base class
      {"Radad.GetTypeOf(c) == Radad.BindC", "true"},
      {"Radad.GetTypeOf(asA):isTypeOf(Radad.PBase)", "true"},
      {"Radad.NoSuchName", "nil"},
      {"Radad.BindGroup.Debris", "5"},
      {"Radad.BindGroup.Missing", "nil"},
      {"Radad[3]", "nil"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, eval(c.expression)) << c.expression;
  }
}

TEST_F(BindingTest, WritesChangeTheObjectOrRaise) {
  EXPECT_EQ("", m_script.run("c.m_value = 9 c.m_ratio = 0.25 Radad.BindA.Count = 11 Radad.Anything = 1"));
  EXPECT_EQ(9, m_c.m_value);
  EXPECT_EQ(0.25f, m_c.m_ratio);
  EXPECT_EQ(11, g_staticCount);

  struct Case {
    const char* chunk;
    const char* message;
  } cases[] = {
      {"local x = c.m_hidden", "Member 'm_hidden' from 'BindC' is hidden"},
      {"c.m_hidden = 1", "Member 'm_hidden' from 'BindC' is hidden"},
      {"c.m_readOnly = 1", "Class member 'm_readOnly' from 'BindC' is read only"},
      {"c.nothing = 1", "Cannot access member 'nothing' from 'BindC'"},
      {"c.sum = 1", "Cannot access member 'sum' from 'BindC'"},
      {"Radad.BindA.nothing = 1",
       "Cannot access member 'nothing' from 'PClassDescriptor' or static data from 'BindA'"},
      {"Radad.GetTypeOf(3)", "Trying to get type of non user data object"},
      {"getmetatable(c).__index(5, 'x')", "Trying to get member 'x' on non user data object"},
      {"getmetatable(c).__newindex(5, 'x', 1)", "Trying to set member 'x' on non user data object"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.message, m_script.run(c.chunk)) << c.chunk;
  }
  EXPECT_EQ(3, m_c.m_readOnly);
  EXPECT_EQ(2, m_c.m_hidden);
}

TEST_F(BindingTest, AccessorErrorsCarryTheScriptPosition) {
  EXPECT_EQ("[string \"local ns = 3...\"]:2: Unable to obtain object pointer from script - found another type of "
            "data instead (Lua type 3)\n",
            m_script.run("local ns = 3\nc.sum(3, 1, 2)"));
  // nil as the object of a method call returns nothing without calling.
  EXPECT_EQ("nil", eval("c.sum(nil, 1, 2)"));
}

TEST_F(BindingTest, VectorValues) {
  struct Case {
    const char* expression;
    const char* expected;
  } cases[] = {
      {"Vector(1, 2).x .. ' ' .. Vector(1, 2).y .. ' ' .. Vector(1, 2).w", "1 2 2"},
      {"Vector().w", "0"},
      {"Vector(7).z", "7"},
      {"Vector(1, 2, 3, 4)[0] + Vector(1, 2, 3, 4)['0'] + Vector(1, 2, 3, 4)[1]", "4"},
      {"Vector(1, 2, 3, 4).X", "nil"},
      {"Vector(1, 2, 3, 4).bogus", "nil"},
      {"Vector(1, 2, 3, 4) + 1 == Vector(2, 3, 4, 5)", "true"},
      {"10 - Vector(1, 2, 3, 4) == Vector(9, 8, 7, 6)", "true"},
      {"Vector(1, 2, 3, 4) * Vector(2) == Vector(2, 4, 6, 8)", "true"},
      {"-Vector(0, 0, 0, 0) == Vector(0, 0, 0, 0)", "true"},
      {"Vector(1, 0, 0):cross(Vector(0, 1, 0)) == Vector(0, 0, 1, 0)", "true"},
      {"Vector(1, 2, 3, 4):dot3(Vector(1, 1, 1, 1))", "6"},
      {"Vector(3, 4, 0, 9):lengthSqr2()", "25"},
      {"Vector(1e-20, 0, 0, 0):length3()", "0"},
      {"Vector(1, 2, 3, 4).dot2(5)", "nil"},
      {"Matrix().inverted == nil and Matrix.inverted == nil", "false"},
      {"Matrix.inverted", "nil"},
      {"Matrix.Translation(1, 2, 3) * Vector(0, 0, 0, 1) == Vector(1, 2, 3, 1)", "true"},
      {"Matrix.Translation(1, 2, 3) * Vector(1, 1, 1, 0) == Vector(1, 1, 1, 0)", "true"},
      {"Matrix.Translation(5)[3] == Vector(5, 5, 5, 1)", "true"},
      {"Matrix.Scale(2, 3, 4) * Vector(1, 1, 1, 1) == Vector(2, 3, 4, 1)", "true"},
      {"Matrix() == Matrix(1, 2)", "true"},
      {"Matrix(2)[2] == Vector(2)", "true"},
      {"Matrix(1,2,3,4, 5,6,7,8, 9,10,11,12, 13,14,15,16)[1] == Vector(5, 6, 7, 8)", "true"},
      {"Matrix(1,2,3,4, 5,6,7,8, 9,10,11,12, 13,14,15,16):transposed()[0] == Vector(1, 5, 9, 13)", "true"},
      {"Matrix.Lookat(1, Vector(), Vector()) == Matrix()", "true"},
      {"2 * Matrix() == Matrix(2,0,0,0, 0,2,0,0, 0,0,2,0, 0,0,0,2)", "true"},
      {"Matrix.Translation(1, 2, 3) * Matrix.Translation(1, 1, 1) == Matrix.Translation(2, 3, 4)", "true"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, eval(c.expression)) << c.expression;
  }
  EXPECT_EQ("Trying to set member 'foo' on non Matrix user data object", m_script.run("Matrix.foo = 1"));
  EXPECT_EQ("", m_script.run("v = Vector(1, 2, 3, 4) v.q = 5 v.y = 7 m = Matrix() m[2] = v"));
  EXPECT_EQ("true", eval("m[2] == Vector(1, 7, 3, 4)"));
}

// Results that depend on the reciprocal estimates are compared within a few ulp.
TEST_F(BindingTest, EstimatedResultsAreCloseAndEdgesExact) {
  ASSERT_EQ("", m_script.run(R"(
    q = Vector(1, 3, 10, -7) / Vector(3, 7, 4, 2)
    n = Vector(3, 4, 0, 0):normalized3()
    z = Vector(0, 0, 0, 0):normalized3()
    l = Vector(1, 2, 2, 0):length3()
    neg = -Vector(0, 0, 0, 0)
    inv = Matrix.Rotation(30, 40, 50):inverted() * Matrix.Rotation(30, 40, 50)
  )"));
  auto lanesOf = [&](const char* name) {
    lua_getglobal(m_script, name);
    float v[4];
    std::memcpy(v, PScripting::testVector(m_script, -1), sizeof v);
    lua_settop(m_script, 0);
    return std::array<float, 4>{v[0], v[1], v[2], v[3]};
  };
  const auto q = lanesOf("q");
  const float expected[4] = {1.0f / 3, 3.0f / 7, 2.5f, -3.5f};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(expected[i], q[i], 4 * std::fabs(expected[i]) * 1.2e-7f);
  }
  const auto n = lanesOf("n");
  EXPECT_NEAR(0.6f, n[0], 3e-7f);
  EXPECT_NEAR(0.8f, n[1], 3e-7f);
  const auto z = lanesOf("z");
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(std::isfinite(z[i]));  // no small-length test when normalising
  }
  EXPECT_EQ(0.0f, z[3]);
  lua_getglobal(m_script, "l");
  EXPECT_NEAR(3.0, lua_tonumber(m_script, -1), 1e-6);
  lua_settop(m_script, 0);
  for (float lane : lanesOf("neg")) {
    EXPECT_TRUE(std::signbit(lane));
  }
  lua_getglobal(m_script, "inv");
  float m[16];
  std::memcpy(m, PScripting::testMatrix(m_script, -1), sizeof m);
  lua_settop(m_script, 0);
  for (int i = 0; i < 16; ++i) {
    EXPECT_NEAR((i % 5) == 0 ? 1.0f : 0.0f, m[i], 1e-5f) << i;
  }
}

// Engine values enter as copies with their fourth lane set by kind.
TEST_F(BindingTest, PushesSetTheFourthLaneByKind) {
  const float source[16] = {1, 2, 3, 9, 4, 5, 6, 9, 7, 8, 9, 9};
  struct Case {
    void (*push)(lua_State*, const void*);
    float w;
  } cases[] = {{PScripting::pushVector3, 0.0f}, {PScripting::pushPoint3, 1.0f}, {PScripting::pushVector4, 9.0f}};
  for (const Case& c : cases) {
    c.push(m_script, source);
    float v[4];
    std::memcpy(v, PScripting::testVector(m_script, -1), sizeof v);
    EXPECT_EQ(3.0f, v[2]);
    EXPECT_EQ(c.w, v[3]);
    lua_settop(m_script, 0);
  }
  PScripting::pushMatrix3(m_script, source);
  float m[16];
  std::memcpy(m, PScripting::testMatrix(m_script, -1), sizeof m);
  const float expected[16] = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 0, 0, 0, 1};
  EXPECT_EQ(0, std::memcmp(expected, m, sizeof m));
  lua_settop(m_script, 0);
}

} // namespace
} // namespace Radad
