// A mesh: segments, each drawing its vertex data blocks through its index
// data block, and the skeleton its instances pose: one default (local) matrix,
// one parent index (negative for a root) and one name per matrix, in skeleton
// order. The mesh owns its segments, their blocks and the blocks' buffers, its
// skeleton arrays and the material set instances draw with by default.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/container/array.h"
#include "engine/container/tagged_pointer.h"
#include "engine/core/result.h"
#include "engine/math/vector_types.h"
#include "engine/render/data_block.h"
#include "engine/render/gpu/effect.h"
#include "engine/reflection/type.h"

namespace Radad {
class PClassDescriptor;
}

namespace Radad::PGeometry {

// Primitive types of a segment.
inline constexpr uint32_t kPrimitiveTriangleList = 2;
inline constexpr uint32_t kPrimitiveTriangleStrip = 3;

// Data type code of two 32-bit floats (see getDataTypeSize).
inline constexpr uint32_t kDataTypeFloat2 = 1;

// One stream of a vertex block: its data type, its byte offset in an element
// and the number of values of that type.
struct PVertexStream {
  uint32_t m_format = 0;
  uint32_t m_offset = 0;
  uint8_t m_count = 0;
};

// A vertex data block with the streams its elements hold.
struct PVertexDataBlock {
  PDataBlock m_block;
  std::unique_ptr<PVertexStream[]> m_streams;
  uint32_t m_streamCount = 0;

  // Sizes the stream array (kept values up to the smaller count, new ones
  // zeroed): 0, or 13 out of memory, leaving the old streams.
  PResult resizeStreams(uint32_t count);
};

struct PMeshSegment {
  uint32_t m_primitiveType = 0;
  std::unique_ptr<PVertexDataBlock[]> m_vertexBlocks;
  uint32_t m_vertexBlockCount = 0;
  PIndexDataBlock m_indexData;
};

class PMesh : public PBase {
public:
  PMesh() = default;
  // Frees the segments, the skeleton arrays and the matrix names it owns.
  ~PMesh();
  PMesh(const PMesh&) = delete;
  PMesh& operator=(const PMesh&) = delete;

  // Sizes the segment array, keeping the common prefix and making empty
  // segments: 0, or 13 out of memory, leaving the old segments.
  PResult resizeSegments(uint32_t count);
  // Frees every segment with its blocks and their buffers.
  void release();

  uint32_t segmentCount() const { return m_segmentCount; }
  PMeshSegment* segment(uint32_t index) { return index < m_segmentCount ? &m_segments[index] : nullptr; }

  // Sizes the skeleton to count matrices: identity default matrices, parent
  // -1 and no name for new entries, kept entries unchanged. 0, or 13 out of
  // memory (the skeleton unchanged).
  PResult resizeSkeleton(uint32_t count);
  // Names matrix index with a copy of the text (null for none): 0, 5 for an
  // index past the skeleton, 13 out of memory (the old name stays).
  PResult setMatrixName(uint32_t index, const char* name);

  // The number of skeleton matrices (bones).
  uint32_t matrixCount() const { return m_defaultPose.count(); }
  // The name of matrix index, null when it has none or index is past the skeleton.
  const char* matrixName(uint32_t index) const;
  // The first matrix named so (exact text), -1 when none is.
  int32_t findMatrixIndex(const char* name) const;
  // The parent of matrix index, -1 for a root or an index past the skeleton.
  int32_t matrixParent(uint32_t index) const;

  static PClassDescriptor& staticClassDescriptor();

  PArray<PMatrix4> m_defaultPose;      // local matrix per bone, rows X, Y, Z, T
  PArray<int32_t> m_matrixParents;     // parent bone index per bone, negative for a root
  PArray<PString> m_matrixNames;       // bone names in skeleton order (owned texts)
  PRendering::PMaterialSet m_defaultMaterials;  // the materials instances draw with unless given others

private:
  std::unique_ptr<PMeshSegment[]> m_segments;
  uint32_t m_segmentCount = 0;
};

// Makes count default vertex blocks, each with streamCount zeroed streams;
// null out of memory.
std::unique_ptr<PVertexDataBlock[]> constructDataBlockArray(uint32_t count, uint32_t streamCount);

} // namespace Radad::PGeometry
