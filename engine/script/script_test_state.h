// Test helpers of the script binding: a Lua state whose user data all lie 8
// bytes off a 16-byte boundary (so every script vector is misaligned, as Lua
// only promises 8), a protected-call runner, and a reflected class with
// methods of every parameter kind.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <lua5.2/lua.hpp>
#include <string>

#include "engine/cluster/cluster.h"
#include "engine/math/vector_types.h"
#include "engine/reflection/class_templates.h"
#include "engine/script/callers.h"
#include "engine/script/scripting.h"

namespace Radad::ScriptTest {

// Blocks 16-aligned whatever malloc gives; a user datum's bytes follow its
// 40-byte header, so they end up 8 bytes off a 16-byte boundary.
inline void* misalignedAllocate(void*, void* block, size_t, size_t size) {
  if (size == 0) {
    std::free(block);
    return nullptr;
  }
  if (block == nullptr) {
    return std::aligned_alloc(16, (size + 15) & ~static_cast<size_t>(15));
  }
  return std::realloc(block, size);  // glibc keeps 16-byte alignment on x86-64
}

// A script state with the binding's metatables; its user data are misaligned.
class ScriptState {
public:
  ScriptState() {
    m_state = lua_newstate(misalignedAllocate, nullptr);
    luaL_openlibs(m_state);
    PScripting::registerObjectBinding(m_state);
  }
  ~ScriptState() { lua_close(m_state); }
  ScriptState(const ScriptState&) = delete;
  ScriptState& operator=(const ScriptState&) = delete;
  operator lua_State*() const { return m_state; }

  // Runs fn on the stack's current contents under a protected call; the
  // error text, or "" on success. Results fn leaves are kept in m_results.
  std::string protectedCall(std::function<int(lua_State*)> fn) {
    m_call = std::move(fn);
    lua_pushlightuserdata(m_state, this);
    lua_pushcclosure(
        m_state,
        [](lua_State* state) -> int {
          auto* self = static_cast<ScriptState*>(lua_touserdata(state, lua_upvalueindex(1)));
          return self->m_call(state);
        },
        1);
    lua_insert(m_state, 1);
    const int status = lua_pcall(m_state, lua_gettop(m_state) - 1, LUA_MULTRET, 0);
    return status == LUA_OK ? "" : lua_tostring(m_state, -1);
  }
  // Calls the caller on the stack's contents; the number of results, or -1
  // with the error text in m_error.
  int32_t call(PCaller& caller) {
    int32_t results = 0;
    m_error = protectedCall([&](lua_State* state) { return results = caller.callFromScript(state); });
    return m_error.empty() ? results : -1;
  }
  // Runs a chunk; its error text or "".
  std::string run(const char* chunk) {
    if (luaL_dostring(m_state, chunk) != LUA_OK) {
      std::string error = lua_tostring(m_state, -1);
      lua_settop(m_state, 0);
      return error;
    }
    return "";
  }

  lua_State* m_state;
  std::function<int(lua_State*)> m_call;
  std::string m_error;
};

// A reflected receiver whose methods record what they were given.
struct CallTarget : PBase {
  int64_t m_integers[8] = {};
  double m_real = 0;
  bool m_flag = false;
  const char* m_text = nullptr;
  Vector4 m_vector;
  PTypedObject m_typed;
  int32_t m_calls = 0;
  PResult m_reported = 7;

