// The trigger pass: entering and leaving, receivers' counts and queued
// scripts, the event on the owner's entity, disabled triggers, the first pass
// against identity placements, trigger kinds and the callback record when the
// asynchronous buffer has no room.
#include "engine/gameplay/trigger.h"

#include <gtest/gtest.h>

#include <lua5.2/lua.hpp>

#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "engine/gameplay/components.h"
#include "engine/cluster/cluster.h"
#include "engine/framework/modules.h"
#include "engine/gameplay/oriented_box.h"
#include "engine/reflection/data_member.h"
#include "engine/gameplay/scripted_component.h"
#include "engine/inputs/input_semantics.h"
#include "engine/scene/entity.h"
#include "engine/script/scheduler.h"
#include "engine/script/script.h"
#include "engine/script/script_test_support.h"

namespace Radad::PGameplay {
namespace {

using PScripting::PScheduler;
using PScripting::PScript;
using ScriptTest::CapturedMessages;

PWorldMatrix at(float x, float y, float z) {
  PWorldMatrix m;
  m.m_matrix[2][0] = x;
  m.m_matrix[2][1] = y;
  m.m_matrix[2][2] = z;
  return m;
}

// An action that notes each event it receives.
class NoteAction final : public PEvent::PEventAction {
public:
  PClassDescriptor* getActionClassDescriptor() const override { return &PEvent::PEventAction::staticClassDescriptor(); }
  void triggerEvent(const PEvent::PEventData& event) override {
    const auto& data = static_cast<const PTriggerEventData&>(event);
    m_notes.push_back(std::string(event.getEventName()) + (data.isEntering() ? " in" : " out"));
    m_entities.push_back(event.getEntity());
    m_classes.push_back(event.m_eventClass);
  }
  PEvent::PEventAction* cloneToCluster(PCluster*) override { return nullptr; }
  std::vector<std::string> m_notes;
  std::vector<const PEntity*> m_entities;
  std::vector<const PClassDescriptor*> m_classes;
};

constexpr const char* kZoneSource = R"(
function entered(data) print('entered ' .. data.m_entryCount) end
function exited(data) print('exited ' .. data.m_entryCount) end
)";

// One trigger at the origin with a receiver whose scripts print the count,
// quarries of unit size on entities that tests move, and a scheduler with a
// pooled context and an asynchronous buffer.
class TriggerPass : public ::testing::Test {
protected:
  void SetUp() override {
    PScript::staticClassDescriptor().registerClass();
    PTriggerReceiverTypeCallbackData::staticClassDescriptor().registerClass();
    PTriggerReceiverComponent::staticClassDescriptor().registerClass();
    PQuarryComponent::staticClassDescriptor().registerClass();
    PTrigger::staticClassDescriptor().registerClass();
    ScriptTest::makeScript(m_script, kZoneSource, "zone.lua");
    const char* names[] = {"entered", "exited"};
    ASSERT_EQ(m_script.setFunctionNames(names, 2), kResultOk);
    ASSERT_EQ(m_scheduler.setContextPool(1, 1u << 20), kResultOk);
    ASSERT_EQ(m_scheduler.asyncProcessBuffer().setStorage(4096), kResultOk);

    m_trigger.m_localToWorldMatrix = &m_triggerMatrix;
    m_trigger.m_previousLocalToWorldMatrix = m_triggerMatrix;
    setHandler(m_receiver.m_entryHandler, "entered");
    setHandler(m_receiver.m_exitHandler, "exited");
    ASSERT_EQ(m_trigger.addReceiver(&m_receiver), kResultOk);
    for (int i = 0; i < 2; ++i) {
      m_quarryMatrix[i] = at(5, 0, 0);
      m_quarryEntity[i].setWorldMatrix(&m_quarryMatrix[i]);
      m_quarry[i].m_min.m_elements[0] = m_quarry[i].m_min.m_elements[1] = m_quarry[i].m_min.m_elements[2] = -0.5f;
      m_quarry[i].m_size.m_elements[0] = m_quarry[i].m_size.m_elements[1] = m_quarry[i].m_size.m_elements[2] = 1.0f;
      ASSERT_EQ(m_quarryEntity[i].addComponent(m_quarry[i]), kResultOk);
      m_quarry[i].m_previousLocalToWorldMatrix = m_quarryMatrix[i];
    }
  }
  void TearDown() override {
    for (int i = 0; i < 2; ++i) {
      m_quarryEntity[i].setWorldMatrix(nullptr);
    }
    m_scheduler.clear();
  }
  void setHandler(PScripting::PScriptCallbackHandler& handler, const char* entryPoint) {
    resetTaggedPointer(&handler.m_entryPoint.m_buffer, PCallerSupport::ownedString(entryPoint).m_buffer);
    handler.m_handler.m_base = static_cast<PBase*>(&m_script);
    handler.m_handler.m_class = &PScript::staticClassDescriptor();
  }
  // One pass over the given quarries, then the scheduler's update; the lines
  // the receiver's scripts printed.
  std::string pass(uint32_t quarries = 1) {
    CapturedMessages messages;
    PQuarryComponent* q[2] = {&m_quarry[0], &m_quarry[1]};
    PTrigger* t[1] = {&m_trigger};
    updateTriggers(q, quarries, t, 1, &m_scheduler);
    EXPECT_EQ(m_scheduler.update(), kResultOk);
    m_lastErrors = messages.at(1);
    return messages.at(5);
  }

