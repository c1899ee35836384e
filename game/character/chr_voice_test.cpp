#include <gtest/gtest.h>

#include <memory>

#include "game/battle/skill_data.h"
#include "game/character/chr_base.h"
#include "game/character/chr_hud_records.h"
#include "game/character/chr_static.h"
#include "game/character/model/chr_model.h"
#include "game/character/testsupport/cell_chr.h"
#include "game/map/game_camera.h"
#include "game/quest/quest_data_manager.h"
#include "system/media/sound.h"
#include "system/model/model_base.h"

namespace {
constexpr uint16_t kChara = 41;

struct VoiceScene : ::testing::Test {
  void SetUp() override { SeLog::reset(); }
  void TearDown() override {
    SeLog::reset();
    bindChrDataEntries(nullptr, 0);
  }
  CCellChr chr{kChara};
};

// A chance of 0 never plays (the roll is 1 to 100); 100 and -1 always do.
TEST_F(VoiceScene, ChanceRolls) {
  struct Case {
    int32_t chance;
    int32_t expectedPlays;
  } cases[] = {{100, 40}, {-1, 40}, {0, 0}};
  for (const Case& c : cases) {
    SeLog::reset();
    for (int32_t i = 0; i < 40; ++i) {
      const int32_t answer = chr.playVoice(7, 1.0f, false, c.chance);
      if (c.expectedPlays == 0) {
        EXPECT_GE(answer, 1);
        EXPECT_LE(answer, 100);
      }
    }
    EXPECT_EQ(SeLog::countOf(7), c.expectedPlays) << c.chance;
  }
  // A middle chance plays some and skips some.
  SeLog::reset();
  for (int32_t i = 0; i < 200; ++i)
    chr.playVoice(8, 1.0f, false, 50);
  EXPECT_GT(SeLog::countOf(8), 40);
  EXPECT_LT(SeLog::countOf(8), 160);
}

TEST_F(VoiceScene, PositionedPlaysAtTheCharacterOrThePointGiven) {
  chr.position = float4{1.0f, 2.0f, 3.0f, 0.0f};
  chr.playVoice(9, 0.5f, false, -1, 0, true);
  const float4 at{4.0f, 5.0f, 6.0f, 0.0f};
  chr.playVoice(10, 0.7f, false, -1, 0, true, &at);
  chr.playVoice(11, 0.9f);
  sysSePlay play;
  ASSERT_TRUE(SeLog::play(0, &play));
  EXPECT_EQ(play.id, 9);
  EXPECT_EQ(play.positioned, 1);
  EXPECT_EQ(play.ownerKey, chr.getKey());
  EXPECT_EQ(play.position.z, 3.0f);
  EXPECT_EQ(play.volume, 0.5f);
  ASSERT_TRUE(SeLog::play(1, &play));
  EXPECT_EQ(play.position.x, 4.0f);
  ASSERT_TRUE(SeLog::play(2, &play));
  EXPECT_EQ(play.positioned, 0);
  EXPECT_EQ(play.volume, 0.9f);
  chr.playVoiceAt(12, at);
  ASSERT_TRUE(SeLog::play(3, &play));
  EXPECT_EQ(play.id, 12);
  EXPECT_EQ(play.positioned, 1);
  EXPECT_EQ(play.position.y, 5.0f);
  EXPECT_EQ(play.volume, 1.0f);
}

// Kept voices take the first free of 8 slots; the ninth answers its handle.
TEST_F(VoiceScene, KeptVoicesFillEightSlots) {
  int32_t handles[9];
  for (int32_t i = 0; i < 9; ++i)
    handles[i] = chr.playVoice(20 + i, 1.0f, true, -1, 0, true);
  for (int32_t i = 0; i < 8; ++i) {
    EXPECT_EQ(handles[i], i);
    EXPECT_GE(chr.voiceHandles[i], 1);
  }
  sysSePlay ninth;
  ASSERT_TRUE(SeLog::play(8, &ninth));
  EXPECT_EQ(handles[8], ninth.handle);
  EXPECT_GE(handles[8], 8);

  // A freed slot is taken again; a voice that is not kept takes none.
  chr.voiceHandles[3] = -1;
  EXPECT_GE(chr.playVoice(40, 1.0f, false, -1, 0, true), 1);
  EXPECT_EQ(chr.voiceHandles[3], -1);
  EXPECT_EQ(chr.playVoice(41, 1.0f, true, -1, 0, true), 3);
  chr.releaseVoiceHandles();
  for (int32_t h : chr.voiceHandles)
    EXPECT_EQ(h, -1);
}

TEST_F(VoiceScene, VoicesByKind) {
  chr.voiceSets[0] = 3;
  SeLog::setVoice(kChara, 502, 3, 3502);
  SeLog::setVoice(kChara, 503, 3, 0);
  SeLog::setVoice(kChara, 502, 255, 9502);
  chr.playVoiceById(502, true);
  EXPECT_EQ(SeLog::countOf(3502), 1);
  EXPECT_EQ(chr.lastVoiceKind, 502);
  EXPECT_GE(chr.voiceHandles[0], 1);

  // No sound for the kind: nothing plays, the kind is remembered.
  chr.playVoiceById(503, false);
  EXPECT_EQ(SeLog::playCount(), 1);
  EXPECT_EQ(chr.lastVoiceKind, 503);
  // A failed lookup: nothing, the last kind stays.
  chr.playVoiceById(777, false);
  EXPECT_EQ(chr.lastVoiceKind, 503);
  // Negative: the last kind again.
  chr.lastVoiceKind = 502;
  chr.playVoiceById(static_cast<uint32_t>(-1), false);
  EXPECT_EQ(SeLog::countOf(3502), 2);
}

TEST_F(VoiceScene, HitVoices) {
  CHR_DATA_ENTRY entry;
  entry.charaId = kChara;
  entry.hitSound = 66;
  bindChrDataEntries(&entry, 1);
  SeLog::setVoice(kChara, 505, -1, 1505);
  CCellChr attacker(2);
  struct Case {
    const CChrBase* attacker;
    int32_t hitSound;
    int32_t voices;
    int32_t sounds;
  } cases[] = {{&attacker, 66, 1, 1}, {nullptr, 66, 0, 1}, {&attacker, -1, 1, 0}};
  for (const Case& c : cases) {
    SeLog::reset();
    SeLog::setVoice(kChara, 505, -1, 1505);
    entry.hitSound = c.hitSound;
    chr.releaseVoiceHandles();
    chr.playHitVoices(c.attacker);
    EXPECT_EQ(SeLog::countOf(1505), c.voices);
    EXPECT_EQ(SeLog::countOf(66), c.sounds);
  }
}

TEST(DisplayKind, ByControllerSideAndRelation) {
  CChrControllerBase player(CChrControllerBase::kKindPlayer);
  CChrControllerBase npc(CChrControllerBase::kKindNpc);
  struct Case {
    const char* name;
    CChrControllerBase* controller;
    int32_t side;
    uint8_t relation;
    int32_t base;
    int32_t expected;
  } cases[] = {
      {"200 stays", &player, 1, 0, 200, 200},
      {"200 stays for others", nullptr, 2, 2, 200, 200},
      {"player", &player, 1, 0, 10, 21},
      {"party neutral", &npc, 1, 1, 10, 15},
      {"party hostile", nullptr, 1, 2, 10, 13},
      {"party other", nullptr, 1, 9, 10, 11},
      {"other neutral", nullptr, 2, 0, 10, 16},
      {"other hostile", nullptr, 2, 2, 10, 14},
      {"other other", nullptr, 2, 5, 10, 12},
  };
  for (const Case& c : cases) {
    CCellChr chr(7);
    chr.controller = c.controller;
    chr.side = c.side;
    chr.relationClass = c.relation;
    EXPECT_EQ(chr.getDisplayKind(c.base), c.expected) << c.name;
    EXPECT_EQ(chr.getDisplayKind(c.base, 99), c.expected) << c.name;
    chr.controller = nullptr;
  }
}

struct QuestScene : ::testing::Test {
  Quest::CQuestDataManager quests;
  CCellChr chr{kChara};
  CCellChr attacker{2};
  CChrControllerBase player{CChrControllerBase::kKindPlayer};
  void TearDown() override {
    chr.controller = nullptr;
    attacker.controller = nullptr;
  }
};

TEST_F(QuestScene, SelfEvent) {
  chr.postQuestEventSelf();
  const auto events = quests.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, 6);
  EXPECT_EQ(events[0].chrKey, chr.getKey());
}

