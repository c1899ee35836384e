// The synchronised enemy's action overrides: which peer may act, the state
// events and requests each sends, and their bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <numbers>
#include <vector>

#include "game/battle/chr_key.h"
#include "game/character/chr_enemy_cm.h"
#include "game/character/chr_game_view.h"
#include "game/character/enemy_manager_cm.h"
#include "game/event/script_globals.h"
#include "game/map/chr_arrangement.h"
#include "game/online/testsupport/coop_fixture.h"
#include "system/math/math_helpers.h"

namespace {

constexpr uint32_t kMapPlacement = 0x40000007; // map 7's placement value

uint32_t enemyKey(uint16_t id) { return CChrKey::make(0, 0, id).value; }

template <class T>
T readAt(const std::vector<uint8_t>& bytes, size_t offset) {
  T value{};
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

ChrHandle liveHandle(CChrBase** cell) {
  ChrHandle h;
  h.slot = cell;
  h.serial.value = 1;
  return h;
}

// An enemy whose plain-character operations record their calls.
class OverrideEnemy final : public CChrEnemyCm {
public:
  explicit OverrideEnemy(uint32_t key = enemyKey(600)) { setKeyDefault(key); }
  bool useSkill(uint16_t skillId, uint8_t*, int32_t, int32_t, uint8_t subState, uint16_t, int32_t) override {
    usedSkills.push_back(skillId);
    usedSubState = subState;
    return skillAccepted;
  }
  void reportPendingGain(int32_t kind) override { baseReports.push_back(kind); }
  void addPendingGain(int32_t amount) override { baseGains.push_back(amount); }

  std::vector<uint16_t> usedSkills;
  uint8_t usedSubState = 0;
  bool skillAccepted = true;
  std::vector<int32_t> baseReports;
  std::vector<int32_t> baseGains;
};

// The kind byte of every queued state event, front first.
std::vector<uint8_t> queuedKinds(CChrEnemyCm& enemy) {
  std::vector<uint8_t> kinds;
  for (uint32_t i = 0; i < enemy.stateQueue().getCount(); ++i) {
    const CCmCmdNode* node = enemy.stateQueue().at(i);
    kinds.push_back(node->payload != nullptr && node->size > 16 ? node->payload[16] : 0);
  }
  return kinds;
}

std::vector<uint8_t> sentIds(const CoopRecordingWire& wire) {
  std::vector<uint8_t> ids;
  for (const CoopRecordingWire::Sent& s : wire.sent())
    ids.push_back(s.bytes[0]);
  return ids;
}

uint32_t g_hateRefreshes = 0;
void countHateRefresh(CChrEnemyCm&, bool, const float4&, float, int32_t) { ++g_hateRefreshes; }
uint32_t reportedHit(CChrEnemyCm&, uint64_t, CChrBase*, bool replay) { return replay ? 2u : 0u; }
int32_t shotEntry(const CChrEnemyCm&, uint16_t, int32_t entry) { return entry == 74 ? 1 : 0; }
int32_t shotType(uint16_t) { return 11; }
bool acceptEvent(int32_t, int32_t, int32_t, int32_t, void*, int32_t) { return true; }

class EnemyOverrideTest : public ::testing::Test {
protected:
  void SetUp() override {
    chrGameView().currentMapId = 7;
    chrGameView().startEvent = &acceptEvent;
    setScriptFlag(26, false);
    g_hateRefreshes = 0;
  }
  void TearDown() override {
    setScriptFlag(26, false);
    CChrEnemyCm::matchingBusy = nullptr;
    CEnemyManagerCm::destroyInstance();
    resetChrGameView();
  }
  // An enemy of arrangement kind 1 (a sync target) with a live attacker.
  void prepare(OverrideEnemy& enemy) {
    m_slot.kind = 1;
    enemy.arrangementSlot = &m_slot;
    enemy.param.param.hp = 1000;
    enemy.param.param.hpMax = 1000;
    enemy.position = float4{4.0f, 1.0f, -2.0f, 0.0f};
    enemy.yaw = std::numbers::pi_v<float> / 2.0f;
    enemy.attacked.attackerHandle = liveHandle(&m_attackerCell);
    enemy.hateLinkRefresh = &countHateRefresh;
    enemy.hitReportBase = &reportedHit;
    enemy.skillSetEntry = &shotEntry;
    enemy.skillTypeOf = &shotType;
  }
  static std::unique_ptr<CoopFixture> fixtureFor(int32_t role) {
    return role == 0 ? std::make_unique<CoopFixture>(0, 0b011)
           : role == 1 ? std::make_unique<CoopFixture>(1, 0b011)
                       : std::make_unique<CoopFixture>();
  }

  ChrArrangement::CChrArrangementSingle m_slot;
  OverrideEnemy m_attacker{enemyKey(601)};
  CChrBase* m_attackerCell = &m_attacker;
};

// ---- Gates by role ------------------------------------------------------------------------

TEST_F(EnemyOverrideTest, EachOverrideByRole) {
  // What one call did: its answer, the state event it queued (0 none), the
  // command it sent (0 none) and one more effect of its own.
  struct Outcome {
    int32_t result = 0;
    uint8_t stateKind = 0;
    uint8_t command = 0;
    int32_t extra = 0;
    bool operator==(const Outcome&) const = default;
  };
  struct Case {
    const char* slot;
    std::function<Outcome(OverrideEnemy&)> run;
    Outcome host, guest, offline;
  };
  const float4 at{1.0f, 0.0f, 1.0f, 0.0f};
  const uint8_t effect[10] = {1, 2, 3};
  const uint8_t buffEvent[6] = {9, 8, 7};
  const Case cases[] = {
      {"157", [](OverrideEnemy& e) { return Outcome{e.canHolyCharge(1, 0)}; }, {0, 8}, {1}, {0}},
      {"158",
       [](OverrideEnemy& e) { return Outcome{e.startHolyChargeSynced(1, 5, 1, false), 0, 0, e.holyCharge.startValue}; },
       {1, 9, 0, 5}, {0}, {1, 0, 0, 5}},
      {"163",
       [](OverrideEnemy& e) { return Outcome{e.requestAttackedState({}), 0, 0, e.attacked.requestCount}; },
       {1, 0, 0, 1}, {0, 0, 62, 0}, {1, 0, 0, 1}},
      {"165", [](OverrideEnemy& e) { e.resetBattleState(); return Outcome{e.stateChangeSent}; },
       {1, 0, 30}, {0}, {0}},
      {"211", [](OverrideEnemy& e) {
         e.setSkillActionValue(120);
         return Outcome{0, 0, 0, static_cast<int32_t>(e.skillQueue().getCount())};
       }, {0}, {0, 0, 0, 1}, {0}},
      {"214", [&](OverrideEnemy& e) { return Outcome{e.sendAttackEffectEvent(effect, sizeof effect)}; },
       {0, 0, 75}, {0, 0, 75}, {0}},
      {"215", [](OverrideEnemy& e) { return Outcome{e.sendPostureEvent(3, true, false)}; }, {0, 0, 75}, {0, 0, 75}, {0}},
      {"216", [&](OverrideEnemy& e) { return Outcome{e.sendMoveEvent(2, at, nullptr)}; }, {0, 0, 75}, {0, 0, 75}, {0}},
      {"217", [](OverrideEnemy& e) { return Outcome{e.sendWaitEndEvent(4)}; }, {0, 0, 75}, {0, 0, 75}, {0}},
      {"224", [&](OverrideEnemy& e) { return Outcome{e.sendBuffListEvent(buffEvent, sizeof buffEvent)}; },
       {1, 0, 69}, {0}, {0}},
      {"225", [&](OverrideEnemy& e) { return Outcome{e.sendBuffSourceEvent(nullptr, buffEvent, sizeof buffEvent)}; },
       {1, 0, 69}, {1, 0, 69}, {0}},
      {"226", [](OverrideEnemy& e) { return Outcome{e.requestEventSynced(3, 40, 1, false)}; }, {1, 13}, {0}, {1}},
      {"227", [](OverrideEnemy& e) { return Outcome{e.startEventScene(3, 41, false), 0, 0, e.eventCharaId}; },
       {0, 13, 0, 600}, {7}, {0, 0, 0, 600}},
      {"228", [](OverrideEnemy& e) {
         return Outcome{e.useSkillSynced(77, 2, false), 0, 0, static_cast<int32_t>(e.usedSkills.size())};
       }, {1, 5, 0, 1}, {0}, {1, 0, 0, 1}},
      {"244", [&](OverrideEnemy& e) {
         e.refreshHateLinksSynced(false, at, 0.5f, 3, false);
         return Outcome{0, 0, 0, static_cast<int32_t>(g_hateRefreshes)};
       }, {0, 14, 0, 1}, {0}, {0, 0, 0, 1}},
      {"245", [&](OverrideEnemy& e) {
         e.refreshHateLinksSynced(true, at, 0.5f, 3, false);
         return Outcome{0, 0, 0, static_cast<int32_t>(g_hateRefreshes)};
       }, {0, 15, 0, 1}, {0}, {0, 0, 0, 1}},
      {"246", [](OverrideEnemy& e) { e.sendHateValueEvent(2.5f, 1); return Outcome{}; }, {0, 11}, {0}, {0}},
      {"247", [&](OverrideEnemy& e) { e.sendHatePositionEvent(at, 1); return Outcome{}; }, {0, 12}, {0}, {0}},
      {"178", [](OverrideEnemy& e) { e.notifyAiKind(1, 6); return Outcome{}; }, {0, 0, 84}, {0}, {0}},
      {"248", [](OverrideEnemy& e) { return Outcome{e.sendTargetEvent(enemyKey(1), kMapPlacement)}; },
       {1, 0, 23}, {0}, {0}},
      {"249", [](OverrideEnemy& e) { return Outcome{e.sendTargetReleaseEvent()}; }, {1, 0, 24}, {0}, {0}},
      {"250", [](OverrideEnemy& e) {
         e.attacked.entryId = 4;
         e.endAttackedStateSynced();
         return Outcome{};
       }, {0, 0, 62}, {0}, {0}},
      {"251", [](OverrideEnemy& e) {
         e.attackedEndPending = 1;
         e.sendAttackedEndPending();
         return Outcome{e.attackedEndPending};
       }, {0, 0, 62}, {1}, {1}},
      {"258", [&](OverrideEnemy& e) {
         const uint32_t bits = e.reportHitSynced(0x1122, &m_attacker, nullptr, 9, true, false);
         return Outcome{static_cast<int32_t>(bits), 0, 0, static_cast<int32_t>(e.hitQueue().getCount())};
       }, {2, 0, 0, 1}, {2, 0, 0, 1}, {2}},
      {"263", [](OverrideEnemy& e) {
         e.addPendingGainSynced(10, true, 0);
         return Outcome{static_cast<int32_t>(e.baseGains.size()), 0, 0, e.pendingGain()};
       }, {1}, {1, 0, 0, 10}, {1}},
      {"264", [](OverrideEnemy& e) {
         e.reportPendingGainSynced(false);
         return Outcome{static_cast<int32_t>(e.baseReports.size())};
       }, {1, 0, 17}, {0, 0, 17}, {1}},
      {"272", [](OverrideEnemy& e) { return Outcome{e.stagePositionSync()}; },
       {0, 21}, {0, 21}, {kCmResultNoSession}},
      {"273", [](OverrideEnemy& e) { e.onBulletEnded(3, 1, 0); return Outcome{}; }, {0, 0, 83}, {0, 0, 83}, {0}},
  };
  const char* roles[] = {"host", "guest", "offline"};
  for (const Case& c : cases) {
    for (int32_t role = 0; role < 3; ++role) {
      SCOPED_TRACE(::testing::Message() << "slot " << c.slot << " on the " << roles[role]);
      std::unique_ptr<CoopFixture> coop = fixtureFor(role);
      if (role != 2)
        coop->manager();
      g_hateRefreshes = 0;
      OverrideEnemy enemy;
      prepare(enemy);
      enemy.receivedSubState = CChrEnemyCm::kNoSubState;
      Outcome got = c.run(enemy);
      const std::vector<uint8_t> kinds = queuedKinds(enemy);
      got.stateKind = kinds.empty() ? 0 : kinds.back();
      const std::vector<uint8_t> ids = sentIds(coop->wire);
      got.command = ids.empty() ? 0 : ids.back();
      EXPECT_LE(ids.size(), 1u);
      const Outcome& want = role == 0 ? c.host : role == 1 ? c.guest : c.offline;
      EXPECT_EQ(got.result, want.result);
      EXPECT_EQ(got.stateKind, want.stateKind);
      EXPECT_EQ(got.command, want.command);
      EXPECT_EQ(got.extra, want.extra);
    }
  }
}

TEST_F(EnemyOverrideTest, ScriptFlag26SilencesEnemiesNobodySimulates) {
  // An enemy that is not a sync target sends only while flag 26 is clear;
  // a sync target sends either way.
  struct Case {
    bool target;
    bool flag26;
    bool sent;
  };
  const Case cases[] = {{false, false, true}, {false, true, false}, {true, false, true}, {true, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "target " << c.target << " flag " << c.flag26);
    CoopFixture coop(0, 0b011);
    coop.manager();
    setScriptFlag(26, c.flag26);
    OverrideEnemy enemy;
    prepare(enemy);
    if (!c.target)
      enemy.arrangementSlot = nullptr;
    const uint8_t effect[10] = {};
    EXPECT_EQ(enemy.sendAttackEffectEvent(effect, sizeof effect), 0);
    EXPECT_EQ(coop.wire.sent().size(), c.sent ? 1u : 0u);
  }
}

TEST_F(EnemyOverrideTest, AnEnemyNobodySimulatesTellsThePeersOfItsHitReactions) {
  struct Case {
    bool flag26;
    bool attackerLive;
    bool sent;
    bool accepted;
  };
  const Case cases[] = {{false, true, true, true}, {true, true, false, true}, {false, false, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "flag " << c.flag26 << " attacker " << c.attackerLive);
    CoopFixture coop(1, 0b011);
    coop.manager();
    setScriptFlag(26, c.flag26);
    OverrideEnemy enemy;
    prepare(enemy);
    enemy.arrangementSlot = nullptr; // not a sync target
    if (!c.attackerLive)
      enemy.attacked.attackerHandle = ChrHandle{};
    CAttackedStateMachine::Request request;
    request.values[0] = 0x0A0B0C0D;
    EXPECT_EQ(enemy.requestAttackedState(request), c.accepted);
    const std::vector<CoopRecordingWire::Sent> sent = coop.wire.sent();
    ASSERT_EQ(sent.size(), c.sent ? 1u : 0u);
    if (!c.sent)
      continue;
    const std::vector<uint8_t>& bytes = sent[0].bytes;
    ASSERT_EQ(bytes.size(), 16u + 28u);
    EXPECT_EQ(bytes[0], 62);
    EXPECT_EQ(bytes[16], 0) << "kind 0: told, not asked";
    EXPECT_EQ(bytes[17], 28) << "the length counts the header";
    EXPECT_EQ(readAt<int32_t>(bytes, 20), 0x0A0B0C0D);
  }
}

// ---- The latest-state queue ---------------------------------------------------------------

TEST_F(EnemyOverrideTest, AThirdStateEventPushesOutTheOldest) {
  CoopFixture coop(0, 0b011);
  coop.manager();
  OverrideEnemy enemy;
  prepare(enemy);
  const uint8_t data[2] = {1, 2};
  for (uint8_t kind : {8, 9, 10})
    EXPECT_EQ(enemy.pushEnemyStateEvent(kind, data, sizeof data), kCmResultDone);
  EXPECT_EQ(queuedKinds(enemy), (std::vector<uint8_t>{9, 10}));
  // The late phase sends what is left, oldest first.
  enemy.flushEnemyStateEvents();
  std::vector<uint8_t> sentKinds;
  for (const CoopRecordingWire::Sent& s : coop.wire.sent())
    sentKinds.push_back(s.bytes[16]);
  EXPECT_EQ(sentKinds, (std::vector<uint8_t>{9, 10}));
  EXPECT_TRUE(enemy.stateQueue().isEmpty());
}

TEST_F(EnemyOverrideTest, AFailedBuildLeavesTheQueueAsItWas) {
  CoopFixture coop(0, 0b011);
  OverrideEnemy enemy;
  prepare(enemy);
  const uint8_t data[2] = {1, 2};
  ASSERT_EQ(enemy.pushEnemyStateEvent(8, data, sizeof data), kCmResultDone);
  ASSERT_EQ(enemy.pushEnemyStateEvent(9, data, sizeof data), kCmResultDone);
  // Data too long for a state event, and data missing.
  std::vector<uint8_t> huge(4096, 0);
  EXPECT_NE(enemy.pushEnemyStateEvent(10, huge.data(), static_cast<uint32_t>(huge.size())), kCmResultDone);
  EXPECT_NE(enemy.pushEnemyStateEvent(10, nullptr, 4), kCmResultDone);
  EXPECT_EQ(queuedKinds(enemy), (std::vector<uint8_t>{8, 9}));
}

TEST_F(EnemyOverrideTest, EventRecordsCarryTheWordPartnerPositionAndFacing) {
  struct Case {
    int32_t slotIndex;
    uint8_t kind;
    bool partner;
    uint32_t partnerPlacement; // 0: the map's generated id
  };
  const Case cases[] = {
      {1, 5, true, 0x00001234}, {2, 6, true, 0}, {0, 1, false, 0}, {3, 1, true, 0x00000077},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "slot index " << c.slotIndex);
    CoopFixture coop(0, 0b011);
    coop.manager();
    OverrideEnemy enemy;
    prepare(enemy);
    OverrideEnemy partner(enemyKey(700));
    partner.spawnRecordId = c.partnerPlacement;
    if (c.partner)
      enemy.eventPartner = &partner;
    ASSERT_TRUE(enemy.requestEventSynced(0x12, 0x3456, c.slotIndex, false));
    ASSERT_EQ(enemy.stateQueue().getCount(), 1u);
    const CCmCmdNode* node = enemy.stateQueue().front();
    const std::vector<uint8_t> bytes(node->payload, node->payload + node->size);
    ASSERT_EQ(bytes.size(), 16u + 24u);
    EXPECT_EQ(bytes[0], 4);
    EXPECT_EQ(bytes[16], 13);
    EXPECT_EQ(readAt<uint16_t>(bytes, 18), 24);
    EXPECT_EQ(readAt<uint16_t>(bytes, 20), 0x3456);
    EXPECT_EQ(bytes[22], 0x12);
    EXPECT_EQ(bytes[23], c.kind);
    EXPECT_EQ(readAt<uint32_t>(bytes, 24), c.partner ? enemyKey(700) : 0u);
    const uint32_t placement = !c.partner ? 0u : c.partnerPlacement != 0 ? c.partnerPlacement : kMapPlacement;
    EXPECT_EQ(readAt<uint32_t>(bytes, 28), placement);
    EXPECT_EQ(readAt<uint16_t>(bytes, 32), floatToHalfBits(4.0f));
    EXPECT_EQ(readAt<uint16_t>(bytes, 34), floatToHalfBits(1.0f));
    EXPECT_EQ(readAt<uint16_t>(bytes, 36), floatToHalfBits(-2.0f));
    EXPECT_EQ(readAt<int16_t>(bytes, 38), 90);
    // The slot stays armed: a second request fails until it is free again.
    EXPECT_FALSE(enemy.requestEventSynced(0x12, 0x3457, c.slotIndex, false));
  }
}

TEST_F(EnemyOverrideTest, AnEventSceneStartsOnlyWhenTheFieldIsFree) {
  struct Case {
    bool uiIdle;
    bool accepted;
    uint8_t result;
  };
  const Case cases[] = {{true, true, 0}, {false, true, 1}, {true, false, 18}};
  static bool s_idle = true;
  static bool s_accepted = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "idle " << c.uiIdle << " accepted " << c.accepted);
    CoopFixture coop(0, 0b011);
    coop.manager();
    s_idle = c.uiIdle;
    s_accepted = c.accepted;
    chrGameView().isFieldUiIdle = [] { return s_idle; };
    chrGameView().startEvent = [](int32_t, int32_t, int32_t kind, int32_t, void*, int32_t) {
      return kind == 2 && s_accepted;
    };
    OverrideEnemy enemy;
    prepare(enemy);
    EXPECT_EQ(enemy.startEventScene(3, 9, false), c.result);
    EXPECT_EQ(enemy.stateQueue().getCount(), c.result == 0 ? 1u : 0u);
    EXPECT_EQ(enemy.eventCharaId, c.result == 0 ? 600 : 0);
    if (c.result == 0) {
      EXPECT_EQ(enemy.stateQueue().front()->payload[23], 7) << "kind 7: a scene";
    }
  }
}

