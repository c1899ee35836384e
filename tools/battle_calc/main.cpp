// Hit, critical and damage figures of a fixture attacker against a fixture
// defender under the given constant tables:
//   battle_calc [--battle battle_calc.dat] [--status status_calc.dat]
//               [--skill none|plain|break] [--counter N] [--draws N]
#include <cstdio>
#include <string>

#include "tools/battle_calc/battle_calc_tool.h"

int main(int argc, char** argv) {
  BattleCalcToolOptions options;
  std::string error;
  if (!parseBattleCalcArgs(argc, argv, &options, &error)) {
    std::fprintf(stderr, "%s\nusage: %s [--battle file] [--status file] [--skill none|plain|break] [--counter N] "
                         "[--draws N]\n",
                 error.c_str(), argv[0]);
    return 2;
  }
  std::string out;
  const int32_t result = runBattleCalc(options, &out);
  std::fputs(out.c_str(), result == 0 ? stdout : stderr);
  return result;
}
