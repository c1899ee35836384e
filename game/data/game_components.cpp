#include "game/data/game_components.h"


#include "engine/reflection/class_templates.h"
#include "engine/reflection/container_classes.h"
#include "engine/reflection/data_member.h"
#include "engine/script/callers.h"

using Radad::PClassDataMember;
using Radad::PClassDescriptor;
using Radad::PClassDescriptorConcrete;
using Radad::PComponent;
using Radad::PTypeDefault;

// The instance images are the cluster format: sizes and offsets are fixed.
static_assert(sizeof(PComponent) == 24);
static_assert(sizeof(Gimmick::GimmickObjectParam) == 64);
static_assert(sizeof(Map::MAtmospheric::MAtmosphericComponent) == 40);
static_assert(sizeof(Map::ClimbingPoint::ClimbingPointComponent) == 32);
static_assert(sizeof(Map::MapAreaName::AreaNameComponent) == 32);
static_assert(sizeof(Map::MapQuestArea::QuestAreaComponent) == 32);
static_assert(sizeof(Map::MapGatherPoint::GatherPointComponent) == 32);
static_assert(sizeof(Map::MapNpcSchedule::NpcScheduleAreaComponent) == 32);
static_assert(sizeof(Map::MapNpcSchedule::NpcScheduleCoreComponent) == 40);
static_assert(sizeof(Map::MapVesharArts::VesharArtsCompornent) == 32);
static_assert(sizeof(Map::MSystem::MIndoorBoundsComponent) == 24);
static_assert(sizeof(CustomComponent::Test01Component) == 40);