  PScript m_script;
  PScheduler m_scheduler;
  PWorldMatrix m_triggerMatrix;
  PTrigger m_trigger;
  PTriggerReceiverComponent m_receiver;
  PWorldMatrix m_quarryMatrix[2];
  PEntity m_quarryEntity[2];
  PQuarryComponent m_quarry[2];
  std::string m_lastErrors;
};

TEST_F(TriggerPass, EnteringAndLeavingQueueTheReceiversScripts) {
  EXPECT_EQ(pass(), "");
  m_quarryMatrix[0] = at(0.8f, 0, 0);
  EXPECT_EQ(pass(), "entered 1\n");
  EXPECT_EQ(m_receiver.m_entryCount, 1u);
  // Staying inside gives nothing.
  m_quarryMatrix[0] = at(0.2f, 0, 0);
  EXPECT_EQ(pass(), "");
  m_quarryMatrix[0] = at(-3, 0, 0);
  EXPECT_EQ(pass(), "exited 0\n");
  EXPECT_EQ(m_receiver.m_entryCount, 0u);
}

TEST_F(TriggerPass, CrossingBetweenTwoPassesGivesNothing) {
  m_quarryMatrix[0] = at(-5, 0, 0);
  EXPECT_EQ(pass(), "");
  EXPECT_EQ(m_receiver.m_entryCount, 0u);
  EXPECT_EQ(m_quarry[0].m_previousLocalToWorldMatrix.m_matrix[2][0], -5.0f);
}

TEST_F(TriggerPass, TwoQuarriesEnteringCountOneThenTwo) {
  m_quarryMatrix[0] = at(0, 0, 0);
  m_quarryMatrix[1] = at(0, 0.5f, 0);
  PQuarryComponent* q[2] = {&m_quarry[0], &m_quarry[1]};
  PTrigger* t[1] = {&m_trigger};
  updateTriggers(q, 2, t, 1, &m_scheduler);
  EXPECT_EQ(m_receiver.m_entryCount, 2u);
  // The run-once queue holds the newest first: the second quarry's record.
  const PScripting::PScheduledScript* second = m_scheduler.queuedEntries();
  ASSERT_NE(second, nullptr);
  ASSERT_NE(second->m_next, nullptr);
  const PScripting::PScheduledScript* first = second->m_next;
  for (const auto& [entry, quarry, count] : {std::tuple{first, &m_quarry[0], 1u}, std::tuple{second, &m_quarry[1], 2u}}) {
    EXPECT_EQ(entry->m_class, &PTriggerReceiverTypeCallbackData::staticClassDescriptor());
    const auto* record = static_cast<const PTriggerReceiverTypeCallbackData*>(static_cast<PBase*>(entry->m_object));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(record) % 16, 0u);
    EXPECT_EQ(record->m_entryCount, count);
    EXPECT_EQ(record->m_quarryComponent, quarry);
    EXPECT_EQ(record->m_trigger, &m_trigger);
    EXPECT_EQ(record->m_triggerReceiverComponent.m_base, static_cast<PBase*>(&m_receiver));
    EXPECT_EQ(record->m_triggerReceiverComponent.m_class, &PTriggerReceiverComponent::staticClassDescriptor());
  }
  CapturedMessages messages;
  EXPECT_EQ(m_scheduler.update(), kResultOk);
  EXPECT_EQ(messages.at(5), "entered 2\nentered 1\n");
}

