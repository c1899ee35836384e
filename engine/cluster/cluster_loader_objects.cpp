// The objects of a load and their fix-ups: the instance lists are made and
// their objects converted, then user fix-ups, header-class children,
// pointer-array, pointer and array fix-ups are applied, each over every list.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <typeinfo>

#include "engine/cluster/asset_reference.h"
#include "engine/cluster/cluster_loader_stages.h"
#include "engine/cluster/packed_fixup.h"
#include "engine/core/tty.h"

namespace Radad::PSerialization::PBinary::Loader {

namespace {

// Objects are made ready (defaults, then the file's members) in blocks of
// about this many bytes, which stay in the first-level cache.
constexpr uint32_t kConvertBlockBytes = 16384;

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

  startEarlyFixups();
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
      // Its fix-ups are decoded by the passes: the tables go on in list order from there.
      m_earlyPointersOn = m_earlyPointersOn && header.m_pointerFixupCount == 0;
      m_earlyArraysOn = m_earlyArraysOn && header.m_arrayFixupCount == 0;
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
    // Every slot starts as the class's default object and the file's members
    // overwrite it. Both happen a block of objects at a time, so the block is
    // still in the cache when it is converted: the storage is walked once.
    const uint8_t* defaults = rc->getDefaultBuffer();
    takeEarlyFixups(i, c, *list);
    const uint32_t fileSize = c.m_entry->fileSize();
    const uint32_t largerSize = std::max<uint32_t>(std::max<uint32_t>(rc->m_size, fileSize), 1);
    const uint32_t perBlock = std::max<uint32_t>(kConvertBlockBytes / largerSize, 1);
    for (uint32_t first = 0; first < header.m_count; first += perBlock) {
      const uint32_t n = std::min(perBlock, header.m_count - first);
      uint8_t* const block = list->m_storage + uint64_t{first} * rc->m_size;
      const uint64_t blockBytes = uint64_t{n} * rc->m_size;
      if (defaults != nullptr) {
        // The first slot is filled, then the filled part doubled.
        std::memcpy(block, defaults, rc->m_size);
        for (uint64_t filled = rc->m_size; filled < blockBytes;) {
          const uint64_t step = filled < blockBytes - filled ? filled : blockBytes - filled;
          std::memcpy(block + filled, block, step);
          filled += step;
        }
      } else {
        std::memset(block, 0, blockBytes);
      }
      convertObjects(c, source + uint64_t{first} * fileSize, fileSize, block, rc->m_size, n, 0);
      writeEarlyFixups(*list, first, n);
    }
    if (state.m_header) {
      // The child data stays in file layout (and byte order) at its file
      // offsets until the header-class step lays it out.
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
  endEarlyFixups();
  return kResultOk;
}

// ---- Fix-ups ----

uint8_t* ClusterLoad::arrayData(uint32_t index) const {
  const PInstanceList* list = m_lists[index];
  const auto storage = reinterpret_cast<uintptr_t>(list->m_storage);
  const uint64_t objectBytes = m_listState[index].m_objectArea;
  return list->m_storage + (((storage + objectBytes + 15) & ~uintptr_t{15}) - storage);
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
// into a buffer and hands them to apply; a list for which skipTo gives a table
// position is not decoded, the reading goes on from there. 6 for a malformed
// table, 13 memory.
template <class Record, class Decode, class Count, class Apply, class Skip>
PResult forEachListFixups(const PClusterImage& file, const uint8_t* image, uint64_t start, uint32_t size,
                          uint32_t total, Decode decode, Count countOf, Apply apply, Skip skipTo) {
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
    if (const uint8_t* end = skipTo(i)) {
      cursor.m_position = end;  // applied already: only moved past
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
      },
      [](uint32_t) -> const uint8_t* { return nullptr; });
}

namespace {

// The length and index checks of a plain pointer run from its first record:
// it extends over the records of the same member and target list that point
// at whole objects and use no user fix-up. The first failing record's result,
// as the record-by-record path gives it.
PResult checkPlainPointerRun(PlainPointerRun& run, uint32_t available, uint32_t sourceCapacity,
                             uint32_t userFixupCount) {
  const PBinary::PPointerFixup& f = run.m_records[0];
  uint32_t n = 0;
  for (; n < available; ++n) {
    const PBinary::PPointerFixup& g = run.m_records[n];
    if (g.m_member != f.m_member || g.m_targetListIndex != f.m_targetListIndex ||
        g.m_userFixupIndex < userFixupCount || g.m_targetOffset != 0) {
      break;
    }
    if (g.m_objectIndex >= sourceCapacity || g.m_targetObjectIndex >= run.m_targetCapacity) {
      return kResultNotFound;
    }
    if (g.m_elementIndex >= run.m_layoutCount) {
      return kResultInvalidData;
    }
  }
  run.m_count = n;
  return kResultOk;
}

} // namespace

bool ClusterLoad::plainPointerRun(const ClassRecord& cls, const PBinary::PPointerFixup& f, uint32_t userFixupCount,
                                  const PlainPointerRun& before, PlainPointerRun& run) const {
  if (f.m_userFixupIndex < userFixupCount || f.m_targetOffset != 0 || (f.m_member & kFixupMemberIsOffset) != 0 ||
      f.m_member >= m_ns.m_memberCount || f.m_targetListIndex >= m_file.m_header.m_instanceListCount ||
      m_lists[f.m_targetListIndex] == nullptr) {
    return false;
  }
  // The member as resolveMember accepts it for the class (without messages).
  const PClassDataMember* rm = m_members[f.m_member].m_runtime;
  if (rm == nullptr || cls.m_runtime == nullptr || !cls.m_runtime->isTypeOf(*rm->m_owner) ||
      (rm->m_flags & kMemberPointer) == 0 || rm->arrayKind() == kArrayCallbacks) {
    return false;
  }
  const PInstanceList* target = m_lists[f.m_targetListIndex];
  PClassDescriptor* targetClass = target->m_class;
  const PClassDescriptor* pointee = classOf(rm->m_type);
  if (rm->m_type == nullptr || (rm->m_type == &PType::getTypeType() && pointee == nullptr)) {
    pointee = targetClass;
  }
  if (pointee == nullptr || !targetClass->isTypeOf(*pointee)) {
    return false;
  }
  const uint32_t layoutCount = rm->layoutCount();
  const int64_t slotOffset = fieldOffset(*rm);
  // Both runs write into the same objects: their slots must not overlap.
  if (slotOffset < before.m_slotOffset + 8 * int64_t{before.m_layoutCount} &&
      before.m_slotOffset < slotOffset + 8 * int64_t{layoutCount}) {
    return false;
  }
  run.m_records = &f;
  run.m_count = 0;
  run.m_sourceFirst = before.m_sourceFirst;
  run.m_slotOffset = slotOffset;
  run.m_layoutCount = layoutCount;
  run.m_targets = target->m_firstBase - pointee->m_offsetToBase;
  run.m_targetSize = targetClass->m_size;
  run.m_targetCapacity = target->m_capacity;
  return true;
}

PResult ClusterLoad::applyPointerRecords(uint32_t listIndex, const PBinary::PPointerFixup* records, uint32_t count) {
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
        continue;
      }
      std::memcpy(slot + 8 * uint64_t{f.m_elementIndex}, &address, 8);
      // The records that follow with the same member (by index) and
      // target list, whole target objects and no user fix-up resolve
      // exactly as this one did: they only need their indices checked.
      // A second such run right behind it (another member) is written
      // with it, object by object, so the objects are walked once.
      if (!user && f.m_targetOffset == 0 && directTarget && (f.m_member & kFixupMemberIsOffset) == 0 &&
          f.m_member < m_ns.m_memberCount) {
        PlainPointerRun first{records + r,      0,          sourceFirst, fieldOffset(*rm), plannedLayoutCount,
                              targetFirst - pointee->m_offsetToBase, targetSize, targetCapacity};
        PResult checked = checkPlainPointerRun(first, count - r, sourceCapacity, userFixupCount);
        if (checked != kResultOk) {
          return checked;
        }
        PlainPointerRun second{};
        const uint32_t secondAt = r + first.m_count;
        if (secondAt < count && plainPointerRun(cls, records[secondAt], userFixupCount, first, second)) {
          if ((checked = checkPlainPointerRun(second, count - secondAt, sourceCapacity, userFixupCount)) !=
              kResultOk) {
            return checked;
          }
        }
        const uint32_t longer = std::max(first.m_count, second.m_count);
        for (uint32_t k = 0; k < longer; ++k) {
          if (k < first.m_count) {
            first.write(k, sourceSize);
          }
          if (k < second.m_count) {
            second.write(k, sourceSize);
          }
        }
        r += first.m_count + second.m_count - 1;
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
}

PResult ClusterLoad::applyPointerGroups(uint32_t listIndex, const PBinary::PPointerFixupGroup& group,
                                        const PBinary::PPointerFixupGroup* next, bool& paired) {
  paired = false;
  const PInstanceList* list = m_lists[listIndex];
  const ClassRecord& cls = m_classes[m_file.m_lists[listIndex].m_classID - 1];
  const uint32_t userFixupCount = m_file.m_header.m_userFixupCount;
  // A group is written as a plain run when its records resolve as one (see
  // plainPointerRun): then only the target indices need checking.
  const auto plain = [&](const PBinary::PPointerFixupGroup& g, const PlainPointerRun& before, PlainPointerRun& run) {
    return g.m_count <= list->m_capacity && plainPointerRun(cls, g.m_pattern, userFixupCount, before, run) &&
           run.m_layoutCount >= 1;
  };
  // Whether a group's target indices are all in the target list: the first
  // one that is not fails the load as the record-by-record path does.
  const auto inRange = [](const PBinary::PPointerFixupGroup& g, const PlainPointerRun& run) {
    return g.m_largestTarget < run.m_targetCapacity;
  };
  PlainPointerRun nothing{};
  nothing.m_sourceFirst = list->m_firstBase;
  nothing.m_slotOffset = INT64_MIN / 4;  // overlaps no member
  PlainPointerRun first{};
  if (!plain(group, nothing, first)) {
    // Record by record, a block of expanded records at a time.
    constexpr uint32_t kBlock = 256;
    PBinary::PPointerFixup block[kBlock];
    for (uint32_t at = 0; at < group.m_count; at += kBlock) {
      const uint32_t n = std::min(kBlock, group.m_count - at);
      for (uint32_t k = 0; k < n; ++k) {
        block[k] = group.m_pattern;
        block[k].m_objectIndex = at + k;
        block[k].m_targetObjectIndex = group.m_targets[at + k];
      }
      const PResult result = applyPointerRecords(listIndex, block, n);
      if (result != kResultOk) {
        return result;
      }
    }
    return kResultOk;
  }
  if (!inRange(group, first)) {
    return kResultNotFound;
  }
  // A plain group right behind it (another member) is written with it, object
  // by object, so the objects are walked once.
  PlainPointerRun second{};
  uint32_t secondCount = 0;
  if (next != nullptr && plain(*next, first, second)) {
    if (!inRange(*next, second)) {
      return kResultNotFound;
    }
    paired = true;
    secondCount = next->m_count;
  }
  const uint64_t sourceSize = list->m_class->m_size;
  uint8_t* const firstSlots = list->m_firstBase + first.m_slotOffset;
  const uint32_t* const firstTargets = group.m_targets;
  const uint32_t shared = std::min(group.m_count, secondCount);
  if (shared != 0) {
    uint8_t* const secondSlots = list->m_firstBase + second.m_slotOffset;
    const uint32_t* const secondTargets = next->m_targets;
    for (uint32_t k = 0; k < shared; ++k) {
      uint8_t* const a = first.m_targets + firstTargets[k] * first.m_targetSize;
      uint8_t* const b = second.m_targets + secondTargets[k] * second.m_targetSize;
      std::memcpy(firstSlots + k * sourceSize, &a, 8);
      std::memcpy(secondSlots + k * sourceSize, &b, 8);
    }
  }
  for (uint32_t k = shared; k < group.m_count; ++k) {
    uint8_t* const a = first.m_targets + firstTargets[k] * first.m_targetSize;
    std::memcpy(firstSlots + k * sourceSize, &a, 8);
  }
  for (uint32_t k = shared; k < secondCount; ++k) {
    uint8_t* const b = second.m_targets + next->m_targets[k] * second.m_targetSize;
    std::memcpy(list->m_firstBase + second.m_slotOffset + k * sourceSize, &b, 8);
  }
  return kResultOk;
}

PResult ClusterLoad::applyListPointerFixups(uint32_t listIndex, const PBinary::PPointerFixupSink& sink) {
  if (m_lists[listIndex] == nullptr) {
    return kResultOk;  // a skipped list
  }
  uint32_t done = 0;  // records of m_records applied
  PResult result = kResultOk;
  for (uint32_t g = 0; g < sink.m_groupCount && result == kResultOk; ++g) {
    const PBinary::PPointerFixupGroup& group = sink.m_groups[g];
    if (group.m_recordsBefore > done) {
      result = applyPointerRecords(listIndex, sink.m_records + done, group.m_recordsBefore - done);
      done = group.m_recordsBefore;
      if (result != kResultOk) {
        break;
      }
    }
    const bool adjacent = g + 1 < sink.m_groupCount && sink.m_groups[g + 1].m_recordsBefore == done;
    bool paired = false;
    result = applyPointerGroups(listIndex, group, adjacent ? &sink.m_groups[g + 1] : nullptr, paired);
    g += paired ? 1 : 0;
  }
  if (result == kResultOk && sink.m_recordCount > done) {
    result = applyPointerRecords(listIndex, sink.m_records + done, sink.m_recordCount - done);
  }
  return result;
}

PResult ClusterLoad::applyPointerFixups() {
  const uint32_t total = m_file.m_header.m_pointerFixupCount;
  const uint32_t size = m_file.m_header.m_pointerFixupSize;
  if (total == 0 && size == 0) {
    return kResultOk;
  }
  // One list is decoded at a time: room for the largest list, not the header's
  // total, which a damaged file can inflate far beyond what its lists hold.
  // "Each object" groups are kept as their target indices; a few per list.
  constexpr uint32_t kMaxGroups = 64;
  uint32_t largest = 0;
  uint32_t groupRoom = 1;
  for (uint32_t i = 0; i < m_file.m_header.m_instanceListCount; ++i) {
    const PInstanceListHeader& header = m_file.m_lists[i];
    largest = std::max(largest, header.m_pointerFixupCount);
    if (header.m_count != 0) {
      groupRoom = std::max(groupRoom, std::min(kMaxGroups, header.m_pointerFixupCount / header.m_count + 1));
    }
  }
  if (largest > total) {
    return kResultInvalidData;
  }
  const uint64_t recordBytes = (sizeof(PBinary::PPointerFixup) * (uint64_t{largest} + 1) + 15) & ~uint64_t{15};
  const uint64_t targetBytes = (sizeof(uint32_t) * (uint64_t{largest} + 1) + 15) & ~uint64_t{15};
  auto* buffer = static_cast<uint8_t*>(
      engineAllocate(recordBytes + targetBytes + sizeof(PBinary::PPointerFixupGroup) * groupRoom, 16, -1));
  if (buffer == nullptr) {
    return kResultOutOfMemory;
  }
  PBinary::PPointerFixupSink sink;
  sink.m_records = reinterpret_cast<PBinary::PPointerFixup*>(buffer);
  sink.m_targets = reinterpret_cast<uint32_t*>(buffer + recordBytes);
  sink.m_groups = reinterpret_cast<PBinary::PPointerFixupGroup*>(buffer + recordBytes + targetBytes);
  sink.m_groupRoom = groupRoom;
  const uint8_t* const table = m_image + m_file.m_pointerFixupStart;
  PBinary::PPackedFixupCursor cursor{table, table, table + size};
  PResult result = kResultOk;
  for (uint32_t i = 0; i < m_file.m_header.m_instanceListCount && result == kResultOk; ++i) {
    const uint32_t count = m_file.m_lists[i].m_pointerFixupCount;
    if (count == 0) {
      continue;
    }
    if (m_listState[i].m_earlyPointers) {
      cursor.m_position = m_listState[i].m_pointerEnd;  // written with the objects
      continue;
    }
    if ((result = PBinary::unpackPointerFixupsCompact(cursor, sink, count, m_file.m_lists[i].m_count)) == kResultOk) {
      result = applyListPointerFixups(i, sink);
    }
  }
  engineFree(buffer);
  return result;
}

namespace {

// Whether the member is an engine array whose setElements is exactly the
// plain borrow (no class overrides it): its records may be written inline.
bool borrowsPlainly(const PClassDataMemberArray& array) {
  return array.m_arrayKind == kArrayRadad && typeid(array) == typeid(PClassDataMemberRadadArray);
}

// The fields of an engine array in an object.
struct BorrowedArrayField {
  uint32_t m_countWord;
  uint32_t m_padding;
  uint8_t* m_data;
};
static_assert(sizeof(BorrowedArrayField) == sizeof(PArray<uint8_t>));

// Writes the array fix-ups from records[0] on while they name records[0]'s
// member, a plain borrowing engine array of the list's class, and advances
// r past them. Each record is checked and written as the record-by-record
// path does: the field cleared, then its elements borrowed from the list's
// array data (storage the field owned before is freed). Returns the first
// failing record's result.
PResult borrowArrayRun(const PBinary::PArrayFixup* records, uint32_t available, const PInstanceList& list,
                       uint8_t* listArrays, uint32_t arraysSize, int64_t fieldAt, uint64_t elementBytes,
                       uint32_t& r) {
  const uint32_t member = records[0].m_member;
  uint8_t* const first = list.m_firstBase;
  const uint64_t size = list.m_class->m_size;
  const uint32_t capacity = list.m_capacity;
  uint32_t k = 0;
  for (; k < available && records[k].m_member == member; ++k) {
    const PBinary::PArrayFixup& g = records[k];
    if (g.m_objectIndex >= capacity) {
      r += k;
      return kResultNotFound;
    }
    if (uint64_t{g.m_dataOffset} + uint64_t{g.m_elementCount} * elementBytes > arraysSize ||
        g.m_elementCount > 0x7FFFFFFFu) {
      r += k;
      return kResultInvalidData;
    }
    uint8_t* const data = listArrays + g.m_dataOffset;
    auto* field = reinterpret_cast<BorrowedArrayField*>(first + g.m_objectIndex * size + fieldAt);
    uint8_t* const owned = field->m_data;
    if (owned != data && owned != nullptr) {
      engineFree(owned);
    }
    field->m_countWord = g.m_elementCount | kBorrowedStorageBit;
    field->m_padding = 0;
    field->m_data = data;
  }
  r += k;
  return kResultOk;
}

} // namespace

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
          if (borrowsPlainly(*array) && !m_file.m_swapped && (f.m_member & kFixupMemberIsOffset) == 0 &&
              f.m_member < m_ns.m_memberCount) {
            // The records that follow with the same member (by index) resolve
            // as this one did and print nothing: they are written in one loop.
            const PResult written = borrowArrayRun(records + r, count - r, *list, listArrays, header.m_arraysSize,
                                                   fieldOffset(*array), elementBytes, r);
            if (written != kResultOk) {
              return written;
            }
            --r;
            continue;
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
      },
      [this](uint32_t i) -> const uint8_t* { return m_listState[i].m_earlyArrays ? m_listState[i].m_arrayEnd : nullptr; });
}