namespace {

template <class T>
const Radad::PType& typeOf() {
  return PTypeDefault<T>::getType();
}

// One member record, built once and added to its class in call order.
template <auto Field>
void addMember(PClassDescriptor& d, const Radad::PType& type, const char* name, int32_t offset) {
  static PClassDataMember member(d, type, name, offset, 0);
}

// One script method: its caller and record, built once; the record is linked
// unless the class has a method of that name already.
template <auto Method>
void addMethod(PClassDescriptor& d, const char* name) {
  static Radad::PMethodCallerConcrete<decltype(Method)> caller(Method);
  static Radad::PClassCallable record;
  if (d.findOwnMethod(name) == nullptr) {
    d.addMethod(record, name, &caller);
  }
}

void registerGimmickObjectParam(PClassDescriptor& d) {
  using C = Gimmick::GimmickObjectParam;
  addMember<&C::GimmickID>(d, typeOf<Radad::PInt32>(), "GimmickID", 24);
  addMember<&C::GimmickType>(d, typeOf<Radad::PUInt16>(), "GimmickType", 28);
  addMember<&C::GimmickStatus>(d, typeOf<Radad::PChar>(), "GimmickStatus", 30);
  addMember<&C::InitialAnime>(d, typeOf<Radad::PChar>(), "InitialAnime", 31);
  addMember<&C::InitialCollision>(d, typeOf<Radad::PInt32>(), "InitialCollision", 32);
  addMember<&C::InitialVisible>(d, typeOf<Radad::PInt32>(), "InitialVisible", 36);
  addMember<&C::LoopAnim>(d, typeOf<Radad::PInt32>(), "LoopAnim", 40);
  addMember<&C::CircleButtonResponse>(d, typeOf<Radad::PInt32>(), "CircleButtonResponse", 44);
  addMember<&C::SaveInitTech>(d, typeOf<Radad::PInt32>(), "SaveInitTech", 48);
  addMember<&C::CursorYHeight>(d, typeOf<Radad::PInt32>(), "CursorYHeight", 52);
  addMember<&C::GeneralVar1>(d, typeOf<Radad::PInt32>(), "GeneralVar1", 56);
  addMember<&C::GeneralVar2>(d, typeOf<Radad::PInt32>(), "GeneralVar2", 60);
  addMethod<&C::getGimmickId>(d, "getGimmickId");
  addMethod<&C::getGimmickType>(d, "getGimmickType");
  addMethod<&C::getGimmickStatus>(d, "getGimmickStatus");
  addMethod<&C::getInitialAnime>(d, "getInitialAnime");
  addMethod<&C::getInitialCollision>(d, "getInitialCollision");
  addMethod<&C::getInitialVisible>(d, "getInitialVisible");
  addMethod<&C::getLoopAnim>(d, "getLoopAnim");
  addMethod<&C::getCircleButtonResponse>(d, "getCircleButtonResponse");
  addMethod<&C::getSaveInitTech>(d, "getSaveInitTech");
  addMethod<&C::getCursorYHeight>(d, "getCursorYHeight");
  addMethod<&C::getGeneralVar1>(d, "getGeneralVar1");
  addMethod<&C::getGeneralVar2>(d, "getGeneralVar2");
}

void registerAtmospheric(PClassDescriptor& d) {
  using C = Map::MAtmospheric::MAtmosphericComponent;
  addMember<&C::m_uniqueId>(d, typeOf<Radad::PUInt32>(), "m_uniqueId", 24);
  addMember<&C::m_type>(d, typeOf<Radad::PUInt32>(), "m_type", 28);
  addMember<&C::m_density>(d, typeOf<float>(), "m_density", 32);
  addMember<&C::m_colorR>(d, typeOf<Radad::PUInt8>(), "m_colorR", 36);
  addMember<&C::m_colorG>(d, typeOf<Radad::PUInt8>(), "m_colorG", 37);
  addMember<&C::m_colorB>(d, typeOf<Radad::PUInt8>(), "m_colorB", 38);
  addMember<&C::m_colorA>(d, typeOf<Radad::PUInt8>(), "m_colorA", 39);
  addMethod<&C::getUniqueId>(d, "getUniqueId");
  addMethod<&C::setUniqueId>(d, "setUniqueId");
  addMethod<&C::getType>(d, "getType");
  addMethod<&C::setType>(d, "setType");
  addMethod<&C::getDensity>(d, "getDensity");
  addMethod<&C::setDensity>(d, "setDensity");
  addMethod<&C::getColor>(d, "getColor");
  addMethod<&C::setColor>(d, "setColor");
}

void registerClimbingPoint(PClassDescriptor& d) {
  using C = Map::ClimbingPoint::ClimbingPointComponent;
  addMember<&C::m_bActive>(d, typeOf<bool>(), "m_bActive", 24);
  addMember<&C::m_ClimbingId>(d, typeOf<Radad::PUInt32>(), "m_ClimbingId", 28);
  addMethod<&C::getActive>(d, "getActive");
  addMethod<&C::getClimbingId>(d, "getClimbingId");
}

void registerAreaName(PClassDescriptor& d) {
  using C = Map::MapAreaName::AreaNameComponent;
  addMember<&C::m_Id>(d, typeOf<Radad::PInt32>(), "m_Id", 24);
  addMethod<&C::getId>(d, "getId");
}

void registerQuestArea(PClassDescriptor& d) {
  using C = Map::MapQuestArea::QuestAreaComponent;
  addMember<&C::AreaId>(d, typeOf<Radad::PInt32>(), "AreaId", 24);
  addMethod<&C::getAreaId>(d, "getAreaId");
}

void registerGatherPoint(PClassDescriptor& d) {
  using C = Map::MapGatherPoint::GatherPointComponent;
  addMember<&C::m_id>(d, typeOf<Radad::PInt32>(), "m_id", 24);
  addMethod<&C::getId>(d, "getId");
}

void registerNpcScheduleArea(PClassDescriptor& d) {
  using C = Map::MapNpcSchedule::NpcScheduleAreaComponent;
  addMember<&C::m_Id>(d, typeOf<Radad::PInt32>(), "m_Id", 24);
  addMember<&C::m_Attribute>(d, typeOf<Radad::PInt32>(), "m_Attribute", 28);
  addMethod<&C::getId>(d, "getId");
  addMethod<&C::getAttribute>(d, "getAttribute");
}

void registerNpcScheduleCore(PClassDescriptor& d) {
  using C = Map::MapNpcSchedule::NpcScheduleCoreComponent;
  addMember<&C::m_Id>(d, typeOf<Radad::PInt32>(), "m_Id", 24);
  addMember<&C::m_ChairId>(d, typeOf<Radad::PInt32>(), "m_ChairId", 28);
  addMember<&C::m_PairId>(d, typeOf<Radad::PInt32>(), "m_PairId", 32);
  addMethod<&C::getId>(d, "getId");
  addMethod<&C::getChairId>(d, "getChairId");
  addMethod<&C::getPairId>(d, "getPairId");
}

void registerVesharArts(PClassDescriptor& d) {
  using C = Map::MapVesharArts::VesharArtsCompornent;
  addMember<&C::type>(d, typeOf<Radad::PUInt8>(), "type", 24);
  addMember<&C::attack>(d, typeOf<float>(), "attack", 28);
  addMethod<&C::GetType>(d, "GetType");
  addMethod<&C::GetAttack>(d, "GetAttack");
}

void registerTest01(PClassDescriptor& d) {
  using C = CustomComponent::Test01Component;
  addMember<&C::m_string>(d, Radad::stringClassDescriptor(), "m_string", 24);
  addMember<&C::m_numeric1>(d, typeOf<Radad::PUInt32>(), "m_numeric1", 32);
  addMember<&C::m_numeric2>(d, typeOf<Radad::PUInt32>(), "m_numeric2", 36);
  addMethod<&C::getString>(d, "getString");
  addMethod<&C::setString>(d, "setString");
  addMethod<&C::getNumeric1>(d, "getNumeric1");
  addMethod<&C::setNumeric1>(d, "setNumeric1");
  addMethod<&C::getNumeric2>(d, "getNumeric2");
  addMethod<&C::setNumeric2>(d, "setNumeric2");
}

// A colour lane: value × 255 clamped to 0..255, truncated; NaN gives 0.
Radad::PUInt8 colorByte(float lane) {
  const float scaled = lane * 255.0f;
  if (!(scaled > 0.0f)) {
    return 0;
  }
  return scaled >= 255.0f ? 255 : static_cast<Radad::PUInt8>(scaled);
}

using DescriptorAccessor = PClassDescriptor& (*)();
constexpr DescriptorAccessor kDescriptors[kGameComponentClassCount] = {
    &Gimmick::GimmickObjectParam::staticClassDescriptor,
    &Map::MAtmospheric::MAtmosphericComponent::staticClassDescriptor,
    &Map::ClimbingPoint::ClimbingPointComponent::staticClassDescriptor,
    &Map::MapAreaName::AreaNameComponent::staticClassDescriptor,
    &Map::MapQuestArea::QuestAreaComponent::staticClassDescriptor,
    &Map::MapGatherPoint::GatherPointComponent::staticClassDescriptor,
    &Map::MapNpcSchedule::NpcScheduleAreaComponent::staticClassDescriptor,
    &Map::MapNpcSchedule::NpcScheduleCoreComponent::staticClassDescriptor,
    &Map::MapVesharArts::VesharArtsCompornent::staticClassDescriptor,
    &Map::MSystem::MIndoorBoundsComponent::staticClassDescriptor,
    &CustomComponent::Test01Component::staticClassDescriptor,
};
// The custom-component module's class stands last; the other ten are the map's.
constexpr int32_t kCustomComponentOrder = kGameComponentClassCount - 1;

} // namespace

