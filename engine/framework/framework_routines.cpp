#include "engine/framework/framework_routines.h"

#include "engine/cluster/cluster.h"
#include "engine/container/array.h"
#include "engine/memory/allocation.h"

namespace Radad::PFramework {

PRecordedInputTable& recordedInputTable() {
  static PRecordedInputTable table;
  return table;
}

PResult resizeRecordedInputTable(uint32_t count) {
  PRecordedInputTable& table = recordedInputTable();
  if (table.m_count >= 0 && static_cast<uint32_t>(table.m_count) == count) {
    return kResultOk;
  }
  PRecordedInputFrame* frames = nullptr;
  if (count != 0) {
    if (count > static_cast<uint32_t>(INT32_MAX) / sizeof(PRecordedInputFrame)) {
      return kResultOutOfMemory;
    }
    frames = static_cast<PRecordedInputFrame*>(engineAllocate(count * sizeof(PRecordedInputFrame), 8, -1));
    if (frames == nullptr) {
      return kResultOutOfMemory;
    }
  }
  if (table.m_count >= 0 && table.m_frames != nullptr) {
    engineFree(table.m_frames);
  }
  table.m_frames = frames;
  table.m_count = static_cast<int32_t>(count);
  return kResultOk;
}

void resetArrayStorage(void** elements, uint32_t* countWord, void* storage) {
  if (*elements != storage && (*countWord & kBorrowedStorageBit) == 0 && *elements != nullptr) {
    engineFree(*elements);
  }
  *elements = storage;
  *countWord = 0;
}

} // namespace Radad::PFramework

namespace Radad::POccluderGeometry {

PResult PUtilityOccluderGeometry::terminate() {
  for (PCluster* cluster = m_staticClusters; cluster != nullptr; cluster = cluster->m_nextInChain) {
    cluster->destroyInstanceLists();
  }
  return kResultOk;
}

} // namespace Radad::POccluderGeometry
