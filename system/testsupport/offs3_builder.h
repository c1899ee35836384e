// Writes OFS3 containers in memory, so tests, benchmarks and tools make their
// tables in code: rows of bytes with an id and a name, kinds 0, 1 and 2, and
// containers of containers (a row's bytes are another builder's result).
//
//   std::vector<uint8_t> inner = Offs3Builder(kOffs3Plain, false).add(offs3Bytes("abc")).build();
//   std::vector<uint8_t> pack = Offs3Builder(kOffs3NameColumn, true)
//                                   .add(3, inner, "items")
//                                   .add(7, offs3Bytes("xyz"), "names")
//                                   .build();
//
// Rows are written in the order given (sort them yourself when the container
// has ids); data blocks follow the rows back to back in row order, then the
// names: kind 1 as one block at the end offset, kind 2 each pointed to by its
// row. Nothing is checked, so a test can build what the reader must refuse.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "system/file/offs3.h"

class Offs3Builder {
 public:
  // kind 0, 1 or 2 (written as given, so other values make invalid containers).
  Offs3Builder(int32_t kind, bool withIds) : m_kind(kind), m_withIds(withIds) {}

  // Appends a row with an id (ignored without the id flag, where the size is
  // stored instead). The name is stored in kinds 1 and 2.
  Offs3Builder& add(int32_t id, std::vector<uint8_t> bytes, std::string name = {});
  // Appends a row to a container without ids.
  Offs3Builder& add(std::vector<uint8_t> bytes, std::string name = {}) { return add(0, std::move(bytes), std::move(name)); }
  // Appends a row whose data offset is 0 (no data); word is its second word,
  // the id or the stored size.
  Offs3Builder& addNoData(int32_t word, std::string name = {});

  // The container's bytes.
  std::vector<uint8_t> build() const;

  int32_t rowCount() const { return static_cast<int32_t>(m_rows.size()); }

 private:
  struct Row {
    std::vector<uint8_t> bytes;
    std::string name;
    int32_t word = 0;
    bool noData = false;
  };
  int32_t m_kind;
  bool m_withIds;
  std::vector<Row> m_rows;
};

// The characters of text as bytes (no terminating NUL).
std::vector<uint8_t> offs3Bytes(std::string_view text);

// File offset of a row's first word in a container of that kind.
std::size_t offs3RowOffset(int32_t kind, int32_t row);

// Overwrites the 32-bit little-endian word at offset: for tests that break one
// field of a built container.
void offs3Put32(std::vector<uint8_t>& buffer, std::size_t offset, uint32_t value);

// Runs every lookup of a reader over the container of size bytes at data, out
// of range keys included, touches the first and last byte of each row's data
// and descends into rows that are containers themselves, up to depth levels.
// For the fuzzer and the malformed-input tests: any read outside the buffer
// shows under the address sanitizer. Returns a sum of what it read, so nothing
// is optimised away.
int64_t offs3WalkAll(const uint8_t* data, int64_t size, int32_t depth);
