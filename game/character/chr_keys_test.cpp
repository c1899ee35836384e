#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "game/character/chr_manager.h"
#include "game/character/chr_static.h"
#include "game/character/testsupport/test_chr.h"
#include "game/online/net_matching.h"

namespace {

class KeyChr final : public CChrBase {
public:
  KeyChr(CChrBase** cell, uint32_t key) {
    holderCell = cell;
    *cell = this;
    setKeyDefault(key);
    if (CChrStatic* table = CChrStatic::instance()) {
      m_slot = table->registerChr(this, key, static_cast<int32_t>(key & 0xFF));
      serial = m_slot >= 0 ? table->handleSerial(m_slot) : -1;
    }
  }
  ~KeyChr() override {
    joinJob();
    if (CChrStatic* table = CChrStatic::instance(); table != nullptr && m_slot >= 0)
      if (const CChrStaticSlot* s = table->slot(m_slot); s != nullptr && s->chr == this)
        table->releaseChr(m_slot, s->serial);
    *holderCell = nullptr;
  }
  ChrHandle handle() const { return ChrHandle{holderCell, {serial}}; }
  void detachFromCarrier() override { ++detaches; }
  int32_t detaches = 0;

private:
  int32_t m_slot = -1;
};

// A controller that records its target and, at its removal hook, which of the
// character's handles are already empty.
class RecordingController final : public CChrControllerBase {
public:
  explicit RecordingController(int32_t kind) : CChrControllerBase(kind) {}
  void setTarget(const ChrHandle& handle, int32_t flag) override {
    target = handle;
    targetFlag = flag;
    ++targetSets;
  }
  void onRemoved(CChrBase* removed, int32_t index) override {
    removedIndex = index;
    lockOnEmptyAtHook = owner->lockOnHandle.isEmpty();
    arrowSetAtHook = !owner->arrowDrawer.targets[0].isEmpty();
    skillTargetSetAtHook = !owner->skillTargetHandle.isEmpty();
    targetSetAtHook = owner->targetHandle.slot != nullptr && *owner->targetHandle.slot == removed;
  }
  bool queryTarget() const override { return answersTarget; }

  CChrBase* owner = nullptr;
  ChrHandle target;
  int32_t targetFlag = 99;
  int32_t targetSets = 0;
  int32_t removedIndex = -1;
  bool lockOnEmptyAtHook = false, arrowSetAtHook = false, skillTargetSetAtHook = false, targetSetAtHook = false;
  bool answersTarget = false;
};

class ChrKeys : public ::testing::Test {
protected:
  void SetUp() override { previousTeams = CTeamManager::install(&teams); }
  void TearDown() override {
    chars.clear();
    CTeamManager::install(previousTeams);
    setCmShareReadBlockPresent(true);
    *getCmShareDataForRead() = CmShareReadBlock{};
  }
  KeyChr& make(uint16_t charaId, uint8_t owner = 0, bool list = true) {
    chars.push_back(std::make_unique<KeyChr>(&cells[chars.size()], CChrKey::make(owner, 0, charaId).value));
    if (list) {
      EXPECT_TRUE(manager.insertChr(chars.back().get()));
    }
    return *chars.back();
  }