// ---- Gimmick

Gimmick::GimmickObjectParam::GimmickObjectParam() { m_componentType = &staticClassDescriptor(); }

PClassDescriptor& Gimmick::GimmickObjectParam::staticClassDescriptor() {
  static PClassDescriptorConcrete<GimmickObjectParam, PComponent> d("GimmickObjectParam", registerGimmickObjectParam);
  return d;
}

// ---- Map

namespace Map {

MAtmospheric::MAtmosphericComponent::MAtmosphericComponent() { m_componentType = &staticClassDescriptor(); }

PClassDescriptor& MAtmospheric::MAtmosphericComponent::staticClassDescriptor() {
  static PClassDescriptorConcrete<MAtmosphericComponent, PComponent> d("MAtmosphericComponent", registerAtmospheric);
  return d;
}

Radad::Vector4 MAtmospheric::MAtmosphericComponent::getColor() const {
  Radad::Vector4 color;
  color.m_elements[0] = m_colorR / 255.0f;
  color.m_elements[1] = m_colorG / 255.0f;
  color.m_elements[2] = m_colorB / 255.0f;
  color.m_elements[3] = m_colorA / 255.0f;
  return color;
}

void MAtmospheric::MAtmosphericComponent::setColor(Radad::Vector4 color) {
  m_colorR = colorByte(color.m_elements[0]);
  m_colorG = colorByte(color.m_elements[1]);
  m_colorB = colorByte(color.m_elements[2]);
  m_colorA = colorByte(color.m_elements[3]);
}

ClimbingPoint::ClimbingPointComponent::ClimbingPointComponent() { m_componentType = &staticClassDescriptor(); }

PClassDescriptor& ClimbingPoint::ClimbingPointComponent::staticClassDescriptor() {
  static PClassDescriptorConcrete<ClimbingPointComponent, PComponent> d("ClimbingPointComponent", registerClimbingPoint);
  return d;
}

MapAreaName::AreaNameComponent::AreaNameComponent() { m_componentType = &staticClassDescriptor(); }

PClassDescriptor& MapAreaName::AreaNameComponent::staticClassDescriptor() {
  static PClassDescriptorConcrete<AreaNameComponent, PComponent> d("AreaNameComponent", registerAreaName);
  return d;
}

MapQuestArea::QuestAreaComponent::QuestAreaComponent() { m_componentType = &staticClassDescriptor(); }

PClassDescriptor& MapQuestArea::QuestAreaComponent::staticClassDescriptor() {
  static PClassDescriptorConcrete<QuestAreaComponent, PComponent> d("QuestAreaComponent", registerQuestArea);
  return d;
}

MapGatherPoint::GatherPointComponent::GatherPointComponent() { m_componentType = &staticClassDescriptor(); }

PClassDescriptor& MapGatherPoint::GatherPointComponent::staticClassDescriptor() {
  static PClassDescriptorConcrete<GatherPointComponent, PComponent> d("GatherPointComponent", registerGatherPoint);
  return d;
}

MapNpcSchedule::NpcScheduleAreaComponent::NpcScheduleAreaComponent() { m_componentType = &staticClassDescriptor(); }

PClassDescriptor& MapNpcSchedule::NpcScheduleAreaComponent::staticClassDescriptor() {
  static PClassDescriptorConcrete<NpcScheduleAreaComponent, PComponent> d("NpcScheduleAreaComponent",
                                                                         registerNpcScheduleArea);
  return d;
}

MapNpcSchedule::NpcScheduleCoreComponent::NpcScheduleCoreComponent() { m_componentType = &staticClassDescriptor(); }

PClassDescriptor& MapNpcSchedule::NpcScheduleCoreComponent::staticClassDescriptor() {
  static PClassDescriptorConcrete<NpcScheduleCoreComponent, PComponent> d("NpcScheduleCoreComponent",
                                                                         registerNpcScheduleCore);
  return d;
}

MapVesharArts::VesharArtsCompornent::VesharArtsCompornent() { m_componentType = &staticClassDescriptor(); }

PClassDescriptor& MapVesharArts::VesharArtsCompornent::staticClassDescriptor() {
  static PClassDescriptorConcrete<VesharArtsCompornent, PComponent> d("VesharArtsCompornent", registerVesharArts);
  return d;
}

MSystem::MIndoorBoundsComponent::MIndoorBoundsComponent() { m_componentType = &staticClassDescriptor(); }

PClassDescriptor& MSystem::MIndoorBoundsComponent::staticClassDescriptor() {
  // No members or methods: it enters the class lookup and its namespace only.
  static PClassDescriptorConcrete<MIndoorBoundsComponent, PComponent> d("MIndoorBoundsComponent", nullptr);
  return d;
}

} // namespace Map

