// Prints the positions of one move program per frame:
//   move_program_plot --kind 7|8|9|10 [--frames N] [--homing]
#include <cstdio>
#include <cstring>

#include "tools/move_program_plot/move_program_plot.h"
#include "tools/tool_args.h"

int main(int argc, char** argv) {
  int32_t kind = -1, frames = 120;
  bool homing = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--kind") == 0 && i + 1 < argc && parseCount(argv[i + 1], 7, 10, &kind)) {
      ++i;
    } else if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc && parseCount(argv[i + 1], 0, 100000, &frames)) {
      ++i;
    } else if (std::strcmp(argv[i], "--homing") == 0) {
      homing = true;
    } else {
      std::fprintf(stderr, "usage: move_program_plot --kind 7|8|9|10 [--frames N] [--homing]\n");
      return 2;
    }
  }
  if (kind < 0) {
    std::fprintf(stderr, "usage: move_program_plot --kind 7|8|9|10 [--frames N] [--homing]\n");
    return 2;
  }
  std::fputs(formatMovePlot(plotMoveProgram(kind, frames, homing)).c_str(), stdout);
  return 0;
}
