// Replaying received commands on a character's copy: steps, moves, effect
// ids, move orders, event requests, attack-effect bursts, the hate transfer,
// the member arrival time-out and the member-profile block fillers.
#include "game/character/chr_cm_apply.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>
#include <thread>
#include <vector>

#include "game/ai/testsupport/hate_sync_world.h"
#include "game/battle/testsupport/scoped_frame_step.h"
#include "game/battle/skill_data.h"
#include "game/battle/testsupport/atk_obj_stub.h"
#include "game/battle/testsupport/skill_record.h"
#include "game/character/chr_base.h"
#include "game/character/chr_game_view.h"
#include "game/character/chr_part_entry_record.h"
#include "game/character/chr_static.h"
#include "game/character/chr_step_cmd.h"
#include "game/character/testsupport/test_chr.h"
#include "game/data/info_message.h"
#include "game/online/cm_cmd_request.h"
#include "game/online/testsupport/coop_fixture.h"
#include "system/math/math_helpers.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr uint16_t kHalfNaN = 0x7E00;
constexpr uint16_t kHalfInf = 0x7C00;

// A copy of another member's character that records what the appliers drive.
class ReplayChr final : public CChrBase {
public:
  struct Step {
    float4 target;
    int32_t direction;
    int32_t tableId;
    int32_t value;
    float speed;
  };
  struct Move {
    int32_t kind;
    float4 dest;
    float yaw;
  };
  struct Voice {
    int32_t id;
    float4 at;
  };
  struct Event {
    int32_t chapter, number, mode, flag;
  };

  explicit ReplayChr(uint32_t key = 0x00320001u) {
    setKeyDefault(key);
    position = float4{10.0f, 0.0f, 5.0f, 0.0f};
  }
  float getTechStepDistance(int32_t direction) const override {
    return direction >= 0 && direction <= 2 ? distances[direction] : 0.0f;
  }
  bool requestStepStatus(const float4& target, int32_t direction, int32_t tableId, int32_t value,
                         float speed) override {
    steps.push_back({target, direction, tableId, value, speed});
    return acceptSteps;
  }
  void requestMoveToKind(int32_t kind, const float4& dest, float yaw) override { moves.push_back({kind, dest, yaw}); }
  void playVoiceAt(int32_t voice, const float4& at) override { voices.push_back({voice, at}); }
  void spawnAttackEffect(const CmAttackEffectSpawn& spawn) override { spawns.push_back(spawn); }
  bool requestChapterEvent(int32_t chapter, int32_t number, int32_t mode, int32_t flag) override {
    events.push_back({chapter, number, mode, flag});
    return acceptEvents;
  }
  void onSkillEffects(CChrBase* /*target*/, uint16_t skillId) override { effectSkills.push_back(skillId); }

  float distances[3] = {2.0f, 3.0f, 4.0f};
  bool acceptSteps = true;
  bool acceptEvents = true;
  std::vector<Step> steps;
  std::vector<Move> moves;
  std::vector<Voice> voices;
  std::vector<CmAttackEffectSpawn> spawns;
  std::vector<Event> events;
  std::vector<uint16_t> effectSkills;
};

template <class T>
void put(std::vector<uint8_t>& bytes, size_t offset, T v) {
  std::memcpy(bytes.data() + offset, &v, sizeof v);
}
template <class T>
T get(const uint8_t* bytes, size_t offset) {
  T v;
  std::memcpy(&v, bytes + offset, sizeof v);
  return v;
}

void expectNear(const float4& expected, const float4& got, float tolerance = 1e-4f) {
  EXPECT_NEAR(expected.x, got.x, tolerance);
  EXPECT_NEAR(expected.y, got.y, tolerance);
  EXPECT_NEAR(expected.z, got.z, tolerance);
}

uint8_t stepFlags(int32_t kindCode, int32_t variantBits) {
  return static_cast<uint8_t>(kindCode << 5 | variantBits << 2);
}

// ---- Skill use -------------------------------------------------------------------------

// A copy whose skill statuses and skill use record what a replayed skill asks.
class SkillReplayChr final : public CChrBase {
public:
  struct Use {
    uint16_t skillId;
    uint8_t flags;
    int32_t variant, paletteCode;
    uint8_t subState;
    uint16_t linkValue;
    int32_t option;
  };
  SkillReplayChr() { setKeyDefault(0x00320001u); }
  bool isSkillKindStatusFree(int32_t kind, uint16_t) const override { return kind != busyKind; }
  bool startSkillKindStatus(int32_t kind, uint16_t, bool replay) override {
    started.push_back(kind);
    startReplay = replay;
    return acceptStart;
  }
  void afterSkillKindStatus(int32_t kind) override { after.push_back(kind); }
  bool useSkill(uint16_t skillId, uint8_t* playFlags, int32_t variant, int32_t paletteCode, uint8_t subState,
                uint16_t linkValue, int32_t option) override {
    uses.push_back({skillId, *playFlags, variant, paletteCode, subState, linkValue, option});
    return acceptUse;
  }
  void setBattleMode(bool on, bool, bool) override { battleModes += on ? 1 : 0; }
  bool requestHolyChargeReplay() override {
    ++holyRequests;
    return acceptHoly;
  }
  void handSkillTarget(const ChrHandle& target, bool replay) override {
    handed.push_back(target.get());
    handReplay = replay;
  }

  int32_t busyKind = -1;
  bool acceptStart = true;
  bool acceptUse = true;
  bool acceptHoly = true;
  bool startReplay = false;
  bool handReplay = false;
  int32_t battleModes = 0;
  int32_t holyRequests = 0;
  std::vector<int32_t> started;
  std::vector<int32_t> after;
  std::vector<Use> uses;
  std::vector<CChrBase*> handed;
};

