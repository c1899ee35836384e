// Another member's characters following the member entry: the operated
// character's steps (chara id gate, level, HP clamps, state kinds, leaving
// and rejoining the map, warps, walking, turning), the partner's steps
// (placement, trail), the held-status slots, the trail search, and
// positions that are not finite.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "game/character/chr_controller.h"
#include "game/character/chr_coop_identity.h"
#include "game/character/chr_game_view.h"
#include "game/character/chr_obase_cm.h"
#include "game/data/limited_value.h"
#include "game/online/cm_member_records.h"
#include "game/online/testsupport/coop_fixture.h"
#include "system/math/math_helpers.h"

namespace {

constexpr uint16_t kCharaId = 100;
constexpr uint16_t kPartnerId = 300;
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

std::vector<std::string>& reports() {
  static std::vector<std::string> lines;
  return lines;
}

bool step(const CChrObaseCm& chr, int32_t n) { return (chr.appliedSteps >> n & 1u) != 0; }

// Member 1's characters on this machine (member 0): the operated character
// under the other-player controller and its partner under an NPC controller,
// both on map 7.
class ObaseApplyTest : public ::testing::Test {
protected:
  void SetUp() override {
    chrGameView().currentMapId = 7;
    mapId = getCurrentMapPlacementId();
    chr.setKey(CChrKey::make(1, 0x80, kCharaId).value);
    chr.controller = &operatedCtrl;
    partner.setKey(CChrKey::make(1, 0x80, kPartnerId).value);
    partner.controller = &partnerCtrl;
    chr.param.param.level = 5;
    chr.param.param.hp = 50;
    chr.param.param.hpMax = 100;
    partner.param.param.level = 5;
    partner.param.param.hp = 50;
    partner.param.param.hpMax = 100;
    entryU16(16, kCharaId);
    entryU16(76 + 2, kPartnerId);
    entryU32(8, mapId);
    entryU16(28, 5);
    entryI64(36, 50);
    entryI64(44, 100);
    entryI64(76 + 4, 50);
    entryI64(76 + 12, 100);
    coop.share().memberEntry(1)->bytes[62] = 0xFF;
    setPosition(1.0f, 0.0f, 2.0f);
    reports().clear();
    m_previousSink = limitReportSink;
    limitReportSink = [](const char* line) { reports().push_back(line); };
  }
  void TearDown() override {
    limitReportSink = m_previousSink;
    chr.controller = nullptr;
    partner.controller = nullptr;
    chrGameView().currentMapId = 0;
  }

  CmMemberEntry& entry() { return *coop.share().memberEntry(1); }
  void entryU16(uint32_t at, uint16_t v) { entry().write<uint16_t>(at, v); }
  void entryU32(uint32_t at, uint32_t v) { entry().write<uint32_t>(at, v); }
  void entryI64(uint32_t at, int64_t v) { entry().write<int64_t>(at, v); }
  void setPosition(float x, float y, float z) {
    entryU16(0, floatToHalfBits(x));
    entryU16(2, floatToHalfBits(y));
    entryU16(4, floatToHalfBits(z));
  }
  // A new publication: the state word moves on.
  void publish() { entryU32(32, entry().read<uint32_t>(32) + 1); }
  void frame(CChrObaseCm& c, bool force = false) {
    c.receiveSyncState(true);
    c.applySyncState(force);
  }

