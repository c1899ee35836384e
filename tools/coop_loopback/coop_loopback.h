// Two co-op members over loopback UDP, each in its own process.
//
//   coop_loopback --spawn [--loss P --seed N]
//     binds two UDP sockets on 127.0.0.1, starts itself twice (member 0, the
//     host, and member 1, the guest; each gets its bound socket as an
//     inherited descriptor and the other's port), waits for both (120 s at
//     most; then both are killed) and compares their trace files. Exit 0 only
//     when both members exit 0 and their traces agree.
//   coop_loopback --member 0|1 --fd F --peer-port P --trace FILE [--loss P --seed N]
//     one member: a headless world of characters on the fixture map, joined
//     to the other member, playing the scenario step by step.
//
// Trace lines: "check ..." lines are what both members must agree on (the
// parent compares them in order; numbers within half-float tolerance), every
// other line is this member's own account (packets per kind, frames waited).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct CoopLoopbackOptions {
  bool spawn = false;
  int32_t member = -1;
  int32_t fd = -1;
  int32_t peerPort = 0;
  std::string trace;
  int32_t lossPercent = 0;
  int32_t seed = 1;
  // Frames each scenario step may wait for its condition.
  int32_t stepFrames = 1200;
};

// Parses the command line (argv[0] skipped); false with a message in error.
bool parseCoopLoopbackArgs(int argc, const char* const* argv, CoopLoopbackOptions* out, std::string* error);

// Whether two numbers agree within half-float tolerance: one unit in the
// last place of an 11-bit mantissa at the larger magnitude, and never less
// than the 0.002 that printing with three decimals may add.
bool nearAsHalf(double a, double b);

// Compares the "check" lines of two traces in order: the same count, the same
// words, numbers that agree as halves. False with the first difference in error.
bool compareCoopTraces(const std::vector<std::string>& a, const std::vector<std::string>& b, std::string* error);

// Runs one member (--member); the process exit code.
int runCoopLoopbackMember(const CoopLoopbackOptions& options);
// Runs the parent (--spawn) with the path of this executable; the exit code.
int runCoopLoopbackSpawn(const char* self, const CoopLoopbackOptions& options);
