#include "engine/script/binder.h"

#include <cstring>
#include <lua5.2/lua.hpp>

#include "engine/core/tty.h"
#include "engine/memory/allocation.h"
#include "engine/reflection/class_templates.h"
#include "engine/reflection/container_classes.h"
#include "engine/reflection/data_member.h"
#include "engine/script/callers.h"
#include "engine/script/value_wrapper.h"

namespace Radad {

static_assert(sizeof(PCallBinder) == 72);
static_assert(sizeof(PMemberBinder) == 48);

namespace {

void* wrapperBase(PBinderValueWrapper* wrapper) { return static_cast<PBase*>(wrapper); }

// Whether the wrapper differs in kind from the type word (a missing wrapper differs).
bool differsFrom(const PBinderValueWrapper* wrapper, PTypeWord type) {
  return wrapper == nullptr || wrapper->isPointer() != isReferenceWord(type) ||
         wrapper->getWrappedType() != typeOfWord(type);
}

// Number of entries before the terminating 0.
uint32_t countTypeWords(const PTypeWord* list) {
  uint32_t count = 0;
  if (list != nullptr) {
    while (list[count] != 0) {
      ++count;
    }
  }
  return count;
}

void releaseOwnedText(PString& text) {
  releaseTaggedPointer(&text.m_buffer);
  text.m_buffer = 0;
}

// An owned copy of the characters (0 for none).
uintptr_t copyText(const char* text) {
  return text != nullptr ? reinterpret_cast<uintptr_t>(duplicateMemory(text, std::strlen(text) + 1)) : 0;
}

} // namespace

PCallBinder::PCallBinder() { m_receiver.m_class = &PBase::staticClassDescriptor(); }

PCallBinder::~PCallBinder() {
  releaseBinding();
  m_arguments.releaseStorage();
  releaseOwnedText(m_method);
}

void PCallBinder::setReceiver(const PTypedObject& receiver) { m_receiver = receiver; }

void PCallBinder::setMethod(const PString& method) {
  if (&method == &m_method) {
    return;
  }
  const uintptr_t copy = copyText(method.c_str());
  releaseOwnedText(m_method);
  m_method.m_buffer = copy;
}

PBinderValueWrapper* PCallBinder::findArgument(uint32_t index) const {
  return index < m_arguments.count() ? m_arguments[index] : nullptr;
}

PBase& PCallBinder::getArgumentBase(uint32_t index) { return *m_arguments[index]; }

PBinderValueWrapper& PCallBinder::getArgument(uint32_t index) { return *m_arguments[index]; }

const PClassDescriptor& PCallBinder::getArgumentContainerType(uint32_t index) {
  return m_arguments[index]->getClassDescriptorDynamic();
}

const PClassDescriptor* PCallBinder::getReturnValueContainerType() const {
  return m_returnValue != nullptr ? &m_returnValue->getClassDescriptorDynamic() : nullptr;
}

void PCallBinder::deleteWrappers(PBinderValueWrapper* const* wrappers, uint32_t count) {
  if (m_cluster != nullptr) {
    for (uint32_t i = 0; i < count; ++i) {
      if (wrappers[i] != nullptr) {
        m_cluster->deleteObject(wrapperBase(wrappers[i]));  // one the cluster does not hold is skipped
      }
    }
    if (m_returnValue != nullptr) {
      m_cluster->deleteObject(wrapperBase(m_returnValue));
    }
  }
  m_returnValue = nullptr;
}

void PCallBinder::releaseBinding() {
  if (m_cluster != nullptr) {
    deleteWrappers(m_arguments.data(), m_arguments.count());
  }
  m_arguments.releaseStorage();
  m_boundMethod = nullptr;
  m_returnValue = nullptr;
  m_cluster = nullptr;
}

PResult PCallBinder::updateMethod(PCluster& cluster) {
  const char* name = m_method.c_str();
  PClassCallable* record = nullptr;
  if (m_receiver.m_class != nullptr && name != nullptr) {
    for (PClassDescriptor* cls = m_receiver.m_class; cls != nullptr && record == nullptr; cls = cls->m_parent) {
      record = cls->findOwnMethod(name);
    }
  }
  if (record == nullptr) {
    releaseBinding();
    return kResultNotFound;
  }

  const PTypeWord* types = record->m_caller != nullptr ? record->m_caller->getArgumentTypes() : nullptr;
  const uint32_t entries = countTypeWords(types);
  const PTypeWord resultType = record->m_caller != nullptr ? record->m_caller->getReturnType() : 0;
  m_boundMethod = record;

  // Keep the wrappers (and their values) when the signature still matches.
  if (m_arguments.count() + 1 == entries) {
    bool differs = m_returnValue == nullptr ? resultType != 0 : differsFrom(m_returnValue, resultType);
    for (uint32_t i = 0; !differs && i < m_arguments.count(); ++i) {
      differs = differsFrom(m_arguments[i], types[i + 1]);
    }
    if (!differs) {
      return kResultOk;
    }
  }

  // Rebuild, carrying values over position by position where kind and type agree.
  const uint32_t oldCount = m_arguments.count();
  auto** old = oldCount != 0 ? static_cast<PBinderValueWrapper**>(
                                   engineAllocate(sizeof(PBinderValueWrapper*) * oldCount, 8, -1))
                             : nullptr;
  const uint32_t keptCount = old != nullptr ? oldCount : 0;
  if (old != nullptr) {
    std::memcpy(old, m_arguments.data(), sizeof(PBinderValueWrapper*) * oldCount);
  }
  m_arguments.releaseStorage();

  auto fail = [&](PResult result) {
    deleteWrappers(old, keptCount);
    engineFree(old);
    releaseBinding();
    return result;
  };
  if (entries > kBinderMaxParameters + 1) {
    return fail(kResultNotSupported);
  }
  for (uint32_t j = 1; j < entries; ++j) {
    const PTypeWord type = types[j];
    PClassDescriptor* cls = isReferenceWord(type) ? classOf(typeOfWord(type)) : nullptr;
    PBinderValueWrapper* wrapper = cls != nullptr ? PBinderValueWrapper::createPointerWrapper(cls, cluster)
                                                  : PBinderValueWrapper::createForType(type, cluster);
    if (wrapper == nullptr) {
      return fail(kResultRefused);
    }
    if (m_arguments.append(wrapper) != kResultOk) {
      continue;  // the wrapper stays an object of the cluster
    }
    if (j - 1 < keptCount && !differsFrom(old[j - 1], type)) {
      wrapper->copyValue(*old[j - 1]);
    }
  }
  deleteWrappers(old, keptCount);
  engineFree(old);

  m_returnValue = PBinderValueWrapper::createForType(resultType, cluster);
  m_cluster = &cluster;
  return kResultOk;
}

PResult PCallBinder::call() {
  if (m_boundMethod == nullptr) {
    return kResultNullArgument;
  }
  const uint32_t count = m_arguments.count();
  if (count > kBinderMaxParameters + 1) {
    return kResultRefused;
  }
  void* addresses[kBinderMaxParameters + 1] = {};
  for (uint32_t i = 0; i < count; ++i) {
    if (m_arguments[i] == nullptr) {
      return kResultNullArgument;  // an argument whose wrapper is missing is not set
    }
    addresses[i] = m_arguments[i]->getArgumentAddress();
  }
  void* result = m_returnValue != nullptr ? m_returnValue->getResultAddress() : nullptr;
  if (m_boundMethod->m_caller == nullptr) {
    return kResultNullArgument;
  }
  if ((m_boundMethod->m_flags & kCallableNotBindable) != 0) {
    return kResultRefused;
  }
  // What the method reports is not passed on (see the declaration).
  m_boundMethod->m_caller->invoke(m_receiver.m_base, addresses, result);
  return kResultOk;
}

void PCallBinder::copyIntoCluster(const PCallBinder& source, PCluster& target) {
  if (&source == this) {
    return;
  }
  releaseBinding();
  m_receiver = source.m_receiver;
  const uintptr_t name = copyText(source.m_method.c_str());
  releaseOwnedText(m_method);
  m_method.m_buffer = name;
  m_boundMethod = source.m_boundMethod;
  m_cluster = &target;

  auto copyWrapper = [&](const PBinderValueWrapper* wrapper) -> PBinderValueWrapper* {
    if (wrapper == nullptr) {
      return nullptr;
    }
    auto* cls = const_cast<PClassDescriptor*>(&wrapper->getClassDescriptorDynamic());
    if (cls->hasFlags(kClassNoDefaultConstructor)) {
      ttyPrintf(1, "Class '%s' has no default constructor and cannot be allocated with PCluster::create()\n",
                cls->m_name);
      return nullptr;
    }
    const PTypedObject object = target.create(cls);
    if (object.m_base == nullptr) {
      return nullptr;
    }
    auto* copy = static_cast<PBinderValueWrapper*>(static_cast<PBase*>(object.m_base));
    copy->copyValue(*wrapper);
    return copy;
  };
  // A wrapper that cannot be made leaves a null entry at its place, so the
  // later arguments keep their positions (updateMethod makes a fresh wrapper
  // there; call refuses while it is missing).
  for (uint32_t i = 0; i < source.m_arguments.count(); ++i) {
    PBinderValueWrapper* copy = copyWrapper(source.m_arguments[i]);
    if (m_arguments.append(copy) != kResultOk && copy != nullptr) {
      target.deleteObject(wrapperBase(copy));
    }
  }
  m_returnValue = copyWrapper(source.m_returnValue);
}

// Scripts copying a member binder copy its fields and take their own copy of the name.
template <>
struct PReflectionAssign<PMemberBinder> {
  static void assign(PMemberBinder& destination, const PMemberBinder& source) {
    if (&destination == &source) {
      return;
    }
    destination.m_target = source.m_target;
    const uintptr_t name = copyText(source.m_member.c_str());
    releaseOwnedText(destination.m_member);
    destination.m_member.m_buffer = name;
    destination.m_boundMember = source.m_boundMember;
    destination.m_returnValue = source.m_returnValue;
  }
};

PMemberBinder::PMemberBinder() { m_target.m_class = &PBase::staticClassDescriptor(); }

PMemberBinder::~PMemberBinder() { releaseOwnedText(m_member); }

namespace {

// The argument accessors refuse an index beyond the argument count: scripts
// get a script error, native callers get nothing stored.
template <auto kMethod>
class PArgumentAccessorCaller final : public PMethodCallerConcrete<decltype(kMethod)> {
public:
  PArgumentAccessorCaller(const char* name) : PMethodCallerConcrete<decltype(kMethod)>(kMethod), m_name(name) {}

