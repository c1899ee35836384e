// Character battle demo: a player character and three enemies with test
// controllers. The player enters battle, guards (its special state) against
// the enemies' strikes for the first half and strikes them for the second;
// the enemies circle the player, so hits come from every side. Per hit the
// demo prints the guard outcome, the event codes raised on each running
// play, the direction codes, the tension gauge and the weapon carry mode.
// With --style S the player switches to weapon style S halfway through and
// the carry set chosen is printed.
//   chr_battle_demo [--frames F] [--style S]
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/character/chr_base.h"
#include "game/character/chr_controller.h"
#include "game/character/testsupport/test_chr.h"
#include "game/data/game_constants.h"
#include "tools/tool_args.h"

namespace {

constexpr float kPi = 3.14159265f;

class DemoController final : public CChrControllerBase {
public:
  explicit DemoController(int32_t kind) : CChrControllerBase(kind) {}
  void onBattleState(CChrBase&, int32_t, int32_t) override { ++battleStates; }
  void onAvoid(CChrBase&) override { ++avoids; }
  void onJustAvoid(CChrBase&) override { ++justAvoids; }
  int32_t battleStates = 0;
  int32_t avoids = 0;
  int32_t justAvoids = 0;
};

// Records the codes raised on its running play (and lets the play mark them).
class DemoChr final : public CSelfHeldTestChr {
public:
  explicit DemoChr(uint16_t charaId) : CSelfHeldTestChr(charaId) { setSelfHandle(handle()); }
  void raiseSkillActionEvent(int32_t code) override {
    raised.push_back(code);
    CSelfHeldTestChr::raiseSkillActionEvent(code);
  }
  std::string takeRaised() {
    std::string text;
    for (int32_t code : raised)
      text += (text.empty() ? "" : " ") + std::to_string(code);
    raised.clear();
    return text.empty() ? "-" : text;
  }
  std::vector<int32_t> raised;
};

const char* outcomeName(int32_t outcome) {
  switch (outcome) {
  case CChrBase::kGuardNone: return "hit";
  case CChrBase::kGuardGuarded: return "guarded";
  case CChrBase::kGuardBroken: return "guard broken";
  case CChrBase::kGuardCountered: return "countered";
  case CChrBase::kGuardActionKind1: return "parried";
  case CChrBase::kGuardJust: return "just guard";
  case CChrBase::kGuardAvoided: return "avoided";
  case CChrBase::kGuardStrong: return "strong guard";
  default: return "?";
  }
}

const char* carryMode(const CChrBase& chr) {
  return CChrStatusAttach::resolveCarryMode(CChrStatusAttach::kCarryFromBattle, chr) == CChrStatusAttach::kCarryDrawn
             ? "drawn"
             : "sheathed";
}

void printCarrySet(const CChrBase& chr) {
  const CChrBase::CarrySetKey key = chr.getCarrySetKey();
  const CHR_ATTACH_SET* set = chr.attachStatus.carrySet.set;
  std::printf("  carry set key: style %d variant %d kind %d forced %d; carry set %s%u\n", key.style, key.variant,
              key.kind, key.forcedId, set != nullptr ? "" : "none (no attach table) ",
              static_cast<unsigned>(set != nullptr ? set->id() : 0));
}

} // namespace

