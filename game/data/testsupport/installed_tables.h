// Sys tables placed straight into the table store for tests that need a few
// tables and no load: each table's bytes are kept here, the store points at
// them and reads as ready. The destructor empties the store again (and the
// item registry built over it), so one test's tables never reach the next.
//
//   InstalledSysTables tables;
//   tables.setItems({fixRecord(3, 804)}).set(116, leConcat(rows));
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "game/data/testsupport/le_record.h"

class InstalledSysTables {
public:
  InstalledSysTables();
  ~InstalledSysTables();
  InstalledSysTables(const InstalledSysTables&) = delete;
  InstalledSysTables& operator=(const InstalledSysTables&) = delete;

  // Table index holds bytes (replacing what it held).
  InstalledSysTables& set(int32_t index, std::vector<uint8_t> bytes);
  // Table 9 with these 212-byte master records (sorted by the caller) and
  // the item registry built over it.
  InstalledSysTables& setItems(const std::vector<LeRecord>& records);
  // Removes one table.
  InstalledSysTables& clear(int32_t index);

private:
  std::map<int32_t, std::vector<uint8_t>> m_tables;
};

// A master record: category, number, a back-end id of -1, flags and rank
// byte (offset 32).
LeRecord fixRecord(uint16_t category, uint16_t number, uint32_t flags = 0, uint8_t rank = 0);
