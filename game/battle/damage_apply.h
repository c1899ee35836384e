// Damage application: for every hit collection finds, decide which character
// takes it (the body or one of its breakable part characters), roll hit,
// critical and break outcomes through an attacker and a defender view built
// on the stack, fill one DAMAGE_INFO and queue it with the damage manager.
// Nothing here changes hit points.
//
// Runs in the attacker's phase-5 job. Every roll is one draw from the
// attacking character's random counter (a bullet draws from its owner's);
// the number and order of the draws are fixed, so a counter tells which
// branches ran. The attacking character's gauge is raised by a
// compare-exchange loop: its own job and its bullets' jobs gain at once.
#pragma once

#include <cstdint>

#include "system/math/vec_math.h"

class CAtkObjBase;
class CChrBase;
namespace BattleCalc {
class CAtkChara;
class CDefChara;
}
struct ATTACK_HIT_DATA;
struct HIT_PROBE;
struct HIT_SKILL;

// Routes one hit on defender (part group group) to the body or to a part
// character; used (bit 0: the body was hit in this pass) is read and updated.
void applyHitToChr(CAtkObjBase* attacker, ATTACK_HIT_DATA* window, CChrBase* defender, const float4& contact,
                   int32_t group, uint32_t* used, CAtkObjBase* related, HIT_PROBE* probe);
// Fills and queues one record (or, on a probe's first pass, keeps it in the probe).
void applyDamageToChr(CAtkObjBase* attacker, ATTACK_HIT_DATA* window, CChrBase* defender, const float4& contact,
                      bool breakable, CAtkObjBase* related, HIT_PROBE* probe);
// Whether a target condition byte (bit 0 standing enemies, 1 downed enemies,
// 2 standing allies, 3 downed allies, 4 self; exactly 16: the attacker alone)
// passes defender. True without a defender.
bool matchesTargetCondition(const CAtkObjBase* attacker, uint32_t condition, const CChrBase* defender);
// A support window (a skill effect naming a kind-10 buff): one record per
// candidate of the support condition list, queued without rolls.
void deliverSupport(CAtkObjBase* attacker, const ATTACK_HIT_DATA& window, const HIT_SKILL& skill);

// Adds (int)gain to *gauge, clamped to [0, maximum], as one atomic
// compare-exchange loop; a negative sum is reported and becomes 0. The value
// stored.
float addGaugeGain(float* gauge, float maximum, float gain);

// ---- Constants and queries the rolls read

// The character parameter constants (the first 700 bytes of "chr_param.dat"),
// published by the game-data load; null: every constant reads 0.
constexpr int32_t kChrParamGaugeGainOffset = 276;  // float32: gauge gained per hit of a kind-8 skill
constexpr int32_t kChrParamLevelGapOffset = 468;   // float32: level gap under which a flagged defender is hit
void setChrParamConstants(const uint8_t* block);
float hitGaugeGainPerHit();
float hitLevelGapThreshold();

// What the rolls ask of the views: the hit and critical rates (the battle
// formulas), the weapon attribute, the attacker's and defender's values by
// break level and attribute, and the break-reaction rate (0-1). The defaults
// are the formulas, the views' attribute attack and defence, attribute 0 and
// a reaction rate of 0; the skill tables (or a test) install others.
struct HitRollQueries {
  float (*hitRate)(const BattleCalc::CAtkChara& attacker, const BattleCalc::CDefChara& defender);
  float (*criticalRate)(const BattleCalc::CAtkChara& attacker, const BattleCalc::CDefChara& defender);
  int32_t (*weaponAttribute)(const BattleCalc::CAtkChara& attacker);
  int32_t (*attackValue)(const BattleCalc::CAtkChara& attacker, int32_t level, int32_t attribute);
  int32_t (*defenceValue)(const BattleCalc::CDefChara& defender, int32_t level, int32_t attribute);
  float (*reactionRate)(const BattleCalc::CAtkChara& attacker, const BattleCalc::CDefChara& defender);
};
// The defaults.
const HitRollQueries& defaultHitRollQueries();
// Installs queries (null: the defaults); the previous ones. Frame thread only.
const HitRollQueries* installHitRollQueries(const HitRollQueries* queries);
