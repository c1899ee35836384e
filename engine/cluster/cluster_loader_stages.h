// The stages of a cluster load, shared by the loader's files: the resolution
// tables built from the file's namespace (type, class and member records with
// the copy plans), what a load keeps per list, and the load itself. Each stage
// lives in a file of its own:
//   cluster_loader.cpp          the entry points, the resolution tables and the stored header
//   cluster_loader_classes.cpp  class matching, copy plans, dynamic classes, object conversion
//   cluster_loader_objects.cpp  the instance lists, their objects and the fix-ups
//   cluster_loader_members.cpp  the member a fix-up names (by index or byte offset)
//   cluster_loader_finish.cpp   the finishing steps after the GPU sections
// Only the loader includes this header.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/cluster/cluster.h"
#include "engine/cluster/cluster_format.h"
#include "engine/cluster/instance_list.h"
#include "engine/cluster/packed_fixup.h"
#include "engine/cluster/type_conversion.h"
#include "engine/memory/allocation.h"
#include "engine/reflection/class_descriptor.h"
#include "engine/reflection/container_classes.h"
#include "engine/reflection/data_member.h"

namespace Radad::PSerialization::PBinary::Loader {

// Embedded objects nest no deeper than this (the namespace reader already
// refuses classes that contain themselves; this bounds the recursion anyway).
constexpr uint32_t kMaxEmbeddingDepth = 32;

enum class CopyOp : uint8_t {
  None,        // no run-time member, or a type that cannot be copied: the default stays
  Pointer,     // restored by the fix-ups
  Embedded,    // an object of a class, converted member by member
  Bytes,       // copyBytes bytes per object
  SingleByte,  // one byte per object
  Convert,     // a built-in scalar conversion
};

struct ClassRecord;

struct TypeRecord {
  const PPackedTypeEntry* m_entry = nullptr;
  PType* m_runtime = nullptr;
  const char* m_name = nullptr;
};

struct MemberRecord {
  ClassRecord* m_owner = nullptr;
  const PPackedDataMemberEntry* m_entry = nullptr;
  PClassDataMember* m_runtime = nullptr;
  const char* m_name = nullptr;
  const PType* m_type = nullptr;          // the file type's run-time type (a class for a class entry)
  ClassRecord* m_typeClass = nullptr;     // the class record when the file type is a class entry
  CopyOp m_op = CopyOp::None;
  PTypeConversionFunction m_convert = nullptr;
  uint32_t m_copyBytes = 0;
  bool m_emptyContainer = false;  // an embedded container: starts empty, only array fix-ups fill it
};

struct ClassRecord {
  ClassRecord* m_super = nullptr;
  const PPackedClassEntry* m_entry = nullptr;
  PClassDescriptor* m_runtime = nullptr;
  const char* m_name = nullptr;
  MemberRecord* m_members = nullptr;
  uint32_t m_memberCount = 0;
  const uint8_t* m_defaults = nullptr;
};

inline bool isRootClass(const PClassDescriptor* cls) { return cls != nullptr && cls->hasFlags(kClassBaseRoot); }

// The lists a load makes have no free slots yet, so an index addresses its
// object directly (no walk of the free chain); null past the list.
inline uint8_t* loadedObject(const PInstanceList& list, uint32_t index) {
  return index < list.m_capacity ? list.m_firstBase + uint64_t{index} * list.m_class->m_size : nullptr;
}

// The engine's container classes: a count word and element storage that only
// array fix-ups may set. A count taken from the file would describe elements
// the null storage does not have.
inline bool isContainerClass(const PClassDescriptor* cls) {
  return cls != nullptr && (cls == &byteArrayDescriptor(nullptr) || cls == &stringSharrayDescriptor(nullptr));
}

// A member's offset from its owner's base: fieldAddress without the calls.
inline int64_t fieldOffset(const PClassDataMember& member) { return member.m_offset - member.m_owner->m_offsetToBase; }

// One load's view of the file: its checked sections and the resolution tables.
// What a load keeps per list of the file besides the instance list.
struct ListState {
  uint64_t m_objectArea = 0;  // bytes before the array data: the objects (a header object with its children)
  uint32_t m_childFirst = 0;  // a header object's child records
  uint32_t m_childCount = 0;
  uint32_t m_classSize = 0;   // the object size the list's storage was laid out for
  bool m_header = false;
  // The list's pointer (array) fix-ups were written with its objects as they
  // were converted; the passes only move past them to this table position.
  bool m_earlyPointers = false;
  bool m_earlyArrays = false;
  const uint8_t* m_pointerEnd = nullptr;
  const uint8_t* m_arrayEnd = nullptr;
};

// An array fix-up group written with the objects: object k's element count
// and data offset are m_values[2 * k] and m_values[2 * k + 1].
struct EarlyArrayRun {
  const uint32_t* m_values = nullptr;
  int64_t m_fieldAt = 0;  // of the array field from an object's base
};

constexpr uint64_t kChildNotPlaced = ~uint64_t{0};

// A run of pointer fix-ups of one list that all write a whole target object's
// address into the same plain pointer member, checked as a whole.
struct PlainPointerRun {
  const PBinary::PPointerFixup* m_records = nullptr;
  uint32_t m_count = 0;
  uint8_t* m_sourceFirst = nullptr;  // the source list's first object
  int64_t m_slotOffset = 0;          // of the member from an object's base
  uint32_t m_layoutCount = 0;        // pointers the member holds
  uint8_t* m_targets = nullptr;      // the target list's first object, as the member's class points at it
  uint64_t m_targetSize = 0;
  uint32_t m_targetCapacity = 0;