TEST_F(QuestScene, DefeatEventOnlyForAPlayerOfAnotherKey) {
  chr.param.param.level = 12;
  SKILL_DATA skill{};
  skill.bytes[20] = 77;
  skill.bytes[22] = 47; // type
  chr.postDefeatQuestEvent(&attacker, 5, true, false, &skill, true);
  chr.postDefeatQuestEvent(nullptr, 5, true, false, &skill, true);
  EXPECT_TRUE(quests.events().empty());

  chr.controller = &player;
  chr.postDefeatQuestEvent(&chr, 5, true, false, &skill, true); // the same key
  EXPECT_TRUE(quests.events().empty());

  attacker.controller = &player;
  chr.postDefeatQuestEvent(&attacker, 5, true, false, &skill, true);
  chr.postDefeatQuestEvent(&attacker, 6, false, true, nullptr, false);
  const auto events = quests.events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].kind, 14);
  EXPECT_EQ(events[0].chrKey, chr.getKey());
  EXPECT_EQ(events[0].value, 5);
  EXPECT_EQ(events[0].level, 12);
  EXPECT_EQ(events[0].skillByte, 77);
  EXPECT_EQ(events[0].flags, (1u << 1) | (1u << 3) | (1u << 5));
  EXPECT_EQ(events[1].skillByte, 0);
  EXPECT_EQ(events[1].flags, 1u << 2);
}

