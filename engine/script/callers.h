// The generated method and function callers: one concrete PCaller class per
// signature, holding the real C++ member (or function) pointer, that calls
// from a script stack, from an array of argument addresses (call binders) or
// from a variable argument list (native calls by name).
//
// Include it only where methods are registered:
//
//   static PMethodCallerConcrete<decltype(&PCluster::absorb)> absorb(&PCluster::absorb);
//   static PClassCallable record;
//   d.addMethod(record, "absorb", &absorb);
//
// A method returning the engine's result code names it with the second
// template argument (PResult is a PUInt32 to the compiler, but its type word is
// the built-in "Radad::PResult").
//
// Parameter kinds: bool, integers and enumerations of every width, float,
// double, const char* text, pointers and references to reflected classes,
// PTypedObject and PString values, and the vector value types (by value,
// reference or pointer). Through a variable argument list, scalars are passed
// as C promotes them (float as double, narrow integers as int), pointers and
// references as addresses, and values of class type (PTypedObject, PString, the
// vector types) by their address: 16-byte vectors cannot pass through "...".
#pragma once

#include <concepts>
#include <cstdarg>
#include <cstring>
#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

#include "engine/cluster/cluster.h"
#include "engine/container/tagged_pointer.h"
#include "engine/math/vector_types.h"
#include "engine/reflection/builtin_types.h"
#include "engine/reflection/caller.h"
#include "engine/reflection/class_descriptor.h"
#include "engine/script/scripting.h"

namespace Radad {

struct PClassCallable;

// The built-in type "PTypedObject" (16 bytes: base pointer, class).
PType& typedObjectType();

// Calls the record's caller with the receiver (base pointer) and the
// arguments that follow wanted; the value the caller stored in the result
// holder (0 when nothing was stored: no caller, null receiver, no result or
// a result type other than wanted).
uint64_t callByRecord(const PClassCallable* record, void* receiver, PTypeWord wanted, ...);

namespace PCallerSupport {

// Small script operations of the callers, out of line so this header needs no
// script library headers.
bool popBoolean(lua_State* state);
float popNumber(lua_State* state);
void popValue(lua_State* state);
// The text of the value on top (popped): see PScripting::getStringArgument.
const char* popText(lua_State* state);
// A "RadadObject" on top as {base, class}; nil as {null, null}; anything else
// raises the pointer accessor's error. Popped.
PTypedObject popTypedObject(lua_State* state);
// The address of the "Vector" value on top, or null when it is none; not popped.
void* topScriptVector(lua_State* state);
// The datum of the "Vector" (or "Matrix") value on top, or null; a found
// datum is also kept referenced at the bottom of the stack until the native
// call returns, so a value changed by the call can be written back into it.
void* anchorTopValue(lua_State* state, bool matrix);
void reserveResult(lua_State* state);
void pushBoolean(lua_State* state, bool value);
void pushText(lua_State* state, const char* text);
void pushTypedObject(lua_State* state, const PTypedObject& object);
void pushString(lua_State* state, const PString& text);
// A type as a "RadadObject": a class descriptor as a PClassDescriptor, another
// type as a PBase; nil for null.
void pushType(lua_State* state, const PType* type);
// Duplicates the text into an owned string (null text: empty string).
PString ownedString(const char* text);
// The descriptor of PString.
const PType* stringType();

template <class T>
using Bare = std::remove_cv_t<std::remove_pointer_t<std::remove_reference_t<T>>>;

template <class T>
concept Reflected = requires {
  { T::staticClassDescriptor() } -> std::same_as<PClassDescriptor&>;
};

template <class T>
constexpr bool kIsText = std::is_pointer_v<T> && (std::is_same_v<Bare<T>, char> || std::is_same_v<Bare<T>, signed char>);

template <class T>
constexpr bool kIsScalar = std::is_arithmetic_v<T> || std::is_enum_v<T>;

// The type a bare C++ type is described with.
template <class B>
const PType* typeOf() {
  if constexpr (std::is_void_v<B>) {
    return nullptr;
  } else if constexpr (std::is_enum_v<B>) {
    return typeOf<std::underlying_type_t<B>>();
  } else if constexpr (std::is_same_v<B, char> || std::is_same_v<B, signed char>) {
    return &PTypeDefault<PChar>::getType();
  } else if constexpr (std::is_arithmetic_v<B>) {
    return &PTypeDefault<B>::getType();
  } else if constexpr (std::is_same_v<B, PString>) {
    return stringType();
  } else if constexpr (std::is_same_v<B, PTypedObject>) {
    return &typedObjectType();
  } else if constexpr (std::is_same_v<B, PType>) {
    return &PType::getTypeType();
  } else if constexpr (kIsVectorValueType<B>) {
    return &PClassDescriptorWrapper<B>::getInstance();
  } else {
    static_assert(Reflected<B>, "parameter or result type without a description");
    return &B::staticClassDescriptor();
  }
}

// The type word of a declared parameter or result type.
template <class T>
PTypeWord typeWordOf() {
  if constexpr (std::is_void_v<T>) {
    return 0;
  } else {
    return makeTypeWord(typeOf<Bare<T>>(), std::is_pointer_v<T> || std::is_reference_v<T>);
  }
}

// The PBase part of a reflected object, as scripts and typed objects hold it.
template <class B>
void* baseOf(const B* object) {
  return object != nullptr ? static_cast<void*>(const_cast<PBase*>(static_cast<const PBase*>(object))) : nullptr;
}
// The object of a base pointer.
template <class B>
B* objectOf(void* base) {
  return base != nullptr ? static_cast<B*>(static_cast<PBase*>(base)) : nullptr;
}

// One parameter read from the script stack (fetch pops it); get hands it to
// the call in the declared form.
template <class P>
struct ScriptArgument {
  using B = Bare<P>;
  static constexpr bool kObject = Reflected<B> && (std::is_pointer_v<P> || std::is_reference_v<P>);
  using Stored = std::conditional_t<kObject, B*, std::conditional_t<kIsText<P>, const char*, B>>;
  static constexpr bool kIsMatrixType =
      std::is_same_v<B, Matrix3> || std::is_same_v<B, Matrix4> || std::is_same_v<B, PMatrix4>;
  // Vectors taken by pointer or non-const reference: the callee may change them.
  static constexpr bool kWritesBack =
      kIsVectorValueType<B> && ((std::is_pointer_v<P> && !std::is_const_v<std::remove_pointer_t<P>>) ||
                                (std::is_lvalue_reference_v<P> && !std::is_const_v<std::remove_reference_t<P>>));
  Stored m_value{};
  void* m_datum = nullptr;  // the script value a vector argument came from

