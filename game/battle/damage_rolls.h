// The rolls of one enemy hit (break level, hit, critical, break reaction)
// over an attacker and a defender view built on the stack, in their fixed
// number and order. Used by damage application only.
#pragma once

class CAtkObjBase;
class CChrBase;
struct ATTACK_HIT_DATA;
struct DAMAGE_INFO;
struct HIT_SKILL;

// Rolls for the attacking character *kp (a chain-controlled one rolls
// through the game's focus character, written back to *kp), fills the break
// level, the break reaction and the missed bit of q, sets *crit and *miss and
// sends the landed-hit notice.
void rollHitOutcome(CAtkObjBase* attacker, const ATTACK_HIT_DATA* window, CChrBase* defender, const HIT_SKILL& skill,
                    bool hasSkill, bool hasCollabo, CChrBase** kp, DAMAGE_INFO* q, bool* crit, bool* miss);
