// Script method entries whose bodies are script functions, their caller, and
// the copying of values between two script states.
//
// A PClassCallableMethodScript is loaded with an asset and, after the load,
// becomes a script method of its owning class (unless the class already has a
// method of that name); calling it runs the function named m_entryPoint of
// m_script, from a script or from native code with a variable argument list.
// A run takes a pooled context of the running scheduler when one is free (a
// script call falls back to the caller's own state; a native call needs the
// context) and always gives it back.
//
// Main thread only: the states and the scheduler's pool carry no locks.
#pragma once

#include <cstdint>

#include "engine/container/tagged_pointer.h"
#include "engine/core/result.h"
#include "engine/reflection/caller.h"
#include "engine/reflection/class_descriptor.h"

struct lua_State;

namespace Radad::PScripting {

class PScript;

// Copies count values of from, starting at first, onto to's stack: 1 either
// state null; 5 the same state or first 0; 9 to's stack cannot grow by count;
// else 0. Values past from's top push nothing; tables, functions, threads and
// unknown user data push nothing and are reported at level 1.
PResult copyScriptValues(lua_State* from, lua_State* to, int32_t first, int32_t count);

class PClassCallableMethodScript : public PBase, public PClassCallable {
public:
  class PCallerScript final : public PCaller {
  public:
    explicit PCallerScript(PClassCallableMethodScript* owner) : m_owner(owner) {}
    // Runs the function with the script's arguments (only with flag 0x04 on
    // the entry, else none); the number of results left on the caller's
    // stack (0 or 1). Failures are printed at level 3 and give 0.
    int32_t callFromScript(lua_State* state) override;
    // callFromNative: holder word 0 points at the 0-ended argument type list;
    // the receiver goes first as a PBase object value, then one argument per
    // listed type (an unsupported type is reported and passed as nil). On
    // success word 0 becomes 0, word 1 the result converted by wanted, and
    // the call gives true. Needs a free pooled context.
    bool callWithArgumentList(void* receiver, PTypeWord wanted, void* holder, va_list* arguments) override;

    PClassCallableMethodScript* m_owner;
  };

  PClassCallableMethodScript();
  // Leaves its class's method list and frees both owned strings.
  virtual ~PClassCallableMethodScript();
  PClassCallableMethodScript(const PClassCallableMethodScript&) = delete;
  PClassCallableMethodScript& operator=(const PClassCallableMethodScript&) = delete;

  // The after-load step of one entry: empty links, the name from
  // m_nameAsString, appended to m_owner's own method list when the name is
  // not empty and not there yet, the caller pointed at the embedded one.
  void fixupLoaded();

  static PClassDescriptor& staticClassDescriptor();

  PScript* m_script = nullptr;
  PString m_nameAsString;
  PString m_entryPoint;
  PCallerScript m_callerScript{this};
};

// Registers PClassCallableMethodScript.
void registerScriptCallerClasses();

} // namespace Radad::PScripting
