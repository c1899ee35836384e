// The player controller's action-condition update, run by the input-action
// job right after the action flags are published each frame. The controllers
// do not exist yet: it only counts its runs.
#pragma once

#include <cstdint>

void updatePlayerActionConditions();
// Number of updates so far.
uint32_t playerActionConditionUpdates();
