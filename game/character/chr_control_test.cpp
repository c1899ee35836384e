#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/ai/hate_manager.h"
#include "game/character/chr_data_set.h"
#include "game/character/chr_game_view.h"
#include "game/character/chr_limited_store.h"
#include "game/character/chr_manager.h"
#include "game/character/chr_records.h"
#include "game/character/chr_team.h"
#include "game/character/testsupport/chr_tables.h"
#include "game/character/testsupport/test_chr.h"
#include "game/battle/blt_services.h"
#include "game/data/game_constants.h"
#include "game/online/coop_host_copy.h"

namespace {

// A character with its own holder cell, keyed by chara id, that counts the
// model re-installs the graphic set-up asks for.
class ControlChr final : public CChrBase {
public:
  explicit ControlChr(uint16_t charaId) {
    holderCell = &m_cell;
    m_cell = this;
    setKeyDefault(static_cast<uint32_t>(charaId) << 16);
    serial = charaId;
  }
  ~ControlChr() override { joinJob(); }
  void updateModelVisibility() override { ++reinstalls; }
  int32_t reinstalls = 0;

private:
  CChrBase* m_cell = nullptr;
};

CHR_PARAM_SETTING paramRecord(uint8_t kind, uint32_t flagWord) {
  CHR_PARAM_SETTING r{};
  r.bytes[14] = kind;
  std::memcpy(r.bytes + CHR_PARAM_SETTING::kFlagWord, &flagWord, 4);
  return r;
}

// ---- Control kinds and activity

TEST(ChrControl, ControlKindQueries) {
  struct Case {
    int32_t kind;  // -1: no controller
    bool player, chain, ai;
  };
  const Case cases[] = {
      {-1, false, false, false},
      {CChrControllerBase::kKindPlayer, true, false, false},
      {CChrControllerBase::kKindChain, false, true, false},  // a plain character is not networked
      {CChrControllerBase::kKindNpc, false, false, false},
  };
  for (const Case& c : cases) {
    ControlChr chr(5);
    CChrControllerBase controller(c.kind < 0 ? 0 : c.kind);
    if (c.kind >= 0)
      chr.controller = &controller;
    EXPECT_EQ(chr.isPlayerControlled(), c.player) << c.kind;
    EXPECT_EQ(chr.isChainControlled(), c.chain) << c.kind;
    EXPECT_EQ(chr.isAiControlled(), c.ai) << c.kind;
    EXPECT_EQ(chr.isPlayerSide(), c.player) << c.kind;
    chr.controller = nullptr;
  }
}

TEST(ChrControl, AlwaysActiveByKindControlAndMap) {
  resetChrGameView();
  struct Case {
    uint8_t kind;
    bool expected;
  };
  const Case cases[] = {{0, false}, {1, true}, {2, false}, {3, true}, {5, false}, {6, true}};
  for (const Case& c : cases) {
    ControlChr chr(20);
    const CHR_PARAM_SETTING record = paramRecord(c.kind, 0);
    chr.setting = &record;
    chr.cameraDistanceSq = 1.0e8f;  // far from the camera
    EXPECT_EQ(chr.isAlwaysActive(), c.expected) << int(c.kind);
  }
  ControlChr chr(20);
  EXPECT_FALSE(chr.isAlwaysActive());
  chr.remote = true;
  EXPECT_TRUE(chr.isAlwaysActive());
  chr.remote = false;
  {
    ScopedPlayerParty party({20});
    EXPECT_TRUE(chr.isPlayerChara());
    EXPECT_TRUE(chr.isAlwaysActive());
  }
  EXPECT_FALSE(chr.isPlayerChara());
  CChrControllerBase player(CChrControllerBase::kKindPlayer);
  chr.controller = &player;
  EXPECT_TRUE(chr.isAlwaysActive());
  chr.controller = nullptr;
  chrGameView().currentMapKeepActive = true;
  EXPECT_TRUE(chr.isAlwaysActive());
  resetChrGameView();
  // The target query needs a target as well.
  EXPECT_FALSE(chr.isTargetAlwaysActive());
}

TEST(ChrControl, ShapeKindQueries) {
  ControlChr chr(7);
  EXPECT_FALSE(chr.isShapeKindAbove252());
  EXPECT_FALSE(chr.isShapeKind254());
  CHR_PARAM_SETTING record{};
  chr.setting = &record;
  const struct {
    uint8_t shape;
    bool above252, is254;
  } cases[] = {{0, false, false}, {252, false, false}, {253, true, false}, {254, true, true}, {255, true, false}};
  for (const auto& c : cases) {
    record.bytes[20] = c.shape;
    EXPECT_EQ(chr.isShapeKindAbove252(), c.above252) << int(c.shape);
    EXPECT_EQ(chr.isShapeKind254(), c.is254) << int(c.shape);
  }
}

TEST(ChrControl, SharedInSession) {
  ControlChr chr(30);
  EXPECT_TRUE(chr.isSharedInSession(false));  // no session
  chr.remote = true;
  EXPECT_FALSE(chr.isSharedInSession(false));
}

TEST(ChrControl, PlayerCharaByPartySlotExclusionAndSingleMemberMode) {
  resetChrGameView();
  ScopedPlayerParty party({20, 21});
  ControlChr member(21), outsider(22);
  EXPECT_TRUE(member.isPlayerChara());
  EXPECT_FALSE(outsider.isPlayerChara());
  member.remote = true;
  EXPECT_FALSE(member.isPlayerChara());
  member.remote = false;

  // The party state's excluded slot names the member that does not count.
  CmShareReadBlock* state = getCmShareDataForRead();
  ASSERT_NE(state, nullptr);
  const CmShareReadBlock saved = *state;
  state->partyCharaIds[1] = 21;
  state->reserved[1] = 1;
  EXPECT_FALSE(member.isPlayerChara());
  state->reserved[1] = 7;  // no slot
  EXPECT_TRUE(member.isPlayerChara());

  // Single-member mode: only the party state's operated chara.
  chrGameView().singleMemberMode = true;
  state->partyCharaIds[0] = 22;
  state->reserved[1] = 0xFF;  // no main-character slot
  state->selectedIndex = 0;   // slot 0 is operated
  EXPECT_TRUE(outsider.isPlayerChara());
  EXPECT_FALSE(member.isPlayerChara());
  *state = saved;
  resetChrGameView();
}

// ---- Teams and formations

class ChrTeamTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_prevTeams = CTeamManager::install(&teams);
    m_prevFormations = TeamFormation::CTeamFormationData::install(&formations);
    player = std::make_unique<ControlChr>(1);
    other = std::make_unique<ControlChr>(40);
    ASSERT_TRUE(manager.insertChr(player.get()));
    ASSERT_TRUE(manager.insertChr(other.get()));
    manager.setPlayer(player.get());
    for (int32_t i = 0; i < 4; ++i) {
      teamObjects[i].id = 100 + i;
      ASSERT_TRUE(teams.registerTeam(&teamObjects[i]));
    }
    player->teamId = 100;
    teamObjects[0].addMember(ChrHandle{player->holderCell, {player->serial}});
    teamObjects[0].leaderIndex = 0;
  }
  void TearDown() override {
    manager.removeChr(other.get());
    manager.removeChr(player.get());
    CTeamManager::install(m_prevTeams);
    TeamFormation::CTeamFormationData::install(m_prevFormations);
  }

  CTeamManager teams;
  CTeamBase teamObjects[4];
  TeamFormation::CTeamFormationData formations;
  CChrManagerCm manager;
  std::unique_ptr<ControlChr> player;
  std::unique_ptr<ControlChr> other;

