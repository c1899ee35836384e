// Stands in for damage_rolls.cpp until the parameter views' bodies land: no
// rolls (every hit lands, no critical, break level left at its default).
#include "game/battle/damage_apply.h"
#include "game/battle/damage_rolls.h"

const BreakRollQueries* installBreakRollQueries(const BreakRollQueries*) {
  return nullptr;
}

void rollHitOutcome(CAtkObjBase*, const ATTACK_HIT_DATA*, CChrBase*, const HIT_SKILL&, bool, bool, CChrBase**,
                    DAMAGE_INFO*, bool*, bool*) {}
