// The script value types "Vector" and "Matrix": metatables, operators,
// constructors, and the pushes and tests the engine's vector glue uses.
//
// Lua puts full user data 8 bytes off a 16-byte boundary, so every datum is
// copied into an aligned local before it is computed with and copied back.
// Arithmetic is single precision; division and lengths use the processor's
// reciprocal estimates with Newton steps, so their last bits differ between
// processor makers.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <lua5.2/lua.hpp>
#include <xmmintrin.h>

#include "engine/script/scripting.h"
#include "system/math/math_helpers.h"

namespace Radad::PScripting {

namespace {

constexpr float kSmallestNormal = 1.1754944e-38f;
constexpr float kDegreesToRadians = 0.017453292f;

struct alignas(16) Lanes {
  float v[4];
};
struct alignas(16) Columns {
  float m[16];
};

Lanes loadVector(const void* datum) {
  Lanes lanes;
  std::memcpy(lanes.v, datum, sizeof lanes.v);
  return lanes;
}

Columns loadMatrix(const void* datum) {
  Columns columns;
  std::memcpy(columns.m, datum, sizeof columns.m);
  return columns;
}

void pushLanes(lua_State* state, const Lanes& lanes) { std::memcpy(newVector(state), lanes.v, sizeof lanes.v); }
void pushColumns(lua_State* state, const Columns& columns) {
  std::memcpy(newMatrix(state), columns.m, sizeof columns.m);
}

Columns identity() {
  Columns c{};
  c.m[0] = c.m[5] = c.m[10] = c.m[15] = 1.0f;
  return c;
}

// 1/sqrt(s): the hardware estimate and two Newton steps.
float reciprocalSqrt(float s) {
  float r = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(s)));
  for (int i = 0; i < 2; ++i) {
    r = 0.5f * r * (3.0f - s * r * r);
  }
  return r;
}

float sumOfSquares(const Lanes& a, int count) {
  float s = 0.0f;
  for (int i = 0; i < count; ++i) {
    s += a.v[i] * a.v[i];
  }
  return s;
}

float lengthOf(const Lanes& a, int count) {
  const float s = sumOfSquares(a, count);
  return s > kSmallestNormal ? s * reciprocalSqrt(s) : 0.0f;
}

// n / d per lane: the reciprocal estimate with one Newton step, the quotient
// corrected once.
Lanes divide(const Lanes& n, const Lanes& d) {
  const __m128 nv = _mm_load_ps(n.v);
  const __m128 dv = _mm_load_ps(d.v);
  __m128 r = _mm_rcp_ps(dv);
  r = _mm_sub_ps(_mm_add_ps(r, r), _mm_mul_ps(_mm_mul_ps(r, dv), r));
  __m128 q = _mm_mul_ps(nv, r);
  q = _mm_sub_ps(_mm_add_ps(q, q), _mm_mul_ps(_mm_mul_ps(r, dv), q));
  Lanes out;
  _mm_store_ps(out.v, q);
  return out;
}

Lanes spread(float s) { return Lanes{{s, s, s, s}}; }

float checkFloat(lua_State* state, int index) { return narrowToFloat(luaL_checknumber(state, index)); }

// A key's text (string or number keys), or null.
const char* keyText(lua_State* state, int index) {
  const int type = lua_type(state, index);
  if (type != LUA_TSTRING && type != LUA_TNUMBER) {
    return nullptr;
  }
  lua_pushvalue(state, index);
  const char* text = lua_tostring(state, -1);
  lua_replace(state, index);
  return text;
}

[[noreturn]] void raiseMember(lua_State* state, const char* format, const char* key) {
  lua_pushfstring(state, format, key);
  lua_error(state);
  __builtin_unreachable();
}

// The Vector functions reached through v.name.
template <int kCount>
int dot(lua_State* state) {
  const void* a = testVector(state, 1);
  const void* b = testVector(state, 2);
  if (a == nullptr || b == nullptr) {
    return 0;
  }
  const Lanes x = loadVector(a), y = loadVector(b);
  float s = 0.0f;
  for (int i = 0; i < kCount; ++i) {
    s += x.v[i] * y.v[i];
  }
  pushScriptNumber(state, s);
  return 1;
}