private:
  CTeamManager* m_prevTeams = nullptr;
  TeamFormation::CTeamFormationData* m_prevFormations = nullptr;
};

TEST_F(ChrTeamTest, FormationChainReachesThePlayersTeam) {
  // 102 -> 101 -> 100 (the player's team): two links away.
  ASSERT_TRUE(formations.addLink(102, 101));
  ASSERT_TRUE(formations.addLink(101, 100));
  other->teamId = 102;
  EXPECT_FALSE(other->isSameTeamAsPlayer(false));
  EXPECT_TRUE(other->isSameTeamAsPlayer(true));
  EXPECT_EQ(other->getTeamFormationId(), 101);

  // A team outside the chain stays apart either way.
  other->teamId = 103;
  EXPECT_FALSE(other->isSameTeamAsPlayer(true));
  EXPECT_EQ(other->getTeamFormationId(), -1);

  other->teamId = 100;
  EXPECT_TRUE(other->isSameTeamAsPlayer(false));
  other->teamId = -1;
  EXPECT_FALSE(other->isSameTeamAsPlayer(true));
}

TEST_F(ChrTeamTest, FormationLoopEndsTheWalk) {
  ASSERT_TRUE(formations.addLink(102, 103));
  ASSERT_TRUE(formations.addLink(103, 102));
  other->teamId = 102;
  EXPECT_FALSE(other->isSameTeamAsPlayer(true));
}

