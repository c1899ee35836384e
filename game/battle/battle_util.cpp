#include "game/battle/battle_util.h"

#include <cmath>
#include <cstring>

#include "game/data/limited_value.h"
#include "platform/os/os.h"
#include "system/math/vec_math.h"

namespace Os = Platform::Os;

void openMutexGuard(MutexGuard* guard, const char* name) {
  guard->handle = Os::createMutex(name);
  guard->active = guard->handle != nullptr ? 1 : 0;
}

bool waitMutexGuard(MutexGuard* guard) {
  if (guard->active == 0)
    return false;
  return Os::lockMutex(guard->handle, Os::kInfinite) == Os::WaitResult::Signaled;
}

void releaseMutexGuard(MutexGuard* guard) {
  if (guard->active != 0)
    Os::unlockMutex(guard->handle);
}

void closeMutexGuard(MutexGuard* guard) {
  if (guard->handle != nullptr)
    Os::closeMutex(guard->handle);
  guard->handle = nullptr;
  guard->active = 0;
}

float floorToFloat(float x) {
  if (!(std::fabs(x) < 8388608.0f))
    return x;
  const float t = static_cast<float>(static_cast<int32_t>(x));
  return t > x ? t - 1.0f : t;
}

float maxFloat(float a, float b) { return a > b ? a : b; }

float clampBetween(float x, float b, float c) {
  const float lo = b < c ? b : c;
  const float hi = b < c ? c : b;
  return x < lo ? lo : x > hi ? hi : x;
}

float clampRevisionValue(float x) { return clampBetween(x, -99999.0f, 99999.0f); }

float clampRevisionPercent(float x) { return clampBetween(x, -100.0f, 2000.0f); }

float revisionDelta(const RevisionPair& pair, double x) {
  if (pair.percent < -100.0f)
    return static_cast<float>(0.0 - x);
  const double v = static_cast<double>(pair.value) + x;
  return static_cast<float>(v + std::fabs(v) * static_cast<double>(pair.percent) / 100.0 - x);
}

float pairValue(const RevisionPair& pair) { return pair.value; }

int32_t clampRevisionIdReported(int32_t id) {
  int32_t field = 0;
  LimitDetail::apply<int32_t>(&field, id, id < 0, id > 311, 0, 311, LimitReportKind::S32, 0, 311);
  return field;
}

void makeRotationZ(mat44* out, float angle) {
  const float4 a{angle, angle, angle, angle};
  float4 s, c;
  sinCosVec4(&a, &s, &c);
  out->rows[0] = {c.x, s.x, 0.0f, 0.0f};
  out->rows[1] = {-s.x, c.x, 0.0f, 0.0f};
  out->rows[2] = {0.0f, 0.0f, 1.0f, 0.0f};
}

void makeRotationZFromVector(mat44* out, const float4& v) { makeRotationZ(out, v.x); }

void copy16Bytes(void* out, const void* in) { std::memcpy(out, in, 16); }