  ScriptArgument() = default;
  ScriptArgument(const ScriptArgument&) = delete;
  ScriptArgument& operator=(const ScriptArgument&) = delete;
  ~ScriptArgument() {
    if constexpr (std::is_same_v<B, PString>) {
      releaseTaggedPointer(&m_value.m_buffer);
    }
    if constexpr (kWritesBack) {
      // The callee worked on an aligned copy: its changes go back into the
      // script value (user data sit 8 bytes off a 16-byte boundary).
      if (m_datum != nullptr) {
        std::memcpy(m_datum, static_cast<const void*>(&m_value), sizeof(B));
      }
    }
  }

  void fetch(lua_State* state) {
    if constexpr (std::is_same_v<B, bool>) {
      m_value = popBoolean(state);
    } else if constexpr (kIsText<P>) {
      m_value = popText(state);
    } else if constexpr (kIsScalar<B>) {
      const float number = popNumber(state);
      if constexpr (std::is_floating_point_v<B>) {
        m_value = static_cast<B>(number);
      } else {
        // Integers keep the low bytes of the truncated number (300 -> PUInt8 44).
        m_value = static_cast<B>(PScripting::scriptNumberToInteger(number));
      }
    } else if constexpr (kObject && std::is_pointer_v<P>) {
      m_value = objectOf<B>(PScripting::getObjectPointer(state, B::staticClassDescriptor()));
    } else if constexpr (kObject) {
      m_value = objectOf<B>(PScripting::getObjectValue(state, B::staticClassDescriptor()));
    } else if constexpr (std::is_same_v<B, PTypedObject>) {
      m_value = popTypedObject(state);
    } else if constexpr (std::is_same_v<B, PString>) {
      m_value = ownedString(popText(state));
    } else if constexpr (kIsVectorValueType<B>) {
      if constexpr (std::is_pointer_v<P> || kWritesBack) {
        m_datum = anchorTopValue(state, kIsMatrixType);
      }
      PClassDescriptorWrapper<B>::getInstance().getValueFromScriptContext(state, &m_value);
    } else {
      static_assert(kObject, "parameter kind not readable from scripts");
    }
  }

