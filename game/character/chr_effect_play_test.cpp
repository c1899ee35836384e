#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "game/ai/hazard_area.h"
#include "game/battle/blt_services.h"
#include "game/battle/damage_info.h"
#include "game/character/chr_data_set.h"
#include "game/character/chr_game_view.h"
#include "game/character/model/chr_model.h"
#include "game/character/model/chr_model_data.h"
#include "game/character/testsupport/test_chr.h"
#include "game/ui/game_option_flags.h"
#include "system/media/sound.h"
#include "system/testsupport/offs3_builder.h"

namespace {

constexpr float kPi = 3.1415927f;

// A character with a model whose attach points are chosen per test, an
// owner-link point, and the voices it was asked to play.
class FxChr final : public CSelfHeldTestChr {
public:
  explicit FxChr(uint16_t charaId) : CSelfHeldTestChr(charaId) {
    model.base = std::make_unique<CModelBase>();
    modelSet->models[0] = &model;
    modelSet->current = 0;
  }
  ~FxChr() override {
    for (CChrModel*& m : modelSet->models)
      m = nullptr;
  }
  void givePoint(int32_t point) { model.attachTable.joints[point] = 0; }
  int32_t getOwnerLinkAttachPoint() const override { return linkPoint; }
  void playVoiceAt(int32_t voice, const float4& at) override { voices.push_back({voice, at}); }
  void sendHitFeedback(const DAMAGE_INFO&, bool) override { ++coopHooks; }

  struct Voice {
    int32_t id;
    float4 at;
  };
  CChrModel model;
  int32_t linkPoint = -1;
  std::vector<Voice> voices;
  int32_t coopHooks = 0;
};

class ChrEffectPlay : public ::testing::Test {
protected:
  void SetUp() override {
    resetChrGameView();
    SeLog::reset();
    setGameOptionFlags(0);
  }
  void TearDown() override {
    resetChrGameView();
    setGameOptionFlags(0);
  }

  int32_t play(CChrBase& chr, int32_t id, int32_t attachKind = 0, int32_t point = 12) {
    return chr.playEffect(id, attachKind, point, 2.0f, 0.5f, 40, float4{1.0f, 2.0f, 3.0f, 1.0f},
                          float4{90.0f, 180.0f, 0.0f, 0.0f}, float4{1.0f, 1.0f, 1.0f, 1.0f}, 7, 0.25f, 4, 5);
  }

