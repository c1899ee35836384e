// The battle HUD's record groups kept by each character (20 per character):
// binding them to the character and its key, and their per-frame step. The
// HUD elements behind them do not exist yet, so a bound group keeps its
// element slot, the character's handle and key, and a running time.
//
// Threads: a character's groups are written only by its own jobs (the step)
// or by the frame thread while no job of the character runs (the binding).
#pragma once

#include <cstdint>

class CChrBase;
struct CChrHudRecordGroup;

// The HUD record linked to a character (its gauge element). The character
// writes its HP and its members' gauges into it only while the mirror byte
// is set.
struct CChrHudRecord {
  static constexpr int32_t kMemberGauges = 8;
  uint8_t mirror = 0;
  int64_t hp = 0;                            // the mirrored current HP
  uint8_t memberGauges[kMemberGauges] = {};  // 0..100 per member slot
  // A point the HUD marks for the character (read while armed).
  uint8_t pointArmed = 0;
  float point[3] = {0.0f, 0.0f, 0.0f};
};

// Binds count groups to chr (its own handle) and key: group i takes element
// slot i and state 1 (bound), its time back at 0. A null character unbinds
// them (element -1, state 0, empty handle).
void initHudRecords(CChrHudRecordGroup* records, int32_t count, uint32_t key, const CChrBase* chr);
// Advances every bound group's time by timeScale; unbound groups stay as they are.
void updateHudRecords(CChrHudRecordGroup* records, int32_t count, float timeScale);