TEST_F(TriggerPass, ExitWithCountZeroStaysZeroAndStillRuns) {
  m_quarryMatrix[0] = at(0, 0, 0);
  pass();
  m_receiver.m_entryCount = 0;
  m_quarryMatrix[0] = at(9, 0, 0);
  EXPECT_EQ(pass(), "exited 0\n");
  EXPECT_EQ(m_receiver.m_entryCount, 0u);
}

TEST_F(TriggerPass, DisabledTriggerFollowsItsMatrixButRaisesNothing) {
  m_trigger.setEnabled(false);
  m_quarryMatrix[0] = at(0, 0, 0);
  m_triggerMatrix = at(0, 0, 0.1f);
  EXPECT_EQ(pass(), "");
  EXPECT_EQ(m_receiver.m_entryCount, 0u);
  EXPECT_EQ(m_trigger.m_previousLocalToWorldMatrix.m_matrix[2][2], 0.1f);
  // Re-enabled with the quarry inside: no entry.
  m_trigger.setEnabled(true);
  EXPECT_EQ(pass(), "");
  m_quarryMatrix[0] = at(4, 0, 0);
  EXPECT_EQ(pass(), "exited 0\n");
}

TEST_F(TriggerPass, OwnerEntityReceivesTheEventAndReceiversRunWithoutOwner) {
  // No owner: only the receivers.
  m_quarryMatrix[0] = at(0, 0, 0);
  EXPECT_EQ(pass(), "entered 1\n");

  PEntity ownerEntity;
  PEvent::PEventConnectorComponent connector;
  ASSERT_EQ(ownerEntity.addComponent(connector), kResultOk);
  PEvent::PEventHandler enteredHandler;
  PEvent::PEventHandler exitedHandler;
  ASSERT_TRUE(enteredHandler.setEventName("TriggerEntered"));
  ASSERT_TRUE(exitedHandler.setEventName("TriggerExited"));
  NoteAction note;
  ASSERT_EQ(enteredHandler.appendAction(&note), kResultOk);
  ASSERT_EQ(exitedHandler.appendAction(&note), kResultOk);
  ASSERT_EQ(connector.m_handlers.appendPointer(&enteredHandler), kResultOk);
  ASSERT_EQ(connector.m_handlers.appendPointer(&exitedHandler), kResultOk);
  m_trigger.setOwner(&connector);

  m_quarryMatrix[0] = at(7, 0, 0);
  EXPECT_EQ(pass(), "exited 0\n");
  m_quarryMatrix[0] = at(0.3f, 0, 0);
  EXPECT_EQ(pass(), "entered 1\n");
  EXPECT_EQ(note.m_notes, (std::vector<std::string>{"TriggerExited out", "TriggerEntered in"}));
  EXPECT_EQ(note.m_entities, (std::vector<const PEntity*>{&ownerEntity, &ownerEntity}));
  EXPECT_EQ(note.m_classes[0], &PTriggerEventData::staticClassDescriptor());

  // An owner whose entity has no connector sends nothing; receivers still run.
  PEntity bare;
  PTriggerReceiverComponent ownerWithoutConnector;
  ASSERT_EQ(bare.addComponent(ownerWithoutConnector), kResultOk);
  m_trigger.setOwner(&ownerWithoutConnector);
  m_quarryMatrix[0] = at(7, 0, 0);
  EXPECT_EQ(pass(), "exited 0\n");
  EXPECT_EQ(note.m_notes.size(), 2u);
  connector.m_handlers.releaseStorage();
}

