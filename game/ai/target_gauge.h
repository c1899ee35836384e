// CChrTargetGaugeMng: the world's target gauges. One entry per character
// handle with its visibility, its hidden flag and a 16-bit value and maximum;
// a per-frame list of up to 200 hit records that every character's jobs
// append to; the first icon id of the gauge data table.
//
// Threads: entries are added, changed and removed by the frame thread between
// phases and read by the characters' jobs; the hit list takes its slot with a
// compare-and-swap on the count, so several jobs append at once. The frame
// thread reads and clears it between frames.
#pragma once

#include <atomic>
#include <cstdint>

#include "game/battle/util_handle.h"

class CChrTargetGaugeMng {
public:
  static constexpr int32_t kEntryMax = 32;
  static constexpr int32_t kHitMax = 200;

  struct Entry {
    ChrHandle chr;
    uint8_t visible = 0;
    uint8_t hidden = 0;
    uint16_t value = 0;
    uint16_t maximum = 0;
  };
  // A hit on a gauge owner: kind (4: a reaction), the character, the reaction
  // class and its class byte.
  struct HitRecord {
    int32_t kind = 0;
    ChrHandle chr;
    int32_t reactionClass = 0;
    uint8_t classByte = 0;
  };

  // The entry of the character handle, or null.
  Entry* findEntry(const ChrHandle& chr);
  const Entry* findEntry(const ChrHandle& chr) const;
  bool isEntryVisible(const Entry& entry) const { return entry.visible != 0; }
  bool isEntryHidden(const Entry& entry) const { return entry.hidden != 0; }
  // Adds (or finds) the entry of chr; null when the table is full or the handle empty.
  Entry* addEntry(const ChrHandle& chr);
  void removeEntry(const ChrHandle& chr);

  // Appends a hit record (slot by compare-and-swap); false past kHitMax.
  bool pushHit(const HitRecord& hit);
  // Hits appended this frame (at most kHitMax) and one of them.
  int32_t hitCount() const;
  const HitRecord* getHit(int32_t index) const;
  // Empties the hit list (frame thread, between frames).
  void clearHits() { m_hitCount.store(0, std::memory_order_release); }

  // The gauge data table's first icon id.
  int32_t firstIconId = -1;

  // The world's manager, or null; install returns the previous one.
  static CChrTargetGaugeMng* instance();
  static CChrTargetGaugeMng* install(CChrTargetGaugeMng* manager);

private:
  Entry m_entries[kEntryMax];
  int32_t m_entryCount = 0;
  HitRecord m_hits[kHitMax];
  std::atomic<int32_t> m_hitCount{0};
};
