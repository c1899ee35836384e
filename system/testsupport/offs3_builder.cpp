#include "system/testsupport/offs3_builder.h"

#include <climits>
#include <cstring>
#include <utility>

namespace {

constexpr std::size_t kBase = offsetof(Offs3Header, count);

std::size_t rowSize(int32_t kind) { return kind == kOffs3NameColumn ? sizeof(Offs3Row12) : sizeof(Offs3Row8); }

}  // namespace

Offs3Builder& Offs3Builder::add(int32_t id, std::vector<uint8_t> bytes, std::string name) {
  Row row;
  row.word = m_withIds ? id : static_cast<int32_t>(bytes.size());
  row.bytes = std::move(bytes);
  row.name = std::move(name);
  m_rows.push_back(std::move(row));
  return *this;
}

Offs3Builder& Offs3Builder::addNoData(int32_t word, std::string name) {
  Row row;
  row.word = word;
  row.name = std::move(name);
  row.noData = true;
  m_rows.push_back(std::move(row));
  return *this;
}

std::vector<uint8_t> Offs3Builder::build() const {
  const int32_t count = rowCount();
  std::vector<uint8_t> out(offs3RowOffset(m_kind, count), 0);
  std::memcpy(out.data(), "OFS3", 4);
  out[offsetof(Offs3Header, kind)] = static_cast<uint8_t>(m_kind);
  out[offsetof(Offs3Header, idFlag)] = m_withIds ? 1 : 0;
  offs3Put32(out, offsetof(Offs3Header, count), static_cast<uint32_t>(count));

  for (int32_t i = 0; i < count; ++i) {
    const Row& row = m_rows[static_cast<std::size_t>(i)];
    const std::size_t at = offs3RowOffset(m_kind, i);
    if (!row.noData) {
      offs3Put32(out, at, static_cast<uint32_t>(out.size() - kBase));
      out.insert(out.end(), row.bytes.begin(), row.bytes.end());
    }
    offs3Put32(out, at + 4, static_cast<uint32_t>(row.word));
  }
  offs3Put32(out, offsetof(Offs3Header, endOffset), static_cast<uint32_t>(out.size() - kBase));

  if (m_kind == kOffs3NameBlock || m_kind == kOffs3NameColumn) {
    for (int32_t i = 0; i < count; ++i) {
      const Row& row = m_rows[static_cast<std::size_t>(i)];
      if (m_kind == kOffs3NameColumn) {
        offs3Put32(out, offs3RowOffset(m_kind, i) + 8, static_cast<uint32_t>(out.size() - kBase));
      }
      out.insert(out.end(), row.name.begin(), row.name.end());
      out.push_back(0);
    }
  }
  return out;
}

std::vector<uint8_t> offs3Bytes(std::string_view text) { return std::vector<uint8_t>(text.begin(), text.end()); }

std::size_t offs3RowOffset(int32_t kind, int32_t row) {
  return sizeof(Offs3Header) + static_cast<std::size_t>(row) * rowSize(kind);
}

void offs3Put32(std::vector<uint8_t>& buffer, std::size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) buffer[offset + static_cast<std::size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

int64_t offs3WalkAll(const uint8_t* data, int64_t size, int32_t depth) {
  COffs3 reader(data, size);
  int64_t sum = 0;
  // Each answer is widened on its own: sums of 32-bit answers overflow.
  auto take = [&sum](int64_t value) { sum += value; };
  take(reader.getCount(false));
  take(reader.getCount(true));
  take(reader.getKind());
  take(reader.hasIds());
  take(reader.getMinId());
  take(reader.getMaxId());
  take(COffs3::readCount(reader.getBase(), size - 16));
  take(COffs3::readEndOffset(data, size));
  // Enough rows to reach every path; a walk of a large table is quadratic in
  // its names.
  constexpr int32_t kMaxRows = 256;
  const int32_t rows = reader.getCount(true) < kMaxRows ? reader.getCount(true) : kMaxRows;
  for (int32_t i = -1; i <= rows; ++i) {
    const uint8_t* bytes = reader.getByIndexChecked(i, true);
    const int32_t bytesSize = reader.getSizeChecked(i, true);
    if (bytes != nullptr && bytesSize > 0) {
      take(bytes[0]);
      take(bytes[bytesSize - 1]);
      if (depth > 0 && isOffs3Data(bytes, bytesSize)) take(offs3WalkAll(bytes, bytesSize, depth - 1));
    }
    take(reader.getDataOffset(i));
    take(reader.hasEntry(i, true));
    take(reader.hasEntry(i, false));
    take(reader.getByIndex(i, false) != nullptr);
    const int32_t id = reader.getIdByIndex(i);
    take(reader.findIndexById(id));
    take(reader.getSize(id, false));
    take(reader.getByIdChecked(id) != nullptr);
    if (const char* name = reader.getString(i)) {
      take(static_cast<int64_t>(std::strlen(name)));
      take(reader.findIndexByName(name));
      take(reader.findIndexByNameSorted(name));
      take(reader.getByName(name) != nullptr);
    }
  }
  for (int64_t wide : {int64_t{reader.getMinId()} - 1, int64_t{reader.getMaxId()} + 1, int64_t{0}, int64_t{-1}}) {
    if (wide < INT32_MIN || wide > INT32_MAX) continue;
    const auto id = static_cast<int32_t>(wide);
    take(reader.findIndexById(id));
    take(reader.getSize(id, false));
    take(reader.getById(id) != nullptr);
  }
  take(reader.findIndexByName(""));
  take(reader.findIndexByNameSorted("\xFF"));
  take(reader.getByName("a") != nullptr);
  return sum;
}