TEST_F(TriggerPass, NoRoomForTheCallbackRecordSkipsTheScript) {
  m_scheduler.asyncProcessBuffer().dropStorage();
  m_quarryMatrix[0] = at(0, 0, 0);
  EXPECT_EQ(pass(), "");
  EXPECT_EQ(m_receiver.m_entryCount, 1u);
  EXPECT_NE(m_lastErrors.find("Cannot allocate memory for trigger callback data"), std::string::npos) << m_lastErrors;
  EXPECT_EQ(m_scheduler.queuedEntries(), nullptr);
}

TEST_F(TriggerPass, ReceiverProblemsAreReportedPerReceiver) {
  struct Case {
    const char* m_entryPoint;
    bool m_withScheduler;
    const char* m_message;
  };
  const Case cases[] = {
      {"entered", false, "Can't run specified script because no script scheduler was supplied.  Falling back to native callbacks.\n"},
      {"", true, "No entry point declared for script 'zone.lua'"},
      {"missing", true, "Unable to find entryPoint 'missing' in script 'zone.lua'"},
  };
  float x = 6.0f;  // the quarry starts outside; each case crosses the border
  for (const Case& c : cases) {
    setHandler(m_receiver.m_entryHandler, c.m_entryPoint);
    setHandler(m_receiver.m_exitHandler, c.m_entryPoint);
    x = x == 0.0f ? 6.0f : 0.0f;
    m_quarryMatrix[0] = at(x, 0, 0);
    CapturedMessages messages;
    PQuarryComponent* q[1] = {&m_quarry[0]};
    PTrigger* t[1] = {&m_trigger};
    updateTriggers(q, 1, t, 1, c.m_withScheduler ? &m_scheduler : nullptr);
    EXPECT_EQ(messages.at(1), c.m_message);
    EXPECT_EQ(m_scheduler.queuedEntries(), nullptr);
  }
  // A handler whose target is no script is skipped silently.
  m_receiver.m_entryHandler.m_handler = PTypedObject{};
  m_receiver.m_exitHandler.m_handler = PTypedObject{};
  m_quarryMatrix[0] = at(x == 0.0f ? 6.0f : 0.0f, 0, 0);
  EXPECT_EQ(pass(), "");
  EXPECT_EQ(m_lastErrors, "");
}

TEST_F(TriggerPass, FirstPassComparesWithIdentityPlacements) {
  // Fresh previous placements are the identity: a quarry far from the origin
  // counts as having been inside a trigger that was at the origin.
  PTrigger fresh;
  PWorldMatrix farAway = at(20, 0, 0);
  fresh.m_localToWorldMatrix = &farAway;
  ASSERT_EQ(fresh.addReceiver(&m_receiver), kResultOk);
  EXPECT_EQ(fresh.addReceiver(&m_receiver), kResultDuplicate);
  m_quarry[0].m_previousLocalToWorldMatrix = PWorldMatrix();
  CapturedMessages messages;
  PQuarryComponent* q[1] = {&m_quarry[0]};
  PTrigger* t[1] = {&fresh};
  updateTriggers(q, 1, t, 1, &m_scheduler);
  m_scheduler.update();
  EXPECT_EQ(messages.at(5), "exited 0\n");
  EXPECT_EQ(fresh.m_previousLocalToWorldMatrix.m_matrix[2][0], 20.0f);
}

