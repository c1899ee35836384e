#include "engine/events/event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/cluster/cluster.h"
#include "engine/cluster/instance_list.h"
#include "engine/events/event_actions.h"
#include "engine/reflection/class_templates.h"
#include "engine/reflection/cluster_create.h"
#include "engine/reflection/reflection_test_fixtures.h"
#include "engine/script/script_test_support.h"

namespace Radad::PEvent {
namespace {

using ScriptTest::CapturedMessages;

uint32_t liveObjects(const PCluster& cluster) {
  uint32_t count = 0;
  for (PInstanceList* list = cluster.firstList(); list != nullptr; list = cluster.nextList(list)) {
    count += list->m_liveCount;
  }
  return count;
}

// Records the handler tag and event name of every call; optionally queues
// another event through a connector while it runs.
class RecordingAction final : public PEventAction {
public:
  RecordingAction(std::vector<std::string>& log, const char* tag) : m_log(log), m_tag(tag) {}
  PClassDescriptor* getActionClassDescriptor() const override { return nullptr; }
  void triggerEvent(const PEventData& event) override {
    m_log.push_back(m_tag + ":" + event.getEventName());
    if (m_requeue != nullptr) {
      m_requeue->queueEvent(event);
    }
  }
  PEventAction* cloneToCluster(PCluster*) override { return nullptr; }

  std::vector<std::string>& m_log;
  std::string m_tag;
  PEventConnectorComponent* m_requeue = nullptr;
};

// An event class with a payload and a destructor count: 112 bytes, aligned 16.
class LargeEvent final : public PEventData {
public:
  LargeEvent() { m_eventClass = &staticClassDescriptor(); }
  ~LargeEvent() override { ++s_destroyed; }
  PEventData* constructInPlace(void* memory) const override {
    return memory != nullptr ? ::new (memory) LargeEvent() : nullptr;
  }
  PResult copyTo(PEventData& destination) const override {
    PEventData::copyTo(destination);
    static_cast<LargeEvent&>(destination).m_payload[0] = m_payload[0];
    return kResultOk;
  }
  static PClassDescriptor& staticClassDescriptor() {
    static PClassDescriptorConcrete<LargeEvent, PEventData> d("EventTestLargeEvent", [](PClassDescriptor&) {});
    return d;
  }
  alignas(16) uint8_t m_payload[48] = {};
  static inline int s_destroyed = 0;
};
static_assert(sizeof(LargeEvent) == 112);

class EventTest : public ::testing::Test {
protected:
  void SetUp() override {
    Fixtures::initializeTestRegistry();
    utilityEvent().initialize();
    m_entity.addComponent(m_connector);
  }
  void TearDown() override {
    PEventConnectorComponent::processQueuedEvents();
    utilityEvent().terminate();
  }
  PEventHandler& handler(const char* name) { return *m_connector.getOrCreateEventHandler(name, m_cluster); }
  PEventData event(const char* name) {
    PEventData e;
    e.setEventName(name);
    e.m_eventEntity = &m_entity;
    return e;
  }