// ---- Fix-ups written with the objects ----

void ClusterLoad::startEarlyFixups() {
  const PClusterHeader& h = m_file.m_header;
  if (m_file.m_swapped) {
    return;
  }
  uint32_t largestPointers = 0;
  uint32_t largestArrays = 0;
  for (uint32_t i = 0; i < h.m_instanceListCount; ++i) {
    largestPointers = std::max(largestPointers, m_file.m_lists[i].m_pointerFixupCount);
    largestArrays = std::max(largestArrays, m_file.m_lists[i].m_arrayFixupCount);
  }
  // A table whose total the largest list exceeds fails in its pass.
  m_earlyPointersOn = largestPointers != 0 && largestPointers <= h.m_pointerFixupCount;
  m_earlyArraysOn = largestArrays != 0 && largestArrays <= h.m_arrayFixupCount;
  if (!m_earlyPointersOn && !m_earlyArraysOn) {
    return;
  }
  const uint64_t recordBytes = (sizeof(PBinary::PPointerFixup) * (uint64_t{largestPointers} + 1) + 15) & ~uint64_t{15};
  const uint64_t targetBytes = (sizeof(uint32_t) * (uint64_t{largestPointers} + 1) + 15) & ~uint64_t{15};
  const uint64_t groupBytes = (sizeof(PBinary::PPointerFixupGroup) * kMaxEarlyRuns + 15) & ~uint64_t{15};
  const uint64_t arrayBytes = (sizeof(PBinary::PArrayFixup) * (uint64_t{largestArrays} + 1) + 15) & ~uint64_t{15};
  const uint64_t valueBytes = (2 * sizeof(uint32_t) * (uint64_t{largestArrays} + 1) + 15) & ~uint64_t{15};
  const uint64_t arrayGroupBytes = sizeof(PBinary::PArrayFixupGroup) * kMaxEarlyRuns;
  m_early = static_cast<uint8_t*>(engineAllocate(
      recordBytes + targetBytes + groupBytes + arrayBytes + valueBytes + arrayGroupBytes, 16, -1));
  if (m_early == nullptr) {
    m_earlyPointersOn = false;
    m_earlyArraysOn = false;
    return;
  }
  m_earlySink.m_records = reinterpret_cast<PBinary::PPointerFixup*>(m_early);
  m_earlySink.m_targets = reinterpret_cast<uint32_t*>(m_early + recordBytes);
  m_earlySink.m_groups = reinterpret_cast<PBinary::PPointerFixupGroup*>(m_early + recordBytes + targetBytes);
  m_earlySink.m_groupRoom = kMaxEarlyRuns;
  uint8_t* const arrayPart = m_early + recordBytes + targetBytes + groupBytes;
  m_earlyArraySink.m_records = reinterpret_cast<PBinary::PArrayFixup*>(arrayPart);
  m_earlyArraySink.m_values = reinterpret_cast<uint32_t*>(arrayPart + arrayBytes);
  m_earlyArraySink.m_groups = reinterpret_cast<PBinary::PArrayFixupGroup*>(arrayPart + arrayBytes + valueBytes);
  m_earlyArraySink.m_groupRoom = kMaxEarlyRuns;
  const uint8_t* pointers = m_image + m_file.m_pointerFixupStart;
  m_earlyPointerCursor = {pointers, pointers, pointers + h.m_pointerFixupSize};
  const uint8_t* arrays = m_image + m_file.m_arrayFixupStart;
  m_earlyArrayCursor = {arrays, arrays, arrays + h.m_arrayFixupSize};
}

