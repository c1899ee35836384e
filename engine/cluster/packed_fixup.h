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
// An "each object" group of pointer fix-ups that unpackPointerFixupsCompact
// keeps compact: one record per object of the list, object i's first, alike
// but for the target object index, which m_targets[i] holds.
struct PPointerFixupGroup {
  PPointerFixup m_pattern;     // the records' fields; m_objectIndex and m_targetObjectIndex unused
  uint32_t m_recordsBefore;    // records written to the sink's m_records before the group
  uint32_t m_count;            // records of the group
  const uint32_t* m_targets;   // in the sink's m_targets
  uint32_t m_largestTarget;    // the largest of them (when the list decoded)
};

// Where unpackPointerFixupsCompact puts one list's pointer fix-ups.
struct PPointerFixupSink {
  PPointerFixup* m_records = nullptr;     // room for every record of the list
  uint32_t* m_targets = nullptr;          // room for every record of the list
  PPointerFixupGroup* m_groups = nullptr;
  uint32_t m_groupRoom = 0;
  uint32_t m_recordCount = 0;             // out: records written to m_records
  uint32_t m_groupCount = 0;              // out: groups written to m_groups
};

// unpackPointerFixups that keeps the "each object" groups whose records differ
// only in the target object index (no element index, user fix-up or target
// offset; one target list) as groups, while there is room for them; every
// other record goes to m_records. The result, the messages and the cursor are
// those of unpackPointerFixups, and its records are these, each group's put
// back in at its place. Quiet: a list that would print a message fails (6)
// without printing anything.
PResult unpackPointerFixupsCompact(PPackedFixupCursor& cursor, PPointerFixupSink& sink, uint32_t recordCount,
                                   uint32_t objectCount, bool quiet = false);
// An "each object" group of array fix-ups that unpackArrayFixupsCompact keeps
// compact: one record per object of the list, object i's first, alike but for
// the element count and data offset, which m_values[2 * i] and
// m_values[2 * i + 1] hold.
struct PArrayFixupGroup {
  uint32_t m_member;
  uint32_t m_recordsBefore;  // records written to the sink's m_records before the group
  uint32_t m_count;          // records of the group
  const uint32_t* m_values;  // in the sink's m_values
  uint32_t m_largestCount;   // the largest element count and data offset (when the list decoded)
  uint32_t m_largestOffset;
};

// Where unpackArrayFixupsCompact puts one list's array fix-ups.
struct PArrayFixupSink {
  PArrayFixup* m_records = nullptr;  // room for every record of the list
  uint32_t* m_values = nullptr;      // room for two values per record of the list
  PArrayFixupGroup* m_groups = nullptr;
  uint32_t m_groupRoom = 0;
  uint32_t m_recordCount = 0;        // out: records written to m_records
  uint32_t m_groupCount = 0;         // out: groups written to m_groups
};

// unpackArrayFixups that keeps the "each object" groups with an element count
// and a data offset per record as groups, while there is room for them, like
// unpackPointerFixupsCompact.
PResult unpackArrayFixupsCompact(PPackedFixupCursor& cursor, PArrayFixupSink& sink, uint32_t recordCount,
                                 uint32_t objectCount, bool quiet = false);
// The same for array fix-ups (quiet as above).
PResult unpackArrayFixups(PPackedFixupCursor& cursor, PArrayFixup* records, uint32_t recordCount,
                          uint32_t objectCount, bool quiet = false);
// The same for pointer-array fix-ups, which are packed like array fix-ups.
PResult unpackArrayFixups(PPackedFixupCursor& cursor, PPointerArrayFixup* records, uint32_t recordCount,
                          uint32_t objectCount);

} // namespace Radad::PSerialization::PBinary
