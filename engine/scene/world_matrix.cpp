#include "engine/scene/world_matrix.h"

#include <lua5.2/lua.hpp>

#include <cmath>
#include <cstddef>
#include <cstring>

#include "engine/math/vector_types.h"
#include "engine/reflection/builtin_types.h"
#include "engine/reflection/caller.h"
#include "engine/reflection/class_templates.h"
#include "engine/reflection/data_member.h"
#include "engine/script/scripting.h"

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace Radad {

void PWorldMatrix::setMatrix(const float (&rows)[4][4]) {
  // Rows Y, Z, T keep x, y, z; the X axis goes into the fourth lanes.
  worldMatrixToRows(rows, m_matrix);
}

void PWorldMatrix::getMatrix(float (&rows)[4][4]) const {
  const float expanded[4][4] = {{m_matrix[0][3], m_matrix[1][3], m_matrix[2][3], 0.0f},
                                {m_matrix[0][0], m_matrix[0][1], m_matrix[0][2], 0.0f},
                                {m_matrix[1][0], m_matrix[1][1], m_matrix[1][2], 0.0f},
                                {m_matrix[2][0], m_matrix[2][1], m_matrix[2][2], 1.0f}};
  std::memcpy(rows, expanded, sizeof expanded);
}

namespace {

void cross(const float* a, const float* b, float* out) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

void normalize(float* v) {
  const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  v[0] /= length;
  v[1] /= length;
  v[2] /= length;
}

} // namespace

void PWorldMatrix::lookAtWorldMatrix(const PWorldMatrix& target) {
  const float* eye = m_matrix[2];
  const float* at = target.m_matrix[2];
  float f[3] = {at[0] - eye[0], at[1] - eye[1], at[2] - eye[2]};
  normalize(f);
  const float up[3] = {m_matrix[0][0], m_matrix[0][1], m_matrix[0][2]};
  float x[3];
  cross(f, up, x);
  normalize(x);
  float y[3];
  cross(x, f, y);
  normalize(y);
  const float rows[4][4] = {{x[0], x[1], x[2], 0.0f},
                            {y[0], y[1], y[2], 0.0f},
                            {-f[0], -f[1], -f[2], 0.0f},
                            {eye[0], eye[1], eye[2], 1.0f}};
  setMatrix(rows);
}

namespace {

PWorldMatrix* matrixOfBase(void* base) {
  return base != nullptr ? reinterpret_cast<PWorldMatrix*>(static_cast<uint8_t*>(base) -
                                                           compiledOffsetToBase<PWorldMatrix>())
                         : nullptr;
}

PWorldMatrix* popReceiver(lua_State* state) {
  return matrixOfBase(PScripting::getObjectPointer(state, PWorldMatrix::staticClassDescriptor()));
}

// matrix:getMatrix() -> "Matrix" value
int32_t scriptGetMatrix(lua_State* state) {
  PWorldMatrix* self = popReceiver(state);
  if (self == nullptr) {
    return 0;
  }
  float rows[4][4];
  self->getMatrix(rows);
  PScripting::pushScriptMatrix(state, rows);
  return 1;
}

// matrix:setMatrix(m); anything but a "Matrix" value reads as all zeros.
int32_t scriptSetMatrix(lua_State* state) {
  float rows[4][4] = {};
  if (const void* bytes = PScripting::getScriptMatrix(state, -1)) {
    std::memcpy(rows, bytes, sizeof rows);  // script values are only 8-byte aligned
  }
  lua_pop(state, 1);
  if (PWorldMatrix* self = popReceiver(state)) {
    self->setMatrix(rows);
  }
  return 0;
}

// matrix:setMatrix4x3(packed): copies a packed 3x4 matrix object bit for bit.
int32_t scriptSetMatrix4x3(lua_State* state) {
  PClassDescriptor* packed = classOf(findClassByName("PMatrix4x3"));
  if (packed == nullptr || packed->m_size < sizeof(PWorldMatrix::m_matrix)) {
    PScripting::raiseScriptError(state, __LINE__, "PWorldMatrix::setMatrix4x3", "No class PMatrix4x3 to read from\n");
  }
  auto* source = static_cast<const uint8_t*>(PScripting::getObjectValue(state, *packed)) - packed->m_offsetToBase;
  if (PWorldMatrix* self = popReceiver(state)) {
    std::memcpy(self->m_matrix, source, sizeof self->m_matrix);
  }
  return 0;
}

// matrix:lookAtWorldMatrix(target)
int32_t scriptLookAtWorldMatrix(lua_State* state) {
  PWorldMatrix* target = matrixOfBase(PScripting::getObjectValue(state, PWorldMatrix::staticClassDescriptor()));
  if (PWorldMatrix* self = popReceiver(state)) {
    self->lookAtWorldMatrix(*target);
  }
  return 0;
}

void addMethodOnce(PClassDescriptor& d, PClassCallable& record, const char* name, PCaller* caller) {
  if (d.findOwnMethod(name) == nullptr) {
    d.addMethod(record, name, caller);
  }
}


} // namespace

void registerPWorldMatrix(PClassDescriptor& d) {
  using PScripting::withArguments;
  static PScriptFunctionCaller getMatrix(withArguments<scriptGetMatrix, 1>);
  static PScriptFunctionCaller setMatrix(withArguments<scriptSetMatrix, 2>);
  static PScriptFunctionCaller setMatrix4x3(withArguments<scriptSetMatrix4x3, 2>);
  static PScriptFunctionCaller lookAt(withArguments<scriptLookAtWorldMatrix, 2>);
  static PClassCallable records[4];
  addMethodOnce(d, records[0], "getMatrix", &getMatrix);
  addMethodOnce(d, records[1], "setMatrix", &setMatrix);
  addMethodOnce(d, records[2], "setMatrix4x3", &setMatrix4x3);
  static PClassDataMemberArrayFixedSize matrix(d, PTypeDefault<float>::getType(), "m_matrix",
                                               static_cast<int32_t>(offsetof(PWorldMatrix, m_matrix)), kMemberReadOnly,
                                               sizeof(float), 12);
  addMethodOnce(d, records[3], "lookAtWorldMatrix", &lookAt);
}

PClassDescriptor& PWorldMatrix::staticClassDescriptor() {
  static PClassDescriptorConcrete<PWorldMatrix> descriptor("PWorldMatrix", registerPWorldMatrix);
  return descriptor;
}

} // namespace Radad
