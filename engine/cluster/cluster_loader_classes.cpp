// Class matching and copy plans: the file's types, classes and members are
// resolved by name against the program, differences reported, dynamic classes
// made, and objects converted member by member from the file layout.
#include <cstring>

#include "engine/cluster/cluster_loader_stages.h"
#include "engine/core/tty.h"
#include "engine/reflection/dynamic_class.h"
#include "engine/reflection/namespace.h"

namespace Radad::PSerialization::PBinary::Loader {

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
    // The file's objects are read once, in order: asked for a little ahead.
    __builtin_prefetch(object + 2048);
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

} // namespace Radad::PSerialization::PBinary::Loader
