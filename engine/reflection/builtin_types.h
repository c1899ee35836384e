// The built-in scalar types: one static PTypeDefault<T> per scalar kind, which
// give sizes, alignments, byte swapping and the script conversions of scalar
// fields.
#pragma once

#include <cstdint>

#include "engine/reflection/type.h"

namespace Radad {

using PChar = int8_t;
using PUInt8 = uint8_t;
using PInt16 = int16_t;
using PUInt16 = uint16_t;
using PInt32 = int32_t;
using PUInt32 = uint32_t;
using PInt64 = int64_t;
using PUInt64 = uint64_t;

// A 128-bit value, low half first.
struct alignas(16) PQWord {
  uint64_t m_low;
  uint64_t m_high;
};
static_assert(sizeof(PQWord) == 16);

// Scripts see every number as single precision: integers become the nearest
// float, read-back numbers are truncated to the field's width (see the script
// binding for the conversion rules).
template <class T>
class PTypeDefault final : public PType {
public:
  PTypeDefault(const char* name) : PType(name, sizeof(T), alignof(T)) {}
  // The one static instance for T.
  static PTypeDefault& getType();

  bool swapEndian(void* object, bool forward) override;
  void getValueFromScriptContext(lua_State* state, void* destination) override;
  void putValueToScriptContext(lua_State* state, const void* source) override;
};

extern template class PTypeDefault<bool>;
extern template class PTypeDefault<PChar>;
extern template class PTypeDefault<PUInt8>;
extern template class PTypeDefault<PInt16>;
extern template class PTypeDefault<PUInt16>;
extern template class PTypeDefault<PInt32>;
extern template class PTypeDefault<PUInt32>;
extern template class PTypeDefault<PInt64>;
extern template class PTypeDefault<PUInt64>;
extern template class PTypeDefault<float>;
extern template class PTypeDefault<double>;
extern template class PTypeDefault<PQWord>;

// The result type "Radad::PResult": a PUInt32 of its own name.
PType& getResultType();

// Enters the built-in types ("PType", the scalars, "Radad::PResult" is not
// among them) into the class lookup; what engine start-up does for them.
void addBuiltinTypesToClassLookup();

} // namespace Radad
