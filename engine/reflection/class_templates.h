// The descriptor classes of compiled classes, one family of templates over the
// class T: byte swapping, script pointer and value forms, construction and
// destruction in place, and lazy registration through a registration function
// that adds T's members. Include it only where a class is reflected.
//
// A reflected class's descriptor is a function-local static built by its
// accessor:
//
//   PClassDescriptor& Thing::staticClassDescriptor() {
//     static PClassDescriptorConcrete<Thing, PBase> d("Thing", registerThing);
//     return d;
//   }
//
// where registerThing constructs the member records as function-local statics
// (each adds itself to the descriptor in declaration order).
#pragma once

#include <cstdint>
#include <new>
#include <type_traits>
#include <typeinfo>

#include "engine/reflection/class_descriptor.h"
#include "engine/reflection/namespace.h"
#include "engine/script/scripting.h"

namespace Radad {

using PRegisterMembers = void (*)(PClassDescriptor& descriptor);

// How a value accessor assigns one T to another; specialised for types whose
// plain assignment would share owned storage.
template <class T>
struct PReflectionAssign {
  static void assign(T& destination, const T& source) {
    if (&destination != &source) {
      destination = source;
    }
  }
};

// Distance from the start of a T to its Parent part (0 when T does not derive
// from Parent), from the compiler's layout.
template <class T, class Parent>
int32_t compiledOffsetFromParent() {
  if constexpr (std::is_base_of_v<Parent, T> && !std::is_same_v<Parent, T>) {
    alignas(T) unsigned char probe[sizeof(T)];
    T* object = reinterpret_cast<T*>(probe);
    return static_cast<int32_t>(reinterpret_cast<unsigned char*>(static_cast<Parent*>(object)) - probe);
  } else {
    return 0;
  }
}

// Offset of a member within T, from the compiler's layout (T need not be
// standard-layout, where offsetof is not defined).
template <class T, class M>
int32_t compiledMemberOffset(M T::*member) {
  alignas(T) unsigned char probe[sizeof(T)];
  T* object = reinterpret_cast<T*>(probe);
  return static_cast<int32_t>(reinterpret_cast<unsigned char*>(&(object->*member)) - probe);
}

// Distance from the start of a T to its PBase part (0 when it has none).
template <class T>
int32_t compiledOffsetToBase() {
  return compiledOffsetFromParent<T, PBase>();
}

// The parent class's descriptor.
template <class Parent>
PClassDescriptor* parentDescriptorOf() {
  if constexpr (std::is_void_v<Parent>) {
    return nullptr;
  } else {
    return &Parent::staticClassDescriptor();
  }
}

template <class T, class Parent>
class PClassDescriptorAbstract;
template <class T, class Parent>
class PClassDescriptorWithoutDefaultConstructor;

template <class T, class Parent = PBase>
class PClassDescriptorForType : public PClassDescriptor {
public:
  PClassDescriptorForType(const char* name, PRegisterMembers registerMembers, PNamespace* ns = &GetGlobalNamespace())
      : PClassDescriptor(ns, name, sizeof(T), alignof(T), parentDescriptorOf<Parent>(),
                         compiledOffsetFromParent<T, Parent>()),
        m_registerMembers(registerMembers) {
    m_defaultBuffer = s_images[0];
    m_validationBuffer = s_images[1];
    m_writeMask = s_images[2];
  }

  bool swapEndian(void* ownPart, bool forward) override { return swapMembers(ownPart, forward); }

  void getPointerFromScriptContext(lua_State* state, void** pointer) override {
    auto* base = static_cast<uint8_t*>(PScripting::getObjectPointer(state, *this));
    *pointer = base != nullptr ? base - compiledOffsetToBase<T>() : nullptr;
  }

  void putPointerToScriptContext(lua_State* state, void* const* address) override {
    PScripting::pushRadadObjectOrNil(state, *address != nullptr ? static_cast<uint8_t*>(*address) + compiledOffsetToBase<T>() : nullptr,
                                     this);
  }

  void destructInPlace(void* base) override {
    if constexpr (std::has_virtual_destructor_v<T>) {
      reinterpret_cast<T*>(static_cast<uint8_t*>(base) - compiledOffsetToBase<T>())->~T();
    }
  }

