// Enemy sync records: the tables' eviction rules, the received commands and
// their hostile forms, the nearest record, the send pass, the removal and the
// phase-5 check, and the members' target masks.
#include "game/character/enemy_manager_cm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "game/character/chr_coop_identity.h"
#include "game/character/chr_game_view.h"
#include "game/character/testsupport/chr_query_scene.h"
#include "game/online/cm_cmd_proc.h"
#include "game/online/testsupport/coop_fixture.h"

namespace {

constexpr uint32_t kHere = 0x40000007; // map 7's placement value
constexpr uint32_t kElsewhere = 0x40000009;

uint32_t key(uint8_t owner, uint8_t flags, uint16_t id) { return CChrKey::make(owner, flags, id).value; }

// A record built byte by byte: kind, length, key, placement, sequence,
// state byte A and the distance byte; position 1.0, 2.0, 3.0 as halves.
EnemySyncRecord makeRecord(uint32_t k, uint32_t placement, uint8_t kind = 2, uint32_t sequence = 1,
                           uint8_t distance = 0, uint8_t stateA = EnemySyncRecord::kValid) {
  EnemySyncRecord r;
  r.bytes[0] = kind;
  r.write<uint16_t>(2, kind == 2 ? 64 : 60);
  r.write<uint32_t>(4, k);
  r.write<uint16_t>(8, 0x3C00);
  r.write<uint16_t>(10, 0x4000);
  r.write<uint16_t>(12, 0x4200);
  r.write<uint32_t>(16, placement);
  r.write<uint32_t>(32, sequence);
  r.write<int64_t>(36, 5000);
  r.bytes[52] = stateA;
  r.bytes[53] = 0x21;
  r.bytes[54] = 0x84;
  r.bytes[58] = 0x35;
  r.bytes[59] = distance;
  r.write<uint32_t>(60, 0xDEADBEEF);
  return r;
}

// The bytes of a command 64 from sender: the header and the given body.
std::vector<uint8_t> syncCommand(int16_t sender, const uint8_t* body, uint32_t bodySize) {
  return makeCmCommand(64, 0, sender, std::vector<uint8_t>(body, body + bodySize));
}

// The short form of a record.
std::vector<uint8_t> shortBody(const EnemySyncRecord& r) {
  std::vector<uint8_t> body(20, 0);
  body[0] = r.kind();
  body[2] = 20;
  std::memcpy(&body[4], r.bytes + 4, 4);
  std::memcpy(&body[8], r.bytes + 16, 4);
  std::memcpy(&body[12], r.bytes + 32, 4);
  std::memcpy(&body[16], r.bytes + 52, 3);
  return body;
}

// The host (member 0) of members 0-2 on map 7, with the manager made.
class EnemySyncTest : public ::testing::Test {
protected:
  void SetUp() override {
    chrGameView().currentMapId = 7;
    manager = CEnemyManagerCm::getInstance();
    ASSERT_NE(manager, nullptr);
  }
  void TearDown() override {
    CEnemyManagerCm::destroyInstance();
    resetChrGameView();
  }
  // Runs a received command through the manager's receive handler; its answer.
  int receive(const std::vector<uint8_t>& bytes) {
    CCmCmdFluid node;
    node.allocPayload(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
    const int answer = manager->onSyncCommand(&node);
    if (answer != 0) {
      EXPECT_EQ(node.payload, nullptr) << "a taken node is released";
    }
    return answer;
  }
  // The stored record of member matching probe copied into it; false without one.
  bool read(int32_t member, EnemySyncRecord* probe) { return manager->readRecord(member, probe, true); }

  CoopFixture coop{0, 0b0111};
  CEnemyManagerCm* manager = nullptr;
};

TEST_F(EnemySyncTest, LocalTableOverwritesAndEvictsTheOldest) {
  EnemySyncRecord first = makeRecord(key(0, 0, 20000), 5);
  manager->updateLocalRecord(first, true);
  // A second record of the same chara id and placement overwrites, whatever its owner byte.
  EnemySyncRecord again = makeRecord(key(2, 0x40, 20000), 5, 2, 9);
  again.write<uint32_t>(60, 0x11111111);
  manager->updateLocalRecord(again, true);
  ASSERT_EQ(manager->localTable().count, 1);
  EnemySyncRecord probe = makeRecord(key(0, 0, 20000), 5, 2, 0);
  probe.write<uint32_t>(60, 0x22222222);
  ASSERT_TRUE(read(0, &probe));
  EXPECT_EQ(probe.sequence(), 9u);
  EXPECT_EQ(probe.read<uint32_t>(60), 0x22222222u) << "bytes 60-63 are never copied";

  for (uint16_t i = 1; i < 64; ++i)
    manager->updateLocalRecord(makeRecord(key(0, 0, static_cast<uint16_t>(20000 + i)), 5), true);
  ASSERT_EQ(manager->localTable().count, 64);
  manager->updateLocalRecord(makeRecord(key(0, 0, 30000), 5), true);
  const EnemySyncTable& t = manager->localTable();
  EXPECT_EQ(t.count, 64);
  EXPECT_EQ(t.records[0].charaId(), 20001) << "entry 0 was evicted";
  EXPECT_EQ(t.records[63].charaId(), 30000) << "the 65th is appended last";
}

TEST_F(EnemySyncTest, PeerTableEvictsThePlacementFirstThenTheOldest) {
  struct Case {
    const char* name;
    uint32_t sharedPlacement; // placement of entries 10-12 and of the 65th record
    int32_t countAfter;
    uint16_t firstIdAfter;
  };
  for (const Case c : {Case{"three of its placement go", 77, 62, 20000}, Case{"none of its placement", 78, 64, 20001}}) {
    SCOPED_TRACE(c.name);
    manager->reset();
    for (uint16_t i = 0; i < 64; ++i) {
      const uint32_t placement = i >= 10 && i <= 12 ? 77 : 5;
      const EnemySyncRecord r = makeRecord(key(1, 0, static_cast<uint16_t>(20000 + i)), placement);
      manager->storePeerRecord(&r, 1);
    }
    const EnemySyncRecord newest = makeRecord(key(1, 0, 30000), c.sharedPlacement);
    manager->storePeerRecord(&newest, 1);
    const EnemySyncTable* t = manager->peerTable(1);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->count, c.countAfter);
    EXPECT_EQ(t->records[0].charaId(), c.firstIdAfter);
    EXPECT_EQ(t->records[t->count - 1].charaId(), 30000);
  }
}

TEST_F(EnemySyncTest, PeerMatchNeedsOwnerAndFlagOnlyForMapScopedPlacements) {
  struct Case {
    uint32_t storedKey;
    uint32_t probeKey;
    uint32_t placement;
    bool found;
  };
  const Case cases[] = {
      {key(0, 0, 20000), key(3, 0x40, 20000), 5, true},       // arrangement: the chara id alone
      {key(0, 0, 20000), key(0, 0, 20001), 5, false},
      {key(0, 0x80, 20000), key(0, 0, 20000), kHere, true},   // flag bit 7 takes no part
      {key(0, 0, 20000), key(1, 0, 20000), kHere, false},     // map-scoped: owner counts
      {key(0, 0, 20000), key(0, 0x40, 20000), kHere, false},  // and flag bit 6
      {key(0, 0, 20000), key(0, 0, 20000), 0, true},
      {key(0, 0, 20000), key(1, 0, 20000), 0, false},
  };
  for (const Case& c : cases) {
    manager->reset();
    const EnemySyncRecord stored = makeRecord(c.storedKey, c.placement);
    manager->storePeerRecord(&stored, 2);
    EnemySyncRecord probe = makeRecord(c.probeKey, c.placement, 2, 0);
    EXPECT_EQ(read(2, &probe), c.found) << std::hex << c.storedKey << " " << c.probeKey << " " << c.placement;
    EnemySyncRecord other = makeRecord(c.storedKey, c.placement + 1, 2, 0);
    EXPECT_FALSE(read(2, &other)) << "another placement never matches";
  }
  EnemySyncRecord probe = makeRecord(key(0, 0, 20000), 5);
  EXPECT_FALSE(manager->readRecord(4, &probe, true));
  EXPECT_FALSE(manager->readRecord(-1, &probe, true));
}

TEST_F(EnemySyncTest, ReceivedFormsAreStoredAndHostileOnesDropped) {
  const EnemySyncRecord full = makeRecord(key(0, 0, 20000), 5, 2, 42);
  const EnemySyncRecord partial = makeRecord(key(0, 0, 20001), 5, 1, 43);
  EnemySyncRecord notFinite = makeRecord(key(0, 0, 20002), 5);
  notFinite.write<uint16_t>(10, 0x7C00); // infinite y
  EnemySyncRecord nanSpeed = makeRecord(key(0, 0, 20003), 5);
  nanSpeed.write<uint16_t>(20, 0x7E00);
  auto withLength = [&](uint16_t length) {
    EnemySyncRecord r = full;
    r.write<uint16_t>(2, length);
    return r;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool stored;
  };
  const std::vector<uint8_t> shortForm = shortBody(full);
  const Case cases[] = {
      {"full form", syncCommand(1, full.bytes, 64), true},
      {"kind 1, 60 bytes", syncCommand(1, partial.bytes, 60), true},
      {"short form", syncCommand(1, shortForm.data(), 20), true},
      {"length 64, 60 bytes received", syncCommand(1, full.bytes, 60), false},
      {"length 20, 16 bytes received", syncCommand(1, shortForm.data(), 16), false},
      {"length 0", syncCommand(1, withLength(0).bytes, 64), false},
      {"length 19", syncCommand(1, withLength(19).bytes, 64), false},
      {"length 21", syncCommand(1, withLength(21).bytes, 64), false},
      {"length 63", syncCommand(1, withLength(63).bytes, 64), false},
      {"length 65535", syncCommand(1, withLength(0xFFFF).bytes, 64), false},
      {"header only", syncCommand(1, full.bytes, 0), false},
      {"sender 4", syncCommand(4, full.bytes, 64), false},
      {"sender -2", syncCommand(-2, full.bytes, 64), false},
      {"sender 256", syncCommand(256, full.bytes, 64), false},
      {"sender is this machine", syncCommand(0, full.bytes, 64), false},
      {"infinite position", syncCommand(1, notFinite.bytes, 64), false},
      {"NaN move speed", syncCommand(1, nanSpeed.bytes, 64), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    manager->reset();
    EXPECT_EQ(receive(c.bytes), 1);
    EXPECT_EQ(manager->peerTable(1)->count, c.stored ? 1 : 0);
  }
  std::vector<uint8_t> other = syncCommand(1, full.bytes, 64);
  other[0] = 63;
  EXPECT_EQ(receive(other), 0) << "another command is left to other handlers";
  CCmCmdFixed empty;
  EXPECT_EQ(manager->onSyncCommand(&empty), 0);
  EXPECT_EQ(manager->onSyncCommand(nullptr), 0);
}

TEST_F(EnemySyncTest, ShortFormIsStoredWithLength60AndZeros) {
  const EnemySyncRecord full = makeRecord(key(2, 0x40, 20000), kHere, 2, 77);
  const std::vector<uint8_t> body = shortBody(full);
  ASSERT_EQ(receive(syncCommand(2, body.data(), 20)), 1);
  const EnemySyncTable* t = manager->peerTable(2);
  ASSERT_EQ(t->count, 1);
  EnemySyncRecord expected;
  std::memset(expected.bytes, 0, 64);
  expected.bytes[0] = 2;
  expected.write<uint16_t>(2, 60);
  expected.write<uint32_t>(4, key(2, 0x40, 20000));
  expected.write<uint32_t>(16, kHere);
  expected.write<uint32_t>(32, 77);
  expected.bytes[52] = 1;
  expected.bytes[53] = 0x21;
  expected.bytes[54] = 0x84;
  EnemySyncRecord probe = makeRecord(key(2, 0x40, 20000), kHere);
  ASSERT_TRUE(read(2, &probe));
  for (uint32_t i = 0; i < 60; ++i)
    if ((i < 22 || i >= 24) && (i < 30 || i >= 32)) {
      EXPECT_EQ(probe.bytes[i], expected.bytes[i]) << "byte " << i;
    }
}

TEST_F(EnemySyncTest, NearestRecordTiesGoToTheLowerMember) {
  struct Case {
    int32_t distances[4]; // -1: no record of that member
    uint8_t answer;
  };
  const Case cases[] = {
      {{-1, 40, 40, -1}, 1},
      {{-1, 40, 39, -1}, 2},
      {{40, 40, 40, -1}, 0}, // this machine's own record counts too
      {{90, 40, -1, -1}, 1},
      {{-1, -1, -1, -1}, 255},
  };
  for (const Case& c : cases) {
    manager->reset();
    for (int32_t m = 0; m < 4; ++m) {
      if (c.distances[m] < 0)
        continue;
      const EnemySyncRecord r =
          makeRecord(key(0, 0, 20000), 5, 2, static_cast<uint32_t>(100 + m), static_cast<uint8_t>(c.distances[m]));
      if (m == 0)
        manager->updateLocalRecord(r, true);
      else
        manager->storePeerRecord(&r, m);
    }
    EnemySyncRecord probe = makeRecord(key(0, 0, 20000), 5, 2, 0);
    EXPECT_EQ(manager->readNearestRecord(&probe, true), c.answer);
    if (c.answer != 255)
      EXPECT_EQ(probe.sequence(), 100u + c.answer);
    else
      EXPECT_EQ(probe.sequence(), 0u) << "untouched without an answer";
  }
}

TEST_F(EnemySyncTest, SendIntervalCountsWholeTensForKind1) {
  struct Case {
    uint8_t kind;
    float x, z;
    int32_t interval;
  };
  // The record stands at x 1, z 3.
  for (const Case c : {Case{2, 500.0f, 500.0f, 10}, Case{1, 1.0f, 3.0f, 10}, Case{1, 10.9f, 3.0f, 10},
                       Case{1, 11.0f, 3.0f, 20}, Case{1, 1.0f, -26.0f, 30}, Case{1, INFINITY, 3.0f, 2000000010}}) {
    const EnemySyncRecord r = makeRecord(key(0, 0, 20000), 5, c.kind);
    const float position[4] = {c.x, 99.0f, c.z, 0.0f};
    EXPECT_EQ(r.sendInterval(position), c.interval) << int(c.kind) << " " << c.x << " " << c.z;
  }
}

// ---- Sending

class EnemySyncSendTest : public EnemySyncTest {
protected:
  // This machine as member local of members 0-3, the given members on map 7.
  void become(int32_t local, uint32_t onMap) {
    coop.state.isHost = local == 0;
    coop.state.localIndex = local;
    coop.state.cachedOwnIndex = static_cast<int8_t>(local);
    coop.state.memberMask = 0b1111;
    coop.apply();
    for (int32_t m = 0; m < 4; ++m)
      coop.joinMember(m, static_cast<uint16_t>(m + 1), 0, (onMap >> m & 1u) != 0 ? kHere : kElsewhere);
    coop.manager();
  }
  int32_t passes(int32_t n) {
    for (int32_t i = 0; i < n; ++i)
      manager->sendSyncRecords();
    return static_cast<int32_t>(coop.wire.sent().size());
  }
};

TEST_F(EnemySyncSendTest, GuestSendsShortFormsToTheHostEveryTenthPass) {
  become(1, 0b0111);
  manager->updateLocalRecord(makeRecord(key(0, 0, 20000), kHere, 2, 5), true);
  manager->updateLocalRecord(makeRecord(key(0, 0, 20001), kHere, 1, 6), true); // kind 1: never sent here
  manager->updateLocalRecord(makeRecord(key(0, 0, 20002), kHere, 2, 7, 0, 0), true); // not valid
  EXPECT_EQ(passes(9), 0);
  EXPECT_EQ(passes(1), 1);
  EXPECT_EQ(passes(10), 2);
  const std::vector<CoopRecordingWire::Sent> sent = coop.wire.sent();
  ASSERT_EQ(sent[0].bytes.size(), 28u);
  EXPECT_EQ(sent[0].mask, 1u) << "the host only";
  const EnemySyncRecord r = makeRecord(key(0, 0, 20000), kHere, 2, 5);
  const std::vector<uint8_t> expectedBody = shortBody(r);
  const uint8_t expectedHeader[] = {64, 0x80, 1, 0};
  EXPECT_EQ(std::vector<uint8_t>(sent[0].bytes.begin(), sent[0].bytes.begin() + 4),
            std::vector<uint8_t>(expectedHeader, expectedHeader + 4));
  EXPECT_EQ(std::vector<uint8_t>(sent[0].bytes.begin() + 8, sent[0].bytes.end()), expectedBody);
}

TEST_F(EnemySyncSendTest, NothingGoesFromMember3OrAMemberAloneOnItsMap) {
  struct Case {
    const char* name;
    int32_t local;
    uint32_t onMap;
    uint8_t countdownAfter;
  };
  for (const Case c : {Case{"member 3", 3, 0b1111, 0}, Case{"alone on its map", 1, 0b0010, 0},
                       Case{"guest with the host on its map", 1, 0b0011, 5}}) {
    SCOPED_TRACE(c.name);
    coop.wire.packets.clear();
    become(c.local, c.onMap);
    manager->reset();
    manager->updateLocalRecord(makeRecord(key(0, 0, 20000), kHere), true);
    EXPECT_EQ(passes(25), c.countdownAfter != 0 ? 2 : 0);
    EXPECT_EQ(manager->localTable().countdowns[0], c.countdownAfter) << "countdowns advance only with targets";
  }
}

TEST_F(EnemySyncSendTest, FullFormCarriesTheRecordToTheTargetMask) {
  const EnemySyncRecord r = makeRecord(key(0, 0, 20000), kHere, 2, 5);
  struct Case {
    bool host;
    uint16_t mask;
    uint8_t mode;
    uint8_t flags;
    int32_t target;
  };
  const Case cases[] = {
      {true, 0b0110, kCmModeFluidOnce, 0x08, static_cast<int32_t>(0x80000006u)},
      {true, 0, kCmModeFluidKept, 0x09, kCmTargetOthers},
      {false, 0b0001, kCmModeFluidOnce, 0xA8, static_cast<int32_t>(0x80000001u)},
  };
  for (const Case& c : cases) {
    become(c.host ? 0 : 2, 0b0111);
    CEnemySyncCmCmdObj command(r, c.mask, false);
    CCmCmdFluid node;
    CmCmdRequest request;
    request.id = 64;
    request.mode = c.mode;
    ASSERT_EQ(command.createCommand(&node, request), kCmResultDone);
    ASSERT_EQ(node.size, 72u);
    EXPECT_EQ(node.payload[1], c.flags);
    EXPECT_EQ(node.payload[2], c.host ? 0 : 2);
    EXPECT_EQ(node.target, c.target);
    EXPECT_EQ(std::memcmp(node.payload + 8, r.bytes, 64), 0);
    // Longer than a fixed node, the command still leaves whole and is taken whole.
    coop.wire.packets.clear();
    EXPECT_TRUE(coop.manager().send(&node, c.mode == kCmModeFluidKept));
    ASSERT_FALSE(coop.wire.packets.empty());
    EXPECT_EQ(coop.wire.packets[0].bytes.size(), 72u);
    EXPECT_TRUE(coop.manager().onReceive(c.host ? 1 : 0, node.payload, node.size));
    coop.manager().receive();
  }
  CCmCmdFluid node;
  CmCmdRequest request;
  request.id = 63;
  EXPECT_EQ(CEnemySyncCmCmdObj(r, 0, false).createCommand(&node, request), kCmResultBadRequest);
  request.id = 64;
  EnemySyncRecord bad = r;
  bad.write<uint16_t>(2, 200);
  EXPECT_EQ(CEnemySyncCmCmdObj(bad, 0, false).createCommand(&node, request), kCmResultBadRequest);
  coop.state.inSession = false;
  coop.apply();
  EXPECT_EQ(CEnemySyncCmCmdObj(r, 0, false).createCommand(&node, request), kCmResultNoSession);
}

TEST_F(EnemySyncSendTest, SessionStartLinksTheReceiverWhichStoresInjectedRecords) {
  become(0, 0b0111);
  CChrManagerCm chrManager;
  manager->startSession(&chrManager);
  EXPECT_TRUE(manager->isReceiveLinked());
  EXPECT_TRUE(manager->isClassifierLinked());
  EXPECT_TRUE(manager->isListenerAttached());
  const EnemySyncRecord r = makeRecord(key(0, 0, 20000), kHere, 2, 5);
  const std::vector<uint8_t> body = shortBody(r);
  std::vector<uint8_t> bytes = syncCommand(2, body.data(), 20);
  bytes[1] = 0x80;
  ASSERT_TRUE(coop.inject(2, bytes));
  coop.manager().runPass();
  EXPECT_EQ(manager->peerTable(2)->count, 1);
  manager->endSession();
  EXPECT_FALSE(manager->isReceiveLinked());
  EXPECT_FALSE(manager->isClassifierLinked());
  EXPECT_EQ(manager->peerTable(2)->count, 0);
  manager->storePeerRecord(&r, 2);
  manager->clearPeerTable(2);
  EXPECT_EQ(manager->peerTable(2)->count, 0);
}

// ---- Characters

class EnemySyncChrTest : public EnemySyncTest {
protected:
  void SetUp() override {
    EnemySyncTest::SetUp();
    // The old scene restores the managers it replaced before the new one installs its own.
    scene.reset();
    scene = std::make_unique<CChrQueryScene>(std::vector<ChrQueryPlacement>{
        {"player", 1, 0, 0, 0, 1}, {"placed", 20001, 0, 0, 0, 2}, {"loose", 20002, 0, 0, 0, 2}});
    chrGameView().chrManager = &scene->manager;
    scene->get("placed")->spawnRecordId = 5;
    manager->startSession(&scene->manager);
  }
  void TearDown() override {
    scene.reset();
    EnemySyncTest::TearDown();
  }
  uint32_t keyOf(const char* name) const { return scene->get(name)->getKey(); }
  void check() {
    const std::vector<CChrBase*>& chrs = scene->manager.chrs();
    NetMatching::lockSession();
    manager->checkLocalRecords(chrs.data(), chrs.data() + chrs.size());
    NetMatching::unlockSession();
  }
  std::unique_ptr<CChrQueryScene> scene;
};

TEST_F(EnemySyncChrTest, RemovalAndThePhase5Check) {
  // The placed enemy's record carries its spawn record id, the loose one the map's value.
  manager->updateLocalRecord(makeRecord(keyOf("placed"), 5), true);
  manager->updateLocalRecord(makeRecord(keyOf("loose"), kHere), true);
  manager->updateLocalRecord(makeRecord(key(0, 0, 20009), kHere), true); // no such character
  check();
  const EnemySyncTable& t = manager->localTable();
  ASSERT_EQ(t.count, 3);
  EXPECT_TRUE(t.records[0].isValid());
  EXPECT_TRUE(t.records[1].isValid());
  EXPECT_FALSE(t.records[2].isValid());

  scene->manager.removeChr(scene->get("placed"));
  ASSERT_EQ(t.count, 2) << "the placed enemy's record goes with it";
  EXPECT_EQ(t.records[0].charaId(), 20002);
  scene->manager.removeChr(scene->get("loose"));
  ASSERT_EQ(t.count, 2) << "a map-scoped record stays on removal";
  EXPECT_TRUE(t.records[0].isValid());
  check();
  EXPECT_FALSE(t.records[0].isValid()) << "the next phase-5 check clears it";
  manager->onChrRemoved(nullptr, 0);
  EXPECT_EQ(t.count, 2);
}

TEST_F(EnemySyncChrTest, FindChrForRecordReadsPlacement0AsTheMap) {
  CChrBase* chrs[] = {nullptr, scene->get("player"), scene->get("loose"), scene->get("placed")};
  CChrBase* const* end = chrs + 4;
  EXPECT_EQ(CEnemyManagerCm::findChrForRecord(chrs, end, makeRecord(keyOf("loose"), kHere)), chrs + 2);
  EXPECT_EQ(CEnemyManagerCm::findChrForRecord(chrs, end, makeRecord(keyOf("loose"), 0)), end);
  EXPECT_EQ(CEnemyManagerCm::findChrForRecord(chrs, end, makeRecord(keyOf("placed"), 5)), chrs + 3);
  EXPECT_EQ(CEnemyManagerCm::findChrForRecord(chrs, end, makeRecord(keyOf("placed"), kHere)), end);
}

TEST_F(EnemySyncChrTest, TargetMasksCollectTheMembersReportingTheBits) {
  const CChrBase* enemy = scene->get("placed");
  auto record = [&](uint8_t stateA, uint8_t stateC) {
    EnemySyncRecord r = makeRecord(keyOf("placed"), 5, 2, 1, 0, stateA);
    r.bytes[54] = stateC;
    return r;
  };
  manager->updateLocalRecord(record(1, 0x04), true);
  const EnemySyncRecord fromMember1 = record(1, 0x0C);
  const EnemySyncRecord notValid = record(0, 0x0C);
  manager->storePeerRecord(&fromMember1, 1);
  manager->storePeerRecord(&notValid, 2);
  EXPECT_EQ(getEnemyTargetMaskA(enemy, true), 0b011u);
  EXPECT_EQ(getEnemyTargetMaskB(enemy, false), 0b010u);
  EXPECT_EQ(getEnemyTargetMaskA(nullptr, true), 0u);
  EXPECT_EQ(getEnemyTargetMaskA(scene->get("loose"), true), 0u);
  CEnemyManagerCm::destroyInstance();
  EXPECT_EQ(getEnemyTargetMaskA(enemy, true), 0u) << "without the manager";
}

} // namespace
