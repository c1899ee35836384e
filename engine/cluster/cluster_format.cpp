#include "engine/cluster/cluster_format.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "engine/memory/allocation.h"
#include "engine/reflection/builtin_types.h"
#include "engine/reflection/class_templates.h"
#include "engine/reflection/data_member.h"
#include "engine/reflection/namespace.h"

namespace Radad {

// ---- Reflected header classes ----

namespace {

// Offset of a field inside an object of T (T need not be standard-layout).
template <class T, class F>
int32_t fieldOffsetIn(F T::*field) {
  static const T probe{};
  return static_cast<int32_t>(reinterpret_cast<const uint8_t*>(&(probe.*field)) -
                              reinterpret_cast<const uint8_t*>(&probe));
}

// Adds the member records unless the class has them: registration and every
// re-registration after a removal (which frees them) come here.
template <class T>
void addWordMembers(PClassDescriptor& cls, const char* const* names, uint32_t T::*const* fields, uint32_t count) {
  if (cls.firstDataMember() != nullptr) {
    return;
  }
  for (uint32_t i = 0; i < count; ++i) {
    new PClassDataMember(cls, PTypeDefault<PUInt32>::getType(), names[i], fieldOffsetIn<T>(fields[i]), 0);
  }
}

void registerHeaderBase(PClassDescriptor& cls) {
  using H = PClusterHeaderBase;
  static const char* const names[] = {
      "m_radadMarker",         "m_size",              "m_packedNamespaceSize",    "m_platformID",
      "m_instanceListCount",   "m_arrayFixupSize",    "m_arrayFixupCount",        "m_pointerFixupSize",
      "m_pointerFixupCount",   "m_pointerArrayFixupSize", "m_pointerArrayFixupCount", "m_pointersInArraysCount",
      "m_userFixupCount",      "m_userFixupDataSize", "m_totalDataSize",          "m_headerClassInstanceCount",
      "m_headerClassChildCount", "m_physicsEngineID"};
  static uint32_t H::*const fields[] = {
      &H::m_radadMarker,         &H::m_size,              &H::m_packedNamespaceSize,    &H::m_platformID,
      &H::m_instanceListCount,   &H::m_arrayFixupSize,    &H::m_arrayFixupCount,        &H::m_pointerFixupSize,
      &H::m_pointerFixupCount,   &H::m_pointerArrayFixupSize, &H::m_pointerArrayFixupCount, &H::m_pointersInArraysCount,
      &H::m_userFixupCount,      &H::m_userFixupDataSize, &H::m_totalDataSize,          &H::m_headerClassInstanceCount,
      &H::m_headerClassChildCount, &H::m_physicsEngineID};
  static_assert(std::size(names) == std::size(fields));
  addWordMembers<H>(cls, names, fields, std::size(fields));
}

void registerHeaderD3D11(PClassDescriptor& cls) {
  using H = PClusterHeaderD3D11;
  static const char* const names[] = {"m_indexBufferSize", "m_vertexBufferSize", "m_maxTextureBufferSize"};
  static uint32_t H::*const fields[] = {&H::m_indexBufferSize, &H::m_vertexBufferSize, &H::m_maxTextureBufferSize};
  addWordMembers<H>(cls, names, fields, std::size(fields));
}

void registerListHeader(PClassDescriptor& cls) {
  using H = PInstanceListHeader;
  static const char* const names[] = {"m_classID",         "m_count",
                                      "m_size",            "m_objectsSize",
                                      "m_arraysSize",      "m_pointersInArraysCount",
                                      "m_arrayFixupCount", "m_pointerFixupCount",
                                      "m_pointerArrayFixupCount"};
  static uint32_t H::*const fields[] = {&H::m_classID,         &H::m_count,
                                        &H::m_size,            &H::m_objectsSize,
                                        &H::m_arraysSize,      &H::m_pointersInArraysCount,
                                        &H::m_arrayFixupCount, &H::m_pointerFixupCount,
                                        &H::m_pointerArrayFixupCount};
  addWordMembers<H>(cls, names, fields, std::size(fields));
}

PClassDescriptor* const* headerClasses() {
  static PClassDescriptor* const classes[] = {&PClusterHeaderBase::staticClassDescriptor(),
                                              &PClusterHeaderD3D11::staticClassDescriptor(),
                                              &PClusterHeader::staticClassDescriptor(),
                                              &PInstanceListHeader::staticClassDescriptor()};
  return classes;
}
constexpr uint32_t kHeaderClassCount = 4;

// The member adders of headerClasses(), in the same order (PClusterHeader adds none).
using MemberAdder = void (*)(PClassDescriptor&);
constexpr MemberAdder kHeaderMemberAdders[kHeaderClassCount] = {registerHeaderBase, registerHeaderD3D11, nullptr,
                                                                registerListHeader};

} // namespace

PClassDescriptor& PClusterHeaderBase::staticClassDescriptor() {
  static PClassDescriptorConcrete<PClusterHeaderBase, void> d("PClusterHeaderBase", registerHeaderBase);
  return d;
}

PClassDescriptor& PClusterHeaderD3D11::staticClassDescriptor() {
  static PClassDescriptorConcrete<PClusterHeaderD3D11, PClusterHeaderBase> d("PClusterHeaderD3D11",
                                                                             registerHeaderD3D11);
  return d;
}

PClassDescriptor& PClusterHeader::staticClassDescriptor() {
  static PClassDescriptorConcrete<PClusterHeader, PClusterHeaderD3D11> d("PClusterHeader", nullptr);
  return d;
}

PClassDescriptor& PInstanceListHeader::staticClassDescriptor() {
  static PClassDescriptorConcrete<PInstanceListHeader, void> d("PInstanceListHeader", registerListHeader);
  return d;
}

void registerClusterHeaderClasses() {
  PClassDescriptor* const* classes = headerClasses();
  for (uint32_t i = 0; i < kHeaderClassCount; ++i) {
    PClassDescriptor* cls = classes[i];
    cls->registerClass();
    // Registration runs once per descriptor; after an unregistration the
    // class has to get its members again and rejoin the lookup and the namespace.
    if (kHeaderMemberAdders[i] != nullptr) {
      kHeaderMemberAdders[i](*cls);
    }
    if (findClassByName(cls->m_name) != cls) {
      addToClassLookup(cls);
    }
    if (!static_cast<PSimpleDoubleListElement<PClassDescriptor>*>(cls)->isLinked()) {
      addToNamespace(cls);
    }
  }
}

void unregisterClusterHeaderClasses() {
  PClassDescriptor* const* classes = headerClasses();
  for (uint32_t i = kHeaderClassCount; i-- > 0;) {
    removeFromNamespace(classes[i]);
    if (findClassByName(classes[i]->m_name) == classes[i]) {
      removeFromClassLookup(classes[i]);
    }
    // Out of the registry means unregistered: registering again sets it anew.
    classes[i]->clearFlags(kClassRegistered);
    // The member records were made for the registration; they go with it.
    while (PClassDataMember* member = classes[i]->firstDataMember()) {
      delete member;
    }
  }
}

void swapWords(void* words, uint64_t count) {
  auto* bytes = static_cast<uint8_t*>(words);
  for (uint64_t i = 0; i < count; ++i, bytes += 4) {
    uint32_t value;
    std::memcpy(&value, bytes, 4);
    value = __builtin_bswap32(value);
    std::memcpy(bytes, &value, 4);
  }
}

bool checkedAdd(uint64_t a, uint64_t b, uint64_t& result) {
  uint64_t sum;
  if (__builtin_add_overflow(a, b, &sum)) {
    return false;
  }
  result = sum;
  return true;
}

bool checkedMul(uint64_t a, uint64_t b, uint64_t& result) {
  uint64_t product;
  if (__builtin_mul_overflow(a, b, &product)) {
    return false;
  }
  result = product;
  return true;
}

PResult readClusterHeader(const uint8_t (&bytes)[kClusterHeaderSize], PClusterHeader& header, bool& swapped) {
  std::memcpy(&header, bytes, kClusterHeaderSize);
  swapped = false;
  if (header.m_radadMarker != kClusterMarker) {
    swapWords(&header, kClusterHeaderSize / 4);
    if (header.m_radadMarker != kClusterMarker) {
      return kResultInvalidData;
    }
    swapped = true;
  }
  if (header.m_platformID != kClusterPlatformD3D11) {
    return kResultInvalidData;
  }
  if (header.m_physicsEngineID != kClusterPhysicsNone && header.m_physicsEngineID != kClusterPhysicsKit) {
    return kResultInvalidData;
  }
  if (header.m_size < kClusterHeaderBaseSize || header.m_size % 4 != 0) {
    return kResultInvalidData;
  }
  if (header.m_packedNamespaceSize < sizeof(PPackedNamespaceHead)) {
    return kResultInvalidData;
  }
  if (header.m_size < kClusterHeaderSize) {
    // The rest of the 84 bytes already belongs to the namespace.
    if (header.m_packedNamespaceSize < kClusterHeaderSize - header.m_size) {
      return kResultInvalidData;
    }
    std::memset(reinterpret_cast<uint8_t*>(&header) + header.m_size, 0, kClusterHeaderSize - header.m_size);
  }
  return kResultOk;
}

namespace {

bool nameInTable(const PPackedNamespace& ns, uint32_t offset) {
  return offset < ns.m_stringSize && std::memchr(ns.m_strings + offset, 0, ns.m_stringSize - offset) != nullptr;
}

bool typeIndexInRange(const PPackedNamespace& ns, uint32_t typeIndex) {
  return static_cast<uint64_t>(typeIndex) <= static_cast<uint64_t>(ns.m_typeCount) + ns.m_classCount;
}

// Per class: how far its members and those of its file super classes reach
// from the start of its part, following the super-class chain as object
// conversion does. Fails on a cycle. path has room for one entry per class.
bool computeExtents(const PPackedNamespace& ns, const uint64_t* ownEnd, uint64_t* extent, uint8_t* state,
                    uint32_t* path) {
  // state: 0 unknown, 1 on the current walk, 2 done
  for (uint32_t start = 0; start < ns.m_classCount; ++start) {
    if (state[start] == 2) {
      continue;
    }
    // Walk up to a finished class (or the root), recording the path.
    uint32_t length = 0;
    uint32_t k = start;
    for (;;) {
      state[k] = 1;
      path[length++] = k;
      const uint32_t super = ns.m_classes[k].m_superClassIndex;
      if (super == 0 || state[super - 1] == 2) {
        break;
      }
      if (state[super - 1] == 1) {
        return false;
      }
      k = super - 1;
    }
    // Unwind from the top of the path down to start.
    while (length > 0) {
      k = path[--length];
      const PPackedClassEntry& entry = ns.m_classes[k];
      uint64_t reach = ownEnd[k];
      if (entry.m_superClassIndex != 0) {
        reach = std::max<uint64_t>(reach, static_cast<uint64_t>(entry.m_offsetFromParent) + extent[entry.m_superClassIndex - 1]);
      }
      extent[k] = reach;
      state[k] = 2;
    }
  }
  return true;
}

PResult checkClassesAndMembers(const PPackedNamespace& ns) {
  uint64_t memberTotal = 0;
  for (uint32_t k = 0; k < ns.m_classCount; ++k) {
    const PPackedClassEntry& entry = ns.m_classes[k];
    if (entry.m_superClassIndex > ns.m_classCount || entry.m_superClassIndex == k + 1 ||
        !nameInTable(ns, entry.m_nameOffset)) {
      return kResultInvalidData;
    }
    if (entry.m_offsetToBase > entry.m_offsetToBaseInAllocatedBlock ||
        entry.m_offsetToBaseInAllocatedBlock > entry.fileSize()) {
      return kResultInvalidData;
    }
    if (entry.m_defaultValuesOffset != 0 &&
        static_cast<uint64_t>(entry.m_defaultValuesOffset) - 1 + entry.fileSize() > ns.m_defaultValueSize) {
      return kResultInvalidData;
    }
    memberTotal += entry.m_dataMemberCount;
  }
  if (memberTotal != ns.m_memberCount) {
    return kResultInvalidData;
  }
  if (ns.m_classCount == 0) {
    return kResultOk;
  }
  // One scratch allocation: own member ends, extents, walk path, walk states.
  const uint64_t count = ns.m_classCount;
  auto* scratch = static_cast<uint8_t*>(engineAllocate(count * 21, 8, -1));
  if (scratch == nullptr) {
    return kResultOutOfMemory;
  }
  auto* ownEnd = reinterpret_cast<uint64_t*>(scratch);
  auto* extent = ownEnd + count;
  auto* path = reinterpret_cast<uint32_t*>(scratch + count * 16);
  auto* state = scratch + count * 20;
  std::memset(state, 0, count);
  PResult result = kResultOk;
  uint32_t member = 0;
  for (uint32_t k = 0; k < ns.m_classCount && result == kResultOk; ++k) {
    ownEnd[k] = 0;
    for (uint32_t i = 0; i < ns.m_classes[k].m_dataMemberCount; ++i, ++member) {
      const PPackedDataMemberEntry& m = ns.m_members[member];
      if (!nameInTable(ns, m.m_nameOffset) || !typeIndexInRange(ns, m.m_typeIndex)) {
        result = kResultInvalidData;
        break;
      }
      const uint64_t end = m.m_offset + static_cast<uint64_t>(m.layoutCount()) * m.m_elementSize;
      ownEnd[k] = std::max(ownEnd[k], end);
    }
  }
  if (result == kResultOk && !computeExtents(ns, ownEnd, extent, state, path)) {
    result = kResultInvalidData;
  }
  for (uint32_t k = 0; k < ns.m_classCount && result == kResultOk; ++k) {
    const PPackedClassEntry& entry = ns.m_classes[k];
    const uint64_t partStart = entry.m_offsetToBaseInAllocatedBlock - entry.m_offsetToBase;
    if (partStart + extent[k] > entry.fileSize()) {
      result = kResultInvalidData;
    }
  }
  // An object embedded by value is converted inside its member's element.
  member = 0;
  for (uint32_t k = 0; k < ns.m_classCount && result == kResultOk; ++k) {
    for (uint32_t i = 0; i < ns.m_classes[k].m_dataMemberCount; ++i, ++member) {
      const PPackedDataMemberEntry& m = ns.m_members[member];
      const PPackedClassEntry* embedded = ns.classOfTypeIndex(m.m_typeIndex);
      if (embedded == nullptr || (m.m_flags & 0x2) != 0) {
        continue;
      }
      if (embedded->fileSize() > m.m_elementSize) {
        result = kResultInvalidData;
        break;
      }
    }
  }
  engineFree(scratch);
  return result;
}

} // namespace

PResult readPackedNamespace(uint8_t* bytes, uint32_t size, bool swapped, PPackedNamespace& ns) {
  ns = PPackedNamespace{};
  if (bytes == nullptr || size < sizeof(PPackedNamespaceHead)) {
    return kResultInvalidData;
  }
  auto* head = reinterpret_cast<PPackedNamespaceHead*>(bytes);
  if (swapped) {
    swapWords(head, sizeof(PPackedNamespaceHead) / 4);
  }
  if (head->m_mark != kPackedNamespaceMark) {
    return kResultInvalidData;
  }
  const uint64_t total = sizeof(PPackedNamespaceHead) + 4ull * head->m_typeCount + 36ull * head->m_classCount +
                         24ull * head->m_memberCount + head->m_stringSize + head->m_defaultValueSize;
  if (total != head->m_totalSize || total != size) {
    return kResultInvalidData;
  }
  uint8_t* at = bytes + sizeof(PPackedNamespaceHead);
  ns.m_head = head;
  ns.m_typeCount = head->m_typeCount;
  ns.m_classCount = head->m_classCount;
  ns.m_memberCount = head->m_memberCount;
  ns.m_stringSize = head->m_stringSize;
  ns.m_defaultValueSize = head->m_defaultValueSize;
  ns.m_types = reinterpret_cast<const PPackedTypeEntry*>(at);
  if (swapped) {
    swapWords(at, ns.m_typeCount);
  }
  at += 4ull * ns.m_typeCount;
  ns.m_classes = reinterpret_cast<const PPackedClassEntry*>(at);
  if (swapped) {
    swapWords(at, 9ull * ns.m_classCount);
  }
  at += 36ull * ns.m_classCount;
  ns.m_members = reinterpret_cast<const PPackedDataMemberEntry*>(at);
  if (swapped) {
    swapWords(at, 6ull * ns.m_memberCount);
  }
  at += 24ull * ns.m_memberCount;
  ns.m_strings = reinterpret_cast<const char*>(at);
  at += ns.m_stringSize;
  ns.m_defaultValues = at;

  for (uint32_t i = 0; i < ns.m_typeCount; ++i) {
    if (!nameInTable(ns, ns.m_types[i].m_nameOffset)) {
      return kResultInvalidData;
    }
  }
  return checkClassesAndMembers(ns);
}

PResult readInstanceListHeaders(PInstanceListHeader* lists, uint32_t count, bool swapped, const PPackedNamespace& ns,
                                const PClusterHeader& header) {
  if (count > 0 && lists == nullptr) {
    return kResultNullArgument;
  }
  if (swapped) {
    swapWords(lists, 9ull * count);
  }
  uint64_t arrayFixups = 0;
  uint64_t pointerFixups = 0;
  uint64_t pointerArrayFixups = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const PInstanceListHeader& list = lists[i];
    const PPackedClassEntry* entry = ns.classEntry(list.m_classID);
    if (entry == nullptr) {
      return kResultInvalidData;
    }
    if (static_cast<uint64_t>(list.m_objectsSize) + list.m_arraysSize != list.m_size) {
      return kResultInvalidData;
    }
    if (static_cast<uint64_t>(list.m_count) * entry->fileSize() > list.m_objectsSize) {
      return kResultInvalidData;
    }
    if ((entry->m_flags & kPackedClassHeader) != 0 && list.m_count > 1) {
      return kResultInvalidData;
    }
    arrayFixups += list.m_arrayFixupCount;
    pointerFixups += list.m_pointerFixupCount;
    pointerArrayFixups += list.m_pointerArrayFixupCount;
  }
  if (arrayFixups > header.m_arrayFixupCount || pointerFixups > header.m_pointerFixupCount ||
      pointerArrayFixups > header.m_pointerArrayFixupCount) {
    return kResultInvalidData;
  }
  return kResultOk;
}

