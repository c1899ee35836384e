#include "engine/animation/value_getter.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/reflection/data_member.h"
#include "engine/reflection/reflection_test_fixtures.h"
#include "engine/script/binder.h"
#include "engine/script/script_test_state.h"
#include "engine/script/value_wrapper.h"

namespace Radad {
namespace {

int32_t int32At(const void* address) {
  int32_t value;
  std::memcpy(&value, address, sizeof value);
  return value;
}

TEST(ValueGetter, CallBinderGivesItsResultOnlyWhenTheCallSucceeds) {
  Fixtures::initializeTestRegistry();
  ScriptTest::callTargetClass();
  PCluster cluster;
  ScriptTest::CallTarget target;
  PCallBinder binder;
  PValueGetter getter;
  EXPECT_EQ(getter.getValue(), nullptr);  // no binder at all

  getter.m_callBinder = &binder;
  EXPECT_EQ(getter.getValue(), nullptr);  // unbound: the call fails

  binder.setReceiver(PTypedObject{static_cast<PBase*>(&target), &ScriptTest::CallTarget::staticClassDescriptor()});
  // A string word's low bit is its ownership tag: the text must be 2-aligned.
  alignas(2) static const char kMethodName[] = "firstAndFlag";
  PString name;
  name.m_buffer = reinterpret_cast<uintptr_t>(kMethodName);
  binder.setMethod(name);
  ASSERT_EQ(binder.updateMethod(cluster), kResultOk);
  const int32_t first = 40;
  const bool flag = true;
  binder.getArgument(0).setValue(&first);
  binder.getArgument(1).setValue(&flag);
  target.m_calls = 1;
  PBinderValueWrapper* value = getter.getValue();
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value, binder.m_returnValue);
  EXPECT_EQ(int32At(value->getValueAddress()), 42);
  EXPECT_EQ(target.m_calls, 2);
}

TEST(ValueGetter, MemberBinderCopiesTheMemberIntoItsResult) {
  Fixtures::initializeTestRegistry();
  PClassDescriptor& cls = Fixtures::Plain::staticClassDescriptor();
  Fixtures::Plain object;
  object.m_count = 17;
  PCluster cluster;
  PBinderValueWrapper* result = PBinderValueWrapper::createForType(
      makeTypeWord(&PTypeDefault<PInt32>::getType(), false), cluster);
  ASSERT_NE(result, nullptr);

  PMemberBinder binder;
  PValueGetter getter;
  getter.m_memberBinder = &binder;
  EXPECT_EQ(getter.getValue(), nullptr);  // nothing bound

  binder.m_target = PTypedObject{static_cast<PBase*>(&object), &cls};
  binder.m_boundMember = cls.findDataMember("m_count");
  ASSERT_NE(binder.m_boundMember, nullptr);
  binder.m_returnValue = result;
  EXPECT_EQ(getter.getValue(), result);
  EXPECT_EQ(int32At(result->getValueAddress()), 17);
  object.m_count = -3;
  getter.getValue();
  EXPECT_EQ(int32At(result->getValueAddress()), -3);
}

} // namespace
} // namespace Radad
