// The renderer's data blocks: a vertex or index range of a cluster's buffer
// section, or a dynamic block refilled each frame. A dynamic block keeps a
// ring of CPU buffers (m_ringSize of m_byteSize bytes each): the producer maps
// the next buffer, writes and unmaps it; the render thread raises and lowers a
// buffer's in-flight count while commands that read it are queued, and a
// producer waits (1 ms sleeps, never on the render thread) until the buffer it
// is about to map is free again.
#pragma once

#include <cstdint>

#include "engine/core/result.h"
#include "platform/gfx/device_object.h"

namespace Radad::PGeometry {

// A ring of CPU buffers with per-buffer in-flight counts and one mapping at a
// time. A copy starts empty (its owner makes its own buffers).
class PBufferRing {
public:
  static constexpr uint32_t kMaxBuffers = 8;

  PBufferRing() = default;
  ~PBufferRing() { release(); }
  PBufferRing(const PBufferRing&) noexcept {}
  PBufferRing& operator=(const PBufferRing& other) noexcept {
    if (this != &other)
      release();
    return *this;
  }

  // Makes count buffers (1 to 8) of byteSize bytes: 0, 5 for a bad count or
  // size 0, 13 out of memory. Releases buffers made before.
  PResult create(uint32_t count, uint32_t byteSize);
  void release();
  bool exists() const { return m_data != nullptr; }
  uint32_t count() const { return m_count; }
  uint32_t byteSize() const { return m_byteSize; }

  // Maps buffer index for writing: 0, 1 for a null out or an index past the
  // ring, 9 without buffers or while a buffer is mapped.
  PResult map(uint32_t index, uint8_t** out);
  // Ends the mapping of buffer index, which becomes current: 0, or 1 when
  // that buffer is not the mapped one.
  PResult unmap(uint32_t index);
  bool isMapped() const { return m_mapped != 0; }
  uint32_t current() const { return m_current; }
  const uint8_t* buffer(uint32_t index) const;

  // The in-flight count of buffer index (a shared zero past the ring).
  int32_t* inFlightCount(uint32_t index);
  // Render-thread side: a queued command reads / has finished reading the buffer.
  void addUse(uint32_t index);
  void releaseUse(uint32_t index);
  // Sleeps in 1 ms steps until buffer index is not in flight; returns at once
  // on the render thread, which alone lowers the counts. Built with the renderer.
  void waitUntilNotBusy(uint32_t index);

private:
  uint8_t* m_data = nullptr;
  uint32_t m_count = 0;
  uint32_t m_byteSize = 0;
  uint32_t m_current = 0;
  uint32_t m_mappedIndex = 0;
  uint8_t m_mapped = 0;
  int32_t m_inFlight[kMaxBuffers] = {};
};

class PDataBlock {
public:
  // Address of the count of uses of the given buffer still pending on the
  // render thread (a shared zero for a buffer the block does not have).
  int32_t* getBufferInFlightCount(uint32_t bufferIndex);
  int32_t* bufferInFlightCount(uint32_t bufferIndex) { return getBufferInFlightCount(bufferIndex); }
  // Number of GPU buffers the block owns.
  uint32_t bufferCount() const { return m_bufferCount; }
  bool isBound() const { return m_bound; }
  // Releases the block's GPU buffers, views and CPU ring and clears the bound
  // flag. Destroying the block releases them too.
  void unbind();

  // Creates the block's vertex buffer (releasing one it held) from the
  // m_byteSize bytes at m_byteOffset of the vertex-buffer section (no initial
  // data when sectionBase is null), under the device-context lock; a dynamic
  // block (m_ringSize > 0) also gets its ring of CPU buffers. A block of size
  // 0 creates nothing. 0, 9 when the device call fails, 23 without a device,
  // 13 out of memory. Built with the renderer (engine library).
  PResult createBuffers(const uint8_t* sectionBase);
  // Maps ring buffer n for writing (0, 1 or 9, as PBufferRing::map).
  PResult map(uint32_t n, uint8_t** out) { return m_ring.map(n, out); }
  // Creates the buffers when there are none (a block of size 0 says so at
  // level 1 and answers 9), moves to the next ring buffer, waits until it is
  // free and maps it. Built with the renderer.
  PResult mapNext(uint8_t** out);
  // Ends the mapping of buffer n, which becomes current: 0, or 1.
  PResult unmap(uint32_t n) { return m_ring.unmap(n); }
  void waitUntilNotBusy(uint32_t n) { m_ring.waitUntilNotBusy(n); }

  uint32_t m_bufferCount = 0;
  bool m_bound = false;
  uint32_t m_byteOffset = 0;  // of the data in the cluster's vertex-buffer section
  uint32_t m_byteSize = 0;
  uint32_t m_elementSize = 0;
  uint32_t m_elementCount = 0;
  uint32_t m_ringSize = 0;    // CPU buffers of a dynamic block; 0 for a static one
  Platform::Gfx::DeviceObject m_buffer;  // released with the block
  PBufferRing m_ring;
};

// A block of index data; buffers made like PDataBlock's, from the index-buffer section.
class PIndexDataBlock {
public:
  static constexpr uint32_t kIndexType16 = 12;

  // Creates the block's index buffer (releasing one it held) from the
  // m_byteSize bytes at m_byteOffset of the index-buffer section, under the
  // device-context lock, and a dynamic block's ring; nothing for size 0. 0, 9
  // when the device call fails, 23 without a device, 13 out of memory.
  PResult createBuffers(const uint8_t* sectionBase);
  PResult map(uint32_t n, uint8_t** out) { return m_ring.map(n, out); }
  PResult mapNext(uint8_t** out);
  PResult unmap(uint32_t n) { return m_ring.unmap(n); }
  void waitUntilNotBusy(uint32_t n) { m_ring.waitUntilNotBusy(n); }
  // Releases the index buffer and the ring.
  void unbind();
  bool isCreated() const { return m_buffer.isSet(); }

  uint32_t m_byteOffset = 0;
  uint32_t m_byteSize = 0;
  uint32_t m_indexCount = 0;
  uint32_t m_indexType = kIndexType16;
  uint32_t m_firstVertex = 0;
  uint32_t m_lastVertex = 0;
  uint32_t m_ringSize = 0;
  Platform::Gfx::DeviceObject m_buffer;  // released with the block
  PBufferRing m_ring;
};

} // namespace Radad::PGeometry
