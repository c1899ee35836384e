// The timer component: counting down, firing once per arming with the event
// and the queued script call, staying armed without a connector or script,
// re-arming and cancelling, the private state of persistent scripts and the
// context taken from another component.
#include "engine/gameplay/timer_component.h"

#include <gtest/gtest.h>

#include <lua5.2/lua.hpp>

#include <string>
#include <vector>

#include "engine/gameplay/scripted_component.h"
#include "engine/script/scheduler.h"
#include "engine/script/script.h"
#include "engine/script/script_test_support.h"
#include "engine/testsupport/world_builder.h"

namespace Radad::PGameplay {
namespace {

using PScripting::PScheduler;
using PScripting::PScript;
using ScriptTest::CapturedMessages;
using TestSupport::EventNotes;
using TestSupport::WorldBuilder;

constexpr const char* kSource = "function elapsed(t) print('tick') end\n";

void setText(PString& text, const char* value) {
  resetTaggedPointer(&text.m_buffer, PCallerSupport::ownedString(value).m_buffer);
}

class TimerTest : public ::testing::Test {
protected:
  void SetUp() override {
    ScriptTest::makeScript(m_script, kSource, "timer.lua");
    const char* names[] = {"elapsed"};
    ASSERT_EQ(m_script.setFunctionNames(names, 1), kResultOk);
    ASSERT_EQ(m_scheduler.setContextPool(1, 1u << 20), kResultOk);
    m_timer = m_world.addComponent<PTimerComponent>(m_entity);
    ASSERT_NE(m_timer, nullptr);
    setText(m_timer->m_entryPoint, "elapsed");
  }
  void TearDown() override { m_scheduler.clear(); }
  void connect() {
    PEvent::PEventConnectorComponent* connector = m_world.addConnector(m_entity);
    ASSERT_NE(connector, nullptr);
    m_world.listen(*connector, "TimerElapsed", m_notes);
  }
  // Steps the timer, then runs the scheduler: what the queued call printed.
  std::string step(float timeStep, PResult expected = kResultOk) {
    CapturedMessages messages;
    EXPECT_EQ(expected, m_timer->update(timeStep));
    EXPECT_EQ(kResultOk, m_scheduler.update());
    return messages.at(5);
  }

  WorldBuilder m_world;
  PEntity& m_entity = m_world.addEntity();
  PTimerComponent* m_timer = nullptr;
  PScript m_script;
  PScheduler m_scheduler;
  EventNotes m_notes;
};

TEST_F(TimerTest, FiresInTheStepThatReachesTheTimeOut) {
  connect();
  m_timer->m_timeOut = 2.0f;
  m_timer->start(&m_scheduler, &m_script, nullptr);
  // Remaining 2.0, 1.5, 1.0, 0.5: the fourth step's 0.5 is not above 0.5.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(step(0.5f), "");
  }
  EXPECT_TRUE(m_notes.m_names.empty());
  EXPECT_EQ(step(0.5f), "tick\n");
  ASSERT_EQ(m_notes.m_names, std::vector<std::string>{"TimerElapsed"});
  EXPECT_EQ(m_notes.m_entities[0], &m_entity);
  // Once per arming.
  EXPECT_EQ(step(0.5f), "");
  EXPECT_EQ(m_notes.m_names.size(), 1u);
  EXPECT_EQ(m_timer->m_timeRemaining, 0.0f);
}

TEST_F(TimerTest, ALongStepFiresOnceAndDropsTheExcess) {
  connect();
  m_timer->m_timeOut = 1.0f;
  m_timer->start(&m_scheduler, &m_script, nullptr);
  EXPECT_EQ(step(3.0f), "tick\n");
  EXPECT_EQ(step(3.0f), "");
  EXPECT_EQ(m_notes.m_names.size(), 1u);
  EXPECT_EQ(m_timer->m_timeRemaining, 0.0f);
}

TEST_F(TimerTest, WithoutConnectorOrSchedulerItStaysArmedUntilAConnectorAppears) {
  m_timer->m_timeOut = 1.0f;
  m_timer->reset();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(kResultOk, m_timer->update(1.0f));
    EXPECT_EQ(m_timer->m_timeRemaining, 1.0f) << "still armed after step " << i;
  }
  // The remaining time never went down: the next step of the same length fires.
  connect();
  EXPECT_EQ(kResultOk, m_timer->update(1.0f));
  EXPECT_EQ(m_notes.m_names, std::vector<std::string>{"TimerElapsed"});
  EXPECT_EQ(m_timer->m_timeRemaining, 0.0f);
}

TEST_F(TimerTest, AConnectorWithoutScriptRaisesOnceAndDisarms) {
  connect();
  m_timer->m_timeOut = 0.5f;
  m_timer->reset();
  EXPECT_EQ(step(1.0f), "");
  EXPECT_EQ(step(1.0f), "");
  EXPECT_EQ(m_notes.m_names.size(), 1u);
}