  int32_t callFromScript(lua_State* state) override {
    // A missing index reads as nil (0), as the call below reads it.
    PScripting::padArguments(state, 2);
    const auto index = static_cast<uint32_t>(PScripting::scriptNumberToInteger(PScripting::getScriptNumber(state, -1)));
    const PScripting::PRadadObject* datum = PScripting::testRadadObject(state, -2);
    if (datum != nullptr && datum->m_base != nullptr && datum->m_class != nullptr &&
        datum->m_class->isTypeOf(PCallBinder::staticClassDescriptor())) {
      const auto* binder = static_cast<const PCallBinder*>(static_cast<PBase*>(datum->m_base));
      if (index >= binder->getArgumentCount()) {
        PScripting::raiseScriptError(state, 0, m_name,
                                     "Argument index %u is out of range for a binder with %u arguments\n", index,
                                     binder->getArgumentCount());
      }
    }
    return PMethodCallerConcrete<decltype(kMethod)>::callFromScript(state);
  }

  bool invoke(void* receiver, void* const* arguments, void* result) override {
    if (!inRange(receiver, arguments != nullptr && arguments[0] != nullptr ? readIndex(arguments[0]) : UINT32_MAX)) {
      return false;
    }
    return PMethodCallerConcrete<decltype(kMethod)>::invoke(receiver, arguments, result);
  }

