// Definitions of the test fixture classes (see reflection_test_fixtures.h).
#include <cstddef>
#include <cstdio>
#include <mutex>

#include "engine/reflection/builtin_types.h"
#include "engine/reflection/class_templates.h"
#include "engine/reflection/container_classes.h"
#include "engine/reflection/data_member.h"
#include "engine/reflection/reflection_test_fixtures.h"
#include "engine/reflection/registry.h"

namespace Radad::Fixtures {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace {

const PType& int32Type() { return PTypeDefault<PInt32>::getType(); }

void registerPlain(PClassDescriptor& d) {
  static PClassDataMember count(d, int32Type(), "m_count", offsetof(Plain, m_count), 0);
  static PClassDataMember scale(d, PTypeDefault<float>::getType(), "m_scale", offsetof(Plain, m_scale), 0);
  static PClassDataMember bytes(d, byteArrayDescriptor(), "m_bytes", offsetof(Plain, m_bytes), 0);
}

void registerVirtual(PClassDescriptor& d) {
  static PClassDataMember value(d, int32Type(), "m_value", offsetof(Virtual, m_value), 0);
}

void registerOverlapping(PClassDescriptor& d) {
  static PClassDataMember a(d, int32Type(), "m_a", offsetof(Overlapping, m_a), 0);
  static PClassDataMember b(d, int32Type(), "m_b", offsetof(Overlapping, m_a) + 2, 0);
}

void registerSelfPointer(PClassDescriptor& d) {
  static PClassDataMember value(d, int32Type(), "m_value", offsetof(SelfPointer, m_value), 0);
}

void registerAllocating(PClassDescriptor& d) {
  static PClassDataMember value(d, int32Type(), "m_value", offsetof(Allocating, m_value), 0);
}

void registerAbstract(PClassDescriptor& d) {
  static PClassDataMember x(d, int32Type(), "m_x", offsetof(AbstractThing, m_x), 0);
}

void registerNoDefault(PClassDescriptor& d) {
  static PClassDataMember value(d, int32Type(), "m_value", offsetof(NoDefault, m_value), 0);
}

bool constructNoDefault(void* block) {
  ::new (block) NoDefault(42);
  static_cast<NoDefault*>(block)->m_tail = 0x77;
  return true;
}

void registerCovered(PClassDescriptor& d) {
  static PClassDataMember a(d, int32Type(), "m_a", offsetof(Covered, m_a), 0);
  static PClassDataMember b(d, int32Type(), "m_b", offsetof(Covered, m_b), 0);
}

void registerA(PClassDescriptor& d) { static PClassDataMember a(d, int32Type(), "m_a", offsetof(HierA, m_a), 0); }
void registerB(PClassDescriptor& d) { static PClassDataMember b(d, int32Type(), "m_b", offsetof(HierB, m_b), 0); }
void registerC(PClassDescriptor& d) { static PClassDataMember c(d, int32Type(), "m_c", offsetof(HierC, m_c), 0); }
void registerD(PClassDescriptor& d) { static PClassDataMember x(d, int32Type(), "m_d", offsetof(HierD, m_d), 0); }

void registerParent24(PClassDescriptor& d) {
  static PClassDataMember first(d, PTypeDefault<PUInt64>::getType(), "m_first", offsetof(Parent24, m_first), 0);
}

void registerComponent(PClassDescriptor& d) {
  static PClassDataMember type(d, PClassDescriptor::staticClassDescriptor(), "m_componentType",
                               offsetof(Component, m_componentType), kMemberPointer);
  static PClassDataMember flags(d, PTypeDefault<PUInt32>::getType(), "m_flags", offsetof(Component, m_flags), 0);
}

void registerSmall2(PClassDescriptor& d) {
  static PClassDataMember v(d, PTypeDefault<PUInt16>::getType(), "m_v", offsetof(Small2, m_v), 0);
}

} // namespace

#pragma GCC diagnostic pop

Allocating::Allocating() : m_block(static_cast<int32_t*>(engineAllocate(16, 16, -1))) {}
Allocating::~Allocating() { engineFree(m_block); }

PClassDescriptor& Plain::staticClassDescriptor() {
  static PClassDescriptorConcrete<Plain> d("FixturePlain", registerPlain);
  return d;
}
PClassDescriptor& Virtual::staticClassDescriptor() {
  static PClassDescriptorConcrete<Virtual> d("FixtureVirtual", registerVirtual);
  return d;
}
PClassDescriptor& Overlapping::staticClassDescriptor() {
  static PClassDescriptorConcrete<Overlapping> d("FixtureOverlapping", registerOverlapping);
  return d;
}
PClassDescriptor& SelfPointer::staticClassDescriptor() {
  static PClassDescriptorConcrete<SelfPointer> d("FixtureSelfPointer", registerSelfPointer);
  return d;
}
PClassDescriptor& Allocating::staticClassDescriptor() {
  static PClassDescriptorConcrete<Allocating> d("FixtureAllocating", registerAllocating);
  return d;
}
PClassDescriptor& AbstractThing::staticClassDescriptor() {
  static PClassDescriptorAbstract<AbstractThing> d("FixtureAbstract", registerAbstract);
  return d;
}
PClassDescriptor& NoDefault::staticClassDescriptor() {
  static PClassDescriptorWithoutDefaultConstructor<NoDefault> d("FixtureNoDefault", registerNoDefault,
                                                                constructNoDefault);
  return d;
}
PClassDescriptor& Covered::staticClassDescriptor() {
  static PClassDescriptorConcrete<Covered> d("FixtureCovered", registerCovered);
  return d;
}
PClassDescriptor& HierA::staticClassDescriptor() {
  static PClassDescriptorConcrete<HierA> d("FixtureA", registerA);
  return d;
}
PClassDescriptor& HierB::staticClassDescriptor() {
  static PClassDescriptorConcrete<HierB, HierA> d("FixtureB", registerB);
  return d;
}
PClassDescriptor& HierC::staticClassDescriptor() {
  static PClassDescriptorConcrete<HierC, HierA> d("FixtureC", registerC);
  return d;
}
PClassDescriptor& HierD::staticClassDescriptor() {
  static PClassDescriptorConcrete<HierD> d("FixtureD", registerD);
  return d;
}
PClassDescriptor& Parent24::staticClassDescriptor() {
  static PClassDescriptorConcrete<Parent24> d("FixtureParent24", registerParent24);
  return d;
}
PClassDescriptor& Component::staticClassDescriptor() {
  static PClassDescriptorConcrete<Component> d("PComponent", registerComponent);
  return d;
}
PClassDescriptor& Small2::staticClassDescriptor() {
  static PClassDescriptorConcrete<Small2> d("FixtureSmall2", registerSmall2);
  return d;
}

void initializeTestRegistry() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Registration order A, B, C, D: the numbering test relies on it.
    PClassDescriptor* classes[] = {&HierA::staticClassDescriptor(),     &HierB::staticClassDescriptor(),
                                   &HierC::staticClassDescriptor(),     &HierD::staticClassDescriptor(),
                                   &Plain::staticClassDescriptor(),     &Virtual::staticClassDescriptor(),
                                   &Covered::staticClassDescriptor(),   &Parent24::staticClassDescriptor(),
                                   &Component::staticClassDescriptor(), &Small2::staticClassDescriptor(),
                                   &byteArrayDescriptor(),              &stringSharrayDescriptor(),
                                   &stringClassDescriptor()};
    for (PClassDescriptor* cls : classes) {
      cls->registerClass();
    }
    MessageLog quiet;
    initializeClassRegistry();
  });
}

std::string hexBytes(const uint8_t* bytes, uint32_t count) {
  std::string text;
  char part[4];
  for (uint32_t i = 0; i < count; ++i) {
    std::snprintf(part, sizeof part, i == 0 ? "%02X" : " %02X", bytes[i]);
    text += part;
  }
  return text;
}

} // namespace Radad::Fixtures
