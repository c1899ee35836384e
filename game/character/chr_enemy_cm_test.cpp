// The synchronised enemy: who simulates and who mirrors it, the record it
// publishes, what a replica takes over from a received record and how it
// follows the received position, the periodic sends, the damage report, and
// received positions that are not finite.
#include "game/character/chr_enemy_cm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "game/battle/chr_buff.h"
#include "game/battle/chr_key.h"
#include "game/battle/frame_slice.h"
#include "game/character/chr_game_view.h"
#include "game/character/enemy_manager_cm.h"
#include "game/map/chr_arrangement.h"
#include "game/online/cm_utils.h"
#include "game/online/testsupport/coop_fixture.h"
#include "system/math/math_helpers.h"

namespace {

constexpr uint32_t kMapPlacement = 0x40000007; // map 7's placement value
constexpr uint16_t kHalfNaN = 0x7E00;
constexpr uint16_t kHalfInf = 0x7C00;

uint32_t enemyKey(uint16_t id) { return CChrKey::make(0, 0, id).value; }

// An enemy that records what it asks of the battle mode and tells whether it has a model.
class TestEnemy final : public CChrEnemyCm {
public:
  explicit TestEnemy(uint32_t key = enemyKey(500)) { setKeyDefault(key); }
  void setBattleMode(bool on, bool, bool) override { battleModes.push_back(on); }
  bool hasModel() const override { return model; }

  // Main status (state, sub-state) as the current pair.
  void setMain(uint8_t state, uint8_t subState = 0) { mainStatus.setStatusSet(StatusSet::make(state, subState)); }

  std::vector<bool> battleModes;
  bool model = false;
};

// A handle that resolves to *cell (no character table in these tests).
ChrHandle liveHandle(CChrBase** cell) {
  ChrHandle h;
  h.slot = cell;
  h.serial.value = 1;
  return h;
}

uint32_t g_frameCounter = 0;
uint32_t frameCounter() { return g_frameCounter; }

// A received record of enemy: kind 2, valid, the given position (as halves),
// facing in degrees, sequence; HP 1000, level 10; model shown.
EnemySyncRecord receivedRecord(const CChrEnemyCm& enemy, float4 at, int16_t degrees, uint32_t sequence) {
  EnemySyncRecord r;
  std::memset(r.bytes, 0, sizeof r.bytes);
  r.bytes[0] = 2;
  r.write<uint16_t>(2, 64);
  r.write<uint32_t>(4, enemy.getKey());
  r.write<uint16_t>(8, floatToHalfBits(at.x));
  r.write<uint16_t>(10, floatToHalfBits(at.y));
  r.write<uint16_t>(12, floatToHalfBits(at.z));
  r.write<int16_t>(14, degrees);
  r.write<uint32_t>(16, kMapPlacement);
  r.write<uint32_t>(32, sequence);
  r.write<int64_t>(36, 1000);
  r.write<uint16_t>(56, 10);
  r.bytes[52] = CChrEnemyCm::kRecValid | CChrEnemyCm::kRecNew;
  r.bytes[53] = CChrEnemyCm::kRecModelShown;
  return r;
}

class EnemyCmTest : public ::testing::Test {
protected:
  void SetUp() override {
    chrGameView().currentMapId = 7;
    setFrameCounterSource(&frameCounter);
    g_frameCounter = 0;
  }
  void TearDown() override {
    setFrameCounterSource(nullptr);
    CEnemyManagerCm::destroyInstance();
    resetChrGameView();
  }
  // The frame counter at which isFrameSliceDue(bits, offset) is due (step 1).
  static uint32_t dueAt(int32_t bits, int32_t offset) {
    const int32_t cycle = (1 << bits) - 1;
    return static_cast<uint32_t>(((offset % cycle) + cycle) % cycle);
  }
  // An enemy of arrangement kind 1 with HP 1000 of 2000, level 10, in main state 0.
  static void prepare(TestEnemy& enemy, ChrArrangement::CChrArrangementSingle& slot) {
    slot.kind = 1;
    enemy.arrangementSlot = &slot;
    enemy.param.param.hp = 1000;
    enemy.param.param.hpMax = 2000;
    enemy.param.param.level = 10;
    enemy.setMain(0);
  }
};

// ---- Authority -------------------------------------------------------------------------

TEST_F(EnemyCmTest, AuthorityAcrossRolesAndPlacements) {
  enum Role { kHost, kGuest, kOffline };
  enum Placement { kKind1, kKind2, kFactoryFlag, kNoFlag, kOwned };
  struct Case {
    Role role;
    Placement placement;
    bool target, source, replica, participating;
  };
  const Case cases[] = {
      {kHost, kKind1, true, true, false, true},
      {kHost, kKind2, true, true, false, false}, // shared: needs its model
      {kHost, kFactoryFlag, true, true, false, true},
      {kHost, kNoFlag, false, false, false, false},
      {kHost, kOwned, false, false, false, false},
      {kGuest, kKind1, true, false, true, true},
      {kGuest, kKind2, true, false, true, false}, // shared: needs the received model bit
      {kGuest, kFactoryFlag, true, false, true, true},
      {kGuest, kNoFlag, false, false, false, false},
      {kGuest, kOwned, false, false, false, false},
      // Offline the cached own index is the cached host index: source, never replica.
      {kOffline, kKind1, true, true, false, true},
      {kOffline, kKind2, true, true, false, false},
      {kOffline, kFactoryFlag, true, true, false, true},
      {kOffline, kNoFlag, false, false, false, false},
      {kOffline, kOwned, false, false, false, false},
  };
  const char* roles[] = {"host", "guest", "offline"};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << roles[c.role] << " placement " << c.placement);
    std::unique_ptr<CoopFixture> coop = c.role == kHost    ? std::make_unique<CoopFixture>(0, 0b011)
                                        : c.role == kGuest ? std::make_unique<CoopFixture>(1, 0b011)
                                                           : std::make_unique<CoopFixture>();
    TestEnemy enemy;
    TestEnemy owner(enemyKey(501));
    CChrBase* ownerCell = &owner;
    ChrArrangement::CChrArrangementSingle slot;
    switch (c.placement) {
    case kKind1:
      slot.kind = 1;
      enemy.arrangementSlot = &slot;
      break;
    case kKind2:
      slot.kind = 2;
      enemy.arrangementSlot = &slot;
      break;
    case kFactoryFlag:
      enemy.factorySyncFlag = 1;
      break;
    case kNoFlag:
      break;
    case kOwned:
      slot.kind = 1;
      enemy.arrangementSlot = &slot;
      enemy.factorySyncFlag = 1;
      enemy.ownerHandle = liveHandle(&ownerCell);
      break;
    }
    EXPECT_EQ(enemy.isSyncTarget(), c.target);
    EXPECT_EQ(enemy.isSyncSource(), c.source);
    EXPECT_EQ(enemy.isSyncReplica(), c.replica);
    EXPECT_EQ(enemy.isSyncParticipating(), c.participating);
    EXPECT_EQ(enemy.isSharedArrangementEnemy(), c.placement == kKind2);
    if (c.placement == kKind2) {
      // The shared enemy takes part once the authoritative peer has its model,
      // or a replica received the model-shown bit.
      enemy.model = true;
      enemy.receivedRecord().bytes[53] = CChrEnemyCm::kRecModelShown;
      EXPECT_TRUE(enemy.isSyncParticipating());
    }
  }
}