TEST_F(TimerTest, ResetRestartsTheFullTimeOutAndCancelDisarms) {
  connect();
  m_timer->m_timeOut = 2.0f;
  m_timer->start(&m_scheduler, &m_script, nullptr);
  EXPECT_EQ(step(1.5f), "");
  m_timer->reset();
  EXPECT_EQ(m_timer->m_timeRemaining, 2.0f);
  EXPECT_EQ(step(1.5f), "");
  EXPECT_EQ(step(0.5f), "tick\n");
  m_timer->reset();
  m_timer->cancel();
  EXPECT_EQ(step(5.0f), "");
  EXPECT_EQ(m_notes.m_names.size(), 1u);
  // A time-out of 0 never arms.
  m_timer->m_timeOut = 0.0f;
  m_timer->reset();
  EXPECT_EQ(step(1.0f), "");
  EXPECT_EQ(m_notes.m_names.size(), 1u);
}

TEST_F(TimerTest, AnEntryPointOutsideTheScriptDisarmsWith19) {
  m_timer->m_timeOut = 1.0f;
  m_timer->start(&m_scheduler, &m_script, nullptr);
  setText(m_timer->m_entryPoint, "missing");
  EXPECT_EQ(step(1.0f, kResultNotFound), "");
  EXPECT_EQ(m_timer->m_timeRemaining, 0.0f);
}

TEST_F(TimerTest, APersistentScriptGetsAPrivateStateOnTheFirstFiringWhichStopCloses) {
  m_script.m_isPersistent = true;
  m_timer->m_timeOut = 1.0f;
  m_timer->start(&m_scheduler, &m_script, nullptr);
  EXPECT_EQ(step(1.0f), "tick\n");
  ASSERT_NE(m_timer->getScriptState(), nullptr);
  EXPECT_TRUE(m_timer->ownsContext());
  lua_State* first = m_timer->getScriptState();
  // The next arming reuses it.
  m_timer->reset();
  EXPECT_EQ(step(1.0f), "tick\n");
  EXPECT_EQ(m_timer->getScriptState(), first);
  m_timer->stop();
  EXPECT_EQ(m_timer->getScriptState(), nullptr);
  EXPECT_FALSE(m_timer->ownsContext());
  EXPECT_EQ(m_timer->getScript(), &m_script) << "stop keeps the script and the scheduler";
  EXPECT_EQ(m_timer->getScheduler(), &m_scheduler);
}

TEST_F(TimerTest, TheContextOfAnotherComponentReplacesAnOwnedState) {
  EXPECT_EQ(kResultNullArgument, m_timer->setContextFromScriptableComponent(nullptr));
  EXPECT_EQ(m_timer->getScriptState(), nullptr);

  m_script.m_isPersistent = true;
  m_timer->m_timeOut = 1.0f;
  m_timer->start(&m_scheduler, &m_script, nullptr);
  EXPECT_EQ(step(1.0f), "tick\n");
  ASSERT_TRUE(m_timer->ownsContext());

  lua_State* shared = PScripting::RunScriptForRequire(&m_script, lua_newstate(PScripting::scriptAllocator, nullptr));
  ASSERT_NE(shared, nullptr);
  {
    PScriptedComponent other;
    other.setScriptState(shared);
    EXPECT_EQ(kResultOk, m_timer->setContextFromScriptableComponent(&other));
    EXPECT_EQ(m_timer->getScriptState(), shared);
    EXPECT_FALSE(m_timer->ownsContext());
    // Another component without a state leaves the borrowed one in place.
    PScriptedComponent empty;
    EXPECT_EQ(kResultOk, m_timer->setContextFromScriptableComponent(&empty));
    EXPECT_EQ(m_timer->getScriptState(), shared);
    other.stop();
  }
  m_timer->stop();
  lua_close(shared);
}

TEST_F(TimerTest, AValueCopyNeverOwnsTheOthersState) {
  m_script.m_isPersistent = true;
  m_timer->m_timeOut = 1.0f;
  m_timer->start(&m_scheduler, &m_script, nullptr);
  EXPECT_EQ(step(1.0f), "tick\n");
  {
    PTimerComponent copy(*m_timer);
    EXPECT_EQ(copy.getScriptState(), m_timer->getScriptState());
    EXPECT_FALSE(copy.ownsContext());
    EXPECT_EQ(copy.m_timeOut, 1.0f);
  }
  // The copied timer's state is still alive: its next firing runs in it.
  m_timer->reset();
  EXPECT_EQ(step(1.0f), "tick\n");
}

TEST(TimerEvents, AddEventTypesDeclaresTimerElapsed) {
  WorldBuilder world;
  PEvent::PEventHandlerList list;
  PTimerComponent timer;
  timer.addEventTypes(&list, nullptr);
  timer.addEventTypes(nullptr, &world.cluster());
  EXPECT_EQ(list.m_handlers.count(), 0u);
  timer.addEventTypes(&list, &world.cluster());
  ASSERT_EQ(list.m_handlers.count(), 1u);
  EXPECT_TRUE(list.m_handlers[0]->matches("TimerElapsed"));
}

} // namespace
} // namespace Radad::PGameplay
