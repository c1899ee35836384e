// Prints the steering results of a team following a leader:
//   boid_demo [--followers N] [--frames F]
#include <cstdio>
#include <cstring>

#include "tools/boid_demo/boid_demo.h"
#include "tools/tool_args.h"

int main(int argc, char** argv) {
  int32_t followers = 30, frames = 600;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--followers") == 0 && i + 1 < argc && parseCount(argv[i + 1], 0, 200, &followers)) {
      ++i;
    } else if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc &&
               parseCount(argv[i + 1], 0, 1000000, &frames)) {
      ++i;
    } else {
      std::fprintf(stderr, "usage: boid_demo [--followers N] [--frames F]\n");
      return 2;
    }
  }
  for (const BoidDemoReport& r : runBoidDemo(followers, frames, false))
    std::fputs(formatBoidReport(r).c_str(), stdout);
  return 0;
}
