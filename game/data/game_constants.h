// Game constants filled at start-up from the game data and read afterwards.
#pragma once

#include <cstdint>

struct CGameConstants {
  // Percentage of maximum HP a revive gives (0: revives use the character's own amount).
  int16_t revivePercentage = 0;
  // Stamina a swimming player drains per frame: pool C's maximum × factor + offset.
  float swimDrainFactor = 0.0f;
  float swimDrainOffset = 0.0f;
  // Percentage (1-100) under which a character's condition roll succeeds.
  int32_t conditionRollThreshold = 0;
  // Change per frame of a character's decay value (signed), and the divisor
  // of the battle rate the value lowers.
  float decayValueDelta = 0.0f;
  float decayValueDivisor = 1.0f;
  // The three tuning values of a character's stamina block.
  float staminaTuning[3] = {0.0f, 0.0f, 0.0f};
  // The six defence rates of characters on the player's side and of the others.
  float defenceRatesPlayer[6] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
  float defenceRatesOther[6] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
  // Added to the base gravity of falling characters (per step squared).
  float gravity = 0.0f;
  // A jump's starting vertical speed when its request gives none (per step).
  float defaultJumpSpeed = 0.15f;
  // The other default a controller may choose for a jump.
  float alternativeJumpSpeed = 0.15f;
  // The full guard angle of a character (degrees).
  float defaultGuardAngleDeg = 120.0f;
  // HP percentage (rounded up) at or under which a rising HP clears the
  // exhausted mark of a swimmer.
  int32_t hpThreshold = 0;
  // Level-up points of a gained level L: trunc(L × factor + base), kept
  // within trunc(base) and the cap.
  float levelUpPointFactor = 0.0f;
  float levelUpPointBase = 0.0f;
  int16_t levelUpPointCap = 0;
  // The rate costs run at in boost mode.
  float boostModeRate = 1.0f;
  // The battle tension gauge: the gains of a hit with a class-4 skill (first
  // and second, before and after the skill's last step), the base gain by
  // the buff holder's battle mode, a flagged hit's value and ceiling gains,
  // the ceiling gain of a kind-1 event by mode, the five losses of kinds 3-7
  // and the share limits of the local party's side and of the others.
  float tensionClass4Gain[2][2] = {{0.0f, 0.0f}, {0.0f, 0.0f}};
  float tensionBaseGain[2] = {0.0f, 0.0f};
  float tensionFlaggedGain = 0.0f;
  float tensionFlaggedCeilingGain = 0.0f;
  float tensionKind1CeilingGain[2] = {0.0f, 0.0f};
  float tensionLoss[5] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  float tensionLimitParty = 1.0f;
  float tensionLimitOther = 1.0f;
  // The ready stance: the lock value it enters with (the second while the
  // weapon-skill assist option is on) and the two exit timers it leaves with (frames).
  int32_t readyStanceLock[2] = {0, 0};
  float readyStanceExitFrames[2] = {0.0f, 0.0f};
  // The weak gauge: the drain profile of mode 1 (period in frames, share of
  // the cap and addend per period), the delay before draining (frames) and
  // the gain factor of characters of level 50 or below under option bit 18.
  int32_t weakDrainPeriod = 60;
  float weakDrainRate = 0.05f;
  float weakDrainAddend = 0.0f;
  float weakDelay = 180.0f;
  float weakLowLevelFactor = 1.5f;
  // The weak formula: the shares added for a skill action (T1), a party
  // collaboration (T2) and a back hit (T3); per kind 1-5 the flat part Hk and
  // the percent of the cap Lk (both 0 for other kinds).
  float weakSkillActionShare = 0.2f;
  float weakCollaborationShare = 0.5f;
  float weakBackHitShare = 0.25f;
  float weakKindFlat[5] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  float weakKindCapPercent[5] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  // The engagement timer's distance bands: below near the timer grows at the
  // plain rate (not at all below inner); beyond near the rate rises by factor
  // for every step of distance. Set 1 applies against weapon styles 6 and 14.
  struct EngagementBands {
    float nearDistance = 8.0f;
    float innerDistance = 3.0f;
    float step = 4.0f;
    float factor = 0.5f;
  };
  EngagementBands engagementBands[2];
  // The timed-parameter override time scale a key-flagged character takes
  // when its action resets.
  float actionResetTimeScale = 0.7f;
};

// The process-wide block (written at start-up or by tests, then only read).
CGameConstants& gameConstants();
