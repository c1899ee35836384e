#include "game/character/chr_part_entry_record.h"

#include <algorithm>
#include <cstring>

#include "game/character/chr_base.h"
#include "game/data/item_create.h"
#include "game/data/item_data.h"
#include "system/time/sys_rand.h"

namespace {

// Little-endian fields, one byte at a time: the record's layout never depends
// on the host's byte order or on ITEM_DATA's layout.
inline void put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Item creation mode of received entries: the ranges' middle values.
constexpr int32_t kReceivedItemMode = 3;

} // namespace

void preparePartEntryRecord(uint8_t* out) {
  std::memset(out, 0, kPartEntryRecordSize);
  put16(out + 8, 0xFFFFu);
  put16(out + 12, 0xFFFFu);
  put16(out + 14, 0xFFFFu);
}

void readPartEntryRecord(const uint8_t* in, ITEM_DATA* item) {
  *item = ITEM_DATA{};
  const uint16_t number = get16(in + 0);
  const uint8_t category = in[2];
  createItemDataFromFix(item, CRandRef{}, category, number, kReceivedItemMode, 0, 0, nullptr, 1, nullptr);
  item->number = static_cast<int16_t>(number);
  item->category = category;
  item->flags = in[3];
  item->abilitySlot[0] = get16(in + 4);
  item->abilitySlot[1] = get16(in + 6);
  item->appearanceId = get16(in + 8);
  item->plus = in[10];
  item->socketCount = in[11];
  item->sockets[0] = static_cast<int16_t>(get16(in + 12));
  item->sockets[1] = static_cast<int16_t>(get16(in + 14));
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
    chr.setPartEntry(p[16], &item);
  }
  return count;
}
