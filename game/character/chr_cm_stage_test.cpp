// Staged state commands and the late-phase flush of the player's and party's
// characters: what each staged sub-kind sends, latest wins within a frame,
// the action record read from the character at flush time, the buff windows
// and their list rotation, the hit-event queue, and nothing offline.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "game/battle/frame_slice.h"
#include "game/character/chr_controller.h"
#include "game/character/chr_enemy_cm.h"
#include "game/character/chr_obase_cm.h"
#include "game/character/chr_player_cm.h"
#include "game/character/chr_spawner.h"
#include "game/character/chr_step_cmd.h"
#include "game/event/script_globals.h"
#include "game/online/cm_utils.h"
#include "game/online/testsupport/coop_fixture.h"

namespace {

constexpr uint32_t chrKey(int32_t owner, uint16_t id) { return static_cast<uint32_t>(owner) | uint32_t{id} << 16; }

template <class T>
T at(const std::vector<uint8_t>& bytes, size_t offset) {
  T v;
  std::memcpy(&v, bytes.data() + offset, sizeof v);
  return v;
}

// A request the character handed to its command object: id, mode, extra
// flag and the payload record's bytes (header and data, by its length word;
// command 51 carries its length in byte 1).
struct SentRequest {
  uint8_t id;
  uint8_t mode;
  uint8_t extra;
  std::vector<uint8_t> payload;
};

uint32_t s_counter = 0;

// A source character in a session (member 1 of 0 and 1) whose command
// object records every request.
class StageTest : public ::testing::Test {
protected:
  void SetUp() override {
    s_self = this;
    ChrCmCmdObjHooks hooks;
    hooks.send = [](CChrBaseCm&, const CmCmdRequest& request, const CmCmdArgTag&) {
      SentRequest r{request.id, request.mode, request.extraFlag, {}};
      if (request.payload != nullptr) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(request.payload);
        const uint32_t length = request.id == 51 ? bytes[1] : request.payload->length;
        r.payload.assign(bytes, bytes + length);
      }
      s_self->sent.push_back(r);
      return true;
    };
    m_previous = CChrBaseCm::setCmCmdObjHooks(hooks);
    setFrameCounterSource([] { return s_counter; });
    s_counter = 0;
    coop = std::make_unique<CoopFixture>(1, 0b011);
    chr = std::make_unique<CChrBaseCm>();
    chr->setKeyDefault(chrKey(1, 2));
    chr->controller = &player;
  }
  void TearDown() override {
    chr->controller = nullptr;
    chr.reset();
    coop.reset();
    setFrameCounterSource(nullptr);
    CChrBaseCm::setCmCmdObjHooks(m_previous);
    s_self = nullptr;
  }

  static StageTest* s_self;
  ChrCmCmdObjHooks m_previous;
  CChrControllerBase player{CChrControllerBase::kKindPlayer};
  std::unique_ptr<CoopFixture> coop;
  std::unique_ptr<CChrBaseCm> chr;
  std::vector<SentRequest> sent;
};
StageTest* StageTest::s_self = nullptr;

