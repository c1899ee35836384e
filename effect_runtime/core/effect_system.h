// Start and end of the particle-effect library: the caller's header check, the
// allocator it allocates through, and the system table.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t kEffectHeaderVersion = 0x102002;
constexpr int32_t kEffectTypeSizeCount = 5;

// The caller's view of the library's types: a version word and the sizes of
// its 2-, 4-, 8-, 16- and 24-byte types.
struct EffectHeader {
  uint32_t version;
  uint32_t typeSizes[kEffectTypeSizeCount];
};
static_assert(sizeof(EffectHeader) == 24);

// The header a caller built against this library.
EffectHeader EffectCurrentHeader();
// True when the header's version is 0x102002 and its sizes are 2, 4, 8, 16, 24.
bool EffectHeaderCheck(const EffectHeader& header);

// Memory of the effect library.
class EffectAllocator {
public:
  virtual ~EffectAllocator() = default;
  virtual void* allocate(std::size_t size, std::size_t alignment) = 0;
  virtual void release(void* pointer) = 0;
};

// Installs the allocator the library uses (null uninstalls).
void EffectSetAllocator(EffectAllocator* allocator);
EffectAllocator* EffectGetAllocator();
// Starts the library with room for `systemCount` effect systems. False without
// an allocator, for a count below 1, when already started, or when the allocation fails.
bool EffectSystemStart(int32_t systemCount);
// Ends the library and frees its table; nothing when not started.
void EffectSystemEnd();
bool EffectSystemStarted();
int32_t EffectSystemCapacity();