TEST_F(QuestScene, HitEventOnlyOnAPlayerControlledCharacter) {
  chr.postHitQuestEvent(&attacker, 30, 4, &attacker);
  EXPECT_TRUE(quests.events().empty());
  chr.controller = &player;
  chr.postHitQuestEvent(&attacker, 30, 4, nullptr);
  EXPECT_TRUE(quests.events().empty());

  struct Case {
    int32_t hitKind;
    int32_t attackerSide;
    bool withAttacker;
    uint8_t kindMatch;
    uint8_t otherSide;
  } cases[] = {{1, 2, true, 1, 1}, {4, 1, true, 1, 0}, {8, 2, false, 1, 1}, {2, 1, true, 0, 0}};
  chr.side = 1;
  for (const Case& c : cases) {
    attacker.side = c.attackerSide;
    chr.postHitQuestEvent(c.withAttacker ? &attacker : nullptr, 30, c.hitKind, &attacker);
  }
  const auto events = quests.events();
  ASSERT_EQ(events.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(events[i].kind, 22);
    EXPECT_EQ(events[i].chrKey, chr.getKey());
    EXPECT_EQ(events[i].value, 30);
    EXPECT_EQ(events[i].attackerKey, cases[i].withAttacker ? attacker.getKey() : 0u) << i;
    EXPECT_EQ(events[i].hitKindMatch, cases[i].kindMatch) << i;
    EXPECT_EQ(events[i].otherSide, cases[i].otherSide) << i;
  }
}

TEST(PartVisibility, HidingAPartTwiceChangesTheModelsOnce) {
  CCellChr chr(3);
  CChrModel model;
  chr.useModel(&model);
  EXPECT_TRUE(chr.setPartVisible(2, true));
  EXPECT_TRUE(chr.setPartVisible(2, true));
  EXPECT_EQ(model.countCalls("partHidden"), 1);
  EXPECT_TRUE(model.partHidden[2]);
  EXPECT_EQ(chr.partHiddenMask, 1u << 2);

  EXPECT_TRUE(chr.setPartVisible(2, false));
  EXPECT_EQ(model.countCalls("partHidden"), 2);
  EXPECT_FALSE(model.partHidden[2]);
  ASSERT_FALSE(model.calls.empty());
  EXPECT_EQ(model.calls.back().f[0], 0.0f);

  EXPECT_FALSE(chr.setPartVisible(5, true));
  EXPECT_FALSE(chr.setPartVisible(-1, true));
  EXPECT_EQ(model.countCalls("partHidden"), 2);

  // Forced: every part again.
  chr.partHiddenMask = 0b10001;
  chr.applyPartVisibility(chr.partHiddenMask, true);
  EXPECT_EQ(model.countCalls("partHidden"), 7);
  EXPECT_TRUE(model.partHidden[0]);
  EXPECT_TRUE(model.partHidden[4]);
  EXPECT_FALSE(model.partHidden[1]);
}

TEST(PartVisibility, WithoutACurrentModelOnlyTheMaskChanges) {
  CCellChr chr(3);
  EXPECT_TRUE(chr.setPartVisible(1, true));
  EXPECT_EQ(chr.partHiddenMask, 1u << 1);
}

