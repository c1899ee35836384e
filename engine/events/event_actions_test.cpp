#include "engine/events/event_actions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/cluster/cluster.h"
#include "engine/cluster/instance_list.h"
#include "engine/reflection/cluster_create.h"
#include "engine/reflection/reflection_test_fixtures.h"
#include <lua5.2/lua.hpp>

#include "engine/script/async_process.h"
#include "engine/script/scheduler.h"
#include "engine/script/script.h"
#include "engine/script/scripting.h"
#include "engine/script/script_test_state.h"
#include "engine/script/script_test_support.h"
#include "engine/script/value_wrapper.h"

namespace Radad::PEvent {
namespace {

using namespace ScriptTest;

class EventActionTest : public ::testing::Test {
protected:
  void SetUp() override {
    Fixtures::initializeTestRegistry();
    callTargetClass();
    CapturedMessages quiet;  // first registrations report late classes
    m_cluster.deleteObject(static_cast<PBase*>(clusterCreate<PMethodCallEventAction>(m_cluster)));
    utilityEvent().initialize();
    m_event.setEventName("TriggerEntered");
  }
  void TearDown() override {
    PEventConnectorComponent::SetScheduler(nullptr);
    utilityEvent().terminate();
  }
  PMethodCallEventAction& methodAction(const char* method) {
    PMethodCallEventAction* action = clusterCreate<PMethodCallEventAction>(m_cluster);
    action->m_callBinder.setReceiver(PTypedObject{static_cast<PBase*>(&m_target), &CallTarget::staticClassDescriptor()});
    PString name = PCallerSupport::ownedString(method);
    action->m_callBinder.setMethod(name);
    releaseTaggedPointer(&name.m_buffer);
    return *action;
  }