int main(int argc, char** argv) {
  int32_t frames = 600;
  int32_t style = -1;
  for (int32_t i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc && parseCount(argv[i + 1], 1, 1000000, &frames)) {
      ++i;
    } else if (std::strcmp(argv[i], "--style") == 0 && i + 1 < argc && parseCount(argv[i + 1], 0, 255, &style)) {
      ++i;
    } else {
      std::fprintf(stderr, "usage: chr_battle_demo [--frames F] [--style S]\n");
      return 2;
    }
  }

  CGameConstants& k = gameConstants();
  k.tensionBaseGain[0] = 0.05f;
  k.tensionFlaggedGain = 0.1f;
  k.tensionFlaggedCeilingGain = 0.25f;
  k.tensionLoss[1] = 0.02f;
  k.tensionLimitParty = 2.0f;
  k.tensionLimitOther = 2.0f;

  DemoController playerController(CChrControllerBase::kKindPlayer);
  std::vector<std::unique_ptr<DemoController>> enemyControllers;
  DemoChr player(1);
  player.controller = &playerController;
  player.guardHalfAngle = 1.2f;
  player.hitDamageRate.tension.set(0.0f, 1.0f);
  player.hitDamageRate.tension.ceilingCap = 2.0f;
  std::vector<std::unique_ptr<DemoChr>> enemies;
  for (int32_t i = 0; i < 3; ++i) {
    enemies.push_back(std::make_unique<DemoChr>(static_cast<uint16_t>(200 + i)));
    enemyControllers.push_back(std::make_unique<DemoController>(CChrControllerBase::kKindEnemy));
    enemies.back()->controller = enemyControllers.back().get();
    enemies.back()->side = CChrBase::kSideEnemy;
    enemies.back()->setTargetHandle(player.handle());
  }
  player.setBattleMode(true, true, true);
  std::printf("player enters battle: battle state %d, carry %s\n", player.battleStatus.current.state,
              carryMode(player));
  if (style >= 0)
    printCarrySet(player);

  int32_t hits = 0;
  for (int32_t f = 0; f < frames; ++f) {
    // The enemies circle the player at different speeds.
    for (size_t i = 0; i < enemies.size(); ++i) {
      const float angle = static_cast<float>(f) * 0.013f * static_cast<float>(i + 1) + 2.0944f * static_cast<float>(i);
      enemies[i]->position = float4{3.0f * std::sin(angle), 0.0f, 3.0f * std::cos(angle), 0.0f};
    }
    if (style >= 0 && f == frames / 2) {
      player.weaponStyle = static_cast<uint32_t>(style);
      player.refreshMotionSet(nullptr, false);
      std::printf("frame %d: weapon style %d\n", f, style);
      printCarrySet(player);
    }
    if (f % 20 != 19)
      continue;
    DemoChr& enemy = *enemies[static_cast<size_t>(hits) % enemies.size()];
    const bool playerStrikes = f >= frames / 2;
    DemoChr& attacker = playerStrikes ? player : enemy;
    DemoChr& defender = playerStrikes ? enemy : player;
    defender.holdTimer = playerStrikes ? 0.0f : 30.0f;  // the player guards in the first half
    defender.counterWindow = (hits % 5 == 4) ? 2.0f : 0.0f;
    attacker.skillAction.playing = true;
    defender.skillAction.playing = playerStrikes ? false : (hits % 3 == 0);
    const int32_t outcome = defender.judgeGuard(&attacker, false, -1, hits % 7 == 6 ? 1 : 0, false, nullptr);
    defender.reportHit(&attacker, &attacker, outcome, false, false, false, false);
    const float yaw = std::atan2(attacker.position.x - defender.position.x, attacker.position.z - defender.position.z) -
                      defender.yaw;
    int32_t classCode = 0;
    int32_t sectorCode = 0;
    CChrBase::hitDirectionCodes(std::remainder(yaw, 2.0f * kPi), &classCode, &sectorCode);
    float share = 0.0f;
    player.reportBattleEvent(&enemy, 0.0f, &share, outcome == CChrBase::kGuardJust ? CChrBase::kBattleEventFlagged : 0,
                             playerStrikes ? 0 : 4);
    std::printf("frame %4d: %s -> %s: %s; direction %d/%d; attacker raised [%s], defender raised [%s]; tension %.2f "
                "(ceiling %.2f, share %.2f); carry %s\n",
                f, playerStrikes ? "player" : "enemy", playerStrikes ? "enemy" : "player", outcomeName(outcome),
                classCode, sectorCode, attacker.takeRaised().c_str(), defender.takeRaised().c_str(),
                static_cast<double>(player.hitDamageRate.tension.value()),
                static_cast<double>(player.hitDamageRate.tension.ceiling()), static_cast<double>(share),
                carryMode(player));
    ++hits;
  }
  player.setBattleMode(false, false, true);
  std::printf("player leaves battle: battle state %d, carry %s, battle notices %d\n",
              player.battleStatus.current.state, carryMode(player), playerController.battleStates);
  for (auto& e : enemies)
    e->controller = nullptr;
  player.controller = nullptr;
  return 0;
}
