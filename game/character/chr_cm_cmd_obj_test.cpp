// The co-op command objects: every command the production builders make
// equals the bytes the fixture builders write at their offsets; received
// commands reach the character operation they name (origin 2); received
// bytes that do not fit answer 10 without a read past the node; echoes of
// this machine's own commands only complete its queue; the accessor
// operations; the dispatch-stage checks; the enemy defeat.
#include "game/character/chr_cm_cmd_obj.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/battle/chr_key.h"
#include "game/character/chr_base_cm.h"
#include "game/character/chr_enemy_cm.h"
#include "game/character/chr_game_view.h"
#include "game/character/chr_manager.h"
#include "game/character/seat_service.h"
#include "game/data/message_table.h"
#include "game/event/script_contexts.h"
#include "game/online/cm_cmd_queue.h"
#include "game/online/coop_restrictions.h"
#include "game/online/testsupport/cm_chr_cmd_fixtures.h"
#include "game/online/testsupport/coop_fixture.h"
#include "game/ui/online_chat_win.h"
#include "system/math/math_helpers.h"
#include "system/testsupport/offs3_builder.h"

namespace {

using cmfix::Bytes;

constexpr uint32_t kMapPlacement = 0x40000007; // map 7

std::string str(const char* text) { return text != nullptr ? text : ""; }

// A synchronised character that records the operations the receipts call.
class RecChr final : public CChrBaseCm_ {
public:
  explicit RecChr(uint32_t key) { setKeyDefault(key); }

  int32_t replayActionStep(int32_t origin) override { return note("replayActionStep", origin), replayAnswer; }
  void onPeerTargetChosen(CChrBase*, int32_t flag) override { note("onPeerTargetChosen", flag); }
  void applyRemoteKindValue(int32_t kind, uint64_t data, int32_t origin) override {
    note("applyRemoteKindValue " + std::to_string(kind) + " " + std::to_string(data), origin);
  }
  void applyRemoteKindFlag(bool on) override { note(on ? "applyRemoteKindFlag on" : "applyRemoteKindFlag off", -1); }
  void onChatMessage(const char* text, uint32_t number, int32_t value, int32_t origin) override {
    note("onChatMessage " + str(text) + " " + std::to_string(number) + " " + std::to_string(value), origin);
  }
  int32_t requestSeatValue(int32_t value) override { return note("requestSeatValue " + std::to_string(value), -1), 0; }
  int32_t getSeatValue() const override { return seatValue; }
  void takeRemoteHit(float a, float b, CChrBase*, uint16_t value, bool flag, int32_t origin) override {
    note("takeRemoteHit " + std::to_string(static_cast<int>(a)) + " " + std::to_string(static_cast<int>(b)) + " " +
             std::to_string(value) + (flag ? " flag" : ""),
         origin);
  }
  int32_t canHolyCharge(int32_t kind, int32_t origin) override {
    return note("canHolyCharge " + std::to_string(kind), origin), holyAnswer;
  }
  void startHolyCharge(int32_t a, int32_t b, int32_t flag, int32_t origin) override {
    note("startHolyCharge " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(flag), origin);
  }
  int32_t getHolyChargeState(int32_t origin) override { return note("getHolyChargeState", origin), 0; }
  int32_t startActionRecordValue(int32_t value) override {
    return note("startActionRecordValue " + std::to_string(value), -1), 0;
  }
  int32_t applyOrderRecord(CChrBase*, const uint8_t*, int32_t length) override {
    return note("applyOrderRecord " + std::to_string(length), -1), 0;
  }
  void applyBattleStateReset() override { note("applyBattleStateReset", -1); }
  void onBulletEnded(int32_t index, int32_t value, int32_t origin) override {
    note("onBulletEnded " + std::to_string(index) + " " + std::to_string(value), origin);
  }
  int32_t requestSitState(int32_t seat) override { return note("requestSitState " + std::to_string(seat), -1), 0; }
  bool resetCallingStatus() override { return note("resetCallingStatus", 2), true; }
  void onSyncHook290(const float4&, float, bool on) override { note(on ? "onSyncHook290 on" : "onSyncHook290", -1); }
  void applyAppearanceByte(const uint8_t*, int32_t length) override {
    note("applyAppearanceByte " + std::to_string(length), -1);
  }
  void applyAppearanceValues(const uint8_t*, int32_t length) override {
    note("applyAppearanceValues " + std::to_string(length), -1);
  }
  int32_t applyHolySelect(const uint8_t*, int32_t) override { return note("applyHolySelect", 2), 0; }
  int32_t isSyncPending(uint32_t) const override { return syncPending; }
  void onSyncHook282() override { note("onSyncHook282", -1); }
  uint32_t getMapPlacementId(uint32_t* out) const override {
    if (out != nullptr)
      *out = mapPlacement;
    return mapPlacement;
  }

  // The command queue of a player's character.
  CCmCmdNode* getCmdQueueFront() override { return queue.front(); }
  const CCmCmdNode* getCmdQueueFront() const override { return queue.front(); }
  void popCmdQueue() override { queue.pop(); }
  CCmCmdNode* getCmdQueueSlot() override { return queue.pushSlot(); }
  bool hasQueuedCmd() const override { return !queue.isEmpty(); }

  void activate() {
    mainStatus.setStatusSet(StatusSet::make(0, 0));
    param.param.hp = 100;
  }
  // "name" or "name origin=N" per call.
  void note(const std::string& what, int32_t origin) {
    calls.push_back(origin >= 0 ? what + " origin=" + std::to_string(origin) : what);
  }

