// Co-op command demo: one world against a scripted peer on the in-memory wire:
//   coop_cmd_demo --scenario step|skill|appearance|chat|join|leave [--role host|guest]
#include <cstdio>
#include <string>

#include "tools/coop_cmd_demo/coop_cmd_demo.h"

int main(int argc, char** argv) {
  CoopCmdDemoOptions options;
  std::string error;
  if (!parseCoopCmdDemoArgs(argc, argv, &options, &error)) {
    std::fprintf(stderr,
                 "coop_cmd_demo: %s\nusage: coop_cmd_demo --scenario step|skill|appearance|chat|join|leave "
                 "[--role host|guest]\n",
                 error.c_str());
    return 2;
  }
  std::fputs(runCoopCmdDemo(options).c_str(), stdout);
  return 0;
}
