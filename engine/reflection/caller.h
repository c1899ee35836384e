// Radad::PCaller: the type-erased entry to one reflected method or static
// function, which method and function records point to.
#pragma once

#include <cstdint>

struct lua_State;

namespace Radad {

class PCaller {
public:
  virtual ~PCaller() = default;
  // Takes the arguments (and the receiver of a method) from the script stack,
  // calls, pushes the result; the number of results.
  virtual int32_t callFromScript(lua_State* state) = 0;
};

// A caller whose script form is written by hand.
class PScriptFunctionCaller final : public PCaller {
public:
  using Function = int32_t (*)(lua_State* state);
  constexpr explicit PScriptFunctionCaller(Function function) : m_function(function) {}
  int32_t callFromScript(lua_State* state) override { return m_function(state); }

private:
  Function m_function;
};

} // namespace Radad
