// The member a fix-up names: by index into the file's member table, or by a
// byte offset searched through the class, its embedded objects and a header
// object's children.
#include "engine/cluster/cluster_loader_stages.h"
#include "engine/cluster/packed_fixup.h"
#include "engine/core/tty.h"

namespace Radad::PSerialization::PBinary::Loader {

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

} // namespace Radad::PSerialization::PBinary::Loader
