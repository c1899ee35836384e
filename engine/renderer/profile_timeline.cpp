#include "engine/renderer/profile_timeline.h"

namespace Radad::PProfiling {

PProcessorProfileTimelineBase::~PProcessorProfileTimelineBase() = default;
PProcessorProfileTimelineCpu::~PProcessorProfileTimelineCpu() = default;

} // namespace Radad::PProfiling
