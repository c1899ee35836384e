// Feeds arbitrary bytes to the received-record appliers of the synchronised
// character base: the appearance byte, the value list, the equipment record,
// the appearance image and the equipment list. Each record sits in a buffer
// of exactly its size, so any read past it is an address-sanitizer report.
//
// Input: one byte choosing the applier (its value modulo 5), then the record.
// The same character takes every input, so state left by one record (entries,
// override fields) meets the next.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/character/chr_base_cm.h"

namespace {

class FuzzChr final : public CChrBaseCm_ {
public:
  // No models: the refresh only counts.
  void updateModelVisibility() override { ++refreshes; }
  uint32_t refreshes = 0;
};

FuzzChr& character() {
  static FuzzChr chr;
  return chr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  const uint8_t which = data[0] % 5;
  // A fresh allocation of exactly the record's size (none for an empty one).
  std::vector<uint8_t> record(data + 1, data + size);
  const uint8_t* bytes = record.empty() ? nullptr : record.data();
  const int32_t length = static_cast<int32_t>(record.size());
  FuzzChr& chr = character();
  switch (which) {
  case 0: chr.applyAppearanceByte(bytes, length); break;
  case 1: chr.applyAppearanceValues(bytes, length); break;
  case 2: chr.applyEquipmentRecord(bytes, length); break;
  case 3: chr.applyAppearanceRecord(bytes, length); break;
  default: applyEquipmentList(chr, bytes, length); break;
  }
  return 0;
}
