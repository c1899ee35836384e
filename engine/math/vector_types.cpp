#include "engine/math/vector_types.h"

#include <cstring>
#include <lua5.2/lua.hpp>
#include <new>

#include "engine/reflection/class_templates.h"
#include "engine/reflection/data_member.h"
#include "engine/script/callers.h"

namespace Radad {

namespace {

// What each value type looks like to scripts: its name, whether scripts hold
// it as a script matrix, the bytes read from the script value and the number
// of lane setters.
struct PValueTypeInfo {
  const char* m_name;
  bool m_matrix;
  uint32_t m_scriptBytes;
  int32_t m_setters;
};

template <class T>
constexpr PValueTypeInfo kValueTypeInfo = {};
template <> constexpr PValueTypeInfo kValueTypeInfo<Vector2> = {"Vector2", false, 8, 2};
template <> constexpr PValueTypeInfo kValueTypeInfo<Vector3> = {"Vector3", false, 16, 3};
template <> constexpr PValueTypeInfo kValueTypeInfo<Point3> = {"Point3", false, 16, 3};
template <> constexpr PValueTypeInfo kValueTypeInfo<Vector4> = {"Vector4", false, 16, 4};
template <> constexpr PValueTypeInfo kValueTypeInfo<Quat> = {"Quat", false, 16, 4};
template <> constexpr PValueTypeInfo kValueTypeInfo<Matrix3> = {"Matrix3", true, 48, 0};  // the first three columns
template <> constexpr PValueTypeInfo kValueTypeInfo<Matrix4> = {"Matrix4", true, 64, 0};
template <> constexpr PValueTypeInfo kValueTypeInfo<PMatrix4> = {"PMatrix4", true, 64, 0};

// The 16 or 64 script bytes of a value (copied: the value may be unaligned).
template <class T>
void toScriptBytes(const void* source, float* out) {
  if constexpr (std::is_same_v<T, Matrix3>) {
    std::memcpy(out, source, 48);
    out[3] = out[7] = out[11] = 0.0f;
    out[12] = out[13] = out[14] = 0.0f;
    out[15] = 1.0f;
  } else if constexpr (kValueTypeInfo<T>.m_matrix) {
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
  if constexpr (kValueTypeInfo<T>.m_matrix) {
    return PScripting::getScriptMatrix(state, -1);
  } else {
    return PScripting::getScriptVector(state, -1);
  }
}

template <class T>
void pushScriptValue(lua_State* state, const void* source) {
  alignas(16) float bytes[16];
  toScriptBytes<T>(source, bytes);
  if constexpr (kValueTypeInfo<T>.m_matrix) {
    PScripting::pushScriptMatrix(state, bytes);
  } else {
    PScripting::pushScriptVector(state, bytes);
  }
}

// The setter of a lane as a member of T.
template <class T, size_t kLane>
constexpr auto setterOf() {
  using Setter = T& (T::*)(float);
  if constexpr (kLane == 0) {
    return static_cast<Setter>(&T::setX);
  } else if constexpr (kLane == 1) {
    return static_cast<Setter>(&T::setY);
  } else if constexpr (kLane == 2) {
    return static_cast<Setter>(&T::setZ);
  } else {
    return static_cast<Setter>(&T::setW);
  }
}

// One method record per lane setter, each added only when the class has no
// own method of that name yet.
template <class T, size_t... kLane>
void addSetters(PClassDescriptor& d, std::index_sequence<kLane...>) {
  using Caller = PMethodCallerConcrete<T& (T::*)(float)>;
  static constexpr const char* kNames[] = {"setX", "setY", "setZ", "setW"};
  static Caller callers[] = {Caller(setterOf<T, kLane>())...};
  static PClassCallable records[sizeof...(kLane)];
  for (size_t lane = 0; lane < sizeof...(kLane); ++lane) {
    if (d.findOwnMethod(kNames[lane]) == nullptr) {
      d.addMethod(records[lane], kNames[lane], &callers[lane]);
    }
  }
}

template <class T>
void registerValueType(PClassDescriptor& d) {
  constexpr uint32_t kCount = sizeof(T) / sizeof(float);
  static PClassDataMemberArrayFixedSize elements(d, PTypeDefault<float>::getType(), "m_elements", 0, 0, 4, kCount);
  d.setFlags(0x20);
  if constexpr (kValueTypeInfo<T>.m_setters > 0) {
    addSetters<T>(d, std::make_index_sequence<kValueTypeInfo<T>.m_setters>{});
  }
}

template <class T>
class PValueTypeDescriptor final : public PClassDescriptorForType<T, void> {
public:
  PValueTypeDescriptor() : PClassDescriptorForType<T, void>(kValueTypeInfo<T>.m_name, registerValueType<T>) {}

  // Pops a script vector (matrix) into destination; another value reads as zero.
  void getValueFromScriptContext(lua_State* state, void* destination) override {
    const void* bytes = scriptValueAt<T>(state);
    std::memset(destination, 0, sizeof(T));
    if (bytes != nullptr) {
      std::memcpy(destination, bytes, kValueTypeInfo<T>.m_scriptBytes);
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

template <class T>
PClassDescriptor& buildDescriptor() {
  static PValueTypeDescriptor<T> descriptor;
  descriptor.registerClass();
  return descriptor;
}

template <class... T>
PClassDescriptor& descriptorAt(int32_t index, PValueTypeList<T...>) {
  static constexpr PClassDescriptor& (*kBuilders[])() = {&buildDescriptor<T>...};
  return kBuilders[index]();
}

template <class... T>
constexpr int32_t countOf(PValueTypeList<T...>) {
  return static_cast<int32_t>(sizeof...(T));
}

} // namespace

PClassDescriptor& vectorValueTypeDescriptor(int32_t index) { return descriptorAt(index, PVectorValueTypes{}); }

void registerVectorValueTypes() {
  for (int32_t i = 0; i < countOf(PVectorValueTypes{}); ++i) {
    vectorValueTypeDescriptor(i);
  }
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