TEST_F(EnemyOverrideTest, ASkillUseRecordsTargetPositionAndPartner) {
  CoopFixture coop(0, 0b011);
  coop.manager();
  OverrideEnemy enemy;
  prepare(enemy);
  OverrideEnemy partner(enemyKey(705));
  enemy.eventPartner = &partner;
  ASSERT_TRUE(enemy.useSkillSynced(0x2345, 0xC5, false));
  EXPECT_EQ(enemy.usedSubState, 0x05) << "target slot limited to 6 bits";
  ASSERT_EQ(enemy.stateQueue().getCount(), 1u);
  const CCmCmdNode* node = enemy.stateQueue().front();
  const std::vector<uint8_t> bytes(node->payload, node->payload + node->size);
  ASSERT_EQ(bytes.size(), 16u + 28u);
  EXPECT_EQ(bytes[16], 5);
  EXPECT_EQ(readAt<uint16_t>(bytes, 20), 0x2345);
  EXPECT_EQ(readAt<uint16_t>(bytes, 32), floatToHalfBits(4.0f));
  EXPECT_EQ(readAt<int16_t>(bytes, 38), 90);
  EXPECT_EQ(readAt<uint32_t>(bytes, 40), enemyKey(705));
  // The late phase sends it as kind 6 with the partner's key at 28.
  enemy.flushEnemyStateEvents();
  std::vector<CoopRecordingWire::Sent> sent = coop.wire.sent();
  ASSERT_EQ(sent.size(), 1u);
  ASSERT_EQ(sent[0].bytes.size(), 16u + 36u);
  EXPECT_EQ(sent[0].bytes[16], 6);
  EXPECT_EQ(readAt<uint16_t>(sent[0].bytes, 20), 0x2345);
  EXPECT_EQ(readAt<uint32_t>(sent[0].bytes, 20 + 28), enemyKey(705));
  ASSERT_TRUE(enemy.useSkillSynced(0x2345, 0xC5, false));
  // A refused use sends nothing.
  enemy.stateQueue().clear();
  enemy.skillAccepted = false;
  EXPECT_FALSE(enemy.useSkillSynced(0x2345, 1, false));
  EXPECT_TRUE(enemy.stateQueue().isEmpty());
  // A replay uses the skill and sends nothing.
  enemy.skillAccepted = true;
  EXPECT_TRUE(enemy.useSkillSynced(0x2345, 1, true));
  EXPECT_TRUE(enemy.stateQueue().isEmpty());
}

