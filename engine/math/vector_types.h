// The vector and matrix value types that engine and game code compute with,
// as plain values with reflected class descriptors of the value-type kind:
// scripts hold them as script vectors (16 bytes) and script matrices (64 bytes).
//
// The three-component types keep a fourth float (the SIMD lane) that counts in
// their size; a 3x3 matrix is three 16-byte columns, a 4x4 matrix four.
#pragma once

#include <cstdint>
#include <type_traits>

#include "engine/reflection/class_descriptor.h"

namespace Radad {

struct alignas(8) Vector2 {
  float m_elements[2] = {};
  Vector2& setX(float value) { m_elements[0] = value; return *this; }
  Vector2& setY(float value) { m_elements[1] = value; return *this; }
};

// The setters of the four-lane vector types: each sets one lane and returns the value.
template <class Derived>
struct PVectorLanes {
  Derived& setX(float value) { return set(0, value); }
  Derived& setY(float value) { return set(1, value); }
  Derived& setZ(float value) { return set(2, value); }

private:
  Derived& set(int32_t lane, float value) {
    auto& self = static_cast<Derived&>(*this);
    self.m_elements[lane] = value;
    return self;
  }
};

struct alignas(16) Vector3 : PVectorLanes<Vector3> {
  float m_elements[4] = {};
};

struct alignas(16) Point3 : PVectorLanes<Point3> {
  float m_elements[4] = {};
};

struct alignas(16) Vector4 : PVectorLanes<Vector4> {
  float m_elements[4] = {};
  Vector4& setW(float value) { m_elements[3] = value; return *this; }
};

struct alignas(16) Quat : PVectorLanes<Quat> {
  float m_elements[4] = {};
  Quat& setW(float value) { m_elements[3] = value; return *this; }
};

struct alignas(16) Matrix3 {
  float m_elements[12] = {};
};

struct alignas(16) Matrix4 {
  float m_elements[16] = {};
};

struct alignas(16) PMatrix4 {
  float m_elements[16] = {};
};

static_assert(sizeof(Vector2) == 8 && alignof(Vector2) == 8);
static_assert(sizeof(Vector3) == 16 && sizeof(Point3) == 16 && sizeof(Vector4) == 16 && sizeof(Quat) == 16);
static_assert(sizeof(Matrix3) == 48 && sizeof(Matrix4) == 64 && sizeof(PMatrix4) == 64);

// The value types above, in one list.
template <class... T>
struct PValueTypeList {};
using PVectorValueTypes = PValueTypeList<Vector2, Vector3, Point3, Vector4, Quat, Matrix3, Matrix4, PMatrix4>;

// The position of T in a value type list, or -1.
template <class T, class... L>
constexpr int32_t valueTypeIndex(PValueTypeList<L...>) {
  constexpr bool kSame[] = {false, std::is_same_v<T, L>...};
  for (int32_t i = 1; i < static_cast<int32_t>(sizeof kSame); ++i) {
    if (kSame[i]) {
      return i - 1;
    }
  }
  return -1;
}

// Whether T is one of the value types above.
template <class T>
constexpr bool kIsVectorValueType = valueTypeIndex<T>(PVectorValueTypes{}) >= 0;

// The class descriptor of the value type at a position of PVectorValueTypes.
PClassDescriptor& vectorValueTypeDescriptor(int32_t index);

// The class descriptor of a value type. getInstance builds it on first use
// (thread-safe), adds "m_elements" and the setters once and enters the class
// into the global namespace.
template <class T>
class PClassDescriptorWrapper {
  static_assert(kIsVectorValueType<T>, "not a vector value type");

public:
  static PClassDescriptor& getInstance() { return vectorValueTypeDescriptor(valueTypeIndex<T>(PVectorValueTypes{})); }
};

// Arrays of a value type (PClassDescriptorConcrete<PArray<T>>) hold elements
// of its descriptor.
template <class E>
struct PArrayElementTypeOf;
template <class T>
  requires kIsVectorValueType<T>
struct PArrayElementTypeOf<T> {
  static const PType& get() { return PClassDescriptorWrapper<T>::getInstance(); }
};

// Registers every value type (what engine start-up and script hosts call so
// the types can be looked up by name).
void registerVectorValueTypes();

// The 3x4 matrix of a world matrix stored as four 16-byte vectors V0..V3:
// row i = (V(i+1).x, V(i+1).y, V(i+1).z, V0 lane i). The source may be unaligned.
void worldMatrixToRows(const void* source, float rows[3][4]);

// Offsets inside a packed 4-wide block: a 48-byte header whose first three
// unsigned 32-bit fields are n (items), m and k, then ceil(n / 4) groups of 64
// bytes, then m 16-byte entries, then k 2-byte entries.
uint32_t packedBlockGroupCount(uint32_t items);
const uint8_t* packedBlockAfterGroups(const void* block);
const uint8_t* packedBlockAfterEntries(const void* block);
const uint8_t* packedBlockAfterShorts(const void* block);

} // namespace Radad
