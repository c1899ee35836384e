// What scripts reach of the world update's components: the timer's re-arming
// and cancelling, the attachable component's attach, offset and target, the
// camera controller's moves, the orthographic camera's animated attributes
// and the animator event's state.
#include <gtest/gtest.h>

#include <lua5.2/lua.hpp>

#include "engine/gameplay/animator_component.h"
#include "engine/gameplay/attachable_component.h"
#include "engine/gameplay/camera_controller_component.h"
#include "engine/gameplay/timer_component.h"
#include "engine/scene/camera.h"
#include "engine/scene/node.h"
#include "engine/scene/world_matrix.h"
#include "engine/script/script.h"
#include "engine/script/scripting.h"
#include "engine/testsupport/world_builder.h"

namespace Radad::PGameplay {
namespace {

class WorldScriptView : public ::testing::Test {
protected:
  void SetUp() override {
    for (PClassDescriptor* cls : {&PCameraOrthographic::staticClassDescriptor(),
                                  &PAnimationStateMachine::PAnimationStateMachineStateClip::staticClassDescriptor()}) {
      cls->registerClass();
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

  TestSupport::WorldBuilder m_world;
  lua_State* m_state = nullptr;
};

TEST_F(WorldScriptView, TimerResetAndCancel) {
  auto* timer = m_world.create<PTimerComponent>();
  timer->m_timeOut = 3.0f;
  setGlobal("timer", static_cast<PBase*>(timer), *timer->m_componentType);
  EXPECT_TRUE(check("timer:reset() return timer.m_timeOut == 3"));
  EXPECT_EQ(timer->m_timeRemaining, 3.0f);
  check("timer:cancel()");
  EXPECT_EQ(timer->m_timeRemaining, 0.0f);
  EXPECT_TRUE(check("return timer:setContextFromScriptableComponent(nil) == 1"));
}

TEST_F(WorldScriptView, AttachableMethods) {
  PEntity& entity = m_world.addEntity();
  auto* attachable = m_world.addComponent<PAttachableComponent>(entity);
  PNode* root = m_world.create<PNode>();
  PNode* arm = m_world.create<PNode>();
  arm->setName("arm");
  root->addChild(arm);
  arm->m_localMatrix[3][0] = 4.0f;
  setGlobal("attachable", static_cast<PBase*>(attachable), *attachable->m_componentType);
  setGlobal("root", static_cast<PBase*>(root), PNode::staticClassDescriptor());
  EXPECT_TRUE(check("return attachable:attachToNode(root, 'arm') == 0"));
  EXPECT_TRUE(check("return attachable:getTargetName() == 'arm'"));
  EXPECT_TRUE(check("return attachable:getTargetObject() == root"));
  EXPECT_TRUE(check("return attachable:attachToNode(root, 'leg') == 19"));
  EXPECT_TRUE(check("attachable:setIsEnabled(false) return attachable:getIsEnabled() == false"));
  check("attachable:setIsEnabled(true) attachable:update()");
  EXPECT_EQ(entity.m_worldMatrix->position()[0], 4.0f);
  check("attachable:detach()");
  EXPECT_TRUE(check("return attachable:getTargetName() == nil and attachable:getTargetObject() == nil"));
}

TEST_F(WorldScriptView, CameraControllerMoves) {
  PEntity& entity = m_world.addEntity();
  auto* camera = m_world.addComponent<PCameraControllerComponent>(entity);
  setGlobal("camera", static_cast<PBase*>(camera), *camera->m_componentType);
  check("camera:moveForward(2) camera:movePerpendicular(1, 3)");
  float rows[4][4];
  camera->m_controller.getMatrix(rows);
  EXPECT_EQ(rows[3][0], 1.0f);
  EXPECT_EQ(rows[3][1], 3.0f);
  EXPECT_EQ(rows[3][2], -2.0f);
  EXPECT_TRUE(check("return camera:getFollowTarget() == nil"));
}

TEST_F(WorldScriptView, OrthographicAttributesAndReadOnlyHeight) {
  PCameraOrthographic ortho;
  setGlobal("ortho", static_cast<PBase*>(static_cast<PCamera*>(&ortho)), PCameraOrthographic::staticClassDescriptor());
  EXPECT_TRUE(check("ortho:setOrthoAttributesFromAnimation(Vector(6, 7, 8, 9)) return true"));
  EXPECT_EQ(ortho.m_height, 6.0f);
  EXPECT_TRUE(check("return ortho.m_height == 6"));
  check("pcall(function() ortho.m_height = 2 end)");
  EXPECT_EQ(ortho.m_height, 6.0f) << "read only for scripts";
}

TEST_F(WorldScriptView, AnimatorEventState) {
  PAnimationStateMachine::PAnimationStateMachineStateClip clip;
  PAnimatorEventData withState;
  withState.m_state = &clip;
  PAnimatorEventData without;
  setGlobal("withState", static_cast<PBase*>(&withState), PAnimatorEventData::staticClassDescriptor());
  setGlobal("without", static_cast<PBase*>(&without), PAnimatorEventData::staticClassDescriptor());
  setGlobal("clip", static_cast<PBase*>(&clip), PAnimationStateMachine::PAnimationStateMachineStateClip::staticClassDescriptor());
  EXPECT_TRUE(check("return withState:getState() == clip"));
  EXPECT_TRUE(check("return without:getState() == nil"));
  check("clip:setSpeed(2)");
  EXPECT_EQ(clip.m_speed, 2.0f);
}

} // namespace
} // namespace Radad::PGameplay
