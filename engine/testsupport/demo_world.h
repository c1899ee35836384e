// The world of the world-update demonstration, shared by the world_demo tool
// and its test: a node carried round a looped square by a spline follower, a
// quarry on the node's entity crossing a trigger at one corner (its owner's
// connector notes "TriggerEntered" and "TriggerExited"), a timer of 2 s whose
// "TimerElapsed" is noted, whose script prints "tick" and which is re-armed
// at the start of the frame after it fired, and
// a camera controller following the node. Every event and script line is
// logged with the frame it happened in.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Radad::PFramework {
class PApplication;
}

namespace Radad::TestSupport {

class DemoWorld {
public:
  DemoWorld();
  ~DemoWorld();
  DemoWorld(const DemoWorld&) = delete;
  DemoWorld& operator=(const DemoWorld&) = delete;

  // Whether every object and the script were made.
  bool ok() const;
  // Hands the world and the scheduler to the application (and takes them
  // back on destruction).
  void attach(PFramework::PApplication& application);
  // The frame whose update runs next: what it raises is logged with it.
  void setFrame(uint32_t frame);
  // "frame N: <event or printed line>" in order.
  const std::vector<std::string>& log() const;
  // The followed node's position and the camera's (x, y, z each).
  void positions(float (&node)[3], float (&camera)[3]) const;

private:
  struct Parts;
  std::unique_ptr<Parts> m_parts;
};

} // namespace Radad::TestSupport
