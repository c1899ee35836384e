// Script assets and script states: Radad::PScripting::PScript carries a
// precompiled chunk and the sorted names of the global functions it defines;
// RunScriptForRequire prepares a Lua state for one (standard libraries, the
// object binding, the engine globals "require", "unrequire", "rawptr",
// "profile" and "print") and runs its chunk. Modules are scripts found by
// source name through the module finder and kept in "_LOADED" per state.
//
// Everything here runs on the main thread (the frame's world update and the
// scripts it runs): the library table, the module finder and the recursion
// guard of "require" are unguarded process-wide values.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/cluster/cluster.h"
#include "engine/container/array.h"
#include "engine/container/tagged_pointer.h"
#include "engine/core/result.h"
#include "engine/framework/utility.h"
#include "engine/reflection/builtin_types.h"
#include "engine/reflection/type.h"

struct lua_State;

namespace Radad::PScripting {

// A script asset. Scripts never see its members (all hidden).
class PScript : public PBase {
public:
  PScript() = default;
  PScript(const PScript& other) { *this = other; }
  // Copies the chunks, names and strings into owned storage.
  PScript& operator=(const PScript& other);
  // Releases the strings, the names and both chunks (borrowed storage is not freed).
  ~PScript();

  // The index of the first function name equal to name, or -1 (also for null).
  int32_t findEntryPoint(const char* name) const;
  // Replaces the function names with owned copies of names.
  PResult setFunctionNames(const char* const* names, uint32_t count);

  PArray<PUInt8> m_scriptChunk32;     // chunk of 32-bit builds, never loaded here
  PArray<PUInt8> m_scriptChunk64;     // the chunk this system loads
  PArray<PString> m_functionNames;    // the script's global functions, sorted
  PString m_onLoadEntryPoint;
  PString m_onUnloadEntryPoint;
  PString m_defaultEntryPoint;
  PString m_sourceName;               // chunk name and module lookup key
  bool m_isPersistent = false;        // the owner keeps a private state for it
  PUInt32 m_executionInterval = 1;    // frames between periodic runs

  // The descriptor ("PScript").
  static PClassDescriptor& staticClassDescriptor();
};
static_assert(sizeof(PScript) == 88);

// Empties the array, releasing owned strings and storage.
void releaseStringArray(PArray<PString>& names);

// Loads the 64-bit chunk as a function on the stack (chunk name m_sourceName).
// On failure the error text is dropped, the stack is as before and the result
// is false.
bool loadScriptChunk(lua_State* state, const PScript& script);

// Prepares the state for the script (libraries, binding, globals) and runs or
// lists its chunk; the state, or null after closing it when the chunk does not
// load or fails. Without a script the prepared state is returned.
lua_State* RunScriptForRequire(PScript* script, lua_State* state);

// Runs the function on top of the stack and replaces names with the sorted
// names (strcmp order) of the global Lua functions it left; 0, or 9 (printed)
// when it fails.
PResult GetScriptFunctionNames(lua_State* state, PArray<PString>& names);

// Sets "require", "unrequire", "rawptr", "profile" and "print".
void registerScriptGlobals(lua_State* state);

// The allocator of script states: 16-byte aligned blocks of the default heap
// area; a new size of 0 frees; a failed allocation keeps the old block.
void* scriptAllocator(void* user, void* block, size_t oldSize, size_t newSize);

// The global functions of every prepared state.
int requireHandler(lua_State* state);
int unrequireHandler(lua_State* state);
int rawptrHandler(lua_State* state);
int profileHandler(lua_State* state);
int printHandler(lua_State* state);

// The module name of a "require" argument: the text between the last "/"
// before the first ".lua" and that ".lua"; the argument itself without ".lua".
// Writes at most capacity bytes (terminated).
void moduleNameFromPath(const char* argument, char* name, size_t capacity);

// Finds the script of a module file name ("mod.lua").
using PModuleFinder = PScript* (*)(const char* fileName);
void setModuleFinder(PModuleFinder finder);
PModuleFinder moduleFinder();
// The registered script asset whose ID contains fileName and whose source name
// ends with it (letters without regard to case) where the match starts the
// source name or follows "/" or "\\"; the first in asset order, or null.
PScript* findScriptBySourceName(const char* fileName);

// The libraries "require" opens by name, in table order.
using PLibraryOpen = int (*)(lua_State* state);
struct PScriptLibrary {
  const char* m_name;
  PLibraryOpen m_open;
};
// Appends an entry (a new array one longer); 13 when it cannot grow.
PResult appendScriptLibrary(const char* name, PLibraryOpen open);
// Frees the table.
void clearScriptLibraries();
uint32_t scriptLibraryCount();

// A script function to call and the object it is for.
class PScriptCallbackHandler : public PBase {
public:
  PScriptCallbackHandler() = default;
  PScriptCallbackHandler(const PScriptCallbackHandler& other) { *this = other; }
  // Copies the entry point's characters and both handler words.
  PScriptCallbackHandler& operator=(const PScriptCallbackHandler& other);
  ~PScriptCallbackHandler();

  PString m_entryPoint;
  PTypedObject m_handler;

  // The descriptor ("PScriptCallbackHandler").
  static PClassDescriptor& staticClassDescriptor();
};
static_assert(sizeof(PScriptCallbackHandler) == 24);

// The scripting module: registers its classes, fills the library table with
// "math", "bit32", "string" and "coroutine" and installs the module finder;
// terminate frees the table.
class PUtilityScripting final : public PUtility {
public:
  PUtilityScripting() : PUtility("Scripting") {}
  PResult initialize() override;
  PResult terminate() override;
};

} // namespace Radad::PScripting