TEST(TriggerType, KindsByName) {
  PTrigger trigger;
  ASSERT_NE(trigger.m_type, nullptr);
  EXPECT_TRUE(trigger.isTriggerType("UnsetTrigger"));
  EXPECT_FALSE(trigger.isTriggerType("unsettrigger"));
  EXPECT_FALSE(trigger.isTriggerType(nullptr));
  EXPECT_EQ(PTriggerType::findOrCreate("unsettrigger"), &PTriggerType::unsetTrigger());
  EXPECT_TRUE(trigger.m_enabled);
  EXPECT_EQ(trigger.m_triggerReceivers.count(), 0u);

  PTriggerType* door = PTriggerType::findOrCreate("DoorZone");
  ASSERT_NE(door, nullptr);
  EXPECT_EQ(door->m_createdAtRunTime, 1);
  EXPECT_EQ(PTriggerType::findOrCreate("DOORZONE"), door);
  EXPECT_EQ(PTriggerType::first(), door);
  EXPECT_EQ(PTriggerType::findOrCreate(nullptr), nullptr);

  const std::string longest(63, 'k');
  const std::string tooLong(64, 'q');
  EXPECT_NE(PTriggerType::findOrCreate(longest.c_str()), nullptr);
  EXPECT_EQ(PTriggerType::findOrCreate(tooLong.c_str()), nullptr);
  PTriggerType* out = door;
  EXPECT_EQ(PTriggerType::find(&out, tooLong.c_str()), kResultNotFound);
  EXPECT_EQ(out, nullptr);

  PTriggerType unnamed{nullptr, nullptr, 0};
  EXPECT_EQ(PTriggerType::registerSemantic(unnamed), kResultNoStorage);
  PTriggerType again{"DoorZone", nullptr, 0};
  EXPECT_EQ(PTriggerType::registerSemantic(again), kResultDuplicate);

  PArray<PTriggerType*> kinds;
  ASSERT_EQ(PTriggerType::staticDescriptor().collectAll(&kinds), kResultOk);
  ASSERT_GE(kinds.count(), 3u);
  EXPECT_EQ(kinds[kinds.count() - 1], &PTriggerType::unsetTrigger());
  void* found = PTriggerType::staticDescriptor().findByName("doorzone");
  EXPECT_EQ(found, door);
}

TEST(TriggerEventData, CopiesItsFieldsAndConstructsEmpty) {
  PTriggerEventData event;
  event.setEventName("TriggerEntered");
  PTrigger trigger;
  PQuarryComponent quarry;
  event.m_trigger = &trigger;
  event.m_quarry = &quarry;
  event.m_entering = true;
  alignas(PTriggerEventData) unsigned char memory[sizeof(PTriggerEventData)];
  PEvent::PEventData* copy = event.constructInPlace(memory);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->m_eventClass, &PEvent::PEventData::staticClassDescriptor());
  ASSERT_EQ(event.copyTo(*copy), kResultOk);
  auto* typed = static_cast<PTriggerEventData*>(copy);
  EXPECT_STREQ(typed->getEventName(), "TriggerEntered");
  EXPECT_EQ(typed->getTrigger(), &trigger);
  EXPECT_EQ(typed->getQuarry(), &quarry);
  EXPECT_TRUE(typed->isEntering());
  EXPECT_FALSE(typed->isExiting());
  EXPECT_EQ(typed->m_eventClass, &PTriggerEventData::staticClassDescriptor());
  copy->~PEventData();
}

} // namespace
} // namespace Radad::PGameplay

namespace Radad::PGameplay {
namespace {

TEST(GameplayModule, RegistersTheTriggerAndComponentClasses) {
  ASSERT_EQ(utilityGameplay().initialize(), kResultOk);
  for (PClassDescriptor* cls :
       {&PScriptableComponent::staticClassDescriptor(), &PScriptedComponent::staticClassDescriptor(),
        &PTriggerReceiverComponent::staticClassDescriptor(), &PQuarryComponent::staticClassDescriptor(),
        &PTrigger::staticClassDescriptor(), &PTriggerEventData::staticClassDescriptor(),
        &PTriggerReceiverTypeCallbackData::staticClassDescriptor()}) {
    EXPECT_TRUE(cls->hasFlags(kClassRegistered)) << cls->m_name;
  }
  EXPECT_TRUE(PScriptableComponent::staticClassDescriptor().hasFlags(kClassAbstract));
  EXPECT_NE(PTrigger::staticClassDescriptor().findOwnMethod("isTriggerType"), nullptr);
  EXPECT_NE(PScriptedComponent::staticClassDescriptor().findOwnMethod("suspendScript"), nullptr);
  EXPECT_NE(PComponent::staticClassDescriptor().findOwnMethod("getComponentType"), nullptr);
  EXPECT_NE(PComponent::staticClassDescriptor().findDataMember("m_entity"), nullptr);
}

} // namespace
} // namespace Radad::PGameplay