  TCmCmdQueueFixed<8> queue;
  std::vector<std::string> calls;
  int32_t replayAnswer = 0;
  int32_t holyAnswer = 0;
  int32_t seatValue = -1;
  int32_t syncPending = 0;
  uint32_t mapPlacement = kMapPlacement;
};

class RecEnemy final : public CChrEnemyCm {
public:
  explicit RecEnemy(uint32_t key) { setKeyDefault(key); }
  void reportPendingGain(int32_t kind) override { calls.push_back("reportPendingGain " + std::to_string(kind)); }
  void addPendingGain(int32_t amount) override { calls.push_back("addPendingGain " + std::to_string(amount)); }
  void setSkillActionValue(uint16_t value) override {
    calls.push_back("setSkillActionValue " + std::to_string(value));
  }
  void runDefeat() override { calls.push_back("runDefeat"); }
  void setSecondHitSource(CChrBase*) override { calls.push_back("setSecondHitSource"); }
  void applyRemoteAiKind(uint8_t kind) override { calls.push_back("applyRemoteAiKind " + std::to_string(kind)); }
  void applyRemotePosture(uint8_t value, bool bit6, bool bit7) override {
    calls.push_back("applyRemotePosture " + std::to_string(value) + (bit6 ? " b6" : "") + (bit7 ? " b7" : ""));
  }
  void onRemoteStepPlace(int32_t kind, const float4&, float) override {
    calls.push_back("onRemoteStepPlace " + std::to_string(kind));
  }
  std::vector<std::string> calls;
};

// A node holding bytes (fluid, so any length up to 2047 fits).
struct HeldNode {
  explicit HeldNode(const Bytes& bytes) { node.allocPayload(bytes.data(), static_cast<uint32_t>(bytes.size()), -2); }
  CCmCmdFluid node;
};

// What the production builder wrote for a request.
Bytes built(ICmCmdAccessor& obj, const CmCmdRequest& request, uint8_t* code = nullptr) {
  CCmCmdFluid node;
  const uint8_t result = obj.createCommand(&node, request);
  if (code != nullptr)
    *code = result;
  if (result != 0 || node.payload == nullptr)
    return {};
  return Bytes(node.payload, node.payload + node.size);
}

CmCmdRequest requestOf(uint8_t id, uint8_t mode, const Bytes* record = nullptr, uint8_t extra = 0) {
  CmCmdRequest request;
  request.id = id;
  request.mode = mode;
  request.payload = record != nullptr ? reinterpret_cast<const CmCmdPayload*>(record->data()) : nullptr;
  request.extraFlag = extra;
  return request;
}

// A request, what the object carries, and the fixture's bytes for it.
struct BuildCase {
  const char* name;
  CmCmdRequest request;
  CmCmdArgTag args;
  Bytes expected;
};
template <class Obj, class Owner>
void expectBuilds(Owner& owner, const std::vector<BuildCase>& cases) {
  for (const BuildCase& c : cases) {
    SCOPED_TRACE(c.name);
    Obj obj(owner, c.args);
    uint8_t code = 0xFF;
    EXPECT_EQ(built(obj, c.request, &code), c.expected);
    EXPECT_EQ(code, 0);
  }
}

class ChrCmCmdObjTest : public ::testing::Test {
protected:
  void SetUp() override {
    chrGameView().currentMapId = 7;
    resetScriptVmContexts();
  }
  void TearDown() override {
    resetChrGameView();
    resetScriptVmContexts();
    NetMatching::setChatRestricted(false);
    publishMessageTable(nullptr, 0);
    CUiOnlineChatWin::setInstance(nullptr);
    CSeatService::setInstance(nullptr);
  }
};

// ---- Building -------------------------------------------------------------------------------

TEST_F(ChrCmCmdObjTest, CharacterCommandsEqualTheFixtureBytes) {
  CoopFixture coop(1, 0b11); // guest 1 of host 0
  const uint32_t key = cmfix::key(1, 0, 2);
  RecChr chr(key);
  chr.position = float4{1.0f, 2.0f, -3.0f, 0.0f};
  chr.yaw = 0.5f; // 28.6 degrees
  chr.cmStepValue = 0x45;
  auto with = [&](uint8_t flags) { return cmfix::makeHead(1, key, kMapPlacement, flags); };
  auto withKey = [&](uint8_t flags, uint32_t k) { return cmfix::makeHead(1, k, kMapPlacement, flags); };

  cmfix::SkillStep skill;
  skill.actionId = 301;
  skill.targetKey = cmfix::key(0, 0, 20001);
  const Bytes skillStep = cmfix::skillStep(skill);
  const Bytes step19 = cmfix::twoKeyStep(0, cmfix::key(0, 0, 1), kMapPlacement, cmfix::key(1, 0, 2), kMapPlacement);
  const Bytes appearance = cmfix::payload(4, 0, Bytes{7, 0, 0, 0});
  const Bytes hit = cmfix::hitEvent(3.0f, 4.0f, cmfix::key(0, 0, 20001), kMapPlacement, 9, 1);
  const Bytes order = cmfix::sizedRecord(2, 0, Bytes(20, 0x11));
  const Bytes buff = cmfix::payload(7, 0, Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9});
  const Bytes value = cmfix::payload(1, 6, Bytes{1, 2, 3, 4, 5, 6, 7, 8});
  const uint32_t keyStep = cmfix::key(1, 0x05, 2);  // 0x45 & 0x3F
  const uint32_t keyBullet = cmfix::key(1, 0x2A, 2);

  CmCmdArgTag none;
  CmCmdArgTag a25;
  a25.fvalue = 1.5f;
  a25.options[0] = 1;
  a25.options[2] = 1;
  CmCmdArgTag a26;
  a26.targetKey = cmfix::key(0, 0, 3);
  a26.value = 77;
  CmCmdArgTag a30;
  a30.value = 5;
  a30.value2 = 6;
  a30.byteValue = 7;
  a30.optionA = a30.optionB = true;
  CmCmdArgTag a42;
  a42.value = 12;
  CmCmdArgTag a56;
  a56.value = 5;
  a56.text = "hello";
  a56.textLength = 5;
  CmCmdArgTag a56To;
  a56To.value = 40;
  a56To.addressee = 0;
  CmCmdArgTag a75;
  a75.memberMask = 0b101;
  CmCmdArgTag aSeat;
  aSeat.value = 33;
  CmCmdArgTag a83;
  a83.value = 900;
  a83.byteValue = 0x2A;
  const uint16_t x = floatToHalfBits(1.0f), y = floatToHalfBits(2.0f), z = floatToHalfBits(-3.0f);

  expectBuilds<CChrCmCmdObj>(chr, {
      {"4 kept", requestOf(4, 1, &skillStep), none, cmfix::cmd4(withKey(0x81, keyStep), skillStep)},
      {"4 extra flag", requestOf(4, 0, &skillStep, 1), none, cmfix::cmd4(withKey(0x89, keyStep), skillStep)},
      {"4 queued", requestOf(4, 2, &skillStep), none, cmfix::cmd4(withKey(0x21, keyStep), skillStep)},
      {"4 kind 19 on a guest", requestOf(4, 1, &step19), none, cmfix::cmd4(withKey(0xA1, keyStep), step19)},
      {"25", requestOf(25, 0), a25, cmfix::cmd25(with(0x81), y, floatToHalfBits(1.5f), 0x0A)},
      {"25 queued", requestOf(25, 2), a25, cmfix::cmd25(with(0x21), y, floatToHalfBits(1.5f), 0x0A)},
      {"26", requestOf(26, 2), a26, cmfix::cmd26(with(0x81), a26.targetKey, 77)},
      {"27", requestOf(27, 1, &appearance), none, cmfix::cmd27(with(0x89), appearance)},
      {"27 queued", requestOf(27, 2, &appearance), none, cmfix::cmd27(with(0x29), appearance)},
      {"30", requestOf(30, 1), a30, cmfix::cmd30(with(0x81), 5, 6, 7, 3)},
      {"42", requestOf(42, 1), a42, cmfix::cmd42(with(0x81), 12)},
      {"51 kept", requestOf(51, 1, &hit), none, cmfix::cmd51(with(0x89), hit)},
      {"51 once", requestOf(51, 0, &hit), none, cmfix::cmd51(with(0x80), hit)},
      {"56 text", requestOf(56, 1), a56, cmfix::cmd56(with(0x81), 5, -1, "hello")},
      {"56 to the host", requestOf(56, 1), a56To, cmfix::cmd56(with(0xA1), 40, 0, "")},
      {"62 fluid once", requestOf(62, 3, &order), none, cmfix::cmd62(with(0x80), order)},
      {"69 fluid kept", requestOf(69, 4, &buff), none, cmfix::cmd69(with(0x81), buff)},
      {"75 once", requestOf(75, 0, &value), none, cmfix::cmd75(with(0x88), value)},
      {"75 queued", requestOf(75, 2, &value), a75, cmfix::cmd75(with(0x21), value)},
      {"81", requestOf(81, 2), aSeat, cmfix::cmdSeat(with(0x81), 81, x, y, z, 28, 33)},
      {"82", requestOf(82, 1), aSeat, cmfix::cmdSeat(with(0x81), 82, x, y, z, 28, 33)},
      {"82 queued", requestOf(82, 2), aSeat, cmfix::cmdSeat(with(0x21), 82, x, y, z, 28, 33)},
      {"83", requestOf(83, 1), a83, cmfix::cmd83(withKey(0x80, keyBullet), 900)},
  });
}

