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

#include <cstdint>

class CChrBase;
struct ITEM_DATA;

constexpr int32_t kPartEntryRecordSize = 20;
constexpr int32_t kPartEntryRecordMax = 8;

// Writes the prepared values into the 20 bytes at out (reserved bytes 0).
void preparePartEntryRecord(uint8_t* out);
// Writes item's carried fields and slot into the record at out; bytes 17-19
// are left as they are.
void writePartEntryRecord(uint8_t* out, const ITEM_DATA& item, uint8_t slot);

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
