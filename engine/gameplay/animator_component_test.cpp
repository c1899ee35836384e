// The animator component: which components step, the state events through
// the entity's connector, the event record, declaring the event types and the
// clip state's speed change that keeps the current time.
#include "engine/gameplay/animator_component.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/testsupport/world_builder.h"

namespace Radad::PGameplay {
namespace {

using PAnimationStateMachine::PAnimationStateMachineState;
using PAnimationStateMachine::PAnimationStateMachineStateClip;
using TestSupport::EventNotes;
using TestSupport::FakeStateMachine;
using TestSupport::WorldBuilder;

struct Seen {
  std::vector<const PAnimationStateMachineState*> states;
  std::vector<const PClassDescriptor*> classes;
};

void noteState(const PEvent::PEventData& event, void* context) {
  auto* seen = static_cast<Seen*>(context);
  seen->classes.push_back(event.m_eventClass);
  seen->states.push_back(static_cast<const PAnimatorEventData&>(event).m_state);
}

// An animator component with one fake machine that starts in state a, whose
// handler's entity is the component's own.
class AnimatorTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_component = m_world.addComponent<PAnimatorComponent>(m_entity);
    ASSERT_NE(m_component, nullptr);
    m_component->m_stateEventHandler.m_entity = &m_entity;
    m_animator.m_animationSet = &m_set;
    m_component->m_animator = &m_animator;
    m_machine.m_currentState = &m_a;
    m_machine.m_stateEventHandler = &m_component->m_stateEventHandler;
    ASSERT_EQ(kResultOk, m_component->m_stateMachines.append(&m_machine));
    m_notes.m_onEvent = noteState;
    m_notes.m_context = &m_seen;
  }
  void connect() {
    PEvent::PEventConnectorComponent* connector = m_world.addConnector(m_entity);
    m_world.listen(*connector, "StateEntered", m_notes);
    m_world.listen(*connector, "StateExited", m_notes);
  }
  void step(float timeStep = 0.1f) {
    PAnimation::PAnimationJobRing ring;
    m_component->update(timeStep, ring);
    EXPECT_EQ(ring.pending(), 0u) << "the step waits for its jobs";
  }

  WorldBuilder m_world;
  PEntity& m_entity = m_world.addEntity();
  PAnimatorComponent* m_component = nullptr;
  PAnimator m_animator;
  PBase m_set;
  FakeStateMachine m_machine;
  PAnimationStateMachineStateClip m_a;
  PAnimationStateMachineStateClip m_b;
  EventNotes m_notes;
  Seen m_seen;
};

TEST_F(AnimatorTest, AStateChangeRaisesExitedThenEnteredWithTheStates) {
  connect();
  step();
  EXPECT_TRUE(m_notes.m_names.empty());
  m_machine.m_next = &m_b;
  step();
  EXPECT_EQ(m_notes.m_names, (std::vector<std::string>{"StateExited", "StateEntered"}));
  EXPECT_EQ(m_seen.states, (std::vector<const PAnimationStateMachineState*>{&m_a, &m_b}));
  EXPECT_EQ(m_seen.classes[0], &PAnimatorEventData::staticClassDescriptor());
  EXPECT_EQ(m_notes.m_entities[1], &m_entity);
  EXPECT_EQ(m_machine.m_lastVariables, &m_component->m_variables);
  EXPECT_EQ(m_component->m_networkInstance.m_submissions, 2u);
  EXPECT_EQ(m_component->m_networkInstance.m_job.m_evaluations, 2u);
}

TEST_F(AnimatorTest, WithoutAnimatorOrAnimationSetNothingSteps) {
  connect();
  for (const bool withAnimator : {false, true}) {
    m_component->m_animator = withAnimator ? &m_animator : nullptr;
    m_animator.m_animationSet = nullptr;
    m_machine.m_next = &m_b;
    step();
    EXPECT_EQ(m_machine.m_updates, 0u);
    EXPECT_EQ(m_machine.m_currentState, &m_a);
    EXPECT_TRUE(m_notes.m_names.empty());
    EXPECT_EQ(m_component->m_networkInstance.m_submissions, 0u);
  }
}

TEST_F(AnimatorTest, WithoutAConnectorTheMachineStillChangesState) {
  m_machine.m_next = &m_b;
  step();
  EXPECT_EQ(m_machine.m_currentState, &m_b);
  EXPECT_TRUE(m_notes.m_names.empty());
  // Nor without the handler's entity, connector or not.
  connect();
  m_component->m_stateEventHandler.m_entity = nullptr;
  m_machine.m_next = &m_a;
  step();
  EXPECT_EQ(m_machine.m_currentState, &m_a);
  EXPECT_TRUE(m_notes.m_names.empty());
}

