// The script scheduler: phase balancing, intervals, run-once queues, removal
// and queueing during a run, pooled contexts and executeNow.
#include "engine/script/scheduler.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <lua5.2/lua.hpp>

#include "engine/reflection/builtin_types.h"
#include "engine/reflection/class_templates.h"
#include "engine/reflection/data_member.h"
#include "engine/script/script.h"
#include "engine/script/script_test_support.h"
#include "engine/script/scripting.h"

namespace Radad {
namespace {

using PScripting::PScheduler;
using PScripting::PScript;
using ScriptTest::CapturedMessages;

struct Owner : PBase {
  int32_t m_count = 0;
  static PClassDescriptor& staticClassDescriptor();
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
void registerOwner(PClassDescriptor& d) {
  static PClassDataMember count(d, PTypeDefault<PInt32>::getType(), "m_count", offsetof(Owner, m_count), 0);
}
#pragma GCC diagnostic pop

PClassDescriptor& Owner::staticClassDescriptor() {
  static PClassDescriptorConcrete<Owner> d("SchedulerTestOwner", registerOwner);
  return d;
}

constexpr const char* kSource = R"(
function tick(owner) owner.m_count = owner.m_count + 1 end
function fail(owner) error('broken') end
function removeSelf(owner)
  owner.m_count = owner.m_count + 1
  Radad.PScheduler.GetCurrentScheduler():removeScript(Radad.PScheduler.GetCurrentScript(), owner, 'removeSelf')
end
function queueTick(owner) owner.m_count = owner.m_count + 100 queueFromScript(owner) end
function adopt(owner)
  local scheduler = Radad.PScheduler.GetCurrentScheduler()
  added = scheduler:addScript(Radad.PScheduler.GetCurrentScript(), owner, 'tick', 3)
  missing = scheduler:removeScript(Radad.PScheduler.GetCurrentScript(), owner, 'nothing')
end
function fresh(owner) seen = (seen or 0) + 1 owner.m_count = owner.m_count * 10 + seen end
)";

PScheduler* g_scheduler = nullptr;
PScript* g_script = nullptr;

// queueFromScript(owner): queues "tick" for the owner on the running scheduler.
int queueFromScript(lua_State* state) {
  const PScripting::PRadadObject* owner = PScripting::testRadadObject(state, 1);
  g_scheduler->queueScript(g_script, owner->m_base, &Owner::staticClassDescriptor(), "tick", state);
  return 0;
}

class SchedulerTest : public ::testing::Test {
protected:
  void SetUp() override {
    Owner::staticClassDescriptor().registerClass();
    PScheduler::staticClassDescriptor().registerClass();
    PScript::staticClassDescriptor().registerClass();
    ScriptTest::makeScript(m_script, kSource, "scheduled.lua");
    m_state = PScripting::RunScriptForRequire(&m_script, lua_newstate(PScripting::scriptAllocator, nullptr));
    ASSERT_NE(nullptr, m_state);
    lua_register(m_state, "queueFromScript", queueFromScript);
    g_scheduler = &m_scheduler;
    g_script = &m_script;
  }
  void TearDown() override {
    m_scheduler.clear();
    lua_close(m_state);
  }
  PResult add(Owner& owner, const char* name, uint32_t interval, bool privateState = true) {
    return m_scheduler.addScript(&m_script, &owner, &Owner::staticClassDescriptor(), name, interval,
                                 privateState ? m_state : nullptr);
  }
  void frames(int count) {
    for (int i = 0; i < count; ++i) {
      ASSERT_EQ(kResultOk, m_scheduler.update());
    }
  }

  PScript m_script;
  PScheduler m_scheduler;
  lua_State* m_state = nullptr;
};

TEST_F(SchedulerTest, PhasesSpreadEntriesOfOneInterval) {
  Owner owners[3];
  for (Owner& owner : owners) {
    ASSERT_EQ(kResultOk, add(owner, "tick", 2));
  }
  // Newest first: the third entry heads the list.
  const PScripting::PScheduledScript* entry = m_scheduler.periodicEntries();
  const uint16_t expected[] = {0, 1, 0};
  for (int i = 2; i >= 0; --i, entry = entry->m_next) {
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ(&owners[i], entry->m_object);
    EXPECT_EQ(expected[i], entry->m_phase) << i;
  }
  EXPECT_EQ(2, m_scheduler.phaseLoad(0));
  EXPECT_EQ(1, m_scheduler.phaseLoad(1));
  EXPECT_EQ(kResultOk, m_scheduler.removeScript(&m_script, &owners[0], ""));
  EXPECT_EQ(1, m_scheduler.phaseLoad(0));
  EXPECT_EQ(kResultNotFound, m_scheduler.removeScript(&m_script, &owners[0], "tick"));
}

TEST_F(SchedulerTest, IntervalsDecideHowOftenEntriesRun) {
  struct Case {
    uint32_t interval;
    int32_t runsIn600;
  } cases[] = {{0, 600}, {1, 600}, {300, 2}, {7, 85}};
  Owner owners[4];
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(kResultOk, add(owners[i], "tick", cases[i].interval));
  }
  frames(600);
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(cases[i].runsIn600, owners[i].m_count, 1) << cases[i].interval;
  }
  // Interval 0 set afterwards stops the entry without removing it.
  ASSERT_EQ(kResultOk, m_scheduler.setScriptInterval(&m_script, &owners[0], "tick", 0));
  const int32_t before = owners[0].m_count;
  frames(5);
  EXPECT_EQ(before, owners[0].m_count);
  EXPECT_EQ(kResultNotFound, add(owners[0], "missing", 1));
  EXPECT_EQ(kResultNullArgument, add(owners[0], nullptr, 1));
}

