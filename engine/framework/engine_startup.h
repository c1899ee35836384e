// Engine start-up and termination: the core classes, the modules, the clock,
// the default thread pool, the class registry and the class numbering.
//
// Start-up and termination run on the main thread while no other engine
// thread exists; nothing guards them.
#pragma once

#include <cstdint>

#include "engine/core/result.h"

namespace Radad {

class PUtility;

// The engine's modules, by name, in the order start-up initialises them. The
// application's modules (setApplicationModules) follow them.
constexpr uint32_t kEngineModuleCount = 31;
extern const char* const kEngineModuleOrder[kEngineModuleCount];

// Hands the application's own modules to start-up, which initialises them
// after the engine's modules, in the given order. The array must outlive the
// engine. Takes effect only before the first initializeEngine.
void setApplicationModules(PUtility* const* modules, uint32_t count);

// Brings the engine up: 0 (also when it is started already), or the first
// failure: a module's initialize result, 9 when the asset-reference locks
// cannot be made, 23 without a clock source, the default pool's result (7, 9
// or 13) or 13 from the class numbering. A failure leaves the steps done
// before it in place, and every later call is refused with 20: the steps are
// not safe to run a second time.
PResult initializeEngine();
// Undoes start-up: the modules' terminate (from the head of the list), the timer
// period, the default pool, every class of the global namespace unregistered,
// the asset-reference locks. Nothing when the engine is not started. Also
// registered to run at process exit, where it finds the engine stopped when
// the application called it already (it must: descriptors built after
// start-up are destroyed before exit handlers run).
void terminateEngine();
// Whether start-up completed and termination has not run since.
bool isEngineStarted();

} // namespace Radad