  CoopFixture coop{0, 0b0011};
  CChrControllerBase operatedCtrl{CChrControllerBase::kKindOtherPlayer};
  CChrControllerBase partnerCtrl{CChrControllerBase::kKindNpc};
  CChrObaseCm chr;
  CChrObaseCm partner;
  uint32_t mapId = 0;

private:
  LimitReportSink m_previousSink = nullptr;
};

TEST_F(ObaseApplyTest, OnlyANewEntryForThisCharacterIsApplied) {
  struct Case {
    const char* name;
    uint16_t charaId;
    bool force;
    bool applied;
  };
  const Case cases[] = {
      {"own chara id", kCharaId, false, true},
      {"another chara id", 101, false, false},
      {"another chara id, forced", 101, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CChrObaseCm fresh;
    fresh.setKey(chr.getKey());
    fresh.controller = &operatedCtrl;
    fresh.param.param.level = 5;
    entryU16(16, c.charaId);
    entryU16(28, 9);
    frame(fresh, c.force);
    EXPECT_EQ(step(fresh, 2), c.applied);
    EXPECT_EQ(fresh.getLevel(), c.applied ? 9 : 5);
    EXPECT_EQ(fresh.operatedState.bytes[64] & CChrObaseCm::kCondNew, c.applied ? 0 : CChrObaseCm::kCondNew);
    fresh.controller = nullptr;
  }
  // The same entry again without a new receipt: nothing more.
  entryU16(16, kCharaId);
  frame(chr);
  chr.applySyncState(false);
  EXPECT_FALSE(step(chr, 2));
}

TEST_F(ObaseApplyTest, ValuesOfStateKindZeroAreKeptWithinTheirBounds) {
  struct Case {
    const char* name;
    int64_t hp, maxHp;
    int16_t second, secondMax;
    int64_t wantHp, wantMax;
    int32_t wantSecond, wantSecondMax;
    size_t reports;
  };
  const Case cases[] = {
      {"plain", 70, 120, 3, 10, 70, 120, 3, 10, 0},
      {"negative HP", -5, 100, 3, 10, 0, 100, 3, 10, 1},
      {"maximum 0", 0, 0, 3, 10, 0, 1, 3, 10, 1},
      {"second above its maximum", 50, 100, 12, 10, 50, 100, 10, 10, 1},
      {"second maximum 0, value negative", 50, 100, -1, 0, 50, 100, 0, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reports().clear();
    entryI64(36, c.hp);
    entryI64(44, c.maxHp);
    entry().write<int16_t>(52, c.second);
    entry().write<int16_t>(54, c.secondMax);
    frame(chr);
    EXPECT_EQ(chr.getHp(), c.wantHp);
    EXPECT_EQ(chr.getMaxHp(), c.wantMax);
    EXPECT_EQ(chr.param.param.hp2, c.wantSecond);
    EXPECT_EQ(chr.param.param.hp2Max, c.wantSecondMax);
    EXPECT_EQ(reports().size(), c.reports);
    for (const std::string& line : reports())
      EXPECT_EQ(line.rfind("LimitValueOver(", 0), 0u) << line;
    // Member 1 is the first of the other members: its summary follows.
    const CmMemberSummaryHalf& half = getMemberSummaryCache(0)->chr;
    EXPECT_EQ(half.key, chr.getKey());
    EXPECT_EQ(half.hp, c.wantHp);
    EXPECT_EQ(half.maxHp, c.wantMax);
    EXPECT_EQ(half.words[1], static_cast<uint16_t>(c.wantSecondMax));
  }
}

TEST_F(ObaseApplyTest, LevelRiseAndTheOtherStateKinds) {
  entryU16(28, 8);
  frame(chr);
  EXPECT_EQ(chr.getLevel(), 8);
  EXPECT_EQ(chr.levelUpEffect, 1);

  // Kind 4: the gauge value and its byte; other kinds clear them.
  entry().bytes[73] = 4 << 5;
  entryU16(36, 777);
  entry().bytes[38] = 9;
  frame(chr);
  EXPECT_EQ(chr.displayGauge, 777);
  EXPECT_EQ(chr.displayGaugeByte, 9);
  EXPECT_EQ(chr.receivedTargetIndex, -1);

  // Kind 3: the target index is kept for comparison only.
  entry().bytes[73] = 3 << 5;
  entryU32(36, 0xDEADBEEF);
  frame(chr);
  EXPECT_EQ(chr.displayGauge, 0);
  EXPECT_EQ(static_cast<uint32_t>(chr.receivedTargetIndex), 0xDEADBEEFu);

  // Kind 5: the position comes as three floats.
  entry().bytes[73] = 5 << 5;
  entry().write<float>(36, 3.25f);
  entry().write<float>(40, -1.5f);
  entry().write<float>(44, 8.0f);
  frame(chr);
  EXPECT_EQ(chr.receivedPosition.x, 3.25f);
  EXPECT_EQ(chr.receivedPosition.y, -1.5f);
  EXPECT_EQ(chr.receivedPosition.z, 8.0f);

  // Kind 6: HP alone.
  entry().bytes[73] = 6 << 5;
  entryI64(36, 42);
  frame(chr);
  EXPECT_EQ(chr.getHp(), 42);
  EXPECT_TRUE(step(chr, 7));
}

TEST_F(ObaseApplyTest, AMemberWhoLeftTheMapIsParkedAndComesBackByWarp) {
  struct Case {
    const char* name;
    uint32_t placement;
    uint8_t byte69;
    bool parked;
  };
  const Case cases[] = {
      {"same map", 0, 0, false},
      {"another map", 0x40000009, 0, true},
      {"member away", 0, 0x02, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CChrObaseCm fresh;
    fresh.setKey(chr.getKey());
    fresh.controller = &operatedCtrl;
    entryU32(8, c.placement != 0 ? c.placement : mapId);
    entry().bytes[69] = c.byte69;
    publish();
    frame(fresh);
    EXPECT_EQ(step(fresh, 14), c.parked);
    if (c.parked) {
      EXPECT_EQ(fresh.warpPending, 1);
      EXPECT_EQ(fresh.warpPosition.x, CChrObaseCm::kParkX);
      EXPECT_EQ(fresh.warpPosition.y, 0.0f);
      EXPECT_EQ(fresh.mainStatus.reserved.state, 0xFF);
      EXPECT_EQ(fresh.getMapPlacementId(nullptr), c.placement != 0 ? c.placement : mapId);
    }
    fresh.controller = nullptr;
  }

  // Back on this map with the warp bit: warped to the published position,
  // facing set, the published main status requested.
  entry().bytes[69] = 0;
  entryU32(8, 0x40000009);
  frame(chr);
  ASSERT_TRUE(step(chr, 14));
  entryU32(8, mapId);
  setPosition(4.0f, 1.0f, -2.0f);
  entry().write<int16_t>(6, 90);
  entry().bytes[62] = 0;
  entry().bytes[63] = 0;
  chr.operatedState.bytes[64] |= CChrObaseCm::kCondWarp;
  entry().bytes[64] = CChrObaseCm::kCondWarp;
  publish();
  frame(chr);
  EXPECT_TRUE(step(chr, 15));
  EXPECT_EQ(chr.warpPosition.x, 4.0f);
  EXPECT_EQ(chr.warpPosition.y, 1.0f);
  EXPECT_EQ(chr.warpPosition.z, -2.0f);
  EXPECT_NEAR(chr.receivedFacing, 3.14159265f / 2.0f, 1e-6f);
  EXPECT_EQ(chr.operatedState.bytes[64] & CChrObaseCm::kCondWarp, 0);
}

TEST_F(ObaseApplyTest, WalkTenthOfTheWayAndTurn) {
  struct Case {
    const char* name;
    float x, z;
    uint8_t byte67;
    bool walks;
  };
  const Case cases[] = {
      {"1 unit or more", 3.0f, 2.0f, 0, true},
      {"close: a tenth of the way", 1.25f, 2.0f, 0, true},
      {"close with the walk bit", 1.25f, 2.0f, 1, true},
      {"already there", 0.0f, 0.0f, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CChrObaseCm fresh;
    fresh.setKey(chr.getKey());
    fresh.controller = &operatedCtrl;
    fresh.position = float4{0.0f, 0.0f, 0.0f, 0.0f};
    setPosition(c.x, 0.0f, c.z);
    entry().bytes[67] = c.byte67;
    entry().bytes[62] = 0;
    // The first entry gives the character its main status; the second moves it.
    frame(fresh);
    EXPECT_TRUE(step(fresh, 19));
    EXPECT_EQ(fresh.mainStatus.reserved.state, 0);
    frame(fresh);
    EXPECT_EQ(step(fresh, 17), c.walks);
    EXPECT_EQ(fresh.warpPending, 0);
    fresh.controller = nullptr;
  }
}

// A published position that is not finite is never walked to, turned
// toward or placed at; a warp to it goes to the far-away default.
TEST_F(ObaseApplyTest, PositionsThatAreNotFiniteAreNeverUsed) {
  struct Case {
    const char* name;
    float x, y, z;
    bool floats;  // state kind 5
  };
  const Case cases[] = {
      {"half +inf", kInf, 0.0f, 0.0f, false},  {"half -inf", 0.0f, -kInf, 0.0f, false},
      {"half NaN", 0.0f, 0.0f, kNaN, false},   {"float +inf", kInf, 0.0f, 0.0f, true},
      {"float NaN", 1.0f, kNaN, 1.0f, true},   {"float -inf, +inf", -kInf, 0.0f, kInf, true},
  };
  for (const Case& c : cases) {
    for (const bool warp : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (warp ? " with warp" : ""));
      CChrObaseCm fresh;
      fresh.setKey(chr.getKey());
      fresh.controller = &operatedCtrl;
      fresh.position = float4{1.0f, 0.0f, 1.0f, 0.0f};
      entry().bytes[73] = c.floats ? 5 << 5 : 0;
      if (c.floats) {
        entry().write<float>(36, c.x);
        entry().write<float>(40, c.y);
        entry().write<float>(44, c.z);
      } else {
        setPosition(c.x, c.y, c.z);
      }
      entry().bytes[62] = 0;
      entry().bytes[64] = warp ? CChrObaseCm::kCondWarp : 0;
      fresh.operatedState.bytes[64] = warp ? CChrObaseCm::kCondWarp : 0;
      publish();
      frame(fresh);
      EXPECT_FALSE(step(fresh, 17));
      EXPECT_EQ(fresh.isMoving(), false);
      if (fresh.warpPending != 0) {
        EXPECT_EQ(fresh.warpPosition.x, CChrBase::kWarpFallbackX);
        EXPECT_EQ(fresh.warpPosition.y, 0.0f);
        EXPECT_EQ(fresh.warpPosition.z, 0.0f);
      }
      EXPECT_TRUE(std::isfinite(fresh.yaw));
      fresh.controller = nullptr;
    }
  }
}

TEST_F(ObaseApplyTest, GimmickIndicesAreLookedUpWithABound) {
  ObaseGimmickTable& table = obaseGimmicks();
  table = ObaseGimmickTable{};
  table.ladders[3] = {2.0f, 4.0f, 0, 1};
  table.ladders[4] = {0.0f, 0.0f, 1, 1};
  struct Case {
    const char* name;
    int16_t index;
    float height;
    bool climbs;
    float grip;
  };
  const Case cases[] = {
      {"known ladder", 3, 3.0f, true, 0.25f},
      {"flat ladder, top flag", 4, 3.0f, true, 1.0f},
      {"unknown index", 5, 3.0f, false, 0.0f},
      {"index past the table", 30000, 3.0f, false, 0.0f},
      {"negative index", -2, 3.0f, false, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CChrObaseCm fresh;
    fresh.setKey(chr.getKey());
    fresh.controller = &operatedCtrl;
    setPosition(1.0f, c.height, 2.0f);
    entry().bytes[56] = 1;
    entry().write<int16_t>(58, c.index);
    entry().bytes[62] = 0;
    entry().bytes[64] = CChrObaseCm::kCondWarp;
    fresh.operatedState.bytes[64] = CChrObaseCm::kCondWarp;
    publish();
    frame(fresh);
    EXPECT_TRUE(step(fresh, 15));
    EXPECT_EQ(fresh.ladderStatus.ladderId != 0xFFFF, c.climbs);
    EXPECT_EQ(fresh.ladderGrip, c.grip);
    fresh.controller = nullptr;
  }
  EXPECT_FALSE(table.takeSeat(-1, 1));
  EXPECT_FALSE(table.takeSeat(ObaseGimmickTable::kMax, 1));
  table.seats[2].used = 1;
  EXPECT_TRUE(table.takeSeat(2, 7));
  EXPECT_FALSE(table.takeSeat(2, 8));
  table.releaseSeat(2, 8);
  EXPECT_FALSE(table.takeSeat(2, 8));
  table.releaseSeat(2, 7);
  EXPECT_TRUE(table.takeSeat(2, 8));
  table = ObaseGimmickTable{};
}

TEST_F(ObaseApplyTest, TargetWordRegistersTheCharacterOrItsPartner) {
  ChrTargetGauges& gauges = chrTargetGauges();
  gauges = ChrTargetGauges{};
  const uint32_t partnerKey = 1u | uint32_t{kPartnerId} << 16;
  struct Case {
    const char* name;
    uint16_t word;
    uint32_t key;  // the entry expected to carry the word
  };
  const Case cases[] = {
      {"the character itself", 0x4001, 0},
      {"the member's partner by key", 0x8002, partnerKey},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    entryU16(CmMemberEntry::kBattleTarget, c.word);
    frame(chr);
    const ChrTargetGauges::Entry* e = gauges.find(c.key != 0 ? c.key : chr.getKey());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->word, c.word);
  }
  // Below 0x4000 only entries whose chara record asks for it are cleared:
  // without a data set none is.
  entryU16(CmMemberEntry::kBattleTarget, 0x0001);
  frame(chr);
  EXPECT_NE(gauges.find(chr.getKey()), nullptr);
  // A full table refuses a new key.
  for (int32_t i = 0; i < ChrTargetGauges::kMax; ++i)
    gauges.registerTarget(0x100u + static_cast<uint32_t>(i), 1);
  EXPECT_FALSE(gauges.registerTarget(0xFFFFu, 1));
  gauges = ChrTargetGauges{};
}

TEST_F(ObaseApplyTest, HeldStatusSlotsWriteTheOperatedBlockOnly) {
  struct Case {
    void (CChrObaseCm::*slot)(bool);
    uint32_t byte;
    uint8_t bit;
  };
  const Case cases[] = {
      {&CChrObaseCm::onRemoteSkillKindA, 65, 0x08}, {&CChrObaseCm::onRemoteSkillKindB, 65, 0x10},
      {&CChrObaseCm::onRemoteSkillCharge, 65, 0x20}, {&CChrObaseCm::onRemoteBulletKnockOff, 65, 0x40},
      {&CChrObaseCm::onSyncHook287, 65, 0x80},      {&CChrObaseCm::onSyncHook288, 66, 0x01},
      {&CChrObaseCm::onSyncHook289, 66, 0x02},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.byte * 256 + c.bit);
    (chr.*c.slot)(true);
    EXPECT_EQ(chr.operatedState.bytes[c.byte], c.bit);
    (chr.*c.slot)(false);
    EXPECT_EQ(chr.operatedState.bytes[c.byte], 0);
    (partner.*c.slot)(true);
    EXPECT_EQ(partner.operatedState.bytes[c.byte], 0);
  }
  const uint32_t before = chr.operatedState.read<uint32_t>(32);
  chr.onSyncHook290(float4{2.0f, -1.0f, 0.5f, 0.0f}, 3.14159265f, true);
  EXPECT_EQ(chr.operatedState.bytes[66], 0x80);
  EXPECT_EQ(chr.operatedState.read<uint32_t>(32), before + 1);
  const float4 back = CChrObaseCm::unpackHalf3(chr.operatedState.read<uint64_t>(0) & 0xFFFFFFFFFFFFull);
  EXPECT_EQ(back.x, 2.0f);
  EXPECT_EQ(back.y, -1.0f);
  EXPECT_EQ(back.z, 0.5f);
  EXPECT_EQ(chr.operatedState.read<int16_t>(6), 180);
  chr.onSyncHook290(float4{}, 0.0f, false);
  EXPECT_EQ(chr.operatedState.bytes[66], 0);
  EXPECT_EQ(chr.operatedState.read<uint32_t>(32), before + 1);

  chr.receivedDownValue = 7;
  chr.applyBattleStateReset();
  EXPECT_EQ(chr.getHp(), 0);
  EXPECT_EQ(chr.receivedDownValue, 0);
}

TEST_F(ObaseApplyTest, ReceiveCopiesOnlyInACoopWorldAndKeepsTheWarpBit) {
  entry().bytes[64] = CChrObaseCm::kCondWarp;
  chr.receiveSyncState(true);
  // Bit 2 is kept only when it was set before; bit 1 marks the new entry.
  EXPECT_EQ(chr.operatedState.bytes[64], CChrObaseCm::kCondNew);
  chr.operatedState.bytes[64] = CChrObaseCm::kCondWarp;
  chr.receiveSyncState(true);
  EXPECT_EQ(chr.operatedState.bytes[64], CChrObaseCm::kCondNew | CChrObaseCm::kCondWarp);

  // Byte 69 bit 1 changing updates the member's wait flag.
  cmUpdateSyncFlags(0xFFFFFFFFu, 0);
  entry().bytes[69] = 0x02;
  chr.receiveSyncState(true);
  EXPECT_EQ(cmSyncFlags() & (1u << 4), 1u << 4);

  // An owner outside 0-3 copies nothing.
  CChrObaseCm stranger;
  stranger.setKey(CChrKey::make(9, 0x80, kCharaId).value);
  stranger.controller = &operatedCtrl;
  stranger.receiveSyncState(true);
  EXPECT_EQ(stranger.operatedState.read<uint16_t>(16), 0);
  stranger.controller = nullptr;

  // The partner takes the operated part's placement, position and facing.
  setPosition(5.0f, 0.0f, 6.0f);
  entry().write<int16_t>(6, -90);
  entry().bytes[76 + 20] = 0x01;
  partner.receiveSyncState(true);
  EXPECT_EQ(partner.pendingPlacementId, mapId);
  EXPECT_EQ(partner.receivedPosition.x, 5.0f);
  EXPECT_EQ(partner.receivedPosition.z, 6.0f);
  EXPECT_NEAR(partner.receivedFacing, -3.14159265f / 2.0f, 1e-6f);
  EXPECT_EQ(partner.partnerState.bytes[20] & CChrObaseCm::kPartnerNew, CChrObaseCm::kPartnerNew);
}

TEST_F(ObaseApplyTest, PartnerFollowsItsBlockAndItsMembersPlacement) {
  struct Case {
    const char* name;
    uint16_t charaId;
    uint8_t byte20;
    uint32_t placement;
    bool applied;
    bool parked;
  };
  const Case cases[] = {
      {"new, same map", kPartnerId, 0x01, 0, true, false},
      {"not new", kPartnerId, 0x00, 0, false, false},
      {"another chara id", 301, 0x01, 0, false, false},
      {"member on another map", kPartnerId, 0x01, 0x40000009, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CChrObaseCm fresh;
    fresh.setKey(partner.getKey());
    fresh.controller = &partnerCtrl;
    entryU16(76 + 2, c.charaId);
    entry().bytes[76 + 20] = c.byte20;
    entryU32(8, c.placement != 0 ? c.placement : mapId);
    entryI64(76 + 4, -3);
    frame(fresh);
    EXPECT_EQ(step(fresh, 1), c.applied);
    EXPECT_EQ(step(fresh, 6), c.parked);
    if (c.applied) {
      EXPECT_EQ(fresh.getHp(), 0);
    }
    if (c.parked) {
      EXPECT_EQ(fresh.warpPosition.x, CChrObaseCm::kParkX);
    }
    fresh.controller = nullptr;
  }
}

TEST_F(ObaseApplyTest, PartnerWarpsBesideItsMember) {
  setPosition(10.0f, 0.0f, 10.0f);
  entry().write<int16_t>(6, 0);
  entry().bytes[76 + 20] = 0x01;
  partner.partnerState.bytes[20] = CChrObaseCm::kPartnerWarp;
  frame(partner);
  ASSERT_TRUE(step(partner, 7));
  // Facing 0 turned by 90 degrees: 0.7 along +x.
  EXPECT_NEAR(partner.warpPosition.x, 10.7f, 1e-5f);
  EXPECT_NEAR(partner.warpPosition.z, 10.0f, 1e-5f);
  EXPECT_EQ(partner.partnerState.bytes[20] & CChrObaseCm::kPartnerWarp, 0);
}

// The partner far from its member is placed on the member's trail: the
// newest node whose flags allow it.
TEST_F(ObaseApplyTest, TrailSearchSkipsUnusableNodes) {
  CChrObaseCm leader;
  ASSERT_TRUE(leader.getSpoorData()->ring.reserve(16));
  for (int32_t i = 0; i < 9; ++i) {
    SR_SPOOR_SAMPLE sample;
    sample.position = float4{static_cast<float>(i), 0.0f, 0.0f, 0.0f};
    leader.getSpoorData()->ring.addSample(sample);
  }
  CSrNodeRing& ring = leader.getSpoorData()->ring;
  struct Case {
    const char* name;
    uint8_t newestFlags[6];  // flags of the six newest nodes
    float want;              // x of the node found; -1: none
  };
  const Case cases[] = {
      {"newest usable", {0, 0, 0, 0, 0, 0}, 8.0f},
      {"bits 1, 2, 5 skipped", {0x02, 0x04, 0x20, 0, 0, 0}, 5.0f},
      {"bits 6, 7 skipped past a group of four", {0x40, 0x80, 0x40, 0x80, 0x02, 0x01}, 3.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (uint64_t i = 0; i < 6; ++i)
      const_cast<SR_SPOOR_NODE*>(ring.newest(i))->flag = c.newestFlags[i];
    const SR_SPOOR_NODE* found = CChrObaseCm::findLastValidSpoor(leader);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->sample.position.x, c.want);
  }
  for (uint64_t i = 0; i < 9; ++i)
    const_cast<SR_SPOOR_NODE*>(ring.newest(i))->flag = 0x02;
  EXPECT_EQ(CChrObaseCm::findLastValidSpoor(leader), nullptr);
  CChrObaseCm empty;
  EXPECT_EQ(CChrObaseCm::findLastValidSpoor(empty), nullptr);
}

TEST_F(ObaseApplyTest, WarpWithinTheLimits) {
  struct Case {
    const char* name;
    float4 target;
    float limit;
    bool warp;
  };
  chr.position = float4{0.0f, 0.0f, 0.0f, 0.0f};
  const Case cases[] = {
      {"near", {1.0f, 0.0f, 1.0f, 0.0f}, 100.0f, false},
      {"height 3.0001", {0.0f, 3.0001f, 0.0f, 0.0f}, 100.0f, true},
      {"height 3.0", {0.0f, 3.0f, 0.0f, 0.0f}, 100.0f, false},
      {"at the limit", {10.0f, 0.0f, 0.0f, 0.0f}, 100.0f, false},
      {"past the limit", {10.01f, 0.0f, 0.0f, 0.0f}, 100.0f, true},
      {"partner's 60 units", {61.0f, 0.0f, 0.0f, 0.0f}, 3600.0f, true},
      {"not finite", {kNaN, 0.0f, 0.0f, 0.0f}, 100.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(chr.needsWarpWithin(c.target, c.limit), c.warp);
  }
}

} // namespace