// ---- Requests and their records -----------------------------------------------------------

TEST_F(EnemyOverrideTest, PostureEventsCarryAPayloadOnlyWithAnIndexAndAFlag) {
  struct Case {
    uint8_t index;
    bool b, c;
    uint16_t length;
    uint8_t payload;
  };
  const Case cases[] = {
      {0, true, true, 4, 0},    {5, false, false, 4, 0},   {5, true, false, 5, 0x45},
      {5, false, true, 5, 0x85}, {0x7F, true, true, 5, 0xFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "index " << int{c.index} << " b " << c.b << " c " << c.c);
    CoopFixture coop(0, 0b011);
    coop.manager();
    OverrideEnemy enemy;
    prepare(enemy);
    EXPECT_EQ(enemy.sendPostureEvent(c.index, c.b, c.c), 0);
    const std::vector<CoopRecordingWire::Sent> sent = coop.wire.sent();
    ASSERT_EQ(sent.size(), 1u);
    const std::vector<uint8_t>& bytes = sent[0].bytes;
    ASSERT_EQ(bytes.size(), 16u + c.length);
    EXPECT_EQ(bytes[0], 75);
    EXPECT_EQ(bytes[16], 1);
    EXPECT_EQ(bytes[17], 2);
    EXPECT_EQ(readAt<uint16_t>(bytes, 18), c.length);
    if (c.length == 5) {
      EXPECT_EQ(bytes[20], c.payload);
    }
  }
}