int cross(lua_State* state) {
  const void* a = testVector(state, 1);
  const void* b = testVector(state, 2);
  if (a == nullptr || b == nullptr) {
    return 0;
  }
  const Lanes x = loadVector(a), y = loadVector(b);
  pushLanes(state, Lanes{{x.v[1] * y.v[2] - x.v[2] * y.v[1], x.v[2] * y.v[0] - x.v[0] * y.v[2],
                          x.v[0] * y.v[1] - x.v[1] * y.v[0], 0.0f}});
  return 1;
}

template <int kCount>
int length(lua_State* state) {
  const void* a = testVector(state, 1);
  if (a == nullptr) {
    return 0;
  }
  pushScriptNumber(state, lengthOf(loadVector(a), kCount));
  return 1;
}

template <int kCount>
int lengthSqr(lua_State* state) {
  const void* a = testVector(state, 1);
  if (a == nullptr) {
    return 0;
  }
  pushScriptNumber(state, sumOfSquares(loadVector(a), kCount));
  return 1;
}

// No small-length test: a zero vector gives non-finite lanes.
template <int kCount>
int normalized(lua_State* state) {
  const void* a = testVector(state, 1);
  if (a == nullptr) {
    return 0;
  }
  const Lanes x = loadVector(a);
  const float r = reciprocalSqrt(sumOfSquares(x, kCount));
  Lanes out{};
  for (int i = 0; i < kCount; ++i) {
    out.v[i] = x.v[i] * r;
  }
  pushLanes(state, out);
  return 1;
}

struct NamedFunction {
  const char* m_name;
  lua_CFunction m_function;
};

constexpr NamedFunction kVectorFunctions[] = {
    {"dot2", dot<2>},           {"dot3", dot<3>},           {"dot4", dot<4>},
    {"cross", cross},           {"length2", length<2>},     {"length3", length<3>},
    {"length4", length<4>},     {"lengthSqr2", lengthSqr<2>}, {"lengthSqr3", lengthSqr<3>},
    {"lengthSqr4", lengthSqr<4>}, {"normalized2", normalized<2>}, {"normalized3", normalized<3>},
    {"normalized4", normalized<4>},
};

enum class Operation { kAdd, kSubtract, kMultiply, kDivide };

Lanes apply(Operation operation, const Lanes& a, const Lanes& b) {
  if (operation == Operation::kDivide) {
    return divide(a, b);
  }
  Lanes out;
  for (int i = 0; i < 4; ++i) {
    switch (operation) {
    case Operation::kAdd: out.v[i] = a.v[i] + b.v[i]; break;
    case Operation::kSubtract: out.v[i] = a.v[i] - b.v[i]; break;
    default: out.v[i] = a.v[i] * b.v[i]; break;
    }
  }
  return out;
}

// Vector and Vector, Vector and number, number and Vector; nothing when
// neither operand is a Vector.
template <Operation kOperation>
int vectorArithmetic(lua_State* state) {
  const void* a = testVector(state, 1);
  const void* b = testVector(state, 2);
  if (a == nullptr && b == nullptr) {
    return 0;
  }
  const Lanes x = a != nullptr ? loadVector(a) : spread(checkFloat(state, 1));
  const Lanes y = b != nullptr ? loadVector(b) : spread(checkFloat(state, 2));
  pushLanes(state, apply(kOperation, x, y));
  return 1;
}

int vectorNegate(lua_State* state) {
  const void* a = testVector(state, 1);
  if (a == nullptr) {
    return 0;
  }
  uint32_t bits[4];
  std::memcpy(bits, a, sizeof bits);
  for (uint32_t& b : bits) {
    b ^= 0x80000000u;
  }
  std::memcpy(newVector(state), bits, sizeof bits);
  return 1;
}

int vectorEquals(lua_State* state) {
  const void* a = testVector(state, 1);
  const void* b = testVector(state, 2);
  bool equal = false;
  if (a != nullptr && b != nullptr) {
    const Lanes x = loadVector(a), y = loadVector(b);
    equal = x.v[0] == y.v[0] && x.v[1] == y.v[1] && x.v[2] == y.v[2] && x.v[3] == y.v[3];
  }
  lua_pushboolean(state, equal ? 1 : 0);
  return 1;
}

mat44 asMat44(const Columns& c) {
  mat44 m;
  std::memcpy(&m, c.m, sizeof m);
  return m;
}
Columns fromMat44(const mat44& m) {
  Columns c;
  std::memcpy(c.m, &m, sizeof c.m);
  return c;
}

