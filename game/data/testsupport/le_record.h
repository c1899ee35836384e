// Little-endian record bytes written field by field at explicit offsets, for
// tests that build table rows and saved blocks from the documented layout
// rather than from the production struct, so that padding or order drift in
// the struct shows:
//
//   std::vector<uint8_t> item = LeRecord(212).u16(0, 1804).u16(2, 3).u32(24, 500).bytes();
//
// A field that does not fit the record fails the running test and is not written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class LeRecord {
public:
  explicit LeRecord(std::size_t size) : m_bytes(size, 0) {}

  LeRecord& u8(std::size_t offset, uint8_t value) { return put(offset, value, 1); }
  LeRecord& i8(std::size_t offset, int8_t value) { return put(offset, static_cast<uint8_t>(value), 1); }
  LeRecord& u16(std::size_t offset, uint16_t value) { return put(offset, value, 2); }
  LeRecord& i16(std::size_t offset, int16_t value) { return put(offset, static_cast<uint16_t>(value), 2); }
  LeRecord& u32(std::size_t offset, uint32_t value) { return put(offset, value, 4); }
  LeRecord& i32(std::size_t offset, int32_t value) { return put(offset, static_cast<uint32_t>(value), 4); }
  LeRecord& u64(std::size_t offset, uint64_t value) { return put(offset, value, 8); }
  LeRecord& f32(std::size_t offset, float value);
  // count bytes of value from offset.
  LeRecord& fill(std::size_t offset, std::size_t count, uint8_t value);

  const std::vector<uint8_t>& bytes() const { return m_bytes; }
  std::size_t size() const { return m_bytes.size(); }

private:
  LeRecord& put(std::size_t offset, uint64_t value, std::size_t width);

  std::vector<uint8_t> m_bytes;
};

// Records laid back to back (a table entry of fixed-size rows).
std::vector<uint8_t> leConcat(const std::vector<LeRecord>& records);