TEST_F(EnemyOverrideTest, MoveAndWaitEventsByIndex) {
  CoopFixture coop(0, 0b011);
  coop.manager();
  OverrideEnemy enemy;
  prepare(enemy);
  const float angle = std::numbers::pi_v<float>; // 180 degrees
  EXPECT_EQ(enemy.sendMoveEvent(9, float4{6.0f, 1.5f, -2.0f, 0.0f}, &angle), 0);
  EXPECT_EQ(enemy.sendMoveEvent(0, float4{}, &angle), 0);
  EXPECT_EQ(enemy.sendWaitEndEvent(3), 0);
  EXPECT_EQ(enemy.sendWaitEndEvent(0), 0);
  const std::vector<CoopRecordingWire::Sent> sent = coop.wire.sent();
  ASSERT_EQ(sent.size(), 4u);
  const std::vector<uint8_t>& move = sent[0].bytes;
  ASSERT_EQ(move.size(), 16u + 12u);
  EXPECT_EQ(move[17], 3);
  EXPECT_EQ(readAt<uint16_t>(move, 20), (180 << 6) | 9);
  EXPECT_EQ(readAt<uint16_t>(move, 22), floatToHalfBits(2.0f)) << "relative to the enemy";
  EXPECT_EQ(readAt<uint16_t>(move, 24), floatToHalfBits(0.5f));
  EXPECT_EQ(readAt<uint16_t>(move, 26), floatToHalfBits(0.0f));
  EXPECT_EQ(sent[1].bytes.size(), 16u + 4u);
  ASSERT_EQ(sent[2].bytes.size(), 16u + 5u);
  EXPECT_EQ(sent[2].bytes[17], 4);
  EXPECT_EQ(sent[2].bytes[20], 3);
  EXPECT_EQ(sent[3].bytes.size(), 16u + 4u);
}

