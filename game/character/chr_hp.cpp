// HP and point pools of a character: setting and changing HP with the rules
// that keep a character alive, the HUD mirror of HP and member gauges, and
// the refills.
#include <climits>

#include "game/character/chr_base.h"
#include "game/character/chr_hud_records.h"
#include "game/character/chr_party.h"
#include "game/data/game_constants.h"
#include "game/data/limited_value.h"

namespace {

constexpr int32_t kKeepAliveCondition = 295;
constexpr uint16_t kKeepAliveBuffType = 295;
// Script flags that keep the local party's side at 1 HP or more.
constexpr int32_t kKeepAliveScriptFlags[] = {1022, 1024, 1025};

bool keepAliveScriptFlagSet() {
  for (int32_t flag : kKeepAliveScriptFlags)
    if (readScriptFlagShared(flag))
      return true;
  return false;
}

// -delta of a loss, without overflowing at the most negative delta.
int64_t lossOf(int64_t delta) { return delta == INT64_MIN ? INT64_MAX : -delta; }

} // namespace

uint8_t CChrBase::memberGaugeValue(int64_t hp, int64_t maxHp) {
  if (maxHp <= 0)
    return 0;
  const float r = static_cast<float>(hp) / static_cast<float>(maxHp);
  if (r == 0.0f)
    return 0;
  const int32_t value = 1 + truncFloatToInt32(r * 100.0f);
  return static_cast<uint8_t>(value < 1 ? 1 : value > 100 ? 100 : value);
}

bool CChrBase::hasMemberEntries() const {
  for (const MemberEntry& e : memberEntries)
    if (e.attachId != -1 || e.present != 0)
      return true;
  return false;
}

void CChrBase::setHp(int64_t value) {
  int64_t h = value < param.param.hpMax ? value : param.param.hpMax;
  LimitDetail::apply<int64_t>(&h, h, h < 0, false, 0, 0, LimitReportKind::S64U64, 0, INT64_MAX);
  param.param.hp = h;
  mirrorHpToHud();
}

void CChrBase::mirrorHpToHud() {
  const int64_t h = param.param.hp;
  if (hudRecord != nullptr && hudRecord->mirror != 0)
    hudRecord->hp = h;
  const CChrBase* owner = ownerHandle.get();
  if (owner == nullptr || owner->hudRecord == nullptr)
    return;
  for (int32_t i = 0; i < kChildCount; ++i) {
    if (owner->children[i].get() != this)
      continue;
    if (owner->hudRecord->mirror != 0)
      owner->hudRecord->memberGauges[i] = memberGaugeValue(h, param.param.hpMax);
    return;
  }
}

void CChrBase::changeHp(int64_t delta) {
  if (delta < 0) {
    int64_t after;
    if (__builtin_add_overflow(param.param.hp, delta, &after))
      after = INT64_MIN;
    bool keep = false;
    if (static_cast<float>(after) <= 0.0f && hasCondition(kKeepAliveCondition)) {
      buff.findByType(kKeepAliveBuffType);
      keep = true;
    }
    const bool keepAlive = testFlag(1) || testFlag(2) || isDeathProtected(false) || keep ||
                           (getSideRelation(1) == 1 && keepAliveScriptFlagSet());
    // A loss never heals: at 1 HP or less the kept character loses nothing.
    if (keepAlive) {
      const int64_t room = param.param.hp > 1 ? param.param.hp - 1 : 0;
      const int64_t loss = lossOf(delta);
      delta = -(loss < room ? loss : room);
    }
  }
  param.param.applyHpChange(delta);

  if (hudRecord != nullptr) {
    mirrorHpToHud();
    if (hasMemberEntries() && hudRecord->mirror != 0) {
      for (int32_t i = 0; i < kChildCount && i < kRevivedMemberBits; ++i) {
        if (memberEntries[i].present == 0)
          continue;
        const CChrBase* member = children[i].get();
        if (member != nullptr)
          hudRecord->memberGauges[i] = memberGaugeValue(member->param.param.hp, member->param.param.hpMax);
      }
    }
  }

  if (poolCExhaustedSwimming != 0 && gameConstants().hpThreshold >= param.param.progressPercentCeil())
    poolCExhaustedSwimming = 0;
}
