// The script binding's core: engine objects, vectors and matrices as Lua user
// data, numbers crossing between Lua and the engine, and script errors raised
// with the location of the accessor that raised them.
//
// Numbers: Lua here is built with double numbers, the engine's scripts work in
// single precision. Every number that enters the engine is narrowed to float
// (then, for integer fields, truncated to the field's width), and every engine
// number is pushed as (double)(float)v. Arithmetic inside a script stays
// double; only values crossing the boundary are single precision. What
// still differs from single-precision scripts: sums, loop counters and bit32
// above 2^24 are exact; literals are doubles (an engine 0.1f does not equal
// the literal 0.1); tostring, ".." and string.format("%s") write 14 digits
// ("print" writes "%.7g" of the narrowed number); math.* is double; chunks
// precompiled with 4-byte numbers do not load, so script chunks come from
// luac5.2 or lua_dump.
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

// Prepares a state for engine objects: the global "Radad" (classes and
// enumerations by name, "GetTypeOf") with its registry metatable "Radad", the
// "RadadObject" metatable (member reads and writes, method calls, ==) and the
// vector types. Metatables already in the registry are kept, so a state
// prepared twice keeps its first ones.
void registerObjectBinding(lua_State* state);
// Pushes a script function that calls the caller with its arguments.
void pushCallerFunction(lua_State* state, PCaller* caller);

// The handlers behind the "RadadObject" and "Radad" metatables.
// object.name: a method or static function (a new closure on every access), a
// data member's value, the class's dynamic members, or for a class value the
// static data and functions of the described class; nil for a name that
// matches nothing or a key that is not a string.
int IndexHandler(lua_State* state);
// object.name = value: writes a data member (or a class value's static datum);
// hidden, read-only and unknown names raise errors.
int NewIndexHandler(lua_State* state);
// Calls the method or function of the entry in upvalue 1 with the whole stack,
// dropping surplus arguments first unless the entry takes them (flag 0x04).
int MethodCallHandler(lua_State* state);
// a == b: the same object, whatever the classes.
int EqualsHandler(lua_State* state);
// Radad.GetTypeOf(object): the class value of the class the object is seen as.
int RadadGetTypeOf(lua_State* state);
// Radad.Name: a class value, an enumeration table or GetTypeOf; nil otherwise.
int RadadTableIndexHandler(lua_State* state);

// Entry flag of a method or function that accepts surplus arguments.
constexpr uint32_t kCallableTakesSurplus = 0x04;

// One named value of an enumeration (16 bytes).
struct PEnumerationValue {
  const char* m_name;
  uint32_t m_value;
};
static_assert(sizeof(PEnumerationValue) == 16);

// An enumeration that scripts read as Radad.<name>.<value name>.
struct PEnumerationInfo {
  const char* m_name;
  PEnumerationInfo* m_next;
  const PEnumerationValue* m_values;
  uint32_t m_count;
};
// Links the record at the head of the enumeration list unless a record of the
// same name is there already (the first one stays); true when it was linked.
// Modules call it at start-up, before scripts run.
bool addEnumerationInfo(PEnumerationInfo& record);
// The record of the exact name, or null.
const PEnumerationInfo* findEnumerationInfo(const char* name);
// Unlinks the record (test fixtures); harmless when it is not listed.
void removeEnumerationInfo(PEnumerationInfo& record);

// Pushes a new 16-byte user datum {classDescriptor, base} with the
// "RadadObject" metatable.
void pushRadadObject(lua_State* state, void* base, const PClassDescriptor* classDescriptor);
// As pushRadadObject, or nil for a null base.
void pushRadadObjectOrNil(lua_State* state, void* base, const PClassDescriptor* classDescriptor);
// The datum at index when it is a "RadadObject" user datum, else null; the
// stack is left as it was.
PRadadObject* testRadadObject(lua_State* state, int32_t index);

// Takes the value on top of the stack and returns its text: the characters of
// a "RadadObject" of PString or a class derived from it, else the text of a
// string or number (null for other values). The value is not dropped but moved
// to the bottom of the stack, so the text stays valid until the native call
// that asked for it returns.
const char* getStringArgument(lua_State* state);

// Script vectors and matrices: "Vector" is a 16-byte user datum (x, y, z, w),
// "Matrix" a 64-byte one (four columns, column 0 first), each with its registry
// metatable. Lua places full user data 8 bytes off a 16-byte boundary, so
// their bytes are only ever read and written with unaligned copies.

// Creates the "Vector" metatable (components, the vector functions and the
// arithmetic operators) and the "Matrix" metatable with the global table
// "Matrix" (constructors, columns, products) when the registry lacks them, and
// sets the global constructor "Vector".
void registerVectorTypes(lua_State* state);
// The datum at index when it is a "Vector" ("Matrix"), else null; the stack is
// left as it was.
void* testVector(lua_State* state, int32_t index);
void* testMatrix(lua_State* state, int32_t index);
// Pushes a new "Vector" ("Matrix") and returns its bytes for the caller to fill.
void* newVector(lua_State* state);
void* newMatrix(lua_State* state);
// Push a copy of an engine value: Vector2 and Vector4/Quat as their 16 bytes,
// Vector3 with w = 0, Point3 with w = 1, a 3x3 matrix as columns 0 to 2 with
// w = 0 and column 3 = (0, 0, 0, 1), a 4x4 matrix as its 64 bytes.
void pushVector2(lua_State* state, const void* source);
void pushVector3(lua_State* state, const void* source);
void pushPoint3(lua_State* state, const void* source);
void pushVector4(lua_State* state, const void* source);
void pushMatrix3(lua_State* state, const void* source);
void pushMatrix(lua_State* state, const void* source);
// 0 to 3 for "0" to "3" and "x", "y", "z", "w"; -1 for any other character.
int32_t componentIndex(char character);

// The handlers of the two metatables and the constructor "Vector".
int VectorConstructor(lua_State* state);
int VectorIndexHandler(lua_State* state);
int VectorNewIndexHandler(lua_State* state);
int MatrixIndexHandler(lua_State* state);
int MatrixNewIndexHandler(lua_State* state);

// The same as testVector and testMatrix, for engine callers.
inline void* getScriptVector(lua_State* state, int32_t index) { return testVector(state, index); }
inline void* getScriptMatrix(lua_State* state, int32_t index) { return testMatrix(state, index); }
// Pushes a new "Vector" (16 bytes) or "Matrix" (64 bytes) holding a copy.
inline void pushScriptVector(lua_State* state, const void* bytes) { pushVector4(state, bytes); }
inline void pushScriptMatrix(lua_State* state, const void* bytes) { pushMatrix(state, bytes); }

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
// Lua error with the formatted message, prefixed with the position of the
// script line that made the native call (as luaL_error does). Does not return.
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
