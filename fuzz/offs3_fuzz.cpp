// Feeds arbitrary bytes to the OFS3 reader and runs every lookup over what it
// accepts, nested containers included. The input buffer has exactly the given
// size, so any read past it is an address-sanitizer report.
#include <cstddef>
#include <cstdint>

#include "system/testsupport/offs3_builder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  offs3WalkAll(data, static_cast<int64_t>(size), 3);
  return 0;
}
