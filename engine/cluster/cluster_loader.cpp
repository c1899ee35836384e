#include "engine/cluster/cluster_loader.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

#include "engine/cluster/asset_reference.h"
#include "engine/cluster/cluster.h"
#include "engine/cluster/cluster_format.h"
#include "engine/cluster/gpu_sections.h"
#include "engine/cluster/packed_fixup.h"
#include "engine/cluster/type_conversion.h"
#include "engine/core/tty.h"
#include "engine/memory/allocation.h"
#include "engine/reflection/container_classes.h"
#include "engine/reflection/data_member.h"
#include "engine/reflection/dynamic_class.h"
#include "engine/reflection/namespace.h"
#include "engine/stream/stream.h"
#include "engine/stream/stream_reader_memory.h"
#include "engine/world/world.h"

namespace Radad::PSerialization {

namespace {
std::atomic<bool> g_serializationReady{false};
}

void PUtilitySerialization::initialise() {
  registerClusterHeaderClasses();
  registerBuiltinTypeConversions();
  g_serializationReady.store(true, std::memory_order_release);
}

PResult PUtilitySerialization::terminate() {
  g_serializationReady.store(false, std::memory_order_release);
  clearTypeConversions();
  unregisterClusterHeaderClasses();
  return kResultOk;
}

PResult PUtilitySerialization::initialize() {
  initialise();
  return kResultOk;
}

PUtilitySerialization& PUtilitySerialization::getUtility() {
  static PUtilitySerialization utility;
  return utility;
}

bool PUtilitySerialization::isReady() { return g_serializationReady.load(std::memory_order_acquire); }

namespace PBinary {
namespace {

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

bool isRootClass(const PClassDescriptor* cls) { return cls != nullptr && cls->hasFlags(kClassBaseRoot); }

// The lists a load makes have no free slots yet, so an index addresses its
// object directly (no walk of the free chain); null past the list.
uint8_t* loadedObject(const PInstanceList& list, uint32_t index) {
  return index < list.m_capacity ? list.m_firstBase + uint64_t{index} * list.m_class->m_size : nullptr;
}

// The engine's container classes: a count word and element storage that only
// array fix-ups may set. A count taken from the file would describe elements
// the null storage does not have.
bool isContainerClass(const PClassDescriptor* cls) {
  return cls != nullptr && (cls == &byteArrayDescriptor(nullptr) || cls == &stringSharrayDescriptor(nullptr));
}

// A member's offset from its owner's base: fieldAddress without the calls.
int64_t fieldOffset(const PClassDataMember& member) { return member.m_offset - member.m_owner->m_offsetToBase; }

// One load's view of the file: its checked sections and the resolution tables.
// What a load keeps per list of the file besides the instance list.
struct ListState {
  uint64_t m_objectArea = 0;  // bytes before the array data: the objects (a header object with its children)
  uint32_t m_childFirst = 0;  // a header object's child records
  uint32_t m_childCount = 0;
  uint32_t m_classSize = 0;   // the object size the list's storage was laid out for
  bool m_header = false;
};

constexpr uint64_t kChildNotPlaced = ~uint64_t{0};

struct ClassSnapshot;

class ClusterLoad {
public:
  ClusterLoad(const uint8_t* image, uint64_t imageSize, PClusterImage& file, PCluster& cluster)
      : m_image(image), m_imageSize(imageSize), m_file(file), m_ns(file.m_namespace), m_cluster(cluster) {}
  ~ClusterLoad() {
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
  PResult applyUserFixups();
  PResult applyPointerArrayFixups();
  PResult applyPointerFixups();
  PResult applyArrayFixups();
  // The member a fix-up's member reference names in the object at *base (moved
  // to an embedded object when the member lies in one); null when none.
  const MemberRecord* resolveMember(const ClassRecord& cls, uint32_t reference, uint8_t*& base) const;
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
};

PResult ClusterLoad::buildTables() {
  const uint64_t memberBytes = (sizeof(MemberRecord) * uint64_t{m_ns.m_memberCount} + 15) & ~uint64_t{15};
  const uint64_t classBytes = (sizeof(ClassRecord) * uint64_t{m_ns.m_classCount} + 15) & ~uint64_t{15};
  const uint64_t typeBytes = sizeof(TypeRecord) * uint64_t{m_ns.m_typeCount};
  const uint64_t total = memberBytes + classBytes + typeBytes;
  m_tables = static_cast<uint8_t*>(engineAllocate(static_cast<size_t>(total == 0 ? 16 : total), 16, -1));
  if (m_tables == nullptr) {
    return kResultOutOfMemory;
  }
  m_members = reinterpret_cast<MemberRecord*>(m_tables);
  m_classes = reinterpret_cast<ClassRecord*>(m_tables + memberBytes);
  m_types = reinterpret_cast<TypeRecord*>(m_tables + memberBytes + classBytes);
  for (uint32_t i = 0; i < m_ns.m_memberCount; ++i) {
    ::new (&m_members[i]) MemberRecord();
  }
  for (uint32_t i = 0; i < m_ns.m_classCount; ++i) {
    ::new (&m_classes[i]) ClassRecord();
  }
  for (uint32_t i = 0; i < m_ns.m_typeCount; ++i) {
    ::new (&m_types[i]) TypeRecord();
  }
  return kResultOk;
}

const char* ClusterLoad::typeName(uint32_t typeIndex) const {
  if (typeIndex < m_ns.m_typeCount) {
    return m_types[typeIndex].m_name;
  }
  if (typeIndex > m_ns.m_typeCount) {
    return m_classes[typeIndex - m_ns.m_typeCount - 1].m_name;
  }
  return "UNKNOWN TYPE";
}

// A compiled class of the name that belongs directly to the global namespace.
PClassDescriptor* findCompiledClass(const char* name) {
  PNamespace& global = GetGlobalNamespace();
  PClassDescriptor* cls = classOf(findClassByName(name));
  if (cls != nullptr && cls->m_namespace == &global) {
    return cls;
  }
  cls = global.getClassDescriptor(name);
  return cls != nullptr && cls->m_namespace == &global ? cls : nullptr;
}

void ClusterLoad::resolveNames() {
  for (uint32_t i = 0; i < m_ns.m_typeCount; ++i) {
    TypeRecord& t = m_types[i];
    t.m_entry = &m_ns.m_types[i];
    t.m_name = m_ns.string(t.m_entry->m_nameOffset);
    t.m_runtime = findClassByName(t.m_name);
    if (t.m_runtime == nullptr) {
      ttyPrintf(2, "Unable to find type '%s' on load. Has the type been registered?\n", t.m_name);
    }
  }
  uint32_t firstMember = 0;
  for (uint32_t i = 0; i < m_ns.m_classCount; ++i) {
    ClassRecord& c = m_classes[i];
    c.m_entry = &m_ns.m_classes[i];
    c.m_name = m_ns.string(c.m_entry->m_nameOffset);
    c.m_super = c.m_entry->m_superClassIndex != 0 ? &m_classes[c.m_entry->m_superClassIndex - 1] : nullptr;
    c.m_defaults = m_ns.defaultValuesOf(*c.m_entry);
    // The namespace reader checked that the member ranges of the classes tile the member table.
    c.m_members = &m_members[firstMember];
    c.m_memberCount = c.m_entry->m_dataMemberCount;
    firstMember += c.m_memberCount;
    c.m_runtime = findCompiledClass(c.m_name);
    if (c.m_runtime == nullptr && (c.m_entry->m_flags & kPackedClassDynamic) == 0) {
      ttyPrintf(1,
                "File refers to compiled class '%s' which does not exist in the current runtime - if you need access "
                "to this class, you may need to rebuild this application\n",
                c.m_name);
    }
  }
  for (uint32_t i = 0; i < m_ns.m_classCount; ++i) {
    ClassRecord& c = m_classes[i];
    for (uint32_t k = 0; k < c.m_memberCount; ++k) {
      MemberRecord& m = c.m_members[k];
      m.m_owner = &c;
      m.m_entry = &m_ns.m_members[&m - m_members];
      m.m_name = m_ns.string(m.m_entry->m_nameOffset);
      const uint32_t typeIndex = m.m_entry->m_typeIndex;
      if (typeIndex > m_ns.m_typeCount) {
        m.m_typeClass = &m_classes[typeIndex - m_ns.m_typeCount - 1];
      }
    }
  }
  for (uint32_t i = 0; i < m_ns.m_classCount; ++i) {
    bindMembers(m_classes[i]);
  }
  for (uint32_t i = 0; i < m_ns.m_classCount; ++i) {
    if (m_classes[i].m_runtime != nullptr) {
      checkClass(m_classes[i]);
      planClass(m_classes[i]);
    }
  }
}

void ClusterLoad::bindMembers(ClassRecord& c) {
  for (uint32_t k = 0; k < c.m_memberCount; ++k) {
    MemberRecord& m = c.m_members[k];
    m.m_runtime = c.m_runtime != nullptr ? c.m_runtime->findDataMember(m.m_name) : nullptr;
    const uint32_t typeIndex = m.m_entry->m_typeIndex;
    if (typeIndex < m_ns.m_typeCount) {
      m.m_type = m_types[typeIndex].m_runtime;
    } else if (m.m_typeClass != nullptr) {
      m.m_type = m.m_typeClass->m_runtime;
    } else {
      m.m_type = nullptr;
    }
    const bool dynamicClassType =
        m.m_typeClass != nullptr && (m.m_typeClass->m_entry->m_flags & kPackedClassDynamic) != 0;
    if (m.m_type == nullptr && !dynamicClassType && c.m_runtime != nullptr) {
      ttyPrintf(2, "Unable to find type for '%s::%s' on load. Has the type been registered?\n", c.m_name, m.m_name);
    }
  }
}

void ClusterLoad::checkClass(const ClassRecord& c) const {
  const PClassDescriptor* rc = c.m_runtime;
  const PClassDescriptor* runtimeSuper = isRootClass(rc->m_parent) ? nullptr : rc->m_parent;
  if (c.m_super != nullptr && c.m_super->m_runtime == nullptr) {
    ttyPrintf(1, "Class '%s' referred to super class '%s' that wasn't found in the runtime\n", c.m_name,
              c.m_super->m_name);
  } else if (c.m_super != nullptr && runtimeSuper != nullptr && c.m_super->m_runtime != runtimeSuper) {
    ttyPrintf(1, "Class '%s' has changed super class from '%s' (in file) to '%s' (in runtime)\n", c.m_name,
              c.m_super->m_name, runtimeSuper->m_name);
  } else if (c.m_super == nullptr && runtimeSuper != nullptr) {
    ttyPrintf(1, "Class '%s' now has a super class '%s' (in runtime). It had no super class in the file.\n", c.m_name,
              runtimeSuper->m_name);
  } else if (c.m_super != nullptr && runtimeSuper == nullptr) {
    ttyPrintf(1, "Class '%s' no longer has a super class. In the file it had '%s'\n", c.m_name, c.m_super->m_name);
  }

  for (uint32_t k = 0; k < c.m_memberCount; ++k) {
    const MemberRecord& m = c.m_members[k];
    const PClassDataMember* rm = m.m_runtime;
    if (rm == nullptr) {
      ttyPrintf(1, "Data member %s::%s exists in file but does not exist in runtime\n", c.m_name, m.m_name);
      continue;
    }
    const PType* runtimeType = rm->m_type;
    if (m.m_type == nullptr) {
      if (m.m_typeClass != nullptr && m.m_typeClass->m_name[0] != '\0') {
        ttyPrintf(1,
                  "Data member '%s::%s' has changed type from '%s' (in file) to '%s' (which is not registered as a "
                  "type in the runtime but its class descriptor has been constructed)\n",
                  c.m_name, m.m_name, m.m_typeClass->m_name, runtimeType->m_name);
      } else if (m.m_typeClass != nullptr) {
        ttyPrintf(1, "Data member '%s::%s' has changed type from an unknown type in the file to '%s' (in runtime)\n",
                  c.m_name, m.m_name, runtimeType->m_name);
      } else {
        ttyPrintf(1,
                  "Data member '%s::%s' has changed type from '%s' (in file) to '%s' (which is not registered as a "
                  "type in the runtime but its class descriptor has been constructed)\n",
                  c.m_name, m.m_name, "UNKNOWN TYPE", runtimeType->m_name);
      }
    } else if (m.m_type != runtimeType) {
      ttyPrintf(1, "Data member '%s::%s' has changed type from '%s' (in file) to '%s' (in runtime)\n", c.m_name,
                m.m_name, typeName(m.m_entry->m_typeIndex), runtimeType->m_name);
    }
    const uint32_t fileFlags = m.m_entry->m_flags & ~0x80000000u;
    const uint32_t runtimeFlags = rm->m_flags & ~kMemberOwnsName;
    if (fileFlags != runtimeFlags) {
      ttyPrintf(1, "Data member '%s::%s' has changed flags from 0x%08x (in file) to 0x%08x (in runtime)\n", c.m_name,
                m.m_name, fileFlags, runtimeFlags);
    }
    if (m.m_entry->layoutCount() != rm->layoutCount()) {
      ttyPrintf(1, "Data member array %s::%s has changed size from %d elements (in file) to %d elements (in runtime)\n",
                c.m_name, m.m_name, static_cast<int32_t>(m.m_entry->layoutCount()),
                static_cast<int32_t>(rm->layoutCount()));
    }
  }
  for (const PClassDataMember* rm = rc->firstDataMember(); rm != nullptr; rm = rc->nextDataMember(rm)) {
    bool inFile = false;
    for (uint32_t k = 0; k < c.m_memberCount && !inFile; ++k) {
      inFile = c.m_members[k].m_runtime == rm;
    }
    if (!inFile) {
      ttyPrintf(1, "Data member %s::%s exists in runtime but does not exist in file\n", c.m_name, rm->m_name);
    }
  }
}

void ClusterLoad::planClass(ClassRecord& c) {
  for (uint32_t k = 0; k < c.m_memberCount; ++k) {
    MemberRecord& m = c.m_members[k];
    m.m_op = CopyOp::None;
    m.m_convert = nullptr;
    m.m_copyBytes = 0;
    m.m_emptyContainer = false;
    PClassDataMember* rm = m.m_runtime;
    if (rm == nullptr || m.m_type == nullptr) {
      continue;
    }
    const uint32_t kind = rm->arrayKind();
    // A string's buffer word is an address too: the file's bytes in it would
    // be freed when the string is destroyed. Only a fix-up may write it.
    if (rm->isPointerLike() || rm->m_owner == &stringClassDescriptor()) {
      m.m_op = CopyOp::Pointer;
      continue;
    }
    // Nor is a container's count word ever taken from the file: it is set with
    // the storage by the array fix-up, or the container stays empty.
    if (isContainerClass(rm->m_owner)) {
      continue;
    }
    // Array fields own their storage: their bytes in the file are never
    // taken over; the fix-ups point them at their data.
    if (kind == kArrayRadad || kind == kArraySharray || kind == kArrayCallbacks) {
      continue;
    }
    const PType* runtimeType = rm->m_type;
    if (classOf(m.m_type) != classOf(runtimeType)) {
      continue;  // a class against a value type, or another class: nothing can be copied
    }
    if (classOf(runtimeType) != nullptr) {
      m.m_op = m.m_typeClass != nullptr ? CopyOp::Embedded : CopyOp::None;
      m.m_emptyContainer = isContainerClass(classOf(runtimeType));
      continue;
    }
    const uint32_t fileElementSize = m.m_entry->m_elementSize;
    const uint32_t runtimeElementSize = elementSize(*rm, nullptr);
    if (m.m_type != runtimeType) {
      m.m_convert = findTypeConversion(m.m_type, runtimeType);
      m.m_op = m.m_convert != nullptr ? CopyOp::Convert : CopyOp::None;
      continue;
    }
    if (fileElementSize != runtimeElementSize) {
      continue;
    }
    const uint32_t fileCount = m.m_entry->layoutCount();
    const uint32_t runtimeCount = rm->layoutCount();
    if (fileCount != runtimeCount) {
      const bool sameOffsetAndFlags = static_cast<int64_t>(m.m_entry->m_offset) == rm->m_offset &&
                                      (m.m_entry->m_flags & ~0x80000000u) == (rm->m_flags & ~kMemberOwnsName);
      if (sameOffsetAndFlags) {
        continue;
      }
      // Neither past the run-time array nor past the file array.
      m.m_op = CopyOp::Bytes;
      m.m_copyBytes = fileElementSize * (fileCount < runtimeCount ? fileCount : runtimeCount);
      continue;
    }
    if (rm->asArray() == nullptr && fileElementSize == 1) {
      m.m_op = CopyOp::SingleByte;
      m.m_copyBytes = 1;
    } else {
      m.m_op = CopyOp::Bytes;
      m.m_copyBytes = fileElementSize * fileCount;
    }
  }
}

// Swaps the elements of a value in place: through a scalar type when it has
// one of the element's size, else by reversing 2, 4 or 8 bytes.
void swapElements(const PType* type, uint8_t* at, uint32_t elementSize, uint32_t count) {
  if (type != nullptr && classOf(type) == nullptr && type->m_size == elementSize) {
    const_cast<PType*>(type)->swapEndianArray(at, count, true);
    return;
  }
  if (elementSize != 2 && elementSize != 4 && elementSize != 8) {
    return;
  }
  for (uint32_t e = 0; e < count; ++e, at += elementSize) {
    for (uint32_t b = 0; b < elementSize / 2; ++b) {
      const uint8_t t = at[b];
      at[b] = at[elementSize - 1 - b];
      at[elementSize - 1 - b] = t;
    }
  }
}

// Brings count file objects of the class into host byte order, member by
// member in the file layout, so that every later copy and conversion reads
// host-order values (a widened member of a swapped file converts correctly).
void ClusterLoad::swapFileObjects(const ClassRecord& cls, uint8_t* objects, uint32_t count, uint32_t depth) const {
  if (depth > kMaxEmbeddingDepth) {
    return;
  }
  const uint32_t fileSize = cls.m_entry->fileSize();
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t* object = objects + uint64_t{i} * fileSize;
    int64_t part = int64_t{cls.m_entry->m_offsetToBaseInAllocatedBlock} - cls.m_entry->m_offsetToBase;
    for (const ClassRecord* k = &cls; k != nullptr; k = k->m_super) {
      for (uint32_t n = 0; n < k->m_memberCount; ++n) {
        const PPackedDataMemberEntry& e = *k->m_members[n].m_entry;
        if ((e.m_flags & kMemberPointer) != 0) {
          continue;
        }
        const uint64_t bytes = uint64_t{e.m_elementSize} * e.layoutCount();
        const int64_t at = part + e.m_offset;
        if (at < 0 || static_cast<uint64_t>(at) + bytes > fileSize) {
          continue;
        }
        if (const ClassRecord* embedded = k->m_members[n].m_typeClass) {
          if (embedded->m_entry->fileSize() == e.m_elementSize && e.m_elementSize != 0) {
            swapFileObjects(*embedded, object + at, e.layoutCount(), depth + 1);
          }
        } else {
          swapElements(k->m_members[n].m_type, object + at, e.m_elementSize, e.layoutCount());
        }
      }
      part += k->m_entry->m_offsetFromParent;
    }
  }
}

void ClusterLoad::convertObjects(const ClassRecord& cls, const uint8_t* source, uint32_t sourceStride,
                                 uint8_t* destination, uint32_t destinationStride, uint32_t count,
                                 uint32_t depth) const {
  PClassDescriptor* rc = cls.m_runtime;
  if (rc == nullptr || depth > kMaxEmbeddingDepth || count == 0) {
    return;
  }
  const uint32_t fileSize = cls.m_entry->fileSize();
  uint8_t* destinationBase = destination + rc->m_offsetToBaseInAllocatedBlock;
  // Plain copies are gathered into runs of bytes (members adjacent in both
  // layouts merged) and copied object by object after the other members.
  struct CopyRun {
    uint64_t from;
    int64_t to;
    uint32_t bytes;
  };
  constexpr uint32_t kMaxRuns = 32;
  CopyRun runs[kMaxRuns];
  uint32_t runCount = 0;
  int64_t part = int64_t{cls.m_entry->m_offsetToBaseInAllocatedBlock} - cls.m_entry->m_offsetToBase;
  for (const ClassRecord* k = &cls; k != nullptr; k = k->m_super) {
    // A file super class that is not one of the run-time class's own contributes nothing.
    const bool ownLineage = k->m_runtime != nullptr && rc->isTypeOf(*k->m_runtime);
    for (uint32_t n = 0; ownLineage && n < k->m_memberCount; ++n) {
      const MemberRecord& m = k->m_members[n];
      const PClassDataMember* rm = m.m_runtime;
      if (m.m_op == CopyOp::None || m.m_op == CopyOp::Pointer || rm == nullptr || !rc->isTypeOf(*rm->m_owner)) {
        continue;
      }
      const int64_t at = part + m.m_entry->m_offset;
      const uint64_t fileBytes = uint64_t{m.m_entry->m_elementSize} * m.m_entry->layoutCount();
      if (at < 0 || static_cast<uint64_t>(at) + fileBytes > fileSize) {
        continue;
      }
      const uint8_t* from = source + at;
      uint8_t* to = rm->fieldAddress(destinationBase);
      switch (m.m_op) {
        case CopyOp::Embedded: {
          const ClassRecord& embedded = *m.m_typeClass;
          const uint32_t fileCount = m.m_entry->layoutCount();
          const uint32_t runtimeCount = rm->layoutCount();
          const uint32_t elements = fileCount < runtimeCount ? fileCount : runtimeCount;
          const uint32_t runtimeElementSize = elementSize(*rm, nullptr);
          if (embedded.m_entry->fileSize() > m.m_entry->m_elementSize ||
              embedded.m_runtime == nullptr || embedded.m_runtime->m_size > runtimeElementSize) {
            break;
          }
          if (m.m_emptyContainer) {
            // Whatever the object's default holds (a C++ PSharray keeps one
            // inline element), a loaded container has no elements until its
            // array fix-up; the containers' own construction is all zero.
            for (uint32_t i = 0; i < count; ++i) {
              std::memset(to + uint64_t{i} * destinationStride, 0, uint64_t{elements} * runtimeElementSize);
            }
          }
          for (uint32_t i = 0; i < count; ++i) {
            for (uint32_t e = 0; e < elements; ++e) {
              convertObjects(embedded, from + uint64_t{i} * sourceStride + uint64_t{e} * m.m_entry->m_elementSize,
                             0, to + uint64_t{i} * destinationStride + uint64_t{e} * runtimeElementSize, 0, 1,
                             depth + 1);
            }
          }
          break;
        }
        case CopyOp::Convert: {
          const PConversionJob job{count, sourceStride, destinationStride};
          const PConversionMember member{0, 0};
          m.m_convert(from, to, job, member);
          break;
        }
        case CopyOp::SingleByte:
        case CopyOp::Bytes: {
          const auto fromOffset = static_cast<uint64_t>(at);
          const int64_t toOffset = to - destination;
          if (runCount > 0 && runs[runCount - 1].from + runs[runCount - 1].bytes == fromOffset &&
              runs[runCount - 1].to + runs[runCount - 1].bytes == toOffset) {
            runs[runCount - 1].bytes += m.m_copyBytes;
          } else if (runCount < kMaxRuns) {
            runs[runCount++] = CopyRun{fromOffset, toOffset, m.m_copyBytes};
          } else {
            for (uint32_t i = 0; i < count; ++i) {
              std::memcpy(to + uint64_t{i} * destinationStride, from + uint64_t{i} * sourceStride, m.m_copyBytes);
            }
          }
          break;
        }
        default:
          break;
      }
    }
    part += k->m_entry->m_offsetFromParent;
  }
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* object = source + uint64_t{i} * sourceStride;
    uint8_t* target = destination + uint64_t{i} * destinationStride;
    for (uint32_t r = 0; r < runCount; ++r) {
      const uint8_t* from = object + runs[r].from;
      uint8_t* to = target + runs[r].to;
      // Fixed sizes let the common runs copy inline.
      switch (runs[r].bytes) {
        case 1:
          *to = *from;
          break;
        case 4:
          std::memcpy(to, from, 4);
          break;
        case 8:
          std::memcpy(to, from, 8);
          break;
        case 16:
          std::memcpy(to, from, 16);
          break;
        default:
          std::memcpy(to, from, runs[r].bytes);
          break;
      }
    }
  }
}

void ClusterLoad::addMissingMembers(ClassRecord& c) {
  if ((c.m_entry->m_flags & kPackedClassDynamic) == 0 || c.m_runtime == nullptr ||
      !c.m_runtime->hasFlags(kClassDynamic)) {
    return;
  }
  auto* dynamic = static_cast<PClassDescriptorDynamic*>(c.m_runtime);
  bindMembers(c);
  for (uint32_t k = 0; k < c.m_memberCount; ++k) {
    MemberRecord& m = c.m_members[k];
    if (m.m_runtime != nullptr) {
      continue;
    }
    const PType* type = m.m_type;
    if (type == nullptr && m.m_typeClass != nullptr) {
      type = m.m_typeClass->m_runtime;
    }
    if (type == nullptr) {
      ttyPrintf(1, "Type not found for \"%s::%s\"\n", c.m_name, m.m_name);
      continue;
    }
    m.m_runtime = dynamic->addDynamicMember(m.m_name, *type, m.m_entry->m_flags & kMemberPointer);
  }
}

PResult ClusterLoad::createDynamicClasses() {
  const uint32_t classCount = m_ns.m_classCount;
  bool createdAny = false;
  for (bool created = true; created;) {
    created = false;
    for (uint32_t i = 0; i < classCount; ++i) {
      ClassRecord& c = m_classes[i];
      if (c.m_runtime != nullptr || (c.m_entry->m_flags & kPackedClassDynamic) == 0) {
        continue;
      }
      const uint32_t superIndex = c.m_entry->m_superClassIndex;
      if (superIndex == 0 || superIndex > classCount) {
        ttyPrintf(1, "Unable to find super class %d (of %d) when creating dynamic class '%s'\n",
                  static_cast<int32_t>(superIndex) - 1, static_cast<int32_t>(classCount), c.m_name);
        continue;
      }
      PClassDescriptor* super = m_classes[superIndex - 1].m_runtime;
      if (super == nullptr) {
        continue;  // a later pass, once the super class exists
      }
      if (super->hasFlags(kClassAbstract | kClassNoDefaultConstructor)) {
        ttyPrintf(1, "Invalid super class '%s' when creating dynamic class '%s'\n", super->m_name, c.m_name);
        continue;
      }
      if (m_cluster.getClassDescriptor(c.m_name) != nullptr) {
        ttyPrintf(1, "Namespace already includes the specified class: '%s'\n", c.m_name);
        continue;
      }
      auto* dynamic = new PClassDescriptorDynamic(&m_cluster, c.m_name, super);
      if (dynamic == nullptr) {
        return kResultOutOfMemory;
      }
      addToNamespace(dynamic);
      c.m_runtime = dynamic;
      // Its members now, before any subclass is laid out behind it.
      addMissingMembers(c);
      created = createdAny = true;
    }
  }
  if (!createdAny) {
    for (uint32_t i = 0; i < classCount; ++i) {
      if (m_classes[i].m_runtime == nullptr && (m_classes[i].m_entry->m_flags & kPackedClassDynamic) != 0) {
        return kResultNotFound;
      }
    }
    return kResultOk;
  }
  for (uint32_t i = 0; i < classCount; ++i) {
    if (m_classes[i].m_runtime == nullptr && (m_classes[i].m_entry->m_flags & kPackedClassDynamic) != 0) {
      return kResultNotFound;
    }
  }
  // Members a flagged class lacks (a compiled class with the flag gains none);
  // members typed by a class made after this one are added here too.
  for (uint32_t i = 0; i < classCount; ++i) {
    addMissingMembers(m_classes[i]);
  }
  for (uint32_t i = 0; i < classCount; ++i) {
    ClassRecord& c = m_classes[i];
    if (c.m_runtime != nullptr) {
      bindMembers(c);
    }
  }
  for (uint32_t i = 0; i < classCount; ++i) {
    ClassRecord& c = m_classes[i];
    if ((c.m_entry->m_flags & kPackedClassDynamic) == 0 || c.m_runtime == nullptr) {
      continue;
    }
    checkClass(c);
    planClass(c);
  }
  // Embedded members of other classes may refer to the new classes.
  for (uint32_t i = 0; i < classCount; ++i) {
    if (m_classes[i].m_runtime != nullptr) {
      planClass(m_classes[i]);
    }
  }
  // The file's default values of the dynamic classes become their defaults.
  for (uint32_t i = 0; i < classCount; ++i) {
    ClassRecord& c = m_classes[i];
    if ((c.m_entry->m_flags & kPackedClassDynamic) == 0 || c.m_runtime == nullptr ||
        !c.m_runtime->hasFlags(kClassDynamic) || c.m_runtime->m_size == 0 || c.m_defaults == nullptr) {
      continue;
    }
    auto* dynamic = static_cast<PClassDescriptorDynamic*>(c.m_runtime);
    const uint8_t* current = dynamic->getDefaultBuffer();
    const uint32_t fileSize = c.m_entry->fileSize();
    auto* buffer = static_cast<uint8_t*>(engineAllocate(uint64_t{dynamic->m_size} + fileSize, 16, -1));
    if (buffer == nullptr || current == nullptr) {
      engineFree(buffer);
      return kResultOutOfMemory;
    }
    uint8_t* fileCopy = buffer + dynamic->m_size;
    std::memcpy(buffer, current, dynamic->m_size);
    std::memcpy(fileCopy, c.m_defaults, fileSize);
    if (m_file.m_swapped) {
      swapFileObjects(c, fileCopy, 1, 0);
    }
    convertObjects(c, fileCopy, fileSize, buffer, dynamic->m_size, 1, 0);
    dynamic->mergeDefaultBuffer(buffer, dynamic->m_size);
    engineFree(buffer);
  }
  return kResultOk;
}

PResult ClusterLoad::prepare() {
  const PResult result = buildTables();
  if (result != kResultOk) {
    return result;
  }
  resolveNames();
  return readHeaderThroughClass();
}

PResult ClusterLoad::readHeaderThroughClass() {
  const PClassDescriptor* headerClass = &PClusterHeader::staticClassDescriptor();
  const ClassRecord* record = nullptr;
  for (uint32_t i = 0; i < m_ns.m_classCount && record == nullptr; ++i) {
    record = m_classes[i].m_runtime == headerClass ? &m_classes[i] : nullptr;
  }
  if (record == nullptr) {
    ttyPrintf(1, "The file does not describe 'PClusterHeader'\n");
    return kResultNotFound;
  }
  // The stored header: the 84 bytes read first (a shorter header lends its
  // tail to the namespace), or all of a longer one.
  const uint64_t available = m_file.m_header.m_size > kClusterHeaderSize ? m_file.m_header.m_size : kClusterHeaderSize;
  const uint32_t fileSize = record->m_entry->fileSize();
  if (fileSize > available) {
    return kResultInvalidData;
  }
  auto* stored = static_cast<uint8_t*>(engineAllocate(fileSize == 0 ? 16 : fileSize, 16, -1));
  if (stored == nullptr) {
    return kResultOutOfMemory;
  }
  std::memcpy(stored, m_image + m_file.m_start, fileSize);
  if (m_file.m_swapped) {
    swapFileObjects(*record, stored, 1, 0);
  }
  PClusterHeader converted{};
  convertObjects(*record, stored, fileSize, reinterpret_cast<uint8_t*>(&converted), sizeof converted, 1, 0);
  engineFree(stored);
  if (converted.m_platformID != kClusterPlatformD3D11) {
    return kResultInvalidData;
  }
  m_file.m_header = converted;
  return kResultOk;
}

namespace {

uint64_t roundUpTo(uint64_t value, uint64_t alignment) {
  return alignment > 1 ? (value + alignment - 1) / alignment * alignment : value;
}

// Bytes a list needs behind its objects: a header object's child data, the
// array data (starting at the next 16 behind the objects), the pointer slots
// behind it, then the per-object extra area with room to align it. *areaAt
// receives where the room of that area starts (from the end of the objects).
uint64_t listExtraBytes(const PInstanceListHeader& header, const PClassDescriptor& rc, uint64_t objectArea,
                        uint64_t* areaAt) {
  const uint64_t objectBytes = uint64_t{header.m_count} * rc.m_size;
  uint64_t extra = (objectArea - objectBytes) + ((uint64_t{header.m_arraysSize} + 23) & ~uint64_t{7}) +
                   8 * uint64_t{header.m_pointersInArraysCount};
  *areaAt = extra;
  if (rc.m_extraBytesPerObject != 0) {
    extra += (rc.m_extraAlignment > 1 ? rc.m_extraAlignment : 0) + uint64_t{rc.m_extraBytesPerObject} * header.m_count;
  }
  return extra;
}

} // namespace

PResult ClusterLoad::loadLists() {
  const uint32_t listCount = m_file.m_header.m_instanceListCount;
  m_cluster.m_flags &= ~(kClusterImportsResolved | kClusterReferencesBound);
  uint32_t largest = 0;
  for (uint32_t i = 0; i < listCount; ++i) {
    largest = m_file.m_lists[i].m_objectsSize > largest ? m_file.m_lists[i].m_objectsSize : largest;
  }
  // Native objects convert straight from the image; swapped ones are put
  // into host order in a scratch copy first.
  if (m_file.m_swapped) {
    m_scratch = static_cast<uint8_t*>(engineAllocate(largest == 0 ? 16 : largest, 16, -1));
  }
  const uint64_t listPointers = (sizeof(PInstanceList*) * (uint64_t{listCount} + 1) + 15) & ~uint64_t{15};
  const uint64_t stateBytes = sizeof(ListState) * (uint64_t{listCount} + 1);
  auto* perList = static_cast<uint8_t*>(engineAllocate(listPointers + stateBytes, 16, -1));
  if ((m_file.m_swapped && m_scratch == nullptr) || perList == nullptr) {
    engineFree(perList);
    return kResultOutOfMemory;
  }
  std::memset(perList, 0, listPointers);
  m_lists = reinterpret_cast<PInstanceList**>(perList);
  m_listState = reinterpret_cast<ListState*>(perList + listPointers);
  for (uint32_t i = 0; i <= listCount; ++i) {
    ::new (&m_listState[i]) ListState();
  }

  // Sizes of every list, checked in 64 bits; the pooled block takes them all.
  uint64_t pooled = 0;
  uint32_t childAt = 0;
  uint32_t childEntry = 0;
  for (uint32_t i = 0; i < listCount; ++i) {
    const PInstanceListHeader& header = m_file.m_lists[i];
    const ClassRecord& c = m_classes[header.m_classID - 1];
    ListState& state = m_listState[i];
    state.m_header = (c.m_entry->m_flags & kPackedClassHeader) != 0;
    if (state.m_header) {
      // The format reader checked that the counts cover the child records.
      state.m_childFirst = childAt;
      state.m_childCount = m_file.m_headerChildCounts[childEntry++];
      childAt += state.m_childCount;
    }
    PClassDescriptor* rc = c.m_runtime;
    if (rc == nullptr) {
      continue;
    }
    if (rc->hasFlags(kClassHeader) != state.m_header) {
      ttyPrintf(1, "Class '%s' is a header class in only one of the file and the runtime\n", c.m_name);
      return kResultInvalidData;
    }
    const uint64_t objectBytes = uint64_t{header.m_count} * rc->m_size;
    // A header object keeps its child data behind it; children never grow
    // (checked when they are laid out).
    state.m_objectArea = state.m_header ? std::max<uint64_t>(header.m_objectsSize, objectBytes) : objectBytes;
    uint64_t areaAt;
    const uint64_t extra = listExtraBytes(header, *rc, state.m_objectArea, &areaAt);
    if (objectBytes > UINT32_MAX || extra > UINT32_MAX || objectBytes + extra > UINT32_MAX) {
      ttyPrintf(1, "Instance list %d of class '%s' is too large\n", static_cast<int32_t>(i), c.m_name);
      return kResultInvalidData;
    }
    pooled = roundUpTo(pooled, rc->m_alignment) + objectBytes + extra;
    if (pooled > UINT32_MAX) {
      ttyPrintf(1, "The instance lists of the cluster are too large\n");
      return kResultInvalidData;
    }
  }
  if (pooled != 0 && m_cluster.m_pooledBlocks == nullptr) {
    // Without a block every list takes its own allocation.
    m_cluster.addPooledBlock(pooled, listCount);
  }

  uint64_t data = m_file.m_listDataStart;
  for (uint32_t i = 0; i < listCount; ++i) {
    const PInstanceListHeader& header = m_file.m_lists[i];
    ListState& state = m_listState[i];
    const uint64_t listStart = data;
    data += header.m_size;
    // The list header reader checked the class id against the class table.
    const ClassRecord& c = m_classes[header.m_classID - 1];
    PClassDescriptor* rc = c.m_runtime;
    if (rc == nullptr) {
      if (state.m_header) {
        ttyPrintf(1, "Header class '%s' is unknown by the runtime\n", c.m_name);
        return kResultInvalidData;
      }
      ttyPrintf(2, "Class %s is unknown by the runtime - skipping\n", c.m_name);
      continue;
    }
    if (header.m_count == 0) {
      ttyPrintf(1, "Instance list %d of class '%s' has no objects\n", static_cast<int32_t>(i), c.m_name);
      return kResultOutOfMemory;
    }
    const uint64_t objectBytes = uint64_t{header.m_count} * rc->m_size;
    uint64_t areaAt;
    const uint64_t extra = listExtraBytes(header, *rc, state.m_objectArea, &areaAt);
    PInstanceList* list = m_cluster.allocateInstanceList(static_cast<uint32_t>(objectBytes), header.m_count, rc,
                                                         static_cast<uint32_t>(extra));
    if (list == nullptr) {
      return kResultOutOfMemory;
    }
    list->m_objectsConstructed = 0;
    m_lists[i] = list;
    state.m_classSize = rc->m_size;
    if (list->m_storage == nullptr) {
      return kResultNoStorage;
    }
    const uint8_t* source = m_image + listStart;
    if (m_file.m_swapped) {
      std::memcpy(m_scratch, source, header.m_objectsSize);
      swapFileObjects(c, m_scratch, header.m_count, 0);
      source = m_scratch;
    }
    std::memcpy(arrayData(i), m_image + listStart + header.m_objectsSize, header.m_arraysSize);
    // Every slot starts as the class's default object; the file's members
    // overwrite it. The first slot is filled, then the filled part doubled.
    const uint8_t* defaults = rc->getDefaultBuffer();
    if (defaults != nullptr) {
      std::memcpy(list->m_storage, defaults, rc->m_size);
      for (uint64_t filled = rc->m_size; filled < objectBytes;) {
        const uint64_t step = filled < objectBytes - filled ? filled : objectBytes - filled;
        std::memcpy(list->m_storage + filled, list->m_storage, step);
        filled += step;
      }
    } else {
      std::memset(list->m_storage, 0, objectBytes);
    }
    convertObjects(c, source, c.m_entry->fileSize(), list->m_storage, rc->m_size, header.m_count, 0);
    if (state.m_header) {
      // The child data stays in file layout (and byte order) at its file
      // offsets until the header-class step lays it out.
      const uint32_t fileSize = c.m_entry->fileSize();
      if (header.m_objectsSize > fileSize) {
        std::memcpy(list->m_storage + fileSize, m_image + listStart + fileSize, header.m_objectsSize - fileSize);
      }
    }
    if (rc->m_extraBytesPerObject != 0) {
      const auto storageAddress = reinterpret_cast<uintptr_t>(list->m_storage);
      const uintptr_t alignment = rc->m_extraAlignment > 1 ? rc->m_extraAlignment : 1;
      const uintptr_t area = (storageAddress + objectBytes + areaAt + alignment - 1) & ~(alignment - 1);
      list->m_extraArea = list->m_storage + (area - storageAddress);
    }
  }
  return kResultOk;
}

// ---- Fix-ups ----

uint8_t* ClusterLoad::arrayData(uint32_t index) const {
  const PInstanceList* list = m_lists[index];
  const auto storage = reinterpret_cast<uintptr_t>(list->m_storage);
  const uint64_t objectBytes = m_listState[index].m_objectArea;
  return list->m_storage + (((storage + objectBytes + 15) & ~uintptr_t{15}) - storage);
}

void ClusterLoad::reportMissingMember(const char* kind, const ClassRecord& cls, uint32_t reference) const {
  const uint32_t offset = (reference & PBinary::kFixupMemberIsOffset) != 0 ? reference & ~PBinary::kFixupMemberIsOffset : 0;
  ttyPrintf(1, "Unable to find a %sdata member in class '%s' offset at %d bytes (of %d bytes).\n", kind, cls.m_name,
            static_cast<int32_t>(offset), static_cast<int32_t>(cls.m_entry->fileSize()));
}

const MemberRecord* ClusterLoad::findMemberAtOffset(const ClassRecord& cls, uint8_t*& base, uint32_t offset,
                                                    const PClassDescriptor* required, uint32_t depth) const {
  if (depth > kMaxEmbeddingDepth || cls.m_runtime == nullptr) {
    return nullptr;
  }
  const uint64_t fileSize = cls.m_entry->fileSize();
  int64_t part = int64_t{cls.m_entry->m_offsetToBaseInAllocatedBlock} - cls.m_entry->m_offsetToBase;
  const int64_t target = part + offset;
  if (target < 0) {
    return nullptr;
  }
  if (static_cast<uint64_t>(target) >= fileSize) {
    // Past the object: a header object's children lie there (in the file layout).
    uint32_t listIndex = 0;
    const ListState* state = (cls.m_entry->m_flags & kPackedClassHeader) != 0 ? headerListAt(base, listIndex) : nullptr;
    if (state == nullptr || m_childPlaces == nullptr) {
      return nullptr;
    }
    for (uint32_t k = state->m_childFirst; k < state->m_childFirst + state->m_childCount; ++k) {
      const PHeaderClassChild& child = m_file.m_headerChildren[k];
      const uint32_t childType = child.m_typeIndex;
      if (m_childPlaces[k] == kChildNotPlaced || childType <= m_ns.m_typeCount) {
        continue;
      }
      const ClassRecord& inner = m_classes[childType - m_ns.m_typeCount - 1];
      const uint64_t innerSize = inner.m_entry->fileSize();
      const uint64_t elements = child.m_elementCount < 2 ? 1 : child.m_elementCount;
      const uint64_t at = static_cast<uint64_t>(target);
      if (inner.m_runtime == nullptr || innerSize == 0 || at < child.m_offset ||
          at >= child.m_offset + elements * innerSize) {
        continue;
      }
      const uint64_t element = (at - child.m_offset) / innerSize;
      const uint64_t inside = (at - child.m_offset) - element * innerSize;
      base = m_lists[listIndex]->m_storage + m_childPlaces[k] + element * inner.m_runtime->m_size +
             inner.m_runtime->m_offsetToBaseInAllocatedBlock;
      const int64_t innerPart = int64_t{inner.m_entry->m_offsetToBaseInAllocatedBlock} - inner.m_entry->m_offsetToBase;
      if (static_cast<int64_t>(inside) < innerPart) {
        return nullptr;
      }
      return findMemberAtOffset(inner, base, static_cast<uint32_t>(static_cast<int64_t>(inside) - innerPart), required,
                                depth + 1);
    }
    return nullptr;
  }
  for (const ClassRecord* k = &cls; k != nullptr; k = k->m_super) {
    for (uint32_t n = 0; n < k->m_memberCount; ++n) {
      const MemberRecord& m = k->m_members[n];
      const int64_t start = part + m.m_entry->m_offset;
      const int64_t end = start + int64_t{m.m_entry->layoutCount()} * (m.m_entry->m_elementSize == 0 ? 1 : m.m_entry->m_elementSize);
      if (target < start || target >= end) {
        continue;
      }
      const PClassDataMember* rm = m.m_runtime;
      if (rm == nullptr || m.m_type != rm->m_type || !cls.m_runtime->isTypeOf(*rm->m_owner)) {
        return nullptr;
      }
      if (m.m_op == CopyOp::Embedded && m.m_entry->m_elementSize != 0) {
        const ClassRecord& inner = *m.m_typeClass;
        const uint32_t element = static_cast<uint32_t>((target - start) / m.m_entry->m_elementSize);
        if (element >= rm->layoutCount()) {
          return nullptr;
        }
        const uint32_t inside = static_cast<uint32_t>(target - start) - element * m.m_entry->m_elementSize;
        uint8_t* embedded = rm->fieldAddress(base) + uint64_t{element} * elementSize(*rm, nullptr) +
                            inner.m_runtime->m_offsetToBaseInAllocatedBlock;
        if (required != nullptr && inside == 0 && inner.m_runtime->isTypeOf(*required)) {
          return &m;
        }
        base = embedded;
        return findMemberAtOffset(inner, base, inside - static_cast<uint32_t>(int64_t{inner.m_entry->m_offsetToBaseInAllocatedBlock} - inner.m_entry->m_offsetToBase), required, depth + 1);
      }
      return &m;
    }
    part += k->m_entry->m_offsetFromParent;
  }
  return nullptr;
}

const MemberRecord* ClusterLoad::resolveFixupMember(MemberCache& cache, const ClassRecord& cls, uint32_t reference,
                                                    uint8_t*& base) const {
  if ((reference & PBinary::kFixupMemberIsOffset) != 0 || reference >= m_ns.m_memberCount) {
    return resolveMember(cls, reference, base);
  }
  if (!cache.valid || cache.reference != reference) {
    cache.member = resolveMember(cls, reference, base);
    cache.reference = reference;
    cache.valid = true;
  }
  return cache.member;
}

const MemberRecord* ClusterLoad::resolveMember(const ClassRecord& cls, uint32_t reference, uint8_t*& base) const {
  if ((reference & PBinary::kFixupMemberIsOffset) == 0 && reference < m_ns.m_memberCount) {
    const MemberRecord& m = m_members[reference];
    // A member of another class would be written into an object it is not part of.
    if (m.m_runtime == nullptr || cls.m_runtime == nullptr || !cls.m_runtime->isTypeOf(*m.m_runtime->m_owner)) {
      return m.m_runtime == nullptr && m.m_owner != nullptr && cls.m_runtime != nullptr &&
                     m.m_owner->m_runtime != nullptr && cls.m_runtime->isTypeOf(*m.m_owner->m_runtime)
                 ? &m
                 : nullptr;
    }
    return &m;
  }
  const uint32_t offset = (reference & PBinary::kFixupMemberIsOffset) != 0 ? reference & ~PBinary::kFixupMemberIsOffset : 0;
  return findMemberAtOffset(cls, base, offset, nullptr, 0);
}

const ListState* ClusterLoad::headerListAt(const uint8_t* base, uint32_t& index) const {
  for (uint32_t i = 0; i < m_file.m_header.m_instanceListCount; ++i) {
    if (m_listState[i].m_header && m_lists[i] != nullptr && m_lists[i]->m_firstBase == base) {
      index = i;
      return &m_listState[i];
    }
  }
  return nullptr;
}

uint8_t* ClusterLoad::headerChildAt(uint32_t listIndex, const ClassRecord& cls, uint32_t offset,
                                    const PClassDescriptor& required) const {
  const ListState& state = m_listState[listIndex];
  const int64_t at =
      int64_t{cls.m_entry->m_offsetToBaseInAllocatedBlock} - cls.m_entry->m_offsetToBase + int64_t{offset};
  if (m_childPlaces == nullptr || at < 0) {
    return nullptr;
  }
  for (uint32_t k = state.m_childFirst; k < state.m_childFirst + state.m_childCount; ++k) {
    const PHeaderClassChild& child = m_file.m_headerChildren[k];
    if (m_childPlaces[k] == kChildNotPlaced || child.m_typeIndex <= m_ns.m_typeCount) {
      continue;
    }
    const ClassRecord& inner = m_classes[child.m_typeIndex - m_ns.m_typeCount - 1];
    const uint64_t innerSize = inner.m_entry->fileSize();
    const uint64_t elements = child.m_elementCount < 2 ? 1 : child.m_elementCount;
    const auto position = static_cast<uint64_t>(at);
    if (inner.m_runtime == nullptr || innerSize == 0 || position < child.m_offset ||
        position >= child.m_offset + elements * innerSize || (position - child.m_offset) % innerSize != 0 ||
        !inner.m_runtime->isTypeOf(required)) {
      continue;
    }
    const uint64_t element = (position - child.m_offset) / innerSize;
    return m_lists[listIndex]->m_storage + m_childPlaces[k] + element * inner.m_runtime->m_size +
           inner.m_runtime->m_offsetToBaseInAllocatedBlock;
  }
  return nullptr;
}

PResult ClusterLoad::applyHeaderClassChildren() {
  const uint32_t childCount = m_file.m_header.m_headerClassChildCount;
  const uint32_t listCount = m_file.m_header.m_instanceListCount;
  bool anyHeader = false;
  for (uint32_t i = 0; i < listCount && !anyHeader; ++i) {
    anyHeader = m_listState[i].m_header;
  }
  if (!anyHeader) {
    return kResultOk;
  }
  m_childPlaces = static_cast<uint64_t*>(engineAllocate(sizeof(uint64_t) * (uint64_t{childCount} + 1), 16, -1));
  if (m_childPlaces == nullptr) {
    return kResultOutOfMemory;
  }
  for (uint32_t k = 0; k < childCount; ++k) {
    m_childPlaces[k] = kChildNotPlaced;
  }
  for (uint32_t i = 0; i < listCount; ++i) {
    const ListState& state = m_listState[i];
    if (!state.m_header) {
      continue;
    }
    const PInstanceListHeader& header = m_file.m_lists[i];
    const ClassRecord& c = m_classes[header.m_classID - 1];
    PInstanceList* list = m_lists[i];
    if (c.m_runtime == nullptr || list == nullptr) {
      return kResultInvalidData;
    }
    const PClassDescriptor* rc = c.m_runtime;
    const uint32_t fileSize = c.m_entry->fileSize();
    const uint32_t first = state.m_childFirst;
    const uint32_t end = first + state.m_childCount;
    bool larger = false;
    if (fileSize < rc->m_size) {
      ttyPrintf(1, "Header class '%s' is larger at runtime than stored in the file (%d vs %d bytes)\n", c.m_name,
                static_cast<int32_t>(rc->m_size), static_cast<int32_t>(fileSize));
      larger = true;
    }
    uint64_t largestChild = 0;
    for (uint32_t k = first; k < end; ++k) {
      const PHeaderClassChild& child = m_file.m_headerChildren[k];
      if (child.m_typeIndex == m_ns.m_typeCount) {
        return kResultNotFound;  // names no type
      }
      const uint64_t elements = child.m_elementCount < 2 ? 1 : child.m_elementCount;
      if (child.m_typeIndex > m_ns.m_typeCount) {
        const ClassRecord& inner = m_classes[child.m_typeIndex - m_ns.m_typeCount - 1];
        if (inner.m_runtime != nullptr && inner.m_runtime->m_size > inner.m_entry->fileSize()) {
          ttyPrintf(1, "Class '%s' is larger at runtime than stored in the file (%d vs %d bytes)\n", inner.m_name,
                    static_cast<int32_t>(inner.m_runtime->m_size), static_cast<int32_t>(inner.m_entry->fileSize()));
          larger = true;
        }
        largestChild = std::max(largestChild, elements * inner.m_entry->fileSize());
      }
    }
    if (larger) {
      return kResultFailed;  // the children would not fit
    }
    auto* temporary = static_cast<uint8_t*>(engineAllocate(largestChild == 0 ? 16 : largestChild, 16, -1));
    if (temporary == nullptr) {
      return kResultOutOfMemory;
    }
    uint8_t* const object = list->m_storage;
    const uint64_t area = state.m_objectArea;
    const bool packed = rc->hasFlags(kClassPackedHeader);
    uint64_t destination = rc->m_size;
    PResult result = kResultOk;
    for (uint32_t k = first; k < end && result == kResultOk; ++k) {
      const PHeaderClassChild& child = m_file.m_headerChildren[k];
      if ((child.m_flags & kHeaderChildUntouched) != 0) {
        continue;
      }
      const uint64_t elements = child.m_elementCount < 2 ? 1 : child.m_elementCount;
      const uint64_t source = child.m_offset;
      if (child.m_typeIndex > m_ns.m_typeCount) {
        const ClassRecord& inner = m_classes[child.m_typeIndex - m_ns.m_typeCount - 1];
        PClassDescriptor* innerClass = inner.m_runtime;
        if (innerClass == nullptr) {
          ttyPrintf(1, "Skipping fix up of header class child object '%s' since there is no runtime version\n",
                    inner.m_name);
          continue;
        }
        const uint32_t innerFileSize = inner.m_entry->fileSize();
        const uint64_t to = packed ? roundUpTo(destination, innerClass->m_alignment) : source;
        const uint64_t runtimeBytes = elements * innerClass->m_size;
        // The format reader keeps the file objects inside the header object's data.
        if (to + runtimeBytes > area) {
          result = kResultFailed;
          break;
        }
        std::memcpy(temporary, object + source, elements * innerFileSize);
        if (m_file.m_swapped) {
          swapFileObjects(inner, temporary, static_cast<uint32_t>(elements), 0);
        }
        const uint8_t* defaults = innerClass->getDefaultBuffer();
        for (uint64_t e = 0; e < elements; ++e) {
          if (defaults != nullptr) {
            std::memcpy(object + to + e * innerClass->m_size, defaults, innerClass->m_size);
          } else {
            std::memset(object + to + e * innerClass->m_size, 0, innerClass->m_size);
          }
        }
        convertObjects(inner, temporary, innerFileSize, object + to, innerClass->m_size,
                       static_cast<uint32_t>(elements), 0);
        m_childPlaces[k] = to;
        if (packed) {
          destination = to + runtimeBytes;
        }
        continue;
      }
      const PType* type = m_types[child.m_typeIndex].m_runtime;
      if (type == nullptr) {
        continue;  // reported when the names were resolved; the bytes stay as they are
      }
      const uint64_t bytes = elements * type->m_size;
      if (source + bytes > header.m_objectsSize) {
        result = kResultInvalidData;
        break;
      }
      uint64_t to = source;
      if (packed) {
        to = roundUpTo(destination, type->m_alignment);
        if (to + bytes > area) {
          result = kResultFailed;
          break;
        }
        std::memmove(object + to, object + source, bytes);
        destination = to + bytes;
      }
      if (m_file.m_swapped) {
        swapElements(type, object + to, type->m_size, static_cast<uint32_t>(elements));
      }
      m_childPlaces[k] = to;
    }
    engineFree(temporary);
    if (result != kResultOk) {
      return result;
    }
  }
  return kResultOk;
}

PResult ClusterLoad::applyUserFixups() {
  const uint32_t count = m_file.m_header.m_userFixupCount;
  if (count == 0) {
    return kResultOk;
  }
  // The entries' objects, then one byte per entry marking an import: pointers
  // to an import are chained to it and written when references are resolved.
  m_userObjects = static_cast<void**>(engineAllocate((sizeof(void*) + 1) * uint64_t{count}, 16, -1));
  if (m_userObjects == nullptr) {
    return kResultOutOfMemory;
  }
  uint8_t* const deferred = reinterpret_cast<uint8_t*>(m_userObjects + count);
  const PType* const importClass = &PAssetReferenceImport::staticClassDescriptor();
  const PInstanceList* imports = nullptr;  // this load's import list, found at the first import entry
  bool importsSearched = false;
  const uint8_t* data = m_image + m_file.m_userFixupDataStart;
  for (uint32_t i = 0; i < count; ++i) {
    m_userObjects[i] = nullptr;
    deferred[i] = 0;
    const PUserFixup& record = m_file.m_userFixups[i];
    const PType* type = record.m_typeIndex < m_ns.m_typeCount ? m_types[record.m_typeIndex].m_runtime
                        : record.m_typeIndex > m_ns.m_typeCount
                            ? m_classes[record.m_typeIndex - m_ns.m_typeCount - 1].m_runtime
                            : nullptr;
    if (type == nullptr) {
      return kResultNotFound;
    }
    const uint8_t* bytes = data + record.m_offset;
    if (type == importClass) {
      deferred[i] = 1;
      if (!importsSearched) {
        importsSearched = true;
        for (uint32_t l = 0; l < m_file.m_header.m_instanceListCount && imports == nullptr; ++l) {
          if (m_lists[l] != nullptr && m_lists[l]->m_class == importClass) {
            imports = m_lists[l];
          }
        }
      }
      // Without an import list the entry stays empty; a pointer that uses it fails the load.
      if (imports != nullptr) {
        PAssetReferenceImport* import = nullptr;
        const PResult result = readImportReference(imports, bytes, record.m_size, &import);
        if (result != kResultOk) {
          return result;  // a slot number the import list does not have
        }
        m_userObjects[i] = import;
      }
      continue;
    }
    // Readers take a name: the record's bytes when they end with a NUL inside the record.
    if (type->m_referenceReader != nullptr && record.m_size != 0 && bytes[record.m_size - 1] == '\0') {
      void* object = nullptr;
      if (type->m_referenceReader(reinterpret_cast<const char*>(bytes), &object) == kResultOk) {
        m_userObjects[i] = object;
      }
    }
    if (m_userObjects[i] == nullptr) {
      ttyPrintf(1, "Resolving fixup for '%s' returned NULL pointer\n", type->m_name != nullptr ? type->m_name : "UNKNOWN");
      if (record.m_size < 32) {
        char dump[32 * 4 + 8];
        uint32_t at = 0;
        dump[at++] = '\t';
        for (uint32_t b = 0; b < record.m_size; ++b) {
          at += static_cast<uint32_t>(std::snprintf(dump + at, sizeof dump - at, "%02x ", bytes[b]));
        }
        ttyPrintf(1, "%s\n", dump);
        at = 0;
        dump[at++] = '\t';
        for (uint32_t b = 0; b < record.m_size; ++b) {
          at += static_cast<uint32_t>(std::snprintf(dump + at, sizeof dump - at, " %c ", bytes[b] < 32 ? '?' : static_cast<char>(bytes[b])));
        }
        ttyPrintf(1, "%s\n", dump);
      }
    }
  }
  return kResultOk;
}

// Runs one packed table: decodes each list's records (count from its header)
// into a buffer and hands them to apply. 6 for a malformed table, 13 memory.
template <class Record, class Decode, class Count, class Apply>
PResult forEachListFixups(const PClusterImage& file, const uint8_t* image, uint64_t start, uint32_t size,
                          uint32_t total, Decode decode, Count countOf, Apply apply) {
  if (total == 0 && size == 0) {
    return kResultOk;
  }
  // One list is decoded at a time: room for the largest list, not the header's
  // total, which a damaged file can inflate far beyond what its lists hold.
  uint32_t largest = 0;
  for (uint32_t i = 0; i < file.m_header.m_instanceListCount; ++i) {
    largest = std::max(largest, countOf(file.m_lists[i]));
  }
  if (largest > total) {
    return kResultInvalidData;
  }
  auto* records = static_cast<Record*>(engineAllocate(sizeof(Record) * (uint64_t{largest} + 1), 16, -1));
  if (records == nullptr) {
    return kResultOutOfMemory;
  }
  PBinary::PPackedFixupCursor cursor{image + start, image + start, image + start + size};
  PResult result = kResultOk;
  for (uint32_t i = 0; i < file.m_header.m_instanceListCount && result == kResultOk; ++i) {
    const uint32_t count = countOf(file.m_lists[i]);
    if (count == 0) {
      continue;
    }
    if ((result = decode(cursor, records, count, file.m_lists[i].m_count)) == kResultOk) {
      result = apply(i, records, count);
    }
  }
  engineFree(records);
  return result;
}

PResult ClusterLoad::applyPointerArrayFixups() {
  return forEachListFixups<PBinary::PPointerArrayFixup>(
      m_file, m_image, m_file.m_pointerArrayFixupStart, m_file.m_header.m_pointerArrayFixupSize,
      m_file.m_header.m_pointerArrayFixupCount,
      [](PBinary::PPackedFixupCursor& c, PBinary::PPointerArrayFixup* r, uint32_t n, uint32_t objects) {
        return PBinary::unpackArrayFixups(c, r, n, objects);
      },
      [](const PInstanceListHeader& h) { return h.m_pointerArrayFixupCount; },
      [this](uint32_t listIndex, const PBinary::PPointerArrayFixup* records, uint32_t count) -> PResult {
        PInstanceList* list = m_lists[listIndex];
        if (list == nullptr) {
          return kResultOk;  // a skipped list
        }
        const PInstanceListHeader& header = m_file.m_lists[listIndex];
        const ClassRecord& cls = m_classes[header.m_classID - 1];
        uint8_t* slots = arrayData(listIndex) + ((uint64_t{header.m_arraysSize} + 7) & ~uint64_t{7});
        std::memset(slots, 0, 8 * uint64_t{header.m_pointersInArraysCount});
        uint64_t used = 0;
        for (uint32_t r = 0; r < count; ++r) {
          uint8_t* base = static_cast<uint8_t*>(list->getObject(records[r].m_objectIndex));
          if (base == nullptr) {
            return kResultNotFound;
          }
          const MemberRecord* m = resolveMember(cls, records[r].m_member, base);
          if (m == nullptr) {
            reportMissingMember("", cls, records[r].m_member);
            continue;
          }
          if (m->m_runtime == nullptr) {
            ttyPrintf(1, "Pointer array fixup refers to array '%s::%s' not in current runtime\n", cls.m_name, m->m_name);
            continue;
          }
          PClassDataMemberArray* array = m->m_runtime->asArray();
          if (used + records[r].m_elementCount > header.m_pointersInArraysCount) {
            return kResultInvalidData;  // more pointers than the list reserved
          }
          if (array == nullptr || array->arrayKind() != kArrayCallbacks) {
            ttyPrintf(1, "Error occurred when setting '%s::%s' to refer to an external buffer\n", cls.m_name, m->m_name);
            continue;
          }
          std::memset(array->fieldAddress(base), 0, 8);
          if (array->setElements(base, slots + 8 * used, static_cast<int32_t>(records[r].m_elementCount)) != kResultOk) {
            ttyPrintf(1, "Error occurred when setting '%s::%s' to refer to an external buffer\n", cls.m_name, m->m_name);
          }
          used += records[r].m_elementCount;
        }
        return kResultOk;
      });
}

PResult ClusterLoad::applyPointerFixups() {
  return forEachListFixups<PBinary::PPointerFixup>(
      m_file, m_image, m_file.m_pointerFixupStart, m_file.m_header.m_pointerFixupSize,
      m_file.m_header.m_pointerFixupCount,
      [](PBinary::PPackedFixupCursor& c, PBinary::PPointerFixup* r, uint32_t n, uint32_t objects) {
        return PBinary::unpackPointerFixups(c, r, n, objects);
      },
      [](const PInstanceListHeader& h) { return h.m_pointerFixupCount; },
      [this](uint32_t listIndex, const PBinary::PPointerFixup* records, uint32_t count) -> PResult {
        PInstanceList* list = m_lists[listIndex];
        if (list == nullptr) {
          return kResultOk;
        }
        const ClassRecord& cls = m_classes[m_file.m_lists[listIndex].m_classID - 1];
        const uint32_t listCount = m_file.m_header.m_instanceListCount;
        // Records come grouped by member and target list: what depends only on
        // those is worked out once per run of equal records.
        MemberCache memberCache;
        const PClassDataMember* cachedTargetMember = nullptr;
        uint32_t cachedTargetList = 0;
        const PClassDescriptor* pointee = nullptr;
        bool directTarget = false;
        const PClassDataMember* planned = nullptr;
        uint32_t plannedKind = 0;
        uint32_t plannedLayoutCount = 0;
        // The lists a load makes have no free slots yet: objects are found by index.
        uint8_t* const sourceFirst = list->m_firstBase;
        const uint64_t sourceSize = list->m_class->m_size;
        const uint32_t sourceCapacity = list->m_capacity;
        const uint32_t userFixupCount = m_file.m_header.m_userFixupCount;
        uint32_t targetListIndex = ~0u;
        uint8_t* targetFirst = nullptr;
        uint64_t targetSize = 0;
        uint32_t targetCapacity = 0;
        const PInstanceListHeader* targetHeader = nullptr;
        const ClassRecord* targetRecord = nullptr;
        for (uint32_t r = 0; r < count; ++r) {
          const PBinary::PPointerFixup& f = records[r];
          if (f.m_objectIndex >= sourceCapacity) {
            return kResultNotFound;
          }
          uint8_t* base = sourceFirst + f.m_objectIndex * sourceSize;
          const bool user = f.m_userFixupIndex < userFixupCount;
          uint8_t* targetBase = nullptr;
          if (!user) {
            if (f.m_targetListIndex != targetListIndex) {
              if (f.m_targetListIndex >= listCount || m_lists[f.m_targetListIndex] == nullptr) {
                return kResultNotFound;
              }
              const PInstanceList* target = m_lists[f.m_targetListIndex];
              targetListIndex = f.m_targetListIndex;
              targetFirst = target->m_firstBase;
              targetSize = target->m_class->m_size;
              targetCapacity = target->m_capacity;
              targetHeader = &m_file.m_lists[targetListIndex];
              targetRecord = &m_classes[targetHeader->m_classID - 1];
            }
            if (f.m_targetObjectIndex >= targetCapacity) {
              return kResultNotFound;
            }
            targetBase = targetFirst + f.m_targetObjectIndex * targetSize;
          }
          uint8_t* const object = base;
          const MemberRecord* m = resolveFixupMember(memberCache, cls, f.m_member, base);
          // A header object's pointers that no member describes are written at their raw offset.
          const bool raw = m == nullptr && m_listState[listIndex].m_header;
          if (m == nullptr && !raw) {
            reportMissingMember("pointer ", cls, f.m_member);
            continue;
          }
          const PClassDataMember* rm = raw ? nullptr : m->m_runtime;
          if (!raw && rm == nullptr) {
            ttyPrintf(1, "Pointer fixup refers to array '%s::%s' not in current runtime\n", cls.m_name, m->m_name);
            continue;
          }
          void* address = nullptr;
          bool chained = false;  // the target is an import: the slot joins its waiting chain
          if (user) {
            address = m_userObjects[f.m_userFixupIndex];
            chained = reinterpret_cast<const uint8_t*>(m_userObjects + m_file.m_header.m_userFixupCount)[f.m_userFixupIndex] != 0;
            if (chained && address == nullptr) {
              return kResultBadFormat;  // the cluster has no import list
            }
          } else {
            if (raw || cachedTargetMember != rm || cachedTargetList != f.m_targetListIndex) {
              PClassDescriptor* targetClass = m_lists[f.m_targetListIndex]->m_class;
              pointee = raw ? nullptr : classOf(rm->m_type);
              if (raw || rm->m_type == nullptr || (rm->m_type == &PType::getTypeType() && pointee == nullptr)) {
                pointee = targetClass;
              }
              directTarget = pointee != nullptr && targetClass->isTypeOf(*pointee);
              cachedTargetMember = rm;
              cachedTargetList = f.m_targetListIndex;
            }
            if (pointee != nullptr) {
              uint8_t* child = nullptr;
              if (f.m_targetOffset == 0 && directTarget) {
                address = targetBase - pointee->m_offsetToBase;
              } else if (m_listState[f.m_targetListIndex].m_header &&
                         (child = headerChildAt(f.m_targetListIndex, *targetRecord, f.m_targetOffset, *pointee)) !=
                             nullptr) {
                address = child - pointee->m_offsetToBase;
              } else {
                uint8_t* inside = targetBase;
                const MemberRecord* tm = findMemberAtOffset(*targetRecord, inside, f.m_targetOffset, pointee, 0);
                if (tm == nullptr || tm->m_runtime == nullptr) {
                  reportMissingMember("pointer ", *targetRecord, f.m_targetOffset | PBinary::kFixupMemberIsOffset);
                  continue;
                }
                address = tm->m_runtime->fieldAddress(inside);
              }
            } else {
              if (f.m_targetOffset >= targetHeader->m_arraysSize) {
                return kResultInvalidData;
              }
              address = arrayData(f.m_targetListIndex) + f.m_targetOffset;
              if (rm->m_owner == &stringClassDescriptor()) {
                // A string borrows its characters in the list's array data; they must end there.
                auto* text = reinterpret_cast<PString*>(base + fieldOffset(*rm));
                text->m_buffer = 0;  // the loaded word is no pointer the string may free
                if (std::memchr(address, 0, targetHeader->m_arraysSize - f.m_targetOffset) == nullptr ||
                    text->setBorrowed(static_cast<const char*>(address)) != kResultOk) {
                  return kResultInvalidData;
                }
                continue;
              }
            }
          }
          if (raw) {
            const uint64_t offset =
                (f.m_member & PBinary::kFixupMemberIsOffset) != 0 ? f.m_member & ~PBinary::kFixupMemberIsOffset : 0;
            const uint64_t at = static_cast<uint64_t>(object - list->m_storage) + offset + 8 * uint64_t{f.m_elementIndex};
            if (at + 8 > m_listState[listIndex].m_objectArea) {
              return kResultInvalidData;  // outside the header object and its children
            }
            std::memcpy(list->m_storage + at, &address, 8);
            continue;
          }
          if (rm != planned) {
            planned = rm;
            plannedKind = rm->arrayKind();
            plannedLayoutCount = rm->layoutCount();
          }
          uint8_t* slot = base + fieldOffset(*rm);
          if (plannedKind != kArrayCallbacks) {
            if ((rm->m_flags & kMemberPointer) == 0 || f.m_elementIndex >= plannedLayoutCount) {
              return kResultInvalidData;  // not a pointer, or past the member
            }
            if (chained) {
              static_cast<PAssetReferenceImport*>(address)->chainSlot(slot + 8 * uint64_t{f.m_elementIndex});
            } else {
              std::memcpy(slot + 8 * uint64_t{f.m_elementIndex}, &address, 8);
            }
            continue;
          }
          PClassDataMemberArray* array = const_cast<PClassDataMember*>(rm)->asArray();
          if ((rm->m_flags & kMemberPointer) != 0) {
            auto* elements = static_cast<uint8_t*>(const_cast<void*>(array->getElementsConst(base)));
            if (elements == nullptr || f.m_elementIndex >= array->getCount(base)) {
              return kResultInvalidData;
            }
            if (chained) {
              static_cast<PAssetReferenceImport*>(address)->chainSlot(elements + 8 * uint64_t{f.m_elementIndex});
            } else {
              std::memcpy(elements + 8 * uint64_t{f.m_elementIndex}, &address, 8);
            }
          } else if (chained) {
            std::memset(slot, 0, 8);
          } else if ((rm->m_flags & kMemberInlineSingle) != 0 && f.m_elementIndex == 1) {
            array->setElements(base, address, static_cast<int32_t>(f.m_elementIndex));
          } else {
            std::memset(slot, 0, 8);
          }
        }
        return kResultOk;
      });
}

PResult ClusterLoad::applyArrayFixups() {
  return forEachListFixups<PBinary::PArrayFixup>(
      m_file, m_image, m_file.m_arrayFixupStart, m_file.m_header.m_arrayFixupSize, m_file.m_header.m_arrayFixupCount,
      [](PBinary::PPackedFixupCursor& c, PBinary::PArrayFixup* r, uint32_t n, uint32_t objects) {
        return PBinary::unpackArrayFixups(c, r, n, objects);
      },
      [](const PInstanceListHeader& h) { return h.m_arrayFixupCount; },
      [this](uint32_t listIndex, const PBinary::PArrayFixup* records, uint32_t count) -> PResult {
        PInstanceList* list = m_lists[listIndex];
        if (list == nullptr) {
          return kResultOk;
        }
        const PInstanceListHeader& header = m_file.m_lists[listIndex];
        const ClassRecord& cls = m_classes[header.m_classID - 1];
        uint8_t* const listArrays = arrayData(listIndex);
        // Records come grouped by member: its checks are made once per run of equal members.
        MemberCache memberCache;
        const MemberRecord* planned = nullptr;
        PClassDataMemberArray* array = nullptr;
        const PType* elementType = nullptr;
        uint64_t elementBytes = 0;
        for (uint32_t r = 0; r < count; ++r) {
          const PBinary::PArrayFixup& f = records[r];
          uint8_t* base = loadedObject(*list, f.m_objectIndex);
          if (base == nullptr) {
            return kResultNotFound;
          }
          const MemberRecord* m = resolveFixupMember(memberCache, cls, f.m_member, base);
          if (m == nullptr) {
            reportMissingMember("", cls, f.m_member);
            continue;
          }
          if (m->m_runtime == nullptr) {
            ttyPrintf(1, "Array fixup refers to array '%s::%s' not in current runtime\n", cls.m_name, m->m_name);
            continue;
          }
          if (m != planned) {
            planned = m;
            array = m->m_runtime->asArray();
            elementType = array != nullptr ? array->getElementType() : nullptr;
            elementBytes = array == nullptr           ? 0
                           : array->isPointerArray()  ? 8
                           : elementType != nullptr   ? elementType->m_size
                                                      : array->m_elementSize;
          }
          if (array == nullptr || array->m_arrayKind == kArrayFixed) {
            ttyPrintf(1, "Error occurred when setting '%s::%s' to refer to an external buffer\n", cls.m_name, m->m_name);
            continue;
          }
          if (uint64_t{f.m_dataOffset} + uint64_t{f.m_elementCount} * elementBytes > header.m_arraysSize ||
              f.m_elementCount > 0x7FFFFFFFu) {
            return kResultInvalidData;  // past the list's array data
          }
          uint8_t* data = listArrays + f.m_dataOffset;
          if (m_file.m_swapped && elementType != nullptr && classOf(elementType) == nullptr) {
            const_cast<PType*>(elementType)->swapEndianArray(data, f.m_elementCount, true);
          }
          uint8_t* field = base + fieldOffset(*array);
          std::memset(field, 0, 8);
          if (array->setElements(base, data, static_cast<int32_t>(f.m_elementCount)) != kResultOk) {
            // Only a callback array's field is a plain pointer; container fields would take it as owned.
            if (array->m_arrayKind == kArrayCallbacks) {
              std::memcpy(field, &data, 8);
            } else {
              ttyPrintf(1, "Error occurred when setting '%s::%s' to refer to an external buffer\n", cls.m_name,
                        m->m_name);
            }
          }
        }
        return kResultOk;
      });
}

PResult ClusterLoad::finish() {
  // A world counts each list under its class, and a loaded class descriptor
  // may replace (delete) the class of a list: the lists of a cluster in a world
  // leave it while classes change and come back under the classes they end with.
  PWorld* const world = m_cluster.m_world;
  if (world != nullptr) {
    for (PInstanceList* list = m_cluster.firstList(); list != nullptr; list = m_cluster.nextList(list)) {
      world->removeInstanceList(*list);
    }
  }
  const PResult result = finishSteps();
  if (world != nullptr) {
    for (PInstanceList* list = m_cluster.firstList(); list != nullptr; list = m_cluster.nextList(list)) {
      world->addInstanceList(*list);
    }
  }
  return result;
}

// The classes of a cluster at one moment, sorted by address; only compared,
// so classes deleted since may be among them.
struct ClassSnapshot {
  ClassSnapshot() = default;
  ClassSnapshot(const ClassSnapshot&) = delete;
  ClassSnapshot& operator=(const ClassSnapshot&) = delete;
  ~ClassSnapshot() { engineFree(m_classes); }