  // False when a reference parameter would bind to nothing.
  bool usable() const {
    if constexpr (kObject && !std::is_pointer_v<P>) {
      return m_value != nullptr;
    } else {
      return true;
    }
  }
  P get() {
    if constexpr (kObject && std::is_pointer_v<P>) {
      return m_value;
    } else if constexpr (kObject) {
      return *m_value;
    } else if constexpr (kIsText<P>) {
      return reinterpret_cast<P>(const_cast<char*>(m_value));
    } else if constexpr (std::is_pointer_v<P>) {
      return m_datum != nullptr ? &m_value : nullptr;  // null when no script vector was given
    } else {
      return m_value;
    }
  }
};

// One parameter taken from an argument address: a value is read (unaligned
// safe), a reference or pointer is the address itself.
template <class P>
struct AddressArgument {
  using B = Bare<P>;
  static constexpr bool kByAddress = std::is_pointer_v<P> || std::is_reference_v<P>;
  std::conditional_t<kByAddress, void*, B> m_value{};

  explicit AddressArgument(void* address) {
    if constexpr (kByAddress) {
      m_value = address;
    } else {
      static_assert(std::is_trivially_copyable_v<B>);
      if (address != nullptr) {
        std::memcpy(static_cast<void*>(&m_value), address, sizeof(B));
      }
    }
  }
  // False when a reference parameter would bind to nothing.
  bool usable() const {
    if constexpr (std::is_reference_v<P>) {
      return m_value != nullptr;
    } else {
      return true;
    }
  }
  P get() {
    if constexpr (std::is_pointer_v<P>) {
      return static_cast<P>(m_value);
    } else if constexpr (std::is_reference_v<P>) {
      return *static_cast<std::remove_reference_t<P>*>(m_value);
    } else {
      return m_value;
    }
  }
};

// One parameter read from a variable argument list by its promoted type.
// Pointers, references and values of class type arrive as addresses and are
// taken as from an argument address.
template <class P>
struct VaArgument {
  using B = Bare<P>;
  static constexpr bool kByAddress = std::is_pointer_v<P> || std::is_reference_v<P> || !kIsScalar<B>;
  using Held = std::conditional_t<kByAddress, AddressArgument<P>, B>;
  Held m_value;

  explicit VaArgument(va_list* arguments) : m_value(read(arguments)) {}

  static Held read(va_list* arguments) {
    if constexpr (kByAddress) {
      return AddressArgument<P>(va_arg(*arguments, void*));
    } else if constexpr (std::is_enum_v<B>) {
      return static_cast<B>(readScalar<std::underlying_type_t<B>>(arguments));
    } else {
      return readScalar<B>(arguments);
    }
  }

  template <class S>
  static S readScalar(va_list* arguments) {
    if constexpr (std::is_floating_point_v<S>) {
      return static_cast<S>(va_arg(*arguments, double));
    } else if constexpr (std::is_same_v<S, bool>) {
      return va_arg(*arguments, int) != 0;
    } else if constexpr (sizeof(S) < sizeof(int)) {
      return static_cast<S>(va_arg(*arguments, int));
    } else if constexpr (sizeof(S) == sizeof(int)) {
      using Promoted = std::conditional_t<std::is_signed_v<S>, int, unsigned>;
      return static_cast<S>(va_arg(*arguments, Promoted));
    } else {
      using Promoted = std::conditional_t<std::is_signed_v<S>, int64_t, uint64_t>;
      return static_cast<S>(va_arg(*arguments, Promoted));
    }
  }