  CBltRecorder effects;
  CBltServicesScope scope{&effects};
};

// ---- Effects ----------------------------------------------------------------------------

TEST_F(ChrEffectPlay, PlayEffectFillsTheRequestAndAnswersTheManagersId) {
  FxChr chr(10);
  chr.givePoint(12);
  const int32_t id = play(chr, 501, 4, 12);
  ASSERT_EQ(id, 1);
  ASSERT_EQ(effects.effects.size(), 1u);
  const ATTACK_DESC& d = effects.effects[0];
  EXPECT_EQ(d.effectId, 501);
  EXPECT_EQ(d.chrKey, chr.getKey());
  EXPECT_EQ(d.attachKind, 4);
  EXPECT_EQ(d.attachPoint, 12);
  EXPECT_FLOAT_EQ(d.rotation.x, kPi / 2.0f);
  EXPECT_FLOAT_EQ(d.rotation.y, kPi);
  EXPECT_FLOAT_EQ(d.scale.x, 2.0f);
  EXPECT_FLOAT_EQ(d.value, 0.5f);
  EXPECT_EQ(d.value2, 7);
  EXPECT_FLOAT_EQ(d.value3, 0.25f);
  EXPECT_EQ(d.byte4, 4);
  EXPECT_EQ(d.byte5, 5);
  EXPECT_EQ(d.displayKind, chr.getDisplayKind(40));
  EXPECT_EQ(d.worldPosition, 0);
  EXPECT_EQ(play(chr, 502, 0, 12), 2);
  EXPECT_EQ(effects.effects[1].worldPosition, 1);
}

TEST_F(ChrEffectPlay, RefusedEffectsStartNothing) {
  struct Case {
    const char* name;
    bool suppressed;
    bool allowed;
    int32_t effectId;
  };
  const Case cases[] = {
      {"suppressed character", true, true, 501},
      {"allow rule refuses", false, false, 501},
      {"id beyond 16 bits", false, true, 40000},
  };
  for (const Case& c : cases) {
    FxChr chr(10);
    chr.givePoint(12);
    chr.effectsSuppressed = c.suppressed ? 1 : 0;
    effects.allowRule = [&](const CChrBase*, int32_t) { return c.allowed; };
    effects.effects.clear();
    EXPECT_EQ(play(chr, c.effectId, 4, 12), -1) << c.name;
    EXPECT_TRUE(effects.effects.empty()) << c.name;
  }
}

TEST_F(ChrEffectPlay, AttachPointsTheModelLacksFallBackToTheOwnerOrPointNine) {
  struct Case {
    const char* name;
    bool pointOnModel;
    bool owned;
    int32_t linkPoint;
    int32_t attachKind;
    bool started;
    bool onOwner;
    int32_t point;
  };
  const Case cases[] = {
      {"point on the model", true, false, -1, 4, true, false, 12},
      {"no owner: point 9", false, false, -1, 4, true, false, 9},
      {"owner with a link point", false, true, 5, 4, true, true, 5},
      {"owner without a link point", false, true, -1, 4, false, false, 0},
      {"kind 15 needs no point", false, true, -1, 15, true, false, 12},
      {"kind 2 needs no point", false, true, -1, 2, true, false, 12},
  };
  for (const Case& c : cases) {
    FxChr owner(20);
    FxChr chr(10);
    if (c.pointOnModel)
      chr.givePoint(12);
    if (c.owned)
      chr.ownerHandle = owner.handle();
    chr.linkPoint = c.linkPoint;
    effects.effects.clear();
    const int32_t id = play(chr, 501, c.attachKind, 12);
    EXPECT_EQ(id >= 0, c.started) << c.name;
    if (!c.started) {
      EXPECT_TRUE(effects.effects.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(effects.effects.size(), 1u) << c.name;
    EXPECT_EQ(effects.effects[0].chrKey, c.onOwner ? owner.getKey() : chr.getKey()) << c.name;
    EXPECT_EQ(effects.effects[0].attachPoint, c.point) << c.name;
  }
}

// An attach table of one attach point (84 bytes) bound to a world data set.
class AttachPointTable {
public:
  AttachPointTable(uint32_t id, const float offset[3], const float angles[3], int16_t bone) {
    std::vector<uint8_t> point(84, 0);
    std::memcpy(point.data(), &id, 4);
    std::memcpy(point.data() + 4, offset, 12);
    std::memcpy(point.data() + 16, angles, 12);
    const float unset[3] = {-9999.0f, -9999.0f, -9999.0f};
    std::memcpy(point.data() + 28, unset, 12);
    std::memcpy(point.data() + 80, &bone, 2);
    const std::vector<uint8_t> bones = Offs3Builder(kOffs3Plain, false).add(offs3Bytes("0root")).build();
    m_bytes = Offs3Builder(kOffs3Plain, false).addNoData(0).add(point).add(bones).build();
    m_data = std::make_unique<CChrDataSet>();
    bindAttachTable(&m_data->attachTable(), m_bytes.data(), static_cast<int64_t>(m_bytes.size()));
    setWorldChrDataSet(m_data.get());
  }
  ~AttachPointTable() { setWorldChrDataSet(nullptr); }

private:
  std::vector<uint8_t> m_bytes;
  std::unique_ptr<CChrDataSet> m_data;
};

TEST_F(ChrEffectPlay, AttachEffectsTakeTheEntrysPlacementWithUnsetValuesAsZeroAndOne) {
  struct Case {
    const char* name;
    int16_t bone;
    int32_t point;
  };
  const Case cases[] = {{"plain bone", 0, 0}, {"flagged bone", static_cast<int16_t>(0x8003), 12}};
  for (const Case& c : cases) {
    const float offset[3] = {0.5f, -10000.0f, 1.5f};
    const float angles[3] = {-9999.0f, 90.0f, 0.0f};
    AttachPointTable table(77, offset, angles, c.bone);
    FxChr chr(10);
    chr.givePoint(c.point);
    effects.effects.clear();
    EXPECT_GE(chr.playAttachEffect(600, 4, 77, 1.0f, 0, 100, 0), 0) << c.name;
    ASSERT_EQ(effects.effects.size(), 1u) << c.name;
    const ATTACK_DESC& d = effects.effects[0];
    EXPECT_EQ(d.attachPoint, c.point) << c.name;
    EXPECT_FLOAT_EQ(d.position.x, 0.5f) << c.name;
    EXPECT_FLOAT_EQ(d.position.y, 0.0f) << c.name;
    EXPECT_FLOAT_EQ(d.position.z, 1.5f) << c.name;
    EXPECT_FLOAT_EQ(d.rotation.x, 0.0f) << c.name;
    EXPECT_FLOAT_EQ(d.rotation.y, kPi / 2.0f) << c.name;
    EXPECT_FLOAT_EQ(d.vectors[0].x, 1.0f) << c.name;
    EXPECT_EQ(chr.playAttachEffect(600, 4, 78, 1.0f, 0, 100, 0), -1) << c.name << ": unknown id";
  }
  FxChr chr(10);
  EXPECT_EQ(chr.playAttachEffect(600, 4, 77, 1.0f, 0, 100, 0), -1) << "no data set";
}

// ---- Hit feedback -----------------------------------------------------------------------

HIT_EFFECT_ENTRY hitEntry(int16_t id, uint8_t attachKind, uint8_t point, uint8_t kind) {
  HIT_EFFECT_ENTRY e;
  e.effectId = id;
  e.param = static_cast<uint16_t>(attachKind | point << 8);
  e.param2 = kind;
  e.yawOffset = 0.5f;
  e.scale[0] = 3.0f;
  return e;
}

TEST_F(ChrEffectPlay, HitEffectEntriesChooseTheirAttachKind) {
  struct Case {
    const char* name;
    uint8_t kindByte;
    bool pointOnModel;
    int32_t linkPoint;
    int32_t attachKind;
    int32_t point;
    bool onOwner;
  };
  const Case cases[] = {
      {"world position", 0x80, false, -1, 0, -1, false},
      {"byte 2 on the model", 2, true, -1, 5, 12, false},
      {"byte 12 goes far", 12, true, -1, 21, 12, false},
      {"owner's link point", 2, false, 6, 8, 6, true},
      {"point 9 without a link", 2, false, -1, 5, 9, false},
  };
  for (const Case& c : cases) {
    FxChr owner(20);
    FxChr chr(10);
    chr.ownerHandle = owner.handle();
    chr.linkPoint = c.linkPoint;
    if (c.pointOnModel)
      chr.givePoint(12);
    effects.effects.clear();
    chr.playHitEffectEntry(hitEntry(900, c.kindByte, 12, 0), float4{}, 1.0f, true, false);
    ASSERT_EQ(effects.effects.size(), 1u) << c.name;
    const ATTACK_DESC& d = effects.effects[0];
    EXPECT_EQ(d.attachKind, c.attachKind) << c.name;
    EXPECT_EQ(d.attachPoint, c.point) << c.name;
    EXPECT_EQ(d.chrKey, c.onOwner ? owner.getKey() : chr.getKey()) << c.name;
    EXPECT_FLOAT_EQ(d.rotation.y, 1.5f) << c.name;
    EXPECT_FLOAT_EQ(d.scale.x, 3.0f) << c.name;
    EXPECT_EQ(d.displayKind, chr.getDisplayKind(100)) << c.name;
  }
  FxChr chr(10);
  chr.effectsSuppressed = 1;
  effects.effects.clear();
  chr.playHitEffectEntry(hitEntry(900, 0x80, 0, 0), float4{}, 0.0f, false, false);
  EXPECT_TRUE(effects.effects.empty()) << "suppressed";
}

TEST_F(ChrEffectPlay, HitSoundsFollowTheCriticalRules) {
  struct Case {
    const char* name;
    int16_t sound;
    int16_t critical;
    bool isCritical;
    int32_t played;  // -1 none
  };
  const Case cases[] = {
      {"normal hit", 40, 41, false, 40},
      {"normal hit, no sound", -1, 41, false, -1},
      {"critical with its own sound", 40, 41, true, 41},
      {"critical sound 0 plays the normal one", 40, 0, true, 40},
      {"negative critical sound plays nothing", 40, -1, true, -1},
  };
  for (const Case& c : cases) {
    FxChr chr(10);
    DAMAGE_INFO record;
    record.wordA = c.sound;
    record.wordB = c.critical;
    record.contactPoint[0] = 4.0f;
    chr.playHitFeedback(record, nullptr, c.isCritical, false, false, 0xFFFF);
    EXPECT_EQ(chr.coopHooks, 1) << c.name;
    if (c.played < 0) {
      EXPECT_TRUE(chr.voices.empty()) << c.name;
    } else {
      ASSERT_EQ(chr.voices.size(), 1u) << c.name;
      EXPECT_EQ(chr.voices[0].id, c.played) << c.name;
      EXPECT_FLOAT_EQ(chr.voices[0].at.x, 4.0f) << c.name;
    }
  }
}

TEST_F(ChrEffectPlay, HitEffectsSkipFreeUnplayedAndRefusedEntriesAndMarkSpecialHits) {
  FxChr chr(10);
  chr.givePoint(12);
  DAMAGE_INFO record;
  record.wordA = -1;
  record.effects[0] = hitEntry(901, 0x80, 0, 0);
  record.effects[1] = hitEntry(902, 0x80, 0, 2);  // kind 2: not played here
  record.effects[2] = hitEntry(-1, 0x80, 0, 0);   // free
  record.effects[3] = hitEntry(903, 0x80, 0, 0);  // refused by the allow rule
  record.effects[4] = hitEntry(904, 0x80, 0, 0);
  effects.allowRule = [](const CChrBase*, int32_t id) { return id != 903; };
  chr.playHitFeedback(record, nullptr, false, false, true, 0xFFFF);
  std::vector<int32_t> started;
  for (const ATTACK_DESC& d : effects.effects)
    started.push_back(d.effectId);
  EXPECT_EQ(started, (std::vector<int32_t>{3021, 901, 904}));
  ASSERT_EQ(chr.voices.size(), 1u);
  EXPECT_EQ(chr.voices[0].id, 380);
}

TEST_F(ChrEffectPlay, NegationEffectsByReason) {
  struct Case {
    const char* name;
    int32_t reason;
    int16_t modelEffect;
    int32_t effect;  // -1 none
    int32_t attachKind;
    int32_t displayBase;
  };
  const Case cases[] = {
      {"reason 3", 3, -1, -1, 0, 0},
      {"reason 5", 5, -1, 3701, 6, 40},
      {"reason 11 with a model effect", 11, 3750, 3750, 0, 100},
      {"reason 11 without one", 11, -1, -1, 0, 0},
      {"other reasons", 1, -1, 3700, 0, 100},
  };
  for (const Case& c : cases) {
    FxChr chr(10);
    chr.givePoint(12);
    CHR_GRAPHIC_MODEL_DATA modelData;
    modelData.negationEffectId = c.modelEffect;
    chr.graphicModelData = &modelData;
    effects.effects.clear();
    chr.playNegationEffect(c.reason, float4{}, kPi / 2.0f);
    if (c.effect < 0) {
      EXPECT_TRUE(effects.effects.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(effects.effects.size(), 1u) << c.name;
    EXPECT_EQ(effects.effects[0].effectId, c.effect) << c.name;
    EXPECT_EQ(effects.effects[0].attachKind, c.attachKind) << c.name;
    EXPECT_EQ(effects.effects[0].attachPoint, 12) << c.name;
    EXPECT_EQ(effects.effects[0].displayKind, chr.getDisplayKind(c.displayBase)) << c.name;
    if (c.reason == 1) {
      EXPECT_NEAR(effects.effects[0].rotation.y, kPi / 2.0f, 1e-5f) << c.name;
    }
  }
}

TEST_F(ChrEffectPlay, GuardFeedbackByOutcome) {
  struct Case {
    const char* name;
    int32_t outcome;
    int32_t side;
    std::vector<int32_t> effects;
    std::vector<int32_t> sounds;
    bool stops2619;
  };
  const Case cases[] = {
      {"outcome 1, party side", 1, 1, {3580}, {98}, false},
      {"outcome 1, enemy side", 1, 2, {3580}, {137}, false},
      {"outcome 2 restarts 2619 and sounds 93", 2, 2, {2619}, {93}, true},
      {"outcome 3", 3, 2, {}, {93}, false},
      {"outcome 4 sounds only", 4, 2, {}, {137}, false},
      {"outcome 8", 8, 2, {3503}, {137}, false},
      {"outcome 11", 11, 2, {3580}, {137}, false},
      {"outcome 5: nothing", 5, 2, {}, {}, false},
  };
  for (const Case& c : cases) {
    FxChr chr(10);
    chr.givePoint(12);
    chr.side = c.side;
    effects.effects.clear();
    effects.keyStops.clear();
    SeLog::reset();
    chr.playGuardFeedback(c.outcome, float4{}, true, true);
    std::vector<int32_t> started;
    for (const ATTACK_DESC& d : effects.effects) {
      started.push_back(d.effectId);
      EXPECT_EQ(d.attachKind, 4) << c.name;
      EXPECT_EQ(d.displayKind, chr.getDisplayKind(100)) << c.name;
    }
    EXPECT_EQ(started, c.effects) << c.name;
    std::vector<int32_t> sounds;
    for (int32_t i = 0; i < SeLog::playCount(); ++i) {
      sysSePlay p;
      ASSERT_TRUE(SeLog::play(i, &p));
      sounds.push_back(p.id);
      EXPECT_EQ(p.ownerKey, chr.getKey()) << c.name;
    }
    EXPECT_EQ(sounds, c.sounds) << c.name;
    EXPECT_EQ(!effects.keyStops.empty(), c.stops2619) << c.name;
  }
  // Outcome 11 uses a colour vector of its own.
  FxChr chr(10);
  chr.givePoint(12);
  effects.effects.clear();
  chr.playGuardFeedback(1, float4{}, false, true);
  chr.playGuardFeedback(11, float4{}, false, true);
  ASSERT_EQ(effects.effects.size(), 2u);
  EXPECT_NE(effects.effects[0].vectors[0].y, effects.effects[1].vectors[0].y);
}

TEST_F(ChrEffectPlay, GuardBreakStopsTheRunningEffectOfThisCharacterOnly) {
  FxChr chr(10);
  FxChr other(11);
  chr.givePoint(12);
  other.givePoint(12);
  chr.playGuardFeedback(2, float4{}, false, true);
  other.playGuardFeedback(2, float4{}, false, true);
  BLT_EFFECT_STATE state;
  EXPECT_TRUE(effects.findEffect(1, true, &state));
  chr.playGuardFeedback(2, float4{}, false, true);
  EXPECT_FALSE(effects.findEffect(1, true, &state)) << "the first 2619 of this character was stopped";
  EXPECT_TRUE(effects.findEffect(2, true, &state)) << "the other character's stays";
  EXPECT_TRUE(effects.findEffect(3, true, &state));
}

// ---- Rumble and camera shake ------------------------------------------------------------

class PlayerController final : public CChrControllerBase {
public:
  explicit PlayerController(int32_t kind) : CChrControllerBase(kind) {}
};

TEST_F(ChrEffectPlay, RumbleTakesTheEntryOfTheOutcomeAndSkipsPlayerSideAi) {
  struct Case {
    const char* name;
    bool critical;
    bool guarded;
    uint8_t kind;
    int32_t attackerSide;
    bool attackerIsPlayer;
    bool busy;
    int32_t level;  // 0: no rumble
  };
  const Case cases[] = {
      {"normal", false, false, 0, 2, false, false, 5},
      {"critical", true, false, 0, 2, false, false, 6},
      {"guarded wins over critical", true, true, 0, 2, false, false, 1},
      {"positional, enemy attacker", false, false, 1, 2, false, false, 5},
      {"positional, player-side AI attacker", false, false, 1, 1, false, false, 0},
      {"positional, the player attacks", false, false, 1, 1, true, false, 5},
      {"busy record", false, false, 0, 2, false, true, 0},
  };
  for (const Case& c : cases) {
    resetChrGameView();
    chrGameView().rumble.busy = c.busy;
    chrGameView().projectToScreen = [](const float4& w, float* x, float* y) {
      *x = w.x;
      *y = w.y;
      return true;
    };
    FxChr defender(10);
    FxChr attacker(11);
    attacker.side = c.attackerSide;
    PlayerController controller(c.attackerIsPlayer ? CChrControllerBase::kKindPlayer : CChrControllerBase::kKindNpc);
    attacker.controller = &controller;
    DAMAGE_INFO record;
    setDamageRumble(&record, 0, DAMAGE_RUMBLE{5, 30.0f, 1, c.kind});
    setDamageRumble(&record, 1, DAMAGE_RUMBLE{6, 30.0f, 1, c.kind});
    setDamageRumble(&record, 2, DAMAGE_RUMBLE{0, 30.0f, 1, c.kind});  // level 0 counts as 1
    record.contactPoint[0] = 5000.0f;  // clamped to the screen
    record.contactPoint[1] = 100.0f;
    if (c.critical)
      record.flags = DAMAGE_INFO::kFlagCritical;
    defender.startHitRumble(record, &attacker, c.guarded);
    const CChrGameView::Rumble& r = chrGameView().rumble;
    attacker.controller = nullptr;
    if (c.level == 0) {
      EXPECT_EQ(r.padStarts, 0) << c.name;
      continue;
    }
    EXPECT_EQ(r.padStarts, 1) << c.name;
    EXPECT_EQ(r.level, c.level) << c.name;
    EXPECT_FLOAT_EQ(r.duration, 30.0f) << c.name;
    EXPECT_EQ(r.value, 10) << c.name;
    if (c.kind == 1) {
      EXPECT_FLOAT_EQ(r.x, 1920.0f) << c.name;
      EXPECT_FLOAT_EQ(r.padY, 980.0f) << c.name;
    }
  }
  // An entry with id -1 starts nothing.
  resetChrGameView();
  FxChr defender(10);
  DAMAGE_INFO record;
  defender.startHitRumble(record, nullptr, false);
  EXPECT_EQ(chrGameView().rumble.padStarts, 0);
}

TEST_F(ChrEffectPlay, CameraShakeOnlyForThePlayerControlledAndNotWhileRunning) {
  struct Case {
    const char* name;
    bool player;
    bool running;
    int16_t id;
    int16_t strength;
    bool started;
    int32_t expectedStrength;
  };
  const Case cases[] = {
      {"player", true, false, 3, 7, true, 7},
      {"strength 0 counts as 1", true, false, 3, 0, true, 1},
      {"not the player", false, false, 3, 7, false, 0},
      {"already running", true, true, 3, 7, false, 0},
      {"no entry", true, false, -1, 7, false, 0},
  };
  for (const Case& c : cases) {
    resetChrGameView();
    chrGameView().cameraShake.running = c.running;
    FxChr chr(10);
    PlayerController controller(c.player ? CChrControllerBase::kKindPlayer : CChrControllerBase::kKindNpc);
    chr.controller = &controller;
    DAMAGE_INFO record;
    setDamageShake(&record, 2, DAMAGE_SHAKE{12.0f, c.strength, c.id});
    chr.startHitCameraShake(record, true);
    chr.controller = nullptr;
    const CChrGameView::CameraShake& s = chrGameView().cameraShake;
    if (!c.started) {
      EXPECT_EQ(s.strength, 0) << c.name;
      continue;
    }
    EXPECT_TRUE(s.running) << c.name;
    EXPECT_EQ(s.strength, c.expectedStrength) << c.name;
    EXPECT_FLOAT_EQ(s.duration, 12.0f) << c.name;
  }
}

TEST(DamageFeedbackEntries, RumbleAndShakeRoundTripThroughTheRecord) {
  DAMAGE_INFO record;
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(getDamageRumble(record, i).id, -1);
    EXPECT_EQ(getDamageShake(record, i).id, -1);
  }
  setDamageRumble(&record, 1, DAMAGE_RUMBLE{-3, 1.5f, 9, 1});
  setDamageShake(&record, 2, DAMAGE_SHAKE{2.5f, -4, 8});
  const DAMAGE_RUMBLE r = getDamageRumble(record, 1);
  EXPECT_EQ(r.level, -3);
  EXPECT_FLOAT_EQ(r.duration, 1.5f);
  EXPECT_EQ(r.id, 9);
  EXPECT_EQ(r.kind, 1);
  const DAMAGE_SHAKE s = getDamageShake(record, 2);
  EXPECT_FLOAT_EQ(s.duration, 2.5f);
  EXPECT_EQ(s.strength, -4);
  EXPECT_EQ(s.id, 8);
  EXPECT_EQ(getDamageRumble(record, 3).id, -1);
  EXPECT_EQ(getDamageShake(record, -1).id, -1);
  setDamageRumble(&record, 5, DAMAGE_RUMBLE{1, 1.0f, 1, 1});  // ignored
}

// ---- Suppression, tints and model states ------------------------------------------------

TEST_F(ChrEffectPlay, SuppressionFollowsTheDisplayModeBits) {
  struct Case {
    const char* name;
    uint32_t bits;  // of bits 22-24
    int32_t side;
    bool player;
    bool suppressed;
  };
  const Case cases[] = {
      {"mode 0", 0, 1, false, false},
      {"mode 1: party AI", 1, 1, false, true},
      {"mode 1: the player", 1, 1, true, false},
      {"mode 1: enemy", 1, 2, false, false},
      {"mode 2: party AI that is not the leader", 3, 1, false, true},
      {"mode 3: party AI that is not the local player", 6, 1, false, true},
      {"mode 4 (bit 23 alone)", 2, 1, false, false},
      {"mode 4 (bit 24 alone)", 4, 1, false, false},
  };
  for (const Case& c : cases) {
    FxChr chr(10);
    chr.side = c.side;
    PlayerController controller(c.player ? CChrControllerBase::kKindPlayer : CChrControllerBase::kKindNpc);
    chr.controller = &controller;
    setGameOptionFlags(c.bits << 22);
    chr.effectsSuppressed = 1;
    chr.refreshEffectSuppression();
    EXPECT_EQ(chr.effectsSuppressed != 0, c.suppressed) << c.name;
    chr.controller = nullptr;
  }
  // A busy sub-screen or an allied skill shows every effect.
  FxChr chr(10);
  setGameOptionFlags(1u << 22);
  chrGameView().subScreenBusy = true;
  chr.refreshEffectSuppression();
  EXPECT_EQ(chr.effectsSuppressed, 0);
  chrGameView().subScreenBusy = false;
  chrGameView().alliedSkillActive = true;
  chr.refreshEffectSuppression();
  EXPECT_EQ(chr.effectsSuppressed, 0);
}

TEST_F(ChrEffectPlay, TintEntriesWriteTheMaskedEntriesOrAll) {
  struct Case {
    uint32_t mask;
    bool written[3];
  };
  const Case cases[] = {{0, {true, true, true}}, {8, {true, true, true}}, {1, {true, false, false}},
                        {6, {false, true, true}}, {0xFD, {true, false, true}}};
  for (const Case& c : cases) {
    FxChr chr(10);
    chr.setTintEntries(-7, 9, 0.5f, c.mask);
    for (int32_t i = 0; i < 3; ++i) {
      const BLT_TINT_ENTRY& t = chr.tintEntries[i];
      EXPECT_EQ(t.value == 0.5f && t.zero == 9 && t.tag == -7, c.written[i]) << c.mask << " entry " << i;
    }
  }
}

TEST_F(ChrEffectPlay, ModelSetOperationsNeedAModelAtTheIndexOrTheFallback) {
  FxChr chr(10);
  CChrModel second;
  chr.modelSet->models[2] = &second;
  chr.resetModelStates(0);
  EXPECT_EQ(chr.model.countCalls("resetState"), 2);
  EXPECT_EQ(second.countCalls("resetState"), 2);
  chr.resetModelSetLayers(0);
  EXPECT_EQ(chr.modelSet->layerResets[0], 1);
  EXPECT_EQ(chr.modelSet->layerResets[1], 1);
  // Index 1 is empty and there is no fallback: nothing.
  chr.resetModelStates(1);
  chr.resetModelSetLayers(1);
  EXPECT_EQ(chr.model.countCalls("resetState"), 2);
  EXPECT_EQ(chr.modelSet->layerResets[0], 1);
  // With a fallback the empty index uses it.
  chr.modelSet->fallback = 2;
  chr.resetModelStates(1);
  EXPECT_EQ(second.countCalls("resetState"), 4);
  const float values[4] = {1.0f, 2.0f, 3.0f, 4.0f};
  chr.applyModelLayerState(2, values);
  EXPECT_EQ(chr.model.countCalls("layerState"), 2);
  chr.applyModelLayerState(1, values);
  EXPECT_EQ(chr.model.lastCall("layerState")->a, 1);
  // The joint matrix: identity when the joint is absent.
  const mat44 m = chr.getJointMatrix(5, 0);
  EXPECT_FLOAT_EQ(m.rows[0].x, 1.0f);
  EXPECT_FLOAT_EQ(m.rows[3].y, 0.0f);
  chr.model.base->addJoint("j", mat44{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {7, 8, 9, 1}}});
  EXPECT_FLOAT_EQ(chr.getJointMatrix(0, 0).rows[3].y, 8.0f);
  chr.modelSet->models[2] = nullptr;
  FxChr bare(11);
  bare.modelSet->models[0] = nullptr;
  bare.resetModelStates();  // no model: nothing to do
}

TEST_F(ChrEffectPlay, ModelSwitchAllowsAndTurnsPartOneOnForWeaponState14) {
  struct Case {
    const char* name;
    bool recordAllows;
    int32_t mode;
    int32_t weaponState;
    bool allowed;
    bool partOn;
  };
  const Case cases[] = {
      {"mode 1", false, 1, 0, true, false},
      {"record allows", true, 0, 0, true, false},
      {"neither", false, 0, 0, false, false},
      {"weapon state 14", false, 0, 14, false, true},
  };
  for (const Case& c : cases) {
    FxChr chr(10);
    chr.weaponState = c.weaponState;
    bool allowed = !c.allowed;
    chr.checkModelSwitch(c.recordAllows, c.mode, &allowed);
    EXPECT_EQ(allowed, c.allowed) << c.name;
    EXPECT_EQ((chr.model.partSwitches & 2u) != 0, c.partOn) << c.name;
  }
}

// ---- Upkeep -----------------------------------------------------------------------------

class BoxArea final : public CChrHazardAreaBase {
public:
  BoxArea(float minX, float maxX, float lv) : m_min(minX), m_max(maxX) {
    active = true;
    level = lv;
  }
  bool contains(const float4& p) const override { return p.x >= m_min && p.x <= m_max; }

private:
  float m_min, m_max;
};

TEST_F(ChrEffectPlay, HazardValuesCoverTheActiveForeignAreasHoldingTheCharacter) {
  FxChr chr(10);
  FxChr ally(11);
  FxChr enemy(12);
  chr.side = 1;
  ally.side = 1;
  enemy.side = 2;
  BoxArea low(-1.0f, 1.0f, 2.0f), high(-5.0f, 5.0f, 7.0f), allyOwned(-1.0f, 1.0f, 1.0f), inactive(-1.0f, 1.0f, 0.5f),
      noLevel(-1.0f, 1.0f, 0.0f), far(10.0f, 20.0f, 9.0f);
  allyOwned.owner = ally.handle();
  high.owner = enemy.handle();
  inactive.active = false;
  CChrHazardAreaList list;
  list.areas = {&low, &high, &allyOwned, &inactive, &noLevel, &far};
  chrGameView().hazardAreas = &list;
  chr.updateHazardAreas();
  EXPECT_FLOAT_EQ(chr.hazardLow, 2.0f);
  EXPECT_FLOAT_EQ(chr.hazardHigh, 7.0f);
  EXPECT_EQ(chr.insideHazard, 1);
  // Moved out of every area: the values start afresh.
  chr.position.x = 50.0f;
  chr.updateHazardAreas();
  EXPECT_FLOAT_EQ(chr.hazardLow, 99999.9f);
  EXPECT_EQ(chr.insideHazard, 0);
  EXPECT_EQ(list.avoidQueries(1), 0);
}

TEST_F(ChrEffectPlay, AWayAcrossHazardsRegistersAnAvoidQueryForTheSide) {
  struct Case {
    const char* name;
    bool target;
    uint32_t wayFlags;
    int32_t queries;
  };
  const Case cases[] = {
      {"way crosses hazards", true, 0x2000, 1},
      {"way is clear", true, 0x1000, 0},
      {"no target", false, 0x2000, 0},
  };
  for (const Case& c : cases) {
    FxChr chr(10);
    FxChr target(11);
    chr.side = 2;
    ASSERT_NE(chr.cmdMoveStatus, nullptr);
    chr.cmdMoveStatus->wayFlags = c.wayFlags;
    if (c.target)
      chr.setTargetHandle(target.handle());
    CChrHazardAreaList list;
    chrGameView().hazardAreas = &list;
    chr.updateHazardAreas();
    EXPECT_EQ(list.avoidQueries(2), c.queries) << c.name;
    EXPECT_EQ(list.avoidQueries(1), 0) << c.name;
    chrGameView().hazardAreas = nullptr;
  }
}

TEST_F(ChrEffectPlay, TheNearbyListTakesTheNearestTwelveWithinTenUnits) {
  CChrManagerCm manager;
  std::vector<std::unique_ptr<FxChr>> chrs;
  auto add = [&](float x, uint16_t id) {
    chrs.push_back(std::make_unique<FxChr>(id));
    chrs.back()->position = float4{x, 0.0f, 0.0f, 1.0f};
    EXPECT_TRUE(manager.insertChr(chrs.back().get()));
    return chrs.back().get();
  };
  FxChr* self = add(0.0f, 1);
  // 16 characters at distances 0.5 .. 16 (alternating sides, inserted far to near).
  for (int32_t i = 15; i >= 0; --i)
    add((i % 2 == 0 ? 1.0f : -1.0f) * (0.5f + static_cast<float>(i)), static_cast<uint16_t>(100 + i));
  // A downed one at 0.1 is skipped.
  FxChr* downed = add(0.1f, 99);
  downed->mainStatus.forceStatus(7, 0, *downed);
  self->collectNearbyCharacters();
  ASSERT_EQ(self->nearbyCount, 10) << "distances 0.5 .. 9.5 are within 10 units";
  for (int32_t i = 0; i < self->nearbyCount; ++i)
    EXPECT_EQ(self->nearbyKeys[i] >> 16, 100u + static_cast<uint32_t>(i)) << i;
  // Bring everyone within range: twelve at most.
  for (std::unique_ptr<FxChr>& c : chrs)
    if (c.get() != self)
      c->position.x *= 0.1f;
  self->collectNearbyCharacters();
  EXPECT_EQ(self->nearbyCount, 12);
  EXPECT_EQ(self->nearbyKeys[0] >> 16, 100u);
  while (manager.count() > 0)
    manager.removeChr(manager.at(manager.count() - 1));
}

// The nearby list as the rule reads: every other character of the same key
// flag within 10 units, nearest first (equal distances in list order),
// downed ones skipped, twelve at most.
std::vector<uint32_t> plainNearbyKeys(const CChrManagerCm& manager, const CChrBase& self) {
  struct Found {
    float distanceSq;
    const CChrBase* chr;
  };
  std::vector<Found> found;
  for (int32_t i = 0; i < manager.count(); ++i) {
    const CChrBase* other = manager.at(i);
    if (other == &self || other->isKeyFlagSet() != self.isKeyFlagSet())
      continue;
    const float dx = other->position.x - self.position.x, dy = other->position.y - self.position.y,
                dz = other->position.z - self.position.z;
    found.push_back(Found{dx * dx + dy * dy + dz * dz, other});
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const Found& a, const Found& b) { return a.distanceSq < b.distanceSq; });
  std::vector<uint32_t> keys;
  for (const Found& f : found) {
    if (f.distanceSq > 100.0f || keys.size() == 12)
      break;
    if (f.chr->getMainState() != 7)
      keys.push_back(f.chr->getKey());
  }
  return keys;
}

TEST_F(ChrEffectPlay, TheNearbyListFromTheBoardMatchesThePlainSearch) {
  // Random crowds on a coarse grid (many equal distances), mixed key flags
  // and downed characters; each character's list is taken with the board
  // open (as the late phase runs it) and closed (the live walk).
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    std::mt19937 random(seed);
    CChrManagerCm manager;
    std::vector<std::unique_ptr<FxChr>> chrs;
    const int32_t n = 2 + static_cast<int32_t>(random() % 63);
    const float spread = seed % 2 == 0 ? 4.0f : 12.0f;
    for (int32_t i = 0; i < n; ++i) {
      chrs.push_back(std::make_unique<FxChr>(static_cast<uint16_t>(100 + i)));
      FxChr& c = *chrs.back();
      const auto coordinate = [&] {
        return std::round((static_cast<float>(random() % 1000) / 1000.0f * 2.0f - 1.0f) * spread * 2.0f) * 0.5f;
      };
      c.position = float4{coordinate(), coordinate() * 0.25f, coordinate(), 1.0f};
      if (random() % 4 == 0)
        c.keyFlags |= 1u << CChrBase::kKeyFlagLatePhase1;
      if (random() % 6 == 0)
        c.mainStatus.forceStatus(7, 0, c);
      ASSERT_TRUE(manager.insertChr(&c));
    }
    for (std::unique_ptr<FxChr>& c : chrs) {
      const std::vector<uint32_t> expected = plainNearbyKeys(manager, *c);
      for (const bool board : {false, true}) {
        if (board)
          manager.openNearbyBoard();
        c->collectNearbyCharacters();
        manager.closeNearbyBoard();
        const std::vector<uint32_t> got(c->nearbyKeys, c->nearbyKeys + c->nearbyCount);
        EXPECT_EQ(got, expected) << "seed " << seed << " character " << c->getCharaId() << " board " << board;
      }
    }
    // The board keeps the positions it was filled with: a character that
    // moves after the late phase starts is still seen where it committed.
    manager.openNearbyBoard();
    const std::vector<uint32_t> before = plainNearbyKeys(manager, *chrs[0]);
    for (size_t i = 1; i < chrs.size(); ++i)
      chrs[i]->position.x += 1000.0f;
    chrs[0]->collectNearbyCharacters();
    EXPECT_EQ(std::vector<uint32_t>(chrs[0]->nearbyKeys, chrs[0]->nearbyKeys + chrs[0]->nearbyCount), before)
        << "seed " << seed;
    manager.closeNearbyBoard();
    while (manager.count() > 0)
      manager.removeChr(manager.at(manager.count() - 1));
  }
}

TEST_F(ChrEffectPlay, SequenceNumbersAreDistinctAcrossThreads) {
  constexpr int32_t kThreads = 4, kEach = 200;
  std::vector<uint32_t> taken[kThreads];
  std::vector<std::thread> threads;
  FxChr probe(10);
  for (int32_t t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      FxChr chr(static_cast<uint16_t>(100 + t));
      for (int32_t i = 0; i < kEach; ++i) {
        chr.assignSequenceNumber();
        taken[t].push_back(chr.sequenceNumber);
      }
    });
  for (std::thread& th : threads)
    th.join();
  std::vector<uint32_t> all;
  for (const auto& v : taken)
    all.insert(all.end(), v.begin(), v.end());
  std::sort(all.begin(), all.end());
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
  FxChr later(11);
  EXPECT_GT(later.sequenceNumber, probe.sequenceNumber) << "construction takes the next number";
}

