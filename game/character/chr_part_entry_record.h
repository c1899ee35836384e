// The 20-byte wire record of one equipment part entry, as co-op peers
// exchange it (little-endian):
//    0 u16 item number        2 u8 category          3 u8 flag byte
//    4 32 bits: item bytes 70-73 (the two 16-bit values after the parameters)
//    8 i16 item bytes 76-77   10 u8 plus value       11 u8 item byte 81
//   12 i32 item bytes 82-85   16 u8 equipment slot 0..7
//   17 three reserved bytes: never written (zero in a freshly prepared
//      buffer; receivers ignore them)
// A prepared record holds item number 0, category 0, flag 0, bytes 4-7 0,
// bytes 8-9 -1, plus value 0, byte 11 0 and bytes 12-15 -1.
//
// The appearance image and the part-entry messages write these records into
// buffers their caller prepared; both functions only touch the 20 bytes given.
//
// Receiving: a message carries a header of its own (none, 20 bytes for the
// appearance-and-parts message, 44 for the appearance image) and then the
// records. A receiver reads only whole records inside the bytes received and
// at most 8 of them; each becomes a fresh item of its category and number
// with the carried fields, stored into the record's slot.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "game/data/item_data.h"

class CChrBase;

constexpr int32_t kPartEntryRecordSize = 20;
constexpr int32_t kPartEntryRecordMax = 8;

// Writes the prepared values into the 20 bytes at out (reserved bytes 0).
void preparePartEntryRecord(uint8_t* out);
// Stores v at out as 8 little-endian bytes (one store on little-endian hosts).
inline void storePartEntryWord(uint8_t* out, uint64_t v) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out, &v, sizeof v);
  } else {
    for (int32_t i = 0; i < 8; ++i)
      out[i] = static_cast<uint8_t>(v >> (8 * i));
  }
}
// The record's two words composed from item's fields one by one: the plain
// form, whatever the host's byte order and ITEM_DATA's layout.
inline uint64_t partEntryHeadWord(const ITEM_DATA& item) {
  return uint64_t{static_cast<uint16_t>(item.number)} | uint64_t{item.category} << 16 | uint64_t{item.flags} << 24 |
         uint64_t{item.abilitySlot[0]} << 32 | uint64_t{item.abilitySlot[1]} << 48;
}
inline uint64_t partEntryTailWord(const ITEM_DATA& item) {
  return uint64_t{item.appearanceId} | uint64_t{item.plus} << 16 | uint64_t{item.socketCount} << 24 |
         uint64_t{static_cast<uint16_t>(item.sockets[0])} << 32 | uint64_t{static_cast<uint16_t>(item.sockets[1])} << 48;
}
// writePartEntryRecord composing both words field by field.
inline void writePartEntryRecordByFields(uint8_t* out, const ITEM_DATA& item, uint8_t slot) {
  storePartEntryWord(out, partEntryHeadWord(item));
  storePartEntryWord(out + 8, partEntryTailWord(item));
  out[16] = slot;
}

// Writes item's carried fields and slot into the record at out; bytes 17-19
// are left as they are. On a little-endian host the carried fields already
// lie in ITEM_DATA as the record wants them, in three runs (bytes 0-3, 70-73
// and 76-77 with 80-85; the offsets are pinned below), so the two words are
// read whole; elsewhere they are composed field by field. Both give the same
// bytes.
inline void writePartEntryRecord(uint8_t* out, const ITEM_DATA& item, uint8_t slot) {
  static_assert(offsetof(ITEM_DATA, number) == 0 && offsetof(ITEM_DATA, category) == 2 &&
                    offsetof(ITEM_DATA, flags) == 3 && offsetof(ITEM_DATA, abilitySlot) == 70 &&
                    offsetof(ITEM_DATA, appearanceId) == 76 && offsetof(ITEM_DATA, plus) == 80 &&
                    offsetof(ITEM_DATA, socketCount) == 81 && offsetof(ITEM_DATA, sockets) == 82 &&
                    sizeof(ITEM_DATA) >= 86,
                "the carried fields' runs");
  if constexpr (std::endian::native == std::endian::little) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&item);
    uint32_t lead = 0, ability = 0;
    uint16_t appearance = 0;
    uint64_t rest = 0; // bytes 78-85: 80-85 are wanted, 78-79 give way to 76-77
    std::memcpy(&lead, bytes, sizeof lead);
    std::memcpy(&ability, bytes + 70, sizeof ability);
    std::memcpy(&appearance, bytes + 76, sizeof appearance);
    std::memcpy(&rest, bytes + 78, sizeof rest);
    storePartEntryWord(out, uint64_t{lead} | uint64_t{ability} << 32);
    storePartEntryWord(out + 8, (rest & ~uint64_t{0xFFFF}) | appearance);
    out[16] = slot;
  } else {
    writePartEntryRecordByFields(out, item, slot);
  }
}

// The item a record describes: built from the fix data of its category and
// number with middle values (left zero for an unknown item), then the carried
// fields of the record, count 1.
void readPartEntryRecord(const uint8_t* in, ITEM_DATA* item);
// The records a message of length bytes holds after a header of headerSize
// bytes: min((length - headerSize) / 20, 8); 0 when length is below the header.
int32_t countPartEntryRecords(int32_t length, int32_t headerSize);
// Stores each record of a received message into its slot of chr
// (CChrBase::setPartEntry; a slot above 7 is refused there). data holds
// length bytes. Answers the number of records read.
int32_t receivePartEntryRecords(CChrBase& chr, const uint8_t* data, int32_t length, int32_t headerSize);
