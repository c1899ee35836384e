#include "engine/script/scripting.h"

#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <lua5.2/lua.hpp>

#include "engine/container/tagged_pointer.h"
#include "engine/core/tty.h"
#include "engine/math/vector_types.h"
#include "engine/reflection/caller.h"
#include "engine/reflection/class_descriptor.h"
#include "engine/reflection/container_classes.h"

namespace Radad::PScripting {

namespace {

constexpr const char* kErrorFile = "radadscripting";
constexpr const char* kStringAnchors = "RadadStringArguments";
constexpr int32_t kStringAnchorCount = 8;

// Runs the caller held in the closure's upvalue on the call's stack.
int runCaller(lua_State* state) {
  auto* caller = static_cast<PCaller*>(lua_touserdata(state, lua_upvalueindex(1)));
  return caller != nullptr ? caller->callFromScript(state) : 0;
}

// The method of the name in the class chain, or null. Classes register
// lazily, so each class of the chain is registered on first use.
PClassCallable* findMethod(const PClassDescriptor* cls, const char* name) {
  for (; cls != nullptr && name != nullptr; cls = cls->m_parent) {
    const_cast<PClassDescriptor*>(cls)->registerClass();
    if (PClassCallable* record = cls->findOwnMethod(name)) {
      return record;
    }
  }
  return nullptr;
}

void pushMethodOrNil(lua_State* state, const PClassCallable* record) {
  if (record != nullptr && record->m_caller != nullptr) {
    pushCallerFunction(state, record->m_caller);
  } else {
    lua_pushnil(state);
  }
}

// object.name: the object's method of that name (object:name(...) calls it).
int indexRadadObject(lua_State* state) {
  const PRadadObject* object = testRadadObject(state, 1);
  const char* name = lua_type(state, 2) == LUA_TSTRING ? lua_tostring(state, 2) : nullptr;
  pushMethodOrNil(state, object != nullptr ? findMethod(object->m_class, name) : nullptr);
  return 1;
}

// vector.name: the setters of the four-lane vector type.
int indexVector(lua_State* state) {
  const char* name = lua_type(state, 2) == LUA_TSTRING ? lua_tostring(state, 2) : nullptr;
  pushMethodOrNil(state, findMethod(&PClassDescriptorWrapper<Vector4>::getInstance(), name));
  return 1;
}

void ensureMetatable(lua_State* state, const char* name, lua_CFunction index) {
  luaL_newmetatable(state, name);  // keeps an existing table
  lua_getfield(state, -1, "__index");
  const bool hasIndex = !lua_isnil(state, -1);
  lua_settop(state, -2);
  if (!hasIndex && index != nullptr) {
    lua_pushcfunction(state, index);
    lua_setfield(state, -2, "__index");
  }
  lua_settop(state, -2);
}

void* newValue(lua_State* state, const char* metatable, const void* bytes, size_t size) {
  lua_checkstack(state, 2);
  void* datum = lua_newuserdata(state, size);
  std::memcpy(datum, bytes, size);
  luaL_getmetatable(state, metatable);
  lua_setmetatable(state, -2);
  return datum;
}

// The accessor's function name as the error location shows it.
void setAccessorFunction(const PClassDescriptor& wanted, const char* form) {
  std::snprintf(scriptErrorLocation().m_function, sizeof scriptErrorLocation().m_function,
                "Radad::PScripting::PScriptAccessors::PObjectAccessor<class Radad::%s %s>::Get",
                wanted.m_name != nullptr ? wanted.m_name : "Unnamed", form);
}

[[noreturn]] void raiseWithLocation(lua_State* state, int32_t line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

void raiseWithLocation(lua_State* state, int32_t line, const char* format, ...) {
  PScriptErrorLocation& location = scriptErrorLocation();
  location.m_file = kErrorFile;
  location.m_line = line;
  char message[1024];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(message, sizeof message, format, arguments);
  va_end(arguments);
  lua_pushstring(state, message);
  lua_error(state);
  __builtin_unreachable();
}

} // namespace

void registerBindingMetatables(lua_State* state) {
  lua_checkstack(state, 3);
  ensureMetatable(state, kRadadObjectMetatable, indexRadadObject);
  ensureMetatable(state, kVectorMetatable, indexVector);
  ensureMetatable(state, kMatrixMetatable, nullptr);
}

void pushCallerFunction(lua_State* state, PCaller* caller) {
  lua_checkstack(state, 2);
  lua_pushlightuserdata(state, caller);
  lua_pushcclosure(state, runCaller, 1);
}

void registerClassFunctions(lua_State* state, const PClassDescriptor& cls) {
  const_cast<PClassDescriptor&>(cls).registerClass();
  for (PSimpleDoubleListLink* link = cls.m_functions.m_next; link != &cls.m_functions; link = link->m_next) {
    const PClassCallable* record = PSimpleDoubleListElement<PClassCallable>::elementOf(link);
    if (record->m_name != nullptr && record->m_caller != nullptr) {
      pushCallerFunction(state, record->m_caller);
      lua_setglobal(state, record->m_name);
    }
  }
}

void pushRadadObject(lua_State* state, void* base, const PClassDescriptor* classDescriptor) {
  const PRadadObject datum{classDescriptor, base};
  newValue(state, kRadadObjectMetatable, &datum, sizeof datum);
}

void pushRadadObjectOrNil(lua_State* state, void* base, const PClassDescriptor* classDescriptor) {
  if (base == nullptr) {
    lua_checkstack(state, 1);
    lua_pushnil(state);
    return;
  }
  pushRadadObject(state, base, classDescriptor);
}

PRadadObject* testRadadObject(lua_State* state, int32_t index) {
  lua_checkstack(state, 2);
  return static_cast<PRadadObject*>(luaL_testudata(state, index, kRadadObjectMetatable));
}

const char* getStringArgument(lua_State* state) {
  const char* text = nullptr;
  if (PRadadObject* object = testRadadObject(state, -1)) {
    if (object->m_base != nullptr && object->m_class != nullptr &&
        object->m_class->isTypeOf(stringClassDescriptor())) {
      text = static_cast<const PString*>(object->m_base)->c_str();
    }
  } else if (lua_type(state, -1) == LUA_TSTRING || lua_type(state, -1) == LUA_TNUMBER) {
    text = lua_tostring(state, -1);
  }
  // Keep the popped value referenced so the text outlives the pop.
  lua_checkstack(state, 3);
  lua_getfield(state, LUA_REGISTRYINDEX, kStringAnchors);
  if (!lua_istable(state, -1)) {
    lua_settop(state, -2);
    lua_createtable(state, kStringAnchorCount + 1, 0);
    lua_pushvalue(state, -1);
    lua_setfield(state, LUA_REGISTRYINDEX, kStringAnchors);
  }
  lua_rawgeti(state, -1, kStringAnchorCount + 1);
  const auto slot = static_cast<int32_t>(lua_tointeger(state, -1)) % kStringAnchorCount;
  lua_settop(state, -2);
  lua_pushinteger(state, slot + 1);
  lua_rawseti(state, -2, kStringAnchorCount + 1);
  lua_pushvalue(state, -2);
  lua_rawseti(state, -2, slot + 1);
  lua_settop(state, -3);
  return text;
}

void* getScriptVector(lua_State* state, int32_t index) {
  lua_checkstack(state, 2);
  return luaL_testudata(state, index, kVectorMetatable);
}

void* getScriptMatrix(lua_State* state, int32_t index) {
  lua_checkstack(state, 2);
  return luaL_testudata(state, index, kMatrixMetatable);
}

void pushScriptVector(lua_State* state, const void* bytes) { newValue(state, kVectorMetatable, bytes, 16); }

void pushScriptMatrix(lua_State* state, const void* bytes) { newValue(state, kMatrixMetatable, bytes, 64); }

float narrowToFloat(double value) {
  if (std::isfinite(value) && std::fabs(value) > static_cast<double>(FLT_MAX)) {
    // Converting an out-of-range double is undefined; rounding would give the infinity.
    return value > 0 ? HUGE_VALF : -HUGE_VALF;
  }
  return static_cast<float>(value);
}

float getScriptNumber(lua_State* state, int32_t index) { return narrowToFloat(lua_tonumber(state, index)); }

void pushScriptNumber(lua_State* state, double value) {
  lua_checkstack(state, 1);
  lua_pushnumber(state, static_cast<double>(narrowToFloat(value)));
}

int64_t scriptNumberToInteger(float value) {
  // [-2^63, 2^63) converts; everything else (NaN included) is the
  // "integer indefinite" value of a 64-bit truncating conversion.
  if (!(value >= -9223372036854775808.0f && value < 9223372036854775808.0f)) {
    return INT64_MIN;
  }
  return static_cast<int64_t>(value);
}

void padArguments(lua_State* state, int32_t count) {
  const int32_t present = lua_gettop(state);
  if (present < count && lua_checkstack(state, count - present)) {
    lua_settop(state, count);
  }
}

PScriptErrorLocation& scriptErrorLocation() {
  thread_local PScriptErrorLocation location;
  return location;
}

void raiseScriptError(lua_State* state, int32_t line, const char* function, const char* format, ...) {
  PScriptErrorLocation& location = scriptErrorLocation();
  location.m_file = kErrorFile;
  location.m_line = line;
  std::snprintf(location.m_function, sizeof location.m_function, "%s", function != nullptr ? function : "");
  char message[1024];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(message, sizeof message, format, arguments);
  va_end(arguments);
  lua_pushstring(state, message);
  lua_error(state);
  __builtin_unreachable();
}

void* getObjectPointer(lua_State* state, const PClassDescriptor& wanted) {
  if (PRadadObject* object = testRadadObject(state, -1)) {
    const PRadadObject datum = *object;
    lua_settop(state, -2);
    if (datum.m_base == nullptr) {
      return nullptr;  // a datum holding no object reads as null
    }
    if (datum.m_class != nullptr && !datum.m_class->isTypeOf(wanted)) {
      setAccessorFunction(wanted, "*");
      raiseWithLocation(state, 104,
                        "Object pointer obtained from script was of type \"%s\" when an object of type \"%s\" was required.\n",
                        datum.m_class->m_name != nullptr ? datum.m_class->m_name : "Unnamed",
                        wanted.m_name != nullptr ? wanted.m_name : "Unnamed");
    }
    return datum.m_base;
  }
  if (lua_type(state, -1) == LUA_TNIL) {
    lua_settop(state, -2);
    return nullptr;
  }
  setAccessorFunction(wanted, "*");
  raiseWithLocation(state, 114,
                    "Unable to obtain object pointer from script - found another type of data instead (Lua type %d)\n",
                    lua_type(state, -1));
}

void* getObjectValue(lua_State* state, const PClassDescriptor& wanted) {
  PRadadObject* object = testRadadObject(state, -1);
  if (object == nullptr || object->m_base == nullptr) {
    setAccessorFunction(wanted, "&");
    raiseWithLocation(state, 137,
                      "Object obtained from script was not a Radad Object when an object of type \"%s\" was required.\n",
                      wanted.m_name != nullptr ? wanted.m_name : "Unnamed");
  }
  const PRadadObject datum = *object;
  if (datum.m_class == nullptr || !datum.m_class->isTypeOf(wanted)) {
    setAccessorFunction(wanted, "&");
    raiseWithLocation(state, 139,
                      "Object obtained from script was of type \"%s\" when an object of type \"%s\" was required.\n",
                      datum.m_class != nullptr && datum.m_class->m_name != nullptr ? datum.m_class->m_name : "Unnamed",
                      wanted.m_name != nullptr ? wanted.m_name : "Unnamed");
  }
  lua_settop(state, -2);
  return datum.m_base;
}

void reportAbstractValueRead() {
  ttyPrintf(3, "PClassDescriptorAbstract::getValueFromScriptContext: Getting a value for an abstract class from the "
               "script context is not supported\n");
}

} // namespace Radad::PScripting
