#include "game/data/game_components.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/reflection/class_descriptor.h"
#include "engine/reflection/data_member.h"
#include "engine/reflection/namespace.h"
#include "engine/script/callers.h"

namespace {

using Radad::PClassDescriptor;

struct MemberRow {
  const char* name;
  const char* type;
  int32_t offset;
};

struct ClassRow {
  const char* name;
  uint32_t size;
  std::vector<MemberRow> members;
  std::vector<const char*> methods;
};

// The instance images as the cluster format lays them out, written from the
// format and not from the classes.
const std::vector<ClassRow>& expectedClasses() {
  static const std::vector<ClassRow> rows = {
      {"GimmickObjectParam",
       64,
       {{"GimmickID", "PInt32", 24},
        {"GimmickType", "PUInt16", 28},
        {"GimmickStatus", "PChar", 30},
        {"InitialAnime", "PChar", 31},
        {"InitialCollision", "PInt32", 32},
        {"InitialVisible", "PInt32", 36},
        {"LoopAnim", "PInt32", 40},
        {"CircleButtonResponse", "PInt32", 44},
        {"SaveInitTech", "PInt32", 48},
        {"CursorYHeight", "PInt32", 52},
        {"GeneralVar1", "PInt32", 56},
        {"GeneralVar2", "PInt32", 60}},
       {"getGimmickId", "getGimmickType", "getGimmickStatus", "getInitialAnime", "getInitialCollision",
        "getInitialVisible", "getLoopAnim", "getCircleButtonResponse", "getSaveInitTech", "getCursorYHeight",
        "getGeneralVar1", "getGeneralVar2"}},
      {"MAtmosphericComponent",
       40,
       {{"m_uniqueId", "PUInt32", 24},
        {"m_type", "PUInt32", 28},
        {"m_density", "float", 32},
        {"m_colorR", "PUInt8", 36},
        {"m_colorG", "PUInt8", 37},
        {"m_colorB", "PUInt8", 38},
        {"m_colorA", "PUInt8", 39}},
       {"getUniqueId", "setUniqueId", "getType", "setType", "getDensity", "setDensity", "getColor", "setColor"}},
      {"ClimbingPointComponent", 32, {{"m_bActive", "bool", 24}, {"m_ClimbingId", "PUInt32", 28}},
       {"getActive", "getClimbingId"}},
      {"AreaNameComponent", 32, {{"m_Id", "PInt32", 24}}, {"getId"}},
      {"QuestAreaComponent", 32, {{"AreaId", "PInt32", 24}}, {"getAreaId"}},
      {"GatherPointComponent", 32, {{"m_id", "PInt32", 24}}, {"getId"}},
      {"NpcScheduleAreaComponent", 32, {{"m_Id", "PInt32", 24}, {"m_Attribute", "PInt32", 28}},
       {"getId", "getAttribute"}},
      {"NpcScheduleCoreComponent", 40, {{"m_Id", "PInt32", 24}, {"m_ChairId", "PInt32", 28}, {"m_PairId", "PInt32", 32}},
       {"getId", "getChairId", "getPairId"}},
      {"VesharArtsCompornent", 32, {{"type", "PUInt8", 24}, {"attack", "float", 28}}, {"GetType", "GetAttack"}},
      {"MIndoorBoundsComponent", 24, {}, {}},
      {"Test01Component",
       40,
       {{"m_string", "PString", 24}, {"m_numeric1", "PUInt32", 32}, {"m_numeric2", "PUInt32", 36}},
       {"getString", "setString", "getNumeric1", "setNumeric1", "getNumeric2", "setNumeric2"}},
  };
  return rows;
}

std::vector<const Radad::PClassDataMember*> ownMembers(const PClassDescriptor& d) {
  std::vector<const Radad::PClassDataMember*> members;
  for (const Radad::PClassDataMember* m = d.firstDataMember(); m != nullptr; m = d.nextDataMember(m)) {
    members.push_back(m);
  }
  return members;
}

std::vector<std::string> ownMethods(const PClassDescriptor& d) {
  std::vector<std::string> names;
  const auto* head = &d.m_methods;
  for (const auto* link = head->m_next; link != head; link = link->m_next) {
    names.push_back(static_cast<const Radad::PClassCallable*>(link)->m_name);
  }
  return names;
}

Radad::PCaller* methodCaller(const PClassDescriptor& d, const char* name) {
  Radad::PClassCallable* record = d.findOwnMethod(name);
  return record != nullptr ? record->m_caller : nullptr;
}

class GameComponentsTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    gameRegisterMapComponentClasses();
    gameRegisterCustomComponentClasses();
  }
};