// ---- CustomComponent

namespace CustomComponent {

namespace {
// An owned copy of an owned text; a borrowed word is shared as it is.
uintptr_t copyStringWord(uintptr_t word) {
  if (!Radad::isOwnedTaggedWord(word)) {
    return word;
  }
  return Radad::PCallerSupport::ownedString(Radad::taggedAddress(word)).m_buffer;
}
} // namespace

Test01Component::Test01Component() { m_componentType = &staticClassDescriptor(); }

Test01Component::Test01Component(const Test01Component& other)
    : PComponent(other), m_numeric1(other.m_numeric1), m_numeric2(other.m_numeric2) {
  m_string.m_buffer = copyStringWord(other.m_string.m_buffer);
}

Test01Component& Test01Component::operator=(const Test01Component& other) {
  if (this != &other) {
    Radad::resetTaggedPointer(&m_string.m_buffer, copyStringWord(other.m_string.m_buffer));
    m_numeric1 = other.m_numeric1;
    m_numeric2 = other.m_numeric2;
  }
  return *this;
}

Test01Component::~Test01Component() { Radad::releaseTaggedPointer(&m_string.m_buffer); }

void Test01Component::setString(Radad::PString text) {
  Radad::resetTaggedPointer(&m_string.m_buffer, Radad::PCallerSupport::ownedString(text.c_str()).m_buffer);
}

PClassDescriptor& Test01Component::staticClassDescriptor() {
  static PClassDescriptorConcrete<Test01Component, PComponent> d("Test01Component", registerTest01);
  return d;
}

} // namespace CustomComponent

PClassDescriptor& gameComponentDescriptor(int32_t order) {
  return kDescriptors[order >= 0 && order < kGameComponentClassCount ? order : 0]();
}

void gameConstructComponentDescriptors() {
  for (DescriptorAccessor accessor : kDescriptors) {
    accessor();
  }
}

void gameRegisterMapComponentClasses() {
  gameConstructComponentDescriptors();
  for (int32_t i = 0; i < kCustomComponentOrder; ++i) {
    kDescriptors[i]().registerClass();
  }
}

void gameRegisterCustomComponentClasses() {
  gameConstructComponentDescriptors();
  kDescriptors[kCustomComponentOrder]().registerClass();
}
