#include "engine/reflection/type.h"

#include <cstring>

#include "engine/core/tty.h"
#include "engine/reflection/class_descriptor.h"
#include "engine/reflection/namespace.h"

namespace Radad {

namespace {

const char* nameOrUnnamed(const char* name) { return name != nullptr ? name : "Unnamed"; }

// Pointers to types are stored by name; dynamic classes have no stable name.
PResult writeTypeReference(const void* object, const char** name, uint32_t* length) {
  auto* type = static_cast<PType*>(const_cast<void*>(object));
  PClassDescriptor* cls = type->asClassDescriptor();
  if (cls != nullptr && cls->hasFlags(kClassDynamic)) {
    return kResultDuplicate;
  }
  *name = type->m_name;
  *length = type->m_name != nullptr ? static_cast<uint32_t>(__builtin_strlen(type->m_name)) + 1 : 0;
  return kResultOk;
}

PResult readTypeReference(const char* name, void** object) {
  PType* type = findClassByName(name);
  *object = type;
  return type != nullptr ? kResultOk : kResultNotFound;
}

class PTypeType final : public PType {
public:
  PTypeType() : PType("PType", sizeof(PType), alignof(PType)) {
    m_referenceWriter = writeTypeReference;
    m_referenceReader = readTypeReference;
  }
};

} // namespace

PType::~PType() {
  // A type that dies while listed would leave a dangling node in the lookup.
  if (isLinked()) {
    removeFromClassLookup(this);
  }
}

bool PType::swapEndian(void*, bool) { return false; }

void PType::getValueFromScriptContext(lua_State*, void*) {
  ttyPrintf(3, "Type::getValueFromScriptContext: Not implemented for '%s' type", nameOrUnnamed(m_name));
}

void PType::putValueToScriptContext(lua_State*, const void*) {
  ttyPrintf(3, "Type::putValueToScriptContext: Not implemented for '%s' type", nameOrUnnamed(m_name));
}

void PType::getPointerFromScriptContext(lua_State*, void**) {
  ttyPrintf(3, "Type::getPointerFromScriptContext: Not implemented for '%s' type", nameOrUnnamed(m_name));
}

void PType::putPointerToScriptContext(lua_State*, void* const*) {
  ttyPrintf(3, "Type::putPointerToScriptContext: Not implemented for '%s' type", nameOrUnnamed(m_name));
}

bool PType::swapEndianArray(void* first, uint32_t count, bool forward) {
  bool result = true;
  auto* element = static_cast<uint8_t*>(first);
  for (uint32_t i = 0; i < count; ++i, element += m_size) {
    result = swapEndian(element, forward) || result;
  }
  return result;
}

PType& PType::getTypeType() {
  static PTypeType type;
  return type;
}

uint32_t classNameHash(const char* name) {
  // Four bytes per step (33^2 = 1089, 33^3 = 35937, 33^4 = 1185921): the
  // same value, without one long chain of dependent multiplications.
  const auto* c = reinterpret_cast<const unsigned char*>(name);
  const size_t length = std::strlen(name);
  uint32_t hash = 1973;
  size_t i = 0;
  for (; i + 4 <= length; i += 4) {
    hash = hash * 1185921u + ((c[i] & 0x1Fu) * 35937u + (c[i + 1] & 0x1Fu) * 1089u + (c[i + 2] & 0x1Fu) * 33u +
                              (c[i + 3] & 0x1Fu));
  }
  for (; i < length; ++i) {
    hash = hash * 33 + (c[i] & 0x1Fu);
  }
  return hash;
}

} // namespace Radad
