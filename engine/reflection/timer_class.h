// The script class "PTimer" of the engine clock.
#pragma once

namespace Radad {

class PClassDescriptor;

// The descriptor of "PTimer" (built on first use; registered once).
PClassDescriptor& timerClassDescriptor();

} // namespace Radad
