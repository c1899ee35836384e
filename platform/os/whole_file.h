// Reading a whole file into memory, for the program's and the tools' readers
// of traces, tables, clusters and pack inputs. Only regular files are read,
// and only up to a limit the caller states: a path naming a folder, a device
// (/dev/zero never ends) or a pipe, or a file larger than the caller can use,
// is refused before anything is allocated for it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Platform::Os {

enum class ReadFileResult : int32_t {
  Ok = 0,
  CannotOpen = 1,      // missing, or no permission
  NotRegularFile = 2,  // a folder, a device, a pipe or a socket
  TooLarge = 3,        // more than the limit
  ReadFailed = 4,      // a read error
};

// Reads the regular file at path into bytes (replacing them): Ok, or the
// failure with bytes empty and *message (when given) saying what was wrong,
// the path included. A file is TooLarge when it holds more than limit bytes,
// by its size or by what its reads give (files of /proc report size 0).
ReadFileResult readWholeFile(const char* path, uint64_t limit, std::vector<uint8_t>* bytes, std::string* message);

} // namespace Platform::Os
