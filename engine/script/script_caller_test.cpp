// Script method entries run by their caller from scripts and from native
// code, and values copied between script states.
#include "engine/script/script_caller.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstddef>
#include <cstring>
#include <lua5.2/lua.hpp>

#include "engine/reflection/builtin_types.h"
#include "engine/reflection/class_templates.h"
#include "engine/reflection/data_member.h"
#include "engine/script/scheduler.h"
#include "engine/script/script.h"
#include "engine/script/script_test_support.h"
#include "engine/script/scripting.h"

namespace Radad::PScripting {
namespace {

using ScriptTest::CapturedMessages;

struct Holder : PBase {
  int32_t m_value = 0;
  static PClassDescriptor& staticClassDescriptor() {
    static PClassDescriptorConcrete<Holder> d("ScriptCallerTestHolder", [](PClassDescriptor& c) {
      static PClassDataMember value(c, PTypeDefault<PInt32>::getType(), "m_value", static_cast<int32_t>(offsetof(Holder, m_value)), 0);
    });
    return d;
  }
};

constexpr const char* kMethods = R"(
function count(...) return select('#', ...) end
function sum(obj, a, b) return a + b end
function native(obj, flag, small, real, other, skipped, last)
  local total = small + real + last
  if flag then total = total + 1000 end
  if other == nil then total = total + 20000 end
  if skipped == nil then total = total + 300000 end
  return total
end
function broken() error('bad') end
)";

// The queued entry: calls the holder's script methods from inside a run.
constexpr const char* kRunner = R"(
function run(holder)
  results = { holder:count(1, 2, 3), holder:sum(2, 5), holder:missing(), holder:broken() }
  nativeFromRun()
  again = holder:sum(4, 4)
  holder.m_value = 1
end
)";

PString owned(const char* text) { return PCallerSupport::ownedString(text); }

bool callNative(PCaller& caller, void* receiver, PTypeWord wanted, void* holder, ...) {
  va_list arguments;
  va_start(arguments, holder);
  const bool called = caller.callWithArgumentList(receiver, wanted, holder, &arguments);
  va_end(arguments);
  return called;
}

class ScriptCallerTest : public ::testing::Test {
protected:
  void SetUp() override {
    Holder::staticClassDescriptor().registerClass();
    PScript::staticClassDescriptor().registerClass();
    PScheduler::staticClassDescriptor().registerClass();
    ScriptTest::makeScript(m_methods, kMethods, "methods.lua");
    ScriptTest::makeScript(m_runner, kRunner, "runner.lua");
    m_from = RunScriptForRequire(&m_runner, lua_newstate(scriptAllocator, nullptr));
    m_to = RunScriptForRequire(&m_runner, lua_newstate(scriptAllocator, nullptr));
    ASSERT_NE(nullptr, m_from);
    ASSERT_NE(nullptr, m_to);
    for (const char* name : {"count", "sum", "missing", "broken", "native"}) {
      PClassCallableMethodScript& entry = m_entries[m_entryCount++];
      entry.m_owner = &Holder::staticClassDescriptor();
      entry.m_script = &m_methods;
      entry.m_nameAsString = owned(name);
      entry.m_entryPoint = owned(std::strcmp(name, "missing") == 0 ? "nothing" : name);
      entry.m_flags = std::strcmp(name, "native") == 0 ? 0 : kCallableTakesSurplus;
      entry.fixupLoaded();
    }
  }
  void TearDown() override {
    m_scheduler.clear();
    lua_close(m_from);
    lua_close(m_to);
  }

  PScript m_methods;
  PScript m_runner;
  PScheduler m_scheduler;
  lua_State* m_from = nullptr;
  lua_State* m_to = nullptr;
  PClassCallableMethodScript m_entries[5];
  uint32_t m_entryCount = 0;
};

TEST_F(ScriptCallerTest, CopyScriptValuesCopiesWhatItCanAndLeavesTheSource) {
  Holder holder;
  lua_pushstring(m_from, "one");
  lua_pushstring(m_from, "two");
  lua_pushnumber(m_from, 3.5);
  lua_pushboolean(m_from, 1);
  lua_pushnil(m_from);
  const float components[4] = {1, 2, 3, 4};
  std::memcpy(newVector(m_from), components, sizeof components);
  float elements[16];
  for (int i = 0; i < 16; ++i) {
    elements[i] = static_cast<float>(i);
  }
  std::memcpy(newMatrix(m_from), elements, sizeof elements);
  pushRadadObject(m_from, &holder, &Holder::staticClassDescriptor());
  lua_newtable(m_from);
  CapturedMessages messages;
  EXPECT_EQ(0u, copyScriptValues(m_from, m_to, 1, 10));  // two positions past the top
  EXPECT_EQ(9, lua_gettop(m_from));
  ASSERT_EQ(8, lua_gettop(m_to));
  EXPECT_STREQ("one", lua_tostring(m_to, 1));
  EXPECT_STREQ("two", lua_tostring(m_to, 2));
  EXPECT_EQ(3.5, lua_tonumber(m_to, 3));
  EXPECT_TRUE(lua_toboolean(m_to, 4));
  EXPECT_TRUE(lua_isnil(m_to, 5));
  ASSERT_NE(nullptr, testVector(m_to, 6));
  EXPECT_EQ(0, std::memcmp(components, testVector(m_to, 6), sizeof components));
  ASSERT_NE(nullptr, testMatrix(m_to, 7));
  EXPECT_EQ(0, std::memcmp(elements, testMatrix(m_to, 7), sizeof elements));
  const PRadadObject* object = testRadadObject(m_to, 8);
  ASSERT_NE(nullptr, object);
  EXPECT_EQ(&holder, object->m_base);
  EXPECT_EQ(&Holder::staticClassDescriptor(), object->m_class);
  EXPECT_EQ("Unsupported type being copied between script contexts: 'table'\n", messages.at(1));

  struct Case {
    lua_State* from;
    lua_State* to;
    int32_t first;
    PResult expected;
  } cases[] = {{nullptr, m_to, 1, 1}, {m_from, nullptr, 1, 1}, {m_from, m_from, 1, 5}, {m_from, m_to, 0, 5}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, copyScriptValues(c.from, c.to, c.first, 1));
  }
}

