#include "engine/render/mesh.h"

#include <cstring>
#include <new>
#include <utility>

#include "engine/container/string_helpers.h"
#include "engine/reflection/class_templates.h"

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

PMesh::~PMesh() {
  for (PString& name : m_matrixNames) {
    releaseString(&name.m_buffer);
  }
}

PResult PMesh::resizeSkeleton(uint32_t count) {
  const uint32_t old = m_defaultPose.count();
  if (count == old && m_matrixParents.count() == count && m_matrixNames.count() == count) {
    return kResultOk;
  }
  PArray<PMatrix4> pose = m_defaultPose;
  PArray<int32_t> parents = m_matrixParents;
  PArray<PString> names;
  if (pose.resize(count) != kResultOk || parents.resize(count) != kResultOk || names.resize(count) != kResultOk) {
    return kResultOutOfMemory;
  }
  for (uint32_t i = 0; i < count; ++i) {
    if (i >= old) {
      pose[i] = PMatrix4{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
      parents[i] = -1;
    }
  }
  // The names move over as words; the ones cut off are freed.
  for (uint32_t i = 0; i < m_matrixNames.count(); ++i) {
    if (i < count) {
      names[i] = m_matrixNames[i];
    } else {
      releaseString(&m_matrixNames[i].m_buffer);
    }
  }
  m_defaultPose = std::move(pose);
  m_matrixParents = std::move(parents);
  m_matrixNames = std::move(names);
  return kResultOk;
}

PResult PMesh::setMatrixName(uint32_t index, const char* name) {
  if (index >= m_matrixNames.count()) {
    return kResultOutOfRange;
  }
  PString& slot = m_matrixNames[index];
  if (name == nullptr) {
    releaseString(&slot.m_buffer);
    slot.m_buffer = 0;
    return kResultOk;
  }
  char* copy = copyText(name);
  if (copy == nullptr) {
    return kResultOutOfMemory;
  }
  releaseString(&slot.m_buffer);
  slot.m_buffer = reinterpret_cast<uintptr_t>(copy);
  return kResultOk;
}

const char* PMesh::matrixName(uint32_t index) const {
  return index < m_matrixNames.count() ? m_matrixNames[index].c_str() : nullptr;
}

int32_t PMesh::findMatrixIndex(const char* name) const {
  if (name == nullptr) {
    return -1;
  }
  for (uint32_t i = 0; i < m_matrixNames.count(); ++i) {
    const char* own = m_matrixNames[i].c_str();
    if (own != nullptr && std::strcmp(own, name) == 0) {
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}

int32_t PMesh::matrixParent(uint32_t index) const {
  return index < m_matrixParents.count() && m_matrixParents[index] >= 0 ? m_matrixParents[index] : -1;
}

PClassDescriptor& PMesh::staticClassDescriptor() {
  static PClassDescriptorAbstract<PMesh> d("PMesh", nullptr);
  return d;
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
