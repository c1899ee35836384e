// The packed fix-up tables of a cluster file: byte streams in which the
// pointer, array and pointer-array fix-ups of every instance list are written
// in groups that share values, and the decoders that expand one list's part of
// such a stream into fixed-size records.
#pragma once

#include <cstdint>

#include "engine/core/result.h"

namespace Radad::PSerialization::PBinary {

// Bit 31 of m_member: the low 31 bits are a byte offset in the object rather
// than a member index.
constexpr uint32_t kFixupMemberIsOffset = 0x80000000u;
// m_userFixupIndex of a pointer that targets an object of the cluster.
constexpr uint32_t kNoUserFixup = 0xFFFFFFFFu;

// One pointer to restore: the member (and element) of a source object and
// either an object of the cluster or a user fix-up.
struct PPointerFixup {
  uint32_t m_member;             // member index, or byte offset with bit 31 set
  uint32_t m_objectIndex;        // slot of the object that holds the pointer
  uint32_t m_targetObjectIndex;  // slot in the target list
  uint32_t m_targetListIndex;    // list in the cluster's list order
  uint32_t m_targetOffset;       // byte offset inside the target
  uint32_t m_elementIndex;       // which pointer of a member holding several
  uint32_t m_userFixupIndex;     // user fix-up number, or kNoUserFixup
};
static_assert(sizeof(PPointerFixup) == 28);

// One array to point at its elements in the list's array data.
struct PArrayFixup {
  uint32_t m_member;
  uint32_t m_objectIndex;
  uint32_t m_elementCount;
  uint32_t m_dataOffset;  // of the first element, from the start of the list's array data
};
static_assert(sizeof(PArrayFixup) == 16);

// One block of pointers to give storage; the fourth field is decoded and unused.
struct PPointerArrayFixup {
  uint32_t m_member;
  uint32_t m_objectIndex;
  uint32_t m_elementCount;
  uint32_t m_dataOffset;
};
static_assert(sizeof(PPointerArrayFixup) == 16);

// The reading position in one packed table. The lists of a table are decoded
// one after another with the same cursor.
struct PPackedFixupCursor {
  const uint8_t* m_begin = nullptr;     // the table's first byte (for messages)
  const uint8_t* m_position = nullptr;  // the next byte to read
  const uint8_t* m_end = nullptr;       // one past the table's last byte
};

// Decodes the recordCount pointer fix-ups of one list of objectCount objects
// into records and leaves the cursor after the bytes consumed. 6 when the
// stream ends early or would make more or other records than the list has
// (nothing is read outside the table or written past the records).
PResult unpackPointerFixups(PPackedFixupCursor& cursor, PPointerFixup* records, uint32_t recordCount,
                            uint32_t objectCount);
// The same for array fix-ups.
PResult unpackArrayFixups(PPackedFixupCursor& cursor, PArrayFixup* records, uint32_t recordCount,
                          uint32_t objectCount);
// The same for pointer-array fix-ups, which are packed like array fix-ups.
PResult unpackArrayFixups(PPackedFixupCursor& cursor, PPointerArrayFixup* records, uint32_t recordCount,
                          uint32_t objectCount);

} // namespace Radad::PSerialization::PBinary
