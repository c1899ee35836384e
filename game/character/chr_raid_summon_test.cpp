// Raid maker keys and values, the raid panel refresh, raid model overrides,
// raid member ids, and the orders given to summoned characters.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/ai/hate_manager.h"
#include "game/character/chr_controller.h"
#include "game/character/chr_game_view.h"
#include "game/character/chr_raid_summon.h"
#include "game/character/testsupport/cell_chr.h"
#include "game/character/testsupport/chr_cmd_fixture.h"
#include "game/map/chr_arrangement.h"
#include "game/online/coop_host_copy.h"
#include "game/online/net_matching.h"
#include "game/online/raid_command_mng.h"
#include "game/ui/hud_notices.h"

namespace {
// A character whose network answers the test sets.
class RaidChr : public CCellChr {
public:
  explicit RaidChr(uint16_t id = 1) : CCellChr(id) {}
  bool isNetworked() const override { return networked; }
  uint8_t getPeerIndex() const override { return peer; }
  bool networked = false;
  uint8_t peer = 0xFF;
};

class ModelSetController final : public CChrControllerBase {
public:
  void onModelSetIdChanged(CChrBase&, int32_t reason) override { reasons.push_back(reason); }
  std::vector<int32_t> reasons;
};

CoopSessionState session(int32_t localIndex) {
  CoopSessionState state;
  state.inSession = true;
  state.localIndex = localIndex;
  state.memberMask = 0xF;
  return state;
}

// A raid manager with four assignments, installed for the test.
class RaidFixture : public ::testing::Test {
protected:
  void SetUp() override {
    m_previous = CRaidCommandMngCm::install(&raid);
    ASSERT_TRUE(raid.addAssignment({RaidCommandKey::kKindLocalChr, 40}, 3));
    ASSERT_TRUE(raid.addAssignment({RaidCommandKey::kKindMember, 1}, 7));
    ASSERT_TRUE(raid.addAssignment({RaidCommandKey::kKindLocalChr, 41}, 9));
    ASSERT_TRUE(raid.addAssignment({RaidCommandKey::kKindMember, 2}, 5));
    setRaidAssignmentTable(records, 4);
    m_previousHud = CHudNoticeService::install(&hud);
  }
  void TearDown() override {
    CRaidCommandMngCm::install(m_previous);
    setRaidAssignmentTable(nullptr, 0);
    CHudNoticeService::install(m_previousHud);
  }

  CRaidCommandMngCm raid;
  CHudNoticeService hud;
  // Value 3 names model set 2 * 10000 + 15; 9 and 5 have an invalid half.
  const RaidAssignmentRecord records[4] = {{3, 2, 15}, {9, 0xFF, 15}, {5, 4, -1}, {7, 1, 1}};

private:
  CRaidCommandMngCm* m_previous = nullptr;
  CHudNoticeService* m_previousHud = nullptr;
};
} // namespace

TEST(RaidMakerKeys, KeysBySessionAndDriver) {
  struct Case {
    const char* name;
    bool inSession;
    bool networked;
    uint8_t peer;
    RaidCommandKey key;
  };
  const Case cases[] = {
      {"offline: team id", false, false, 0xFF, {RaidCommandKey::kKindLocalChr, 40}},
      {"offline networked: still the team id", false, true, 3, {RaidCommandKey::kKindLocalChr, 40}},
      {"session, local: this machine's index", true, false, 3, {RaidCommandKey::kKindMember, 2}},
      {"session, networked: its peer", true, true, 3, {RaidCommandKey::kKindMember, 3}},
  };
  for (const Case& c : cases) {
    CoopGuestScope scope(c.inSession ? session(2) : CoopSessionState{});
    RaidChr chr;
    chr.teamId = 40;
    chr.networked = c.networked;
    chr.peer = c.peer;
    RaidCommandKey key{9, 9};
    EXPECT_EQ(CRaidCommandUniqueMakerChrBase(chr).makeKey(&key), &key) << c.name;
    EXPECT_EQ(key.kind, c.key.kind) << c.name;
    EXPECT_EQ(key.id, c.key.id) << c.name;
  }
  RaidCommandKey key;
  CRaidCommandUniqueMakerAid(3).makeKey(&key);
  EXPECT_EQ(key, (RaidCommandKey{RaidCommandKey::kKindNone, -1}));
  CoopGuestScope scope(session(0));
  CRaidCommandUniqueMakerAid(3).makeKey(&key);
  EXPECT_EQ(key, (RaidCommandKey{RaidCommandKey::kKindMember, 3}));
}

