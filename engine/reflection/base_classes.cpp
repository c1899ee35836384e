// Descriptors of the object model's own classes: PBase, PClassDescriptor and
// PNamespace, with their script methods.
#include <cstring>
#include <lua5.2/lua.hpp>

#include "engine/reflection/caller.h"
#include "engine/reflection/class_templates.h"
#include "engine/script/callers.h"
#include "engine/script/scripting.h"

namespace Radad {

namespace {

class PClassDescriptorBase final : public PClassDescriptorForType<PBase, void> {
public:
  PClassDescriptorBase() : PClassDescriptorForType("PBase", nullptr) {}
};

// Pointers to class descriptors are stored by name; a dynamic class is refused.
PResult writeClassReference(const void* object, const char** name, uint32_t* length) {
  const auto* cls = static_cast<const PClassDescriptor*>(object);
  if (cls->hasFlags(kClassDynamic)) {
    return kResultRefused;
  }
  *name = cls->m_name;
  *length = cls->m_name != nullptr ? static_cast<uint32_t>(std::strlen(cls->m_name)) + 1 : 0;
  return kResultOk;
}

PResult readClassReference(const char* name, void** object) {
  PType* type = findClassByName(name);
  PClassDescriptor* cls = classOf(type);
  *object = cls;
  return cls != nullptr ? kResultOk : kResultNotFound;
}

void registerClassDescriptorClass(PClassDescriptor& d) {
  static PMethodCallerConcrete<decltype(&PClassDescriptor::isTypeOf)> isTypeOfCaller(&PClassDescriptor::isTypeOf);
  static PClassCallable isTypeOf;
  d.addMethod(isTypeOf, "isTypeOf", &isTypeOfCaller);
}

class PClassDescriptorForClassDescriptor final : public PClassDescriptorAbstract<PClassDescriptor, PBase> {
public:
  PClassDescriptorForClassDescriptor() : PClassDescriptorAbstract("PClassDescriptor", registerClassDescriptorClass) {
    m_referenceWriter = writeClassReference;
    m_referenceReader = readClassReference;
  }
};

void registerNamespaceClass(PClassDescriptor& d) {
  static PFunctionCallerConcrete<decltype(&GetGlobalNamespace)> globalCaller(&GetGlobalNamespace);
  static PMethodCallerConcrete<decltype(&PNamespace::getClassDescriptor)> findCaller(&PNamespace::getClassDescriptor);
  static PClassCallable global;
  static PClassCallable find;
  d.addFunction(global, "GetGlobalNamespace", &globalCaller);
  d.addMethod(find, "getClassDescriptor", &findCaller);
}

class PNamespaceDescriptor final : public PClassDescriptorAbstract<PNamespace, PBase> {
public:
  PNamespaceDescriptor() : PClassDescriptorAbstract("PNamespace", registerNamespaceClass) {}
  // Destroying a namespace object deletes its dynamic classes.
  void destructInPlace(void* base) override {
    reinterpret_cast<PNamespace*>(static_cast<uint8_t*>(base) - compiledOffsetToBase<PNamespace>())->deleteDynamicClasses();
  }
};

} // namespace

PClassDescriptor& PBase::staticClassDescriptor() {
  static PClassDescriptorBase descriptor;
  return descriptor;
}

PClassDescriptor& PClassDescriptor::staticClassDescriptor() {
  static PClassDescriptorForClassDescriptor descriptor;
  return descriptor;
}

PClassDescriptor& PNamespace::staticClassDescriptor() {
  static PNamespaceDescriptor descriptor;
  return descriptor;
}

} // namespace Radad