int matrixInverted(lua_State* state) {
  const void* a = testMatrix(state, 1);
  if (a == nullptr) {
    return 0;
  }
  const mat44 m = asMat44(loadMatrix(a));
  mat44 out;
  matrixInverseGeneral(&out, &m);
  pushColumns(state, fromMat44(out));
  return 1;
}

int matrixTransposed(lua_State* state) {
  const void* a = testMatrix(state, 1);
  if (a == nullptr) {
    return 0;
  }
  const Columns m = loadMatrix(a);
  Columns out;
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) {
      out.m[c * 4 + r] = m.m[r * 4 + c];
    }
  }
  pushColumns(state, out);
  return 1;
}

// (x) or (x, y, z): three numbers as soon as two or more are passed.
Lanes threeOrOne(lua_State* state) {
  if (lua_gettop(state) >= 2) {
    return Lanes{{checkFloat(state, 1), checkFloat(state, 2), checkFloat(state, 3), 0.0f}};
  }
  const float x = checkFloat(state, 1);
  return Lanes{{x, x, x, 0.0f}};
}

int matrixTranslation(lua_State* state) {
  const Lanes t = threeOrOne(state);
  Columns m = identity();
  m.m[12] = t.v[0];
  m.m[13] = t.v[1];
  m.m[14] = t.v[2];
  pushColumns(state, m);
  return 1;
}

int matrixScale(lua_State* state) {
  const Lanes s = threeOrOne(state);
  Columns m = identity();
  m.m[0] = s.v[0];
  m.m[5] = s.v[1];
  m.m[10] = s.v[2];
  pushColumns(state, m);
  return 1;
}

int matrixRotation(lua_State* state) {
  const float4 angles{checkFloat(state, 1) * kDegreesToRadians, checkFloat(state, 2) * kDegreesToRadians,
                      checkFloat(state, 3) * kDegreesToRadians, 0.0f};
  mat44 m;
  mat44FromEuler(&m, angles);
  pushColumns(state, fromMat44(m));
  return 1;
}

int matrixLookat(lua_State* state) {
  const void* eye = testVector(state, 1);
  const void* target = testVector(state, 2);
  const void* up = testVector(state, 3);
  if (eye == nullptr || target == nullptr || up == nullptr) {
    pushColumns(state, identity());
    return 1;
  }
  float4 e, t, u;
  std::memcpy(&e, eye, sizeof e);
  std::memcpy(&t, target, sizeof t);
  std::memcpy(&u, up, sizeof u);
  mat44 m;
  makeLookAtMatrix(&m, e, t, u);  // its rows side, up, back, eye are our columns
  pushColumns(state, fromMat44(m));
  return 1;
}

int matrixCall(lua_State* state) {
  const int count = lua_gettop(state) - 1;
  Columns m = identity();
  if (count == 16) {
    for (int i = 0; i < 16; ++i) {
      m.m[i] = checkFloat(state, i + 2);
    }
  } else if (count == 1 && lua_type(state, 2) == LUA_TNUMBER) {
    const float s = checkFloat(state, 2);
    for (float& e : m.m) {
      e = s;
    }
  }
  pushColumns(state, m);
  return 1;
}

int matrixMultiply(lua_State* state) {
  const void* a = testMatrix(state, 1);
  const void* b = testMatrix(state, 2);
  if (a != nullptr && b != nullptr) {
    const mat44 x = asMat44(loadMatrix(a)), y = asMat44(loadMatrix(b));
    mat44 out;
    mat44Multiply(&x, &out, &y);
    pushColumns(state, fromMat44(out));
    return 1;
  }
  if (a != nullptr) {
    if (const void* v = testVector(state, 2)) {
      const Columns m = loadMatrix(a);
      const Lanes x = loadVector(v);
      Lanes out;
      for (int r = 0; r < 4; ++r) {
        out.v[r] = m.m[r] * x.v[0] + m.m[4 + r] * x.v[1] + m.m[8 + r] * x.v[2] + m.m[12 + r] * x.v[3];
      }
      pushLanes(state, out);
      return 1;
    }
  }
  // Matrix and number, or number and Matrix: any other pairing raises the
  // argument error for the operand that should have been a number.
  const void* matrix = a != nullptr ? a : b;
  const float s = checkFloat(state, a != nullptr ? 2 : 1);
  if (matrix == nullptr) {
    return 0;
  }
  Columns m = loadMatrix(matrix);
  for (float& e : m.m) {
    e *= s;
  }
  pushColumns(state, m);
  return 1;
}

