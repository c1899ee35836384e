// Character damage demo: the local player's character and a boss built from
// three member characters (two in group 0, one required in group 1). Random
// hits from skills and from keyed attack objects go through the damage
// manager's queue and job; per hit the demo prints the outcome, the HP lost,
// the defender's HP, the pop-up kind and the log id posted, whether the hit
// was negated, member breaks and the boss's weak gauge. A final table counts
// the outcomes.
//   chr_damage_demo [--hits N] [--seed S]
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "game/battle/chr_damage_manager.h"
#include "game/battle/damage_info.h"
#include "game/battle/hit_world.h"
#include "game/character/chr_controller.h"
#include "game/character/chr_game_view.h"
#include "game/character/testsupport/chr_effects_fixture.h"
#include "game/data/info_message.h"
#include "game/ui/ui_message_queue.h"
#include "tools/tool_args.h"

namespace {

constexpr uint16_t kGroupASkill = 7401, kBreakSkill = 7402, kPlainSkill = 7405;

SKILL_DATA skillRecord(uint16_t id, uint8_t cls, uint8_t type) {
  SKILL_DATA s{};
  std::memcpy(s.bytes, &id, 2);
  s.bytes[SkillField::kClass] = cls;
  s.bytes[SkillField::kType] = type;
  return s;
}

// The log ids and notices of the hit being processed.
struct Posted {
  int32_t logId = 0;
  bool negated = false;
};
Posted g_posted;
int32_t recordInfo(int32_t infoId, const InfoMsgValues*, const CChrBase*, int32_t, int32_t) {
  if (infoId >= 1079 && infoId <= 1119 && infoId != 1085)
    g_posted.logId = infoId;
  if (infoId == 1085)
    g_posted.negated = true;
  return 1;
}

const char* outcomeName(uint8_t outcome) {
  switch (outcome) {
  case 1: return "landed";
  case 10: return "no record";
  case 18: return "not counted";
  case 0: return "unresolved";
  default: return "other";
  }
}

} // namespace