TEST_F(ChrCmCmdObjTest, EnemyCommandsEqualTheFixtureBytes) {
  CoopFixture coop(0, 0b11); // the host
  const uint32_t key = cmfix::key(0, 0, 20001);
  RecEnemy enemy(key);
  enemy.factorySyncFlag = 1; // a sync target the host simulates
  auto with = [&](uint8_t flags) { return cmfix::makeHead(0, key, kMapPlacement, flags); };
  DamageReport report;
  report.attackerKey = cmfix::key(1, 0, 2);
  report.loss = 250;
  report.flags = 1;
  CmCmdArgTag a3;
  a3.data = reinterpret_cast<const uint8_t*>(&report);
  a3.dataLength = sizeof report;
  Bytes entries(40, 0);
  for (size_t i = 0; i < entries.size(); ++i)
    entries[i] = static_cast<uint8_t>(i);
  CmCmdArgTag a22;
  a22.data = entries.data();
  a22.dataLength = 40;
  CmCmdArgTag a23;
  a23.targetKey = cmfix::key(1, 0, 2);
  a23.targetPlacement = kMapPlacement;
  CmCmdArgTag a84;
  a84.byteValue = 4;
  CmCmdArgTag none;
  const Bytes place = cmfix::placeStep(21, 1, 2, 3, 90);

  expectBuilds<CEnemyCmCmdObj>(enemy, {
      {"3", requestOf(3, 1), a3, cmfix::cmd3(with(0x81), report.attackerKey, 250, 1)},
      {"4", requestOf(4, 1, &place), none, cmfix::cmd4(with(0x81), place)},
      {"17 kept, simulated here", requestOf(17, 1), none, cmfix::cmd17(with(0x89))},
      {"17 once", requestOf(17, 0), none, cmfix::cmd17(with(0x80))},
      {"17 queued", requestOf(17, 2), none, cmfix::cmd17(with(0x29))},
      {"22", requestOf(22, 4), a22, cmfix::cmd22(with(0x81), 2, entries)},
      {"23", requestOf(23, 0), a23, cmfix::cmd23(with(0x80), a23.targetKey, kMapPlacement)},
      {"24", requestOf(24, 2), none, cmfix::cmd24(with(0x21))},
      {"84", requestOf(84, 1), a84, cmfix::cmd84(with(0x81), 4)},
  });
}

TEST_F(ChrCmCmdObjTest, BuildRefusals) {
  RecChr chr(cmfix::key(0, 0, 1));
  RecEnemy enemy(cmfix::key(0, 0, 20001));
  const Bytes shortRecord = cmfix::payload(1, 0, {});
  Bytes broken = shortRecord;
  broken[2] = 3; // a record length below 4
  struct Case {
    const char* name;
    bool inSession;
    bool isEnemy;
    CmCmdRequest request;
    uint8_t code;
  };
  const Case cases[] = {
      {"offline character", false, false, requestOf(42, 1), kCmResultNoSession},
      {"offline enemy", false, true, requestOf(24, 1), kCmResultNoSession},
      {"enemy 19", true, true, requestOf(19, 1), kCmResultNoSession},
      {"enemy 38", true, true, requestOf(38, 1), kCmResultNoSession},
      {"unknown character id", true, false, requestOf(3, 1), kCmResultBadRequest},
      {"unknown enemy id", true, true, requestOf(42, 1), kCmResultBadRequest},
      {"step without record", true, false, requestOf(4, 1), kCmResultBadRequest},
      {"record length 3", true, false, requestOf(27, 1, &broken), kCmResultBadRequest},
      {"damage report missing", true, true, requestOf(3, 1), kCmResultBadRequest},
      {"no hate entries", true, true, requestOf(22, 4), kCmResultBadRequest},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<CoopFixture> coop = c.inSession ? std::make_unique<CoopFixture>(0, 0b11)
                                                    : std::make_unique<CoopFixture>();
    CChrCmCmdObj chrObj(chr);
    CEnemyCmCmdObj enemyObj(enemy);
    uint8_t code = 0xFF;
    built(c.isEnemy ? static_cast<ICmCmdAccessor&>(enemyObj) : chrObj, c.request, &code);
    EXPECT_EQ(code, c.code);
  }
  // A fixed node cannot hold more than 64 bytes: no payload memory.
  CoopFixture coop(0, 0b11);
  const Bytes big = cmfix::payload(2, 0, Bytes(60, 1));
  CCmCmdFixed fixed;
  EXPECT_EQ(CChrCmCmdObj(chr).buildChrCommand(&fixed, requestOf(27, 1, &big)), kCmResultNoMemory);
}

// ---- Receipt ---------------------------------------------------------------------------------