  bool usable() const {
    if constexpr (kByAddress) {
      return m_value.usable();
    } else {
      return true;
    }
  }
  P get() {
    if constexpr (kByAddress) {
      return m_value.get();
    } else {
      return m_value;
    }
  }
};

// Pushes a result; the number of values pushed.
template <class R>
int32_t pushResult(lua_State* state, R value) {
  using B = Bare<R>;
  reserveResult(state);
  if constexpr (std::is_same_v<B, bool> && !std::is_pointer_v<R>) {
    pushBoolean(state, value);
  } else if constexpr (kIsText<R>) {
    pushText(state, reinterpret_cast<const char*>(value));
  } else if constexpr (kIsScalar<B> && !std::is_pointer_v<R>) {
    PScripting::pushScriptNumber(state, static_cast<double>(value));
  } else if constexpr (std::is_same_v<B, PTypedObject> && !std::is_pointer_v<R>) {
    pushTypedObject(state, value);
  } else if constexpr (std::is_same_v<B, PString> && !std::is_pointer_v<R>) {
    pushString(state, value);
  } else if constexpr (std::is_same_v<B, PType> && std::is_pointer_v<R>) {
    pushType(state, value);
  } else if constexpr (kIsVectorValueType<B> && std::is_pointer_v<R>) {
    void* address = const_cast<B*>(value);
    PClassDescriptorWrapper<B>::getInstance().putPointerToScriptContext(state, &address);
  } else if constexpr (kIsVectorValueType<B>) {
    PClassDescriptorWrapper<B>::getInstance().putValueToScriptContext(state, &value);
  } else if constexpr (Reflected<B> && std::is_pointer_v<R>) {
    PScripting::pushRadadObjectOrNil(state, baseOf<B>(value), &B::staticClassDescriptor());
  } else if constexpr (Reflected<B> && std::is_reference_v<R>) {
    PScripting::pushRadadObject(state, baseOf<B>(&value), &B::staticClassDescriptor());
  } else {
    static_assert(Reflected<B> && std::is_reference_v<R>, "result kind not pushable to scripts");
  }
  return 1;
}

// Stores a result at an address: a reference or pointer as the object address.
template <class R, class V>
void storeResult(void* result, V&& value) {
  if constexpr (std::is_reference_v<R>) {
    const void* address = &value;
    std::memcpy(result, &address, sizeof address);
  } else {
    const std::remove_cvref_t<R> copy = value;
    std::memcpy(result, static_cast<const void*>(&copy), sizeof copy);
  }
}

// Stores a result in a 16-byte holder: 8 zero bytes, then the value (up to 8
// bytes) or the address. False for wider values.
template <class R, class V>
bool storeInHolder(void* holder, V&& value) {
  using Plain = std::remove_cvref_t<R>;
  if constexpr (!std::is_reference_v<R> && sizeof(Plain) > 8) {
    (void)holder;
    (void)value;
    return false;
  } else {
    auto* bytes = static_cast<uint8_t*>(holder);
    std::memset(bytes, 0, 16);
    storeResult<R>(bytes + 8, std::forward<V>(value));
    return true;
  }
}

// The shared body of the concrete callers. Derived names what a call reaches
// through target(receiver): the member bound to the receiver's object, or the
// function; kNeedsReceiver says whether a null receiver refuses the call.
template <class Derived, class R, bool kResultCode, class... A>
class CallerBase : public PCaller {
public:
  bool invoke(void* receiver, void* const* arguments, void* result) override {
    if (Derived::kNeedsReceiver && receiver == nullptr) {
      return false;
    }
    return invokeWith(receiver, arguments, result, Indices{});
  }

  bool callWithArgumentList(void* receiver, PTypeWord wanted, void* holder, va_list* arguments) override {
    if (Derived::kNeedsReceiver && receiver == nullptr) {
      return false;
    }
    // Braced initialisation reads the arguments in parameter order.
    (void)arguments;
    std::tuple<VaArgument<A>...> values{VaArgument<A>(arguments)...};
    // The call is made even when the holder or the wanted type rules the result out.
    return callThen(self().target(receiver), values, [&](auto& value) {
      if (holder == nullptr || wanted != getReturnType()) {
        return false;
      }
      return storeInHolder<R>(holder, value);
    });
  }

