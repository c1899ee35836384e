// The records of a ".radad" cluster file and the checked reader of them.
//
// A file holds clusters back to back; each is a header, a packed namespace
// (every class and data member its objects use), instance-list headers, the
// instance data, user fix-ups, header-class children, three packed fix-up
// tables and raw GPU sections. Every field is a 32-bit word in the file's one
// byte order; a file whose marker reads byte-swapped has its header, namespace
// tables, list headers, user fix-up and header-class records swapped here
// (object data is swapped later, member by member, through the classes).
//
// Files come from patch packs and mods as well as from the build, so the
// reader trusts nothing: every index and offset is checked against the table
// or section it points into, and every size is computed in 64 bits. What it
// hands on is safe to index without further range checks.
#pragma once

#include <cstdint>

#include "engine/core/result.h"

namespace Radad {

class PClassDescriptor;

constexpr uint32_t kClusterMarker = 0x50485952;
constexpr uint32_t kClusterPlatformD3D11 = 0x44583131;
constexpr uint32_t kClusterPhysicsNone = 0;
constexpr uint32_t kClusterPhysicsKit = 0x48564F4B;
constexpr uint32_t kPackedNamespaceMark = 0x01020304;
constexpr uint32_t kClusterHeaderBaseSize = 72;
constexpr uint32_t kClusterHeaderSize = 84;

// The header without the Direct3D 11 extension.
struct PClusterHeaderBase {
  uint32_t m_radadMarker;
  uint32_t m_size;
  uint32_t m_packedNamespaceSize;
  uint32_t m_platformID;
  uint32_t m_instanceListCount;
  uint32_t m_arrayFixupSize;
  uint32_t m_arrayFixupCount;
  uint32_t m_pointerFixupSize;
  uint32_t m_pointerFixupCount;
  uint32_t m_pointerArrayFixupSize;
  uint32_t m_pointerArrayFixupCount;
  uint32_t m_pointersInArraysCount;
  uint32_t m_userFixupCount;
  uint32_t m_userFixupDataSize;
  uint32_t m_totalDataSize;
  uint32_t m_headerClassInstanceCount;
  uint32_t m_headerClassChildCount;
  uint32_t m_physicsEngineID;
  // The reflected class, registered by PUtilitySerialization::initialise.
  static PClassDescriptor& staticClassDescriptor();
};
static_assert(sizeof(PClusterHeaderBase) == kClusterHeaderBaseSize);

// The Direct3D 11 extension: the GPU section sizes.
struct PClusterHeaderD3D11 : PClusterHeaderBase {
  uint32_t m_indexBufferSize;
  uint32_t m_vertexBufferSize;
  uint32_t m_maxTextureBufferSize;  // the largest single texture; 0 = no texture section
  static PClassDescriptor& staticClassDescriptor();
};
static_assert(sizeof(PClusterHeaderD3D11) == kClusterHeaderSize);

// Files describe their header through this class; the loader reads the
// stored header through that description.
struct PClusterHeader : PClusterHeaderD3D11 {
  static PClassDescriptor& staticClassDescriptor();
};
static_assert(sizeof(PClusterHeader) == kClusterHeaderSize);

// The 32-byte head of the packed namespace.
struct PPackedNamespaceHead {
  uint32_t m_mark;
  uint32_t m_totalSize;
  uint32_t m_typeCount;
  uint32_t m_classCount;
  uint32_t m_memberCount;
  uint32_t m_stringSize;
  uint32_t m_reserved;
  uint32_t m_defaultValueSize;
};
static_assert(sizeof(PPackedNamespaceHead) == 32);

// A non-class value type used by members, by name.
struct PPackedTypeEntry {
  uint32_t m_nameOffset;
};
static_assert(sizeof(PPackedTypeEntry) == 4);

// Class entry flag bits.
constexpr uint32_t kPackedClassDynamic = 0x1;
constexpr uint32_t kPackedClassHeader = 0x4;
// Bits 0-27 of the size field.
constexpr uint32_t kPackedClassSizeMask = 0x0FFFFFFF;

struct PPackedClassEntry {
  uint32_t m_superClassIndex;  // 1-based; 0 = none
  uint32_t m_size;             // bits 0-27: object size in the file
  uint32_t m_nameOffset;
  uint32_t m_dataMemberCount;  // own members, consecutive in the member table
  uint32_t m_offsetFromParent;
  uint32_t m_offsetToBase;
  uint32_t m_offsetToBaseInAllocatedBlock;
  uint32_t m_flags;
  uint32_t m_defaultValuesOffset;  // 1-based in the default-value data; 0 = none
  uint32_t fileSize() const { return m_size & kPackedClassSizeMask; }
};
static_assert(sizeof(PPackedClassEntry) == 36);

struct PPackedDataMemberEntry {
  uint32_t m_nameOffset;
  uint32_t m_typeIndex;  // combined: < T a type entry, T none, > T class entry (value - T)
  uint32_t m_offset;
  uint32_t m_elementSize;
  uint32_t m_flags;
  uint32_t m_elementCount;  // fixed arrays; below 2 means one element
  uint32_t layoutCount() const { return m_elementCount < 2 ? 1 : m_elementCount; }
};
static_assert(sizeof(PPackedDataMemberEntry) == 24);

struct PInstanceListHeader {
  uint32_t m_classID;  // 1-based class entry
  uint32_t m_count;
  uint32_t m_size;  // objects + arrays; skipped whole for an unknown class
  uint32_t m_objectsSize;
  uint32_t m_arraysSize;
  uint32_t m_pointersInArraysCount;
  uint32_t m_arrayFixupCount;
  uint32_t m_pointerFixupCount;
  uint32_t m_pointerArrayFixupCount;
  static PClassDescriptor& staticClassDescriptor();
};
static_assert(sizeof(PInstanceListHeader) == 36);

// Registers the reflected header classes (PClusterHeaderBase,
// PClusterHeaderD3D11, PClusterHeader, PInstanceListHeader) with their member
// records in the global namespace and the class lookup;
// unregisterClusterHeaderClasses takes them out again and frees the member
// records. Both run while no load runs (serialization start and end).
void registerClusterHeaderClasses();
void unregisterClusterHeaderClasses();

// An object the cluster does not contain, made or named from bytes at load time.
struct PUserFixup {
  uint32_t m_typeIndex;  // combined numbering
  uint32_t m_size;
  uint32_t m_offset;  // in the user fix-up data
};
static_assert(sizeof(PUserFixup) == 12);

constexpr uint32_t kHeaderChildUntouched = 0x2;

struct PHeaderClassChild {
  uint32_t m_typeIndex;  // combined numbering
  uint32_t m_offset;     // inside the header object, file layout
  uint32_t m_flags;
  uint32_t m_elementCount;
};
static_assert(sizeof(PHeaderClassChild) == 16);

// The unpacked fix-up records (pointer, array, pointer-array) and their
// decoder live in packed_fixup.h.

// Reverses the bytes of count 32-bit words in place.
void swapWords(void* words, uint64_t count);

// ---- Header ----

// Checks the 84 bytes read at a cluster's start: the marker (swapping every
// field when it reads swapped), the platform and physics ids, a header size of
// at least 72 in whole words and a packed namespace long enough for the head
// and for the bytes a short header leaves to it. The stored header's fields are copied
// out in host order; fields a short header lacks are 0. 0 or 6.
PResult readClusterHeader(const uint8_t (&bytes)[kClusterHeaderSize], PClusterHeader& header, bool& swapped);

// ---- Packed namespace ----

// The checked tables of a packed namespace (pointers into the caller's buffer).
struct PPackedNamespace {
  const PPackedNamespaceHead* m_head = nullptr;
  const PPackedTypeEntry* m_types = nullptr;
  const PPackedClassEntry* m_classes = nullptr;
  const PPackedDataMemberEntry* m_members = nullptr;
  const char* m_strings = nullptr;
  const uint8_t* m_defaultValues = nullptr;
  uint32_t m_typeCount = 0;
  uint32_t m_classCount = 0;
  uint32_t m_memberCount = 0;
  uint32_t m_stringSize = 0;
  uint32_t m_defaultValueSize = 0;

