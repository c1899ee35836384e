#include "tools/battle_calc/battle_calc_tool.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "game/battle/battle_calc.h"
#include "game/battle/battle_param.h"
#include "game/battle/testsupport/battle_calc_record.h"
#include "game/battle/testsupport/skill_record.h"
#include "game/character/chr_base.h"
#include "game/character/chr_static.h"
#include "game/character/testsupport/test_chr.h"

namespace {

constexpr uint16_t kPlainSkillId = 1201;
constexpr uint16_t kBreakSkillId = 1202;

void appendf(std::string* out, const char* format, ...) {
  char line[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  *out += line;
}

// The whole file, or false.
bool readFile(const std::string& path, std::vector<uint8_t>* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// A table from its file (exactly size bytes) or the fixture.
bool loadTable(const std::string& path, const char* name, std::size_t size, const std::vector<uint8_t>& fixture,
               std::vector<uint8_t>* bytes, std::string* out) {
  if (path.empty()) {
    *bytes = fixture;
    appendf(out, "%s: fixture (%zu bytes)\n", name, bytes->size());
    return true;
  }
  if (!readFile(path, bytes)) {
    appendf(out, "%s: cannot read %s\n", name, path.c_str());
    return false;
  }
  if (bytes->size() != size) {
    appendf(out, "%s: %s holds %zu bytes, not %zu\n", name, path.c_str(), bytes->size(), size);
    return false;
  }
  appendf(out, "%s: %s (%zu bytes)\n", name, path.c_str(), bytes->size());
  return true;
}

std::vector<uint8_t> fixtureConstants() {
  return BattleCalcRecord()
      .plain()
      .levelMargin(3)
      .scaleGap(0.05f, 0.02f)
      .scaleGapBounds(-0.5f, 0.5f)
      .scaleBounds(0.1f, 8.0f)
      .variance(0.9f, 1.15f, 0.95f, 1.05f)
      .takenBounds(0.1f, 2.0f, 0.2f, 1.5f)
      .typeRate(1, 1.25f)
      .finalDamageFactor(0.8f)
      .hitBase(70)
      .hitFactors(0.2f, 0.5f, 0.6f)
      .hitGap(1, 2)
      .hitGapBounds(-10, 10)
      .hitBounds(5, 95)
      .defenceStatFactors(1.5f, 0.75f)
      .attackStatFactors(2.0f, 1.0f)
      .evasion(0.0f, 1.0f)
      .bytes();
}

std::vector<uint8_t> fixtureStatus() {
  return StatusCalcRecord()
      .table(212, {1, 2, 3, 4, 5, 6, 7})
      .table(240, {1, 2, 3, 4, 5, 6, 7})
      .table(324, {0.5f, 1, 1.5f, 2, 2.5f, 3, 3.5f})
      .table(352, {0.2f, 0.4f, 0.6f, 0.8f, 1, 1.2f, 1.4f})
      .bytes();
}

} // namespace

bool parseBattleCalcArgs(int argc, const char* const* argv, BattleCalcToolOptions* options, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) {
      *error = "missing value after " + arg;
      return false;
    }
    const std::string value = argv[++i];
    if (arg == "--battle") {
      options->battleFile = value;
    } else if (arg == "--status") {
      options->statusFile = value;
    } else if (arg == "--skill") {
      if (value != "none" && value != "plain" && value != "break") {
        *error = "--skill takes none, plain or break";
        return false;
      }
      options->skill = value;
    } else if (arg == "--counter") {
      char* end = nullptr;
      const unsigned long long v = std::strtoull(value.c_str(), &end, 0);
      if (end == value.c_str() || *end != '\0' || v > 0xFFFFFFFFull) {
        *error = "--counter takes a 32-bit number";
        return false;
      }
      options->counter = static_cast<uint32_t>(v);
    } else if (arg == "--draws") {
      char* end = nullptr;
      const long v = std::strtol(value.c_str(), &end, 10);
      if (end == value.c_str() || *end != '\0' || v < 1 || v > 100000000) {
        *error = "--draws takes 1 to 100000000";
        return false;
      }
      options->draws = static_cast<int32_t>(v);
    } else {
      *error = "unknown option " + arg;
      return false;
    }
  }
  return true;
}

int32_t runBattleCalc(const BattleCalcToolOptions& options, std::string* out) {
  std::vector<uint8_t> constants;
  std::vector<uint8_t> status;
  if (!loadTable(options.battleFile, "battle_calc.dat", BattleCalc::kBattleCalcSize, fixtureConstants(), &constants,
                 out) ||
      !loadTable(options.statusFile, "status_calc.dat", kStatusCalcSize, fixtureStatus(), &status, out))
    return 1;
  BattleCalc::publishConstants(constants.data(), static_cast<int32_t>(constants.size()));
  setStatusCalcBlock(status.data());

  CChrStatic table;
  CSkillDataRegistry skills;
  CSkillDataScope scope(&skills);
  SkillRecord().type(1).u8(248, 60).u8(251, 20).sum(40, 10).hitCap(90).hitBonus(5).criticalBonus(5).addTo(
      skills, kPlainSkillId);
  SkillRecord().type(11).u8(248, 80).hitCap(100).addTo(skills, kBreakSkillId);
  const uint16_t skillId = options.skill == "plain" ? kPlainSkillId : options.skill == "break" ? kBreakSkillId : 0;

  CChrBase* cells[2] = {};
  CTestChr attacker(&cells[0], 1u << 16);
  CTestChr defender(&cells[1], 2u << 16);
  attacker.withSide(CChrBase::kSideParty).withLevel(37).withStats({812, 90, 70, 40, 30, 20, 10});
  attacker.withSettingByte(220, 8); // critical base
  defender.withSide(CChrBase::kSideEnemy).withLevel(41).withStats({300, 455, 60, 50, 40, 30, 20});
  appendf(out, "attacker: party, level 37, stats 812 90 70 40 30 20 10, skill %s (%u)\n", options.skill.c_str(),
          static_cast<unsigned>(skillId));
  appendf(out, "defender: opponent, level 41, stats 300 455 60 50 40 30 20\n");

  BattleCalc::CAtkChara atk(attacker.ref(), skillId);
  BattleCalc::CDefChara def(defender.ref());
  appendf(out, "hit %.0f %%\n", static_cast<double>(BattleCalc::calcHitChance(atk, def)));
  appendf(out, "critical %.2f %%\n", static_cast<double>(BattleCalc::calcCriticalChance(atk, def)));

  attacker.random().counter = options.counter;
  float low = 0.0f, high = 0.0f;
  double sum = 0.0;
  for (int32_t i = 0; i < options.draws; ++i) {
    const float damage = BattleCalc::calcFinalDamage(atk, def, 1.0f, 1.0f, false, 1.0f, 0, 0, 1.0f, 1, 1.0f, 0.0f,
                                                     1.0f, 1.0f, nullptr, 0.0f, 0);
    low = i == 0 || damage < low ? damage : low;
    high = i == 0 || damage > high ? damage : high;
    sum += damage;
  }
  appendf(out, "damage over %d draws from counter %" PRIu32 ": min %.0f mean %.2f max %.0f\n", options.draws,
          options.counter, static_cast<double>(low), sum / options.draws, static_cast<double>(high));
  appendf(out, "counter after: %" PRIu32 "\n", attacker.randomCounter());

  setStatusCalcBlock(nullptr);
  return 0;
}
