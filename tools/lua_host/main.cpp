// A tiny script host. The script looks a class up through the global
// namespace, tests a type relation, changes a vector value the host pushed
// through the vector setters, and calls a static function; then the host binds
// a call binder to a method of a test object and calls it. Last, the script
// passes a number where an object is wanted, which raises the "Lua type 3"
// error with its location.
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <lua5.2/lua.hpp>

#include "engine/cluster/cluster.h"
#include "engine/math/vector_types.h"
#include "engine/reflection/builtin_types.h"
#include "engine/reflection/class_templates.h"
#include "engine/reflection/container_classes.h"
#include "engine/reflection/data_member.h"
#include "engine/reflection/registry.h"
#include "engine/reflection/timer_class.h"
#include "engine/script/binder.h"
#include "engine/script/callers.h"
#include "engine/script/scripting.h"
#include "engine/script/value_wrapper.h"

using namespace Radad;

namespace {

struct Counter : PBase {
  int32_t m_value = 41;
  // Adds step to the value; the new value.
  int32_t add(int32_t step) { return m_value += step; }
  static PClassDescriptor& staticClassDescriptor();
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
void registerCounter(PClassDescriptor& d) {
  static PClassDataMember value(d, PTypeDefault<PInt32>::getType(), "m_value", offsetof(Counter, m_value), 0);
  static PMethodCallerConcrete<decltype(&Counter::add)> add(&Counter::add);
  static PClassCallable record;
  d.addMethod(record, "add", &add);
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

// lanes(vector): the four lanes of a script vector as text (a host helper).
int lanes(lua_State* state) {
  float v[4] = {};
  if (const void* bytes = PScripting::getScriptVector(state, 1)) {
    std::memcpy(v, bytes, sizeof v);
  }
  char text[96];
  std::snprintf(text, sizeof text, "(%g, %g, %g, %g)", v[0], v[1], v[2], v[3]);
  lua_pushstring(state, text);
  return 1;
}

const char* kScript = R"(
local ns = Radad.PNamespace.GetGlobalNamespace()
local counterClass = ns:getClassDescriptor("Counter")
local baseClass = ns:getClassDescriptor("PBase")
print("Counter is a PBase:", counterClass:isTypeOf(baseClass), " PBase is a Counter:", baseClass:isTypeOf(counterClass))
print("vector from the host:", lanes(position))
local changed = position:setY(10)
position:setW(2)
print("after setY(10), setW(2):", lanes(position), " setY returned:", lanes(changed))
print("Radad.PTimer.GetTime() is a number:", type(Radad.PTimer.GetTime()) == "number")
print("object from the engine:", counter)
print("read back, m_value + 1 =", inspect(counter))
print("counter:add(1) =", counter:add(1))
)";

const char* kFailingScript = R"(
print("passing a number where an object is wanted...")
inspect(3)
)";

// Runs a chunk; prints the error with its location. True on success.
bool run(lua_State* state, const char* chunk) {
  if (luaL_dostring(state, chunk) == LUA_OK) {
    return true;
  }
  const PScripting::PScriptErrorLocation& where = PScripting::scriptErrorLocation();
  std::printf("script error: %s", lua_tostring(state, -1));
  std::printf("  at %s:%d in %s\n", where.m_file != nullptr ? where.m_file : "?", where.m_line, where.m_function);
  lua_settop(state, 0);
  return false;
}

} // namespace

int main() {
  Counter::staticClassDescriptor().registerClass();
  timerClassDescriptor().registerClass();
  stringClassDescriptor().registerClass();
  PNamespace::staticClassDescriptor().registerClass();
  PClassDescriptor::staticClassDescriptor().registerClass();
  registerBinderClasses();
  initializeClassRegistry();
  lua_State* state = luaL_newstate();
  luaL_openlibs(state);
  PScripting::registerObjectBinding(state);
  lua_register(state, "inspect", inspect);
  lua_register(state, "lanes", lanes);

  static Counter counter;
  void* address = &counter;
  Counter::staticClassDescriptor().putPointerToScriptContext(state, &address);
  lua_setglobal(state, "counter");
  const Vector3 position = Vector3{}.setX(1).setY(2).setZ(3);
  PClassDescriptorWrapper<Vector4>::getInstance().putValueToScriptContext(state, &position);
  lua_setglobal(state, "position");

  const bool scriptRan = run(state, kScript);

  // Bind a call binder to Counter::add and call it natively.
  PCluster cluster;
  PCallBinder binder;
  binder.setReceiver(PTypedObject{static_cast<PBase*>(&counter), &Counter::staticClassDescriptor()});
  PString name = PCallerSupport::ownedString("add");
  binder.setMethod(name);
  releaseTaggedPointer(&name.m_buffer);
  const PResult bound = binder.updateMethod(cluster);
  const int32_t step = 100;
  if (bound == kResultOk) {
    binder.getArgument(0).setValue(&step);
  }
  const PResult called = binder.call();
  int32_t result = 0;
  if (binder.m_returnValue != nullptr) {
    std::memcpy(&result, binder.m_returnValue->getValueAddress(), sizeof result);
  }
  std::printf("binder: updateMethod %u, %u argument(s), call %u, result %d, m_value %d\n", bound,
              binder.getArgumentCount(), called, result, counter.m_value);

  const bool failed = !run(state, kFailingScript);  // the last script is expected to fail
  lua_close(state);
  return scriptRan && bound == kResultOk && failed ? 0 : 1;
}