namespace Radad::PGameplay {
namespace {

// Moves another trigger when it fires, so later pairs of the same pass must
// see the new placement.
class MoveAction final : public PEvent::PEventAction {
public:
  PClassDescriptor* getActionClassDescriptor() const override { return &PEvent::PEventAction::staticClassDescriptor(); }
  void triggerEvent(const PEvent::PEventData& event) override {
    const auto& data = static_cast<const PTriggerEventData&>(event);
    m_log.push_back(static_cast<uintptr_t>(data.getTrigger() - m_triggers) * 100 +
                    static_cast<uintptr_t>(data.getQuarry() - m_quarries) * 2 + (data.isEntering() ? 1u : 0u));
    if (m_target != nullptr) {
      // Jumps between two places that quarries cross.
      m_target->m_matrix[2][0] = m_target->m_matrix[2][0] > 0.0f ? -2.0f : 2.5f;
    }
    if (m_toggle != nullptr) {
      m_toggle->setEnabled(!m_toggle->getEnabled());
    }
  }
  PEvent::PEventAction* cloneToCluster(PCluster*) override { return nullptr; }
  std::vector<uintptr_t> m_log;
  PWorldMatrix* m_target = nullptr;
  PTrigger* m_toggle = nullptr;
  const PTrigger* m_triggers = nullptr;          // the world's arrays, to log indices
  const PQuarryComponent* m_quarries = nullptr;
};

// One world of quarries, triggers and receivers, moved the same way each pass.
struct World {
  static constexpr uint32_t kQuarries = 12;
  static constexpr uint32_t kTriggers = 9;
  PWorldMatrix m_quarryMatrix[kQuarries];
  PEntity m_quarryEntity[kQuarries];
  PQuarryComponent m_quarry[kQuarries];
  PWorldMatrix m_triggerMatrix[kTriggers];
  PTrigger m_trigger[kTriggers];
  PTriggerReceiverComponent m_receiver[kTriggers];
  PEntity m_ownerEntity;
  PEvent::PEventConnectorComponent m_connector;
  PEvent::PEventHandler m_entered;
  PEvent::PEventHandler m_exited;
  MoveAction m_action;

