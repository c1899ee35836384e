#include "engine/framework/debug_utils.h"

#include <cstring>

#include "engine/memory/allocation.h"

namespace Radad::PFramework {

PDebugUtils::PDebugUtils(const PDebugUtils& other) : PBase() { *this = other; }

PDebugUtils& PDebugUtils::operator=(const PDebugUtils& other) {
  if (this == &other) {
    return *this;
  }
  PDebugLine* copy = nullptr;
  if (other.m_lineCount > 1) {
    copy = static_cast<PDebugLine*>(engineAllocate(sizeof(PDebugLine) * other.m_lineCount, 16, -1));
    if (copy == nullptr) {
      return *this;  // out of memory: the destination keeps its own lines
    }
    std::memcpy(static_cast<void*>(copy), other.m_heapLines, sizeof(PDebugLine) * other.m_lineCount);
  }
  clear();
  m_renderer = other.m_renderer;
  m_lineCount = other.m_lineCount;
  m_heapLines = copy;
  m_inlineLine = other.m_inlineLine;
  m_autoClear = other.m_autoClear;
  return *this;
}

PDebugUtils::~PDebugUtils() { clear(); }

void PDebugUtils::drawLine(const Vector4& start, const Vector4& end, const Vector4& startColor,
                           const Vector4& endColor) {
  PDebugLine line{start, end, startColor, endColor};
  line.m_start.m_elements[3] = 1.0f;
  line.m_end.m_elements[3] = 1.0f;
  if (m_lineCount == 0) {
    m_inlineLine = line;
    m_lineCount = 1;
    return;
  }
  auto* grown = static_cast<PDebugLine*>(engineAllocate(sizeof(PDebugLine) * (m_lineCount + 1), 16, -1));
  if (grown == nullptr) {
    return;
  }
  const PDebugLine* old = lines();
  std::memcpy(static_cast<void*>(grown), old, sizeof(PDebugLine) * m_lineCount);
  grown[m_lineCount] = line;
  if (m_heapLines != nullptr) {
    engineFree(m_heapLines);
  }
  m_heapLines = grown;
  ++m_lineCount;
}

void PDebugUtils::clear() {
  if (m_heapLines != nullptr) {
    engineFree(m_heapLines);
    m_heapLines = nullptr;
  }
  m_lineCount = 0;
}

const PDebugLine* PDebugUtils::lines() const {
  if (m_lineCount == 0) {
    return nullptr;
  }
  return m_lineCount == 1 ? &m_inlineLine : m_heapLines;
}

} // namespace Radad::PFramework
