// The process-wide table of bond-gauge listeners: the bond gauges call each
// (chara id, value, line) after a gauge changes. At most 4, in registration
// order; a fifth registration is skipped.
#pragma once

#include <cstdint>

#include "game/battle/change_hooks.h"

using BondGaugeHook = void (*)(uint16_t charaId, int32_t value, int32_t line);

TChangeHookTable<BondGaugeHook>& bondGaugeHooks();

// A character's bond category changed: the listed character of the id (a
// chara id or a key) refreshes what depends on its category.
void onChrBondCategoryChanged(uint32_t charaIdOrKey);