TEST_F(ChrTeamTest, TeamLookups) {
  other->teamId = 100;
  EXPECT_EQ(other->getTeamLeaderChr(), player.get());
  EXPECT_TRUE(player->isTeamLeader());
  EXPECT_FALSE(other->isTeamLeader());
  EXPECT_EQ(other->findRegisteredTeam(), &teamObjects[0]);
  // A team id the manager does not know: not registered gives formation 0.
  other->teamId = 555;
  EXPECT_EQ(other->findRegisteredTeam(), nullptr);
  EXPECT_EQ(other->getTeamFormationId(), 0);
  other->teamId = -1;
  EXPECT_EQ(other->getTeamLeaderChr(), nullptr);
  EXPECT_EQ(other->getTeamFormationId(), -1);
  player->teamId = -1;
  EXPECT_FALSE(player->isTeamLeader());
  TeamFormation::CTeamFormationData::install(nullptr);
  other->teamId = 100;
  EXPECT_EQ(other->getTeamFormationId(), -1);
}

// ---- State flags

TEST(ChrControl, StateFlagLayerSetsTheLayerAndItsDiffersBit) {
  ControlChr chr(8);
  chr.flagBase = 1u << 5;
  chr.setStateFlagLayer(24, true);
  EXPECT_TRUE(chr.testFlag(24));
  EXPECT_NE(chr.flagLayerMask[0] & (1u << 24), 0u);
  // Clearing a bit the base also has clear: no longer differs.
  chr.setStateFlagLayer(24, false);
  EXPECT_FALSE(chr.testFlag(24));
  EXPECT_EQ(chr.flagLayerMask[0] & (1u << 24), 0u);
  // Clearing a bit the base has set overrides it.
  chr.setStateFlagLayer(5, false);
  EXPECT_FALSE(chr.testFlag(5));
  EXPECT_NE(chr.flagLayerMask[0] & (1u << 5), 0u);
}

TEST(ChrControl, StateFlagLayerClearsArrangementFlagsAndPostsFlag6) {
  ControlChr chr(8);
  ChrArrangement::CChrArrangementSingle slot;
  slot.entryFlags = (1u << 3) | (1u << 4) | (1u << 16) | (1u << 5);
  chr.arrangementSlot = &slot;
  for (int32_t bit : {3, 4, 16, 5})
    chr.setStateFlagLayer(bit, false);
  EXPECT_EQ(slot.entryFlags, 1u << 5);
  chr.arrangementSlot = nullptr;

  CHateManager hate;
  CHateManager* previous = CHateManager::install(&hate);
  chr.setStateFlagLayer(6, false);
  ChrHandleWithKey taken[2];
  EXPECT_EQ(hate.copyFlaggedChrs(taken, 2), 0);
  chr.setStateFlagLayer(6, true);
  EXPECT_EQ(hate.copyFlaggedChrs(taken, 2), 1);
  CHateManager::install(previous);
}

TEST(ChrControlDeathTest, StateFlagLayerBit25IsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        ControlChr chr(8);
        chr.setStateFlagLayer(25, true);
      },
      "invalid bitset<N> position");
}

// ---- Records

TEST(ChrControl, ParamRecordMapsFlagBits) {
  // Record bit -> state flag; bit 16 has no state flag.
  const int32_t map[20] = {6, 4, 2, 15, 10, 11, 8, 7, 12, 14, 16, 18, 13, 19, 20, 21, -1, 17, 23, 24};
  for (int32_t bit = 0; bit < 20; ++bit) {
    ControlChr chr(9);
    chr.flagBase = 0x1FFFFFFu;  // every bit set: a clear record bit clears it
    const CHR_PARAM_SETTING record = paramRecord(0, 1u << bit);
    chr.setParamRecord(&record);
    uint32_t expected = 0x1FFFFFFu;
    for (int32_t b = 0; b < 20; ++b)
      if (map[b] >= 0 && b != bit)
        expected &= ~(1u << map[b]);
    EXPECT_EQ(chr.flagBase, expected) << bit;
  }
}

TEST(ChrControl, ParamRecordDisplayByteLosesBit2UnderFlag17) {
  ControlChr chr(9);
  CHR_PARAM_SETTING record = paramRecord(0, 1u << 17);  // state flag 17
  record.bytes[CHR_PARAM_SETTING::kDisplayByte] = 0xFF;
  chr.setParamRecord(&record);
  EXPECT_EQ(chr.paramDisplayByte, 0xFB);
  record = paramRecord(0, 0);
  record.bytes[CHR_PARAM_SETTING::kDisplayByte] = 0xFF;
  chr.setParamRecord(&record);
  EXPECT_EQ(chr.paramDisplayByte, 0xFF);
  chr.setParamRecord(nullptr);
  EXPECT_EQ(chr.setting, nullptr);
}