TEST_F(ScriptCallerTest, WithoutASchedulerTheEntryRunsInTheCallersState) {
  PCaller& count = *m_entries[0].m_caller;
  lua_settop(m_from, 0);
  for (int i = 0; i < 3; ++i) {
    lua_pushnumber(m_from, i);
  }
  ASSERT_EQ(1, count.callFromScript(m_from));
  EXPECT_EQ(3, lua_tonumber(m_from, -1));
  // Without flag 0x04 the function is called with no arguments.
  m_entries[0].m_flags = 0;
  lua_settop(m_from, 0);
  lua_pushnumber(m_from, 1);
  ASSERT_EQ(1, count.callFromScript(m_from));
  EXPECT_EQ(0, lua_tonumber(m_from, -1));
  // Native calls need a pooled context of a running scheduler.
  uintptr_t holder[2] = {0, 0};
  const PTypeWord none[] = {0};
  holder[0] = reinterpret_cast<uintptr_t>(none);
  EXPECT_FALSE(callNative(*m_entries[4].m_caller, nullptr, makeTypeWord(&PTypeDefault<PInt32>::getType(), false),
                          holder));
}

// Runs the native entry from inside a scheduler run (a C function of the runner's state).
PCaller* g_native = nullptr;
uintptr_t g_holder[2];
bool g_nativeCalled = false;
int nativeFromRun(lua_State*) {
  static const PTypeWord types[] = {makeTypeWord(&PTypeDefault<bool>::getType(), false),
                                    makeTypeWord(&PTypeDefault<PInt16>::getType(), false),
                                    makeTypeWord(&PTypeDefault<float>::getType(), false),
                                    makeTypeWord(&Holder::staticClassDescriptor(), true),
                                    makeTypeWord(&PScript::staticClassDescriptor(), false),  // cannot travel
                                    makeTypeWord(&PTypeDefault<PUInt32>::getType(), false),
                                    0};
  g_holder[0] = reinterpret_cast<uintptr_t>(types);
  g_holder[1] = 0;
  g_nativeCalled = callNative(*g_native, nullptr, makeTypeWord(&PTypeDefault<PInt32>::getType(), false), g_holder,
                              1, -7, 2.5, static_cast<void*>(nullptr), 40u);
  return 0;
}

TEST_F(ScriptCallerTest, PooledRunsGiveTheirContextBackOnEveryPath) {
  ASSERT_EQ(kResultOk, m_scheduler.setContextPool(1, 1u << 20));
  lua_register(m_from, "nativeFromRun", nativeFromRun);
  g_native = m_entries[4].m_caller;
  Holder holder;
  CapturedMessages messages;
  ASSERT_EQ(kResultOk, m_scheduler.queueScript(&m_runner, &holder, &Holder::staticClassDescriptor(), "run", m_from));
  ASSERT_EQ(kResultOk, m_scheduler.update());
  EXPECT_EQ(1, holder.m_value);
  EXPECT_EQ(0u, m_scheduler.contextsInUse());
  lua_getglobal(m_from, "results");
  ASSERT_TRUE(lua_istable(m_from, -1));
  lua_rawgeti(m_from, -1, 1);
  EXPECT_EQ(4, lua_tonumber(m_from, -1));  // the object and three numbers
  lua_rawgeti(m_from, -2, 2);
  EXPECT_EQ(7, lua_tonumber(m_from, -1));
  lua_getglobal(m_from, "again");
  EXPECT_EQ(8, lua_tonumber(m_from, -1));  // the context came back after the failures
  EXPECT_NE(std::string::npos, messages.at(3).find("execute: lua_pcall failed - error code: 2\n"));
  EXPECT_EQ("Unable to copy argument 5 from varargs list to context\n", messages.at(1));
  ASSERT_TRUE(g_nativeCalled);
  EXPECT_EQ(0u, g_holder[0]);
  // -7 + 2.5 + 40 truncated, + 1000 (flag), + 20000 (null object), + 300000 (nil in place).
  EXPECT_EQ(static_cast<uint32_t>(321035), static_cast<uint32_t>(g_holder[1]));
}

TEST_F(ScriptCallerTest, FixupRegistersOnlyNewNamesAndDestructionUnlists) {
  EXPECT_EQ(&m_entries[1], Holder::staticClassDescriptor().findOwnMethod("sum"));
  {
    PClassCallableMethodScript duplicate;
    duplicate.m_owner = &Holder::staticClassDescriptor();
    duplicate.m_nameAsString = owned("sum");
    duplicate.fixupLoaded();
    EXPECT_FALSE(duplicate.isLinked());
    PClassCallableMethodScript added;
    added.m_owner = &Holder::staticClassDescriptor();
    added.m_nameAsString = owned("later");
    added.fixupLoaded();
    EXPECT_EQ(&added, Holder::staticClassDescriptor().findOwnMethod("later"));
  }
  EXPECT_EQ(nullptr, Holder::staticClassDescriptor().findOwnMethod("later"));
}

} // namespace
} // namespace Radad::PScripting
