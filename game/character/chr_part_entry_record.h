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
#pragma once

#include <cstdint>

struct ITEM_DATA;

constexpr int32_t kPartEntryRecordSize = 20;

// Writes the prepared values into the 20 bytes at out (reserved bytes 0).
void preparePartEntryRecord(uint8_t* out);
// Writes item's carried fields and slot into the record at out; bytes 17-19
// are left as they are.
void writePartEntryRecord(uint8_t* out, const ITEM_DATA& item, uint8_t slot);
