// A reader of the part-entry wire messages written from their byte table
// alone, so tests check the writers against the format rather than against
// the code that writes it.
//
//   record (20 bytes, little-endian)
//     0 u16 item number    2 u8 category     3 u8 flag byte
//     4 u32 item bytes 70-73                 8 i16 item bytes 76-77
//    10 u8 plus value     11 u8 item byte 81
//    12 i32 item bytes 82-85                16 u8 slot    17-19 reserved
//   appearance-and-parts message: 20-byte header {0 selection byte,
//     1-3 not written, 4-19 eight i16 override fields} + 20 x n records
//   parts-only message: 20 x n records
#pragma once

#include <cstdint>
#include <vector>

namespace PartEntryWire {

struct Record {
  uint16_t number = 0;
  uint8_t category = 0;
  uint8_t flags = 0;
  uint32_t bytes70to73 = 0;
  int16_t bytes76to77 = 0;
  uint8_t plus = 0;
  uint8_t byte81 = 0;
  int32_t bytes82to85 = 0;
  uint8_t slot = 0;
  uint8_t reserved[3] = {};
};

struct Message {
  uint8_t selection = 0;
  int16_t overrides[8] = {};
  std::vector<Record> records;
};

inline uint32_t le(const uint8_t* p, int32_t width) {
  uint32_t v = 0;
  for (int32_t i = width - 1; i >= 0; --i)
    v = v << 8 | p[i];
  return v;
}

inline Record readRecord(const uint8_t* p) {
  Record r;
  r.number = static_cast<uint16_t>(le(p + 0, 2));
  r.category = p[2];
  r.flags = p[3];
  r.bytes70to73 = le(p + 4, 4);
  r.bytes76to77 = static_cast<int16_t>(le(p + 8, 2));
  r.plus = p[10];
  r.byte81 = p[11];
  r.bytes82to85 = static_cast<int32_t>(le(p + 12, 4));
  r.slot = p[16];
  r.reserved[0] = p[17];
  r.reserved[1] = p[18];
  r.reserved[2] = p[19];
  return r;
}

// The records of length bytes after headerSize bytes: whole records only, at most 8.
inline std::vector<Record> readRecords(const uint8_t* p, int32_t length, int32_t headerSize) {
  std::vector<Record> out;
  for (int32_t at = headerSize; at + 20 <= length && out.size() < 8; at += 20)
    out.push_back(readRecord(p + at));
  return out;
}

inline Message readPartsMessage(const uint8_t* p, int32_t length) {
  Message m;
  m.selection = p[0];
  for (int32_t i = 0; i < 8; ++i)
    m.overrides[i] = static_cast<int16_t>(le(p + 4 + 2 * i, 2));
  m.records = readRecords(p, length, 20);
  return m;
}

} // namespace PartEntryWire
