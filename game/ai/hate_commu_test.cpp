// Hate requests across members: packing, the record buffer, the hate command
// and unpacking into the local hate manager.
#include "game/ai/hate_commu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "game/ai/testsupport/hate_sync_world.h"
#include "game/character/chr_coop_identity.h"
#include "game/character/chr_game_view.h"
#include "game/online/cm_utils.h"
#include "game/online/testsupport/coop_fixture.h"
#include "system/math/math_helpers.h"

namespace {

using HateBytes = std::vector<uint8_t>;

float halfOf(float value) {
  const uint32_t bits = halfToFloatBits(floatToHalfBits(value));
  float out;
  std::memcpy(&out, &bits, sizeof out);
  return out;
}

// A guest (member 1) of a session hosted by member 0, in a world with the
// player, an ally, two enemies and the host's character.
class HateSyncTest : public ::testing::Test, protected HateSyncWorld {
protected:
  HateSyncTest()
      : HateSyncWorld({{"player", 1, 0, 0, 0, 1, 1},
                       {"ally", 2, 0, 0, 0, 1, 1},
                       {"wolf", 20001, 0, 0, 0, 2, 1},
                       {"bear", 20002, 0, 0, 0, 2, 1},
                       {"host", 12, 0, 0, 0, 1, 0}}) {}
  void TearDown() override { HateCommu::resizeRecordBuffer(0, HateCommu::defaultRecord()); }

  ChrHandleWithKey handle(const char* name) const { return scene->get(name)->selfHandle.copyWithKey(); }
  HATE_REQUEST request(int32_t kind, const char* source, const char* target, float v1 = 0.0f, float v2 = 0.0f,
                       float v3 = 0.0f) const {
    HATE_REQUEST r;
    r.kind = kind;
    r.first = handle(source);
    if (target != nullptr)
      r.second = handle(target);
    r.values[0] = v1;
    r.values[1] = v2;
    r.values[2] = v3;
    return r;
  }
  HateBytes pack(const HATE_REQUEST& r) const {
    HateSyncRecord slot = HateCommu::defaultRecord();
    if (!HateCommu::packRequest(&slot, r, r.kind))
      return {};
    HateBytes bytes(slot.length);
    std::memcpy(bytes.data(), &slot, bytes.size());
    return bytes;
  }
  uint8_t unpack(const HateBytes& bytes) const {
    return HateCommu::unpackRecord(bytes.data(), static_cast<uint32_t>(bytes.size()));
  }
  // The one request the manager holds (kind -1 when it holds another number).
  HATE_REQUEST onlyRequest() const {
    HATE_REQUEST out[4];
    if (hate.copyRequests(out, 4) != 1)
      out[0].kind = -1;
    return out[0];
  }
  template <class T>
  static T at(const HateBytes& bytes, size_t offset) {
    T v;
    std::memcpy(&v, bytes.data() + offset, sizeof v);
    return v;
  }

