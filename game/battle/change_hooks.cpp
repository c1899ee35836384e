#include "game/battle/change_hooks.h"

TChangeHookTable<SkillStyleHook>& skillStyleHooks() {
  static TChangeHookTable<SkillStyleHook> table;
  return table;
}

TChangeHookTable<SkillLearnedHook>& skillLearnedHooks() {
  static TChangeHookTable<SkillLearnedHook> table;
  return table;
}
