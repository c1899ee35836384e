// The world-rendering state of the application and of each viewport: the
// stereoscopic parameters it renders with and the per-view buffers it owns.
#pragma once

#include <cstdint>

namespace Radad::PWorldRendering {

// Stereoscopic parameters: the application's base and each state's copy.
struct PStereoscopicSupport {
  float m_screenWidth = 0.0f;          // metres; computed from the diagonal once
  float m_worldScale = 1.0f;
  float m_eyeSeparation = 6.4f;        // centimetres
  float m_televisionDiagonal = 50.0f;  // inches
  float m_convergence = 4.0f;
  bool m_screenWidthComputed = false;
  bool m_stereoscopicEnabled = false;
};

class PWorldRenderingState {
public:
  PWorldRenderingState() = default;
  ~PWorldRenderingState() { release(); }
  PWorldRenderingState(const PWorldRenderingState&) = delete;
  PWorldRenderingState& operator=(const PWorldRenderingState&) = delete;

  // Frees the state's buffers; the parameters stay. Safe to call again.
  void release();
  // Copies the stereoscopic parameters in.
  void setStereoscopic(const PStereoscopicSupport& parameters) { m_stereoscopic = parameters; }
  // Buffers the state holds (none are made until a renderer asks for them).
  uint32_t bufferCount() const { return m_bufferCount; }

  PStereoscopicSupport m_stereoscopic;

private:
  void* m_buffers = nullptr;
  uint32_t m_bufferCount = 0;
};

} // namespace Radad::PWorldRendering

namespace Radad {

// The world's spatial partition (two octrees); none exists in this build.
class PSpatialPartition;

} // namespace Radad
