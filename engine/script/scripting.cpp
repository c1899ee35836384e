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
#include "engine/reflection/data_member.h"
#include "engine/reflection/namespace.h"

namespace Radad::PScripting {

namespace {

constexpr const char* kErrorFile = "radadscripting";
constexpr const char* kRadadMetatable = "Radad";

// Head of the enumeration list (constant-initialised; filled at start-up).
PEnumerationInfo* g_enumerations = nullptr;

// Raises a script error with a formatted message and no script position.
[[noreturn]] void raisePlain(lua_State* state, const char* format, ...) __attribute__((format(printf, 2, 3)));

void raisePlain(lua_State* state, const char* format, ...) {
  char message[1024];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(message, sizeof message, format, arguments);
  va_end(arguments);
  lua_pushstring(state, message);
  lua_error(state);
  __builtin_unreachable();
}

const char* nameOf(const PClassDescriptor* cls) {
  return cls != nullptr && cls->m_name != nullptr ? cls->m_name : "Unnamed";
}

// Classes register on first use; every class of the chain is made registered
// before its lists are searched.
void ensureRegistered(const PClassDescriptor* cls) {
  for (; cls != nullptr; cls = cls->m_parent) {
    const_cast<PClassDescriptor*>(cls)->registerClass();
  }
}

// The method (function, static datum) of the name in the class chain, the
// class's own list before its base class's; null when none.
PClassCallable* findMethod(const PClassDescriptor* cls, const char* name) {
  return PClassDescriptor::findMethodInHierarchy(cls, name);
}

PClassCallable* findFunction(const PClassDescriptor* cls, const char* name) {
  for (; cls != nullptr; cls = cls->m_parent) {
    if (PClassCallable* record = cls->findOwnFunction(name)) {
      return record;
    }
  }
  return nullptr;
}

PClassStaticMember* findStaticMember(const PClassDescriptor* cls, const char* name) {
  for (; cls != nullptr; cls = cls->m_parent) {
    if (PClassStaticMember* record = cls->findOwnStaticMember(name)) {
      return record;
    }
  }
  return nullptr;
}

void pushMethodClosure(lua_State* state, PClassCallable* record) {
  lua_checkstack(state, 2);
  lua_pushlightuserdata(state, record);
  lua_pushcclosure(state, MethodCallHandler, 1);
}

// The class a class value describes, when the datum is one.
PClassDescriptor* describedClass(const PRadadObject& datum) {
  if (datum.m_class == nullptr || datum.m_base == nullptr ||
      !datum.m_class->isTypeOf(PClassDescriptor::staticClassDescriptor())) {
    return nullptr;
  }
  return static_cast<PClassDescriptor*>(static_cast<PType*>(static_cast<PBase*>(datum.m_base)));
}

void pushClassValue(lua_State* state, const PClassDescriptor* cls) {
  if (cls == nullptr) {
    lua_pushnil(state);
    return;
  }
  PClassDescriptor& classes = PClassDescriptor::staticClassDescriptor();
  classes.registerClass();
  pushRadadObject(state, static_cast<PBase*>(const_cast<PClassDescriptor*>(cls)), &classes);
}

// Reads one value of an enumeration table: Radad.Enum.Name.
int EnumerationIndexHandler(lua_State* state) {
  const auto* record = static_cast<const PEnumerationInfo*>(lua_touserdata(state, lua_upvalueindex(1)));
  const int keyType = lua_type(state, 2);
  if (record == nullptr || (keyType != LUA_TSTRING && keyType != LUA_TNUMBER)) {
    lua_pushnil(state);
    return 1;
  }
  lua_pushvalue(state, 2);
  const char* key = lua_tostring(state, -1);
  for (uint32_t i = 0; i < record->m_count; ++i) {
    if (record->m_values[i].m_name != nullptr && std::strcmp(record->m_values[i].m_name, key) == 0) {
      pushScriptNumber(state, static_cast<double>(record->m_values[i].m_value));
      return 1;
    }
  }
  lua_pushnil(state);
  return 1;
}

// Assignments to fields of "Radad" are accepted and ignored.
int ignoreAssignment(lua_State*) { return 0; }

// The accessor's function name as the error location shows it.
void setAccessorFunction(const PClassDescriptor& wanted, const char* form) {
  std::snprintf(scriptErrorLocation().m_function, sizeof scriptErrorLocation().m_function,
                "Radad::PScripting::PScriptAccessors::PObjectAccessor<class Radad::%s %s>::Get",
                wanted.m_name != nullptr ? wanted.m_name : "Unnamed", form);
}

// Raises with the script position first, as luaL_error does.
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
  lua_checkstack(state, 3);
  luaL_where(state, 1);
  lua_pushstring(state, message);
  lua_concat(state, 2);
  lua_error(state);
  __builtin_unreachable();
}

} // namespace

