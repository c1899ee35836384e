// Registers a few sample classes, runs the registry's start-up steps (offsets,
// images, masks, numbering) and prints every class of the global namespace
// with its offsets, flags, members, masks and class index.
#include <cstddef>
#include <cstdio>

#include "engine/container/array.h"
#include "engine/reflection/builtin_types.h"
#include "engine/reflection/class_templates.h"
#include "engine/reflection/container_classes.h"
#include "engine/reflection/data_member.h"
#include "engine/reflection/namespace.h"
#include "engine/reflection/registry.h"

using namespace Radad;

namespace {

struct Sample : PBase {
  int32_t m_count = 3;
  float m_scale = 1.5f;
  PArray<uint8_t> m_bytes;
  static PClassDescriptor& staticClassDescriptor();
};

struct WithTable : PBase {
  virtual ~WithTable() = default;
  int32_t m_value = 11;
  static PClassDescriptor& staticClassDescriptor();
};

struct Base : PBase {
  int32_t m_a = 1;
  static PClassDescriptor& staticClassDescriptor();
};
struct Left : Base {
  int32_t m_b = 2;
  static PClassDescriptor& staticClassDescriptor();
};
struct Right : Base {
  uint16_t m_c = 3;
  static PClassDescriptor& staticClassDescriptor();
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
void registerSample(PClassDescriptor& d) {
  static PClassDataMember count(d, PTypeDefault<PInt32>::getType(), "m_count", offsetof(Sample, m_count), 0);
  static PClassDataMember scale(d, PTypeDefault<float>::getType(), "m_scale", offsetof(Sample, m_scale), 0);
  static PClassDataMember bytes(d, byteArrayDescriptor(), "m_bytes", offsetof(Sample, m_bytes), 0);
}
void registerWithTable(PClassDescriptor& d) {
  static PClassDataMember value(d, PTypeDefault<PInt32>::getType(), "m_value", offsetof(WithTable, m_value), 0);
}
void registerBase(PClassDescriptor& d) {
  static PClassDataMember a(d, PTypeDefault<PInt32>::getType(), "m_a", offsetof(Base, m_a), 0);
}
void registerLeft(PClassDescriptor& d) {
  static PClassDataMember b(d, PTypeDefault<PInt32>::getType(), "m_b", offsetof(Left, m_b), 0);
}
void registerRight(PClassDescriptor& d) {
  static PClassDataMember c(d, PTypeDefault<PUInt16>::getType(), "m_c", offsetof(Right, m_c), 0);
}
#pragma GCC diagnostic pop

PClassDescriptor& Sample::staticClassDescriptor() {
  static PClassDescriptorConcrete<Sample> d("Sample", registerSample);
  return d;
}
PClassDescriptor& WithTable::staticClassDescriptor() {
  static PClassDescriptorConcrete<WithTable> d("WithTable", registerWithTable);
  return d;
}
PClassDescriptor& Base::staticClassDescriptor() {
  static PClassDescriptorConcrete<Base> d("Base", registerBase);
  return d;
}
PClassDescriptor& Left::staticClassDescriptor() {
  static PClassDescriptorConcrete<Left, Base> d("Left", registerLeft);
  return d;
}
PClassDescriptor& Right::staticClassDescriptor() {
  static PClassDescriptorConcrete<Right, Base> d("Right", registerRight);
  return d;
}

void printBytes(const char* label, const uint8_t* bytes, uint32_t size) {
  std::printf("    %-10s", label);
  if (bytes == nullptr) {
    std::printf(" (none)\n");
    return;
  }
  for (uint32_t i = 0; i < size && i < 64; ++i) {
    std::printf(" %02X", bytes[i]);
  }
  std::printf(size > 64 ? " ...\n" : "\n");
}

void printClass(PClassDescriptor* cls, void*) {
  std::printf("%s  size %u align %u  parent %s  index %d  id %d\n", cls->m_name != nullptr ? cls->m_name : "(unnamed)",
              cls->m_size, cls->m_alignment, cls->m_parent != nullptr ? cls->m_parent->m_name : "-", cls->m_classIndex,
              cls->m_runtimeClassId);
  std::printf("    offsets   fromParent %d  toBase %d  inBlock %d  flags 0x%08X\n", cls->m_offsetFromParent,
              cls->m_offsetToBase, cls->m_offsetToBaseInAllocatedBlock, cls->flags());
  for (PClassDataMember* m = cls->firstDataMember(); m != nullptr; m = cls->nextDataMember(m)) {
    std::printf("    member    %-12s offset %3d  type %-16s flags 0x%02X kind %u\n", m->m_name, m->m_offset,
                m->m_type->m_name != nullptr ? m->m_type->m_name : "?", m->m_flags, m->arrayKind());
  }
  printBytes("default", cls->m_defaultBuffer, cls->m_size);
  printBytes("validation", cls->m_validationBuffer, cls->m_size);
  printBytes("writemask", cls->m_writeMask, cls->m_size);
}

} // namespace

int main() {
  PClassDescriptor* samples[] = {&Base::staticClassDescriptor(), &Left::staticClassDescriptor(),
                                 &Right::staticClassDescriptor(), &Sample::staticClassDescriptor(),
                                 &WithTable::staticClassDescriptor(), &byteArrayDescriptor()};
  for (PClassDescriptor* cls : samples) {
    cls->registerClass();
  }
  if (initializeClassRegistry() != kResultOk) {
    std::printf("class numbering failed\n");
    return 1;
  }
  forEachClassOf(GetGlobalNamespace(), printClass, nullptr);
  return 0;
}
