#include "engine/reflection/builtin_types.h"

#include <algorithm>
#include <cstring>
#include <lua5.2/lua.hpp>
#include <type_traits>

#include "engine/reflection/class_descriptor.h"
#include "engine/reflection/namespace.h"
#include "engine/script/scripting.h"

namespace Radad {

namespace {

template <class T>
constexpr const char* builtinName() {
  if constexpr (std::is_same_v<T, bool>) return "bool";
  else if constexpr (std::is_same_v<T, PChar>) return "PChar";
  else if constexpr (std::is_same_v<T, PUInt8>) return "PUInt8";
  else if constexpr (std::is_same_v<T, PInt16>) return "PInt16";
  else if constexpr (std::is_same_v<T, PUInt16>) return "PUInt16";
  else if constexpr (std::is_same_v<T, PInt32>) return "PInt32";
  else if constexpr (std::is_same_v<T, PUInt32>) return "PUInt32";
  else if constexpr (std::is_same_v<T, PInt64>) return "PInt64";
  else if constexpr (std::is_same_v<T, PUInt64>) return "PUInt64";
  else if constexpr (std::is_same_v<T, float>) return "float";
  else if constexpr (std::is_same_v<T, double>) return "double";
  else return "PUInt128";
}

} // namespace

template <class T>
PTypeDefault<T>& PTypeDefault<T>::getType() {
  static PTypeDefault<T> type(builtinName<T>());
  return type;
}

template <class T>
bool PTypeDefault<T>::swapEndian(void* object, bool) {
  if constexpr (sizeof(T) > 1) {
    auto* bytes = static_cast<uint8_t*>(object);
    std::reverse(bytes, bytes + sizeof(T));
  }
  return true;
}

template <class T>
void PTypeDefault<T>::getValueFromScriptContext(lua_State* state, void* destination) {
  T value;
  if constexpr (std::is_same_v<T, bool>) {
    value = lua_toboolean(state, -1) != 0;
  } else if constexpr (std::is_floating_point_v<T>) {
    value = static_cast<T>(PScripting::getScriptNumber(state, -1));
  } else {
    // Truncated toward zero through 64 bits, then the field keeps its low bytes.
    const auto wide = static_cast<uint64_t>(PScripting::scriptNumberToInteger(PScripting::getScriptNumber(state, -1)));
    if constexpr (std::is_same_v<T, PQWord>) {
      value.m_low = wide;
      value.m_high = 0;
    } else {
      value = static_cast<T>(wide);
    }
  }
  lua_settop(state, -2);
  std::memcpy(destination, &value, sizeof(T));
}

template <class T>
void PTypeDefault<T>::putValueToScriptContext(lua_State* state, const void* source) {
  T value;
  std::memcpy(&value, source, sizeof(T));
  lua_checkstack(state, 1);
  if constexpr (std::is_same_v<T, bool>) {
    lua_pushboolean(state, value ? 1 : 0);
  } else if constexpr (std::is_same_v<T, PQWord>) {
    PScripting::pushScriptNumber(state, static_cast<double>(value.m_low));
  } else {
    PScripting::pushScriptNumber(state, static_cast<double>(value));
  }
}

template class PTypeDefault<bool>;
template class PTypeDefault<PChar>;
template class PTypeDefault<PUInt8>;
template class PTypeDefault<PInt16>;
template class PTypeDefault<PUInt16>;
template class PTypeDefault<PInt32>;
template class PTypeDefault<PUInt32>;
template class PTypeDefault<PInt64>;
template class PTypeDefault<PUInt64>;
template class PTypeDefault<float>;
template class PTypeDefault<double>;
template class PTypeDefault<PQWord>;

PType& getResultType() {
  static PTypeDefault<PUInt32> type("Radad::PResult");
  return type;
}

void addBuiltinTypesToClassLookup() {
  PType* types[] = {&PType::getTypeType(),
                    &PTypeDefault<bool>::getType(),
                    &PTypeDefault<PChar>::getType(),
                    &PTypeDefault<PUInt8>::getType(),
                    &PTypeDefault<PInt16>::getType(),
                    &PTypeDefault<PUInt16>::getType(),
                    &PTypeDefault<PInt32>::getType(),
                    &PTypeDefault<PUInt32>::getType(),
                    &PTypeDefault<PUInt64>::getType(),
                    &PTypeDefault<PInt64>::getType(),
                    &PTypeDefault<float>::getType(),
                    &PTypeDefault<double>::getType(),
                    &PTypeDefault<PQWord>::getType()};
  for (PType* type : types) {
    addToClassLookup(type);
  }
}

} // namespace Radad
