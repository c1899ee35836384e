#include "engine/script/binder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/reflection/data_member.h"
#include "engine/reflection/reflection_test_fixtures.h"
#include "engine/script/script_test_state.h"
#include "engine/script/value_wrapper.h"

namespace Radad {
namespace {

using namespace ScriptTest;

// Live objects of the cluster, all classes.
uint32_t liveObjects(const PCluster& cluster) {
  uint32_t count = 0;
  for (PInstanceList* list = cluster.firstList(); list != nullptr; list = cluster.nextList(list)) {
    count += list->m_liveCount;
  }
  return count;
}

class BinderTest : public ::testing::Test {
protected:
  void SetUp() override {
    Fixtures::initializeTestRegistry();
    callTargetClass();
    m_binder.setReceiver(PTypedObject{static_cast<PBase*>(&m_target), &CallTarget::staticClassDescriptor()});
  }
  PResult bind(const char* method) {
    PString name = PCallerSupport::ownedString(method);
    m_binder.setMethod(name);
    releaseTaggedPointer(&name.m_buffer);
    return m_binder.updateMethod(m_cluster);
  }
  template <class T>
  void setArgument(uint32_t index, T value) {
    m_binder.getArgument(index).setValue(&value);
  }

  PCluster m_cluster;
  CallTarget m_target;
  PCallBinder m_binder;
};

TEST_F(BinderTest, CallPassesWrappedArgumentsAndKeepsTheResult) {
  ASSERT_EQ(0u, bind("firstAndFlag"));
  ASSERT_EQ(2u, m_binder.getArgumentCount());
  EXPECT_EQ(&PBinderValueWrapperInt32::staticClassDescriptor(), &m_binder.getArgumentContainerType(0));
  EXPECT_EQ(&PBinderValueWrapperBool::staticClassDescriptor(), &m_binder.getArgumentContainerType(1));
  EXPECT_EQ(&PBinderValueWrapperInt32::staticClassDescriptor(), m_binder.getReturnValueContainerType());
  setArgument<int32_t>(0, 40);
  setArgument<bool>(1, true);
  m_target.m_calls = 1;
  EXPECT_EQ(0u, m_binder.call());
  int32_t result;
  std::memcpy(&result, m_binder.m_returnValue->getValueAddress(), sizeof result);
  EXPECT_EQ(42, result);
  EXPECT_EQ(3u, liveObjects(m_cluster));

  // An object pointer argument: the wrapper hands out the object address.
  CallTarget other;
  ASSERT_EQ(0u, bind("other"));
  PBinderValueWrapper& pointer = m_binder.getArgument(0);
  EXPECT_TRUE(pointer.isPointer());
  EXPECT_EQ(&CallTarget::staticClassDescriptor(), pointer.getWrappedType());
  static_cast<PBinderValueWrapperPointer&>(pointer).m_pointer = &other;
  EXPECT_EQ(&other, pointer.getArgumentAddress());
  const int32_t before = m_target.m_calls;
  EXPECT_EQ(0u, m_binder.call());
  EXPECT_EQ(before + 1, m_target.m_calls);
  EXPECT_EQ(nullptr, m_binder.m_returnValue);  // object results get no wrapper
}

TEST_F(BinderTest, CallReportsSuccessWhateverTheMethodReturns) {
  ASSERT_EQ(0u, bind("report"));
  EXPECT_EQ(nullptr, m_binder.m_returnValue);  // "Radad::PResult" is not a wrapper kind
  m_target.m_reported = 9;
  EXPECT_EQ(0u, m_binder.call());
  EXPECT_EQ(1, m_target.m_calls);

  ASSERT_EQ(0u, bind("touch"));
  EXPECT_EQ(nullptr, m_binder.m_returnValue);
  EXPECT_EQ(nullptr, m_binder.getReturnValueContainerType());
  EXPECT_EQ(0u, m_binder.call());
  EXPECT_EQ(2, m_target.m_calls);

  m_binder.m_boundMethod->m_flags |= kCallableNotBindable;
  EXPECT_EQ(20u, m_binder.call());
  m_binder.m_boundMethod->m_flags &= ~kCallableNotBindable;

  PCallBinder unbound;
  EXPECT_EQ(1u, unbound.call());
}

TEST_F(BinderTest, RebindingKeepsMatchingWrappersAndCarriesValuesOver) {
  ASSERT_EQ(0u, bind("firstAndFlag"));
  setArgument<int32_t>(0, 17);
  setArgument<bool>(1, true);
  PBinderValueWrapper* first = &m_binder.getArgument(0);
  PBinderValueWrapper* result = m_binder.m_returnValue;
  ASSERT_EQ(0u, m_binder.updateMethod(m_cluster));
  EXPECT_EQ(first, &m_binder.getArgument(0));
  EXPECT_EQ(result, m_binder.m_returnValue);

  // Same first parameter type: the value follows into the new wrapper.
  ASSERT_EQ(0u, bind("first"));
  ASSERT_EQ(1u, m_binder.getArgumentCount());
  int32_t kept;
  std::memcpy(&kept, m_binder.getArgument(0).getValueAddress(), sizeof kept);
  EXPECT_EQ(17, kept);
  EXPECT_EQ(2u, liveObjects(m_cluster));  // the old wrappers are gone

  // Another type starts at zero.
  ASSERT_EQ(0u, bind("firstFloat"));
  float zero;
  std::memcpy(&zero, m_binder.getArgument(0).getValueAddress(), sizeof zero);
  EXPECT_EQ(0.0f, zero);
}

TEST_F(BinderTest, TextParametersRebuildOnEveryUpdate) {
  ASSERT_EQ(0u, bind("echo"));
  PBinderValueWrapper* text = &m_binder.getArgument(0);
  EXPECT_FALSE(text->isPointer());
  EXPECT_EQ(&PTypeDefault<PChar>::getType(), text->getWrappedType());
  const char* characters = "words";
  text->setValue(&characters);
  EXPECT_EQ(characters, text->getArgumentAddress());  // the text pointer itself
  EXPECT_EQ(0u, m_binder.call());
  EXPECT_EQ(characters, m_target.m_text);

  ASSERT_EQ(0u, m_binder.updateMethod(m_cluster));
  EXPECT_NE(nullptr, &m_binder.getArgument(0));
  const char* carried = nullptr;
  std::memcpy(&carried, m_binder.getArgument(0).getValueAddress(), sizeof carried);
  EXPECT_EQ(nullptr, carried);  // the text is not carried over
  EXPECT_EQ(2u, liveObjects(m_cluster));  // the new argument and text result wrappers only
}

TEST_F(BinderTest, FailedBindingsLeaveTheBinderUnbound) {
  struct Case {
    const char* method;
    PClassDescriptor* receiverClass;
    PResult expected;
  } cases[] = {
      {"integers", &CallTarget::staticClassDescriptor(), 0},  // eight parameters
      {"nine", &CallTarget::staticClassDescriptor(), 23},
      {"noSuchMethod", &CallTarget::staticClassDescriptor(), 19},
      {"", &CallTarget::staticClassDescriptor(), 19},
      {"first", nullptr, 19},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(0u, bind("first"));
    m_binder.m_receiver.m_class = c.receiverClass;
    EXPECT_EQ(c.expected, bind(c.method)) << c.method;
    if (c.expected != 0) {
      EXPECT_EQ(nullptr, m_binder.m_boundMethod);
      EXPECT_EQ(0u, m_binder.getArgumentCount());
      EXPECT_EQ(nullptr, m_binder.m_returnValue);
      EXPECT_EQ(nullptr, m_binder.m_cluster);
      EXPECT_EQ(0u, liveObjects(m_cluster)) << c.method;
    }
    m_binder.m_receiver.m_class = &CallTarget::staticClassDescriptor();
  }
  // Binds through a derived receiver's class chain.
  m_binder.m_receiver.m_class = &DerivedTarget::staticClassDescriptor();
  EXPECT_EQ(0u, bind("touch"));
}

TEST_F(BinderTest, ReleaseDeletesTheWrappersFromTheRecordedCluster) {
  ASSERT_EQ(0u, bind("firstAndFlag"));
  EXPECT_EQ(3u, liveObjects(m_cluster));
  m_binder.releaseBinding();
  EXPECT_EQ(0u, liveObjects(m_cluster));
  EXPECT_EQ(0u, m_binder.getArgumentCount());
  EXPECT_EQ(nullptr, m_binder.m_boundMethod);
  EXPECT_EQ(1u, m_binder.call());

  // Wrappers of another cluster survive a rebuild as objects of that cluster.
  PCluster other;
  ASSERT_EQ(0u, m_binder.updateMethod(other));
  ASSERT_EQ(0u, bind("first"));  // recorded cluster is `other`; new wrappers in m_cluster
  EXPECT_EQ(0u, liveObjects(other));
  EXPECT_EQ(2u, liveObjects(m_cluster));
}

TEST_F(BinderTest, HierarchyLookupsSearchTheClassThenItsBases) {
  const PClassDescriptor* derived = &DerivedTarget::staticClassDescriptor();
  PClassCallable* first = PClassDescriptor::findMethodInHierarchy(derived, "first");
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(&CallTarget::staticClassDescriptor(), first->m_owner);
  EXPECT_EQ(nullptr, PClassDescriptor::findMethodInHierarchy(derived, "noSuchMethod"));
  EXPECT_EQ(nullptr, PClassDescriptor::findMethodInHierarchy(derived, nullptr));
  EXPECT_EQ(nullptr, PClassDescriptor::findMethodInHierarchy(nullptr, "first"));
  EXPECT_EQ(nullptr, PClassDescriptor::findFunctionInHierarchy(derived, "first"));  // a method, not a function
  EXPECT_EQ(nullptr, PClassDescriptor::findFunctionInHierarchy(derived, nullptr));
}

TEST_F(BinderTest, CopyIntoClusterKeepsArgumentPositionsAroundAPointerWrapper) {
  ASSERT_EQ(0u, bind("sandwich"));
  ASSERT_EQ(3u, m_binder.getArgumentCount());
  setArgument<float>(0, 2.0f);
  setArgument<float>(2, 7.0f);
  CallTarget pointee;
  static_cast<PBinderValueWrapperPointer&>(m_binder.getArgument(1)).m_pointer = static_cast<PBase*>(&pointee);
  PCluster target;
  PCallBinder copy;
  copy.copyIntoCluster(m_binder, target);
  ASSERT_EQ(3u, copy.getArgumentCount());
  EXPECT_EQ(nullptr, copy.findArgument(1));
  EXPECT_EQ(1u, copy.call());  // nothing is called while an argument is missing
  EXPECT_EQ(0, m_target.m_calls);
  // Binding again makes a fresh pointer wrapper there and keeps both floats.
  ASSERT_EQ(0u, copy.updateMethod(target));
  ASSERT_NE(nullptr, copy.findArgument(1));
  float first;
  float last;
  std::memcpy(&first, copy.getArgument(0).getValueAddress(), sizeof first);
  std::memcpy(&last, copy.getArgument(2).getValueAddress(), sizeof last);
  EXPECT_EQ(2.0f, first);
  EXPECT_EQ(7.0f, last);
  static_cast<PBinderValueWrapperPointer&>(copy.getArgument(1)).m_pointer = static_cast<PBase*>(&pointee);
  EXPECT_EQ(0u, copy.call());
  EXPECT_EQ(2007.0, m_target.m_real);
  EXPECT_EQ(&pointee, m_target.m_typed.m_base);
}

TEST_F(BinderTest, CopyIntoClusterCopiesValuesAndSkipsPointerWrappers) {
  ASSERT_EQ(0u, bind("firstAndFlag"));
  setArgument<int32_t>(0, 5);
  setArgument<bool>(1, true);
  PCluster target;
  {
    PCallBinder copy;
    copy.copyIntoCluster(m_binder, target);
    ASSERT_EQ(2u, copy.getArgumentCount());
    EXPECT_NE(&m_binder.getArgument(0), &copy.getArgument(0));
    int32_t value;
    std::memcpy(&value, copy.getArgument(0).getValueAddress(), sizeof value);
    EXPECT_EQ(5, value);
    EXPECT_STREQ("firstAndFlag", copy.getMethod().c_str());
    EXPECT_NE(m_binder.getMethod().c_str(), copy.getMethod().c_str());
    EXPECT_EQ(3u, liveObjects(target));
    m_target.m_calls = 0;
    EXPECT_EQ(0u, copy.call());
    int32_t result;
    std::memcpy(&result, copy.m_returnValue->getValueAddress(), sizeof result);
    EXPECT_EQ(6, result);
  }
  EXPECT_EQ(0u, liveObjects(target));  // the copy's destructor released its wrappers

  Fixtures::MessageLog log;
  ASSERT_EQ(0u, bind("other"));
  PCallBinder copy;
  copy.copyIntoCluster(m_binder, target);
  ASSERT_EQ(1u, copy.getArgumentCount());  // the pointer wrapper's place is kept, empty
  EXPECT_EQ(nullptr, copy.findArgument(0));
  EXPECT_EQ(1u, copy.call());
  EXPECT_TRUE(log.contains("Class 'PBinderValueWrapperPointer' has no default constructor and cannot be allocated with "
                           "PCluster::create()\n"));
}

TEST_F(BinderTest, ScriptArgumentAccessorsCheckTheIndex) {
  ASSERT_EQ(0u, bind("firstAndFlag"));
  ScriptState script;
  lua_State* s = script;
  PClassDescriptor& cls = PCallBinder::staticClassDescriptor();
  cls.makeReady();
  for (const char* accessor : {"getArgument", "getArgumentBase", "getArgumentContainerType"}) {
    lua_settop(s, 0);
    pushObject(s, m_binder);
    lua_pushnumber(s, 1);
    ASSERT_EQ(1, script.call(callerOf(cls, accessor))) << accessor << script.m_error;
    ASSERT_NE(nullptr, PScripting::testRadadObject(s, -1));
    lua_settop(s, 0);
    pushObject(s, m_binder);
    lua_pushnumber(s, 2);
    EXPECT_EQ(-1, script.call(callerOf(cls, accessor))) << accessor;
    EXPECT_EQ("Argument index 2 is out of range for a binder with 2 arguments\n", script.m_error);
    // A missing index is index 0, refused by a binder without arguments.
    PCallBinder unbound;
    lua_settop(s, 0);
    pushObject(s, unbound);
    EXPECT_EQ(-1, script.call(callerOf(cls, accessor))) << accessor;
    EXPECT_EQ("Argument index 0 is out of range for a binder with 0 arguments\n", script.m_error);
  }
  lua_settop(s, 0);
  pushObject(s, m_binder);
  lua_pushnumber(s, 1);
  ASSERT_EQ(1, script.call(callerOf(cls, "getArgument")));
  EXPECT_EQ(static_cast<PBase*>(&m_binder.getArgument(1)), PScripting::testRadadObject(s, -1)->m_base);

  // Native callers are refused an index out of range.
  const uint32_t index = 7;
  void* arguments[] = {const_cast<uint32_t*>(&index)};
  void* result = nullptr;
  EXPECT_FALSE(callerOf(cls, "getArgument").invoke(static_cast<PBase*>(&m_binder), arguments, &result));
  EXPECT_EQ(0u, callByRecord(cls.findOwnMethod("getArgument"), static_cast<PBase*>(&m_binder),
                             makeTypeWord(&PBinderValueWrapper::staticClassDescriptor(), true), 7u));
  EXPECT_EQ(reinterpret_cast<uint64_t>(&m_binder.getArgument(0)),
            callByRecord(cls.findOwnMethod("getArgument"), static_cast<PBase*>(&m_binder),
                         makeTypeWord(&PBinderValueWrapper::staticClassDescriptor(), true), 0u));
}

TEST_F(BinderTest, ScriptsEditAndCallABinder) {
  ScriptState script;
  lua_State* s = script;
  PCallBinder::staticClassDescriptor().makeReady();
  PCallBinder binder;
  pushObject(s, binder);
  lua_setglobal(s, "binder");
  pushObject(s, m_target);
  lua_setglobal(s, "target");
  PScripting::pushRadadObject(s, static_cast<PBase*>(&m_cluster), &PCluster::staticClassDescriptor());
  lua_setglobal(s, "cluster");
  const std::string error = script.run(R"(
    binder:setReceiver(target)
    binder:setMethod("first")
    result = binder:updateMethod(cluster)
    count = binder:getArgumentCount()
    called = binder:call()
    receiverMatches = binder:getReceiver() ~= nil
  )");
  ASSERT_EQ("", error);
  lua_getglobal(s, "result");
  EXPECT_EQ(0, lua_tonumber(s, -1));
  lua_getglobal(s, "count");
  EXPECT_EQ(1, lua_tonumber(s, -1));
  EXPECT_EQ(1, m_target.m_calls);
  EXPECT_STREQ("first", binder.getMethod().c_str());
  EXPECT_EQ(static_cast<PBase*>(&m_target), binder.m_receiver.m_base);
}

TEST_F(BinderTest, ClusterHoldingBindersAndTheirWrappersIsDestroyedCleanly) {
  PCallBinder::staticClassDescriptor().makeReady();
  {
    PCluster cluster;
    for (int i = 0; i < 2; ++i) {
      const PTypedObject made = cluster.create(&PCallBinder::staticClassDescriptor());
      ASSERT_NE(nullptr, made.m_base);
      auto* binder = static_cast<PCallBinder*>(static_cast<PBase*>(made.m_base));
      binder->setReceiver(PTypedObject{static_cast<PBase*>(&m_target), &CallTarget::staticClassDescriptor()});
      PString name = PCallerSupport::ownedString("firstAndFlag");
      binder->setMethod(name);
      releaseTaggedPointer(&name.m_buffer);
      ASSERT_EQ(0u, binder->updateMethod(cluster));
    }
    EXPECT_EQ(8u, liveObjects(cluster));
  }  // each binder's destructor deletes its wrappers from the cluster being destroyed
}

TEST_F(BinderTest, LoadedBindersAreBoundByTheListFixup) {
  PClassDescriptor& cls = PCallBinder::staticClassDescriptor();
  cls.makeReady();
  PInstanceList* list = m_cluster.allocateInstanceList(cls.m_size * 2, 2, &cls, 0);
  ASSERT_NE(nullptr, list);
  auto* binders = reinterpret_cast<PCallBinder*>(list->m_storage);
  for (int i = 0; i < 2; ++i) {
    ::new (&binders[i]) PCallBinder();
    binders[i].setReceiver(PTypedObject{static_cast<PBase*>(&m_target), &CallTarget::staticClassDescriptor()});
  }
  list->m_liveCount = 2;
  binders[0].m_method = PCallerSupport::ownedString("touch");
  binders[1].m_method = PCallerSupport::ownedString("nosuch");
  EXPECT_EQ(0u, cls.fixupInstanceList(list));
  EXPECT_NE(nullptr, binders[0].m_boundMethod);
  EXPECT_EQ(nullptr, binders[1].m_boundMethod);
}

} // namespace
} // namespace Radad