TEST_F(SchedulerTest, RemovalAndQueueingDuringARun) {
  Owner removed;
  Owner queued;
  ASSERT_EQ(kResultOk, add(removed, "removeSelf", 1));
  ASSERT_EQ(kResultOk, m_scheduler.queueScript(&m_script, &queued, &Owner::staticClassDescriptor(), "queueTick",
                                                m_state));
  frames(3);
  EXPECT_EQ(1, removed.m_count);     // flagged during its run, freed after the pass
  EXPECT_EQ(101, queued.m_count);    // the entry it queued ran in the same update
  EXPECT_EQ(nullptr, m_scheduler.periodicEntries());
  EXPECT_EQ(nullptr, m_scheduler.queuedEntries());
}

TEST_F(SchedulerTest, FailingRunsArePrintedWithTheSourceName) {
  Owner owner;
  ASSERT_EQ(kResultOk, add(owner, "fail", 1));
  CapturedMessages messages;
  frames(2);
  const std::string printed = messages.at(3);
  EXPECT_EQ(0u, printed.find("execute: lua_pcall failed - error code: 2\n"));
  EXPECT_NE(std::string::npos, printed.find("broken (scheduled.lua)\n"));
}

TEST_F(SchedulerTest, EntriesWithoutStateNeedAPooledContext) {
  Owner periodic;
  Owner once;
  ASSERT_EQ(kResultOk, add(periodic, "fresh", 1, false));
  ASSERT_EQ(kResultOk,
            m_scheduler.queueScript(&m_script, &once, &Owner::staticClassDescriptor(), "fresh", nullptr));
  {
    CapturedMessages messages;
    frames(3);
    EXPECT_EQ(0, periodic.m_count);
    EXPECT_EQ(0, once.m_count);
    // One line per entry: the queued run is dropped, the periodic one reported once.
    EXPECT_EQ("PScheduler: no script context free for 'fresh' (scheduled.lua); the run is dropped\n"
              "PScheduler: no script context free for 'fresh' (scheduled.lua); the entry does not run\n",
              messages.at(1));
  }
  EXPECT_EQ(kResultNotFound, m_scheduler.executeNow(&m_script, &once, &Owner::staticClassDescriptor(), "fresh",
                                                      nullptr));

  // An arena too small for a prepared state is refused, not a crash.
  {
    CapturedMessages quiet;
    EXPECT_EQ(kResultFailed, m_scheduler.setContextPool(1, 4096));
    EXPECT_EQ(0u, quiet.at(3).find("RunScriptForRequire: preparing the state failed\n"));
  }
  EXPECT_EQ(0u, m_scheduler.contextCount());
  ASSERT_EQ(kResultOk, m_scheduler.setContextPool(1, 1u << 20));
  frames(3);
  // Every run starts from the restored snapshot: "seen" is 1 each time.
  EXPECT_EQ(111, periodic.m_count);
  EXPECT_EQ(kResultOk, m_scheduler.executeNow(&m_script, &once, &Owner::staticClassDescriptor(), "fresh", nullptr));
  EXPECT_EQ(1, once.m_count);
  EXPECT_EQ(kResultNotFound, m_scheduler.executeNow(&m_script, &once, &Owner::staticClassDescriptor(), "", nullptr));
}

TEST_F(SchedulerTest, ScriptsAddAndRemoveEntriesThroughTheCurrentScheduler) {
  Owner owner;
  ASSERT_EQ(kResultOk, m_scheduler.queueScript(&m_script, &owner, &Owner::staticClassDescriptor(), "adopt", m_state));
  frames(1);
  lua_getglobal(m_state, "added");
  EXPECT_EQ(0, lua_tonumber(m_state, -1));
  lua_getglobal(m_state, "missing");
  EXPECT_EQ(19, lua_tonumber(m_state, -1));
  lua_settop(m_state, 0);
  const PScripting::PScheduledScript* entry = m_scheduler.periodicEntries();
  ASSERT_NE(nullptr, entry);
  EXPECT_EQ(&owner, entry->m_object);
  EXPECT_EQ(&Owner::staticClassDescriptor(), entry->m_class);
  EXPECT_EQ(3, entry->m_interval);
  EXPECT_EQ(nullptr, entry->m_privateState);  // entries added by scripts get no private state
}

TEST_F(SchedulerTest, TheFrameCounterAdvancesAndNothingIsCurrentOutsideARun) {
  const uint32_t before = PScheduler::frameCounter();
  ASSERT_EQ(kResultOk, m_scheduler.update());
  EXPECT_EQ(before == UINT32_MAX ? 1u : before + 1, PScheduler::frameCounter());
  EXPECT_EQ(nullptr, PScheduler::GetCurrentScheduler());
  EXPECT_EQ(nullptr, PScheduler::GetCurrentScript());
}

} // namespace
} // namespace Radad
