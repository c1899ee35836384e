#include "game/character/chr_party_query.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "game/character/chr_party.h"
#include "game/character/chr_team.h"
#include "game/character/testsupport/test_chr.h"
#include "game/event/script_globals.h"

namespace {

constexpr uint8_t kDown = 7;

// A party record with the given members and a manager holding one character
// for each chara id asked for; teams through a world team manager.
class PartyQuery : public ::testing::Test {
protected:
  void SetUp() override { previousTeams = CTeamManager::install(&teams); }
  void TearDown() override {
    for (auto& c : chrs)
      manager.removeChr(c.get());
    CTeamManager::install(previousTeams);
  }
  CSelfHeldTestChr* add(uint16_t charaId, int64_t hp = 100) {
    chrs.push_back(std::make_unique<CSelfHeldTestChr>(charaId));
    CSelfHeldTestChr* c = chrs.back().get();
    c->param.param.hp = hp;
    EXPECT_TRUE(manager.insertChr(c));
    return c;
  }
  void setParty(uint16_t mainId, std::initializer_list<uint16_t> members, uint8_t operatedSlot) {
    CHR_PARTY_DATA& p = party.party();
    p = CHR_PARTY_DATA{};
    p.side = CChrBase::kSideParty;
    p.mainId = mainId;
    p.mainSlot = -1;
    int32_t slot = 0;
    for (uint16_t id : members)
      p.members[slot++] = id;
    p.operatedSlot = operatedSlot;
  }