  // Writes the run's record k (checked).
  void write(uint32_t k, uint64_t sourceSize) const {
    const PBinary::PPointerFixup& g = m_records[k];
    uint8_t* const target = m_targets + g.m_targetObjectIndex * m_targetSize;
    std::memcpy(m_sourceFirst + g.m_objectIndex * sourceSize + m_slotOffset + 8 * uint64_t{g.m_elementIndex}, &target,
                8);
  }
};

struct ClassSnapshot;

class ClusterLoad {
public:
  ClusterLoad(const uint8_t* image, uint64_t imageSize, PClusterImage& file, PCluster& cluster)
      : m_image(image), m_imageSize(imageSize), m_file(file), m_ns(file.m_namespace), m_cluster(cluster) {}
  ~ClusterLoad() {
    engineFree(m_early);
    engineFree(m_lists);
    engineFree(m_userObjects);
    engineFree(m_tables);
    engineFree(m_scratch);
    engineFree(m_childPlaces);
  }
  ClusterLoad(const ClusterLoad&) = delete;
  ClusterLoad& operator=(const ClusterLoad&) = delete;

  // Builds the resolution tables, matches the namespace against the program
  // and re-reads the header through the file's own description of it.
  PResult prepare();
  // The objects and their fix-ups, once the sections have been read.
  PResult run();
  // The finishing steps, after the GPU sections: objects constructed, the
  // post-load hooks, re-pointed classes and loaded classes' default values.
  PResult finish();

private:
  PResult readHeaderThroughClass();
  PResult applyHeaderClassChildren();
  PResult finishSteps();
  // Drops (as raw storage, never through their class) the lists of the
  // cluster whose class was in before and is no longer in the cluster; whether any was.
  bool dropListsOfDeletedClasses(const ClassSnapshot& before, ClassSnapshot& after);
  // The header list whose object is at base, or null.
  const ListState* headerListAt(const uint8_t* base, uint32_t& index) const;
  // The base pointer of the child object of the header list's object that
  // starts at the byte offset (file layout) and is a required, or null.
  uint8_t* headerChildAt(uint32_t listIndex, const ClassRecord& cls, uint32_t offset,
                         const PClassDescriptor& required) const;
  PResult buildTables();
  void resolveNames();
  void bindMembers(ClassRecord& cls);
  void checkClass(const ClassRecord& cls) const;
  void planClass(ClassRecord& cls);
  PResult createDynamicClasses();
  void addMissingMembers(ClassRecord& cls);
  PResult loadLists();
  // Fix-ups written while the objects are converted. A list's pointer and
  // array fix-ups are taken early when that changes nothing that can be seen:
  // they decode without a message, every record resolves as a plain run (no
  // message, no failure, nothing read back before the passes would write it),
  // and the lists before it with fix-ups of the kind were taken early too (the
  // tables are read in list order). The passes then move past them.
  void startEarlyFixups();
  void takeEarlyFixups(uint32_t listIndex, const ClassRecord& cls, const PInstanceList& list);
  bool takeEarlyPointers(uint32_t listIndex, const ClassRecord& cls, const PInstanceList& list);
  bool takeEarlyArrays(uint32_t listIndex, const ClassRecord& cls, const PInstanceList& list);
  // Writes the early fix-ups of objects first to first + count - 1.
  void writeEarlyFixups(const PInstanceList& list, uint32_t first, uint32_t count) const;
  void endEarlyFixups();
  PResult applyUserFixups();
  PResult applyPointerArrayFixups();
  PResult applyPointerFixups();
  // One list's decoded pointer fix-ups, its records and compact groups in order.
  PResult applyListPointerFixups(uint32_t listIndex, const PBinary::PPointerFixupSink& sink);
  // Pointer fix-up records of one list, record by record (plain runs written whole).
  PResult applyPointerRecords(uint32_t listIndex, const PBinary::PPointerFixup* records, uint32_t count);
  // A compact group, with the next one when it follows right behind (paired
  // then says it was written too).
  PResult applyPointerGroups(uint32_t listIndex, const PBinary::PPointerFixupGroup& group,
                             const PBinary::PPointerFixupGroup* next, bool& paired);
  PResult applyArrayFixups();
  // The member a fix-up's member reference names in the object at *base (moved
  // to an embedded object when the member lies in one); null when none.
  const MemberRecord* resolveMember(const ClassRecord& cls, uint32_t reference, uint8_t*& base) const;
  // Whether the pointer fix-up starts a plain run (a member by index that
  // holds plain pointers to whole objects of a present list, whose slots do
  // not overlap those of the run before): run then describes it. No messages.
  bool plainPointerRun(const ClassRecord& cls, const PBinary::PPointerFixup& f, uint32_t userFixupCount,
                       const PlainPointerRun& before, PlainPointerRun& run) const;
  // The last plain member-index reference of a fix-up pass: such an index
  // resolves the same for every object; an offset may lead into an embedded object.
  struct MemberCache {
    const MemberRecord* member = nullptr;
    uint32_t reference = 0;
    bool valid = false;
  };
  const MemberRecord* resolveFixupMember(MemberCache& cache, const ClassRecord& cls, uint32_t reference,
                                         uint8_t*& base) const;
  const MemberRecord* findMemberAtOffset(const ClassRecord& cls, uint8_t*& base, uint32_t offset,
                                         const PClassDescriptor* required, uint32_t depth) const;
  uint8_t* arrayData(uint32_t list) const;
  void reportMissingMember(const char* kind, const ClassRecord& cls, uint32_t reference) const;
  void swapFileObjects(const ClassRecord& cls, uint8_t* objects, uint32_t count, uint32_t depth) const;
  void convertObjects(const ClassRecord& cls, const uint8_t* source, uint32_t sourceStride, uint8_t* destination,
                      uint32_t destinationStride, uint32_t count, uint32_t depth) const;
  const char* typeName(uint32_t typeIndex) const;

