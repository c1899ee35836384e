// The application's debug-line utility: lines that scripts and the game add
// for the developer overlay to draw. Declared with what its reflection reads
// and copies; drawing the lines is the renderer's. Main thread only.
#pragma once

#include <cstdint>

#include "engine/math/vector_types.h"
#include "engine/reflection/type.h"

namespace Radad::PFramework {

// One line: start and end point (w 1.0), start and end colour.
struct PDebugLine {
  Vector4 m_start;
  Vector4 m_end;
  Vector4 m_startColor;
  Vector4 m_endColor;
};
static_assert(sizeof(PDebugLine) == 64);

class PDebugUtils : public PBase {
public:
  PDebugUtils() = default;
  // A copy has line storage of its own.
  PDebugUtils(const PDebugUtils& other);
  PDebugUtils& operator=(const PDebugUtils& other);
  ~PDebugUtils();

  // Appends a line from start to end (x, y, z of each, w 1.0) with the two
  // colours. The first line lives inside the object; from the second on the
  // lines move into new storage of count + 1. Nothing is added when that
  // storage cannot be allocated.
  void drawLine(const Vector4& start, const Vector4& end, const Vector4& startColor, const Vector4& endColor);
  // Removes every line.
  void clear();

  uint32_t lineCount() const { return m_lineCount; }
  // The lines in the order they were added (null when there are none).
  const PDebugLine* lines() const;

  static PClassDescriptor& staticClassDescriptor();

  void* m_renderer = nullptr;  // what the lines are drawn with; not reflected

private:
  uint32_t m_lineCount = 0;
  PDebugLine* m_heapLines = nullptr;  // used from two lines on
  PDebugLine m_inlineLine{};          // the line while there is only one

public:
  bool m_autoClear = true;  // the lines are removed after each frame
};

} // namespace Radad::PFramework
