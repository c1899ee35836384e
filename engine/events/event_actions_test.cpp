#include "engine/events/event_actions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/cluster/cluster.h"
#include "engine/reflection/cluster_create.h"
#include "engine/reflection/reflection_test_fixtures.h"
#include "engine/script/scheduler.h"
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

} // namespace
} // namespace Radad::PEvent
