// Parameter revisions: the revision rule, lookups by id, condition-carried
// ids, the exemptions of getRevisedValue, the conditional queries, the best
// team member and the skill-style revisions.
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "game/battle/skill_data.h"
#include "game/battle/testsupport/skill_record.h"
#include "game/character/chr_base.h"
#include "game/character/chr_manager.h"
#include "game/character/chr_team.h"
#include "game/character/testsupport/test_chr.h"

namespace {

CHR_PARAM_REVISE_ENTRY entry(float value, float percent) {
  CHR_PARAM_REVISE_ENTRY e{};
  e.pair[0] = {value, percent};
  return e;
}

// A character whose skill in use a test sets.
class ReviseChr final : public CSelfHeldTestChr {
public:
  explicit ReviseChr(uint16_t charaId) : CSelfHeldTestChr(charaId) {}
  int32_t getActionSkillId() const override { return actionSkill; }
  // Writes the entry of id into a layer of the revision set.
  ReviseChr& revise(int32_t id, const CHR_PARAM_REVISE_ENTRY& e, int32_t layer = 0) {
    *param.param.revise.entry(layer, id) = e;
    return *this;
  }
  int32_t actionSkill = 0;
};

class LockController final : public CChrControllerBase {
public:
  bool overridesChangeLock() const override { return overrideLock; }
  bool overrideLock = false;
};

class Revisions : public ::testing::Test {
protected:
  void SetUp() override { chr = std::make_unique<ReviseChr>(40); }
  CSkillDataRegistry skills;
  CSkillDataScope scope{&skills};
  std::unique_ptr<ReviseChr> chr;
};

TEST(RevisionRule, AppliesValueThenPercentInDoublePrecision) {
  struct Case {
    float base, value, percent, expected;
  };
  const Case cases[] = {
      {100.0f, 10.0f, 20.0f, 132.0f},
      {-100.0f, 10.0f, 20.0f, -72.0f},  // a negative sum moves toward zero
      {-100.0f, 10.0f, -20.0f, -108.0f},
      {50.0f, 0.0f, -150.0f, 0.0f},      // below -100: zero whatever the base
      {-7.0f, 3.0f, -150.0f, 0.0f},
      {40.0f, 0.0f, -100.0f, 0.0f},
  };
  for (const Case& k : cases)
    EXPECT_EQ(applyRevision(k.base, RevisionPair{k.value, k.percent}), k.expected) << k.base << " " << k.percent;
  // The sum and the percent are taken in double precision and rounded once.
  const double w = static_cast<double>(0.2f) + static_cast<double>(16777215.0f);
  EXPECT_EQ(applyRevision(16777215.0f, RevisionPair{0.2f, 0.5f}), static_cast<float>(w + w * 0.5 * 0.01));
}

TEST(ConditionRevisionTables, FindTheIndexOfEveryCarriedId) {
  struct Case {
    int32_t revisionId, index;
  };
  for (const Case k : {Case{274, 0}, Case{308, 24}, Case{284, 25}, Case{311, 45}, Case{266, 46}, Case{264, 47},
                       Case{303, 21}, Case{312, -1}, Case{313, -1}, Case{0, -1}, Case{-1, -1}, Case{314, -1},
                       Case{290, -1}})
    EXPECT_EQ(findConditionRevisionIndex(k.revisionId), k.index) << k.revisionId;
  // Every pair whose id is looked up finds its own index again.
  int32_t carried = 0;
  for (int32_t i = 0; i < 50; ++i) {
    const int32_t condition = getConditionOfRevisionIndex(i);
    ASSERT_GE(condition, 161);
    for (int32_t id = 0; id < 312; ++id)
      if (findConditionRevisionIndex(id) == i)
        ++carried;
  }
  EXPECT_EQ(carried, 50 - 12);  // 12 pairs name 312 or 313
  EXPECT_EQ(getConditionOfRevisionIndex(47), 271);
  EXPECT_EQ(getConditionOfRevisionIndex(50), -1);
  EXPECT_EQ(getConditionOfRevisionIndex(-1), -1);
}

TEST(ReviseEntryListTest, ARepeatedIdTakesTheLastEntryForEveryListing) {
  ReviseEntryList<3> list;
  list.add(306, entry(1.0f, 0.0f));
  list.add(7, entry(2.0f, 0.0f));
  list.add(306, entry(5.0f, 0.0f));
  ASSERT_EQ(list.count, 3);
  EXPECT_EQ(list.items[0].entry.pair[0].value, 5.0f);
  EXPECT_EQ(list.items[2].entry.pair[0].value, 5.0f);
  EXPECT_EQ(calcParamRevision(list.items, list.count, nullptr).value, 12.0f);
  list.add(400, entry(1.0f, 0.0f));  // full: ignored
  EXPECT_EQ(list.count, 3);
  ReviseEntryList<2> clamped;
  clamped.add(400, entry(1.0f, 0.0f));
  EXPECT_EQ(clamped.items[0].id, 311);
}

TEST_F(Revisions, LookupSumsTheLayersAndCarriedIdsReadTheConditionEntries) {
  chr->revise(40, entry(4.0f, 10.0f), 0).revise(40, entry(6.0f, 0.0f), 3).revise(40, entry(0.0f, 10.0f), 10);
  EXPECT_EQ(chr->getReviseValue(40).pair[0].value, 10.0f);
  EXPECT_EQ(chr->getReviseValue(40).pair[0].percent, 20.0f);
  EXPECT_EQ(chr->getRevisedValue(100.0f, 40), 132.0f);
  // 274 is carried by condition 161: the revision set's entry never counts.
  chr->revise(274, entry(50.0f, 0.0f));
  chr->setCondition(161);
  EXPECT_EQ(chr->getReviseValue(274).pair[0].value, 0.0f);
  EXPECT_EQ(chr->getRevisedValue(100.0f, 274), 100.0f);
  // The buff entry of the id still adds to it.
  chr->buff.entryActive = true;
  chr->buff.entry.set(274, entry(5.0f, 0.0f));
  EXPECT_EQ(chr->getRevisedValue(100.0f, 274), 105.0f);
  // Ids above 311 read the set's entry 311, although 311 itself is carried by condition 269.
  chr->revise(311, entry(1.0f, 0.0f));
  EXPECT_EQ(chr->getRevisedPair(400, 0.0f).value, 1.0f);
  EXPECT_EQ(chr->getRevisedPair(311, 0.0f).value, 0.0f);
}

TEST_F(Revisions, ExemptionsOfGetRevisedValue) {
  for (const int32_t id : {48, 49, 58, 59, 85, 86})
    chr->revise(id, entry(10.0f, 0.0f));
  SkillRecord().flags(SkillField::kFlagReviseExempt).addTo(skills, 900);
  SkillRecord().addTo(skills, 901);
  struct Case {
    const char* name;
    uint8_t noRevision;
    int32_t skill;
    bool playing;
    int32_t id;
    float expected;
  };
  const Case cases[] = {
      {"plain", 0, 0, false, 58, 110.0f},
      {"no-revision byte, 58", 1, 0, false, 58, 100.0f},
      {"no-revision byte, 59", 1, 0, false, 59, 100.0f},
      {"no-revision byte, 48", 1, 0, false, 48, 110.0f},
      {"flag 16, 48", 0, 900, false, 48, 100.0f},
      {"flag 16, 58", 0, 900, false, 58, 100.0f},
      {"flag 16, 85", 0, 900, false, 85, 100.0f},
      {"flag 16, 86", 0, 900, false, 86, 100.0f},
      {"flag 16, 49", 0, 900, false, 49, 110.0f},
      {"flag 16, 59", 0, 900, false, 59, 110.0f},
      {"unflagged skill, 48", 0, 901, false, 48, 110.0f},
      {"playing, 85", 0, 0, true, 85, 100.0f},
      {"playing, 86", 0, 901, true, 86, 100.0f},
      {"playing, 48", 0, 0, true, 48, 110.0f},
  };
  for (const Case& k : cases) {
    chr->noRevision = k.noRevision;
    chr->actionSkill = k.skill;
    chr->skillAction.playing = k.playing;
    EXPECT_EQ(chr->getRevisedValue(100.0f, k.id), k.expected) << k.name;
  }
}

TEST_F(Revisions, ConditionalQueriesCountOnlyTheRowsThatHold) {
  using Query = float (CChrBase::*)(float) const;
  struct Case {
    const char* name;
    Query query;
    int32_t condition;  // -1: always
    int32_t id;
  };
  const Case cases[] = {
      {"leader exp", &CChrBase::reviseLeaderExpGain, 156, 99},
      {"own exp", &CChrBase::reviseOwnExpGain, 157, 100},
      {"controller A", &CChrBase::reviseControllerValueA, 255, 121},
      {"controller B", &CChrBase::reviseControllerValueB, 293, 149},
      {"buff effect", &CChrBase::reviseBuffEffectValue, 198, 104},
      {"buff effect 105", &CChrBase::reviseBuffEffectValue, 262, 105},
      {"buff effect 2", &CChrBase::reviseBuffEffectValue2, 262, 105},
      {"holy charge", &CChrBase::reviseHolyChargeValue, 197, 103},
      {"party collab", &CChrBase::revisePartyCollabValue, 222, 112},
      {"allied A 55", &CChrBase::reviseAlliedValueA, -1, 55},
      {"allied B 97", &CChrBase::reviseAlliedValueB, -1, 97},
  };
  for (const Case& k : cases) {
    chr = std::make_unique<ReviseChr>(40);
    chr->revise(k.id, entry(10.0f, 50.0f));
    const float expected = k.condition < 0 ? 165.0f : 100.0f;
    EXPECT_EQ((chr.get()->*k.query)(100.0f), expected) << k.name << " without the condition";
    if (k.condition >= 0) {
      chr->setCondition(k.condition);
      EXPECT_EQ((chr.get()->*k.query)(100.0f), 165.0f) << k.name;
    }
  }
  // Two rows that hold add up.
  chr = std::make_unique<ReviseChr>(40);
  chr->revise(104, entry(10.0f, 0.0f)).revise(105, entry(5.0f, 0.0f));
  chr->setCondition(198);
  chr->setCondition(262);
  EXPECT_EQ(chr->reviseBuffEffectValue(100.0f), 115.0f);
  // The buff entry joins only with a listed id.
  chr->buff.entryActive = true;
  chr->buff.entry.set(99, entry(7.0f, 0.0f));
  EXPECT_EQ(chr->reviseLeaderExpGain(100.0f), 100.0f);
  chr->setCondition(156);
  EXPECT_EQ(chr->reviseLeaderExpGain(100.0f), 107.0f);
}

TEST_F(Revisions, SkillValuesTakeTheSkillsRevisionGroups) {
  chr->revise(63, entry(10.0f, 0.0f)).revise(122, entry(1.0f, 0.0f));
  chr->revise(63, entry(0.0f, 150.0f), 1);  // the total clamps each layer sum to 100 percent
  SkillRecord().flags(SkillField::kFlagReviseGroupA).addTo(skills, 700);
  SkillRecord().addTo(skills, 701);
  EXPECT_EQ(chr->calcSkillValue(100.0f, 700), 100.0f);
  chr->setCondition(104);
  EXPECT_EQ(chr->calcSkillValue(100.0f, 701), 220.0f);
  chr->setCondition(256);
  EXPECT_EQ(chr->calcSkillValue(100.0f, 701), 220.0f);
  EXPECT_EQ(chr->calcSkillValue(100.0f, 700), 222.0f);
  // Null (and id 0): the skill in use.
  chr->actionSkill = 700;
  EXPECT_EQ(chr->calcSkillValue(100.0f, static_cast<const SKILL_DATA*>(nullptr)), 222.0f);
  EXPECT_EQ(chr->calcSkillValue(100.0f, 0), 222.0f);
}

TEST_F(Revisions, PartyValuesAndTheRevisionModeFlag) {
  // 295 is carried by condition 190: its buff entry shows whether it was listed.
  chr->revise(53, entry(2.0f, 0.0f));
  chr->buff.entryActive = true;
  chr->buff.entry.set(295, entry(0.0f, 10.0f));
  uint8_t used = 9;
  EXPECT_EQ(chr->calcWithTempReviseSet(100.0f, &used), 102.0f);
  EXPECT_EQ(used, 0);
  chr->revisionMode = 4;
  EXPECT_FLOAT_EQ(chr->calcWithTempReviseSet(100.0f, &used), 112.2f);
  EXPECT_EQ(used, 1);
  EXPECT_FLOAT_EQ(chr->calcWithTempReviseSet(100.0f, nullptr), 112.2f);
}

class RevisionTeam : public Revisions {
protected:
  void SetUp() override {
    Revisions::SetUp();
    previous = CTeamManager::install(&teams);
    for (uint16_t i = 0; i < 3; ++i) {
      members[i] = std::make_unique<ReviseChr>(static_cast<uint16_t>(50 + i));
      ASSERT_TRUE(manager.insertChr(members[i].get()));
      team.addMember(members[i]->handle());
      members[i]->teamId = 9;
    }
    team.id = 9;
    ASSERT_TRUE(teams.registerTeam(&team));
  }
  void TearDown() override {
    teams.unregisterTeam(&team);
    for (auto& m : members)
      manager.removeChr(m.get());
    CTeamManager::install(previous);
  }
  CTeamManager teams;
  CTeamManager* previous = nullptr;
  CTeamBase team;
  CChrManagerCm manager;
  std::unique_ptr<ReviseChr> members[3];
};

TEST_F(RevisionTeam, TheBestMemberEntryIsTheOneGivingTheLargestResult) {
  members[0]->revise(7, entry(5.0f, 0.0f));
  members[1]->revise(7, entry(0.0f, 30.0f));
  members[2]->revise(7, entry(50.0f, 0.0f));  // largest, but without the condition
  bool found = true;
  CHR_PARAM_REVISE_ENTRY best = members[0]->findBestTeamRevision(100.0f, 7, 10, &found);
  EXPECT_FALSE(found);
  EXPECT_EQ(best.pair[0].value, 0.0f);
  members[0]->setCondition(10);
  members[1]->setCondition(10);
  best = members[2]->findBestTeamRevision(100.0f, 7, 10, &found);
  EXPECT_TRUE(found);
  EXPECT_EQ(best.pair[0].percent, 30.0f);  // 130 beats 105
  // On a negative base the percent pulls toward zero: -70 beats -95.
  best = members[2]->findBestTeamRevision(-100.0f, 7, 10, &found);
  EXPECT_EQ(best.pair[0].percent, 30.0f);
  members[1]->revise(7, entry(0.0f, -30.0f));  // -130 and 70: the flat entry
  best = members[2]->findBestTeamRevision(-100.0f, 7, 10, &found);
  EXPECT_EQ(best.pair[0].value, 5.0f);
  // No member improves on the base: the default entry.
  members[0]->revise(7, entry(-5.0f, 0.0f));
  members[1]->revise(7, entry(0.0f, -30.0f));
  best = members[2]->findBestTeamRevision(100.0f, 7, 10, &found);
  EXPECT_TRUE(found);
  EXPECT_EQ(best.pair[0].value, 0.0f);
  EXPECT_EQ(best.pair[0].percent, 0.0f);
}

TEST_F(Revisions, TheBestMemberWithoutATeamIsTheCharacterItself) {
  chr->revise(7, entry(5.0f, 0.0f));
  bool found = false;
  EXPECT_EQ(chr->findBestTeamRevision(100.0f, 7, 10, &found).pair[0].value, 0.0f);
  EXPECT_FALSE(found);
  chr->setCondition(10);
  EXPECT_EQ(chr->findBestTeamRevision(100.0f, 7, 10, &found).pair[0].value, 5.0f);
  EXPECT_TRUE(found);
  // The team buff value always lists 47.
  chr->revise(47, entry(3.0f, 0.0f));
  EXPECT_EQ(chr->reviseTeamBuffValue(100.0f), 103.0f);
}

TEST_F(Revisions, SkillStyleRevisions) {
  chr->revise(212, entry(1.0f, 0.0f)).revise(213, entry(10.0f, 0.0f)).revise(215, entry(0.0f, 50.0f));
  const SKILL_DATA* groupA = SkillRecord().skillClass(1).type(2).addTo(skills, 800);
  const SKILL_DATA* other = SkillRecord().skillClass(1).type(3).addTo(skills, 801);
  SkillRecord().flags(SkillField::kFlagReviseExempt).addTo(skills, 802);
  const SKILL_DATA* linking = SkillRecord().skillClass(1).type(2).linkedEntries({801, 802}).addTo(skills, 803);
  EXPECT_EQ(chr->reviseBySkillStyle(100.0f, nullptr), 100.0f);
  EXPECT_EQ(chr->reviseBySkillStyle(100.0f, other), 100.0f);
  EXPECT_EQ(chr->reviseBySkillStyle(100.0f, groupA), 110.0f);  // style 0 has no id
  chr->weaponStyle = 2;
  EXPECT_EQ(chr->reviseBySkillStyle(100.0f, groupA), 165.0f);
  chr->weaponStyle = 3;
  EXPECT_EQ(chr->reviseBySkillStyle(100.0f, groupA), 110.0f);
  // A linked skill exempt from revisions: only 212.
  EXPECT_EQ(chr->reviseBySkillStyle(100.0f, linking), 101.0f);
}

TEST_F(Revisions, ChangeLockFollowsCondition171UnlessTheControllerOverrides) {
  EXPECT_FALSE(chr->isChangeLocked());
  chr->setCondition(171);
  EXPECT_TRUE(chr->isChangeLocked());
  LockController controller;
  chr->controller = &controller;
  EXPECT_TRUE(chr->isChangeLocked());
  controller.overrideLock = true;
  EXPECT_FALSE(chr->isChangeLocked());
  chr->controller = nullptr;
}

} // namespace
