// Scripts calling engine methods through the object binding (member lookup,
// a new closure, the method's caller) against the same native body bound as a
// plain global function; member reads through classes 3, 6 and 12 deep; and
// the scheduler's frame update against the same runs made as bare protected
// calls, each followed by the same full collection.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>
#include <lua5.2/lua.hpp>
#include <memory>
#include <vector>

#include "engine/reflection/builtin_types.h"
#include "engine/reflection/class_templates.h"
#include "engine/reflection/container_classes.h"
#include "engine/reflection/data_member.h"
#include "engine/script/callers.h"
#include "engine/script/scheduler.h"
#include "engine/script/script.h"
#include "engine/script/script_test_support.h"
#include "engine/script/scripting.h"

namespace {

using namespace Radad;

constexpr int kCallsPerRun = 1000;

struct Window : PBase {
  int32_t m_width = 1280;
  [[gnu::noinline]] int32_t getWidth() const { return m_width; }
  static PClassDescriptor& staticClassDescriptor();
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
void registerWindow(PClassDescriptor& d) {
  static PMethodCallerConcrete<decltype(&Window::getWidth)> getWidth(&Window::getWidth);
  static PClassCallable record;
  d.addMethod(record, "getWidth", &getWidth);
  static PClassDataMember width(d, PTypeDefault<PInt32>::getType(), "m_width", offsetof(Window, m_width), 0);
}
#pragma GCC diagnostic pop

PClassDescriptor& Window::staticClassDescriptor() {
  static PClassDescriptorConcrete<Window> d("BenchWindow", registerWindow);
  return d;
}

// The reference: getWidth(obj) as a plain global C function with the same body.
int plainGetWidth(lua_State* state) {
  const PScripting::PRadadObject* datum = PScripting::testRadadObject(state, 1);
  const auto* window = static_cast<const Window*>(static_cast<const PBase*>(datum->m_base));
  PScripting::pushScriptNumber(state, window->getWidth());
  return 1;
}

lua_State* preparedState() {
  lua_State* state = PScripting::RunScriptForRequire(nullptr, lua_newstate(PScripting::scriptAllocator, nullptr));
  lua_register(state, "getWidth", plainGetWidth);
  return state;
}

void runLoop(benchmark::State& state, const char* source) {
  Window::staticClassDescriptor().registerClass();
  static Window window;
  lua_State* script = preparedState();
  PScripting::pushRadadObject(script, static_cast<PBase*>(&window), &Window::staticClassDescriptor());
  lua_setglobal(script, "obj");
  luaL_loadstring(script, source);
  for (auto _ : state) {
    lua_pushvalue(script, -1);
    lua_pushinteger(script, kCallsPerRun);
    if (lua_pcall(script, 1, 0, 0) != LUA_OK) {
      state.SkipWithError(lua_tostring(script, -1));
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kCallsPerRun);
  lua_close(script);
}

void BM_ScriptMethodCall(benchmark::State& state) {
  runLoop(state, "local n = ... local w = 0 for i = 1, n do w = obj:getWidth() end return w");
}
BENCHMARK(BM_ScriptMethodCall);

void BM_ScriptMethodCallReference(benchmark::State& state) {
  runLoop(state, "local n = ... local w = 0 for i = 1, n do w = getWidth(obj) end return w");
}
BENCHMARK(BM_ScriptMethodCallReference);

// A chain of classes: Level<N> derives from Level<N-1>, Level<0> holds the member.
template <int N>
struct Level : Level<N - 1> {
  static PClassDescriptor& staticClassDescriptor() {
    static PClassDescriptorConcrete<Level<N>, Level<N - 1>> d(name(), nullptr);
    return d;
  }
  static const char* name() {
    static char text[24];
    std::snprintf(text, sizeof text, "BenchLevel%d", N);
    return text;
  }
};
template <>
struct Level<0> : PBase {
  int32_t m_value = 7;
  static PClassDescriptor& staticClassDescriptor() {
    static PClassDescriptorConcrete<Level<0>> d("BenchLevel0", [](PClassDescriptor& d) {
      static PClassDataMember value(d, PTypeDefault<PInt32>::getType(), "m_value", 0, 0);
    });
    return d;
  }
};

template <int N>
void BM_ScriptMemberRead(benchmark::State& state) {
  static Level<N> object;
  Level<N>::staticClassDescriptor().registerClass();
  lua_State* script = preparedState();
  PScripting::pushRadadObject(script, static_cast<PBase*>(&object), &Level<N>::staticClassDescriptor());
  lua_setglobal(script, "obj");
  luaL_loadstring(script, "local n = ... local v = 0 for i = 1, n do v = obj.m_value end return v");
  for (auto _ : state) {
    lua_pushvalue(script, -1);
    lua_pushinteger(script, kCallsPerRun);
    lua_pcall(script, 1, 0, 0);
  }
  state.SetItemsProcessed(state.iterations() * kCallsPerRun);
  state.SetLabel("class depth " + std::to_string(N));
  lua_close(script);
}
BENCHMARK(BM_ScriptMemberRead<3>);
BENCHMARK(BM_ScriptMemberRead<6>);
BENCHMARK(BM_ScriptMemberRead<12>);

// 1,000 periodic entries of interval 10, each on its own private state.
struct SchedulerFixture {
  explicit SchedulerFixture(int count) {
    Window::staticClassDescriptor().registerClass();
    PScripting::PScript::staticClassDescriptor().registerClass();
    const std::vector<uint8_t> chunk = ScriptTest::compileChunk("function step(owner) local w = owner:getWidth() end");
    resizeBytes(m_script.m_scriptChunk64, static_cast<uint32_t>(chunk.size()));
    std::copy(chunk.begin(), chunk.end(), m_script.m_scriptChunk64.data());
    m_windows.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
      m_states.push_back(PScripting::RunScriptForRequire(&m_script, luaL_newstate()));
    }
  }
  ~SchedulerFixture() {
    for (lua_State* state : m_states) {
      lua_close(state);
    }
  }
  PScripting::PScript m_script;
  std::vector<Window> m_windows;
  std::vector<lua_State*> m_states;
};

void BM_SchedulerUpdate(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  SchedulerFixture fixture(count);
  PScripting::PScheduler scheduler;
  for (int i = 0; i < count; ++i) {
    scheduler.addScript(&fixture.m_script, static_cast<PBase*>(&fixture.m_windows[static_cast<size_t>(i)]),
                        &Window::staticClassDescriptor(), "step", 10, fixture.m_states[static_cast<size_t>(i)]);
  }
  for (auto _ : state) {
    scheduler.update();
  }
  state.SetItemsProcessed(state.iterations() * count / 10);
  scheduler.clear();
}
BENCHMARK(BM_SchedulerUpdate)->Arg(1000);

void BM_SchedulerUpdateReference(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  SchedulerFixture fixture(count);
  uint32_t frame = 0;
  for (auto _ : state) {
    ++frame;
    // The same 100 runs a frame: every tenth state, each run collected fully.
    for (int i = static_cast<int>(frame % 10); i < count; i += 10) {
      lua_State* script = fixture.m_states[static_cast<size_t>(i)];
      lua_getglobal(script, "step");
      PScripting::pushRadadObject(script, static_cast<PBase*>(&fixture.m_windows[static_cast<size_t>(i)]),
                                  &Window::staticClassDescriptor());
      lua_pcall(script, 1, 0, 0);
      lua_gc(script, LUA_GCCOLLECT, 0);
    }
  }
  state.SetItemsProcessed(state.iterations() * count / 10);
}
BENCHMARK(BM_SchedulerUpdateReference)->Arg(1000);

} // namespace
