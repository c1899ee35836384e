// Radad::PCaller: the type-erased entry to one reflected method or static
// function, which method and function records point to. The concrete callers
// are generated per signature by the templates of engine/script/callers.h.
#pragma once

#include <cstdarg>
#include <cstdint>

struct lua_State;

namespace Radad {

class PType;

// A type word: the address of a PType whose lowest bit is set when the value is
// passed by reference or pointer; 0 means "no type" (no result).
using PTypeWord = uintptr_t;
constexpr PTypeWord kTypeWordReference = 1;

inline PTypeWord makeTypeWord(const PType* type, bool reference) {
  return reinterpret_cast<PTypeWord>(type) | (reference ? kTypeWordReference : 0);
}
inline const PType* typeOfWord(PTypeWord word) { return reinterpret_cast<const PType*>(word & ~kTypeWordReference); }
inline bool isReferenceWord(PTypeWord word) { return (word & kTypeWordReference) != 0; }

class PCaller {
public:
  virtual ~PCaller() = default;
  // Takes the arguments (and the receiver of a method) from the script stack,
  // calls, pushes the result; the number of results.
  virtual int32_t callFromScript(lua_State* state) = 0;
  // Calls with the parameters read one by one from a variable argument list
  // (see callers.h for how each kind is passed). The result goes into the
  // 16-byte holder (8 zero bytes, then the value or address) only when a holder
  // is given and wanted equals the result type word; true when it was stored.
  virtual bool callWithArgumentList(void* /*receiver*/, PTypeWord /*wanted*/, void* /*holder*/, va_list* /*arguments*/) {
    return false;
  }
  // Calls with parameter i taken from arguments[i] (a value is read from the
  // address, a reference or pointer is the address itself); the result, when
  // there is one and result is not null, is written there (a reference or
  // pointer as the object address). True when a result was stored. A null
  // address for a reference parameter refuses the call (nothing is called).
  virtual bool invoke(void* /*receiver*/, void* const* /*arguments*/, void* /*result*/) { return false; }
  // The result type word (0 for none).
  virtual PTypeWord getReturnType() const { return 0; }
  // The parameter type words ended by 0; a method's list starts with its
  // receiver class (marked). Null when the caller does not describe them.
  virtual const PTypeWord* getArgumentTypes() const { return nullptr; }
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