TEST_F(EnemyOverrideTest, RefusedRequestsAnswer18OrFalse) {
  const uint8_t record[10] = {};
  struct Case {
    const char* name;
    std::function<int32_t(OverrideEnemy&)> run;
    int32_t refused;
  };
  const Case cases[] = {
      {"attack effects", [&](OverrideEnemy& e) { return int32_t{e.sendAttackEffectEvent(record, sizeof record)}; }, 18},
      {"posture", [](OverrideEnemy& e) { return int32_t{e.sendPostureEvent(1, true, false)}; }, 18},
      {"move", [](OverrideEnemy& e) { return int32_t{e.sendMoveEvent(1, float4{}, nullptr)}; }, 18},
      {"wait end", [](OverrideEnemy& e) { return int32_t{e.sendWaitEndEvent(1)}; }, 18},
      {"buff list", [&](OverrideEnemy& e) { return int32_t{e.sendBuffListEvent(record, sizeof record)}; }, 0},
      {"target", [](OverrideEnemy& e) { return int32_t{e.sendTargetEvent(1, 2)}; }, 0},
      {"target release", [](OverrideEnemy& e) { return int32_t{e.sendTargetReleaseEvent()}; }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CoopFixture coop(0, 0b011);
    coop.manager();
    coop.wire.refuse = true;
    OverrideEnemy enemy;
    prepare(enemy);
    EXPECT_EQ(c.run(enemy), c.refused);
    // No retry: one attempt only.
    EXPECT_EQ(enemy.sendsTried, 1);
  }
}

TEST_F(EnemyOverrideTest, TheDefeatIsReportedOnceUntilTheStateChanges) {
  CoopFixture coop(0, 0b011);
  coop.manager();
  OverrideEnemy enemy;
  prepare(enemy);
  OverrideEnemy second(enemyKey(602));
  CChrBase* secondCell = &second;
  enemy.lastAttackerHandle = liveHandle(&m_attackerCell);
  enemy.secondHitSourceHandle = liveHandle(&secondCell);
  enemy.downByte = 3;
  enemy.resetBattleState();
  enemy.resetBattleState();
  std::vector<CoopRecordingWire::Sent> sent = coop.wire.sent();
  ASSERT_EQ(sent.size(), 1u);
  const std::vector<uint8_t>& bytes = sent[0].bytes;
  ASSERT_EQ(bytes.size(), 28u);
  EXPECT_EQ(bytes[0], 30);
  EXPECT_EQ(readAt<uint32_t>(bytes, 16), enemyKey(601));
  EXPECT_EQ(readAt<uint32_t>(bytes, 20), enemyKey(602));
  EXPECT_EQ(bytes[24], 3);
  EXPECT_EQ(bytes[25], 1);
  // State-change notice 7 keeps the flag; any other clears it.
  EXPECT_EQ(enemy.onStateChangeNotice(7), 7);
  enemy.resetBattleState();
  EXPECT_EQ(coop.wire.sent().size(), 1u);
  EXPECT_EQ(enemy.onStateChangeNotice(2), 2);
  enemy.resetBattleState();
  EXPECT_EQ(coop.wire.sent().size(), 2u);
  // A negative down byte reports nothing.
  enemy.onStateChangeNotice(0);
  enemy.downByte = 0x80;
  enemy.resetBattleState();
  EXPECT_EQ(coop.wire.sent().size(), 2u);
}

TEST_F(EnemyOverrideTest, AReplicaTakesTheReceivedDownValueOnce) {
  CoopFixture coop(1, 0b011);
  coop.manager();
  OverrideEnemy enemy;
  prepare(enemy);
  enemy.receivedSubState = 4;
  enemy.resetBattleState();
  EXPECT_EQ(enemy.receivedSubState, CChrEnemyCm::kNoSubState);
  EXPECT_TRUE(coop.wire.sent().empty()) << "the source reports the defeat";
}

int32_t g_busyPasses = 0;
int32_t g_busyAsked = 0;
bool busyForSomePasses() {
  ++g_busyAsked;
  return g_busyPasses-- > 0;
}

TEST_F(EnemyOverrideTest, TheMatchingWaitIsBounded) {
  struct Case {
    int32_t busyPasses;
    int32_t asked;
  };
  // Busy 3 times: asked until free. Busy for ever: given up after the limit.
  const Case cases[] = {{0, 1}, {3, 4}, {1 << 20, CChrEnemyCm::kMatchingWaitLimit}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "busy " << c.busyPasses);
    CoopFixture offline;
    OverrideEnemy enemy;
    prepare(enemy);
    g_busyPasses = c.busyPasses;
    g_busyAsked = 0;
    CChrEnemyCm::matchingBusy = &busyForSomePasses;
    enemy.resetBattleState();
    EXPECT_EQ(g_busyAsked, c.asked);
  }
}