  PCluster m_cluster;
  PEntity m_entity;
  PEventConnectorComponent m_connector;
  std::vector<std::string> m_log;
};

TEST_F(EventTest, ImmediateAndQueuedDeliveryMatchNamesExactly) {
  RecordingAction first(m_log, "first");
  RecordingAction second(m_log, "second");
  RecordingAction timer(m_log, "timer");
  RecordingAction longName(m_log, "long");
  const std::string name40(40, 'x');
  handler("TriggerEntered").appendAction(&first);
  // A second handler of the same name: getOrCreate finds the first, so add it directly.
  PEventHandler* twin = clusterCreate<PEventHandler>(m_cluster);
  twin->setEventName("TriggerEntered");
  twin->appendAction(&second);
  m_connector.m_handlers.appendPointer(twin);
  handler("TimerElapsed").appendAction(&timer);
  handler(name40.c_str()).appendAction(&longName);

  struct Case {
    const char* raised;
    std::vector<std::string> expected;
  } cases[] = {
      {"TriggerEntered", {"first:TriggerEntered", "second:TriggerEntered"}},
      {"NoSuchEvent", {}},
      {"timerelapsed", {}},
      {"TimerElapsed", {"timer:TimerElapsed"}},
      {name40.c_str(), {}},  // the raiser cuts it to 31 characters
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raised);
    const PEventData e = event(c.raised);
    m_log.clear();
    m_connector.triggerEvent(e);
    EXPECT_EQ(c.expected, m_log);
    m_log.clear();
    EXPECT_EQ(0u, m_connector.queueEvent(e));
    EXPECT_EQ(c.expected.size(), queuedEventCount());
    EXPECT_TRUE(m_log.empty());
    PEventConnectorComponent::processQueuedEvents();
    EXPECT_EQ(c.expected, m_log);
    EXPECT_EQ(0u, queuedEventCount());
    EXPECT_EQ(0u, queuedEventBytes());
  }
  EXPECT_EQ(31u, std::strlen(event(name40.c_str()).getEventName()));
}

TEST_F(EventTest, QueueHoldsExactly256PlainCopiesAndFewerLargerOnes) {
  RecordingAction action(m_log, "a");
  handler("Tick").appendAction(&action);
  CapturedMessages messages;
  for (int i = 0; i < 256; ++i) {
    ASSERT_EQ(0u, m_connector.queueEvent(event("Tick"))) << i;
  }
  EXPECT_EQ(256u, queuedEventCount());
  EXPECT_EQ(256u * sizeof(PEventData), queuedEventBytes());
  EXPECT_EQ(13u, m_connector.queueEvent(event("Tick")));
  EXPECT_EQ("Event data queue is full: cannot queue event Tick\n", messages.at(3));
  PEventConnectorComponent::processQueuedEvents();
  EXPECT_EQ(256u, m_log.size());

  LargeEvent large;
  large.setEventName("Tick");
  LargeEvent::s_destroyed = 0;
  uint32_t queued = 0;
  while (m_connector.queueEvent(large) == kResultOk) {
    ++queued;
  }
  EXPECT_EQ(kQueueDataCapacity / sizeof(LargeEvent), queued);
  PEventConnectorComponent::processQueuedEvents();
  EXPECT_EQ(static_cast<int>(queued), LargeEvent::s_destroyed);
}

TEST_F(EventTest, EventsQueuedDuringDeliveryAreDroppedButDestroyed) {
  RecordingAction action(m_log, "a");
  action.m_requeue = &m_connector;
  handler("Step").appendAction(&action);
  LargeEvent e;
  e.setEventName("Step");
  ASSERT_EQ(0u, m_connector.queueEvent(e));
  LargeEvent::s_destroyed = 0;
  PEventConnectorComponent::processQueuedEvents();
  EXPECT_EQ(std::vector<std::string>{"a:Step"}, m_log);
  EXPECT_EQ(2, LargeEvent::s_destroyed);  // the delivered copy and the dropped one
  EXPECT_EQ(0u, queuedEventCount());
  m_log.clear();
  PEventConnectorComponent::processQueuedEvents();
  EXPECT_TRUE(m_log.empty());
}

TEST_F(EventTest, RemovingAHandlerWithAndWithoutCluster) {
  for (bool withCluster : {true, false}) {
    SCOPED_TRACE(withCluster ? "with cluster" : "without cluster");
    m_log.clear();
    RecordingAction recorder(m_log, "h");
    PEventHandler& h = handler("Hit");
    h.appendAction(&recorder);
    PEventAction* stored = clusterCreate<PScriptCallEventAction>(m_cluster);
    const uint32_t before = liveObjects(m_cluster);
    ASSERT_EQ(0u, m_connector.queueEvent(event("Hit")));
    m_connector.removeEventHandler("Hit", withCluster ? &m_cluster : nullptr);
    EXPECT_EQ(0u, m_connector.m_handlers.count());
    EXPECT_EQ(withCluster ? before - 1 : before, liveObjects(m_cluster));
    // A deleted handler's queued entry is skipped; an unlisted one still runs.
    PEventConnectorComponent::processQueuedEvents();
    EXPECT_EQ(withCluster ? std::vector<std::string>{} : std::vector<std::string>{"h:Hit"}, m_log);
    m_cluster.deleteObject(static_cast<PBase*>(stored));
    if (!withCluster) {
      m_cluster.deleteObject(static_cast<PBase*>(&h));
    }
  }
  m_connector.removeEventHandler("Missing", &m_cluster);  // nothing to do
}

TEST_F(EventTest, AddEventTypeCountsRequestsAndGetOrCreateDoesNot) {
  PEventHandlerList list;
  PEventHandler* a = list.addEventType("StateEntered", m_cluster);
  ASSERT_NE(nullptr, a);
  EXPECT_EQ(a, list.addEventType("StateEntered", m_cluster));
  EXPECT_EQ(2u, a->m_requestCount);
  EXPECT_EQ(1u, list.m_handlers.count());
  PEventHandler* b = m_connector.getOrCreateEventHandler("StateEntered", m_cluster);
  EXPECT_EQ(b, m_connector.getOrCreateEventHandler("StateEntered", m_cluster));
  EXPECT_EQ(0u, b->m_requestCount);
  EXPECT_STREQ("StateEntered", b->m_eventName.c_str());
}

TEST_F(EventTest, ConnectorDestructionDeletesOnlyWhatItOwns) {
  for (bool owns : {true, false}) {
    SCOPED_TRACE(owns ? "m_cluster set" : "m_cluster null");
    PCluster cluster;
    RecordingAction recorder(m_log, "r");
    {
      PEventConnectorComponent connector;
      m_entity.addComponent(connector);
      PEventHandler* h = connector.getOrCreateEventHandler("Hit", cluster);
      h->appendAction(clusterCreate<PScriptCallEventAction>(cluster));
      h->appendAction(clusterCreate<PScriptCallEventAction>(cluster));
      h->appendAction(&recorder);
      h->m_actions.data()[2] = nullptr;  // a null action is skipped
      connector.getOrCreateEventHandler("Other", cluster);
      EXPECT_EQ(4u, liveObjects(cluster));
      PEventData e = event("Hit");
      ASSERT_EQ(0u, connector.queueEvent(e));
      connector.m_cluster = owns ? &cluster : nullptr;
    }
    EXPECT_EQ(owns ? 0u : 4u, liveObjects(cluster));
    EXPECT_EQ(&m_connector, PEventConnectorComponent::findOnEntity(&m_entity));
    PEventConnectorComponent::processQueuedEvents();  // a deleted handler is not called
  }
}

TEST_F(EventTest, FindOnEntityTakesTheExactClassOnly) {
  EXPECT_EQ(&m_connector, PEventConnectorComponent::findOnEntity(&m_entity));
  EXPECT_EQ(nullptr, PEventConnectorComponent::findOnEntity(nullptr));
  PEntity bare;
  EXPECT_EQ(nullptr, PEventConnectorComponent::findOnEntity(&bare));
}

TEST_F(EventTest, WithoutStoresEveryQueueingReportsAFullDataArea) {
  utilityEvent().terminate();
  handler("X");
  CapturedMessages messages;
  EXPECT_EQ(13u, m_connector.queueEvent(event("X")));
  EXPECT_EQ("Event data queue is full: cannot queue event X\n", messages.at(3));
}

TEST_F(EventTest, QueueingFromFourThreadsLosesNothing) {
  std::atomic<int> delivered{0};
  class Counting final : public PEventAction {
  public:
    explicit Counting(std::atomic<int>& n) : m_n(n) {}
    PClassDescriptor* getActionClassDescriptor() const override { return nullptr; }
    void triggerEvent(const PEventData&) override { m_n.fetch_add(1); }
    PEventAction* cloneToCluster(PCluster*) override { return nullptr; }
    std::atomic<int>& m_n;
  } counting(delivered);
  handler("Anim").appendAction(&counting);
  const PEventData e = event("Anim");
  CapturedMessages quiet;
  for (int round = 0; round < 20; ++round) {
    std::atomic<int> accepted{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&] {
        for (int i = 0; i < 80; ++i) {
          if (m_connector.queueEvent(e) == kResultOk) {
            accepted.fetch_add(1);
          }
        }
      });
    }
    for (std::thread& t : threads) {
      t.join();
    }
    EXPECT_EQ(256, accepted.load());
    const int before = delivered.load();
    PEventConnectorComponent::processQueuedEvents();
    EXPECT_EQ(256, delivered.load() - before);
  }
}

} // namespace
} // namespace Radad::PEvent