TEST_F(ChrCmCmdObjTest, ReceivedCommandsCallTheirOperation) {
  CoopFixture coop(0, 0b11);
  const uint32_t key = cmfix::key(1, 0, 2);
  cmfix::Head h;
  h.sender = 1;
  h.key = key;
  h.placement = kMapPlacement;
  cmfix::SkillStep kind20;
  const Bytes value8 = Bytes{8, 0, 0, 0, 0, 0, 0, 0};
  struct Case {
    const char* name;
    Bytes bytes;
    uint8_t code;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"25 height warp", cmfix::cmd25(h, floatToHalfBits(4.0f), 0, 0), 0, {}},
      {"26 target", cmfix::cmd26(h, cmfix::key(0, 0, 3), 1), 0, {"onPeerTargetChosen origin=1"}},
      {"27 appearance byte", cmfix::cmd27(h, cmfix::payload(4, 0, Bytes{7, 0, 0, 0})), 0, {"applyAppearanceByte 4"}},
      {"27 values", cmfix::cmd27(h, cmfix::payload(2, 0, Bytes(8, 0))), 0, {"applyAppearanceValues 8"}},
      {"27 sub-kind 6", cmfix::cmd27(h, cmfix::payload(6, 0, Bytes(4, 0))), 10, {}},
      {"30", cmfix::cmd30(h, 0, 0, 0, 0), 0, {"applyBattleStateReset"}},
      {"42", cmfix::cmd42(h, 12), 0, {"startActionRecordValue 12"}},
      {"42 negative", cmfix::cmd42(h, -1), 10, {}},
      {"51 hit", cmfix::cmd51(h, cmfix::hitEvent(3.0f, 4.0f, 0, kMapPlacement, 9, 1)), 0,
       {"takeRemoteHit 3 4 9 flag origin=2"}},
      {"51 sub-kind 2 changes nothing", cmfix::cmd51(h, cmfix::sizedRecord(2, 0, Bytes(12, 0))), 0, {}},
      {"56 own text", cmfix::cmd56(h, 5, -1, "hi there"), 0, {"onChatMessage hi there 5 -1 origin=2"}},
      {"62 order", cmfix::cmd62(h, cmfix::sizedRecord(1, 0, Bytes(16, 0))), 0, {"applyOrderRecord 16"}},
      {"62 sub-kind 3", cmfix::cmd62(h, cmfix::sizedRecord(3, 0, Bytes(16, 0))), 10, {}},
      {"75 kind 7", cmfix::cmd75(h, cmfix::payload(1, 7, value8)), 0, {"applyRemoteKindValue 7 8 origin=2"}},
      {"75 kind 11", cmfix::cmd75(h, cmfix::payload(1, 11, Bytes(4, 0))), 0, {"applyRemoteKindFlag on"}},
      {"75 kind 3", cmfix::cmd75(h, cmfix::payload(1, 3, Bytes(4, 0))), 0, {}},
      {"75 kind 12", cmfix::cmd75(h, cmfix::payload(1, 12, Bytes(4, 0))), 10, {}},
      {"75 sub-kind 2", cmfix::cmd75(h, cmfix::payload(2, 6, value8)), 10, {}},
      {"81", cmfix::cmdSeat(h, 81, 0, 0, 0, 0, 33), 0, {"requestSeatValue 33"}},
      {"82 on the host", cmfix::cmdSeat(h, 82, 0, 0, 0, 0, 34), 0, {"requestSitState 34"}},
      {"83", cmfix::cmd83(h, 900), 0, {"onBulletEnded 0 900 origin=2"}},
      {"4 kind 7", cmfix::cmd4(h, cmfix::step(7, {})), 0, {"applyHolySelect origin=2"}},
      {"4 kind 8", cmfix::cmd4(h, cmfix::byteStep(8, 2, 3)), 0, {"canHolyCharge 2 origin=2"}},
      {"4 kind 9", cmfix::cmd4(h, cmfix::byteStep(9, 2, 3)), 0, {"startHolyCharge 2 3 1 origin=2"}},
      {"4 kind 10", cmfix::cmd4(h, cmfix::byteStep(10, 2, 3)), 0, {"getHolyChargeState origin=2"}},
      {"4 kind 16", cmfix::cmd4(h, cmfix::step(16, {})), 0, {"resetCallingStatus origin=2"}},
      {"4 kind 19 answers 66", cmfix::cmd4(h, cmfix::twoKeyStep(0, 1, kMapPlacement, 2, kMapPlacement)), 66, {}},
      {"4 kind 20", cmfix::cmd4(h, cmfix::step(20, {})), 0, {"replayActionStep origin=2"}},
      {"4 kind 21", cmfix::cmd4(h, cmfix::placeStep(21, 0, 0, 0, 90)), 0, {"onSyncHook290 on"}},
      {"4 kind 5", cmfix::cmd4(h, cmfix::step(5, {})), 10, {}},
      {"99", cmfix::head(h, 99, 16), 10, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecChr chr(key);
    chr.activate();
    HeldNode held(c.bytes);
    EXPECT_EQ(CChrCmCmdObj(chr).execute(held.node, true), c.code);
    EXPECT_EQ(chr.calls, c.calls);
  }
}

TEST_F(ChrCmCmdObjTest, IdleCharacterTakesOnlyStepKind20) {
  CoopFixture coop(0, 0b11);
  cmfix::Head h;
  h.sender = 1;
  h.key = cmfix::key(1, 0, 2);
  RecChr chr(h.key); // main status none
  HeldNode seat(cmfix::cmdSeat(h, 81, 0, 0, 0, 0, 33));
  HeldNode hold(cmfix::cmd4(h, cmfix::step(16, {})));
  HeldNode replay(cmfix::cmd4(h, cmfix::step(20, {})));
  CChrCmCmdObj obj(chr);
  EXPECT_EQ(obj.execute(seat.node, true), 0);
  EXPECT_EQ(obj.execute(hold.node, true), 0);
  EXPECT_TRUE(chr.calls.empty());
  chr.replayAnswer = 18;
  EXPECT_EQ(obj.execute(replay.node, true), 18);
  EXPECT_EQ(chr.calls, std::vector<std::string>{"replayActionStep origin=2"});
}