  // One loop over T's destructor, called without dispatch (the objects are Ts),
  // when destructInPlace is this family's own; a descriptor class that destroys
  // in its own way keeps the per-object calls.
  void destructObjectsInPlace(uint8_t* first, uint32_t stride, uint32_t count) override {
    if (typeid(*this) != typeid(PClassDescriptorForType) && typeid(*this) != typeid(PClassDescriptorAbstract<T, Parent>) &&
        typeid(*this) != typeid(PClassDescriptorWithoutDefaultConstructor<T, Parent>)) {
      PClassDescriptor::destructObjectsInPlace(first, stride, count);
      return;
    }
    if constexpr (std::has_virtual_destructor_v<T>) {
      destroyEach(first, stride, count);
    }
  }

  void registerClass() override { registerOnce(m_registerMembers); }

protected:
  static void destroyEach(uint8_t* first, uint32_t stride, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i, first += stride) {
      reinterpret_cast<T*>(first - compiledOffsetToBase<T>())->T::~T();
    }
  }

  void pushValue(lua_State* state, const void* source) {
    PScripting::pushRadadObject(state, const_cast<uint8_t*>(static_cast<const uint8_t*>(source)) + compiledOffsetToBase<T>(),
                                this);
  }

  PRegisterMembers m_registerMembers;
  // The static images of T: default buffer, validation buffer, write mask
  // (aligned for T, as constructors run in the first two).
  alignas(T) static inline unsigned char s_images[3][sizeof(T)];
};

// Classes whose values scripts may not copy; no default image from a constructor.
template <class T, class Parent = PBase>
class PClassDescriptorAbstract : public PClassDescriptorForType<T, Parent> {
public:
  PClassDescriptorAbstract(const char* name, PRegisterMembers registerMembers, PNamespace* ns = &GetGlobalNamespace())
      : PClassDescriptorForType<T, Parent>(name, registerMembers, ns) {
    this->setFlags(kClassAbstract);
  }
  void getValueFromScriptContext(lua_State*, void*) override { PScripting::reportAbstractValueRead(); }
  void putValueToScriptContext(lua_State* state, const void* source) override { this->pushValue(state, source); }
};

// Classes with a usable default constructor and assignment.
template <class T, class Parent = PBase>
class PClassDescriptorConcrete : public PClassDescriptorAbstract<T, Parent> {
public:
  PClassDescriptorConcrete(const char* name, PRegisterMembers registerMembers, PNamespace* ns = &GetGlobalNamespace())
      : PClassDescriptorAbstract<T, Parent>(name, registerMembers, ns) {
    this->clearFlags(kClassAbstract);
  }
  void getValueFromScriptContext(lua_State* state, void* destination) override {
    auto* base = static_cast<uint8_t*>(PScripting::getObjectValue(state, *this));
    PReflectionAssign<T>::assign(*static_cast<T*>(destination),
                                 *reinterpret_cast<const T*>(base - compiledOffsetToBase<T>()));
  }
  bool constructInPlace(void* blockStart) override {
    ::new (blockStart) T();
    return true;
  }
  void destructInPlace(void* base) override {
    reinterpret_cast<T*>(static_cast<uint8_t*>(base) - compiledOffsetToBase<T>())->~T();
  }
  void destructObjectsInPlace(uint8_t* first, uint32_t stride, uint32_t count) override {
    if (typeid(*this) != typeid(PClassDescriptorConcrete)) {
      PClassDescriptor::destructObjectsInPlace(first, stride, count);
      return;
    }
    this->destroyEach(first, stride, count);
  }
};

// Classes constructed only with arguments (flag 0x8): their constructor, when
// given, builds one with fixed arguments.
template <class T, class Parent = PBase>
class PClassDescriptorWithoutDefaultConstructor : public PClassDescriptorForType<T, Parent> {
public:
  using Construct = bool (*)(void* blockStart);
  PClassDescriptorWithoutDefaultConstructor(const char* name, PRegisterMembers registerMembers,
                                            Construct construct = nullptr, PNamespace* ns = &GetGlobalNamespace())
      : PClassDescriptorForType<T, Parent>(name, registerMembers, ns), m_construct(construct) {
    this->setFlags(kClassNoDefaultConstructor);
  }
  void getValueFromScriptContext(lua_State*, void*) override {}
  void putValueToScriptContext(lua_State* state, const void* source) override { this->pushValue(state, source); }
  bool constructInPlace(void* blockStart) override { return m_construct != nullptr && m_construct(blockStart); }

private:
  Construct m_construct;
};

} // namespace Radad

#include "engine/reflection/array_descriptor.h"