TEST_F(RaidFixture, ValueOfTheFirstMatchingAssignment) {
  EXPECT_FALSE(raid.addAssignment({RaidCommandKey::kKindLocalChr, 50}, 1)) << "a fifth assignment";
  struct Case {
    int32_t teamId;
    bool inSession;
    int32_t value;
  };
  const Case cases[] = {{40, false, 3}, {41, false, 9}, {42, false, 0}, {-1, false, 0}, {40, true, 7}};
  for (const Case& c : cases) {
    CoopGuestScope scope(c.inSession ? session(1) : CoopSessionState{});
    RaidChr chr;
    chr.teamId = c.teamId;
    EXPECT_EQ(chr.getRaidCommandValue(), c.value) << c.teamId;
  }
  CRaidCommandMngCm::install(nullptr);
  RaidChr chr;
  chr.teamId = 40;
  EXPECT_EQ(chr.getRaidCommandValue(), 0) << "no manager";
}

TEST_F(RaidFixture, NoAssignmentLeavesTheOverride) {
  RaidChr chr;
  chr.teamId = 77;
  EXPECT_EQ(chr.getRaidCommandValue(), 0);
  // The main update's comparison: 0 equals the stored slot, nothing changes.
  chr.setRaidCommandValue(chr.getRaidCommandValue());
  EXPECT_EQ(chr.raidModelOverride, -1);
  EXPECT_EQ(chr.buffRequest6, 0);
}

TEST_F(RaidFixture, ValueChangeSetsTheOverrideAndTellsTheController) {
  struct Case {
    int32_t value;
    int32_t override;
    bool told;
  };
  const Case cases[] = {{3, 20015, true}, {9, -1, false}, {5, -1, false}, {7, 10001, true}, {200, -1, false}};
  for (const Case& c : cases) {
    RaidChr chr;
    ModelSetController controller;
    chr.controller = &controller;
    chr.setRaidCommandValue(c.value);
    EXPECT_EQ(chr.raidCommandSlot, c.value) << c.value;
    EXPECT_EQ(chr.buffRequest6, 1) << c.value;
    EXPECT_EQ(chr.raidModelOverride, c.override) << c.value;
    EXPECT_EQ(chr.getModelSetId(), c.override) << c.value;
    EXPECT_EQ(controller.reasons, c.told ? std::vector<int32_t>{1} : std::vector<int32_t>{}) << c.value;
    // Back to no assignment: the override goes and the controller hears of it.
    controller.reasons.clear();
    chr.setRaidCommandValue(0);
    EXPECT_EQ(chr.raidModelOverride, -1);
    EXPECT_EQ(controller.reasons.size(), c.told ? 1u : 0u) << c.value;
    chr.controller = nullptr;
  }
  // The same value again changes nothing.
  RaidChr chr;
  chr.setRaidCommandValue(3);
  chr.buffRequest6 = 0;
  chr.raidModelOverride = 123;
  chr.setRaidCommandValue(3);
  EXPECT_EQ(chr.buffRequest6, 0);
  EXPECT_EQ(chr.raidModelOverride, 123);
  // In a session the override is not looked up.
  CoopGuestScope scope(session(0));
  RaidChr member;
  member.setRaidCommandValue(3);
  EXPECT_EQ(member.raidModelOverride, -1);
  EXPECT_EQ(member.buffRequest6, 1);
}

