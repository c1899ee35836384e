#include "engine/math/vector_types.h"

#include <cstring>
#include <lua5.2/lua.hpp>
#include <new>

#include "engine/reflection/class_templates.h"
#include "engine/reflection/data_member.h"
#include "engine/script/callers.h"

namespace Radad {

namespace {

// What each value type looks like to scripts.
template <class T>
struct PValueTypeTraits;

template <>
struct PValueTypeTraits<Vector2> {
  static constexpr const char* kName = "Vector2";
  static constexpr bool kMatrix = false;
  static constexpr uint32_t kScriptBytes = 8;  // bytes read from a script vector
  static constexpr int32_t kSetters = 2;
};
template <>
struct PValueTypeTraits<Vector3> {
  static constexpr const char* kName = "Vector3";
  static constexpr bool kMatrix = false;
  static constexpr uint32_t kScriptBytes = 16;
  static constexpr int32_t kSetters = 3;
};
template <>
struct PValueTypeTraits<Point3> {
  static constexpr const char* kName = "Point3";
  static constexpr bool kMatrix = false;
  static constexpr uint32_t kScriptBytes = 16;
  static constexpr int32_t kSetters = 3;
};
template <>
struct PValueTypeTraits<Vector4> {
  static constexpr const char* kName = "Vector4";
  static constexpr bool kMatrix = false;
  static constexpr uint32_t kScriptBytes = 16;
  static constexpr int32_t kSetters = 4;
};
template <>
struct PValueTypeTraits<Quat> {
  static constexpr const char* kName = "Quat";
  static constexpr bool kMatrix = false;
  static constexpr uint32_t kScriptBytes = 16;
  static constexpr int32_t kSetters = 4;
};
template <>
struct PValueTypeTraits<Matrix3> {
  static constexpr const char* kName = "Matrix3";
  static constexpr bool kMatrix = true;
  static constexpr uint32_t kScriptBytes = 48;  // the first three columns
  static constexpr int32_t kSetters = 0;
};
template <>
struct PValueTypeTraits<Matrix4> {
  static constexpr const char* kName = "Matrix4";
  static constexpr bool kMatrix = true;
  static constexpr uint32_t kScriptBytes = 64;
  static constexpr int32_t kSetters = 0;
};
template <>
struct PValueTypeTraits<PMatrix4> {
  static constexpr const char* kName = "PMatrix4";
  static constexpr bool kMatrix = true;
  static constexpr uint32_t kScriptBytes = 64;
  static constexpr int32_t kSetters = 0;
};

// The 16 or 64 script bytes of a value (copied: the value may be unaligned).
template <class T>
void toScriptBytes(const void* source, float* out) {
  if constexpr (std::is_same_v<T, Matrix3>) {
    std::memcpy(out, source, 48);
    out[3] = out[7] = out[11] = 0.0f;
    out[12] = out[13] = out[14] = 0.0f;
    out[15] = 1.0f;
  } else if constexpr (PValueTypeTraits<T>::kMatrix) {
    std::memcpy(out, source, 64);
  } else {
    std::memset(out, 0, 16);
    std::memcpy(out, source, sizeof(T));
    if constexpr (std::is_same_v<T, Vector3>) {
      out[3] = 0.0f;
    } else if constexpr (std::is_same_v<T, Point3>) {
      out[3] = 1.0f;
    }
  }
}

template <class T>
void* scriptValueAt(lua_State* state) {
  if constexpr (PValueTypeTraits<T>::kMatrix) {
    return PScripting::getScriptMatrix(state, -1);
  } else {
    return PScripting::getScriptVector(state, -1);
  }
}

template <class T>
void pushScriptValue(lua_State* state, const void* source) {
  alignas(16) float bytes[16];
  toScriptBytes<T>(source, bytes);
  if constexpr (PValueTypeTraits<T>::kMatrix) {
    PScripting::pushScriptMatrix(state, bytes);
  } else {
    PScripting::pushScriptVector(state, bytes);
  }
}

template <class T>
void registerValueType(PClassDescriptor& d) {
  constexpr uint32_t kCount = sizeof(T) / sizeof(float);
  static PClassDataMemberArrayFixedSize elements(d, PTypeDefault<float>::getType(), "m_elements", 0, 0, 4, kCount);
  d.setFlags(0x20);
  constexpr int32_t kSetters = PValueTypeTraits<T>::kSetters;
  if constexpr (kSetters > 0) {
    using Setter = T& (T::*)(float);
    static PMethodCallerConcrete<Setter> setX(static_cast<Setter>(&T::setX));
    static PMethodCallerConcrete<Setter> setY(static_cast<Setter>(&T::setY));
    static PClassCallable records[4];
    d.addMethod(records[0], "setX", &setX);
    d.addMethod(records[1], "setY", &setY);
    if constexpr (kSetters > 2) {
      static PMethodCallerConcrete<Setter> setZ(static_cast<Setter>(&T::setZ));
      d.addMethod(records[2], "setZ", &setZ);
    }
    if constexpr (kSetters > 3) {
      static PMethodCallerConcrete<Setter> setW(static_cast<Setter>(&T::setW));
      d.addMethod(records[3], "setW", &setW);
    }
  }
}

template <class T>
class PValueTypeDescriptor final : public PClassDescriptorForType<T, void> {
public:
  PValueTypeDescriptor() : PClassDescriptorForType<T, void>(PValueTypeTraits<T>::kName, registerValueType<T>) {}