TEST_F(EnemyCmTest, AnArrangementSlotOfAnotherKindOverridesTheFactoryFlag) {
  CoopFixture coop(0, 0b011);
  TestEnemy enemy;
  ChrArrangement::CChrArrangementSingle slot; // kind 0
  enemy.arrangementSlot = &slot;
  enemy.factorySyncFlag = 1;
  EXPECT_FALSE(enemy.isSyncTarget());
  EXPECT_EQ(enemy.getOwnerIndex(), 0);
}

// ---- The record ------------------------------------------------------------------------

TEST_F(EnemyCmTest, TheRecordFieldByField) {
  CoopFixture coop(0, 0b011);
  TestEnemy enemy(CChrKey::make(0, 0x40, 777).value);
  ChrArrangement::CChrArrangementSingle slot;
  prepare(enemy, slot);
  enemy.spawnRecordId = 0x1234;
  enemy.position = float4{10.0f, 2.0f, -4.0f, 0.0f};
  enemy.yaw = 1.0f; // 57.29 degrees
  enemy.moveSpeed = 0.25f;
  enemy.lastStepMoveSpeed = 0.5f;
  enemy.lastStepTurnSpeed = 0.125f;
  enemy.param.param.hp = 0x123456789LL;
  enemy.param.param.level = 42;
  enemy.pendingValue = 7.9f;
  enemy.moveMotionRequest = -3;
  enemy.modelFormLetter = 'd';
  enemy.heldStatusBits = 0x28;
  enemy.holyChargeByte = 0x31;
  enemy.setMain(12, 4);

  EnemySyncRecord r;
  enemy.buildSyncRecord(r);
  EXPECT_EQ(r.bytes[0], 2);
  EXPECT_EQ(r.bytes[1], 0);
  EXPECT_EQ(r.length(), 64);
  EXPECT_EQ(r.key(), enemy.getKey());
  EXPECT_EQ(r.read<uint16_t>(8), floatToHalfBits(10.0f));
  EXPECT_EQ(r.read<uint16_t>(10), floatToHalfBits(2.0f));
  EXPECT_EQ(r.read<uint16_t>(12), floatToHalfBits(-4.0f));
  EXPECT_EQ(r.read<int16_t>(14), 57) << "degrees truncate";
  EXPECT_EQ(r.placement(), 0x1234u);
  EXPECT_EQ(r.read<uint16_t>(20), floatToHalfBits(0.5f)) << "the larger move speed";
  EXPECT_EQ(r.read<uint16_t>(22), 0);
  EXPECT_EQ(r.read<uint16_t>(24), floatToHalfBits(0.125f));
  EXPECT_EQ(r.read<int16_t>(26), static_cast<int16_t>(enemy.getMotionId()));
  EXPECT_EQ(r.read<int16_t>(28), 57);
  EXPECT_EQ(r.read<uint16_t>(30), 0);
  EXPECT_EQ(r.sequence(), static_cast<uint32_t>(enemy.publishSequence()));
  EXPECT_EQ(r.read<int64_t>(36), 0x123456789LL);
  EXPECT_EQ(r.read<uint16_t>(44), floatToHalfBits(7.0f)) << "whole units";
  EXPECT_EQ(r.bytes[46], 12);
  EXPECT_EQ(r.bytes[47], 4);
  EXPECT_EQ(r.read<int16_t>(48), -3);
  EXPECT_EQ(r.bytes[50], 'd');
  EXPECT_EQ(r.bytes[51], 0);
  EXPECT_EQ(r.bytes[52], EnemySyncRecord::kValid);
  EXPECT_EQ(r.bytes[53], CChrEnemyCm::kRecModelShown | 0x28);
  EXPECT_EQ(r.bytes[54], 0x01) << "main status 12";
  EXPECT_EQ(r.bytes[55], 0);
  EXPECT_EQ(r.read<uint16_t>(56), 42);
  EXPECT_EQ(r.bytes[58], 0x31);
  EXPECT_EQ(r.bytes[59], 255) << "no player character";
  EXPECT_EQ(r.read<uint32_t>(60), 0u);
}

TEST_F(EnemyCmTest, TheRecordsFlagsAndKindByState) {
  struct Case {
    const char* name;
    int32_t localIndex;
    bool syncTarget;
    int64_t hp;
    bool mainNone;
    uint8_t kind;
    uint8_t stateA;
    uint8_t stateB;
  };
  const Case cases[] = {
      {"host, target", 0, true, 5, false, 2, 0x01, 0x01},
      {"guest writes no model bit", 1, true, 5, false, 2, 0x01, 0x00},
      {"not a target", 0, false, 5, false, 1, 0x01, 0x01},
      {"HP 0: do not follow", 0, true, 0, false, 2, 0x11, 0x01},
      {"main status gone", 0, true, 5, true, 2, 0x11, 0x01},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CoopFixture coop(c.localIndex, 0b011);
    TestEnemy enemy;
    enemy.factorySyncFlag = c.syncTarget ? 1 : 0;
    enemy.param.param.hp = c.hp;
    enemy.setMain(c.mainNone ? 7 : 0);
    EnemySyncRecord r;
    enemy.buildSyncRecord(r);
    EXPECT_EQ(r.kind(), c.kind);
    EXPECT_EQ(r.length(), c.kind == 2 ? 64 : 60);
    EXPECT_EQ(r.bytes[52], c.stateA);
    EXPECT_EQ(r.bytes[53], c.stateB);
  }
}

