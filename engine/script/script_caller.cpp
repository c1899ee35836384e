#include "engine/script/script_caller.h"

#include <cstddef>
#include <cstring>
#include <lua5.2/lua.hpp>

#include "engine/cluster/instance_list.h"
#include "engine/core/tty.h"
#include "engine/reflection/builtin_types.h"
#include "engine/reflection/class_templates.h"
#include "engine/reflection/container_classes.h"
#include "engine/reflection/data_member.h"
#include "engine/script/scheduler.h"
#include "engine/script/script.h"
#include "engine/script/scripting.h"

namespace Radad::PScripting {

namespace {

template <class T>
bool isType(const PType* type) {
  return type == &PTypeDefault<T>::getType();
}

void printRunFailure(lua_State* state, int status) {
  const char* message = lua_tostring(state, -1);
  ttyPrintf(3, "execute: lua_pcall failed - error code: %d\n%s\n", status, message != nullptr ? message : "");
  lua_settop(state, -2);
}

// Loads and runs the script's chunk in state: false (printed) on failure.
bool runChunk(lua_State* state, const PScript& script) {
  if (!loadScriptChunk(state, script)) {
    return false;
  }
  const int status = lua_pcall(state, 0, 0, 0);
  if (status != LUA_OK) {
    printRunFailure(state, status);
    return false;
  }
  return true;
}

// Pushes the next variadic argument of the given type; false for a type that
// cannot travel (nothing consumed then).
bool pushArgument(lua_State* state, PTypeWord word, va_list* arguments) {
  const PType* type = typeOfWord(word);
  if (isReferenceWord(word) && classOf(type) != nullptr) {
    pushRadadObjectOrNil(state, va_arg(*arguments, void*), &PBase::staticClassDescriptor());
  } else if (isType<bool>(type)) {
    lua_pushboolean(state, va_arg(*arguments, int) != 0 ? 1 : 0);
  } else if (isType<PChar>(type)) {
    pushScriptNumber(state, static_cast<int8_t>(va_arg(*arguments, int)));
  } else if (isType<PUInt8>(type)) {
    pushScriptNumber(state, static_cast<uint8_t>(va_arg(*arguments, int)));
  } else if (isType<PInt16>(type)) {
    pushScriptNumber(state, static_cast<int16_t>(va_arg(*arguments, int)));
  } else if (isType<PUInt16>(type)) {
    pushScriptNumber(state, static_cast<uint16_t>(va_arg(*arguments, int)));
  } else if (isType<PInt32>(type)) {
    pushScriptNumber(state, va_arg(*arguments, int32_t));
  } else if (isType<PUInt32>(type)) {
    pushScriptNumber(state, va_arg(*arguments, uint32_t));
  } else if (isType<PInt64>(type)) {
    pushScriptNumber(state, static_cast<double>(va_arg(*arguments, int64_t)));
  } else if (isType<PUInt64>(type)) {
    pushScriptNumber(state, static_cast<double>(va_arg(*arguments, uint64_t)));
  } else if (isType<float>(type) || isType<double>(type)) {
    pushScriptNumber(state, va_arg(*arguments, double));
  } else if (isType<PQWord>(type)) {
    pushScriptNumber(state, va_arg(*arguments, int32_t));  // the slot is read as a 32-bit integer
  } else {
    return false;
  }
  return true;
}

// Converts the value on top by the wanted type into value: its byte count, or
// 0 for a type that has no conversion.
uint32_t convertResult(lua_State* state, PTypeWord wanted, uint64_t& value) {
  const PType* type = typeOfWord(wanted);
  value = 0;
  if (isReferenceWord(wanted) && classOf(type) != nullptr) {
    const PRadadObject* object = testRadadObject(state, -1);
    void* base = object != nullptr ? object->m_base : nullptr;
    std::memcpy(&value, &base, sizeof base);
    return 8;
  }
  if (isType<bool>(type)) {
    value = lua_toboolean(state, -1) != 0 ? 1 : 0;
    return 1;
  }
  const float number = getScriptNumber(state, -1);
  const uint64_t integer = static_cast<uint64_t>(scriptNumberToInteger(number));
  if (isType<PChar>(type) || isType<PUInt8>(type)) {
    value = integer & 0xFFu;
    return 1;
  }
  if (isType<PInt16>(type) || isType<PUInt16>(type)) {
    value = integer & 0xFFFFu;
    return 2;
  }
  if (isType<PInt32>(type) || isType<PUInt32>(type)) {
    value = integer & 0xFFFFFFFFu;
    return 4;
  }
  if (isType<PInt64>(type) || isType<PUInt64>(type)) {
    value = integer;
    return 8;
  }
  if (isType<float>(type)) {
    std::memcpy(&value, &number, sizeof number);
    return 4;
  }
  if (isType<double>(type)) {
    const double wide = number;
    std::memcpy(&value, &wide, sizeof wide);
    return 8;
  }
  return 0;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
void registerMethodScript(PClassDescriptor& d) {
  static PClassDataMember script(d, PScript::staticClassDescriptor(), "m_script",
                                 offsetof(PClassCallableMethodScript, m_script), kMemberPointer);
  static PClassDataMember name(d, stringClassDescriptor(), "m_nameAsString",
                               offsetof(PClassCallableMethodScript, m_nameAsString), 0);
  static PClassDataMember entry(d, stringClassDescriptor(), "m_entryPoint",
                                offsetof(PClassCallableMethodScript, m_entryPoint), 0);
}
#pragma GCC diagnostic pop

class PMethodScriptDescriptor final
    : public PClassDescriptorWithoutDefaultConstructor<PClassCallableMethodScript, PBase> {
public:
  PMethodScriptDescriptor()
      : PClassDescriptorWithoutDefaultConstructor<PClassCallableMethodScript, PBase>(
            "PClassCallableMethodScript", registerMethodScript, construct) {}
  static bool construct(void* blockStart) {
    ::new (blockStart) PClassCallableMethodScript();
    return true;
  }
  PResult fixupInstanceList(PInstanceList* list) override {
    if (list == nullptr) {
      return kResultOk;
    }
    PLiveObjectCursor cursor;
    beginLiveObjects(cursor, *list);
    while (cursor.m_remaining > 0) {
      static_cast<PClassCallableMethodScript*>(static_cast<PBase*>(cursor.object()))->fixupLoaded();
      advanceLiveObjects(cursor, 1);
    }
    return kResultOk;
  }
};

} // namespace

PResult copyScriptValues(lua_State* from, lua_State* to, int32_t first, int32_t count) {
  if (from == nullptr || to == nullptr) {
    return kResultNullArgument;
  }
  if (from == to || first == 0) {
    return kResultOutOfRange;
  }
  if (count > 0 && !lua_checkstack(to, count)) {
    return kResultFailed;
  }
  if (first < 0) {
    first = lua_absindex(from, first);
  }
  for (int32_t i = 0; i < count; ++i) {
    const int index = first + i;
    switch (lua_type(from, index)) {
    case LUA_TNONE:
      break;
    case LUA_TNIL:
      lua_pushnil(to);
      break;
    case LUA_TBOOLEAN:
      lua_pushboolean(to, lua_toboolean(from, index));
      break;
    case LUA_TLIGHTUSERDATA:
      lua_pushlightuserdata(to, lua_touserdata(from, index));
      break;
    case LUA_TNUMBER:
      lua_pushnumber(to, lua_tonumber(from, index));
      break;
    case LUA_TSTRING: {
      size_t length = 0;
      const char* text = lua_tolstring(from, index, &length);
      lua_pushlstring(to, text, length);
      break;
    }
    case LUA_TUSERDATA:
      if (const void* vector = testVector(from, index)) {
        std::memcpy(newVector(to), vector, 16);
      } else if (const void* matrix = testMatrix(from, index)) {
        std::memcpy(newMatrix(to), matrix, 64);
      } else if (const PRadadObject* object = testRadadObject(from, index)) {
        pushRadadObject(to, object->m_base, object->m_class);
      } else {
        ttyPrintf(1, "Unsupported user data being copied between script contexts\n");
      }
      break;
    default:
      ttyPrintf(1, "Unsupported type being copied between script contexts: '%s'\n",
                lua_typename(from, lua_type(from, index)));
      break;
    }
  }
  return kResultOk;
}

// ---- Entries ----

PClassCallableMethodScript::PClassCallableMethodScript() = default;

PClassCallableMethodScript::~PClassCallableMethodScript() {
  unlink();
  releaseTaggedPointer(&m_nameAsString.m_buffer);
  releaseTaggedPointer(&m_entryPoint.m_buffer);
}

void PClassCallableMethodScript::fixupLoaded() {
  m_next = this;
  m_previous = this;
  m_name = m_nameAsString.c_str();
  m_caller = &m_callerScript;
  m_callerScript.m_owner = this;
  if (m_name != nullptr && m_name[0] != '\0' && m_owner != nullptr) {
    m_owner->addMethod(*this, m_name, &m_callerScript);
  }
}

PClassDescriptor& PClassCallableMethodScript::staticClassDescriptor() {
  static PMethodScriptDescriptor d;
  return d;
}

// ---- Caller ----

int32_t PClassCallableMethodScript::PCallerScript::callFromScript(lua_State* state) {
  PClassCallableMethodScript* entry = m_owner;
  const char* name = entry != nullptr ? entry->m_entryPoint.c_str() : nullptr;
  if (name == nullptr || name[0] == '\0' || entry->m_script == nullptr) {
    return 0;
  }
  if ((entry->m_flags & kCallableTakesSurplus) == 0) {
    lua_settop(state, 0);  // declared without arguments: called with none
  }
  PScheduler* scheduler = PScheduler::GetCurrentScheduler();
  lua_State* pooled = scheduler != nullptr ? scheduler->takePooledContext() : nullptr;
  lua_State* runner = pooled != nullptr ? pooled : state;
  // The pooled context goes back on every path.
  auto finish = [&](int32_t results) {
    if (pooled != nullptr) {
      scheduler->releasePooledContext(pooled);
    }
    return results;
  };
  if (!runChunk(runner, *entry->m_script)) {
    return finish(0);
  }
  const int32_t argumentCount = lua_gettop(state);
  const int32_t base = lua_gettop(runner);
  lua_getglobal(runner, name);
  if (lua_type(runner, -1) == LUA_TNIL) {
    lua_settop(runner, base);
    return finish(0);
  }
  if (runner == state) {
    for (int32_t i = 1; i <= argumentCount; ++i) {
      lua_pushvalue(state, i);
    }
  } else if (argumentCount > 0 && copyScriptValues(state, runner, 1, argumentCount) != kResultOk) {
    lua_settop(runner, base);
    return finish(0);
  }
  const int status = lua_pcall(runner, lua_gettop(runner) - base - 1, 1, 0);
  if (status != LUA_OK) {
    printRunFailure(runner, status);
    lua_settop(runner, base);
    return finish(0);
  }
  if (runner != state) {
    copyScriptValues(runner, state, base + 1, 1);
    lua_settop(runner, base);
  }
  return finish(lua_gettop(state) - argumentCount);
}

bool PClassCallableMethodScript::PCallerScript::callWithArgumentList(void* receiver, PTypeWord wanted, void* holder,
                                                                     va_list* arguments) {
  auto* words = static_cast<uintptr_t*>(holder);
  PClassCallableMethodScript* entry = m_owner;
  const char* name = entry != nullptr ? entry->m_entryPoint.c_str() : nullptr;
  if (words == nullptr || words[0] == 0 || name == nullptr || name[0] == '\0' || entry->m_script == nullptr) {
    return false;
  }
  const auto* types = reinterpret_cast<const PTypeWord*>(words[0]);
  PScheduler* scheduler = PScheduler::GetCurrentScheduler();
  lua_State* state = scheduler != nullptr ? scheduler->takePooledContext() : nullptr;
  if (state == nullptr) {
    return false;
  }
  auto finish = [&](bool result) {
    scheduler->releasePooledContext(state);
    return result;
  };
  if (!runChunk(state, *entry->m_script)) {
    return finish(false);
  }
  const int32_t base = lua_gettop(state);
  lua_getglobal(state, name);
  if (lua_type(state, -1) == LUA_TNIL) {
    lua_settop(state, base);
    return finish(false);
  }
  pushRadadObjectOrNil(state, receiver, &PBase::staticClassDescriptor());
  int32_t count = 1;
  for (uint32_t i = 0; types[i] != 0; ++i, ++count) {
    if (!pushArgument(state, types[i], arguments)) {
      ttyPrintf(1, "Unable to copy argument %d from varargs list to context\n", static_cast<int>(i + 1));
      lua_pushnil(state);  // keeps the later arguments at their positions
    }
  }
  const int status = lua_pcall(state, count, 1, 0);
  if (status != LUA_OK) {
    printRunFailure(state, status);
    lua_settop(state, base);
    return finish(false);
  }
  uint64_t value = 0;
  const uint32_t size = convertResult(state, wanted, value);
  lua_settop(state, base);
  if (size == 0) {
    ttyPrintf(1, "Unable to get return value context\n");
    return finish(false);
  }
  words[0] = 0;
  words[1] = 0;
  std::memcpy(&words[1], &value, size);
  return finish(true);
}

void registerScriptCallerClasses() { PClassCallableMethodScript::staticClassDescriptor().registerClass(); }

} // namespace Radad::PScripting
