#include <gtest/gtest.h>

#include <mutex>

#include "engine/cluster/asset_reference.h"
#include "engine/reflection/container_classes.h"
#include "engine/reflection/reflection_test_fixtures.h"
#include "engine/script/script_test_state.h"

namespace Radad {
namespace {

using namespace ScriptTest;

struct CalledAsset : PBase {
  int32_t m_value = 3;
  static PClassDescriptor& staticClassDescriptor() {
    static PClassDescriptorConcrete<CalledAsset> d("ScriptCalledAsset", [](PClassDescriptor&) {});
    return d;
  }
};

// The script methods and functions of asset references, reached natively and
// from scripts through their generated callers.
class AssetReferenceCallerTest : public ::testing::Test {
protected:
  void SetUp() override {
    Fixtures::initializeTestRegistry();
    static std::once_flag once;
    std::call_once(once, [] {
      Fixtures::MessageLog quiet;
      registerAssetReferenceClasses();
      CalledAsset::staticClassDescriptor().registerClass();
      CalledAsset::staticClassDescriptor().makeReady();
    });
    const PResult locks = PAssetReference::createRegistryLocks();
    ASSERT_TRUE(locks == kResultOk || locks == kResultAlreadyCreated);
    m_asset = static_cast<CalledAsset*>(m_cluster.createObjects(1, &CalledAsset::staticClassDescriptor(), 0));
    ASSERT_NE(nullptr, m_asset);
  }

  PClassDescriptor& referenceClass() { return PAssetReference::staticClassDescriptor(); }
  PCaller& function(const char* name) { return *referenceClass().findOwnFunction(name)->m_caller; }
  static void* baseOf(PAssetReference* reference) { return static_cast<PBase*>(reference); }

  PCluster m_cluster;
  CalledAsset* m_asset = nullptr;
  ScriptState m_script;
};

TEST_F(AssetReferenceCallerTest, MethodsAnswerNativeCallsOnTheReferenceBase) {
  PAssetReference* reference =
      PAssetReference::create("callers#Asset", m_asset, &CalledAsset::staticClassDescriptor(), &m_cluster);
  ASSERT_NE(nullptr, reference);

  PTypedObject asset;
  EXPECT_TRUE(callerOf(referenceClass(), "getAsset").invoke(baseOf(reference), nullptr, &asset));
  EXPECT_EQ(m_asset, asset.m_base);
  EXPECT_EQ(&CalledAsset::staticClassDescriptor(), asset.m_class);

  const void* id = nullptr;
  EXPECT_TRUE(callerOf(referenceClass(), "getID").invoke(baseOf(reference), nullptr, &id));
  EXPECT_EQ(&reference->m_id, id);

  const void* type = nullptr;
  EXPECT_TRUE(callerOf(referenceClass(), "getAssetType").invoke(baseOf(reference), nullptr, &type));
  EXPECT_EQ(&CalledAsset::staticClassDescriptor(), type);
  EXPECT_FALSE(callerOf(referenceClass(), "getAssetType").invoke(nullptr, nullptr, &type));

  const char* text = "CALLERS#Asset";
  void* idArguments[] = {const_cast<char*>(text)};
  const void* found = nullptr;
  EXPECT_TRUE(function("GetAssetReferenceByID").invoke(nullptr, idArguments, &found));
  EXPECT_EQ(reference, found);
  void* assetArguments[] = {static_cast<PBase*>(m_asset)};
  found = nullptr;
  EXPECT_TRUE(function("GetAssetReferenceByAsset").invoke(nullptr, assetArguments, &found));
  EXPECT_EQ(reference, found);
}

TEST_F(AssetReferenceCallerTest, TypeWordsFollowTheDeclaredSignatures) {
  PClassDescriptor& cls = referenceClass();
  const PTypeWord receiver = makeTypeWord(&cls, true);
  EXPECT_EQ(receiver, callerOf(cls, "getID").getArgumentTypes()[0]);
  EXPECT_EQ(0u, callerOf(cls, "getID").getArgumentTypes()[1]);
  EXPECT_EQ(makeTypeWord(&stringClassDescriptor(), true), callerOf(cls, "getID").getReturnType());
  EXPECT_EQ(makeTypeWord(&typedObjectType(), false), callerOf(cls, "getAsset").getReturnType());
  EXPECT_EQ(makeTypeWord(&PClassDescriptor::staticClassDescriptor(), true), callerOf(cls, "getAssetType").getReturnType());

  const PTypeWord* byId = function("GetAssetReferenceByID").getArgumentTypes();
  EXPECT_EQ(makeTypeWord(&PTypeDefault<PChar>::getType(), true), byId[0]);
  EXPECT_EQ(0u, byId[1]);
  EXPECT_EQ(receiver, function("GetAssetReferenceByID").getReturnType());
  EXPECT_EQ(makeTypeWord(&PBase::staticClassDescriptor(), true), function("GetAssetReferenceByAsset").getArgumentTypes()[0]);
  EXPECT_EQ(receiver, function("GetAssetReferenceByAsset").getReturnType());
}

TEST_F(AssetReferenceCallerTest, ScriptsGetNilForMissingPartsAndErrorsForNonObjects) {
  lua_State* s = m_script;
  // A reference made without an asset or class: no asset and no class, never
  // a reference to nothing.
  PAssetReference* bare = PAssetReference::create("callers#Bare", nullptr, nullptr, &m_cluster);
  ASSERT_NE(nullptr, bare);
  for (const char* method : {"getAsset", "getAssetType"}) {
    SCOPED_TRACE(method);
    lua_settop(s, 0);
    PScripting::pushRadadObject(s, baseOf(bare), &referenceClass());
    ASSERT_EQ(1, m_script.call(callerOf(referenceClass(), method))) << m_script.m_error;
    EXPECT_TRUE(lua_isnil(s, -1));
  }

  // An object no reference names gives nil; a value that is no object raises
  // the reference accessor's error.
  CalledAsset unnamed;
  lua_settop(s, 0);
  PScripting::pushRadadObject(s, static_cast<PBase*>(&unnamed), &CalledAsset::staticClassDescriptor());
  ASSERT_EQ(1, m_script.call(function("GetAssetReferenceByAsset"))) << m_script.m_error;
  EXPECT_TRUE(lua_isnil(s, -1));
  lua_settop(s, 0);
  lua_pushnumber(s, 4);
  EXPECT_EQ(-1, m_script.call(function("GetAssetReferenceByAsset")));
  EXPECT_EQ("Object obtained from script was not a Radad Object when an object of type \"PBase\" was required.\n",
            m_script.m_error);

  // A nil receiver gives no results.
  lua_settop(s, 0);
  lua_pushnil(s);
  EXPECT_EQ(0, m_script.call(callerOf(referenceClass(), "getID")));
}

} // namespace
} // namespace Radad
