// Loading every cluster a ".radad" file holds from a stream: the first into a
// given cluster, the others into further clusters chained behind it.
#pragma once

#include "engine/core/result.h"

namespace Radad {

class PCluster;

namespace PSerialization {
class PStreamReader;
}

// Reads the rest of an open stream and loads its clusters. The further
// clusters join cluster's chain only when all of them loaded; on a failure
// they are destroyed, and cluster keeps what its own load produced. 11 when
// the stream is not open, 13 when memory is short, else the load's result.
PResult loadClusterChain(PSerialization::PStreamReader& stream, PCluster& cluster);

} // namespace Radad
