// The GPU sections at the end of a ".radad" cluster: the index-buffer,
// vertex-buffer and texture sections. After a cluster's objects are loaded and
// fixed up, each GPU-backed object creates its device objects from its part of
// the data, then the sampler states, pass states and shader programs of the
// cluster are created, in a fixed order.
#pragma once

#include <cstdint>

#include "engine/core/result.h"

namespace Radad {
class PCluster;
}

namespace Radad::PSerialization {

class PStreamReader;

namespace PBinary {

// The section sizes of the cluster header (0 = section absent).
struct PGpuSectionSizes {
  uint32_t m_indexBufferSize = 0;
  uint32_t m_vertexBufferSize = 0;
  uint32_t m_maxTextureBufferSize = 0;  // the largest single texture
};

// Reads the sections from the stream's position (the start of the index-buffer
// section) and creates the cluster's device objects; the stream ends after the
// last texture's data. 0; 9 for a short read; 6 for a data block whose range
// lies outside its section or a texture larger than the maximum texture size;
// 7 for a texture of an unknown format; else the first failed creation's result
// (9 when the device refuses, 23 without a device).
PResult loadGpuSections(PStreamReader& stream, PCluster& cluster, const PGpuSectionSizes& sizes);

} // namespace PBinary
} // namespace Radad::PSerialization