TEST_F(RaidFixture, RaidPanelShowingTheCharacterIsRefreshed) {
  RaidChr chr(12);
  struct Case {
    const char* name;
    uint8_t state;
    uint32_t shownKey;
    bool refreshed;
  };
  const Case cases[] = {
      {"open for it", 1, chr.getKey(), true},   {"state 5", 5, chr.getKey(), true},
      {"closed", 0, chr.getKey(), false},       {"state 6", 6, chr.getKey(), false},
      {"another character", 3, 0x00130000, false}, {"no character", 3, 0, false},
  };
  for (const Case& c : cases) {
    CHudRaidPanel panel;
    panel.state = c.state;
    panel.shownChrKey = c.shownKey;
    panel.page = 2;
    panel.secondShown = false;
    for (int32_t i = 0; i < CHudRaidPanel::kSlots; ++i)
      panel.slotValues[i] = 100 + i;
    panel.rows[1].hasFontEntry = false;
    panel.rows[2].fontHidden = true;
    for (HUD_RAID_PANEL_ROW& row : panel.rows)
      row.shown[1] = true;
    hud.setRaidPanel(panel);
    chr.raidCommandSlot = 0;
    chr.setRaidCommandValue(7);
    const CHudRaidPanel after = hud.raidPanel();
    if (!c.refreshed) {
      EXPECT_EQ(after.rowRefreshes, 0) << c.name;
      EXPECT_EQ(after.rows[0].value, 0) << c.name;
      continue;
    }
    EXPECT_EQ(after.rowRefreshes, 4) << c.name;
    const bool textShown[4] = {true, false, false, true};
    for (int32_t row = 0; row < 4; ++row) {
      EXPECT_EQ(after.rows[row].value, 108 + row) << c.name << " row " << row;
      EXPECT_EQ(after.rows[row].shown[0], textShown[row]) << c.name << " row " << row;
      EXPECT_FALSE(after.rows[row].shown[1]) << c.name << " row " << row;
    }
  }
  // A page past the slot table shows 0.
  CHudRaidPanel panel;
  panel.state = 2;
  panel.shownChrKey = chr.getKey();
  panel.page = 9;
  panel.rows[0].value = 55;
  hud.setRaidPanel(panel);
  chr.setRaidCommandValue(3);
  EXPECT_EQ(hud.raidPanel().rows[0].value, 0);
}

namespace {
uint8_t g_mapInfo[88] = {};
const uint8_t* findTestMap(uint32_t mapId) { return mapId == 5 ? g_mapInfo : nullptr; }
ChrArrangement::CChrArrangementSingle g_foundSlot;
ChrArrangement::CChrArrangementSingle* findTestSlot(uint32_t, uint32_t) { return &g_foundSlot; }

// The current map (5, its raid byte as given) and the arrangement lookup, for a test.
class RaidMapScope {
public:
  explicit RaidMapScope(bool raidMap) : m_view(chrGameView()) {
    g_mapInfo[59] = raidMap ? 1 : 0;
    chrGameView().findMapInfo = findTestMap;
    chrGameView().currentMapId = 5;
    chrGameView().findArrangementSlot = findTestSlot;
  }
  ~RaidMapScope() {
    chrGameView().findMapInfo = m_view.findMapInfo;
    chrGameView().currentMapId = m_view.currentMapId;
    chrGameView().findArrangementSlot = m_view.findArrangementSlot;
  }

private:
  CChrGameView m_view;
};
} // namespace

TEST(RaidMemberId, ByMapSessionAndRecord) {
  CCmShareData* share = GetCmShareData();
  ASSERT_NE(share, nullptr);
  struct Case {
    const char* name;
    bool raidMap;
    bool inSession;
    bool player;
    uint16_t charaId;
    int32_t side;
    uint8_t peer;
    bool ownSlot;
    uint8_t slotByte;
    uint8_t expected;
  };
  const Case cases[] = {
      {"not a raid map", false, false, true, 1, CChrBase::kSideParty, 0xFF, true, 4, 0},
      {"not a raid map, session", false, true, false, 1, CChrBase::kSideParty, 1, true, 4, 0},
      {"offline player: entry 0", true, false, true, 1, CChrBase::kSideParty, 0xFF, true, 4, 11},
      {"offline other: own slot", true, false, false, 1, CChrBase::kSideEnemy, 0xFF, true, 4, 4},
      {"offline other: found slot", true, false, false, 1, CChrBase::kSideEnemy, 0xFF, false, 0, 6},
      {"offline other: slot 0xFF", true, false, false, 1, CChrBase::kSideEnemy, 0xFF, true, 0xFF, 0},
      {"session: peer 1", true, true, false, 1, CChrBase::kSideParty, 1, true, 4, 22},
      {"session: peer 2 reads 0xFF", true, true, false, 1, CChrBase::kSideParty, 2, true, 4, 0},
      {"session: no peer", true, true, false, 1, CChrBase::kSideParty, 0xFF, true, 4, 0},
      {"session: chara 19997", true, true, false, 19997, CChrBase::kSideParty, 1, true, 4, 0},
      {"session: enemy side", true, true, false, 1, CChrBase::kSideEnemy, 1, true, 4, 0},
  };
  for (const Case& c : cases) {
    CoopGuestScope scope(c.inSession ? session(0) : CoopSessionState{});
    share->setRaidMemberByte(0, 11);
    share->setRaidMemberByte(1, 22);
    share->setRaidMemberByte(2, 0xFF);
    RaidMapScope map(c.raidMap);
    g_foundSlot.raidMemberByte = 6;
    ChrArrangement::CChrArrangementSingle slot;
    slot.raidMemberByte = c.slotByte;
    RaidChr chr(c.charaId);
    chr.side = c.side;
    chr.peer = c.peer;
    CChrControllerBase player(CChrControllerBase::kKindPlayer);
    if (c.player)
      chr.controller = &player;
    chr.arrangementSlot = c.ownSlot ? &slot : nullptr;
    EXPECT_EQ(chr.getRaidMemberId(), c.expected) << c.name;
    chr.controller = nullptr;
    chr.arrangementSlot = nullptr;
  }
  share->setRaidMemberByte(0, 0xFF);
  share->setRaidMemberByte(1, 0xFF);
}