TEST(ChrControl, GraphicSettingColoursOff) {
  struct Case {
    uint16_t chara;
    bool coloursOff;
    uint8_t off, plain;
  };
  const Case cases[] = {
      {10000, false, 1, 0}, {10000, true, 1, 0}, {5, false, 0, 0}, {5, true, 1, 0}, {1, true, 1, 1}, {1, false, 0, 0},
  };
  for (const Case& c : cases) {
    ControlChr chr(c.chara);
    chr.setGraphicSetting(-1, -1, false, c.coloursOff, false);
    EXPECT_EQ(chr.personalColourOff, c.off) << c.chara;
    EXPECT_EQ(chr.plainLook, c.plain) << c.chara;
    EXPECT_EQ(chr.reinstalls, 0) << "nothing changed";
    chr.setGraphicSetting(-1, 3, false, c.coloursOff, false);
    EXPECT_EQ(chr.reinstalls, 1) << "the variant changed";
  }
}

TEST(ChrControl, GraphicRecordViewDistances) {
  struct Case {
    float in[3];
    float out[3];
  };
  const Case cases[] = {
      {{8.0f, 30.0f, 12.0f}, {8.0f, 30.0f, 12.0f}},
      {{10.0f, 5.0f, -1.0f}, {10.0f, 10.0f, 10.0f}},  // far raised to near; negative third takes far
      {{4.0f, 6.0f, 0.0f}, {4.0f, 6.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    ControlChr chr(11);
    CHR_GRAPHIC_SETTING record;
    for (int32_t i = 0; i < 3; ++i)
      record.setViewDistance(i, c.in[i]);
    chr.applyGraphicRecord(&record);
    for (int32_t i = 0; i < 3; ++i)
      EXPECT_EQ(chr.getViewDistance(i), c.out[i]) << i;
    chr.applyGraphicRecord(nullptr);
    EXPECT_EQ(chr.getViewDistance(0), 15.0f);
    EXPECT_EQ(chr.getViewDistance(1), 25.0f);
    EXPECT_EQ(chr.getViewDistance(2), 20.0f);
  }
}

TEST(ChrControl, GraphicRecordAurasAndVoices) {
  ControlChr chr(11);
  CHR_GRAPHIC_SETTING record;
  for (int32_t i = 0; i < 8; ++i)
    record.setAura(i, -1, 0, 0, 0, 0, 0);
  record.setAura(2, 40, 3, 2, 1, 0, 77);
  record.setVoice(0, -1, 12);
  record.setVoice(1, 0, 13);
  chr.applyGraphicRecord(&record);
  const CChrEffectAura& aura = chr.auras[2];
  EXPECT_EQ(aura.effectId, 40);
  EXPECT_EQ(aura.paramId, 3);
  EXPECT_EQ(aura.kind, 9);
  EXPECT_EQ(aura.flags[0], 1);
  EXPECT_EQ(aura.value, 77);
  EXPECT_EQ(aura.hold, 60.0f);
  EXPECT_EQ(aura.state, 15);
  EXPECT_EQ(aura.stops, 0);
  EXPECT_EQ(chr.auras[0].effectId, -1);
  EXPECT_EQ(chr.voiceSets[0], 12);
  EXPECT_EQ(chr.voiceSets[1], -1);

  // The same parameter id keeps the effect; a new one stops it first.
  chr.applyGraphicRecord(&record);
  EXPECT_EQ(chr.auras[2].stops, 0);
  record.setAura(2, 41, 4, 0, 0, 0, 1);
  chr.applyGraphicRecord(&record);
  EXPECT_EQ(chr.auras[2].stops, 1);
  EXPECT_EQ(chr.auras[2].paramId, 4);
  EXPECT_EQ(chr.auras[2].kind, 7);
}

TEST(ChrControl, SpawnRecordRestoresChildren) {
  ControlChr owner(50);
  ControlChr childA(51), childB(52), childC(53);
  ControlChr* kids[3] = {&childA, &childB, &childC};
  for (int32_t i = 0; i < 3; ++i) {
    kids[i]->param.param.hpMax = 100;
    kids[i]->param.param.hp = 100;
    owner.children[i] = ChrHandle{kids[i]->holderCell, {kids[i]->serial}};
  }
  childC.param.param.hpMax = 2;
  childC.param.param.hp = 2;
  owner.param.param.hpMax = 500;
  owner.param.param.hp = 500;
  ChrArrangement::CChrArrangementSingle record;
  record.hp = 320;
  record.memberPercents[0] = 0;   // 40 % - 1
  record.memberPercents[1] = 25;  // 25 % - 1
  record.memberPercents[2] = 10;  // 0 for a maximum of 2, kept at 1
  owner.restoreFromSpawnRecord(&record);
  EXPECT_EQ(owner.param.param.hp, 320);
  EXPECT_EQ(childA.param.param.hp, 39);
  EXPECT_EQ(childB.param.param.hp, 24);
  EXPECT_EQ(childC.param.param.hp, 1);
  EXPECT_TRUE(record.applied);
  EXPECT_EQ(record.memberPercents[0], 0);
  owner.restoreFromSpawnRecord(&record);
  EXPECT_EQ(record.memberPercents[0], 40);
  owner.restoreFromSpawnRecord(nullptr);  // nothing happens
}

} // namespace

namespace {

TEST(ChrControl, ResetHpTakesTheRecordsSpawnHp) {
  ControlChr chr(60);
  chr.param.param.hpMax = 300;
  chr.param.param.hp = 10;
  chr.resetHp();
  EXPECT_EQ(chr.param.param.hp, 300) << "no record: full";
  CHR_PARAM_SETTING record{};
  const int32_t spawn = 120;
  std::memcpy(record.bytes + CHR_PARAM_SETTING::kSpawnHp, &spawn, 4);
  chr.setting = &record;
  chr.resetHp();
  EXPECT_EQ(chr.param.param.hp, 120);
}

} // namespace

namespace {

// A character that records what the set-up from records asks of other topics.
class SetupChr : public CChrBase {
public:
  explicit SetupChr(uint16_t charaId) {
    holderCell = &m_cell;
    m_cell = this;
    setKeyDefault(static_cast<uint32_t>(charaId) << 16);
    serial = charaId;
  }
  ~SetupChr() override { joinJob(); }
  void updateModelVisibility() override {}
  void rebuildParams() override { calls.push_back("rebuildParams"); }
  bool loadPartEntries(bool) override {
    calls.push_back("loadPartEntries");
    return partEntriesLoad;
  }
  void refreshMotionSet(CChrModel*, bool) override { calls.push_back("refreshMotionSet"); }
  void applyWeaponStyleDefaults(const CHR_PROGRESS_DATA* progress) override {
    calls.push_back("applyWeaponStyleDefaults");
    styleProgress = progress;
  }
  void resetConditions(int32_t kind, bool all) override {
    calls.push_back(kind == 10 && all ? "resetConditions(10, true)" : "resetConditions");
  }
  void restoreFull(int32_t mode) override { calls.push_back(mode == 0 ? "restoreFull(0)" : "restoreFull"); }

  std::vector<std::string> calls;
  bool partEntriesLoad = false;
  const CHR_PROGRESS_DATA* styleProgress = nullptr;

private:
  CChrBase* m_cell = nullptr;
};

TEST(ChrControl, ParamRecordCopiesMemberEntriesAndGroupRecords) {
  SetupChr chr(30);
  CHR_PARAM_SETTING record{};
  initChrParamSetting(&record);
  // Entry 2: attach id 7, present, group 3, required, break effect 900.
  uint8_t* e = record.bytes + CHR_PARAM_SETTING::kEntryOffset + 2 * CHR_PARAM_SETTING::kEntrySize;
  const int16_t attach = 7, effect = 900;
  std::memcpy(e, &attach, 2);
  e[2] = 1;
  e[6] = 3;
  e[18] = 1;
  std::memcpy(e + 28, &effect, 2);
  record.bytes[596 + 4 * 5] = 9;      // group 5: reaction
  record.bytes[596 + 4 * 5 + 3] = 1;  // group 5: flag
  chr.setParamRecord(&record);

  // The default-filled entries read as "no entry".
  const CChrBase::MemberEntry none{};
  for (const int32_t i : {0, 7}) {
    SCOPED_TRACE(i);
    const CChrBase::MemberEntry& m = chr.memberEntries[i];
    EXPECT_EQ(std::memcmp(&m, &none, sizeof m), 0);
    EXPECT_EQ(m.attachId, -1);
    EXPECT_EQ(m.group, -1);
    EXPECT_EQ(m.byte13, 100);
    EXPECT_EQ(m.value24, -1);
    EXPECT_EQ(m.breakEffect, -1);
  }
  const CChrBase::MemberEntry& m = chr.memberEntries[2];
  EXPECT_EQ(m.attachId, 7);
  EXPECT_EQ(m.present, 1);
  EXPECT_EQ(m.group, 3);
  EXPECT_EQ(m.required, 1);
  EXPECT_EQ(m.breakEffect, 900);

  ASSERT_NE(chr.groupTable, nullptr);
  EXPECT_EQ(chr.groupCount, 8);
  EXPECT_EQ(chr.groupTable[5].reaction, 9);
  EXPECT_EQ(chr.groupTable[5].flag, 1);
  EXPECT_EQ(chr.groupTable[4].reaction, 0);

  // A null record is only stored: the copies stay.
  chr.setParamRecord(nullptr);
  EXPECT_EQ(chr.setting, nullptr);
  EXPECT_EQ(chr.memberEntries[2].attachId, 7);
  EXPECT_NE(chr.groupTable, nullptr);
}

TEST(ChrControl, ParamRecordStartsFromNeutralTimeFactorsAndTakesTheStaminaTuning) {
  SetupChr chr(31);
  ASSERT_NE(chr.timeParams.params[5], nullptr);
  chr.timeParams.params[5]->setValue(0.5f, -1);
  chr.timeParams.params[0]->setValue(0.25f, 0);
  chr.timeParams.decay = 1;
  chr.timeParams.overrideTimeScale = 2.0f;
  const CGameConstants saved = gameConstants();
  gameConstants().staminaTuning[0] = 1.5f;
  gameConstants().staminaTuning[2] = 3.0f;
  const CHR_PARAM_SETTING record = paramRecord(0, 0);
  chr.setParamRecord(&record);
  EXPECT_EQ(chr.timeParams.params[5]->getValue(-1), 1.0f);
  EXPECT_EQ(chr.timeParams.params[0]->getValue(0), 1.0f);
  EXPECT_EQ(chr.timeParams.decay, 0);
  EXPECT_EQ(chr.timeParams.overrideTimeScale, -1.0f);
  EXPECT_EQ(chr.getTimeScale(0x800u), 1.0f);
  EXPECT_EQ(chr.stamina.tuning[0], 1.5f);
  EXPECT_EQ(chr.stamina.tuning[2], 3.0f);
  gameConstants() = saved;
}

TEST(ChrControl, GraphicRecordStartsAuraEffectsThatFollowTheCharacter) {
  CBltRecorder recorder;
  CBltServicesScope scope(&recorder);
  ControlChr chr(12);
  chr.position = float4{1.0f, 2.0f, 3.0f, 0.0f};
  CHR_GRAPHIC_SETTING record;
  for (int32_t i = 0; i < 8; ++i)
    record.setAura(i, -1, 0, 0, 0, 0, 0);
  record.setAura(1, 40, 3, 2, 0, 0, 0);
  record.setAura(6, 55, 1, 0, 0, 0, 0);
  chr.applyGraphicRecord(&record);
  ASSERT_EQ(recorder.effects.size(), 2u);
  EXPECT_EQ(recorder.effects[0].effectId, 40);
  EXPECT_EQ(recorder.effects[0].followKind, 2);
  EXPECT_EQ(recorder.effects[0].chrKey, chr.getKey());
  EXPECT_EQ(recorder.effects[0].position, chr.position);
  EXPECT_EQ(recorder.effects[1].effectId, 55);
  EXPECT_EQ(chr.auras[1].effect.effectId, 1);
  EXPECT_EQ(chr.auras[6].effect.effectId, 2);

  // Unchanged parameters keep their effects running; a new parameter ends
  // the running effect (by a fade) and starts the new one.
  chr.applyGraphicRecord(&record);
  EXPECT_EQ(recorder.effects.size(), 2u);
  record.setAura(1, 41, 4, 0, 0, 0, 0);
  chr.applyGraphicRecord(&record);
  ASSERT_EQ(recorder.faded.size(), 1u);
  EXPECT_EQ(recorder.faded[0].id, 1);
  ASSERT_EQ(recorder.effects.size(), 3u);
  EXPECT_EQ(recorder.effects[2].effectId, 41);
  EXPECT_EQ(chr.auras[1].effect.effectId, 3);

  // An effect the service cannot end keeps its id and no second one starts.
  recorder.effectFound = false;
  record.setAura(1, 42, 5, 0, 0, 0, 0);
  chr.applyGraphicRecord(&record);
  EXPECT_EQ(recorder.effects.size(), 3u);
  EXPECT_EQ(chr.auras[1].effect.effectId, 3);
}

TEST(ChrControl, GraphicRecordResetsPosturesAndLoadsPartEntries) {
  SetupChr chr(13);
  for (const bool loads : {false, true}) {
    SCOPED_TRACE(loads);
    chr.posture.shapeId = 4;
    chr.posture.shapeScale = 2.0f;
    chr.extraPostures[2].shapeId = 6;
    chr.skillPageDirtyMask = 0;
    chr.partEntriesLoad = loads;
    chr.calls.clear();
    CHR_GRAPHIC_SETTING record;
    record.setScalePart(0, 0.75f);
    record.setScalePart(1, 0.5f);
    chr.applyGraphicRecord(&record);
    EXPECT_EQ(chr.posture.shapeId, -1);
    EXPECT_EQ(chr.posture.shapeScale, 1.0f);
    EXPECT_EQ(chr.extraPostures[2].shapeId, -1);
    EXPECT_EQ(chr.posture.recordCount(), 0u);
    EXPECT_EQ(chr.calls, std::vector<std::string>{"loadPartEntries"});
    EXPECT_EQ(chr.skillPageDirtyMask, loads ? 1u << 3 : 0u);
    EXPECT_EQ(chr.bodyScale, 1.25f);
    EXPECT_EQ(chr.attachMode, 2);
  }
  // Without a record nothing is loaded.
  chr.calls.clear();
  chr.applyGraphicRecord(nullptr);
  EXPECT_TRUE(chr.calls.empty());
  EXPECT_EQ(chr.attachMode, 0);
}

// Levels: chara 7 keeps a progress record (slot 3) at level 12 / 4.
class ChrLevelTest : public ::testing::Test {
protected:
  void SetUp() override {
    world.install({chrParamRecord(7, 3), chrParamRecord(8)});
    resetChrProgressSection(&world.section());
    CHR_PROGRESS_DATA* r = getChrProgressData(7);
    ASSERT_NE(r, nullptr);
    r->tracks[0] = CHR_PROGRESS_LEVEL_TRACK{500, 12, {}};
    r->tracks[2] = CHR_PROGRESS_LEVEL_TRACK{30, 4, {}};
    saved = gameConstants();
    resetChrGameView();
  }
  void TearDown() override {
    gameConstants() = saved;
    resetChrGameView();
  }
  ChrWorldScope world;
  CGameConstants saved;
};

TEST_F(ChrLevelTest, LevelsComeFromTheProgressRecordOrTheArguments) {
  struct Case {
    const char* name;
    uint16_t chara;
    int32_t side;
    bool remote;
    int32_t level, subLevel;
    uint16_t level1, subLevel1;
    int32_t experience, subExperience;
    bool keepsRecord;
  };
  const Case cases[] = {
      {"the record's levels keep its experience", 7, 1, false, 12, 4, 12, 4, 500, 30, true},
      {"other levels start without experience", 7, 1, false, 13, 4, 13, 4, 0, 0, false},
      {"non-positive levels take the record's", 7, 1, false, 0, -1, 12, 4, 0, 0, false},
      {"an enemy keeps no experience", 7, 2, false, 12, 4, 12, 4, 0, 0, false},
      {"a remote character reads no record", 7, 1, true, 0, 0, 1, 1, 0, 0, false},
      {"without a record level 1", 8, 1, false, 0, 0, 1, 1, 0, 0, false},
      {"given levels without a record", 8, 1, false, 20, 3, 20, 3, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetupChr chr(c.chara);
    chr.side = c.side;
    chr.remote = c.remote;
    chr.param.param.experience = 77;
    chr.initLevels(c.level, c.subLevel);
    EXPECT_EQ(chr.param.param.level, c.level1);
    EXPECT_EQ(chr.param.param.subLevel, c.subLevel1);
    EXPECT_EQ(chr.param.param.experience, c.experience);
    EXPECT_EQ(chr.param.param.subExperience, c.subExperience);
    EXPECT_EQ(chr.progressRecord != nullptr, c.keepsRecord);
    EXPECT_EQ(chr.styleProgress, chr.progressRecord);
  }
}

TEST_F(ChrLevelTest, SideKindThreeAddsTheLevelOffset) {
  CHR_PARAM_SETTING record{};
  record.bytes[ChrSetting::kSideKind] = 3;
  chrGameView().levelOffset = 5;
  for (const uint8_t kind : {uint8_t{3}, uint8_t{1}}) {
    SCOPED_TRACE(int(kind));
    record.bytes[ChrSetting::kSideKind] = kind;
    SetupChr chr(8);
    chr.setting = &record;
    chr.initLevels(10, 0);
    EXPECT_EQ(chr.param.param.level, kind == 3 ? 15 : 10);
  }
  // In a session the host's offset counts.
  {
    CoopHostCopy host;
    host.levelOffset = 2;
    CoopSessionState state;
    state.inSession = true;
    state.hostCopy = &host;
    CoopGuestScope guest(state);
    record.bytes[ChrSetting::kSideKind] = 3;
    SetupChr guestChr(8);
    guestChr.setting = &record;
    guestChr.initLevels(10, 0);
    EXPECT_EQ(guestChr.param.param.level, 12);
  }
  // An offset larger than the level never wraps the 16-bit level round:
  // setLevel keeps it at 1.
  SetupChr chr(8);
  chr.setting = &record;
  record.bytes[ChrSetting::kSideKind] = 3;
  chrGameView().levelOffset = -40;
  chr.initLevels(10, 0);
  EXPECT_EQ(chr.param.param.level, 1);
}

TEST_F(ChrLevelTest, TheSetUpFollowsTheLevels) {
  for (int32_t i = 0; i < 6; ++i) {
    gameConstants().defenceRatesPlayer[i] = 0.5f + 0.1f * static_cast<float>(i);
    gameConstants().defenceRatesOther[i] = 2.0f;
  }
  gameConstants().staminaTuning[1] = 7.0f;
  for (const int32_t side : {1, 2}) {
    SCOPED_TRACE(side);
    SetupChr chr(8);
    chr.side = side;
    chr.initLevels(3, 1);
    const std::vector<std::string> expected = {"rebuildParams",       "loadPartEntries",
                                               "refreshMotionSet",    "applyWeaponStyleDefaults",
                                               "rebuildParams",       "resetConditions(10, true)",
                                               "restoreFull(0)"};
    EXPECT_EQ(chr.calls, expected);
    EXPECT_EQ(chr.buff.appliedDirty, CChrBuff::kDirtyAll);
    EXPECT_EQ(chr.stamina.tuning[1], 7.0f);
    EXPECT_FLOAT_EQ(chr.defenceRates[3], side == 1 ? 0.8f : 2.0f);
  }
}

// ---- Formation value, controller hooks, linked character

TEST(ChrControl, FormationChangesGoToTheTeamTrace) {
  struct Case {
    const char* name;
    int32_t previous;
    uint8_t override;  // the arrangement entry's byte (255: none)
    int32_t value;
    bool refuse, prowling;
    int32_t changes, restarts;
    int32_t oldSeen, defaultSeen;
  };
  const Case cases[] = {
      {"a change while prowling restarts", 2, 255, 5, false, true, 1, 1, 2, 1},
      {"no prowl: accepted only", 2, 255, 5, false, false, 1, 0, 2, 1},
      {"refused", 2, 255, 5, true, true, 1, 0, 2, 1},
      {"the same value", 5, 255, 5, false, true, 0, 0, 0, 0},
      {"-1 stands for the default", -1, 255, 1, false, true, 0, 0, 0, 0},
      {"-1 stands for the entry's override", -1, 4, 1, false, true, 1, 1, 4, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetupChr chr(40);
    ASSERT_NE(chr.teamTraceStatus, nullptr);
    ASSERT_NE(chr.prowlStatus, nullptr);
    ChrArrangement::CChrArrangementSingle slot;
    slot.formationOverride = c.override;
    chr.arrangementSlot = &slot;
    chr.formationDefault = 1;
    chr.formationValue = c.previous;
    chr.teamTraceStatus->refuseFormationChanges = c.refuse;
    if (c.prowling) {
      chr.prowlStatus->current = StatusSet::make(0, 0);
      chr.prowlStatus->setEnabled(true, chr);
    }
    chr.setFormationValue(c.value);
    EXPECT_EQ(chr.formationValue, c.value);
    EXPECT_EQ(chr.teamTraceStatus->formationChanges, c.changes);
    EXPECT_EQ(chr.teamTraceStatus->formationRestarts, c.restarts);
    if (c.changes != 0) {
      EXPECT_EQ(chr.teamTraceStatus->lastFormationChange[0], c.oldSeen);
      EXPECT_EQ(chr.teamTraceStatus->lastFormationChange[1], c.defaultSeen);
      EXPECT_EQ(chr.teamTraceStatus->lastFormationChange[2], c.value);
    }
    chr.arrangementSlot = nullptr;
  }
}

class HookController final : public CChrControllerBase {
public:
  void resetPlan(CChrBase& chr, uint8_t a, uint8_t b) override {
    planChr = &chr;
    planBytes[0] = a;
    planBytes[1] = b;
  }
  const CChrControllerExtension* getExtension() const override { return hasExtension ? &extension : nullptr; }
  CChrBase* planChr = nullptr;
  uint8_t planBytes[2] = {};
  bool hasExtension = false;
  CChrControllerExtension extension;
};

TEST(ChrControl, ControllerHooksAndTheLinkedCharacter) {
  ControlChr chr(41);
  chr.resetControllerPlan(1, 2);  // no controller: nothing
  EXPECT_FALSE(chr.getControllerExtensionFlag());
  HookController controller;
  chr.controller = &controller;
  chr.resetControllerPlan(3, 4);
  EXPECT_EQ(controller.planChr, &chr);
  EXPECT_EQ(controller.planBytes[0], 3);
  EXPECT_EQ(controller.planBytes[1], 4);
  EXPECT_FALSE(chr.getControllerExtensionFlag());
  controller.hasExtension = true;
  EXPECT_FALSE(chr.getControllerExtensionFlag());
  controller.extension.flag = 1;
  EXPECT_TRUE(chr.getControllerExtensionFlag());
  chr.controller = nullptr;

  resetChrGameView();
  ControlChr other(42);
  other.setSelfHandle(ChrHandle{other.holderCell, {other.serial}});
  chr.setLinkedChr(&other);
  EXPECT_EQ(chr.linkedChrHandle.get(), &other);
  chr.setLinkedChr(nullptr);
  EXPECT_TRUE(chr.linkedChrHandle.isEmpty());
  chrGameView().worldExists = false;
  chr.setLinkedChr(&other);
  EXPECT_TRUE(chr.linkedChrHandle.isEmpty());
  resetChrGameView();
}

} // namespace
