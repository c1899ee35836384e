// Scriptable and scripted components: setters, reloads, loading and
// unloading on the scheduler, suspend and resume, starting twice, script
// changes and value copies.
#include "engine/gameplay/scripted_component.h"

#include <gtest/gtest.h>

#include <lua5.2/lua.hpp>

#include <string>

#include "engine/script/async_process.h"
#include "engine/script/scheduler.h"
#include "engine/script/script.h"
#include "engine/script/script_test_support.h"

namespace Radad::PGameplay {
namespace {

using PScripting::PScheduler;
using PScripting::PScript;
using ScriptTest::CapturedMessages;

constexpr const char* kSource = R"(
function tick(c) print('tick') end
function onLoad(c) print('load') end
function onUnload(c) print('unload ' .. tostring(c:getIsRunning())) end
function onReload(c, source, module) print('reload') return reloadAnswer end
)";

void setName(PString& name, const char* text) {
  resetTaggedPointer(&name.m_buffer, text != nullptr ? PCallerSupport::ownedString(text).m_buffer : 0);
}

class ScriptedComponentTest : public ::testing::Test {
protected:
  void SetUp() override {
    PScript::staticClassDescriptor().registerClass();
    PScriptedComponent::staticClassDescriptor().registerClass();
    makeScript(m_script, "scripted.lua", false);
    makeScript(m_persistent, "persistent.lua", true);
    m_state = PScripting::RunScriptForRequire(&m_script, lua_newstate(PScripting::scriptAllocator, nullptr));
    ASSERT_NE(m_state, nullptr);
  }
  void TearDown() override {
    m_scheduler.clear();
    lua_close(m_state);
  }
  static void makeScript(PScript& script, const char* name, bool persistent) {
    ScriptTest::makeScript(script, kSource, name);
    const char* names[] = {"onLoad", "onReload", "onUnload", "tick"};
    ASSERT_EQ(script.setFunctionNames(names, 4), kResultOk);
    script.m_isPersistent = persistent;
    setName(script.m_defaultEntryPoint, "tick");
    setName(script.m_onLoadEntryPoint, "onLoad");
    setName(script.m_onUnloadEntryPoint, "onUnload");
  }
  // Live periodic entries owned by the component, and the interval of the last.
  uint32_t entriesOf(PScriptedComponent& component, uint32_t* interval = nullptr) {
    uint32_t count = 0;
    for (const PScripting::PScheduledScript* e = m_scheduler.periodicEntries(); e != nullptr; e = e->m_next) {
      if (e->m_object == static_cast<PBase*>(&component) && (e->m_removalPending & 1u) == 0) {
        ++count;
        if (interval != nullptr) {
          *interval = e->m_interval;
        }
      }
    }
    return count;
  }
  uint32_t queued() {
    uint32_t count = 0;
    for (const PScripting::PScheduledScript* e = m_scheduler.queuedEntries(); e != nullptr; e = e->m_next) {
      ++count;
    }
    return count;
  }