TEST_F(EnemyCmTest, AMovingEnemyPublishesWhereItWillBe) {
  CoopFixture coop(0, 0b011);
  struct Case {
    const char* name;
    float4 target;
    float4 published;
  };
  // Kind 2: send interval 10, speed 0.5, acceleration 0.01: d = (10 * 0.01 + 0.5) * 10 = 6.
  const Case cases[] = {
      {"far: moved toward the target by d", {20.0f, 5.0f, 0.0f, 0.0f}, {6.0f, 1.0f, 0.0f, 0.0f}},
      {"exactly d away: the target's x/z, own height", {0.0f, 9.0f, 6.0f, 0.0f}, {0.0f, 1.0f, 6.0f, 0.0f}},
      {"near: the target's x/z, own height", {3.0f, -2.0f, 4.0f, 0.0f}, {3.0f, 1.0f, 4.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestEnemy enemy;
    enemy.factorySyncFlag = 1;
    enemy.position = float4{0.0f, 1.0f, 0.0f, 0.0f};
    enemy.moving = 1;
    enemy.moveSpeed = 0.5f;
    enemy.moveAccel = 0.01f;
    enemy.moveDestination = c.target;
    EnemySyncRecord r;
    enemy.buildSyncRecord(r);
    const float4 got = unpackHalf4(r.read<uint64_t>(8) & 0xFFFFFFFFFFFFull);
    EXPECT_NEAR(got.x, c.published.x, 0.01f);
    EXPECT_NEAR(got.y, c.published.y, 0.01f);
    EXPECT_NEAR(got.z, c.published.z, 0.01f);
    EXPECT_EQ(r.bytes[55] & CChrEnemyCm::kMoveBitWalk, CChrEnemyCm::kMoveBitWalk);
    // Pushed by a collision this frame: the current position.
    enemy.collisionDisplacement = 0.5f;
    enemy.buildSyncRecord(r);
    EXPECT_EQ(r.read<uint16_t>(8), floatToHalfBits(0.0f));
  }
}

TEST_F(EnemyCmTest, PublishHandsTheNextSequenceToTheManager) {
  CoopFixture coop(0, 0b011);
  CEnemyManagerCm* manager = CEnemyManagerCm::getInstance();
  TestEnemy enemy;
  enemy.factorySyncFlag = 1;
  enemy.publishSyncState(false);
  enemy.publishSyncState(false);
  ASSERT_EQ(manager->localTable().count, 1);
  EXPECT_EQ(manager->localTable().records[0].sequence(), 2u);
  EXPECT_EQ(enemy.publishSequence(), 2);
}

// ---- Receiving and applying ------------------------------------------------------------

TEST_F(EnemyCmTest, AGuestFetchesTheHostsRecordKeepingAnEarlierWarpRequest) {
  CoopFixture coop(1, 0b011);
  CEnemyManagerCm* manager = CEnemyManagerCm::getInstance();
  TestEnemy enemy;
  ChrArrangement::CChrArrangementSingle slot;
  prepare(enemy, slot);
  EnemySyncRecord r = receivedRecord(enemy, float4{1.0f, 0.0f, 2.0f, 0.0f}, 0, 5);
  r.bytes[52] = EnemySyncRecord::kValid;
  manager->storePeerRecord(&r, 0);

  enemy.receivedRecord().bytes[52] = CChrEnemyCm::kRecWarp;
  enemy.receiveSyncState(true);
  EXPECT_EQ(enemy.receivedRecord().sequence(), 5u);
  EXPECT_EQ(enemy.receivedRecord().bytes[52], EnemySyncRecord::kValid | CChrEnemyCm::kRecNew | CChrEnemyCm::kRecWarp);

  // Without an earlier warp request none is made up.
  enemy.receivedRecord().bytes[52] = 0;
  enemy.receiveSyncState(true);
  EXPECT_EQ(enemy.receivedRecord().bytes[52], EnemySyncRecord::kValid | CChrEnemyCm::kRecNew);

  // A leaving enemy fetches nothing.
  enemy.receivedRecord().bytes[52] = 0;
  enemy.setMain(7);
  enemy.receiveSyncState(true);
  EXPECT_EQ(enemy.receivedRecord().bytes[52], 0);
}

TEST_F(EnemyCmTest, MembersMarksStartTheFinishArtsCountdown) {
  CoopFixture coop(0, 0b011);
  CEnemyManagerCm* manager = CEnemyManagerCm::getInstance();
  TestEnemy enemy;
  ChrArrangement::CChrArrangementSingle slot;
  prepare(enemy, slot);
  EnemySyncRecord r = receivedRecord(enemy, float4{}, 0, 1);
  r.bytes[52] = EnemySyncRecord::kValid;
  r.bytes[54] = 0x08;
  manager->storePeerRecord(&r, 1);
  enemy.receiveSyncState(true);
  EXPECT_EQ(enemy.receivedRecord().bytes[54] & 0x0C, 0x08);
  EXPECT_EQ(enemy.finishArtsWaitCountdown(), 600.0f);
  // Phase 1 counts it down by the frame step and stops it at -1.
  for (int32_t i = 0; i < 599; ++i)
    enemy.updateMain();
  EXPECT_NEAR(enemy.finishArtsWaitCountdown(), 1.0f, 0.01f);
  enemy.updateMain();
  EXPECT_EQ(enemy.finishArtsWaitCountdown(), -1.0f);
}

TEST_F(EnemyCmTest, ApplyTakesOverTheSourcesState) {
  struct Case {
    const char* name;
    void (*edit)(EnemySyncRecord&);
    void (*check)(const TestEnemy&);
  };
  const Case cases[] = {
      {"HP difference", [](EnemySyncRecord& r) { r.write<int64_t>(36, 400); },
       [](const TestEnemy& e) { EXPECT_EQ(e.param.param.hp, 400); }},
      {"HP at the lowest 64-bit value: 0, no overflow",
       [](EnemySyncRecord& r) { r.write<int64_t>(36, std::numeric_limits<int64_t>::min()); },
       [](const TestEnemy& e) {
         EXPECT_EQ(e.param.param.hp, 0);
         EXPECT_EQ(e.defeats, 1);
       }},
      {"HP at the highest 64-bit value: the maximum",
       [](EnemySyncRecord& r) { r.write<int64_t>(36, std::numeric_limits<int64_t>::max()); },
       [](const TestEnemy& e) { EXPECT_EQ(e.param.param.hp, 2000); }},
      {"level", [](EnemySyncRecord& r) { r.write<uint16_t>(56, 33); },
       [](const TestEnemy& e) { EXPECT_EQ(e.param.param.level, 33); }},
      {"gauge clamped to its maximum", [](EnemySyncRecord& r) { r.write<uint16_t>(44, floatToHalfBits(50.0f)); },
       [](const TestEnemy& e) { EXPECT_EQ(e.gauge.value, e.gauge.maximum); }},
      {"gauge clamped to 0", [](EnemySyncRecord& r) { r.write<uint16_t>(44, floatToHalfBits(-3.0f)); },
       [](const TestEnemy& e) { EXPECT_EQ(e.gauge.value, 0.0f); }},
      {"gauge NaN left alone", [](EnemySyncRecord& r) { r.write<uint16_t>(44, kHalfNaN); },
       [](const TestEnemy& e) { EXPECT_EQ(e.gauge.value, 0.5f); }},
      {"battle mode switched on", [](EnemySyncRecord& r) { r.bytes[52] |= CChrEnemyCm::kRecBattle; },
       [](const TestEnemy& e) { EXPECT_EQ(e.battleModes, std::vector<bool>{true}); }},
      {"battle mode alone without the model bit",
       [](EnemySyncRecord& r) {
         r.bytes[52] |= CChrEnemyCm::kRecBattle;
         r.bytes[53] = 0;
       },
       [](const TestEnemy& e) { EXPECT_TRUE(e.battleModes.empty()); }},
      {"warp bit: warped, status requested, bit cleared",
       [](EnemySyncRecord& r) {
         r.bytes[52] |= CChrEnemyCm::kRecWarp;
         r.bytes[46] = 3;
         r.bytes[47] = 1;
       },
       [](const TestEnemy& e) {
         EXPECT_EQ(e.warpPending, 1);
         EXPECT_EQ(e.warpPosition.x, 40.0f);
         EXPECT_EQ(e.receivedRecord().bytes[52] & CChrEnemyCm::kRecWarp, 0);
         EXPECT_EQ(e.moving, 0) << "a warp does not walk";
       }},
      {"statuses the source ended end", [](EnemySyncRecord& r) { r.bytes[53] = CChrEnemyCm::kRecModelShown | 0x10; },
       [](const TestEnemy& e) { EXPECT_EQ(e.heldStatusBits, 0x10); }},
      {"holy charge cancelled in main status 12 without the bit", [](EnemySyncRecord&) {},
       [](const TestEnemy& e) { EXPECT_EQ(e.holyChargeCancels, 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CoopFixture coop(1, 0b011);
    TestEnemy enemy;
    ChrArrangement::CChrArrangementSingle slot;
    prepare(enemy, slot);
    enemy.gauge.maximum = 10.0f;
    enemy.gauge.value = 0.5f;
    enemy.heldStatusBits = 0x18;
    if (std::string(c.name).find("holy") != std::string::npos)
      enemy.setMain(12);
    EnemySyncRecord r = receivedRecord(enemy, float4{40.0f, 0.0f, 0.0f, 0.0f}, 0, 3);
    r.write<uint16_t>(44, floatToHalfBits(0.5f));
    r.bytes[54] = 0;
    c.edit(r);
    enemy.receivedRecord() = r;
    enemy.applySyncState(false);
    c.check(enemy);
    EXPECT_EQ(enemy.lastAppliedSequence(), 3);
    EXPECT_EQ(enemy.receivedRecord().bytes[52] & CChrEnemyCm::kRecNew, 0);
  }
}

TEST_F(EnemyCmTest, ApplyNeedsANewRecordOrForce) {
  CoopFixture coop(1, 0b011);
  TestEnemy enemy;
  ChrArrangement::CChrArrangementSingle slot;
  prepare(enemy, slot);
  EnemySyncRecord r = receivedRecord(enemy, float4{}, 0, 4);
  r.write<int64_t>(36, 10);
  r.bytes[52] = EnemySyncRecord::kValid;
  enemy.receivedRecord() = r;
  enemy.applySyncState(false);
  EXPECT_EQ(enemy.param.param.hp, 1000);
  enemy.applySyncState(true);
  EXPECT_EQ(enemy.param.param.hp, 10);
  // Main status 7: HP is left alone.
  enemy.setMain(7);
  enemy.receivedRecord().write<int64_t>(36, 99);
  enemy.applySyncState(true);
  EXPECT_EQ(enemy.param.param.hp, 10);
}

// ---- Following -------------------------------------------------------------------------

TEST_F(EnemyCmTest, FollowingAReceivedPosition) {
  struct Case {
    const char* name;
    float4 to;
    bool walkBit;
    bool inSlice;
    int32_t sequence; // the last applied sequence is 7
    bool owned;
    bool warped;
    bool moved;
  };
  const Case cases[] = {
      {"same sequence moves nothing", {5.0f, 0.0f, 0.0f, 0.0f}, true, true, 7, false, false, false},
      {"owned enemy ignores positions", {5.0f, 0.0f, 0.0f, 0.0f}, true, true, 8, true, false, false},
      {"over 10 units in its slice: placed", {10.01f, 0.0f, 0.0f, 0.0f}, true, true, 8, false, true, false},
      {"over 10 units outside its slice: walks", {10.01f, 0.0f, 0.0f, 0.0f}, true, false, 8, false, false, true},
      {"exactly 10 units in its slice: walks", {6.0f, 0.0f, 8.0f, 0.0f}, true, true, 8, false, false, true},
      {"over 3 units up in its slice: placed", {0.0f, 3.01f, 0.0f, 0.0f}, true, true, 8, false, true, false},
      {"over 3 units up outside its slice: walks", {0.0f, 3.01f, 0.0f, 0.0f}, true, false, 8, false, false, true},
      {"walk bit walks even near", {0.5f, 0.0f, 0.0f, 0.0f}, true, false, 8, false, false, true},
      {"under 1 unit without walk bit: placed", {0.5f, 0.0f, 0.0f, 0.0f}, false, false, 8, false, true, false},
      {"5 units without walk bit: walks", {5.0f, 0.0f, 0.0f, 0.0f}, false, true, 8, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CoopFixture coop(1, 0b011);
    TestEnemy enemy;
    TestEnemy owner(enemyKey(501));
    CChrBase* ownerCell = &owner;
    ChrArrangement::CChrArrangementSingle slot;
    prepare(enemy, slot);
    enemy.spreadId = 32 + 5; // spread number 5: warp slice at offset 10 of 63
    if (c.owned)
      enemy.ownerHandle = liveHandle(&ownerCell);
    g_frameCounter = c.inSlice ? dueAt(6, 10) : dueAt(6, 10) + 1;
    // Sequence 7 applied first (forced, in place).
    enemy.receivedRecord() = receivedRecord(enemy, float4{}, 0, 7);
    enemy.applySyncState(true);
    enemy.warpPending = 0;
    enemy.moving = 0;
    ASSERT_EQ(enemy.lastAppliedSequence(), 7);

    enemy.followReceivedPosition(c.sequence, 0, c.to, c.walkBit, 0.0f, 0.0f);
    EXPECT_EQ(enemy.warpPending != 0, c.warped);
    EXPECT_EQ(enemy.moving != 0, c.moved);
    if (c.moved) {
      EXPECT_EQ(enemy.moveDestination, c.to);
      EXPECT_EQ(enemy.getMoveSpeed(), enemy.getRunSpeed()) << "no received speed: the run rate";
    }
    if (c.warped) {
      EXPECT_EQ(enemy.warpPosition, c.to);
    }
  }
}

TEST_F(EnemyCmTest, AReceivedWarpTargetWarpsAtOnceOutsideTheSlice) {
  CoopFixture coop(1, 0b011);
  TestEnemy enemy;
  ChrArrangement::CChrArrangementSingle slot;
  prepare(enemy, slot);
  g_frameCounter = 1; // spread number 0: the slice is at 0
  enemy.onSyncHook290(float4{2.0f, 0.0f, 1.0f, 0.0f}, 0.5f, true);
  EXPECT_EQ(enemy.receivedRecord().bytes[54] & CChrEnemyCm::kRecWarpTarget, CChrEnemyCm::kRecWarpTarget);
  EXPECT_EQ(enemy.receivedRecord().sequence(), 1u);
  enemy.receivedRecord().bytes[52] = CChrEnemyCm::kRecValid | CChrEnemyCm::kRecNew;
  enemy.receivedRecord().bytes[53] = CChrEnemyCm::kRecModelShown;
  enemy.applySyncState(false);
  EXPECT_EQ(enemy.warpPending, 1);
  EXPECT_EQ(enemy.warpPosition, (float4{2.0f, 0.0f, 1.0f, 0.0f}));
  enemy.onSyncHook290(float4{}, 0.0f, false);
  EXPECT_EQ(enemy.receivedRecord().bytes[54] & CChrEnemyCm::kRecWarpTarget, 0);
}

TEST_F(EnemyCmTest, ReceivedSettersActOnlyOnAReplica) {
  struct Case {
    void (CChrEnemyCm::*setter)(bool);
    uint32_t offset;
    uint8_t bit;
  };
  const Case cases[] = {
      {&CChrEnemyCm::onRemoteSkillKindA, 53, 0x08}, {&CChrEnemyCm::onRemoteSkillKindB, 53, 0x10},
      {&CChrEnemyCm::onRemoteSkillCharge, 53, 0x20}, {&CChrEnemyCm::onRemoteBulletKnockOff, 53, 0x40},
      {&CChrEnemyCm::onSyncHook288, 54, 0x01},       {&CChrEnemyCm::onSyncHook289, 54, 0x02},
  };
  for (int32_t local : {0, 1}) {
    CoopFixture coop(local, 0b011);
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << "member " << local << " offset " << c.offset << " bit " << int{c.bit});
      TestEnemy enemy;
      enemy.factorySyncFlag = 1;
      (enemy.*c.setter)(true);
      EXPECT_EQ(enemy.receivedRecord().bytes[c.offset], local == 1 ? c.bit : 0);
      (enemy.*c.setter)(false);
      EXPECT_EQ(enemy.receivedRecord().bytes[c.offset], 0);
    }
  }
}

// ---- Received positions that are not finite --------------------------------------------

TEST_F(EnemyCmTest, NonFiniteReceivedPositionsAreNeverWalkedToOrPlacedAt) {
  struct Case {
    const char* name;
    uint16_t x, y, z;
    bool warpTarget; // byte 54 bit 7
    bool warped;     // to the far-away default
  };
  const Case cases[] = {
      {"NaN x", kHalfNaN, 0, 0, false, false},
      {"+inf z", 0, 0, kHalfInf, false, false},
      {"NaN y with a warp target", 0, kHalfNaN, 0, true, true},
      {"+inf x with a warp target", kHalfInf, 0, 0, true, true},
  };
  for (bool walk : {false, true})
    for (bool inSlice : {false, true})
      for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.name << (walk ? " walk" : "") << (inSlice ? " in slice" : ""));
        CoopFixture coop(1, 0b011);
        TestEnemy enemy;
        ChrArrangement::CChrArrangementSingle slot;
        prepare(enemy, slot);
        g_frameCounter = inSlice ? 0 : 1;
        EnemySyncRecord r = receivedRecord(enemy, float4{}, 0, 2);
        r.write<uint16_t>(8, c.x);
        r.write<uint16_t>(10, c.y);
        r.write<uint16_t>(12, c.z);
        r.bytes[55] = walk ? CChrEnemyCm::kMoveBitWalk : 0;
        r.bytes[54] = c.warpTarget ? CChrEnemyCm::kRecWarpTarget : 0;
        enemy.receivedRecord() = r;
        enemy.applySyncState(false);
        EXPECT_EQ(enemy.moving, 0);
        EXPECT_TRUE(std::isfinite(enemy.moveDestination.x + enemy.moveDestination.y + enemy.moveDestination.z));
        if (enemy.warpPending != 0) {
          EXPECT_EQ(enemy.warpPosition, (float4{20000.0f, 0.0f, 0.0f, 0.0f}));
        }
        if (c.warped) {
          EXPECT_EQ(enemy.warpPending, 1);
        }
        EXPECT_EQ(enemy.position, float4{});

        // The walk of a busy or non-neutral enemy refuses it as well.
        enemy.walkToReceivedPosition(enemy.decodedState().position, 1.0f, 0.0f, 0, -1);
        EXPECT_EQ(enemy.moving, 0);
      }
}

TEST_F(EnemyCmTest, AReceivedSpeedThatIsNotANumberWalksAtTheDefaultRate) {
  CoopFixture coop(1, 0b011);
  TestEnemy enemy;
  ChrArrangement::CChrArrangementSingle slot;
  prepare(enemy, slot);
  g_frameCounter = 1;
  enemy.followReceivedPosition(1, 0, float4{5.0f, 0.0f, 0.0f, 0.0f}, true, std::numeric_limits<float>::quiet_NaN(),
                               0.0f);
  EXPECT_EQ(enemy.moving, 1);
  EXPECT_EQ(enemy.getMoveSpeed(), enemy.getRunSpeed());
}

// ---- Periodic sends and the damage report ----------------------------------------------

TEST_F(EnemyCmTest, DamageReportsOfFourSpreadNumbersGoOutInDifferentFrames) {
  CoopFixture coop(0, 0b011);
  coop.manager();
  std::vector<std::unique_ptr<TestEnemy>> enemies;
  for (uint16_t n = 0; n < 4; ++n) {
    auto enemy = std::make_unique<TestEnemy>(enemyKey(static_cast<uint16_t>(600 + n)));
    enemy->spreadId = n;
    enemy->accumulateDamage(25, enemyKey(2), false, false);
    enemies.push_back(std::move(enemy));
  }
  std::vector<uint32_t> sentAt(4, 0xFFFFFFFF);
  for (uint32_t counter = 0; counter < 127; ++counter) {
    g_frameCounter = counter;
    for (size_t i = 0; i < enemies.size(); ++i) {
      const int32_t before = enemies[i]->damageReport().loss;
      enemies[i]->sendEnemyPeriodicUpdates();
      if (before != 0 && enemies[i]->damageReport().loss == 0)
        sentAt[i] = counter;
    }
  }
  EXPECT_EQ(sentAt, (std::vector<uint32_t>{0, 4, 8, 12}));
  // Each report went out once as command 3 with the 12-byte accumulator.
  int32_t reports = 0;
  for (const CoopRecordingWire::Sent& s : coop.wire.sent())
    if (!s.bytes.empty() && s.bytes[0] == 3) {
      ++reports;
      ASSERT_GE(s.bytes.size(), 16u + 12u);
      int32_t loss;
      std::memcpy(&loss, s.bytes.data() + 16 + 4, 4);
      EXPECT_EQ(loss, 25);
      EXPECT_EQ(s.bytes[16 + 8], DamageReport::kPositiveLoss);
    }
  EXPECT_EQ(reports, 4);
}

TEST_F(EnemyCmTest, AFailedDamageReportStaysForTheNextSlice) {
  CoopFixture coop(0, 0b011);
  coop.manager();
  coop.wire.refuse = true;
  TestEnemy enemy;
  enemy.accumulateDamage(10, enemyKey(2), false, false);
  g_frameCounter = 0;
  enemy.sendEnemyPeriodicUpdates();
  EXPECT_EQ(enemy.damageReport().loss, 10);
  coop.wire.refuse = false;
  g_frameCounter = 127;
  enemy.sendEnemyPeriodicUpdates();
  EXPECT_EQ(enemy.damageReport().loss, 0);
}

// The ids of the commands sent since the last call.
std::vector<uint8_t> commandsSent(CoopFixture& coop) {
  std::vector<uint8_t> ids;
  for (const CoopRecordingWire::Sent& s : coop.wire.sent())
    if (!s.bytes.empty())
      ids.push_back(s.bytes[0]);
  coop.wire.packets.clear();
  return ids;
}

TEST_F(EnemyCmTest, AReplicaSendsItsGainInItsSliceAndSkillEventsEveryFrame) {
  CoopFixture coop(1, 0b011);
  coop.manager();
  TestEnemy enemy;
  enemy.factorySyncFlag = 1;
  enemy.spreadId = 3; // slices: damage at 12, gain and hit events at 44
  enemy.keepGainForSource(30);
  enemy.keepGainForSource(12);
  const uint8_t skillEvent[] = {3, 0, 0x10, 0x00};
  const uint8_t hitEvent[] = {3, 0, 0x11, 0x00};
  for (int32_t i = 0; i < 2; ++i) {
    enemy.skillQueue().pushSlot()->allocPayload(skillEvent, sizeof skillEvent, kCmTargetNone);
    enemy.hitQueue().pushSlot()->allocPayload(hitEvent, sizeof hitEvent, kCmTargetNone);
  }
  g_frameCounter = 43;
  enemy.sendEnemyPeriodicUpdates();
  EXPECT_EQ(commandsSent(coop), std::vector<uint8_t>{51}) << "one skill event a frame";
  EXPECT_EQ(enemy.pendingGain(), 42);
  g_frameCounter = 44;
  enemy.sendEnemyPeriodicUpdates();
  EXPECT_EQ(commandsSent(coop), (std::vector<uint8_t>{75, 51, 51})) << "gain, hit event, skill event";
  EXPECT_EQ(enemy.pendingGain(), 0);
  EXPECT_EQ(enemy.hitQueue().getCount(), 1u);
  EXPECT_TRUE(enemy.skillQueue().isEmpty());
}

TEST_F(EnemyCmTest, TheSourceSendsItsBuffListAndHitEventsInItsSlices) {
  CoopFixture coop(0, 0b011);
  coop.manager();
  TestEnemy enemy;
  enemy.factorySyncFlag = 1;
  enemy.spreadId = 1; // hate list and hit events at 36, buff list at 68
  const uint8_t hitEvent[] = {3, 0, 0x11, 0x00};
  for (int32_t i = 0; i < 4; ++i)
    enemy.hitQueue().pushSlot()->allocPayload(hitEvent, sizeof hitEvent, kCmTargetNone);
  // One running list-0 buff for the compact list.
  enemy.buff.listCapacity[0] = 30;
  ASSERT_TRUE(enemy.buff.addBuff(9000));
  enemy.buff.at(0, 0)->remaining = 100.0f;
  enemy.hateEntryCollector = [](CChrEnemyCm&, uint8_t* out, uint32_t capacity, uint8_t* marker) -> uint32_t {
    if (capacity < 20)
      return 0;
    std::memset(out, 0xAB, 20);
    *marker = 9;
    return 20;
  };
  struct Case {
    uint32_t counter;
    std::vector<uint8_t> sent;
  };
  const Case cases[] = {
      {35, {}},
      {36, {51}},             // even cycle: no hate list, the hit event
      {127 + 36, {22, 51}},   // odd cycle: the hate list too
      {68, {51}},             // cycle 0: buff list kind 1, empty without buffs
      {2 * 127 + 68, {69, 51}}, // cycle 2: kind 3, the compact list-0 record
      {69, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.counter);
    g_frameCounter = c.counter;
    enemy.sendEnemyPeriodicUpdates();
    EXPECT_EQ(commandsSent(coop), c.sent);
  }
  EXPECT_EQ(enemy.periodicListMarker, 9);
  EXPECT_TRUE(enemy.hitQueue().isEmpty());
}

TEST_F(EnemyCmTest, DamageAccumulates) {
  struct Case {
    const char* name;
    bool session;
    bool replica;
    bool objectFlag20;
    std::vector<int64_t> losses;
    bool flagged;
    int32_t total;
    uint8_t flags;
  };
  const int64_t big = std::numeric_limits<int32_t>::max();
  const Case cases[] = {
      {"sums", true, false, false, {5, 7}, false, 12, DamageReport::kPositiveLoss},
      {"a heal subtracts", true, false, false, {-3}, false, -3, 0},
      {"flagged object", true, false, false, {4}, true, 4, DamageReport::kFromFlaggedObject},
      {"clamped to 32 bits", true, false, false, {big, big}, false, std::numeric_limits<int32_t>::max(),
       DamageReport::kPositiveLoss},
      {"offline: nothing", false, false, false, {5}, false, 0, 0},
      {"object flag 0x20 on a replica: nothing", true, true, true, {5}, false, 0, 0},
      {"object flag 0x20 on the source counts", true, false, true, {5}, false, 5, DamageReport::kPositiveLoss},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<CoopFixture> coop = c.session ? std::make_unique<CoopFixture>(c.replica ? 1 : 0, 0b011)
                                                  : std::make_unique<CoopFixture>();
    TestEnemy enemy;
    enemy.factorySyncFlag = 1;
    for (int64_t loss : c.losses)
      enemy.accumulateDamage(loss, enemyKey(9), c.flagged, c.objectFlag20);
    EXPECT_EQ(enemy.damageReport().loss, c.total);
    EXPECT_EQ(enemy.damageReport().flags, c.flags);
    EXPECT_EQ(enemy.damageReport().attackerKey, c.total != 0 ? enemyKey(9) : 0u);
  }
}

TEST_F(EnemyCmTest, ARemoteDamageReportTakesHpAndKeepsTheProtectedBuffs) {
  CoopFixture coop(0, 0b011);
  TestEnemy enemy;
  ChrArrangement::CChrArrangementSingle slot;
  prepare(enemy, slot);
  // Entries of list 0 with flag 16: the four protected types and type 50.
  const uint16_t kept[] = {35, 41, 238, 247};
  const uint16_t types[] = {35, 41, 238, 247, 50};
  enemy.buff.listCapacity[0] = 30;
  for (int32_t i = 0; i < 5; ++i) {
    ASSERT_TRUE(enemy.buff.addBuff(static_cast<uint32_t>(9000 + i)));
    CHR_BUFF_RECORD* record = enemy.buff.at(0, i);
    ASSERT_NE(record, nullptr);
    record->type = types[i];
    record->flags = 16;
  }

  DamageReport report;
  report.attackerKey = enemyKey(2);
  report.loss = 300;
  report.flags = DamageReport::kPositiveLoss;
  enemy.applyRemoteDamage(report);
  EXPECT_EQ(enemy.param.param.hp, 700);
  EXPECT_EQ(enemy.buff.count(0), 4);
  for (uint16_t type : kept)
    EXPECT_NE(enemy.buff.findFirstOfType(type), nullptr) << type;

  // A loss of 0 does nothing; a lethal one defeats once.
  report.loss = 0;
  enemy.applyRemoteDamage(report);
  EXPECT_EQ(enemy.param.param.hp, 700);
  report.loss = 5000;
  enemy.applyRemoteDamage(report);
  EXPECT_EQ(enemy.param.param.hp, 0);
  EXPECT_EQ(enemy.defeats, 1);
}

// ---- Queues ----------------------------------------------------------------------------

TEST_F(EnemyCmTest, QueuedHitEventsGoOutAsCommand51AndLeaveTheQueue) {
  CoopFixture coop(0, 0b011);
  coop.manager();
  TestEnemy enemy;
  struct Case {
    std::vector<uint8_t> payload;
    uint16_t length; // of the sent sub-record; 0: nothing sent
  };
  std::vector<uint8_t> hit(2 + CChrEnemyCm::kHitEventSize, 0);
  hit[0] = 1;
  hit[2 + 9] = 0xFF; // the attacker key's flag byte
  std::vector<uint8_t> value(2 + CChrEnemyCm::kValueEventSize, 0);
  value[0] = 2;
  const Case cases[] = {
      {hit, 24},
      {value, 16},
      {{3, 0, 0x34, 0x12}, 6},
      {{9, 0, 1, 2}, 0},   // unknown kind: dropped
      {{1, 0, 1, 2}, 0},   // too short for its kind: dropped
  };
  for (const Case& c : cases) {
    CCmCmdNode* node = enemy.hitQueue().pushSlot();
    node->allocPayload(c.payload.data(), static_cast<uint32_t>(c.payload.size()), kCmTargetNone);
  }
  for (const Case& c : cases) {
    coop.wire.packets.clear();
    enemy.flushEnemyCmQueue(enemy.hitQueue());
    const std::vector<CoopRecordingWire::Sent> sent = coop.wire.sent();
    if (c.length == 0) {
      EXPECT_TRUE(sent.empty());
      continue;
    }
    ASSERT_EQ(sent.size(), 1u);
    const std::vector<uint8_t>& bytes = sent[0].bytes;
    ASSERT_EQ(bytes.size(), 16u + c.length);
    EXPECT_EQ(bytes[0], 51);
    EXPECT_EQ(bytes[16], c.payload[0]);
    uint16_t length;
    std::memcpy(&length, bytes.data() + 18, 2);
    EXPECT_EQ(length, c.length);
    if (c.payload[0] == 1) {
      EXPECT_EQ(bytes[20 + 9], 0xC0) << "flag byte reduced to bits 6 and 7";
    }
  }
  EXPECT_TRUE(enemy.hitQueue().isEmpty());
}

TEST_F(EnemyCmTest, StateEventsAreReissuedByKindAndLeaveTheQueue) {
  CoopFixture coop(0, 0b011);
  coop.manager();
  struct Case {
    uint8_t command;
    uint8_t kind;
    uint32_t dataLength;
    uint8_t sentKind;      // 0: nothing sent
    uint16_t sentLength;   // of the sub-record
    uint8_t extraFlag;     // bit 3 of the sent header's flags
  };
  const Case cases[] = {
      {4, 5, 32, 6, 36, 0},  // skill use: sent as kind 6
      {4, 6, 32, 6, 36, 0},
      {4, 21, 0, 21, 12, 0x08},
      {4, 9, 2, 9, 6, 0},
      {4, 11, 4, 11, 8, 0},
      {4, 13, 20, 13, 24, 0},
      {4, 13, 8, 0, 0, 0},   // shorter than its kind's data
      {4, 7, 4, 0, 0, 0},    // a kind that is not sent
      {5, 9, 2, 0, 0, 0},    // not a command 4
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "command " << int{c.command} << " kind " << int{c.kind});
    TestEnemy enemy;
    enemy.position = float4{1.0f, 2.0f, 3.0f, 0.0f};
    std::vector<uint8_t> data(c.dataLength, 0x11);
    std::vector<uint8_t> body(8 + 4 + c.dataLength, 0);
    body[8] = c.kind;
    const uint16_t total = static_cast<uint16_t>(4 + c.dataLength);
    std::memcpy(body.data() + 10, &total, 2);
    std::copy(data.begin(), data.end(), body.begin() + 12);
    const std::vector<uint8_t> packet = makeCmCommand(c.command, 0, 0, body);
    // Two nodes: the full queue keeps both, and both leave.
    for (int32_t i = 0; i < 2; ++i)
      enemy.stateQueue().pushSlot()->allocPayload(packet.data(), static_cast<uint32_t>(packet.size()),
                                                  kCmTargetNone);
    coop.wire.packets.clear();
    enemy.flushEnemyStateEvents();
    EXPECT_TRUE(enemy.stateQueue().isEmpty());
    const std::vector<CoopRecordingWire::Sent> sent = coop.wire.sent();
    if (c.sentKind == 0) {
      EXPECT_TRUE(sent.empty());
      continue;
    }
    ASSERT_EQ(sent.size(), 2u);
    const std::vector<uint8_t>& bytes = sent[0].bytes;
    ASSERT_EQ(bytes.size(), 16u + c.sentLength);
    EXPECT_EQ(bytes[0], 4);
    EXPECT_EQ(bytes[1] & 0x08, c.extraFlag);
    EXPECT_EQ(bytes[16], c.sentKind);
    uint16_t length;
    std::memcpy(&length, bytes.data() + 18, 2);
    EXPECT_EQ(length, c.sentLength);
    if (c.sentKind == 6 || c.sentKind == 21) {
      // The current position as halves.
      const size_t at = 20 + (c.sentKind == 6 ? 12 : 0);
      uint16_t x;
      std::memcpy(&x, bytes.data() + at, 2);
      EXPECT_EQ(x, floatToHalfBits(1.0f));
    }
    if (c.sentKind == 6) {
      EXPECT_EQ(bytes[20 + 3], 17) << "byte 3 as stored (at most 64)";
      EXPECT_EQ(bytes[20 + 5], 0x11 & 0xC0) << "target key flag byte reduced to bits 6-7";
    }
  }
}

TEST_F(EnemyCmTest, ReceivedCommandsWaitWhileTheApplierAsksForIt) {
  TestEnemy enemy;
  CCmCmdFluid nodes[3];
  for (CCmCmdFluid& node : nodes)
    ASSERT_TRUE(enemy.pushReceivedCmCmd(&node));
  EXPECT_FALSE(enemy.pushReceivedCmCmd(nullptr));
  static CCmCmdNode* waiting = nullptr;
  waiting = &nodes[1];
  enemy.receivedCmdApplier = [](CChrEnemyCm&, CCmCmdNode* node) -> uint8_t {
    return node == waiting ? uint8_t{kCmResultBusy} : uint8_t{kCmResultDone};
  };
  enemy.updateMove();
  EXPECT_EQ(enemy.receivedList().count(), 1u);
  EXPECT_EQ(enemy.receivedList().front(), &nodes[1]);
  waiting = nullptr;
  enemy.updateMove();
  EXPECT_TRUE(enemy.receivedList().isEmpty());
}

} // namespace