TEST_F(GameComponentsTest, DescriptorsMatchTheClusterImagesInOrder) {
  const std::vector<ClassRow>& rows = expectedClasses();
  ASSERT_EQ(rows.size(), static_cast<size_t>(kGameComponentClassCount));
  for (int32_t i = 0; i < kGameComponentClassCount; ++i) {
    const ClassRow& row = rows[static_cast<size_t>(i)];
    PClassDescriptor& d = gameComponentDescriptor(i);
    SCOPED_TRACE(row.name);
    EXPECT_STREQ(d.m_name, row.name);
    EXPECT_EQ(d.m_size, row.size);
    EXPECT_EQ(d.m_alignment, 8u);
    EXPECT_EQ(d.m_parent, &Radad::PComponent::staticClassDescriptor());
    EXPECT_EQ(d.m_namespace, &Radad::GetGlobalNamespace());
    EXPECT_FALSE(d.hasFlags(Radad::kClassAbstract));
    EXPECT_TRUE(d.hasFlags(Radad::kClassRegistered));
    EXPECT_EQ(Radad::findClassByName(row.name), static_cast<Radad::PType*>(&d));
    if (i > 0) {
      // Class ids follow the order of construction.
      EXPECT_GT(d.m_runtimeClassId, gameComponentDescriptor(i - 1).m_runtimeClassId);
    }
    const auto members = ownMembers(d);
    ASSERT_EQ(members.size(), row.members.size());
    for (size_t m = 0; m < members.size(); ++m) {
      EXPECT_STREQ(members[m]->m_name, row.members[m].name);
      EXPECT_STREQ(members[m]->m_type->m_name, row.members[m].type) << row.members[m].name;
      EXPECT_EQ(members[m]->m_offset, row.members[m].offset) << row.members[m].name;
      EXPECT_EQ(members[m]->m_flags, 0u);
    }
    const auto methods = ownMethods(d);
    ASSERT_EQ(methods.size(), row.methods.size());
    for (size_t m = 0; m < methods.size(); ++m) {
      EXPECT_EQ(methods[m], row.methods[m]);
    }
  }
}

template <class C, class F>
int32_t offsetIn(F C::*field) {
  static C object;
  return static_cast<int32_t>(reinterpret_cast<const uint8_t*>(&(object.*field)) -
                              reinterpret_cast<const uint8_t*>(&object));
}

TEST_F(GameComponentsTest, CompiledLayoutAgreesWithTheImages) {
  using namespace Map;
  EXPECT_EQ(offsetIn(&Gimmick::GimmickObjectParam::GimmickStatus), 30);
  EXPECT_EQ(offsetIn(&Gimmick::GimmickObjectParam::InitialCollision), 32);
  EXPECT_EQ(offsetIn(&Gimmick::GimmickObjectParam::GeneralVar2), 60);
  EXPECT_EQ(offsetIn(&MAtmospheric::MAtmosphericComponent::m_density), 32);
  EXPECT_EQ(offsetIn(&MAtmospheric::MAtmosphericComponent::m_colorA), 39);
  EXPECT_EQ(offsetIn(&ClimbingPoint::ClimbingPointComponent::m_ClimbingId), 28);
  EXPECT_EQ(offsetIn(&MapNpcSchedule::NpcScheduleCoreComponent::m_PairId), 32);
  EXPECT_EQ(offsetIn(&MapVesharArts::VesharArtsCompornent::attack), 28);
  EXPECT_EQ(offsetIn(&CustomComponent::Test01Component::m_numeric2), 36);
  // Every member a descriptor names reads the same bytes as the field.
  Gimmick::GimmickObjectParam gimmick;
  gimmick.CursorYHeight = 77;
  const Radad::PClassDataMember* member = gameComponentDescriptor(0).findDataMember("CursorYHeight");
  ASSERT_NE(member, nullptr);
  int32_t read = 0;
  std::memcpy(&read, member->fieldAddress(static_cast<Radad::PBase*>(&gimmick)), sizeof(read));
  EXPECT_EQ(read, 77);
}

