// Descriptors of the object model's own classes: PBase, PClassDescriptor and
// PNamespace, with their script methods.
#include <cstring>
#include <lua5.2/lua.hpp>

#include "engine/reflection/caller.h"
#include "engine/reflection/class_templates.h"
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

// isTypeOf(class) -> bool
int32_t scriptIsTypeOf(lua_State* state) {
  PClassDescriptor& own = PClassDescriptor::staticClassDescriptor();
  auto* otherBase = static_cast<uint8_t*>(PScripting::getObjectValue(state, own));
  auto* receiverBase = static_cast<uint8_t*>(PScripting::getObjectPointer(state, own));
  if (receiverBase == nullptr) {
    return 0;
  }
  const auto* other = reinterpret_cast<const PClassDescriptor*>(otherBase - own.m_offsetToBase);
  const auto* receiver = reinterpret_cast<const PClassDescriptor*>(receiverBase - own.m_offsetToBase);
  lua_checkstack(state, 1);
  lua_pushboolean(state, receiver->isTypeOf(*other) ? 1 : 0);
  return 1;
}

void registerClassDescriptorClass(PClassDescriptor& d) {
  static PScriptFunctionCaller isTypeOfCaller(scriptIsTypeOf);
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

// GetGlobalNamespace() -> PNamespace
int32_t scriptGetGlobalNamespace(lua_State* state) {
  PClassDescriptor& cls = PNamespace::staticClassDescriptor();
  PScripting::pushRadadObject(state, reinterpret_cast<uint8_t*>(&GetGlobalNamespace()) + cls.m_offsetToBase, &cls);
  return 1;
}

// namespace:getClassDescriptor(name) -> PClassDescriptor or nil
int32_t scriptGetClassDescriptor(lua_State* state) {
  const char* name = PScripting::getStringArgument(state);
  PClassDescriptor& cls = PNamespace::staticClassDescriptor();
  auto* base = static_cast<uint8_t*>(PScripting::getObjectPointer(state, cls));
  if (base == nullptr) {
    return 0;
  }
  auto* ns = reinterpret_cast<PNamespace*>(base - cls.m_offsetToBase);
  void* found = ns->getClassDescriptor(name);
  PClassDescriptor::staticClassDescriptor().putPointerToScriptContext(state, &found);
  return 1;
}

void registerNamespaceClass(PClassDescriptor& d) {
  static PScriptFunctionCaller globalCaller(scriptGetGlobalNamespace);
  static PScriptFunctionCaller findCaller(scriptGetClassDescriptor);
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
