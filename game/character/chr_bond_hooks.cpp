#include "game/character/chr_bond_hooks.h"

TChangeHookTable<BondGaugeHook>& bondGaugeHooks() {
  static TChangeHookTable<BondGaugeHook> table;
  return table;
}