  // Pops a script vector (matrix) into destination; another value reads as zero.
  void getValueFromScriptContext(lua_State* state, void* destination) override {
    const void* bytes = scriptValueAt<T>(state);
    std::memset(destination, 0, sizeof(T));
    if (bytes != nullptr) {
      std::memcpy(destination, bytes, PValueTypeTraits<T>::kScriptBytes);
    }
    lua_settop(state, -2);
  }
  void putValueToScriptContext(lua_State* state, const void* source) override { pushScriptValue<T>(state, source); }
  // The address inside the script value on top (no copy; unaligned), popped.
  void getPointerFromScriptContext(lua_State* state, void** pointer) override {
    *pointer = scriptValueAt<T>(state);
    lua_settop(state, -2);
  }
  void putPointerToScriptContext(lua_State* state, void* const* address) override {
    if (*address == nullptr) {
      lua_checkstack(state, 1);
      lua_pushnil(state);
      return;
    }
    pushScriptValue<T>(state, *address);
  }
  bool constructInPlace(void* blockStart) override {
    ::new (blockStart) T();
    return true;
  }
};

} // namespace

template <class T>
PClassDescriptor& PClassDescriptorWrapper<T>::getInstance() {
  static PValueTypeDescriptor<T> descriptor;
  descriptor.registerClass();
  return descriptor;
}

template class PClassDescriptorWrapper<Vector2>;
template class PClassDescriptorWrapper<Vector3>;
template class PClassDescriptorWrapper<Point3>;
template class PClassDescriptorWrapper<Vector4>;
template class PClassDescriptorWrapper<Quat>;
template class PClassDescriptorWrapper<Matrix3>;
template class PClassDescriptorWrapper<Matrix4>;
template class PClassDescriptorWrapper<PMatrix4>;

void registerVectorValueTypes() {
  PClassDescriptorWrapper<Vector2>::getInstance();
  PClassDescriptorWrapper<Vector3>::getInstance();
  PClassDescriptorWrapper<Point3>::getInstance();
  PClassDescriptorWrapper<Vector4>::getInstance();
  PClassDescriptorWrapper<Quat>::getInstance();
  PClassDescriptorWrapper<Matrix3>::getInstance();
  PClassDescriptorWrapper<Matrix4>::getInstance();
  PClassDescriptorWrapper<PMatrix4>::getInstance();
}

void worldMatrixToRows(const void* source, float rows[3][4]) {
  float v[4][4];
  std::memcpy(v, source, sizeof v);
  for (int32_t i = 0; i < 3; ++i) {
    rows[i][0] = v[i + 1][0];
    rows[i][1] = v[i + 1][1];
    rows[i][2] = v[i + 1][2];
    rows[i][3] = v[0][i];
  }
}

namespace {
uint32_t headerField(const void* block, int32_t index) {
  uint32_t value;
  std::memcpy(&value, static_cast<const uint8_t*>(block) + 4 * index, sizeof value);
  return value;
}
} // namespace

uint32_t packedBlockGroupCount(uint32_t items) { return static_cast<uint32_t>((static_cast<uint64_t>(items) + 3) / 4); }

const uint8_t* packedBlockAfterGroups(const void* block) {
  return static_cast<const uint8_t*>(block) + 48 + 64 * static_cast<size_t>(packedBlockGroupCount(headerField(block, 0)));
}

const uint8_t* packedBlockAfterEntries(const void* block) {
  return packedBlockAfterGroups(block) + 16 * static_cast<size_t>(headerField(block, 1));
}

const uint8_t* packedBlockAfterShorts(const void* block) {
  return packedBlockAfterEntries(block) + 2 * static_cast<size_t>(headerField(block, 2));
}

} // namespace Radad
