// Descriptors of the engine's container and string classes: PString, the
// common PArray types and PSharray<PString>.
#pragma once

#include <cstdint>

#include "engine/container/array.h"
#include "engine/container/sharray.h"
#include "engine/container/tagged_pointer.h"
#include "engine/core/result.h"

namespace Radad {

class PClassDescriptor;

// The descriptor of PString ("PString"): one tagged character word, member "m_buffer".
PClassDescriptor& stringClassDescriptor();

// The descriptors of PArray<PUInt8>, PArray<PString> and PArray<PUInt32>:
// PClassDescriptorConcrete<PArray<E>>::getInstance (array_descriptor.h) under
// their usual names. Null asks without naming; the first name given wins.
// A PString array's value copy copies every string, and destruction in place
// frees owned strings.
PClassDescriptor& byteArrayDescriptor(const char* name = "PArray<PUInt8>");
PClassDescriptor& stringArrayDescriptor(const char* name = "PArray<PString>");
// Frees the owned strings and storage of an owned array (a borrowed one is left as it is).
void releaseStringArrayElements(PArray<PString>& array);
PClassDescriptor& wordArrayDescriptor(const char* name = "PArray<PUInt32>");
// The descriptor of PSharray<PString>, built the same way ("m_u", then "m_count").
PClassDescriptor& stringSharrayDescriptor(const char* name = "PSharray<PString>");

// PArray<PUInt8> byte storage: resizeBytes keeps the common prefix in a new
// block of n bytes (nothing changes when the count already is n),
// reallocateBytes gives the array a new block without keeping the content.
// Both take the block as owned storage and free old owned storage; 13 when
// the block cannot be allocated (the array is unchanged); n = 0 empties it.
PResult resizeBytes(PArray<uint8_t>& array, uint32_t count);
PResult reallocateBytes(PArray<uint8_t>& array, uint32_t count);

// PSharray<PString> storage: 0 strings no storage, 1 inline in the pointer
// slot, more an engine array of string pointers (alignment 8).
// resize copies min(n, old) strings into new storage, the rest null, then
// replaces the storage (13 when it cannot be allocated).
PResult resizeStrings(PSharray<PString>& array, uint32_t count);
// n < 0: 5; n = 1: the string is copied into the inline slot; otherwise the
// array borrows the pointer array.
PResult setStringElements(PSharray<PString>& array, PString* elements, int32_t count);
// Frees the owned strings and the owned array; count and pointer end 0.
void releaseStrings(PSharray<PString>& array);
// destination takes copies of source's strings (an inline string, or a new array).
PResult assignStrings(PSharray<PString>& destination, const PSharray<PString>& source);
// The element pointer: stored array above 1, the inline slot for 1, null for 0.
PString* stringElements(PSharray<PString>& array);

} // namespace Radad
