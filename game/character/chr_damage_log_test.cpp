#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/ai/hate_manager.h"
#include "game/battle/damage_info.h"
#include "game/battle/reaction_mng.h"
#include "game/character/chr_controller.h"
#include "game/character/chr_game_view.h"
#include "game/character/testsupport/chr_effects_fixture.h"
#include "game/data/info_message.h"
#include "game/quest/testsupport/guide_records.h"
#include "game/ui/ui_message_queue.h"

namespace {

constexpr uint16_t kGroupASkill = 7401, kBreakSkill = 7402, kClass3Skill = 7403, kGaugeSkill = 7404,
                   kPlainSkill = 7405, kLoggedGroupA = 7406;
constexpr uint8_t kHeal = DAMAGE_INFO::kFlagHeal, kCritical = DAMAGE_INFO::kFlagCritical,
                  kMissed = DAMAGE_INFO::kFlagMissed, kOwnerLinked = DAMAGE_INFO::kFlagOwnerLinked;

SKILL_DATA skillRecord(uint16_t id, uint8_t cls, uint8_t type, uint32_t flags = 0) {
  SKILL_DATA s{};
  std::memcpy(s.bytes, &id, 2);
  s.bytes[SkillField::kClass] = cls;
  s.bytes[SkillField::kType] = type;
  std::memcpy(s.bytes + SkillField::kFlags, &flags, 4);
  return s;
}

struct InfoPost {
  int32_t id;
  InfoMsgValues values;
  const CChrBase* chr;
};
std::vector<InfoPost>* g_infos = nullptr;
int32_t recordInfo(int32_t infoId, const InfoMsgValues* values, const CChrBase* chr, int32_t, int32_t) {
  if (g_infos != nullptr)
    g_infos->push_back(InfoPost{infoId, *values, chr});
  return 7;
}

bool identityProjection(const float4& world, float* x, float* y) {
  *x = world.x;
  *y = world.y;
  return true;
}

class HitController final : public CChrControllerBase {
public:
  explicit HitController(int32_t kind) : CChrControllerBase(kind) {}
  void onHitTaken(CChrBase* attacker, const DAMAGE_INFO*, uint64_t loss) override {
    taken.push_back({attacker, loss});
  }
  void onHitDealt(CChrBase* defender, const DAMAGE_INFO*, uint64_t loss) override {
    dealt.push_back({defender, loss});
  }
  struct Notice {
    CChrBase* other;
    uint64_t loss;
  };
  std::vector<Notice> taken, dealt;
};

// The world: the local player's character (side 1), an ally (side 1, AI) and
// an enemy (side 2), a UI queue, a camera that keeps x and y, and recorded
// info messages.
class ChrDamageLog : public ::testing::Test {
protected:
  void SetUp() override {
    w.skills.add(kGroupASkill, skillRecord(kGroupASkill, 1, 1));
    w.skills.add(kBreakSkill, skillRecord(kBreakSkill, 2, 40));
    w.skills.add(kClass3Skill, skillRecord(kClass3Skill, 3, 3));
    w.skills.add(kGaugeSkill, skillRecord(kGaugeSkill, 2, 8));
    w.skills.add(kPlainSkill, skillRecord(kPlainSkill, 2, 3));
    w.skills.add(kLoggedGroupA, skillRecord(kLoggedGroupA, 1, 2, SkillField::kFlagLogUse));
    player = &w.add(100);
    ally = &w.add(200);
    enemy = &w.add(300);
    player->side = 1;
    ally->side = 1;
    enemy->side = 2;
    w.manager.setPlayer(player);
    previousQueue = installUiMessageQueue(&queue);
    resetChrGameView();
    chrGameView().projectToScreen = identityProjection;
    chrGameView().postInfoMessage = recordInfo;
    g_infos = &infos;
  }
  void TearDown() override {
    g_infos = nullptr;
    resetChrGameView();
    installUiMessageQueue(previousQueue);
  }

  DAMAGE_INFO record(const CChrBase& attacker, const CChrBase& defender, uint16_t skillId, uint8_t flags = 0) const {
    DAMAGE_INFO r;
    r.attackerKey = attacker.getKey();
    r.defenderKey = defender.getKey();
    r.skillId = skillId;
    r.flags = flags;
    r.contactPoint[0] = 640.0f;
    r.contactPoint[1] = 360.0f;
    return r;
  }