  bool callWithArgumentList(void* receiver, PTypeWord wanted, void* holder, va_list* arguments) override {
    va_list peek;
    va_copy(peek, *arguments);
    const uint32_t index = va_arg(peek, uint32_t);
    va_end(peek);
    if (!inRange(receiver, index)) {
      (void)va_arg(*arguments, uint32_t);
      return false;
    }
    return PMethodCallerConcrete<decltype(kMethod)>::callWithArgumentList(receiver, wanted, holder, arguments);
  }

private:
  static uint32_t readIndex(const void* address) {
    uint32_t index;
    std::memcpy(&index, address, sizeof index);
    return index;
  }
  static bool inRange(void* receiver, uint32_t index) {
    return receiver != nullptr && index < static_cast<PCallBinder*>(static_cast<PBase*>(receiver))->getArgumentCount();
  }

  const char* m_name;
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
void registerCallBinder(PClassDescriptor& d) {
  static PClassDataMember receiver(d, typedObjectType(), "m_receiver", offsetof(PCallBinder, m_receiver), 0);
  static PClassDataMember method(d, stringClassDescriptor(), "m_method", offsetof(PCallBinder, m_method), 0);
  static PClassDataMemberRadadArray arguments(d, wrapperArrayDescriptor(), PBinderValueWrapper::staticClassDescriptor(),
                                              "m_arguments", offsetof(PCallBinder, m_arguments), kMemberPointer,
                                              sizeof(PBinderValueWrapper*));
  static PClassDataMember returnValue(d, PBinderValueWrapper::staticClassDescriptor(), "m_returnValue",
                                      offsetof(PCallBinder, m_returnValue), kMemberPointer);

  static PMethodCallerConcrete<decltype(&PCallBinder::setReceiver)> setReceiver(&PCallBinder::setReceiver);
  static PMethodCallerConcrete<decltype(&PCallBinder::getReceiver)> getReceiver(&PCallBinder::getReceiver);
  static PMethodCallerConcrete<decltype(&PCallBinder::setMethod)> setMethod(&PCallBinder::setMethod);
  static PMethodCallerConcrete<decltype(&PCallBinder::getMethod)> getMethod(&PCallBinder::getMethod);
  static PMethodCallerConcrete<decltype(&PCallBinder::updateMethod), true> updateMethod(&PCallBinder::updateMethod);
  static PMethodCallerConcrete<decltype(&PCallBinder::getArgumentCount)> getArgumentCount(
      &PCallBinder::getArgumentCount);
  static PArgumentAccessorCaller<&PCallBinder::getArgumentBase> getArgumentBase("Radad::PCallBinder::getArgumentBase");
  static PArgumentAccessorCaller<&PCallBinder::getArgument> getArgument("Radad::PCallBinder::getArgument");
  static PArgumentAccessorCaller<&PCallBinder::getArgumentContainerType> getArgumentContainerType(
      "Radad::PCallBinder::getArgumentContainerType");
  static PMethodCallerConcrete<decltype(&PCallBinder::getReturnValueContainerType)> getReturnValueContainerType(
      &PCallBinder::getReturnValueContainerType);
  static PMethodCallerConcrete<decltype(&PCallBinder::call), true> call(&PCallBinder::call);

  static PClassCallable records[11];
  d.addMethod(records[0], "setReceiver", &setReceiver);
  d.addMethod(records[1], "getReceiver", &getReceiver);
  d.addMethod(records[2], "setMethod", &setMethod);
  d.addMethod(records[3], "getMethod", &getMethod);
  d.addMethod(records[4], "updateMethod", &updateMethod);
  d.addMethod(records[5], "getArgumentCount", &getArgumentCount);
  d.addMethod(records[6], "getArgumentBase", &getArgumentBase);
  d.addMethod(records[7], "getArgument", &getArgument);
  d.addMethod(records[8], "getArgumentContainerType", &getArgumentContainerType);
  d.addMethod(records[9], "getReturnValueContainerType", &getReturnValueContainerType);
  d.addMethod(records[10], "call", &call);
}

void registerMemberBinder(PClassDescriptor& d) {
  static PClassDataMember target(d, typedObjectType(), "m_target", offsetof(PMemberBinder, m_target), 0);
  static PClassDataMember member(d, stringClassDescriptor(), "m_member", offsetof(PMemberBinder, m_member), 0);
  static PClassDataMember returnValue(d, PBinderValueWrapper::staticClassDescriptor(), "m_returnValue",
                                      offsetof(PMemberBinder, m_returnValue), kMemberPointer);
}
#pragma GCC diagnostic pop

bool constructCallBinder(void* blockStart) {
  ::new (blockStart) PCallBinder();
  return true;
}

class PCallBinderDescriptor final : public PClassDescriptorWithoutDefaultConstructor<PCallBinder, PBase> {
public:
  PCallBinderDescriptor()
      : PClassDescriptorWithoutDefaultConstructor("PCallBinder", registerCallBinder, constructCallBinder) {}
  void destructInPlace(void* base) override { static_cast<PCallBinder*>(static_cast<PBase*>(base))->~PCallBinder(); }
  // Binds every binder of a just-loaded list, in list order; results are ignored.
  PResult fixupInstanceList(PInstanceList* list) override {
    if (list == nullptr || list->m_cluster == nullptr) {
      return kResultOk;
    }
    PLiveObjectCursor cursor;
    beginLiveObjects(cursor, *list);
    while (cursor.m_remaining > 0) {
      static_cast<PCallBinder*>(static_cast<PBase*>(cursor.object()))->updateMethod(*list->m_cluster);
      advanceLiveObjects(cursor, 1);
    }
    return kResultOk;
  }
};

} // namespace

PClassDescriptor& PCallBinder::staticClassDescriptor() {
  static PCallBinderDescriptor descriptor;
  return descriptor;
}

void registerCallBinderClasses() {
  PCallBinder::staticClassDescriptor().registerClass();
  PMemberBinder::staticClassDescriptor().registerClass();
}

PClassDescriptor& PMemberBinder::staticClassDescriptor() {
  static PClassDescriptorConcrete<PMemberBinder, PBase> descriptor("PMemberBinder", registerMemberBinder);
  return descriptor;
}

} // namespace Radad
