#include "game/character/chr_part_entry_record.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "game/character/chr_base.h"
#include "game/data/item_create.h"
#include "game/data/item_data.h"
#include "system/time/sys_rand.h"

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

template <typename T>
inline T loadLE(const uint8_t* p) {
  using U = std::make_unsigned_t<T>;
  U u = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&u, p, sizeof u);
  } else {
    for (size_t i = 0; i < sizeof u; ++i)
      u = static_cast<U>(u | static_cast<U>(p[i]) << (8 * i));
  }
  return static_cast<T>(u);
}

// Item creation mode of received entries: the ranges' middle values.
constexpr int32_t kReceivedItemMode = 3;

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

void readPartEntryRecord(const uint8_t* in, ITEM_DATA* item) {
  *item = ITEM_DATA{};
  const uint16_t number = loadLE<uint16_t>(in + 0);
  const uint8_t category = in[2];
  createItemDataFromFix(item, CRandRef{}, category, number, kReceivedItemMode, 0, 0, nullptr, 1, nullptr);
  auto* raw = reinterpret_cast<uint8_t*>(item);
  item->number = static_cast<int16_t>(number);
  item->category = category;
  item->flags = in[3];
  std::memcpy(raw + 70, in + 4, 4);
  std::memcpy(raw + 76, in + 8, 2);
  item->plus = in[10];
  raw[81] = in[11];
  std::memcpy(raw + 82, in + 12, 4);
  item->count = 1;
}

int32_t countPartEntryRecords(int32_t length, int32_t headerSize) {
  if (length < headerSize || headerSize < 0)
    return 0;
  return std::min((length - headerSize) / kPartEntryRecordSize, kPartEntryRecordMax);
}

int32_t receivePartEntryRecords(CChrBase& chr, const uint8_t* data, int32_t length, int32_t headerSize) {
  const int32_t count = data != nullptr ? countPartEntryRecords(length, headerSize) : 0;
  const uint8_t* p = data + (count > 0 ? headerSize : 0);
  for (int32_t i = 0; i < count; ++i, p += kPartEntryRecordSize) {
    ITEM_DATA item;
    readPartEntryRecord(p, &item);
    chr.setPartEntry(p[16], item);
  }
  return count;
}