TEST_F(StageTest, EachStagedSubKindAndWhatTheFlushSends) {
  struct Case {
    const char* name;
    uint8_t staged;
    std::vector<uint8_t> data;
    int32_t sentKind; // -1: nothing sent
    uint16_t length;  // payload length word
    uint8_t extra;
    std::vector<uint8_t> head; // leading data bytes sent
  };
  const std::vector<uint8_t> step = {0x34, 0x12, 7, 0, 9, 9};
  const Case cases[] = {
      {"action 1 goes as 2", 1, std::vector<uint8_t>(24, 0), 2, 32, 0, {}},
      {"action 2", 2, std::vector<uint8_t>(24, 0), 2, 32, 0, {}},
      {"knock-off 17", 17, std::vector<uint8_t>(24, 0), 17, 32, 0, {}},
      {"second form 18", 18, std::vector<uint8_t>(24, 0), 18, 32, 0, {}},
      {"holy select 7", 7, {5, 6}, 7, 5, 0, {5}},
      {"holy charge 8", 8, {3, 2, 1}, 8, 6, 0, {3, 2}},
      {"holy charge 9", 9, {3, 4}, 9, 6, 0, {3, 4}},
      {"holy state 10", 10, {1, 2}, 10, 6, 0, {1, 2}},
      {"step 11", 11, step, 11, 8, 0, {0x34, 0x12, 7, 0}},
      {"step to 12", 12, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 12, 12, 0, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"calling 16", 16, {0}, 16, 5, 0, {0}},
      {"resync 20", 20, {1}, 20, 5, 0, {1}},
      {"short 8 is zero-filled", 8, {3}, 8, 6, 0, {3, 0}},
      {"3 is only dropped", 3, {1, 2}, -1, 0, 0, {}},
      {"13 is only dropped", 13, {1, 2}, -1, 0, 0, {}},
      {"6 is only dropped", 6, {}, -1, 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sent.clear();
    ASSERT_TRUE(chr->stageState(c.staged, c.data.data(), static_cast<uint32_t>(c.data.size())));
    chr->flushStagedState();
    EXPECT_TRUE(chr->stateQueue().isEmpty());
    if (c.sentKind < 0) {
      EXPECT_TRUE(sent.empty());
      continue;
    }
    ASSERT_EQ(sent.size(), 1u);
    const SentRequest& r = sent[0];
    EXPECT_EQ(r.id, 4);
    EXPECT_EQ(r.mode, kCmModeFixedKept);
    EXPECT_EQ(r.extra, c.extra);
    ASSERT_EQ(r.payload.size(), c.length);
    EXPECT_EQ(r.payload[0], c.sentKind);
    EXPECT_EQ(r.payload[1], 0);
    for (size_t i = 0; i < c.head.size(); ++i)
      EXPECT_EQ(r.payload[4 + i], c.head[i]) << "data byte " << i;
  }
}

TEST_F(StageTest, SubKind19MasksItsKeys) {
  uint8_t data[20] = {};
  const uint16_t id = 0x0102;
  const uint32_t keyA = 0x0002FF01u, keyB = 0x0003C702u, a = 0xAABBCCDDu, b = 0x11223344u;
  std::memcpy(data, &id, 2);
  std::memcpy(data + 4, &keyA, 4);
  std::memcpy(data + 8, &a, 4);
  std::memcpy(data + 12, &keyB, 4);
  std::memcpy(data + 16, &b, 4);
  ASSERT_TRUE(chr->stageState(19, data, sizeof data));
  chr->flushStagedState();
  ASSERT_EQ(sent.size(), 1u);
  const std::vector<uint8_t>& p = sent[0].payload;
  ASSERT_EQ(p.size(), 24u);
  EXPECT_EQ(at<uint16_t>(p, 4), id);
  EXPECT_EQ(at<uint32_t>(p, 8), 0x0002C001u);
  EXPECT_EQ(at<uint32_t>(p, 12), a);
  EXPECT_EQ(at<uint32_t>(p, 16), 0x0003C002u);
  EXPECT_EQ(at<uint32_t>(p, 20), b);
}

TEST_F(StageTest, PositionSyncReadsTheCharacterAtFlushTime) {
  ASSERT_TRUE(chr->stageState(21, nullptr, 0));
  chr->position = float4{1.0f, 2.0f, -3.0f, 1.0f};
  chr->yaw = 1.0f; // 57.29 degrees
  chr->flushStagedState();
  ASSERT_EQ(sent.size(), 1u);
  const std::vector<uint8_t>& p = sent[0].payload;
  ASSERT_EQ(p.size(), 12u);
  EXPECT_EQ(sent[0].extra, 1);
  EXPECT_EQ(at<uint16_t>(p, 4), 0x3C00);  // 1.0
  EXPECT_EQ(at<uint16_t>(p, 6), 0x4000);  // 2.0
  EXPECT_EQ(at<uint16_t>(p, 8), 0xC200);  // -3.0
  EXPECT_EQ(at<int16_t>(p, 10), 57);
}

TEST_F(StageTest, ActionRecordAsSent) {
  chr->position = float4{0.5f, 0.0f, 0.0f, 1.0f};
  chr->yaw = -0.5f; // -28.6 degrees
  // Staged: mark 1, then staged flags and byte 3 rewritten to test the reductions.
  ASSERT_TRUE(chr->stageActionState(0x0203, 0x44, 1, 0x55, 1));
  CCmCmdNode* node = chr->stateQueue().front();
  uint8_t* data = node->payload + 20;
  EXPECT_EQ(data[2], 0x40); // mark << 6, not in battle
  EXPECT_EQ(at<uint32_t>(std::vector<uint8_t>(data, data + 24), 8), 0x4FFFFFFEu);
  data[2] = 0xFF;
  data[3] = 200;
  const uint32_t key = 0x0005FF02u;
  std::memcpy(data + 4, &key, 4);
  // The character moves before the late phase: the record carries where it is then.
  chr->position = float4{2.0f, 0.0f, 0.0f, 1.0f};
  chr->flushStagedState();
  ASSERT_EQ(sent.size(), 1u);
  const std::vector<uint8_t> p = sent[0].payload;
  ASSERT_EQ(p.size(), 32u);
  EXPECT_EQ(p[0], 2);
  EXPECT_EQ(at<uint16_t>(p, 4), 0x0203);
  EXPECT_EQ(p[6], 0x78 | 3); // flags & 0x78, | min(flags & 3, 3), no battle
  EXPECT_EQ(p[7], 64);       // byte 3 at most 64
  EXPECT_EQ(at<uint32_t>(p, 8), 0x0005C002u);
  EXPECT_EQ(at<uint32_t>(p, 12), 0x4FFFFFFEu);
  EXPECT_EQ(at<uint16_t>(p, 16), 0x4000); // x = 2.0 now
  EXPECT_EQ(at<int16_t>(p, 22), -28);
  EXPECT_EQ(p[4 + 25], 0x44);
  EXPECT_EQ(p[4 + 26], 0x55);
  EXPECT_EQ(p[4 + 27], 0);
}

TEST_F(StageTest, TheLastStagingOfAFrameWins) {
  const uint8_t holy[2] = {2, 3};
  ASSERT_TRUE(chr->stageState(8, holy, sizeof holy));
  const uint8_t calling = 0;
  ASSERT_TRUE(chr->stageState(16, &calling, 1));
  EXPECT_EQ(chr->stateQueue().getCount(), 1u);
  chr->flushStagedState();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].payload[0], 16);
}

