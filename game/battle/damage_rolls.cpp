#include "game/battle/damage_rolls.h"

#include <atomic>

#include "game/ai/battle_notices.h"
#include "game/battle/battle_calc.h"
#include "game/battle/battle_param.h"
#include "game/battle/battle_util.h"
#include "game/battle/damage_apply.h"
#include "game/battle/damage_info.h"
#include "game/battle/hit_data.h"
#include "game/battle/hit_skill.h"
#include "game/character/chr_base.h"
#include "game/character/chr_controller.h"
#include "system/math/math_helpers.h"

namespace {

int32_t defaultBreakAttack(const BattleCalc::CAtkChara& atk, int32_t level, int32_t attribute) {
  return truncToInt(atk.calcAttributeAttack(level, attribute, true));
}
int32_t defaultBreakDefence(const BattleCalc::CDefChara& def, int32_t level, int32_t attribute) {
  return truncToInt(def.calcAttributeDefence(level, attribute, true));
}
int32_t defaultWeaponAttribute(const BattleCalc::CAtkChara&) {
  return 0;
}
float defaultBreakReactionRate(const BattleCalc::CAtkChara&, const BattleCalc::CDefChara&) {
  return 0.0f;
}
float defaultHitRate(const BattleCalc::CAtkChara& atk, const BattleCalc::CDefChara& def) {
  return BattleCalc::calcHitChance(const_cast<BattleCalc::CAtkChara&>(atk), const_cast<BattleCalc::CDefChara&>(def));
}
float defaultCriticalRate(const BattleCalc::CAtkChara& atk, const BattleCalc::CDefChara& def) {
  return BattleCalc::calcCriticalChance(const_cast<BattleCalc::CAtkChara&>(atk),
                                        const_cast<BattleCalc::CDefChara&>(def));
}

constexpr HitRollQueries kDefaults{defaultHitRate,     defaultCriticalRate, defaultWeaponAttribute,
                                   defaultBreakAttack, defaultBreakDefence, defaultBreakReactionRate};
std::atomic<const HitRollQueries*> g_rollQueries{nullptr};

const HitRollQueries& rollQueries() {
  const HitRollQueries* q = g_rollQueries.load(std::memory_order_acquire);
  return q != nullptr ? *q : kDefaults;
}

int32_t clamp999(int32_t v) {
  return v < 0 ? 0 : (v > 999 ? 999 : v);
}

ChrRef refOf(CChrBase* chr) {
  ChrRef ref;
  ref.resolved = chr;
  return ref;
}

// The break roll: levels 1 and 2 in turn, one draw each once its rate is
// known; level 3 when neither lands.
uint8_t rollBreakLevel(const BattleCalc::CAtkChara& atk, const BattleCalc::CDefChara& def) {
  const BATTLE_CALC_DATA* k = BattleCalc::liveConstants();
  const HitRollQueries& q = rollQueries();
  const int32_t attribute = q.weaponAttribute(atk);
  for (int32_t level = 1; level <= 2; ++level) {
    const int32_t t = clamp999(q.attackValue(atk, level, attribute));
    const int32_t u = clamp999(q.defenceValue(def, level, attribute));
    float factor = k->breakFactorAhead;
    if (t - u < 0)
      factor = atk.isOpponentSide() != 0 ? k->breakFactorBehindOpponent : k->breakFactorBehindParty;
    const float low = k->breakRateBoundA < k->breakRateBoundB ? k->breakRateBoundA : k->breakRateBoundB;
    const float high = k->breakRateBoundA < k->breakRateBoundB ? k->breakRateBoundB : k->breakRateBoundA;
    float rate;
    if (u == 0)
      rate = t > 0 ? high : low;  // never divide by zero: the bound the quotient heads for
    else
      rate = clampBetween(static_cast<float>(t) / static_cast<float>(u) * factor, k->breakRateBoundA,
                          k->breakRateBoundB);
    float chance = static_cast<float>(k->breakChanceScale) * rate;
    chance = chance < 0.0f ? 0.0f : (chance > 100.0f ? 100.0f : chance);
    const int32_t d = atk.getRandomInt(0, 99);
    if (d < truncToInt(chance))
      return static_cast<uint8_t>(level);
  }
  return 3;
}


} // namespace

const HitRollQueries& defaultHitRollQueries() {
  return kDefaults;
}

const HitRollQueries* installHitRollQueries(const HitRollQueries* queries) {
  return g_rollQueries.exchange(queries, std::memory_order_acq_rel);
}

void rollHitOutcome(CAtkObjBase*, const ATTACK_HIT_DATA* window, CChrBase* defender, const HIT_SKILL& skill,
                    bool hasSkill, bool hasCollabo, CChrBase** kp, DAMAGE_INFO* q, bool* crit, bool* miss) {
  CChrBase* k = *kp;
  bool chained = false;
  if (k->controller != nullptr && k->controller->getKind() == CChrControllerBase::kKindChain && hasCollabo) {
    k = k->getGameFocusChr();
    *kp = k;
    chained = true;
  }
  if (k == nullptr)
    return;
  BattleCalc::CAtkChara atk(refOf(k), window->skillId);
  BattleCalc::CDefChara def(refOf(defender));
  const bool highKind = k->dataKind > 252 || (defender != nullptr && defender->dataKind > 252);
  if (atk.isBreakSkill()) {
    q->breakLevel = rollBreakLevel(atk, def);
  } else {
    bool lands = false;
    const int32_t playId = k->getSkillActionPlayIdChecked();
    const bool inSkillAction = (k->skillActionByte != 0 || k->isPlayingSkillAction()) && playId != -1 && playId != 0;
    if (highKind || inSkillAction || atk.hasCertainHit() || atk.isBreakSkill()) {
      lands = true;
    } else if (def.isAttackedStateFlagged() &&
               static_cast<float>(static_cast<int32_t>(def.getLevel()) - static_cast<int32_t>(atk.getLevel())) <
                   hitLevelGapThreshold()) {
      lands = true;
    } else {
      const int32_t rate = truncToInt(rollQueries().hitRate(atk, def));
      if (rate < 1) {
        lands = false;
      } else if (rate >= 100) {
        lands = true;
      } else {
        // The draw comes first: it is made even when the skill is sure to hit.
        const int32_t d = atk.getRandomInt(0, 99);
        lands = atk.isSureHitSkill() || d < rate;
      }
    }
    *miss = !lands;
    if (lands) {
      const float critRate = rollQueries().criticalRate(atk, def);
      const int32_t d = atk.getRandomInt(0, 99);
      *crit = d < truncToInt(critRate);
    }
  }
  if (hasSkill && skill.breakReactionKind >= 3 && skill.breakReactionKind <= 6 && window->lastHit != 0) {
    const float chance = rollQueries().reactionRate(atk, def) * 100.0f;
    const int32_t d = atk.getRandomInt(0, 99);
    if (d < truncToInt(chance)) {
      AttackedStatePair pair{};
      getAttackedStateForReaction(&pair, 12 + skill.breakReactionKind);
      q->reaction[0] = static_cast<int16_t>(pair.state);
      q->reaction[1] = static_cast<int16_t>(pair.subValue);
    }
  }
  if (!chained && !highKind && defender != nullptr && !*miss)
    notifyHitLanded(k, defender, window->skillId);
  if (*miss)
    q->flags = static_cast<uint8_t>(q->flags | DAMAGE_INFO::kFlagMissed);
}