namespace {
// A summoned character that records the skills it is told to use.
class SummonedChr : public CCellChr {
public:
  explicit SummonedChr(uint16_t id) : CCellChr(id) {
    param.param.hp = 100;
    side = kSideParty;
  }
  bool useSkill(uint16_t skillId, uint8_t* playFlags, int32_t, int32_t, uint8_t subState, uint16_t, int32_t) override {
    used.push_back(skillId);
    costs = *playFlags;
    selection = subState;
    return true;
  }
  std::vector<uint16_t> used;
  uint8_t costs = 0;
  uint8_t selection = 0;
};

class SummonFixture : public ::testing::Test, public ChrCmdFixture {
protected:
  SummonFixture() {
    owner.param.param.hp = 100;
    for (SummonedChr* s : {&a, &b, &c})
      add(s->handle());
  }
  void add(const ChrHandle& h) { owner.summonedList.entries[owner.summonedList.count++] = h; }
  int32_t count() const { return owner.summonedList.count; }
  CChrBase* entry(int32_t i) const { return owner.summonedList.entries[i].get(); }

  CCellChr owner{1};
  SummonedChr a{2}, b{3}, c{4};
};
} // namespace

TEST_F(SummonFixture, DismissRemovesAndSendsTheRemoval) {
  owner.dismissSummoned(&b, false);
  ASSERT_EQ(count(), 2);
  EXPECT_EQ(entry(0), &a);
  EXPECT_EQ(entry(1), &c);
  EXPECT_FALSE(commands->broadcastHandle(b.handle()));

  owner.dismissSummoned(&a, true);
  ASSERT_EQ(count(), 1);
  EXPECT_EQ(entry(0), &c);
  EXPECT_TRUE(commands->broadcastHandle(a.handle()));

  // Not listed, or null: nothing.
  owner.dismissSummoned(&b, true);
  owner.dismissSummoned(nullptr, true);
  EXPECT_EQ(count(), 1);
  EXPECT_FALSE(commands->broadcastHandle(b.handle()));
}

TEST_F(SummonFixture, DismissAllStopsAtTheFirstDanglingEntry) {
  CChrBase* emptyCell = nullptr;
  ChrHandle dangling;
  dangling.slot = &emptyCell;
  dangling.serial.value = 1;
  // a, b, dangling, c
  owner.summonedList.entries[2] = dangling;
  owner.summonedList.entries[3] = c.handle();
  owner.summonedList.count = 4;
  owner.dismissAllSummoned();
  ASSERT_EQ(count(), 2);
  EXPECT_EQ(owner.summonedList.entries[0].slot, &emptyCell);
  EXPECT_EQ(entry(1), &c);
  EXPECT_TRUE(commands->broadcastHandle(a.handle()));
  EXPECT_TRUE(commands->broadcastHandle(b.handle()));
  EXPECT_FALSE(commands->broadcastHandle(c.handle()));

  CCellChr lone(9);
  lone.dismissAllSummoned();
  EXPECT_EQ(lone.summonedList.count, 0);
}