TEST_F(EnemyOverrideTest, HitEventsNameTheObjectsOwnerOrTheAttacker) {
  struct Case {
    bool owner;
    uint32_t placement; // of the named character; 0: the map's generated id
    bool flag;
  };
  const Case cases[] = {{true, 0x00000123, true}, {false, 0x00000456, false}, {false, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "owner " << c.owner << " placement " << c.placement);
    CoopFixture coop(0, 0b011);
    coop.manager();
    OverrideEnemy enemy;
    prepare(enemy);
    OverrideEnemy owner(enemyKey(620));
    (c.owner ? owner : m_attacker).spawnRecordId = c.placement;
    ASSERT_TRUE(enemy.buildEnemyHitEvent(0x0102030405060708ull, &m_attacker, c.owner ? &owner : nullptr, 0x4321,
                                         c.flag));
    // The source sends its hit events as command 51, kind 1, length 24.
    enemy.flushEnemyCmQueue(enemy.hitQueue());
    const std::vector<CoopRecordingWire::Sent> sent = coop.wire.sent();
    ASSERT_EQ(sent.size(), 1u);
    const std::vector<uint8_t>& bytes = sent[0].bytes;
    ASSERT_EQ(bytes.size(), 16u + 24u);
    EXPECT_EQ(bytes[0], 51);
    EXPECT_EQ(bytes[16], 1);
    EXPECT_EQ(readAt<uint16_t>(bytes, 18), 24);
    EXPECT_EQ(readAt<uint64_t>(bytes, 20), 0x0102030405060708ull);
    EXPECT_EQ(readAt<uint32_t>(bytes, 28), c.owner ? enemyKey(620) : enemyKey(601));
    EXPECT_EQ(readAt<uint32_t>(bytes, 32), c.placement != 0 ? c.placement : kMapPlacement);
    EXPECT_EQ(readAt<uint16_t>(bytes, 36), 0x4321);
    EXPECT_EQ(bytes[38] & 1, c.flag ? 1 : 0);
  }
  OverrideEnemy enemy;
  EXPECT_FALSE(enemy.buildEnemyHitEvent(1, nullptr, nullptr, 1, false));
}