void ClusterLoad::endEarlyFixups() {
  engineFree(m_early);
  m_early = nullptr;
  m_earlyPointersOn = false;
  m_earlyArraysOn = false;
  m_earlyPointerRunCount = 0;
  m_earlyArrayRunCount = 0;
}

void ClusterLoad::takeEarlyFixups(uint32_t listIndex, const ClassRecord& cls, const PInstanceList& list) {
  m_earlyPointerRunCount = 0;
  m_earlyArrayRunCount = 0;
  const PInstanceListHeader& header = m_file.m_lists[listIndex];
  // Objects that other steps read or write before the passes stay with the
  // passes: header objects, lists with pointer arrays, and imports.
  const bool plainList = !m_listState[listIndex].m_header && header.m_pointerArrayFixupCount == 0 &&
                         list.m_class != &PAssetReferenceImport::staticClassDescriptor();
  if (m_earlyPointersOn && header.m_pointerFixupCount != 0 && !(plainList && takeEarlyPointers(listIndex, cls, list))) {
    m_earlyPointersOn = false;
    m_earlyPointerRunCount = 0;
  }
  // Array fix-ups come after all pointer fix-ups of the list: early only behind them.
  const bool pointersDone = header.m_pointerFixupCount == 0 || m_listState[listIndex].m_earlyPointers;
  if (m_earlyArraysOn && header.m_arrayFixupCount != 0 &&
      !(plainList && pointersDone && takeEarlyArrays(listIndex, cls, list))) {
    m_earlyArraysOn = false;
    m_earlyArrayRunCount = 0;
  }
}

