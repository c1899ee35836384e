#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "game/character/chr_party_query.h"
#include "game/character/testsupport/chr_effects_fixture.h"
#include "game/character/testsupport/chr_frame_run.h"
#include "game/data/testsupport/recording_pool.h"
#include "game/character/testsupport/chr_effects_scenario.h"

namespace {

// Buff ids of the fixture.
constexpr uint16_t kFlagBuff = 30137, kSideBuff = 30140, kChainRefresh = 30228, kMarkBuff = 30236,
                   kCarryBuff = 30266, kPlain = 30001, kOther = 30002, kDebuff = 30010, kKeptDebuff = 30011,
                   kOneTime = 30012, kNoticeBuff = 30009, kRevisionBuff = 30161;
constexpr uint16_t kCarriedSkill = 7100, kFlagSkill = 7200, kLinkSkill = 7300, kLinkedSkill = 7301;

BUFF_DATA buffRecord(uint16_t id, uint16_t type, uint8_t kind = 0, uint8_t list = 0, uint32_t flags = 0,
                     float value = 0.0f, float percent = 0.0f, uint8_t category = 0) {
  BUFF_DATA b;
  b.id = id;
  b.type = type;
  b.kind = kind;
  b.list = list;
  b.flags = flags;
  b.value = value;
  b.percent = percent;
  b.category = category;
  return b;
}

class ChrEffects : public ::testing::Test {
protected:
  void SetUp() override {
    w.addBuff(buffRecord(kPlain, 0, 0, 0, 0, 1.0f));
    w.addBuff(buffRecord(kOther, 0, 0, 0, 0, 1.0f));
    w.addBuff(buffRecord(kFlagBuff, 137, 9));
    w.addBuff(buffRecord(kNoticeBuff, 50, 9));
    w.addBuff(buffRecord(kSideBuff, 140));
    w.addBuff(buffRecord(kChainRefresh, 228));
    w.addBuff(buffRecord(kChainRefresh + 2, 228));
    w.addBuff(buffRecord(kMarkBuff, 236));
    w.addBuff(buffRecord(kCarryBuff, 266, 0, 0, 0, static_cast<float>(kCarriedSkill)));
    w.addBuff(buffRecord(kDebuff, 0, 0, 1, CChrBuff::kFlagDebuff));
    w.addBuff(buffRecord(kKeptDebuff, 0, 0, 1, CChrBuff::kFlagDebuff | CChrBuff::kFlagPersistent));
    w.addBuff(buffRecord(kOneTime, 295, 0, 2, CChrBuff::kFlagOneTime));
    w.addBuff(buffRecord(kRevisionBuff, 161, 0, 0, 0, 10.0f, 20.0f));
    for (uint16_t id = 18901; id <= 18905; ++id)
      w.addBuff(buffRecord(id, 0));
    for (uint16_t id = 20505; id <= 20507; ++id) {
      w.addBuff(buffRecord(id, 0));
      EffectSkill chain;
      chain.id = id;
      chain.effects[0] = id;
      w.addSkill(chain);
    }
    EffectSkill carried;
    carried.id = kCarriedSkill;
    carried.effects[0] = kPlain;
    carried.effects[1] = kOther;
    carried.chances[1] = 254;
    w.addSkill(carried);
    EffectSkill flag;
    flag.id = kFlagSkill;
    flag.effects[0] = kNoticeBuff;
    flag.flags = SkillField::kFlagFlagRecord;
    w.addSkill(flag);
    EffectSkill link;
    link.id = kLinkSkill;
    link.linked[1] = kLinkedSkill;
    w.addSkill(link);
    EffectSkill linked;
    linked.id = kLinkedSkill;
    linked.effects[0] = kChainRefresh;
    linked.effects[2] = kMarkBuff;
    w.addSkill(linked);
  }

  // An effect request for key with this character as requester.
  static void request(CChrBase& from, uint16_t effectId, uint32_t targetKey, uint32_t giverKey = 0,
                      float power = 0.0f, uint8_t linkMask = 0, uint16_t skillId = 0) {
    from.receiveEffect(effectId, skillId, CChrBase::kSourceSkill, 255, 0, targetKey, giverKey, linkMask, power);
  }

