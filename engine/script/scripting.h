// The script binding's core: engine objects, vectors and matrices as Lua user
// data, numbers crossing between Lua and the engine, and script errors raised
// with the location of the accessor that raised them.
//
// Numbers: Lua here is built with double numbers, the engine's scripts work in
// single precision. Every number that enters the engine is narrowed to float
// (then, for integer fields, truncated to the field's width), and every engine
// number is pushed as (double)(float)v. Arithmetic inside a script stays
// double; only values crossing the boundary are single precision.
//
// Errors: the library is Lua's C++ build, so raising a script error unwinds
// through C++ frames and runs their destructors. Code that may raise must be
// running under a protected call (lua_pcall).
#pragma once

#include <cstdint>

struct lua_State;

namespace Radad {

class PCaller;
class PClassDescriptor;

namespace PScripting {

// The user datum of an engine object: its class and its base pointer.
struct PRadadObject {
  const PClassDescriptor* m_class;
  void* m_base;
};
static_assert(sizeof(PRadadObject) == 16);

// Registry keys of the metatables.
constexpr const char* kRadadObjectMetatable = "RadadObject";
constexpr const char* kVectorMetatable = "Vector";
constexpr const char* kMatrixMetatable = "Matrix";

// Creates the "RadadObject", "Vector" and "Matrix" metatables in the registry
// (kept when they exist). Indexing an engine object by a name gives its
// class's method of that name (so object:method(...) calls it through the
// method's caller); indexing a script vector gives the vector setters.
void registerBindingMetatables(lua_State* state);
// Pushes a script function that calls the caller with its arguments.
void pushCallerFunction(lua_State* state, PCaller* caller);
// Makes each static function of the class (registered first when it is not
// yet) a global script function of its name.
void registerClassFunctions(lua_State* state, const PClassDescriptor& cls);

// Pushes a new 16-byte user datum {classDescriptor, base} with the
// "RadadObject" metatable.
void pushRadadObject(lua_State* state, void* base, const PClassDescriptor* classDescriptor);
// As pushRadadObject, or nil for a null base.
void pushRadadObjectOrNil(lua_State* state, void* base, const PClassDescriptor* classDescriptor);
// The datum at index when it is a "RadadObject" user datum, else null; the
// stack is left as it was.
PRadadObject* testRadadObject(lua_State* state, int32_t index);

// Pops the value on top of the stack and returns its text: the characters of
// a "RadadObject" PString, else the Lua string (null for other values). The
// text stays valid while at least the next seven string arguments are read:
// the popped value is anchored in a small registry ring.
const char* getStringArgument(lua_State* state);

// The 16 bytes of a "Vector" (64 of a "Matrix") value at index, or null when
// the value there is not of that kind.
void* getScriptVector(lua_State* state, int32_t index);
void* getScriptMatrix(lua_State* state, int32_t index);
// Pushes a new "Vector" (16 bytes) or "Matrix" (64 bytes) holding a copy.
void pushScriptVector(lua_State* state, const void* bytes);
void pushScriptMatrix(lua_State* state, const void* bytes);

// Narrows a script number to float; magnitudes beyond float's range become
// infinities of their sign, NaN stays NaN.
float narrowToFloat(double value);
// The number at index, narrowed to float (0 for a non-number).
float getScriptNumber(lua_State* state, int32_t index);
// Pushes (double)(float)value.
void pushScriptNumber(lua_State* state, double value);
// Truncates toward zero to a 64-bit integer; NaN and values outside the
// signed 64-bit range give INT64_MIN, as the processor's truncating 64-bit
// conversion does. Callers keep the low bytes for narrower fields (300 -> PUInt8 44).
int64_t scriptNumberToInteger(float value);
// Pads the stack of a called function with nils up to count values, so a call
// given fewer arguments than it reads gets nils and never pops below its own
// frame. More values are left as they are.
void padArguments(lua_State* state, int32_t count);
// A script function run with its stack padded to kArguments values (receiver
// included), for functions that pop a fixed number of them.
template <int32_t (*kFunction)(lua_State*), int32_t kArguments>
int32_t withArguments(lua_State* state) {
  padArguments(state, kArguments);
  return kFunction(state);
}

// Where the last script error was raised: set right before raising.
struct PScriptErrorLocation {
  const char* m_file = nullptr;
  int32_t m_line = 0;
  char m_function[192] = {};
};
// The calling thread's record (each script state runs on one thread at a time).
PScriptErrorLocation& scriptErrorLocation();

// Records the location (file "radadscripting", line, function) and raises a
// Lua error with the formatted message. Does not return.
[[noreturn]] void raiseScriptError(lua_State* state, int32_t line, const char* function, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// The accessors of engine objects that the generated descriptor operations use.
// Their function names in error locations name the class, as in
// "Radad::PScripting::PScriptAccessors::PObjectAccessor<class Radad::PCluster &>::Get".

// Pointer accessor: a "RadadObject" of `wanted` or a subclass is popped and its
// base pointer returned; a datum without class is accepted as it is; nil is
// popped and gives null, as does a datum holding a null object. Any other
// value raises the "Lua type %d" error; a datum of an unrelated class raises
// the "Object pointer obtained from script was of type" error.
void* getObjectPointer(lua_State* state, const PClassDescriptor& wanted);
// Value accessor: the top value must be a "RadadObject" of `wanted` or a
// subclass; it is popped and its base pointer returned. Otherwise a script
// error ("was not a Radad Object" or "was of type").
void* getObjectValue(lua_State* state, const PClassDescriptor& wanted);

// Prints the level-3 message of a value read for an abstract class (nothing is read).
void reportAbstractValueRead();

} // namespace PScripting
} // namespace Radad
