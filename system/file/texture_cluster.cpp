#include "system/file/texture_cluster.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "engine/core/result.h"
#include "system/memory/heap.h"

namespace {

uint32_t wrapperLoad(Radad::sysPCluster* cluster, const void* image, int64_t size, const char* name) {
  return Radad::sysPCluster::loadFromMemory(cluster, image, size, name, 0);
}

std::atomic<CTextureCluster::MemoryLoader> g_loader{wrapperLoad};
// Loads from different threads meet here; the list and counts change under it.
std::mutex g_listLock;
CTextureCluster* g_head = nullptr;
CTextureCluster* g_tail = nullptr;
int32_t g_listed = 0;

// The last 127 characters of path.
const char* nameOf(const char* path) {
  const size_t n = std::strlen(path);
  constexpr size_t kKeep = CTextureCluster::kNameSize - 1;
  return n > kKeep ? path + (n - kKeep) : path;
}

} // namespace

void CTextureCluster::setName(const char* path) {
  std::strncpy(m_name, path != nullptr ? nameOf(path) : "", kNameSize - 1);
  m_name[kNameSize - 1] = '\0';
  m_namePointer = m_name;
}

CTextureCluster* CTextureCluster::find(const char* path) {
  if (path == nullptr)
    return nullptr;
  std::lock_guard<std::mutex> lock(g_listLock);
  const char* name = nameOf(path);
  for (CTextureCluster* c = g_head; c != nullptr; c = c->m_next)
    if (std::strcmp(c->m_name, name) == 0)
      return c;
  return nullptr;
}

uint32_t CTextureCluster::acquire(CTextureCluster** out, const void* image, int64_t size, const char* path) {
  if (out == nullptr || path == nullptr)
    return Radad::kResultNullArgument;
  *out = nullptr;
  std::lock_guard<std::mutex> lock(g_listLock);
  const char* name = nameOf(path);
  for (CTextureCluster* c = g_head; c != nullptr; c = c->m_next) {
    if (std::strcmp(c->m_name, name) == 0) {
      ++c->m_referenceCount;
      *out = c;
      return Radad::kResultOk;
    }
  }

  // The calling thread's heap defaults; the low end of the general area.
  void* memory = nullptr;
  const bool heaps = sysMemHeapsReady();
  if (heaps) {
    const int area = sysMemGetCurrentArea();
    memory = sysMemAlloc(sizeof(CTextureCluster), 16, area, area == 10 ? 1 : sysMemGetCurrentMode());
  } else {
    memory = std::malloc(sizeof(CTextureCluster));
  }
  if (memory == nullptr)
    return Radad::kResultOutOfMemory;
  auto* cluster = new (memory) CTextureCluster();
  cluster->m_fromSystemHeap = heaps;
  cluster->setName(path);
  const uint32_t result = g_loader.load()(cluster, image, size, cluster->m_name);
  if (result != Radad::kResultOk) {
    destroy(cluster);
    return result;
  }
  cluster->m_referenceCount = 1;
  cluster->m_previous = g_tail;
  if (g_tail != nullptr)
    g_tail->m_next = cluster;
  else
    g_head = cluster;
  g_tail = cluster;
  ++g_listed;
  *out = cluster;
  return Radad::kResultOk;
}

bool CTextureCluster::release(CTextureCluster* cluster) {
  if (cluster == nullptr)
    return false;
  std::lock_guard<std::mutex> lock(g_listLock);
  CTextureCluster* c = g_head;
  while (c != nullptr && c != cluster)
    c = c->m_next;
  if (c == nullptr)
    return false;
  if (--c->m_referenceCount > 0)
    return true;
  if (c->m_previous != nullptr)
    c->m_previous->m_next = c->m_next;
  else
    g_head = c->m_next;
  if (c->m_next != nullptr)
    c->m_next->m_previous = c->m_previous;
  else
    g_tail = c->m_previous;
  --g_listed;
  destroy(c);
  return true;
}

bool CTextureCluster::releaseByName(CTextureCluster* cluster) {
  if (cluster == nullptr)
    return false;
  CTextureCluster* listed = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_listLock);
    for (CTextureCluster* c = g_head; c != nullptr && listed == nullptr; c = c->m_next)
      if (std::strcmp(c->m_name, cluster->m_name) == 0)
        listed = c;
  }
  return release(listed);
}

int32_t CTextureCluster::listedCount() {
  std::lock_guard<std::mutex> lock(g_listLock);
  return g_listed;
}

void CTextureCluster::setMemoryLoader(MemoryLoader loader) {
  g_loader.store(loader != nullptr ? loader : wrapperLoad);
}

void CTextureCluster::destroy(CTextureCluster* cluster) {
  // Clearing the wrapper's instance lists belongs here once the wrapper has them.
  const bool fromSystemHeap = cluster->m_fromSystemHeap;
  cluster->~CTextureCluster();
  if (fromSystemHeap)
    sysMemFree(cluster);
  else
    std::free(cluster);
}