TEST_F(ChrEffectPlay, CharactersOnParallelJobsStartEffectsAndSoundsWithoutLosingAny) {
  constexpr int32_t kThreads = 8, kEach = 50;
  std::vector<std::unique_ptr<FxChr>> chrs;
  for (int32_t t = 0; t < kThreads; ++t) {
    chrs.push_back(std::make_unique<FxChr>(static_cast<uint16_t>(200 + t)));
    chrs.back()->givePoint(12);
  }
  std::vector<std::thread> threads;
  for (int32_t t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int32_t i = 0; i < kEach; ++i)
        chrs[static_cast<size_t>(t)]->playGuardFeedback(1, float4{}, true, true);
    });
  for (std::thread& th : threads)
    th.join();
  std::lock_guard<std::mutex> lock(effects.mutex);
  EXPECT_EQ(effects.effects.size(), static_cast<size_t>(kThreads * kEach));
  EXPECT_EQ(SeLog::countOf(98), kThreads * kEach);
}

class NoticeController final : public CChrControllerBase {
public:
  NoticeController() : CChrControllerBase(kKindNpc) {}
  void onSlotNotice(int32_t notice) override { notices.push_back(notice); }
  std::vector<int32_t> notices;
};

TEST_F(ChrEffectPlay, ClearingThePendingNoticeTellsTheControllerOnlyForByteOne) {
  for (uint8_t armed : {uint8_t{0}, uint8_t{1}, uint8_t{2}}) {
    FxChr chr(10);
    NoticeController controller;
    chr.controller = &controller;
    chr.controllerNoticeArmed = armed;
    chr.clearControllerNotice();
    EXPECT_EQ(chr.controllerNoticeArmed, 0);
    EXPECT_EQ(controller.notices, armed == 1 ? std::vector<int32_t>{186} : std::vector<int32_t>{}) << int{armed};
    chr.controller = nullptr;
  }
}

TEST_F(ChrEffectPlay, NameTextsAreClearedAtConstructionAndOnRequest) {
  FxChr chr(10);
  for (const std::u16string& t : chr.nameTexts)
    EXPECT_TRUE(t.empty());
  chr.nameTexts[18] = u"name";
  chr.clearNameTexts();
  EXPECT_TRUE(chr.nameTexts[18].empty());
}

} // namespace
