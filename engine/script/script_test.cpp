// Script assets, prepared states, modules and the engine globals.
#include "engine/script/script.h"

#include <gtest/gtest.h>

#include <lua5.2/lua.hpp>
#include <mutex>
#include <string>

#include "engine/cluster/asset_reference.h"
#include "engine/cluster/cluster.h"
#include "engine/framework/modules.h"
#include "engine/framework/utility.h"
#include "engine/reflection/container_classes.h"
#include "engine/reflection/data_member.h"
#include "engine/reflection/reflection_test_fixtures.h"
#include "engine/script/script_test_support.h"
#include "engine/script/scripting.h"

namespace Radad {
namespace {

using PScripting::PScript;
using ScriptTest::CapturedMessages;
using ScriptTest::makeScript;

class ScriptStateTest : public ::testing::Test {
protected:
  void SetUp() override {
    Fixtures::initializeTestRegistry();
    static std::once_flag once;
    std::call_once(once, [] {
      registerAssetReferenceClasses();
      PScript::staticClassDescriptor().registerClass();
      PScript::staticClassDescriptor().makeReady();
    });
    const PResult locks = PAssetReference::createRegistryLocks();
    ASSERT_TRUE(locks == kResultOk || locks == kResultAlreadyCreated);
    PScripting::utilityScripting().terminate();
    ASSERT_EQ(kResultOk, PScripting::utilityScripting().initialize());
    m_state = PScripting::RunScriptForRequire(nullptr, lua_newstate(PScripting::scriptAllocator, nullptr));
    ASSERT_NE(nullptr, m_state);
  }
  void TearDown() override {
    if (m_state != nullptr) {
      lua_close(m_state);
    }
    for (PAssetReference* reference : m_references) {
      PAssetReference::unregisterReference(*reference);
    }
    PScripting::utilityScripting().terminate();
  }

  // Registers a module script under its source name as asset ID.
  PScript& module(const char* sourceName, const char* source) {
    PScript& script = m_scripts[m_scriptCount++];
    makeScript(script, source, sourceName);
    PAssetReference* reference =
        PAssetReference::create(sourceName, &script, &PScript::staticClassDescriptor(), &m_cluster);
    if (reference != nullptr) {
      m_references.push_back(reference);
    }
    return script;
  }

  // Runs a chunk; its error text or "".
  std::string run(const char* chunk) {
    if (luaL_dostring(m_state, chunk) != LUA_OK) {
      std::string error = lua_tostring(m_state, -1);
      lua_settop(m_state, 0);
      return error;
    }
    return "";
  }
  bool globalIs(const char* expression) {
    const std::string chunk = std::string("return ") + expression;
    if (luaL_dostring(m_state, chunk.c_str()) != LUA_OK) {
      ADD_FAILURE() << lua_tostring(m_state, -1);
      lua_settop(m_state, 0);
      return false;
    }
    const bool value = lua_toboolean(m_state, -1) != 0;
    lua_settop(m_state, 0);
    return value;
  }