TEST_F(ChrCmCmdObjTest, ReceivedBytesThatDoNotFitAnswer10) {
  CoopFixture coop(0, 0b11);
  cmfix::Head h;
  h.sender = 1;
  h.key = cmfix::key(1, 0, 2);
  auto cut = [](Bytes b, size_t size) {
    b.resize(size);
    return b;
  };
  auto withLength = [](Bytes b, uint16_t length) {
    cmfix::put<uint16_t>(b, 18, length);
    return b;
  };
  const Bytes hit = cmfix::cmd51(h, cmfix::hitEvent(1, 2, 0, 0, 3, 0));
  Bytes hitShortParam = hit;
  hitShortParam[17] = 22; // the hit's fields reach byte 38: 23 bytes of record
  struct Case {
    const char* name;
    Bytes bytes;
  };
  const Case cases[] = {
      {"head of 15 bytes", cut(cmfix::cmd42(h, 1), 15)},
      {"42 without its value", cut(cmfix::cmd42(h, 1), 19)},
      {"record length 3", withLength(cmfix::cmd27(h, cmfix::payload(4, 0, Bytes(4, 0))), 3)},
      {"record past the node", withLength(cmfix::cmd27(h, cmfix::payload(4, 0, Bytes(4, 0))), 9)},
      {"step past the node", withLength(cmfix::cmd4(h, cmfix::step(20, {})), 40)},
      {"record head cut", cut(cmfix::cmd69(h, cmfix::payload(7, 0, Bytes(3, 0))), 18)},
      {"51 hit cut at 38", cut(hit, 38)},
      {"51 hit record of 22 bytes", hitShortParam},
      {"51 parameter length 3", [&] { Bytes b = hit; b[17] = 3; return b; }()},
      {"skill step of 29 bytes", cmfix::cmd4(h, cmfix::step(2, Bytes(25, 0)))},
      {"kind 19 step cut", cmfix::cmd4(h, cmfix::step(19, Bytes(16, 0)))},
      {"56 without addressee", cut(cmfix::cmd56(h, 5, -1, "x"), 22)},
      {"56 sender 7", [&] { cmfix::Head bad = h; bad.sender = 7; return cmfix::cmd56(bad, 5, -1, "x"); }()},
      {"75 value cut", cmfix::cmd75(h, cmfix::payload(1, 8, Bytes(7, 0)))},
      {"82 without value", cut(cmfix::cmdSeat(h, 82, 0, 0, 0, 0, 1), 25)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecChr chr(h.key);
    chr.activate();
    // The node holds exactly the bytes: anything read past them is a fault the sanitizer reports.
    HeldNode held(c.bytes);
    EXPECT_EQ(CChrCmCmdObj(chr).execute(held.node, true), kCmResultBadRequest);
    EXPECT_TRUE(chr.calls.empty());
  }
}

TEST_F(ChrCmCmdObjTest, BuffEventsReachTheHolderZeroFilled) {
  CoopFixture coop(0, 0b11);
  cmfix::Head h;
  h.sender = 1;
  h.key = cmfix::key(1, 0, 2);
  struct Case {
    uint8_t subKind;
    size_t dataBytes;
    char form;
    int32_t length;
  };
  const Case cases[] = {
      {7, 9, 'E', 90},   // a short change list of three ids
      {3, 200, 'D', 90}, // longer events hand on their first 90 bytes
      {1, 12, 'A', 120},
      {5, 120, 'B', 120},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.subKind));
    RecChr chr(h.key);
    HeldNode held(cmfix::cmd69(h, cmfix::payload(c.subKind, 0, Bytes(c.dataBytes, 0xAB))));
    EXPECT_EQ(CChrCmCmdObj(chr).execute(held.node, true), 0);
    EXPECT_EQ(chr.buff.receivedEvents, 1);
    EXPECT_EQ(chr.buff.lastReceivedEvent.form, c.form);
    EXPECT_EQ(chr.buff.lastReceivedEvent.length, c.length);
  }
  RecChr chr(h.key);
  HeldNode six(cmfix::cmd69(h, cmfix::payload(6, 0, Bytes(4, 0))));
  EXPECT_EQ(CChrCmCmdObj(chr).execute(six.node, true), kCmResultBadRequest);
  EXPECT_EQ(chr.buff.receivedEvents, 0);
}

TEST_F(ChrCmCmdObjTest, ChatShowsTextOrFixedPhrase) {
  CoopFixture coop(0, 0b11);
  CUiOnlineChatWin panel;
  CUiOnlineChatWin::setInstance(&panel);
  Offs3Builder builder(kOffs3Plain, true);
  std::vector<uint8_t> phraseText = offs3Bytes("well done");
  phraseText.push_back(0);
  builder.add(518789 + 40, std::move(phraseText));
  const std::vector<uint8_t> image = builder.build();
  publishMessageTable(image.data(), static_cast<int64_t>(image.size()));
  cmfix::Head h;
  h.sender = 1;
  h.key = cmfix::key(1, 0, 2);
  RecChr chr(h.key);
  CChrCmCmdObj obj(chr);

  // A text of the full 100 bytes is cut at 99 and terminated.
  const std::string longText(100, 'a');
  HeldNode text(cmfix::cmd56(h, 5, -1, longText));
  EXPECT_EQ(obj.execute(text.node, true), 0);
  ASSERT_EQ(panel.lines().size(), 1u);
  EXPECT_EQ(panel.lines()[0].sender, 1);
  EXPECT_EQ(panel.lines()[0].text, std::string(99, 'a'));

  // Numbers 32-63 name fixed phrases: the sent text is not shown.
  HeldNode phrase(cmfix::cmd56(h, 40, -1, "sent"));
  EXPECT_EQ(obj.execute(phrase.node, true), 0);
  ASSERT_EQ(panel.lines().size(), 2u);
  EXPECT_EQ(panel.lines()[1].text, "well done");
  EXPECT_EQ(chr.calls.back(), "onChatMessage well done 40 -1 origin=2");

  // While an event script of kind 0 runs the character is not told.
  chr.calls.clear();
  CScriptVmContextState running;
  running.running = 1;
  running.startKind = 0;
  setScriptVmContext(0, running);
  EXPECT_EQ(obj.execute(text.node, true), 0);
  EXPECT_EQ(panel.lines().size(), 3u);
  EXPECT_TRUE(chr.calls.empty());

  // Restricted chat answers 2 and shows nothing.
  NetMatching::setChatRestricted(true);
  EXPECT_EQ(obj.execute(text.node, true), kCmResultSkipped);
  EXPECT_EQ(panel.lines().size(), 3u);
}

// ---- Echoes and the accessor ----------------------------------------------------------------

TEST_F(ChrCmCmdObjTest, OwnEchoOnlyCompletesTheQueueFront) {
  CoopFixture coop(1, 0b11);
  cmfix::Head h;
  h.sender = 1; // this machine
  h.key = cmfix::key(1, 0, 2);
  RecChr chr(h.key);
  chr.activate();
  const Bytes own = cmfix::cmd83(h, 5);
  CCmCmdNode* queued = chr.getCmdQueueSlot();
  queued->setPayload(own.data(), static_cast<uint32_t>(own.size()), kCmTargetOthers);
  queued->state = kCmNodeSent;

  HeldNode echo(own);
  CChrCmCmdObj obj(chr);
  EXPECT_EQ(obj.execute(echo.node, true), 0);
  EXPECT_TRUE(chr.calls.empty());
  EXPECT_EQ(queued->state, kCmNodeDone);
  EXPECT_EQ(obj.getNodeResult(), 0);

  // Run as the owner's own node (not received), the command applies.
  EXPECT_EQ(obj.checkNode(), 0);
  EXPECT_EQ(chr.calls, std::vector<std::string>{"onBulletEnded 0 5 origin=2"});

  // Step kind 19 from this machine is not an echo: it resolves and answers 66.
  HeldNode step19(cmfix::cmd4(h, cmfix::twoKeyStep(0, 1, 2, 3, 4)));
  EXPECT_EQ(obj.execute(step19.node, true), kCmResultNoSession);

  obj.releaseNode();
  EXPECT_FALSE(obj.hasCurrentNode());
  EXPECT_EQ(obj.getNodeResult(), kCmResultNoNode);
  EXPECT_EQ(obj.checkNode(), kCmResultNoNode);
}

