#include "system/model/sys_pcluster.h"

#include "engine/cluster/cluster.h"
#include "engine/cluster/cluster_file.h"
#include "engine/cluster/cluster_loader.h"
#include "engine/core/result.h"
#include "engine/stream/stream_reader_memory.h"
#include "system/file/stream_reader_win32.h"

namespace Radad {

namespace {

// Counts the lists and live objects of the engine cluster and its chain.
void countObjects(sysPCluster& wrapper) {
  wrapper.objectCount = 0;
  wrapper.instanceListCount = 0;
  for (const PCluster* c = wrapper.engineCluster; c != nullptr; c = c->m_nextInChain) {
    for (const PInstanceList* list = c->firstList(); list != nullptr; list = c->nextList(list)) {
      ++wrapper.instanceListCount;
      wrapper.objectCount += static_cast<int32_t>(list->m_liveCount);
    }
  }
}

PCluster& engineClusterOf(sysPCluster& wrapper) {
  if (wrapper.engineCluster == nullptr)
    wrapper.engineCluster = new PCluster();
  return *wrapper.engineCluster;
}

} // namespace

sysPCluster::~sysPCluster() {
  clearObjects(this);
  delete engineCluster;
}

sysPCluster* sysPCluster::loadFile(const char* path, uint32_t* result) {
  uint32_t code = kResultOk;
  sysPCluster* cluster = nullptr;
  if (path == nullptr) {
    code = kResultNullArgument;
  } else {
    PCommon::PStreamReaderWin32 stream(path);
    if (!stream.isOpen()) {
      code = kResultCannotOpen;
    } else {
      cluster = new sysPCluster();
      code = loadClusterChain(stream, engineClusterOf(*cluster));
      if (code != kResultOk) {
        delete cluster;
        cluster = nullptr;
      } else {
        countObjects(*cluster);
      }
    }
  }
  if (result != nullptr)
    *result = code;
  return cluster;
}

uint32_t sysPCluster::loadFromMemory(sysPCluster* cluster, const void* image, int64_t size, const char* name,
                                     uint32_t /*flags*/) {
  if (cluster == nullptr || image == nullptr || name == nullptr) {
    return kResultNullArgument;
  }
  if (size < 0) {
    return kResultOutOfRange;
  }
  PSerialization::PStreamReaderMemory stream(image, static_cast<uint64_t>(size));
  const PResult result = PSerialization::PBinary::loadCluster(stream, engineClusterOf(*cluster));
  countObjects(*cluster);
  return result;
}

void sysPCluster::clearObjects(sysPCluster* cluster) {
  // A chain that loops back is cut at its start rather than walked forever.
  for (sysPCluster* c = cluster; c != nullptr;) {
    sysPCluster* next = c->chained;
    c->objectCount = 0;
    c->instanceListCount = 0;
    c->chained = nullptr;
    if (c->engineCluster != nullptr)
      c->engineCluster->destroyInstanceListsOfChain();
    c = next;
  }
}

} // namespace Radad