  PTypeWord getReturnType() const override {
    if constexpr (kResultCode) {
      static_assert(std::is_same_v<R, PResult>);
      return makeTypeWord(&getResultType(), false);
    } else {
      return typeWordOf<R>();
    }
  }

protected:
  using Indices = std::index_sequence_for<A...>;
  using ScriptArguments = std::tuple<ScriptArgument<A>...>;

  // Reads the arguments from the script stack; the last parameter is on top.
  // below is how many values the call takes under them (its receiver).
  static void fetchAll(lua_State* state, ScriptArguments& holders, int32_t below) {
    PScripting::padArguments(state, below + static_cast<int32_t>(sizeof...(A)));
    fetchAllAt(state, holders, Indices{});
  }

  // Makes the call through target with the held arguments and hands a result
  // to use: use's answer, or false when the callee has no result.
  template <class Target, class Tuple, class Use>
  static bool callThen(Target&& target, Tuple& values, Use&& use) {
    return callThenAt(target, values, use, Indices{});
  }

  // A result use that pushes the result to the script stack.
  static auto pusher(lua_State* state) {
    return [state](auto& value) {
      if constexpr (std::is_void_v<R>) {
        (void)value;
        return false;
      } else {
        return pushResult<R>(state, static_cast<R>(value)) > 0;
      }
    };
  }

private:
  Derived& self() { return static_cast<Derived&>(*this); }

  template <size_t... I>
  static void fetchAllAt(lua_State* state, ScriptArguments& holders, std::index_sequence<I...>) {
    constexpr size_t kCount = sizeof...(I);
    (void)state;
    (void)holders;
    (std::get<kCount - 1 - I>(holders).fetch(state), ...);
  }

  template <class Target, class Tuple, class Use, size_t... I>
  static bool callThenAt(Target& target, Tuple& values, Use& use, std::index_sequence<I...>) {
    (void)values;
    // A null address for a reference parameter is refused rather than bound.
    if (!(true && ... && std::get<I>(values).usable())) {
      return false;
    }
    if constexpr (std::is_void_v<R>) {
      (void)use;
      std::invoke(target, std::get<I>(values).get()...);
      return false;
    } else {
      decltype(auto) value = std::invoke(target, std::get<I>(values).get()...);
      return use(value);
    }
  }

