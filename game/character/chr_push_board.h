// The push board: what the push-out asks of the other characters, taken
// from every character of one manager in list order when the map-collision
// phase starts: the collision boxes (one coordinate per array, so a
// character's push-out scans all boxes in one pass), the answers of the
// candidate tests, the push class and the body at movedPosition, and the
// list's two key-flag ranges. Every push-out of the phase then reads these
// few arrays instead of reaching into each character, and sees the others
// as they stood when the phase began, whatever their own jobs change
// meanwhile (a yielding NPC drops its push bit and locks its class in its
// own job). The manager fills it on the frame thread; read-only while the
// phase's jobs run.
#pragma once

#include <cstdint>
#include <limits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "game/battle/col_shapes.h"

class CChrBase;

struct CChrPushBoard {
  static constexpr int32_t kCapacity = 64;

  // One character's answers.
  struct Entry {
    const CChrBase* linkTarget = nullptr;  // its link handle's character
    uint32_t key = 0;
    int32_t side = 0;
    int32_t pushClass = 0;
    int32_t shapes = 1;                    // posture 1 parts, or 1
    float scale = 0.0f;
    CColCylinder moved;                    // its body at movedPosition (shape 0)
    bool actionable = false;
    bool takesPart = false;                // push bit set and no state keeps it out
    bool prowl = false;
    bool remote = false;
    bool localSide = false;                // on the local party's side
    bool human = false;                    // a humanoid model
    uint8_t noAllyPush = 0;
  };

  // An invalid box (and every entry past the list) is stored empty, min
  // above max, so no box overlaps it.
  void setBox(int32_t index, const CColBox& box) {
    constexpr float kEmptyMin = std::numeric_limits<float>::infinity();
    const bool valid = box.valid != 0;
    minX[index] = valid ? box.minCorner.x : kEmptyMin;
    minY[index] = valid ? box.minCorner.y : kEmptyMin;
    minZ[index] = valid ? box.minCorner.z : kEmptyMin;
    maxX[index] = valid ? box.maxCorner.x : -kEmptyMin;
    maxY[index] = valid ? box.maxCorner.y : -kEmptyMin;
    maxZ[index] = valid ? box.maxCorner.z : -kEmptyMin;
  }
  void clearFrom(int32_t index) {
    CColBox empty;
    for (int32_t i = index; i < kCapacity; ++i)
      setBox(i, empty);
  }

  // Bit i set: the box of entry i overlaps box (bounds included), for the
  // entries first..last-1. The same answers as the box test of the shapes:
  // an invalid box overlaps nothing.
  uint64_t overlapMask(const CColBox& box, int32_t first, int32_t last) const {
    if (!box.valid || first >= last)
      return 0;
    const uint64_t range = (last - first >= 64 ? ~uint64_t{0} : (uint64_t{1} << (last - first)) - 1u) << first;
#if defined(__SSE2__)
    // Four entries a step across the ground; the few boxes that pass have
    // their heights compared after. The comparisons are the scalar ones.
    const __m128 ax = _mm_set1_ps(box.minCorner.x), az = _mm_set1_ps(box.minCorner.z);
    const __m128 bx = _mm_set1_ps(box.maxCorner.x), bz = _mm_set1_ps(box.maxCorner.z);
    uint64_t ground = 0;
    for (int32_t i = first & ~3; i < last; i += 4) {
      const __m128 in =
          _mm_and_ps(_mm_and_ps(_mm_cmple_ps(ax, _mm_loadu_ps(maxX + i)), _mm_cmple_ps(_mm_loadu_ps(minX + i), bx)),
                     _mm_and_ps(_mm_cmple_ps(az, _mm_loadu_ps(maxZ + i)), _mm_cmple_ps(_mm_loadu_ps(minZ + i), bz)));
      ground |= static_cast<uint64_t>(_mm_movemask_ps(in)) << i;
    }
    ground &= range;
    uint64_t mask = 0;
    for (; ground != 0; ground &= ground - 1) {
      const int32_t i = __builtin_ctzll(ground);
      if (box.minCorner.y <= maxY[i] && minY[i] <= box.maxCorner.y)
        mask |= uint64_t{1} << i;
    }
    return mask;
#else
    uint64_t mask = 0;
    for (int32_t i = first; i < last; ++i)
      if (box.minCorner.x <= maxX[i] && minX[i] <= box.maxCorner.x && box.minCorner.y <= maxY[i] &&
          minY[i] <= box.maxCorner.y && box.minCorner.z <= maxZ[i] && minZ[i] <= box.maxCorner.z)
        mask |= uint64_t{1} << i;
    return mask & range;
#endif
  }

  // Fills the board from the list's characters (none null).
  void fill(CChrBase* const* chrs, int32_t count);
  // The answers of one character, as fill takes them.
  static void readEntry(const CChrBase& chr, Entry* out);

  float minX[kCapacity], maxX[kCapacity];
  float minY[kCapacity], maxY[kCapacity];
  float minZ[kCapacity], maxZ[kCapacity];
  // The list's index ranges of the characters whose key flag is clear ([0])
  // and set ([1]).
  std::pair<int32_t, int32_t> flagRange[2];
  Entry entries[kCapacity];
};