TEST_F(AnimatorTest, AFullRingIsFlushedAndARefusingNetworkIsSkipped) {
  PAnimation::PAnimationJobRing ring;
  PAnimation::PAnimationJob others[PAnimation::PAnimationJobRing::kCapacity];
  for (auto& job : others) {
    ASSERT_EQ(kResultOk, ring.submit(&job));
  }
  m_component->update(0.1f, ring);
  EXPECT_EQ(others[0].m_evaluations, 1u);
  EXPECT_EQ(m_component->m_networkInstance.m_submissions, 1u);
  EXPECT_EQ(ring.pending(), 0u);
  m_component->m_networkInstance.m_refusal = kResultOutOfRange;
  m_component->update(0.1f, ring);
  EXPECT_EQ(m_component->m_networkInstance.m_submissions, 1u);
  EXPECT_EQ(m_machine.m_updates, 2u) << "the machines stepped all the same";
}

TEST(AnimatorEvent, GetStateAndCopies) {
  PAnimatorEventData empty;
  EXPECT_EQ(empty.m_state, nullptr);
  EXPECT_EQ(empty.m_eventClass, &PAnimatorEventData::staticClassDescriptor());
  PAnimationStateMachineStateClip state;
  PAnimatorEventData event;
  event.setEventName("StateEntered");
  event.m_state = &state;
  PAnimatorEventData copy;
  EXPECT_EQ(kResultOk, event.copyTo(copy));
  EXPECT_EQ(copy.m_state, &state);
  EXPECT_STREQ(copy.getEventName(), "StateEntered");
  // A record whose class is not an animator event's copies no state.
  PAnimatorEventData other;
  event.m_eventClass = &PEvent::PEventData::staticClassDescriptor();
  EXPECT_EQ(kResultOutOfRange, event.copyTo(other));
  EXPECT_EQ(other.m_state, nullptr);
  EXPECT_STREQ(other.getEventName(), "StateEntered");
  alignas(PAnimatorEventData) unsigned char memory[sizeof(PAnimatorEventData)];
  PEvent::PEventData* built = copy.constructInPlace(memory);
  ASSERT_NE(built, nullptr);
  EXPECT_EQ(built->m_eventClass, &PAnimatorEventData::staticClassDescriptor());
  EXPECT_EQ(static_cast<PAnimatorEventData*>(built)->m_state, nullptr);
  built->~PEventData();
  EXPECT_EQ(copy.constructInPlace(nullptr), nullptr);
}

TEST(AnimatorEvent, AddEventTypesNeedsBothListAndCluster) {
  WorldBuilder world;
  PAnimatorComponent component;
  PEvent::PEventHandlerList list;
  component.addEventTypes(nullptr, &world.cluster());
  component.addEventTypes(&list, nullptr);
  EXPECT_EQ(list.m_handlers.count(), 0u);
  component.addEventTypes(&list, &world.cluster());
  ASSERT_EQ(list.m_handlers.count(), 2u);
  EXPECT_TRUE(list.m_handlers[0]->matches("StateEntered"));
  EXPECT_TRUE(list.m_handlers[1]->matches("StateExited"));
}

TEST(ClipState, ASpeedChangeKeepsTheCurrentTime) {
  PAnimation::PTimeController clock;
  PAnimationStateMachine::PAnimationStateMachineStateClipInstance instance;
  instance.m_timeController = &clock;
  PAnimationStateMachineStateClip clip;
  clip.m_instance = &instance;
  clock.m_elapsed = 3.0f;
  EXPECT_EQ(instance.currentTime(), 3.0f);
  clip.setSpeed(2.0f);
  EXPECT_EQ(clip.m_speed, 2.0f);
  EXPECT_EQ(instance.m_speed, 2.0f);
  EXPECT_FLOAT_EQ(instance.currentTime(), 3.0f) << "no jump at the change";
  clock.m_elapsed = 4.0f;
  EXPECT_FLOAT_EQ(instance.currentTime(), 5.0f) << "later time runs twice as fast";
  // A clip not playing only stores the speed.
  PAnimationStateMachineStateClip idle;
  idle.setSpeed(0.5f);
  EXPECT_EQ(idle.m_speed, 0.5f);
}

} // namespace
} // namespace Radad::PGameplay