PResult readUserFixups(PUserFixup* records, uint32_t count, uint32_t dataSize, bool swapped,
                       const PPackedNamespace& ns) {
  if (count > 0 && records == nullptr) {
    return kResultNullArgument;
  }
  if (swapped) {
    swapWords(records, 3ull * count);
  }
  for (uint32_t i = 0; i < count; ++i) {
    if (!typeIndexInRange(ns, records[i].m_typeIndex) ||
        static_cast<uint64_t>(records[i].m_offset) + records[i].m_size > dataSize) {
      return kResultInvalidData;
    }
  }
  return kResultOk;
}

PResult readHeaderClassChildren(uint32_t* counts, uint32_t countEntries, PHeaderClassChild* children,
                                uint32_t childCount, bool swapped, const PPackedNamespace& ns,
                                const PInstanceListHeader* lists, uint32_t listCount) {
  if ((countEntries > 0 && counts == nullptr) || (childCount > 0 && children == nullptr)) {
    return kResultNullArgument;
  }
  if (swapped) {
    swapWords(counts, countEntries);
    swapWords(children, 4ull * childCount);
  }
  uint32_t entry = 0;
  uint64_t next = 0;
  for (uint32_t i = 0; i < listCount; ++i) {
    const PPackedClassEntry* cls = ns.classEntry(lists[i].m_classID);
    if (cls == nullptr) {
      return kResultInvalidData;
    }
    if ((cls->m_flags & kPackedClassHeader) == 0) {
      continue;
    }
    if (entry >= countEntries) {
      return kResultInvalidData;
    }
    const uint64_t end = next + counts[entry++];
    if (end > childCount) {
      return kResultInvalidData;
    }
    const uint64_t objectBytes = lists[i].m_objectsSize;
    for (; next < end; ++next) {
      const PHeaderClassChild& child = children[next];
      if (!typeIndexInRange(ns, child.m_typeIndex) || child.m_offset > objectBytes) {
        return kResultInvalidData;
      }
      if (const PPackedClassEntry* childClass = ns.classOfTypeIndex(child.m_typeIndex)) {
        const uint64_t elements = child.m_elementCount < 2 ? 1 : child.m_elementCount;
        if (child.m_offset + elements * childClass->fileSize() > objectBytes) {
          return kResultInvalidData;
        }
      }
    }
  }
  return kResultOk;
}

