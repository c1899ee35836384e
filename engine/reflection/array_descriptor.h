// The descriptor of an engine array type PArray<E>: one template serves every
// element type (scalars, PString, reflected classes, pointers to reflected
// classes). It is a function-local static created unnamed on first use; the
// first request that passes a name (a class registering a member of the type,
// e.g. "PArray<PInt32>" or "PArray<PInputMap *>") names it and registers its
// members: "m_count" (PUInt32, offset 0, write mask 0x7fffffff) and "m_els"
// (the elements through the count word, offset 8). Scripts see the array
// itself as the object; a value read copies the elements into new owned
// storage. Included by class_templates.h, so every user of the descriptor
// templates sees this specialisation.
#pragma once

#include <cstdint>
#include <mutex>
#include <new>
#include <type_traits>

#include "engine/container/array.h"
#include "engine/container/tagged_pointer.h"
#include "engine/reflection/builtin_types.h"
#include "engine/reflection/class_templates.h"
#include "engine/reflection/data_member.h"

namespace Radad {

PClassDescriptor& stringClassDescriptor();
void releaseStringArrayElements(PArray<PString>& array);

// How an array's owned storage is released: plain elements with the array's
// own destruction; strings free their characters too.
template <class E>
struct PArrayElementOwnership {
  static void release(PArray<E>& array) { array = PArray<E>(); }
};

template <>
struct PArrayElementOwnership<PString> {
  static void release(PArray<PString>& array) { releaseStringArrayElements(array); }
};

// An array of strings takes copies of every string; its old owned strings go.
template <>
struct PReflectionAssign<PArray<PString>> {
  static void assign(PArray<PString>& destination, const PArray<PString>& source);
};

// The type of one element: the built-in scalar, PString's descriptor, the
// class of a reflected element, or the pointee's class for pointer elements.
// Element kinds with descriptors of their own (the vector value types)
// specialise it beside their declaration.
template <class E>
struct PArrayElementTypeOf {
  static const PType& get() {
    using Pointee = std::remove_cv_t<std::remove_pointer_t<E>>;
    if constexpr (std::is_same_v<E, PString>) {
      return stringClassDescriptor();
    } else if constexpr (std::is_arithmetic_v<E>) {
      return PTypeDefault<E>::getType();
    } else {
      return Pointee::staticClassDescriptor();
    }
  }
};

template <class E>
const PType& arrayElementType() {
  return PArrayElementTypeOf<E>::get();
}

template <class E>
class PClassDescriptorConcrete<PArray<E>, PBase> : public PClassDescriptorAbstract<PArray<E>, PBase> {
  using Array = PArray<E>;

public:
  // The one descriptor of PArray<E>; a name given while it has none names and
  // registers it, later names are ignored.
  static PClassDescriptorConcrete& getInstance(const char* name = nullptr) {
    static PClassDescriptorConcrete descriptor;
    if (name != nullptr) {
      descriptor.nameOnce(name);
    }
    return descriptor;
  }

  // Registers only once named: an unnamed array type stays out of the lookup.
  void registerClass() override {
    if (this->m_name != nullptr) {
      this->registerOnce(this->m_registerMembers);
    }
  }

  void getValueFromScriptContext(lua_State* state, void* destination) override {
    auto* source = static_cast<const Array*>(PScripting::getObjectValue(state, *this));
    PReflectionAssign<Array>::assign(*static_cast<Array*>(destination), *source);
  }
  bool constructInPlace(void* blockStart) override {
    ::new (blockStart) Array();
    return true;
  }
  void destructInPlace(void* base) override { PArrayElementOwnership<E>::release(*static_cast<Array*>(base)); }

private:
  PClassDescriptorConcrete() : PClassDescriptorAbstract<Array, PBase>(nullptr, registerMembers) {
    this->clearFlags(kClassAbstract);
  }

  void nameOnce(const char* name) {
    std::call_once(m_named, [&] {
      this->m_name = name;
      registerClass();
    });
  }

  static uint32_t count(const Array* array) { return array->countWord() & kCountMask; }

  // Loaded storage is borrowed; owned storage the array had is released first.
  static PResult attach(Array* array, void* elements, int32_t count) {
    if (count >= 0) {
      if (elements != array->data()) {
        PArrayElementOwnership<E>::release(*array);
      }
      array->setExternalStorage(static_cast<E*>(elements), count);
    }
    return kResultOk;
  }

  static void registerMembers(PClassDescriptor& d) {
    static PClassDataMember countMember(d, PTypeDefault<PUInt32>::getType(), "m_count", 0, 0);
    static PAnnotationWithValue<uint32_t> countMask(writeMaskAnnotationType(), kCountMask);
    countMember.addAnnotation(countMask);
    static PClassDataMemberArrayDynamic<Array> elements(d, arrayElementType<E>(), "m_els", 8,
                                                        std::is_pointer_v<E> ? kMemberPointer : 0, sizeof(E), count,
                                                        nullptr, attach);
  }

  std::once_flag m_named;
};

// The type of a loaded array of pointers whose objects the cluster owns
// (event handlers and actions, input sources and actions, binder wrappers):
// plain data with no base class; nothing runs for its elements, and scripts do
// not read it by value.
template <class E>
class PPointerArrayDescriptor final : public PClassDescriptorForType<PArray<E*>, void> {
public:
  PPointerArrayDescriptor(const char* name, PRegisterMembers registerMembers)
      : PClassDescriptorForType<PArray<E*>, void>(name, registerMembers) {}
  void getValueFromScriptContext(lua_State*, void*) override {}
  bool constructInPlace(void* blockStart) override {
    ::new (blockStart) PArray<E*>();
    return true;
  }
  void destructInPlace(void*) override {}
};

static_assert(sizeof(PArray<uint8_t>) == 16);

} // namespace Radad
