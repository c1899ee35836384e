// The small reflected records and the glue edges they exercise: hidden
// members, a PBase part away from the object's start, classes without default
// constructor, array members and number narrowing.
#include "engine/script/reflected_records.h"

#include <gtest/gtest.h>

#include <cmath>

#include <lua5.2/lua.hpp>
#include <string>

#include "engine/cluster/cluster.h"
#include "engine/reflection/class_descriptor.h"
#include "engine/reflection/cluster_create.h"
#include "engine/reflection/container_classes.h"
#include "engine/reflection/data_member.h"
#include "engine/script/callers.h"
#include "engine/script/script_test_state.h"
#include "engine/script/script_test_support.h"
#include "engine/script/scripting.h"

namespace Radad {
namespace {

using PGeometry::PFaceTopology;
using PVr::PVrTrackerWin32;

class RecordTest : public ::testing::Test {
protected:
  void SetUp() override {
    PFaceTopology::staticClassDescriptor().registerClass();
    PVrTrackerWin32::staticClassDescriptor().registerClass();
    PBindableVariable::staticClassDescriptor().registerClass();
    PScripting::registerObjectBinding(m_script);
  }
  ScriptTest::ScriptState m_script;
};

TEST_F(RecordTest, FaceTopologyMembersAreHiddenButTheObjectTravels) {
  PFaceTopology topology;
  ASSERT_EQ(kResultOk, topology.m_faceVertices.resize(3));
  void* address = &topology;
  PFaceTopology::staticClassDescriptor().putPointerToScriptContext(m_script, &address);
  lua_setglobal(m_script, "topology");
  struct Case {
    const char* chunk;
    const char* error;
  } cases[] = {
      {"local n = topology.m_faceVertices", "Member 'm_faceVertices' from 'PFaceTopology' is hidden"},
      {"topology.m_faceVertexStart = {}", "Member 'm_faceVertexStart' from 'PFaceTopology' is hidden"},
      {"local s = topology.m_meshSegment", "Member 'm_meshSegment' from 'PFaceTopology' is hidden"},
      {"held = topology same = held == topology", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.error, m_script.run(c.chunk)) << c.chunk;
  }
  lua_getglobal(m_script, "same");
  EXPECT_TRUE(lua_toboolean(m_script, -1));
  lua_settop(m_script, 0);

  // A value read copies both arrays into new storage.
  PFaceTopology copy;
  lua_getglobal(m_script, "topology");
  PFaceTopology::staticClassDescriptor().getValueFromScriptContext(m_script, &copy);
  EXPECT_EQ(3u, copy.m_faceVertices.count());
  EXPECT_NE(copy.m_faceVertices.data(), topology.m_faceVertices.data());
  EXPECT_STREQ("PArray<PUInt32>", wordArrayDescriptor(nullptr).m_name);
}

TEST_F(RecordTest, ArrayMembersResizeOnlyWhenTheCountChanges) {
  PFaceTopology topology;
  auto* member = PFaceTopology::staticClassDescriptor().findDataMember("m_faceVertices")->asArray();
  ASSERT_NE(nullptr, member);
  void* base = static_cast<PBase*>(&topology);
  ASSERT_EQ(kResultOk, member->resize(base, 4));
  const void* storage = topology.m_faceVertices.data();
  topology.m_faceVertices[3] = 9;
  EXPECT_EQ(kResultOk, member->resize(base, 4));
  EXPECT_EQ(storage, topology.m_faceVertices.data());
  ASSERT_EQ(kResultOk, member->resize(base, 6));
  EXPECT_EQ(9u, topology.m_faceVertices[3]);
  EXPECT_EQ(0u, topology.m_faceVertices[5]);
  EXPECT_EQ(kResultOk, member->resize(base, 0));
  EXPECT_EQ(nullptr, topology.m_faceVertices.data());
  uint32_t borrowed[2] = {1, 2};
  EXPECT_EQ(kResultOutOfRange, member->setElements(base, borrowed, -1));
  EXPECT_EQ(kResultOk, member->setElements(base, borrowed, 2));
  EXPECT_TRUE(topology.m_faceVertices.isBorrowed());
}

TEST_F(RecordTest, TrackersTravelByTheirBasePartAndRefuseClusterCreation) {
  PVrTrackerWin32 tracker(3);
  void* address = &tracker;
  PVrTrackerWin32::staticClassDescriptor().putPointerToScriptContext(m_script, &address);
  const PScripting::PRadadObject* datum = PScripting::testRadadObject(m_script, -1);
  ASSERT_NE(nullptr, datum);
  EXPECT_EQ(static_cast<PBase*>(&tracker), datum->m_base);
  void* back = nullptr;
  PVrTrackerWin32::staticClassDescriptor().getPointerFromScriptContext(m_script, &back);
  EXPECT_EQ(&tracker, back);
  EXPECT_TRUE(PVrTrackerWin32::staticClassDescriptor().hasFlags(kClassNoDefaultConstructor));
  EXPECT_FALSE(PVrTrackerWin32::staticClassDescriptor().hasFlags(kClassAbstract));

  PCluster cluster;
  ScriptTest::CapturedMessages messages;
  EXPECT_EQ(nullptr, clusterCreate<PVrTrackerWin32>(cluster));
  EXPECT_EQ("Class 'PVrTrackerWin32' has no default constructor and cannot be allocated with PCluster::create()\n",
            messages.at(1));
  PBindableVariable* variable = clusterCreate<PBindableVariable>(cluster);
  ASSERT_NE(nullptr, variable);
  EXPECT_EQ(0.0f, variable->m_value);
}

TEST_F(RecordTest, NumbersCrossAsSinglePrecision) {
  struct Case {
    double value;
    double arrives;
  } cases[] = {{0.1, static_cast<double>(0.1f)}, {16777217.0, 16777216.0}, {1e300, HUGE_VAL}, {-2.5, -2.5}};
  for (const Case& c : cases) {
    PCallerSupport::pushResult<double>(m_script, c.value);
    EXPECT_EQ(c.arrives, lua_tonumber(m_script, -1)) << c.value;
    lua_settop(m_script, 0);
  }
}

} // namespace
} // namespace Radad
