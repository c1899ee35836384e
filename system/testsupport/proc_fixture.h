// Set-up shared by the proc, start-up and application tests: a console
// capture and the micro-thread teardown.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/tty.h"

// Collects every message printed to the console while it exists; the default
// sink is current again afterwards.
class CaptureTty : public Radad::PTTYCallback {
public:
  CaptureTty() { Radad::ttySetCallback(this); }
  ~CaptureTty() override { Radad::ttySetCallback(nullptr); }
  int32_t print(uint32_t, const char* text) override {
    output += text;
    return 0;
  }
  std::string output;
};

// Releases the micro-threads left in the three lists and shuts the scheduler
// down (the counterpart of MtInit in a test's set-up).
void sysTestReleaseMicroThreads();