bool ClusterLoad::takeEarlyPointers(uint32_t listIndex, const ClassRecord& cls, const PInstanceList& list) {
  const PInstanceListHeader& header = m_file.m_lists[listIndex];
  PBinary::PPackedFixupCursor cursor = m_earlyPointerCursor;
  if (PBinary::unpackPointerFixupsCompact(cursor, m_earlySink, header.m_pointerFixupCount, header.m_count, true) !=
          kResultOk ||
      m_earlySink.m_recordCount != 0) {
    return false;
  }
  PlainPointerRun nothing{};
  nothing.m_sourceFirst = list.m_firstBase;
  nothing.m_slotOffset = INT64_MIN / 4;  // overlaps no member
  for (uint32_t g = 0; g < m_earlySink.m_groupCount; ++g) {
    const PBinary::PPointerFixupGroup& group = m_earlySink.m_groups[g];
    PlainPointerRun& run = m_earlyPointerRuns[g];
    // Targets in this list or one made before it.
    if (group.m_count != list.m_capacity || group.m_pattern.m_targetListIndex > listIndex ||
        !plainPointerRun(cls, group.m_pattern, m_file.m_header.m_userFixupCount, nothing, run) ||
        run.m_layoutCount < 1) {
      return false;
    }
    if (group.m_largestTarget >= run.m_targetCapacity) {
      return false;
    }
    m_earlyTargets[g] = group.m_targets;
  }
  m_earlyPointerRunCount = m_earlySink.m_groupCount;
  m_earlyPointerCursor = cursor;
  m_listState[listIndex].m_earlyPointers = true;
  m_listState[listIndex].m_pointerEnd = cursor.m_position;
  return true;
}