int main(int argc, char** argv) {
  int32_t hits = 1000;
  int32_t seed = 35;
  for (int32_t i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--hits") == 0 && i + 1 < argc && parseCount(argv[i + 1], 1, 1000000, &hits)) {
      ++i;
    } else if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc && parseCount(argv[i + 1], 0, 1 << 30, &seed)) {
      ++i;
    } else {
      std::fprintf(stderr, "usage: chr_damage_demo [--hits N] [--seed S]\n");
      return 2;
    }
  }

  CEffectWorld world;
  world.skills.add(kGroupASkill, skillRecord(kGroupASkill, 1, 1));
  world.skills.add(kBreakSkill, skillRecord(kBreakSkill, 2, 40));
  world.skills.add(kPlainSkill, skillRecord(kPlainSkill, 2, 3));
  const uint16_t skills[] = {kGroupASkill, kBreakSkill, kPlainSkill};

  CChrControllerBase playerController(CChrControllerBase::kKindPlayer);
  CEffectChr& player = world.add(1);
  player.side = CChrBase::kSideParty;
  player.controller = &playerController;
  player.param.param.hpMax = player.param.param.hp = 5000;
  world.manager.setPlayer(&player);

  // The boss and its members: entries 0 and 1 in group 0, entry 2 required in group 1.
  CEffectChr& boss = world.add(50);
  boss.side = CChrBase::kSideEnemy;
  boss.param.param.hpMax = boss.param.param.hp = 20000;
  CHR_PARAM_SETTING bossRecord{};
  std::memset(bossRecord.bytes, 0, sizeof bossRecord.bytes);
  const struct {
    int8_t group;
    uint8_t reaction, required;
  } defs[3] = {{0, 1, 0}, {0, 2, 0}, {1, 0, 1}};
  for (int32_t i = 0; i < 8; ++i) {
    CChrBase::MemberEntry e;
    if (i < 3) {
      e.present = 1;
      e.group = defs[i].group;
      e.breakReaction = defs[i].reaction;
      e.required = defs[i].required;
    }
    std::memcpy(bossRecord.bytes + CHR_PARAM_SETTING::kEntryOffset + i * CHR_PARAM_SETTING::kEntrySize, &e, sizeof e);
  }
  bossRecord.bytes[596] = 3;
  boss.setParamRecord(&bossRecord);
  std::vector<CEffectChr*> members;
  for (int32_t i = 0; i < 3; ++i) {
    CEffectChr& m = world.add(static_cast<uint16_t>(51 + i));
    m.param.param.hpMax = m.param.param.hp = 3000;
    CChrBase::attachToOwner(&m, &boss, &boss.memberEntries[i], i);
    boss.children[i] = m.selfHandle;
    members.push_back(&m);
  }

  CChrDamageManager damage;
  CHitWorld hitWorldRecord;
  hitWorldRecord.chrManager = &world.manager;
  hitWorldRecord.damageManager = &damage;
  const CHitWorld* previousWorld = installHitWorld(&hitWorldRecord);
  CUiMessageQueue queue;
  CUiMessageQueue* previousQueue = installUiMessageQueue(&queue);
  chrGameView().postInfoMessage = recordInfo;

  std::mt19937 random(static_cast<uint32_t>(seed));
  std::map<int32_t, int32_t> outcomes;
  std::vector<bool> down(members.size(), false);
  for (int32_t h = 0; h < hits; ++h) {
    // Mostly the player strikes the boss or a member; sometimes the boss strikes back.
    const uint32_t roll = random() % 10;
    CChrBase* attacker = roll < 8 ? static_cast<CChrBase*>(&player) : static_cast<CChrBase*>(&boss);
    CChrBase* defender = &player;
    if (roll < 8)
      defender = roll < 4 ? static_cast<CChrBase*>(&boss) : members[random() % members.size()];
    const bool keyed = random() % 4 == 0;  // an attack object known by its id only
    DAMAGE_INFO r;
    initDamageInfo(&r);
    r.attackerKey = keyed ? 0x1234u : attacker->getKey();
    r.bulletKey = keyed ? 77u : 0x7fffu;
    r.defenderKey = defender->getKey();
    r.skillId = skills[random() % 3];
    r.effectBits = DAMAGE_INFO::kEffectDamaging;
    r.value = 40.0 + static_cast<double>(random() % 400);
    r.flags = DAMAGE_INFO::kFlagFixedDamage;
    if (random() % 8 == 0)
      r.flags |= DAMAGE_INFO::kFlagCritical;
    if (random() % 12 == 0)
      r.flags |= DAMAGE_INFO::kFlagMissed;
    g_posted = Posted{};
    const int32_t popupsBefore = static_cast<int32_t>(queue.acceptedTotal());
    damage.pushDamage(r);
    damage.processQueue();
    const DAMAGE_RESULT& result = damage.result(0);
    int32_t popup = 0;
    if (static_cast<int32_t>(queue.acceptedTotal()) > popupsBefore)
      popup = queue.at(queue.count() - 1).kind;
    ++outcomes[result.outcome];
    std::printf("hit %4d: %-6s -> %-8s skill %u%s%s%s: %-11s negated %d L %5lld HP %6lld pop-up %d log %d; "
                "weak gauge %.2f\n",
                h, keyed ? "object" : (attacker == &player ? "player" : "boss"),
                defender == &player ? "player" : (defender == &boss ? "boss" : "member"),
                static_cast<unsigned>(r.skillId), (r.flags & DAMAGE_INFO::kFlagCritical) != 0 ? " critical" : "",
                (r.flags & DAMAGE_INFO::kFlagMissed) != 0 ? " missed" : "", keyed ? " (keyed)" : "",
                outcomeName(result.outcome), g_posted.negated ? 1 : 0, static_cast<long long>(result.damage),
                static_cast<long long>(defender->getHp()), popup, g_posted.logId,
                static_cast<double>(boss.weakGauge.value));
    for (size_t i = 0; i < members.size(); ++i) {
      const bool isDown = CChrBase::isMemberDown(members[i]);
      if (isDown && !down[i])
        std::printf("  member %zu broke (reaction %u)\n", i, static_cast<unsigned>(defs[i].reaction));
      down[i] = isDown;
    }
    if (player.getHp() <= 0)
      player.param.param.hp = player.param.param.hpMax;
  }

  std::printf("\noutcome        count\n");
  for (const auto& [outcome, count] : outcomes)
    std::printf("%-3d %-10s %5d\n", outcome, outcomeName(static_cast<uint8_t>(outcome)), count);
  std::printf("pop-ups posted %u\n", queue.acceptedTotal());

  chrGameView().postInfoMessage = nullptr;
  installUiMessageQueue(previousQueue);
  installHitWorld(previousWorld);
  for (CEffectChr* m : members)
    CChrBase::detachFromOwner(m);
  player.controller = nullptr;
  return 0;
}
