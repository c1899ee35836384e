#include "game/data/testsupport/le_record.h"

#include <cstring>

#include <gtest/gtest.h>

LeRecord& LeRecord::put(std::size_t offset, uint64_t value, std::size_t width) {
  if (offset > m_bytes.size() || width > m_bytes.size() - offset) {
    ADD_FAILURE() << "field at " << offset << " (" << width << " bytes) outside a record of " << m_bytes.size();
    return *this;
  }
  for (std::size_t i = 0; i < width; ++i)
    m_bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
  return *this;
}

LeRecord& LeRecord::f32(std::size_t offset, float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return put(offset, bits, 4);
}

LeRecord& LeRecord::fill(std::size_t offset, std::size_t count, uint8_t value) {
  if (offset > m_bytes.size() || count > m_bytes.size() - offset) {
    ADD_FAILURE() << "fill at " << offset << " (" << count << " bytes) outside a record of " << m_bytes.size();
    return *this;
  }
  std::memset(m_bytes.data() + offset, value, count);
  return *this;
}

std::vector<uint8_t> leConcat(const std::vector<LeRecord>& records) {
  std::vector<uint8_t> out;
  for (const LeRecord& record : records)
    out.insert(out.end(), record.bytes().begin(), record.bytes().end());
  return out;
}
