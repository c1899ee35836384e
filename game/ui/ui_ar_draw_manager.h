// The in-world overlay draw manager (arena and raid markers): entries with a
// state, a release flag and the character they follow. A character holds the
// index of its own entry and releases its entries when it goes away.
#pragma once

#include <cstdint>

#include "system/math/vec_math.h"

class CUiArDrawManager {
public:
  static constexpr int32_t kEntryCount = 64;
  static constexpr uint8_t kStateReleaseRequested = 3;

  struct Entry {
    uint8_t state = 0;
    uint8_t releaseFlag = 0;
    // The followed character's holder cell (compared, never read through).
    const void* chrCell = nullptr;
    int32_t chrSerial = -1;
    // Where the marker stands, the step of its last move, its two values
    // and the vector of the last move; moves counts the moves.
    float4 position{};
    float step = 0.0f;
    float values[2] = {0.0f, 0.0f};
    float4 vector{};
    int32_t moves = 0;
    // The marker kind and scale given at creation.
    int32_t kind = 0;
    float scale = 1.0f;
  };

  CUiArDrawManager();
  ~CUiArDrawManager();
  CUiArDrawManager(const CUiArDrawManager&) = delete;
  CUiArDrawManager& operator=(const CUiArDrawManager&) = delete;

  // The instance, or null.
  static CUiArDrawManager* instance();

  // Entry index (its own entry) and every entry following the cell and serial
  // get state 3 and their release flag. An index outside the table is skipped.
  void releaseEntriesOf(int32_t index, const void* chrCell, int32_t chrSerial);
  // Takes the first unused entry (state 0) for a marker of kind at position
  // following the character (cell, serial): state 1; its index, or -1 when
  // the table is full.
  int32_t createEntry(int32_t kind, const float4& position, float scale, const void* chrCell, int32_t chrSerial);

  Entry entries[kEntryCount];
};

// Moves marker entry handle of manager to position by step; a value of -1.0
// leaves the entry's second value as it is. A null manager or a handle
// outside the table does nothing.
void updateFieldMarker(CUiArDrawManager* manager, int32_t handle, const float4& position, float step, float value,
                       const float4& vector);