TEST_F(SummonFixture, SkillOrdersReachTheChosenCharacters) {
  struct Case {
    const char* name;
    int32_t start;
    bool all;
    bool random;
    int32_t expectedUses; // total
    SummonedChr* only;    // the one that must be told (null: any)
  };
  const Case cases[] = {
      {"all", 0, true, false, 3, nullptr},          {"all ignores start", 7, true, true, 3, nullptr},
      {"start 1", 1, false, false, 1, &b},           {"start past the list", 3, false, false, 0, nullptr},
      {"negative start", -1, false, false, 0, nullptr}, {"random", 0, false, true, 1, nullptr},
  };
  for (const Case& c0 : cases) {
    for (SummonedChr* s : {&a, &b, &c})
      s->used.clear();
    owner.orderSummonedSkill(812, c0.start, c0.all, c0.random);
    size_t total = 0;
    for (SummonedChr* s : {&a, &b, &c}) {
      total += s->used.size();
      for (const uint16_t id : s->used) {
        EXPECT_EQ(id, 812) << c0.name;
      }
      if (!s->used.empty()) {
        EXPECT_EQ(s->costs, 63) << c0.name;
        EXPECT_EQ(s->selection, 255) << c0.name;
      }
    }
    EXPECT_EQ(total, static_cast<size_t>(c0.expectedUses)) << c0.name;
    if (c0.only != nullptr) {
      EXPECT_EQ(c0.only->used.size(), 1u) << c0.name;
    }
  }
  // A dangling entry is skipped.
  CChrBase* emptyCell = nullptr;
  owner.summonedList.entries[1].slot = &emptyCell;
  for (SummonedChr* s : {&a, &b, &c})
    s->used.clear();
  owner.orderSummonedSkill(5, 0, true, false);
  EXPECT_EQ(a.used.size() + b.used.size() + c.used.size(), 2u);
}

TEST_F(SummonFixture, HateOrdersNeedAManagerAndATarget) {
  SummonedChr enemy(30);
  enemy.side = CChrBase::kSideEnemy;
  EXPECT_EQ(owner.orderSummonedHate(5.0f, 2.0f, 0, true, false), 0) << "no manager";

  CHateManager hate;
  CHateManager* previous = CHateManager::install(&hate);
  EXPECT_EQ(owner.orderSummonedHate(5.0f, 2.0f, 0, true, false), 0) << "no target";
  EXPECT_EQ(hate.requestCount(), 0);

  owner.setTargetHandle(enemy.handle());
  struct Case {
    const char* name;
    float set;
    float add;
    int32_t requests; // per character told
  };
  const Case cases[] = {
      {"both", 5.0f, 2.0f, 2},       {"set only", -5.0f, 0.00005f, 1}, {"add only", 0.0f, -3.0f, 1},
      {"neither", 0.00009f, 0.0f, 0},
  };
  for (const Case& c0 : cases) {
    hate.clearRequests();
    EXPECT_EQ(owner.orderSummonedHate(c0.set, c0.add, 2, false, false), 1) << c0.name;
    HATE_REQUEST out[8];
    const int32_t n = hate.copyRequests(out, 8);
    ASSERT_EQ(n, c0.requests) << c0.name;
    for (int32_t i = 0; i < n; ++i) {
      EXPECT_EQ(out[i].kind, kHateReqAddHate) << c0.name;
      EXPECT_EQ(out[i].first.handle.get(), &c) << c0.name;
      EXPECT_EQ(out[i].second.handle.get(), &enemy) << c0.name;
    }
    if (std::fabs(c0.set) >= 1e-4f && n > 0) {
      EXPECT_EQ(out[0].values[0], c0.set) << c0.name;
    }
    if (std::fabs(c0.add) >= 1e-4f) {
      EXPECT_EQ(out[n - 1].values[1], c0.add) << c0.name;
    }
  }
  // A target on the same side takes no set request (it cannot be fought).
  hate.clearRequests();
  owner.setTargetHandle(a.handle());
  EXPECT_EQ(owner.orderSummonedHate(5.0f, 0.0f, 0, true, false), 1);
  EXPECT_EQ(hate.requestCount(), 0);
  CHateManager::install(previous);
}
