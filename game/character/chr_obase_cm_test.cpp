// Another member's character: the received and deferred command lists with
// their age limit, the drawing permission during story events, the fade and
// the hidden bit, the voice and sound-cue remaps, the member leader key,
// profile adoption, buff events and the received position conversion.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "game/battle/blt_services.h"
#include "game/character/chr_obase_cm.h"
#include "game/event/script_contexts.h"
#include "game/online/testsupport/coop_fixture.h"
#include "system/render/sys_fade.h"

namespace {

// A pool of fixed nodes with their home list, and a scripted applier: each
// node's code comes from the script by its command id (0 when absent); the
// applier counts its calls per node.
class ObaseListTest : public ::testing::Test {
protected:
  static constexpr int32_t kNodes = 8;

  void SetUp() override {
    s_self = this;
    m_previous = CChrObaseCm::setCmCmdApplier([](CChrObaseCm&, CCmCmdNode& node) {
      ++s_self->applied[&node];
      const auto it = s_self->codes.find(node.commandId());
      return it != s_self->codes.end() ? it->second : uint8_t{0};
    });
    for (CCmCmdFixed& node : nodes) {
      node.homeList = &home;
      home.pushBack(&node, false);
    }
  }
  void TearDown() override {
    CChrObaseCm::setCmCmdApplier(m_previous);
    s_self = nullptr;
  }

  // A node taken from the pool holding command id with a command-75 sub-record kind.
  CCmCmdNode* take(uint8_t id, uint8_t subKind = 0) {
    CCmCmdNode* node = home.front();
    home.remove(node, false);
    uint8_t bytes[20] = {};
    bytes[0] = id;
    bytes[16] = 1;
    bytes[17] = subKind;
    node->setPayload(bytes, sizeof bytes, kCmTargetNone);
    return node;
  }