  CEffectWorld w;
  CEffectChr* player = nullptr;
  CEffectChr* ally = nullptr;
  CEffectChr* enemy = nullptr;
  CUiMessageQueue queue;
  CUiMessageQueue* previousQueue = nullptr;
  std::vector<InfoPost> infos;
};

TEST_F(ChrDamageLog, PopupKindsByDefenderAttackerAndRecord) {
  enum Who { kPlayer, kAlly, kEnemy };
  struct Case {
    const char* name;
    Who defender, attacker;
    uint16_t skill;
    uint8_t flags;
    bool negated, heal;
    int32_t kind;  // 0: nothing posted
    int32_t queueKind;
    Who keyOf;
  };
  const Case cases[] = {
      {"ally's group-A hit on an enemy", kEnemy, kAlly, kGroupASkill, 0, false, false, 0, 0, kEnemy},
      {"player's group-A hit on an enemy", kEnemy, kPlayer, kGroupASkill, 0, false, false, 702, 2, kEnemy},
      {"player's break-kind hit", kEnemy, kPlayer, kBreakSkill, 0, false, false, 702, 2, kEnemy},
      {"player's plain skill shows nothing", kEnemy, kPlayer, kPlainSkill, 0, false, false, 0, 0, kEnemy},
      {"player's critical", kEnemy, kPlayer, kPlainSkill, kCritical, false, false, 704, 2, kEnemy},
      {"player's miss carries the player's key", kEnemy, kPlayer, kPlainSkill, kMissed, false, false, 705, 2,
       kPlayer},
      {"player's negated hit", kEnemy, kPlayer, kPlainSkill, kMissed, true, false, 707, 2, kEnemy},
      {"negated hit on the player", kPlayer, kEnemy, kPlainSkill, kMissed, true, false, 708, 2, kPlayer},
      {"miss on the player", kPlayer, kEnemy, kPlainSkill, kMissed | kCritical, false, false, 706, 2, kPlayer},
      {"critical on the player", kPlayer, kEnemy, kPlainSkill, kCritical | kHeal, false, false, 703, 2, kPlayer},
      {"heal bit on the player", kPlayer, kAlly, 0, kHeal, false, false, 701, 2, kPlayer},
      {"heal argument on the player", kPlayer, kAlly, 0, 0, false, true, 701, 1, kPlayer},
      {"plain damage on the player", kPlayer, kEnemy, kPlainSkill, 0, false, false, 700, 2, kPlayer},
      {"an ally's hits do not pop up", kAlly, kEnemy, kPlainSkill, 0, false, false, 0, 0, kAlly},
  };
  CEffectChr* chrs[] = {player, ally, enemy};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    queue.clear();
    const DAMAGE_INFO r = record(*chrs[c.attacker], *chrs[c.defender], c.skill, c.flags);
    EXPECT_TRUE(chrs[c.defender]->postDamagePopup(chrs[c.attacker], &r, 55, c.negated, c.heal, nullptr));
    if (c.kind == 0) {
      EXPECT_EQ(queue.count(), 0);
      continue;
    }
    ASSERT_EQ(queue.count(), 1);
    const UI_MESSAGE m = queue.at(0);
    EXPECT_EQ(m.kind, c.kind);
    EXPECT_EQ(m.queueKind, c.queueKind);
    EXPECT_EQ(m.key, chrs[c.keyOf]->getKey());
    EXPECT_EQ(m.popup.value, 55u);
    // With a direct attacker and a record the pop-up stands at the hit position.
    EXPECT_EQ(m.popup.x, 640);
    EXPECT_EQ(m.popup.y, 360);
  }
}

TEST_F(ChrDamageLog, PopupPositionQueueAndCameraAbsence) {
  // Without an attacker the given position is used.
  const float4 at{12.7f, -3.9f, 0.0f, 0.0f};
  EXPECT_TRUE(player->postDamagePopup(nullptr, nullptr, 9, false, true, &at));
  ASSERT_EQ(queue.count(), 1);
  EXPECT_EQ(queue.at(0).popup.x, 12);
  EXPECT_EQ(queue.at(0).popup.y, -3);
  EXPECT_EQ(queue.at(0).queueKind, 1);
  // Without a camera the pop-up sits at (0, 0).
  chrGameView().projectToScreen = nullptr;
  EXPECT_TRUE(player->postDamagePopup(nullptr, nullptr, 9, false, false, &at));
  EXPECT_EQ(queue.at(1).popup.x, 0);
  EXPECT_EQ(queue.at(1).popup.y, 0);
  // A refusing queue and a missing queue answer false.
  queue.setRefusing(true);
  EXPECT_FALSE(player->postDamagePopup(nullptr, nullptr, 9, false, false, &at));
  installUiMessageQueue(nullptr);
  EXPECT_FALSE(player->postDamagePopup(nullptr, nullptr, 9, false, false, &at));
  EXPECT_FALSE(player->postUiNotice700(1, 0, 0));
}