  CChrStatic table;
  CTeamManager teams;
  CTeamManager* previousTeams = nullptr;
  CChrManagerCm manager;
  CChrBase* cells[16] = {};
  std::vector<std::unique_ptr<KeyChr>> chars;
};

TEST_F(ChrKeys, TheListIsSortedByPriorityAndHitSetsFollowInsertAndRemove) {
  KeyChr& a = make(30);
  KeyChr& b = make(10);
  // a moved behind b: its index changed with the insert.
  EXPECT_EQ(manager.at(0), &b);
  EXPECT_EQ(b.managerIndex, 0);
  EXPECT_EQ(a.managerIndex, 1);
  EXPECT_EQ(b.selfHandle.get(), &b);
  EXPECT_EQ(b.buff.ownerHandle.get(), &b);
  EXPECT_EQ(b.attacked.selfHandle.get(), &b);

  // Insert at i into a set holding i and i + 1: i + 1 and i + 2, i clear.
  a.hitData(0).time = 5.0f;
  a.hitData(1).hitSet = 0b11u << 1;  // not live: left alone
  a.hitData(0).hitSet = 0b11u << 1;
  KeyChr& c = make(20);  // between b and a: index 1
  ASSERT_EQ(c.managerIndex, 1);
  EXPECT_EQ(a.hitData(0).hitSet, 0b11u << 2);
  EXPECT_EQ(a.hitData(1).hitSet, 0b11u << 1);

  // Remove i from a set holding i + 1 and 63: i, 62 and 63.
  a.hitData(0).hitSet = (1ull << 2) | (1ull << 63);
  manager.removeChr(&c);
  EXPECT_EQ(a.hitData(0).hitSet, (1ull << 1) | (1ull << 62) | (1ull << 63));
  EXPECT_EQ(a.managerIndex, 1);
  EXPECT_TRUE(c.selfHandle.isEmpty());
  EXPECT_EQ(c.managerIndex, -1);

  // At most 64 characters.
  CChrManagerCm full;
  std::vector<std::unique_ptr<CChrBase>> many;
  for (int32_t i = 0; i < CChrManagerCm::kMaxChrs + 1; ++i) {
    many.push_back(std::make_unique<CChrBase>());
    EXPECT_EQ(full.insertChr(many.back().get()), i < CChrManagerCm::kMaxChrs);
  }
}

TEST_F(ChrKeys, RemovalEmptiesEveryHandleNamingTheCharacterInOrder) {
  KeyChr& self = make(1);
  KeyChr& gone = make(2);
  KeyChr& other = make(3);
  RecordingController controller(CChrControllerBase::kKindNpc);
  controller.owner = &self;
  self.controller = &controller;
  const ChrHandle g = gone.handle();
  for (ChrHandle* h : {&self.replacementHandle, &self.reviverTarget, &self.chaseTargetHandle, &self.lookHandle,
                       &self.faceTarget.target, &self.pushedBy, &self.lastAttackerHandle, &self.lastHitterHandle,
                       &self.attackRecordHandles[0], &self.attackRecordHandles[1], &self.attackRecordHandles[2],
                       &self.attackRecordHandles[3], &self.lockOnHandle, &self.arrowDrawer.targets[0],
                       &self.summonedList.front, &self.skillTargetHandle, &self.attacked.attackerHandle,
                       &self.attacked.selfHandle, &self.targetHandle})
    *h = g;
  self.lookWeight = self.lookParam = 0.5f;
  self.gazeHandle = other.handle();  // the gaze names another character: it stays
  self.gazeWeight = 0.7f;
  self.lastAttackerValue = self.lastHitterValue = 9;
  self.attackRecordId = 12;
  self.summonedList.entries[0] = other.handle();
  self.summonedList.entries[1] = g;
  self.summonedList.entries[2] = other.handle();
  self.summonedList.count = 3;
  self.attachTargetBone.owner = &gone;
  self.arrowDrawer.targets[1] = g;
  self.arrowDrawer.modeWord = 2;
  self.aiUnit = new CAiTracer(false);
  self.aiUnit->mode = CAiTracer::kModeTracing;
  self.aiUnit->targetHandle = g;
  self.aiUnit->linkFollower(3, other.handle());
  self.aiUnit->linkFollower(3, g);

  manager.removeChr(&gone);

  // Handles 1-14 were empty at the controller's hook, 15-22 not yet.
  EXPECT_EQ(controller.removedIndex, 1);
  EXPECT_TRUE(controller.lockOnEmptyAtHook);
  EXPECT_TRUE(controller.arrowSetAtHook);
  EXPECT_TRUE(controller.skillTargetSetAtHook);
  EXPECT_TRUE(controller.targetSetAtHook);
  for (const ChrHandle* h : {&self.replacementHandle, &self.reviverTarget, &self.chaseTargetHandle, &self.lookHandle,
                             &self.faceTarget.target, &self.pushedBy, &self.lastAttackerHandle, &self.lastHitterHandle,
                             &self.attackRecordHandles[0], &self.attackRecordHandles[3], &self.lockOnHandle,
                             &self.summonedList.front, &self.skillTargetHandle, &self.attacked.attackerHandle,
                             &self.attacked.selfHandle, &self.targetHandle})
    EXPECT_TRUE(h->isEmpty());
  EXPECT_EQ(self.lookWeight, 0.0f);
  EXPECT_EQ(self.lookParam, 0.0f);
  EXPECT_EQ(self.gazeHandle.get(), &other);
  EXPECT_EQ(self.gazeWeight, 0.7f);
  EXPECT_EQ(self.lastAttackerValue, 0u);
  EXPECT_EQ(self.attackRecordId, -1);
  // The drawer resets for its first target; the second only in mode 1.
  EXPECT_EQ(self.arrowDrawer.resets, 1);
  EXPECT_EQ(self.summonedList.count, 2);
  EXPECT_EQ(self.summonedList.entries[1].get(), &other);
  EXPECT_EQ(self.detaches, 1);
  EXPECT_EQ(self.aiUnit->mode, CAiTracer::kModeIdle);
  EXPECT_EQ(self.aiUnit->entries[3].followerCount, 1);
  EXPECT_EQ(other.detaches, 0);
  self.controller = nullptr;
}

TEST_F(ChrKeys, TargetsByKeyFollowTheController) {
  KeyChr& chr = make(1);
  KeyChr& foe = make(7, 2);
  manager.rebuildIndex();
  // Without a controller the character keeps the handle itself.
  chr.setTargetByKey(foe.getKey());
  EXPECT_EQ(chr.getTarget(), &foe);
  EXPECT_EQ(chr.getTargetKey(), foe.getKey());
  chr.setTargetByKey(CChrKey::make(1, 0, 7).value);  // another owner peer
  EXPECT_EQ(chr.getTarget(), nullptr);
  EXPECT_EQ(chr.getTargetKey(), 0u);

  struct Case {
    int32_t kind;
    uint32_t key;
    bool handleSet;
    int32_t flag;
  };
  const Case cases[] = {
      {CChrControllerBase::kKindPlayer, 0, false, 0},  // empty key: empty target
      {CChrControllerBase::kKindPlayer, foe.getKey(), true, -1},
      {CChrControllerBase::kKindNpc, foe.getKey(), true, -1},
  };
  for (const Case& c : cases) {
    RecordingController controller(c.kind);
    controller.owner = &chr;
    chr.controller = &controller;
    chr.targetHandle = ChrHandle{};
    chr.setTargetByKey(c.key);
    EXPECT_EQ(controller.targetSets, 1);
    EXPECT_EQ(controller.target.get() == &foe, c.handleSet);
    EXPECT_EQ(controller.targetFlag, c.flag);
    EXPECT_TRUE(chr.targetHandle.isEmpty());  // the controller's business
    chr.targetHandle = foe.handle();
    EXPECT_EQ(chr.getControllerTarget(), nullptr);
    controller.answersTarget = true;
    EXPECT_EQ(chr.getControllerTarget(), &foe);
    chr.controller = nullptr;
  }
}

TEST_F(ChrKeys, LeadersFromThePartyBlockAndTheTeam) {
  KeyChr& hero = make(1);
  KeyChr& ally = make(2);
  KeyChr& boss = make(3);
  KeyChr& minion = make(4);
  RecordingController input(CChrControllerBase::kKindPlayer);
  input.owner = &hero;
  hero.controller = &input;
  CmShareReadBlock& block = *getCmShareDataForRead();
  block.partyCharaIds[0] = 1;
  block.partyCharaIds[2] = 2;
  block.playerCharaId = 1;
  struct Case {
    uint8_t index;
    uint16_t expected;
  };
  for (const Case c : {Case{2, 2}, Case{0, 1}, Case{6, 0}, Case{7, 0}, Case{200, 0}}) {
    block.selectedIndex = c.index;
    EXPECT_EQ(CChrKey{hero.getLeaderKey()}.charaId(), c.expected) << int(c.index);
  }
  setCmShareReadBlockPresent(false);
  EXPECT_EQ(hero.getLeaderKey(), 0u);
  setCmShareReadBlockPresent(true);

  // Player-controlled with a team: the member with the leader key.
  CTeamBase party;
  party.id = 1;
  party.leaderIndex = party.addMember(&hero);
  party.addMember(&ally, true);
  teams.registerTeam(&party);
  hero.teamId = ally.teamId = 1;
  block.selectedIndex = 2;
  EXPECT_EQ(hero.getLeaderChr(), &ally);
  block.selectedIndex = 7;
  EXPECT_EQ(hero.getLeaderChr(), nullptr);
  EXPECT_TRUE(ally.isTeamTraceMember());
  EXPECT_FALSE(hero.isTeamTraceMember());
  CChrBase* members[30];
  EXPECT_EQ(hero.collectTeamMembers(members, 30, false), 1);
  EXPECT_EQ(members[0], &ally);
  EXPECT_EQ(hero.collectTeamMembers(members, 30, true), 2);
  EXPECT_EQ(boss.collectTeamMembers(members, 30, true), 0);

  // An enemy team: members follow the leader; the leader follows the first
  // other slot; a leader alone has none.
  CTeamBase pack;
  pack.id = 2;
  pack.addMember(&minion);
  pack.leaderIndex = pack.addMember(&boss);
  teams.registerTeam(&pack);
  boss.teamId = minion.teamId = 2;
  EXPECT_EQ(minion.getLeaderChr(), &boss);
  EXPECT_EQ(minion.getLeaderChr2(), &boss);
  EXPECT_EQ(minion.getLeaderKey(), boss.getKey());
  EXPECT_EQ(boss.getLeaderChr(), &minion);
  CTeamBase alone;
  alone.id = 3;
  alone.leaderIndex = alone.addMember(&boss);
  teams.registerTeam(&alone);
  boss.teamId = 3;
  EXPECT_EQ(boss.getLeaderChr(), nullptr);
  boss.teamId = -1;
  EXPECT_EQ(boss.getTeam(), nullptr);
  EXPECT_EQ(boss.getLeaderChr(), nullptr);
  // The local player's character is led by the manager's player character.
  ScopedPlayerParty playerParty({boss.getCharaId()});
  manager.setPlayer(&hero);
  EXPECT_EQ(boss.getLeaderChr(), &hero);
  EXPECT_EQ(CChrKey{boss.getLeaderKey()}.charaId(), 1);
  hero.controller = nullptr;
}

TEST_F(ChrKeys, AnEmptySelfHandleEndsTheAuras) {
  KeyChr& chr = make(1);
  EXPECT_FALSE(chr.isInBattle());
  chr.battleStatus.current = StatusSet::make(2, 0);
  EXPECT_TRUE(chr.isInBattle());
  chr.battleStatus.current = StatusSet::make(1, 0);
  EXPECT_FALSE(chr.isInBattle());
  manager.removeChr(&chr);
  EXPECT_TRUE(chr.selfHandle.isEmpty());
  EXPECT_TRUE(chr.buff.ownerHandle.isEmpty());
  EXPECT_EQ(chr.buff.listCapacity[0], 30);
  EXPECT_EQ(chr.buff.listCapacity[2], 20);
}

} // namespace