  static ObaseListTest* s_self;
  CChrObaseCm::CmCmdApplier m_previous = nullptr;
  CCmCmdList home;
  CCmCmdFixed nodes[kNodes];
  std::map<int32_t, uint8_t> codes;
  std::map<const CCmCmdNode*, int32_t> applied;
};
ObaseListTest* ObaseListTest::s_self = nullptr;

TEST_F(ObaseListTest, PushTakesTheNodeAndStartsItsAge) {
  CChrObaseCm chr;
  EXPECT_FALSE(chr.pushReceivedCmCmd(nullptr));
  CCmCmdNode* node = take(40);
  node->age = 77;
  EXPECT_TRUE(chr.pushReceivedCmCmd(node));
  EXPECT_EQ(node->age, 0);
  EXPECT_EQ(node->ownerList(), &chr.receivedList());
  EXPECT_EQ(chr.receivedList().count(), 1u);
}

TEST_F(ObaseListTest, ResultsKeepOrReleaseTheNode) {
  struct Case {
    const char* name;
    uint8_t code;
    int32_t step;
    int32_t runs;
    bool kept; // still in the received list afterwards
  };
  const Case cases[] = {
      {"done at once", 0, 1, 1, false},
      {"refused is done too", 18, 1, 1, false},
      {"pending 1 stays", 1, 1, 5, true},
      {"pending 9 stays", 9, 1, 5, true},
      {"busy 26 stays", 26, 1, 5, true},
      {"pending at age 120 is tried once more", 1, 1, 121, true},
      {"pending older than 120 is dropped", 1, 1, 122, false},
      {"two steps a frame: dropped after 61 runs", 1, 2, 62, false},
      {"two steps a frame: kept after 61 runs", 1, 2, 61, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    codes[40] = c.code;
    applied.clear();
    CChrObaseCm chr;
    CCmCmdNode* node = take(40);
    chr.pushReceivedCmCmd(node);
    for (int32_t i = 0; i < c.runs; ++i)
      chr.runReceivedCmCmdsA(c.step);
    EXPECT_EQ(applied[node], c.runs);
    EXPECT_EQ(chr.receivedList().count(), c.kept ? 1u : 0u);
    EXPECT_EQ(node->ownerList() == &home, !c.kept);
    if (!c.kept) {
      EXPECT_EQ(node->size, 0u); // reset on its way home
    }
    chr.runReceivedCmCmdsB();
  }
  EXPECT_EQ(home.count(), static_cast<uint32_t>(kNodes)); // every node came back (the last through the destructor)
}

TEST_F(ObaseListTest, AgeSaturates) {
  codes[40] = 1;
  CChrObaseCm chr;
  CCmCmdNode* node = take(40);
  chr.pushReceivedCmCmd(node);
  node->age = 32760;
  // An age beyond the limit drops the node; an age at the limit after a long step saturates.
  node->age = 120;
  chr.runReceivedCmCmdsA(32767);
  EXPECT_EQ(node->age, CChrObaseCm::kAgeMax);
  EXPECT_EQ(chr.receivedList().count(), 1u);
  chr.runReceivedCmCmdsA(1);
  EXPECT_EQ(chr.receivedList().count(), 0u);
}

TEST_F(ObaseListTest, SubRecordKindsSixToElevenWaitForThePostUpdate) {
  struct Case {
    const char* name;
    uint8_t id;
    uint8_t subKind;
    bool deferred;
  };
  const Case cases[] = {
      {"75 kind 5", 75, 5, false}, {"75 kind 6", 75, 6, true},   {"75 kind 8", 75, 8, true},
      {"75 kind 11", 75, 11, true}, {"75 kind 12", 75, 12, false}, {"74 kind 8", 74, 8, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    applied.clear();
    CChrObaseCm chr;
    CCmCmdNode* node = take(c.id, c.subKind);
    chr.pushReceivedCmCmd(node);
    chr.runReceivedCmCmdsA(1);
    EXPECT_EQ(applied[node], c.deferred ? 0 : 1);
    EXPECT_EQ(chr.deferredList().count(), c.deferred ? 1u : 0u);
    chr.runReceivedCmCmdsB();
    EXPECT_EQ(applied[node], 1);
    EXPECT_EQ(node->ownerList(), &home);
  }
  {
    SCOPED_TRACE("a pending deferred command stays without ageing");
    codes[75] = 1;
    CChrObaseCm chr;
    CCmCmdNode* node = take(75, 8);
    chr.pushReceivedCmCmd(node);
    chr.runReceivedCmCmdsA(1);
    for (int32_t i = 0; i < 200; ++i)
      chr.runReceivedCmCmdsB();
    EXPECT_EQ(chr.deferredList().count(), 1u);
    EXPECT_EQ(node->age, 0);
  }
}

TEST_F(ObaseListTest, ANodeWithoutAHomeLeavesTheListWhenDone) {
  CChrObaseCm chr;
  CCmCmdFixed loose;
  const uint8_t bytes[8] = {40};
  loose.setPayload(bytes, sizeof bytes, kCmTargetNone);
  chr.pushReceivedCmCmd(&loose);
  chr.runReceivedCmCmdsA(1);
  EXPECT_EQ(chr.receivedList().count(), 0u);
  EXPECT_FALSE(loose.isLinked());
}

TEST(ObaseListThreads, CommandsPushedWhileTheListRuns) {
  // The co-op command thread pushes while the phase-2 step runs the list:
  // every command runs exactly once.
  static std::atomic<int32_t> runs{0};
  runs = 0;
  const CChrObaseCm::CmCmdApplier previous = CChrObaseCm::setCmCmdApplier([](CChrObaseCm&, CCmCmdNode&) {
    runs.fetch_add(1, std::memory_order_relaxed);
    return uint8_t{0};
  });
  constexpr int32_t kCount = 2000;
  std::vector<std::unique_ptr<CCmCmdFixed>> nodes;
  for (int32_t i = 0; i < kCount; ++i) {
    nodes.push_back(std::make_unique<CCmCmdFixed>());
    const uint8_t bytes[8] = {40};
    nodes.back()->setPayload(bytes, sizeof bytes, kCmTargetNone);
  }
  {
    CChrObaseCm chr;
    std::thread pusher([&] {
      for (auto& node : nodes)
        chr.pushReceivedCmCmd(node.get());
    });
    while (runs.load(std::memory_order_relaxed) < kCount)
      chr.runReceivedCmCmdsA(1);
    pusher.join();
    EXPECT_EQ(chr.receivedList().count(), 0u);
  }
  EXPECT_EQ(runs.load(), kCount);
  CChrObaseCm::setCmCmdApplier(previous);
}

// ---- Drawing, voice and sound

class ObaseDrawTest : public ::testing::Test {
protected:
  void SetUp() override { resetScriptVmContexts(); }
  void TearDown() override {
    resetScriptVmContexts();
    CSysFade::setInstance(nullptr);
  }
  static void runEvent(const char* id, uint8_t startKind = 0) {
    CScriptVmContextState state;
    state.running = 1;
    state.startKind = startKind;
    std::strncpy(state.eventId, id, sizeof state.eventId - 1);
    setScriptVmContext(3, state);
  }
};

TEST_F(ObaseDrawTest, DrawingPermission) {
  struct Case {
    const char* name;
    const char* event; // null: none
    uint8_t startKind;
    bool fadeSet;
    bool hidden;
    bool allowed;
  };
  const Case cases[] = {
      {"nothing runs", nullptr, 0, false, false, true},
      {"group 30", "30_0100", 0, false, false, false},
      {"group 39", "39_9999", 3, false, false, false},
      {"group 60", "60_0001", 0, false, false, false},
      {"group 69", "69_0001", 0, false, false, false},
      {"chapter 40 is no group", "40_0001", 0, false, false, true},
      {"05_9000", "05_9000", 0, false, false, false},
      {"05_0400", "05_0400", 0, false, false, false},
      {"05_5050", "05_5050", 0, false, false, false},
      {"05_5051", "05_5051", 0, false, false, true},
      {"a group event of start kind 1 holds nothing", "30_0100", 1, false, false, true},
      {"fade set", nullptr, 0, true, false, false},
      {"hidden by the member", nullptr, 0, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetScriptVmContexts();
    if (c.event != nullptr)
      runEvent(c.event, c.startKind);
    CSysFade fade;
    fade.state = c.fadeSet ? 1 : 0;
    CSysFade::setInstance(&fade);
    CChrObaseCm chr;
    if (c.hidden)
      chr.operatedState.bytes[CChrObaseCm::kOperatedHiddenByte] = 0x80;
    EXPECT_EQ(chr.isDrawAllowed(), c.allowed);
    EXPECT_EQ(chr.isDrawable(false), c.allowed);
    CSysFade::setInstance(nullptr);
  }
}

TEST(ObaseRemap, VoiceAndSoundCueIds) {
  struct Case {
    int32_t id;
    int32_t voice;
    int32_t cue;
  };
  const Case cases[] = {{83, 113, 83},  {162, 51, 162},  {515, 515, 22}, {517, 517, 17},
                        {518, 518, 17}, {542, 542, 510}, {516, 516, 516}, {0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(CChrObaseCm::remapVoiceId(c.id), c.voice);
    EXPECT_EQ(CChrObaseCm::remapSoundCueId(c.id), c.cue);
  }
}

TEST_F(ObaseDrawTest, VoiceAndCuePlayOnlyWhileDrawingIsAllowed) {
  CBltRecorder recorder;
  CBltServicesScope scope(&recorder);
  CChrObaseCm chr;
  chr.playVoice(83, 1.0f, false, -1);
  chr.playVoice(162, 1.0f, false, 100); // every roll of 1-100 is at most 100
  chr.playVoice(40, 1.0f, false, 0);    // every roll is above 0
  chr.playSoundCue(517);
  ASSERT_EQ(recorder.sounds.size(), 2u);
  EXPECT_EQ(recorder.sounds[0].id, 113);
  EXPECT_EQ(recorder.sounds[1].id, 51);
  EXPECT_EQ(recorder.soundCues, std::vector<int32_t>{17});
  runEvent("05_9000");
  chr.playVoice(83, 1.0f, false, -1);
  chr.playSoundCue(517);
  EXPECT_EQ(recorder.sounds.size(), 2u);
  EXPECT_EQ(recorder.soundCues.size(), 1u);
}

// ---- Identity, leader, profile, buffs, halves

TEST(ObaseIdentity, ReplicaOnlyUnderTheOtherPlayerController) {
  struct Case {
    int32_t kind; // -1: no controller
    bool replica;
  };
  const Case cases[] = {{-1, false}, {CChrControllerBase::kKindOtherPlayer, true}, {CChrControllerBase::kKindNpc, false},
                        {CChrControllerBase::kKindPlayer, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    CChrObaseCm chr;
    CChrControllerBase controller(c.kind < 0 ? 0 : c.kind);
    if (c.kind >= 0)
      chr.controller = &controller;
    EXPECT_EQ(chr.isSyncReplica(), c.replica);
    EXPECT_EQ(chr.isSyncParticipating(), c.replica);
    chr.controller = nullptr;
  }
  CChrObaseCm chr;
  EXPECT_EQ(chr.getMapPlacementId(nullptr), 0x4FFFFFFEu);
  EXPECT_EQ(chr.operatedState.read<uint32_t>(8), 0x4FFFFFFEu);
  EXPECT_EQ(chr.lastAppliedState, -1);
  EXPECT_EQ(chr.receivedDownValue, 255);
}

TEST(ObaseLeader, KeyOfTheMembersOtherCharacter) {
  struct Case {
    const char* name;
    bool operated;
    uint16_t partnerBlockId;  // partner-state bytes 2-3
    uint16_t operatedBlockId; // operated-state bytes 16-17
    uint32_t key;
  };
  const Case cases[] = {
      {"operated: the partner's id", true, 300, 100, 2u | 300u << 16},
      {"operated without a partner", true, 0, 100, 0},
      {"partner: the operated id", false, 300, 100, 2u | 100u << 16},
      {"partner without an operated character", false, 300, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CChrObaseCm chr;
    chr.setKey(CChrKey::make(2, 0x80, 55).value);
    CChrControllerBase controller(c.operated ? CChrControllerBase::kKindOtherPlayer : CChrControllerBase::kKindNpc);
    chr.controller = &controller;
    chr.partnerState.write<uint16_t>(2, c.partnerBlockId);
    chr.operatedState.write<uint16_t>(16, c.operatedBlockId);
    EXPECT_EQ(chr.getMemberLeaderKey(), c.key);
    EXPECT_EQ(chr.getMemberLeaderChr(), nullptr); // no manager of the members' characters
    chr.controller = nullptr;
  }
}

TEST(ObaseProfile, AdoptionCopiesTheMemberRecordAndSetsTheWarpBits) {
  CoopFixture coop(0, 0b0011);
  std::strcpy(coop.state.memberInfo[1].name, "Yuna");
  coop.state.memberInfo[1].value = 9;
  coop.apply();
  CChrObaseCm operated;
  operated.setKey(CChrKey::make(1, 0x80, 100).value);
  operated.copyMemberProfileA();
  EXPECT_STREQ(operated.memberName.name, "Yuna");
  EXPECT_EQ(operated.memberName.value, 9u);
  EXPECT_EQ(operated.operatedState.bytes[64] & 0x04, 0x04);
  CChrObaseCm absent;
  absent.setKey(CChrKey::make(3, 0x80, 100).value);
  std::memset(&absent.memberName, 0x7F, sizeof absent.memberName);
  absent.copyMemberProfileA();
  EXPECT_EQ(absent.memberName.name[0], 0);
  EXPECT_EQ(absent.memberName.value, 0u);
  CChrObaseCm partner;
  partner.copyMemberProfileB();
  EXPECT_EQ(partner.partnerState.bytes[20] & 0x04, 0x04);
  EXPECT_EQ(partner.operatedState.bytes[64], 0);
}

TEST(ObaseBuffEvents, KindsGoToTheirHolderEvent) {
  struct Case {
    int32_t kind;
    char form; // 0: ignored
  };
  const Case cases[] = {{0, 0}, {1, 'A'}, {2, 'A'}, {3, 'D'}, {4, 'B'}, {5, 'B'}, {6, 'C'}, {7, 'E'}, {8, 0}, {-1, 0}};
  const uint8_t event[6] = {1, 2, 3, 4, 5, 6};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    CChrObaseCm chr;
    CChrObaseCm::applyBuffEvent(chr, event, c.kind, 6);
    EXPECT_EQ(chr.buff.receivedEvents, c.form != 0 ? 1 : 0);
    if (c.form != 0) {
      EXPECT_EQ(chr.buff.lastReceivedEvent.form, c.form);
      EXPECT_EQ(chr.buff.lastReceivedEvent.data, event);
      EXPECT_EQ(chr.buff.lastReceivedEvent.length, 6);
    }
  }
}

TEST(ObaseHalves, UnpackHalf3IsTheCoopConversion) {
  // 1.0, -2.0, +infinity, NaN.
  const uint64_t word = 0x3C00ull | 0xC000ull << 16 | 0x7C00ull << 32 | 0x7E00ull << 48;
  const float4 a = CChrObaseCm::unpackHalf3(word);
  const float4 b = unpackHalf4(word);
  EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
  EXPECT_EQ(a.x, 1.0f);
  EXPECT_EQ(a.y, -2.0f);
  EXPECT_TRUE(std::isinf(a.z));
  EXPECT_TRUE(std::isnan(a.w));
}

} // namespace
