// Radad::PType: the run-time description of a type (name, size, alignment and
// the operations that swap its bytes and move its values through scripts), and
// PBase, the root of every reflected class.
#pragma once

#include <cstdint>

#include "engine/container/red_black_tree.h"
#include "engine/core/result.h"
#include "engine/memory/allocation.h"

struct lua_State;

namespace Radad {

class PClassDescriptor;
class PNamedSemanticDescriptor;

// Root of every reflected class. Objects are handed around by the address of
// their PBase part (the base pointer).
class PBase {
public:
  // The descriptor of PBase; super class of the root classes.
  static PClassDescriptor& staticClassDescriptor();
};

// The node by which a type sits in the process-wide class lookup: the tree
// links, the hash of the name and the name pointer as key.
struct PClassLookupNode : PRedBlackTreeNode {
  uint32_t m_hash = 0;
  const char* m_key = nullptr;
};

// Turns a pointer to an instance into the name stored for it: sets *name and
// *length (name length + 1).
using PReferenceWriter = PResult (*)(const void* object, const char** name, uint32_t* length);
// Turns a stored name back into a pointer: 0 with the object, or 19 with null.
using PReferenceReader = PResult (*)(const char* name, void** object);

class PType : public PClassLookupNode, public PMemoryBase, public PBase {
public:
  PType(const char* name, uint32_t size, uint32_t alignment) : m_name(name), m_size(size), m_alignment(alignment) {}
  PType(const PType&) = delete;
  PType& operator=(const PType&) = delete;
  virtual ~PType();

  // Reverses the byte order of one instance in place; false when there is nothing to swap.
  virtual bool swapEndian(void* object, bool forward);
  virtual PClassDescriptor* asClassDescriptor() { return nullptr; }
  virtual PNamedSemanticDescriptor* asNamedSemanticDescriptor() { return nullptr; }
  // Pops the value at the top of the script stack into destination.
  virtual void getValueFromScriptContext(lua_State* state, void* destination);
  // Pushes the value at source onto the script stack.
  virtual void putValueToScriptContext(lua_State* state, const void* source);
  // Pops an object reference from the script stack into *pointer.
  virtual void getPointerFromScriptContext(lua_State* state, void** pointer);
  // Pushes the object *address points to (nil for null).
  virtual void putPointerToScriptContext(lua_State* state, void* const* address);

  // Swaps count instances laid out back to back (stride m_size); the results
  // are ORed together, starting from true.
  bool swapEndianArray(void* first, uint32_t count, bool forward);

  // The built-in type "PType" that types fields pointing at a type.
  static PType& getTypeType();

  const char* m_name;
  uint32_t m_size;
  uint32_t m_alignment;
  PReferenceWriter m_referenceWriter = nullptr;
  PReferenceReader m_referenceReader = nullptr;
};

// The hash of a class name in the class lookup: 1973, then h = h * 33 + (c & 0x1F)
// per byte, modulo 2^32; letters of either case hash alike.
uint32_t classNameHash(const char* name);

} // namespace Radad