int IndexHandler(lua_State* state) {
  if (lua_type(state, 2) != LUA_TSTRING) {
    lua_pushnil(state);
    return 1;
  }
  const char* key = lua_tostring(state, 2);
  const PRadadObject* found = testRadadObject(state, 1);
  if (found == nullptr) {
    raisePlain(state, "Trying to get member '%s' on non user data object", key);
  }
  const PRadadObject datum = *found;
  const PClassDescriptor* cls = datum.m_class;
  if (cls == nullptr) {
    lua_pushnil(state);
    return 1;
  }
  ensureRegistered(cls);
  if (PClassCallable* method = findMethod(cls, key)) {
    pushMethodClosure(state, method);
    return 1;
  }
  if (PClassDataMember* member = cls->findDataMember(key)) {
    if ((member->m_flags & kMemberHidden) != 0) {
      raisePlain(state, "Member '%s' from '%s' is hidden", key, nameOf(cls));
    }
    if (datum.m_base == nullptr) {
      lua_pushnil(state);  // a datum without object has no member values
      return 1;
    }
    lua_checkstack(state, 2);
    member->putValueToScriptContext(state, datum.m_base);
    return 1;
  }
  if (PClassCallable* function = findFunction(cls, key)) {
    pushMethodClosure(state, function);
    return 1;
  }
  const int32_t top = lua_gettop(state);
  const int32_t count = const_cast<PClassDescriptor*>(cls)->pushObjectsOfClass(datum.m_base, state, key);
  if (count >= 0) {
    if (count <= 1) {
      return count;
    }
    lua_createtable(state, count, 0);
    for (int32_t i = 0; i < count; ++i) {
      lua_pushvalue(state, top + 1 + i);
      lua_rawseti(state, -2, i + 1);
    }
    return 1;
  }
  if (PClassDescriptor* described = describedClass(datum)) {
    ensureRegistered(described);
    if (PClassStaticMember* datumRecord = findStaticMember(described, key)) {
      lua_checkstack(state, 2);
      if ((datumRecord->m_flags & kMemberPointer) != 0) {
        const_cast<PType*>(datumRecord->m_type)
            ->putPointerToScriptContext(state, static_cast<void* const*>(datumRecord->m_address));
      } else {
        const_cast<PType*>(datumRecord->m_type)->putValueToScriptContext(state, datumRecord->m_address);
      }
      return 1;
    }
    if (PClassCallable* function = findFunction(described, key)) {
      pushMethodClosure(state, function);
      return 1;
    }
  }
  lua_pushnil(state);
  return 1;
}

int NewIndexHandler(lua_State* state) {
  lua_settop(state, 3);
  lua_pushvalue(state, 2);
  const char* converted = lua_tostring(state, -1);
  const char* key = converted != nullptr ? converted : "?";
  lua_replace(state, 2);    // the key's text stays referenced at index 2
  lua_pushvalue(state, 3);  // the new value on top
  const PRadadObject* found = testRadadObject(state, 1);
  if (found == nullptr) {
    raisePlain(state, "Trying to set member '%s' on non user data object", key);
  }
  const PRadadObject datum = *found;
  const PClassDescriptor* cls = datum.m_class;
  ensureRegistered(cls);
  if (PClassDataMember* member = cls != nullptr ? cls->findDataMember(key) : nullptr) {
    if ((member->m_flags & kMemberHidden) != 0) {
      raisePlain(state, "Member '%s' from '%s' is hidden", key, nameOf(cls));
    }
    if ((member->m_flags & kMemberReadOnly) != 0) {
      raisePlain(state, "Class member '%s' from '%s' is read only", key, nameOf(cls));
    }
    if (datum.m_base != nullptr) {
      member->getValueFromScriptContext(state, datum.m_base);
    }
    return 0;
  }
  if (PClassDescriptor* described = describedClass(datum)) {
    ensureRegistered(described);
    PClassStaticMember* datumRecord = findStaticMember(described, key);
    if (datumRecord == nullptr) {
      raisePlain(state, "Cannot access member '%s' from '%s' or static data from '%s'", key, nameOf(cls),
                 nameOf(described));
    }
    if ((datumRecord->m_flags & kMemberPointer) != 0) {
      const_cast<PType*>(datumRecord->m_type)
          ->getPointerFromScriptContext(state, static_cast<void**>(datumRecord->m_address));
    } else {
      const_cast<PType*>(datumRecord->m_type)->getValueFromScriptContext(state, datumRecord->m_address);
    }
    return 0;
  }
  raisePlain(state, "Cannot access member '%s' from '%s'", key, nameOf(cls));
}

int MethodCallHandler(lua_State* state) {
  const auto* record = static_cast<const PClassCallable*>(lua_touserdata(state, lua_upvalueindex(1)));
  if (record == nullptr || record->m_caller == nullptr) {
    return 0;
  }
  if ((record->m_flags & kCallableTakesSurplus) == 0) {
    if (const PTypeWord* types = record->m_caller->getArgumentTypes()) {
      int32_t count = 0;
      while (types[count] != 0) {
        ++count;
      }
      // The callers read from the top down, so surplus values must go first.
      if (lua_gettop(state) > count) {
        lua_settop(state, count);
      }
    }
  }
  return record->m_caller->callFromScript(state);
}

