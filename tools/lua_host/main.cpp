// The Lua runner: prepares a script state as script assets get one
// (RunScriptForRequire: libraries, the object binding, Vector and Matrix, the
// engine globals) and runs each command-line argument as source text, or a
// default line when there is none. Script output ("print") goes through the
// engine's message output (stderr). A second script then reads the width of
// a test application (the framework's application object, never run, so no
// window or device is made). Then a scheduler demo runs a script function
// every 2 frames for 6 frames on the script's own state.
//
//   lua_host 'print(Vector(1,2), Matrix.Translation(1,2,3)*Vector(0,0,0,1), Radad.PScript)'
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <lua5.2/lua.hpp>
#include <vector>

#include "engine/core/tty.h"
#include "engine/framework/application.h"
#include "engine/framework/framework_reflection.h"
#include "engine/framework/modules.h"
#include "engine/framework/utility.h"
#include "engine/reflection/container_classes.h"
#include "engine/reflection/namespace.h"
#include "engine/reflection/registry.h"
#include "engine/reflection/timer_class.h"
#include "engine/script/callers.h"
#include "engine/script/scheduler.h"
#include "engine/script/script.h"
#include "engine/script/script_test_support.h"
#include "engine/script/scripting.h"

using namespace Radad;

namespace {

constexpr const char* kDefaultSource =
    "print(Vector(1,2), Matrix.Translation(1,2,3)*Vector(0,0,0,1), Radad.PScript)";

constexpr const char* kApplicationSource =
    "print(\"application width\", Radad.PApplication.GetApplicationForScript():getWidth())";

constexpr const char* kSchedulerSource = R"(
function everyOther(owner)
  print("scheduled run in frame", frame, Radad.GetTypeOf(owner))
end
)";

// Compiles source into the script's 64-bit chunk (as the asset tools write it).
bool compileInto(PScripting::PScript& script, const char* source, const char* sourceName) {
  const std::vector<uint8_t> bytes = ScriptTest::compileChunk(source);
  if (bytes.empty()) {
    return false;
  }
  ScriptTest::setChunk(script, bytes, sourceName);
  return true;
}

} // namespace

int main(int argc, char** argv) {
  stringClassDescriptor().registerClass();
  timerClassDescriptor().registerClass();
  PNamespace::staticClassDescriptor().registerClass();
  PClassDescriptor::staticClassDescriptor().registerClass();
  PFramework::registerApplicationScriptClasses();
  if (PScripting::utilityScripting().initialize() != kResultOk || initializeClassRegistry() != kResultOk) {
    std::fprintf(stderr, "lua_host: the scripting module did not start\n");
    return 1;
  }

  int failures = 0;
  lua_State* state = PScripting::RunScriptForRequire(nullptr, lua_newstate(PScripting::scriptAllocator, nullptr));
  if (state == nullptr) {
    return 1;
  }
  std::vector<const char*> sources(argv + 1, argv + argc);
  if (sources.empty()) {
    sources.push_back(kDefaultSource);
  }
  for (const char* source : sources) {
    if (luaL_loadbufferx(state, source, std::strlen(source), "=lua_host", "t") != LUA_OK ||
        lua_pcall(state, 0, 0, 0) != LUA_OK) {
      std::fprintf(stderr, "lua_host: %s\n", lua_tostring(state, -1));
      lua_settop(state, 0);
      ++failures;
    }
  }
  {
    PFramework::PApplication application;
    if (luaL_loadbufferx(state, kApplicationSource, std::strlen(kApplicationSource), "=lua_host", "t") != LUA_OK ||
        lua_pcall(state, 0, 0, 0) != LUA_OK) {
      std::fprintf(stderr, "lua_host: %s\n", lua_tostring(state, -1));
      lua_settop(state, 0);
      ++failures;
    }
  }
  lua_close(state);

  // The scheduler demo: the script is its own owner object.
  PScripting::PScript script;
  PScripting::PScheduler scheduler;
  lua_State* own = nullptr;
  if (compileInto(script, kSchedulerSource, "lua_host/scheduled.lua")) {
    own = PScripting::RunScriptForRequire(&script, lua_newstate(PScripting::scriptAllocator, nullptr));
  }
  if (own == nullptr ||
      scheduler.addScript(&script, &script, &PScripting::PScript::staticClassDescriptor(), "everyOther", 2, own) !=
          kResultOk) {
    std::fprintf(stderr, "lua_host: the scheduler demo could not start\n");
    return 1;
  }
  for (int frame = 1; frame <= 6; ++frame) {
    lua_pushinteger(own, frame);
    lua_setglobal(own, "frame");
    scheduler.update();
  }
  scheduler.clear();
  lua_close(own);
  PScripting::utilityScripting().terminate();
  return failures == 0 ? 0 : 1;
}
