// Set-up shared by the proc, start-up and application tests: a console
// capture and the micro-thread teardown.
#pragma once

#include <cstdint>
#include <functional>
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

// Runs a body on a micro-thread while the test drives the frames (MtInit
// first). done is set when the body returned.
struct MtTestRun {
  std::function<void()> body;
  bool done = false;
  // Makes the micro-thread and runs the body up to its first yield; false
  // when no micro-thread could be made.
  bool start(const char* name = "test run");
  // One frame: the body runs up to its next yield.
  void frame();
  // Starts the body, then calls onFrame(frame index) and runs a frame until
  // the body returned or limit frames passed: the frames driven (-1 when it
  // could not start).
  template <class Hook>
  int32_t drive(int32_t limit, Hook&& onFrame) {
    if (!start())
      return -1;
    int32_t frames = 0;
    while (!done && frames < limit) {
      onFrame(frames);
      frame();
      ++frames;
    }
    return frames;
  }
};
