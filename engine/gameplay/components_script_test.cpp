// What scripts see of components, triggers and trigger events: the script
// methods reached through object values.
#include <gtest/gtest.h>

#include <lua5.2/lua.hpp>

#include "engine/gameplay/components.h"
#include "engine/gameplay/scripted_component.h"
#include "engine/gameplay/trigger.h"
#include "engine/scene/entity.h"
#include "engine/script/script.h"
#include "engine/script/scripting.h"

namespace Radad::PGameplay {
namespace {

class ScriptView : public ::testing::Test {
protected:
  void SetUp() override {
    for (PClassDescriptor* cls : {&PComponent::staticClassDescriptor(), &PEntity::staticClassDescriptor(),
                                  &PTrigger::staticClassDescriptor(), &PTriggerEventData::staticClassDescriptor(),
                                  &PQuarryComponent::staticClassDescriptor(),
                                  &PScriptableComponent::staticClassDescriptor(),
                                  &PScriptedComponent::staticClassDescriptor()}) {
      cls->registerClass();
      // What the registry's start-up does: the distance to the PBase part of
      // classes with a virtual table.
      cls->computeOffsets();
    }
    m_state = PScripting::RunScriptForRequire(nullptr, lua_newstate(PScripting::scriptAllocator, nullptr));
    ASSERT_NE(m_state, nullptr);
  }
  void TearDown() override { lua_close(m_state); }
  void setGlobal(const char* name, void* base, PClassDescriptor& cls) {
    PScripting::pushRadadObject(m_state, base, &cls);
    lua_setglobal(m_state, name);
  }
  // Runs the chunk; its result as a boolean.
  bool check(const char* source) {
    if (luaL_dostring(m_state, source) != LUA_OK) {
      ADD_FAILURE() << lua_tostring(m_state, -1);
      lua_settop(m_state, 0);
      return false;
    }
    const bool result = lua_toboolean(m_state, -1) != 0;
    lua_settop(m_state, 0);
    return result;
  }
  lua_State* m_state = nullptr;
};

TEST_F(ScriptView, ComponentMethods) {
  PEntity entity;
  PQuarryComponent quarry;
  ASSERT_EQ(entity.addComponent(quarry), kResultOk);
  setGlobal("quarry", static_cast<PBase*>(&quarry), PQuarryComponent::staticClassDescriptor());
  setGlobal("entity", static_cast<PBase*>(&entity), PEntity::staticClassDescriptor());
  EXPECT_TRUE(check("return quarry:getEntity() == entity"));
  EXPECT_TRUE(check("return quarry:getComponentType() == Radad.PQuarryComponent"));
  EXPECT_TRUE(check("return quarry.m_entity == entity"));
  // The links are read-only for scripts.
  check("pcall(function() quarry.m_entity = nil end)");
  EXPECT_EQ(quarry.m_entity, &entity);
  entity.removeComponent(quarry);
  EXPECT_TRUE(check("return quarry:getEntity() == nil"));
}

TEST_F(ScriptView, TriggerAndEventMethods) {
  PTrigger trigger;
  PWorldMatrix matrix;
  trigger.m_localToWorldMatrix = &matrix;
  PTriggerEventData event;
  event.m_trigger = &trigger;
  event.m_entering = false;
  setGlobal("trigger", static_cast<PBase*>(&trigger), PTrigger::staticClassDescriptor());
  setGlobal("event", static_cast<PBase*>(&event), PTriggerEventData::staticClassDescriptor());
  EXPECT_TRUE(check("return trigger:isTriggerType('UnsetTrigger') and not trigger:isTriggerType('unsettrigger')"));
  EXPECT_TRUE(check("trigger:setEnabled(false) return trigger:getEnabled() == false"));
  EXPECT_FALSE(trigger.m_enabled);
  EXPECT_TRUE(check("return trigger:getLocalToWorldMatrix() ~= nil"));
  EXPECT_TRUE(check("return event:getTrigger() == trigger and event:isExiting() and not event:isEntering()"));
  EXPECT_TRUE(check("return event:getQuarry() == nil"));
}

TEST_F(ScriptView, ScriptedComponentMethods) {
  PScriptedComponent component;
  setGlobal("component", static_cast<PBase*>(static_cast<PComponent*>(&component)),
            PScriptedComponent::staticClassDescriptor());
  EXPECT_TRUE(check("return component:getIsRunning() == false and component:getIsPersistent() == false"));
  EXPECT_TRUE(check("return component:suspendScript() == 7 and component:resumeScript() == 7"));
  EXPECT_TRUE(check("return component.m_executionInterval == 1 and component.m_suspendOnInitialization == false"));
  EXPECT_TRUE(check("return component:getEntity() == nil"));
}

} // namespace
} // namespace Radad::PGameplay