int EqualsHandler(lua_State* state) {
  const PRadadObject* a = testRadadObject(state, 1);
  const PRadadObject* b = testRadadObject(state, 2);
  bool equal = a == nullptr && b == nullptr;
  if (a != nullptr && b != nullptr) {
    equal = a->m_base == b->m_base;
  }
  lua_pushboolean(state, equal ? 1 : 0);
  return 1;
}

int RadadGetTypeOf(lua_State* state) {
  const PRadadObject* datum = testRadadObject(state, 1);
  if (datum == nullptr) {
    raisePlain(state, "Trying to get type of non user data object");
  }
  pushClassValue(state, datum->m_class);
  return 1;
}

int RadadTableIndexHandler(lua_State* state) {
  if (lua_type(state, 2) != LUA_TSTRING) {
    lua_pushnil(state);
    return 1;
  }
  const char* key = lua_tostring(state, 2);
  if (PClassDescriptor* cls = classOf(findClassByName(key))) {
    pushClassValue(state, cls);
    return 1;
  }
  if (const PEnumerationInfo* record = findEnumerationInfo(key)) {
    lua_checkstack(state, 4);
    lua_createtable(state, 0, 1);
    lua_pushvalue(state, -1);
    lua_setmetatable(state, -2);
    lua_pushlightuserdata(state, const_cast<PEnumerationInfo*>(record));
    lua_pushcclosure(state, EnumerationIndexHandler, 1);
    lua_setfield(state, -2, "__index");
    return 1;
  }
  if (std::strcmp(key, "GetTypeOf") == 0) {
    lua_pushcfunction(state, RadadGetTypeOf);
    return 1;
  }
  lua_pushnil(state);
  return 1;
}

bool addEnumerationInfo(PEnumerationInfo& record) {
  if (record.m_name == nullptr || findEnumerationInfo(record.m_name) != nullptr) {
    return false;
  }
  record.m_next = g_enumerations;
  g_enumerations = &record;
  return true;
}

const PEnumerationInfo* findEnumerationInfo(const char* name) {
  for (const PEnumerationInfo* record = g_enumerations; record != nullptr && name != nullptr; record = record->m_next) {
    if (std::strcmp(record->m_name, name) == 0) {
      return record;
    }
  }
  return nullptr;
}

void removeEnumerationInfo(PEnumerationInfo& record) {
  for (PEnumerationInfo** link = &g_enumerations; *link != nullptr; link = &(*link)->m_next) {
    if (*link == &record) {
      *link = record.m_next;
      record.m_next = nullptr;
      return;
    }
  }
}

void registerObjectBinding(lua_State* state) {
  lua_checkstack(state, 4);
  luaL_getmetatable(state, kRadadMetatable);
  const bool hasRadad = !lua_isnil(state, -1);
  lua_settop(state, -2);
  if (!hasRadad) {
    luaL_newmetatable(state, kRadadMetatable);
    lua_pushcfunction(state, RadadTableIndexHandler);
    lua_setfield(state, -2, "__index");
    lua_pushcfunction(state, ignoreAssignment);
    lua_setfield(state, -2, "__newindex");
    lua_newuserdata(state, 0);
    lua_pushvalue(state, -2);
    lua_setmetatable(state, -2);
    lua_setglobal(state, "Radad");
    lua_settop(state, -2);
  }
  luaL_getmetatable(state, kRadadObjectMetatable);
  const bool hasObject = !lua_isnil(state, -1);
  lua_settop(state, -2);
  if (!hasObject) {
    luaL_newmetatable(state, kRadadObjectMetatable);
    lua_pushcfunction(state, IndexHandler);
    lua_setfield(state, -2, "__index");
    lua_pushcfunction(state, NewIndexHandler);
    lua_setfield(state, -2, "__newindex");
    lua_pushcfunction(state, EqualsHandler);
    lua_setfield(state, -2, "__eq");
    lua_settop(state, -2);
  }
  registerVectorTypes(state);
}

void pushCallerFunction(lua_State* state, PCaller* caller) {
  lua_checkstack(state, 2);
  lua_pushlightuserdata(state, caller);
  lua_pushcclosure(
      state,
      [](lua_State* s) -> int {
        auto* c = static_cast<PCaller*>(lua_touserdata(s, lua_upvalueindex(1)));
        return c != nullptr ? c->callFromScript(s) : 0;
      },
      1);
}

void pushRadadObject(lua_State* state, void* base, const PClassDescriptor* classDescriptor) {
  lua_checkstack(state, 2);
  const PRadadObject datum{classDescriptor, base};
  void* bytes = lua_newuserdata(state, sizeof datum);
  std::memcpy(bytes, &datum, sizeof datum);
  luaL_getmetatable(state, kRadadObjectMetatable);
  lua_setmetatable(state, -2);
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
  // The value leaves the top but stays on the stack, below the arguments, so
  // its characters live until the native call returns.
  lua_insert(state, 1);
  return text;
}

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
  lua_checkstack(state, 3);
  luaL_where(state, 1);
  lua_pushstring(state, message);
  lua_concat(state, 2);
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
