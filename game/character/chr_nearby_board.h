// The nearby board: where every character of one manager stands when the late
// phase starts (its committed position, one coordinate per array) and its key
// flag. Each character's nearby list then scans these few arrays instead of
// reaching into 64 other characters, and sees them where they committed,
// whatever their own late jobs do meanwhile. The manager fills it on the
// frame thread; read-only while the phase's jobs run.
#pragma once

#include <cstdint>
#include <cstring>

class CChrBase;

struct CChrNearbyBoard {
  static constexpr int32_t kCapacity = 64;

  // One character seen from another: its squared distance (not negative, so
  // its bits order as the distances do) above its index in the list, so the
  // keys order by distance and equal distances in list order.
  using Candidate = uint64_t;
  static Candidate candidate(float distanceSq, int32_t index) {
    uint32_t bits = 0;
    std::memcpy(&bits, &distanceSq, sizeof bits);
    return (uint64_t{bits} << 32) | static_cast<uint32_t>(index);
  }
  static int32_t indexOf(Candidate c) { return static_cast<int32_t>(c & 0xFFFFFFFFu); }

  // Takes the list's characters (none null, at most kCapacity).
  void fill(CChrBase* const* list, int32_t count);

  // Into out (kCapacity entries): the characters other than self whose key
  // flag equals flag and whose squared distance from (x, y, z) is at most
  // rangeSq, in list order; returns how many.
  int32_t gather(const CChrBase* self, bool flag, float x, float y, float z, float rangeSq, Candidate* out) const;

  // Past count up to the next multiple of 4 the positions are NaN (four
  // entries are compared a step, and NaN is within no range).
  float posX[kCapacity];
  float posY[kCapacity];
  float posZ[kCapacity];
  uint64_t keyFlags = 0;  // bit i: entry i's key flag
  CChrBase* chrs[kCapacity];
  int32_t count = 0;
};