  PCluster m_cluster;
  CallTarget m_target;
  PEventData m_event;
};

TEST_F(EventActionTest, MethodCallActionReportsWhatKeepsItFromCalling) {
  CapturedMessages messages;
  PMethodCallEventAction& unbound = methodAction("noSuchMethod");
  EXPECT_EQ(19u, unbound.m_callBinder.updateMethod(m_cluster));
  unbound.triggerEvent(m_event);
  EXPECT_THAT(messages.at(1), ::testing::EndsWith("Could not execute method call event action (1).\n"));

  messages.clear();
  PMethodCallEventAction& pointer = methodAction("other");
  ASSERT_EQ(0u, pointer.m_callBinder.updateMethod(m_cluster));
  pointer.triggerEvent(m_event);
  EXPECT_THAT(messages.at(1), ::testing::EndsWith("Could not execute method call event action; argument 0 not set.\n"));
  EXPECT_EQ(0, m_target.m_calls);

  PMethodCallEventAction& eight = methodAction("integers");
  EXPECT_EQ(0u, eight.m_callBinder.updateMethod(m_cluster));
  eight.triggerEvent(m_event);
  EXPECT_EQ(1, m_target.m_calls);
  EXPECT_EQ(23u, methodAction("nine").m_callBinder.updateMethod(m_cluster));
}

TEST_F(EventActionTest, CloneOfAnUnknownMethodIsReturnedUnboundAndReportedOnce) {
  PMethodCallEventAction& source = methodAction("noSuchMethod");
  PCluster target;
  CapturedMessages messages;
  PEventAction* clone = source.cloneToCluster(&target);
  ASSERT_NE(nullptr, clone);
  EXPECT_EQ(&PMethodCallEventAction::staticClassDescriptor(), clone->getActionClassDescriptor());
  EXPECT_EQ("Cannot find PMethodCallEventAction method 'noSuchMethod' on class 'ScriptCallTarget' (Error 19)\n",
            messages.at(1));
  target.deleteObject(static_cast<PBase*>(clone));
}

TEST_F(EventActionTest, ScriptCallActionWithoutSchedulerPrintsTwoLines) {
  PScriptCallEventAction& action = *clusterCreate<PScriptCallEventAction>(m_cluster);
  CapturedMessages messages;
  action.triggerEvent(m_event);
  EXPECT_EQ("No scheduler is set; cannot handle event TriggerEntered.\nPlease ensure that "
            "PEventConnectorComponent::SetScheduler() is called at before events are triggered.\n",
            messages.at(3));
  PScripting::PScheduler scheduler;
  PEventConnectorComponent::SetScheduler(&scheduler);
  messages.clear();
  action.triggerEvent(m_event);
  EXPECT_EQ("No script set to handle event TriggerEntered\n", messages.at(3));
  PScriptCallEventAction* clone = static_cast<PScriptCallEventAction*>(action.cloneToCluster(&m_cluster));
  ASSERT_NE(nullptr, clone);
  EXPECT_EQ(nullptr, scheduler.queuedEntries());
}

uint32_t liveObjects(const PCluster& cluster) {
  uint32_t count = 0;
  for (PInstanceList* list = cluster.firstList(); list != nullptr; list = cluster.nextList(list)) {
    count += list->m_liveCount;
  }
  return count;
}

TEST_F(EventActionTest, ValueCopiesShareWithoutTakingOwnership) {
  PMethodCallEventAction& source = methodAction("firstAndFlag");
  ASSERT_EQ(0u, source.m_callBinder.updateMethod(m_cluster));
  const uint32_t live = liveObjects(m_cluster);
  {
    PMethodCallEventAction copy;
    copy = source;
    EXPECT_EQ(source.m_callBinder.m_boundMethod, copy.m_callBinder.m_boundMethod);
    EXPECT_EQ(&source.m_callBinder.getArgument(0), &copy.m_callBinder.getArgument(0));
    EXPECT_NE(source.m_callBinder.m_method.c_str(), copy.m_callBinder.m_method.c_str());
    EXPECT_EQ(nullptr, copy.m_callBinder.m_cluster);
    copy.triggerEvent(m_event);
    EXPECT_EQ(1, m_target.m_calls);
  }
  EXPECT_EQ(live, liveObjects(m_cluster));  // the copy deleted none of the source's wrappers

  PEventConnectorComponent owner;
  owner.getOrCreateEventHandler("Hit", m_cluster);
  owner.m_cluster = &m_cluster;
  {
    PEventConnectorComponent copy;
    copy = owner;
    EXPECT_EQ(owner.m_handlers[0], copy.m_handlers[0]);
    EXPECT_EQ(nullptr, copy.m_cluster);
    EXPECT_EQ(nullptr, copy.m_entity);
  }
  EXPECT_EQ(live + 1, liveObjects(m_cluster));  // the handler is still the owner's
}

TEST_F(EventActionTest, LoadedMethodCallActionsAreBoundByTheListFixup) {
  PClassDescriptor& cls = PMethodCallEventAction::staticClassDescriptor();
  cls.makeReady();
  PInstanceList* list = m_cluster.allocateInstanceList(cls.m_size * 2, 2, &cls, 0);
  ASSERT_NE(nullptr, list);
  auto* actions = reinterpret_cast<PMethodCallEventAction*>(list->m_storage);
  const char* methods[] = {"touch", "nosuch"};
  for (int i = 0; i < 2; ++i) {
    ::new (&actions[i]) PMethodCallEventAction();
    actions[i].m_callBinder.setReceiver(PTypedObject{static_cast<PBase*>(&m_target), &CallTarget::staticClassDescriptor()});
    actions[i].m_callBinder.m_method = PCallerSupport::ownedString(methods[i]);
  }
  list->m_liveCount = 2;
  CapturedMessages messages;
  EXPECT_EQ(0u, cls.fixupInstanceList(list));
  EXPECT_NE(nullptr, actions[0].m_callBinder.m_boundMethod);
  EXPECT_EQ(nullptr, actions[1].m_callBinder.m_boundMethod);
  EXPECT_TRUE(messages.m_messages.empty());  // nothing is printed
}

// A target kind the resolver answers for, as the scriptable component does.
struct FakeScriptable : PBase {
  PScripting::PScript* m_script = nullptr;
  lua_State* m_state = nullptr;
  static PClassDescriptor& staticClassDescriptor() {
    static PClassDescriptorConcrete<FakeScriptable> d("EventActionTestScriptable", [](PClassDescriptor&) {});
    return d;
  }
};

bool resolveFake(const PTypedObject& target, PScripting::PScript** script, lua_State** state) {
  if (target.m_class != &FakeScriptable::staticClassDescriptor()) {
    return false;
  }
  auto* fake = static_cast<FakeScriptable*>(static_cast<PBase*>(target.m_base));
  *script = fake->m_script;
  *state = fake->m_state;
  return true;
}

TEST_F(EventActionTest, ScriptCallActionQueuesTheEntryPointWithACopyOfTheEvent) {
  PScripting::PScript script;
  ScriptTest::makeScript(script, "function onEvent(e) print('got ' .. e:getEventName()) end", "handler.lua");
  // Preparing a state also lists the script's functions.
  lua_State* privateState = PScripting::RunScriptForRequire(&script, lua_newstate(PScripting::scriptAllocator, nullptr));
  ASSERT_NE(nullptr, privateState);
  PScripting::PScheduler scheduler;
  ASSERT_EQ(0u, scheduler.setContextPool(1, 1u << 20));
  PEventConnectorComponent::SetScheduler(&scheduler);
  PScriptCallEventAction& action = *clusterCreate<PScriptCallEventAction>(m_cluster);
  action.m_handler.m_handler = PTypedObject{static_cast<PBase*>(&script), &PScripting::PScript::staticClassDescriptor()};
  CapturedMessages messages;
  action.triggerEvent(m_event);
  EXPECT_EQ("No entry point for script handler.lua to handle event TriggerEntered\n", messages.at(3));
  PString entry = PCallerSupport::ownedString("onEvent");
  action.m_handler.m_entryPoint = entry;
  messages.clear();
  action.triggerEvent(m_event);
  EXPECT_EQ("Cannot allocate memory for event data in scheduler's async ring buffer; script will not run.\n",
            messages.at(3));
  ASSERT_EQ(0u, scheduler.asyncProcessBuffer().setStorage(4096));
  messages.clear();
  action.triggerEvent(m_event);
  ASSERT_NE(nullptr, scheduler.queuedEntries());
  const void* copy = scheduler.queuedEntries()->m_object;
  EXPECT_NE(static_cast<const void*>(&m_event), copy);
  EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(copy) % alignof(PEventData));
  EXPECT_EQ(&PEventData::staticClassDescriptor(), scheduler.queuedEntries()->m_class);
  m_event.setEventName("Changed");  // the raiser's record may end; the copy stays
  ASSERT_EQ(0u, scheduler.update());
  EXPECT_EQ("got TriggerEntered\n", messages.at(5));
  EXPECT_EQ("", messages.at(3));

  // A scriptable target queues on its private state.
  FakeScriptable scriptable;
  scriptable.m_script = &script;
  scriptable.m_state = privateState;
  const PScripting::PScriptTargetResolver previous = PScripting::setScriptTargetResolver(resolveFake);
  action.m_handler.m_handler = PTypedObject{static_cast<PBase*>(&scriptable), &FakeScriptable::staticClassDescriptor()};
  action.triggerEvent(m_event);
  ASSERT_NE(nullptr, scheduler.queuedEntries());
  EXPECT_EQ(privateState, scheduler.queuedEntries()->m_privateState);
  ASSERT_EQ(0u, scheduler.update());
  EXPECT_NE(std::string::npos, messages.at(5).find("got Changed\n"));
  // The scriptable components' resolver, when installed before, stays for later tests.
  PScripting::setScriptTargetResolver(previous);
  scheduler.clear();
  lua_close(privateState);
}

} // namespace
} // namespace Radad::PEvent
