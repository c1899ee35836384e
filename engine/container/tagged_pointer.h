// Tagged character pointers: one pointer-sized word, 0 for none. Bit 0 set
// marks characters the holder does not own (they lie in loaded data); bit 0
// clear is an engine allocation owned by the holder. Owned copies are made
// with alignment 2 and borrowed characters must lie at even addresses, so the
// tag bit is never part of an address.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/result.h"

namespace Radad {

constexpr uintptr_t kNotOwnedTag = 1;

// The address proper of a tagged word.
inline const char* taggedAddress(uintptr_t word) { return reinterpret_cast<const char*>(word & ~kNotOwnedTag); }
// Whether the word holds characters owned by its holder.
inline bool isOwnedTaggedWord(uintptr_t word) { return word != 0 && (word & kNotOwnedTag) == 0; }

// Frees the pointed-to memory unless the word is 0 or tagged; the slot keeps its value.
void releaseTaggedPointer(uintptr_t* slot);
// As releaseTaggedPointer, then stores the new word.
void resetTaggedPointer(uintptr_t* slot, uintptr_t word);
// New engine allocation (alignment 2) holding a copy of length bytes; null for
// a null source or when the allocation fails.
void* duplicateMemory(const void* source, std::size_t length);

// A string held through one tagged word. Plain data: the owner releases an
// owned buffer itself (releaseString), as loaded objects hold these in place.
class PString {
public:
  // The characters (tag removed), or null.
  const char* c_str() const { return taggedAddress(m_buffer); }
  // Points at characters in loaded data without owning them. 20 when the
  // address is odd (bit 0 is the tag; writers of string data keep strings
  // 2-aligned); the string is unchanged then. The previous owned buffer is released.
  PResult setBorrowed(const char* characters);

  uintptr_t m_buffer = 0;
};

static_assert(sizeof(PString) == 8);

} // namespace Radad
