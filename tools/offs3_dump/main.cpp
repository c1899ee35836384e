// Prints an OFS3 container: its kind, id flag and row count, then one line per
// row with its id, data offset, size and name, descending into rows that are
// containers themselves.
//
//   offs3_dump <file> [depth]     depth: container levels to descend (default 4)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "system/file/offs3.h"

namespace {

void dump(const uint8_t* data, int64_t size, int32_t depth, int32_t indent) {
  COffs3 reader(data, size);
  if (!reader.isValid()) {
    std::printf("%*snot a valid OFS3 container (%lld bytes)\n", indent, "", static_cast<long long>(size));
    return;
  }
  const int32_t rows = reader.getCount(true);
  std::printf("%*sOFS3 kind %d, %s, %d rows", indent, "", reader.getKind(), reader.hasIds() ? "ids" : "no ids", rows);
  if (reader.hasIds()) std::printf(", ids %d..%d", reader.getMinId(), reader.getMaxId());
  std::printf(", end offset %u, %lld bytes\n", COffs3::readEndOffset(data, size), static_cast<long long>(size));
  for (int32_t i = 0; i < rows; ++i) {
    std::printf("%*s[%d]", indent + 2, "", i);
    if (reader.hasIds()) std::printf(" id %d", reader.getIdByIndex(i));
    const int32_t offset = reader.getDataOffset(i);
    const int32_t bytes = reader.getSize(i, true);
    if (offset == 0) {
      std::printf(" no data (size word %d)", bytes);
    } else {
      std::printf(" offset %d size %d", offset, bytes);
    }
    if (const char* name = reader.getString(i)) std::printf(" \"%s\"", name);
    std::printf("\n");
    const uint8_t* row = reader.getByIndex(i, true);
    if (depth > 0 && row != nullptr && isOffs3Data(row, bytes)) dump(row, bytes, depth - 1, indent + 4);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s <file> [depth]\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "%s: cannot open\n", argv[1]);
    return 1;
  }
  const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const int32_t depth = argc == 3 ? std::atoi(argv[2]) : 4;
  dump(data.data(), static_cast<int64_t>(data.size()), depth, 0);
  return isOffs3Data(data.data(), static_cast<int64_t>(data.size())) && COffs3(data.data(), static_cast<int64_t>(data.size())).isValid() ? 0 : 1;
}
