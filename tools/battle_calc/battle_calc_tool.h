// The battle_calc tool: loads "battle_calc.dat" and "status_calc.dat" (files,
// or the fixture blocks), binds an attacker and a defender built from fixtures
// with a fixture skill, and reports the hit and critical chances and the
// final damage over a run of draws from a fixed starting counter.
#pragma once

#include <cstdint>
#include <string>

struct BattleCalcToolOptions {
  std::string battleFile;   // "" for the fixture constants
  std::string statusFile;   // "" for the fixture status tables
  std::string skill = "plain"; // none, plain or break
  uint32_t counter = 0;     // the attacker's counter before the first draw
  int32_t draws = 10000;
};

// Parses the command line (program name first); false with a message in
// error for an unknown option, a missing value or a value out of range.
bool parseBattleCalcArgs(int argc, const char* const* argv, BattleCalcToolOptions* options, std::string* error);
// Runs the calculation; 0 with the report in out, else 1 with the reason in
// out (a file that cannot be read or has the wrong size).
int32_t runBattleCalc(const BattleCalcToolOptions& options, std::string* out);
