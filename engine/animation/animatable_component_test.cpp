#include "engine/animation/animatable_component.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "engine/animation/animation_event_data.h"
#include "engine/cluster/cluster.h"
#include "engine/events/event.h"
#include "engine/job/job_test_fixtures.h"
#include "engine/job/thread_pool_work_stealing.h"
#include "engine/reflection/reflection_test_fixtures.h"

namespace Radad::PAnimation {
namespace {

void fill(PAnimatableComponent& component) {
  for (uint32_t i = 0; i < component.slotCount(); ++i) {
    component.slots()[i] = PAnimationSlot{0.25f * static_cast<float>(i + 1), i + 10, nullptr};
  }
}

TEST(AnimatableComponent, ResizeSlotsKeepsTheCommonSlots) {
  struct Case {
    const char* name;
    uint32_t from;
    uint32_t to;
  };
  const Case cases[] = {{"grow from none", 0, 3}, {"grow", 2, 5}, {"shrink", 4, 1}, {"to none", 3, 0}, {"same", 2, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PAnimatableComponent component;
    ASSERT_EQ(component.resizeSlots(0, c.from), kResultOk);
    fill(component);
    ASSERT_EQ(component.resizeSlots(c.from, c.to), kResultOk);
    ASSERT_EQ(component.slotCount(), c.to);
    EXPECT_EQ(component.slots() == nullptr, c.to == 0);
    for (uint32_t i = 0; i < c.to; ++i) {
      if (i < c.from) {
        EXPECT_FLOAT_EQ(component.slots()[i].m_weight, 0.25f * static_cast<float>(i + 1));
        EXPECT_EQ(component.slots()[i].m_index, i + 10);
      } else {
        EXPECT_EQ(component.slots()[i].m_weight, 0.0f);
        EXPECT_EQ(component.slots()[i].m_index, 0u);
        EXPECT_EQ(component.slots()[i].m_animation, nullptr);
      }
    }
  }
}

TEST(AnimatableComponent, ResizeRefusesAStaleCount) {
  PAnimatableComponent component;
  ASSERT_EQ(component.resizeSlots(0, 2), kResultOk);
  EXPECT_EQ(component.resizeSlots(3, 1), kResultOutOfRange);
  EXPECT_EQ(component.slotCount(), 2u);
}

TEST(AnimatableComponent, CopySlotsTakesSetCountAndEverySlot) {
  PBase set;
  PBase animation;
  PAnimatableComponent source;
  source.m_animationSet = &set;
  ASSERT_EQ(source.resizeSlots(0, 3), kResultOk);
  fill(source);
  source.slots()[1].m_animation = &animation;
  PAnimatableComponent copy;
  ASSERT_EQ(copy.resizeSlots(0, 5), kResultOk);
  ASSERT_EQ(copy.copySlotsFrom(source), kResultOk);
  EXPECT_EQ(copy.m_animationSet, &set);
  ASSERT_EQ(copy.slotCount(), 3u);
  EXPECT_NE(copy.slots(), source.slots());
  EXPECT_EQ(copy.slots()[1].m_animation, &animation);
  EXPECT_FLOAT_EQ(copy.slots()[2].m_weight, 0.75f);
  EXPECT_EQ(copy.slots()[2].m_index, 12u);
}

} // namespace
} // namespace Radad::PAnimation

namespace Radad::PAnimation {
namespace {

// Records the names and entities of the events it is given.
class NameLog final : public PEvent::PEventAction {
public:
  PClassDescriptor* getActionClassDescriptor() const override { return nullptr; }
  void triggerEvent(const PEvent::PEventData& event) override {
    m_names.push_back(event.getEventName());
    m_classes.push_back(event.m_eventClass);
    m_entities.push_back(event.getEntity());
  }
  PEvent::PEventAction* cloneToCluster(PCluster*) override { return nullptr; }
  std::vector<std::string> m_names;
  std::vector<const PClassDescriptor*> m_classes;
  std::vector<const PEntity*> m_entities;
};

class AnimationEventJob final : public PThreadPoolJob {
public:
  PResult execute(void*, uint32_t, uint32_t) override {
    for (uint32_t i = 0; i < 60; ++i) {
      if (m_component->processAnimationEvent("Footstep") == kResultOk) {
        m_queued.fetch_add(1);
      }
    }
    return kResultOk;
  }
  PAnimatableComponent* m_component = nullptr;
  std::atomic<uint32_t> m_queued{0};
};

class AnimationEventTest : public ::testing::Test {
protected:
  void SetUp() override {
    Fixtures::initializeTestRegistry();
    PEvent::utilityEvent().initialize();
    m_entity.addComponent(m_connector);
    m_entity.addComponent(m_component);
  }
  void TearDown() override {
    PEvent::PEventConnectorComponent::processQueuedEvents();
    PEvent::utilityEvent().terminate();
  }
  PCluster m_cluster;
  PEntity m_entity;
  PEvent::PEventConnectorComponent m_connector;
  PAnimatableComponent m_component;
};

TEST_F(AnimationEventTest, EventsAreQueuedThroughTheExactConnectorWithTheirNames) {
  NameLog log;
  const std::string longName(40, 'n');
  for (const char* name : {"Animation Event", "Hit", "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn"}) {
    m_connector.getOrCreateEventHandler(name, m_cluster)->appendAction(&log);
  }
  EXPECT_EQ(0u, m_component.processAnimationEvent("Hit"));
  EXPECT_EQ(0u, m_component.processAnimationEvent(""));
  EXPECT_EQ(0u, m_component.processAnimationEvent(nullptr));
  EXPECT_EQ(0u, m_component.processAnimationEvent(longName.c_str()));
  EXPECT_TRUE(log.m_names.empty());  // queued, not delivered
  PEvent::PEventConnectorComponent::processQueuedEvents();
  EXPECT_EQ((std::vector<std::string>{"Hit", "Animation Event", "Animation Event", std::string(31, 'n')}),
            log.m_names);
  for (size_t i = 0; i < log.m_classes.size(); ++i) {
    EXPECT_EQ(&PAnimationEventData::staticClassDescriptor(), log.m_classes[i]);
    EXPECT_EQ(&m_entity, log.m_entities[i]);
  }
  // Without an entity, or with no connector of the exact class, nothing is queued.
  PAnimatableComponent detached;
  EXPECT_EQ(0u, detached.processAnimationEvent("Hit"));
  m_entity.removeComponent(m_connector);
  EXPECT_EQ(0u, m_component.processAnimationEvent("Hit"));
  EXPECT_EQ(0u, PEvent::queuedEventCount());
  PEvent::PEventHandlerList list;
  m_component.addEventTypes(&list, &m_cluster);
  EXPECT_EQ(0u, list.m_handlers.count());
  for (PEvent::PEventHandler* h : m_connector.m_handlers) {
    m_cluster.deleteObject(static_cast<PBase*>(h));
  }
}

TEST_F(AnimationEventTest, WorkerThreadsQueueAnimationEvents) {
  JobTest::PoolSettingsScope settings;
  PThreadPoolWorkStealing pool(4, 8);
  ASSERT_EQ(kResultOk, pool.initialize());
  NameLog log;
  PEvent::PEventHandler* handler = m_connector.getOrCreateEventHandler("Footstep", m_cluster);
  handler->appendAction(&log);
  AnimationEventJob jobs[4];
  for (AnimationEventJob& job : jobs) {
    job.m_component = &m_component;
    ASSERT_EQ(kResultOk, pool.addJob(&job));
  }
  pool.kick();
  pool.waitForJob(&jobs[0]);
  uint32_t queued = 0;
  for (AnimationEventJob& job : jobs) {
    queued += job.m_queued.load();
  }
  EXPECT_EQ(240u, queued);
  EXPECT_EQ(240u, PEvent::queuedEventCount());
  PEvent::PEventConnectorComponent::processQueuedEvents();
  EXPECT_EQ(240u, log.m_names.size());
  pool.terminate();
  m_cluster.deleteObject(static_cast<PBase*>(handler));
}

} // namespace
} // namespace Radad::PAnimation
