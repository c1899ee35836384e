// Co-op mirror demo: a published member entry followed by another member's
// character, or with --enemy a source and a replica enemy:
//   coop_mirror_demo [--frames N] [--enemy]
#include <cstdio>
#include <string>

#include "tools/coop_mirror_demo/coop_mirror_demo.h"

int main(int argc, char** argv) {
  CoopMirrorDemoOptions options;
  std::string error;
  if (!parseCoopMirrorDemoArgs(argc, argv, &options, &error)) {
    std::fprintf(stderr, "coop_mirror_demo: %s\nusage: coop_mirror_demo [--frames N] [--enemy]\n", error.c_str());
    return 2;
  }
  std::fputs((options.enemy ? runEnemyMirrorDemo(options) : runCoopMirrorDemo(options)).c_str(), stdout);
  return 0;
}