  World() {
    for (uint32_t i = 0; i < kQuarries; ++i) {
      m_quarryEntity[i].setWorldMatrix(&m_quarryMatrix[i]);
      m_quarryEntity[i].addComponent(m_quarry[i]);
      for (int k = 0; k < 3; ++k) {
        m_quarry[i].m_min.m_elements[k] = -0.25f;
        m_quarry[i].m_size.m_elements[k] = 0.5f;
      }
    }
    for (uint32_t t = 0; t < kTriggers; ++t) {
      m_triggerMatrix[t].m_matrix[2][0] = static_cast<float>(t) * 1.5f - 6.0f;
      m_triggerMatrix[t].m_matrix[2][1] = static_cast<float>(t % 3) - 1.0f;
      m_trigger[t].m_localToWorldMatrix = t == 4 ? nullptr : &m_triggerMatrix[t];
      m_trigger[t].addReceiver(&m_receiver[t]);
      if (t % 2 == 0) {
        m_trigger[t].setOwner(&m_connector);
      }
    }
    m_ownerEntity.addComponent(m_connector);
    m_entered.setEventName("TriggerEntered");
    m_exited.setEventName("TriggerExited");
    m_entered.appendAction(&m_action);
    m_exited.appendAction(&m_action);
    m_connector.m_handlers.appendPointer(&m_entered);
    m_connector.m_handlers.appendPointer(&m_exited);
    m_action.m_target = &m_triggerMatrix[7];
    m_action.m_toggle = &m_trigger[5];
    m_action.m_triggers = m_trigger;
    m_action.m_quarries = m_quarry;
  }
  ~World() {
    m_connector.m_handlers.releaseStorage();
    for (PEntity& entity : m_quarryEntity) {
      entity.setWorldMatrix(nullptr);
    }
  }
  void place(uint32_t pass) {
    for (uint32_t i = 0; i < kQuarries; ++i) {
      const float phase = static_cast<float>(pass * 7 + i * 13);
      m_quarryMatrix[i].m_matrix[2][0] = std::fmod(phase * 0.37f, 14.0f) - 7.0f;
      m_quarryMatrix[i].m_matrix[2][1] = std::fmod(phase * 0.11f, 3.0f) - 1.5f;
    }
  }
};

TEST(TriggerPassDifferential, SharedBoxesGiveWhatThePlainPairLoopGives) {
  World fast;
  World plain;
  for (uint32_t pass = 0; pass < 40; ++pass) {
    fast.place(pass);
    plain.place(pass);
    PQuarryComponent* fq[World::kQuarries];
    PTrigger* ft[World::kTriggers];
    for (uint32_t i = 0; i < World::kQuarries; ++i) {
      fq[i] = &fast.m_quarry[i];
    }
    for (uint32_t t = 0; t < World::kTriggers; ++t) {
      ft[t] = &fast.m_trigger[t];
    }
    updateTriggers(fq, World::kQuarries, ft, World::kTriggers, nullptr);
    // The plain form: every pair builds its trigger boxes itself.
    for (PQuarryComponent& quarry : plain.m_quarry) {
      const PQuarryVolumes volumes(quarry);
      for (PTrigger& trigger : plain.m_trigger) {
        if (trigger.m_localToWorldMatrix != nullptr) {
          trigger.update(quarry, volumes, nullptr);
        }
      }
    }
    for (PTrigger& trigger : plain.m_trigger) {
      if (trigger.m_localToWorldMatrix != nullptr) {
        trigger.m_previousLocalToWorldMatrix = *trigger.m_localToWorldMatrix;
      }
    }
    for (PQuarryComponent& quarry : plain.m_quarry) {
      quarry.m_previousLocalToWorldMatrix = *quarry.m_entity->m_worldMatrix;
    }
    for (uint32_t t = 0; t < World::kTriggers; ++t) {
      ASSERT_EQ(fast.m_receiver[t].m_entryCount, plain.m_receiver[t].m_entryCount) << "pass " << pass << " trigger " << t;
      ASSERT_EQ(fast.m_trigger[t].m_enabled, plain.m_trigger[t].m_enabled);
    }
    ASSERT_EQ(fast.m_action.m_log, plain.m_action.m_log) << "pass " << pass;
  }
  EXPECT_GT(fast.m_action.m_log.size(), 10u);  // the events did move and toggle triggers
}

} // namespace
} // namespace Radad::PGameplay