TEST_F(EnemyOverrideTest, HitReportsOfOtherEnemiesGoOutWhenTheAttackerSends) {
  CoopFixture coop(0, 0b011);
  coop.manager();
  OverrideEnemy enemy;
  prepare(enemy);
  enemy.arrangementSlot = nullptr; // not a sync target
  // An attacker that is neither a sync source nor the leader: nothing queued.
  EXPECT_EQ(enemy.reportHitSynced(1, &m_attacker, nullptr, 1, false, false), 2u);
  EXPECT_TRUE(enemy.hitQueue().isEmpty());
  // An attacker that simulates itself: queued. A replay: never.
  OverrideEnemy source(enemyKey(603));
  source.factorySyncFlag = 1;
  EXPECT_EQ(enemy.reportHitSynced(1, &source, nullptr, 1, false, true), 2u);
  EXPECT_TRUE(enemy.hitQueue().isEmpty());
  EXPECT_EQ(enemy.reportHitSynced(1, &source, nullptr, 1, false, false), 2u);
  EXPECT_EQ(enemy.hitQueue().getCount(), 1u);
}

TEST_F(EnemyOverrideTest, GainsDuringALongAttackedStateAreRefused) {
  CoopFixture coop(0, 0b011);
  OverrideEnemy enemy;
  prepare(enemy);
  enemy.attacked.entryId = 7;
  EXPECT_EQ(enemy.addPendingGainSynced(5, true, 2), 7);
  EXPECT_TRUE(enemy.baseGains.empty());
  enemy.attacked.entryId = 5;
  EXPECT_EQ(enemy.addPendingGainSynced(5, true, 2), 0);
  EXPECT_EQ(enemy.baseGains.size(), 1u);
}

