#include "game/battle/battle_clock.h"

namespace {
BattleClockSource g_step = nullptr;
BattleClockSource g_seconds = nullptr;
} // namespace

void setBattleClock(BattleClockSource frameStep, BattleClockSource frameSeconds) {
  g_step = frameStep;
  g_seconds = frameSeconds;
}

float battleFrameStep() { return g_step != nullptr ? g_step() : 1.0f; }

float battleFrameSeconds() { return g_seconds != nullptr ? g_seconds() : 1.0f / 60.0f; }
