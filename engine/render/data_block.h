// The renderer's data blocks, as far as code below the renderer needs them.
#pragma once

#include <cstdint>

#include "engine/core/result.h"
#include "platform/gfx/device_object.h"

namespace Radad::PGeometry {

class PDataBlock {
public:
  // Address of the count of uses of the given buffer still pending on the render
  // thread. Stays 0: nothing is queued to a render thread in this build.
  int32_t* getBufferInFlightCount(uint32_t bufferIndex);
  int32_t* bufferInFlightCount(uint32_t bufferIndex) { return getBufferInFlightCount(bufferIndex); }
  // Number of GPU buffers the block owns.
  uint32_t bufferCount() const { return m_bufferCount; }
  bool isBound() const { return m_bound; }
  // Releases the block's GPU buffers and views (none exist without a device)
  // and clears the bound flag. Destroying the block releases them too.
  void unbind();

  // Creates the block's vertex buffer (releasing one it held) from the
  // m_byteSize bytes at m_byteOffset of the vertex-buffer section (no initial
  // data when sectionBase is null), under the device-context lock; a block of
  // size 0 creates nothing. 0, 9
  // when the device call fails, 23 without a device. Built with the renderer
  // (engine library).
  PResult createBuffers(const uint8_t* sectionBase);

  uint32_t m_bufferCount = 0;
  bool m_bound = false;
  uint32_t m_byteOffset = 0;  // of the data in the cluster's vertex-buffer section
  uint32_t m_byteSize = 0;
  Platform::Gfx::DeviceObject m_buffer;  // released with the block
};

// A block of index data; buffers made like PDataBlock's, from the index-buffer section.
class PIndexDataBlock {
public:
  // Creates the block's index buffer (releasing one it held) from the
  // m_byteSize bytes at m_byteOffset of the index-buffer section, under the
  // device-context lock; nothing for size 0. 0, 9 when the device call fails,
  // 23 without a device.
  PResult createBuffers(const uint8_t* sectionBase);

  uint32_t m_byteOffset = 0;
  uint32_t m_byteSize = 0;
  Platform::Gfx::DeviceObject m_buffer;  // released with the block
};

} // namespace Radad::PGeometry