TEST_F(StageTest, NothingIsStagedOrSyncedOffline) {
  coop.reset();
  coop = std::make_unique<CoopFixture>();
  EXPECT_FALSE(chr->isSyncSource());
  EXPECT_FALSE(chr->stageActionState(1, 0, 1, 0, 1));
  const uint8_t calling = 0;
  EXPECT_FALSE(chr->stageState(16, &calling, 1));
  EXPECT_TRUE(chr->stateQueue().isEmpty());
  EXPECT_EQ(chr->stageHitEvent(1, chr.get(), nullptr, 5, true), kCmResultNoSession);
  chr->managerIndex = 16;
  s_counter = 0;
  chr->syncBuffsPeriodically();
  chr->updateLate();
  EXPECT_TRUE(sent.empty());
}

TEST_F(StageTest, BuffWindowsAndListRotation) {
  struct Case {
    const char* name;
    int16_t listIndex;
    uint32_t counter;
    int32_t sentKind; // -1: nothing
  };
  const Case cases[] = {
      {"index 16, window 0, cycle 0", 16, 0, 1},
      {"index 16, tick 1: not its window", 16, 1, -1},
      {"index 16, cycle 1: list 2", 16, 127, 2},
      {"index 16, cycle 2: compact list 0", 16, 254, 3},
      {"index 16, cycle 3: list 1 again", 16, 381, 1},
      {"index 15, window 124", 15, 124, 1},
      {"index 15, tick 0: not its window", 15, 0, -1},
      {"index 17, window 4", 17, 4, 1},
      {"index 48 wraps to window 0", 48, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sent.clear();
    chr->managerIndex = c.listIndex;
    s_counter = c.counter;
    chr->syncBuffsPeriodically();
    if (c.sentKind < 0) {
      EXPECT_TRUE(sent.empty());
      continue;
    }
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, 69);
    EXPECT_EQ(sent[0].mode, kCmModeFluidOnce);
    EXPECT_EQ(sent[0].payload[0], c.sentKind);
  }
}

TEST_F(StageTest, NineHitEventsLoseTheFirstAndLeaveOnePerWindow) {
  CChrBaseCm target;
  target.setKeyDefault(0x0007FF00u); // owner 0, flag byte 0xFF, chara id 7
  for (uint16_t i = 0; i < 9; ++i)
    ASSERT_EQ(chr->stageHitEvent(0x0000000200000001ull, nullptr, &target, static_cast<uint16_t>(100 + i), true), 0);
  EXPECT_EQ(chr->hitQueue().getCount(), 8u);
  chr->managerIndex = 16;
  std::vector<uint16_t> skills;
  for (uint32_t window = 0; window < 10; ++window) {
    sent.clear();
    s_counter = window * 127;
    chr->syncBuffsPeriodically();
    for (const SentRequest& r : sent) {
      if (r.id != 51)
        continue;
      ASSERT_EQ(r.payload.size(), 24u);
      EXPECT_EQ(r.mode, kCmModeFixedOnce);
      EXPECT_EQ(r.payload[0], 1);
      EXPECT_EQ(r.payload[2], 1);
      EXPECT_EQ(at<uint32_t>(r.payload, 12), 0x0007C000u);
      skills.push_back(at<uint16_t>(r.payload, 20));
    }
  }
  const std::vector<uint16_t> expected = {101, 102, 103, 104, 105, 106, 107, 108};
  EXPECT_EQ(skills, expected);
}