// ---- A whole cluster in memory ----

PClusterImage::~PClusterImage() {
  engineFree(m_owned);
  engineFree(m_ownedNamespace);
}

namespace {

// Moves a cursor over a section of the image; false when it runs past the end.
struct SectionWalk {
  uint64_t m_at;
  uint64_t m_size;
  bool take(uint64_t bytes, uint64_t& start) {
    uint64_t end;
    if (!checkedAdd(m_at, bytes, end) || end > m_size) {
      return false;
    }
    start = m_at;
    m_at = end;
    return true;
  }
};

uint64_t roundUp16(uint64_t value) { return (value + 15) & ~uint64_t{15}; }

} // namespace

PResult readClusterHead(const uint8_t* image, uint64_t imageSize, uint64_t offset, PClusterImage& cluster) {
  engineFree(cluster.m_owned);
  engineFree(cluster.m_ownedNamespace);
  cluster.m_owned = nullptr;
  cluster.m_ownedNamespace = nullptr;
  if (image == nullptr) {
    return kResultNullArgument;
  }
  if (offset > imageSize || imageSize - offset < kClusterHeaderSize) {
    return kResultFailed;
  }
  uint8_t headerBytes[kClusterHeaderSize];
  std::memcpy(headerBytes, image + offset, kClusterHeaderSize);
  PResult result = readClusterHeader(headerBytes, cluster.m_header, cluster.m_swapped);
  if (result != kResultOk) {
    return result;
  }
  cluster.m_storedHeader = cluster.m_header;
  const PClusterHeader& h = cluster.m_header;
  cluster.m_start = offset;
  SectionWalk walk{offset, imageSize};
  uint64_t headerStart;
  if (!walk.take(h.m_size, headerStart) || !walk.take(h.m_packedNamespaceSize, cluster.m_namespaceStart)) {
    return kResultFailed;
  }
  cluster.m_ownedNamespace = static_cast<uint8_t*>(engineAllocate(roundUp16(h.m_packedNamespaceSize), 16, -1));
  if (cluster.m_ownedNamespace == nullptr) {
    return kResultOutOfMemory;
  }
  std::memcpy(cluster.m_ownedNamespace, image + cluster.m_namespaceStart, h.m_packedNamespaceSize);
  return readPackedNamespace(cluster.m_ownedNamespace, h.m_packedNamespaceSize, cluster.m_swapped,
                             cluster.m_namespace);
}

