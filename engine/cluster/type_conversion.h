// Conversions of loaded members whose built-in scalar type differs between a
// cluster file and the running program: a table of one function per (file
// type, run-time type) pair over the twelve built-in scalar types. Each
// function converts the member of every object of a class in one call.
#pragma once

#include <cstdint>

namespace Radad {
class PType;
}

namespace Radad::PSerialization {

// The objects a member copy covers and how far apart they lie.
struct PConversionJob {
  uint32_t m_count;              // objects
  uint32_t m_sourceStride;       // object size in the file
  uint32_t m_destinationStride;  // object size at run time
};

// Where the member lies in a file object and in a run-time object.
struct PConversionMember {
  uint32_t m_sourceOffset;
  uint32_t m_destinationOffset;
};

// Reads one value per object at source + member source offset + i * source
// stride and writes it, converted, at the matching destination place.
using PTypeConversionFunction = void (*)(const void* source, void* destination, const PConversionJob& job,
                                         const PConversionMember& member);

// The conversion from the file's type to the run-time type (types compared by
// identity), or null when the pair is not two built-in scalar types. Fills
// the table on first use; safe to call from several loads at once.
PTypeConversionFunction findTypeConversion(const PType* source, const PType* destination);

// Fills the table with its 144 entries unless it is filled already.
void registerBuiltinTypeConversions();

// Empties the table; the next lookup fills it again. Must not run while a
// cluster is being loaded.
void clearTypeConversions();

// Copies one byte per object from the member's file offset to its run-time offset.
void copySingleByteMember(const void* source, void* destination, const PConversionJob& job,
                          const PConversionMember& member);

} // namespace Radad::PSerialization