  // The class entry of a 1-based index (null for 0 or out of range).
  const PPackedClassEntry* classEntry(uint32_t index) const {
    return index >= 1 && index <= m_classCount ? &m_classes[index - 1] : nullptr;
  }
  // A name in the string table (checked to end inside it).
  const char* string(uint32_t offset) const { return m_strings + offset; }
  // The class entry a combined type index names, or null (a type entry or none).
  const PPackedClassEntry* classOfTypeIndex(uint32_t typeIndex) const {
    return typeIndex > m_typeCount ? classEntry(typeIndex - m_typeCount) : nullptr;
  }
  // The default values of a class entry in the file layout, or null.
  const uint8_t* defaultValuesOf(const PPackedClassEntry& entry) const {
    return entry.m_defaultValuesOffset != 0 ? m_defaultValues + (entry.m_defaultValuesOffset - 1) : nullptr;
  }
};

// Swaps the namespace (when the file is swapped: head, types, classes,
// members; strings and default values stay) and checks it: the mark, the total
// against the sum of the tables, every name offset (ending inside the string
// table), super-class indices (in range, no cycle), the member ranges of the
// classes covering the member table, type indices, member extents inside
// their class, super-class parts and base offsets inside the class, objects
// embedded by value inside their member, and default values inside the
// default-value data. 0, 6, or 13 when the scratch tables cannot be had.
// The buffer must be 4-aligned.
PResult readPackedNamespace(uint8_t* bytes, uint32_t size, bool swapped, PPackedNamespace& ns);

// ---- Instance-list headers ----

// Swaps (when the file is swapped) and checks the list headers against the
// namespace and the cluster header: a class id in 1..C, m_size equal to
// objects + arrays, the objects holding m_count file objects (at most one for
// a header class), and per-table fix-up counts adding up to no more than the
// header's totals. 0 or 6.
PResult readInstanceListHeaders(PInstanceListHeader* lists, uint32_t count, bool swapped, const PPackedNamespace& ns,
                                const PClusterHeader& header);

// ---- User fix-ups ----

// Swaps (when the file is swapped) and checks the records: a combined type
// index naming a type or class entry, and data inside the user fix-up data. 0 or 6.
PResult readUserFixups(PUserFixup* records, uint32_t count, uint32_t dataSize, bool swapped,
                       const PPackedNamespace& ns);

// ---- Header-class children ----

// Swaps (when the file is swapped) and checks the child counts and records:
// one count per list of a header class, in list order, adding up to the
// record count; each record's type index names a type or class entry and its
// data starts inside the header object (for a class child, all of its file
// objects end inside it). 0 or 6.
PResult readHeaderClassChildren(uint32_t* counts, uint32_t countEntries, PHeaderClassChild* children,
                                uint32_t childCount, bool swapped, const PPackedNamespace& ns,
                                const PInstanceListHeader* lists, uint32_t listCount);

// ---- Checked size arithmetic ----

// a + b and a * b in 64 bits; false on overflow (result unchanged).
bool checkedAdd(uint64_t a, uint64_t b, uint64_t& result);
bool checkedMul(uint64_t a, uint64_t b, uint64_t& result);

// ---- A whole cluster in memory ----

// A cluster found and checked in a memory image: offsets from the image
// start, and host-order copies of the namespace and record tables (owned).
struct PClusterImage {
  PClusterImage() = default;
  ~PClusterImage();
  PClusterImage(const PClusterImage&) = delete;
  PClusterImage& operator=(const PClusterImage&) = delete;