  const uint8_t* m_image;
  uint64_t m_imageSize;
  PClusterImage& m_file;
  const PPackedNamespace& m_ns;
  PCluster& m_cluster;
  uint8_t* m_tables = nullptr;
  TypeRecord* m_types = nullptr;
  ClassRecord* m_classes = nullptr;
  MemberRecord* m_members = nullptr;
  uint8_t* m_scratch = nullptr;
  PInstanceList** m_lists = nullptr;         // per list of the file; null for skipped lists
  ListState* m_listState = nullptr;          // per list of the file (same allocation as m_lists)
  uint64_t* m_childPlaces = nullptr;         // per header-class child: its offset in the header object
  void** m_userObjects = nullptr;            // resolved user fix-ups
  // Early fix-ups: the buffers, the tables' reading positions, the current list's runs.
  static constexpr uint32_t kMaxEarlyRuns = 64;
  uint8_t* m_early = nullptr;
  PBinary::PPointerFixupSink m_earlySink;
  PBinary::PArrayFixupSink m_earlyArraySink;
  PBinary::PPackedFixupCursor m_earlyPointerCursor{};
  PBinary::PPackedFixupCursor m_earlyArrayCursor{};
  bool m_earlyPointersOn = false;
  bool m_earlyArraysOn = false;
  uint32_t m_earlyPointerRunCount = 0;
  uint32_t m_earlyArrayRunCount = 0;
  uint8_t* m_earlyArrayData = nullptr;  // the current list's array data
  PlainPointerRun m_earlyPointerRuns[kMaxEarlyRuns];
  const uint32_t* m_earlyTargets[kMaxEarlyRuns] = {};
  EarlyArrayRun m_earlyArrayRuns[kMaxEarlyRuns];
};

// A compiled class of the name that belongs directly to the global namespace.
PClassDescriptor* findCompiledClass(const char* name);
// Swaps the elements of a value in place: through a scalar type when it has
// one of the element's size, else by reversing 2, 4 or 8 bytes.
void swapElements(const PType* type, uint8_t* at, uint32_t elementSize, uint32_t count);

} // namespace Radad::PSerialization::PBinary::Loader