TEST_F(GameComponentsTest, ArtsImageBytesReadAsTypeAndAttack) {
  const uint8_t image[8] = {0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC8, 0x42};
  Map::MapVesharArts::VesharArtsCompornent arts;
  std::memcpy(reinterpret_cast<uint8_t*>(&arts) + 24, image, sizeof(image));
  EXPECT_EQ(arts.GetType(), 3);
  EXPECT_EQ(arts.GetAttack(), 100.0f);
  // And through the reflected callers, as a script would call them.
  const PClassDescriptor& d = Map::MapVesharArts::VesharArtsCompornent::staticClassDescriptor();
  uint8_t type = 0;
  float attack = 0.0f;
  ASSERT_NE(methodCaller(d, "GetType"), nullptr);
  EXPECT_TRUE(methodCaller(d, "GetType")->invoke(static_cast<Radad::PBase*>(&arts), nullptr, &type));
  EXPECT_TRUE(methodCaller(d, "GetAttack")->invoke(static_cast<Radad::PBase*>(&arts), nullptr, &attack));
  EXPECT_EQ(type, 3);
  EXPECT_EQ(attack, 100.0f);
}

TEST_F(GameComponentsTest, IndoorBoundsHasNoMembersOrMethods) {
  const PClassDescriptor& d = Map::MSystem::MIndoorBoundsComponent::staticClassDescriptor();
  EXPECT_EQ(d.firstDataMember(), nullptr);
  EXPECT_TRUE(ownMethods(d).empty());
  EXPECT_EQ(d.m_size, 24u);
  EXPECT_TRUE(d.hasFlags(Radad::kClassRegistered));
  EXPECT_EQ(Radad::findClassByName("MIndoorBoundsComponent"), static_cast<const Radad::PType*>(&d));
}

TEST_F(GameComponentsTest, RegisteringTwiceAddsNothing) {
  std::vector<size_t> members;
  std::vector<size_t> methods;
  for (int32_t i = 0; i < kGameComponentClassCount; ++i) {
    members.push_back(ownMembers(gameComponentDescriptor(i)).size());
    methods.push_back(ownMethods(gameComponentDescriptor(i)).size());
  }
  gameRegisterMapComponentClasses();
  gameRegisterCustomComponentClasses();
  for (int32_t i = 0; i < kGameComponentClassCount; ++i) {
    gameComponentDescriptor(i).registerClass();
  }
  for (int32_t i = 0; i < kGameComponentClassCount; ++i) {
    EXPECT_EQ(ownMembers(gameComponentDescriptor(i)).size(), members[static_cast<size_t>(i)]) << i;
    EXPECT_EQ(ownMethods(gameComponentDescriptor(i)).size(), methods[static_cast<size_t>(i)]) << i;
  }
}

TEST_F(GameComponentsTest, EachConstructorNamesItsOwnClass) {
  EXPECT_EQ(Gimmick::GimmickObjectParam().m_componentType, &gameComponentDescriptor(0));
  EXPECT_EQ(Map::MSystem::MIndoorBoundsComponent().m_componentType, &gameComponentDescriptor(9));
  EXPECT_EQ(CustomComponent::Test01Component().m_componentType, &gameComponentDescriptor(10));
  const Map::MAtmospheric::MAtmosphericComponent atmospheric;
  EXPECT_EQ(atmospheric.m_colorR, 255);
  EXPECT_EQ(atmospheric.m_colorA, 255);
}