  PClusterHeader m_header{};
  bool m_swapped = false;
  uint64_t m_start = 0;           // header start
  uint64_t m_namespaceStart = 0;  // header start + stored header size
  PPackedNamespace m_namespace;
  PInstanceListHeader* m_lists = nullptr;
  uint64_t m_listDataStart = 0;  // section 4
  PUserFixup* m_userFixups = nullptr;
  uint64_t m_userFixupDataStart = 0;
  uint32_t* m_headerChildCounts = nullptr;
  uint32_t m_headerChildCountEntries = 0;
  PHeaderClassChild* m_headerChildren = nullptr;
  uint64_t m_pointerArrayFixupStart = 0;
  uint64_t m_pointerFixupStart = 0;
  uint64_t m_arrayFixupStart = 0;
  uint64_t m_indexBufferStart = 0;
  uint64_t m_vertexBufferStart = 0;
  // Where the texture section starts: the cluster's end only when it has no
  // textures (the loader's next offset is where the next cluster starts).
  uint64_t m_end = 0;
  PClusterHeader m_storedHeader{};  // the header as stored (host order), before any re-reading
  uint8_t* m_ownedNamespace = nullptr;  // the namespace copy
  uint8_t* m_owned = nullptr;  // the record tables, one engine allocation
};

// Reads the cluster at offset of an image and checks every section: 0, 6 for
// invalid data, 9 when a section runs past the image, 13 out of memory. The
// texture section is not checked here: its length follows from the texture
// objects, and m_end is where it starts. The image is not changed.
PResult readClusterImage(const uint8_t* image, uint64_t imageSize, uint64_t offset, PClusterImage& cluster);

// readClusterImage in two steps, so that a loader can replace m_header (read
// through the file's own description of the header class) in between:
// readClusterHead reads and checks the header and the packed namespace;
// readClusterSections the rest, sized by m_header, which must still agree
// with the stored header on the marker, the header and namespace sizes and
// the platform id (else 6).
PResult readClusterHead(const uint8_t* image, uint64_t imageSize, uint64_t offset, PClusterImage& cluster);
PResult readClusterSections(const uint8_t* image, uint64_t imageSize, PClusterImage& cluster);

} // namespace Radad