TEST_F(ChrDamageLog, UiQueueKeepsTheLatestPosts) {
  for (uint64_t i = 0; i < CUiMessageQueue::kCapacity + 3; ++i)
    EXPECT_TRUE(queue.post(1, 700, 2, UI_POPUP_VALUE{i, 0, 0}));
  EXPECT_EQ(queue.count(), CUiMessageQueue::kCapacity);
  EXPECT_EQ(queue.acceptedTotal(), static_cast<uint32_t>(CUiMessageQueue::kCapacity + 3));
  EXPECT_EQ(queue.at(0).popup.value, 3u);
  EXPECT_EQ(queue.at(CUiMessageQueue::kCapacity - 1).popup.value, CUiMessageQueue::kCapacity + 2u);
  EXPECT_EQ(queue.at(CUiMessageQueue::kCapacity).kind, 0);
}

TEST_F(ChrDamageLog, DamageLogIdsPerRow) {
  struct Case {
    const char* name;
    bool enemyAttacks;
    uint16_t skill;
    bool critical;
    int8_t panel;
    bool chainDirect;
    int32_t id;  // 0: nothing posted
    bool noCharacter;
  };
  const Case cases[] = {
      {"enemy with a logged group-A skill, panel idle", true, kLoggedGroupA, false, 0, false, 1118,
       false},
      {"... critical", true, kLoggedGroupA, true, -1, false, 1119, false},
      {"chain-controlled direct attacker", false, kPlainSkill, false, 0, true, 1116, true},
      {"group-A skill, panel idle", false, kGroupASkill, false, 0, false, 1104, false},
      {"group-A skill, panel busy", false, kGroupASkill, false, 1, false, 1100, false},
      {"class 3", false, kClass3Skill, true, 0, false, 1109, false},
      {"break kind", false, kBreakSkill, false, 0, false, 1112, false},
      {"gauge kind", false, kGaugeSkill, false, 0, false, 1100, false},
      {"other skill on side 1", false, kPlainSkill, false, 0, false, 0, false},
      {"enemy fallback", true, kPlainSkill, false, 0, false, 1100, false},
  };
  HitController chain(CChrControllerBase::kKindChain);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    infos.clear();
    chrGameView().skillPanelState = c.panel;
    CEffectChr* attacker = c.enemyAttacks ? enemy : ally;
    attacker->controller = c.chainDirect ? &chain : nullptr;
    const int32_t result = player->postDamageLog(1234, attacker, attacker, c.skill, c.critical);
    attacker->controller = nullptr;
    if (c.id == 0) {
      EXPECT_EQ(result, 0);
      EXPECT_TRUE(infos.empty());
      continue;
    }
    EXPECT_EQ(result, 7);
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0].id, c.id);
    EXPECT_EQ(infos[0].chr, c.noCharacter ? nullptr : (c.id == 1118 || c.id == 1119 ? player : attacker));
    EXPECT_EQ(infos[0].values.values[1], 1234);
  }
  // No attacker: nothing to log.
  infos.clear();
  EXPECT_EQ(player->postDamageLog(5, nullptr, nullptr, kGroupASkill, false), 0);
  EXPECT_TRUE(infos.empty());
}

TEST_F(ChrDamageLog, DamageLogLossSaturates) {
  player->postDamageLog(UINT64_MAX, ally, ally, kGroupASkill, false);
  ASSERT_EQ(infos.size(), 1u);
  EXPECT_EQ(infos[0].values.values[1], INT32_MAX);
}

TEST_F(ChrDamageLog, NegatedHitOnThePlayerPopsUpZeroAndNotifies) {
  Reaction::CReactionMng reactions;
  Reaction::CReactionMng::setInstance(&reactions);
  const DAMAGE_INFO r = record(*enemy, *player, kPlainSkill);
  enemy->perHitMark = 1;
  player->onHitNegated(9, &r, nullptr, enemy, enemy);
  Reaction::CReactionMng::setInstance(nullptr);

  ASSERT_EQ(queue.count(), 1);
  EXPECT_EQ(queue.at(0).kind, 708);
  EXPECT_EQ(queue.at(0).popup.value, 0u);
  EXPECT_EQ(enemy->perHitMark, 0);
  ASSERT_EQ(infos.size(), 2u);
  EXPECT_EQ(infos[0].id, 2510);
  EXPECT_EQ(infos[0].chr, nullptr);
  EXPECT_EQ(infos[1].id, 1085);
  EXPECT_EQ(infos[1].values.values[0], static_cast<int32_t>(player->getKey()));
  const auto events = reactions.postedEvents();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].kind, 11);
  EXPECT_EQ(events[0].ids[0], kPlainSkill);
  EXPECT_EQ(events[0].value, 1);
  EXPECT_EQ(events[1].kind, 27);
  EXPECT_EQ(events[1].actor, enemy);
  EXPECT_EQ(events[2].kind, 28);
  EXPECT_EQ(events[2].actor, player);
}