TEST_F(ChrCmCmdObjTest, NodeStatesAndAgeing) {
  RecChr chr(cmfix::key(0, 0, 1));
  CChrCmCmdObj obj(chr);
  CCmCmdNode* node = chr.getCmdQueueSlot();
  struct StateCase {
    uint8_t state;
    uint8_t code;
  };
  for (const StateCase& c : {StateCase{kCmNodeQueued, 1}, StateCase{kCmNodeSent, 1}, StateCase{kCmNodeDone, 0},
                             StateCase{kCmNodeReplyA, 26}, StateCase{kCmNodeReplyB, 34}}) {
    node->state = c.state;
    EXPECT_EQ(obj.getNodeResult(), c.code) << int{c.state};
  }
  {
    // In a session the node waits 120 frame steps, then times out.
    CoopFixture coop(0, 0b11);
    node->state = kCmNodeSent;
    node->waitCounter = -1;
    int32_t waits = 0;
    while (obj.checkWait() == kCmResultAgeWaiting && waits < 1000)
      ++waits;
    EXPECT_EQ(waits, 120);
    EXPECT_EQ(node->state, kCmNodeReplyB);
    EXPECT_EQ(obj.getNodeResult(), kCmResultTimedOut);
  }
  // Outside a session it times out at once.
  node->state = kCmNodeSent;
  node->waitCounter = 0;
  EXPECT_EQ(obj.checkWait(), kCmResultTimedOut);
  EXPECT_EQ(node->state, kCmNodeReplyB);
}

TEST_F(ChrCmCmdObjTest, RequestsTravelThroughTheManager) {
  CoopFixture coop(0, 0b11);
  coop.manager();
  RecChr chr(cmfix::key(0, 0, 1));
  CmCmdArgTag args;
  args.value = 900;
  args.byteValue = 3;
  CChrCmCmdObj obj(chr, args);
  const uint32_t freeBefore = coop.manager().freeFixedCount();
  EXPECT_TRUE(runCmCmdRequest(nullptr, obj, requestOf(83, 0), kCmSendNow));
  ASSERT_EQ(coop.wire.packets.size(), 1u);
  EXPECT_EQ(coop.wire.packets[0].member, 1);
  cmfix::Head h;
  h.flags = 0x80;
  h.key = cmfix::key(0, 3, 1);
  h.placement = kMapPlacement;
  Bytes expected = cmfix::cmd83(h, 900);
  Bytes sent = coop.wire.packets[0].bytes;
  // The manager fills in the serial and the length word.
  ASSERT_EQ(sent.size(), expected.size());
  std::memcpy(sent.data() + 4, expected.data() + 4, 4);
  EXPECT_EQ(sent, expected);
  EXPECT_EQ(coop.manager().freeFixedCount(), freeBefore);

  // A queued request takes the owner's queue slot and waits there.
  EXPECT_TRUE(runCmCmdRequest(nullptr, obj, requestOf(83, 2), kCmSendNow));
  EXPECT_TRUE(obj.hasCurrentNode());
  EXPECT_EQ(obj.submitNode(nullptr, kCmSendNow), 0);
  EXPECT_EQ(coop.wire.packets.size(), 2u);
}

// ---- Dispatch-stage checks -----------------------------------------------------------------

TEST_F(ChrCmCmdObjTest, SeatDispatch) {
  CoopFixture coop(1, 0b111);
  CSeatService seats;
  CSeatService::setInstance(&seats);
  // This machine is guest 1; member 2's character asks for a seat.
  RecChr guest(cmfix::key(2, 0, 2));
  RecChr holder(cmfix::key(0, 0, 1));
  cmfix::Head h;
  h.sender = 2;
  h.key = guest.getKey();
  h.placement = kMapPlacement;

  // On the current map the seat service decides.
  HeldNode here(cmfix::cmdSeat(h, 82, 0, 0, 0, 0, 5));
  EXPECT_EQ(checkSeatDispatch(guest, here.node), 1);
  ASSERT_TRUE(seats.acceptSeat(5, holder, true));
  EXPECT_EQ(checkSeatDispatch(guest, here.node), 3);
  EXPECT_EQ(checkChrDispatch(guest, here.node), 3);
  // Receipt on a guest: the seat service refuses.
  guest.activate();
  EXPECT_EQ(CChrCmCmdObj(guest).execute(here.node, true), kCmResultRefused);
  EXPECT_TRUE(guest.calls.empty());

  // Other ids, and nodes without a packet, pass.
  HeldNode other(cmfix::cmd42(h, 1));
  EXPECT_EQ(checkChrDispatch(guest, other.node), 1);
  CCmCmdFixed empty;
  EXPECT_EQ(checkChrDispatch(guest, empty), 1);
  Bytes cutSeat = cmfix::cmdSeat(h, 82, 0, 0, 0, 0, 5);
  cutSeat.resize(20);
  HeldNode shortSeat(cutSeat);
  EXPECT_EQ(checkSeatDispatch(guest, shortSeat.node), 3);
}

TEST_F(ChrCmCmdObjTest, SeatOnAnotherMapTakenByAnotherMember) {
  // Another map: the members' characters on that placement decide (a
  // manager lists them); without one only the character's own check counts.
  CoopFixture coop(0, 0b11);
  RecChr guest(cmfix::key(1, 0, 2));
  cmfix::Head h;
  h.sender = 1;
  h.key = guest.getKey();
  h.placement = 0x40000009;
  HeldNode there(cmfix::cmdSeat(h, 82, 0, 0, 0, 0, 5));
  EXPECT_EQ(checkSeatDispatch(guest, there.node), 1);
}

// ---- Enemies ---------------------------------------------------------------------------------

TEST_F(ChrCmCmdObjTest, EnemyReceipts) {
  CoopFixture coop(1, 0b11);
  cmfix::Head h;
  h.sender = 0;
  h.key = cmfix::key(0, 0, 20001);
  Bytes entry(20, 0);
  struct Case {
    const char* name;
    Bytes bytes;
    uint8_t code;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"17", cmfix::cmd17(h), 0, {"reportPendingGain 2"}},
      {"22 count 0", cmfix::cmd22(h, 0, {}), 10, {}},
      {"22 count past the node", cmfix::cmd22(h, 2, entry), 10, {}},
      {"22 one entry", cmfix::cmd22(h, 1, entry), 0, {}},
      {"51 sub-kind 3", cmfix::cmd51(h, cmfix::sizedRecord(3, 0, Bytes{0x34, 0x12})), 0, {"setSkillActionValue 4660"}},
      {"51 sub-kind 2", cmfix::cmd51(h, cmfix::sizedRecord(2, 0, Bytes(12, 0))), 0, {}},
      {"62 sub-kind 1 not participating", cmfix::cmd62(h, cmfix::sizedRecord(1, 0, Bytes(16, 0))), 2, {}},
      {"75 posture", cmfix::cmd75(h, cmfix::payload(1, 2, Bytes{0xC5})), 0, {"applyRemotePosture 5 b6 b7"}},
      {"75 gain", cmfix::cmd75(h, cmfix::payload(1, 5, Bytes{10, 0, 0, 0})), 0, {"addPendingGain 10"}},
      {"75 kind 12", cmfix::cmd75(h, cmfix::payload(1, 12, Bytes{0})), 10, {}},
      {"84 not participating", cmfix::cmd84(h, 3), 0, {}},
      {"30 sender 9", [&] { cmfix::Head bad = h; bad.sender = 9; return cmfix::cmd30(bad, 0, 0, 0, 0); }(), 10, {}},
      {"30 cut", [&] { Bytes b = cmfix::cmd30(h, 0, 0, 0, 0); b.resize(25); return b; }(), 10, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecEnemy enemy(h.key);
    HeldNode held(c.bytes);
    EXPECT_EQ(runEnemyCmCmd(enemy, &held.node), c.code);
    EXPECT_EQ(enemy.calls, c.calls);
  }
}

