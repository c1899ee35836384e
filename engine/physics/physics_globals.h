// The physics glue's process-wide state and its start.
#pragma once

#include <cstdint>

namespace Radad::PPhysics {

struct PPhysicsSettings {
  bool valid;
  float tuning[2]; // the application's two tuning values
};

struct PPhysicsGlobals {
  bool ready; // set by the caller once startPhysics succeeded
  PPhysicsSettings settings;
};

PPhysicsGlobals* getPhysicsGlobals();

} // namespace Radad::PPhysics

namespace Radad {

// Starts the physics kit with the settings: 0 on success. The kit is not
// present yet, so nothing is started and the result is 0.
uint32_t startPhysics(const PPhysics::PPhysicsSettings* settings);
// Number of successful starts (test read-back).
uint32_t physicsStartCount();

} // namespace Radad