TEST_F(ChrDamageLog, NegatedHitWithoutQueueOrLockNoticePostsOnlyTheLog) {
  installUiMessageQueue(nullptr);
  const DAMAGE_INFO r = record(*enemy, *player, kPlainSkill);
  player->onHitNegated(1, &r, nullptr, nullptr, nullptr);
  EXPECT_EQ(queue.count(), 0);
  ASSERT_EQ(infos.size(), 1u);
  EXPECT_EQ(infos[0].id, 1085);
}

TEST_F(ChrDamageLog, BarrierGuardRaisesTheGaugeWithinItsMaximum) {
  struct Case {
    int32_t reason;
    bool condition;
    float before, after;
  };
  const Case cases[] = {
      {3, true, 0.5f, 1.0f},   // clamped at the maximum
      {3, false, 0.5f, 0.5f},  // no condition 47
      {4, true, 0.5f, 0.5f},   // another reason
  };
  if (CHR_PARAM_REVISE_ENTRY* e = player->param.param.revise.entry(0, 92))
    *e = CHR_PARAM_REVISE_ENTRY{{{5.0f, 0.0f}, {0.0f, 0.0f}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    player->setCondition(47, c.condition);
    player->gauge.maximum = 1.0f;
    player->gauge.value = c.before;
    const DAMAGE_INFO r = record(*enemy, *player, kPlainSkill);
    player->onHitNegated(c.reason, &r, nullptr, enemy, enemy);
    EXPECT_FLOAT_EQ(player->gauge.value, c.after);
  }
}

TEST_F(ChrDamageLog, HitHookTellsBothSides) {
  HitController attackerCtl(CChrControllerBase::kKindNpc), defenderCtl(CChrControllerBase::kKindNpc);
  enemy->controller = &attackerCtl;
  player->controller = &defenderCtl;
  enemy->hitFeedbackTimer = 9.0f;
  const DAMAGE_INFO r = record(*enemy, *player, kPlainSkill);
  w.manager.onChrHit(player, &r, 40, enemy, true, false);
  EXPECT_EQ(enemy->hitFeedbackTimer, 0.0f);
  ASSERT_EQ(attackerCtl.dealt.size(), 1u);
  EXPECT_EQ(attackerCtl.dealt[0].other, player);
  EXPECT_EQ(attackerCtl.dealt[0].loss, 40u);
  ASSERT_EQ(defenderCtl.taken.size(), 1u);
  EXPECT_EQ(defenderCtl.taken[0].other, enemy);
  EXPECT_EQ(player->mainTimers.damageTaken, 180.0f);

  // A counter-only hit stops the attacker's hook after its timer.
  enemy->hitFeedbackTimer = 9.0f;
  w.manager.onChrHit(player, &r, 0, enemy, false, true);
  EXPECT_EQ(enemy->hitFeedbackTimer, 0.0f);
  EXPECT_EQ(attackerCtl.dealt.size(), 1u);
  EXPECT_EQ(defenderCtl.taken.size(), 2u);
  enemy->controller = nullptr;
  player->controller = nullptr;
}

TEST_F(ChrDamageLog, HitHookCountsTheFirstGuideTheHitConcerns) {
  // Records: 0 the enemy lands kPlainSkill, 1 the player is hit, 2 the enemy lands another attack.
  Quest::CGuideManagerJob guides;
  const std::vector<uint8_t> records = guidefix::guideRecords({
      {22, enemy->getCharaId(), 0, kPlainSkill},
      {17, player->getCharaId(), 0, 0},
      {22, enemy->getCharaId(), 0, kBreakSkill},
  });
  guides.setRecords(records.data(), static_cast<uint32_t>(records.size()));
  const int32_t slotIndex[] = {99, 2, 0, 1, 1};  // slot 0 names no record
  for (int32_t i = 0; i < 5; ++i)
    guides.slots[i].index = slotIndex[i];
  const DAMAGE_INFO r = record(*enemy, *player, kPlainSkill);
  struct Step {
    const char* name;
    bool countAsHit;
    uint32_t counts[5];
    bool slot2Flagged;
  };
  const Step steps[] = {
      {"the attack guide counts and is done", true, {0, 0, 1, 0, 0}, true},
      {"the done guide is skipped: the hit guide counts", true, {0, 0, 1, 1, 0}, true},
      {"not counted as a hit: the hit guide still ends the visit", false, {0, 0, 1, 1, 0}, true},
  };
  for (const Step& step : steps) {
    w.manager.onChrHit(player, &r, 10, enemy, step.countAsHit, false);
    for (int32_t i = 0; i < 5; ++i)
      EXPECT_EQ(guides.slots[i].hitCount, step.counts[i]) << step.name << " slot " << i;
    EXPECT_EQ(guides.slots[2].flagged, step.slot2Flagged) << step.name;
  }
  // A hit without attacker visits no guide.
  w.manager.onChrHit(player, &r, 10, nullptr, true, false);
  EXPECT_EQ(guides.slots[3].hitCount, 1u);
  // An attacker driven from another peer does not count for its attack guide:
  // the hit guide after it counts instead.
  guides.slots[2].flagged = false;
  enemy->remote = true;
  w.manager.onChrHit(player, &r, 10, enemy, true, false);
  EXPECT_EQ(guides.slots[2].hitCount, 1u);
  EXPECT_FALSE(guides.slots[2].flagged);
  EXPECT_EQ(guides.slots[3].hitCount, 2u);
  enemy->remote = false;
}

TEST_F(ChrDamageLog, APlayerHitResetsTheFieldTime) {
  w.manager.updateFieldTime(1.0e9f, 2, 1.0f);
  EXPECT_FLOAT_EQ(w.manager.fieldTimeTotal(), 5184000.0f);
  const DAMAGE_INFO r = record(*enemy, *player, kPlainSkill);
  w.manager.onChrHit(player, &r, 10, enemy, true, false);  // an NPC attacker keeps it
  EXPECT_FLOAT_EQ(w.manager.fieldTimeTotal(), 5184000.0f);
  HitController pc(CChrControllerBase::kKindPlayer);
  player->controller = &pc;
  const DAMAGE_INFO back = record(*player, *enemy, kPlainSkill);
  w.manager.onChrHit(enemy, &back, 10, player, true, false);
  EXPECT_EQ(w.manager.fieldTimeTotal(), 0.0f);
  player->controller = nullptr;
}

TEST_F(ChrDamageLog, OwnerLinkedHitMakesTheOwnerFollow) {
  enemy->ownerHandle = ally->selfHandle;
  ASSERT_EQ(enemy->getOwner(), ally);
  DAMAGE_INFO r = record(*player, *enemy, kPlainSkill);
  enemy->onDamageTaken(player, &r, 1);
  EXPECT_EQ(ally->followTimer, 0.0f);
  r.flags = kOwnerLinked;
  enemy->onDamageTaken(player, &r, 1);
  EXPECT_EQ(ally->followTimer, 120.0f);
  enemy->ownerHandle = ChrHandle{};
}

TEST_F(ChrDamageLog, HateOfTheDefenderTowardItsAttacker) {
  CHateManager hate;
  CHateManager* previous = CHateManager::install(&hate);
  player->param.param.hp = 500;
  player->param.param.hpMax = 1000;
  enemy->param.param.hp = 800;
  enemy->param.param.hpMax = 1000;
  // The enemy hits the player: the player's hook adds hate toward the enemy,
  // the AI attacker's hook adds the enemy's defender hate as well.
  const DAMAGE_INFO r = record(*enemy, *player, kPlainSkill);
  w.manager.onChrHit(player, &r, 250, enemy, true, false);
  HATE_REQUEST requests[8];
  const int32_t n = hate.copyRequests(requests, 8);
  ASSERT_EQ(n, 2);
  for (int32_t i = 0; i < n; ++i) {
    EXPECT_EQ(requests[i].kind, kHateReqAddHate);
    EXPECT_EQ(requests[i].first.handle.get(), player);
    EXPECT_EQ(requests[i].second.handle.get(), enemy);
    EXPECT_FLOAT_EQ(requests[i].values[0], 0.25f);
  }
  // The player-controlled attacker registers a kind-21 link instead.
  hate.clearRequests();
  HitController pc(CChrControllerBase::kKindPlayer);
  player->controller = &pc;
  const DAMAGE_INFO back = record(*player, *enemy, kPlainSkill);
  player->onSkillHitFeedback(enemy, &back, 100, false);
  EXPECT_EQ(hate.requestCount(), 0);
  ASSERT_EQ(hate.pendingLinkCount(), 1);
  HATE_REQUEST link;
  hate.copyPendingLinks(&link, 1);
  EXPECT_EQ(link.kind, 21);
  player->controller = nullptr;
  CHateManager::install(previous);
}

} // namespace
