#include "engine/script/callers.h"

#include <cstring>
#include <lua5.2/lua.hpp>

#include "engine/reflection/class_descriptor.h"
#include "engine/reflection/container_classes.h"

namespace Radad {

namespace {

class PTypedObjectType final : public PType {
public:
  PTypedObjectType() : PType("PTypedObject", sizeof(PTypedObject), alignof(PTypedObject)) {}
  void getValueFromScriptContext(lua_State* state, void* destination) override {
    const PTypedObject object = PCallerSupport::popTypedObject(state);
    std::memcpy(destination, &object, sizeof object);
  }
  void putValueToScriptContext(lua_State* state, const void* source) override {
    PTypedObject object;
    std::memcpy(&object, source, sizeof object);
    PCallerSupport::pushTypedObject(state, object);
  }
};

} // namespace

PType& typedObjectType() {
  static PTypedObjectType type;
  return type;
}

uint64_t callByRecord(const PClassCallable* record, void* receiver, PTypeWord wanted, ...) {
  if (record == nullptr || record->m_caller == nullptr) {
    return 0;
  }
  alignas(16) uint8_t holder[16] = {};
  va_list arguments;
  va_start(arguments, wanted);
  const bool stored = record->m_caller->callWithArgumentList(receiver, wanted, holder, &arguments);
  va_end(arguments);
  uint64_t value = 0;
  if (stored) {
    std::memcpy(&value, holder + 8, sizeof value);
  }
  return value;
}

namespace PCallerSupport {

bool popBoolean(lua_State* state) {
  const bool value = lua_toboolean(state, -1) != 0;
  lua_settop(state, -2);
  return value;
}

float popNumber(lua_State* state) {
  const float value = PScripting::getScriptNumber(state, -1);
  lua_settop(state, -2);
  return value;
}

void popValue(lua_State* state) { lua_settop(state, -2); }

const char* popText(lua_State* state) { return PScripting::getStringArgument(state); }

PTypedObject popTypedObject(lua_State* state) {
  if (PScripting::PRadadObject* datum = PScripting::testRadadObject(state, -1)) {
    PTypedObject object{datum->m_base, const_cast<PClassDescriptor*>(datum->m_class)};
    lua_settop(state, -2);
    return object;
  }
  if (lua_type(state, -1) == LUA_TNIL) {
    lua_settop(state, -2);
    return {};
  }
  // Raises the pointer accessor's "found another type of data" error.
  PScripting::getObjectPointer(state, PBase::staticClassDescriptor());
  return {};
}

void* topScriptVector(lua_State* state) { return PScripting::getScriptVector(state, -1); }

void* anchorTopValue(lua_State* state, bool matrix) {
  void* datum = matrix ? PScripting::testMatrix(state, -1) : PScripting::testVector(state, -1);
  if (datum != nullptr) {
    lua_checkstack(state, 1);
    lua_pushvalue(state, -1);
    lua_insert(state, 1);
  }
  return datum;
}

void reserveResult(lua_State* state) { lua_checkstack(state, 1); }

void pushBoolean(lua_State* state, bool value) { lua_pushboolean(state, value ? 1 : 0); }

void pushText(lua_State* state, const char* text) {
  if (text == nullptr) {
    lua_pushnil(state);
  } else {
    lua_pushstring(state, text);
  }
}

void pushTypedObject(lua_State* state, const PTypedObject& object) {
  PScripting::pushRadadObjectOrNil(state, object.m_base, object.m_class);
}

void pushString(lua_State* state, const PString& text) {
  PScripting::pushRadadObject(state, const_cast<PString*>(&text), &stringClassDescriptor());
}

void pushType(lua_State* state, const PType* type) {
  if (type == nullptr) {
    lua_pushnil(state);
    return;
  }
  void* base = const_cast<PBase*>(static_cast<const PBase*>(type));
  if (PClassDescriptor* cls = classOf(type)) {
    PScripting::pushRadadObject(state, static_cast<PBase*>(cls), &PClassDescriptor::staticClassDescriptor());
  } else {
    PScripting::pushRadadObject(state, base, &PBase::staticClassDescriptor());
  }
}

PString ownedString(const char* text) {
  PString string;
  const char* source = text != nullptr ? text : "";
  string.m_buffer = reinterpret_cast<uintptr_t>(duplicateMemory(source, std::strlen(source) + 1));
  return string;
}

const PType* stringType() { return &stringClassDescriptor(); }

} // namespace PCallerSupport
} // namespace Radad
