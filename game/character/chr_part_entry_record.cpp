#include "game/character/chr_part_entry_record.h"

#include <bit>
#include <cstring>

#include "game/data/item_data.h"

namespace {

// Stores v little-endian at p (a plain store on little-endian hosts).
template <typename T>
inline void storeLE(uint8_t* p, T v) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(p, &v, sizeof v);
  } else {
    using U = std::make_unsigned_t<T>;
    U u = static_cast<U>(v);
    for (size_t i = 0; i < sizeof v; ++i)
      p[i] = static_cast<uint8_t>(u >> (8 * i));
  }
}

} // namespace

void preparePartEntryRecord(uint8_t* out) {
  std::memset(out, 0, kPartEntryRecordSize);
  storeLE<int16_t>(out + 8, -1);
  storeLE<int32_t>(out + 12, -1);
}

void writePartEntryRecord(uint8_t* out, const ITEM_DATA& item, uint8_t slot) {
  const auto* raw = reinterpret_cast<const uint8_t*>(&item);
  storeLE<uint16_t>(out + 0, static_cast<uint16_t>(item.number));
  out[2] = item.category;
  out[3] = item.flags;
  std::memcpy(out + 4, raw + 70, 4);
  std::memcpy(out + 8, raw + 76, 2);
  out[10] = item.plus;
  out[11] = raw[81];
  std::memcpy(out + 12, raw + 82, 4);
  out[16] = slot;
}