TEST_F(StageTest, HitEventWithoutATargetIsRefused) {
  EXPECT_EQ(chr->stageHitEvent(1, nullptr, nullptr, 5, false), kCmResultBadRequest);
  EXPECT_TRUE(chr->hitQueue().isEmpty());
}

TEST_F(StageTest, StoredHitEventKinds) {
  struct Case {
    const char* name;
    std::vector<uint8_t> record; // the stored payload record
    int32_t sentLength;          // -1: nothing
  };
  const Case cases[] = {
      {"kind 2", {2, 16, 1, 0, 0x02, 0xFF, 7, 0, 1, 2, 3, 4, 9, 8}, 16},
      {"kind 3", {3, 6, 0, 0, 0x21, 0x43}, 6},
      {"kind 3 too short", {3, 6, 0, 0, 0x21}, -1},
      {"kind 4 is dropped", {4, 6, 0, 0, 1, 1}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sent.clear();
    std::vector<uint8_t> bytes(16, 0);
    bytes[0] = 51;
    bytes.insert(bytes.end(), c.record.begin(), c.record.end());
    chr->hitQueue().pushSlot()->setPayload(bytes.data(), static_cast<uint32_t>(bytes.size()), kCmTargetOthers);
    chr->flushHitEvent();
    EXPECT_TRUE(chr->hitQueue().isEmpty());
    if (c.sentLength < 0) {
      EXPECT_TRUE(sent.empty());
      continue;
    }
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(static_cast<int32_t>(sent[0].payload.size()), c.sentLength);
    EXPECT_EQ(sent[0].payload[2], c.record[2] & 1);
    if (c.record[0] == 2) {
      EXPECT_EQ(at<uint32_t>(sent[0].payload, 4), 0x0007C002u);
    }
  }
}

TEST_F(StageTest, ResetCallingStatusStagesSubKind16) {
  if (!chr->CChrBase::resetCallingStatus())
    GTEST_SKIP() << "the calling status refuses the reset here";
  sent.clear();
  chr->stateQueue().clear();
  ASSERT_TRUE(chr->resetCallingStatus());
  chr->flushStagedState();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].payload[0], 16);
}

TEST(StageSpawner, ClassOfEachRequest) {
  enum Class { kPlain, kPlayer, kOther, kEnemy };
  struct Case {
    const char* name;
    uint32_t key;
    uint8_t controllerKind;
    Class made;
  };
  // This machine is member 1.
  const Case cases[] = {
      {"member key of this machine: player or party", 0x00028001u, 0xFF, kPlayer},
      {"member key of another member", 0x00028000u, 0xFF, kOther},
      {"other-player controller", 0x00020001u, 8, kOther},
      {"no member flag", 0x00020001u, 0xFF, kPlain},
      {"enemy chara id", 0x4E218001u, 0xFF, kEnemy},
  };
  CoopFixture coop(1, 0b011);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CChrCreateInfo info;
    info.key = c.key;
    info.controllerKind = c.controllerKind;
    std::unique_ptr<CChrBase> made(CChrSpawner::makeChr(info));
    ASSERT_NE(made, nullptr);
    const Class got = dynamic_cast<CChrBaseCm*>(made.get()) != nullptr     ? kPlayer
                      : dynamic_cast<CChrObaseCm*>(made.get()) != nullptr  ? kOther
                      : dynamic_cast<CChrEnemyCm*>(made.get()) != nullptr  ? kEnemy
                                                                           : kPlain;
    EXPECT_EQ(got, c.made);
  }
}

} // namespace