TEST_F(ChrCmCmdObjTest, EnemyDefeat) {
  struct Case {
    const char* name;
    int32_t local;
    uint16_t sender;
    uint8_t b24, b25;
    uint8_t stateBefore;
    uint8_t stateAfter;
    bool defeated;
    bool attackers;
  };
  const Case cases[] = {
      {"flags only", 1, 0, 0x05, 0, 0, 0, false, false},
      {"defeat with attackers", 1, 0, 0, 0, 0, 2, true, true},
      {"defeat without attackers", 1, 0, 0, 2, 0, 2, true, false},
      {"already set, lower sender", 1, 0, 0, 0, 3, 2, true, true},
      {"already set, higher sender", 0, 1, 0, 0, 3, 3, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CoopFixture coop(c.local, 0b11);
    cmfix::Head h;
    h.sender = c.sender;
    h.key = cmfix::key(0, 0, 20001);
    RecEnemy enemy(h.key);
    enemy.param.param.hp = 500;
    enemy.removalByte = 1;
    enemy.defeatState = c.stateBefore;
    HeldNode held(cmfix::cmd30(h, 1, 2, c.b24, c.b25));
    EXPECT_EQ(runEnemyCmCmd(enemy, &held.node), 0);
    EXPECT_EQ(enemy.defeatState, c.stateAfter);
    EXPECT_EQ(enemy.getHp(), c.defeated ? 0 : 500);
    EXPECT_EQ(enemy.removalByte, c.defeated ? 0 : 1);
    if (!c.defeated) {
      EXPECT_EQ(enemy.defeatFlags, c.b24);
    }
    std::vector<std::string> calls;
    if (c.attackers)
      calls.push_back("setSecondHitSource");
    if (c.defeated)
      calls.push_back("runDefeat");
    EXPECT_EQ(enemy.calls, calls);
  }
}

TEST_F(ChrCmCmdObjTest, EnemyEchoCompletesItsQueue) {
  CoopFixture coop(0, 0b11);
  cmfix::Head h;
  h.sender = 0;
  h.key = cmfix::key(0, 0, 20001);
  RecEnemy enemy(h.key);
  const Bytes own = cmfix::cmd17(h);
  CCmCmdNode* queued = enemy.cmdQueue().pushSlot();
  queued->setPayload(own.data(), static_cast<uint32_t>(own.size()), kCmTargetOthers);
  queued->state = kCmNodeSent;
  HeldNode echo(own);
  EXPECT_EQ(runEnemyCmCmd(enemy, &echo.node), 0);
  EXPECT_TRUE(enemy.calls.empty());
  EXPECT_EQ(queued->state, kCmNodeDone);
}

TEST_F(ChrCmCmdObjTest, BlockingStoryEventStopsRemoteDamageAndDefeat) {
  CoopFixture coop(1, 0b11);
  CScriptVmContextState story;
  story.running = 1;
  story.startKind = 3;
  std::strcpy(story.eventId, "32_3640");
  setScriptVmContext(2, story);
  ASSERT_TRUE(isCoopBlockingEvent());
  cmfix::Head h;
  h.key = cmfix::key(0, 0, 20001);
  RecEnemy enemy(h.key);
  enemy.param.param.hp = 500;
  HeldNode defeat(cmfix::cmd30(h, 1, 2, 0, 0));
  EXPECT_EQ(runEnemyCmCmd(enemy, &defeat.node), 0);
  EXPECT_EQ(enemy.getHp(), 500);
  std::strcpy(story.eventId, "32_3641");
  setScriptVmContext(2, story);
  EXPECT_FALSE(isCoopBlockingEvent());
}

TEST_F(ChrCmCmdObjTest, FlagRulesAndStepKey) {
  struct Case {
    uint8_t mode, r, rb, rb3;
  };
  const Case cases[] = {
      {0, 0x81, 0x80, 0x80}, {1, 0x81, 0x81, 0x89}, {2, 0x21, 0x21, 0x29},
      {3, 0x81, 0x80, 0x80}, {4, 0x81, 0x81, 0x89},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.mode});
    EXPECT_EQ(cmFlagR(c.mode), c.r);
    EXPECT_EQ(cmFlagRB(c.mode), c.rb);
    EXPECT_EQ(cmFlagRB3(c.mode), c.rb3);
  }
  EXPECT_EQ(cmKeyWithValue(cmfix::key(2, 0xC0, 7), 0xFF), cmfix::key(2, 0xFF, 7));
  EXPECT_EQ(cmKeyWithValue(cmfix::key(2, 0xFF, 7), 0x01), cmfix::key(2, 0xC1, 7));
}

} // namespace

namespace {

// What the host's enemy sends, the guest's copy of it applies: the hit
// queue's skill-value event (command 51 kind 3) and the damage report.
TEST_F(ChrCmCmdObjTest, EnemySendsWhatAPeerApplies) {
  const uint32_t key = cmfix::key(0, 0, 20001);
  std::vector<Bytes> sent;
  {
    CoopFixture host(0, 0b11);
    host.manager();
    RecEnemy source(key);
    const uint8_t skillEvent[] = {3, 0, 0x34, 0x12};
    source.hitQueue().pushSlot()->allocPayload(skillEvent, sizeof skillEvent, kCmTargetNone);
    source.flushEnemyCmQueue(source.hitQueue());
    for (const CoopRecordingWire::Sent& s : host.wire.sent())
      sent.push_back(s.bytes);
  }
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0][0], 51);
  CoopFixture guest(1, 0b11);
  RecEnemy copy(key);
  HeldNode held(sent[0]);
  EXPECT_EQ(runEnemyCmCmd(copy, &held.node), 0);
  EXPECT_EQ(copy.calls, std::vector<std::string>{"setSkillActionValue 4660"});
}

