// Two co-op members over loopback UDP: see coop_loopback.h.
#include <cstdio>
#include <string>

#include "tools/coop_loopback/coop_loopback.h"

int main(int argc, char** argv) {
  CoopLoopbackOptions options;
  std::string error;
  if (!parseCoopLoopbackArgs(argc, argv, &options, &error)) {
    std::fprintf(stderr, "coop_loopback: %s\n", error.c_str());
    std::fprintf(stderr, "usage: coop_loopback --spawn [--loss P --seed N]\n"
                         "       coop_loopback --member 0|1 --fd F --peer-port P --trace FILE [--loss P --seed N]\n");
    return 2;
  }
  return options.spawn ? runCoopLoopbackSpawn("/proc/self/exe", options) : runCoopLoopbackMember(options);
}
