#include "game/character/chr_list.h"

#include <algorithm>
#include <cmath>

#include "game/battle/atk_obj_base.h"
#include "game/battle/col_shapes.h"
#include "game/character/chr_base.h"

int32_t filterChrList(CChrBase* const* range, int32_t count, int32_t flagValue, const CChrBase* attacker,
                      CAtkObjBase** out, int32_t maximum, const int32_t* conditionIds, int32_t conditionCount,
                      bool sideFilter) {
  if (range == nullptr || out == nullptr)
    return 0;
  int32_t n = 0;
  for (int32_t i = 0; i < count && n < maximum; ++i) {
    CChrBase* chr = range[i];
    if (chr == nullptr)
      continue;
    if (flagValue >= 0 && chr->isKeyFlagSet() != (flagValue != 0))
      continue;
    bool all = true;
    for (int32_t c = 0; c < conditionCount && all; ++c)
      all = chr->hasCondition(conditionIds[c]);
    if (!all)
      continue;
    if (sideFilter && attacker != nullptr && compareChrSides(chr, attacker) == 1)
      continue;
    out[n++] = chr;
  }
  return n;
}

std::pair<int32_t, int32_t> equalRangeChrsByFlag(CChrBase* const* sorted, int32_t count, bool flag) {
  if (sorted == nullptr || count <= 0)
    return {0, 0};
  const auto key = [](const CChrBase* c) { return c != nullptr && c->isKeyFlagSet() ? 1 : 0; };
  const int32_t want = flag ? 1 : 0;
  const auto lower = std::partition_point(sorted, sorted + count, [&](const CChrBase* c) { return key(c) < want; });
  const auto upper = std::partition_point(lower, sorted + count, [&](const CChrBase* c) { return key(c) <= want; });
  return {static_cast<int32_t>(lower - sorted), static_cast<int32_t>(upper - sorted)};
}

int32_t compareChrSides(const CChrBase* a, const CChrBase* b) {
  return a != nullptr && b != nullptr && a->getSide() == b->getSide() ? 1 : 2;
}

bool getBodyCylinder(const CAtkObjBase* object, CColCylinder* out, int32_t part) {
  if (object == nullptr || out == nullptr || part < 0)
    return false;
  if (object->isCharacter()) {
    const auto* chr = static_cast<const CChrBase*>(object);
    if (chr->posture.recordCount() > 0)
      return chr->posture.getCylinder(out, static_cast<uint32_t>(part));
    if (part != 0 || !chr->collisionCylinder.valid)
      return false;
    *out = chr->collisionCylinder;
    out->base = chr->position;
    return true;
  }
  const CColCylinder* c = object->getCollisionCylinder();
  if (part != 0 || c == nullptr || !c->valid)
    return false;
  *out = *c;
  return true;
}