  // False when out of memory.
  bool take(PNamespace& ns) {
    uint32_t count = 0;
    forEachClassOf(ns, [](PClassDescriptor*, void* context) { ++*static_cast<uint32_t*>(context); }, &count);
    engineFree(m_classes);
    m_classes = static_cast<const PClassDescriptor**>(
        engineAllocate(sizeof(PClassDescriptor*) * (uint64_t{count} + 1), 16, -1));
    m_count = 0;
    if (m_classes == nullptr) {
      return false;
    }
    struct Fill {
      ClassSnapshot* snapshot;
      uint32_t room;
    } fill{this, count};
    forEachClassOf(
        ns,
        [](PClassDescriptor* cls, void* context) {
          auto* f = static_cast<Fill*>(context);
          if (f->snapshot->m_count < f->room) {
            f->snapshot->m_classes[f->snapshot->m_count++] = cls;
          }
        },
        &fill);
    std::sort(m_classes, m_classes + m_count);
    return true;
  }
  bool contains(const PClassDescriptor* cls) const { return std::binary_search(m_classes, m_classes + m_count, cls); }

  const PClassDescriptor** m_classes = nullptr;
  uint32_t m_count = 0;
};

PResult ClusterLoad::finishSteps() {
  const uint32_t listCount = m_file.m_header.m_instanceListCount;
  // The hooks may delete classes of the cluster (a loaded descriptor replaces
  // the class of its name): what the cluster held before tells them apart.
  ClassSnapshot before;
  ClassSnapshot after;
  if (!before.take(m_cluster)) {
    return kResultOutOfMemory;
  }
  // The post-load hooks: loaded class descriptors join the cluster, asset
  // references are bound to it.
  PClassDescriptor* const dynamicClasses = &PClassDescriptorDynamic::staticClassDescriptor();
  PClassDescriptor* const assetReferences = findCompiledClass("PAssetReference");
  for (uint32_t i = 0; i < listCount; ++i) {
    PInstanceList* list = m_lists[i];
    if (list == nullptr) {
      continue;
    }
    list->m_objectsConstructed = 1;
    if (list->m_class == dynamicClasses || (assetReferences != nullptr && list->m_class == assetReferences)) {
      const PResult result = list->m_class->fixupInstanceList(list);
      if (result != kResultOk) {
        dropListsOfDeletedClasses(before, after);
        return result;
      }
    }
  }

  // Re-point classes: a class the cluster now holds under a record's name
  // (a loaded descriptor that replaced the one made for this load) takes
  // the record over. The replaced classes may be gone: they are compared, never used.
  const uint32_t classCount = m_ns.m_classCount;
  auto* replaced = static_cast<const PClassDescriptor**>(
      engineAllocate(sizeof(PClassDescriptor*) * 2 * (uint64_t{classCount} + 1), 16, -1));
  if (replaced == nullptr) {
    dropListsOfDeletedClasses(before, after);
    return kResultOutOfMemory;
  }
  uint32_t replacedCount = 0;
  for (uint32_t i = 0; i < classCount; ++i) {
    ClassRecord& c = m_classes[i];
    PClassDescriptor* now = m_cluster.getClassDescriptor(c.m_name);
    if (now == nullptr || now == c.m_runtime) {
      continue;
    }
    replaced[2 * replacedCount] = c.m_runtime;
    replaced[2 * replacedCount + 1] = now;
    ++replacedCount;
    c.m_runtime = now;
    for (uint32_t k = 0; k < c.m_memberCount; ++k) {
      c.m_members[k].m_runtime = now->findDataMember(c.m_members[k].m_name);
    }
  }
  for (uint32_t r = 0; r < replacedCount; ++r) {
    for (uint32_t k = 0; k < m_ns.m_memberCount; ++k) {
      if (m_members[k].m_type == replaced[2 * r]) {
        m_members[k].m_type = replaced[2 * r + 1];
      }
    }
  }
  PResult result = kResultOk;
  for (uint32_t i = 0; i < listCount; ++i) {
    PInstanceList* list = m_lists[i];
    if (list == nullptr) {
      continue;
    }
    PClassDescriptor* recordClass = m_classes[m_file.m_lists[i].m_classID - 1].m_runtime;
    if (recordClass != nullptr && recordClass != list->m_class) {
      if (recordClass->m_size != m_listState[i].m_classSize) {
        // The objects were laid out for the replaced class: the list keeps it
        // and is dropped with the other lists of replaced classes below.
        ttyPrintf(1, "Instance list %d of class '%s' does not fit its loaded class\n", static_cast<int32_t>(i),
                  recordClass->m_name);
        continue;
      }
      list->m_class = recordClass;
    }
  }
  // No list of the cluster may be left with a class that was deleted.
  const bool dropped = dropListsOfDeletedClasses(before, after);
  // Loaded class descriptors take the file's default values of their class.
  for (uint32_t i = 0; i < listCount && result == kResultOk; ++i) {
    PInstanceList* list = m_lists[i];
    if (list == nullptr || !list->m_class->isTypeOf(*dynamicClasses)) {
      continue;
    }
    const uint8_t* first = list->m_storage;
    const uint8_t* last = list->m_storage + uint64_t{list->m_capacity} * list->m_class->m_size;
    for (uint32_t k = 0; k < classCount && result == kResultOk; ++k) {
      const ClassRecord& c = m_classes[k];
      const auto* at = reinterpret_cast<const uint8_t*>(c.m_runtime);
      if (c.m_defaults == nullptr || at < first || at >= last || c.m_runtime->m_size == 0) {
        continue;
      }
      auto* dynamic = static_cast<PClassDescriptorDynamic*>(c.m_runtime);
      const uint32_t fileSize = c.m_entry->fileSize();
      auto* buffer = static_cast<uint8_t*>(engineAllocate(uint64_t{dynamic->m_size} + fileSize, 16, -1));
      uint8_t* defaults = dynamic->getDefaultBuffer();
      if (buffer == nullptr || defaults == nullptr) {
        engineFree(buffer);
        result = kResultOutOfMemory;
        break;
      }
      std::memset(buffer, 0, dynamic->m_size);
      uint8_t* fileCopy = buffer + dynamic->m_size;
      std::memcpy(fileCopy, c.m_defaults, fileSize);
      if (m_file.m_swapped) {
        swapFileObjects(c, fileCopy, 1, 0);
      }
      convertObjects(c, fileCopy, fileSize, buffer, dynamic->m_size, 1, 0);
      std::memcpy(defaults, buffer, dynamic->m_size);
      engineFree(buffer);
    }
  }
  engineFree(replaced);
  return result == kResultOk && dropped ? kResultNotFound : result;
}

bool ClusterLoad::dropListsOfDeletedClasses(const ClassSnapshot& before, ClassSnapshot& after) {
  if (!after.take(m_cluster)) {
    return false;  // nothing to compare with: no class is taken for deleted
  }
  bool dropped = false;
  const uint32_t listCount = m_file.m_header.m_instanceListCount;
  for (PInstanceList* list = m_cluster.firstList(); list != nullptr;) {
    PInstanceList* next = m_cluster.nextList(list);
    if (before.contains(list->m_class) && !after.contains(list->m_class)) {
      ttyPrintf(1, "An instance list refers to a dynamic class that no longer exists\n");
      // Its objects cannot be destroyed through the class: the list is dropped as raw storage.
      for (uint32_t i = 0; i < listCount; ++i) {
        m_lists[i] = m_lists[i] == list ? nullptr : m_lists[i];
      }
      list->m_objectsConstructed = 0;
      list->m_class = nullptr;
      list->m_clusterLinks.unlink();
      returnListBlock(m_cluster.m_listRecords, list);
      dropped = true;
    }
    list = next;
  }
  return dropped;
}

PResult ClusterLoad::run() {
  PResult result = createDynamicClasses();
  if (result != kResultOk) {
    return result;
  }
  if ((result = loadLists()) != kResultOk || (result = applyUserFixups()) != kResultOk ||
      (result = applyHeaderClassChildren()) != kResultOk || (result = applyPointerArrayFixups()) != kResultOk ||
      (result = applyPointerFixups()) != kResultOk || (result = applyArrayFixups()) != kResultOk) {
    return result;
  }
  return kResultOk;
}

} // namespace

PResult loadClusterFromImage(const uint8_t* image, uint64_t imageSize, uint64_t offset, PCluster& cluster,
                             uint64_t* next) {
  if (!PUtilitySerialization::isReady()) {
    return kResultMissing;
  }
  PClusterImage file;
  PResult result = readClusterHead(image, imageSize, offset, file);
  if (result != kResultOk) {
    return result;
  }
  ClusterLoad load(image, imageSize, file, cluster);
  if ((result = load.prepare()) != kResultOk ||
      (result = readClusterSections(image, imageSize, file)) != kResultOk) {
    return result;
  }
  result = load.run();
  if (result != kResultOk) {
    return result;
  }
  // The GPU sections follow the fix-up tables; the texture section's length
  // follows from the texture objects, so the next cluster starts where it ends.
  PStreamReaderMemory gpuStream(image, imageSize);
  gpuStream.setPosition(static_cast<int64_t>(file.m_indexBufferStart));
  const PBinary::PGpuSectionSizes sizes{file.m_header.m_indexBufferSize, file.m_header.m_vertexBufferSize,
                                        file.m_header.m_maxTextureBufferSize};
  result = loadGpuSections(gpuStream, cluster, sizes);
  if (result != kResultOk) {
    return result;
  }
  // Device objects are made before the finishing steps run.
  result = load.finish();
  if (result == kResultOk && next != nullptr) {
    *next = static_cast<uint64_t>(gpuStream.position());
  }
  return result;
}

PResult loadClustersFromImage(const uint8_t* image, uint64_t imageSize, PCluster& cluster) {
  uint64_t offset = 0;
  PResult result = loadClusterFromImage(image, imageSize, offset, cluster, &offset);
  while (result == kResultOk && offset < imageSize) {
    auto* further = new PCluster();
    if (further == nullptr) {
      return kResultOutOfMemory;
    }
    cluster.appendToChain(further);
    result = loadClusterFromImage(image, imageSize, offset, *further, &offset);
  }
  return result;
}

PResult loadCluster(PStreamReader& stream, PCluster& cluster) {
  if (!PUtilitySerialization::isReady()) {
    return kResultMissing;
  }
  if (!stream.isOpen()) {
    return kResultNotOpen;
  }
  uint64_t capacity = 1 << 16;
  uint64_t size = 0;
  auto* buffer = static_cast<uint8_t*>(engineAllocate(capacity, 16, -1));
  for (;;) {
    if (buffer == nullptr) {
      return kResultOutOfMemory;
    }
    const int64_t got = stream.read(buffer + size, static_cast<int64_t>(capacity - size));
    if (got <= 0) {
      break;
    }
    size += static_cast<uint64_t>(got);
    stream.setPosition(stream.position() + got);
    if (size == capacity) {
      auto* larger = static_cast<uint8_t*>(engineAllocate(capacity * 2, 16, -1));
      if (larger != nullptr) {
        std::memcpy(larger, buffer, size);
      }
      engineFree(buffer);
      buffer = larger;
      capacity *= 2;
    }
  }
  const PResult result = loadClustersFromImage(buffer, size, cluster);
  engineFree(buffer);
  return result;
}

} // namespace PBinary
} // namespace Radad::PSerialization
