// Feeds arbitrary bytes to the packed fix-up decoders. The first bytes choose
// the decoder, the list's object count and the record counts of a few lists;
// the rest is the packed table, decoded list after list with one cursor as
// the loader does. The table and the records lie in heap blocks of exactly
// their size, so any read or write past them is an address-sanitizer report.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "engine/cluster/packed_fixup.h"

// The decoders report unknown group kinds through the engine's message
// output; the fuzzer drops them instead of linking the engine core.
namespace Radad {
int32_t ttyPrintf(uint32_t, const char*, ...) {
  return 0;
}
} // namespace Radad

namespace {

using namespace Radad::PSerialization::PBinary;

uint32_t readSmall(const uint8_t*& data, size_t& size, uint32_t limit) {
  if (size < 2)
    return 0;
  const uint32_t value = static_cast<uint32_t>(data[0] | (data[1] << 8)) % (limit + 1);
  data += 2;
  size -= 2;
  return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1)
    return 0;
  const uint8_t mode = data[0];
  ++data;
  --size;
  constexpr int kLists = 3;
  uint32_t objects[kLists];
  uint32_t records[kLists];
  uint32_t total = 0;
  for (int i = 0; i < kLists; ++i) {
    // Mostly small lists; sometimes around the one-byte index limit of 256.
    objects[i] = readSmall(data, size, (mode & 0x80) != 0 ? 600 : 40);
    records[i] = readSmall(data, size, 64);
    total += records[i];
  }
  auto table = std::make_unique<uint8_t[]>(size == 0 ? 1 : size);
  if (size != 0)
    std::memcpy(table.get(), data, size);
  PPackedFixupCursor cursor{table.get(), table.get(), table.get() + size};

  const bool pointers = (mode & 1) != 0;
  auto pointerRecords = std::make_unique<PPointerFixup[]>(pointers ? total : 0);
  auto arrayRecords = std::make_unique<PArrayFixup[]>(pointers ? 0 : total);
  uint32_t done = 0;
  for (int i = 0; i < kLists; ++i) {
    const uint8_t* before = cursor.m_position;
    const Radad::PResult result =
        pointers ? unpackPointerFixups(cursor, pointerRecords.get() + done, records[i], objects[i])
                 : unpackArrayFixups(cursor, arrayRecords.get() + done, records[i], objects[i]);
    if (cursor.m_position < before || cursor.m_position > cursor.m_end)
      __builtin_trap();  // the cursor must stay inside the table
    if (records[i] == 0 && cursor.m_position != before)
      __builtin_trap();  // a list without records consumes nothing
    if (result != 0)
      break;
    done += records[i];
  }
  return 0;
}
