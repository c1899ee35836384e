// Prints an OFS3 container: its kind, id flag and row count, then one line per
// row with its id, data offset, size and name, descending into rows that are
// containers themselves.
//
//   offs3_dump <file> [depth]     depth: container levels to descend (default 4, at most 64)
//
// Exit code 0 for a valid container, 1 for an invalid one or a file that
// cannot be read, 2 for wrong arguments.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/os/whole_file.h"
#include "system/file/offs3.h"

namespace {

// The deepest nesting followed: each level is one call, and a file can nest
// containers far deeper than any table does.
constexpr int32_t kMaxDepth = 64;
// The largest file read (container offsets are 32-bit).
constexpr uint64_t kFileLimit = 1ull << 30;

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
    if (row == nullptr || !isOffs3Data(row, bytes)) continue;
    if (depth > 0) {
      dump(row, bytes, depth - 1, indent + 4);
    } else {
      std::printf("%*scontainer not shown: depth limit reached\n", indent + 4, "");
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s <file> [depth 0..%d]\n", argv[0], kMaxDepth);
    return 2;
  }
  int32_t depth = 4;
  if (argc == 3) {
    char* end = nullptr;
    const int64_t value = std::strtoll(argv[2], &end, 10);
    if (end == argv[2] || *end != '\0' || value < 0 || value > kMaxDepth) {
      std::fprintf(stderr, "offs3_dump: the depth must be a number from 0 to %d, not '%s'\n", kMaxDepth, argv[2]);
      return 2;
    }
    depth = static_cast<int32_t>(value);
  }
  std::vector<uint8_t> data;
  std::string message;
  if (Platform::Os::readWholeFile(argv[1], kFileLimit, &data, &message) != Platform::Os::ReadFileResult::Ok) {
    std::fprintf(stderr, "offs3_dump: %s\n", message.c_str());
    return 1;
  }
  dump(data.data(), static_cast<int64_t>(data.size()), depth, 0);
  return isOffs3Data(data.data(), static_cast<int64_t>(data.size())) && COffs3(data.data(), static_cast<int64_t>(data.size())).isValid() ? 0 : 1;
}