TEST_F(ChrCmCmdObjTest, EnemyTargetCommands) {
  CoopFixture coop(1, 0b11);
  cmfix::Head h;
  h.key = cmfix::key(0, 0, 20001);
  RecEnemy enemy(h.key);
  CChrBase* cell = &enemy;
  ChrHandle live;
  live.slot = &cell;
  live.serial.value = 1;
  // 24 clears a target; the enemy (category outside 6-11) is not told more.
  enemy.setTargetHandle(live);
  HeldNode clear(cmfix::cmd24(h));
  EXPECT_EQ(runEnemyCmCmd(enemy, &clear.node), 0);
  EXPECT_EQ(enemy.getTargetChr(), nullptr);
  // 23 with a key nothing resolves leaves no target.
  HeldNode set(cmfix::cmd23(h, cmfix::key(1, 0, 2), kMapPlacement));
  EXPECT_EQ(runEnemyCmCmd(enemy, &set.node), 0);
  EXPECT_EQ(enemy.getTargetChr(), nullptr);
  Bytes cut = cmfix::cmd23(h, 1, 2);
  cut.resize(23);
  HeldNode shortSet(cut);
  EXPECT_EQ(runEnemyCmCmd(enemy, &shortSet.node), kCmResultBadRequest);
}

TEST_F(ChrCmCmdObjTest, SkillStepPlacesTheCharacterOnlyWhenTheSkillRuns) {
  CoopFixture coop(0, 0b11);
  cmfix::Head h;
  h.sender = 1;
  h.key = cmfix::key(1, 0, 2);
  cmfix::SkillStep step;
  step.kind = 17;
  step.actionId = 0xFFFF; // no skill record: the use is refused
  step.byte30 = 9;
  RecChr chr(h.key);
  chr.activate();
  HeldNode held(cmfix::cmd4(h, cmfix::skillStep(step)));
  const uint8_t code = CChrCmCmdObj(chr).execute(held.node, true);
  EXPECT_NE(code, 0);
  EXPECT_EQ(chr.remoteStepByte, 0) << "nothing stored after a refused use";
  EXPECT_TRUE(chr.calls.empty());
}

} // namespace

namespace {

TEST(EnemySyncRecordOrder, NearerRecordsComeFirst) {
  EnemySyncRecord near, far, none;
  near.bytes[EnemySyncRecord::kDistance] = 3;
  far.bytes[EnemySyncRecord::kDistance] = 40;
  none.bytes[EnemySyncRecord::kDistance] = 255;
  EXPECT_TRUE(near.isNearerRecord(far));
  EXPECT_FALSE(far.isNearerRecord(near));
  EXPECT_FALSE(near.isNearerRecord(near));
  EXPECT_TRUE(far.isNearerRecord(none));
}

} // namespace

namespace {

// Command 26 asks the dispatch stage whether its target waits for a sync.
TEST_F(ChrCmCmdObjTest, SyncTargetDispatchAndReceipt) {
  CoopFixture coop(0, 0b111);
  CChrManagerCm manager;
  RecChr sender(cmfix::key(1, 0, 2));
  RecChr target(cmfix::key(0, 0, 3));
  ASSERT_TRUE(manager.insertChr(&sender));
  ASSERT_TRUE(manager.insertChr(&target));
  const cmfix::Head h = cmfix::makeHead(1, sender.getKey(), kMapPlacement, cmfix::kFlagS);
  HeldNode toTarget(cmfix::cmd26(h, target.getKey(), 7));
  HeldNode toNobody(cmfix::cmd26(h, cmfix::key(0, 0, 99), 7));

  EXPECT_EQ(checkChrDispatch(sender, toTarget.node), 0) << "not waiting for a sync";
  target.syncPending = 1;
  EXPECT_EQ(checkChrDispatch(sender, toTarget.node), 1);
  EXPECT_EQ(target.calls, std::vector<std::string>{"onSyncHook282"});
  EXPECT_EQ(checkChrDispatch(sender, toNobody.node), 0);

  // On receipt the resolved target is handed to the sender's character.
  sender.activate();
  EXPECT_EQ(CChrCmCmdObj(sender).execute(toTarget.node, true), 0);
  EXPECT_EQ(sender.calls, std::vector<std::string>{"onPeerTargetChosen origin=1"});
  manager.removeChr(&sender);
  manager.removeChr(&target);
}

// A guest's seat on another map: refused while another member's character
// on that placement holds the seat value.
TEST_F(ChrCmCmdObjTest, SeatOnAnotherMapHeldByAnotherMember) {
  CoopFixture coop(0, 0b111);
  constexpr uint32_t kOtherMap = 0x40000009;
  CChrManagerCm manager;
  RecChr guest(cmfix::key(2, 0, 2));
  RecChr holder(cmfix::key(1, 0, 5));
  holder.mapPlacement = kOtherMap;
  holder.seatValue = 5;
  ASSERT_TRUE(manager.insertChr(&guest));
  ASSERT_TRUE(manager.insertChr(&holder));
  const cmfix::Head h = cmfix::makeHead(2, guest.getKey(), kOtherMap);
  HeldNode taken(cmfix::cmdSeat(h, 82, 0, 0, 0, 0, 5));
  HeldNode free(cmfix::cmdSeat(h, 82, 0, 0, 0, 0, 6));
  EXPECT_EQ(checkSeatDispatch(guest, taken.node), 3);
  EXPECT_EQ(checkSeatDispatch(guest, free.node), 1);
  holder.mapPlacement = 0x4000000A; // elsewhere: the seat is free on this placement
  EXPECT_EQ(checkSeatDispatch(guest, taken.node), 1);
  manager.removeChr(&guest);
  manager.removeChr(&holder);
}

} // namespace

namespace {

// Enemies take action steps only while busy (main state neither none nor 7) and alive.
TEST_F(ChrCmCmdObjTest, EnemyStepsNeedABusyLivingEnemy) {
  CoopFixture coop(1, 0b11);
  const cmfix::Head h = cmfix::makeHead(0, cmfix::key(0, 0, 20001), kMapPlacement);
  struct Case {
    const char* name;
    uint8_t mainState; // 255: none
    int64_t hp;
    Bytes step;
    uint8_t code;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"kind 14", 0, 10, cmfix::placeStep(14, 0, 0, 0, 45), 0, {"onRemoteStepPlace 14"}},
      {"kind 15", 3, 10, cmfix::placeStep(15, 0, 0, 0, 45), 0, {"onRemoteStepPlace 15"}},
      {"idle", 255, 10, cmfix::placeStep(14, 0, 0, 0, 45), 0, {}},
      {"state 7", 7, 10, cmfix::placeStep(14, 0, 0, 0, 45), 0, {}},
      {"no HP", 0, 0, cmfix::placeStep(14, 0, 0, 0, 45), 0, {}},
      {"kind 14 cut", 0, 10, cmfix::step(14, Bytes(6, 0)), 10, {}},
      {"character kind 16", 0, 10, cmfix::step(16, {}), 10, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecEnemy enemy(h.key);
    if (c.mainState != 255)
      enemy.mainStatus.setStatusSet(StatusSet::make(c.mainState, 0));
    enemy.param.param.hp = c.hp;
    HeldNode held(cmfix::cmd4(h, c.step));
    EXPECT_EQ(runEnemyCmCmd(enemy, &held.node), c.code);
    EXPECT_EQ(enemy.calls, c.calls);
  }
}

} // namespace