TEST_F(EnemyOverrideTest, AForcedReportOnAReplicaStaysLocal) {
  CoopFixture coop(1, 0b011);
  coop.manager();
  OverrideEnemy enemy;
  prepare(enemy);
  enemy.reportPendingGainSynced(true);
  EXPECT_TRUE(coop.wire.sent().empty());
  EXPECT_EQ(enemy.baseReports, (std::vector<int32_t>{1}));
}

TEST_F(EnemyOverrideTest, ThePositionSyncUsesThePendingWarpAndTheTurnTarget) {
  CoopFixture coop(0, 0b011);
  coop.manager();
  OverrideEnemy enemy;
  prepare(enemy);
  enemy.warpPending = 1;
  enemy.warpPosition = float4{8.0f, 0.0f, 2.0f, 0.0f};
  ASSERT_EQ(enemy.stagePositionSync(), kCmResultDone);
  const CCmCmdNode* node = enemy.stateQueue().front();
  const std::vector<uint8_t> bytes(node->payload, node->payload + node->size);
  ASSERT_EQ(bytes.size(), 16u + 12u);
  EXPECT_EQ(bytes[16], 21);
  EXPECT_EQ(readAt<uint16_t>(bytes, 20), floatToHalfBits(8.0f));
  EXPECT_EQ(readAt<int16_t>(bytes, 26), 90);
  // Script flag 26 stages nothing.
  enemy.stateQueue().clear();
  setScriptFlag(26, true);
  EXPECT_EQ(enemy.stagePositionSync(), kCmResultDone);
  EXPECT_TRUE(enemy.stateQueue().isEmpty());
}

} // namespace

namespace {

TEST_F(EnemyOverrideTest, FinishingArtsWaitForEveryMemberOrTheCountdown) {
  CoopFixture coop(0, 0b011);
  OverrideEnemy enemy;
  prepare(enemy);
  // No member has marked the enemy: the masks differ.
  EXPECT_FALSE(enemy.isFinishArtsAgreed()) << "countdown stopped";
  int32_t calls = 0;
  while (!enemy.isFinishArtsAgreedWaiting(true) && calls < 1000)
    ++calls;
  EXPECT_EQ(calls, 599) << "600 frame steps of 1";
  EXPECT_EQ(enemy.finishArtsWaitCountdown(), CChrEnemyCm::kCountdownStopped);
  EXPECT_FALSE(enemy.isFinishArtsAgreedWaiting(true)) << "a new wait starts";
  // Offline, or an enemy nobody simulates: agreed at once.
  CoopFixture offline;
  EXPECT_TRUE(enemy.isFinishArtsAgreedWaiting(true));
  EXPECT_TRUE(enemy.isFinishArtsAgreed());
}

TEST_F(EnemyOverrideTest, FinishingArtsAreFreeUnlessAMembersCopyTakesPart) {
  CoopFixture coop(1, 0b011);
  OverrideEnemy enemy;
  prepare(enemy);
  EXPECT_TRUE(enemy.isFinishArtsFree());
  enemy.receivedRecord().bytes[EnemySyncRecord::kStateC] = CChrEnemyCm::kRecMarkA;
  EXPECT_FALSE(enemy.isFinishArtsFree());
  // A participating replica is never interacted with.
  EXPECT_FALSE(enemy.canInteractSynced(true));
  CoopFixture offline;
  EXPECT_TRUE(enemy.isFinishArtsFree());
  EXPECT_TRUE(enemy.canInteractSynced(true));
  EXPECT_FALSE(enemy.canInteractSynced(false));
}

} // namespace
