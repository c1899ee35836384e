// The engine's worker-count setting: how many job workers the default thread
// pool gets. The application driver sets it from the online processor count
// before engine start-up; 1 (the initial value) selects the immediate pool.
#pragma once

#include <cstdint>

namespace Radad::PFramework {

// The current setting; 1 until someone sets it.
uint32_t getWorkerCountSetting();
// Replaces the setting. Must happen before the first use of the default pool.
void setWorkerCountSetting(uint32_t count);

} // namespace Radad::PFramework
