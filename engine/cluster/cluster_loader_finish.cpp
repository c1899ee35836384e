// The finishing steps of a load, after the GPU sections: objects marked
// constructed, the post-load hooks, classes re-pointed to loaded descriptors,
// lists of deleted classes dropped and loaded classes' default values taken.
#include <algorithm>
#include <cstring>

#include "engine/cluster/cluster_loader_stages.h"
#include "engine/core/tty.h"
#include "engine/reflection/dynamic_class.h"
#include "engine/reflection/namespace.h"
#include "engine/world/world.h"

namespace Radad::PSerialization::PBinary::Loader {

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

} // namespace Radad::PSerialization::PBinary::Loader
