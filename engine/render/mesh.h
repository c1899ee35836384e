// A mesh: segments, each drawing its vertex data blocks through its index
// data block. The mesh owns its segments, their blocks and the blocks' buffers.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/result.h"
#include "engine/render/data_block.h"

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

class PMesh {
public:
  // Sizes the segment array, keeping the common prefix and making empty
  // segments: 0, or 13 out of memory, leaving the old segments.
  PResult resizeSegments(uint32_t count);
  // Frees every segment with its blocks and their buffers.
  void release();

  uint32_t segmentCount() const { return m_segmentCount; }
  PMeshSegment* segment(uint32_t index) { return index < m_segmentCount ? &m_segments[index] : nullptr; }

private:
  std::unique_ptr<PMeshSegment[]> m_segments;
  uint32_t m_segmentCount = 0;
};

// Makes count default vertex blocks, each with streamCount zeroed streams;
// null out of memory.
std::unique_ptr<PVertexDataBlock[]> constructDataBlockArray(uint32_t count, uint32_t streamCount);

} // namespace Radad::PGeometry