  lua_State* m_state = nullptr;
  PCluster m_cluster;
  PScript m_scripts[8];
  int m_scriptCount = 0;
  std::vector<PAssetReference*> m_references;
};

TEST_F(ScriptStateTest, PreparedStatesOpenSomeLibrariesAndPreloadOthers) {
  EXPECT_TRUE(globalIs("string ~= nil and table ~= nil and debug ~= nil and io ~= nil and os ~= nil"));
  EXPECT_TRUE(globalIs("math == nil and bit32 == nil"));
  EXPECT_TRUE(globalIs("Radad ~= nil and Vector ~= nil and Matrix ~= nil"));
  EXPECT_EQ("", run("m1 = require('math') m2 = require('math')"));
  EXPECT_TRUE(globalIs("m1 == math and m1 == m2 and math.floor(2.5) == 2"));
  EXPECT_TRUE(globalIs("require('bit32').band(6, 3) == 2"));
}

TEST_F(ScriptStateTest, ModulesAreFoundByPathOrNameAndOnlyAtAPathBoundary) {
  module("scripts/mod.lua", "mod = { value = 42 }");
  module("data.lua", "data = { value = 7 }");
  CapturedMessages messages;
  EXPECT_EQ("", run("a = require('dir/sub/mod.lua') b = require('mod') missing = require('a')"));
  EXPECT_TRUE(globalIs("a.value == 42 and a == b"));
  EXPECT_TRUE(globalIs("missing == nil"));
  // "a.lua" is the end of "data.lua" but not a file name of its own.
  EXPECT_EQ("WARNING: Unable to find module: a. \n", messages.at(1));
  EXPECT_EQ("", run("unrequire('mod') mod = nil c = require('mod')"));
  EXPECT_TRUE(globalIs("c.value == 42 and c ~= a"));  // forgotten, then run again
}

TEST_F(ScriptStateTest, NestedRequiresStopAfterTwentyOneAndTheCounterRecovers) {
  module("rec.lua", "depth = depth + 1 if depth < limit then require('rec') end rec = {}");
  struct Case {
    int limit;
    bool refused;
  } cases[] = {{21, false}, {22, true}, {21, false}};
  for (const Case& c : cases) {
    CapturedMessages messages;
    lua_pushinteger(m_state, c.limit);
    lua_setglobal(m_state, "limit");
    EXPECT_EQ("", run("depth = 0 unrequire('rec') require('rec')"));
    lua_getglobal(m_state, "depth");
    EXPECT_EQ(c.refused ? 21 : c.limit, lua_tointeger(m_state, -1)) << c.limit;
    lua_settop(m_state, 0);
    EXPECT_EQ(c.refused ? "WARNING: Potential recursive require for module: <rec>. Aborting require.\n" : "",
              messages.at(1))
        << c.limit;
  }
}

TEST_F(ScriptStateTest, PrintWritesOneTabSeparatedLine) {
  PString text = PCallerSupport::ownedString("engine text");
  PScripting::pushRadadObject(m_state, &text, &stringClassDescriptor());
  lua_setglobal(m_state, "text");
  struct Case {
    const char* chunk;
    const char* line;
  } cases[] = {
      {"print(nil, true, 'a', 16777217, 0.1)", "nil\ttrue\ta\t1.677722e+07\t0.1\n"},
      {"print(text)", "engine text\n"},
      {"print()", "\n"},
  };
  for (const Case& c : cases) {
    CapturedMessages messages;
    ASSERT_EQ("", run(c.chunk));
    EXPECT_EQ(c.line, messages.at(5)) << c.chunk;
  }
  CapturedMessages messages;
  ASSERT_EQ("", run("print(Vector(1, 2), string.rep('x', 600))"));
  const std::string line = messages.at(5);
  EXPECT_EQ(0u, line.find("Vector:"));
  EXPECT_NE(std::string::npos, line.find(" {1.000000 2.000000 2.000000 2.000000}\t"));
  EXPECT_EQ(511u, line.size());  // cut to one 512-byte line
  EXPECT_EQ('\n', line.back());
  releaseTaggedPointer(&text.m_buffer);
}

TEST_F(ScriptStateTest, RawptrAnswersByArgumentCount) {
  PString text;
  PScripting::pushRadadObject(m_state, &text, &stringClassDescriptor());
  lua_setglobal(m_state, "object");
  EXPECT_TRUE(globalIs("select('#', rawptr()) == 1 and rawptr() == nil"));
  EXPECT_TRUE(globalIs("select('#', rawptr(3)) == 1 and rawptr(3) == nil"));
  EXPECT_TRUE(globalIs("type(rawptr(object)) == 'number' and rawptr(object) > 0"));
  EXPECT_TRUE(globalIs("select('#', rawptr(object, 1)) == 0"));
  EXPECT_TRUE(globalIs("select('#', profile(1, 2)) == 0"));
}

TEST_F(ScriptStateTest, PreparingListsSortedFunctionsOrRefusesABadChunk) {
  PScript script;
  makeScript(script, "function zeta() end function Alpha() end function beta() end local function hidden() end",
             "list.lua");
  lua_State* state = PScripting::RunScriptForRequire(&script, lua_newstate(PScripting::scriptAllocator, nullptr));
  ASSERT_NE(nullptr, state);
  ASSERT_EQ(3u, script.m_functionNames.count());
  EXPECT_STREQ("Alpha", script.m_functionNames[0].c_str());
  EXPECT_STREQ("beta", script.m_functionNames[1].c_str());
  EXPECT_STREQ("zeta", script.m_functionNames[2].c_str());
  EXPECT_EQ(1, script.findEntryPoint("beta"));
  EXPECT_EQ(-1, script.findEntryPoint("hidden"));
  lua_getglobal(state, "radad_pscript");
  EXPECT_EQ(&script, lua_touserdata(state, -1));
  lua_close(state);

  PScript broken;
  ScriptTest::setChunk(broken, {0x1b, 'L', 'u', 'a', 0x52, 0, 1, 4}, "broken.lua");
  EXPECT_EQ(nullptr, PScripting::RunScriptForRequire(&broken, lua_newstate(PScripting::scriptAllocator, nullptr)));

  PScript failing;
  makeScript(failing, "error('at load')", "failing.lua");
  CapturedMessages messages;
  EXPECT_EQ(nullptr, PScripting::RunScriptForRequire(&failing, lua_newstate(PScripting::scriptAllocator, nullptr)));
  EXPECT_EQ(0u, messages.at(3).find("GetScriptFunctionNames: lua_pcall failed - error code: 2\n"));
}

TEST_F(ScriptStateTest, ScriptMembersAreHiddenAndNamesAreAStringArray) {
  PClassDescriptor& cls = PScript::staticClassDescriptor();
  const char* members[] = {"m_scriptChunk32",    "m_scriptChunk64",    "m_functionNames", "m_onLoadEntryPoint",
                           "m_onUnloadEntryPoint", "m_defaultEntryPoint", "m_sourceName",    "m_isPersistent",
                           "m_executionInterval"};
  for (const char* name : members) {
    const PClassDataMember* member = cls.findDataMember(name);
    ASSERT_NE(nullptr, member) << name;
    EXPECT_NE(0u, member->m_flags & kMemberHidden) << name;
  }
  EXPECT_STREQ("PArray<PString>", stringArrayDescriptor(nullptr).m_name);
  PScript script;
  PScripting::pushRadadObject(m_state, static_cast<PBase*>(&script), &cls);
  lua_setglobal(m_state, "script");
  EXPECT_EQ("Member 'm_sourceName' from 'PScript' is hidden", run("local n = script.m_sourceName"));
}

TEST_F(ScriptStateTest, ScriptValuesCopyTheirStrings) {
  PScript a;
  makeScript(a, "function f() end", "copy.lua");
  const char* names[] = {"f", "g"};
  ASSERT_EQ(kResultOk, a.setFunctionNames(names, 2));
  PScript b;
  b = a;
  EXPECT_STREQ("copy.lua", b.m_sourceName.c_str());
  EXPECT_NE(a.m_sourceName.c_str(), b.m_sourceName.c_str());
  EXPECT_EQ(1, b.findEntryPoint("g"));
  EXPECT_EQ(a.m_scriptChunk64.count(), b.m_scriptChunk64.count());
}

} // namespace
} // namespace Radad