TEST(Auras, EnableAndDisableByMask) {
  CCellChr chr(3);
  chr.disableAuras(0b10100101);
  const uint8_t off[8] = {0, 1, 0, 1, 1, 0, 1, 0};
  for (int32_t i = 0; i < 8; ++i)
    EXPECT_EQ(chr.auras[i].enabled, off[i]) << i;
  chr.enableAuras(0b00000101);
  EXPECT_EQ(chr.auras[0].enabled, 1);
  EXPECT_EQ(chr.auras[2].enabled, 1);
  EXPECT_EQ(chr.auras[5].enabled, 0);
}

TEST(CameraTarget, RaisedByTheCamerasRecordOfTheChara) {
  CCellChr chr(kChara);
  chr.position = float4{1.0f, 2.0f, 3.0f, 0.0f};
  float4 out{};
  chr.getCameraTargetPoint(&out);
  EXPECT_EQ(out.y, 2.0f);
  {
    CGameCamera camera;
    camera.makeCurrent(true, true);
    camera.chrRecords[3] = CGameCamera::ChrRecord{kChara, 1.25f};
    camera.chrRecords[4] = CGameCamera::ChrRecord{99, 7.0f};
    camera.currentCharaId = 99;
    chr.getCameraTargetPoint(&out);
    EXPECT_EQ(out.y, 9.0f);
    camera.currentCharaId = kChara;
    chr.getCameraTargetPoint(&out);
    EXPECT_EQ(out.x, 1.0f);
    EXPECT_EQ(out.y, 3.25f);
    camera.currentCharaId = 5;
    chr.getCameraTargetPoint(&out);
    EXPECT_EQ(out.y, 2.0f);
  }
}

TEST(RecordPoint, NearTheCharacter) {
  CCellChr chr(3);
  EXPECT_FALSE(chr.isAtRecordPoint());
  CChrHudRecord record;
  chr.hudRecord = &record;
  record.point[0] = 0.1f;
  EXPECT_FALSE(chr.isAtRecordPoint()); // not armed
  record.pointArmed = 1;
  struct Case {
    float x, y, z;
    bool at;
  } cases[] = {
      {0.2f, 1.9f, 0.0f, true},   {0.2f, 2.1f, 0.0f, false}, {0.3f, 0.5f, 0.0f, true},
      {0.6f, 0.0f, 0.7f, true},   {0.8f, 0.0f, 0.7f, false}, {0.0f, -1.0f, 0.0f, true},
      {0.0f, -1.01f, 0.3f, false},
  };
  for (const Case& c : cases) {
    record.point[0] = c.x;
    record.point[1] = c.y;
    record.point[2] = c.z;
    EXPECT_EQ(chr.isAtRecordPoint(), c.at) << c.x << " " << c.y << " " << c.z;
  }
  chr.hudRecord = nullptr;
}

TEST(ArrangementWithdraw, TheCharaDataPicksTheWithdraw) {
  CCellChr chr(kChara);
  EXPECT_FALSE(chr.requestArrangementWithdraw(1));
  ChrArrangement::CChrArrangementSingle slot;
  slot.withdrawAnswer = true;
  chr.arrangementSlot = &slot;
  EXPECT_TRUE(chr.requestArrangementWithdraw(1));
  EXPECT_EQ(slot.withdrawRequests, 1);
  CHR_DATA_ENTRY entry;
  entry.charaId = kChara;
  entry.alternativeWithdraw = 1;
  bindChrDataEntries(&entry, 1);
  EXPECT_TRUE(chr.requestArrangementWithdraw(0));
  bindChrDataEntries(nullptr, 0);
  EXPECT_EQ(slot.alternativeWithdrawRequests, 1);
  EXPECT_EQ(slot.withdrawRequests, 1);
  EXPECT_EQ(slot.lastWithdrawKind, 0);
  chr.arrangementSlot = nullptr;
}

TEST(ModelImpulse, ArmedWithTheModelTransform) {
  CCellChr chr(3);
  chr.requestModelImpulse(float4{1.0f, 2.0f, 3.0f, 0.0f});
  EXPECT_EQ(chr.impulseRequest, 1);
  EXPECT_EQ(chr.impulseHasTransform, 0);
  EXPECT_EQ(chr.impulsePoint.y, 2.0f);

  CChrModel model;
  model.base = std::make_unique<CModelBase>();
  model.base->world.rows[3].x = 5.0f;
  chr.useModel(&model);
  chr.requestModelImpulse(float4{0.0f, 1.0f, 0.0f, 0.0f});
  EXPECT_EQ(chr.impulseHasTransform, 1);
  EXPECT_EQ(chr.impulseTransform.rows[3].x, 5.0f);
}
} // namespace
