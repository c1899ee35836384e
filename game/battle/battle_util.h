// Small helpers shared by the battle rules: the scoped release of a manager's
// named mutex, floors and clamps, revision steps.
#pragma once

#include <cstdint>

namespace Platform::Os {
struct Mutex;
}

// A manager's named mutex and whether it was created.
struct MutexGuard {
  Platform::Os::Mutex* handle = nullptr;
  uint8_t active = 0;
};

// Creates (or opens) the named mutex; active = 1 when that worked.
void openMutexGuard(MutexGuard* guard, const char* name);
// Waits without a time-out when the mutex was created; false when the wait
// failed or there is no mutex.
bool waitMutexGuard(MutexGuard* guard);
// Releases the mutex when the guard is active.
void releaseMutexGuard(MutexGuard* guard);
// Closes the handle; the guard becomes inactive.
void closeMutexGuard(MutexGuard* guard);

// floor(x) in float; x itself when |x| >= 2^23 (already whole) or NaN.
float floorToFloat(float x);
float maxFloat(float a, float b);
// x clamped into [min(b, c), max(b, c)].
float clampBetween(float x, float b, float c);
// x clamped into [-99999, 99999].
float clampRevisionValue(float x);
// x clamped into [-100, 2000].
float clampRevisionPercent(float x);

// A revision: a value and a percent.
struct RevisionPair {
  float value = 0.0f;
  float percent = 0.0f;
};
// -x when percent < -100; else v + |v| * percent / 100 - x with v = value + x.
float revisionDelta(const RevisionPair& pair, double x);
float pairValue(const RevisionPair& pair);
// id within 0..311; outside it a range report and the bound crossed.
int32_t clampRevisionIdReported(int32_t id);
inline int32_t clampRevisionId(int32_t id) {
  return static_cast<uint32_t>(id) <= 311u ? id : clampRevisionIdReported(id);
}

struct float4;
struct mat44;
// Rows (c, s, 0, 0), (-s, c, 0, 0), (0, 0, 1, 0) from the four-lane sine and
// cosine; the fourth row is left as it is.
void makeRotationZ(mat44* out, float angle);
// makeRotationZ of v.x.
void makeRotationZFromVector(mat44* out, const float4& v);

// ---- Plain copies and accessors the battle classes share.

inline uint16_t copyU16(const uint16_t& v) { return v; }
inline void storeU16(uint16_t* field, uint16_t v) { *field = v; }
inline bool isNonZeroU16(const uint16_t& v) { return v != 0; }
inline bool equalsU16(const uint16_t& v, uint16_t other) { return v == other; }
inline uint32_t copyU32(const uint32_t& v) { return v; }
// Two 64-bit words.
struct Pair64 {
  uint64_t first = 0;
  uint64_t second = 0;
};
inline void copyPair64(Pair64* out, const Pair64& v) { *out = v; }
inline void zeroPair64(Pair64* out) { *out = Pair64{}; }
// 16 bytes, any alignment.
void copy16Bytes(void* out, const void* in);
// A handle (cell and serial) copied as it is.
template <class Handle>
Handle copyHandle(const Handle& h) {
  return h;
}
// Destroys and frees an owned object through its virtual destructor; nothing for null.
template <class T>
void deleteOwnedObject(T* owned) {
  delete owned;
}
// The answers many classes' empty slots share.
template <class T>
int32_t getZero(const T&) {
  return 0;
}
template <class T>
float getOne(const T&) {
  return 1.0f;
}