  CEffectWorld w;
};

// ---- Conditions ---------------------------------------------------------------------

TEST_F(ChrEffects, ConditionReadsFollowTheEventControlledFlagAndTheSide) {
  struct Case {
    int32_t id;
    bool eventControlled;
    int32_t side;
    bool expected;
  };
  const Case cases[] = {
      {136, false, 1, true}, {136, true, 1, false}, {147, true, 2, false}, {148, true, 1, false},
      {148, false, 2, true}, {160, true, 2, false}, {160, false, 2, true}, {160, true, 1, true},
      {161, true, 1, true},  {379, false, 1, true}, {380, false, 1, false}, {-1, false, 1, false},
  };
  CEffectChr& c = w.add(10);
  for (const Case& k : cases) {
    c.buff.baseConditions.reset();
    c.setCondition(k.id);
    c.eventControlled = k.eventControlled ? 1 : 0;
    c.side = k.side;
    EXPECT_EQ(c.hasCondition(k.id), k.expected) << k.id << " event " << k.eventControlled << " side " << k.side;
  }
}

TEST_F(ChrEffects, ActionsAreRestrictedByAnyOfFiveConditions) {
  CEffectChr& c = w.add(10);
  for (const int32_t id : {104, 256, 165, 206, 208, 105, 0}) {
    c.buff.baseConditions.reset();
    c.setCondition(id);
    EXPECT_EQ(c.isActionRestricted(), id != 105 && id != 0) << id;
  }
}

TEST_F(ChrEffects, BuffTypesSetConditionsThroughTheInjectableMap) {
  CEffectChr& c = w.add(10);
  request(c, kMarkBuff, 0);
  EXPECT_TRUE(c.hasCondition(236));
  request(c, kSideBuff, 0);
  EXPECT_TRUE(c.hasCondition(140));
  EXPECT_EQ(c.buff.removeById(kMarkBuff), 1);
  EXPECT_FALSE(c.hasCondition(236));
  EXPECT_TRUE(c.hasCondition(140));

  setBuffConditionMap([](uint16_t type) { return type == 236 ? 300 : -1; });
  request(c, kMarkBuff, 0);
  EXPECT_TRUE(c.hasCondition(300));
  EXPECT_FALSE(c.hasCondition(236));
  // A base condition survives every rebuild from the entries.
  c.setCondition(42);
  c.buff.clearAll();
  EXPECT_TRUE(c.hasCondition(42));
  EXPECT_FALSE(c.hasCondition(300));
}

TEST_F(ChrEffects, RemovingBuffsBySourceLeavesTheSourceAndOtherGivers) {
  CEffectChr& source = w.add(10);
  CEffectChr& other = w.add(11);
  request(source, kPlain, 0);                   // the source's own buff
  request(source, kPlain, other.getKey());      // given by the source
  source.flushPendingEffects();
  request(other, kOther, 0);                    // the other's own
  ASSERT_NE(other.buff.findById(kPlain, source.getKey()), nullptr);
  removeBuffsFromSource(&w.manager, &source);
  EXPECT_EQ(other.buff.findById(kPlain), nullptr);
  EXPECT_NE(other.buff.findById(kOther), nullptr);
  EXPECT_NE(source.buff.findById(kPlain), nullptr);
  removeBuffsFromSource(nullptr, &source);  // no manager: nothing
  removeBuffsFromSource(&w.manager, nullptr);
}

// ---- Requests, the pending list and its flush --------------------------------------------

TEST_F(ChrEffects, ARequestForTheCallerItselfNeverEntersThePendingList) {
  CEffectChr& c = w.add(10);
  CEffectChr& other = w.add(11);
  for (const uint32_t target : {0u, c.getKey(), CChrKey::make(0, 0, 0).value | 0x1234u}) {
    c.buff.clearAll();
    request(c, kPlain, target);
    EXPECT_EQ(c.pendingCount(), 0) << std::hex << target;
    ASSERT_NE(c.buff.findById(kPlain), nullptr) << std::hex << target;
    EXPECT_EQ(c.buff.findById(kPlain)->giverKey, c.getKey()) << "the giver is the character itself";
  }
  // Another owner peer or key bit 14 is another character.
  request(c, kOther, CChrKey::make(1, 0, 10).value);
  request(c, kOther, CChrKey::make(0, CChrKey::kIdentityFlag, 10).value);
  request(c, kOther, other.getKey());
  EXPECT_EQ(c.pendingCount(), 3);
  EXPECT_EQ(c.buff.findById(kOther), nullptr);
  // Nothing at all without an effect id and a link mask.
  request(c, 0, other.getKey());
  request(c, 0xFFFF, other.getKey());
  EXPECT_EQ(c.pendingCount(), 3);
}

TEST_F(ChrEffects, TheTwentyFifthPendingRequestIsDroppedAndTheFlushAppliesInOrder) {
  CEffectChr& giver = w.add(10);
  CEffectChr& target = w.add(11);
  for (uint16_t i = 0; i < 25; ++i) {
    w.addBuff(buffRecord(static_cast<uint16_t>(31000 + i), 0));
    request(giver, static_cast<uint16_t>(31000 + i), target.getKey(), 0, static_cast<float>(i + 1));
  }
  EXPECT_EQ(giver.pendingCount(), CChrBase::kPendingEffectCount);
  EXPECT_EQ(target.buff.count(0), 0) << "nothing reaches the target before the flush";
  giver.flushPendingEffects();
  EXPECT_EQ(giver.pendingCount(), 0);
  ASSERT_EQ(target.buff.count(0), 24);
  for (int32_t i = 0; i < 24; ++i) {
    EXPECT_EQ(target.buff.at(0, i)->buffId, 31000 + i);
    EXPECT_EQ(target.buff.at(0, i)->value, static_cast<float>(i + 1));
    EXPECT_EQ(target.buff.at(0, i)->giverKey, giver.getKey());
  }
  EXPECT_EQ(target.buff.findById(31024), nullptr);
  // Cleared entries: free, effect id -1, no power.
  EXPECT_EQ(giver.pendingEffects[0].effectId, 0xFFFF);
  EXPECT_EQ(giver.pendingEffects[0].power, 0.0f);
}

TEST_F(ChrEffects, TheFlushGivesOnBehalfOfTheGiverKey) {
  CEffectChr& requester = w.add(10);
  CEffectChr& target = w.add(11);
  CEffectChr& behalf = w.add(12);
  request(requester, kPlain, target.getKey(), behalf.getKey());
  request(requester, kOther, target.getKey(), CChrKey::make(0, 0, 99).value);  // no such character
  requester.flushPendingEffects();
  EXPECT_EQ(target.buff.findById(kPlain)->giverKey, behalf.getKey());
  EXPECT_EQ(target.buff.findById(kOther)->giverKey, requester.getKey()) << "an unknown giver: the requester";
}

TEST_F(ChrEffects, NamedTargetsAreSkippedWhenBlockedResistingOrMissing) {
  struct Case {
    const char* name;
    uint8_t state, subState;
    bool resists;
    bool processed, applied;
  };
  const Case cases[] = {
      {"plain", 0, 0, false, true, true},
      {"blocked 254", 0xFF, 0xFE, false, false, false},
      {"blocked 255", 0xFF, 0xFF, false, false, false},
      {"none state, other sub-state", 0xFF, 3, false, true, true},
      {"resists", 0, 0, true, true, false},
  };
  CEffectChr& giver = w.add(10);
  CEffectChr& target = w.add(11);
  for (const Case& k : cases) {
    target.buff.clearAll();
    target.mainStatus.current.state = k.state;
    target.mainStatus.current.subState = k.subState;
    const BuffResistTest resistsAtMargin = [](const CChrBase*, uint16_t, float margin) { return margin == 0.1f; };
    setBuffResistTest(k.resists ? resistsAtMargin : nullptr);
    CChrBase::EFFECT_ENTRY e;
    e.targetKey = target.getKey();
    e.effectId = kPlain;
    e.chance = 255;
    bool applied = false;
    EXPECT_EQ(giver.applyEffectEntry(e, 2, &giver, &applied), k.processed) << k.name;
    EXPECT_EQ(applied, k.applied) << k.name;
    EXPECT_EQ(target.buff.findById(kPlain) != nullptr, k.applied) << k.name;
  }
  CChrBase::EFFECT_ENTRY missing;
  missing.targetKey = CChrKey::make(0, 0, 77).value;
  missing.effectId = kPlain;
  EXPECT_FALSE(giver.applyEffectEntry(missing, 2, &giver, nullptr));
  // The resistance test is not asked for the character itself.
  setBuffResistTest([](const CChrBase*, uint16_t, float) { return true; });
  request(giver, kPlain, 0);
  EXPECT_NE(giver.buff.findById(kPlain), nullptr);
}

TEST_F(ChrEffects, AGroupRoleReachesEveryMatchingCharacterAroundTheRequester) {
  CEffectChr& giver = w.add(10);
  CEffectChr& a = w.add(11);
  CEffectChr& b = w.add(12);
  CEffectChr& down = w.add(13);
  down.param.param.hp = 0;  // not actionable
  request(giver, kPlain, CChrKey::make(0, 0, 55100).value);
  giver.flushPendingEffects();
  EXPECT_NE(a.buff.findById(kPlain, giver.getKey()), nullptr);
  EXPECT_NE(b.buff.findById(kPlain, giver.getKey()), nullptr);
  EXPECT_EQ(down.buff.findById(kPlain), nullptr);
  EXPECT_EQ(giver.buff.findById(kPlain), nullptr) << "never the requester";
}

TEST_F(ChrEffects, LinkedSkillsAddTheirEffectsAndType228IsNotRenewedWhileHeld) {
  CEffectChr& giver = w.add(10);
  CEffectChr& target = w.add(11);
  // Self: the linked skill's two effects, chance 255.
  request(giver, 0, 0, 0, 4.0f, 0x2, kLinkSkill);
  EXPECT_NE(giver.buff.findById(kChainRefresh), nullptr);
  EXPECT_NE(giver.buff.findById(kMarkBuff), nullptr);

  struct Case {
    const char* name;
    uint16_t heldId;
    float heldPower;
    bool expectRenewed;
  };
  const Case cases[] = {
      {"nothing held", 0, 0.0f, true},
      {"held id +2, same power, lasting", static_cast<uint16_t>(kChainRefresh + 2), 4.0f, false},
      {"held id +2, other power", static_cast<uint16_t>(kChainRefresh + 2), 5.0f, true},
  };
  for (const Case& k : cases) {
    target.buff.clearAll();
    if (k.heldId != 0) {
      CChrBuff::AddRequest held;
      held.effectId = k.heldId;
      held.power = k.heldPower;
      ASSERT_TRUE(target.buff.add(held, &target, &giver));
    }
    request(giver, 0, target.getKey(), 0, 4.0f, 0x2, kLinkSkill);
    giver.flushPendingEffects();
    EXPECT_EQ(target.buff.findById(kChainRefresh) != nullptr, k.expectRenewed) << k.name;
    EXPECT_NE(target.buff.findById(kMarkBuff), nullptr) << k.name;
  }
}

// ---- Hit effects: the 254 chance --------------------------------------------------------------------

TEST_F(ChrEffects, AChanceOf254AppliesOnlyAfterAnEarlierEntryOfTheRecordTook) {
  struct Case {
    const char* name;
    std::vector<uint16_t> ids;
    std::vector<uint8_t> chances;
    std::vector<uint16_t> held;
  };
  const Case cases[] = {
      {"254 first never applies", {kPlain}, {254}, {}},
      {"254 after a success", {kPlain, kOther}, {255, 254}, {kPlain, kOther}},
      {"254 after a failed entry", {9999, kOther}, {255, 254}, {}},
      {"254 first, then 255", {kPlain, kOther}, {254, 255}, {kOther}},
  };
  CEffectChr& attacker = w.add(10);
  CEffectChr& defender = w.add(11);
  for (const Case& k : cases) {
    defender.buff.clearAll();
    CChrBase::HIT_EFFECTS r;
    r.effectBits = 0x2;
    for (size_t i = 0; i < k.ids.size(); ++i) {
      r.effectIds[i] = k.ids[i];
      r.chances[i] = k.chances[i];
    }
    bool applied = false;
    defender.applyHitEffects(r, &attacker, &applied);
    EXPECT_EQ(applied, !k.held.empty()) << k.name;
    EXPECT_EQ(defender.buff.count(0), static_cast<int32_t>(k.held.size())) << k.name;
    for (uint16_t id : k.held)
      EXPECT_NE(defender.buff.findById(id, attacker.getKey()), nullptr) << k.name << " " << id;
  }
}

TEST_F(ChrEffects, HitEffectsSpreadToTheTeamAndCarryTheType266Skill) {
  CEffectChr& leader = w.add(10);
  CEffectChr& defender = w.add(11);
  CEffectChr& mate = w.add(12);
  w.makeTeam(5, {&leader, &defender, &mate});
  EffectSkill spread;
  spread.id = 7400;
  spread.flags = SkillField::kFlagSpread;
  w.addSkill(spread);
  defender.setCondition(183);
  CChrBase::HIT_EFFECTS r;
  r.skillId = 7400;
  r.effectBits = 0x2;
  r.effectIds[0] = kPlain;
  r.chances[0] = 255;
  defender.applyHitEffects(r, &leader, nullptr);
  EXPECT_NE(defender.buff.findById(kPlain), nullptr);
  EXPECT_EQ(defender.pendingCount(), 2) << "requests for the leader and the mate wait in the defender's list";
  defender.flushPendingEffects();
  EXPECT_NE(mate.buff.findById(kPlain, leader.getKey()), nullptr);

  // A damaging hit from a giver with condition 266 and its buff adds the carried skill's effects.
  CEffectChr& carrier = w.add(13);
  defender.buff.clearAll();
  request(carrier, kCarryBuff, 0);
  ASSERT_TRUE(carrier.hasCondition(266));
  CChrBase::HIT_EFFECTS damaging;
  damaging.effectBits = 0x1;
  bool applied = false;
  defender.applyHitEffects(damaging, &carrier, &applied);
  EXPECT_TRUE(applied);
  EXPECT_NE(defender.buff.findById(kPlain, carrier.getKey()), nullptr);
  EXPECT_NE(defender.buff.findById(kOther, carrier.getKey()), nullptr) << "254 after the first took";
}

// ---- Dirty marks ------------------------------------------------------------------------------------

TEST_F(ChrEffects, DirtyMarksCoverEveryCategoryWhenTheFirstListIsEmptyOrAllAboveZero) {
  struct Case {
    const char* name;
    std::vector<float> firstListValues;
    uint32_t category;
    uint32_t expected;
  };
  const Case cases[] = {
      {"empty list", {}, 3, CChrBuff::kDirtyAll},
      {"all above 0", {1.0f, 2.0f}, 3, CChrBuff::kDirtyAll},
      {"one at 0", {1.0f, 0.0f}, 3, 1u << 4},
      {"one below 0, category 0", {-1.0f}, 0, 1u << 1},
      {"one at 0, category 9", {0.0f}, 9, 1u << 10},
      {"category 10", {0.0f}, 10, CChrBuff::kDirtyAll},
  };
  CEffectChr& c = w.add(10);
  for (const Case& k : cases) {
    c.buff.clearAll();
    for (size_t i = 0; i < k.firstListValues.size(); ++i) {
      w.addBuff(buffRecord(static_cast<uint16_t>(32000 + i), 0));
      CChrBuff::AddRequest add;
      add.effectId = static_cast<uint16_t>(32000 + i);
      add.power = k.firstListValues[i];
      ASSERT_TRUE(c.buff.add(add, &c, nullptr));
    }
    c.buff.dirtyWord = 0;
    c.markBuffsDirty(k.category, false);
    EXPECT_EQ(c.buff.dirtyWord, k.expected) << k.name;
  }
  // Apply now: re-applied at once, the parameters rebuilt once; nothing dirty: nothing rebuilt.
  const int32_t before = c.rebuilds;
  c.buff.dirtyWord = 0;
  c.markBuffsDirty(2, true);
  EXPECT_EQ(c.rebuilds, before + 1);
  EXPECT_EQ(c.buff.dirtyWord, 0u);
  EXPECT_EQ(c.buff.appliedDirty, 1u << 3);
  EXPECT_FALSE(c.buff.reapply());
  // Left for the frame: the buff step moves the bits to the parameter word.
  c.markBuffsDirty(4, false);
  c.buff.update(c.param.param.revise);
  EXPECT_EQ(c.buff.paramDirty, 1u << 5);
}

// ---- Buff block -----------------------------------------------------------------------------------------

TEST_F(ChrEffects, BuffListsKeepTheirCapacitiesAndRemovalRules) {
  CEffectChr& c = w.add(10);
  CEffectChr& other = w.add(11);
  for (uint16_t i = 0; i < 31; ++i) {
    w.addBuff(buffRecord(static_cast<uint16_t>(33000 + i), 0));
    CChrBuff::AddRequest add;
    add.effectId = static_cast<uint16_t>(33000 + i);
    add.skillId = i < 5 ? 900 : 901;
    EXPECT_EQ(c.buff.add(add, &c, &c), i < 30) << i;
  }
  // The same buff from the same giver is refreshed, from another giver held twice... when there is room.
  CChrBuff::AddRequest again;
  again.effectId = 33000;
  again.power = 9.0f;
  EXPECT_TRUE(c.buff.add(again, &c, &c));
  EXPECT_EQ(c.buff.count(0), 30);
  EXPECT_EQ(c.buff.findById(33000)->value, 9.0f);
  EXPECT_FALSE(c.buff.add(again, &c, &other)) << "list 0 is full";
  EXPECT_EQ(c.buff.removeBySkill(900), 4) << "the refreshed entry carries skill 0";
  EXPECT_EQ(c.buff.count(0), 26);

  uint16_t ids[CChrBuff::kMaxBuffs];
  uint32_t givers[CChrBuff::kMaxBuffs];
  for (const uint16_t id : {kDebuff, kKeptDebuff, kOneTime})
    request(c, id, 0);
  EXPECT_EQ(c.buff.listBuffs(ids, givers, CChrBuff::kMaxBuffs), 29);
  EXPECT_EQ(ids[26], kDebuff);
  EXPECT_EQ(givers[26], c.getKey());
  EXPECT_EQ(c.buff.clearDebuffs(true), 1);
  EXPECT_NE(c.buff.findById(kKeptDebuff), nullptr);
  EXPECT_EQ(c.buff.clearDebuffs(false), 1);
  EXPECT_TRUE(c.hasCondition(295));
  EXPECT_TRUE(c.buff.findByType(295)) << "consumes the one-time entry";
  EXPECT_FALSE(c.buff.findByType(295));
  EXPECT_FALSE(c.hasCondition(295));
  EXPECT_FALSE(c.buff.findByType(0)) << "lasting entries are not one-time";

  // List 1 holds 20.
  c.buff.clearAll();
  for (uint16_t i = 0; i < 21; ++i) {
    w.addBuff(buffRecord(static_cast<uint16_t>(34000 + i), 0, 0, 1));
    CChrBuff::AddRequest add;
    add.effectId = static_cast<uint16_t>(34000 + i);
    EXPECT_EQ(c.buff.add(add, &c, &c), i < 20) << i;
  }
}

TEST_F(ChrEffects, ChanceBelowOneHundredIsDrawnFromTheTargetsRandomSource) {
  CEffectChr& c = w.add(10);
  int32_t taken = 0;
  for (int32_t i = 0; i < 400; ++i) {
    c.buff.clearAll();
    CChrBuff::AddRequest add;
    add.effectId = kPlain;
    add.chance = 25.0f;
    taken += c.buff.add(add, &c, &c) ? 1 : 0;
  }
  EXPECT_GT(taken, 50);
  EXPECT_LT(taken, 150);
  CChrBuff::AddRequest never;
  never.effectId = kPlain;
  never.chance = 0.0f;
  c.buff.clearAll();
  EXPECT_FALSE(c.buff.add(never, &c, &c));
  never.effectId = 4321;  // no record
  never.chance = 255.0f;
  EXPECT_FALSE(c.buff.add(never, &c, &c));
}

TEST_F(ChrEffects, ConditionCarriedRevisionsReadTheConditionEntries) {
  CEffectChr& c = w.add(10);
  EXPECT_EQ(getConditionRevision(c.buff, 274).pair[0].value, 0.0f);
  request(c, kRevisionBuff, 0);  // type 161: condition 161 carries revision 274
  ASSERT_TRUE(c.hasCondition(161));
  const CHR_PARAM_REVISE_ENTRY e = getConditionRevision(c.buff, 274);
  EXPECT_EQ(e.pair[0].value, 10.0f);
  EXPECT_EQ(e.pair[0].percent, 20.0f);
  EXPECT_EQ(e.pair[1].value, 0.0f);
  for (const int32_t id : {312, 313, 275, 0})
    EXPECT_EQ(getConditionRevision(c.buff, id).pair[0].value, 0.0f) << id;
}

TEST_F(ChrEffects, FlagRecordSkillsSetOrClearTheFlagRecordAndApplyNothing) {
  CEffectChr& c = w.add(10);
  EXPECT_FALSE(CChrBase::addEffect(&c, kPlain, kFlagSkill, 3, 255.0f, &c, 2.5f));
  EXPECT_EQ(c.effectFlagValue, 25.0f);
  EXPECT_EQ(c.buff.appliedDirty, CChrBuff::kDirtyAll);
  EXPECT_FALSE(CChrBase::addEffect(&c, kFlagBuff, kFlagSkill, 3, 255.0f, &c, 2.5f));
  EXPECT_EQ(c.effectFlagValue, 0.0f) << "type 137 clears it";
  EXPECT_EQ(c.buff.count(0), 0);
  c.dataKind = 253;
  EXPECT_FALSE(CChrBase::addEffect(&c, kPlain, 0, 3, 255.0f, &c, 1.0f));
}

class NoticeController final : public CChrControllerBase {
public:
  NoticeController() : CChrControllerBase(kKindNpc) {}
  void onSlotNotice(int32_t notice) override { notices.push_back(notice); }
  bool isLockHeld() const override { return held; }
  void resetLock() override { ++resets; }
  std::vector<int32_t> notices;
  bool held = false;
  int32_t resets = 0;
};

TEST_F(ChrEffects, EffectClassesNoticeTheController) {
  CEffectChr& c = w.add(10);
  NoticeController controller;
  c.controller = &controller;
  w.addBuff(buffRecord(30171, 171));
  request(c, kNoticeBuff, 0);
  request(c, 30171, 0);
  controller.held = true;
  c.buff.clearAll();
  request(c, 30171, 0);
  c.controller = nullptr;
  EXPECT_EQ(controller.notices, std::vector<int32_t>{175});
  EXPECT_EQ(controller.resets, 1);
}

TEST_F(ChrEffects, MergingCopiesRevisionGroupsAndOrsConditions) {
  CEffectChr& c = w.add(10);
  CEffectChr& source = w.add(11);
  source.setCondition(7);
  request(source, kMarkBuff, 0);
  c.setCondition(9);
  source.param.param.revise.entry(2, 50)->pair[0].value = 3.0f;
  source.param.param.revise.entry(1, 50)->pair[0].value = 4.0f;
  c.mergeBuffState(source);
  EXPECT_TRUE(c.hasCondition(7));
  EXPECT_TRUE(c.hasCondition(9));
  EXPECT_TRUE(c.hasCondition(236));
  EXPECT_EQ(c.param.param.revise.entry(2, 50)->pair[0].value, 3.0f);
  EXPECT_EQ(c.param.param.revise.entry(1, 50)->pair[0].value, 0.0f) << "group 1 is not copied";
}

// ---- Buff chain and special modes ------------------------------------------------------------------------

TEST_F(ChrEffects, TheBuffChainStepsThroughThreeBuffsAndStaysOnTheThird) {
  CEffectChr& c = w.add(10);
  c.advanceBuffChain(false);
  EXPECT_EQ(c.buff.count(0), 0) << "condition 182 required";
  c.setCondition(182);
  const uint16_t expected[] = {20505, 20506, 20507, 20507};
  for (const uint16_t id : expected) {
    c.advanceBuffChain(false);
    uint16_t ids[CChrBuff::kMaxBuffs];
    ASSERT_EQ(c.buff.listBuffs(ids, nullptr, CChrBuff::kMaxBuffs), 1);
    EXPECT_EQ(ids[0], id);
  }
  c.advanceBuffChain(true);
  EXPECT_EQ(c.buff.count(0), 0);
  // A chain buff from another giver is not this character's chain.
  CEffectChr& other = w.add(11);
  CChrBuff::AddRequest foreign;
  foreign.effectId = 20506;
  ASSERT_TRUE(c.buff.add(foreign, &c, &other));
  c.advanceBuffChain(false);
  EXPECT_NE(c.buff.findById(20505, c.getKey()), nullptr);
  EXPECT_NE(c.buff.findById(20506, other.getKey()), nullptr);
}

TEST_F(ChrEffects, SpecialModesHoldTheirBuffAndFinishWithTheirEffect) {
  struct Case {
    int32_t kind;
    uint16_t buffId;
    int32_t finishEffect;
  };
  const Case cases[] = {{1, 18904, -1}, {2, 18902, 6111}, {3, 18903, 6121}, {4, 18905, 6126}, {5, 18901, 6116}};
  CEffectChr& c = w.add(10);
  CEffectChr& player = w.add(11);
  EffectSkill modeSkill;
  modeSkill.id = 7500;
  for (const Case& k : cases) {
    for (const bool otherPlayer : {false, true}) {
      w.manager.setPlayer(otherPlayer ? static_cast<CChrBase*>(&player) : &c);
      request(c, k.buffId, 0);
      c.specialMode = k.kind;
      c.specialModePair = CChrBase::TimerPair{30.0f, 30.0f};
      c.lastFinishEffect = -1;
      c.lastSpecialModeEvent = 0;
      modeSkill.effects[0] = k.buffId;
      w.addSkill(modeSkill);
      EXPECT_TRUE(c.matchesSpecialMode(findSkillData(7500))) << k.kind;
      EXPECT_EQ(c.getSpecialModeKind5(), k.kind == 5 ? 5 : 0);
      EXPECT_EQ(c.finishSpecialMode(), k.kind);
      EXPECT_EQ(c.lastFinishEffect, k.finishEffect) << k.kind;
      EXPECT_EQ(c.lastSpecialModeEvent, otherPlayer ? 0 : k.kind) << k.kind;
      EXPECT_EQ(c.buff.findById(k.buffId), nullptr) << k.kind;
      EXPECT_EQ(c.specialMode, 0);
      EXPECT_EQ(c.specialModePair.duration, -2.0f);
      EXPECT_EQ(c.specialModePair.remaining, -2.0f);
      EXPECT_FALSE(c.matchesSpecialMode(findSkillData(7500)));
    }
  }
}

// ---- Skill effects ------------------------------------------------------------------------------------------

TEST_F(ChrEffects, SkillEffectsGoToANamedTargetOrByTheEntryFlagsToTheCaller) {
  EffectSkill skill;
  skill.id = 7600;
  skill.effects[0] = kPlain;
  skill.effects[1] = kOther;
  skill.effectFlags[1] = 0x4;
  skill.effects[2] = kMarkBuff;
  skill.effectFlags[2] = 0x10;
  skill.power = 3.0f;
  w.addSkill(skill);
  CEffectChr& c = w.add(10);
  CEffectChr& target = w.add(11);
  EXPECT_FALSE(c.applySkillEffects(9999, 0, 0));
  EXPECT_TRUE(c.applySkillEffects(7600, 0, 0));
  EXPECT_EQ(c.buff.findById(kPlain), nullptr) << "no flag, no named target";
  EXPECT_NE(c.buff.findById(kOther), nullptr);
  EXPECT_NE(c.buff.findById(kMarkBuff), nullptr);
  EXPECT_EQ(c.buff.findById(kOther)->value, 3.0f) << "the skill's power";
  EXPECT_TRUE(c.applySkillEffects(7600, target.getKey(), 0));
  EXPECT_EQ(c.pendingCount(), 3);
  c.flushPendingEffects();
  EXPECT_EQ(target.buff.count(0), 3);
}

// ---- Requests from parallel phase jobs ----------------------------------------------------------------------

// 32 characters on worker threads: each one, from its phase-1 job, checks
// what the last flush gave it, asks for buffs on its successor and on the
// character across the ring, and gives itself one at once; from its phase-5
// job it asks for one on its predecessor. Only the manager's flush on the
// frame thread touches another character's buffs.
struct RingRun {
  int32_t frame = 0;
  std::vector<uint32_t> keys;
  std::atomic<int32_t> stale{0};
};
constexpr uint16_t kRingNext = 36001, kRingAcross = 36002, kRingSelf = 36003, kRingPrevious = 36004;

int32_t ringIndex(const CEffectChr& c) { return c.getCharaId() - 300; }

void ringMain(CEffectChr& c, void* context) {
  RingRun& run = *static_cast<RingRun*>(context);
  const int32_t i = ringIndex(c);
  const int32_t n = static_cast<int32_t>(run.keys.size());
  const uint32_t previousKey = run.keys[static_cast<size_t>((i + n - 1) % n)];
  if (run.frame > 1) {
    const CHR_BUFF_RECORD* r = c.buff.findById(kRingNext, previousKey);
    const CHR_BUFF_RECORD* self = c.buff.findById(kRingSelf, c.getKey());
    if (r == nullptr || r->value != static_cast<float>(run.frame - 1) || self == nullptr ||
        self->value != static_cast<float>(run.frame - 1) || !c.hasCondition(236))
      run.stale.fetch_add(1, std::memory_order_relaxed);
  }
  const float power = static_cast<float>(run.frame);
  c.receiveEffect(kRingNext, 0, CChrBase::kSourceSkill, 255, 0, run.keys[static_cast<size_t>((i + 1) % n)], 0, 0,
                  power);
  c.receiveEffect(kRingAcross, 0, CChrBase::kSourceHit, 255, 0, run.keys[static_cast<size_t>((i + n / 2) % n)], 0, 0,
                  power);
  c.receiveEffect(kRingSelf, 0, CChrBase::kSourceSkill, 255, 0, c.getKey(), 0, 0, power);
}

void ringLate(CEffectChr& c, void* context) {
  RingRun& run = *static_cast<RingRun*>(context);
  const int32_t n = static_cast<int32_t>(run.keys.size());
  c.receiveEffect(kRingPrevious, 0, CChrBase::kSourceSkill, 255, 0,
                  run.keys[static_cast<size_t>((ringIndex(c) + n - 1) % n)], 0, 0, static_cast<float>(run.frame));
}

TEST(ChrEffectsThreads, ThirtyTwoCharactersRequestEffectsOnEachOtherForAThousandFrames) {
  constexpr int32_t kChars = 32, kFrames = 1000;
  CEffectWorld w;
  for (const uint16_t id : {kRingNext, kRingAcross, kRingPrevious})
    w.addBuff(buffRecord(id, 0));
  w.addBuff(buffRecord(kRingSelf, 236));
  RingRun run;
  for (int32_t i = 0; i < kChars; ++i) {
    CEffectChr& c = w.add(static_cast<uint16_t>(300 + i));
    c.onMain = ringMain;
    c.onLate = ringLate;
    c.context = &run;
    run.keys.push_back(c.getKey());
  }
  RecordingPool pool(RecordingPool::Mode::Workers, 4);
  ASSERT_TRUE(pool.initialized());
  std::vector<ChrPushOut> pushes;
  int32_t leftPending = 0;
  for (run.frame = 1; run.frame <= kFrames; ++run.frame) {
    pool.clear();
    runChrFrame(w.manager, &pool, w.chars, run.frame, &pushes);
    for (const auto& c : w.chars)
      leftPending += c->pendingCount();
  }
  EXPECT_EQ(run.stale.load(), 0);
  EXPECT_EQ(leftPending, 0);
  for (int32_t i = 0; i < kChars; ++i) {
    const CEffectChr& c = *w.chars[static_cast<size_t>(i)];
    const uint32_t next = run.keys[static_cast<size_t>((i + 1) % kChars)];
    const uint32_t previous = run.keys[static_cast<size_t>((i + kChars - 1) % kChars)];
    const uint32_t across = run.keys[static_cast<size_t>((i + kChars / 2) % kChars)];
    ASSERT_NE(c.buff.findById(kRingNext, previous), nullptr) << i;
    EXPECT_EQ(c.buff.findById(kRingNext, previous)->value, static_cast<float>(kFrames));
    EXPECT_EQ(c.buff.findById(kRingPrevious, next)->value, static_cast<float>(kFrames));
    EXPECT_EQ(c.buff.findById(kRingAcross, across)->value, static_cast<float>(kFrames));
    EXPECT_EQ(c.buff.count(0), 4) << "refreshed in place, never held twice";
  }
}

// ---- Buff skill chains: the back-attack hook and the avoid skills ------------------------------------------

// Three consecutive chain skills 20600-20602, each giving the buff of its own
// id to its user; a buff of type 237 (which sets condition 237) given by the
// first names the chain.
class BuffSkillChains : public ChrEffects {
protected:
  static constexpr uint16_t kChainFirst = 20600, kBackBuff = 30237;
  void SetUp() override {
    ChrEffects::SetUp();
    w.addBuff(buffRecord(kBackBuff, 237));
    for (uint16_t id = kChainFirst; id < kChainFirst + 3; ++id) {
      w.addBuff(buffRecord(id, 0));
      EffectSkill chain;
      chain.id = id;
      chain.effects[0] = id;
      chain.effectFlags[0] = 0x10;  // applies to the user itself
      w.addSkill(chain);
    }
    attacker = &w.add(1);
    target = &w.add(2);
    target->position = float4{0.0f, 0.0f, 0.0f, 0.0f};
    target->yaw = 0.0f;
    attacker->position = float4{0.0f, 0.0f, -2.0f, 0.0f};  // straight behind the target
    CChrBuff::AddRequest back;
    back.effectId = kBackBuff;
    back.skillId = kChainFirst;
    ASSERT_TRUE(attacker->buff.add(back, attacker, attacker));
  }
  // Which chain skills' buffs the attacker holds.
  std::string held() const {
    std::string s;
    for (uint16_t id = kChainFirst + 1; id < kChainFirst + 3; ++id)
      s += attacker->buff.findById(id) != nullptr ? '1' : '0';
    return s;
  }
  void hit(bool counterOnly) {
    DAMAGE_INFO r;
    r.attackerKey = attacker->getKey();
    r.defenderKey = target->getKey();
    w.manager.onChrHit(target, &r, 10, attacker, true, counterOnly);
    attacker->flushPendingEffects();
  }
  CEffectChr* attacker = nullptr;
  CEffectChr* target = nullptr;
};

TEST_F(BuffSkillChains, EachBackAttackAppliesTheNextUnheldSkillOfTheChain) {
  hit(false);
  EXPECT_EQ(held(), "10");
  hit(false);
  EXPECT_EQ(held(), "11");
  hit(false);  // every skill of the chain held: nothing more
  EXPECT_EQ(held(), "11");
  EXPECT_EQ(attacker->buff.count(0), 3);
}

TEST_F(BuffSkillChains, TheChainNeedsABackHit) {
  struct Case {
    const char* name;
    float attackerZ;
    bool counterOnly;
  };
  const Case cases[] = {
      {"in front", 2.0f, false},
      {"at the side", 0.0f, false},
      {"a counter-only hit", -2.0f, true},
  };
  for (const Case& c : cases) {
    attacker->position = float4{c.attackerZ == 0.0f ? 2.0f : 0.0f, 0.0f, c.attackerZ, 0.0f};
    hit(c.counterOnly);
    EXPECT_EQ(held(), "00") << c.name;
  }
}

TEST_F(BuffSkillChains, TheAvoidFormAppliesEveryUnheldSkillAtOnce) {
  attacker->applyBuffSkillChains(237, 4, false);
  attacker->flushPendingEffects();
  EXPECT_EQ(held(), "11");
}

// ---- The effects scenario -------------------------------------------------------------------------------------

TEST(ChrEffectsScenario, TwoSidesExchangeBuffsThroughThePendingLists) {
  char* text = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&text, &size);
  ASSERT_NE(out, nullptr);
  const int32_t result = runEffectsScenario(4, 6, out);
  std::fclose(out);
  const std::string printed(text, size);
  std::free(text);
  EXPECT_EQ(result, 0);
  EXPECT_NE(printed.find("frame 1 pending"), std::string::npos) << printed;
  EXPECT_NE(printed.find("frame 1 flushed"), std::string::npos) << printed;
  EXPECT_NE(printed.find("side 2"), std::string::npos) << printed;
  EXPECT_EQ(printed.find("mismatch"), std::string::npos) << printed;
  EXPECT_NE(runEffectsScenario(0, 6, nullptr), 0);
  EXPECT_NE(runEffectsScenario(65, 6, nullptr), 0);
}

} // namespace