bool ClusterLoad::takeEarlyArrays(uint32_t listIndex, const ClassRecord& cls, const PInstanceList& list) {
  const PInstanceListHeader& header = m_file.m_lists[listIndex];
  PBinary::PArrayFixupSink& sink = m_earlyArraySink;
  PBinary::PPackedFixupCursor cursor = m_earlyArrayCursor;
  // Only "each object" groups: record k of a group names object k.
  if (header.m_count == 0 ||
      PBinary::unpackArrayFixupsCompact(cursor, sink, header.m_arrayFixupCount, header.m_count, true) != kResultOk ||
      sink.m_recordCount != 0) {
    return false;
  }
  const uint8_t* defaults = list.m_class->getDefaultBuffer();
  for (uint32_t g = 0; g < sink.m_groupCount; ++g) {
    const PBinary::PArrayFixupGroup& group = sink.m_groups[g];
    if ((group.m_member & kFixupMemberIsOffset) != 0 || group.m_member >= m_ns.m_memberCount ||
        group.m_count != list.m_capacity || group.m_largestCount > 0x7FFFFFFFu) {
      return false;
    }
    uint8_t* base = list.m_firstBase;
    const MemberRecord* m = resolveMember(cls, group.m_member, base);
    PClassDataMemberArray* array = m != nullptr && m->m_runtime != nullptr ? m->m_runtime->asArray() : nullptr;
    if (array == nullptr || !borrowsPlainly(*array)) {
      return false;
    }
    const PType* elementType = array->getElementType();
    const uint64_t elementBytes = array->isPointerArray() ? 8 : elementType != nullptr ? elementType->m_size
                                                                                       : array->m_elementSize;
    const int64_t fieldAt = fieldOffset(*array);
    if (defaults != nullptr) {
      // The converted field holds the default's storage word: none, so no object's is freed.
      uint8_t* owned;
      std::memcpy(&owned, defaults + list.m_class->m_offsetToBaseInAllocatedBlock + fieldAt + 8, 8);
      if (owned != nullptr) {
        return false;
      }
    }
    // Every array inside the list's array data: at once from the largest
    // values, else one by one.
    if (uint64_t{group.m_largestOffset} + uint64_t{group.m_largestCount} * elementBytes > header.m_arraysSize) {
      for (uint32_t k = 0; k < group.m_count; ++k) {
        if (uint64_t{group.m_values[2 * k + 1]} + uint64_t{group.m_values[2 * k]} * elementBytes >
            header.m_arraysSize) {
          return false;
        }
      }
    }
    m_earlyArrayRuns[g] = EarlyArrayRun{group.m_values, fieldAt};
  }
  m_earlyArrayRunCount = sink.m_groupCount;
  m_earlyArrayData = arrayData(listIndex);
  m_earlyArrayCursor = cursor;
  m_listState[listIndex].m_earlyArrays = true;
  m_listState[listIndex].m_arrayEnd = cursor.m_position;
  return true;
}

