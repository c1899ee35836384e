// Per-processor profile timelines. The engine's work-stealing thread pool
// keeps one CPU timeline per worker for the profiler; nothing records into
// them yet.
#pragma once

namespace Radad::PProfiling {

class PProcessorProfileTimelineBase {
public:
  virtual ~PProcessorProfileTimelineBase();
};

class PProcessorProfileTimelineCpu : public PProcessorProfileTimelineBase {
public:
  PProcessorProfileTimelineCpu() = default;
  ~PProcessorProfileTimelineCpu() override;
};

} // namespace Radad::PProfiling
