// The guide manager job as the characters reach it: the guide records of
// "guide.dat" (176 bytes each) and the 20 active guide slots, each naming a
// record with a hit count and a done flag. The game main owns the one
// instance; none exists until it is made.
#pragma once

#include <cstdint>
#include <vector>

namespace Quest {

class CGuideManagerJob {
public:
  static constexpr int32_t kActiveSlots = 20;
  static constexpr uint32_t kRecordSize = 176;
  // Guide types the hit hook counts.
  static constexpr uint8_t kTypeAttackHit = 22;  // the guide's character lands its attack
  static constexpr uint8_t kTypeHitTaken = 17;   // the guide's character is hit

  struct Slot {
    int32_t index = -1;     // record index (-1: empty)
    uint32_t hitCount = 0;
    bool flagged = false;   // the guide is done
  };

  CGuideManagerJob();
  ~CGuideManagerJob();
  CGuideManagerJob(const CGuideManagerJob&) = delete;
  CGuideManagerJob& operator=(const CGuideManagerJob&) = delete;

  // The instance, or null.
  static CGuideManagerJob* instance();

  // The guide records (a copy of the file's record table; a trailing partial
  // record is ignored).
  void setRecords(const uint8_t* bytes, uint32_t size);
  int32_t recordCount() const { return static_cast<int32_t>(m_records.size() / kRecordSize); }
  bool isValidIndex(int32_t index) const { return index >= 0 && index < recordCount(); }

  // Fields of record index (0 for an index outside the table).
  uint8_t type(int32_t index) const;          // byte 123
  uint16_t targetChrId(int32_t index) const;  // byte 84
  uint16_t secondChrId(int32_t index) const;  // byte 124
  uint32_t attackId(int32_t index) const;     // byte 128

  Slot slots[kActiveSlots];

private:
  std::vector<uint8_t> m_records;
};

} // namespace Quest