  static constexpr uint32_t kHere = 0x40000007;
};

TEST_F(HateSyncTest, EveryCrossingKindPacksToItsLengthAndUnpacksToTheSameRequest) {
  struct Case {
    int32_t kind;
    uint16_t length;
  };
  const Case cases[] = {{0, 24},  {1, 24},  {2, 24},  {3, 24},  {4, 12},  {5, 12},  {6, 20},
                        {8, 20},  {10, 28}, {11, 24}, {12, 20}, {13, 24}, {14, 20}, {17, 12},
                        {19, 12}, {20, 12}, {21, 20}, {22, 12}, {23, 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    hate.clearRequests();
    const HATE_REQUEST sent = request(c.kind, "player", "wolf", 12.5f, -3.25f, 0.5f);
    const HateBytes bytes = pack(sent);
    ASSERT_EQ(c.length, bytes.size());
    EXPECT_EQ(1, bytes[0]);
    EXPECT_EQ(c.kind + 1, bytes[1]);
    EXPECT_EQ(c.length, at<uint16_t>(bytes, 2));
    EXPECT_EQ(c.length, HateCommu::packedLength(c.kind));
    ASSERT_EQ(kCmResultDone, unpack(bytes));
    const HATE_REQUEST got = onlyRequest();
    ASSERT_EQ(c.kind, got.kind);
    EXPECT_EQ(scene->get("player"), got.first.handle.get());
    if (c.length >= 20)
      EXPECT_EQ(scene->get("wolf"), got.second.handle.get());
    else
      EXPECT_TRUE(got.second.handle.isEmpty());
    const int32_t values = c.length == 28 ? 3 : c.kind == 2 || c.kind == 3 ? 2 : c.length == 24 ? 1 : 0;
    const float sentValues[3] = {12.5f, -3.25f, 0.5f};
    for (int32_t i = 0; i < 3; ++i)
      EXPECT_EQ(i < values ? sentValues[i] : 0.0f, got.values[i]) << i;
  }
}

TEST_F(HateSyncTest, LocalKindsNeverPack) {
  HateSyncRecord slot = HateCommu::defaultRecord();
  for (int32_t kind : {7, 9, 15, 16, 18, -1, 24}) {
    EXPECT_FALSE(HateCommu::packRequest(&slot, request(kind, "player", "wolf"), kind)) << kind;
    EXPECT_EQ(0, HateCommu::packedLength(kind));
  }
  EXPECT_EQ(4, slot.length);
  EXPECT_EQ(0, slot.kind);
  // A character that does not resolve packs nothing.
  HATE_REQUEST gone = request(0, "player", "wolf");
  gone.second.handle.clear();
  EXPECT_FALSE(HateCommu::packRequest(&slot, gone, 0));
}

TEST_F(HateSyncTest, RecordFieldsCarryKeysAndPlacements) {
  scene->get("bear")->spawnRecordId = 5;
  const HateBytes bytes = pack(request(6, "wolf", "bear"));
  ASSERT_EQ(20u, bytes.size());
  EXPECT_EQ(scene->get("wolf")->getKey(), at<uint32_t>(bytes, 4));
  EXPECT_EQ(kHere, at<uint32_t>(bytes, 8));
  EXPECT_EQ(scene->get("bear")->getKey(), at<uint32_t>(bytes, 12));
  EXPECT_EQ(5u, at<uint32_t>(bytes, 16));
  scene->get("bear")->spawnRecordId = 0;
}

TEST_F(HateSyncTest, Kind13CarriesTheTargetFirst) {
  const HateBytes bytes = pack(request(13, "player", "wolf", 2.0f));
  ASSERT_EQ(24u, bytes.size());
  EXPECT_EQ(scene->get("wolf")->getKey(), at<uint32_t>(bytes, 4));
  EXPECT_EQ(scene->get("player")->getKey(), at<uint32_t>(bytes, 12));
  ASSERT_EQ(kCmResultDone, unpack(bytes));
  const HATE_REQUEST got = onlyRequest();
  EXPECT_EQ(13, got.kind);
  EXPECT_EQ(scene->get("player"), got.first.handle.get());
  EXPECT_EQ(scene->get("wolf"), got.second.handle.get());
}

TEST_F(HateSyncTest, Kind3MinusOneCrossesAsAllOnes) {
  const HateBytes bytes = pack(request(3, "player", "wolf", -1.0f, 4.0f));
  EXPECT_EQ(0xFFFF, at<uint16_t>(bytes, 20));
  EXPECT_EQ(floatToHalfBits(4.0f), at<uint16_t>(bytes, 22));
  ASSERT_EQ(kCmResultDone, unpack(bytes));
  EXPECT_EQ(-1.0f, onlyRequest().values[0]);
  EXPECT_EQ(4.0f, onlyRequest().values[1]);
  // Other kinds send -1.0 as a plain half.
  EXPECT_EQ(floatToHalfBits(-1.0f), at<uint16_t>(pack(request(2, "player", "wolf", -1.0f)), 20));
}

TEST_F(HateSyncTest, Kind10ValuesArriveReducedToHalfPrecision) {
  const float sent[3] = {3.14159f, 1000.7f, 0.1f};
  const HateBytes bytes = pack(request(10, "player", "wolf", sent[0], sent[1], sent[2]));
  ASSERT_EQ(28u, bytes.size());
  ASSERT_EQ(kCmResultDone, unpack(bytes));
  const HATE_REQUEST got = onlyRequest();
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(halfOf(sent[i]), got.values[i]) << i;
    EXPECT_NE(sent[i], got.values[i]) << i;
  }
  EXPECT_EQ(3.140625f, got.values[0]);
}

TEST_F(HateSyncTest, RecordsNamingAnEventHeldCharacterAreDropped) {
  for (int32_t kind : {0, 10, 12}) {
    SCOPED_TRACE(kind);
    const HateBytes bytes = pack(request(kind, "player", "wolf", 1.0f));
    for (const char* held : {"player", "wolf"}) {
      scene->get(held)->eventControlCount = 1;
      EXPECT_EQ(kCmResultDone, unpack(bytes));
      EXPECT_EQ(0, hate.requestCount());
      scene->get(held)->eventControlCount = 0;
    }
    EXPECT_EQ(kCmResultDone, unpack(bytes));
    EXPECT_EQ(1, hate.requestCount());
    hate.clearRequests();
  }
}

TEST_F(HateSyncTest, ChecksBeforeQueueing) {
  // Two characters of one side cannot fight: full checks refuse.
  EXPECT_EQ(kCmResultRefused, unpack(pack(request(0, "player", "ally", 1.0f))));
  // Removing a target needs no fight.
  EXPECT_EQ(kCmResultDone, unpack(pack(request(6, "player", "ally"))));
  hate.clearRequests();
  // A dead local character is neither live nor another peer's.
  const HateBytes one = pack(request(4, "wolf", nullptr));
  scene->get("wolf")->param.param.hp = 0;
  EXPECT_EQ(kCmResultRefused, unpack(one));
  EXPECT_EQ(kCmResultRefused, unpack(pack(request(23, "ally", "wolf"))));
  // The host's character counts as another peer's, living or not.
  scene->get("host")->param.param.hp = 0;
  EXPECT_EQ(kCmResultDone, unpack(pack(request(19, "host", nullptr))));
  scene->get("wolf")->param.param.hp = 100;
  // A full pool refuses.
  hate.clearRequests();
  const HateBytes bytes = pack(request(0, "player", "wolf", 1.0f));
  for (int32_t i = 0; i < CHateManager::kRequestMax; ++i)
    ASSERT_EQ(kCmResultDone, unpack(bytes));
  EXPECT_EQ(kCmResultRefused, unpack(bytes));
}

TEST_F(HateSyncTest, MalformedRecordsAreRefused) {
  HateBytes good = pack(request(0, "player", "wolf", 1.0f));
  auto with = [&](size_t offset, std::vector<uint8_t> patch) {
    HateBytes b = good;
    std::memcpy(b.data() + offset, patch.data(), patch.size());
    return b;
  };
  struct Case {
    const char* what;
    HateBytes bytes;
    uint8_t result;
  };
  const Case cases[] = {
      {"kind 0", with(1, {0}), kCmResultBadRequest},
      {"kind 25", with(1, {25}), kCmResultBadRequest},
      {"kind 16 is not taken", with(1, {16}), kCmResultNoSession},
      {"length of another kind", with(2, {12, 0}), kCmResultBadRequest},
      {"length past the bytes", HateBytes(good.begin(), good.begin() + 20), kCmResultBadRequest},
      {"overlong length", with(2, {0xFF, 0xFF}), kCmResultBadRequest},
      {"infinite value", with(20, {0x00, 0x7C}), kCmResultBadRequest},
      {"NaN value", with(20, {0x01, 0x7E}), kCmResultBadRequest},
      {"three bytes", HateBytes(good.begin(), good.begin() + 3), kCmResultBadRequest},
      {"unknown key", with(4, {0x01, 0x00, 0x39, 0x30}), kCmResultRefused},
      {"another map", with(16, {0x09, 0x00, 0x00, 0x40}), kCmResultRefused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.result, unpack(c.bytes));
  }
  EXPECT_EQ(0, hate.requestCount());
  EXPECT_EQ(kCmResultBadRequest, HateCommu::unpackRecord(nullptr, 24));
  CHateManager::install(nullptr);
  EXPECT_EQ(kCmResultNoSession, unpack(good));
}

TEST_F(HateSyncTest, AFullBufferKeepsTheNewestRecords) {
  ASSERT_TRUE(HateCommu::resizeRecordBuffer(3, HateCommu::defaultRecord()));
  for (int32_t i = 0; i < 5; ++i)
    EXPECT_TRUE(HateCommu::appendRequest(request(0, "player", "wolf", static_cast<float>(i))));
  ASSERT_EQ(3u, HateCommu::recordCount());
  for (int32_t i = 0; i < 3; ++i)
    EXPECT_EQ(floatToHalfBits(static_cast<float>(i + 2)), HateCommu::records()[i].values[0]) << i;
  // A request that does not pack still makes room.
  EXPECT_FALSE(HateCommu::appendRequest(request(7, "player", "wolf")));
  EXPECT_EQ(2u, HateCommu::recordCount());
}

TEST_F(HateSyncTest, ResizingKeepsWhatFitsAndFillsTheRest) {
  HateSyncRecord fill = HateCommu::defaultRecord();
  fill.key1 = 0xABCD;
  EXPECT_FALSE(HateCommu::resizeRecordBuffer(0, fill));
  ASSERT_TRUE(HateCommu::resizeRecordBuffer(2, fill));
  EXPECT_EQ(0u, HateCommu::recordCount());
  EXPECT_EQ(nullptr, HateCommu::records());
  ASSERT_TRUE(HateCommu::appendRequest(request(4, "player", nullptr)));
  ASSERT_TRUE(HateCommu::appendRequest(request(5, "wolf", nullptr)));
  EXPECT_FALSE(HateCommu::resizeRecordBuffer(2, fill));
  ASSERT_TRUE(HateCommu::resizeRecordBuffer(4, fill));
  ASSERT_EQ(2u, HateCommu::recordCount());
  EXPECT_EQ(5, HateCommu::records()[0].kind);
  EXPECT_EQ(0xABCDu, HateCommu::records()[3].key1);
  ASSERT_TRUE(HateCommu::resizeRecordBuffer(1, fill));
  ASSERT_EQ(1u, HateCommu::recordCount());
  EXPECT_EQ(5, HateCommu::records()[0].kind);
}

TEST_F(HateSyncTest, SentRecordsGoToTheHostAsCommand21) {
  ASSERT_TRUE(HateCommu::resizeRecordBuffer(2, HateCommu::defaultRecord()));
  ASSERT_TRUE(HateCommu::appendRequest(request(4, "player", nullptr)));
  ASSERT_TRUE(HateCommu::appendRequest(request(10, "player", "wolf", 1.0f, 2.0f, 3.0f)));
  const uint32_t freeBefore = coop.manager().freeFixedCount();
  EXPECT_EQ(2, HateCommu::sendRecords());
  EXPECT_EQ(0u, HateCommu::recordCapacity());
  EXPECT_EQ(freeBefore, coop.manager().freeFixedCount());
  const std::vector<CoopRecordingWire::Sent> sent = coop.wire.sent();
  ASSERT_EQ(2u, sent.size());
  for (size_t i = 0; i < 2; ++i) {
    const HateBytes& b = sent[i].bytes;
    ASSERT_EQ(i == 0 ? 20u : 36u, b.size());
    EXPECT_EQ(0b0001u, sent[i].mask);
    EXPECT_EQ(21, b[0]);
    EXPECT_EQ(0x88, b[1]); // second transport option, route class 4
    EXPECT_EQ(1, at<int16_t>(b, 2));
    EXPECT_EQ(1, b[8]);
    EXPECT_EQ(i == 0 ? 5 : 11, b[9]);
  }
  // Outside a session the command is not built.
  HateCommu::CHateCmCmdObj command;
  CCmCmdFixed node;
  HateSyncRecord record = HateCommu::defaultRecord();
  CmCmdRequest req;
  req.id = HateCommu::kHateCommandId;
  req.payload = reinterpret_cast<const CmCmdPayload*>(&record);
  uint8_t result = 0xFF;
  command.buildCommand(&result, nullptr, req);
  EXPECT_EQ(kCmResultBadRequest, result);
  req.id = 20;
  command.buildCommand(&result, &node, req);
  EXPECT_EQ(kCmResultBadRequest, result);
  req.id = HateCommu::kHateCommandId;
  req.mode = kCmModeQueued;
  command.buildCommand(&result, &node, req);
  ASSERT_EQ(kCmResultDone, result);
  EXPECT_EQ(0x21, node.payload[1]); // reliable, route class 1
  coop.state.inSession = false;
  coop.apply();
  command.buildCommand(&result, &node, req);
  EXPECT_EQ(kCmResultNoSession, result);
}

TEST_F(HateSyncTest, ReceivedCommandsAreUnpackedAndTheirNodesGoHome) {
  CCmCmdManager& manager = coop.manager();
  const uint32_t freeBefore = manager.freeFixedCount();
  const HateBytes record = pack(request(0, "player", "wolf", 6.0f));
  HateBytes command = makeCmCommand(21, 0x88, 0, record);
  for (int32_t i = 0; i < 2; ++i) {
    CCmCmdFixed* node = manager.allocFixed();
    ASSERT_TRUE(node->setPayload(command.data(), static_cast<uint32_t>(command.size()), kCmTargetHost));
    EXPECT_EQ(kCmResultDone, HateCommu::onHateCommand(node));
  }
  EXPECT_EQ(kCmResultBadRequest, HateCommu::onHateCommand(nullptr));
  EXPECT_EQ(2u, HateCommu::receivedCount());
  // Nothing before the command handlers are registered.
  coop.state.cmReady = false;
  coop.apply();
  EXPECT_FALSE(HateCommu::processReceived());
  EXPECT_EQ(2u, HateCommu::receivedCount());
  coop.state.cmReady = true;
  coop.apply();
  EXPECT_TRUE(HateCommu::processReceived());
  EXPECT_EQ(0u, HateCommu::receivedCount());
  EXPECT_EQ(2, hate.requestCount());
  EXPECT_EQ(freeBefore, manager.freeFixedCount());
  EXPECT_FALSE(HateCommu::processReceived());
}

TEST_F(HateSyncTest, ThePassSendsLocalRequestsAndAppliesEveryRequest) {
  ASSERT_TRUE(hate.pushRequest(request(0, "wolf", "player", 9.0f)));
  ASSERT_TRUE(hate.pushRequest(request(7, "wolf", "player")));
  CCmCmdFixed* node = coop.manager().allocFixed();
  const HateBytes command = makeCmCommand(21, 0x88, 0, pack(request(0, "bear", "player", 4.0f)));
  ASSERT_TRUE(node->setPayload(command.data(), static_cast<uint32_t>(command.size()), kCmTargetHost));
  HateCommu::onHateCommand(node);
  hate.processRequests();
  // Kind 7 stays local; the received request is not sent again.
  ASSERT_EQ(1u, coop.wire.sent().size());
  EXPECT_EQ(1, coop.wire.sent()[0].bytes[9]);
  EXPECT_EQ(0, hate.requestCount());
  EXPECT_EQ(scene->get("player"), hate.findTopHateTarget(scene->get("wolf")));
  ASSERT_NE(nullptr, hate.findHateRecord(scene->get("bear"), scene->get("player")));
  EXPECT_EQ(4.0f, hate.findHateRecord(scene->get("bear"), scene->get("player"))->amount);
}

TEST_F(HateSyncTest, RecordKindsThatOnlyArriveAreTaken) {
  // Kind 8: two characters and a byte at offset 20; kind 10: no character.
  HateBytes kind8(24, 0);
  const uint32_t fields[4] = {scene->get("player")->getKey(), kHere, scene->get("wolf")->getKey(), kHere};
  kind8[0] = 1;
  kind8[1] = 8;
  kind8[2] = 24;
  std::memcpy(kind8.data() + 4, fields, sizeof fields);
  kind8[20] = 7;
  ASSERT_EQ(kCmResultDone, unpack(kind8));
  HATE_REQUEST got = onlyRequest();
  EXPECT_EQ(7, got.kind);
  EXPECT_EQ(scene->get("player"), got.first.handle.get());
  EXPECT_EQ(scene->get("wolf"), got.second.handle.get());
  EXPECT_EQ(7, got.byteValue);
  hate.clearRequests();
  ASSERT_EQ(kCmResultDone, unpack({1, 10, 4, 0}));
  EXPECT_EQ(9, onlyRequest().kind);
}

TEST_F(HateSyncTest, WhoCanFight) {
  struct Case {
    const char* a;
    const char* b;
    bool fight;
  };
  for (const Case& c : {Case{"player", "wolf", true}, Case{"wolf", "player", true}, Case{"player", "ally", false},
                        Case{"wolf", "bear", false}, Case{"wolf", "wolf", false}})
    EXPECT_EQ(c.fight, canChrsFight(scene->get(c.a), scene->get(c.b))) << c.a << " " << c.b;
  EXPECT_FALSE(canChrsFight(nullptr, scene->get("wolf")));
  scene->get("wolf")->param.param.hp = 0;
  EXPECT_FALSE(canChrsFight(scene->get("player"), scene->get("wolf")));
}

TEST_F(HateSyncTest, ManagerPushesCheckTheirCharacters) {
  EXPECT_TRUE(hate.pushKind4Request(handle("wolf")));
  EXPECT_TRUE(hate.pushKind9Request());
  EXPECT_FALSE(hate.pushKind10Request(handle("ally"), handle("player"), 1.0f, 2.0f, 3.0f));
  EXPECT_TRUE(hate.pushKind10Request(handle("wolf"), handle("player"), 1.0f, 2.0f, 3.0f));
  EXPECT_FALSE(hate.pushKind7Request(ChrHandleWithKey{}, handle("player"), 1));
  scene->get("wolf")->param.param.hp = 0;
  scene->get("host")->param.param.hp = 0;
  EXPECT_FALSE(hate.pushKind20Request(handle("wolf")));
  EXPECT_TRUE(hate.pushKind20Request(handle("host")));
  EXPECT_FALSE(hate.pushKind17Request(ChrHandleWithKey{}));
  HATE_REQUEST out[8];
  ASSERT_EQ(4, hate.copyRequests(out, 8));
  const int32_t kinds[4] = {4, 9, 10, 20};
  for (int32_t i = 0; i < 4; ++i)
    EXPECT_EQ(kinds[i], out[i].kind);
  EXPECT_EQ(scene->get("player"), out[2].first.handle.get());
  EXPECT_EQ(scene->get("wolf"), out[2].second.handle.get());
  EXPECT_EQ(3.0f, out[2].values[2]);
  resetHateRequest(&out[2]);
  EXPECT_EQ(kHateReqFree, out[2].kind);
  EXPECT_TRUE(out[2].first.handle.isEmpty());
  EXPECT_TRUE(out[2].second.handle.isEmpty());
  // Ten pending links at most.
  for (int32_t i = 0; i < CHateManager::kPendingLinkMax; ++i)
    EXPECT_TRUE(hate.pushPendingLink(out[0]));
  EXPECT_FALSE(hate.pushPendingLink(out[0]));
  EXPECT_EQ(CHateManager::kPendingLinkMax, hate.pendingLinkCount());
}

TEST_F(HateSyncTest, HateRecordsConvertToTheTransferForm) {
  CTestChr* wolf = scene->get("wolf");
  ASSERT_TRUE(hate.setHate(scene->get("player"), wolf, 6.5f, wolf->selfHandle));
  HateTransferEntry entry{};
  ASSERT_TRUE(toHateTransferEntry(*hate.findHateRecord(scene->get("player"), wolf), &entry));
  EXPECT_EQ(wolf->getKey(), entry.key);
  EXPECT_EQ(kHere, entry.placement);
  EXPECT_EQ(floatToHalfBits(6.5f), entry.values[0]);
  EXPECT_EQ(0, entry.values[1]);
  HATE_RECORD stale = *hate.findHateRecord(scene->get("player"), wolf);
  stale.targetHandle.serial.value += 1;
  EXPECT_FALSE(toHateTransferEntry(stale, &entry));
}

TEST_F(HateSyncTest, OfflineThePassOnlyApplies) {
  coop.state.inSession = false;
  coop.state.cmReady = false;
  coop.apply();
  ASSERT_TRUE(hate.pushRequest(request(0, "wolf", "player", 2.0f)));
  CHateManager::runStep();
  EXPECT_TRUE(coop.wire.sent().empty());
  ASSERT_NE(nullptr, hate.findHateRecord(scene->get("wolf"), scene->get("player")));
}

} // namespace