class ChrCmApplySkill : public ::testing::Test {
protected:
  ChrCmApplySkill() {
    for (const uint8_t kind : {5, 7, 8, 9, 3})
      SkillRecord().u8(45, kind).addTo(registry, 600u + kind);
    SkillRecord().u8(45, 3).type(kHolyChargeSkillType).flagByte(1).addTo(registry, 700);
  }
  CSkillDataRegistry registry;
  CSkillDataScope scope{&registry};
};

TEST_F(ChrCmApplySkill, ActionKindsStartTheirStatusAndOtherCasesUseTheSkill) {
  struct Case {
    const char* name;
    uint16_t skillId;
    bool checkKind;
    int32_t busyKind;
    bool acceptStart;
    bool acceptUse;
    int32_t code;
    int32_t startedKind; // -1: no status started
    bool used;
    int32_t battleModes;
    bool battleRequested;
  };
  const Case cases[] = {
      {"kind 5", 605, true, -1, true, true, kCmResultDone, 5, false, 0, true},
      {"kind 7", 607, true, -1, true, true, kCmResultDone, 7, false, 0, true},
      {"kind 8", 608, true, -1, true, true, kCmResultDone, 8, false, 0, true},
      {"kind 9 starts the battle mode", 609, true, -1, true, true, kCmResultDone, 9, false, 1, false},
      {"kind 5 refused", 605, true, -1, false, true, kCmResultRefused, 5, false, 0, false},
      {"kind 5 busy: used", 605, true, 5, true, true, kCmResultDone, -1, true, 1, false},
      {"kind unchecked: used", 605, false, -1, true, true, kCmResultDone, -1, true, 1, false},
      {"default kind", 603, true, -1, true, true, kCmResultDone, -1, true, 1, false},
      {"use refused", 603, true, -1, true, false, kCmResultRefused, -1, true, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SkillReplayChr chr;
    chr.busyKind = c.busyKind;
    chr.acceptStart = c.acceptStart;
    chr.acceptUse = c.acceptUse;
    uint8_t out = 0xEE;
    EXPECT_EQ(c.code, applyRemoteSkillUse(chr, &out, c.skillId, 2, ChrHandle{}, true, c.checkKind, true));
    EXPECT_EQ(c.code, out);
    if (c.startedKind < 0) {
      EXPECT_TRUE(chr.started.empty());
    } else {
      EXPECT_EQ(std::vector<int32_t>{c.startedKind}, chr.started);
      EXPECT_TRUE(chr.startReplay);
      EXPECT_EQ(c.code == kCmResultDone ? std::vector<int32_t>{c.startedKind} : std::vector<int32_t>{}, chr.after);
    }
    ASSERT_EQ(c.used ? 1u : 0u, chr.uses.size());
    if (c.used) {
      const SkillReplayChr::Use& use = chr.uses[0];
      EXPECT_EQ(c.skillId, use.skillId);
      EXPECT_EQ(7, use.flags);
      EXPECT_EQ(0, use.variant);
      EXPECT_EQ(-1, use.paletteCode);
      EXPECT_EQ(255, use.subState);
      EXPECT_EQ(2, use.linkValue);
      EXPECT_EQ(1, use.option);
    }
    EXPECT_EQ(c.battleModes, chr.battleModes);
    EXPECT_EQ(c.battleRequested, chr.battleStatus.isActive());
  }
}

TEST_F(ChrCmApplySkill, HolyChargeRefusalTargetAndHandedTarget) {
  CChrStatic table;
  CChrBase* cell = nullptr;
  CTestChr target(&cell, 0x00140000u);
  ASSERT_NE(nullptr, target.handle().get());
  for (const bool acceptHoly : {true, false}) {
    SCOPED_TRACE(acceptHoly);
    SkillReplayChr chr;
    chr.acceptHoly = acceptHoly;
    EXPECT_EQ(kCmResultDone, applyRemoteSkillUse(chr, nullptr, 700, 0, target.handle(), false, true, false));
    EXPECT_EQ(0, chr.battleModes);
    EXPECT_EQ(1, chr.holyRequests);
    EXPECT_EQ(acceptHoly ? 0 : 1, chr.holyFail);
    EXPECT_EQ(target.handle().get(), chr.getTargetChr());
    ASSERT_EQ(1u, chr.handed.size());
    EXPECT_EQ(target.handle().get(), chr.handed[0]);
    EXPECT_FALSE(chr.handReplay);
  }
  // Another skill: no holy-charge request, no handed target, an empty handle keeps the target.
  SkillReplayChr chr;
  EXPECT_EQ(kCmResultDone, applyRemoteSkillUse(chr, nullptr, 603, 0, ChrHandle{}, false, true, false));
  EXPECT_EQ(0, chr.holyRequests);
  EXPECT_TRUE(chr.handed.empty());
  EXPECT_EQ(nullptr, chr.getTargetChr());
}

// ---- Steps -------------------------------------------------------------------------

// Motion codes of the step table: 1 -> 1000 (ahead), 4 -> 1010, 3 -> 1020, 2 -> 1030 (back).
TEST(ChrCmApplyStep, VariantAndTableIdPickDistanceAndSideOrEndTheStep) {
  struct Case {
    const char* name;
    int32_t code;
    int32_t bits;
    bool started;
    int32_t direction;
    int32_t tableId;
    float4 target;
  };
  const Case cases[] = {
      {"ahead, variant 0", 1, 2, true, 0, 1000, {10.0f, 0.0f, 7.0f, 0.0f}},
      {"left side, variant 1", 4, 3, true, 1, 1010, {7.0f, 0.0f, 5.0f, 0.0f}},
      {"right side", 3, 2, true, 0, 1020, {12.0f, 0.0f, 5.0f, 0.0f}},
      {"back", 2, 2, true, 0, 1030, {10.0f, 0.0f, 3.0f, 0.0f}},
      {"no variant bits", 1, 0, false, 0, 0, {}},
      {"bits 4", 1, 4, false, 0, 0, {}},
      {"bits 1: variant -1", 1, 1, false, 0, 0, {}},
      {"bits 5: variant 3", 1, 5, false, 0, 0, {}},
      {"bits 7: variant 5", 1, 7, false, 0, 0, {}},
      {"table id -2 has no side", 0, 2, false, 0, 0, {}},
      {"unknown kind code", 6, 2, false, 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReplayChr chr;
    CCmEnemyStepCmdTechStep command;
    command.facing = floatToHalfBits(0.0f);
    *command.flags() = stepFlags(c.code, c.bits);
    EXPECT_EQ(c.started, applyRemoteStep(chr, command));
    if (!c.started) {
      EXPECT_TRUE(chr.steps.empty());
      EXPECT_EQ(0, chr.anglePending);
      continue;
    }
    ASSERT_EQ(1u, chr.steps.size());
    const ReplayChr::Step& step = chr.steps[0];
    EXPECT_EQ(c.direction, step.direction);
    EXPECT_EQ(c.tableId, step.tableId);
    EXPECT_EQ(0, step.value);
    EXPECT_EQ(-1.0f, step.speed);
    expectNear(c.target, step.target);
    EXPECT_EQ(1, chr.anglePending);
  }
}

TEST(ChrCmApplyStep, StartedStepFacesTheCommandAndARefusedOneDoesNot) {
  ReplayChr chr;
  CCmEnemyStepCmdTechStep command;
  command.facing = floatToHalfBits(kPi / 2.0f);
  *command.flags() = stepFlags(1, 2);
  ASSERT_TRUE(applyRemoteStep(chr, command));
  EXPECT_NEAR(kPi / 2.0f, chr.pendingAngle, 1e-3f);
  // Facing +x (as far as the half float carries it), two units ahead.
  expectNear(float4{12.0f, 0.0f, 5.0f, 0.0f}, chr.steps[0].target, 2e-3f);

  ReplayChr refused;
  refused.acceptSteps = false;
  EXPECT_FALSE(applyRemoteStep(refused, command));
  EXPECT_EQ(1u, refused.steps.size());
  EXPECT_EQ(0, refused.anglePending);
}

TEST(ChrCmApplyStep, NonFiniteFacingOrTargetStartsNoStep) {
  for (const uint16_t bad : {kHalfNaN, kHalfInf, static_cast<uint16_t>(kHalfInf | 0x8000u)}) {
    SCOPED_TRACE(bad);
    ReplayChr chr;
    CCmEnemyStepCmdTechStep step;
    step.facing = bad;
    *step.flags() = stepFlags(1, 2);
    EXPECT_FALSE(applyRemoteStep(chr, step));
    CCmEnemyStepCmdTechStepTarget to;
    to.target[0] = floatToHalfBits(1.0f);
    to.target[1] = floatToHalfBits(2.0f);
    to.target[2] = bad;
    *to.flags() = stepFlags(1, 2);
    EXPECT_FALSE(applyRemoteStepTo(chr, to));
    EXPECT_TRUE(chr.steps.empty());
    EXPECT_EQ(0, chr.anglePending);
  }
}

TEST(ChrCmApplyStep, StepToTakesTheTargetVariantAndKindTableId) {
  struct Case {
    int32_t code;
    int32_t bits;
    bool requested;
    int32_t direction;
    int32_t tableId;
  };
  const Case cases[] = {{1, 3, true, 1, 1000}, {4, 2, true, 0, 1010}, {6, 2, true, 0, -1}, {1, 0, false, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code * 10 + c.bits);
    ReplayChr chr;
    CCmEnemyStepCmdTechStepTarget command;
    command.target[0] = floatToHalfBits(1.5f);
    command.target[1] = floatToHalfBits(-2.0f);
    command.target[2] = floatToHalfBits(3.25f);
    *command.flags() = stepFlags(c.code, c.bits);
    EXPECT_EQ(c.requested, applyRemoteStepTo(chr, command));
    ASSERT_EQ(c.requested ? 1u : 0u, chr.steps.size());
    if (!c.requested)
      continue;
    expectNear(float4{1.5f, -2.0f, 3.25f, 0.0f}, chr.steps[0].target);
    EXPECT_EQ(c.direction, chr.steps[0].direction);
    EXPECT_EQ(c.tableId, chr.steps[0].tableId);
  }
}

TEST(ChrCmApplyStep, BoundTableReplacesTheDefaultAndIdZeroEnds) {
  const CmStepKindEntry table[] = {{0, 1}, {1030, 2}};
  bindStepKindTable(table, 2);
  ReplayChr chr;
  CCmEnemyStepCmdTechStep command;
  *command.flags() = stepFlags(1, 2);
  EXPECT_FALSE(applyRemoteStep(chr, command));
  *command.flags() = stepFlags(2, 2);
  EXPECT_TRUE(applyRemoteStep(chr, command));
  bindStepKindTable(nullptr, 0);
  ASSERT_NE(nullptr, findStepKind(4));
  EXPECT_EQ(1010, findStepKind(4)->id);
}

// ---- Move-to, effect ids --------------------------------------------------------------

TEST(ChrCmApplyMoveTo, KindFacingAndOffsetFromThePosition) {
  ReplayChr chr;
  std::vector<uint8_t> record(kMoveToRecordSize, 0);
  put<uint16_t>(record, 0, static_cast<uint16_t>(5 | 90 << 6));
  put<uint16_t>(record, 2, floatToHalfBits(1.0f));
  put<uint16_t>(record, 4, floatToHalfBits(0.5f));
  put<uint16_t>(record, 6, floatToHalfBits(-2.0f));
  EXPECT_EQ(kCmResultDone, applyRemoteMoveTo(chr, record.data(), kMoveToRecordSize));
  ASSERT_EQ(1u, chr.moves.size());
  EXPECT_EQ(5, chr.moves[0].kind);
  expectNear(float4{11.0f, 0.5f, 3.0f, 0.0f}, chr.moves[0].dest);
  EXPECT_NEAR(kPi / 2.0f, chr.moves[0].yaw, 1e-5f);

  EXPECT_EQ(kCmResultBadRequest, applyRemoteMoveTo(chr, record.data(), kMoveToRecordSize - 1));
  put<uint16_t>(record, 4, kHalfNaN);
  EXPECT_EQ(kCmResultBadRequest, applyRemoteMoveTo(chr, record.data(), kMoveToRecordSize));
  put<uint16_t>(record, 4, kHalfInf);
  EXPECT_EQ(kCmResultBadRequest, applyRemoteMoveTo(chr, record.data(), kMoveToRecordSize));
  EXPECT_EQ(1u, chr.moves.size());
}

struct PostedInfo {
  int32_t id;
  InfoMsgValues values;
  const CChrBase* chr;
};
std::vector<PostedInfo> g_posted;
int32_t recordPost(int32_t infoId, const InfoMsgValues* values, const CChrBase* chr, int32_t, int32_t) {
  g_posted.push_back({infoId, values != nullptr ? *values : InfoMsgValues{}, chr});
  return 1;
}

class ChrCmApplyEffects : public ::testing::Test {
protected:
  ChrCmApplyEffects() {
    SkillRecord().addTo(registry, 321);
    SkillRecord().addTo(registry, 77);
    g_posted.clear();
    chrGameView().postInfoMessage = recordPost;
  }
  ~ChrCmApplyEffects() override { resetChrGameView(); }

  CSkillDataRegistry registry;
  CSkillDataScope scope{&registry};
  ReplayChr chr;
};

TEST_F(ChrCmApplyEffects, EffectIdRecordAppliesOnlyAtLengthTwo) {
  std::vector<uint8_t> record(4, 0);
  put<uint16_t>(record, 0, 321);
  EXPECT_FALSE(applyEffectIdRecord(chr, record.data(), 4));
  EXPECT_FALSE(applyEffectIdRecord(chr, record.data(), 1));
  EXPECT_TRUE(chr.effectSkills.empty());
  EXPECT_TRUE(applyEffectIdRecord(chr, record.data(), 2));
  EXPECT_EQ(std::vector<uint16_t>{321}, chr.effectSkills);
  // An id without a record applies nothing.
  put<uint16_t>(record, 0, 999);
  EXPECT_FALSE(applyEffectIdRecord(chr, record.data(), 2));
}

TEST_F(ChrCmApplyEffects, EffectIdMessagePostsItsValuesThenApplies) {
  std::vector<uint8_t> record(kEffectIdMessageSize, 0);
  put<uint32_t>(record, 0, 123456);
  put<uint16_t>(record, 4, 77);
  put<uint16_t>(record, 6, 4321);
  put<uint32_t>(record, 8, 99);
  EXPECT_FALSE(applyEffectIdMessage(chr, record.data(), 11));
  EXPECT_TRUE(g_posted.empty());
  EXPECT_TRUE(applyEffectIdMessage(chr, record.data(), kEffectIdMessageSize));
  ASSERT_EQ(1u, g_posted.size());
  EXPECT_EQ(kEffectIdMessageInfo, g_posted[0].id);
  EXPECT_EQ(&chr, g_posted[0].chr);
  EXPECT_EQ(123456, g_posted[0].values.values[0]);
  EXPECT_EQ(4321, g_posted[0].values.values[1]);
  EXPECT_EQ(99, g_posted[0].values.values[2]);
  EXPECT_EQ(std::vector<uint16_t>{77}, chr.effectSkills);
}

// ---- Move orders -------------------------------------------------------------------------

class ChrCmApplyWorld : public ::testing::Test, protected HateSyncWorld {
protected:
  ChrCmApplyWorld()
      : HateSyncWorld({{"player", 1, 0, 0, 0, 1, 1},
                       {"wolf", 20001, 0, 0, 0, 2, 1},
                       {"bear", 20002, 0, 0, 0, 2, 1}}) {}
  uint32_t keyOf(const char* name) const { return scene->get(name)->getKey(); }
  static constexpr uint32_t kHere = 0x40000007;
};

// The record's bytes (at least 20: a shorter length is passed to the applier as the length).
std::vector<uint8_t> moveOrderRecord(uint32_t key, uint32_t placement, uint8_t flags, size_t length) {
  std::vector<uint8_t> record(length < 20 ? 20 : length, 0);
  put<uint32_t>(record, 0, key);
  put<uint32_t>(record, 4, placement);
  put<uint16_t>(record, 8, floatToHalfBits(1.5f));
  put<uint16_t>(record, 10, floatToHalfBits(-4.0f));
  put<uint16_t>(record, 12, 700);
  for (size_t i = 0; i < 5; ++i)
    record[14 + i] = static_cast<uint8_t>(11 + i);
  record[19] = flags;
  if (length >= 24) {
    put<uint16_t>(record, 20, 0xBEEF);
    put<uint16_t>(record, 22, 0x1234);
  }
  return record;
}

TEST_F(ChrCmApplyWorld, MoveOrderOfEachLength) {
  struct Case {
    size_t length;
    uint8_t flags;
    int32_t code;
    uint16_t i, j;
  };
  const Case cases[] = {{24, 1, kCmResultDone, 0xBEEF, 0x1234},
                        {20, 0, kCmResultDone, 0, 0},
                        {19, 1, kCmResultBadRequest, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    ReplayChr chr;
    chr.moveOrder.i = 5;
    chr.moveOrder.done = true;
    const std::vector<uint8_t> record = moveOrderRecord(keyOf("wolf"), kHere, c.flags, c.length);
    EXPECT_EQ(c.code, applyMoveOrder(chr, record.data(), static_cast<int32_t>(c.length)));
    const CChrBase::MoveOrder& order = chr.moveOrder;
    if (c.code != kCmResultDone) {
      EXPECT_FALSE(order.set);
      EXPECT_TRUE(order.done);
      EXPECT_EQ(5, order.i);
      continue;
    }
    EXPECT_EQ(scene->get("wolf"), order.target.get());
    EXPECT_EQ(1.5f, order.a);
    EXPECT_EQ(-4.0f, order.b);
    EXPECT_EQ(700, order.c);
    EXPECT_EQ(11, order.d);
    EXPECT_EQ(14, order.g);
    EXPECT_TRUE(order.h);
    EXPECT_EQ((c.flags & 1) != 0, order.flag0);
    EXPECT_EQ(c.i, order.i);
    EXPECT_EQ(c.j, order.j);
    EXPECT_TRUE(order.set);
    EXPECT_FALSE(order.done);
  }
}

TEST_F(ChrCmApplyWorld, MoveOrderFlagBitOneResetsTheOrderByteAndFloatAndUnknownTargetIsEmpty) {
  chrGameView().moveOrderFloat = 6.5f;
  ReplayChr chr;
  chr.orderByte = 9;
  const std::vector<uint8_t> keep = moveOrderRecord(0x0BAD0000u, kHere, 0, 20);
  ASSERT_EQ(kCmResultDone, applyMoveOrder(chr, keep.data(), 20));
  EXPECT_TRUE(chr.moveOrder.target.isEmpty());
  EXPECT_EQ(9, chr.orderByte);
  const std::vector<uint8_t> reset = moveOrderRecord(keyOf("bear"), kHere, 2, 20);
  ASSERT_EQ(kCmResultDone, applyMoveOrder(chr, reset.data(), 20));
  EXPECT_EQ(0, chr.orderByte);
  EXPECT_EQ(6.5f, chr.orderFloat);
  EXPECT_EQ(scene->get("bear"), chr.moveOrder.target.get());
}

// ---- Event requests ----------------------------------------------------------------------

class RecordingEventObject final : public CCmEventObject {
public:
  void setParamChrKey(uint32_t key) override { keys.push_back(key); }
  void runWithChr(CChrBase& chr) override { runs.push_back(&chr); }
  std::vector<uint32_t> keys;
  std::vector<CChrBase*> runs;
};

struct EventScene {
  int32_t category = 0;
  bool talkBusy = false;
  bool uiIdle = true;
  bool startOk = true;
  int32_t starts = 0;
};
EventScene g_events;

class ChrCmApplyEvents : public ::testing::Test {
protected:
  ChrCmApplyEvents() {
    g_events = EventScene{};
    CChrGameView& view = chrGameView();
    view.getEventCategory = [](int32_t, int32_t) { return g_events.category; };
    view.isTalkSceneBusy = [] { return g_events.talkBusy; };
    view.isFieldUiIdle = [] { return g_events.uiIdle; };
    view.startEvent = [](int32_t chapter, int32_t number, int32_t a, int32_t b, void* object, int32_t c) {
      ++g_events.starts;
      return g_events.startOk && chapter == 3 && number == 0x1234 && a == 0 && b == 2 && object == nullptr && c == 1;
    };
  }
  ~ChrCmApplyEvents() override { resetChrGameView(); }
  static uint32_t request(uint32_t kind) { return kind << 24 | 3u << 16 | 0x1234u; }

  ReplayChr chr;
  RecordingEventObject object;
};

TEST_F(ChrCmApplyEvents, KindsAndTheirCodes) {
  struct Case {
    const char* name;
    uint32_t kind;
    int32_t category;
    bool talkBusy;
    bool uiIdle;
    bool startOk;
    bool accept;
    int32_t code;
    int32_t requestedMode; // -1: no requestChapterEvent
    bool started;          // startEvent ran
  };
  const Case cases[] = {
      {"kind 1", 1, 0, false, true, true, true, kCmResultDone, 0, false},
      {"kind 5", 5, 0, false, true, true, true, kCmResultDone, 1, false},
      {"kind 6", 6, 0, false, true, true, true, kCmResultDone, 2, false},
      {"kind 5 refused", 5, 0, false, true, true, false, kCmResultWaiting, 1, false},
      {"kind 2", 2, 0, false, true, true, true, kCmResultRefused, -1, false},
      {"kind 0", 0, 0, false, true, true, true, kCmResultRefused, -1, false},
      {"kind 7 main chapter", 7, 0, false, true, true, true, kCmResultDone, -1, true},
      {"kind 7 special chapter", 7, 3, false, true, true, true, kCmResultDone, -1, true},
      {"kind 7 talk scene busy", 7, 0, true, true, true, true, kCmResultWaiting, -1, false},
      {"kind 7 field UI busy", 7, 0, false, false, true, true, kCmResultWaiting, -1, false},
      {"kind 7 start fails", 7, 0, false, true, false, true, kCmResultWaiting, -1, true},
      {"kind 7 other category as 5", 7, 1, false, true, true, true, kCmResultDone, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_events = EventScene{c.category, c.talkBusy, c.uiIdle, c.startOk, 0};
    chr.events.clear();
    chr.acceptEvents = c.accept;
    object.runs.clear();
    object.keys.clear();
    uint8_t out = 0xEE;
    EXPECT_EQ(c.code, applyRemoteEventRequest(chr, &out, request(c.kind), &object));
    EXPECT_EQ(c.code, out);
    EXPECT_EQ(c.started ? 1 : 0, g_events.starts);
    if (c.requestedMode < 0) {
      EXPECT_TRUE(chr.events.empty());
    } else {
      ASSERT_EQ(1u, chr.events.size());
      EXPECT_EQ(3, chr.events[0].chapter);
      EXPECT_EQ(0x1234, chr.events[0].number);
      EXPECT_EQ(c.requestedMode, chr.events[0].mode);
      EXPECT_EQ(1, chr.events[0].flag);
    }
    const bool ran = c.code == kCmResultDone;
    ASSERT_EQ(ran ? 1u : 0u, object.runs.size());
    if (ran) {
      EXPECT_EQ(&chr, object.runs[0]);
      EXPECT_EQ(std::vector<uint32_t>{chr.getKey()}, object.keys);
    }
  }
}

// ---- Attack effects ---------------------------------------------------------------------

// An attack object that answers a fixed facing.
class AngleSource final : public CAtkObjStub {
public:
  explicit AngleSource(float yaw) : m_yaw(yaw) {}
  float getAngle() const override { return m_yaw; }

private:
  float m_yaw;
};

CmAttackEffectSource sourceWithEffects(int32_t count) {
  CmAttackEffectSource source;
  source.position = float4{12.0f, 1.0f, 4.0f, 0.0f};
  source.voiceIds[0] = 40;
  source.voiceIds[1] = 0;
  source.skillId = 500;
  source.subEffectCount = count;
  for (int32_t i = 0; i < count; ++i) {
    CmAttackEffectSource::SubEffect& e = source.subEffects[i];
    e.id = static_cast<int16_t>(100 + i);
    e.kind = 0;
    e.vectors[0] = float4{static_cast<float>(i), 0.5f, -1.0f, 0.0f};
    e.vectors[1] = float4{0.0f, 2.0f, static_cast<float>(i), 0.0f};
    e.scale = 1.5f;
    e.bytes[0] = static_cast<uint8_t>(i);
    e.bytes[1] = 7;
  }
  return source;
}

TEST(ChrCmApplyAttackEffects, WrittenRecordPlaysBackAtTheCopy) {
  CSkillDataRegistry registry;
  CSkillDataScope scope(&registry);
  SkillRecord().flags(0x40).addTo(registry, 500);
  ReplayChr sender;
  CmAttackEffectSource source = sourceWithEffects(3);
  source.subEffects[1].kind = 2; // skipped with variant clear
  const AngleSource angle(kPi / 2.0f);
  uint8_t record[kAttackEffectRecordMax] = {};
  const int32_t length = writeAttackEffects(sender, record, source, &angle, false, 1);
  ASSERT_EQ(kAttackEffectHeader + 2 * kAttackEffectEntrySize, length);
  EXPECT_EQ(40, get<int16_t>(record, 6));
  const uint16_t facing = get<uint16_t>(record, 8);
  EXPECT_EQ(90, facing & 0x3FFF);
  EXPECT_EQ(3, facing >> 14); // kindBits 1 | 2, bit 15 kept by skill flag bit 6

  ReplayChr copy;
  EXPECT_EQ(2, playAttackEffects(copy, record, length));
  ASSERT_EQ(3u, copy.spawns.size()); // two entries and the default burst of bit 14
  const float4 base{12.0f, 1.0f, 4.0f, 0.0f};
  expectNear(base, copy.spawns[0].base);
  EXPECT_EQ(100, copy.spawns[0].id);
  EXPECT_EQ(102, copy.spawns[1].id);
  expectNear(float4{2.0f, 0.5f, -1.0f, 0.0f}, copy.spawns[1].vectors[0]);
  expectNear(float4{0.0f, 2.0f, 2.0f, 0.0f}, copy.spawns[1].vectors[1]);
  EXPECT_EQ(1.5f, copy.spawns[1].scale);
  EXPECT_EQ(2, copy.spawns[1].bytes[0]);
  EXPECT_EQ(90, copy.spawns[1].facingDegrees);
  EXPECT_TRUE(copy.spawns[1].flag15);
  EXPECT_EQ(kAttackEffectDefaultId, copy.spawns[2].id);
  ASSERT_EQ(2u, copy.voices.size());
  EXPECT_EQ(40, copy.voices[0].id);
  expectNear(base, copy.voices[0].at);
  EXPECT_EQ(kAttackEffectDefaultVoice, copy.voices[1].id);
}

TEST(ChrCmApplyAttackEffects, VoiceIdRulesAndBit15) {
  CSkillDataRegistry registry;
  CSkillDataScope scope(&registry);
  SkillRecord().flags(0).addTo(registry, 500);
  struct Case {
    bool variant;
    int16_t first, second;
    int16_t expected; // the record held 77 before
  };
  const Case cases[] = {{true, 40, 12, 12}, {true, 40, 0, 40}, {true, -3, 0, 0},  {true, 40, -1, 77},
                        {false, 40, 12, 40}, {false, -1, 12, 77}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first * 100 + c.second);
    ReplayChr chr;
    CmAttackEffectSource source = sourceWithEffects(0);
    source.voiceIds[0] = c.first;
    source.voiceIds[1] = c.second;
    uint8_t record[kAttackEffectRecordMax] = {};
    const int16_t before = 77;
    std::memcpy(record + 6, &before, 2);
    EXPECT_EQ(kAttackEffectHeader, writeAttackEffects(chr, record, source, nullptr, c.variant, 0));
    EXPECT_EQ(c.expected, get<int16_t>(record, 6));
    // No angle source: facing 0; bits 14-15 = 2, bit 15 cleared without flag bit 6.
    EXPECT_EQ(0, get<uint16_t>(record, 8));
  }
}

TEST(ChrCmApplyAttackEffects, ReceivedLengthBoundsTheEntries) {
  struct Case {
    int32_t length;
    int32_t played;
  };
  const Case cases[] = {{0, 0}, {9, 0}, {10, 0}, {27, 0}, {28, 1}, {46, 2}, {100, 5}, {160, 5}};
  std::vector<uint8_t> record(200, 0);
  put<int16_t>(record, 6, -1);
  for (int32_t i = 0; i < 8; ++i)
    put<int16_t>(record, 10 + 18 * i + 14, static_cast<int16_t>(i));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    ReplayChr chr;
    EXPECT_EQ(c.played, playAttackEffects(chr, record.data(), c.length));
    EXPECT_EQ(static_cast<size_t>(c.played), chr.spawns.size());
    EXPECT_TRUE(chr.voices.empty());
  }
}

TEST(ChrCmApplyAttackEffects, NonFinitePositionPlaysNothing) {
  for (const uint16_t bad : {kHalfNaN, kHalfInf}) {
    std::vector<uint8_t> record(28, 0);
    put<uint16_t>(record, 2, bad);
    put<uint16_t>(record, 8, 0x4000);
    ReplayChr chr;
    EXPECT_EQ(0, playAttackEffects(chr, record.data(), 28));
    EXPECT_TRUE(chr.spawns.empty());
    EXPECT_TRUE(chr.voices.empty());
  }
}

// ---- Hate transfer -------------------------------------------------------------------------

// A hate table of count entries of holder toward plain characters.
struct HateTable {
  HateTable(CHateManager& hate, const CChrBase* holder, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
      targets.push_back(std::make_unique<ReplayChr>(static_cast<uint32_t>(0x01000000u * (i + 1))));
      hate.setHate(holder, targets.back().get(), static_cast<float>(i + 1));
    }
  }
  std::vector<std::unique_ptr<ReplayChr>> targets;
};

TEST(ChrCmApplyHate, CollectWrapsItsCursor) {
  CHateManager hate;
  CHateManager::install(&hate);
  ReplayChr holder;
  struct Case {
    int32_t entries;
    int32_t capacity;
    int32_t cursor;
    std::vector<int32_t> taken;
    int32_t cursorAfter;
  };
  const Case cases[] = {
      {50, 8, 47, {47, 48, 49, 0, 1, 2, 3, 4}, 5},
      {3, 8, 2, {2, 0, 1}, 2},
      {3, 8, 0, {0, 1, 2}, 0},
      {3, 2, 1, {1, 2}, 3},
      {0, 8, 0, {}, 0},
      {5, 8, 60, {0, 1, 2, 3, 4}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entries * 100 + c.cursor);
    hate.clear();
    const HateTable table(hate, &holder, c.entries);
    HateTransferEntry list[8] = {};
    int32_t cursor = c.cursor;
    const int32_t n = collectHateEntries(&holder, list, c.capacity, &cursor);
    ASSERT_EQ(static_cast<int32_t>(c.taken.size()), n);
    for (int32_t i = 0; i < n; ++i)
      EXPECT_EQ(table.targets[static_cast<size_t>(c.taken[static_cast<size_t>(i)])]->getKey(), list[i].key);
    EXPECT_EQ(c.cursorAfter, cursor);
  }
  CHateManager::install(nullptr);
}

TEST_F(ChrCmApplyWorld, ApplyQueuesLinksOfResolvedKeysUntilTheTableIsFull) {
  CTestChr& wolf = *scene->get("wolf");
  HateTransferEntry entries[12] = {};
  for (int32_t i = 0; i < 12; ++i) {
    entries[i].key = i == 1 ? 0x0BAD0000u : keyOf(i % 2 == 0 ? "player" : "bear");
    entries[i].placement = kHere;
    entries[i].values[0] = floatToHalfBits(static_cast<float>(i) + 0.5f);
    entries[i].bytes[0] = static_cast<uint8_t>(i);
  }
  EXPECT_EQ(2, applyHateEntries(&wolf, entries, 3));
  HATE_REQUEST links[10];
  ASSERT_EQ(2, hate.copyPendingLinks(links, 10));
  EXPECT_EQ(&wolf, links[0].first.handle.get());
  EXPECT_EQ(wolf.getKey(), links[0].first.key.value);
  EXPECT_EQ(scene->get("player"), links[0].second.handle.get());
  EXPECT_EQ(0.5f, links[0].values[0]);
  EXPECT_EQ(scene->get("player"), links[1].second.handle.get());
  EXPECT_EQ(2.5f, links[1].values[0]);
  EXPECT_EQ(2, links[1].byteValue);
  // Eight more fill the table of ten; the rest are dropped.
  EXPECT_EQ(8, applyHateEntries(&wolf, entries + 2, 10));
  EXPECT_EQ(10, hate.pendingLinkCount());
  EXPECT_EQ(0, applyHateEntries(&wolf, entries, 1));
}

TEST_F(ChrCmApplyWorld, LinksFromSeveralThreadsStopAtTen) {
  CTestChr& wolf = *scene->get("wolf");
  HateTransferEntry entries[6] = {};
  for (HateTransferEntry& entry : entries) {
    entry.key = keyOf("player");
    entry.placement = kHere;
  }
  std::atomic<int32_t> queued{0};
  std::vector<std::thread> threads;
  for (int32_t t = 0; t < 4; ++t)
    threads.emplace_back([&] { queued += applyHateEntries(&wolf, entries, 6); });
  for (std::thread& thread : threads)
    thread.join();
  EXPECT_EQ(10, queued.load());
  EXPECT_EQ(10, hate.pendingLinkCount());
}

TEST(ChrCmApplyHate, EmptyLinkHasNoHandles) {
  HATE_REQUEST link;
  link.first.key.value = 5;
  initHateLink(&link);
  EXPECT_TRUE(link.first.handle.isEmpty());
  EXPECT_TRUE(link.second.handle.isEmpty());
  EXPECT_EQ(-1, link.first.handle.serial.value);
  EXPECT_EQ(0u, link.first.key.value);
  EXPECT_EQ(0u, link.second.key.value);
}

// ---- Member arrival ------------------------------------------------------------------------

TEST(ChrCmApplyArrival, HostMarksAndAGuestLeavesOnceTheWaitRunsOut) {
  struct Case {
    const char* name;
    int32_t local;
    int32_t platform;
    float step;
    int32_t framesToTimeOut; // ticks of step
    bool leaves;
  };
  const Case cases[] = {
      {"guest, platform 3", 1, 3, 100.0f, 108, true},
      {"guest, platform 2", 1, 2, 100.0f, 144, true},
      {"host", 0, 3, 100.0f, 108, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CoopFixture coop(c.local, 0b0011);
    coop.state.platformValue = c.platform;
    coop.apply();
    const ScopedFrameStep step(c.step);
    const int32_t member = c.local == 0 ? 1 : 0;
    for (int32_t i = 1; i < c.framesToTimeOut; ++i)
      ASSERT_FALSE(tickMemberArrivalTimeout(member)) << i;
    EXPECT_EQ(0, coop.share().peerRecord(member)->flags() & CmPeerRecord::kWaitTimedOut);
    EXPECT_TRUE(tickMemberArrivalTimeout(member));
    EXPECT_NE(0, coop.share().peerRecord(member)->flags() & CmPeerRecord::kWaitTimedOut);
    const CoopSessionState& state = coopSessionState();
    EXPECT_EQ(c.leaves ? 1 : 0, state.leaves);
    EXPECT_EQ(c.leaves ? kMemberArrivalLeaveReason : -1, state.leaveReason);
    EXPECT_EQ(c.leaves ? 1 : 0, state.transferAborts);
    EXPECT_EQ(c.leaves ? 0 : 1, state.joinByte);
    // Marked: later frames change nothing.
    EXPECT_FALSE(tickMemberArrivalTimeout(member));
    EXPECT_EQ(c.leaves ? 1 : 0, coopSessionState().leaves);
  }
}

TEST(ChrCmApplyArrival, NegativeStepWaitsAndOfflineNonHostLeaves) {
  CoopFixture offline;
  offline.state.cachedOwnIndex = 1;
  offline.state.cachedHostIndex = 0;
  offline.state.sessionObject = false;
  offline.apply();
  {
    const ScopedFrameStep back(-5.0f);
    EXPECT_FALSE(tickMemberArrivalTimeout(0));
    EXPECT_EQ(0.0f, *offline.share().memberWaitTimer(0));
  }
  const ScopedFrameStep step(10800.0f);
  EXPECT_TRUE(tickMemberArrivalTimeout(0));
  EXPECT_EQ(1, coopSessionState().leaves);
  EXPECT_EQ(1, coopSessionState().transferAborts);
  EXPECT_FALSE(tickMemberArrivalTimeout(4));
}

// ---- Member-profile blocks ---------------------------------------------------------------

TEST(ChrCmApplyProfileBlocks, BlockAWords) {
  std::vector<uint8_t> block(kCharaProfileBlockASize, 0xCC);
  initCharaProfileBlockA(block.data());
  EXPECT_EQ(1, get<uint16_t>(block.data(), 2));
  EXPECT_EQ(0u, get<uint32_t>(block.data(), 4));
  uint8_t empty[kPartEntryRecordSize] = {};
  preparePartEntryRecord(empty);
  for (int32_t i = 0; i < 4; ++i)
    EXPECT_EQ(0, std::memcmp(empty, block.data() + 22 + 20 * i, sizeof empty)) << i;
  for (const size_t at : {136u, 144u, 152u})
    EXPECT_EQ(-1, get<int64_t>(block.data(), at));
  EXPECT_EQ(0, get<int64_t>(block.data(), 160));
  EXPECT_EQ(0, get<int64_t>(block.data(), 168));
  EXPECT_EQ(0u, get<uint32_t>(block.data(), 176));
  EXPECT_EQ(0x0FFFFFFFu, get<uint32_t>(block.data(), 180));
}

TEST(ChrCmApplyProfileBlocks, BlockBWordsAndItsFiveEmptyItemRecords) {
  std::vector<uint8_t> block(kCharaProfileBlockBSize, 0xCC);
  initCharaProfileBlockB(block.data());
  const uint8_t* b = block.data();
  EXPECT_EQ(0u, get<uint64_t>(b, 0));
  EXPECT_EQ(0u, get<uint32_t>(b, 8));
  EXPECT_EQ(0x10000u, get<uint32_t>(b, 12));
  EXPECT_EQ(0xFF01u, get<uint32_t>(b, 16));
  EXPECT_EQ(1, get<uint16_t>(b, 22));
  EXPECT_EQ(0u, get<uint32_t>(b, 24));
  uint8_t empty[kPartEntryRecordSize] = {};
  preparePartEntryRecord(empty);
  for (int32_t i = 0; i < 4; ++i)
    EXPECT_EQ(0, std::memcmp(empty, b + 42 + 20 * i, sizeof empty)) << i;
  for (const size_t at : {156u, 164u, 172u})
    EXPECT_EQ(-1, get<int64_t>(b, at));
  EXPECT_EQ(0, get<int64_t>(b, 180));
  EXPECT_EQ(0, get<int64_t>(b, 188));
  EXPECT_EQ(0u, get<uint32_t>(b, 196));
  // Each item record word by word: u16 0, u16 0, u64 0, 64 zero bytes,
  // u32 0xFFFF, u32 0xFFFF0000, u64 0xFFFF, u16 0, two zero bytes.
  for (int32_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const uint8_t* item = b + 200 + 96 * i;
    EXPECT_EQ(0, get<uint16_t>(item, 0));
    EXPECT_EQ(0, get<uint16_t>(item, 2));
    EXPECT_EQ(0u, get<uint64_t>(item, 4));
    for (int32_t k = 12; k < 76; ++k)
      EXPECT_EQ(0, item[k]) << k;
    EXPECT_EQ(0xFFFFu, get<uint32_t>(item, 76));
    EXPECT_EQ(0xFFFF0000u, get<uint32_t>(item, 80));
    EXPECT_EQ(0xFFFFu, get<uint64_t>(item, 84));
    EXPECT_EQ(0, get<uint16_t>(item, 92));
    EXPECT_EQ(0, item[94]);
    EXPECT_EQ(0, item[95]);
  }
}

} // namespace
