#include "engine/render/data_block.h"

#include <atomic>
#include <cstring>
#include <new>


namespace Radad::PGeometry {

namespace {
int32_t g_noBuffersInFlight = 0;
}

PResult PBufferRing::create(uint32_t count, uint32_t byteSize) {
  release();
  if (count == 0 || count > kMaxBuffers || byteSize == 0)
    return 5;
  m_data = new (std::nothrow) uint8_t[uint64_t{count} * byteSize];
  if (m_data == nullptr)
    return 13;
  std::memset(m_data, 0, uint64_t{count} * byteSize);
  m_count = count;
  m_byteSize = byteSize;
  m_current = count - 1;  // the first mapNext takes buffer 0
  return 0;
}

void PBufferRing::release() {
  delete[] m_data;
  m_data = nullptr;
  m_count = 0;
  m_byteSize = 0;
  m_current = 0;
  m_mapped = 0;
}

PResult PBufferRing::map(uint32_t index, uint8_t** out) {
  if (out == nullptr || (m_data != nullptr && index >= m_count))
    return 1;
  *out = nullptr;
  if (m_data == nullptr || m_mapped != 0)
    return 9;
  m_mapped = 1;
  m_mappedIndex = index;
  *out = m_data + uint64_t{index} * m_byteSize;
  return 0;
}

PResult PBufferRing::unmap(uint32_t index) {
  if (m_mapped == 0 || index != m_mappedIndex)
    return 1;
  m_mapped = 0;
  m_current = index;
  return 0;
}

const uint8_t* PBufferRing::buffer(uint32_t index) const {
  return m_data != nullptr && index < m_count ? m_data + uint64_t{index} * m_byteSize : nullptr;
}

int32_t* PBufferRing::inFlightCount(uint32_t index) {
  return index < m_count ? &m_inFlight[index] : &g_noBuffersInFlight;
}

void PBufferRing::addUse(uint32_t index) {
  if (index < m_count)
    std::atomic_ref<int32_t>(m_inFlight[index]).fetch_add(1, std::memory_order_acq_rel);
}

void PBufferRing::releaseUse(uint32_t index) {
  if (index < m_count)
    std::atomic_ref<int32_t>(m_inFlight[index]).fetch_sub(1, std::memory_order_acq_rel);
}

int32_t* PDataBlock::getBufferInFlightCount(uint32_t bufferIndex) {
  return m_ring.exists() ? m_ring.inFlightCount(bufferIndex) : &g_noBuffersInFlight;
}

void PDataBlock::unbind() {
  m_buffer.reset();
  m_ring.release();
  m_bufferCount = 0;
  m_bound = false;
}

void PIndexDataBlock::unbind() {
  m_buffer.reset();
  m_ring.release();
}

} // namespace Radad::PGeometry
