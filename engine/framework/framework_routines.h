// Framework routines that are neither reflection nor script interface: the
// process-wide table of recorded input frames (sized by the input-recording
// loader before it parses a recording), the array-storage reset of the
// application's shutdown, and the occluder-geometry module object whose
// termination empties its static clusters. Main thread only.
#pragma once

#include <cstdint>

#include "engine/core/result.h"
#include "engine/framework/utility.h"

namespace Radad {
class PCluster;
}

namespace Radad::PFramework {

// One recorded frame of input as a recording file stores it.
struct PRecordedInputFrame {
  uint8_t m_bytes[152];
};
static_assert(sizeof(PRecordedInputFrame) == 152);

// The table: a negative count marks storage the table does not own.
struct PRecordedInputTable {
  int32_t m_count = 0;
  PRecordedInputFrame* m_frames = nullptr;
};

// The process-wide table (empty at start).
PRecordedInputTable& recordedInputTable();

// Gives the table count entries: nothing changes when it already has that
// many; otherwise new storage (alignment 8, contents not kept) replaces the
// old, which is freed when owned; 0 leaves no table. 13 when the storage
// cannot be allocated (the old table stays).
PResult resizeRecordedInputTable(uint32_t count);

// Frees the array's owned storage (count word bit 31 clear) when it differs
// from storage, installs storage and sets the count word to 0.
void resetArrayStorage(void** elements, uint32_t* countWord, void* storage);

} // namespace Radad::PFramework

namespace Radad::POccluderGeometry {

// The occluder-geometry module: its initialisation chains the clusters that
// hold its static geometry; termination destroys their instance lists.
class PUtilityOccluderGeometry final : public PUtility {
public:
  PUtilityOccluderGeometry() : PUtility("OccluderGeometry") {}
  // Destroys every instance list of each cluster of the chain; 0.
  PResult terminate() override;

  PCluster* m_staticClusters = nullptr;  // head of the chain, not owned
};

} // namespace Radad::POccluderGeometry
