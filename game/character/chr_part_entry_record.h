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
// Writes item's carried fields and slot into the record at out; bytes 17-19
// are left as they are. The fields are composed into the record's two
// little-endian words, so the layout never depends on ITEM_DATA's.
inline void writePartEntryRecord(uint8_t* out, const ITEM_DATA& item, uint8_t slot) {
  const uint64_t head = uint64_t{static_cast<uint16_t>(item.number)} | uint64_t{item.category} << 16 |
                        uint64_t{item.flags} << 24 | uint64_t{item.abilitySlot[0]} << 32 |
                        uint64_t{item.abilitySlot[1]} << 48;
  const uint64_t tail = uint64_t{item.appearanceId} | uint64_t{item.plus} << 16 | uint64_t{item.socketCount} << 24 |
                        uint64_t{static_cast<uint16_t>(item.sockets[0])} << 32 |
                        uint64_t{static_cast<uint16_t>(item.sockets[1])} << 48;
  storePartEntryWord(out, head);
  storePartEntryWord(out + 8, tail);
  out[16] = slot;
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