  template <size_t... I>
  bool invokeWith(void* receiver, void* const* arguments, void* result, std::index_sequence<I...>) {
    (void)arguments;
    std::tuple<AddressArgument<A>...> values{AddressArgument<A>(arguments != nullptr ? arguments[I] : nullptr)...};
    return callThen(self().target(receiver), values, [result](auto& value) {
      if (result == nullptr) {
        return false;
      }
      storeResult<R>(result, value);
      return true;
    });
  }
};

} // namespace PCallerSupport

template <class M, bool kResultCode = false>
class PMethodCallerConcrete;

// The receiver given to invoke and callWithArgumentList is the object's PBase
// part (a vector value type's own address); scripts pass a "RadadObject" (a
// "Vector").
template <class C, class R, class Method, bool kResultCode, class... A>
class PMethodCallerImplementation
    : public PCallerSupport::CallerBase<PMethodCallerImplementation<C, R, Method, kResultCode, A...>, R, kResultCode,
                                        A...> {
  using Base =
      PCallerSupport::CallerBase<PMethodCallerImplementation<C, R, Method, kResultCode, A...>, R, kResultCode, A...>;
  friend Base;

public:
  static constexpr bool kNeedsReceiver = true;

  explicit PMethodCallerImplementation(Method method) : m_method(method) {}

  int32_t callFromScript(lua_State* state) override {
    typename Base::ScriptArguments arguments;
    Base::fetchAll(state, arguments, 1);
    if constexpr (kIsVectorValueType<C>) {
      // Vector receivers are script vectors, changed in place (unaligned: copied).
      void* bytes = PCallerSupport::topScriptVector(state);
      PCallerSupport::popValue(state);
      if (bytes == nullptr) {
        return 0;
      }
      C object;
      std::memcpy(static_cast<void*>(&object), bytes, sizeof(C));
      // Written back before anything is pushed: the popped vector may be
      // collected once the script stack allocates.
      const auto writeBack = [&] { std::memcpy(bytes, static_cast<const void*>(&object), sizeof(C)); };
      const auto push = Base::pusher(state);
      const bool pushed = Base::callThen(bind(object), arguments, [&](auto& value) {
        writeBack();
        return push(value);
      });
      if constexpr (std::is_void_v<R>) {
        writeBack();
      }
      return pushed ? 1 : 0;
    } else {
      C* object = PCallerSupport::objectOf<C>(PScripting::getObjectPointer(state, C::staticClassDescriptor()));
      if (object == nullptr) {
        return 0;
      }
      return Base::callThen(bind(*object), arguments, Base::pusher(state)) ? 1 : 0;
    }
  }

  const PTypeWord* getArgumentTypes() const override {
    static const PTypeWord list[] = {makeTypeWord(PCallerSupport::typeOf<C>(), true), PCallerSupport::typeWordOf<A>()...,
                                     0};
    return list;
  }

private:
  // The member called on object.
  auto bind(C& object) const {
    return [this, &object](auto&&... arguments) -> decltype(auto) {
      return std::invoke(m_method, object, std::forward<decltype(arguments)>(arguments)...);
    };
  }
  auto target(void* receiver) const {
    if constexpr (kIsVectorValueType<C>) {
      return bind(*static_cast<C*>(receiver));
    } else {
      return bind(*PCallerSupport::objectOf<C>(receiver));
    }
  }

  Method m_method;
};

template <class C, class R, class... A, bool kResultCode>
class PMethodCallerConcrete<R (C::*)(A...), kResultCode>
    : public PMethodCallerImplementation<C, R, R (C::*)(A...), kResultCode, A...> {
public:
  using PMethodCallerImplementation<C, R, R (C::*)(A...), kResultCode, A...>::PMethodCallerImplementation;
};

template <class C, class R, class... A, bool kResultCode>
class PMethodCallerConcrete<R (C::*)(A...) const, kResultCode>
    : public PMethodCallerImplementation<C, R, R (C::*)(A...) const, kResultCode, A...> {
public:
  using PMethodCallerImplementation<C, R, R (C::*)(A...) const, kResultCode, A...>::PMethodCallerImplementation;
};

// A script method whose body is a function taking the receiver first: used
// where the script signature differs from the class's own member function.
template <class C, class R, class... A, bool kResultCode>
class PMethodCallerConcrete<R (*)(C&, A...), kResultCode>
    : public PMethodCallerImplementation<C, R, R (*)(C&, A...), kResultCode, A...> {
public:
  using PMethodCallerImplementation<C, R, R (*)(C&, A...), kResultCode, A...>::PMethodCallerImplementation;
};

template <class F, bool kResultCode = false>
class PFunctionCallerConcrete;

template <class R, class... A, bool kResultCode>
class PFunctionCallerConcrete<R (*)(A...), kResultCode>
    : public PCallerSupport::CallerBase<PFunctionCallerConcrete<R (*)(A...), kResultCode>, R, kResultCode, A...> {
  using Base = PCallerSupport::CallerBase<PFunctionCallerConcrete<R (*)(A...), kResultCode>, R, kResultCode, A...>;
  friend Base;

public:
  using Function = R (*)(A...);
  static constexpr bool kNeedsReceiver = false;

  explicit PFunctionCallerConcrete(Function function) : m_function(function) {}

  int32_t callFromScript(lua_State* state) override {
    typename Base::ScriptArguments arguments;
    Base::fetchAll(state, arguments, 0);
    return Base::callThen(m_function, arguments, Base::pusher(state)) ? 1 : 0;
  }

  const PTypeWord* getArgumentTypes() const override {
    static const PTypeWord list[] = {PCallerSupport::typeWordOf<A>()..., 0};
    return list;
  }

private:
  // A function ignores the receiver.
  Function target(void*) const { return m_function; }

  Function m_function;
};

} // namespace Radad