void ClusterLoad::writeEarlyFixups(const PInstanceList& list, uint32_t first, uint32_t count) const {
  const uint64_t size = list.m_class->m_size;
  const uint32_t end = first + count;
  for (uint32_t g = 0; g < m_earlyPointerRunCount; ++g) {
    const PlainPointerRun& run = m_earlyPointerRuns[g];
    const uint32_t* const targets = m_earlyTargets[g];
    uint8_t* const slots = list.m_firstBase + run.m_slotOffset;
    for (uint32_t k = first; k < end; ++k) {
      uint8_t* const target = run.m_targets + targets[k] * run.m_targetSize;
      std::memcpy(slots + k * size, &target, 8);
    }
  }
  for (uint32_t r = 0; r < m_earlyArrayRunCount; ++r) {
    const EarlyArrayRun& run = m_earlyArrayRuns[r];
    for (uint32_t k = first; k < end; ++k) {
      const uint32_t elements = run.m_values[2 * k];
      uint8_t* const data = m_earlyArrayData + run.m_values[2 * k + 1];
      auto* field = reinterpret_cast<BorrowedArrayField*>(list.m_firstBase + k * size + run.m_fieldAt);
      uint8_t* const owned = field->m_data;
      if (owned != data && owned != nullptr) {
        engineFree(owned);
      }
      field->m_countWord = elements | kBorrowedStorageBit;
      field->m_padding = 0;
      field->m_data = data;
    }
  }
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

} // namespace Radad::PSerialization::PBinary::Loader