  int64_t integers(PChar a, PUInt8 b, PInt16 c, PUInt16 d, PInt32 e, PUInt32 f, PInt64 g, PUInt64 h) {
    const int64_t values[8] = {a, b, c, d, e, f, g, static_cast<int64_t>(h)};
    std::memcpy(m_integers, values, sizeof values);
    ++m_calls;
    uint64_t sum = 0;
    for (int64_t v : values) {
      sum += static_cast<uint64_t>(v);
    }
    return static_cast<int64_t>(sum);
  }
  double mix(float f, double d, bool b) {
    m_real = d;
    m_flag = b;
    ++m_calls;
    return static_cast<double>(f) + d;
  }
  const char* echo(const char* text) {
    m_text = text;
    ++m_calls;
    return text;
  }
  CallTarget* other(CallTarget* target) {
    ++m_calls;
    return target;
  }
  // A pointer argument between two floats (binder copies keep positions).
  void sandwich(float a, CallTarget* target, float b) {
    m_real = static_cast<double>(a) * 1000.0 + static_cast<double>(b);
    m_typed.m_base = target;
    ++m_calls;
  }
  CallTarget& same(CallTarget& target) {
    ++m_calls;
    return target;
  }
  void takeVector(const Vector4* vector) {
    m_vector = *vector;
    ++m_calls;
  }
  Vector3 scaled(const Vector3& vector, float factor) {
    Vector3 out = vector;
    for (float& lane : out.m_elements) {
      lane *= factor;
    }
    ++m_calls;
    return out;
  }
  PTypedObject typed(const PTypedObject& object) {
    m_typed = object;
    ++m_calls;
    return object;
  }
  PResult report() {
    ++m_calls;
    return m_reported;
  }
  void touch() { ++m_calls; }
  int32_t first(PInt32 value) { return value + m_calls++; }
  int32_t firstAndFlag(PInt32 value, bool flag) { return value + (flag ? 1 : 0) + m_calls++; }
  float firstFloat(float value) { return value; }
  // Nine parameters: more than a binder takes.
  void nine(PInt32, PInt32, PInt32, PInt32, PInt32, PInt32, PInt32, PInt32, PInt32) { ++m_calls; }

  static PClassDescriptor& staticClassDescriptor();
};

// An unrelated reflected class.
struct OtherTarget : PBase {
  int32_t m_value = 0;
  static PClassDescriptor& staticClassDescriptor();
};

// A class derived from CallTarget.
struct DerivedTarget : CallTarget {
  static PClassDescriptor& staticClassDescriptor();
};

namespace Detail {

template <auto kMethod, bool kResultCode = false>
void addMethod(PClassDescriptor& d, const char* name) {
  static PMethodCallerConcrete<decltype(kMethod), kResultCode> caller(kMethod);
  static PClassCallable record;
  d.addMethod(record, name, &caller);
}

inline void registerCallTarget(PClassDescriptor& d) {
  addMethod<&CallTarget::integers>(d, "integers");
  addMethod<&CallTarget::mix>(d, "mix");
  addMethod<&CallTarget::echo>(d, "echo");
  addMethod<&CallTarget::other>(d, "other");
  addMethod<&CallTarget::same>(d, "same");
  addMethod<&CallTarget::sandwich>(d, "sandwich");
  addMethod<&CallTarget::takeVector>(d, "takeVector");
  addMethod<&CallTarget::scaled>(d, "scaled");
  addMethod<&CallTarget::typed>(d, "typed");
  addMethod<&CallTarget::report, true>(d, "report");
  addMethod<&CallTarget::touch>(d, "touch");
  addMethod<&CallTarget::first>(d, "first");
  addMethod<&CallTarget::firstAndFlag>(d, "firstAndFlag");
  addMethod<&CallTarget::firstFloat>(d, "firstFloat");
  addMethod<&CallTarget::nine>(d, "nine");
}

} // namespace Detail

inline PClassDescriptor& CallTarget::staticClassDescriptor() {
  static PClassDescriptorConcrete<CallTarget, PBase> d("ScriptCallTarget", Detail::registerCallTarget);
  return d;
}

inline PClassDescriptor& OtherTarget::staticClassDescriptor() {
  static PClassDescriptorConcrete<OtherTarget, PBase> d("ScriptOtherTarget", nullptr);
  return d;
}

inline PClassDescriptor& DerivedTarget::staticClassDescriptor() {
  static PClassDescriptorConcrete<DerivedTarget, CallTarget> d("ScriptDerivedTarget", nullptr);
  return d;
}

// Registers the test classes (once) and returns the receiver's descriptor.
inline PClassDescriptor& callTargetClass() {
  CallTarget::staticClassDescriptor().registerClass();
  OtherTarget::staticClassDescriptor().registerClass();
  DerivedTarget::staticClassDescriptor().registerClass();
  return CallTarget::staticClassDescriptor();
}

// The caller of a method of the class chain.
inline PCaller& callerOf(const PClassDescriptor& cls, const char* name) {
  for (const PClassDescriptor* c = &cls; c != nullptr; c = c->m_parent) {
    if (PClassCallable* record = c->findOwnMethod(name)) {
      return *record->m_caller;
    }
  }
  std::abort();
}

// Pushes an object as a "RadadObject" of its class.
template <class T>
void pushObject(lua_State* state, T& object) {
  PScripting::pushRadadObject(state, static_cast<PBase*>(&object), &T::staticClassDescriptor());
}

} // namespace Radad::ScriptTest
