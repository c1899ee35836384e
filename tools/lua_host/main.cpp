// A tiny script host: pushes an engine object to a script, reads it back
// through the object's class, then lets the script pass a number where an
// object is wanted, which raises the "Lua type 3" error with its location.
#include <cstddef>
#include <cstdio>
#include <lua5.2/lua.hpp>

#include "engine/reflection/builtin_types.h"
#include "engine/reflection/class_templates.h"
#include "engine/reflection/data_member.h"
#include "engine/reflection/registry.h"
#include "engine/script/scripting.h"

using namespace Radad;

namespace {

struct Counter : PBase {
  int32_t m_value = 41;
  static PClassDescriptor& staticClassDescriptor();
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
void registerCounter(PClassDescriptor& d) {
  static PClassDataMember value(d, PTypeDefault<PInt32>::getType(), "m_value", offsetof(Counter, m_value), 0);
}
#pragma GCC diagnostic pop

PClassDescriptor& Counter::staticClassDescriptor() {
  static PClassDescriptorConcrete<Counter> d("Counter", registerCounter);
  return d;
}

// inspect(object): reads the object pointer back and returns its m_value + 1.
int inspect(lua_State* state) {
  void* object = nullptr;
  Counter::staticClassDescriptor().getPointerFromScriptContext(state, &object);
  if (object == nullptr) {
    return 0;
  }
  const int32_t next = static_cast<Counter*>(object)->m_value + 1;
  PTypeDefault<PInt32>::getType().putValueToScriptContext(state, &next);
  return 1;
}

const char* kScript = R"(
print("object from the engine:", counter)
print("read back, m_value + 1 =", inspect(counter))
print("passing a number where an object is wanted...")
inspect(3)
)";

} // namespace

int main() {
  Counter::staticClassDescriptor().registerClass();
  initializeClassRegistry();
  lua_State* state = luaL_newstate();
  luaL_openlibs(state);
  PScripting::registerBindingMetatables(state);
  static Counter counter;
  void* address = &counter;
  Counter::staticClassDescriptor().putPointerToScriptContext(state, &address);
  lua_setglobal(state, "counter");
  lua_register(state, "inspect", inspect);
  const int status = luaL_dostring(state, kScript);
  if (status != LUA_OK) {
    const PScripting::PScriptErrorLocation& where = PScripting::scriptErrorLocation();
    std::printf("script error: %s", lua_tostring(state, -1));
    std::printf("  at %s:%d in %s\n", where.m_file != nullptr ? where.m_file : "?", where.m_line, where.m_function);
  }
  lua_close(state);
  return status == LUA_OK ? 1 : 0;  // the script is expected to fail
}