PResult readClusterSections(const uint8_t* image, uint64_t imageSize, PClusterImage& cluster) {
  engineFree(cluster.m_owned);
  cluster.m_owned = nullptr;
  if (image == nullptr || cluster.m_ownedNamespace == nullptr) {
    return kResultNullArgument;
  }
  const PClusterHeader& h = cluster.m_header;
  const PClusterHeader& stored = cluster.m_storedHeader;
  // The sections were located through the stored header: a re-read header
  // that moves them is inconsistent.
  if (h.m_radadMarker != stored.m_radadMarker || h.m_size != stored.m_size ||
      h.m_packedNamespaceSize != stored.m_packedNamespaceSize || h.m_platformID != kClusterPlatformD3D11) {
    return kResultInvalidData;
  }
  SectionWalk walk{cluster.m_namespaceStart + h.m_packedNamespaceSize, imageSize};
  if (walk.m_at > imageSize) {
    return kResultFailed;
  }
  uint64_t listHeaderStart, userRecordStart, childCountStart, childStart;
  if (!walk.take(36ull * h.m_instanceListCount, listHeaderStart)) {
    return kResultFailed;
  }
  // Section 4 is sized by the list headers, read below.
  const uint64_t listDataStart = walk.m_at;

  // Copies of the record tables, in host order.
  const uint64_t listBytes = roundUp16(36ull * h.m_instanceListCount);
  const uint64_t userBytes = roundUp16(12ull * h.m_userFixupCount);
  const uint64_t countBytes = roundUp16(4ull * h.m_headerClassInstanceCount);
  const uint64_t childBytes = 16ull * h.m_headerClassChildCount;
  // Every table must lie in the image, so the copy is no larger than it.
  if (userBytes + countBytes + childBytes > imageSize) {
    return kResultFailed;
  }
  const uint64_t ownedSize = listBytes + userBytes + countBytes + childBytes;
  cluster.m_owned = static_cast<uint8_t*>(engineAllocate(static_cast<size_t>(ownedSize == 0 ? 16 : ownedSize), 16, -1));
  if (cluster.m_owned == nullptr) {
    return kResultOutOfMemory;
  }
  uint8_t* tables = cluster.m_owned;
  cluster.m_lists = reinterpret_cast<PInstanceListHeader*>(tables);
  cluster.m_userFixups = reinterpret_cast<PUserFixup*>(tables + listBytes);
  cluster.m_headerChildCounts = reinterpret_cast<uint32_t*>(tables + listBytes + userBytes);
  cluster.m_headerChildren = reinterpret_cast<PHeaderClassChild*>(tables + listBytes + userBytes + countBytes);
  cluster.m_headerChildCountEntries = h.m_headerClassInstanceCount;

  std::memcpy(cluster.m_lists, image + listHeaderStart, 36ull * h.m_instanceListCount);
  PResult result;
  if ((result = readInstanceListHeaders(cluster.m_lists, h.m_instanceListCount, cluster.m_swapped, cluster.m_namespace,
                                        h)) != kResultOk) {
    return result;
  }
  uint64_t dataBytes = 0;
  for (uint32_t i = 0; i < h.m_instanceListCount; ++i) {
    dataBytes += cluster.m_lists[i].m_size;
  }
  uint64_t unused;
  if (!walk.take(dataBytes, unused) || !walk.take(h.m_userFixupDataSize, cluster.m_userFixupDataStart) ||
      !walk.take(12ull * h.m_userFixupCount, userRecordStart) ||
      !walk.take(4ull * h.m_headerClassInstanceCount, childCountStart) ||
      !walk.take(16ull * h.m_headerClassChildCount, childStart) ||
      !walk.take(h.m_pointerArrayFixupSize, cluster.m_pointerArrayFixupStart) ||
      !walk.take(h.m_pointerFixupSize, cluster.m_pointerFixupStart) ||
      !walk.take(h.m_arrayFixupSize, cluster.m_arrayFixupStart) ||
      !walk.take(h.m_indexBufferSize, cluster.m_indexBufferStart) ||
      !walk.take(h.m_vertexBufferSize, cluster.m_vertexBufferStart)) {
    return kResultFailed;
  }
  cluster.m_listDataStart = listDataStart;
  std::memcpy(cluster.m_userFixups, image + userRecordStart, 12ull * h.m_userFixupCount);
  if ((result = readUserFixups(cluster.m_userFixups, h.m_userFixupCount, h.m_userFixupDataSize, cluster.m_swapped,
                               cluster.m_namespace)) != kResultOk) {
    return result;
  }
  std::memcpy(cluster.m_headerChildCounts, image + childCountStart, 4ull * h.m_headerClassInstanceCount);
  std::memcpy(cluster.m_headerChildren, image + childStart, childBytes);
  if ((result = readHeaderClassChildren(cluster.m_headerChildCounts, h.m_headerClassInstanceCount,
                                        cluster.m_headerChildren, h.m_headerClassChildCount, cluster.m_swapped,
                                        cluster.m_namespace, cluster.m_lists, h.m_instanceListCount)) != kResultOk) {
    return result;
  }
  // The texture section follows; its length comes from the texture objects
  // (see loadGpuSections), so m_end stops before it.
  cluster.m_end = walk.m_at;
  return kResultOk;
}

PResult readClusterImage(const uint8_t* image, uint64_t imageSize, uint64_t offset, PClusterImage& cluster) {
  const PResult result = readClusterHead(image, imageSize, offset, cluster);
  return result != kResultOk ? result : readClusterSections(image, imageSize, cluster);
}

} // namespace Radad
