#include "engine/render/mesh.h"

#include <new>
#include <utility>

namespace Radad::PGeometry {

PResult PVertexDataBlock::resizeStreams(uint32_t count) {
  if (count == m_streamCount) {
    return kResultOk;
  }
  std::unique_ptr<PVertexStream[]> streams;
  if (count != 0) {
    streams.reset(new (std::nothrow) PVertexStream[count]());
    if (!streams) {
      return kResultOutOfMemory;
    }
    for (uint32_t i = 0; i < count && i < m_streamCount; ++i) {
      streams[i] = m_streams[i];
    }
  }
  m_streams = std::move(streams);
  m_streamCount = count;
  return kResultOk;
}

PResult PMesh::resizeSegments(uint32_t count) {
  if (count == m_segmentCount) {
    return kResultOk;
  }
  std::unique_ptr<PMeshSegment[]> segments;
  if (count != 0) {
    segments.reset(new (std::nothrow) PMeshSegment[count]);
    if (!segments) {
      return kResultOutOfMemory;
    }
    // Blocks hold GPU objects and rings, which do not copy: the kept segments
    // hand their blocks over whole.
    for (uint32_t i = 0; i < count && i < m_segmentCount; ++i) {
      PMeshSegment& from = m_segments[i];
      PMeshSegment& to = segments[i];
      to.m_primitiveType = from.m_primitiveType;
      to.m_vertexBlocks = std::move(from.m_vertexBlocks);
      to.m_vertexBlockCount = from.m_vertexBlockCount;
      to.m_indexData.m_byteOffset = from.m_indexData.m_byteOffset;
      to.m_indexData.m_byteSize = from.m_indexData.m_byteSize;
      to.m_indexData.m_indexCount = from.m_indexData.m_indexCount;
      to.m_indexData.m_indexType = from.m_indexData.m_indexType;
      to.m_indexData.m_firstVertex = from.m_indexData.m_firstVertex;
      to.m_indexData.m_lastVertex = from.m_indexData.m_lastVertex;
      to.m_indexData.m_ringSize = from.m_indexData.m_ringSize;
      // The index buffers are made again at the next map.
    }
  }
  m_segments = std::move(segments);
  m_segmentCount = count;
  return kResultOk;
}

void PMesh::release() {
  m_segments.reset();
  m_segmentCount = 0;
}

std::unique_ptr<PVertexDataBlock[]> constructDataBlockArray(uint32_t count, uint32_t streamCount) {
  std::unique_ptr<PVertexDataBlock[]> blocks(new (std::nothrow) PVertexDataBlock[count]);
  if (!blocks) {
    return nullptr;
  }
  for (uint32_t i = 0; i < count; ++i) {
    if (blocks[i].resizeStreams(streamCount) != kResultOk) {
      return nullptr;
    }
  }
  return blocks;
}

} // namespace Radad::PGeometry