int matrixEquals(lua_State* state) {
  const void* a = testMatrix(state, 1);
  const void* b = testMatrix(state, 2);
  bool equal = false;
  if (a != nullptr && b != nullptr) {
    const Columns x = loadMatrix(a), y = loadMatrix(b);
    equal = true;
    for (int i = 0; i < 16; ++i) {
      equal = equal && x.m[i] == y.m[i];
    }
  }
  lua_pushboolean(state, equal ? 1 : 0);
  return 1;
}

void setFunction(lua_State* state, const char* name, lua_CFunction function) {
  lua_pushcfunction(state, function);
  lua_setfield(state, -2, name);
}

} // namespace

int32_t componentIndex(char character) {
  switch (character) {
  case '0': case 'x': return 0;
  case '1': case 'y': return 1;
  case '2': case 'z': return 2;
  case '3': case 'w': return 3;
  default: return -1;
  }
}

void* testVector(lua_State* state, int32_t index) {
  lua_checkstack(state, 2);
  return luaL_testudata(state, index, kVectorMetatable);
}

void* testMatrix(lua_State* state, int32_t index) {
  lua_checkstack(state, 2);
  return luaL_testudata(state, index, kMatrixMetatable);
}

void* newVector(lua_State* state) {
  lua_checkstack(state, 2);
  void* datum = lua_newuserdata(state, 16);
  luaL_getmetatable(state, kVectorMetatable);
  lua_setmetatable(state, -2);
  return datum;
}

void* newMatrix(lua_State* state) {
  lua_checkstack(state, 2);
  void* datum = lua_newuserdata(state, 64);
  luaL_getmetatable(state, kMatrixMetatable);
  lua_setmetatable(state, -2);
  return datum;
}

void pushVector2(lua_State* state, const void* source) { std::memcpy(newVector(state), source, 16); }
void pushVector4(lua_State* state, const void* source) { std::memcpy(newVector(state), source, 16); }

void pushVector3(lua_State* state, const void* source) {
  Lanes lanes;
  std::memcpy(lanes.v, source, 12);
  lanes.v[3] = 0.0f;
  pushLanes(state, lanes);
}

void pushPoint3(lua_State* state, const void* source) {
  Lanes lanes;
  std::memcpy(lanes.v, source, 12);
  lanes.v[3] = 1.0f;
  pushLanes(state, lanes);
}

void pushMatrix3(lua_State* state, const void* source) {
  Columns m = identity();
  for (int c = 0; c < 3; ++c) {
    std::memcpy(&m.m[c * 4], static_cast<const uint8_t*>(source) + c * 16, 12);
    m.m[c * 4 + 3] = 0.0f;
  }
  pushColumns(state, m);
}

void pushMatrix(lua_State* state, const void* source) { std::memcpy(newMatrix(state), source, 64); }

int VectorConstructor(lua_State* state) {
  const int count = lua_gettop(state);
  Lanes lanes{};
  float last = 0.0f;
  for (int i = 0; i < 4; ++i) {
    if (i < count) {
      last = checkFloat(state, i + 1);
    }
    lanes.v[i] = last;
  }
  pushLanes(state, lanes);
  return 1;
}

int VectorIndexHandler(lua_State* state) {
  const char* key = keyText(state, 2);
  if (key == nullptr) {
    lua_pushnil(state);
    return 1;
  }
  const void* datum = testVector(state, 1);
  if (datum == nullptr) {
    raiseMember(state, "Trying to get member '%s' on non Vector user data object", key);
  }
  if (key[0] != '\0' && key[1] == '\0') {
    const int32_t lane = componentIndex(key[0]);
    if (lane < 0) {
      lua_pushnil(state);
    } else {
      pushScriptNumber(state, loadVector(datum).v[lane]);
    }
    return 1;
  }
  for (const NamedFunction& f : kVectorFunctions) {
    if (std::strcmp(f.m_name, key) == 0) {
      lua_pushcfunction(state, f.m_function);
      return 1;
    }
  }
  lua_pushnil(state);
  return 1;
}