  PScript m_script;
  PScript m_persistent;
  PScheduler m_scheduler;
  lua_State* m_state = nullptr;
};

TEST_F(ScriptedComponentTest, LoadsRunsAndUnloadsInItsState) {
  PScriptedComponent component;
  EXPECT_EQ(component.m_executionInterval, 1u);
  ASSERT_EQ(component.setEntryPoint("tick"), kResultOk);
  setName(component.m_onLoadEntryPoint, "onLoad");
  setName(component.m_onUnloadEntryPoint, "onUnload");
  component.m_executionInterval = 3;
  CapturedMessages messages;
  EXPECT_EQ(component.start(&m_scheduler, &m_script, m_state), kResultOk);
  EXPECT_TRUE(component.getIsRunning());
  uint32_t interval = 0;
  EXPECT_EQ(entriesOf(component, &interval), 1u);
  EXPECT_EQ(interval, 3u);
  EXPECT_EQ(queued(), 1u);
  ASSERT_EQ(m_scheduler.update(), kResultOk);
  EXPECT_EQ(messages.at(5).substr(0, 5), "load\n");
  messages.clear();
  // The on-unload function runs at once, while the entry is still there.
  EXPECT_EQ(component.unloadScript(), kResultOk);
  EXPECT_EQ(messages.at(5), "unload true\n");
  EXPECT_EQ(entriesOf(component), 0u);
  EXPECT_FALSE(component.getIsRunning());
  EXPECT_EQ(component.getScriptState(), m_state);  // a handed-over state is not closed
}

TEST_F(ScriptedComponentTest, PersistentScriptGetsItsOwnStateOnce) {
  PScriptedComponent component;
  ASSERT_EQ(component.setEntryPoint("tick"), kResultOk);
  EXPECT_FALSE(component.getIsPersistent());
  EXPECT_EQ(component.start(&m_scheduler, &m_persistent, nullptr), kResultOk);
  EXPECT_TRUE(component.ownsContext());
  lua_State* own = component.getScriptState();
  ASSERT_NE(own, nullptr);
  EXPECT_TRUE(component.getIsPersistent());
  // Starting again while loaded does nothing.
  EXPECT_EQ(component.start(&m_scheduler, &m_persistent, nullptr), kResultOk);
  EXPECT_EQ(component.getScriptState(), own);
  EXPECT_EQ(entriesOf(component), 1u);
  // A value copy never takes the state over.
  PScriptedComponent copy;
  copy = component;
  EXPECT_FALSE(copy.ownsContext());
  EXPECT_EQ(copy.getScriptState(), own);
  EXPECT_TRUE(copy.getIsRunning());
  component.stop();
  EXPECT_FALSE(component.ownsContext());
  EXPECT_EQ(component.getScriptState(), nullptr);
  EXPECT_EQ(entriesOf(component), 0u);
}

TEST_F(ScriptedComponentTest, StartingTwiceAddsASecondEntryForAScriptThatIsNotPersistent) {
  PScriptedComponent component;
  ASSERT_EQ(component.setEntryPoint("tick"), kResultOk);
  EXPECT_EQ(component.start(&m_scheduler, &m_script, m_state), kResultOk);
  EXPECT_EQ(component.start(&m_scheduler, &m_script, m_state), kResultOk);
  EXPECT_EQ(entriesOf(component), 2u);
  component.stop();
  EXPECT_EQ(entriesOf(component), 0u);  // an entry name removes every match
}

TEST_F(ScriptedComponentTest, LoadResults) {
  {
    SCOPED_TRACE("no scheduler");
    PScriptedComponent component;
    ASSERT_EQ(component.setEntryPoint("tick"), kResultOk);
    EXPECT_EQ(component.start(nullptr, &m_script, m_state), kResultBadFormat);
    EXPECT_EQ(component.unloadScript(), kResultOk);
    EXPECT_EQ(component.suspendScript(), kResultBadFormat);
    EXPECT_EQ(component.resumeScript(), kResultBadFormat);
  }
  {
    SCOPED_TRACE("only an on-load name");
    PScriptedComponent component;
    setName(component.m_onLoadEntryPoint, "onLoad");
    EXPECT_EQ(component.start(&m_scheduler, &m_script, m_state), kResultBadFormat);
    EXPECT_FALSE(component.getIsRunning());
    EXPECT_EQ(queued(), 1u);
    EXPECT_EQ(entriesOf(component), 0u);
    m_scheduler.update();
  }
  {
    SCOPED_TRACE("names that are no functions are skipped");
    PScriptedComponent component;
    setName(component.m_entryPoint, "nothing");
    setName(component.m_onLoadEntryPoint, "nothingEither");
    EXPECT_EQ(component.start(&m_scheduler, &m_script, m_state), kResultBadFormat);
    EXPECT_EQ(queued(), 0u);
  }
  {
    SCOPED_TRACE("a state handed to start makes it persistent");
    PScriptedComponent component;
    ASSERT_EQ(component.setEntryPoint("tick"), kResultOk);
    EXPECT_EQ(component.start(&m_scheduler, &m_script, m_state), kResultOk);
    EXPECT_FALSE(m_script.m_isPersistent);
    EXPECT_TRUE(component.getIsPersistent());
  }
}

TEST_F(ScriptedComponentTest, SuspendAndResumeMatrix) {
  enum class Start { kNotStarted, kRunning, kSuspended, kSuspendedOnLoad };
  struct Case {
    const char* m_what;
    Start m_start;
    bool m_suspend;
    PResult m_result;
    bool m_running;
    uint32_t m_interval;  // of the entry afterwards (when there is one)
  };
  const Case cases[] = {
      {"suspend not started", Start::kNotStarted, true, kResultBadFormat, false, 0},
      {"resume not started", Start::kNotStarted, false, kResultBadFormat, false, 0},
      {"suspend running", Start::kRunning, true, kResultOk, false, 0},
      {"resume running", Start::kRunning, false, kResultBadFormat, true, 4},
      {"suspend suspended", Start::kSuspended, true, kResultBadFormat, false, 0},
      {"resume suspended", Start::kSuspended, false, kResultOk, true, 4},
      {"suspend after suspended loading", Start::kSuspendedOnLoad, true, kResultBadFormat, false, 0},
      {"resume after suspended loading", Start::kSuspendedOnLoad, false, kResultOk, true, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.m_what);
    PScriptedComponent component;
    ASSERT_EQ(component.setEntryPoint("tick"), kResultOk);
    component.m_executionInterval = 4;
    component.m_suspendOnInitialization = c.m_start == Start::kSuspendedOnLoad;
    if (c.m_start != Start::kNotStarted) {
      EXPECT_EQ(component.start(&m_scheduler, &m_script, m_state), kResultOk);
      EXPECT_EQ(component.getIsRunning(), c.m_start == Start::kRunning || c.m_start == Start::kSuspended);
    }
    if (c.m_start == Start::kSuspended) {
      ASSERT_EQ(component.suspendScript(), kResultOk);
    }
    EXPECT_EQ(c.m_suspend ? component.suspendScript() : component.resumeScript(), c.m_result);
    EXPECT_EQ(component.getIsRunning(), c.m_running);
    uint32_t interval = 99;
    if (entriesOf(component, &interval) != 0) {
      EXPECT_EQ(interval, c.m_interval);  // suspended entries stay with interval 0
    }
    component.stop();
    EXPECT_EQ(entriesOf(component), 0u);
  }
}

TEST_F(ScriptedComponentTest, ChangingTheScriptClearsNamesTakenFromTheOldOne) {
  PScriptedComponent component;
  setName(component.m_entryPoint, "tick");         // the old default
  setName(component.m_onLoadEntryPoint, "mine");   // a name of its own
  // m_onUnloadEntryPoint stays empty; the old one is not: it stays empty.
  EXPECT_EQ(component.setScript(&m_script), kResultOk);  // no old script: nothing cleared
  EXPECT_STREQ(component.m_entryPoint.c_str(), "tick");
  EXPECT_EQ(component.setScript(&m_persistent), kResultOk);
  EXPECT_EQ(component.m_entryPoint.c_str(), nullptr);
  EXPECT_STREQ(component.m_onLoadEntryPoint.c_str(), "mine");
  EXPECT_EQ(component.getScript(), &m_persistent);
  EXPECT_FALSE(component.getIsRunning());  // nothing was loaded
}

TEST_F(ScriptedComponentTest, ScriptableSetters) {
  PScriptedComponent component;
  EXPECT_EQ(component.setEntryPoint("anything"), kResultOk);  // no script: any name
  EXPECT_STREQ(component.getEntryPoint().c_str(), "anything");
  component.setScript(&m_script);
  EXPECT_EQ(component.setEntryPoint("nothing"), kResultNotFound);
  EXPECT_STREQ(component.getEntryPoint().c_str(), "anything");
  EXPECT_EQ(component.setEntryPoint(nullptr), kResultOk);
  EXPECT_EQ(component.getEntryPoint().c_str(), nullptr);
  EXPECT_EQ(component.setScheduler(nullptr), kResultNullArgument);
  EXPECT_EQ(component.setScriptState(nullptr), kResultNullArgument);
  EXPECT_EQ(component.setScheduler(&m_scheduler), kResultOk);
  EXPECT_EQ(component.getScheduler(), &m_scheduler);
  EXPECT_EQ(component.setScriptState(m_state), kResultOk);

  // A handler aimed at the component names its script and state.
  PScripting::PScriptCallbackHandler handler;
  handler.m_handler.m_base = static_cast<PBase*>(&component);
  handler.m_handler.m_class = component.m_componentType;
  lua_State* state = nullptr;
  EXPECT_EQ(PScripting::getScriptFromTypedObject(handler, &state), &m_script);
  EXPECT_EQ(state, m_state);
}

TEST_F(ScriptedComponentTest, ReloadIsHandledByOnReloadOrRestarts) {
  PScript replacement;
  ScriptTest::makeScript(replacement, kSource, "scripts/zone/replacement.lua");
  {
    SCOPED_TRACE("no script and no state");
    PScriptedComponent component;
    CapturedMessages messages;
    component.reloadScript(nullptr);
    component.reloadScript(&replacement);
    EXPECT_EQ(messages.at(0), "PScriptableComponent::reloadScript scripts/zone/replacement.lua (for )\n");
  }
  struct Case {
    const char* m_answer;  // Lua expression for onReload's result
    bool m_keepsRunning;
  };
  const Case cases[] = {{"true", true}, {"false", false}, {"1", false}, {"nil", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.m_answer);
    ASSERT_EQ(luaL_dostring(m_state, (std::string("reloadAnswer = ") + c.m_answer).c_str()), LUA_OK);
    PScriptedComponent component;
    ASSERT_EQ(component.setEntryPoint("tick"), kResultOk);
    ASSERT_EQ(component.start(&m_scheduler, &m_script, m_state), kResultOk);
    CapturedMessages messages;
    component.reloadScript(&replacement);
    EXPECT_EQ(messages.at(0), "PScriptableComponent::reloadScript scripts/zone/replacement.lua (for scripted.lua)\n");
    EXPECT_EQ(messages.at(5), "reload\n");
    EXPECT_EQ(component.getIsRunning(), c.m_keepsRunning);
    EXPECT_EQ(entriesOf(component), c.m_keepsRunning ? 1u : 0u);
    EXPECT_EQ(component.getScript(), c.m_keepsRunning ? &m_script : nullptr);
    component.stop();
  }
  {
    SCOPED_TRACE("a failing onReload restarts");
    ASSERT_EQ(luaL_dostring(m_state, "function onReload() error('bad reload') end"), LUA_OK);
    PScriptedComponent component;
    ASSERT_EQ(component.setEntryPoint("tick"), kResultOk);
    ASSERT_EQ(component.start(&m_scheduler, &m_script, m_state), kResultOk);
    CapturedMessages messages;
    component.reloadScript(&replacement);
    EXPECT_NE(messages.at(3).find("execute: lua_pcall failed - error code: 2\n"), std::string::npos) << messages.at(3);
    EXPECT_FALSE(component.getIsRunning());
    EXPECT_EQ(lua_gettop(m_state), 0);
  }
}

} // namespace
} // namespace Radad::PGameplay
