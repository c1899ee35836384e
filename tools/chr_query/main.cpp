// Character query tool: over a fixed scene (the player, two party members
// and enemies around them), resolves a role id against a reference, then
// prints the candidates, the survivors of each condition and the final
// order with each one's angle from the player and distance.
//   chr_query [--scene fixture] [--role N] [--ref NAME] [--conds A,B,...] [--sort N]
#include <cstdio>
#include <string>

#include "game/character/testsupport/chr_query_scene.h"

int main(int argc, char** argv) {
  ChrQueryRequest request;
  std::string error;
  if (!parseChrQueryArgs(argc, argv, &request, &error)) {
    std::fprintf(stderr, "chr_query: %s\n", error.c_str());
    std::fprintf(stderr, "usage: chr_query [--scene fixture] [--role N] [--ref NAME] [--conds A,B,...] [--sort N]\n");
    return 2;
  }
  ScopedPlayerParty party{1, 2, 3};
  const auto scene = CChrQueryScene::fixture();
  if (scene->get(request.reference) == nullptr) {
    std::fprintf(stderr, "chr_query: unknown reference: %s\n", request.reference.c_str());
    return 2;
  }
  std::fputs(runChrQuery(*scene, request).c_str(), stdout);
  return 0;
}