int VectorNewIndexHandler(lua_State* state) {
  const char* key = keyText(state, 2);
  if (key == nullptr) {
    return 0;
  }
  void* datum = testVector(state, 1);
  if (datum == nullptr) {
    raiseMember(state, "Trying to set member '%s' on non Vector user data object", key);
  }
  if (key[0] != '\0' && key[1] == '\0') {
    const int32_t lane = componentIndex(key[0]);
    if (lane >= 0) {
      const float value = checkFloat(state, 3);
      std::memcpy(static_cast<uint8_t*>(datum) + lane * 4, &value, sizeof value);
    }
  }
  return 0;
}

int MatrixIndexHandler(lua_State* state) {
  const char* key = keyText(state, 2);
  if (key == nullptr) {
    lua_pushnil(state);
    return 1;
  }
  if (const void* datum = testMatrix(state, 1)) {
    if (key[0] >= '0' && key[0] <= '3' && key[1] == '\0') {
      pushVector4(state, static_cast<const uint8_t*>(datum) + (key[0] - '0') * 16);
    } else if (std::strcmp(key, "inverted") == 0) {
      lua_pushcfunction(state, matrixInverted);
    } else if (std::strcmp(key, "transposed") == 0) {
      lua_pushcfunction(state, matrixTransposed);
    } else {
      lua_pushnil(state);
    }
    return 1;
  }
  static constexpr NamedFunction kConstructors[] = {
      {"Rotation", matrixRotation}, {"Scale", matrixScale}, {"Translation", matrixTranslation}, {"Lookat", matrixLookat}};
  for (const NamedFunction& f : kConstructors) {
    if (std::strcmp(f.m_name, key) == 0) {
      lua_pushcfunction(state, f.m_function);
      return 1;
    }
  }
  lua_pushnil(state);
  return 1;
}

int MatrixNewIndexHandler(lua_State* state) {
  const char* key = keyText(state, 2);
  if (key == nullptr) {
    return 0;
  }
  void* datum = testMatrix(state, 1);
  if (datum == nullptr) {
    raiseMember(state, "Trying to set member '%s' on non Matrix user data object", key);
  }
  if (key[0] >= '0' && key[0] <= '3' && key[1] == '\0') {
    if (const void* column = testVector(state, 3)) {
      std::memmove(static_cast<uint8_t*>(datum) + (key[0] - '0') * 16, column, 16);
    }
  }
  return 0;
}

void registerVectorTypes(lua_State* state) {
  lua_checkstack(state, 4);
  luaL_getmetatable(state, kVectorMetatable);
  const bool hasVector = !lua_isnil(state, -1);
  lua_settop(state, -2);
  if (!hasVector) {
    luaL_newmetatable(state, kVectorMetatable);
    setFunction(state, "__index", VectorIndexHandler);
    setFunction(state, "__newindex", VectorNewIndexHandler);
    setFunction(state, "__add", vectorArithmetic<Operation::kAdd>);
    setFunction(state, "__sub", vectorArithmetic<Operation::kSubtract>);
    setFunction(state, "__mul", vectorArithmetic<Operation::kMultiply>);
    setFunction(state, "__div", vectorArithmetic<Operation::kDivide>);
    setFunction(state, "__unm", vectorNegate);
    setFunction(state, "__eq", vectorEquals);
    lua_settop(state, -2);
  }
  luaL_getmetatable(state, kMatrixMetatable);
  const bool hasMatrix = !lua_isnil(state, -1);
  lua_settop(state, -2);
  if (!hasMatrix) {
    luaL_newmetatable(state, kMatrixMetatable);
    setFunction(state, "__index", MatrixIndexHandler);
    setFunction(state, "__newindex", MatrixNewIndexHandler);
    setFunction(state, "__call", matrixCall);
    setFunction(state, "__mul", matrixMultiply);
    setFunction(state, "__eq", matrixEquals);
    lua_createtable(state, 0, 0);
    lua_pushvalue(state, -2);
    lua_setmetatable(state, -2);
    lua_setglobal(state, "Matrix");
    lua_settop(state, -2);
  }
  lua_pushcfunction(state, VectorConstructor);
  lua_setglobal(state, "Vector");
}

} // namespace Radad::PScripting
