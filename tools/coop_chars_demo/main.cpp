// Co-op character demo: a synchronised enemy as the host's source or a
// guest's replica, frame by frame:
//   coop_chars_demo --role host|guest --frames N [--opc]
// With --opc: another member's two characters created, swapped and removed.
#include <cstdio>
#include <string>

#include "tools/coop_chars_demo/coop_chars_demo.h"

int main(int argc, char** argv) {
  CoopCharsDemoOptions options;
  std::string error;
  if (!parseCoopCharsDemoArgs(argc, argv, &options, &error)) {
    std::fprintf(stderr, "coop_chars_demo: %s\nusage: coop_chars_demo --role host|guest --frames N [--opc]\n", error.c_str());
    return 2;
  }
  std::fputs(runCoopCharsDemo(options).c_str(), stdout);
  return 0;
}