TEST_F(GameComponentsTest, AtmosphericColourThroughItsCallers) {
  Map::MAtmospheric::MAtmosphericComponent atmospheric;
  const PClassDescriptor& d = Map::MAtmospheric::MAtmosphericComponent::staticClassDescriptor();
  Radad::Vector4 color;
  color.setX(1.2f).setY(0.5f).setZ(-0.1f).setW(1.0f);
  void* arguments[] = {&color};
  methodCaller(d, "setColor")->invoke(static_cast<Radad::PBase*>(&atmospheric), arguments, nullptr);
  EXPECT_EQ(atmospheric.m_colorR, 255);
  EXPECT_EQ(atmospheric.m_colorG, 127);
  EXPECT_EQ(atmospheric.m_colorB, 0);
  EXPECT_EQ(atmospheric.m_colorA, 255);
  Radad::Vector4 read;
  EXPECT_TRUE(methodCaller(d, "getColor")->invoke(static_cast<Radad::PBase*>(&atmospheric), nullptr, &read));
  EXPECT_FLOAT_EQ(read.m_elements[0], 1.0f);
  EXPECT_NEAR(read.m_elements[1], 0.498f, 0.001f);
  EXPECT_FLOAT_EQ(read.m_elements[2], 0.0f);
  EXPECT_FLOAT_EQ(read.m_elements[3], 1.0f);
  // A NaN lane gives 0 rather than an undefined conversion.
  Radad::Vector4 odd;
  odd.setX(std::nanf("")).setY(2.0f).setZ(0.0f).setW(0.5f);
  atmospheric.setColor(odd);
  EXPECT_EQ(atmospheric.m_colorR, 0);
  EXPECT_EQ(atmospheric.m_colorG, 255);
  EXPECT_EQ(atmospheric.m_colorA, 127);

  float density = 0.25f;
  void* densityArgument[] = {&density};
  methodCaller(d, "setDensity")->invoke(static_cast<Radad::PBase*>(&atmospheric), densityArgument, nullptr);
  float readDensity = 0.0f;
  EXPECT_TRUE(methodCaller(d, "getDensity")->invoke(static_cast<Radad::PBase*>(&atmospheric), nullptr, &readDensity));
  EXPECT_EQ(readDensity, 0.25f);
}

TEST_F(GameComponentsTest, TestComponentOwnsTheTextItIsGiven) {
  CustomComponent::Test01Component component;
  const PClassDescriptor& d = CustomComponent::Test01Component::staticClassDescriptor();
  {
    Radad::PString text = Radad::PCallerSupport::ownedString("lantern");
    void* arguments[] = {&text};
    methodCaller(d, "setString")->invoke(static_cast<Radad::PBase*>(&component), arguments, nullptr);
    Radad::releaseTaggedPointer(&text.m_buffer);
  }
  ASSERT_NE(component.m_string.c_str(), nullptr);
  EXPECT_STREQ(component.m_string.c_str(), "lantern");
  // A copy has its own text.
  CustomComponent::Test01Component copy = component;
  EXPECT_NE(copy.m_string.c_str(), component.m_string.c_str());
  EXPECT_STREQ(copy.m_string.c_str(), "lantern");

  uint32_t value = 41;
  void* arguments[] = {&value};
  methodCaller(d, "setNumeric2")->invoke(static_cast<Radad::PBase*>(&component), arguments, nullptr);
  uint32_t read = 0;
  EXPECT_TRUE(methodCaller(d, "getNumeric2")->invoke(static_cast<Radad::PBase*>(&component), nullptr, &read));
  EXPECT_EQ(read, 41u);
  EXPECT_EQ(component.m_numeric1, 0u);
}

} // namespace
