// String and count helpers that the data members and the containers share.
// Slots are tagged words (see tagged_pointer.h).
#pragma once

#include <cstdint>

namespace Radad {

// The count held in an array's count word, without the borrowed-storage bit.
uint32_t arrayCountOf(const uint32_t* countWord);

// Stores into a fresh slot: null for an empty source (0 or a bare tag bit),
// else a new owned copy (alignment 2) of the source's characters. The slot's
// previous value is overwritten, not released. False when the copy cannot be
// allocated (the slot then holds null).
bool assignString(uintptr_t* destination, uintptr_t source);

// Frees the characters when the slot holds an owned pointer; the slot keeps its value.
void releaseString(uintptr_t* slot);

// Gives each of count destination slots a new owned copy of its source string
// (null for an empty source). A null destination array is skipped. False when
// a copy could not be allocated (that slot holds null).
bool duplicateStringArray(uintptr_t* destination, const uintptr_t* source, uint32_t count);

// Releases each of count strings as releaseString does, then frees the array
// itself with engineFree; a null array does nothing.
void freeStringArray(uintptr_t* array, uint32_t count);

// Stores a new owned copy of text in the slot (null clears it), releasing the
// slot's owned string first: 0, or 13 when the copy cannot be allocated (the
// slot then holds null).
uint32_t setStringMember(uintptr_t* slot, const char* text);

// A copy of text (with its terminator) in engine memory; null when it cannot
// be allocated.
char* copyText(const char* text);

// Replaces the owned text at *slot (engine memory or null) by a copy of text
// (null clears it) and frees the old one: true; false, the slot unchanged,
// when the copy cannot be allocated.
bool replaceOwnedText(char** slot, const char* text);

} // namespace Radad
