// The nearby board: where every character of one manager stands when the late
// phase starts (its committed position, one coordinate per array) and its key
// flag. Each character's nearby list then scans these few arrays instead of
// reaching into 64 other characters, and sees them where they committed,
// whatever their own late jobs do meanwhile. The manager fills it on the
// frame thread; read-only while the phase's jobs run.
#pragma once

#include <cstdint>

class CChrBase;

struct CChrNearbyBoard {
  static constexpr int32_t kCapacity = 64;

  // One character seen from another: its squared distance, and its index in
  // the list (the order of equal distances).
  struct Candidate {
    float distanceSq;
    int32_t index;
  };

  // Takes the list's characters (none null, at most kCapacity).
  void fill(CChrBase* const* list, int32_t count);

  // Into out (kCapacity entries): the characters other than self whose key
  // flag equals flag and whose squared distance from (x, y, z) is at most
  // rangeSq, in list order; returns how many.
  int32_t gather(const CChrBase* self, bool flag, float x, float y, float z, float rangeSq, Candidate* out) const;

  float posX[kCapacity];
  float posY[kCapacity];
  float posZ[kCapacity];
  uint8_t keyFlag[kCapacity];
  CChrBase* chrs[kCapacity];
  int32_t count = 0;
};