namespace Radad::PGameplay {
namespace {

// The pass over a cluster's instances: quarries and triggers made by the
// cluster are found by their exact classes.
TEST(TriggerPassOverClusters, FindsQuarriesAndTriggersInTheCluster) {
  PCluster cluster;
  const auto make = [&cluster](PClassDescriptor& cls) {
    const PTypedObject made = cluster.create(&cls);
    EXPECT_NE(made.m_base, nullptr) << cls.m_name;
    return static_cast<uint8_t*>(made.m_base) - cls.m_offsetToBase;
  };
  auto* trigger = reinterpret_cast<PTrigger*>(make(PTrigger::staticClassDescriptor()));
  auto* receiver = reinterpret_cast<PTriggerReceiverComponent*>(make(PTriggerReceiverComponent::staticClassDescriptor()));
  auto* quarry = reinterpret_cast<PQuarryComponent*>(make(PQuarryComponent::staticClassDescriptor()));
  auto* entity = reinterpret_cast<PEntity*>(make(PEntity::staticClassDescriptor()));
  auto* matrix = reinterpret_cast<PWorldMatrix*>(make(PWorldMatrix::staticClassDescriptor()));
  auto* triggerMatrix = reinterpret_cast<PWorldMatrix*>(make(PWorldMatrix::staticClassDescriptor()));
  ASSERT_TRUE(trigger != nullptr && receiver != nullptr && quarry != nullptr && entity != nullptr);
  EXPECT_TRUE(trigger->isTriggerType("UnsetTrigger"));
  EXPECT_TRUE(trigger->m_enabled);
  trigger->m_localToWorldMatrix = triggerMatrix;
  ASSERT_EQ(trigger->addReceiver(receiver), kResultOk);
  entity->setWorldMatrix(matrix);
  ASSERT_EQ(entity->addComponent(*quarry), kResultOk);
  for (int k = 0; k < 3; ++k) {
    quarry->m_min.m_elements[k] = -0.1f;
    quarry->m_size.m_elements[k] = 0.2f;
  }
  matrix->m_matrix[2][0] = 3.0f;
  quarry->m_previousLocalToWorldMatrix = *matrix;
  PCluster* clusters[] = {&cluster};
  updateTriggers(clusters, 1, nullptr);
  EXPECT_EQ(receiver->m_entryCount, 0u);
  matrix->m_matrix[2][0] = 0.3f;
  updateTriggers(clusters, 1, nullptr);
  EXPECT_EQ(receiver->m_entryCount, 1u);
  EXPECT_EQ(quarry->m_previousLocalToWorldMatrix.m_matrix[2][0], 0.3f);
  entity->setWorldMatrix(nullptr);
  cluster.destroyInstanceLists();
}

} // namespace
} // namespace Radad::PGameplay

namespace Radad::PGameplay {
namespace {

TEST(TriggerReceiverArray, DescriptorAndLoadedStorage) {
  PClassDescriptor& d = receiverArrayDescriptor();
  d.registerClass();
  EXPECT_STREQ(d.m_name, "PSharray<PTriggerReceiverComponent *>");
  EXPECT_EQ(d.m_size, 16u);
  EXPECT_EQ(d.m_alignment, 8u);
  PClassDataMember* storage = d.firstDataMember();
  ASSERT_NE(storage, nullptr);
  EXPECT_STREQ(storage->m_name, "m_u");
  PClassDataMember* count = d.nextDataMember(storage);
  ASSERT_NE(count, nullptr);
  EXPECT_STREQ(count->m_name, "m_count");
  PTrigger::staticClassDescriptor().registerClass();
  EXPECT_NE(PTrigger::staticClassDescriptor().findDataMember("m_triggerReceivers"), nullptr);

  auto* array = static_cast<PClassDataMemberArray*>(storage);
  PTriggerReceiverComponent receivers[3];
  PTriggerReceiverComponent* loaded[3] = {&receivers[0], &receivers[1], &receivers[2]};
  PTrigger trigger;
  auto* base = reinterpret_cast<uint8_t*>(&trigger.m_triggerReceivers);
  // One element goes into the inline word.
  ASSERT_EQ(array->setElements(base, loaded + 1, 1), kResultOk);
  EXPECT_EQ(trigger.m_triggerReceivers.countWord(), 1u);
  EXPECT_EQ(*trigger.m_triggerReceivers.element(0), &receivers[1]);
  EXPECT_EQ(array->getCount(base), 1u);
  // More are borrowed: the loaded storage is used in place and never freed.
  ASSERT_EQ(array->setElements(base, loaded, 3), kResultOk);
  EXPECT_TRUE(trigger.m_triggerReceivers.isBorrowed());
  EXPECT_EQ(trigger.m_triggerReceivers.element(2), &loaded[2]);
  EXPECT_EQ(array->getElements(base), static_cast<void*>(loaded));
  // addReceiver on a borrowed array makes owned storage of its own.
  PTriggerReceiverComponent extra;
  EXPECT_EQ(trigger.addReceiver(&receivers[0]), kResultDuplicate);
  ASSERT_EQ(trigger.addReceiver(&extra), kResultOk);
  EXPECT_FALSE(trigger.m_triggerReceivers.isBorrowed());
  EXPECT_EQ(trigger.m_triggerReceivers.count(), 4u);
  EXPECT_EQ(loaded[2], &receivers[2]);
}

} // namespace
} // namespace Radad::PGameplay