namespace {

TEST_F(StageTest, StepsStageTheirRecords) {
  CCmEnemyStepCmdTechStep step;
  step.facing = 0x3C00; // 1.0 radian: 57 degrees
  step.flagByte = 0xA8;
  chr->sendCoopHookI(step);
  chr->flushStagedState();
  CCmEnemyStepCmdTechStepTarget to;
  to.target[0] = 0x4000;
  to.target[1] = 0x3C00;
  to.target[2] = 0xC200;
  to.flagByte = 0x24;
  chr->sendCoopHookJ(to);
  chr->flushStagedState();
  ASSERT_EQ(sent.size(), 2u);
  const std::vector<uint8_t> stepSent = {11, 0, 8, 0, 57, 0, 0xA8, 0};
  const std::vector<uint8_t> toSent = {12, 0, 12, 0, 0x00, 0x40, 0x00, 0x3C, 0x00, 0xC2, 0x24, 0};
  EXPECT_EQ(sent[0].payload, stepSent);
  EXPECT_EQ(sent[1].payload, toSent);
}

TEST_F(StageTest, PositionSyncWaitsWhileSharedByte3HasBit2) {
  // A guest reads the host's copy of the script work bytes, the host its own.
  struct Case {
    const char* name;
    int32_t localIndex;
    uint8_t ownByte3;
    uint8_t hostByte3;
    bool staged;
  };
  const Case cases[] = {
      {"guest, host's copy bit 2", 1, 0, 4, false},
      {"guest, only its own bit 2", 1, 4, 0, true},
      {"host, its own bit 2", 0, 4, 0, false},
      {"host, clear", 0, 0, 4, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto host = std::make_unique<CoopHostCopy>();
    host->scriptWork[3] = c.hostByte3;
    coop.reset();
    coop = std::make_unique<CoopFixture>(c.localIndex, 0b011);
    coop->state.hostCopy = c.localIndex != 0 ? host.get() : nullptr;
    coop->apply();
    setScriptWorkByte(3, c.ownByte3);
    chr->stateQueue().clear();
    EXPECT_EQ(chr->stagePositionSync(), 0);
    EXPECT_EQ(chr->stateQueue().getCount(), c.staged ? 1u : 0u);
    setScriptWorkByte(3, 0);
    coop.reset();
  }
}

TEST(StageMainState, HeldCountsAsLocal) {
  struct Case {
    const char* name;
    bool held;
    int32_t kind; // -1: no controller
    bool session;
    uint8_t byte44;
    bool local;
  };
  const Case cases[] = {
      {"not held", false, CChrControllerBase::kKindPlayer, true, 0, false},
      {"player input in a session", true, CChrControllerBase::kKindPlayer, true, 0, true},
      {"player input offline", true, CChrControllerBase::kKindPlayer, false, 0, false},
      {"player input offline, byte 44 bit 0", true, CChrControllerBase::kKindPlayer, false, 1, true},
      {"NPC controller in a session", true, CChrControllerBase::kKindNpc, true, 1, false},
      {"no controller", true, -1, true, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<CoopFixture> coop =
        c.session ? std::make_unique<CoopFixture>(0, 0b011) : std::make_unique<CoopFixture>();
    setScriptWorkByte(44, c.byte44);
    CChrControllerBase controller(c.kind < 0 ? 0 : c.kind);
    CChrBaseCm chr;
    chr.setKeyDefault(chrKey(0, 700));
    chr.controller = c.kind < 0 ? nullptr : &controller;
    chr.mainStatus.current = c.held ? StatusSet::make(7, 8) : StatusSet::make(0, 0);
    EXPECT_EQ(chr.isMainStateHeldLocal(), c.local);
    chr.controller = nullptr;
    setScriptWorkByte(44, 0);
  }
}

} // namespace

namespace {

TEST(StageLongRun, ASourceCharacterStagingEveryFrameKeepsThePoolFull) {
  // An action staged and flushed every frame goes out in the kept mode 1;
  // well past the pool size every frame still sends and the pool ends full.
  CoopFixture coop(1, 0b011);
  CCmCmdManager& manager = coop.manager();
  CChrControllerBase player{CChrControllerBase::kKindPlayer};
  CChrBaseCm chr;
  chr.setKeyDefault(chrKey(1, 2));
  chr.controller = &player;
  const std::vector<uint8_t> record(24, 0);
  for (int32_t frame = 0; frame < 3000; ++frame) {
    ASSERT_TRUE(chr.stageState(2, record.data(), static_cast<uint32_t>(record.size())));
    chr.flushStagedState();
    manager.runPass();
    ASSERT_EQ(static_cast<size_t>(frame + 1), coop.wire.packets.size()) << "frame " << frame;
  }
  EXPECT_EQ(CCmCmdManager::kFixedPoolSize, manager.freeFixedCount());
  chr.controller = nullptr;
}

} // namespace