  ScopedPlayerParty party{{}};
  CTeamManager teams;
  CTeamManager* previousTeams = nullptr;
  CChrManagerCm manager;
  std::vector<std::unique_ptr<CSelfHeldTestChr>> chrs;
};

TEST(SideRelation, PlayerControllerPartyRecordAndNoRecord) {
  CSelfHeldTestChr chr(5);
  CChrControllerBase player(CChrControllerBase::kKindPlayer);
  CChrControllerBase npc(CChrControllerBase::kKindNpc);
  struct Case {
    bool withRecord;
    int32_t partySide;
    int32_t side;
    CChrControllerBase* controller;
    int32_t relation;
  };
  const Case cases[] = {
      {false, 0, 0, nullptr, 1},  {false, 0, 1, nullptr, 2}, {false, 0, 3, &npc, 2},
      {false, 0, 3, &player, 1},  {true, 4, 4, nullptr, 1},  {true, 4, 0, nullptr, 2},
      {true, 4, 2, &player, 1},   {true, 4, 2, &npc, 2},
  };
  for (const Case& c : cases) {
    std::unique_ptr<ScopedPlayerParty> scope;
    if (c.withRecord) {
      scope = std::make_unique<ScopedPlayerParty>(std::initializer_list<uint16_t>{});
      scope->party().side = static_cast<uint8_t>(c.partySide);
    }
    chr.side = c.side;
    chr.controller = c.controller;
    EXPECT_EQ(chr.getSideRelation(0), c.relation) << c.withRecord << " " << c.side;
  }
  chr.controller = nullptr;
}

TEST_F(PartyQuery, OperatedMemberSkipsTheDownAndTheLeaving) {
  setParty(1, {2, 3}, 0);
  EXPECT_EQ(manager.getOperatedMemberChr(), nullptr);  // no character yet
  add(1);
  CSelfHeldTestChr* two = add(2);
  EXPECT_EQ(manager.getOperatedMemberChr(), two);
  EXPECT_EQ(manager.findOperatedChr(), two);
  two->mainStatus.reserved = StatusSet::make(9, 0);
  EXPECT_EQ(manager.getOperatedMemberChr(), nullptr);
  two->mainStatus.reserved.word = StatusSet::kNoReservationWord;
  two->mainStatus.setStatusSet(StatusSet::make(kDown, 0));
  EXPECT_EQ(manager.getOperatedMemberChr(), nullptr);
  EXPECT_EQ(manager.findOperatedChr(), two);  // no state test
}

TEST_F(PartyQuery, OperatedMemberHandleNeedsAPlayerAndSkipsTheDrivenCharacter) {
  setParty(1, {2, 3}, 0);
  CSelfHeldTestChr* one = add(1);
  CSelfHeldTestChr* two = add(2);
  CChrControllerBase player(CChrControllerBase::kKindPlayer);
  struct Case {
    const char* name;
    bool playerExists;
    bool operatedDriven;  // the operated chara itself is driven by the player controller
    CChrBase* expected;
  };
  const Case cases[] = {
      {"no local player: empty", false, false, nullptr},
      {"the operated member", true, false, two},
      {"driven by the player controller: skipped", true, true, nullptr},
  };
  for (const Case& c : cases) {
    manager.setKeptHandle(CChrManagerCm::kHandleOperated, one->handle());  // a stale handle is replaced
    manager.setPlayer(c.playerExists ? one : nullptr);
    two->controller = c.operatedDriven ? &player : nullptr;
    manager.updateOperatedMemberHandle();
    EXPECT_EQ(manager.getOperatedChr(), c.expected) << c.name;
  }
  two->controller = nullptr;
  manager.setPlayer(nullptr);
}

TEST_F(PartyQuery, NextOperatedMemberWrapsAndSkips) {
  struct Case {
    std::vector<uint16_t> members;  // slots 0..6 (slot 0 holds the main character)
    uint8_t operatedSlot;
    int32_t direction;
    std::vector<uint16_t> downIds;
    uint16_t expected;  // 0: none
  };
  const std::vector<Case> cases = {
      {{1, 2, 3, 0, 0, 0, 8}, 6, 1, {}, 1},     // slot 6 forward looks at slot 0 next
      {{1, 2, 3, 0, 0, 0, 8}, 0, 0, {}, 8},     // backward wraps to slot 6
      {{1, 2, 3, 0, 0, 0, 8}, 1, 1, {3}, 8},    // a down member is skipped
      {{1, 0, 0, 0, 0, 0, 0}, 0, 1, {}, 0},     // only the main character: none
      {{1, 2, 0, 0, 0, 0, 0}, 0, 1, {2, 1}, 0}, // every member down: none
  };
  for (const Case& c : cases) {
    for (auto& chr : chrs)
      manager.removeChr(chr.get());
    chrs.clear();
    CHR_PARTY_DATA& p = party.party();
    p = CHR_PARTY_DATA{};
    p.mainId = 1;
    p.mainSlot = 0;
    for (size_t i = 0; i < c.members.size(); ++i) {
      p.members[i] = c.members[i];
      if (c.members[i] != 0) {
        CSelfHeldTestChr* chr = add(c.members[i]);
        for (uint16_t d : c.downIds)
          if (d == c.members[i])
            chr->mainStatus.setStatusSet(StatusSet::make(kDown, 0));
      }
    }
    p.operatedSlot = c.operatedSlot;
    const CChrBase* next = manager.selectNextOperatedMember(c.direction);
    EXPECT_EQ(next != nullptr ? CChrKey{next->getKey()}.charaId() : 0, c.expected) << int(c.operatedSlot);
  }
  manager.singleCompanion = 1;
  EXPECT_EQ(manager.selectNextOperatedMember(1), nullptr);
}

TEST_F(PartyQuery, SlotChangeMakesTheSlotOperated) {
  setParty(1, {2, 3}, 0);
  CSelfHeldTestChr* three = add(3);
  manager.onPartySlotChanged(three);
  EXPECT_EQ(party.party().operatedSlot, 1);
  CSelfHeldTestChr* stranger = add(40);
  manager.onPartySlotChanged(stranger);
  EXPECT_EQ(party.party().operatedSlot, 1);
}

TEST_F(PartyQuery, AllDownWhenNobodyStands) {
  setParty(1, {2}, 0);
  EXPECT_TRUE(isPartyAllDown(&manager));  // no character exists at all
  CSelfHeldTestChr* one = add(1);
  CSelfHeldTestChr* two = add(2);
  EXPECT_FALSE(isPartyAllDown(&manager));
  one->mainStatus.setStatusSet(StatusSet::make(kDown, 0));
  EXPECT_FALSE(isPartyAllDown(&manager));
  two->mainStatus.reserved = StatusSet::make(kDown, 0);
  EXPECT_TRUE(isPartyAllDown(&manager));
}

TEST_F(PartyQuery, PartyKeysAndIndexedPartyCharacters) {
  setParty(1, {2, 3}, 0);
  uint32_t keys[8] = {};
  ASSERT_EQ(collectPartyMemberKeys(&manager, keys, 8, false), 3);
  EXPECT_EQ(keys[0], 1u << 16);
  EXPECT_EQ(keys[2], 3u << 16);
  EXPECT_EQ(collectPartyMemberKeys(&manager, keys, 8, true), 2);
  EXPECT_EQ(collectPartyMemberKeys(&manager, keys, 1, false), 1);
  manager.singleCompanion = 1;
  ASSERT_EQ(collectPartyMemberKeys(&manager, keys, 8, true), 1);
  EXPECT_EQ(keys[0], 2u << 16);  // only the operated member

  add(1);
  add(3);
  add(50);
  manager.rebuildIndex();
  CChrBase* out[1] = {};
  EXPECT_EQ(collectLocalPartyChrs(&manager, out, 1), 2);  // found two, room for one
  EXPECT_EQ(CChrKey{out[0]->getKey()}.charaId(), 1);
}

TEST_F(PartyQuery, LowestHpAllyTakesZeroHpOnlyWithoutAnother) {
  CSelfHeldTestChr* self = add(1, 10);
  CSelfHeldTestChr* dead = add(2, 0);
  CSelfHeldTestChr* low = add(3, 40);
  CSelfHeldTestChr* high = add(4, 90);
  CTeamBase team;
  team.id = 9;
  ASSERT_TRUE(teams.registerTeam(&team));
  for (CSelfHeldTestChr* c : {self, dead, high, low}) {
    c->teamId = 9;
    team.addMember(c->handle());
  }
  EXPECT_EQ(findLowestHpAlly(self), low);  // the caller's own lower HP does not count
  low->param.param.hp = 0;
  high->param.param.hp = 0;
  EXPECT_EQ(findLowestHpAlly(self), dead);  // nobody above 0: the first member seen
  self->remote = true;
  EXPECT_EQ(findLowestHpAlly(self), nullptr);
  EXPECT_EQ(findLowestHpAlly(nullptr), nullptr);
  teams.unregisterTeam(&team);
}

TEST_F(PartyQuery, GatherWarpsTheTeamToTheMember) {
  setParty(1, {2}, 0);
  CSelfHeldTestChr* hero = add(1);
  CSelfHeldTestChr* ally = add(2);
  CSelfHeldTestChr* third = add(3);
  manager.setPlayer(hero);
  CTeamBase team;
  team.id = 4;
  ASSERT_TRUE(teams.registerTeam(&team));
  for (CSelfHeldTestChr* c : {hero, ally, third}) {
    c->teamId = 4;
    team.addMember(c->handle());
  }
  ally->position = float4{5.0f, 1.0f, -2.0f, 0.0f};
  ally->yaw = 0.5f;
  gatherTeamAtMember(&manager, 0x00FF0000u);  // no member with that key: nothing moves
  EXPECT_EQ(hero->position.x, 0.0f);
  gatherTeamAtMember(&manager, ally->getKey());
  for (CSelfHeldTestChr* c : {hero, third}) {
    EXPECT_FLOAT_EQ(c->position.x, 5.0f);
    EXPECT_FLOAT_EQ(c->position.z, -2.0f);
    EXPECT_FLOAT_EQ(c->yaw, 0.5f);
  }
  teams.unregisterTeam(&team);
}

TEST(ActionGates, KindsAndStoryProgress) {
  EXPECT_EQ(getActionGateKind(168), 1);
  EXPECT_EQ(getActionGateKind(169), 5);
  EXPECT_EQ(getActionGateKind(170), 0);
  struct Case {
    int32_t kind;
    int32_t global1;
    bool flag1053;
    bool flag1054;
    bool open;
  };
  const Case cases[] = {
      {1, 50, false, false, true},   {1, 51, false, false, false}, {1, 51, false, true, true},
      {5, 499, false, false, true},  {5, 500, false, false, false}, {5, 500, true, false, true},
      {5, 500, false, true, false},  {2, 0, true, true, false},
  };
  for (const Case& c : cases) {
    setScriptVar(1, c.global1);
    setScriptFlag(1053, c.flag1053);
    setScriptFlag(1054, c.flag1054);
    EXPECT_EQ(isActionGateOpen(c.kind), c.open) << c.kind << " " << c.global1;
  }
  setScriptVar(1, 0);
  setScriptFlag(1053, false);
  setScriptFlag(1054, false);
}

} // namespace
